/*
 * Checks the information popup in three layers: the wording of a time distance, the entries and
 * styles that one fill makes from a set of facts, and the life of the popup window. The filling
 * tests set the few fields under test, hand the facts and a recorder's callbacks to
 * info_popup_fill, and read the result back as rows or styles. The window tests run on a headless
 * window system with a virtual clock, so closing and reopening advance only when the test runs
 * pending work or moves the time on.
 */
#include "app/com_info_popup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design/com_events.h"
#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

double at(int y, int mo, int d, int h, int mi) {
  double v = 0;
  EXPECT_TRUE(dsn::date_serial(y, mo, d, v));
  return v + (h * 60 + mi) / 1440.0;
}

// Years, months and days are counted off in that order and the rest is hours and minutes. From 18
// December 2026 07:00 to 19 February 2028 08:02, one year leads to 18 December 2027, two months to
// 18 February, one day to the 19th, leaving 1 hour 2 minutes. Zero parts drop out except the
// minutes.
TEST(InfoPopupDistance, SaysInOrPastWithTheNonZeroPartsAndAlwaysTheMinutes) {
  const double t = at(2026, 12, 18, 7, 0);
  struct Case {
    double moment;
    const char* text;
  } cases[] = {
      {at(2026, 12, 19, 6, 30), "~<b>in ~)23 hours 30 minutes~>"},
      {at(2026, 12, 20, 10, 0), "~<b>in 2 days ~)3 hours 0 minutes~>"},
      {at(2026, 12, 18, 7, 1), "~<b>in ~)1 minute~>"},
      {at(2026, 12, 18, 6, 0), "~<b>past ~)1 hour 0 minutes~>"},
      {at(2028, 2, 19, 8, 2), "~<b>in 1 year 2 months 1 day ~)1 hour 2 minutes~>"},
      {at(2025, 10, 17, 7, 0), "~<b>past 1 year 2 months 1 day ~)0 minutes~>"},
      {t, "~<b>past ~)0 minutes~>"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::distance_span_text(t, c.moment, c.moment > t), c.text);
}

// The facts of a design with one event, at 07:00.
app::rInfoPopupFacts base_facts() {
  app::rInfoPopupFacts f;
  f.has_design = true;
  f.shown = at(2026, 12, 18, 7, 0);
  f.now_text = "7:00 AM";
  f.allow_custom_alarm = true;
  f.format_date = [](int y, int m, int d) {
    return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
  };
  return f;
}

// Logs the names of the host operations in the order they are called. Each callback keeps a
// pointer to this object, so it must not move and must still be alive when one is called.
struct Recorded {
  std::vector<std::string> calls;
  app::rInfoPopupActions actions() {
    auto rec = [this](const char* n) { return [this, n] { calls.emplace_back(n); }; };
    // The initialisers meet the fields of rInfoPopupActions by position, so this list has to
    // follow the declaration order there; the names serve only the log.
    return {rec("start_event"),        rec("open_set_alarm"), rec("open_event_sound"), rec("open_calendar"),
            rec("open_set_countdown"), rec("stop_alarm"),     rec("stop_sound")};
  }
};

struct Row {
  std::string style, text;
};
std::vector<Row> rows_of(app::cPopupEntries& e) {
  std::vector<Row> out;
  for (auto& i : e.Items()) out.push_back({i->style_name, i->text});
  return out;
}

TEST(InfoPopupEntries, StandInTimeOrderAroundNow) {
  const std::string caption = "~<b>Dialora~>";
  const std::string tip = "~<fs:pt=\"-1.8\">Right Click on Clock for Menu~>";
  const std::string now = "7:00 AM ~<b>Now~>";
  struct Case {
    const char* what;
    std::function<void(app::rInfoPopupFacts&)> set;
    std::vector<Row> rows;
  } cases[] = {
      {"nothing armed",
       [](app::rInfoPopupFacts&) {},
       {{"caption", caption}, {"now", now}, {"addon", "Set ~<b>Alarm~>"}, {"tip", tip}}},
      {"alarm 06:30 at 07:00",
       [](app::rInfoPopupFacts& f) {
         // 6.5 / 24 is 06:30 as a fraction of a day. The row stands before now because 06:30 has
         // gone by today, yet its distance runs to the next ring, 06:30 tomorrow. Once an alarm is
         // set, the Set Alarm row is no longer offered.
         f.alarm_is = true;
         f.alarm_time = 6.5 / 24;
         f.alarm_time_text = "6:30:00 AM";
       },
       {{"caption", caption},
        {"alarm-past", "6:30:00 AM ~<b>Alarm~>~)~<b>in ~)23 hours 30 minutes~>"},
        {"now", now},
        {"tip", tip}}},
      {"countdown 2 d 3 h ahead",
       [](app::rInfoPopupFacts& f) {
         // 10.0 / 24 is 10:00 on the 20th, 2 days 3 hours after 07:00 on the 18th. An enabled
         // countdown also brings the Play Event row, which stands before now even when the event
         // is ahead.
         f.countdown_enabled = true;
         f.countdown_year = 2026, f.countdown_month = 12, f.countdown_day = 20;
         f.countdown_time = 10.0 / 24;
         f.countdown_title = "Party";
       },
       {{"caption", caption},
        {"addon", "Play ~<b>Event~>"},
        {"now", now},
        {"countdown-ahead", "~<b>Countdown~> Ahead~)Party~)12/20/2026~)~<b>in 2 days ~)3 hours 0 minutes~>"},
        {"addon", "Set ~<b>Alarm~>"},
        {"tip", tip}}},
      {"count-up, annual moves on, rings, sound, calendar",
       [](app::rInfoPopupFacts& f) {
         // The event was at 06:00 on 18 December 2020 and does not repeat, so at 07:00 in 2026 it
         // counts up: 6 years and 1 hour.
         f.countdown_enabled = true;
         f.countdown_year = 2020, f.countdown_month = 12, f.countdown_day = 18;
         f.countdown_time = 6.0 / 24;
         f.event_count = 2;
         f.countdown_annual = false;
         f.rings = true;
         f.sound_playing = true;
         f.allow_custom_alarm = false;
         f.design_name = "Blue";
       },
       {{"caption", caption + "~)~<b>Blue~>"},
        {"addon", "Play ~<b>Event~>"},
        {"countdown-past", "Past Event ~<b>Countup~>~)12/18/2020~)~<b>past 6 years ~)1 hour 0 minutes~>"},
        {"now", now},
        {"addon", "~<b>Calendar~>"},
        {"addon", "~<b>Stop Alarm~>"},
        {"addon", "~<b>Stop Sound~>"},
        {"tip", tip}}},
  };
  for (const Case& c : cases) {
    app::rInfoPopupFacts f = base_facts();
    c.set(f);
    Recorded rec;
    app::cPopupStyles styles;
    app::cPopupEntries entries;
    ASSERT_TRUE(app::info_popup_fill(f, rec.actions(), styles, entries)) << c.what;
    const std::vector<Row> got = rows_of(entries);
    ASSERT_EQ(got.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].style, c.rows[i].style) << c.what << " " << i;
      EXPECT_EQ(got[i].text, c.rows[i].text) << c.what << " " << i;
    }
  }
}

