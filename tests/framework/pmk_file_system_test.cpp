/*
 * Tests the free functions for files and folders against the real file system: existence, size,
 * deletion, attributes, temporary names, the current folder and enumeration. Each test sets up its
 * entries in a temporary folder through POSIX paths, then passes the same paths in backslash form
 * to the functions under test. Functions that take a cFileName leave their error code in it, while
 * those that take a plain text only return a result. An enumeration starts with dir_enum_first,
 * moves on with dir_enum_next and must be released with dir_enum_close.
 */
#include "framework/pmk_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

using namespace pmk;

namespace {

using platform_test::framework_form;

// Sets a file's last write and access time to a universal calendar time.
void set_times(const std::string& posix, time_t seconds) {
  // utimensat takes the access time from the first element and the write time from the second;
  // both get the same whole second.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, posix.c_str(), times, 0), 0) << posix;
}

// The test framework builds a new fixture object for each test, so every test starts with its own
// folder_ and sees no entries from another.
class FileSystem : public ::testing::Test {
 protected:
  std::string Name(const char* entry) const { return framework_form(folder_.at(entry)); }
  // Ends in a backslash so that a pattern such as "*.mp3" can be appended directly.
  std::string Folder() const { return framework_form(folder_.path()) + "\\"; }

  // Every entry an enumeration yields, as its full path.
  static std::vector<std::string> Enumerate(cFileName* pattern) {
    std::vector<std::string> entries;
    rDirEnum* e = dir_enum_first(pattern);
    if (e == nullptr) return entries;
    // dir_enum_first already stands on the first match, so the entry is read before moving on; a
    // plain while loop would lose it. The end of the matches does not release the enumeration,
    // which still has to be closed.
    do {
      entries.push_back(e->entry->FullName());
    } while (dir_enum_next(e));
    dir_enum_close(e);
    return entries;
  }

