// Every assets test runs inside one start-up and shut-down of the framework, the image layer and the
// render layer, with the built-in files registered once, as the program body does at start.
#include "assets/app_embedded_files.h"
#include "tests/support/render_stack_environment.h"

namespace {

// The built-in files are registered once, as the program's start does.
class AssetsEnvironment : public test_support::RenderStackEnvironment {
 public:
  void SetUp() override {
    RenderStackEnvironment::SetUp();
    app::app_register_embedded_drawings();
    app::app_register_embedded_pictures();
  }
};

const ::testing::Environment* const kAssetsEnvironment =
    ::testing::AddGlobalTestEnvironment(new AssetsEnvironment);

}  // namespace
