/*
 * Drives the event sound dialog as a user would and checks what reaches the settings, the fake
 * sound player and the loaded design. Each pass sets its event_ keys before opening the dialog,
 * which takes its first contents from them, then clicks the controls and leaves in one of several
 * ways. Settle has to run between the close and the next pass, since a closed dialog is freed only
 * when the window loop runs.
 */
#include "app/form_event_sound.h"

#include <gtest/gtest.h>

#include "framework/pmk_file_system.h"
#include "platform/file_system.h"
#include "tests/app/form_dialog_fixtures.h"

namespace {

using namespace dialog_test;
using design_test::empty_design;

// The design's own countdown is the current event here. Its name is used twice: as the alarm text
// while a test plays, and as the first part of the sound block name "Lunch_sound".
class EventSoundDialog : public DialogTest {
 protected:
  void SetUp() override {
    auto design = empty_design();
    design->own_countdown = event_at(18, 12, 2026, 12, false, 0, 0);
    design->own_countdown.name = "Lunch";
    At(day(18, 12, 2026), hms(8));
    ASSERT_TRUE(Load(std::move(design)));
    host.UpdateDesignState(true);
    file = platform::create_temporary_file().value;
  }
  void TearDown() override { pmk::file_erase(file); }
  std::string file;
};

TEST_F(EventSoundDialog, OnlyOkStoresTheSound) {
  const struct {
    const char* way;
    std::function<void(app::TFormEvent&)> close;
    bool stores;
  } ways[] = {
      {"OK", [](app::TFormEvent& d) { d.OkButton().user_click(); }, true},
      {"Cancel", [](app::TFormEvent& d) { d.CancelButton().user_click(); }, false},
      {"Esc", [](app::TFormEvent& d) { d.Form().user_key(platform::key_code::escape, 0x1B); }, false},
      {"closing", [](app::TFormEvent& d) { d.Form().close(platform::modal_result::cancel); }, false},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    commons.event_sf = "\\old.wav";
    commons.event_af = 0;
    commons.event_sl = 1;
    // The answer waits in the scripted desktop until Browse asks for a file. The keys hold
    // backslashes and the box shows slashes, so after OK this path is stored as \tmp\new.mp3.
    ui.script.file_answers.push_back("/tmp/new.mp3");
    app::TFormEvent& d = OpenEvent();
    EXPECT_EQ(d.SoundBox().text(), "/old.wav");
    EXPECT_FALSE(d.KeepPlaying().checked());
    EXPECT_TRUE(d.Loop().checked());
    d.BrowseButton().user_click();
    EXPECT_EQ(d.SoundBox().text(), "/tmp/new.mp3");
    // Both boxes end up opposite to their keys, 0 to 1 and 1 to 0, so a stored value cannot be
    // mistaken for a kept one.
    d.KeepPlaying().user_click();
    d.Loop().user_click();
    w.close(d);
    Settle();
    EXPECT_EQ(windows.dialogs.Event(), nullptr);
    EXPECT_EQ(commons.event_sf, w.stores ? "\\tmp\\new.mp3" : "\\old.wav");
    EXPECT_EQ(commons.event_af, w.stores ? 1 : 0);
    EXPECT_EQ(commons.event_sl, w.stores ? 0 : 1);
  }
}

// A test changes shared state while it plays: event_sl, the alarm text and the design's state.
// Each way out must stop the sound and restore the last two; event_sl returns to 0 except after
// OK, which stores the ticked box as 1.
TEST_F(EventSoundDialog, ALoopingTestPlaysUntilAnyWayOutAndTheLoopSettingComesBack) {
  const struct {
    const char* way;
    std::function<void(app::TFormEvent&, app::cHost&)> end;
    uint8_t event_sl_after;
  } ways[] = {
      {"Stop", [](app::TFormEvent& d, app::cHost&) { d.TestButton().user_click(); }, 0},
      {"OK", [](app::TFormEvent& d, app::cHost&) { d.OkButton().user_click(); }, 1},  // OK stores the box
      {"Cancel", [](app::TFormEvent& d, app::cHost&) { d.CancelButton().user_click(); }, 0},
      {"closing", [](app::TFormEvent& d, app::cHost&) { d.Form().close(platform::modal_result::cancel); }, 0},
      {"the host's Stop Alarm", [](app::TFormEvent&, app::cHost& h) { h.StopAlarm(); }, 0},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    dsn::rSkinClock& design = *host.Design();
    design.settings.alarm_text = "shown before";
    const uint8_t state = design.design_state;
    commons.event_sf = file;
    commons.event_sl = 0;
    sound.started.clear();
    app::TFormEvent& d = OpenEvent();
    d.Loop().user_click();
    d.TestButton().user_click();
    ASSERT_TRUE(d.Testing());
    EXPECT_EQ(d.TestButton().caption(), "Stop");
    ASSERT_EQ(sound.started.size(), 1u);
    EXPECT_TRUE(sound.started[0].loop) << "again and again";
    EXPECT_EQ(sound.started[0].path, file);
    EXPECT_EQ(design.design_state, dsn::phaseEvent);
    EXPECT_EQ(design.settings.alarm_text, "Lunch") << "the current event's name";
    EXPECT_EQ(commons.event_sl, 1);
    ws.advance_milliseconds(5000);
    EXPECT_TRUE(sound.Exists()) << "still playing";
    w.end(d, host);
    EXPECT_FALSE(sound.Exists());
    EXPECT_EQ(commons.event_sl, w.event_sl_after);
    EXPECT_EQ(design.settings.alarm_text, "shown before");
    EXPECT_EQ(design.design_state, state);
    // A way out that ends only the sound leaves the dialog up, so it is closed here before the
    // next pass opens one.
    if (windows.dialogs.Event() != nullptr)
      windows.dialogs.Event()->Form().close(platform::modal_result::cancel);
    Settle();
  }
}

TEST_F(EventSoundDialog, WithoutAFileTheCurrentEventsOwnSoundElseTheDesignsEventSound) {
  const struct {
    std::vector<std::string> blocks;
    std::string played;  // the block's bytes
  } cases[] = {
      {{"Lunch_sound", "event_sound"}, "Lunch_sound"},
      {{"event_sound"}, "event_sound"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.played);
    // Answers only for the names in this row and uses the name as the data, so the bytes the
    // player receives show which block was chosen.
    host.design_sound = [&](dsn::rSkinClock&, std::string_view name, app::rDesignSound& out) {
      for (const std::string& b : c.blocks)
        if (b == name) {
          out.file_name = b + ".wav";
          out.data = b;
          return true;
        }
      return false;
    };
    commons.event_sf = "";
    sound.started.clear();
    app::TFormEvent& d = OpenEvent();
    d.TestButton().user_click();
    if (c.played.empty()) {
      EXPECT_TRUE(sound.started.empty());
    } else {
      ASSERT_EQ(sound.started.size(), 1u);
      EXPECT_EQ(sound.started[0].bytes, c.played);
      EXPECT_TRUE(sound.started[0].delete_after);
    }
    d.CancelButton().user_click();
    Settle();
  }
}

}  // namespace
