/*
 * Checks wildcard_match on pairs of strings and find_entries on real folders. The Listing fixture
 * fills a temporary folder for each test; its pattern helper puts that folder in front of a tail
 * such as *.mp3, and names reduces a search result to the entry names. Tests that read results by
 * index rely on the sorted order that the first fixture test pins down. One test changes the
 * working directory of the process and has to put it back.
 */
#include "platform/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::entry_kind;
using platform::fault;
namespace attribute = platform::attribute;

struct match_row {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Wildcards, MatchWithoutRegardToCase) {
  // In a*b*c against abcbc, the second star first takes nothing and c matches the third letter,
  // which leaves bc over; the match succeeds only when that star grows to cover cb. The dot of
  // notes.* may be missing only where the name ends, so notes matches and notesXtxt does not.
  const match_row rows[] = {
      {"*", "anything", true},
      {"*", "", true},
      {"*.mp3", "song.mp3", true},
      {"*.mp3", "SONG.MP3", true},
      {"*.MP3", "song.mp3", true},
      {"*.mp3", "song.mp3.bak", false},
      {"*.mp3", "mp3", false},
      {"s?ng.mp3", "sung.mp3", true},
      {"s?ng.mp3", "sng.mp3", false},
      {"?", "", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*b*c", "abcbc", true},       // needs backtracking past the first "c"
      {"**.txt", "x.txt", true},
      {"*.*", "no-dot", true},        // ".*" at the end may also match nothing
      {"*.*", "a.b", true},
      {"notes.*", "notes", true},
      {"notes.*", "notes.txt", true},
      {"notes.*", "notesXtxt", false},
      {"exact", "EXACT", true},
      {"exact", "exactly", false},
      {"\xC3\xA4*", "\xC3\xA4x", true},  // other bytes match themselves
      {"\xC3\xA4*", "\xC3\x84x", false},  // no case folding beyond ASCII
  };
  for (const match_row& r : rows)
    EXPECT_EQ(platform::wildcard_match(r.pattern, r.name), r.matches) << r.pattern << " vs " << r.name;
}

TEST(Wildcards, LongStarPatternsStayFast) {
  // A naive recursive matcher would not finish here (exponential in the stars); this must answer.
  const std::string pattern = std::string(2000, '*') + "b";
  // The name holds no b, so the pattern can fail only at its last character, the worst case for
  // backtracking.
  const std::string name(4000, 'a');
  EXPECT_FALSE(platform::wildcard_match(pattern, name));
}

class Listing : public ::testing::Test {
 protected:
  // Makes seven entries, of which six can be listed. The backslash in the seventh name is a
  // separator in framework paths, so no expected list contains that file.
  void SetUp() override {
    dir.write("b.mp3", "bb");
    dir.write("A.MP3", "a");
    dir.write("c.txt", "cccc");
    dir.write(".hidden.mp3", "");
    dir.write("back\\slash.mp3", "unreachable");
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-built
    // folder.
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.at("empty").c_str(), 0777), 0);
  }
  // Supplies the separator between folder and tail: the tail sub names the folder as an entry,
  // while sub\* would list what is inside it.
  std::string pattern(std::string_view tail) const {
    return platform_test::framework_form(dir.path()) + "\\" + std::string(tail);
  }
  // Uses EXPECT_TRUE because the ASSERT macros work only in functions that return void. A pattern
  // that matches nothing must still be ok, so an empty result means no match and not a failure.
  std::vector<std::string> names(std::string_view tail) const {
    const auto found = platform::find_entries(pattern(tail));
    EXPECT_TRUE(found.ok()) << tail;
    std::vector<std::string> out;
    for (const auto& e : found.value) out.push_back(e.name);
    return out;
  }

  test_support::temp_folder dir;
};

