/*
 * Checks the calls for files, folders, attributes and paths, which take names written with
 * backslashes, by making real entries in a temporary folder and comparing the answers with what
 * the system itself reports. The fixture gives each test a file of five bytes and an empty folder;
 * system calls get their host paths, the platform functions the converted names. Failures are told
 * apart by fault codes, so the tables pin the exact code and not just that a call failed. The
 * current folder and TMPDIR belong to the whole process, so the tests that change them set the old
 * value again.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::attribute_set;
using platform::entry_kind;
using platform::fault;
namespace attribute = platform::attribute;

using platform_test::framework_form;

class FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("a.txt", "12345");
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0777), 0);
  }
  // For arguments of platform functions; system calls such as stat need dir.at() instead. The
  // entry may hold a slash, as in new/inside, and an empty entry gives the folder itself with a
  // trailing separator.
  std::string name(std::string_view entry) const { return framework_form(dir.at(entry)); }
  // Whether this file system keeps user extended attributes (ext4 and most others do; old tmpfs does not).
  bool keeps_extended_attributes() const {
    // Tried on a real file in the same folder, because the support depends on the file system that
    // the temporary folder lies on.
    const std::string probe = dir.write("xattr-probe", "");
    const bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return ok;
  }

  test_support::temp_folder dir;
};

TEST_F(FileSystem, InspectReportsKindSizeAndRecentTimes) {
  // Read after the fixture has written the file, so the file's times may lie a little before it;
  // the checks below therefore compare distances.
  const platform::file_time now = platform::system_clock{}.universal_now();
  const auto file = platform::inspect(name("a.txt"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value.kind, entry_kind::file);
  EXPECT_EQ(file.value.size, 5u);
  // Normal stands for a file that has no other attribute, so it is not 0.
  EXPECT_EQ(file.value.attributes, attribute::normal);
  // In units of 100 ns.
  constexpr platform::file_time ten_seconds = 100'000'000;
  EXPECT_LT(std::llabs(file.value.written - now), ten_seconds);
  EXPECT_LT(std::llabs(file.value.accessed - now), ten_seconds);
  EXPECT_LE(file.value.created, file.value.written);
  EXPECT_LT(std::llabs(file.value.created - now), ten_seconds);

  // A folder may be named with or without a trailing separator; for a file the separator is an
  // error, as the check after the loop shows.
  for (const std::string& folder : {name("sub"), name("sub") + "\\"}) {
    const auto info = platform::inspect(folder);
    ASSERT_TRUE(info.ok()) << folder;
    EXPECT_EQ(info.value.kind, entry_kind::folder);
    EXPECT_EQ(info.value.size, 0u);
    EXPECT_EQ(info.value.attributes, attribute::folder);
  }
  EXPECT_EQ(platform::inspect(name("a.txt") + "\\").error.code, fault::not_folder);
  EXPECT_EQ(platform::inspect(name("none")).error.code, fault::not_found);
  // Drive letters have no meaning here: the name itself is refused, rather than looked for and not
  // found.
  EXPECT_EQ(platform::inspect("C:\\a.txt").error.code, fault::invalid_name);
}

TEST_F(FileSystem, TimesUseTheFileTimeEpoch) {
  // 2020-05-17 10:20:30.1234567 UTC, set on the file and read back through the 1601 epoch.
  const timespec times[2] = {{1589710830, 123456700}, {1589710830, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.at("a.txt").c_str(), times, 0), 0);
  const auto info = platform::inspect(name("a.txt"));
  ASSERT_TRUE(info.ok());
  // 1589710830 s plus the 11644473600 s from 1601 to 1970 are 13234184430 s; times 10,000,000,
  // plus 1234567 units for the fraction, gives this number.
  EXPECT_EQ(info.value.written, platform::file_time{132341844301234567});
  EXPECT_EQ(info.value.accessed, info.value.written);
  const auto split = platform::split_file_time(info.value.written);
  // The fraction .1234567 is cut to 123 ms, and the day was a Sunday.
  EXPECT_EQ(*split, (platform::calendar_time{2020, 5, 17, 0, 10, 20, 30, 123}));
}

TEST_F(FileSystem, ExistenceTellsFilesFromFolders) {
  // The links are made by the system, so both ends are host paths. The link to a folder is
  // followed and counts as that folder; the one whose target is gone still counts as a file.
  ASSERT_EQ(symlink(dir.at("gone").c_str(), dir.at("dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.at("sub").c_str(), dir.at("to-sub").c_str()), 0);
  struct row {
    std::string path;
    bool file, folder;
  };
  const row rows[] = {
      {name("a.txt"), true, false},  {name("sub"), false, true},    {name("sub") + "\\", false, true},
      {name("to-sub"), false, true}, {name("dangling"), true, false}, {name("missing"), false, false},
      {"C:\\Windows", false, false}, {"", false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(platform::file_exists(r.path), r.file) << r.path;
    EXPECT_EQ(platform::folder_exists(r.path), r.folder) << r.path;
  }
}

TEST_F(FileSystem, SizeByNameOpensFoldersOnlyWithTrailingSeparator) {
  struct row {
    std::string path;
    // -1 marks a failure, since 0 is a proper size and is what a folder with its separator
    // reports.
    std::int64_t size;
    fault code;
  };
  const row rows[] = {
      {name("a.txt"), 5, fault::none},
      {name("sub") + "\\", 0, fault::none},
      {name("sub"), -1, fault::is_folder},
      {name("missing"), -1, fault::not_found},
      {name("a.txt") + "\\", -1, fault::not_folder},
  };
  for (const row& r : rows) {
    const auto size = platform::file_size_by_name(r.path);
    EXPECT_EQ(size.value, r.size) << r.path;
    EXPECT_EQ(size.error.code, r.code) << r.path;
  }
}

TEST_F(FileSystem, EraseRemovesFilesOnly) {
  EXPECT_TRUE(platform::erase_file(name("a.txt")).ok());
  EXPECT_FALSE(platform::file_exists(name("a.txt")));
  EXPECT_EQ(platform::erase_file(name("a.txt")).code, fault::not_found);
  // A folder is refused even when it is empty, as sub is here.
  EXPECT_EQ(platform::erase_file(name("sub")).code, fault::is_folder);
  EXPECT_TRUE(platform::folder_exists(name("sub")));
}

TEST_F(FileSystem, FoldersAreCreatedAndRemoved) {
  EXPECT_TRUE(platform::create_folder(name("new")).ok());
  EXPECT_TRUE(platform::folder_exists(name("new")));
  EXPECT_EQ(platform::create_folder(name("new")).code, fault::already_exists);
  // Only the last part of a path is created: x does not exist, so the call fails instead of making
  // both.
  EXPECT_EQ(platform::create_folder(name("x/y")).code, fault::not_found);
  dir.write("new/inside", "");
  EXPECT_EQ(platform::remove_folder(name("new")).code, fault::not_empty);
  EXPECT_TRUE(platform::erase_file(name("new/inside")).ok());
  EXPECT_TRUE(platform::remove_folder(name("new") + "\\").ok());
  EXPECT_FALSE(platform::folder_exists(name("new")));
  EXPECT_EQ(platform::remove_folder(name("a.txt")).code, fault::not_folder);
}

TEST_F(FileSystem, PlainEntriesCarryTheirNaturalAttributes) {
  dir.write(".hidden", "");
  // No write bit is left for anybody, which is what read_only reports.
  ASSERT_EQ(chmod(dir.at("a.txt").c_str(), 0444), 0);
  struct row {
    std::string path;
    attribute_set expected;
  };
  const row rows[] = {
      {name("a.txt"), attribute::read_only},
      {name(".hidden"), attribute::hidden},
      {name("sub"), attribute::folder},
      {name("missing"), 0},
  };
  for (const row& r : rows) {
    const auto bits = platform::attributes_of(r.path);
    EXPECT_EQ(bits.value, r.expected) << r.path;
    // An existing entry always has at least one bit in these rows, so 0 can only go with a
    // failure.
    EXPECT_EQ(bits.ok(), r.expected != 0) << r.path;
  }
}

TEST_F(FileSystem, ReadOnlyIsThePermissionToWrite) {
  ASSERT_TRUE(platform::set_attributes(name("a.txt"), attribute::read_only).ok());
  struct stat st{};
  ASSERT_EQ(stat(dir.at("a.txt").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; read_only has to take all three.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(platform::attributes_of(name("a.txt")).value, attribute::read_only);
  if (geteuid() != 0) {  // the superuser writes anyway
    platform::file f;
    EXPECT_EQ(f.open(name("a.txt"), platform::file_access::write).code, fault::access_denied);
  }
  ASSERT_TRUE(platform::set_attributes(name("a.txt"), attribute::normal).ok());
  ASSERT_EQ(stat(dir.at("a.txt").c_str(), &st), 0);
  // Only the owner's bit is required to come back; the test leaves the other two open.
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(platform::attributes_of(name("a.txt")).value, attribute::normal);

  // A folder keeps its permissions: taking them would lock what is inside.
  ASSERT_TRUE(platform::set_attributes(name("sub"), attribute::read_only).ok());
  EXPECT_EQ(platform::attributes_of(name("sub")).value, attribute::folder);
}

TEST_F(FileSystem, KeptAttributesSurviveWhereTheFileSystemStoresThem) {
  if (!keeps_extended_attributes()) GTEST_SKIP() << "no extended attributes on this file system";
  struct row {
    attribute_set set;
    attribute_set reported;
  };
  const row rows[] = {
      {attribute::archive | attribute::hidden, attribute::archive | attribute::hidden},
      {attribute::system | attribute::temporary, attribute::system | attribute::temporary},
      {attribute::hidden | attribute::read_only, attribute::hidden | attribute::read_only},
      {attribute::archive, attribute::archive},  // read-only taken away again under a kept bit
      {attribute::normal, attribute::normal},
      {attribute::folder | attribute::compressed, attribute::normal},  // reported-only bits set nothing
      {attribute::normal | attribute::hidden, attribute::hidden},      // normal counts only alone
      {0, attribute::normal},
  };
  // The rows work on the same file one after the other, each starting from what the row before
  // left behind. So their order matters: the row that sets only archive follows one with read_only
  // and shows that the write permission comes back, and the row with normal alone shows that kept
  // bits are cleared.
  for (const row& r : rows) {
    ASSERT_TRUE(platform::set_attributes(name("a.txt"), r.set).ok()) << r.set;
    EXPECT_EQ(platform::attributes_of(name("a.txt")).value, r.reported) << r.set;
  }
  ASSERT_TRUE(platform::set_attributes(name("sub"), attribute::hidden).ok());
  // The folder bit comes from the entry itself and is reported although it was not in the set.
  EXPECT_EQ(platform::attributes_of(name("sub")).value, attribute::folder | attribute::hidden);
  EXPECT_EQ(platform::set_attributes(name("missing"), attribute::hidden).code, fault::not_found);
}

TEST_F(FileSystem, CurrentFolderFollowsChanges) {
  // Needed to go back at the end, or later tests in the process would start in another folder.
  const auto before = platform::current_folder();
  ASSERT_TRUE(before.ok());
  char resolved[PATH_MAX];
  // The system reports the current folder with links resolved, so the expected path must be
  // resolved too in case the temporary folder is reached through a link.
  ASSERT_NE(realpath(dir.at("sub").c_str(), resolved), nullptr);
  ASSERT_TRUE(platform::set_current_folder(name("sub")).ok());
  const auto now = platform::current_folder();
  EXPECT_EQ(now.value, framework_form(resolved));
  // No separator at the end; the root, checked below, is the exception, as it consists of nothing
  // else.
  EXPECT_NE(now.value.back(), '\\');
  EXPECT_TRUE(platform::file_exists("..\\a.txt"));  // relative names start here
  EXPECT_EQ(platform::set_current_folder(name("missing")).code, fault::not_found);
  ASSERT_TRUE(platform::set_current_folder("\\").ok());
  EXPECT_EQ(platform::current_folder().value, "\\");
  ASSERT_TRUE(platform::set_current_folder(before.value).ok());
}

// Adds to the file fixture the saving of TMPDIR, with the unset state kept apart from an empty
// value.
class TemporaryFolder : public FileSystem {
 protected:
  void SetUp() override {
    // The override hides the base version, which makes a.txt and sub, so it has to be called here.
    FileSystem::SetUp();
    if (const char* v = getenv("TMPDIR")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) setenv("TMPDIR", saved_->c_str(), 1);
    else unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(TemporaryFolder, ComesFromTmpdirWhenThatIsAFolder) {
  struct row {
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  // Only an absolute path to an existing folder is accepted; a missing one, a file, a relative
  // name, an empty or an unset variable falls back to \tmp. The result ends in one separator,
  // whether the variable had one or not.
  const row rows[] = {
      {dir.path(), name("") },
      {dir.path() + "/", name("")},
      {std::nullopt, "\\tmp\\"},
      {"", "\\tmp\\"},
      {dir.at("missing"), "\\tmp\\"},
      {dir.at("a.txt"), "\\tmp\\"},
      {"relative", "\\tmp\\"},
  };
  for (const row& r : rows) {
    if (r.tmpdir) setenv("TMPDIR", r.tmpdir->c_str(), 1);
    else unsetenv("TMPDIR");
    const auto folder = platform::temporary_folder();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder.value, r.expected) << r.tmpdir.value_or("(unset)");
  }
}

TEST_F(TemporaryFolder, TemporaryFilesAreNewEmptyAndUnique) {
  setenv("TMPDIR", dir.path().c_str(), 1);
  const auto a = platform::create_temporary_file();
  const auto b = platform::create_temporary_file(name("sub"));
  // The same folder as for b, now with its separator: the two must land side by side under
  // different names.
  const auto c = platform::create_temporary_file(name("sub") + "\\");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(a.value.substr(0, name("").size()), name(""));
  EXPECT_EQ(b.value.substr(0, name("sub/").size()), name("sub/"));
  EXPECT_NE(b.value, c.value);
  for (const std::string& made : {a.value, b.value, c.value}) {
    EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
    // This also shows that the file was really created, as a missing one would give -1.
    EXPECT_EQ(platform::file_size_by_name(made).value, 0) << made;
  }
  EXPECT_EQ(platform::create_temporary_file(name("missing")).error.code, fault::not_found);
  EXPECT_EQ(platform::create_temporary_file("C:\\Temp").error.code, fault::invalid_name);
}

TEST_F(FileSystem, FullPathResolvesByText) {
  const auto here = platform::current_folder();
  ASSERT_TRUE(here.ok());
  // The root already is a separator, so it is dropped here; otherwise the relative rows would
  // expect two at the front.
  const std::string base = here.value == "\\" ? "" : here.value;
  struct row {
    std::string path;
    std::string expected;
  };
  const row rows[] = {
      {"\\home\\a\\b.mp3", "\\home\\a\\b.mp3"},
      {"\\home\\a\\", "\\home\\a\\"},
      {"\\x\\..\\y", "\\y"},
      {"\\a\\.\\b", "\\a\\b"},
      {"\\a\\b\\..", "\\a"},
      {"\\..\\..", "\\"},
      {"\\", "\\"},
      {"\\a\\\\b", "\\a\\b"},
      {"\\\\?\\\\home\\long", "\\home\\long"},
      {"a\\b", base + "\\a\\b"},
      {"..\\ec.dl", base.substr(0, base.rfind('\\')) + "\\ec.dl"},
      {".", here.value},
  };
  for (const row& r : rows) {
    const auto full = platform::full_path(r.path);
    ASSERT_TRUE(full.ok()) << r.path;
    EXPECT_EQ(full.value, r.expected) << r.path;
  }
  // Drives and network shares have no place under the single root, and an empty path is not read
  // as the current folder.
  for (const char* bad : {"C:\\x", "C:x", "\\\\server\\share", ""})
    EXPECT_EQ(platform::full_path(bad).error.code, fault::invalid_name) << bad;
}

TEST(Drives, TheFileSystemHasOneRoot) {
  const auto roots = platform::drive_roots();
  // Stops the test before roots[0] is read from an empty list.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], "\\");
  EXPECT_TRUE(platform::folder_exists(roots[0]));
}

}  // namespace
