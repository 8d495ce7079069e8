// What the programs that open real GTK windows under Xvfb share: the GoogleTest environment that starts
// the GTK window system (and, as asked, the form backend and the desktop dialogs) once per program, the
// loop helpers over it, and screenshots written as PNG to the test output folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/desktop_ui.h"
#include "platform/window_system.h"
#include "tests/gui/x11/x11_screen.h"

namespace testing {
class Environment;
}

namespace x11_test {

struct gtk_environment_options {
  bool forms = true;        // the GTK form backend (dialogs, controls)
  bool desktop_ui = false;  // the desktop's own dialogs, menus and tray icon
  // The program's own start-up after the window system and the framework and image layers: the
  // renderer, pictures, cursors.
  std::function<void()> start;
};

// Registers the environment with GoogleTest; call once, at namespace scope.
const ::testing::Environment* add_gtk_environment(gtk_environment_options options);
// The usual case: the window system and the form backend, then the program's own start-up.
const ::testing::Environment* add_gtk_environment(std::function<void()> start);

// Valid once the environment is set up.
platform::window_system& gtk_ws();
platform::desktop_ui& gtk_ui();

// The window system's loop until done() holds or timeout_ms passed; answers done().
bool run_until(const std::function<bool()>& done, std::uint32_t timeout_ms = 5000);
void run_for(std::uint32_t ms);

// A screen rectangle, B, G, R, A; at() answers R, G, B.
struct shot {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  std::array<int, 3> at(int x, int y) const;
};

// Grabs the rectangle, expects it complete and writes it as PNG under this name to the test output folder.
shot shoot(const char* name, platform::point origin, int w, int h);

// R, G, B of one pixel of a B, G, R, A screenshot w pixels wide.
rgb pixel_at(const std::vector<std::uint8_t>& px, int w, int x, int y);

// Whether each channel differs by tolerance at the most.
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance);

// R, G, B of a 0xAARRGGBB colour.
std::array<int, 3> rgb_of(std::uint32_t argb);

}  // namespace x11_test
