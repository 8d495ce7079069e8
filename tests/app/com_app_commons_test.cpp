/*
 * Checks how the application settings travel between the record, its text document and the place
 * that keeps it. Some tests read or write the text directly; others save and load through a place,
 * which pairs an identity with a settings store and leads either to that store or to a file beside
 * the program. Loading lays the document over the values already in the record, so most tests
 * start from a fresh record and look at what changed. The last tests cover the name tables and the
 * time and date formats.
 */
#include "app/com_app_commons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/pmk_startup.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "tests/support/temp_folder.h"

namespace {

using app::rAppCommons;

class AppCommons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }

  // A document with the given lines inside the settings section.
  static std::string document(const std::string& keys) {
    // The header line, the opening of the section and its closing line are what the reader needs
    // around the keys; a key outside the section is not read into the record.
    return "~{#Runemark = 1.00 }\r\n~\\config@app_commons\\\r\n" + keys + "\r\n~\\\\\r\n";
  }

  // Only the key name is set. registry_mode keeps its default, under which the tests below find
  // the document in the store.
  app::rAppIdentity identity_ = [] {
    app::rAppIdentity id;
    id.key_name = "Dialora_clock";
    return id;
  }();
  platform::memory_settings_store store_;
  // Holds the addresses of the two members above, so tests can alter the store, or make it fail,
  // between a save and a load.
  app::rSettingsPlace place_{&identity_, &store_};
};

TEST_F(AppCommons, DefaultsOfTheRecord) {
  rAppCommons c;
  EXPECT_EQ(c.clockpos, app::cpNormal);
  EXPECT_EQ(c.trnclock, 125);
  EXPECT_EQ(c.trn_hide, 10);
  EXPECT_EQ(c.int_anim, 85);
  EXPECT_EQ(c.is_visib, 1);
  EXPECT_EQ(c.alarm_mn, app::npMinutes);
  EXPECT_EQ(c.tz_index, -1);
  EXPECT_EQ(c.cal_cols, 3);
  EXPECT_EQ(c.cal_city, "New York");
  EXPECT_EQ(c.app_skin, "Office 2007 Blue");
  // -1 marks a position or size that has not been stored yet.
  EXPECT_EQ(c.clock_state.x, -1);
  EXPECT_EQ(c.form_cals.w, -1);
}

