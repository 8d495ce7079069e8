/*
 * Works the countdown dialog through simulated input and compares what it shows, what OK stores in
 * commons and what happens to the loaded design's own countdown. LoadDesign supplies a design
 * whose number values can hide parts of the dialog; commons and the clock are set before
 * OpenCountdown, because the dialog picks its contents and size as it opens. A test run writes the
 * dialog's values into the design for a while and must put the old ones back, whereas OK changes
 * commons and the design for good. The last test calls the date correction directly, without a
 * dialog.
 */
#include "app/form_countdown.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/pmk_file_system.h"
#include "platform/file_system.h"
#include "tests/app/form_dialog_fixtures.h"

namespace {

using namespace dialog_test;
using design_test::add_number;
using design_test::empty_design;

// Takes the year first, unlike day() and event_at(), which start with the day.
platform::date_time_value date_value(int y, int mo, int d) {
  platform::date_time_value v;
  v.year = y;
  v.month = mo;
  v.day = d;
  return v;
}

class CountdownDialog : public DialogTest {
 protected:
  // A design with the switches given (name: value) and its own countdown.
  void LoadDesign(const std::map<std::string, double>& switches, const dsn::rEventEntry& own) {
    auto design = empty_design();
    // The switches are number values on the design's layer '0'. A name left out of the map is not
    // added, so the dialog falls back to its own choice for it.
    for (const auto& [name, value] : switches) add_number(*design->LayerByChar('0'), name, value);
    design->own_countdown = own;
    ASSERT_TRUE(Load(std::move(design)));
    host.UpdateDesignState(true);
  }
};

// Hiding the sound part takes 70 pixels off the full 356 and hiding the annual box 20, so without
// both the height is 356 - 70 - 20 = 266. The other two switches hide their controls but leave the
// height alone.
TEST_F(CountdownDialog, TheDesignsSwitchesHidePartsAndMakeTheWindowLower) {
  const struct {
    double sound, cann, onoff, test;
    int height;
  } cases[] = {
      {1, 1, 1, 1, 356},
      {0, 1, 1, 1, 286},
      {1, 0, 1, 1, 336},
      {0, 0, 0, 0, 266},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sound << c.cann << c.onoff << c.test);
    LoadDesign({{"allow_cdowndlg_sound", c.sound},
                {"allow_cdowndlg_cann", c.cann},
                {"allow_cdowndlg_onoff", c.onoff},
                {"allow_cdowndlg_test", c.test}},
               event_at(1, 1, 2027, 0, false, 0, 0));
    commons.cdown_is = 1;
    app::TFormCDown& d = OpenCountdown();
    EXPECT_EQ(d.Form().options().height, c.height);
    for (platform::control* s : {&d.SoundBox(), &d.BrowseButton(), &d.KeepPlaying(), &d.Loop()})
      EXPECT_EQ(s->visible(), c.sound != 0);
    EXPECT_EQ(d.Annual().visible(), c.cann != 0);
    EXPECT_EQ(d.UseCountdown().visible(), c.onoff != 0);
    EXPECT_EQ(d.TestButton().visible(), c.test != 0);
    // The buttons stay 25 pixels above the bottom and below the last part shown.
    EXPECT_EQ(d.OkButton().bounds().bottom, c.height - 25);
    // Finds the lowest control still shown: the loop box with sound, otherwise the annual box,
    // otherwise the date picker. It must end above the buttons, which moved up with the lower
    // window.
    const int last = c.sound != 0  ? d.Loop().bounds().bottom
                     : c.cann != 0 ? d.Annual().bounds().bottom
                                   : d.DatePicker().bounds().bottom;
    EXPECT_LT(last, d.OkButton().bounds().top);
    EXPECT_EQ(d.Form().focused(), d.NameBox().id()) << "the name box gets the focus";
    d.CancelButton().user_click();
    Settle();
  }
}

// With sync on, an annual event shows the year in which it comes next. At 8:00 on 18 December 2026
// the noon event is ahead and the year is 2026; one second after noon it is 2027.
TEST_F(CountdownDialog, AnnualSyncShowsTheNextYearOnceThisYearsDateHasPassed) {
  const struct {
    double sync;
    bool annual;
    pmk::rTime now;
    int year;
  } cases[] = {
      {1, true, hms(8), 2026},         // 18 December 2026 at noon is still ahead
      {1, true, hms(12, 0, 1), 2027},  // just past: next year
      {1, false, hms(13), 2026},       // not annual: its own year
      {0, true, hms(13), 2031},        // no sync: the stored year
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sync << c.annual << c.now.hour);
    At(day(18, 12, 2026), c.now);
    dsn::rEventEntry own = event_at(18, 12, 2026, 12, c.annual, 0, 0);
    LoadDesign({{"allow_cdowndlg_annsync", c.sync}}, own);
    host.Design()->current_event->date.year = 2026;  // the event's stored year
    // The settings hold a year that neither the event nor its next return has, so the year in the
    // picker shows where it came from: 2031 can only be the stored date.
    commons.cdown_dt = day(18, 12, 2031);
    app::TFormCDown& d = OpenCountdown();
    EXPECT_EQ(d.DatePicker().date_time(), date_value(c.year, 12, 18));
    d.CancelButton().user_click();
    Settle();
  }
}

