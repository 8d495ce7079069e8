// One start-up and shut-down of the framework, the image layer and the render layer around a whole test
// program, as the program does it, so that class identifiers are taken. The test programs of render and
// the layers above it register it once (or a subclass that adds their own start-up).
#pragma once

#include <gtest/gtest.h>

#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "render/rnd_startup.h"

namespace test_support {

class RenderStackEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

}  // namespace test_support
