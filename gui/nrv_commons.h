// The kit's shared window services: placing windows on the monitor that holds them, `rFormConfig` (a
// window's remembered placement and its "FormConfig" block in the settings document), the three UI
// colours of the dialogs derived from the colour scheme, the kit's cursor table, the checker tile
// behind pictures, and the confirmation box with a "Don't ask next time ..." check box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/pmk_write_flow.h"
#include "markup/rnmk_token_list.h"
#include "platform/color_schemes.h"
#include "platform/desktop_ui.h"
#include "platform/forms.h"
#include "platform/window_system.h"
#include "render/pmk_renderer.h"

namespace gui {

// ---- Placement. All coordinates are screen pixels.

// A window as placement sees it: its outer rectangle, its client size and whether it is maximized.
// Dialogs place their box before they show it; ApplyTo / CaptureFrom read and write a live window
// through window_placement_of / window_placement_apply.
struct rWindowBox {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::int32_t client_width = 0, client_height = 0;
  bool maximized = false;
  friend bool operator==(const rWindowBox&, const rWindowBox&) = default;
};

// The primary monitor's size (the screen's size the desktop reports), or the screen service's when
// the window system knows no monitor.
platform::point screen_size();
// The first monitor, in the window system's order, whose area holds the point (left and top inside,
// right and bottom outside); the point is made relative to its top-left. Without one: (0, 0, screen
// width, screen height) and the point unchanged.
platform::rect monitor_rect_at_point(platform::point& point);
platform::rect monitor_rect_at_cursor(platform::point& point);
// Keeps the box on the monitor holding (left, top): 10 pixels free at the right, 35 at the bottom, and
// never at 0 or left of it. (-1, -1) centres the box on the screen first.
void window_place_at(rWindowBox& form, std::int32_t left, std::int32_t top);
// Modes 1 centred, 2 bottom-left, 3 top-left, 4 bottom-right, 5 top-right, 20 pixels inside the
// reference box (or the monitor holding the box's top-left without one); other modes leave it.
void window_place_relative(rWindowBox& form, const rWindowBox* reference, std::uint8_t mode);
// -1 keeps a side; the size is limited to the monitor holding the box's top-left, less 10 and 35.
void window_size_clamped(rWindowBox& form, std::int32_t width, std::int32_t height);

// The box of a window of the window system (client size from its client origin; not maximized);
// an unknown window gives an empty box.
rWindowBox window_box_of(platform::window_id window);
// Moves and resizes the window to the box.
void window_box_apply(platform::window_id window, const rWindowBox& box);

struct rFormConfig {
  uint8_t maximized;
  int32_t x, y, w, h;  // left, top, width, height in screen pixels; -1 = not known
  int32_t cw, ch;      // client width and height

  // Not maximized, -1 everywhere.
  void Init();
  void Done() {}
  // Nine lines after the indent, each ended by CR LF:
  //   ~[FormConfig@label] (~[FormConfig] without a label) / ~<max=yes|no> / ~<x  =..> ~<y  =..>
  //   ~<w  =..> ~<h  =..> ~<cw =..> ~<ch =..> / ~]
  // Raises 287 when the flow cannot take the text.
  void Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view label) const;
  // When the cursor stands on the structure "FormConfig" with that label (key form: trailing blanks
  // off, without case), its max, x, y, w, h, cw and ch are taken, fields it lacks or holds malformed
  // keep their values, and the cursor is left on the structure's end (the last token when the end is
  // missing). Otherwise false, and nothing changes.
  bool Read(const mkp::rRMToken*& cursor, std::string_view label);
  // Takes the box's seven values; true when left, top, width, height or maximized changed (a change
  // of the client size alone is false).
  bool CaptureFrom(const rWindowBox& form);
  // Maximized: only the box's maximized flag is set. Otherwise its size (unless keep_size; -1 keeps a
  // side) and then its place (-1, -1 centres) are applied through the clamping functions above.
  void ApplyTo(rWindowBox& form, bool keep_size) const;

  friend bool operator==(const rFormConfig&, const rFormConfig&) = default;
};

