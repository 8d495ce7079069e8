/*
 * Drives the clock's periodic tick with a virtual clock and checks which scheduled tasks fire,
 * which time is shown and when the zone shift is worked out again. A test sets the wall time,
 * takes a reading and hands it to Poll, so nothing waits for real time. The effects are read back
 * from the rig: sounds started, the design state and the day of the task list.
 */
#include "app/com_clock_tick.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/pmk_file_system.h"
#include "framework/pmk_platform.h"
#include "framework/pmk_startup.h"
#include "platform/file_system.h"
#include "tests/app/host_fakes.h"

namespace {

using design_test::add_group;
using design_test::empty_design;
using namespace host_test;

platform::calendar_time local(int y, int mo, int d, int h, int mi, int s) {
  return platform::calendar_time{uint16_t(y), uint8_t(mo), uint8_t(d), 0,
                                 uint8_t(h),  uint8_t(mi), uint8_t(s), 0};
}

// The clock control's part: it shows what the tick worked out.
class TickView final : public app::cClockView {
 public:
  explicit TickView(FakeView& record) : record_(record) {}
  // Must point to a living tick before the shown date or time is asked for. It is a pointer, not a
  // reference, because one test swaps in a tick of its own.
  app::cClockTick* tick = nullptr;
  pmk::rDate ShownDate() const override { return tick->shown_date; }
  pmk::rTime ShownTime() const override { return tick->shown_time; }
  void SetDesign(dsn::rSkinClock* d) override { record_.SetDesign(d); }
  void InvalidateBack() override { record_.InvalidateBack(); }
  void InvalidateHands() override { record_.InvalidateHands(); }
  void InvalidateControls() override { record_.InvalidateControls(); }
  void SetTickInterval(uint32_t ms) override { record_.SetTickInterval(ms); }

 private:
  FakeView& record_;
};

class ClockTick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  void SetUp() override {
    view.tick = &tick;
    rig.host.SetClockView(&view);
    sound_file = platform::create_temporary_file().value;
    rig.commons.alarm_sf = sound_file;
    rig.commons.event_sf = sound_file;
  }
  void TearDown() override {
    // The view is destroyed before the rig, so the host must let go of it here or it would keep a
    // dangling pointer.
    rig.host.SetClockView(nullptr);
    pmk::file_erase(sound_file);
  }
  // Sets the virtual clock and ticks once.
  bool TickAt(const platform::calendar_time& t) {
    clock.set_local_time(t);
    return tick.Poll(app::read_tick(clock));
  }
  int KindCount(uint8_t kind) const {
    int n = 0;
    // Task numbers run from 1 to Count() inclusive, not from 0.
    for (uint32_t i = 1; i <= rig.tasks.Count(); ++i) n += rig.tasks.Task(i)->kind == kind ? 1 : 0;
    return n;
  }

  HostRig rig;
  app::cClockTick tick{rig.host};
  TickView view{rig.view};
  platform::virtual_clock clock;
  std::string sound_file;
};

TEST(ClockTickInterval, EnduranceClampedIntoTheTimer) {
  // The expected values follow 125 - endurance, with endurance first held within 0 to 100: 85
  // gives 40, 150 counts as 100 and gives 25, -5 counts as 0 and gives 125.
  const struct {
    int32_t endurance;
    uint32_t ms;
  } cases[] = {{85, 40}, {100, 25}, {0, 125}, {150, 25}, {-5, 125}};
  for (const auto& c : cases) EXPECT_EQ(app::tick_interval_ms(c.endurance), c.ms) << c.endurance;
}

