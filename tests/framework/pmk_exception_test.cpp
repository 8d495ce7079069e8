/*
 * Checks how a cException object gathers failures in its exception log. The object's methods run
 * their work in guarded(this, ...), which catches an error, appends a record to the log and
 * answers a failure value; the log itself appears with the first error. The tests then follow the
 * records: their order and fields, what happens when one cannot be stored, and who owns the
 * message texts after Clone. The last group covers log_warning, guarded_reraise and
 * guarded_dropped, which also log the failure but differ in what the caller sees afterwards.
 */
#include "framework/pmk_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

using namespace pmk;

namespace {
// A framework object with an exception log, as streams are.
class cDevice : public cException {
 public:
  bool Open() {
    return guarded(this, [&] { error_raise(errPMKCall, "{not IsOpened}"); });
  }
  // The body only throws, so its return type has to be spelled out; it would otherwise be deduced
  // as void and not match the int64_t failure value -1.
  int64_t Size() {
    return guarded(this, int64_t{-1}, [&]() -> int64_t { throw std::bad_alloc(); });
  }
  bool Run(const std::function<void()>& body) { return guarded(this, body); }
};

bool same_day(const rDate& a, const rDate& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year;
}

TEST(ExceptionLog, NilUntilTheFirstError) {
  cDevice device;
  EXPECT_EQ(device.ExceptionLog(), nullptr);
  // A successful call must not create the log, so a caller has to expect a null ExceptionLog() on
  // an object that has not failed.
  EXPECT_TRUE(device.Run([] {}));
  EXPECT_EQ(device.ExceptionLog(), nullptr);
}

TEST(ExceptionLog, RaisedErrorLeavesOneRecord) {
  cDevice device;
  rDate before{};
  date_today(before);
  EXPECT_FALSE(device.Open());
  rDate after{};
  date_today(after);

  ASSERT_NE(device.ExceptionLog(), nullptr);
  ASSERT_EQ(device.ExceptionLog()->Count(), 1u);
  // Records are numbered from 1, so Record(1) is the oldest and Record(Count()) the newest.
  const rExceptionLog* r = device.ExceptionLog()->Record(1);
  EXPECT_EQ(r->code, 287);
  ASSERT_NE(r->message, nullptr);
  EXPECT_STREQ(r->message, "{not IsOpened}");
  EXPECT_EQ(r->message_fn, &error_message_base);
  EXPECT_TRUE(same_day(r->date, before) || same_day(r->date, after));
  EXPECT_NE(r->raise_address, nullptr);
  EXPECT_NE(r->handler_address, nullptr);
  EXPECT_NE(r->raise_address, r->handler_address);
  EXPECT_EQ(r->flag, 0);
  EXPECT_EQ(r->external, nullptr);
}

TEST(ExceptionLog, GrowsByOneRecordPerErrorOldestFirst) {
  cDevice device;
  EXPECT_FALSE(device.Open());
  EXPECT_EQ(device.Size(), -1);
  EXPECT_FALSE(device.Run([] { error_raise(errInvariant, "{offs<0}"); }));
  const cExceptionLog* log = device.ExceptionLog();
  ASSERT_EQ(log->Count(), 3u);
  EXPECT_EQ(log->Record(1)->code, 287);
  EXPECT_EQ(log->Record(2)->code, 203);
  EXPECT_EQ(log->Record(3)->code, 281);
  EXPECT_STREQ(log->LastRecord()->message, "{offs<0}");
}

TEST(ExceptionLog, RunTimeExceptionsAreLoggedWithTheirCode) {
  struct Row {
    std::function<void()> body;
    int32_t code;
    const char* what;
  };
  const Row rows[] = {
      {[] { throw std::bad_alloc(); }, 203, "out of memory"},
      {[] { throw std::bad_weak_ptr(); }, 204, "invalid pointer"},
      {[] { throw std::length_error("too long"); }, 257, "other heap error"},
      {[] { throw std::out_of_range("index"); }, 201, "range check"},
  };
  for (const Row& row : rows) {
    cDevice device;
    EXPECT_FALSE(device.Run(row.body)) << row.what;
    ASSERT_NE(device.ExceptionLog(), nullptr) << row.what;
    const rExceptionLog* r = device.ExceptionLog()->Record(1);
    EXPECT_EQ(r->code, row.code) << row.what;
    EXPECT_EQ(r->message_fn, &error_message_base) << row.what;
    // A standard library exception leaves no text in the record: even the "too long" of
    // length_error is not copied, and the code alone tells the cause.
    EXPECT_EQ(r->message, nullptr) << row.what;
    EXPECT_NE(r->handler_address, nullptr) << row.what;
  }
}

TEST(ExceptionLog, OnlyExceptionObjectsAndLogsReceiveRecords) {
  const exError e(281, error_message_base, "{x}", nullptr);
  cArray array(8);
  array.Append(1);
  // A plain cArray is neither an exception object nor a log, so the record is silently skipped:
  // the count stays at 1 and no error is set.
  exception_log(&e, &array);
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array.LastError(), 0);

  cExceptionLog log;
  exception_log(&e, &log);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Record(1)->code, 281);

  cDevice device;
  // Null for either argument is ignored, and no empty log is created on the device.
  exception_log(nullptr, &device);
  exception_log(&e, nullptr);
  EXPECT_EQ(device.ExceptionLog(), nullptr);
}