// The picker needs a real date, so 29 February 2025 opens as the 28th and 31 April as the 30th,
// while a date of zeros opens on today. The correction is for display only and Cancel must leave
// even an impossible stored date as it was.
TEST_F(CountdownDialog, ADayTheYearLacksOpensOnTheNearestDateAndStoresNothingButOnOk) {
  At(day(18, 12, 2026), hms(8));
  const struct {
    pmk::rDate stored;
    platform::date_time_value shown;
  } cases[] = {
      {day(29, 2, 2025), date_value(2025, 2, 28)},
      {day(29, 2, 2028), date_value(2028, 2, 29)},
      {pmk::rDate{0, 0, 0, 0}, date_value(2026, 12, 18)},
      {day(31, 4, 2027), date_value(2027, 4, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.day);
    commons.cdown_dt = c.stored;
    app::TFormCDown& d = OpenCountdown();
    EXPECT_EQ(d.DatePicker().date_time(), c.shown);
    EXPECT_TRUE(platform::valid_date(d.DatePicker().date_time()));
    d.CancelButton().user_click();
    Settle();
    EXPECT_EQ(commons.cdown_dt.day, c.stored.day) << "Cancel stores nothing";
    EXPECT_EQ(commons.cdown_dt.month, c.stored.month);
    EXPECT_EQ(commons.cdown_dt.year, c.stored.year);
  }
}

TEST_F(CountdownDialog, OkStoresEverythingKeepsTheWeekdayAndTheDesignFollows) {
  At(day(18, 12, 2026), hms(8));
  LoadDesign({}, event_at(1, 1, 2027, 0, false, 0, 0));
  const struct { bool on; } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on);
    commons.cdown_is = 1;
    // The weekday 6 goes in with the old date and has to come out beside the new one, since OK
    // replaces only the day, month and year.
    commons.cdown_dt = pmk::rDate{1, 1, 2027, 6};
    // commons was changed by hand, so the design is brought up to date before the dialog opens.
    host.PushOptionsToDesign();
    app::TFormCDown& d = OpenCountdown();
    d.NameBox().user_set_text("Trip");
    d.DatePicker().user_set_date_time(date_value(2027, 3, 14));
    d.TimePicker().user_set_date_time(hms_value(9, 30, 15));
    d.Annual().user_click();
    d.Loop().user_click();
    if (!c.on) d.UseCountdown().user_click();
    d.OkButton().user_click();
    Settle();
    EXPECT_EQ(commons.cdown_is, c.on ? 1 : 0);
    EXPECT_EQ(commons.cdown_tx, "Trip");
    EXPECT_EQ(commons.cdown_dt.day, 14);
    EXPECT_EQ(commons.cdown_dt.month, 3);
    EXPECT_EQ(commons.cdown_dt.year, 2027);
    EXPECT_EQ(commons.cdown_dt.weekday, 6) << "the weekday stays";
    EXPECT_EQ(commons.cdown_tm.hour, 9);
    EXPECT_EQ(commons.cdown_tm.minute, 30);
    EXPECT_EQ(commons.cdown_tm.second, 15);
    EXPECT_EQ(commons.use_cann, 1);
    EXPECT_EQ(commons.event_sl, 1);
    const dsn::rSkinClock& design = *host.Design();
    EXPECT_EQ(design.own_countdown.used, c.on ? 1 : 0) << "the design counts down to the user's date or not";
    EXPECT_EQ(design.own_countdown.name, "Trip");
    bool listed = false;
    // Compares addresses, not names: the event list has to point at the design's own countdown
    // record when it is on and must not when it is off.
    for (const dsn::rClockEvent& e : host.Design()->events) listed |= e.record == &design.own_countdown;
    EXPECT_EQ(listed, c.on) << "its events built again at once";
    // The annual and loop boxes are toggles. Left at 1, the clicks in the second round would
    // switch them off and the checks for 1 would fail.
    commons.use_cann = 0;
    commons.event_sl = 0;
  }
}