// At 07:00 this year's 06:00 occurrence is an hour gone, so the row counts to the next one: 11
// months lead to 18 November 2027, 29 days to 17 December at 07:00, and 23 hours remain.
TEST(InfoPopupEntries, AnnualEventPastThisYearShowsTheNextOccurrence) {
  app::rInfoPopupFacts f = base_facts();
  f.countdown_enabled = true;
  f.countdown_year = 2020, f.countdown_month = 12, f.countdown_day = 18;
  f.countdown_time = 6.0 / 24;
  f.use_cann = true;  // one event: the annual test is use_cann
  Recorded rec;
  app::cPopupStyles styles;
  app::cPopupEntries entries;
  ASSERT_TRUE(app::info_popup_fill(f, rec.actions(), styles, entries));
  const std::vector<Row> got = rows_of(entries);
  // No past entry (the annual test holds); the count-down to 18 December 2027, 06:00.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[3].style, "countdown-ahead");
  EXPECT_EQ(got[3].text,
            "~<b>Countdown~> Ahead~)12/18/2027~)~<b>in 11 months 29 days ~)23 hours 0 minutes~>");
}

// Clicks the entries that have a handler, from top to bottom. Comparing the whole log shows that
// each operation is wired to an entry, runs once and comes in the expected order, so two swapped
// callbacks would fail here.
TEST(InfoPopupEntries, ActionsCallTheHostsOperations) {
  app::rInfoPopupFacts f = base_facts();
  f.countdown_enabled = true;
  f.countdown_dynamic = true;
  f.countdown_year = 2026, f.countdown_month = 12, f.countdown_day = 20;
  f.event_count = 3;
  f.allow_custom_countdown = true;
  f.rings = true;
  f.sound_playing = true;
  Recorded rec;
  app::cPopupStyles styles;
  app::cPopupEntries entries;
  ASSERT_TRUE(app::info_popup_fill(f, rec.actions(), styles, entries));
  for (auto& e : entries.Items())
    if (e->click) e->click();
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"start_event", "open_event_sound", "open_calendar",
                                      "open_set_countdown", "open_set_alarm", "stop_alarm", "stop_sound"}));
  // Links have margins 9, 30, 30, 12; the tip 10, 15, 15, 14; others 17, 30, 30, 20.
  const auto margins = [](const app::rPopupEntry& e) {
    return std::vector<double>{e.margin_top, e.margin_left, e.margin_right, e.margin_bottom};
  };
  EXPECT_EQ(margins(*entries.Items()[1]), (std::vector<double>{9, 30, 30, 12}));
  EXPECT_EQ(margins(*entries.Items().back()), (std::vector<double>{10, 15, 15, 14}));
  EXPECT_EQ(margins(*entries.Items()[0]), (std::vector<double>{17, 30, 30, 20}));
  EXPECT_EQ(entries.Items()[0]->language + entries.Items()[0]->country + entries.Items()[0]->base, "enUS3");
}