TEST_F(Listing, PatternsSelectAndSortEntries) {
  struct row {
    const char* pattern;
    std::vector<std::string> expected;
  };
  // The patterns . and .. succeed with nothing found, since those two are not reported as entries.
  // *.* also takes empty and sub, which have no dot, and so gives the same list as *.
  const row rows[] = {
      {"*.mp3", {".hidden.mp3", "A.MP3", "b.mp3"}},
      {"*", {".hidden.mp3", "A.MP3", "b.mp3", "c.txt", "empty", "sub"}},
      {"*.*", {".hidden.mp3", "A.MP3", "b.mp3", "c.txt", "empty", "sub"}},
      {"?.txt", {"c.txt"}},
      {"C.TXT", {"c.txt"}},  // found in another case
      {"c.txt", {"c.txt"}},
      {"sub", {"sub"}},
      {"*.wav", {}},
      {".", {}},
      {"..", {}},
  };
  for (const row& r : rows) EXPECT_EQ(names(r.pattern), r.expected) << r.pattern;
}

TEST_F(Listing, EntriesCarrySizeKindAndAttributes) {
  const auto found = platform::find_entries(pattern("*"));
  ASSERT_TRUE(found.ok());
  // The indexes below depend on the sort order: 0 is .hidden.mp3, 3 is c.txt and 5 is sub. A file
  // added in SetUp can shift them.
  ASSERT_EQ(found.value.size(), 6u);
  const auto& hidden = found.value[0];
  // Compared for equality and not as a bit test: hidden has to be the only attribute, just as
  // c.txt below carries normal alone.
  EXPECT_EQ(hidden.info.attributes, attribute::hidden);
  const auto& c = found.value[3];
  EXPECT_EQ(c.name, "c.txt");
  EXPECT_EQ(c.info.kind, entry_kind::file);
  EXPECT_EQ(c.info.size, 4u);
  EXPECT_EQ(c.info.attributes, attribute::normal);
  EXPECT_GT(c.info.written, platform::file_time_posix_epoch);
  const auto& sub = found.value[5];
  EXPECT_EQ(sub.name, "sub");
  EXPECT_EQ(sub.info.kind, entry_kind::folder);
  // Many file systems report a size other than zero for a folder; the listing has to give 0.
  EXPECT_EQ(sub.info.size, 0u);
  EXPECT_EQ(sub.info.attributes, attribute::folder);
}

TEST_F(Listing, FoldersWithoutEntriesAndBadPatterns) {
  const auto empty = platform::find_entries(pattern("empty\\*"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value.empty());  // "." and ".." are never reported

  struct row {
    std::string pattern;
    fault code;
  };
  const row rows[] = {
      {pattern("missing\\*"), fault::not_found},
      {pattern("c.txt\\*"), fault::not_folder},
      {pattern("sub\\"), fault::invalid_name},
      {"C:\\Music\\*.mp3", fault::invalid_name},
      {"", fault::invalid_name},
  };
  for (const row& r : rows) EXPECT_EQ(platform::find_entries(r.pattern).error.code, r.code) << r.pattern;
}

TEST_F(Listing, RelativePatternsStartAtTheCurrentFolder) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const auto found = platform::find_entries("*.txt");
  const auto nested = platform::find_entries("sub\\*");
  // The working directory belongs to the whole process. It is restored before the fatal checks on
  // the results, because an early return would leave later tests running in the temporary folder.
  EXPECT_EQ(chdir(here), 0);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value.size(), 1u);
  EXPECT_EQ(found.value[0].name, "c.txt");
  EXPECT_TRUE(nested.ok());
}

TEST(ListingRoot, TheRootFolderCanBeListed) {
  // Nothing stands before the separator here, and that must be read as the root, not as the
  // current folder. Finding a folder named tmp tells the two apart.
  const auto found = platform::find_entries("\\*");
  ASSERT_TRUE(found.ok());
  bool has_tmp = false;
  for (const auto& e : found.value) has_tmp = has_tmp || (e.name == "tmp" && e.info.kind == entry_kind::folder);
  EXPECT_TRUE(has_tmp);
}

}  // namespace
