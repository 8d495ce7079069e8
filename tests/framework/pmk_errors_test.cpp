/*
 * Checks how error codes become names and texts, how raising packs them into an exError, and how
 * caught exceptions turn back into codes. A message function maps a code to a cExceptionString
 * that also remembers its message function, so a module can own a range of codes and pass the rest
 * to the base table. The raise functions store that function pointer in the exception's record
 * along with address, date and time. guarded() closes the path: it runs a body, writes the
 * resulting code to the caller's last-error variable and answers a failure value.
 */
#include "framework/pmk_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>
#include <variant>

using namespace pmk;

namespace {
TEST(ErrorMessages, BaseTableNamesCodes) {
  struct Row {
    int32_t code;
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {0, "errNone", "Error Code Zero."},
      {1, "", ""},
      {2, "errFileNF", "File not found."},
      {7, "", ""},
      {103, "errFileNOpen", "File is not open."},
      {203, "errNEnoughMem", "Not enough free memory in the system."},
      {210, "errEAbstractError", "Application tries to call an abstract method."},
      {271, "errUnknownException", "Unknown ErrorCode."},
      {272, "errArrayNullChunk", "Algorithm logic error."},
      {280, "errPostCondition", "Invoked method didn't delivered promissed results."},
      {287, "errPMKCall", "Kelmaris AF function call was unsuccessfull."},
      {294, "errRunTime", "User application failed at some point."},
      {298, "errLast_pmk_base", "[pmk_base] Last Code of the unit for the errXxx constants."},
      {299, "", ""},
      {-1, "", ""},
  };
  for (const Row& r : rows) {
    const auto s = error_message_base(r.code);
    EXPECT_EQ(s->Code(), r.code);
    EXPECT_EQ(s->MessageFn(), &error_message_base);
    EXPECT_EQ(s->Name(), r.name) << r.code;
    EXPECT_EQ(s->Text(), r.text) << r.code;
    // Codes without an entry, such as 1, 299 and -1, still yield a string object that keeps the
    // code; name and text are empty and IsSet() is false.
    EXPECT_EQ(s->IsSet(), *r.name != '\0') << r.code;
  }
}

TEST(ErrorMessages, EveryBaseTextIsOneSentence) {
  for (int32_t code = 0; code <= 298; ++code) {
    const auto s = error_message_base(code);
    if (!s->IsSet()) continue;
    EXPECT_EQ(s->Name().rfind("err", 0), 0u) << code;
    // back() on an empty string is undefined, so an empty text has to end the test first.
    ASSERT_FALSE(s->Text().empty()) << code;
    EXPECT_EQ(s->Text().back(), '.') << code;
  }
}

// Owns 299 and 300 and hands other codes to the base table. A delegated string then carries
// error_message_base as its function, not this one, which the fallback test relies on.
std::unique_ptr<cExceptionString> error_message_module(int32_t code) {
  if (code < 299 || code > 300) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, error_message_module);
  s->SetTexts(code == 299 ? "errModuleFirst" : "errModuleLast", "Module failure.");
  return s;
}

TEST(ErrorMessages, ModuleFunctionFallsBackToTheBaseTable) {
  const auto own = error_message_module(299);
  EXPECT_EQ(own->Name(), "errModuleFirst");
  EXPECT_EQ(own->MessageFn(), &error_message_module);
  // 298 lies just below the module's range and 301 just above it, so both edges of the delegation
  // are tried.
  for (int32_t code : {0, 1, 5, 203, 298, 301}) {
    const auto mine = error_message_module(code);
    const auto base = error_message_base(code);
    EXPECT_EQ(mine->Name(), base->Name()) << code;
    EXPECT_EQ(mine->Text(), base->Text()) << code;
    EXPECT_EQ(mine->IsSet(), base->IsSet()) << code;
    EXPECT_EQ(mine->MessageFn(), base->MessageFn()) << code;
  }
}

// Catches what body raises as exError.
template <class Body>
exError caught(Body body) {
  try {
    body();
  } catch (const exError& e) {
    return e;
  }
  // ADD_FAILURE does not leave the function, and FAIL cannot be used where a value is returned.
  // The dummy exError with code -1 lets the caller go on.
  ADD_FAILURE() << "nothing raised";
  return exError(-1, nullptr, "", nullptr);
}

