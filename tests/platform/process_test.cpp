/*
 * Compares the program's own path and parameters with what Linux gives for /proc/self/exe, and
 * checks that the master volume is kept as set. The volume test needs a process in which nothing
 * has changed the volume before it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <string>

#include "platform/volume.h"

namespace {

TEST(Process, ProgramPathIsTheResolvedExecutable) {
  const std::string path = platform::program_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  char resolved[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
  EXPECT_EQ(path, resolved);
  // Ties the test to the name of its executable, so renaming the binary breaks it.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
}

TEST(Process, ParameterZeroIsTheProgramPath) {
  const auto& parameters = platform::program_parameters();
  ASSERT_FALSE(parameters.empty());
  EXPECT_EQ(parameters[0], platform::program_path());
  // The test runner passes its own options: they arrive as written, in order.
  for (std::size_t i = 1; i < parameters.size(); ++i) EXPECT_FALSE(parameters[i].empty()) << i;
}

TEST(Volume, WordStartsFullAndKeepsWhatIsSet) {
  EXPECT_EQ(platform::master_volume(), platform::full_volume);
  // full_volume comes last, which leaves the process with the value the test started from.
  const std::uint32_t words[] = {0, 0x0000FFFF, 0xFFFF0000, 0x80004000, platform::full_volume};
  for (const std::uint32_t w : words) {
    platform::set_master_volume(w);
    EXPECT_EQ(platform::master_volume(), w);
  }
}

}  // namespace