  test_support::temp_folder folder_;
};

TEST_F(FileSystem, ExistenceSizeAndErase) {
  folder_.write("a.txt", "12345");
  std::filesystem::create_directory(folder_.at("sub"));
  EXPECT_TRUE(file_exists(Name("a.txt")));
  // A folder is not a file here, and dir_exists is just as strict the other way round.
  EXPECT_FALSE(file_exists(Name("sub")));
  EXPECT_FALSE(file_exists(Name("missing")));
  EXPECT_FALSE(file_exists("C:\\a.txt"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_TRUE(dir_exists(Name("sub")));
  EXPECT_FALSE(dir_exists(Name("a.txt")));
  EXPECT_FALSE(dir_exists(""));

  EXPECT_EQ(file_size_by_name(Name("a.txt")), 5);
  EXPECT_EQ(file_size_by_name(Name("missing")), -1);
  // The closing backslash makes the name denote a folder, which has size 0. Without it the name is
  // looked up as a file, and the result is -1, as for a missing one.
  EXPECT_EQ(file_size_by_name(Name("sub") + "\\"), 0);
  EXPECT_EQ(file_size_by_name(Name("sub")), -1);

  EXPECT_TRUE(file_erase(Name("a.txt")));
  EXPECT_FALSE(file_exists(Name("a.txt")));
  EXPECT_FALSE(file_erase(Name("a.txt")));
  // file_erase leaves folders alone, even empty ones.
  EXPECT_FALSE(file_erase(Name("sub")));
  EXPECT_TRUE(dir_exists(Name("sub")));
}

TEST_F(FileSystem, FileNameExistsKeepsTheCodeInTheName) {
  folder_.write("a.txt", "");
  EXPECT_FALSE(file_name_exists(nullptr));
  // A name made only of spaces counts as blank and is a caller's error, whereas a file that is
  // merely missing gives false with errNone. The code is what tells the two apart.
  cFileName blank("  ");
  EXPECT_FALSE(file_name_exists(&blank));
  EXPECT_EQ(blank.LastError(), errPreCondition);
  cFileName present(Name("a.txt"));
  EXPECT_TRUE(file_name_exists(&present));
  EXPECT_EQ(present.LastError(), errNone);
  cFileName missing(Name("b.txt"));
  EXPECT_FALSE(file_name_exists(&missing));
  EXPECT_EQ(missing.LastError(), errNone);
}

// What an entry reports, through the enumeration of its exact name.
uint16_t ReportedAttributes(const std::string& name) {
  cFileName pattern(name);
  rDirEnum* e = dir_enum_first(&pattern);
  // 0xFFFF marks an entry that was not found, so a failed lookup cannot pass for a file with
  // ordinary attributes.
  if (e == nullptr) return 0xFFFF;
  const uint16_t bits = e->attributes;
  dir_enum_close(e);
  return bits;
}

TEST_F(FileSystem, SetAttributesMapsTheFrameworkBits) {
  folder_.write("a.txt", "x");
  cFileName name(Name("a.txt"));
  EXPECT_EQ(ReportedAttributes(name.FullName()), faNormal);

  // Archive and hidden live where the file system keeps them; elsewhere they are dropped.
  ASSERT_TRUE(file_set_attributes(&name, faArchive | faSystem));
  EXPECT_EQ(name.LastError(), errNone);
  const uint16_t kept = ReportedAttributes(name.FullName());
  EXPECT_TRUE(kept == (faArchive | faSystem) || kept == faNormal) << kept;

  // Each call replaces the whole set of attributes. The archive and system bits from the call
  // before are gone, and the directory and compressed bits are ignored, which leaves read-only
  // alone.
  ASSERT_TRUE(file_set_attributes(&name, faReadOnly | faDirectory | faCompressed));
  EXPECT_EQ(ReportedAttributes(name.FullName()), faReadOnly);

  ASSERT_TRUE(file_set_attributes(&name, faNormal));
  EXPECT_EQ(ReportedAttributes(name.FullName()), faNormal);

  // Read-only is set first so that the next call has something to clear; otherwise the final check
  // would pass even if that call did nothing.
  ASSERT_TRUE(file_set_attributes(&name, faReadOnly));
  ASSERT_TRUE(file_set_attributes(&name, faDirectory));  // a bit that is only reported sets nothing
  EXPECT_EQ(ReportedAttributes(name.FullName()), faNormal);

  // Names beginning with "." are hidden here.
  folder_.write(".hidden", "");
  EXPECT_EQ(ReportedAttributes(Name(".hidden")), faHidden);
}

TEST_F(FileSystem, SetAttributesFailuresGoIntoTheName) {
  // With a null name there is no object to hold a code, so false is the only answer.
  EXPECT_FALSE(file_set_attributes(nullptr, faArchive));
  cFileName blank("");
  EXPECT_FALSE(file_set_attributes(&blank, faArchive));
  EXPECT_EQ(blank.LastError(), errPreCondition);
  cFileName missing(Name("missing.txt"));
  EXPECT_FALSE(file_set_attributes(&missing, faArchive));
  EXPECT_EQ(missing.LastError(), errWinAPICall);
  cFileName drive("C:\\x.txt");
  EXPECT_FALSE(file_set_attributes(&drive, faArchive));
  EXPECT_EQ(drive.LastError(), errWinAPICall);
}

TEST_F(FileSystem, TemporaryFolderAndNames) {
  const std::unique_ptr<cFileName> folder = dir_temporary();
  ASSERT_NE(folder, nullptr);
  const std::string text = folder->FullName();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\\');
  EXPECT_TRUE(dir_exists(text));

  std::string first, second;
  // The call creates an empty file to reserve the name, so the caller has to erase it, as the end
  // of this test does.
  file_temporary_name(first);
  file_temporary_name(second);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  // Checks that the name begins with the temporary folder's path.
  EXPECT_EQ(first.compare(0, text.size(), text), 0) << first;
  EXPECT_TRUE(file_exists(first));
  EXPECT_EQ(file_size_by_name(first), 0);
  EXPECT_TRUE(file_erase(first));
  EXPECT_TRUE(file_erase(second));
}

TEST_F(FileSystem, SetCurrentFolder) {
  // The current folder belongs to the whole process, so it is remembered here and set back at the
  // end; otherwise later tests would resolve relative paths from the wrong place.
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::create_directory(folder_.at("sub"));
  EXPECT_TRUE(dir_set_current(Name("sub")));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_.at("sub")));
  EXPECT_FALSE(dir_set_current(Name("missing")));
  EXPECT_FALSE(dir_set_current("C:\\"));
  EXPECT_TRUE(dir_set_current(framework_form(before)));
}

TEST_F(FileSystem, EnumeratesMatchingEntriesWithFullPaths) {
  folder_.write("a.mp3", "aaaa");
  folder_.write("B.MP3", "bb");
  folder_.write("c.txt", "c");
  std::filesystem::create_directory(folder_.at("sub.mp3"));
  folder_.write("sub.mp3/inner.mp3", "inner");
  const std::string dir = Folder();

  cFileName mp3(dir + "*.mp3");
  // Matching and order both ignore letter case, so "B.MP3" matches and comes after "a.mp3". A
  // matching folder is listed with a closing backslash, but its contents are not: "inner.mp3" is
  // missing here.
  EXPECT_EQ(Enumerate(&mp3), (std::vector<std::string>{dir + "a.mp3", dir + "B.MP3", dir + "sub.mp3\\"}));
  cFileName question(dir + "?.*");
  // "?" stands for exactly one character, which leaves out "sub.mp3" with its three before the
  // dot.
  EXPECT_EQ(Enumerate(&question), (std::vector<std::string>{dir + "a.mp3", dir + "B.MP3", dir + "c.txt"}));
  cFileName inner(dir + "sub.mp3\\*");
  // The entries "." and ".." are not reported, so the folder's only file is the whole result.
  EXPECT_EQ(Enumerate(&inner), (std::vector<std::string>{dir + "sub.mp3\\inner.mp3"}));
  cFileName none(dir + "*.wav");
  EXPECT_EQ(dir_enum_first(&none), nullptr);
}

TEST_F(FileSystem, EntryCarriesSizeAttributesAndUniversalTimes) {
  const std::string posix = folder_.write("song.mp3", "0123456789");
  set_times(posix, 1614834367);  // 2021-03-04 05:06:07 UTC, a Thursday
  cFileName pattern(Folder() + "*.mp3");
  rDirEnum* e = dir_enum_first(&pattern);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->drive_mode, 0);
  EXPECT_EQ(e->size, 10u);
  EXPECT_EQ(e->attributes, faNormal);
  const rDateTime& w = e->written;
  EXPECT_EQ(w.date.day, 4);
  EXPECT_EQ(w.date.month, 3);
  EXPECT_EQ(w.date.year, 2021);
  EXPECT_EQ(w.date.weekday, 4);
  EXPECT_EQ(w.time.hour, 5);
  EXPECT_EQ(w.time.minute, 6);
  EXPECT_EQ(w.time.second, 7);
  EXPECT_EQ(e->accessed.date.year, 2021);
  // utimensat cannot set the creation time, so only a lower bound is checked.
  EXPECT_GE(e->created.date.year, 2021);
  EXPECT_FALSE(dir_enum_next(e));
  dir_enum_close(e);
}

