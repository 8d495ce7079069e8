// Desktop window functions the clock application needs beside its windows: per-pixel-alpha output to a
// layered window, bringing a window to the front, telling whether the desktop is being shown, the
// Windows version class the settings store, and the taskbar's place and edge. Used by the clock
// control's and the pop-up window's paint, the tick's desktop keeper and the dialogs opened from the
// tray. Everything answers through its result (false, none or 0); nothing raises. Main thread only.
// On Linux they stand on the window system of platform/ (current_window_system()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_system.h"

namespace gui {

using tWindow = platform::window_id;
using rWinPoint = platform::point;
using rWinRect = platform::rect;  // left, top, right, bottom

struct rWinSize {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

// A memory device context holding the picture to show: premultiplied B, G, R, A pixels, row y at
// bits + y × stride, top row first (the back buffer of a composite control).
struct rMemoryDC {
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;
};

// The blend of the layered output, in the field order of the call it mirrors.
struct rBlendFunction {
  std::uint8_t BlendOp = 0;  // AC_SRC_OVER
  std::uint8_t BlendFlags = 0;
  std::uint8_t SourceConstantAlpha = 255;
  std::uint8_t AlphaFormat = 0;  // AC_SRC_ALPHA: the picture carries per-pixel alpha
};

inline constexpr std::uint8_t AC_SRC_OVER = 0x00;
inline constexpr std::uint8_t AC_SRC_ALPHA = 0x01;
inline constexpr std::uint32_t ULW_COLORKEY = 0x01;
inline constexpr std::uint32_t ULW_ALPHA = 0x02;
inline constexpr std::uint32_t ULW_OPAQUE = 0x04;

// What find_desktop_worker_window answers while the desktop is shown: not a window of ours, only a
// "there is one" for the callers, which test it against none (0).
inline constexpr tWindow cnDesktopShownWindow = ~tWindow{0};

// Shows the picture of source_dc in a layered window, with the nine arguments of the layered-window
// update in its order. destination_dc is not used (the screen). destination_point, when given, moves
// the window; size, when given, sizes it and is the part of the picture shown, from source_point
// (0, 0 when not given); without size the window keeps its size. blend's constant alpha scales the
// whole picture; without AC_SRC_ALPHA, or with ULW_OPAQUE, the picture counts as opaque. A colour key
// (ULW_COLORKEY) has no meaning on this desktop: such a call answers false. Without source_dc only the
// place and size change.
// The first call asks once whether the screen can show per-pixel alpha (an RGBA visual) and keeps the
// answer for every later call; without it every call answers false and does nothing.
bool update_layered_window(tWindow window, const rMemoryDC* destination_dc,
                           const rWinPoint* destination_point, const rWinSize* size,
                           const rMemoryDC* source_dc, const rWinPoint* source_point,
                           std::uint32_t colour_key, const rBlendFunction* blend, std::uint32_t flags);
// Forgets the answer update_layered_window keeps, so that its next call asks again. For tests, which
// install window systems of different abilities one after another.
void update_layered_window_forget();

// Restores a minimised window, then, unless it already has the focus, asks the desktop to activate it
// as a pager would (which focus-stealing prevention lets through). True when it is (or, where the
// desktop grants the focus later, was asked to become) the foreground window.
bool force_foreground_window(tWindow window);

// cnDesktopShownWindow while the user has the desktop shown (the windows hidden to see it), else 0.
tWindow find_desktop_worker_window();

// The version class of Windows the clock runs on: 0 here, the value of "anything else", which keeps
// every branch for particular Windows versions off.
std::uint8_t windows_version_class();
// The class for a reported version: 5.1 gives 2, other 5.x 1, 6.1 4, other 6.x 3, anything else and
// a failed query 0.
std::uint8_t windows_version_class_of(bool query_ok, std::uint32_t major, std::uint32_t minor);

// The taskbar's (panel's) rectangle on the screen and its edge (0 right, 1 left, 2 top, 3 bottom):
// the strip by which the primary monitor's work area falls short of the monitor, the widest when there
// are several. False, with both outputs unchanged, when there is no such strip (no panel, or a desktop
// that does not report work areas).
bool taskbar_position(rWinRect& rect, std::uint8_t& edge);
// The edge of a taskbar rectangle given relative to its monitor's top-left corner: top = left and
// right < bottom is 1 (left); top = left and bottom < right is 2 (top); otherwise left < top is 3
// (bottom), else 0 (right).
std::uint8_t taskbar_edge(const rWinRect& rect);

}  // namespace gui
