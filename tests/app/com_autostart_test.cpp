#include "app/com_autostart.h"

#include <gtest/gtest.h>

#include "app/com_app_commons.h"
#include "framework/pmk_startup.h"
#include "platform/autostart.h"

namespace {

class Autostart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  Autostart() {
    id_.last_folder = "clocks";
    id_.key_name = "Dialora_tower";
    id_.product_caption = "Dialora";
  }
  app::rAppIdentity id_;
  platform::memory_autostart service_;
  app::rAppCommons commons_;
  const std::string path_ = "/opt/clocks/tower";
};

TEST_F(Autostart, EntryNameIsLastFolderThenKey) { EXPECT_EQ(app::AutostartName(id_), "clocksDialora_tower"); }

// Each row: what the entry holds, and whether it counts as this program's.
TEST_F(Autostart, PresenceTable) {
  struct Row {
    const char* held;
    bool present;
  } rows[] = {
      {"/opt/clocks/tower", true},    {"/OPT/Clocks/TOWER", true},  // letter case does not count
      {"/opt/clocks/tower  ", true},                                // nor trailing blanks
      {"/opt/old/tower", false},                                    // the program was moved
      {"  /opt/clocks/tower", false},
  };
  for (const Row& r : rows) {
    service_.entries["clocksDialora_tower"] = r.held;
    EXPECT_EQ(app::AutostartIsSet(service_, id_, path_), r.present) << r.held;
  }
  service_.entries.clear();
  EXPECT_FALSE(app::AutostartIsSet(service_, id_, path_));
}

TEST_F(Autostart, SyncOverwritesAMovedProgramsEntry) {
  service_.entries["clocksDialora_tower"] = "/opt/old/tower";
  commons_.start_ww = 1;
  app::SyncAutostart(commons_, service_, id_, path_);
  EXPECT_EQ(service_.entries["clocksDialora_tower"], path_);
  EXPECT_EQ(commons_.start_ww, 1);
}

TEST_F(Autostart, SyncClearsWhenTheOptionIsOff) {
  service_.entries["clocksDialora_tower"] = path_;
  commons_.start_ww = 0;
  app::SyncAutostart(commons_, service_, id_, path_);
  EXPECT_TRUE(service_.entries.empty());
  EXPECT_EQ(commons_.start_ww, 0);
}

TEST_F(Autostart, FolderThatCannotBeOpenedLeavesTheOptionOff) {
  service_.unavailable = true;
  commons_.start_ww = 1;
  app::SyncAutostart(commons_, service_, id_, path_);
  EXPECT_EQ(commons_.start_ww, 0);
}

// First start with the marker: on, and remembered as applied; the user turns it off and starts again
// with the marker still in place: it stays off.
TEST_F(Autostart, MarkerSwitchesOnOnceAndALaterOffSticks) {
  id_.autostart_marker = true;
  app::ApplyAutostartMarker(commons_, id_);
  app::SyncAutostart(commons_, service_, id_, path_);
  EXPECT_EQ(commons_.start_ww, 1);
  EXPECT_EQ(commons_.str_auto, 1);
  EXPECT_EQ(service_.entries.count("clocksDialora_tower"), 1u);

  commons_.start_ww = 0;
  app::SyncAutostart(commons_, service_, id_, path_);
  app::ApplyAutostartMarker(commons_, id_);  // the next start
  app::SyncAutostart(commons_, service_, id_, path_);
  EXPECT_EQ(commons_.start_ww, 0);
  EXPECT_TRUE(service_.entries.empty());
}

}  // namespace
