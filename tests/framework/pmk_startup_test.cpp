#include "framework/pmk_startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_file_name.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_object.h"
#include "framework/pmk_resources.h"

using namespace pmk;

namespace {
// Every framework test runs inside one start-up and shut-down of the framework, as the program does.
class FrameworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { framework_startup(); }
  void TearDown() override { framework_shutdown(); }
};
const ::testing::Environment* const kFrameworkEnvironment =
    ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

std::vector<int32_t> base_ids() {
  return {id_cBase,      id_cArray,        id_cArrayIterator, id_cExceptionString,
          id_cException, id_cExceptionLog, id_cFlow,          id_cMemoryFlow};
}

std::vector<int32_t> all_ids() {
  std::vector<int32_t> ids = base_ids();
  ids.push_back(id_cFileName);
  ids.push_back(id_cFileFlow);
  ids.push_back(id_cEncoding);
  return ids;
}

int g_colour_releases = 0;
void count_colour_release() { ++g_colour_releases; }

// Shut-down ends the framework for the rest of the process, so the tests of it run in a child
// process: the statement exits with 0 when every check held (a double free fails it under ASan).
#define EXPECT_IN_CHILD(statement) EXPECT_EXIT({ statement }, ::testing::ExitedWithCode(0), "")

TEST(Startup, TakesDistinctIdentifiersInModuleOrder) {
  const std::vector<int32_t> ids = base_ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_GE(ids[i], 1) << i;
    // The base module's eight follow one another in their fixed order.
    EXPECT_EQ(ids[i], ids[0] + static_cast<int32_t>(i)) << i;
  }
  // The file layer, then the encodings start before the base module.
  EXPECT_GE(id_cFileName, 1);
  EXPECT_LT(id_cFileName, id_cFileFlow);
  EXPECT_LT(id_cFileFlow, id_cEncoding);
  EXPECT_LT(id_cEncoding, id_cBase);
  std::vector<int32_t> ids_sorted = all_ids();
  std::sort(ids_sorted.begin(), ids_sorted.end());
  EXPECT_EQ(std::adjacent_find(ids_sorted.begin(), ids_sorted.end()), ids_sorted.end());
}

TEST(Startup, CreatesTheRegistriesButNoEmbeddedFileRegistry) {
  EXPECT_NE(gFullStrings, nullptr);
  EXPECT_NE(gEncodingEntries, nullptr);
  EXPECT_NE(gEncodingHandles, nullptr);
  EXPECT_EQ(encoding_default(), 0);
}

TEST(Startup, IdentifyAnswersAfterStartup) {
  cMemoryFlow flow;
  EXPECT_TRUE(flow.Identify(id_cFlow));
  EXPECT_TRUE(flow.Identify(id_cMemoryFlow));
  EXPECT_FALSE(flow.Identify(0));
  cEncoding encoding;
  EXPECT_TRUE(encoding.Identify(id_cEncoding));
  EXPECT_FALSE(encoding.Identify(id_cArray));
}

TEST(Startup, SecondStartupTakesNoIdentifiersAndCreatesNothing) {
  const std::vector<int32_t> before = all_ids();
  const cFullStringEntry* strings = gFullStrings;
  const cEncodingEntry* kinds = gEncodingEntries;
  int32_t probe_before = 0, probe_after = 0;
  class_id_new(probe_before);
  framework_startup();
  pmk_platform_file_startup();
  pmk_encoding_startup();
  pmk_base_startup();
  class_id_new(probe_after);
  EXPECT_EQ(all_ids(), before);
  EXPECT_EQ(probe_after, probe_before + 1);
  EXPECT_EQ(gFullStrings, strings);
  EXPECT_EQ(gEncodingEntries, kinds);
}

TEST(Startup, ShutdownFreesEverythingOnceAndReleasesColourNamesOnce) {
  EXPECT_IN_CHILD({
    color_names_free_register(count_colour_release);
    static const char data[] = "x";
    if (resource_register("..\\ec.dl", data, 1) == nullptr) std::exit(1);
    framework_shutdown();
    const bool freed = gFullStrings == nullptr && gResources == nullptr && gEncodingEntries == nullptr &&
                       gEncodingHandles == nullptr;
    framework_shutdown();
    pmk_base_shutdown();
    pmk_encoding_shutdown();
    // Start-up runs once: after shut-down nothing comes back.
    framework_startup();
    std::exit(freed && g_colour_releases == 1 && gFullStrings == nullptr ? 0 : 1);
  });
}

TEST(Startup, ShutdownWithoutEmbeddedFilesHasNoRegistryToFree) {
  EXPECT_IN_CHILD({
    resources_free();  // whatever earlier tests of this process registered
    framework_shutdown();
    std::exit(gResources == nullptr && gFullStrings == nullptr ? 0 : 1);
  });
}

TEST(Startup, ColourNamesHookDoesNothingUntilRegistered) {
  color_names_free_register(nullptr);
  color_names_free();
  color_names_free_register(count_colour_release);
  color_names_free();
  color_names_free_register(nullptr);
  EXPECT_EQ(g_colour_releases, 1);
}
}  // namespace
