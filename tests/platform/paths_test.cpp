/*
 * Converts paths between the POSIX form with slashes and the framework form with backslashes, row
 * by row. Pairs that lose nothing go through to_framework_path, and its output goes straight into
 * to_posix_path. The other tests take one direction each: spellings that are tidied on entry and
 * so do not come back, input refused with invalid_name, and a prefix that is dropped.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::fault;

struct path_pair {
  std::string posix;
  std::string framework;
};

// Each row crosses both ways unchanged.
const path_pair round_trips[] = {
    {"/home/a/b.mp3", "\\home\\a\\b.mp3"},
    {"/", "\\"},
    {"/home/a/", "\\home\\a\\"},
    {"rel/x.txt", "rel\\x.txt"},
    {"../ec.dl", "..\\ec.dl"},
    {"x", "x"},
    {".git", ".git"},
    {"/a b/\xC3\xBC.mp3", "\\a b\\\xC3\xBC.mp3"},
    {"/home/c:/x", "\\home\\c:\\x"},  // a colon after the first component is only a character
    {"/opt/a*b?/c", "\\opt\\a*b?\\c"},
};

TEST(Paths, PosixAndFrameworkFormsRoundTrip) {
  for (const path_pair& row : round_trips) {
    const auto framework = platform::to_framework_path(row.posix);
    ASSERT_TRUE(framework.ok()) << row.posix;
    EXPECT_EQ(framework.value, row.framework) << row.posix;
    const auto posix = platform::to_posix_path(framework.value);
    ASSERT_TRUE(posix.ok()) << row.framework;
    EXPECT_EQ(posix.value, row.posix) << row.framework;
  }
}

TEST(Paths, DoubledSeparatorsAndDotComponentsAreDroppedOnEntry) {
  // The framework would read "\\" as a network root and ".\" as a malformed folder.
  const path_pair rows[] = {
      {"//home///a", "\\home\\a"}, {"/home/./a", "\\home\\a"}, {"./a", "a"},  {".", "."},
      {"./", "."},                 {"a/.", "a\\"},             {"/.", "\\"}, {"a//", "a\\"},
      {"/a/../b", "\\a\\..\\b"},  // ".." stays: it depends on links, not on the text
  };
  // Checked one way only, because the first spelling is lost: //home///a becomes \home\a, which
  // goes back as /home/a. A dropped last component leaves its separator, so a/. becomes a\, but ./
  // keeps its dot, since an empty path would be refused.
  for (const path_pair& row : rows) {
    const auto framework = platform::to_framework_path(row.posix);
    ASSERT_TRUE(framework.ok()) << row.posix;
    EXPECT_EQ(framework.value, row.framework) << row.posix;
  }
}

TEST(Paths, NamesTheFrameworkCannotHoldAreRefused) {
  // The explicit length of 4 keeps the zero byte inside the last row; without it the string would
  // end at /a, which is a valid path.
  const std::string rows[] = {
      "",
      "a\\b",                  // a backslash is a separator there
      "/x/a\\b",
      "c:x",                   // a relative path would read as a drive
      "C:/x",
      std::string("/a\0b", 4),
  };
  for (const std::string& posix : rows) {
    const auto framework = platform::to_framework_path(posix);
    EXPECT_FALSE(framework.ok()) << posix;
    EXPECT_EQ(framework.error.code, fault::invalid_name) << posix;
  }
}

TEST(Paths, DrivesAndNetworkRootsHaveNoPosixForm) {
  const std::string rows[] = {
      "C:\\x", "c:x", "C:", "z:\\", "\\\\server\\share\\f.txt", "\\\\?\\C:\\x", "\\\\?", "", std::string("\\a\0", 3),
  };
  for (const std::string& framework : rows) {
    const auto posix = platform::to_posix_path(framework);
    EXPECT_FALSE(posix.ok()) << framework;
    EXPECT_EQ(posix.error.code, fault::invalid_name) << framework;
  }
}

TEST(Paths, LongPathPrefixIsDropped) {
  const path_pair rows[] = {
      {"/home/a", "\\\\?\\\\home\\a"},
      {"rel/a", "\\\\?\\rel\\a"},
  };
  for (const path_pair& row : rows) {
    const auto posix = platform::to_posix_path(row.framework);
    ASSERT_TRUE(posix.ok()) << row.framework;
    EXPECT_EQ(posix.value, row.posix);
  }
}

}  // namespace