// None of the ways here is OK, so the design's record, its state and both event switches in
// commons must return to what they were before the test.
TEST_F(CountdownDialog, EveryWayOutOfATestRestoresTheDesignsCountdownExactly) {
  const std::string file = platform::create_temporary_file().value;
  At(day(18, 12, 2026), hms(8));
  const struct {
    const char* way;
    std::function<void(app::TFormCDown&, app::cHost&)> end;
  } ways[] = {
      {"Cancel", [](app::TFormCDown& d, app::cHost&) { d.CancelButton().user_click(); }},
      {"Test again", [](app::TFormCDown& d, app::cHost&) { d.TestButton().user_click(); }},
      {"Esc", [](app::TFormCDown& d, app::cHost&) { d.Form().user_key(platform::key_code::escape, 0x1B); }},
      {"the host's Stop Alarm", [](app::TFormCDown&, app::cHost& h) { h.StopAlarm(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    dsn::rEventEntry own = event_at(24, 12, 2026, 18, true, 3, 0);
    own.name = "Eve";
    LoadDesign({}, own);
    dsn::rSkinClock& design = *host.Design();
    // A copy is needed, because the test run overwrites this record; a reference would compare the
    // record with itself.
    const dsn::rEventEntry before = design.own_countdown;
    const uint8_t state = design.design_state;
    commons.cdown_is = 1;
    commons.event_sf = file;
    // Both start at 0 so that the clicks on the two boxes switch them on, and a restored 0 can be
    // told from the 1 used during the run.
    commons.event_af = 0, commons.event_sl = 0;
    sound.started.clear();
    app::TFormCDown& d = OpenCountdown();
    d.NameBox().user_set_text("Other");
    d.DatePicker().user_set_date_time(date_value(2027, 5, 1));
    d.Annual().user_click();
    d.KeepPlaying().user_click();
    d.Loop().user_click();
    d.TestButton().user_click();
    ASSERT_TRUE(d.Testing());
    EXPECT_EQ(design.design_state, dsn::phaseEvent);
    EXPECT_EQ(design.own_countdown.name, "Other");
    EXPECT_EQ(design.own_countdown.date.month, 5);
    EXPECT_EQ(commons.event_af, 1);
    EXPECT_EQ(commons.event_sl, 1);
    ASSERT_EQ(sound.started.size(), 1u);
    EXPECT_TRUE(sound.started[0].loop);
    w.end(d, host);
    const dsn::rEventEntry& after = design.own_countdown;
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.annual, before.annual);
    EXPECT_EQ(after.date.day, before.date.day);
    EXPECT_EQ(after.date.month, before.date.month);
    EXPECT_EQ(after.date.year, before.date.year);
    EXPECT_EQ(after.time.hour, before.time.hour);
    EXPECT_EQ(after.hours_before, before.hours_before);
    EXPECT_EQ(design.design_state, state);
    EXPECT_EQ(commons.event_af, 0);
    EXPECT_EQ(commons.event_sl, 0);
    EXPECT_FALSE(sound.Exists());
    // After "Test again" or Stop Alarm the dialog can still be open, and it has to go before the
    // next round loads another design.
    if (windows.dialogs.Countdown() != nullptr)
      windows.dialogs.Countdown()->Form().close(platform::modal_result::cancel);
    Settle();
  }
  pmk::file_erase(file);
}

TEST_F(CountdownDialog, EnterWalksNameDateTimeOkAndSetCountdownGuardsTheRest) {
  commons.cdown_is = 0;
  app::TFormCDown& d = OpenCountdown();
  for (platform::control* c :
       {&d.NameBox(), &d.DatePicker(), &d.TimePicker(), &d.Annual(), &d.SoundBox(), &d.TestButton()})
    EXPECT_FALSE(c->enabled());
  d.UseCountdown().user_click();
  EXPECT_TRUE(d.NameBox().enabled());
  EXPECT_EQ(d.Form().focused(), d.DatePicker().id()) << "Set Countdown on: the date";
  // Switching the countdown on put the focus on the date, so it is moved back to the name to walk
  // the whole way from the start.
  d.Form().focus(d.NameBox());
  const int walk[] = {d.DatePicker().id(), d.TimePicker().id(), d.OkButton().id()};
  for (int want : walk) {
    d.Form().user_key(platform::key_code::enter, 0x0D);
    EXPECT_EQ(d.Form().focused(), want);
  }
  // The Enter that left the name box must not have typed a character into it.
  EXPECT_EQ(d.NameBox().text(), "");
  d.Form().user_key(platform::key_code::enter, 0x0D);
  Settle();
  EXPECT_EQ(windows.dialogs.Countdown(), nullptr) << "Enter on OK";
  EXPECT_EQ(commons.cdown_is, 1);
}

// The stored day and month are joined with the given year. A day too large for the month becomes
// its last day, so 29 February is the 28th in 2025 and 2100 but stays in 2000, which is divisible
// by 400. Day or month 0 and month 13 have no near date and give today.
TEST(CountdownShownDate, TheNearestRealDate) {
  const pmk::rDate today{18, 12, 2026, 0};
  const struct {
    pmk::rDate stored;
    int year;
    platform::date_time_value want;
  } cases[] = {
      {{29, 2, 2024, 0}, 2025, date_value(2025, 2, 28)},
      {{29, 2, 2024, 0}, 2100, date_value(2100, 2, 28)},  // a century not divisible by 400
      {{29, 2, 2024, 0}, 2000, date_value(2000, 2, 29)},
      {{0, 0, 0, 0}, 0, date_value(2026, 12, 18)},
      {{5, 13, 2026, 0}, 2026, date_value(2026, 12, 18)},
      {{31, 12, 1999, 0}, 1999, date_value(1999, 12, 31)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::countdown_shown_date(c.stored, c.year, today), c.want)
        << int(c.stored.day) << " " << c.year;
}

}  // namespace
