// The application's tests run inside one start-up of the framework, the image layer and the render
// layer, as the program does, so that class identifiers are taken before any window draws (a gradient
// of a pop-up is recognised by its identifier).
#include <gtest/gtest.h>

#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"

namespace {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gui_test::start_layers();
    rnd::render_startup();
  }
};

const ::testing::Environment* const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
