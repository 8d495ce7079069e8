// Every assets test runs inside one start-up and shut-down of the framework, the image layer and the
// render layer, with the built-in files registered once, as the program body does at start.
#include <gtest/gtest.h>

#include "assets/app_embedded_files.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "render/rnd_startup.h"

namespace {

class AssetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
    app::app_register_embedded_drawings();
    app::app_register_embedded_pictures();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

const ::testing::Environment* const kAssetsEnvironment =
    ::testing::AddGlobalTestEnvironment(new AssetsEnvironment);

}  // namespace
