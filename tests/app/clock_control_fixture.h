// The clock control on the headless window backend under virtual time: the host with recording fakes,
// the frame tests' clock design loaded, a layered top-level window of 256 × 256 at (100, 100) on a
// 1920 × 1080 monitor, and helpers to inject the pointer, read the presented frame and keep it as PNG.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/com_clock_control.h"
#include "app/com_clock_layers.h"
#include "framework/pmk_startup.h"
#include "platform/headless_windows.h"
#include "platform/shell_open.h"
#include "tests/app/host_fakes.h"
#include "tests/design/clock_test_design.h"
#include "tests/gui/gui_test_png.h"

namespace clock_test {

using host_test::FakeLoader;
using host_test::FakeSound;
using host_test::FakeWait;

// The host's windows, recording what the control asks with its arguments.
class Windows final : public app::cHostWindows {
 public:
  std::vector<std::string> log;
  bool nothing_open = true;
  void ShowClockWindow() override { log.push_back("show"); }
  bool StopAlarmTestSound() override { return false; }
  bool StopCountdownTestSound() override { return false; }
  void ExitClock() override { log.push_back("exit"); }
  void ShowInfoPopup(int32_t x, int32_t y, int32_t mode) override {
    log.push_back("info " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(mode));
  }
  void ShowContextMenu(int32_t x, int32_t y, bool, int32_t) override {
    log.push_back("menu " + std::to_string(x) + " " + std::to_string(y));
  }
  bool NothingOpen() override { return nothing_open; }
  void OpenSetAlarm() override { log.push_back("set alarm"); }
  void OpenSetCountdown() override { log.push_back("set countdown"); }
  void OpenCalendar() override { log.push_back("calendar"); }
  void RefreshCalendar() override { log.push_back("refresh calendar"); }
  void RefreshOpenDialogs() override {}
};

// The main window's order over the headless stacking, recording each order set.
class Owner final : public app::cStackingOwner {
 public:
  using cStackingOwner::cStackingOwner;
  std::vector<int> orders;
  bool popup_open = false;
  int popup_closes = 0;
  void SetWindowOrder(uint8_t order) override {
    orders.push_back(order);
    cStackingOwner::SetWindowOrder(order);
  }
  bool InfoPopupOpen() const override { return popup_open; }
  void CloseInfoPopup() override {
    ++popup_closes;
    popup_open = false;
  }
};

inline platform::calendar_time at(int h, int mi, int s, int ms = 0) {
  return platform::calendar_time{2026, 12, 18, 5, uint8_t(h), uint8_t(mi), uint8_t(s), uint16_t(ms)};
}

class ClockRig {
 public:
  static constexpr int32_t kLeft = 100, kTop = 100, kSide = 256;

  explicit ClockRig(const platform::calendar_time& start = at(10, 8, 37)) {
    pmk::framework_startup();
    clock.set_local_time(start);
    ws.set_monitors({platform::monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    top = ws.create_window(
        platform::window_options{platform::window_kind::layered, 0,
                                 platform::rect{kLeft, kTop, kLeft + kSide, kTop + kSide}, "Dialora", true},
        [](const platform::window_event&) {});
    ws.show_window(top, platform::show_mode::no_activate);
    owner = std::make_unique<Owner>(top);
    control = std::make_unique<app::cClock>(host, *owner, top, kSide, kSide);
    auto d = design_test::clock_test_design();
    design = d.get();
    loader.queue.push_back(std::move(d));
    host.LoadDesign(nullptr, nullptr);
    design->settings.use_smooth_hands = 0;
    control->Paint();
  }
  ~ClockRig() { control.reset(); }

  // Moves virtual time; the control's timer polls and paints.
  void Run(int64_t ms) { ws.advance_milliseconds(ms); }
  // The pointer at a client point of the clock (modifiers held), then one poll.
  void PointAt(double x, double y, uint32_t modifiers = 0) {
    ws.inject_pointer(platform::event_kind::mouse_move, Screen(x, y), platform::mouse_button::none,
                      modifiers);
    Run(45);
  }
  platform::point Screen(double x, double y) const {
    return {kLeft + int32_t(std::lround(x)), kTop + int32_t(std::lround(y))};
  }
  void Press(double x, double y) {
    ws.inject_pointer(platform::event_kind::mouse_down, Screen(x, y), platform::mouse_button::left);
  }
  void Drag(double x, double y) {
    ws.inject_pointer(platform::event_kind::mouse_move, Screen(x, y), platform::mouse_button::none,
                      platform::mod_left_button);
  }
  void Release(double x, double y) {
    ws.inject_pointer(platform::event_kind::mouse_up, Screen(x, y), platform::mouse_button::left);
    Run(45);
  }
  // A design point (scene units) in the control's client pixels at the current angle.
  void Client(double& x, double& y) const {
    const rnd::rAffineMatrix m =
        app::clock_layer_matrix(design->SceneWidth(), control->Width(), control->Height(), control->mAngle);
    rnd::affine_transform(m, x, y);
  }
  // The centre of a control button, in client pixels: the middle of its zone as last drawn (the zone
  // is a square about the button's centre).
  void ButtonAt(uint8_t role, double& x, double& y) const {
    const rnd::cHitTest* zone = design->ButtonZone(uint8_t(role - dsn::roleBUTTON_CLOSE));
    x = (zone->GetMaskX1() + zone->GetMaskX2()) / 2.0;
    y = (zone->GetMaskY1() + zone->GetMaskY2()) / 2.0;
  }

  const platform::headless_window_system::window_state& Top() const { return *ws.window(top); }
  // B, G, R, A of a presented pixel.
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    const auto& w = Top();
    return w.frame.data() + (size_t(y) * size_t(w.frame_width) + size_t(x)) * 4;
  }
  // Keeps the presented frame as a PNG in the test output folder.
  void Keep(const std::string& name) const {
    const char* dir = std::getenv("DIALORA_TEST_OUTPUT");
    const std::filesystem::path folder = dir != nullptr ? dir : "test-output";
    std::filesystem::create_directories(folder / "app");
    const auto& w = Top();
    gui_test::write_picture_png(folder / "app" / (name + ".png"), w.frame_width, w.frame_height,
                                w.frame.data(), w.frame_width * 4);
  }

  platform::virtual_clock clock;
  platform::scoped_clock use_clock{clock};
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use_ws{ws};
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  FakeLoader loader;
  FakeWait wait;
  FakeSound sound;
  Windows windows;
  host_test::AskingUi ui;
  app::cHost host{app::cHost::rParts{commons, tasks, loader, wait, sound, windows, &ui, "Dialora"}};
  platform::window_id top = 0;
  std::unique_ptr<Owner> owner;
  std::unique_ptr<app::cClock> control;
  dsn::rSkinClock* design = nullptr;
};

}  // namespace clock_test
