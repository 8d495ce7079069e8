/*
 * Checks how a design works out when its events happen. Moments are serial numbers: whole days,
 * with the time of day as the fraction. For an annual record the day asked about decides the year,
 * and BuildEvents collects the design's own countdown and the event entries of layer '0' into a
 * list sorted by the resulting moment. event_place looks at a single record more finely: it also
 * weighs the time of day and the hours before and after, and tells whether the occurrence is
 * ahead, inside a window or past. Small helpers build the records, which the tests then adjust
 * before handing them over.
 */
#include "design/com_events.h"

#include <gtest/gtest.h>

#include <string>

#include "design/com_skins_model.h"
#include "tests/design/design_model_fixtures.h"

namespace dsn {
namespace {

using design_test::add_entry;
using design_test::empty_design;

// The casts are needed because braces refuse to narrow an int to the smaller fields. The fourth
// field stays 0.
pmk::rDate day(int d, int m, int y) { return pmk::rDate{uint8_t(d), uint8_t(m), uint16_t(y), 0}; }

// ASSERT_TRUE works only in functions that return void, so a bad date is reported here and the
// helper still returns.
double serial(int y, int m, int d) {
  double s = 0;
  EXPECT_TRUE(date_serial(y, m, d, s));
  return s;
}

TEST(DesignEvents, DateSerialCountsFromThirtiethDecember1899) {
  EXPECT_EQ(serial(1899, 12, 30), 0);
  EXPECT_EQ(serial(1900, 1, 1), 2);
  // 1 January is 2, 31 days of January lead to 33, and 28 days of February to 61; a leap day would
  // make it 62.
  EXPECT_EQ(serial(1900, 3, 1), 61) << "1900 is no leap year";
  EXPECT_EQ(serial(2000, 1, 1), 36526);
  EXPECT_EQ(serial(2024, 12, 24), 45650);
  double s = 0;
  EXPECT_FALSE(date_serial(2023, 2, 29, s));
  EXPECT_FALSE(date_serial(2024, 13, 1, s));
  EXPECT_FALSE(date_serial(2024, 4, 31, s));
  EXPECT_FALSE(date_serial(0, 1, 1, s));
}

// Init runs before the fields are set, so it cannot overwrite them. Tests that want a one-off
// event clear annual afterwards.
rEventEntry annual(int d, int m, int y) {
  rEventEntry r;
  r.Init();
  r.used = 1;
  r.annual = 1;
  r.date = day(d, m, y);
  return r;
}

// The year is chosen by whole days, without a time of day. 29 February is fitted to the year
// before the comparison: on 1 March 2027 the day to compare is 28 February 2027, which has passed,
// so the answer is 2028, where the 29th exists.
TEST(DesignEvents, OccurrenceIsTheFirstOnOrAfterTheDay) {
  const struct {
    rEventEntry record;
    pmk::rDate on;
    int year, month, d;
    const char* why;
  } cases[] = {
      {annual(24, 12, 2010), day(25, 12, 2024), 2025, 12, 24, "passed this year: next year"},
      {annual(24, 12, 2010), day(24, 12, 2024), 2024, 12, 24, "today stays today"},
      {annual(24, 12, 2030), day(1, 1, 2024), 2024, 12, 24, "the record's own year does not count"},
      {annual(29, 2, 2024), day(1, 1, 2025), 2025, 2, 28, "29 February falls on the 28th of a common year"},
      {annual(29, 2, 2024), day(1, 3, 2027), 2028, 2, 29, "and on the 29th of a leap year"},
      {annual(29, 2, 2024), day(28, 2, 2025), 2025, 2, 28, "the 28th of a common year is its day"},
      {annual(29, 2, 2024), day(1, 3, 2025), 2026, 2, 28, "after it: the next year"},
  };
  for (const auto& c : cases) {
    int y = 0, m = 0, d = 0;
    event_occurrence(c.record, c.on, y, m, d);
    EXPECT_EQ(y, c.year) << c.why;
    EXPECT_EQ(m, c.month) << c.why;
    EXPECT_EQ(d, c.d) << c.why;
  }
  rEventEntry once = annual(3, 5, 2020);
  once.annual = 0;
  int y = 0, m = 0, d = 0;
  event_occurrence(once, day(1, 1, 2024), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20200503) << "a past event keeps its date";
}

// The record is assigned into the element, so a caller can go on changing its own afterwards.
// Without a target, the listed event is identified by the entry's name.
rDrawEntry* add_event(cDrawEntries& list, std::string name, const rEventEntry& record,
                      std::string target = "") {
  rDrawEntry* e = add_entry(list, kindEvent, std::move(name));
  auto element = std::make_unique<rObjEvent>();
  element->record = record;
  element->target_id = std::move(target);
  e->element = std::move(element);
  return e;
}

TEST(DesignEvents, BuildListsEventsInUseSortedByTheirOccurrence) {
  auto design = empty_design();
  design->own_countdown = annual(24, 12, 2010);
  design->own_countdown.time = pmk::rTime{18, 30, 0, 0};
  cDrawEntries& resources = *design->LayerByChar('0');
  rEventEntry past = annual(1, 6, 2020);
  past.annual = 0;
  past.name = "Moved in";
  add_event(resources, "moving", past, "home");
  add_event(resources, "", annual(1, 1, 2000));  // no name: not listed
  rEventEntry unused = annual(2, 1, 2000);
  unused.used = 0;
  add_event(resources, "idle", unused);
  add_event(resources, "new_year", annual(1, 1, 2000));
  cDrawEntries& group = design_test::add_group(resources, "group");
  add_event(group, "nested", annual(5, 1, 2000));  // only the top level counts

  // Of five event entries and the own countdown, three are listed: 1 June 2020, 1 January 2025 and
  // 24 December 2025, in that order. Asking on 25 December pushes the countdown into the next
  // year.
  const pmk::rDate on = day(25, 12, 2024);
  design->BuildEvents(&on);
  ASSERT_EQ(design->events.Count(), 3u);
  const rClockEvent* e0 = design->events.Get(0);
  const rClockEvent* e1 = design->events.Get(1);
  const rClockEvent* e2 = design->events.Get(2);
  EXPECT_EQ(e0->name, "Moved in");
  EXPECT_EQ(e0->year, 2020) << "a past non-annual event keeps its date and sorts first";
  EXPECT_EQ(e0->from_element, 1);
  EXPECT_EQ(e0->record->identifier, "home") << "the target id";
  EXPECT_EQ(e1->name, "new_year") << "the entry's name when the record has none";
  EXPECT_EQ(e1->year, 2025);
  EXPECT_EQ(e1->record->identifier, "new_year") << "the entry's name without a target id";
  EXPECT_EQ(e2->name, "Default");
  EXPECT_EQ(e2->from_element, 0);
  EXPECT_EQ(e2->owner_design, design.get());
  EXPECT_DOUBLE_EQ(e2->when, serial(2025, 12, 24) + 18.5 / 24);
  // With no selected event, the design's own countdown is the current one.
  EXPECT_EQ(design->current_event, &design->own_countdown);
  EXPECT_EQ(design->events.FindOwnCountdown(), e2);
  EXPECT_EQ(design->events.FindElementEvent("MOVING "), e0);
  EXPECT_EQ(design->events.FindElementEvent("idle"), nullptr);

  // BuildEvents is given a date only, so the countdown's 18:30 plays no part in choosing the year.
  // The list is built again, and the event is looked up afresh instead of through e2.
  const pmk::rDate christmas_eve = day(24, 12, 2024);
  design->BuildEvents(&christmas_eve);
  EXPECT_EQ(design->events.FindOwnCountdown()->year, 2024) << "that day, even after its time";
}

TEST(DesignEvents, SelectedEventChoosesTheCurrentRecord) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  rDrawEntry* xmas = add_event(resources, "Xmas", annual(25, 12, 2000));
  rEventEntry unused = annual(2, 1, 2000);
  unused.used = 0;
  add_event(resources, "idle", unused);
  const pmk::rDate on = day(1, 1, 2024);

