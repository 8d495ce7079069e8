// The kit's tests run inside one start-up of the framework, the image layer and the render layer, as
// the program does, so that class identifiers are taken before any scene draws.
#include <gtest/gtest.h>

#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gui_test::start_layers();
    rnd::render_startup();
  }
};

const ::testing::Environment* const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
