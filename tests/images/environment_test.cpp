// Every image test runs inside one start-up and shut-down of the framework and the image layer, as
// the program does, so class identifiers are taken and the colour list is freed at the end.
#include <gtest/gtest.h>

#include "framework/pmk_startup.h"
#include "images/img_startup.h"

namespace {

class ImagesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pmk::framework_startup();
    img::images_startup();
  }
  void TearDown() override { pmk::framework_shutdown(); }
};

const ::testing::Environment* const kImagesEnvironment =
    ::testing::AddGlobalTestEnvironment(new ImagesEnvironment);

}  // namespace
