#include "framework/pmk_startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/pmk_object.h"

namespace {
// Every framework test runs after the base module's start-up, as the program does.
class FrameworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { pmk_base_startup(); }
};
const ::testing::Environment* const kFrameworkEnvironment =
    ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

std::vector<int32_t> base_ids() {
  return {id_cBase,      id_cArray,        id_cArrayIterator, id_cExceptionString,
          id_cException, id_cExceptionLog, id_cFlow,          id_cMemoryFlow};
}

int g_colour_releases = 0;
void count_colour_release() { ++g_colour_releases; }

TEST(Startup, TakesEightIdentifiersInTheirOrder) {
  const std::vector<int32_t> ids = base_ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_GE(ids[i], 1) << i;
    // The base module starts first, so its identifiers are consecutive from its first.
    EXPECT_EQ(ids[i], ids[0] + static_cast<int32_t>(i)) << i;
  }
}

TEST(Startup, SecondStartupTakesNoIdentifiers) {
  const std::vector<int32_t> before = base_ids();
  int32_t probe_before = 0, probe_after = 0;
  class_id_new(probe_before);
  pmk_base_startup();
  class_id_new(probe_after);
  EXPECT_EQ(base_ids(), before);
  EXPECT_EQ(probe_after, probe_before + 1);
}

TEST(Startup, ShutdownReleasesColourNamesOnce) {
  color_names_free_register(nullptr);
  color_names_free();  // nothing registered: nothing happens
  color_names_free_register(count_colour_release);
  pmk_base_shutdown();
  pmk_base_shutdown();
  EXPECT_EQ(g_colour_releases, 1);
  color_names_free_register(nullptr);
}
}  // namespace
