// Test helpers that look at the X screen from outside the program under test, with their own Xlib
// connection: a screenshot of a screen rectangle as the server shows it, the root window's colour, and
// running the X command-line tools (xdotool, xprop) the tests drive the desktop with; and running the
// window system's loop until a condition holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace x11_test {

struct rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// B, G, R, A bytes (A 255) of the rectangle, top row first, 4 × w bytes a row; empty when the display
// cannot be opened or the rectangle is not on the screen.
std::vector<std::uint8_t> grab_screen(int x, int y, int w, int h);

// Paints the root window in one colour, both as its background and as the root picture that
// compositing managers paint behind the windows (_XROOTPMAP_ID).
bool set_root_colour(rgb colour);

// Sets or clears _NET_SHOWING_DESKTOP on the root window, as a window manager does.
bool set_showing_desktop(bool on);

// Asks a window to close as a window manager does (WM_DELETE_WINDOW of WM_PROTOCOLS).
bool send_close_request(unsigned long window);

// Plays a window manager that reports one work area (_NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED with
// _NET_WORKAREA, and _NET_WORKAREA itself), as desktops with a panel do; clear_work_area takes all of
// it away again.
bool set_work_area(int x, int y, int w, int h);
bool clear_work_area();

// Runs a command line of fixed words (no user input reaches it) and answers its standard output;
// `ok` tells whether it ran and exited with 0.
std::string run(const std::string& command, bool* ok = nullptr);

// Runs the window system's loop until done() holds, checked every 10 ms, or until timeout_ms passed;
// answers done().
bool run_until(platform::window_system& ws, const std::function<bool()>& done, std::uint32_t timeout_ms);

}  // namespace x11_test
