// The GTK window system on a real X server: run by tests/gui/run_under_xvfb (Xvfb with xcompmgr).
// Input comes from xdotool, window properties are read back with xprop, and the screen is read with
// XGetImage, all from outside the program as a user's desktop would see it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/nrv_composite.h"
#include "gui/win_interfaces.h"
#include "platform/gtk_window_system.h"
#include "render/rnd_startup.h"
#include "tests/gui/gui_test_png.h"
#include "tests/gui/x11/x11_screen.h"
#include "tests/support/test_output.h"

namespace {

using platform::event_kind;
using platform::window_event;
using platform::window_id;
using platform::window_kind;
using platform::window_options;
using platform::window_system;

window_system* g_ws = nullptr;

// Set in the child process of GtkStart.WithoutAnXServerTheStartFailsWithAClearMessage, which starts
// GTK itself without a display.
bool no_display_probe() { return std::getenv("DIALORA_NO_DISPLAY_PROBE") != nullptr; }

class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (no_display_probe()) return;
    std::string error;
    system_ = platform::start_gtk_window_system(error);
    ASSERT_NE(system_, nullptr) << error;
    g_ws = system_.get();
    platform::install_window_system(g_ws);
  }
  void TearDown() override {
    platform::install_window_system(nullptr);
    g_ws = nullptr;
    system_.reset();
  }

 private:
  std::unique_ptr<window_system> system_;
};

const ::testing::Environment* const kGtk = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

// Runs the loop until done() holds, checked every 10 ms, or until timeout_ms passed; answers done().
bool run_until(const std::function<bool()>& done, std::uint32_t timeout_ms = 5000) {
  return x11_test::run_until(*g_ws, done, timeout_ms);
}

// Lets the loop run for a while (the desktop's own work to settle).
void run_for(std::uint32_t ms) {
  run_until([] { return false; }, ms);
}

// A window whose events are kept.
struct recorded_window {
  window_id id = 0;
  std::vector<window_event> events;
  int paints = 0;

  std::function<void(recorded_window&)> paint_hook;

  recorded_window(window_kind kind, platform::rect bounds,
                  std::function<void(recorded_window&)> on_paint = {})
      : paint_hook(std::move(on_paint)) {
    window_options o;
    o.kind = kind;
    o.bounds = bounds;
    id = g_ws->create_window(o, [this](const window_event& e) {
      if (e.kind == event_kind::paint) {
        ++paints;
        if (paint_hook) paint_hook(*this);
        return;
      }
      events.push_back(e);
    });
  }
  ~recorded_window() { g_ws->destroy_window(id); }

  bool show(platform::show_mode mode = platform::show_mode::no_activate) {
    g_ws->show_window(id, mode);
    return run_until([this] { return paints > 0; });
  }
  const window_event* find(event_kind kind) const {
    for (const window_event& e : events)
      if (e.kind == kind) return &e;
    return nullptr;
  }
  bool wait_for(event_kind kind) {
    return run_until([this, kind] { return find(kind) != nullptr; });
  }
};

