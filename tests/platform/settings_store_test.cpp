/*
 * Checks that a settings write takes effect as a whole or not at all, and that reads give the
 * exact bytes or a fault code. The file store works in a temporary folder and is judged both by
 * its own reads and by the files it leaves. To force a failure, a folder is put where a .new side
 * file would go; the memory store has switches for the same purpose. The last test installs other
 * services and expects the earlier ones back.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/autostart.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::fault;

class FileSettingsStore : public ::testing::Test {
 protected:
  // Must stay before store_: members are initialised in the order of declaration, and store_ takes
  // its path from this one.
  test_support::temp_folder folder_;
  platform::file_settings_store store_{folder_.path() + "/Norvane"};
};

TEST_F(FileSettingsStore, MissingKeyOrValueIsNotFound) {
  // This read finds no key at all, the one after the write finds the key without that value; both
  // give the same code.
  EXPECT_EQ(store_.read("Dialora_x", "Config").error.code, fault::not_found);
  ASSERT_TRUE(store_.write("Dialora_x", {{"Config", "a"}}).ok());
  EXPECT_EQ(store_.read("Dialora_x", "ConfigSize").error.code, fault::not_found);
}

TEST_F(FileSettingsStore, ValuesAreFilesUnderTheKeysFolder) {
  // The length counts 3 bytes for doc, 1 zero byte, 9 for the words and 2 for the line end.
  // Without it the string would stop after doc and the zero byte would go untested.
  const std::string bytes("doc\0with zero\r\n", 15);
  ASSERT_TRUE(store_.write("Dialora_x", {{"Config", bytes}, {"ConfigSize", "15"}}).ok());
  EXPECT_EQ(folder_.read("Norvane/Dialora_x/Config"), bytes);
  EXPECT_EQ(folder_.read("Norvane/Dialora_x/ConfigSize"), "15");
  EXPECT_EQ(store_.read("Dialora_x", "Config").value, bytes);
  struct stat st {};
  ASSERT_EQ(::stat(folder_.at("Norvane/Dialora_x/Config.new").c_str(), &st), -1) << "no side file left";
}

// The side file of the second value cannot be made (a folder stands in its place): the write fails
// and neither value changes, the first included.
TEST_F(FileSettingsStore, FailedWriteKeepsEveryOldValue) {
  ASSERT_TRUE(store_.write("Dialora_x", {{"Config", "old"}, {"ConfigSize", "3"}}).ok());
  ASSERT_EQ(::mkdir(folder_.at("Norvane/Dialora_x/ConfigSize.new").c_str(), 0700), 0);
  EXPECT_FALSE(store_.write("Dialora_x", {{"Config", "newer"}, {"ConfigSize", "5"}}).ok());
  EXPECT_EQ(store_.read("Dialora_x", "Config").value, "old");
  EXPECT_EQ(store_.read("Dialora_x", "ConfigSize").value, "3");
  struct stat st {};
  // A side file made for the first value must not be left behind when the second one fails.
  EXPECT_EQ(::stat(folder_.at("Norvane/Dialora_x/Config.new").c_str(), &st), -1);
}

TEST_F(FileSettingsStore, NamesThatAreNotPlainAreRefused) {
  // Keys and value names become parts of a file path, so an empty name, a dot name or a separator
  // would point at another place. write tests the key, read the value name.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(store_.write(bad, {{"Config", "x"}}).code, fault::invalid_name) << bad;
    EXPECT_EQ(store_.read("k", bad).error.code, fault::invalid_name) << bad;
  }
}

TEST(MemorySettingsStore, InjectedFailureCommitsNothing) {
  platform::memory_settings_store s;
  // The failing value is the second of the two, so the missing key afterwards shows that the first
  // was not kept either.
  s.fail_writes_of = "ConfigSize";
  EXPECT_FALSE(s.write("k", {{"Config", "x"}, {"ConfigSize", "1"}}).ok());
  EXPECT_FALSE(s.has_key("k"));
  // Set before a write that has to succeed, which shows that failing reads do not affect writes.
  s.fail_reads = true;
  s.fail_writes_of.clear();
  ASSERT_TRUE(s.write("k", {{"Config", "x"}}).ok());
  EXPECT_EQ(s.read("k", "Config").error.code, fault::io_error);
}

TEST(ReplaceFile, NewContentOrOldOne) {
  test_support::temp_folder folder;
  // The helper returns a POSIX path, while replace_file and read_whole_file are given the
  // framework form.
  const std::string target = platform::to_framework_path(folder.write("clock.config", "old")).value;
  ASSERT_TRUE(platform::replace_file(target, "new text").ok());
  EXPECT_EQ(platform::read_whole_file(target).value, "new text");
  ASSERT_EQ(::mkdir(folder.at("clock.config.new").c_str(), 0700), 0);
  EXPECT_FALSE(platform::replace_file(target, "lost").ok());
  EXPECT_EQ(platform::read_whole_file(target).value, "new text");
}

}  // namespace

namespace {

TEST(CurrentServices, ScopedInstallReplacesAndRestores) {
  platform::settings_store* production = &platform::current_settings_store();
  platform::autostart_service* production_autostart = &platform::current_autostart();
  {
    // Both services are declared before the scopes that install them. Destruction runs in reverse,
    // so the old ones are back before these objects go away.
    platform::memory_settings_store store;
    platform::memory_autostart autostart;
    platform::scoped_settings_store use(store);
    platform::scoped_autostart use_autostart(autostart);
    EXPECT_EQ(&platform::current_settings_store(), &store);
    EXPECT_EQ(&platform::current_autostart(), &autostart);
  }
  EXPECT_EQ(&platform::current_settings_store(), production);
  EXPECT_EQ(&platform::current_autostart(), production_autostart);
}

}  // namespace
