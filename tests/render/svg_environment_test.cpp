// Every render test runs inside one start-up and shut-down of the framework, the image layer and
// the SVG module, as the program does, so class identifiers are taken and the colour list is freed.
#include <gtest/gtest.h>

#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "render/pmk_svg.h"

namespace {

class SvgEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
    rnd::pmk_svg_startup();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

const ::testing::Environment* const kSvgEnvironment = ::testing::AddGlobalTestEnvironment(new SvgEnvironment);

}  // namespace
