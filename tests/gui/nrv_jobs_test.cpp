/*
 * Checks the state machine of a worker job and a timer that fires once. The job tests make a small
 * worker ready, call Start directly and read its answer, state, log and status once the call
 * returns. The timer tests advance a virtual clock through a headless window system and watch both
 * the number of calls and the caller's pointer to the timer, which is cleared when the timer ends.
 */
#include "gui/nrv_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "platform/headless_windows.h"

namespace {

// A job that ends in the state it is told, reporting its progress in words on the way.
class Job : public gui::cWorker {
 public:
  explicit Job(std::uint8_t ending) : mEnding(ending) {}
  // A new job is in wsNew, which Start refuses; tests call this first to let it run.
  void MakeReady() { mState = gui::wsReady; }
  // Counts the call before anything can fail, so a failing run counts as well. The error raised in
  // the failing case lands in the job's own log.
  void Work() override {
    ++works;
    SetStatus("working");
    if (mEnding == gui::wsFailed)
      pmk::guarded(this, [] { pmk::error_raise_check(pmk::errRunTime, "{job}"); });
    mState = mEnding;
  }
  int works = 0;

 private:
  std::uint8_t mEnding;
};

TEST(Worker, StartRunsOnlyAReadyJobAndAnswersDone) {
  struct row {
    bool ready;
    std::uint8_t ending;
    bool answer;
    int works;
  };
  const row rows[] = {
      {false, gui::wsDone, false, 0},   // state 0: not started, Work not called
      {true, gui::wsDone, true, 1},     // ends in 3
      {true, gui::wsFailed, false, 1},  // ends in 4
  };
  for (const row& r : rows) {
    Job job(r.ending);
    if (r.ready) job.MakeReady();
    EXPECT_EQ(job.Start(false), r.answer) << int(r.ending);
    EXPECT_EQ(job.works, r.works);
    // A refused job must stay in wsNew, whatever ending it was built with.
    EXPECT_EQ(job.State(), r.ready ? r.ending : std::uint8_t{gui::wsNew});
  }
}

TEST(Worker, ASecondStartDoesNothingAndAStartClearsTheLog) {
  Job job(gui::wsFailed);
  job.MakeReady();
  EXPECT_FALSE(job.Start(false));
  ASSERT_NE(job.ExceptionLog(), nullptr);
  EXPECT_EQ(job.ExceptionLog()->Count(), 1u);
  // The job is still in wsFailed, so Start refuses it, yet the log is emptied before that: its
  // count goes from 1 to 0 while works stays at 1.
  EXPECT_FALSE(job.Start(false));  // left state 1: nothing runs
  EXPECT_EQ(job.works, 1);
  EXPECT_EQ(job.ExceptionLog()->Count(), 0u);
}

TEST(Worker, StatusTellsItsListenerAfterStoring) {
  Job job(gui::wsDone);
  std::vector<std::string> seen;
  // The listener reads the text back through the sender, so it sees "working" only if the text was
  // stored before the call.
  job.OnStatus = [&](gui::cWorker* sender) {
    std::string text;
    sender->GetStatus(text);
    seen.push_back(text);
  };
  job.MakeReady();
  EXPECT_TRUE(job.Start(false));
  EXPECT_EQ(seen, std::vector<std::string>{"working"});
  // Starts as "x" so that the empty result proves GetTitle overwrites its argument.
  std::string title = "x";
  job.GetTitle(title);
  EXPECT_EQ(title, "");
  EXPECT_FALSE(job.HasProgress());
}

class Delayed : public ::testing::Test {
 protected:
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
};

// The callback moves the clock past several intervals (it "takes long"); the timer still fires once,
// and its field reads nil afterwards.
TEST_F(Delayed, FiresOnceEvenWhenItsCallbackOutlastsTheIntervalAndClearsItsTarget) {
  int calls = 0;
  // Starts as a non-null pointer, so the later null check shows that the callback really received
  // nil.
  void* sender = &calls;
  gui::TDelayed* field = gui::TDelayed::Create(
      10,
      [&](void* s) {
        ++calls;
        sender = s;
        clock_.advance_milliseconds(50);
      },
      &field);
  ASSERT_NE(field, nullptr);
  // One millisecond short of the interval, so nothing may fire yet.
  ws_.advance_milliseconds(9);
  EXPECT_EQ(calls, 0);
  ws_.advance_milliseconds(100);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, nullptr);
  EXPECT_EQ(field, nullptr);
  ws_.advance_milliseconds(100);
  EXPECT_EQ(calls, 1);
}

TEST_F(Delayed, ACallbackThatStoresANewTimerInTheFieldKeepsIt) {
  int calls = 0;
  gui::TDelayed* field = nullptr;
  field = gui::TDelayed::Create(
      10,
      [&](void*) {
        ++calls;
        // Only the first call makes a new timer, so the chain ends at two. Clearing the field
        // after this callback had returned would wipe out the new pointer.
        if (calls == 1)
          field = gui::TDelayed::Create(
              10, [&](void*) { ++calls; }, &field);
      },
      &field);
  ws_.advance_milliseconds(15);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(field, nullptr);
  ws_.advance_milliseconds(10);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(field, nullptr);
}

TEST_F(Delayed, CancelStopsItBeforeItFires) {
  int calls = 0;
  gui::TDelayed* field = gui::TDelayed::Create(
      10, [&](void*) { ++calls; }, &field);
  // Cancel clears the caller's pointer just as firing does, so the timer can't be reached through
  // the field afterwards.
  field->Cancel();
  EXPECT_EQ(field, nullptr);
  ws_.advance_milliseconds(50);
  EXPECT_EQ(calls, 0);
}

TEST(DelayedWithoutWindowSystem, IsNotCreated) {
  int calls = 0;
  // A non-null dummy that is never dereferenced: it lets the test tell a field left alone from one
  // set to nil.
  gui::TDelayed* field = reinterpret_cast<gui::TDelayed*>(&calls);
  EXPECT_EQ(gui::TDelayed::Create(
                10, [&](void*) { ++calls; }, &field),
            nullptr);
  EXPECT_EQ(field, reinterpret_cast<gui::TDelayed*>(&calls));  // left alone
}

}  // namespace
