/*
 * Checks how a program path becomes the Exec value of a desktop entry, and how such entries are
 * written, read and erased as files in a folder. The quoting table runs in both directions, so
 * writer and reader are held to the same text. The entry tests work in a temporary folder and look
 * at the file itself between the calls of the service.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace {

// Each row: a program path, the Exec value written for it, worked out by the desktop-entry rules
// (quoted; ", `, $ and \ escaped inside the quotes; then every \ doubled by the string escaping; % as %%).
TEST(DesktopExec, QuotingTable) {
  struct Row {
    const char* path;
    const char* exec;
  } rows[] = {
      {"/opt/clock/tower", "\"/opt/clock/tower\""},
      {"/opt/my clock/tower", "\"/opt/my clock/tower\""},
      {"/opt/100%/t", "\"/opt/100%%/t\""},
      {"/opt/a\"b/t", "\"/opt/a\\\\\"b/t\""},
      {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(platform::desktop_exec_line(r.path), r.exec) << r.path;
    EXPECT_EQ(platform::desktop_exec_program(r.exec).value_or("?"), r.path) << r.exec;
  }
  // An unquoted value ends at its first blank, so the flag is not part of the program.
  EXPECT_EQ(platform::desktop_exec_program("/usr/bin/x --flag").value_or("?"), "/usr/bin/x");
  EXPECT_FALSE(platform::desktop_exec_program("   ").has_value());
}

TEST(XdgAutostart, WriteReadErase) {
  test_support::temp_folder folder;
  platform::xdg_autostart service(folder.path() + "/autostart");
  EXPECT_FALSE(service.read("clocksDialora_t").value.has_value()) << "no folder yet: no entry";
  ASSERT_TRUE(service.write("clocksDialora_t", "Dialora", "/opt/my clock/t").ok());
  const std::string text = folder.read("autostart/clocksDialora_t.desktop");
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=Dialora\nExec=\"/opt/my clock/t\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(service.read("clocksDialora_t").value.value_or("?"), "/opt/my clock/t");
  ASSERT_TRUE(service.erase("clocksDialora_t").ok());
  EXPECT_FALSE(service.read("clocksDialora_t").value.has_value());
  EXPECT_TRUE(service.erase("clocksDialora_t").ok()) << "a missing entry is no error";
}

TEST(XdgAutostart, ExecOutsideTheDesktopEntryGroupIsIgnored) {
  test_support::temp_folder folder;
  // The wrong Exec comes first, so a reader that took the first one it met would return /bad. The
  // \r\n endings must not end up in the value.
  folder.write("e.desktop", "[Desktop Action x]\nExec=/bad\n[Desktop Entry]\r\nExec=\"/good\"\r\n");
  platform::xdg_autostart service(folder.path());
  EXPECT_EQ(service.read("e").value.value_or("?"), "/good");
}

TEST(XdgAutostart, FolderThatIsAFileCannotBeOpened) {
  test_support::temp_folder folder;
  // A plain file holds the folder's name. Reading must then fail, unlike the missing folder above,
  // which reads as no entry.
  folder.write("autostart", "");
  platform::xdg_autostart service(folder.at("autostart"));
  EXPECT_FALSE(service.read("x").ok());
  EXPECT_FALSE(service.write("x", "t", "/p").ok());
}

}  // namespace
