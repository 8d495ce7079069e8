// The framework's text routines: zero-terminated texts, trimming and the key form of names, quoting,
// numbers, Booleans, dates and times to and from text as the settings store and the design reader
// write them, and the pass-through translation hook of captions and messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pmk {

struct rDate;
struct rTime;

// The framework's upper-case table: a to z map to A to Z, every other byte (0 and those above 127
// included) maps to itself.
constexpr std::uint8_t char_upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? std::uint8_t(c - 32) : c; }

// Conversion flags (one word, bits combined).
constexpr std::uint16_t cnConvGroup = 2;       // group the whole part's digits in threes
constexpr std::uint16_t cnConvZeroPad = 4;     // pad the whole part with "0" to the width
constexpr std::uint16_t cnConvDotGroup = 8;    // "." groups (and "," separates decimals)
constexpr std::uint16_t cnConvAutoDecimals = 0x80;  // float_to_text picks the decimals (at most 4)
constexpr std::uint16_t cnConvClampRange = 0x400;   // text_to_float clamps to kinds 11 and 12

// Boolean text styles of bool_to_text; any other style writes "true" / "false".
constexpr int cnBoolYesNo = 8;
constexpr int cnBoolOnOff = 9;

// Zero-terminated texts. The lengths count units before the terminator; 0 for nil.
std::size_t pchar_length(const char* text);
std::size_t pwidechar_length(const char16_t* text);
std::size_t pucs4_length(const char32_t* text);
// A copy in a block of mem_alloc that the caller frees with mem_free; nil for nil or without memory.
char* pchar_duplicate(const char* text);
// nil stores nil and answers true; otherwise stores pchar_duplicate and answers whether it worked.
bool pchar_duplicate_to(const char* text, char*& out);
void pchar_to_string(const char* text, std::string& out);
// True when the first unit is the terminator; nil counts as empty.
bool pchar_is_empty(const char* text);
// Without trailing blanks, mapped through the upper-case table; leading blanks stay.
void pchar_upper_trim(const char* text, std::string& out);

// Strings. Each may be called with out aliasing the text.
void string_fill(char character, std::int32_t count, std::string& out);
void string_trim_right(std::string_view text, std::string& out);  // trailing blanks and zero chars
void string_trim(std::string_view text, std::string& out);        // leading and trailing blanks
void string_remove_char(std::string_view text, char character, std::string& out);
void string_upper(std::string_view text, std::string& out);
// The key form under which names are compared: trailing blanks and zeros off, then upper case.
void string_upper_trim(std::string_view text, std::string& out);
void string_double_quotes(std::string_view text, std::string& out);
void path_add_backslash(std::string_view path, std::string& out);
// From the last "." to the end, the dot included; empty without a dot.
void string_extension(std::string_view text, std::string& out);
// "||" becomes the paragraph mark "~(p)", a single "|" the line-break mark "~)".
void markup_from_bars(std::string_view text, std::string& out);
// A separator between every group of three digits from the right: "." with dot set, else ",".
void string_thousands(std::string_view digits, bool dot, std::string& out);

// Numbers to text.
void int_to_text(std::uint16_t flags, std::int32_t width, std::string& out, std::int64_t value);
// Plain fixed point rounds half away from zero (0.125 with two decimals gives 0.13). A value that
// is not a finite number gives the empty text.
void float_to_text(std::int32_t decimals, std::uint16_t flags, std::int32_t width, double value,
                   std::string& out);
void bool_to_text(std::uint8_t value, int style, std::string& out);
std::uint8_t bool_normalize(std::uint8_t value);
void date_to_text(const rDate& date, std::string& out);  // dd.mm.yyyy
void time_to_text(const rTime& time, std::string& out);  // hh:mm:ss

// Text to numbers; unreadable input answers 0 (kinds and modes as int_type_convert).
std::int64_t text_to_int(std::string_view text, int kind, int mode);
std::int64_t hex_to_int(std::string_view text, int kind, int mode);
double text_to_float(std::string_view text, int kind, std::uint16_t flags);
bool text_to_bool(std::string_view text);
// A part that does not fit its field (day or month above 255, year above 65535, or an hour, minute
// or second above 65535) leaves the whole record zero, like any other unreadable text.
void text_to_date(std::string_view text, rDate& date);
void text_to_time(std::string_view text, rTime& time);
double power(double base, double exponent);

// The translation hook's pass-through entry points: out := text.
void localize_caption(std::string_view text, std::int32_t identifier, std::string& out);
void localize_message(std::string_view text, std::int32_t identifier, std::string& out);

}  // namespace pmk