TEST_F(ClockTick, AlarmFiresOnceAlsoAcrossAStall) {
  // Each row starts before 07:00:00, so the alarm falls due between its first and second tick. A
  // third tick would expose a second firing.
  const struct {
    std::vector<platform::calendar_time> ticks;
    const char* why;
  } cases[] = {
      {{local(2026, 12, 18, 6, 59, 59), local(2026, 12, 18, 7, 0, 0), local(2026, 12, 18, 7, 0, 1)},
       "on time"},
      {{local(2026, 12, 18, 6, 59, 59), local(2026, 12, 18, 7, 0, 2), local(2026, 12, 18, 7, 0, 3)},
       "a 3 s stall across 07:00:00"},
      {{local(2026, 12, 18, 6, 0, 0), local(2026, 12, 18, 9, 30, 0)}, "a resume 2 h after it: late, once"},
  };
  for (const auto& c : cases) {
    auto design = empty_design();
    ASSERT_TRUE(rig.Load(std::move(design)));
    // The rows share one rig, so earlier sounds would spoil the count of 1. The alarm is armed
    // again because firing sets alarm_is to 0.
    rig.sound.started.clear();
    rig.commons.alarm_is = 1;
    rig.commons.alarm_tm = hms(7);
    // A fresh tick carries no last time over from the row before; with the old one, going from
    // 07:00:01 to 06:59:59 would be a step back.
    app::cClockTick fresh(rig.host);
    view.tick = &fresh;
    for (const auto& t : c.ticks) {
      clock.set_local_time(t);
      fresh.Poll(app::read_tick(clock));
    }
    EXPECT_EQ(rig.sound.started.size(), 1u) << c.why;
    EXPECT_EQ(rig.commons.alarm_is, 0) << c.why << ": one-shot";
    EXPECT_EQ(KindCount(app::tkAlarm), 0) << c.why << ": the rebuilt list";
    EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAlarm) << c.why;
    view.tick = &tick;
  }
}

// The day's list has to be replaced before due tasks are looked up: 00:00:00 is already past at
// 23:59:59 on the 18th, and only the list for the 19th still has it ahead.
TEST_F(ClockTick, MidnightRebuildsTheListBeforeItsFirstSecondFires) {
  ASSERT_TRUE(rig.Load(empty_design()));
  rig.commons.alarm_is = 1;
  rig.commons.alarm_tm = hms(0);
  TickAt(local(2026, 12, 18, 23, 59, 59));
  EXPECT_EQ(rig.tasks.mDay, 18);
  EXPECT_TRUE(rig.sound.started.empty()) << "today's 00:00:00 is past";
  EXPECT_TRUE(TickAt(local(2026, 12, 19, 0, 0, 0)));
  EXPECT_EQ(rig.tasks.mDay, 19);
  EXPECT_EQ(rig.sound.started.size(), 1u) << "tomorrow's list, built at midnight, fired its 00:00:00";
}

// Here the old list has to be finished before it is replaced: 23:59:58 lies between the two ticks,
// and a rebuild for the 19th done first would lose that alarm.
TEST_F(ClockTick, AStallAcrossMidnightFiresTheOldDaysLastTasks) {
  ASSERT_TRUE(rig.Load(empty_design()));
  rig.commons.alarm_is = 1;
  rig.commons.alarm_tm = hms(23, 59, 58);
  TickAt(local(2026, 12, 18, 23, 59, 57));
  EXPECT_TRUE(TickAt(local(2026, 12, 19, 0, 0, 2)));
  EXPECT_EQ(rig.sound.started.size(), 1u);
  EXPECT_EQ(rig.tasks.mDay, 19);
  EXPECT_EQ(KindCount(app::tkAlarm), 0);
}

TEST_F(ClockTick, AClockSteppedBackFiresNothingTwice) {
  auto design = empty_design();
  design->own_countdown = event_at(18, 12, 2026, 12, false, 0, 0, 0, 10, 0);
  ASSERT_TRUE(rig.Load(std::move(design)));
  TickAt(local(2026, 12, 18, 11, 59, 59));
  EXPECT_TRUE(TickAt(local(2026, 12, 18, 12, 0, 0)));
  ASSERT_EQ(rig.sound.started.size(), 1u);
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseEvent);
  EXPECT_FALSE(TickAt(local(2026, 12, 18, 11, 59, 0))) << "stepped back a minute";
  EXPECT_FALSE(TickAt(local(2026, 12, 18, 12, 0, 0))) << "the start does not fire again";
  EXPECT_EQ(rig.sound.started.size(), 1u);
  EXPECT_TRUE(TickAt(local(2026, 12, 18, 12, 10, 0))) << "the end, still ahead, fires";
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAfter);
}