// Without a wildcard or closing backslash, the pattern names the folder itself, so the folder is
// the entry and its contents are not listed.
TEST_F(FileSystem, PatternNamingAFolderYieldsThatFolder) {
  std::filesystem::create_directory(folder_.at("Music"));
  cFileName pattern(Name("Music"));
  rDirEnum* e = dir_enum_first(&pattern);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->entry->FullName()), Name("Music") + "\\");
  EXPECT_EQ(e->attributes & faDirectory, faDirectory);
  EXPECT_EQ(e->size, 0u);
  dir_enum_close(e);
}

// An empty folder, a missing one, a drive path and a malformed pattern all give a null pointer.
// Callers may pass that null on, since dir_enum_next answers false and dir_enum_close accepts it.
TEST_F(FileSystem, NothingToEnumerateIsNil) {
  std::filesystem::create_directory(folder_.at("empty"));
  cFileName empty(Name("empty") + "\\*");
  EXPECT_EQ(dir_enum_first(&empty), nullptr);
  cFileName missing(Name("missing") + "\\*");
  EXPECT_EQ(dir_enum_first(&missing), nullptr);
  cFileName drive("C:\\Music\\*.mp3");
  EXPECT_EQ(dir_enum_first(&drive), nullptr);
  cFileName malformed(Folder() + "a<b");
  EXPECT_EQ(dir_enum_first(&malformed), nullptr);
  EXPECT_FALSE(dir_enum_next(nullptr));
  dir_enum_close(nullptr);
}

TEST_F(FileSystem, RelativePatternIsTakenFromTheCurrentFolder) {
  folder_.write("x.txt", "");
  const std::string before = std::filesystem::current_path().string();
  ASSERT_TRUE(dir_set_current(framework_form(folder_.path())));
  cFileName pattern("*.txt");
  // The entries are collected while the folder is switched and compared only after it is set back.
  // They come out as full paths although the pattern is relative.
  const std::vector<std::string> entries = Enumerate(&pattern);
  ASSERT_TRUE(dir_set_current(framework_form(before)));
  EXPECT_EQ(entries, std::vector<std::string>{Folder() + "x.txt"});
  EXPECT_STREQ(pattern.FullName(), "*.txt");  // the caller's pattern is left as it was
}

TEST_F(FileSystem, BlankPatternEnumeratesTheDriveRoots) {
  // A null pattern and a blank one both ask for the drives. This system has one root, "\", so
  // there is a single entry, marked by drive_mode 1.
  for (cFileName* pattern : {static_cast<cFileName*>(nullptr), new cFileName("  ")}) {
    rDirEnum* e = dir_enum_first(pattern);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->drive_mode, 1);
    EXPECT_STREQ(e->entry->FullName(), "\\");
    EXPECT_EQ(e->size, 0u);
    EXPECT_EQ(e->attributes, 0);
    EXPECT_FALSE(dir_enum_next(e));
    dir_enum_close(e);
    // The pattern still belongs to the caller after the enumeration is closed; for the null case
    // the delete does nothing.
    delete pattern;
  }
}

}  // namespace