  // The selection is matched without regard to case or trailing blanks, then replaced by the
  // entry's own spelling.
  design->selected_event = "xmas ";
  design->BuildEvents(&on);
  EXPECT_EQ(design->current_event, xmas->element->EventRecord());
  EXPECT_EQ(design->selected_event, "Xmas") << "the owner entry's name as written";

  design->selected_event = "idle";
  design->BuildEvents(&on);
  EXPECT_EQ(design->current_event, &design->own_countdown) << "not in use: the own record, unused too";
  EXPECT_EQ(design->selected_event, "");
  // Only "Xmas" is listed, as neither "idle" nor the own countdown is in use. The current event
  // can therefore be a record that the list does not contain.
  EXPECT_EQ(design->events.Count(), 1u);
}

// Both events fall on 3 March 2024 at the same second; a list that used the moment as a unique key
// would lose one.
TEST(DesignEvents, SameSecondEventsBothAppear) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  add_event(resources, "a", annual(3, 3, 2000));
  add_event(resources, "b", annual(3, 3, 2000));
  const pmk::rDate on = day(1, 1, 2024);
  design->BuildEvents(&on);
  ASSERT_EQ(design->events.Count(), 2u);
  EXPECT_EQ(design->events.Get(0)->when, design->events.Get(1)->when);
}