TEST_F(ClockTick, EventWindowBoundaryUpdatesTheState) {
  auto design = empty_design();
  // The 2 opens the window two hours before noon, so the state changes at 10:00:00 and not yet at
  // 09:59:59.
  design->own_countdown = event_at(18, 12, 2026, 12, false, 2, 0);
  ASSERT_TRUE(rig.Load(std::move(design)));
  TickAt(local(2026, 12, 18, 9, 59, 59));
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseBefore);
  EXPECT_TRUE(TickAt(local(2026, 12, 18, 10, 0, 0)));
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseHoursBefore);
  EXPECT_GT(rig.view.back, 0) << "the layers are redrawn after a task";
}

// --- time zones

TEST(ClockZones, EveryDaylightZoneOfTheTableHasADatabaseName) {
  pmk::framework_startup();
  const platform::file_time summer = *platform::join_file_time(local(2024, 7, 1, 12, 0, 0));
  for (int32_t i = 1; i <= pmk::time_zone_count(); ++i) {
    const pmk::rTimeZone* z = pmk::time_zone(i);
    const std::string_view name = app::zone_database_name(i);
    EXPECT_EQ(!name.empty(), z->daylight != 0) << z->display;
    if (!name.empty()) {
      EXPECT_TRUE(platform::named_zone_offset(name, summer).has_value()) << name;
    }
  }
}

