// The framework's error convention: exError with a code and a phase text, the raise routines, the
// message functions that name codes, the mapping of C++ exceptions onto codes, and guarded(), the one
// idiom every fallible framework operation follows. Every framework module and its callers use it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/pmk_datetime.h"
#include "framework/pmk_error_codes.h"
#include "framework/pmk_object.h"

namespace pmk {

class cExceptionString;

// A module's message function: names a code and gives its text. Each module that defines codes has
// one; for codes outside its own range it answers what error_message_base answers.
//   std::unique_ptr<cExceptionString> error_message_png(int32_t code) {
//     if (code < 299 || code > 321) return error_message_base(code);
//     auto s = std::make_unique<cExceptionString>(code, error_message_png);
//     ... s->SetTexts("errPNGSignature", "...") ...
//     return s;
//   }
using error_message_fn = std::unique_ptr<cExceptionString> (*)(int32_t code);

// The answer of a message function: the code, the function that answered, the code's constant name
// and its message; IsSet() is false for a code the function does not know.
class cExceptionString : public cBase {
 public:
  cExceptionString(int32_t code, error_message_fn message_fn) : mCode(code), mMessageFn(message_fn) {}
  bool Identify(int32_t id) const override;

  void SetTexts(std::string_view name, std::string_view text);
  int32_t Code() const { return mCode; }
  error_message_fn MessageFn() const { return mMessageFn; }
  const std::string& Name() const { return mName; }
  const std::string& Text() const { return mText; }
  bool IsSet() const { return mSet != 0; }

 private:
  int32_t mCode;
  error_message_fn mMessageFn;
  std::string mName;
  std::string mText;
  uint8_t mSet = 0;
};

// The message function of the base table, codes 0..298.
std::unique_ptr<cExceptionString> error_message_base(int32_t code);

// One logged error. Kept as plain bytes inside an exception log, so the message is a zero-terminated
// block from mem_alloc owned by the log entry (nil when empty).
struct rExceptionLog {
  int32_t code;
  error_message_fn message_fn;
  const void* raise_address;    // where the error was raised
  const void* handler_address;  // where it was logged
  rDate date;
  rTime time;
  char* message;
  uint8_t flag;          // always 0
  const void* external;  // the operating system's own record; there is none on this platform
};

// The framework's exception: a code, the message function that names it, the phase text as message
// (without leading or trailing blanks), where it was raised and when.
class exError : public std::runtime_error {
 public:
  exError(int32_t code, error_message_fn message_fn, std::string_view text, const void* raise_address);
  int32_t Code() const { return mRecord.code; }
  const rExceptionLog& Record() const { return mRecord; }

 private:
  rExceptionLog mRecord;
};

// Raise exError with the three texts joined (by convention the first is the phase text, such as
// "{mem_alloc}" or "{not IsOpened}"). error_raise uses the base message function; error_raise_check is
// the same for violated arguments and preconditions; error_raise_unit takes a module's own message
// function for codes from 299 up. error_raise(errRunTime) abandons an operation whose sub-step already
// recorded its own error.
[[noreturn]] void error_raise(int32_t code, std::string_view text1 = {}, std::string_view text2 = {},
                              std::string_view text3 = {});
[[noreturn]] void error_raise_check(int32_t code, std::string_view text1 = {}, std::string_view text2 = {},
                                    std::string_view text3 = {});
[[noreturn]] void error_raise_unit(int32_t code, error_message_fn message_fn, std::string_view text1 = {},
                                   std::string_view text2 = {}, std::string_view text3 = {});

// The code of a C++ exception, first match wins (kinds C++ does not raise, such as division by zero
// or access violations, never come up):
//   std::bad_weak_ptr 204, std::bad_alloc 203, std::length_error 257, std::ios_base::failure and
//   std::filesystem::filesystem_error 258, std::out_of_range 201, std::overflow_error 215,
//   std::domain_error 207, std::range_error 205, std::underflow_error 206, std::bad_cast and
//   std::bad_typeid 219, std::invalid_argument 263, std::bad_variant_access 264,
//   std::bad_function_call 210, other std::system_error 270, anything else (exError too) 271.
// Without an argument it reads the exception being handled; with none being handled it answers 271.
int32_t exception_code(const std::exception& e);
int32_t exception_code(const std::exception_ptr& e);
int32_t exception_code();

// The code a handler records: exError's own code, else exception_code.
int32_t error_code_of(const std::exception& e);

// The one way a fallible framework operation fails:
//   1. its result starts as the failure value;
//   2. every failed check raises exError with a code and a phase text naming the check;
//   3. guarded() catches that (or any std::exception from below, such as std::bad_alloc -> 203),
//      records it where the object keeps its errors, and hands back the failure value.
// Objects that keep a last-error code pass that field; it is 0 while the body runs without error.
// cException objects pass themselves and get an exception-log record instead (pmk_exception.h).
//
//   bool cThing::Grow(int64_t n) {
//     return guarded(mLastError, [&] {
//       if (n < 0) error_raise_check(errPreCondition, "{n<0}");
//       if (!mem_alloc(mBlock, n)) error_raise(errNEnoughMem, "{mem_alloc}");
//     });
//   }
//   void* cThing::Find(int k) { return guarded(mLastError, (void*)nullptr, [&] { ...; return entry; }); }
//
// Exceptions outside the std::exception family pass through untouched.
template <class Body>
bool guarded(int32_t& last_error, Body&& body) {
  last_error = errNone;
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    last_error = error_code_of(e);
    return false;
  }
}

template <class R, class Body>
R guarded(int32_t& last_error, R failure, Body&& body) {
  last_error = errNone;
  try {
    return body();
  } catch (const std::exception& e) {
    last_error = error_code_of(e);
    return failure;
  }
}

// The same idiom where there is no error field to record in (free functions, Clone of an object
// whose own error field belongs to the original): the answer itself, nil, false or 0, tells the caller
// that the body raised.
template <class R, class Body>
R guarded_answer(R failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace pmk