// ---- UI colours: what dialogs, the wait form and pop-ups paint their bodies and headings with.
struct rUIColors {
  std::uint32_t panel = 0xFFFFFFFFu;           // 0xAARRGGBB
  std::uint32_t heading_top = 0xFFFCFDFEu;     // RGB(252, 253, 254)
  std::uint32_t heading_bottom = 0xFFD3DAEDu;  // RGB(211, 218, 237)
  friend bool operator==(const rUIColors&, const rUIColors&) = default;
};
const rUIColors& ui_colors();
// Recomputes the three colours from a colour scheme (unset colours are white): the panel is the
// second button colour lightened, the heading gradient the window colours or, unset, the title bar's.
void ui_colors_from_skin(const platform::color_scheme& skin);
// The colour with its lightness lowered by `amount` (not below 0), alpha 255: the scrollbars of the
// dialogs' bodies take the heading's bottom colour so darkened.
std::uint32_t color_darker(std::uint32_t colour, float amount);

// ---- Cursors. The kit's cursor table by id; this program has only the link cursor (99), which the
// desktop shows when its theme has one. Written once: id and the name the table gives it.
#define GUI_KIT_CURSORS(X) \
  X(1, C_PAN_WAIT)         \
  X(2, C_PAN_DRAG)         \
  X(3, C_ZOOM_IN)          \
  X(4, C_ZOOM_OUT)         \
  X(5, C_EDIT)             \
  X(6, C_ADD)              \
  X(7, C_DRAW)             \
  X(8, C_SIZE_ALL)         \
  X(9, C_SIZE_HOR)         \
  X(10, C_SIZE_VER)        \
  X(11, C_SIZE_PROP)       \
  X(12, C_ROTATE)          \
  X(13, C_PLUS)            \
  X(14, C_CROSS)           \
  X(15, C_HELP)            \
  X(16, C_PUSH)            \
  X(17, C_FLIP_HOR)        \
  X(18, C_FLIP_VER)        \
  X(19, C_SKEW_HOR)        \
  X(20, C_SKEW_VER)        \
  X(21, C_ANNOTATE)        \
  X(22, C_ADD_IMAGE)       \
  X(23, C_ADD_OBJ)         \
  X(24, C_ADD_TEXT)        \
  X(25, C_DRAW_ELLIPSE)    \
  X(26, C_DRAW_RECT)       \
  X(27, C_DRAW_RRECT)      \
  X(28, C_DRAW_LINE)       \
  X(29, C_POINT_MOVE)      \
  X(30, C_POINT_EDIT)      \
  X(31, C_EDIT_TEXT)       \
  X(32, C_ADD_MULTI)       \
  X(33, C_ADD_STAR)        \
  X(34, C_SCALE)           \
  X(35, C_TOOL_MAGN)       \
  X(36, C_TOOL_SHAPE)      \
  X(99, C_HREF)

inline constexpr int crHRef = 99;
// The name of a kit cursor id; nullptr for an id not in the table.
const char* kit_cursor_name(int id);
// Fills the table from what the window system can show; run once at start-up (again after the
// window system changed).
void register_kit_cursors();
// The registered cursor of an id, nullptr when its slot is empty.
const platform::cursor_kind* kit_cursor(int id);
inline bool ptr_assigned(const void* p) { return p != nullptr; }
// The cursor of hyperlinks: the kit's 99 when registered, else the stock hand.
platform::cursor_kind hyperlink_cursor();

// A 16 × 16 checkerboard tile for the fill pattern: opaque white with the squares (0, 0)-(8, 8) and
// (8, 8)-(16, 16) RGB(210, 210, 210).
void checker_pattern(rnd::cRendererSurface& renderer);

// For a panel of a form, colour := its colour (opaque); any other control leaves colour unchanged.
// Headings and the colour button match the surface behind them with it.
void control_background_color(const platform::control* control, std::uint32_t& colour);

// The three Runemark texts the About dialogs join around the product's name: who makes it, where it
// lives on the web, and the credits of the SDK and its rasterizer; each passed through the translation
// hook. Built on first use.
struct rLicenceFragments {
  std::string maker, links, credits;
};
const rLicenceFragments& licence_fragments();
// The version texts the credits name.
inline constexpr const char* cnSdkVersion = "1.0";
inline constexpr const char* cnRasterizerVersion = "1.0";

// No help viewer on this desktop: always "".
std::string help_window_type();

// A confirmation box of the desktop with a "Don't ask next time ..." check box, checked when ask is
// false; afterwards ask := not checked (unchanged when the box was not answered).
platform::message_answer message_dialog_with_check(std::string_view text, platform::message_kind kind,
                                                   platform::message_buttons buttons, bool& ask);
// The same box on a given desktop UI (the host asks through the one it was given).
platform::message_answer message_dialog_with_check(platform::desktop_ui& ui, std::string_view text,
                                                   platform::message_kind kind,
                                                   platform::message_buttons buttons, bool& ask);

}  // namespace gui