TEST(Raise, MessageIsTheJoinedTextsWithoutOuterBlanks) {
  struct Row {
    const char* a;
    const char* b;
    const char* c;
    const char* message;
  };
  // The parts are joined first and only then trimmed: " {a}", " b " and " c " give " {a} b  c ",
  // and the inner double blank survives in "{a} b  c".
  const Row rows[] = {
      {"{not IsOpened}", "", "", "{not IsOpened}"},
      {"  {sz>mMaximum}  ", "", "", "{sz>mMaximum}"},
      {" {a}", " b ", " c ", "{a} b  c"},
      {"\t{a}\r\n", "", "", "\t{a}\r\n"},  // only blanks are trimmed, as everywhere in the framework
      {"", "", "", ""},
  };
  for (const Row& r : rows) {
    const exError e = caught([&] { error_raise(errPMKCall, r.a, r.b, r.c); });
    EXPECT_STREQ(e.what(), r.message);
    EXPECT_EQ(e.Code(), errPMKCall);
    // The text travels in what(); the record's own message pointer stays null while the error is
    // in flight.
    EXPECT_EQ(e.Record().message, nullptr);
  }
}

TEST(Raise, RecordCarriesCodeFunctionPlaceAndTime) {
  // Today is read before and after the raises, so that a run across midnight still matches one of
  // the two dates.
  rDate day_before{};
  date_today(day_before);
  const exError plain = caught([] { error_raise(errRunTime); });
  const exError check = caught([] { error_raise_check(errPreCondition, "{fn=NIL}"); });
  const exError unit = caught([] { error_raise_unit(299, error_message_module, "{module}"); });
  const exError unit_nil = caught([] { error_raise_unit(299, nullptr, "{module}"); });
  rDate day_after{};
  date_today(day_after);

  EXPECT_EQ(plain.Code(), errRunTime);
  EXPECT_STREQ(plain.what(), "");
  EXPECT_EQ(check.Code(), errPreCondition);
  EXPECT_STREQ(check.what(), "{fn=NIL}");
  EXPECT_EQ(plain.Record().message_fn, &error_message_base);
  EXPECT_EQ(check.Record().message_fn, &error_message_base);
  EXPECT_EQ(unit.Record().message_fn, &error_message_module);
  // With no message function given, the base function takes its place, so the record has one to
  // call even for 299, a code the base table leaves unset.
  EXPECT_EQ(unit_nil.Record().message_fn, &error_message_base);
  for (const exError* e : {&plain, &check, &unit}) {
    const rExceptionLog& r = e->Record();
    EXPECT_NE(r.raise_address, nullptr);
    EXPECT_EQ(r.handler_address, nullptr);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(r.external, nullptr);
    const bool on_day = (r.date.day == day_before.day && r.date.month == day_before.month &&
                         r.date.year == day_before.year) ||
                        (r.date.day == day_after.day && r.date.month == day_after.month &&
                         r.date.year == day_after.year);
    EXPECT_TRUE(on_day);
    EXPECT_GE(r.date.weekday, 1);
    EXPECT_LE(r.date.weekday, 7);
    EXPECT_LT(r.time.hour, 24);
    EXPECT_LT(r.time.millisecond, 1000);
  }
  // Each raise records the place of its own call.
  EXPECT_NE(plain.Record().raise_address, check.Record().raise_address);
}