// The id is the number after the prefix, and the first text with an id keeps it: "01" is 1 again
// and is ignored. A bare prefix counts as 0. "x1" is not read as 0, or it would have taken that id
// before "Nothing" did.
TEST(DesignEvents, EventGroupsComeFromNamedTexts) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_text(resources, "event_group_1", "Family");
  design_test::add_text(resources, "Event_Group_01", "Ignored");
  design_test::add_text(resources, "event_group_x1", "Ignored too");
  design_test::add_text(resources, "event_group_", "Nothing");
  design_test::add_number(resources, "event_group_7", 7);  // a number is no group
  design_test::add_text(resources, "event_grou", "Short");
  design_test::add_text(resources, "event_group_-3", "Minus");
  design->BuildEventGroups();
  ASSERT_EQ(design->event_groups.Count(), 3u);
  EXPECT_EQ(design->event_groups.Get(0)->id, 1);
  EXPECT_EQ(design->event_groups.Get(0)->text, "Family");
  EXPECT_EQ(design->event_groups.FindById(0)->text, "Nothing");
  EXPECT_EQ(design->event_groups.FindById(-3)->text, "Minus");
  EXPECT_EQ(design->event_groups.FindById(7), nullptr);
}

// A moment as the design sees it: a date and a time of day.
struct rMoment {
  pmk::rDate date;
  pmk::rTime time;
};
rMoment at(int d, int m, int y, int h, int mi = 0, int s = 0) {
  return {day(d, m, y), pmk::rTime{uint16_t(h), uint16_t(mi), uint16_t(s), 0}};
}
// The time is added as seconds over 86400, so 12:00 adds 0.5.
double serial_at(int y, int m, int d, int h, int mi = 0, int s = 0) {
  return serial(y, m, d) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// The event is on the full hour h. Its windows reach hours_before back from that moment and
// hours_after on from it.
rEventEntry windowed(int d, int m, int y, int h, bool yearly, int hours_before, int hours_after) {
  rEventEntry r = annual(d, m, y);
  r.annual = yearly ? 1 : 0;
  r.time = pmk::rTime{uint16_t(h), 0, 0, 0};
  r.hours_before = hours_before;
  r.hours_after = hours_after;
  return r;
}

TEST(DesignEvents, PlaceOfAMomentFollowsTheWindowsAroundTheOccurrence) {
  // 12:00 on 10 June; the record's own year is 2020, the moments are in 2024.
  const rEventEntry yearly = windowed(10, 6, 2020, 12, true, 2, 5);
  // A one-off event is held to its own year, so unlike the other two it must be dated 2024 to lie
  // near the moments below.
  const rEventEntry once = windowed(10, 6, 2024, 12, false, 2, 5);
  const rEventEntry bare = windowed(10, 6, 2020, 12, true, 0, 0);
  const struct {
    // The rows refer to the records above instead of copying them; those outlive the table.
    const rEventEntry& record;
    rMoment now;
    int year;
    // In these rows 2 is ahead of the before-window, 3 inside it, 5 from the moment to the end of
    // the after-window, and 6 past. With 12:00 and 5 hours after, 17:00:00 is still 5; a second
    // later a yearly event moves on to 2025 and is 2 again, while a one-off event becomes 6.
    int state;
    const char* why;
  } cases[] = {
      {yearly, at(10, 6, 2024, 14), 2024, 5, "2 h past, 5 h after-window: this year's, inside it"},
      {yearly, at(10, 6, 2024, 17), 2024, 5, "the window's last second is inside"},
      {yearly, at(10, 6, 2024, 17, 0, 1), 2025, 2, "one second later: next year's is ahead"},
      {yearly, at(10, 6, 2024, 18), 2025, 2, "6 h after: next year's"},
      {yearly, at(10, 6, 2024, 10), 2024, 3, "the before-window starts at d - 2 h"},
      {yearly, at(10, 6, 2024, 9, 59, 59), 2024, 2, "a second before it: ahead"},
      {yearly, at(10, 6, 2024, 12), 2024, 5, "at the moment itself: not ahead any more"},
      {once, at(10, 6, 2024, 18), 2024, 6, "a one-off event stays in its year: past"},
      {once, at(1, 1, 2023, 0), 2024, 2, "ahead, far from its window"},
      {bare, at(10, 6, 2024, 12), 2024, 6, "no after-window: past at its own second"},
      {bare, at(10, 6, 2024, 12, 0, 1), 2025, 2, "and a second later next year's"},
  };
  for (const auto& c : cases) {
    const rEventPlace p = event_place(c.record, c.now.date, c.now.time);
    ASSERT_TRUE(p.valid) << c.why;
    EXPECT_EQ(p.year, c.year) << c.why;
    EXPECT_EQ(p.state, c.state) << c.why;
    // The tolerance of 1e-9 days is under a tenth of a millisecond, so an error of one second
    // would show.
    EXPECT_NEAR(p.when, serial_at(c.year, 6, 10, 12), 1e-9) << c.why;
  }
}

// Only the edge that comes next is given: before the event the start, 12:00 - 2 h = 10:00; once it
// has begun the end, 12:00 + 5 h = 17:00.
TEST(DesignEvents, PlaceGivesTheWindowEdgesOnTheSideOfTheMoment) {
  const rEventEntry yearly = windowed(10, 6, 2020, 12, true, 2, 5);
  const rMoment early = at(1, 6, 2024, 8);
  const rEventPlace ahead = event_place(yearly, early.date, early.time);
  EXPECT_TRUE(ahead.has_window_start);
  EXPECT_NEAR(ahead.window_start, serial_at(2024, 6, 10, 10), 1e-9);
  EXPECT_FALSE(ahead.has_window_end) << "the end of the hours after matters once the event is not ahead";
  const rMoment late = at(10, 6, 2024, 13);
  const rEventPlace after = event_place(yearly, late.date, late.time);
  EXPECT_FALSE(after.has_window_start);
  EXPECT_TRUE(after.has_window_end);
  EXPECT_NEAR(after.window_end, serial_at(2024, 6, 10, 17), 1e-9);
}

// event_place does not move 29 February to the 28th as event_occurrence does. In a year without
// that day it reports no valid place, so callers have to check valid before using the other
// fields.
TEST(DesignEvents, PlaceOfADayTheYearLacksIsNotValid) {
  const rEventEntry leap = windowed(29, 2, 2024, 12, true, 1, 1);
  const struct {
    rMoment now;
    bool valid;
    int year;
    const char* why;
  } cases[] = {
      {at(1, 1, 2024, 0), true, 2024, "the record's own date, ahead"},
      {at(1, 1, 2025, 0), false, 0, "29 February 2025 is no date"},
      {at(1, 3, 2027, 0), false, 0, "past in 2027, whose 29 February is no date either"},
      {at(1, 1, 2028, 0), true, 2028, "a leap year has the day"},
  };
  for (const auto& c : cases) {
    const rEventPlace p = event_place(leap, c.now.date, c.now.time);
    EXPECT_EQ(p.valid, c.valid) << c.why;
    // The year 0 in the rows that are not valid is only a filler and is not compared.
    if (c.valid) {
      EXPECT_EQ(p.year, c.year) << c.why;
    }
  }
  const rMoment nonsense = at(31, 4, 2024, 12);
  EXPECT_FALSE(event_place(leap, nonsense.date, nonsense.time).valid) << "a moment that is no date";
  // The date itself is good and 00:00 on it is accepted above, so it is the hour alone that is
  // refused.
  const rMoment late = at(1, 1, 2024, 24);
  EXPECT_FALSE(event_place(leap, late.date, late.time).valid) << "nor a time of 24:00";
}

}  // namespace
}  // namespace dsn
