// The program's window system: GTK 3 on X11 with the GLib main loop (library platform_gtk; the GTK and
// X11 headers stay inside its source). Layered windows use the screen's RGBA visual and are painted
// through cairo; click-through is an empty input shape; stacking, taskbar hints and activation are the
// desktop's EWMH hints and requests.
//   std::string error;
//   auto ws = platform::start_gtk_window_system(error);
//   if (!ws) { report(error); return 1; }
//   platform::scoped_window_system use(*ws);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen.h"
#include "platform/window_system.h"

namespace platform {

// Starts GTK on its X11 backend, also in a Wayland session (through XWayland), because placing
// windows, keeping them above others and an empty input shape are X11 features a Wayland compositor
// does not grant an ordinary window. Empty, with a message in `error`, when no X display can be opened.
// One per process; GTK cannot be started twice.
std::unique_ptr<window_system> start_gtk_window_system(std::string& error);

// The screen of the running GTK window system for the screen device context's callers: 96 dpi (the
// resolution the layouts are made for) and the primary monitor's size. Install it with
// install_screen / scoped_screen after start_gtk_window_system; main thread only.
std::unique_ptr<screen_service> make_gtk_screen_service();

// The X11 window behind a window of the GTK window system (0 when it has none yet or ws is another
// kind), for tests that look at the window with X tools.
std::uint64_t gtk_x11_window(const window_system& ws, window_id window);

}  // namespace platform
