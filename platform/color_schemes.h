// Colour schemes for our dialogs: a built-in list of named schemes, each with the option colours the
// application reads to derive its own panel and heading colours (button, menu bar, window, title bar),
// a reader for a scheme file of our own format, and the GTK CSS that applies a scheme to our dialogs.
//
// Scheme file (UTF-8 text, at most 64 KiB, one setting a line, '#' starts a comment line):
//   name = Harbour Night
//   button = #FCFDFE #D3DAED        first and second colour; "white" for unset
//   menubar = #E8EEF8
//   window = #FFFFFF #E0E6F0
//   title = #3A5A8C #24406E
//   text = #101820                  optional; the dialogs' text colour
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// 0xRRGGBB; unset_colour (white, what an unset option gives) marks "no colour of its own".
inline constexpr std::uint32_t unset_colour = 0xFFFFFF;

struct color_scheme {
  std::string name;
  std::uint32_t button_1 = unset_colour;
  std::uint32_t button_2 = unset_colour;
  std::uint32_t menubar_1 = unset_colour;
  std::uint32_t window_1 = unset_colour;
  std::uint32_t window_2 = unset_colour;
  std::uint32_t title_1 = unset_colour;
  std::uint32_t title_2 = unset_colour;
  std::uint32_t text = 0x000000;
  friend bool operator==(const color_scheme&, const color_scheme&) = default;
};

// The built-in schemes, the default ("Office 2007 Blue") first.
const std::vector<color_scheme>& builtin_color_schemes();
// By name, compared without case; nullptr when there is none.
const color_scheme* find_color_scheme(std::string_view name);

// Scheme file errors, written once: the codes and their texts.
#define PLATFORM_SCHEME_ERRORS(X)                                \
  X(ok, "no error")                                              \
  X(too_large, "the scheme file is larger than 64 KiB")          \
  X(not_text, "the scheme file holds a NUL byte or bad UTF-8")   \
  X(no_equals, "a line without '='")                             \
  X(unknown_key, "an unknown setting")                           \
  X(bad_colour, "a colour that is not #RRGGBB or white")         \
  X(colour_count, "the wrong number of colours for the setting") \
  X(duplicate_key, "a setting given twice")                      \
  X(no_name, "the scheme has no name")

enum class scheme_error : std::uint8_t {
#define PLATFORM_SCHEME_ENUM(code, text) code,
  PLATFORM_SCHEME_ERRORS(PLATFORM_SCHEME_ENUM)
#undef PLATFORM_SCHEME_ENUM
};
const char* scheme_error_text(scheme_error e);

struct scheme_read {
  color_scheme scheme;
  scheme_error error = scheme_error::ok;
  int line = 0;  // where the error is, from 1; 0 without an error
};

scheme_read parse_color_scheme(std::string_view file_text);
// The file text of a scheme (parse_color_scheme reads it back as it was).
std::string write_color_scheme(const color_scheme& scheme);

// CSS for GTK that paints our dialogs in the scheme: window background, buttons (a gradient from
// colour 1 to 2), menus and text. Unset colours leave the theme's own.
std::string color_scheme_css(const color_scheme& scheme);

}  // namespace platform
