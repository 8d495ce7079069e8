/*
 * Drives the alarm dialog with simulated clicks, typed values and a clock the tests set, then
 * checks the shared settings in commons, the design and the recorded sounds. A test fills commons
 * and usually loads a design first, because OpenAlarm fills the controls as it creates the dialog;
 * the controls are then worked, the dialog is ended, and Settle runs before the next one opens.
 * Two kinds of storing are told apart: switches such as now-plus and use-event reach commons on
 * the click, while the time, text and sound file wait for OK. One test carries the stored time on
 * into the clock tick until it rings.
 */
#include "app/form_alarm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app/com_clock_tick.h"
#include "framework/pmk_file_system.h"
#include "gui/gui_dialogs.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "tests/app/form_dialog_fixtures.h"

namespace {

using namespace dialog_test;
using design_test::empty_design;

// Arguments run from the year down to the second, the reverse of day(), which takes the day first:
// at(2026, 12, 18, 9, 0, 10) is ten seconds past nine on 18 December.
platform::date_time_value at(int y, int mo, int d, int h, int mi, int s) {
  platform::date_time_value v;
  v.year = y;
  v.month = mo;
  v.day = d;
  v.hour = h;
  v.minute = mi;
  v.second = s;
  return v;
}

// Adds a design with an event to the shared dialog fixture, since the event switch is shown only
// when the design has one to play.
class AlarmDialog : public DialogTest {
 protected:
  // A design whose current event is enabled (its countdown to noon of the shown day).
  void LoadEventDesign() {
    auto design = empty_design();
    design->own_countdown = event_at(18, 12, 2026, 12, false, 0, 0);
    // Eight o'clock on the event's own day leaves its noon four hours ahead. The clock is set
    // before the load so that the design is judged by this time.
    At(day(18, 12, 2026), hms(8));
    // ASSERT_TRUE returns from the enclosing function, so this helper has to return void. The
    // design has been moved away afterwards and is reached through host.Design().
    ASSERT_TRUE(Load(std::move(design)));
    host.UpdateDesignState(true);
  }
};

// The sum is taken from the shown time and only its time of day is stored. Two minutes after
// 23:59:10 is 0:01:10, and 25 hours after 10:00:00 is 11:00:00, with the whole day dropped.
TEST_F(AlarmDialog, NowPlusOkStoresTheShownTimePlusTheAmountAcrossMidnight) {
  ASSERT_TRUE(Load(empty_design()));
  const struct {
    // The unit is the index of the radio button: 0 adds hours, 1 minutes and 2 seconds.
    int amount, unit;
    pmk::rTime now, want;
  } cases[] = {
      {2, 1, hms(23, 59, 10), hms(0, 1, 10)}, {1, 0, hms(23, 30, 0), hms(0, 30, 0)},
      {45, 2, hms(8, 0, 0), hms(8, 0, 45)},   {0, 1, hms(12, 34, 56), hms(12, 34, 56)},
      {25, 0, hms(10, 0, 0), hms(11, 0, 0)},  // a day and an hour: the time of day only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    // Starts from fresh settings because the clicks below are toggles. With alarm_is and alarm_go
    // left at 1 by the previous OK, they would switch the alarm and now-plus off instead of on.
    commons = {};
    // None of the cases works with milliseconds, so 250 can survive to the last checks only if OK
    // writes the hour, minute and second and leaves the rest of the stored time alone.
    commons.alarm_tm.millisecond = 250;
    At(day(18, 12, 2026), c.now);
    app::TFormAlarm& d = OpenAlarm();
    // The alarm goes on first, because the now-plus switch is disabled while the alarm is off.
    d.UseAlarm().user_click();
    d.NowPlus().user_click();
    EXPECT_EQ(commons.alarm_go, 1) << "stored at once";
    EXPECT_EQ(d.Form().focused(), d.Amount().id());
    d.Amount().user_set_value(c.amount);
    d.Unit(c.unit).user_click();
    EXPECT_EQ(commons.alarm_mn, c.unit) << "stored at once";
    d.OkButton().user_click();
    Settle();
    EXPECT_EQ(windows.dialogs.Alarm(), nullptr) << "closed and freed";
    EXPECT_EQ(commons.alarm_is, 1);
    EXPECT_EQ(commons.alarm_tm.hour, c.want.hour);
    EXPECT_EQ(commons.alarm_tm.minute, c.want.minute);
    EXPECT_EQ(commons.alarm_tm.second, c.want.second);
    EXPECT_EQ(commons.alarm_tm.millisecond, 250) << "the stored milliseconds stay";
    EXPECT_EQ(commons.alarm_cd, c.amount);
  }
}

// The clock control's part: it shows what the tick worked out.
class TickView final : public app::cClockView {
 public:
  // Not owned. It has to be set before the host gets the view, because both getters read through
  // it.
  app::cClockTick* tick = nullptr;
  pmk::rDate ShownDate() const override { return tick->shown_date; }
  pmk::rTime ShownTime() const override { return tick->shown_time; }
  void SetDesign(dsn::rSkinClock*) override {}
  void InvalidateBack() override {}
  void InvalidateHands() override {}
  void InvalidateControls() override {}
  void SetTickInterval(uint32_t) override {}
};

// Follows the alarm from the dialog to the sound. The stored value has no date, so the tick has to
// carry it over midnight and ring at 0:01:10 on the 19th.
TEST_F(AlarmDialog, AnAlarmSetAt235910ForTwoMinutesRingsAt000110OnTheNextDay) {
  // A file that exists on disk, so the alarm has a sound whose start can be counted.
  const std::string file = platform::create_temporary_file().value;
  commons.alarm_sf = file;
  ASSERT_TRUE(Load(empty_design()));
  app::cClockTick tick(host);
  TickView tick_view;
  tick_view.tick = &tick;
  // The tick view replaces the fixture's view here, so that the time the dialog adds to is the one
  // the tick has worked out.
  host.SetClockView(&tick_view);
  // Sets the clock first and polls second, as read_tick takes its values from the clock at that
  // moment. The year and month stay at December 2026; the day is passed in to cross midnight.
  const auto tick_at = [&](int d, int h, int m, int s) {
    clock.set_local_time(
        platform::calendar_time{2026, 12, uint8_t(d), 0, uint8_t(h), uint8_t(m), uint8_t(s), 0});
    tick.Poll(app::read_tick(clock));
  };
  // The first tick comes before the dialog opens, so that the shown time is 23:59:10 when OK adds
  // the two minutes.
  tick_at(18, 23, 59, 10);
  app::TFormAlarm& d = OpenAlarm();
  d.UseAlarm().user_click();
  d.NowPlus().user_click();
  d.Amount().user_set_value(2);
  d.Unit(1).user_click();
  d.OkButton().user_click();
  Settle();
  // The sound counts are running totals. They stay 0 through midnight and up to 0:01:09, become 1
  // at 0:01:10 and are still 1 a second later, so the alarm has not started twice.
  const struct {
    int day, h, m, s;
    size_t sounds;
  } steps[] = {{18, 23, 59, 59, 0}, {19, 0, 0, 0, 0}, {19, 0, 1, 9, 0}, {19, 0, 1, 10, 1}, {19, 0, 1, 11, 1}};
  for (const auto& s : steps) {
    tick_at(s.day, s.h, s.m, s.s);
    EXPECT_EQ(sound.started.size(), s.sounds) << s.day << " " << s.h << ":" << s.m << ":" << s.s;
  }
  EXPECT_EQ(commons.alarm_is, 0) << "one-shot";
  // The host belongs to the fixture and outlives the local tick view, so the fixture's view goes
  // back before the local one is destroyed.
  host.SetClockView(&view);
  pmk::file_erase(file);
}

// Starts with now-plus already on and an amount of ten seconds, so a refresh at 9:00:00 puts
// 9:00:10 in the picker.
TEST_F(AlarmDialog, NowPlusFollowsTheShownTimeEvery50Milliseconds) {
  commons.alarm_is = 1;
  commons.alarm_go = 1;
  commons.alarm_cd = 10;
  commons.alarm_mn = 2;
  At(day(18, 12, 2026), hms(9, 0, 0));
  app::TFormAlarm& d = OpenAlarm();
  ws.advance_milliseconds(50);
  EXPECT_EQ(d.AlarmTime().date_time(), at(2026, 12, 18, 9, 0, 10));
  At(day(18, 12, 2026), hms(9, 0, 1));
  // 49 ms bring the dialog to 99 ms since it opened, one short of its second refresh. The single
  // millisecond after that completes 100, and 9:00:01 plus ten seconds shows as 9:00:11.
  ws.advance_milliseconds(49);
  EXPECT_EQ(d.AlarmTime().date_time(), at(2026, 12, 18, 9, 0, 10)) << "not before the next 50 ms";
  ws.advance_milliseconds(1);
  EXPECT_EQ(d.AlarmTime().date_time(), at(2026, 12, 18, 9, 0, 11));
  d.NowPlus().user_click();  // off: the picker keeps its time
  EXPECT_EQ(d.Form().focused(), d.AlarmTime().id());
  At(day(18, 12, 2026), hms(9, 30, 0));
  // Four refresh periods pass. If now-plus were still followed, the picker would have moved to
  // 9:30:10.
  ws.advance_milliseconds(200);
  EXPECT_EQ(d.AlarmTime().date_time(), at(2026, 12, 18, 9, 0, 11));
}

// The time, text and alarm switch are changed in the dialog and must not reach commons, while the
// amount and now-plus switch must.
TEST_F(AlarmDialog, EveryWayOutButOkKeepsTheAlarmAndStoresTheAmountAndSwitch) {
  const struct {
    const char* way;
    std::function<void(app::TFormAlarm&)> close;
  } ways[] = {
      {"Cancel", [](app::TFormAlarm& d) { d.CancelButton().user_click(); }},
      {"Esc", [](app::TFormAlarm& d) { d.Form().user_key(platform::key_code::escape, 0x1B); }},
      {"closing the window", [](app::TFormAlarm& d) { d.Form().close(platform::modal_result::cancel); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    // Brings alarm_go back to off for each way out. Left at 1 by the previous round, it would be
    // switched off by the now-plus click and the last check would fail.
    commons = {};
    commons.alarm_is = 1;
    commons.alarm_tm = hms(7, 15, 0);
    commons.alarm_tx = "Wake";
    commons.alarm_cd = 5;
    app::TFormAlarm& d = OpenAlarm();
    // The order follows what is enabled. The time is set while now-plus is off, the amount once it
    // is on, and the alarm is switched off last because that disables the other controls.
    d.AlarmTime().user_set_date_time(hms_value(6, 0, 0));
    d.AlarmText().user_set_text("Changed");
    d.NowPlus().user_click();
    d.Amount().user_set_value(30);
    d.UseAlarm().user_click();  // off
    w.close(d);
    Settle();
    EXPECT_EQ(windows.dialogs.Alarm(), nullptr);
    EXPECT_EQ(commons.alarm_is, 1);
    EXPECT_EQ(commons.alarm_tm.hour, 7);
    EXPECT_EQ(commons.alarm_tm.minute, 15);
    EXPECT_EQ(commons.alarm_tx, "Wake");
    EXPECT_EQ(commons.alarm_cd, 30) << "the amount is stored";
    EXPECT_EQ(commons.alarm_go, 1) << "and the switch";
  }
}

// Opens the dialog once for each combination of stored switches and checks what is enabled from
// the start, without a click. The event switch is visible whenever the design has an event, even
// with the alarm off.
TEST_F(AlarmDialog, EnablingFollowsSetAlarmNowPlusAndTheEventAnimation) {
  // One bit for each group of controls that is enabled together. kPlus stands for the amount and
  // its units; the now-plus switch itself goes with kSound, because it depends on the alarm switch
  // alone.
  enum : unsigned { kTime = 1, kPlus = 2, kText = 4, kEvent = 8, kSound = 16 };
  // The time and the amount exclude each other: with the alarm on, alarm_go picks kPlus, otherwise
  // kTime. use_eval takes the text away only when the design has an event, which is why the last
  // row keeps kText with use_eval set.
  const struct {
    bool alarm_is, alarm_go, event_design, use_eval;
    unsigned enabled;
    bool event_visible;
  } cases[] = {
      {false, false, false, false, 0, false},
      {false, true, true, true, 0, true},
      {true, false, false, false, kTime | kText | kSound, false},
      {true, true, false, false, kPlus | kText | kSound, false},
      {true, false, true, false, kTime | kText | kEvent | kSound, true},
      {true, false, true, true, kTime | kEvent | kSound, true},  // the event shows the design's own text
      {true, false, false, true, kTime | kText | kSound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alarm_is << c.alarm_go << c.event_design << c.use_eval);
    if (c.event_design) {
      LoadEventDesign();
    } else {
      ASSERT_TRUE(Load(empty_design()));
    }
    commons.alarm_is = c.alarm_is;
    commons.alarm_go = c.alarm_go;
    commons.use_eval = c.use_eval;
    app::TFormAlarm& d = OpenAlarm();
    EXPECT_EQ(d.EventAnimation(), c.event_design);
    EXPECT_EQ(d.UseEvent().visible(), c.event_visible);
    EXPECT_EQ(d.AlarmTime().enabled(), (c.enabled & kTime) != 0);
    EXPECT_EQ(d.Amount().enabled(), (c.enabled & kPlus) != 0);
    for (int u = 0; u < 3; ++u) EXPECT_EQ(d.Unit(u).enabled(), (c.enabled & kPlus) != 0);
    EXPECT_EQ(d.AlarmText().enabled(), (c.enabled & kText) != 0);
    EXPECT_EQ(d.TextLabel().enabled(), (c.enabled & kText) != 0);
    EXPECT_EQ(d.UseEvent().enabled(), (c.enabled & kEvent) != 0);
    // These follow the alarm switch and nothing else, so one bit covers the sound controls, the
    // test button, the now-plus switch and the time label.
    for (platform::control* s : {&d.SoundBox(), &d.BrowseButton(), &d.KeepPlaying(), &d.Loop(),
                                 &d.TestButton(), &d.NowPlus(), &d.TimeLabel()})
      EXPECT_EQ(s->enabled(), (c.enabled & kSound) != 0) << s->caption();
    // Enabled even with the alarm off: the user must still be able to switch it on, leave the
    // dialog or ask for more alarms.
    for (platform::control* always : {&d.OkButton(), &d.CancelButton(), &d.MoreAlarms(), &d.UseAlarm()})
      EXPECT_TRUE(always->enabled()) << always->caption();
    d.CancelButton().user_click();
    Settle();
  }
}

// No OK is clicked, so the values in commons can come only from the click itself. The second click
// has to undo both the stored value and the disabled text box.
TEST_F(AlarmDialog, UseEventStoresAtOnceAndTurnsTheTextOff) {
  LoadEventDesign();
  commons.alarm_is = 1;
  app::TFormAlarm& d = OpenAlarm();
  ASSERT_TRUE(d.AlarmText().enabled());
  d.UseEvent().user_click();
  EXPECT_EQ(commons.use_eval, 1);
  EXPECT_FALSE(d.AlarmText().enabled());
  d.UseEvent().user_click();
  EXPECT_EQ(commons.use_eval, 0);
  EXPECT_TRUE(d.AlarmText().enabled());
}

// Runs each way out twice, once with the alarm shown and once with the event animation. A test
// borrows the design's state and text and the four sound switches in commons, and they must be
// back whichever way it ends, except for the two alarm switches that OK stores.
TEST_F(AlarmDialog, TestShowsTheAlarmOrTheEventAndEveryWayOutRestoresWhatItChanged) {
  const std::string file = platform::create_temporary_file().value;
  const struct {
    const char* way;
    // Takes the host as well as the dialog, because the last way stops the alarm from outside
    // without touching a control.
    std::function<void(app::TFormAlarm&, app::cHost&)> end;
  } ways[] = {
      {"Test again", [](app::TFormAlarm& d, app::cHost&) { d.TestButton().user_click(); }},
      {"OK", [](app::TFormAlarm& d, app::cHost&) { d.OkButton().user_click(); }},
      {"Cancel", [](app::TFormAlarm& d, app::cHost&) { d.CancelButton().user_click(); }},
      {"closing", [](app::TFormAlarm& d, app::cHost&) { d.Form().close(platform::modal_result::cancel); }},
      {"the host's Stop Alarm", [](app::TFormAlarm&, app::cHost& h) { h.StopAlarm(); }},
  };
  for (const bool use_eval : {false, true}) {
    for (const auto& w : ways) {
      SCOPED_TRACE(testing::Message() << w.way << (use_eval ? ", event animation" : ", alarm"));
      LoadEventDesign();
      dsn::rSkinClock& design = *host.Design();
      // Differs from the "Tea!" typed below, so the later check can tell a restored text from one
      // the test left behind.
      design.settings.alarm_text = "design's own";
      const uint8_t state_before = design.design_state;
      commons.alarm_is = 1;
      commons.use_eval = use_eval;
      commons.alarm_sf = file;
      // The alarm and event pairs start out opposite. The clicks below make the boxes keep-playing
      // 1 and loop 0, so the test changes both alarm switches while the event pair already has
      // those values. Taking one pair's old values for the other would show up in the final
      // checks.
      commons.alarm_af = 0, commons.alarm_sl = 1, commons.event_af = 1, commons.event_sl = 0;
      sound.started.clear();
      app::TFormAlarm& d = OpenAlarm();
      d.KeepPlaying().user_click();  // on
      d.Loop().user_click();         // off
      // With the event animation on, the text box is disabled, so only the alarm runs type a text.
      if (!use_eval) d.AlarmText().user_set_text("Tea!");
      d.TestButton().user_click();
      ASSERT_TRUE(d.Testing());
      EXPECT_EQ(d.TestButton().caption(), "Stop");
      EXPECT_EQ(design.design_state, use_eval ? dsn::phaseEvent : dsn::phaseAlarm);
      EXPECT_EQ(commons.alarm_af, 1);
      EXPECT_EQ(commons.event_af, 1);
      EXPECT_EQ(commons.alarm_sl, 0);
      EXPECT_EQ(commons.event_sl, 0);
      ASSERT_EQ(sound.started.size(), 1u);
      EXPECT_EQ(sound.started[0].path, file);
      // The sound is the user's own file and must still exist after the test, unlike a design's
      // sound, which is started with delete_after set.
      EXPECT_FALSE(sound.started[0].delete_after);
      EXPECT_FALSE(sound.started[0].loop);
      const bool ok = std::string(w.way) == "OK";
      w.end(d, host);
      // A way that closes the dialog makes Alarm() null, and the controls are then not looked at.
      // The button must read "Test" again only where the dialog is still open.
      if (windows.dialogs.Alarm() != nullptr) {
        EXPECT_FALSE(d.Testing());
        EXPECT_EQ(d.TestButton().caption(), "Test");
      }
      EXPECT_FALSE(sound.Exists()) << "the test sound stopped";
      EXPECT_EQ(design.settings.alarm_text, "design's own");
      EXPECT_EQ(design.design_state, state_before);
      EXPECT_EQ(commons.alarm_af, ok ? 1 : 0) << "OK stores the boxes; else as before";
      EXPECT_EQ(commons.alarm_sl, ok ? 0 : 1);
      EXPECT_EQ(commons.event_af, 1);
      EXPECT_EQ(commons.event_sl, 0);
      // Closes a dialog that outlived its test run. Left open, it would be handed back by the next
      // OpenAlarm without being filled from the new settings.
      if (windows.dialogs.Alarm() != nullptr)
        windows.dialogs.Alarm()->Form().close(platform::modal_result::cancel);
      Settle();
    }
  }
  pmk::file_erase(file);
}

TEST_F(AlarmDialog, TestWithoutAFileTakesTheDesignSoundOrPlaysNothing) {
  LoadEventDesign();
  // Plays the part of a design with one sound. It answers only to "alarm_sound" and hands over
  // bytes instead of a path; false means there is no sound of that name.
  host.design_sound = [](dsn::rSkinClock&, std::string_view name, app::rDesignSound& out) {
    if (name != "alarm_sound") return false;
    out.file_name = "ring.wav";
    out.data = "RIFF....";
    return true;
  };
  commons.alarm_is = 1;
  // Names a file that does not exist, which makes the dialog turn to the design's sound.
  commons.alarm_sf = "\\no\\such\\ring.mp3";
  app::TFormAlarm& d = OpenAlarm();
  d.TestButton().user_click();
  ASSERT_EQ(sound.started.size(), 1u);
  EXPECT_TRUE(sound.started[0].delete_after);
  EXPECT_EQ(sound.started[0].bytes, "RIFF....");
  // The first click ends the running test and the second closes the dialog, so the next part
  // starts with the design's state restored.
  d.TestButton().user_click();
  d.CancelButton().user_click();
  Settle();

  commons.use_csnd = 0;  // the design's sounds not used: the missing file, so nothing
  sound.started.clear();
  app::TFormAlarm& again = OpenAlarm();
  again.TestButton().user_click();
  EXPECT_TRUE(sound.started.empty());
  EXPECT_EQ(host.Design()->design_state, dsn::phaseAlarm) << "the clock still shows the alarm";
}

// No design is loaded. Keep-playing starts at 1 and its box is switched off before the test, so a
// test that got under way would have written 0 to alarm_af.
TEST_F(AlarmDialog, TestWithoutADesignDoesNothing) {
  commons.alarm_is = 1;
  commons.alarm_af = 1;
  app::TFormAlarm& d = OpenAlarm();
  d.KeepPlaying().user_click();
  d.TestButton().user_click();
  EXPECT_FALSE(d.Testing());
  EXPECT_EQ(d.TestButton().caption(), "Test");
  EXPECT_TRUE(sound.started.empty());
  EXPECT_EQ(commons.alarm_af, 1) << "no switch changed";
}

// While the dialog is open, both requests yield the same object and typed text survives. Once it
// is closed the next request builds a new one, and after Settle the first two references must no
// longer be used.
TEST_F(AlarmDialog, ASecondRequestBringsTheOpenDialogToTheFront) {
  commons.alarm_is = 1;
  app::TFormAlarm& first = OpenAlarm();
  first.AlarmText().user_set_text("typed");
  app::TFormAlarm& second = OpenAlarm();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.AlarmText().text(), "typed") << "not filled again";
  first.CancelButton().user_click();
  EXPECT_EQ(windows.dialogs.Alarm(), nullptr) << "the host lets go at the close";
  Settle();
  app::TFormAlarm& third = OpenAlarm();
  EXPECT_EQ(third.AlarmText().text(), "") << "a new one, filled from the settings";
}

TEST_F(AlarmDialog, BrowseStartsInTheSoundFolderOrTheProgramsAndRemembersTheChoice) {
  // mkdtemp needs six X at the end of the name and replaces them in place, so the string holds the
  // real folder name afterwards.
  std::string folder = (std::filesystem::temp_directory_path() / "dialora_sounds_XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // path_snd is kept in the framework's form, with backslashes and one at the end.
  const std::string framework_folder = platform::to_framework_path(folder).value + "\\";
  const struct {
    std::string path_snd;
    std::string start;  // posix
  } cases[] = {
      {framework_folder, folder},
      {"\\no\\such\\folder\\", "/opt/dialora"},
      {"", "/opt/dialora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path_snd);
    commons.path_snd = c.path_snd;
    commons.alarm_is = 1;
    ui.file_requests.clear();
    // The answer is queued before the click, because the scripted chooser takes it as soon as the
    // dialog asks for a file.
    ui.script.file_answers.push_back("/home/u/sounds/bell.mp3");
    app::TFormAlarm& d = OpenAlarm();
    d.BrowseButton().user_click();
    ASSERT_EQ(ui.file_requests.size(), 1u);
    const platform::open_file_request& r = ui.file_requests[0];
    EXPECT_EQ(r.title, "Set Sound File");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].first, "MP3, WAV, MID - Sound Files");
    EXPECT_EQ(r.filters[0].second, "*.mp3;*.wav;*.mid");
    // rfind from position 0 tests for a beginning, so a trailing slash on the folder is accepted.
    EXPECT_EQ(r.initial_folder.rfind(c.start, 0), 0u) << r.initial_folder;
    EXPECT_EQ(d.SoundBox().text(), "/home/u/sounds/bell.mp3") << "the desktop's own path";
    EXPECT_EQ(d.Form().focused(), d.SoundBox().id());
    // The chosen file's folder is remembered at once and stays although the dialog is cancelled
    // below; the file itself is not stored.
    EXPECT_EQ(commons.path_snd, "\\home\\u\\sounds\\");
    EXPECT_EQ(commons.alarm_sf, "") << "stored only by OK";
    d.CancelButton().user_click();
    Settle();
  }
  // An empty optional is the answer of a user who cancelled the chooser.
  ui.script.file_answers.push_back(std::nullopt);
  commons.path_snd = "\\kept\\";
  app::TFormAlarm& d = OpenAlarm();
  d.SoundBox().user_set_text("/a.wav");
  d.BrowseButton().user_click();
  EXPECT_EQ(d.SoundBox().text(), "/a.wav") << "a cancelled chooser changes nothing";
  EXPECT_EQ(commons.path_snd, "\\kept\\");
  std::filesystem::remove(folder);
}

TEST_F(AlarmDialog, TheSoundBoxShowsTheDesktopsPathAndOkStoresTheFrameworks) {
  const struct {
    std::string stored, shown, typed, stored_after;
  } cases[] = {
      {"\\home\\u\\a.mp3", "/home/u/a.mp3", "", ""},
      {"\\home\\u\\a.mp3", "/home/u/a.mp3", "/home/u/b.wav", "\\home\\u\\b.wav"},
      {"C:\\x.mp3", "C:\\x.mp3", "C:\\x.mp3", "C:\\x.mp3"},  // neither way: kept as it is
      {"", "", "sounds/c.mid", "sounds\\c.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored + " " + c.typed);
    commons.alarm_is = 1;
    commons.alarm_sf = c.stored;
    app::TFormAlarm& d = OpenAlarm();
    EXPECT_EQ(d.SoundBox().text(), c.shown);
    d.SoundBox().user_set_text(c.typed);
    d.OkButton().user_click();
    Settle();
    EXPECT_EQ(commons.alarm_sf, c.stored_after);
  }
}

TEST_F(AlarmDialog, MoreAlarmsAsksAndOpensThePageOrSaysWhyNot) {
  FailingShell failing;
  const struct {
    std::int32_t answer;
    platform::shell_opener* shell;
    // opened counts the requests made to either shell, so a failed attempt is also 1; info_boxes
    // tells whether the failure was reported.
    size_t opened, info_boxes;
  } cases[] = {
      {gui::mrNo, &opener, 0, 0},
      {gui::mrYes, &opener, 1, 0},
      {gui::mrYes, &failing, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    opener.clear();
    failing.asked.clear();
    ui.script.info_boxes.clear();
    platform::scoped_shell_opener use(*c.shell);
    gui::rMessageDialogRequest seen;
    // Answers the question as soon as it is shown. What is to be checked is copied out first, as
    // Close ends that dialog. The hook holds references to seen and c, so it is cleared after the
    // click, before they go out of scope.
    gui::set_dialog_shown_hook([&](gui::TFormDlg& dlg) {
      seen.heading = dlg.Heading() != nullptr ? dlg.Heading()->CaptionText() : "";
      seen.width = dlg.Form()->options().width;
      seen.height = dlg.Form()->options().height;
      seen.default_button = dlg.FocusTarget();
      dlg.Close(c.answer);
    });
    app::TFormAlarm& d = OpenAlarm();
    d.MoreAlarms().user_click();
    gui::set_dialog_shown_hook(nullptr);
    EXPECT_EQ(seen.heading, "Survey");
    EXPECT_EQ(seen.width, 380);
    EXPECT_EQ(seen.height, 200);
    EXPECT_EQ(seen.default_button, gui::mrNo);
    const std::vector<std::string>& asked = c.shell == &opener ? opener.opened() : failing.asked;
    ASSERT_EQ(asked.size(), c.opened);
    if (c.opened > 0) {
      EXPECT_EQ(asked[0], app::more_alarms_address());
    }
    ASSERT_EQ(ui.script.info_boxes.size(), c.info_boxes);
    if (c.info_boxes > 0) {
      const auto& [text, where] = ui.script.info_boxes[0];
      EXPECT_EQ(text, "Cannot open \"" + app::more_alarms_address() +
                          "\".\r\nPlease, connect to the Internet to access the page.");
      // The message appears 15 pixels to the right of the dialog and a third of the way down: for
      // a box at left 100 and 300 wide, x is 415.
      const gui::rWindowBox& box = d.Box();
      EXPECT_EQ(where.x, box.left + box.width + 15);
      EXPECT_EQ(where.y, box.top + box.height / 3);
    }
    d.CancelButton().user_click();
    Settle();
  }
  EXPECT_EQ(app::more_alarms_address().rfind("https://", 0), 0u);
}

TEST_F(AlarmDialog, TheHiddenMessageNeedsItsLettersInOrderOutsideTheTextBox) {
  const std::string letters(app::alarm_secret_letters());
  // Leaving out the third letter brings the fourth where the third is due, which breaks the order.
  // Repeating the first letter does the same at the second place.
  const struct {
    std::string typed;
    bool in_text_box;
    size_t messages;
  } cases[] = {
      {letters, false, 1},
      {"x" + letters + "z", false, 1},                       // letters outside the alphabet change nothing
      {letters.substr(0, 2) + letters.substr(3), false, 0},  // one out of order: idle for good
      {letters.substr(0, 1) + letters, false, 0},            // the first again is out of order
      {letters, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui.script.messages.clear();
    commons.alarm_is = 1;
    app::TFormAlarm& d = OpenAlarm();
    // The focus decides who gets the letters: in the alarm text box they are ordinary text and
    // must not bring up the message.
    d.Form().focus(c.in_text_box ? d.AlarmText() : d.UseAlarm());
    for (char ch : c.typed) d.Form().user_key(platform::key_code::other, std::uint32_t(ch));
    ASSERT_EQ(ui.script.messages.size(), c.messages);
    if (c.messages > 0) {
      EXPECT_EQ(ui.script.messages[0].text, app::alarm_secret_message());
      EXPECT_EQ(std::count(ui.script.messages[0].text.begin(), ui.script.messages[0].text.end(), '\n'), 4)
          << "five lines";
    }
    // Holds for each row, whether the message was shown or not.
    EXPECT_EQ(d.SecretStep(), app::TFormAlarm::cnIdleStep);
    d.CancelButton().user_click();
    Settle();
  }
}

TEST_F(AlarmDialog, EnterWalksTimeToTextToOkAndSetAlarmFocusesTheTimeOrTheAmount) {
  const struct { bool alarm_go; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    commons = {};
    // The alarm is off after the reset, so the click below switches it on and moves the focus to
    // whichever field now-plus leaves enabled. Enter then goes from that field to the text and on
    // to OK.
    commons.alarm_go = c.alarm_go;
    app::TFormAlarm& d = OpenAlarm();
    d.UseAlarm().user_click();
    EXPECT_EQ(d.Form().focused(), c.alarm_go ? d.Amount().id() : d.AlarmTime().id());
    d.Form().user_key(platform::key_code::enter, 0x0D);
    EXPECT_EQ(d.Form().focused(), d.AlarmText().id());
    d.AlarmText().user_set_text("ab");
    d.Form().user_key(platform::key_code::enter, 0x0D);
    EXPECT_EQ(d.AlarmText().text(), "ab") << "Enter is no character";
    EXPECT_EQ(d.Form().focused(), d.OkButton().id());
    d.Form().user_key(platform::key_code::enter, 0x0D);
    Settle();
    EXPECT_EQ(windows.dialogs.Alarm(), nullptr) << "Enter on OK is OK";
    EXPECT_EQ(commons.alarm_tx, "ab");
  }
}

}  // namespace
