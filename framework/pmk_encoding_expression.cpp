/*
 * Evaluates a character expression into a full string, in one pass over its code points. The
 * parser is a state machine: characters of quoted text go straight into the result, while a
 * number, a name or a lone tilde is held back until its end is known. Syntax errors are raised
 * inside the parser, and the entry point at the end turns them into a single return code, leaving
 * in the result what was produced before.
 */
#include "framework/pmk_encoding_expression.h"

#include <string>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding_errors.h"

namespace pmk {

namespace {
enum class Item : uint8_t { start, tilde, quoted, quote_end, hex, dec, separator, join, name, name_end };

constexpr int32_t kNoBreakSpace = 160;

bool is_blank(int32_t c) { return c >= 0 && c <= 32; }
bool is_letter(int32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int32_t c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Adds one character at the end. Positions are 1-based, so the new length is also the index of the
// new character, and the blank used as filler is overwritten at once. A negative value is refused
// before the text grows.
void produce(tFullString& result, int32_t value) {
  const int32_t n = fullstring_length(result) + 1;
  if (value < 0 || !fullstring_setlength(result, n, 32) || !fullstring_set(result, n, value))
    error_raise(errSubFnCall, "{append}");
}

// A number ends at the next item or separator. It must have a digit: "$" alone would otherwise put
// the code point 0 into the text, which ends it for every reader of zero-terminated texts.
void produce_number(tFullString& result, Item kind, const std::string& digits) {
  if (digits.empty()) error_raise(errNotExpected, "{Bad Syntax}");
  const int64_t v = kind == Item::hex ? hex_to_int(digits, 1, 0) : text_to_int(digits, 1, 0);
  produce(result, static_cast<int32_t>(v));
}

// What a character does where an item may begin after a separator; false when it cannot.
bool separator_step(int32_t c, Item& state, std::string& digits) {
  // The state stays as it was when false is returned, so the caller decides what else the
  // character may mean. Clearing the digits keeps an earlier number from running into the next
  // one.
  switch (c) {
    case '"':
      state = Item::quoted;
      return true;
    case '$':
      state = Item::hex;
      digits.clear();
      return true;
    case '%':
      state = Item::dec;
      digits.clear();
      return true;
    default:
      return false;
  }
}

bool name_is_nbsp(const std::string& name) {
  if (name.size() != 4) return false;
  std::string upper;
  string_upper(name, upper);
  return upper == "NBSP";
}

// Items may also follow each other without a "+". The expression "a"$42 yields aB: the $ after the
// closing quote starts a number, and the end of the text completes it as 66.
void parse(const int32_t* expression, tFullString& result) {
  const int32_t length = fullstring_length(expression);
  Item state = Item::start;
  std::string digits;  // of the number being read
  std::string name;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t c = expression[i];
    switch (state) {
      case Item::start:
        if (is_blank(c)) break;
        if (separator_step(c, state, digits)) break;
        if (is_letter(c) || c == '_') {
          name.assign(1, static_cast<char>(c));
          state = Item::name;
        } else if (c == '~') {
          state = Item::tilde;
        } else {
          error_raise(errNotExpected, "{Not Implemented}");
        }
        break;
      case Item::tilde:
        if (!is_blank(c)) error_raise(errNotExpected, "{Bad Syntax}");
        break;
      case Item::quoted:
        if (c == '"')
          state = Item::quote_end;
        else
          produce(result, c);
        break;
      // A quote inside quoted text may close it or be the first half of a doubled one; the next
      // character decides. So "a""b" gives a"b, while "a" "b" gives ab.
      case Item::quote_end:
        if (c == '"') {
          produce(result, '"');
          state = Item::quoted;
        } else if (is_blank(c)) {
          state = Item::separator;
        } else if (c == '+') {
          state = Item::join;
        } else if (!separator_step(c, state, digits)) {
          error_raise(errNotExpected, "{Bad Syntax}");
        }
        break;
      case Item::hex:
      case Item::dec: {
        const bool hex = state == Item::hex;
        if (hex ? is_hex_digit(c) : is_digit(c)) {
          // Tested before the digit is added, so a ninth hexadecimal digit raises. Leading zeros
          // count as digits: $000000041 is refused.
          if (hex && digits.size() == 8) error_raise(errNotExpected, "{hex.width>8}");
          if (!hex && digits.size() == 10) error_raise(errNotExpected, "{dec.width>10}");
          digits += static_cast<char>(c);
        } else if (is_blank(c) || c == '"' || c == '$' || c == '%' || c == '+') {
          // The number must be stored first, as separator_step below clears the digits when
          // another number follows directly, as in $41$42.
          produce_number(result, state, digits);
          if (is_blank(c))
            state = Item::separator;
          else if (c == '+')
            state = Item::join;
          else
            separator_step(c, state, digits);
        } else {
          error_raise(errNotExpected, "{Bad Syntax}");
        }
        break;
      }
      case Item::separator:
        if (is_blank(c)) break;
        if (c == '+')
          state = Item::join;
        else if (!separator_step(c, state, digits))
          error_raise(errNotExpected, "{Bad Syntax}");
        break;
      case Item::join:
        if (is_blank(c)) break;
        if (!separator_step(c, state, digits)) error_raise(errNotExpected, "{Bad Syntax}");
        break;
      case Item::name:
        if (is_letter(c) || is_digit(c) || c == '_')
          name += static_cast<char>(c);
        else if (is_blank(c))
          state = Item::name_end;
        else if (c == '<' || c == '@')
          error_raise(errNotExpected, "{Not Implemented}");
        else
          error_raise(errNotExpected, "{Bad Syntax}");
        break;
      case Item::name_end:
        if (is_blank(c)) break;
        error_raise(errNotExpected, c == '<' ? "{Not Implemented}" : "{Bad Syntax}");
    }
  }
  // Completes what was held back when the text ended. A blank expression stays in the start state
  // and yields no characters, without an error.
  switch (state) {
    case Item::tilde:
      produce(result, '~');
      break;
    case Item::hex:
    case Item::dec:
      produce_number(result, state, digits);
      break;
    case Item::name:
    case Item::name_end:
      if (!name_is_nbsp(name)) error_raise(errNotExpected, "{Unknown Id}");
      produce(result, kNoBreakSpace);
      break;
    default:
      break;
  }
}
}  // namespace

int32_t rnmk_insertable_parse(const int32_t* expression, tFullString& result) {
  if (result == nullptr) {
    result = fullstring_create(30);
    if (result == nullptr) return errEncoding_InsertableParse;
  } else if (!fullstring_setlength(result, 0, 32)) {
    return errEncoding_InsertableParse;
  }
  // Checked only after the result has been created or emptied, so a null expression leaves an
  // empty text and not the characters of an earlier call.
  if (expression == nullptr) return errEncoding_InsertableParse;
  // The parser raises framework codes only; every one of them is a parse that did not finish.
  return encoding_guarded(errEncoding_InsertableParse, [&] {
    parse(expression, result);
    return fullstring_length(result);
  });
}

}  // namespace pmk
