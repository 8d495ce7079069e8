// Every design test runs inside one start-up and shut-down of the layers below, as the program does.
#include <gtest/gtest.h>

#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "render/rnd_startup.h"

namespace {

class DesignEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

const ::testing::Environment* const kDesignEnvironment =
    ::testing::AddGlobalTestEnvironment(new DesignEnvironment);

}  // namespace
