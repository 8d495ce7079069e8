/*
 * Checks that an address given to a shell opener reaches the started program as one argument, byte
 * for byte. A script in a temporary folder takes the place of that program and records its
 * arguments in argv.bin, which split_nul takes apart again. Further tests cover addresses refused
 * before a start, programs that are missing or fail, and a recorder installed as the current
 * opener.
 */
#include "platform/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// A stand-in for xdg-open that writes how many arguments it got and each of them, NUL-terminated, to
// the file named by its first line, so the test sees exactly what the program received.
std::string argv_recorder(const test_support::temp_folder& folder) {
  const std::string out = folder.at("argv.bin");
  // printf repeats its format for each argument, so one call writes the count and then the
  // arguments. A single address gives 1, a zero byte, the address and another zero byte. The
  // redirection empties the file first, so it holds the latest call only.
  const std::string script =
      folder.write("fake-open", "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > '" + out + "'\n");
  chmod(script.c_str(), 0755);
  return script;
}

// Keeps empty arguments as empty parts. Bytes after the last zero byte are dropped, so a record
// that was cut short does not compare equal.
std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(bytes.substr(start, end - start));
  }
  return parts;
}

TEST(ShellOpen, AddressReachesTheProgramAsOneUnchangedArgument) {
  const std::string hostile[] = {
      "https://example.org/a?b=1&c=2",
      "https://example.org/\"quoted\"; rm -rf ~; $(touch pwned) `id` 'x' | cat > y",
      "mailto:someone@example.org?subject=a b\tc\nd",
      "--help",
  };
  test_support::temp_folder folder;
  // Waiting for the exit means that argv.bin is complete when it is read after each call.
  platform::spawn_shell_opener opener(argv_recorder(folder), /*wait_for_exit=*/true);
  for (const std::string& address : hostile) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(opener.open(address).ok());
    EXPECT_EQ(split_nul(folder.read("argv.bin")), (std::vector<std::string>{"1", address}));
  }
  // Nothing the addresses held ran in a shell.
  EXPECT_TRUE(folder.read("pwned").empty());
  struct stat st {};
  EXPECT_NE(stat(folder.at("pwned").c_str(), &st), 0);
  // A relative touch would create its file in the working directory of the process, so that place
  // is checked as well as the folder.
  EXPECT_NE(stat("pwned", &st), 0);
}

TEST(ShellOpen, RefusesWhatAnArgumentCannotCarry) {
  test_support::temp_folder folder;
  platform::spawn_shell_opener opener(argv_recorder(folder), true);
  platform::recording_shell_opener recorder;
  for (std::string_view bad : {std::string_view{}, std::string_view("http://a\0b", 10)}) {
    EXPECT_EQ(opener.open(bad).code, platform::fault::invalid_argument);
    EXPECT_EQ(recorder.open(bad).code, platform::fault::invalid_argument);
  }
  // An empty read of argv.bin means that the script did not run for either address.
  EXPECT_TRUE(folder.read("argv.bin").empty());
  EXPECT_TRUE(recorder.opened().empty());
}

TEST(ShellOpen, MissingProgramIsNotFoundAndFailingProgramIsAnError) {
  test_support::temp_folder folder;
  EXPECT_EQ(platform::spawn_shell_opener(folder.at("no-such-opener"), true).open("https://example.org").code,
            platform::fault::not_found);
  const std::string failing = folder.write("failing-open", "#!/bin/sh\nexit 4\n");
  chmod(failing.c_str(), 0755);
  // This program does start; its exit status of 4 can be reported only because open waits for the
  // end.
  EXPECT_EQ(platform::spawn_shell_opener(failing, true).open("https://example.org").code,
            platform::fault::io_error);
}

TEST(ShellOpen, InstalledRecorderTakesTheCallsAndTheDefaultComesBack) {
  platform::shell_opener* before = &platform::current_shell_opener();
  {
    platform::recording_shell_opener recorder;
    platform::scoped_shell_opener scope(recorder);
    EXPECT_TRUE(platform::current_shell_opener().open("https://example.org/x").ok());
    EXPECT_EQ(recorder.opened(), (std::vector<std::string>{"https://example.org/x"}));
  }
  EXPECT_EQ(&platform::current_shell_opener(), before);
}

}  // namespace