// The nine styles do not occur together: countdown_dynamic picks one of the two countdown-ahead
// variants, so a fill defines eight. The alarm styles are expected although no alarm is set, so a
// style may exist without a row that uses it.
TEST(InfoPopupStyles, NineStylesWithTheirColoursVerdana14AndSpacing6) {
  const std::uint32_t gold = 0xFFFEE6AFu, orange = 0xFFF98B0Eu;
  struct Case {
    bool dynamic;
    const char* name;
    // Same order as the got array below: normal, hover and pressed, each top then bottom, and last
    // the text colour.
    std::uint32_t c[7];
    bool gloss;
  } cases[] = {
      {false, "caption", {0xFFC5C5C5u, 0xFFFFFFFFu, 0, 0, 0, 0, 0xFFFFFFFFu}, false},
      {false, "tip", {0xFFC5C5C5u, 0xFFFFFFFFu, 0, 0, 0, 0, 0xFF000000u}, false},
      {false, "addon", {0xFFC5C5C5u, 0xFFFFFFFFu, gold, orange, orange, gold, 0xFF000000u}, true},
      {false, "countdown-past", {0xFFDDDEE9u, 0xFF9E9CB7u, 0, 0, 0, 0, 0xFF000000u}, true},
      {true,
       "countdown-ahead-dyn",
       {0xFFC7DEFAu, 0xFF84AAE2u, gold, orange, orange, gold, 0xFF000000u},
       true},
      {false, "countdown-ahead", {0xFFC7DEFAu, 0xFF84AAE2u, 0, 0, 0, 0, 0xFF000000u}, true},
      {false, "alarm-past", {0xFF7E8E91u, 0xFFBEC7C9u, gold, orange, orange, gold, 0xFF000000u}, true},
      {false, "alarm-ahead", {0xFF3A7029u, 0xFFABE44Cu, gold, orange, orange, gold, 0xFF000000u}, true},
      {false, "now", {0xFFEEBD22u, 0xFFF8E235u, 0, 0, 0, 0, 0xFF000000u}, true},
  };
  for (bool dynamic : {false, true}) {
    app::rInfoPopupFacts f = base_facts();
    f.countdown_enabled = true;
    f.countdown_dynamic = dynamic;
    app::cPopupStyles styles;
    app::cPopupEntries entries;
    Recorded rec;
    ASSERT_TRUE(app::info_popup_fill(f, rec.actions(), styles, entries));
    EXPECT_EQ(styles.Styles().size(), 8u);  // only one of the two countdown-ahead styles
    std::string face;
    styles.Font().GetFace(face);
    EXPECT_EQ(face, "Verdana");
    EXPECT_DOUBLE_EQ(styles.Font().GetSize(), 14);
    EXPECT_DOUBLE_EQ(styles.text_spacing, 6.0);
    for (const Case& c : cases) {
      const app::rPopupStyle* s = styles.FindStyle(c.name);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // Other names must be defined in both rounds, the two countdown-ahead names only in the
      // round with their own dynamic flag.
      const bool defined = std::string(c.name).rfind("countdown-ahead", 0) != 0 || c.dynamic == dynamic;
      ASSERT_EQ(s != nullptr, defined) << c.name << dynamic;
      if (s == nullptr) continue;
      const std::uint32_t got[7] = {s->normal_top,  s->normal_bottom,  s->hover_top, s->hover_bottom,
                                    s->pressed_top, s->pressed_bottom, s->text};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.c[i]) << c.name << " colour " << i + 1;
      EXPECT_EQ(s->gloss, c.gloss) << c.name;
    }
  }
}

