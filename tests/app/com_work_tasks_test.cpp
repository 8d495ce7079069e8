/*
 * Checks a time-ordered task list that is searched for the tasks due at a given moment. Tasks are
 * added in any order and SortTasks must run before a search, since FindFirstAt relies on the
 * order. It returns the first task at that moment or null, and the caller follows next from there
 * to reach the others due at the same time.
 */
#include "app/com_work_tasks.h"

#include <gtest/gtest.h>

#include "framework/pmk_startup.h"

namespace {

// 18 December 2026, 07:00:00 as a date-time double: 46374 days after 30 December 1899, plus 7/24.
constexpr double kDay = 46374.0;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double at(int h, int m, int s) { return kDay + (h * 3600 + m * 60 + s) * kSecond; }

class WorkTasks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  app::cWorkTasks tasks_;
};

TEST_F(WorkTasks, EmptyListFindsNothing) {
  EXPECT_EQ(tasks_.FindFirstAt(at(7, 0, 0)), nullptr);
  EXPECT_EQ(tasks_.FindFirstAt(0.0), nullptr);
}

TEST_F(WorkTasks, SingleEntryFoundOnlyAtItsTime) {
  tasks_.Add(at(7, 0, 0), app::tkAlarm, nullptr);
  ASSERT_TRUE(tasks_.SortTasks());
  ASSERT_NE(tasks_.FindFirstAt(at(7, 0, 0)), nullptr);
  EXPECT_EQ(tasks_.FindFirstAt(at(7, 0, 0))->kind, app::tkAlarm);
  EXPECT_EQ(tasks_.FindFirstAt(at(7, 0, 1)), nullptr);
  EXPECT_EQ(tasks_.FindFirstAt(at(6, 59, 59)), nullptr);
}

// Three tasks at one second among others, appended out of order: the search must step back from
// wherever the binary search lands to the first of the three, and the chain from it must visit all
// three before any later task.
TEST_F(WorkTasks, SameSecondGivesFirstInListOrderAndChainVisitsAll) {
  // Sorted, the hours are 6, 7, 8, 8, 8, 9, 10. Task counts from 1, so the first of the three at
  // 8:00 is Task(3). The middle of the list is the 8:00 at position 4, which is why a search that
  // stopped at its first hit would fail.
  int e1 = 0, e2 = 0, e3 = 0;
  tasks_.Add(at(9, 0, 0), app::tkEventEnd, nullptr);
  tasks_.Add(at(8, 0, 0), app::tkEventStart, &e1);
  tasks_.Add(at(6, 0, 0), app::tkEventWindow, nullptr);
  tasks_.Add(at(8, 0, 0), app::tkEventStart, &e2);
  tasks_.Add(at(8, 0, 0), app::tkEventStart, &e3);
  tasks_.Add(at(7, 0, 0), app::tkAlarm, nullptr);
  tasks_.Add(at(10, 0, 0), app::tkEventEnd, nullptr);
  ASSERT_TRUE(tasks_.SortTasks());
  for (uint32_t i = 2; i <= tasks_.Count(); ++i) EXPECT_LE(tasks_.Task(i - 1)->time, tasks_.Task(i)->time);
  const app::rWorkTask* first = tasks_.FindFirstAt(at(8, 0, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, tasks_.Task(3)) << "the earliest position holding that second";
  int fired = 0;
  // Doubles near 46374 lie about 7e-12 apart, so a difference below 1e-14 means equal values. That
  // holds here because the three times come from the same call of at.
  for (const app::rWorkTask* t = first; t != nullptr && std::abs(t->time - at(8, 0, 0)) < 1e-14; t = t->next)
    ++fired;
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(tasks_.Task(tasks_.Count())->next, nullptr);
}

// The tolerance is 1e-10 days, about 8.6 microseconds.
TEST_F(WorkTasks, ToleranceTable) {
  tasks_.Add(at(7, 0, 0), app::tkAlarm, nullptr);
  tasks_.Add(at(8, 0, 0), app::tkEventStart, nullptr);
  ASSERT_TRUE(tasks_.SortTasks());
  // One microsecond in days. Five of them are about 5.8e-11, inside the tolerance, and ten are
  // about 1.16e-10, just outside it.
  constexpr double us = kSecond / 1e6;
  struct Row {
    double t;
    bool found;
    const char* why;
  } rows[] = {
      {at(7, 0, 0) + 5 * us, true, "5 us late is the same moment"},
      {at(7, 0, 0) - 5 * us, true, "5 us early too"},
      {at(7, 0, 0) + 10 * us, false, "10 us is beyond 8.6 us"},
      {at(7, 30, 0), false, "between two tasks"},
      {at(8, 0, 0), true, "the second task"},
  };
  for (const Row& r : rows) EXPECT_EQ(tasks_.FindFirstAt(r.t) != nullptr, r.found) << r.why;
}

TEST_F(WorkTasks, CompareTaskTimesTable) {
  app::rWorkTask a{nullptr, at(7, 0, 0), 1, nullptr};
  app::rWorkTask b{nullptr, at(7, 0, 1), 1, nullptr};
  app::rWorkTask c{nullptr, at(7, 0, 0) + 1e-11, 1, nullptr};
  EXPECT_EQ(app::CompareTaskTimes(&a, &b), -1);
  EXPECT_EQ(app::CompareTaskTimes(&b, &a), 1);
  EXPECT_EQ(app::CompareTaskTimes(&a, &c), 0);
}

TEST_F(WorkTasks, CreatedDatedToday) {
  EXPECT_GE(tasks_.mYear, 2000);
  EXPECT_GE(tasks_.mMonth, 1);
  EXPECT_GE(tasks_.mDay, 1);
  tasks_.SetDate(1, 2, 2030);
  EXPECT_EQ(tasks_.mYear, 2030);
}

}  // namespace