TEST(ExceptionCode, MapsCppExceptionsOntoRunTimeCodes) {
  struct Row {
    std::exception_ptr e;
    int32_t code;
    const char* what;
  };
  const std::error_code ec = std::make_error_code(std::errc::io_error);
  // Some of these types derive from others in the table, so the more specific match has to win:
  // ios_base::failure and filesystem_error are system_errors yet give 258, not 270, and
  // overflow_error gives 215 while a plain runtime_error falls to 271. That code also covers a
  // thrown int and a null pointer. exError gives 271 here although it holds 287, since
  // exception_code() does not read its own code.
  const Row rows[] = {
      {std::make_exception_ptr(std::bad_weak_ptr()), 204, "bad_weak_ptr"},
      {std::make_exception_ptr(std::bad_alloc()), 203, "bad_alloc"},
      {std::make_exception_ptr(std::bad_array_new_length()), 203, "bad_array_new_length"},
      {std::make_exception_ptr(std::length_error("x")), 257, "length_error"},
      {std::make_exception_ptr(std::ios_base::failure("x")), 258, "ios_base::failure"},
      {std::make_exception_ptr(std::filesystem::filesystem_error("x", ec)), 258, "filesystem_error"},
      {std::make_exception_ptr(std::out_of_range("x")), 201, "out_of_range"},
      {std::make_exception_ptr(std::overflow_error("x")), 215, "overflow_error"},
      {std::make_exception_ptr(std::domain_error("x")), 207, "domain_error"},
      {std::make_exception_ptr(std::range_error("x")), 205, "range_error"},
      {std::make_exception_ptr(std::underflow_error("x")), 206, "underflow_error"},
      {std::make_exception_ptr(std::bad_cast()), 219, "bad_cast"},
      {std::make_exception_ptr(std::bad_typeid()), 219, "bad_typeid"},
      {std::make_exception_ptr(std::invalid_argument("x")), 263, "invalid_argument"},
      {std::make_exception_ptr(std::bad_variant_access()), 264, "bad_variant_access"},
      {std::make_exception_ptr(std::bad_function_call()), 210, "bad_function_call"},
      {std::make_exception_ptr(std::system_error(ec)), 270, "system_error"},
      {std::make_exception_ptr(std::runtime_error("x")), 271, "runtime_error"},
      {std::make_exception_ptr(std::logic_error("x")), 271, "logic_error"},
      {std::make_exception_ptr(exError(287, error_message_base, "{x}", nullptr)), 271, "exError"},
      {std::make_exception_ptr(42), 271, "not a std::exception"},
      {std::exception_ptr(), 271, "none"},
  };
  for (const Row& r : rows) EXPECT_EQ(exception_code(r.e), r.code) << r.what;
}

TEST(ExceptionCode, ReadsTheExceptionBeingHandled) {
  // Without an argument it looks at the current exception; outside a handler there is none, which
  // gives the same 271 as a null exception_ptr.
  EXPECT_EQ(exception_code(), 271);
  try {
    throw std::bad_alloc();
  } catch (...) {
    EXPECT_EQ(exception_code(), 203);
  }
}

TEST(ExceptionCode, HandlersRecordExErrorsOwnCode) {
  // error_code_of() takes the exError's own 287, where exception_code() would answer 271; for
  // bad_alloc both give 203.
  EXPECT_EQ(error_code_of(exError(287, error_message_base, "", nullptr)), 287);
  EXPECT_EQ(error_code_of(std::bad_alloc()), 203);
}

TEST(Guarded, RecordsTheCodeAndAnswersTheFailureValue) {
  struct Row {
    std::function<void()> body;
    bool ok;
    int32_t code;
    const char* what;
  };
  const Row rows[] = {
      {[] {}, true, 0, "success clears the last error"},
      {[] { error_raise(errArrayNullChunk, "{x}"); }, false, 272, "exError"},
      {[] { error_raise_check(errPreCondition, "{n<0}"); }, false, 279, "check"},
      {[] { throw std::bad_alloc(); }, false, 203, "out of memory from below"},
      {[] { throw std::out_of_range("x"); }, false, 201, "range error from below"},
  };
  for (const Row& r : rows) {
    // No row expects 55, so the success row proves that guarded() writes 0 rather than leaving the
    // variable alone.
    int32_t last_error = 55;
    EXPECT_EQ(guarded(last_error, r.body), r.ok) << r.what;
    EXPECT_EQ(last_error, r.code) << r.what;
    last_error = 55;
    // This overload returns the body's own result on success and the given failure value
    // otherwise, 7 or -1 here. The code it records must match that of the bool form.
    EXPECT_EQ(guarded(last_error, -1, [&] {
                r.body();
                return 7;
              }),
              r.ok ? 7 : -1)
        << r.what;
    EXPECT_EQ(last_error, r.code) << r.what;
  }
}

TEST(Guarded, LetsForeignExceptionsPass) {
  int32_t last_error = 0;
  // 42 is no std::exception, so guarded() does not turn it into a code and the caller has to catch
  // it.
  EXPECT_THROW(guarded(last_error, [] { throw 42; }), int);
}
}  // namespace