TEST(InfoPopupEntries, NothingWithoutADesign) {
  app::rInfoPopupFacts f;
  app::cPopupStyles styles;
  app::cPopupEntries entries;
  Recorded rec;
  EXPECT_FALSE(app::info_popup_fill(f, rec.actions(), styles, entries));
  EXPECT_TRUE(entries.Items().empty());
}

// Follows a popup that is replaced while open. The second Show hides the first window at once, but
// Window() keeps returning it until the loop has let it free itself. Only after a further wait,
// which ends between 49 and 51 ms, is the second window made, with the arguments of the second
// request.
TEST(InfoPopupWindow, TwoQuickClicksShowTheSecondOnlyAfterTheFirstHasGone) {
  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use{ws};
  ws.set_monitors({{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true}});
  Recorded rec;
  app::cInfoPopup popup([] { return base_facts(); }, rec.actions());
  popup.Show(600, 400, 1);
  ws.run_pending();
  app::TFormPinPopup* first = popup.Window();
  ASSERT_NE(first, nullptr);
  const platform::window_id first_id = first->Handle();
  popup.Show(700, 300, 0);  // the second click, at once
  EXPECT_FALSE(ws.is_visible(first_id));
  EXPECT_EQ(popup.Window(), first);  // closing, not gone yet
  ws.run_pending();                  // the first frees itself
  EXPECT_EQ(popup.Window(), nullptr);
  EXPECT_TRUE(ws.stacking_order().empty());
  ws.advance_milliseconds(49);
  EXPECT_EQ(popup.Window(), nullptr);
  ws.advance_milliseconds(2);
  ASSERT_NE(popup.Window(), nullptr);
  EXPECT_EQ(ws.stacking_order().size(), 1u);
  // Shown with the second request's arguments: side 0 above (700, 300).
  EXPECT_EQ(popup.Window()->Layout().side, 0);
  EXPECT_EQ(popup.Window()->Layout().left + static_cast<int>(popup.Window()->Layout().triangle[4]), 700);
  const auto* st = ws.window(popup.Window()->Handle());
  gui_test::write_picture_png(test_support::test_output_dir() / "info_popup_headless.png", st->frame_width,
                              st->frame_height, st->frame.data(), st->frame_width * 4);
}

TEST(InfoPopupWindow, FreedWhileItsWindowIsClosingFreesTheWindowOnce) {
  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use{ws};
  ws.set_monitors({{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true}});
  Recorded rec;
  // Held by pointer so that the test can destroy it between the second Show and the next turn of
  // the loop.
  auto popup = std::make_unique<app::cInfoPopup>([] { return base_facts(); }, rec.actions());
  popup->Show(600, 400, 1);
  ws.run_pending();
  ASSERT_NE(popup->Window(), nullptr);
  popup->Show(600, 400, 1);  // closes the first and waits for it
  popup.reset();             // the main window goes before the loop runs again
  ws.run_pending();
  // Goes well past the wait of about 50 ms before a replacement popup, so a request outliving its
  // owner would have produced a window by now.
  ws.advance_milliseconds(200);
  EXPECT_TRUE(ws.stacking_order().empty());
}

}  // namespace