// A solid square of one premultiplied colour (B, G, R, A).
std::vector<std::uint8_t> solid(int n, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  std::vector<std::uint8_t> pixels(std::size_t(n) * n * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r, pixels[i + 3] = a;
  return pixels;
}

std::string xdotool(const std::string& args) {
  bool ok = false;
  const std::string out = x11_test::run("xdotool " + args + " 2>&1", &ok);
  EXPECT_TRUE(ok) << "xdotool " << args << ": " << out;
  return out;
}

TEST(GtkWindows, LayeredWindowsBlendOverTheRootAsWorkedOut) {
  ASSERT_TRUE(g_ws->rgba_supported());
  ASSERT_TRUE(g_ws->compositor_present()) << "no compositing manager: run under tests/gui/run_under_xvfb";
  const x11_test::rgb root{40, 80, 160};
  ASSERT_TRUE(x11_test::set_root_colour(root));

  // A disc of yellow (255, 255, 0) at alpha 128, premultiplied: R = G = 255 × 128 / 255 = 128, B = 0.
  const int n = 100;
  std::vector<std::uint8_t> disc(std::size_t(n) * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (std::hypot(x + 0.5 - 50, y + 0.5 - 50) <= 40) {
        std::uint8_t* p = &disc[(std::size_t(y) * n + x) * 4];
        p[0] = 0, p[1] = 128, p[2] = 128, p[3] = 128;
      }
  // An opaque white square shown with constant alpha 51 (a fifth).
  const std::vector<std::uint8_t> white = solid(n, 255, 255, 255, 255);

  // The disc goes out the way the clock's paint sends its back buffer.
  recorded_window a(window_kind::layered, {100, 100, 200, 200}, [&](recorded_window& w) {
    const gui::rMemoryDC source{disc.data(), n, n, n * 4};
    const gui::rWinSize size{n, n};
    const gui::rWinPoint origin{0, 0};
    const gui::rBlendFunction blend{gui::AC_SRC_OVER, 0, 255, gui::AC_SRC_ALPHA};
    EXPECT_TRUE(gui::update_layered_window(w.id, nullptr, nullptr, &size, &source, &origin, 0, &blend,
                                           gui::ULW_ALPHA));
  });
  recorded_window b(window_kind::layered, {250, 100, 350, 200}, [&](recorded_window& w) {
    g_ws->present(w.id, {white.data(), n, n, n * 4}, 51);
  });
  ASSERT_TRUE(a.show());
  ASSERT_TRUE(b.show());
  run_for(300);  // the compositing manager repaints after the windows have drawn

  const int w = 300, h = 140;
  const std::vector<std::uint8_t> shot = x11_test::grab_screen(80, 80, w, h);
  ASSERT_EQ(shot.size(), std::size_t(w) * h * 4);
  ASSERT_TRUE(gui_test::write_picture_png(test_support::test_output_dir() / "gui_x11_layered_blend.png", w, h,
                                          shot.data(), w * 4));
  auto expect_rgb = [&](int sx, int sy, int r, int g, int bl, const char* what) {
    const std::uint8_t* p = &shot[(std::size_t(sy - 80) * w + (sx - 80)) * 4];
    // Eight-bit compositing rounds once or twice: one or two steps either way.
    EXPECT_NEAR(p[2], r, 2) << what;
    EXPECT_NEAR(p[1], g, 2) << what;
    EXPECT_NEAR(p[0], bl, 2) << what;
  };
  // Over: result = source + root × (255 − 128) / 255.
  //   R 128 + 40 × 127 / 255 = 147.9; G 128 + 80 × 127 / 255 = 167.8; B 0 + 160 × 127 / 255 = 79.7.
  expect_rgb(150, 150, 148, 168, 80, "disc centre");
  expect_rgb(105, 105, root.r, root.g, root.b, "outside the disc: the root shows");
  expect_rgb(90, 90, root.r, root.g, root.b, "beside the windows");
  // Constant alpha 51 scales white to 51 and leaves 204 / 255 of the root:
  //   R 51 + 40 × 0.8 = 83; G 51 + 80 × 0.8 = 115; B 51 + 160 × 0.8 = 179.
  expect_rgb(300, 150, 83, 115, 179, "white at a fifth");
}

TEST(GtkWindows, ClickThroughWindowLetsTheClickReachTheWindowBelow) {
  const std::vector<std::uint8_t> grey = solid(200, 90, 90, 90, 255);
  auto paint = [&](recorded_window& w) { g_ws->present(w.id, {grey.data(), 200, 200, 200 * 4}, 255); };
  recorded_window below(window_kind::framed, {400, 300, 600, 500}, paint);
  recorded_window above(window_kind::layered, {400, 300, 600, 500}, paint);
  ASSERT_TRUE(below.show());
  ASSERT_TRUE(above.show());
  ASSERT_TRUE(g_ws->set_click_through(above.id, true));
  run_for(100);

  xdotool("mousemove 450 360 click 1");
  ASSERT_TRUE(below.wait_for(event_kind::mouse_down));
  EXPECT_EQ(above.find(event_kind::mouse_down), nullptr);
  const window_event* down = below.find(event_kind::mouse_down);
  EXPECT_EQ(down->x, 50);
  EXPECT_EQ(down->y, 60);
  EXPECT_EQ(down->button, platform::mouse_button::left);

  // Solid again: the same click lands on the window above.
  ASSERT_TRUE(g_ws->set_click_through(above.id, false));
  run_for(100);
  below.events.clear();
  xdotool("mousemove 455 365 click 1");
  ASSERT_TRUE(above.wait_for(event_kind::mouse_down));
  EXPECT_EQ(below.find(event_kind::mouse_down), nullptr);
}

TEST(GtkWindows, StackingAndTaskbarHintsReachTheXWindow) {
  recorded_window clock(window_kind::layered, {10, 10, 60, 60});
  recorded_window pinned(window_kind::layered, {70, 10, 120, 60});
  g_ws->set_stacking(clock.id, platform::stacking::keep_above);
  g_ws->set_taskbar_hints(clock.id, true, true);
  g_ws->set_stacking(pinned.id, platform::stacking::keep_below);
  ASSERT_TRUE(clock.show());
  ASSERT_TRUE(pinned.show());
  const std::uint64_t xid = platform::gtk_x11_window(*g_ws, clock.id);
  ASSERT_NE(xid, 0u);
  const std::string state = x11_test::run("xprop -id " + std::to_string(xid) + " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
  const std::string below = x11_test::run(
      "xprop -id " + std::to_string(platform::gtk_x11_window(*g_ws, pinned.id)) + " _NET_WM_STATE");
  EXPECT_NE(below.find("_NET_WM_STATE_BELOW"), std::string::npos) << below;
  EXPECT_EQ(below.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << below;

  // The owner: a dialog of the clock names the clock's window as the one it belongs to.
  recorded_window dialog(window_kind::framed, {130, 10, 180, 60});
  ASSERT_TRUE(g_ws->set_owner(dialog.id, clock.id));
  ASSERT_TRUE(dialog.show());
  const std::string owner = x11_test::run(
      "xprop -id " + std::to_string(platform::gtk_x11_window(*g_ws, dialog.id)) + " WM_TRANSIENT_FOR");
  char expected[64];
  std::snprintf(expected, sizeof expected, "window id # 0x%llx", static_cast<unsigned long long>(xid));
  EXPECT_NE(owner.find(expected), std::string::npos) << owner << " (" << expected << ")";
}

TEST(GtkWindows, PointerEventsCarryButtonsWheelAndModifiers) {
  recorded_window w(window_kind::framed, {200, 200, 400, 400});
  ASSERT_TRUE(w.show(platform::show_mode::activate));
  run_for(100);
  xdotool("mousemove 220 230 keydown ctrl click 3 keyup ctrl click 4 click 5");
  ASSERT_TRUE(run_until([&] {
    int wheels = 0;
    for (const auto& e : w.events) wheels += e.kind == event_kind::mouse_wheel;
    return wheels == 2;
  }));
  const window_event* down = w.find(event_kind::mouse_down);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->button, platform::mouse_button::right);
  EXPECT_EQ(down->modifiers & platform::mod_ctrl, platform::mod_ctrl);
  EXPECT_EQ(down->x, 20);
  EXPECT_EQ(down->y, 30);
  std::vector<int> wheel;
  for (const auto& e : w.events)
    if (e.kind == event_kind::mouse_wheel) wheel.push_back(e.wheel_delta);
  EXPECT_EQ(wheel, (std::vector<int>{120, -120}));  // up a notch, down a notch

  w.events.clear();
  xdotool("click --repeat 2 --delay 40 1");
  ASSERT_TRUE(w.wait_for(event_kind::mouse_double));
  EXPECT_EQ(w.find(event_kind::mouse_double)->button, platform::mouse_button::left);
}

TEST(GtkWindows, CaptureKeepsThePointerAndItsLossIsTold) {
  recorded_window w(window_kind::layered, {500, 500, 600, 600});
  ASSERT_TRUE(w.show());
  xdotool("mousemove 550 550 mousedown 1");
  ASSERT_TRUE(w.wait_for(event_kind::mouse_down));
  ASSERT_TRUE(g_ws->capture_mouse(w.id));
  w.events.clear();
  xdotool("mousemove 20 30");  // far outside the window
  ASSERT_TRUE(w.wait_for(event_kind::mouse_move));
  EXPECT_EQ(w.events.back().x, 20 - 500);
  EXPECT_EQ(w.events.back().y, 30 - 500);
  g_ws->release_mouse();
  EXPECT_NE(w.find(event_kind::capture_lost), nullptr);
  EXPECT_EQ(g_ws->mouse_capture(), 0u);
  xdotool("mouseup 1");
  run_for(50);
}

TEST(GtkWindows, ForcedForegroundWindowGetsTheKeys) {
  recorded_window w(window_kind::framed, {300, 300, 400, 400});
  ASSERT_TRUE(w.show());
  xdotool("mousemove 350 350");
  ASSERT_TRUE(g_ws->force_foreground(w.id));
  ASSERT_TRUE(run_until([&] { return g_ws->foreground_window() == w.id; }));
  EXPECT_TRUE(w.wait_for(event_kind::focus_in));
  xdotool("key Escape KP_Add KP_Subtract Return Tab a");
  ASSERT_TRUE(run_until([&] {
    int keys = 0;
    for (const auto& e : w.events) keys += e.kind == event_kind::key_down;
    return keys == 6;
  }));
  std::vector<platform::key_code> keys;
  std::uint32_t last_character = 0;
  for (const auto& e : w.events)
    if (e.kind == event_kind::key_down) keys.push_back(e.key), last_character = e.character;
  using platform::key_code;
  EXPECT_EQ(keys, (std::vector<key_code>{key_code::escape, key_code::keypad_plus, key_code::keypad_minus,
                                         key_code::enter, key_code::tab, key_code::other}));
  EXPECT_EQ(last_character, std::uint32_t('a'));
}

TEST(GtkWindows, AWindowSeesKeysBeforeItsFocusedControlAndCanKeepThem) {
  std::vector<std::string> keys;
  window_options o;
  o.bounds = {300, 450, 400, 550};
  const window_id dialog = g_ws->create_window(o, [&](const window_event& e) {
    if (e.kind != event_kind::key_down) return;
    keys.push_back("dialog " + std::to_string(e.character));
    e.handled = e.key == platform::key_code::escape;
  });
  o.kind = window_kind::control;
  o.parent = dialog;
  o.bounds = {10, 10, 60, 60};
  const window_id edit = g_ws->create_window(o, [&](const window_event& e) {
    if (e.kind == event_kind::key_down) keys.push_back("edit " + std::to_string(e.character));
  });
  g_ws->show_window(edit, platform::show_mode::no_activate);
  g_ws->show_window(dialog, platform::show_mode::activate);
  run_for(100);
  ASSERT_TRUE(g_ws->force_foreground(dialog));
  ASSERT_TRUE(g_ws->focus_control(edit));
  run_for(50);
  xdotool("key Escape b");
  ASSERT_TRUE(run_until([&] { return keys.size() == 3; })) << keys.size();
  EXPECT_EQ(keys, (std::vector<std::string>{"dialog 27", "dialog 98", "edit 98"}));
  g_ws->destroy_window(dialog);
}

TEST(GtkWindows, ControlsPaintAndGetEventsInTheirOwnCoordinates) {
  const std::vector<std::uint8_t> dark = solid(300, 30, 30, 30, 255);
  const std::vector<std::uint8_t> green = solid(100, 0, 200, 0, 255);
  recorded_window dialog(window_kind::framed, {600, 100, 900, 400}, [&](recorded_window& w) {
    g_ws->present(w.id, {dark.data(), 300, 300, 300 * 4}, 255);
  });
  window_options o;
  o.kind = window_kind::control;
  o.parent = dialog.id;
  o.bounds = {50, 60, 150, 160};
  std::vector<window_event> control_events;
  int control_paints = 0;
  platform::window_id control = 0;
  control = g_ws->create_window(o, [&](const window_event& e) {
    if (e.kind == event_kind::paint) {
      ++control_paints;
      g_ws->present(control, {green.data(), 100, 100, 100 * 4}, 255);
    } else {
      control_events.push_back(e);
    }
  });
  ASSERT_NE(control, 0u);
  g_ws->show_window(control, platform::show_mode::no_activate);
  ASSERT_TRUE(dialog.show());
  ASSERT_TRUE(run_until([&] { return control_paints > 0; }));
  run_for(100);

  xdotool("mousemove 660 170 click 1");  // 10, 10 inside the control
  ASSERT_TRUE(run_until([&] {
    for (const auto& e : control_events)
      if (e.kind == event_kind::mouse_down) return true;
    return false;
  }));
  for (const auto& e : control_events) {
    if (e.kind == event_kind::mouse_down) {
      EXPECT_EQ(std::make_pair(e.x, e.y), std::make_pair(10, 10));
    }
  }
  EXPECT_EQ(dialog.find(event_kind::mouse_down), nullptr);
  EXPECT_EQ(g_ws->client_origin(control), (platform::point{650, 160}));

  const std::vector<std::uint8_t> shot = x11_test::grab_screen(600, 100, 300, 300);
  ASSERT_FALSE(shot.empty());
  auto bgr = [&](int x, int y) {
    const std::uint8_t* p = &shot[(std::size_t(y) * 300 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(bgr(100, 110), (std::vector<int>{0, 200, 0}));  // inside the control
  EXPECT_EQ(bgr(20, 20), (std::vector<int>{30, 30, 30}));   // the dialog around it

  // A dialog that presents nothing shows the theme's background around its control: not black (what an
  // unpainted window on this screen shows), and the same grey on every side.
  dialog.paint_hook = nullptr;
  g_ws->present(dialog.id, {nullptr, 0, 0, 0}, 255);
  ASSERT_TRUE(g_ws->invalidate(dialog.id));
  run_for(150);
  const std::vector<std::uint8_t> themed = x11_test::grab_screen(600, 100, 300, 300);
  ASSERT_TRUE(gui_test::write_picture_png(test_support::test_output_dir() / "gui_x11_dialog_with_control.png",
                                          300, 300, themed.data(), 300 * 4));
  const std::uint8_t* corner = &themed[(20 * 300 + 20) * 4];
  EXPECT_GT(corner[0] + corner[1] + corner[2], 3 * 100) << int(corner[0]);
  const std::uint8_t* far = &themed[(280 * 300 + 280) * 4];
  EXPECT_EQ(std::vector<int>(corner, corner + 3), std::vector<int>(far, far + 3));
  EXPECT_EQ(themed[(110 * 300 + 100) * 4 + 1], 200);  // the control keeps its picture
  g_ws->destroy_window(dialog.id);
  dialog.id = 0;
}

TEST(GtkWindows, CloseRequestAndResizeAreToldAndTheWindowStays) {
  recorded_window w(window_kind::framed, {100, 500, 200, 600});
  ASSERT_TRUE(w.show());
  ASSERT_TRUE(x11_test::send_close_request(platform::gtk_x11_window(*g_ws, w.id)));
  ASSERT_TRUE(w.wait_for(event_kind::close_request));
  EXPECT_TRUE(g_ws->is_visible(w.id));
  ASSERT_TRUE(g_ws->resize_window(w.id, 150, 120));
  const window_event* size = w.find(event_kind::size);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(std::make_pair(size->width, size->height), std::make_pair(150, 120));
  run_for(100);
  EXPECT_EQ(g_ws->window_rect(w.id), (platform::rect{100, 500, 250, 620}));
}

TEST(GtkWindows, MoveDragLetsThePointerCarryTheWindow) {
  recorded_window w(window_kind::layered, {700, 500, 780, 580});
  ASSERT_TRUE(w.show());
  xdotool("mousemove 720 520 mousedown 1");
  ASSERT_TRUE(w.wait_for(event_kind::mouse_down));
  ASSERT_TRUE(g_ws->begin_move_drag(w.id, platform::mouse_button::left, {720, 520}));
  run_for(50);
  xdotool("mousemove 740 530");
  run_for(50);
  xdotool("mousemove 770 560");
  run_for(50);
  xdotool("mouseup 1");
  // The window follows the pointer: 50 to the right, 40 down.
  ASSERT_TRUE(run_until([&] { return g_ws->window_rect(w.id)->left == 750; }, 2000))
      << g_ws->window_rect(w.id)->left << "," << g_ws->window_rect(w.id)->top;
  EXPECT_EQ(g_ws->window_rect(w.id), (platform::rect{750, 540, 830, 620}));
}

TEST(GtkWindows, StepByStepMovesAndSizesAreNotUndoneByTheServersLateNotices) {
  recorded_window w(window_kind::layered, {900, 600, 960, 660});
  ASSERT_TRUE(w.show());
  run_for(50);
  w.events.clear();
  // As a drag does: each step reads the place the last one asked for.
  for (int i = 0; i < 10; ++i) {
    const platform::rect r = *g_ws->window_rect(w.id);
    g_ws->move_window(w.id, {r.left + 5, r.top + 3});
    g_ws->resize_window(w.id, r.width() + 2, r.height() + 2);
    run_for(5);  // some notices of earlier steps arrive in between
  }
  run_for(200);
  EXPECT_EQ(g_ws->window_rect(w.id), (platform::rect{950, 630, 1030, 710}));
  EXPECT_EQ(g_ws->client_origin(w.id), (platform::point{950, 630}));  // where the server has it
  // Every step is told, and the last size told is the one asked for last: no late notice of an earlier
  // step is told after it. (On a busy server a notice can still arrive between two steps and tell an
  // earlier size for a moment; how many notices come depends on the server's timing.)
  int sizes = 0, last_width = 0;
  for (const auto& e : w.events) {
    if (e.kind != event_kind::size) continue;
    ++sizes;
    last_width = e.width;
  }
  EXPECT_GE(sizes, 10);
  EXPECT_EQ(last_width, 80);
}

// The kit's composite control in a real dialog: two half-transparent layers drawn through the drawing
// surface and composited over the white background, with both scrollbars (content 600 x 900 in a
// 400 x 300 view); a wheel notch scrolls the content by 120 pixels.
class DemoLayer : public gui::TRenderingSceneDirect {
 public:
  explicit DemoLayer(std::function<void(rnd::cRendererSurface&)> draw) : mDraw(std::move(draw)) {}
  void Render(std::int32_t, std::int32_t) override {
    Renderer().ClearARGB(0);
    mDraw(Renderer());
  }

 private:
  std::function<void(rnd::cRendererSurface&)> mDraw;
};

TEST(GtkKit, CompositeControlWithTwoAlphaLayersAndScrollbars) {
  static const bool started = [] {
    gui_test::start_layers();
    rnd::render_startup();
    return true;
  }();
  (void)started;
  recorded_window dialog(window_kind::framed, {100, 100, 520, 420});
  // A blue sheet at alpha 128 with a grey grid line every 100 pixels, the size of the content plane.
  DemoLayer sheet([](rnd::cRendererSurface& r) {
    r.PenOff();
    r.SetFillColorARGB(0x800000FFu);
    r.Rectangle(nullptr, 40, 40, 340, 340);
    r.SetFillColorARGB(0x60000000u);
    for (int i = 1; i < 9; ++i) r.Rectangle(nullptr, 0, i * 100, 600, i * 100 + 2);
  });
  // A red disc at alpha 128, partly over the sheet.
  DemoLayer disc([](rnd::cRendererSurface& r) {
    r.PenOff();
    r.SetFillColorARGB(0x80FF0000u);
    r.Circle(nullptr, 150, 150, 120);
  });
  gui::TNRVCompositeCustomControl control(dialog.id, {10, 10, 410, 310});
  control.AddLayer(0, 0, 600, 900, &sheet);
  control.AddLayer(150, 100, 300, 300, &disc);
  ASSERT_TRUE(dialog.show(platform::show_mode::activate));
  run_for(300);
  const platform::point origin = g_ws->client_origin(control.Handle()).value();
  auto shoot = [&](const char* file) {
    std::vector<std::uint8_t> shot = x11_test::grab_screen(origin.x, origin.y, 400, 300);
    EXPECT_TRUE(
        gui_test::write_picture_png(test_support::test_output_dir() / file, 400, 300, shot.data(), 400 * 4));
    return shot;
  };
  // Straight colour c at alpha 128 drawn on transparent black holds c × 128 / 255 (premultiplied);
  // composited over white: 255 × 128 >> 8 = 127, plus that. One or two steps of rounding either way.
  auto expect_rgb = [](const std::vector<std::uint8_t>& shot, int x, int y, int r, int g, int b,
                       const char* what) {
    const std::uint8_t* p = &shot[(std::size_t(y) * 400 + x) * 4];
    EXPECT_NEAR(p[2], r, 3) << what;
    EXPECT_NEAR(p[1], g, 3) << what;
    EXPECT_NEAR(p[0], b, 3) << what;
  };
  const std::vector<std::uint8_t> before = shoot("gui_x11_composite_demo.png");
  ASSERT_EQ(before.size(), std::size_t(400) * 300 * 4);
  expect_rgb(before, 20, 20, 255, 255, 255, "background");
  expect_rgb(before, 60, 60, 127, 127, 255, "sheet: 127 + 128 blue, 127 red and green");
  // The disc over the sheet: red 127 × 128 >> 8 = 63, + 128 = 191; green 63; blue 255 × 128 >> 8 = 127.
  expect_rgb(before, 300, 250, 191, 63, 127, "disc over sheet");
  expect_rgb(before, 360, 60, 255, 255, 255, "right of the sheet, above the disc");
  expect_rgb(before, 60, 230, 127, 127, 255, "the sheet's lower part");
  EXPECT_TRUE(control.VerticalBar().shown);
  EXPECT_TRUE(control.HorizontalBar().shown);
  const std::uint8_t* thumb = &before[(std::size_t(60) * 400 + 385) * 4];
  EXPECT_LT(thumb[1], 250) << "the vertical thumb's tint";

  xdotool("mousemove " + std::to_string(origin.x + 200) + " " + std::to_string(origin.y + 150) + " click 5");
  ASSERT_TRUE(run_until([&] { return control.ScrollY() == 120; })) << control.ScrollY();
  run_for(200);
  const std::vector<std::uint8_t> after = shoot("gui_x11_composite_demo_scrolled.png");
  expect_rgb(after, 300, 250 - 120, 191, 63, 127, "disc over sheet, 120 higher");
  expect_rgb(after, 60, 230, 255, 255, 255, "below the sheet, which has moved up");
  g_ws->destroy_window(dialog.id);
  dialog.id = 0;
}

TEST(GtkStart, DISABLED_ProbeWithoutDisplay) {
  ASSERT_TRUE(no_display_probe());
  std::string error;
  EXPECT_EQ(platform::start_gtk_window_system(error), nullptr);
  std::printf("start error: %s\n", error.c_str());
}

TEST(GtkStart, WithoutAnXServerTheStartFailsWithAClearMessage) {
  // The same program again, in a process of its own without any display (GTK starts once a process).
  bool ok = false;
  const std::string out = x11_test::run(
      "env -u DISPLAY -u WAYLAND_DISPLAY DIALORA_NO_DISPLAY_PROBE=1 /proc/" + std::to_string(getpid()) +
          "/exe --gtest_also_run_disabled_tests --gtest_filter=GtkStart.DISABLED_ProbeWithoutDisplay 2>&1",
      &ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_NE(
      out.find("start error: cannot open the X display: Dialora needs an X server (on Wayland, XWayland)"),
      std::string::npos)
      << out;
}

TEST(GtkLoop, TimersOneShotsPostedWorkAndNestedLoopsRunOnTheGLibLoop) {
  window_system& ws = *g_ws;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::vector<std::string> order;
  int ticks_outside = 0;
  int ticks_nested = 0;
  bool posted_on_main = false;
  const platform::timer_id tick =
      ws.start_timer(10, [&] { ++(ws.loop_depth() >= 2 ? ticks_nested : ticks_outside); });
  ws.call_once(30, [&] { order.push_back("30"); });
  ws.call_once(20, [&] { order.push_back("20"); });
  ws.call_once(60, [&] {
    order.push_back("modal");
    std::thread([&] { ws.post([&] { posted_on_main = std::this_thread::get_id() == main_thread; }); }).join();
    ws.call_once(150, [&] { ws.quit_loop(); });
    ws.run_loop();  // a modal window's loop: the tick keeps going
    order.push_back("modal done");
    ws.quit_loop();
  });
  ws.run_loop();
  ws.stop_timer(tick);
  EXPECT_EQ(order, (std::vector<std::string>{"20", "30", "modal", "modal done"}));
  EXPECT_GT(ticks_outside, 0);
  EXPECT_GT(ticks_nested, 0);
  EXPECT_TRUE(posted_on_main);
  EXPECT_EQ(ws.loop_depth(), 0);

  // An exception escaping a callback stops at the loop, which goes on.
  bool after = false;
  ws.call_once(1, [] { throw std::runtime_error("escaped"); });
  ws.call_once(5, [&] { after = true; });
  EXPECT_TRUE(run_until([&] { return after; }, 1000));

  // A slower interval takes over after the period already running: a 10 ms timer set to 10 s fires
  // once more at most within the next 200 ms.
  int calls = 0;
  int calls_at_change = -1;
  const platform::timer_id slow = ws.start_timer(10, [&] { ++calls; });
  ws.call_once(5, [&] {
    calls_at_change = calls;
    ws.set_timer_interval(slow, 10000);
  });
  run_for(200);
  ASSERT_GE(calls_at_change, 0);
  EXPECT_LE(calls - calls_at_change, 1);
  ws.stop_timer(slow);
}

TEST(GtkDesktop, MonitorsDesktopShownAndCursors) {
  const std::vector<platform::monitor_info> monitors = g_ws->monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].geometry, (platform::rect{0, 0, 1280, 800}));
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_FALSE(g_ws->desktop_shown());
  ASSERT_TRUE(x11_test::set_showing_desktop(true));
  EXPECT_TRUE(g_ws->desktop_shown());
  ASSERT_TRUE(x11_test::set_showing_desktop(false));
  EXPECT_FALSE(g_ws->desktop_shown());
  EXPECT_TRUE(g_ws->cursor_available(platform::cursor_kind::arrow));
  const std::unique_ptr<platform::screen_service> screen = platform::make_gtk_screen_service();
  const platform::screen_handle dc = screen->acquire();
  ASSERT_NE(dc, 0u);
  const platform::screen_metrics metrics = screen->metrics(dc);
  EXPECT_EQ(metrics.dpi_y, 96);
  EXPECT_EQ(metrics.width, 1280);
  EXPECT_EQ(metrics.height, 800);
  screen->release(dc);
  xdotool("mousemove 640 400");
  run_for(50);
  EXPECT_EQ(g_ws->pointer().position, (platform::point{640, 400}));
}

TEST(GtkDesktop, WorkAreaOfAPanelReachesTheMonitorsAndItsChangeIsTold) {
  int changes = 0;
  g_ws->set_desktop_handler(
      [&](const window_event& e) { changes += e.kind == event_kind::monitors_changed; });
  ASSERT_TRUE(x11_test::set_work_area(0, 0, 1280, 760));  // a 40-pixel panel at the bottom
  ASSERT_TRUE(run_until([&] { return changes > 0 && g_ws->monitors()[0].work_area.bottom == 760; }))
      << "work area " << g_ws->monitors()[0].work_area.bottom;
  EXPECT_EQ(g_ws->monitors()[0].work_area, (platform::rect{0, 0, 1280, 760}));
  gui::rWinRect panel;
  std::uint8_t edge = 99;
  ASSERT_TRUE(gui::taskbar_position(panel, edge));
  EXPECT_EQ(panel, (gui::rWinRect{0, 760, 1280, 800}));
  EXPECT_EQ(edge, 3);  // bottom
  ASSERT_TRUE(x11_test::clear_work_area());
  ASSERT_TRUE(run_until([&] { return g_ws->monitors()[0].work_area.bottom == 800; }));
  g_ws->set_desktop_handler(nullptr);
}

}  // namespace
