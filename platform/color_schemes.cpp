/*
 * Reads, writes and applies the colour schemes of the dialogs. The reader checks the size and
 * encoding of the whole text first, then takes it line by line into one scheme and stops at the
 * first error; the writer turns a scheme back into such lines. Both walk the same settings table,
 * so a row added there reaches the two together, while the CSS builder names its colours itself
 * and needs its own change. White doubles as the mark for an unset colour throughout.
 */
#include "platform/color_schemes.h"

#include <array>
#include <cstdio>

namespace platform {

namespace {

// Folds only A to Z, so the bytes of non-ASCII letters must match exactly and the result does not
// depend on the locale.
bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Stripping '\r' as well lets files with CRLF line ends parse, since the reader splits at '\n'
// alone. The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Takes the count n of continuation bytes from the lead byte and checks that each has the form
// 10xxxxxx. A NUL byte is refused although UTF-8 allows it.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    std::size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if ((c & 0xF0) == 0xE0)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else if (c >= 0x80)
      return false;
    // Must come before the loop below, which would otherwise read past the end: with a two-byte
    // lead as the last byte, n is 1 and one byte remains, so the text is refused.
    if (n >= s.size() - i) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Writes out only on success. "#FFFFFF" gives the same value as "white", so both spellings mean an
// unset colour.
bool parse_colour(std::string_view word, std::uint32_t& out) {
  if (same_without_case(word, "white")) {
    out = unset_colour;
    return true;
  }
  if (word.size() != 7 || word[0] != '#') return false;
  std::uint32_t v = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = word[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  out = v;
  return true;
}

// The mask keeps the number to six digits, so '#', the digits and the closing NUL exactly fill the
// eight bytes.
std::string colour_text(std::uint32_t c) {
  if (c == unset_colour) return "white";
  std::array<char, 8> b{};
  std::snprintf(b.data(), b.size(), "#%06X", c & 0xFFFFFF);
  return b.data();
}

// One row of the table: the key, how many colours the reader demands, and the scheme members that
// take them. A row with one colour has a null second member, which both reader and writer test
// before using it, so the count and the members must agree.
struct setting {
  const char* key;
  int colours;
  std::uint32_t color_scheme::*first;
  std::uint32_t color_scheme::*second;
};
// The settings of a scheme file, written once for the reader and the writer.
constexpr std::array<setting, 5> settings = {{
    {"button", 2, &color_scheme::button_1, &color_scheme::button_2},
    {"menubar", 1, &color_scheme::menubar_1, nullptr},
    {"window", 2, &color_scheme::window_1, &color_scheme::window_2},
    {"title", 2, &color_scheme::title_1, &color_scheme::title_2},
    {"text", 1, &color_scheme::text, nullptr},
}};

}  // namespace

const std::vector<color_scheme>& builtin_color_schemes() {
  // Authored here: a blue office look (the default), a silver one, a dark one, a warm one, and one
  // that leaves every colour unset so that the program's own fallbacks apply.
  static const std::vector<color_scheme> schemes = {
      {"Office 2007 Blue", 0xFCFDFE, 0xD3DAED, 0xE4ECF7, 0xF6F9FD, 0xDCE6F4, 0xE3EDFA, 0xC4D6EF, 0x15428B},
      {"Office 2007 Silver", 0xFDFDFD, 0xD9DCE1, 0xEEEFF1, 0xF8F8F9, 0xE3E5E9, 0xF1F2F4, 0xCDD1D7, 0x2C2C2C},
      {"Harbour Night", 0x4A5568, 0x2D3748, 0x1A202C, 0x2D3748, 0x1A202C, 0x2B4C7E, 0x1C355E, 0xE2E8F0},
      {"Amber Desk", 0xFFF8E7, 0xF0D9A8, 0xFBEFD5, 0xFFFBF2, 0xF5E6C8, 0xE8B960, 0xC98F2E, 0x3B2A10},
      {"Default", unset_colour, unset_colour, unset_colour, unset_colour, unset_colour, unset_colour,
       unset_colour, 0x000000},
  };
  return schemes;
}

// The pointer leads into the static built-in list, so it stays valid after the call and the caller
// must not free it.
const color_scheme* find_color_scheme(std::string_view name) {
  for (const color_scheme& s : builtin_color_schemes())
    if (same_without_case(s.name, trim(name))) return &s;
  return nullptr;
}

const char* scheme_error_text(scheme_error e) {
  switch (e) {
#define PLATFORM_SCHEME_TEXT(code, text) \
  case scheme_error::code:               \
    return text;
    PLATFORM_SCHEME_ERRORS(PLATFORM_SCHEME_TEXT)
#undef PLATFORM_SCHEME_TEXT
  }
  // Reached only by a value outside the enumeration, since the macro list makes a case for each
  // code.
  return "?";
}

scheme_read parse_color_scheme(std::string_view file_text) {
  scheme_read r;
  auto fail = [&r](scheme_error e, int line) {
    r.error = e;
    r.line = line;
    r.scheme = {};
    return r;
  };
  if (file_text.size() > 64 * 1024) return fail(scheme_error::too_large, 0);
  if (!valid_utf8(file_text)) return fail(scheme_error::not_text, 0);
  // A leading byte-order mark is what some editors write; it is no part of the first line.
  if (file_text.substr(0, 3) == "\xEF\xBB\xBF") file_text.remove_prefix(3);
  unsigned seen = 0;  // bit per setting, bit 31 for the name
  int line_number = 0;
  while (!file_text.empty()) {
    ++line_number;
    const std::size_t end = file_text.find('\n');
    // With no '\n' left, end is npos and substr takes the whole remainder, so a last line without
    // a line end is read too.
    std::string_view line = trim(file_text.substr(0, end));
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first '=', so a name may itself contain one: "name = A=B" gives "A=B".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(scheme_error::no_equals, line_number);
    const std::string_view key = trim(line.substr(0, eq));
    std::string_view rest = trim(line.substr(eq + 1));
    if (same_without_case(key, "name")) {
      if (seen & (1u << 31)) return fail(scheme_error::duplicate_key, line_number);
      seen |= 1u << 31;
      r.scheme.name = std::string(rest);
      continue;
    }
    // The table's size serves as "not found". A row's index is also its bit in seen, so the table
    // must stay shorter than 31 rows to keep clear of the name's bit.
    std::size_t index = settings.size();
    for (std::size_t i = 0; i < settings.size(); ++i)
      if (same_without_case(key, settings[i].key)) index = i;
    if (index == settings.size()) return fail(scheme_error::unknown_key, line_number);
    if (seen & (1u << index)) return fail(scheme_error::duplicate_key, line_number);
    seen |= 1u << index;
    std::array<std::uint32_t, 2> colours{};
    int count = 0;
    while (!rest.empty()) {
      const std::size_t space = rest.find_first_of(" \t");
      const std::string_view word = rest.substr(0, space);
      rest = trim(rest.substr(space == std::string_view::npos ? rest.size() : space));
      // Tested before the word is parsed, because count indexes the two-element array: a third
      // word after "button =" ends here, whatever it says.
      if (count == settings[index].colours) return fail(scheme_error::colour_count, line_number);
      if (!parse_colour(word, colours[static_cast<std::size_t>(count)]))
        return fail(scheme_error::bad_colour, line_number);
      ++count;
    }
    // Catches too few colours, including none at all, as in "button =".
    if (count != settings[index].colours) return fail(scheme_error::colour_count, line_number);
    r.scheme.*settings[index].first = colours[0];
    if (settings[index].second) r.scheme.*settings[index].second = colours[1];
  }
  // Covers both a missing name line and one with nothing after the '='.
  if (r.scheme.name.empty()) return fail(scheme_error::no_name, 0);
  return r;
}

std::string write_color_scheme(const color_scheme& scheme) {
  std::string out = "name = " + scheme.name + "\n";
  for (const setting& s : settings) {
    out += std::string(s.key) + " = " + colour_text(scheme.*s.first);
    if (s.second) out += " " + colour_text(scheme.*s.second);
    out += "\n";
  }
  return out;
}

// Writes a rule only for a group with at least one colour set. If just one of a pair is set, the
// other enters the gradient as plain white. The text colour has no rule of its own and goes out
// with the window, button and menu rules, so the built-in "Default" scheme gives an empty string.
std::string color_scheme_css(const color_scheme& scheme) {
  auto css = [](std::uint32_t c) {
    std::array<char, 8> b{};
    std::snprintf(b.data(), b.size(), "#%06x", c & 0xFFFFFF);
    return std::string(b.data());
  };
  std::string out;
  const std::string text = css(scheme.text);
  if (scheme.window_1 != unset_colour || scheme.window_2 != unset_colour) {
    out += "window.dialora-form, window.dialora-form > * { background-image: linear-gradient(" +
           css(scheme.window_1) + ", " + css(scheme.window_2) + "); color: " + text + "; }\n";
    out += "window.dialora-form label, window.dialora-form checkbutton { color: " + text + "; }\n";
  }
  if (scheme.button_1 != unset_colour || scheme.button_2 != unset_colour) {
    out += "window.dialora-form button { background-image: linear-gradient(" + css(scheme.button_1) + ", " +
           css(scheme.button_2) + "); color: " + text + "; }\n";
    // A button held down (a speed button, a toggled check) shows the gradient the other way round.
    out +=
        "window.dialora-form button:checked, window.dialora-form button:active { background-image: "
        "linear-gradient(" +
        css(scheme.button_2) + ", " + css(scheme.button_1) + "); }\n";
  }
  if (scheme.menubar_1 != unset_colour) {
    out += "menu.dialora-menu, .dialora-menu menuitem { background-color: " + css(scheme.menubar_1) +
           "; color: " + text + "; }\n";
  }
  if (scheme.title_1 != unset_colour || scheme.title_2 != unset_colour) {
    out += "window.dialora-form notebook > header { background-image: linear-gradient(" +
           css(scheme.title_1) + ", " + css(scheme.title_2) + "); }\n";
  }
  return out;
}

}  // namespace platform
