// Every markup test runs inside one start-up and shut-down of the framework, the image layer and the
// render layer, as the program does (the colour reader looks names up in the image layer's colour
// list; the rich text draws through the render layer's surface).
#include <gtest/gtest.h>

#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "render/rnd_startup.h"

namespace {

class MarkupEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

const ::testing::Environment* const kMarkupEnvironment = ::testing::AddGlobalTestEnvironment(new MarkupEnvironment);

}  // namespace