TEST(ExceptionLog, RecordTakesTheGivenHandlerAddress) {
  cExceptionLog log;
  const exError e(279, error_message_base, "{a}", nullptr);
  int marker = 0;
  // A given address is stored as it is; the call without one fills in a non-null address by
  // itself.
  exception_log_record(&e, &log, &marker);
  exception_log_record(&e, &log);
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_EQ(log.Record(1)->handler_address, &marker);
  EXPECT_NE(log.Record(2)->handler_address, nullptr);
  EXPECT_NE(log.Record(2)->handler_address, &marker);
}

TEST(ExceptionLog, FailedAppendDropsTheRecord) {
  cExceptionLog log;
  const exError e(279, error_message_base, "{a}", nullptr);
  mem_alloc_fault(1, 100);  // the message copy succeeds, the log's storage does not
  exception_log_record(&e, &log);
  // The fault setting outlives the call, so it is cleared here before other code allocates.
  mem_alloc_fault(0, 0);
  EXPECT_EQ(log.Count(), 0u);
  // The failure to log does not escape as an exception; it shows in the log's own LastError(),
  // here the out-of-memory code 203.
  EXPECT_EQ(log.LastError(), 203);
}

TEST(ExceptionLog, CloneCopiesMessagesItOwns) {
  cDevice device;
  device.Open();
  device.Run([] { error_raise(errInvariant, "{second}"); });
  const cExceptionLog* log = device.ExceptionLog();

  // Clone() without an argument answers a new object that the caller must delete, and it is not
  // const, hence the const_cast.
  std::unique_ptr<cArray> copy(const_cast<cExceptionLog*>(log)->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Identify(id_cExceptionLog));
  auto* copied = static_cast<cExceptionLog*>(copy.get());
  ASSERT_EQ(copied->Count(), 2u);
  for (uint32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(copied->Record(i)->code, log->Record(i)->code);
    EXPECT_STREQ(copied->Record(i)->message, log->Record(i)->message);
    EXPECT_NE(copied->Record(i)->message, log->Record(i)->message);
  }

  cExceptionLog target;
  // The three records put in first must be gone afterwards: the target ends with the 2 of the
  // source, not 5. Clone returns the target itself here, so the result must not be deleted as a
  // new object.
  target.Append(3);
  ASSERT_EQ(const_cast<cExceptionLog*>(log)->Clone(&target), &target);
  EXPECT_EQ(target.Count(), 2u);
  EXPECT_STREQ(target.Record(2)->message, "{second}");
  // Each owner frees its own texts when it goes; the sanitizer reports a double free otherwise.
}
}  // namespace

// The three ways to meet a failure besides guarded(): each leaves its record in the log, and only the
// re-raise lets an error through, under the caller's code.
TEST(ExceptionLogHelpers, WarningIsLoggedAndTheCallerGoesOn) {
  cDevice device;
  bool went_on = false;
  log_warning(&device, [] { error_raise(errPMKCall, "[warning]"); });
  went_on = true;
  EXPECT_TRUE(went_on);
  ASSERT_NE(device.ExceptionLog(), nullptr);
  ASSERT_EQ(device.ExceptionLog()->Count(), 1u);
  EXPECT_STREQ(device.ExceptionLog()->Record(1)->message, "[warning]");
}

TEST(ExceptionLogHelpers, ReraiseLogsTheCauseThenRaisesTheCallersCode) {
  cDevice device;
  try {
    // The first lambda is the work, the second raises the error the caller is to see. The log gets
    // the cause, 203 from bad_alloc, and not the second error, so the count stays at 1.
    guarded_reraise(
        &device, [] { throw std::bad_alloc(); }, [] { error_raise(errPMKCall, "{BuildBitmap}"); });
    FAIL() << "guarded_reraise let the failure pass";
  } catch (const exError& e) {
    EXPECT_EQ(e.Code(), errPMKCall);
  }
  ASSERT_NE(device.ExceptionLog(), nullptr);
  ASSERT_EQ(device.ExceptionLog()->Count(), 1u);
  EXPECT_EQ(device.ExceptionLog()->Record(1)->code, errNEnoughMem);

  int raised = 0;
  guarded_reraise(
      &device, [] {}, [&] { ++raised; });
  EXPECT_EQ(raised, 0) << "a body that completes raises nothing";
}

TEST(ExceptionLogHelpers, DroppedFailureIsLoggedAndCounted) {
  cDevice device;
  // The counter belongs to no device and may already hold failures from other tests, so only the
  // growth since this snapshot is compared.
  const rDroppedFailures before = dropped_failures();
  EXPECT_TRUE(guarded_dropped(&device, [] {}));
  EXPECT_EQ(dropped_failures().count, before.count);
  EXPECT_FALSE(guarded_dropped(&device, [] { throw std::bad_alloc(); }));
  EXPECT_EQ(dropped_failures().count, before.count + 1);
  EXPECT_EQ(dropped_failures().last_code, errNEnoughMem);
  ASSERT_NE(device.ExceptionLog(), nullptr);
  EXPECT_EQ(device.ExceptionLog()->Count(), 1u);
  // An object without a log still counts what was dropped.
  EXPECT_FALSE(guarded_dropped(nullptr, [] { error_raise(errPMKCall, "{x}"); }));
  EXPECT_EQ(dropped_failures().count, before.count + 2);
}