TEST(ClockZones, ShiftAddsDaylightTimeOnlyWhileTheZoneHasIt) {
  pmk::framework_startup();
  platform::zone_info utc;
  utc.state = platform::zone_state::standard;
  platform::zone_info vienna_summer;
  vienna_summer.state = platform::zone_state::daylight;
  // Bias is what is added to local time to get UTC, so -60 is an hour ahead, and daylight_bias
  // adds another hour in summer: Vienna is 120 minutes ahead then, 60 in winter.
  vienna_summer.bias = -60;
  vienna_summer.daylight_bias = -60;
  platform::zone_info vienna_winter = vienna_summer;
  vienna_winter.state = platform::zone_state::standard;
  const platform::file_time july = *platform::join_file_time(local(2024, 7, 1, 12, 0, 0));
  const platform::file_time january = *platform::join_file_time(local(2024, 1, 15, 12, 0, 0));
  // The shift is the chosen zone's offset minus the system's. Dublin gives 0 - 60 in winter and 60
  // - 120 in summer; a number outside the table gives 0.
  const struct {
    int32_t zone;
    platform::zone_info local;
    platform::file_time when;
    int32_t shift;
    const char* why;
  } cases[] = {
      {17, utc, july, -240, "New York in summer: daylight time"},
      {17, utc, january, -300, "New York in winter: an hour less"},
      {74, vienna_summer, july, 420, "Tokyo has none: 540 - 120"},
      {45, vienna_summer, july, 0, "Paris has Vienna's standard offset: the local time"},
      {39, vienna_winter, january, -60, "Dublin in winter"},
      {39, vienna_summer, july, -60, "Dublin in summer"},
      {0, utc, july, 0, "no zone chosen"},
      {93, utc, july, 0, "past the table"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::zone_shift_minutes(c.zone, c.local, c.when), c.shift) << c.why;
}

class ClockTickZones : public ClockTick {
 protected:
  void SetUp() override {
    ClockTick::SetUp();
    auto design = empty_design();
    add_group(*design->LayerByChar('1'), "zone", dsn::roleTZONE);
    ASSERT_TRUE(rig.Load(std::move(design)));
    rig.commons.tz_using = 1;
  }
};

TEST_F(ClockTickZones, TheShiftStartsAtZeroAndFollowsTheSystem) {
  rig.commons.tz_index = 37;  // Casablanca: GMT, like the virtual clock's zone
  TickAt(local(2024, 7, 1, 12, 0, 0));
  EXPECT_TRUE(tick.zone_active);
  EXPECT_EQ(tick.zone_shift, 0) << "the same offset: 0, not the -1 it starts with";
  EXPECT_EQ(tick.shown_time.hour, 12);

  rig.commons.tz_index = 17;  // New York
  // A new tz_index does not show in the clock reading, so the test asks for the new shift itself;
  // 12:00:01 less 240 minutes is 08:00:01.
  tick.UpdateZoneShift(app::read_tick(clock));
  TickAt(local(2024, 7, 1, 12, 0, 1));
  EXPECT_EQ(tick.zone_shift, -240);
  EXPECT_EQ(tick.shown_time.hour, 8);

  platform::zone_info vienna;
  vienna.state = platform::zone_state::daylight;
  vienna.bias = -60;
  vienna.daylight_bias = -60;
  vienna.id = "Europe/Vienna";
  clock.set_zone(vienna);  // the system's zone changed: local time is now 14:00:01
  clock.advance_milliseconds(1000);
  tick.Poll(app::read_tick(clock));
  // New York is 240 minutes behind UTC and Vienna 120 ahead, so the shift is -240 - 120 = -360,
  // and 14:00:02 local still shows as 08:00:02.
  EXPECT_EQ(tick.zone_shift, -360) << "worked out again at the next tick";
  EXPECT_EQ(tick.shown_time.hour, 8) << "New York's time stays";
  EXPECT_EQ(tick.shown_time.second, 2);

  TickAt(local(2024, 12, 1, 14, 0, 0));  // a clock step into winter (the zone kept as set)
  // New York is back on standard time while the set zone still reports daylight time: -300 - 120 =
  // -420.
  EXPECT_EQ(tick.zone_shift, -420) << "a step is followed at once";
}

TEST_F(ClockTickZones, RefreshingTheZoneOptionsShowsAtOnce) {
  rig.commons.tz_index = 17;
  TickAt(local(2024, 1, 15, 12, 0, 0));
  EXPECT_EQ(tick.shown_time.hour, 7);
  rig.commons.tz_using = 0;
  // No Poll follows, so this call has to renew the shown time as well as the shift: from 7 back to
  // 12.
  tick.RefreshZoneShift(true, app::read_tick(clock));
  EXPECT_EQ(tick.shown_time.hour, 12) << "the local time again, before the next second";
  rig.commons.tz_using = 1;
  rig.commons.tz_index = 74;
  tick.RefreshZoneShift(true, app::read_tick(clock));
  EXPECT_EQ(tick.shown_time.hour, 21) << "Tokyo";
}

TEST(ClockFollower, NoticesZoneChangesStepsAndResumes) {
  app::rTickReading r;
  r.local = local(2024, 7, 1, 12, 0, 0);
  r.universal = *platform::join_file_time(r.local);
  r.counter_ms = 1000;
  app::cClockFollower follower;
  EXPECT_TRUE(follower.Changed(r)) << "the first reading";
  // Moves the wall clock and the counter separately, with 10,000 units of 100 ns to the
  // millisecond. r.local stays put, so the hour-long jump is noticed by the clocks disagreeing,
  // not by a new hour.
  auto step = [&](int64_t wall_ms, int64_t counter_ms) {
    r.universal += wall_ms * 10'000;
    r.counter_ms += counter_ms;
    return follower.Changed(r);
  };
  EXPECT_FALSE(step(1000, 1000)) << "a second on both";
  EXPECT_FALSE(step(3000, 1500)) << "1.5 s of drift is no step";
  EXPECT_TRUE(step(3600'000, 1000)) << "a resume: the wall clock ran, the counter did not";
  EXPECT_FALSE(step(1000, 1000));
  EXPECT_TRUE(step(-60'000, 1000)) << "stepped back a minute";
  r.zone.bias = -60;
  EXPECT_TRUE(step(1000, 1000)) << "another zone";
  r.local.hour = 13;
  EXPECT_TRUE(step(1000, 1000)) << "a new hour";
  EXPECT_FALSE(step(1000, 1000));
}

}  // namespace