// The lines the document carries for three kinds of keys, as a person editing the file sees them.
TEST_F(AppCommons, KeyLinesAsWritten) {
  const std::string text = app::AppCommonsText(rAppCommons{});
  // Written out so that a person can look at the whole document.
  if (const char* out = std::getenv("DIALORA_TEST_OUTPUT")) {
    std::filesystem::create_directories(out);
    std::ofstream(std::string(out) + "/app_settings_default.rnmk", std::ios::binary) << text;
  }
  // The line breaks in each pattern pin the whole line: two blanks of indent and the key padded to
  // eight characters, so "sh_date" gets one more blank than "clockpos" before the equals sign.
  EXPECT_NE(text.find("\r\n  ~<sh_date  = yes >\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n  ~<clockpos = NORMAL >\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n  ~<alarm_tm = \"00:00:00\" >\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n  ~<color_tx = none >\r\n"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(
      text.rfind("~}\r\n~{#Runemark = 1.00 }\r\n~{#Content  = \"Dialora application settings\" }\r\n", 0),
      0u);
  // Also fixes clockpos as the first key, after one blank line.
  EXPECT_NE(text.find("\r\n\r\n~\\config@app_commons\\\r\n\r\n  ~<clockpos"), std::string::npos);
  EXPECT_NE(text.find("  ~[FormConfig@form_help]\r\n"), std::string::npos);
  // The blocks have a fixed order; comparing the positions found shows it without pinning the text
  // between them.
  EXPECT_LT(text.find("form_help"), text.find("form_evli"));
  EXPECT_LT(text.find("form_cals"), text.find("~[ClockState]"));
  EXPECT_EQ(text.find("skin_files"), std::string::npos) << "no block for an empty list";
  // The last seven characters are a line break, the three that close the section and another line
  // break.
  EXPECT_EQ(text.substr(text.size() - 7), "\r\n~\\\\\r\n");
}

// Each row: the line in the section, and what the record holds after reading it over the defaults.
TEST_F(AppCommons, ReadingValuesTable) {
  // A value of the wrong kind is treated by field type: a word leaves an int at its default 125, a
  // number empties a text, and a number leaves a switch alone (sh_date stays 1 because its default
  // is yes). An unknown word, however, does change a field: a switch becomes 0 and a unit becomes
  // seconds. The colour list [255,0,0,128] ends as 0x80FF0000, its fourth entry 128 = 0x80 going
  // to the top byte and the first to the byte below.
  struct Row {
    const char* line;
    std::function<bool(const rAppCommons&)> holds;
    const char* why;
  } rows[] = {
      {"~<clockpos = pindesk >", [](auto& c) { return c.clockpos == app::cpNormal; },
       "names are case-sensitive"},
      {"~<clockpos = PINDESK >", [](auto& c) { return c.clockpos == app::cpPinDesk; }, "exact name"},
      {"~<clockpos = 3 >", [](auto& c) { return c.clockpos == app::cpNormal; }, "a number names nothing"},
      {"~<alarm_mn = sec >", [](auto& c) { return c.alarm_mn == app::npSeconds; }, "any unknown unit is SEC"},
      {"~<alarm_mn = HRS >", [](auto& c) { return c.alarm_mn == app::npHours; }, "hours"},
      {"~<trnclock = many >", [](auto& c) { return c.trnclock == 125; }, "a word keeps the int"},
      {"~<trnclock = 300 >", [](auto& c) { return c.trnclock == 300; }, "not range-checked"},
      {"~<tz_index = -7 >", [](auto& c) { return c.tz_index == -7; }, "negative int"},
      {"~<alarm_tx = 42 >", [](auto& c) { return c.alarm_tx.empty(); }, "a number empties a text"},
      {"~<alarm_tx = \"say \"\"hi\"\" >\" >", [](auto& c) { return c.alarm_tx == "say \"hi\" >"; },
       "doubled quotes"},
      {"~<sh_date = OFF >", [](auto& c) { return c.sh_date == 0; }, "OFF"},
      {"~<sh_date = 1 >", [](auto& c) { return c.sh_date == 1; }, "a number leaves a switch"},
      {"~<sh_d1324 = ON >", [](auto& c) { return c.sh_d1324 == 1; }, "ON in upper case"},
      {"~<sh_d1324 = maybe >", [](auto& c) { return c.sh_d1324 == 0; }, "other words are false"},
      {"~<alarm_tm = \"07:30:15\" >",
       [](auto& c) { return c.alarm_tm.hour == 7 && c.alarm_tm.minute == 30 && c.alarm_tm.second == 15; },
       "time"},
      {"~<cdown_dt = \"31.12.2026\" >",
       [](auto& c) { return c.cdown_dt.day == 31 && c.cdown_dt.month == 12 && c.cdown_dt.year == 2026; },
       "date"},
      {"~<cdown_dt = \"31.12\" >", [](auto& c) { return c.cdown_dt.day == 0 && c.cdown_dt.year == 0; },
       "a partial date is all zeros"},
      {"~<color_tx = [255,0,0,128] >", [](auto& c) { return c.color_tx == 0x80FF0000u; }, "colour list"},
      {"~<ALARM_TX = \"upper\" >", [](auto& c) { return c.alarm_tx == "upper"; }, "keys ignore case"},
      {"~<alarm_cd = 1 > ~<alarm_cd = 2 >", [](auto& c) { return c.alarm_cd == 2; }, "the last of two wins"},
      {"~[other] ~<trnclock = 7 > ~]", [](auto& c) { return c.trnclock == 125; },
       "unknown blocks skipped whole"},
  };
  for (const Row& r : rows) {
    // A new record for each row, so no row can pass on a value left by an earlier one.
    rAppCommons c;
    ASSERT_TRUE(app::ReadAppCommonsText(c, document(r.line))) << r.line;
    EXPECT_TRUE(r.holds(c)) << r.line << ": " << r.why;
  }
}

TEST_F(AppCommons, DocumentWithoutSectionReadsTrueAndChangesNothing) {
  rAppCommons c;
  c.clock_state.x = 55;
  // trnclock stands here outside any section and is ignored, yet the result is true, because the
  // text itself parses.
  EXPECT_TRUE(app::ReadAppCommonsText(c, "~{#Runemark = 1.00 }\r\n~<trnclock = 3 >\r\n"));
  EXPECT_EQ(c.trnclock, 125);
  // The reset happens even though the document has no clock state, so a caller cannot count on
  // keeping an earlier position across a read.
  EXPECT_EQ(c.clock_state.x, -1) << "the clock state is reset before each read";
}

TEST_F(AppCommons, RoundTripKeepsEveryFieldButMillisecondsAndWeekday) {
  rAppCommons a;
  a.clockpos = app::cpForceFront;
  a.clk_thru = 1;
  a.is_visib = 0;
  a.trnclock = 17;
  a.alarm_is = 1;
  // Holds what could break the quoting: quotes, the "~>" characters of the markup and a letter
  // outside ASCII.
  a.alarm_tx = "Tea \"now\" ~> é";
  a.alarm_tm = {23, 59, 58, 999};
  a.alarm_mn = app::npHours;
  a.cdown_dt = {24, 12, 2030, 3};
  a.color_sh = 0xFF102030u;
  a.tz_index = 41;
  // The default is "New York", so an empty text has to be written and read back as a value, not
  // skipped as absent.
  a.cal_city = "";
  a.help_lid = -3;
  a.clock_state.x = 100;
  a.clock_state.angle = 12.5;
  a.clock_state.use3d = 1;
  a.form_evli = {1, 10, 20, 300, 400, 290, 380};
  a.form_help.x = 5;
  // One name with quotes and one path with backslashes, and differing loaded flags to show that
  // the flag is dropped.
  a.skin_files.entries = {{"Blue \"Sky\"", "\\skins\\blue.skn", 1}, {"Dark", "d.skn", 0}};
  ASSERT_TRUE(app::SaveAppCommons(a, place_));
  rAppCommons b;
  ASSERT_TRUE(app::LoadAppCommons(b, place_));
  EXPECT_EQ(b.clockpos, app::cpForceFront);
  EXPECT_EQ(b.is_visib, 0);
  EXPECT_EQ(b.alarm_tx, a.alarm_tx);
  EXPECT_EQ(b.alarm_tm.hour, 23);
  EXPECT_EQ(b.alarm_tm.second, 58);
  EXPECT_EQ(b.alarm_tm.millisecond, 0) << "milliseconds are not stored";
  EXPECT_EQ(b.cdown_dt.year, 2030);
  EXPECT_EQ(b.cdown_dt.weekday, 0) << "nor the weekday";
  EXPECT_EQ(b.color_sh, a.color_sh);
  EXPECT_EQ(b.cal_city, "");
  EXPECT_EQ(b.help_lid, -3);
  EXPECT_EQ(b.clock_state.x, 100);
  EXPECT_DOUBLE_EQ(b.clock_state.angle, 12.5);
  EXPECT_TRUE(b.form_evli == a.form_evli);
  EXPECT_EQ(b.form_help.x, 5);
  ASSERT_EQ(b.skin_files.entries.size(), 2u);
  EXPECT_EQ(b.skin_files.entries[0].name, "Blue \"Sky\"");
  EXPECT_EQ(b.skin_files.entries[0].srcf, "\\skins\\blue.skn");
  EXPECT_EQ(b.skin_files.entries[0].loaded, 0) << "loaded is not part of the document";
  // Everything else: both records write the same document but for the time of saving.
  auto body = [](const std::string& t) { return t.substr(t.find("~\\config")); };
  // The values lost on the way are put back, so any difference in the texts below points to a
  // stored field that the checks above do not name.
  b.alarm_tm.millisecond = 999;
  b.cdown_dt.weekday = 3;
  b.skin_files.entries[0].loaded = 1;
  EXPECT_EQ(body(app::AppCommonsText(b)), body(app::AppCommonsText(a)));
}

TEST_F(AppCommons, StoreHoldsDocumentAndItsByteCount) {
  ASSERT_TRUE(app::SaveAppCommons(rAppCommons{}, place_));
  const auto config = store_.read("Dialora_clock", "Config");
  const auto size = store_.read("Dialora_clock", "ConfigSize");
  ASSERT_TRUE(config.ok() && size.ok());
  // The count is stored as decimal text and covers exactly the bytes of the document, without a
  // terminator.
  EXPECT_EQ(size.value, std::to_string(config.value.size()));
}

TEST_F(AppCommons, MissingOrEmptyStoreLoadsFalseAndKeepsDefaults) {
  // The same record goes through all the failing loads, so the check at the end shows that none of
  // them disturbed it.
  rAppCommons c;
  EXPECT_FALSE(app::LoadAppCommons(c, place_)) << "first start: nothing stored";
  ASSERT_TRUE(app::SaveAppCommons(rAppCommons{}, place_));
  store_.put("Dialora_clock", "ConfigSize", "0");
  EXPECT_FALSE(app::LoadAppCommons(c, place_)) << "a byte count of 0 is no store";
  // A count other than 0 gets past the case above, so the missing document is what makes the load
  // fail.
  store_.put("Dialora_clock", "ConfigSize", "100");
  store_.erase_value("Dialora_clock", "Config");
  EXPECT_FALSE(app::LoadAppCommons(c, place_)) << "no document";
  store_.put("Dialora_clock", "Config", "~<unclosed");
  EXPECT_FALSE(app::LoadAppCommons(c, place_)) << "a document that does not parse";
  EXPECT_EQ(c.trnclock, 125);
}

// The store refuses the second value: nothing of the new document may replace the old one.
TEST_F(AppCommons, SaveFailingMidwayLeavesOldDocument) {
  rAppCommons a;
  a.trnclock = 50;
  ASSERT_TRUE(app::SaveAppCommons(a, place_));
  const std::string old = store_.read("Dialora_clock", "Config").value;
  // The save needs two values stored; refusing the size simulates a failure after the document may
  // already have been written.
  store_.fail_writes_of = "ConfigSize";
  a.trnclock = 60;
  EXPECT_FALSE(app::SaveAppCommons(a, place_));
  // Compares the full text, header included, so a document merely rewritten with the old settings
  // at another time would not pass for the old one.
  EXPECT_EQ(store_.read("Dialora_clock", "Config").value, old);
  rAppCommons b;
  ASSERT_TRUE(app::LoadAppCommons(b, place_));
  EXPECT_EQ(b.trnclock, 50);
}

TEST_F(AppCommons, StoreThatCannotBeOpenedSavesFalse) {
  app::rSettingsPlace nowhere{&identity_, nullptr};
  EXPECT_FALSE(app::SaveAppCommons(rAppCommons{}, nowhere));
}

// Marker files beside the program decide portable mode and the autostart marker; in portable mode the
// document lives in "<base>.config" beside the program and the store is not touched.
TEST_F(AppCommons, PortableModeUsesTheFileBesideTheProgram) {
  test_support::temp_folder folder;
  const std::string program = platform::to_framework_path(folder.write("tower", "")).value;
  // With no marker present the store is used; this is checked first so that the change below can
  // only come from the marker files.
  EXPECT_TRUE(app::app_identity_from(program).registry_mode);
  folder.write("tower.portable", "");
  folder.write("tower.autostart", "");
  // The identity is worked out from the files present at the time of the call, so it has to be
  // asked for again after the markers are written.
  const app::rAppIdentity id = app::app_identity_from(program);
  EXPECT_FALSE(id.registry_mode);
  EXPECT_TRUE(id.autostart_marker);
  EXPECT_EQ(id.base_name, "tower");
  // The folder's own name, taken from the POSIX path after its last slash; the identity must hold
  // the same name, once bare and once with a backslash.
  const std::string last = folder.path().substr(folder.path().rfind('/') + 1);
  EXPECT_EQ(id.last_folder, last);
  EXPECT_EQ(id.last_folder_slash, last + "\\");
  EXPECT_EQ(id.app_folder, platform::to_framework_path(folder.path() + "/").value);
  // The key name follows the program's file name, so a renamed copy keeps its settings under
  // another key.
  EXPECT_EQ(id.key_name, "Dialora_tower");
  EXPECT_EQ(id.product_title_version, "Dialora 2.20");
  // A working store is passed along on purpose, so the write count of 0 at the end proves that
  // portable mode ignores it.
  const app::rSettingsPlace place{&id, &store_};
  rAppCommons c;
  EXPECT_FALSE(app::LoadAppCommons(c, place)) << "no file yet";
  c.trnclock = 99;
  ASSERT_TRUE(app::SaveAppCommons(c, place));
  EXPECT_NE(folder.read("tower.config").find("  ~<trnclock = 99 >\r\n"), std::string::npos);
  rAppCommons d;
  ASSERT_TRUE(app::LoadAppCommons(d, place));
  EXPECT_EQ(d.trnclock, 99);
  EXPECT_EQ(store_.writes, 0);
}

TEST_F(AppCommons, RunsIdentityAndCurrentStore) {
  // The calls without a place use the current store and the global identity; this puts the test's
  // store in that role until the end of the scope.
  platform::scoped_settings_store use(store_);
  app::gAppIdentity = identity_;
  rAppCommons c;
  c.cal_cols = 4;
  ASSERT_TRUE(app::SaveAppCommons(c));
  EXPECT_TRUE(store_.read("Dialora_clock", "Config").ok());
  rAppCommons d;
  ASSERT_TRUE(app::LoadAppCommons(d));
  EXPECT_EQ(d.cal_cols, 4);
  // The identity is global and outlives the test, so it is emptied again for the tests that
  // follow.
  app::gAppIdentity = {};
}

TEST_F(AppCommons, NameTables) {
  // One number is put through both tables. They differ in length: 3 is still a clock position but
  // already past the units, so it gives "SEC"; 9 is past both and gives each table's fallback,
  // "NORMAL" and "SEC".
  struct Row {
    int value;
    const char* pos;
    const char* unit;
  } rows[] = {{0, "PINDESK", "HRS"},
              {1, "NORMAL", "MIN"},
              {2, "KEEPTOP", "SEC"},
              {3, "FFRONT", "SEC"},
              {9, "NORMAL", "SEC"}};
  for (const Row& r : rows) {
    EXPECT_STREQ(app::ClockPosName(r.value), r.pos);
    EXPECT_STREQ(app::NowPlusUnitName(r.value), r.unit);
  }
  EXPECT_EQ(app::ClockPosFromName("KEEPTOP"), 2);
  // Names are matched with their case, so a lower-case name falls back to the default number: 1
  // for positions here, and 2 for units below, although "MIN" itself is 1.
  EXPECT_EQ(app::ClockPosFromName("keeptop"), 1);
  EXPECT_EQ(app::NowPlusUnitFromName("MIN"), 1);
  EXPECT_EQ(app::NowPlusUnitFromName("min"), 2);
}

TEST_F(AppCommons, FormatClockTimeTable) {
  rAppCommons c;
  // Seconds appear only when they are not 0: 23:59:01 gives "11:59:01 PM", while 12:00:00 gives
  // "12:00 PM". On the 12-hour clock 13 becomes 01, and the suffix can be suppressed; the 24-hour
  // clock has no suffix even when it is not suppressed.
  struct Row {
    bool h24;
    int h, m, s;
    bool no_suffix;
    const char* text;
  } rows[] = {
      {false, 0, 5, 0, false, "00:05 AM"},  // 0 stays 0 on the 12-hour clock
      {false, 13, 5, 9, true, "01:05:09"},      {false, 12, 0, 0, false, "12:00 PM"},
      {false, 23, 59, 1, false, "11:59:01 PM"}, {true, 13, 5, 0, false, "13:05"},
  };
  for (const Row& r : rows) {
    c.sh_24hrs = r.h24 ? 1 : 0;
    EXPECT_EQ(c.FormatClockTime(r.h, r.m, r.s, r.no_suffix), r.text);
  }
}

TEST_F(AppCommons, FormatLongDateNamesTheWeekday) {
  rAppCommons c;
  EXPECT_EQ(c.FormatLongDate(2026, 12, 18), "Friday, December 18, 2026");
  // A leap day in a century year that is divisible by 400, where a wrong leap rule would shift the
  // weekday.
  EXPECT_EQ(c.FormatLongDate(2000, 2, 29), "Tuesday, February 29, 2000");
  // With the flag at 0 the weekday is not lost: it moves from the front of the date to the end.
  c.mLongDateHasWeekday = 0;
  EXPECT_EQ(c.FormatLongDate(2026, 12, 18), "December 18, 2026, Friday");
}

}  // namespace
