/*
 * Builds and throws the framework's exceptions, and turns codes into messages and caught C++
 * exceptions into codes. A raise routine joins its texts and throws an exError holding the code,
 * the function that can name it, the caller's address and the time. A handler such as guarded()
 * then asks error_code_of for the number to record, which uses an exError's own code and otherwise
 * sorts the exception by type. Names and texts are looked up separately, on request, through a
 * message function; module functions fall back to the base table for codes outside their range.
 */
#include "framework/pmk_errors.h"

#include "framework/pmk_convert.h"
#include "framework/pmk_localization.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ios>
#include <iterator>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace pmk {

namespace {
struct BaseError {
  int32_t code;
  const char* name;
  const char* text;
};

// #name turns the constant's identifier into a string, so the row for 2 holds the name "errFileNF"
// without it being typed twice. The array is built at compile time in the order of the list, which
// error_message_base needs to be ascending.
#define PMK_ERROR_ROW(code, name, text) {code, #name, text},
constexpr BaseError kBaseErrors[] = {PMK_BASE_ERRORS(PMK_ERROR_ROW)};
#undef PMK_ERROR_ROW

std::string trimmed(std::string_view text) {
  std::string out;
  string_trim(text, out);
  return out;
}

// The total size is reserved first so the three appends need at most one allocation. Texts left at
// their default are empty views and add nothing.
std::string join(std::string_view a, std::string_view b, std::string_view c) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}

// The pointer form of dynamic_cast answers null on a mismatch where the reference form would
// throw. It also accepts classes derived from T, which is why the order of tests in exception_code
// matters.
template <class T>
bool is(const std::exception& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}
}  // namespace

bool cExceptionString::Identify(int32_t id) const { return id == id_cExceptionString || cBase::Identify(id); }

// Copies both texts, so the views need not outlive the call. The object counts as set from here on
// even if both are empty; IsSet tells whether the code was known, not whether there is text.
void cExceptionString::SetTexts(std::string_view name, std::string_view text) {
  mName = name;
  mText = text;
  mSet = 1;
}

// An unknown code still gets an object, never nil, but with empty texts and IsSet() false.
std::unique_ptr<cExceptionString> error_message_base(int32_t code) {
  auto s = std::make_unique<cExceptionString>(code, error_message_base);
  const auto* end = std::end(kBaseErrors);
  const auto* row =
      std::lower_bound(std::begin(kBaseErrors), end, code, [](const BaseError& r, int32_t c) { return r.code < c; });
  // lower_bound stops at the first row not below the code, so equality must still be checked: code
  // 7 has no row and lands on the one for 8, and a code above 298 lands on the end, which must not
  // be read.
  if (row != end && row->code == code) s->SetTexts(row->name, row->text);
  return s;
}

std::unique_ptr<cExceptionString> error_message_from_table(int32_t code, int32_t first, const rErrorText* rows,
                                                           int32_t count, error_message_fn self) {
  // rows holds count consecutive codes starting at first. With first 299 and count 23, code 321
  // uses row 22, while 322 gives 23 and goes to the base function. In that case the answer's
  // MessageFn() is error_message_base, not self.
  if (code < first || code - first >= count) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, self);
  const rErrorText& row = rows[code - first];
  std::string text;
  // The table's text goes through localize_text before it is stored, while the constant's name is
  // stored as it stands.
  localize_text(0, row.text, 0, 0, text);
  s->SetTexts(row.name, text);
  return s;
}

// The trimmed text becomes what() of the base class. mRecord{} zeroes the record first, so the
// fields not assigned below, among them message and handler_address, stay nil; the record itself
// does not carry the text.
exError::exError(int32_t code, error_message_fn message_fn, std::string_view text, const void* raise_address)
    : std::runtime_error(trimmed(text)), mRecord{} {
  mRecord.code = code;
  mRecord.message_fn = message_fn;
  mRecord.raise_address = raise_address;
  date_today(mRecord.date);
  time_now(mRecord.time);
}

// The raise address is the return address into the caller; noinline keeps it the caller's.
#define PMK_CALLER_ADDRESS() __builtin_extract_return_addr(__builtin_return_address(0))

// The address macro has to be expanded directly in each raise routine: inside a helper function,
// return address 0 would point back into the raise routine instead of to the code that called it.
__attribute__((noinline)) void error_raise(int32_t code, std::string_view text1, std::string_view text2,
                                           std::string_view text3) {
  throw exError(code, error_message_base, join(text1, text2, text3), PMK_CALLER_ADDRESS());
}

// Repeats the throw instead of calling error_raise, because the recorded address would then lie in
// this function and not at the failed check.
__attribute__((noinline)) void error_raise_check(int32_t code, std::string_view text1, std::string_view text2,
                                                 std::string_view text3) {
  throw exError(code, error_message_base, join(text1, text2, text3), PMK_CALLER_ADDRESS());
}

__attribute__((noinline)) void error_raise_unit(int32_t code, error_message_fn message_fn, std::string_view text1,
                                                std::string_view text2, std::string_view text3) {
  // A null message function is replaced by the base one, so the record of an exception raised here
  // has a function to call.
  throw exError(code, message_fn != nullptr ? message_fn : error_message_base, join(text1, text2, text3),
                PMK_CALLER_ADDRESS());
}

// Tests run from specific to general, and the first match decides. The stream and filesystem
// failures must come before std::system_error, from which both derive, or they would be reported
// as 270 instead of 258. An exError matches none of the tests and ends at 271, so handlers that
// want its own code go through error_code_of.
int32_t exception_code(const std::exception& e) {
  if (is<std::bad_weak_ptr>(e)) return errEInvalidPointer;
  if (is<std::bad_alloc>(e)) return errNEnoughMem;
  if (is<std::length_error>(e)) return errEHeapException;
  if (is<std::ios_base::failure>(e) || is<std::filesystem::filesystem_error>(e)) return errEInOutError;
  if (is<std::out_of_range>(e)) return errERangeError;
  if (is<std::overflow_error>(e)) return errEIntOverflow;
  if (is<std::domain_error>(e)) return errEInvalidOp;
  if (is<std::range_error>(e)) return errEOverflow;
  if (is<std::underflow_error>(e)) return errEUnderflow;
  if (is<std::bad_cast>(e) || is<std::bad_typeid>(e)) return errEInvalidCast;
  if (is<std::invalid_argument>(e)) return errEConvertError;
  if (is<std::bad_variant_access>(e)) return errEVariantError;
  if (is<std::bad_function_call>(e)) return errEAbstractError;
  if (is<std::system_error>(e)) return errEExternal;
  return errUnknownException;
}

int32_t exception_code(const std::exception_ptr& e) {
  // An empty pointer must be caught here, since rethrowing one is undefined behaviour.
  if (!e) return errUnknownException;
  try {
    // A exception_ptr does not reveal its type, so it is thrown again and caught locally, which
    // gives the other overload a reference to inspect. Thrown objects outside the std::exception
    // family, such as an int, end in the second handler and give the unknown code.
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return exception_code(x);
  } catch (...) {
    return errUnknownException;
  }
}

// Outside a handler current_exception() is an empty pointer, which the overload above answers with
// 271.
int32_t exception_code() { return exception_code(std::current_exception()); }

int32_t error_code_of(const std::exception& e) {
  // exError has to be recognised first, otherwise its code would be lost: one raised with 203
  // would come back from exception_code as 271.
  if (const auto* x = dynamic_cast<const exError*>(&e)) return x->Code();
  return exception_code(e);
}

}  // namespace pmk
