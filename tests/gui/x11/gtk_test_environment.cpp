/*
 * Starts one GTK window system for the whole test program and gives the tests loop, screenshot and
 * colour helpers over it. A registered environment owns the window system and the optional
 * backends; file-wide raw pointers lend them to the helpers, so these work only between its set-up
 * and tear-down. Screenshots arrive as B, G, R, A bytes and are compared as R, G, B.
 */
#include "tests/gui/x11/gtk_test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace x11_test {
namespace {

platform::window_system* g_ws = nullptr;
platform::desktop_ui* g_ui = nullptr;

class GtkEnvironment : public ::testing::Environment {
 public:
  explicit GtkEnvironment(gtk_environment_options options) : options_(std::move(options)) {}

  void SetUp() override {
    std::string error;
    system_ = platform::start_gtk_window_system(error);
    // A failed start leaves SetUp here, before anything is installed and with g_ws still null.
    ASSERT_NE(system_, nullptr) << error;
    g_ws = system_.get();
    platform::install_window_system(g_ws);
    if (options_.forms) {
      forms_ = platform::make_gtk_form_backend();
      platform::install_form_backend(forms_.get());
    }
    if (options_.desktop_ui) {
      ui_ = platform::make_gtk_desktop_ui();
      g_ui = ui_.get();
      platform::install_desktop_ui(g_ui);
    }
    gui_test::start_layers();
    if (options_.start) options_.start();
  }
  void TearDown() override {
    // Reverse order of SetUp: each installed pointer is cleared before its owner is reset, so
    // nothing installed outlives its object, and the window system goes last.
    if (ui_) {
      platform::install_desktop_ui(nullptr);
      g_ui = nullptr;
      ui_.reset();
    }
    if (forms_) {
      platform::install_form_backend(nullptr);
      forms_.reset();
    }
    platform::install_window_system(nullptr);
    g_ws = nullptr;
    system_.reset();
  }

 private:
  gtk_environment_options options_;
  std::unique_ptr<platform::window_system> system_;
  std::unique_ptr<platform::form_backend> forms_;
  std::unique_ptr<platform::desktop_ui> ui_;
};

}  // namespace

const ::testing::Environment* add_gtk_environment(gtk_environment_options options) {
  // GoogleTest takes ownership of the environment and deletes it.
  return ::testing::AddGlobalTestEnvironment(new GtkEnvironment(std::move(options)));
}

const ::testing::Environment* add_gtk_environment(std::function<void()> start) {
  gtk_environment_options options;
  options.start = std::move(start);
  return add_gtk_environment(std::move(options));
}

platform::window_system& gtk_ws() { return *g_ws; }
// Needs options.desktop_ui; without it g_ui stays null.
platform::desktop_ui& gtk_ui() { return *g_ui; }

bool run_until(const std::function<bool()>& done, std::uint32_t timeout_ms) {
  return run_until(*g_ws, done, timeout_ms);
}

void run_for(std::uint32_t ms) {
  // The condition never holds, so the loop runs for the full time.
  run_until([] { return false; }, ms);
}

std::array<int, 3> shot::at(int x, int y) const {
  const std::uint8_t* p = px.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
  return {p[2], p[1], p[0]};
}

shot shoot(const char* name, platform::point origin, int w, int h) {
  shot s{grab_screen(origin.x, origin.y, w, h), w, h};
  EXPECT_EQ(s.px.size(), std::size_t(w) * std::size_t(h) * 4);
  // After a failed grab the shot keeps w and h but has no pixels: callers check px before at().
  if (!s.px.empty()) {
    EXPECT_TRUE(
        gui_test::write_picture_png(test_support::test_output_dir() / name, w, h, s.px.data(), w * 4));
  }
  return s;
}

rgb pixel_at(const std::vector<std::uint8_t>& px, int w, int x, int y) {
  const std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
  return {p[2], p[1], p[0]};
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::array<int, 3> rgb_of(std::uint32_t argb) {
  // The alpha is dropped: 0xFF2E6DB5 gives {46, 109, 181}.
  return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}

}  // namespace x11_test
