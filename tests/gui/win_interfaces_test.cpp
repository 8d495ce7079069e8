#include "gui/win_interfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using gui::rBlendFunction;
using gui::rMemoryDC;
using gui::rWinPoint;
using gui::rWinRect;
using gui::rWinSize;
using platform::headless_window_system;

// A headless desktop installed for the test, with the layered-output lookup forgotten before and after
// so that each test sees its own desktop's answer.
class WinInterfaces : public ::testing::Test {
 protected:
  WinInterfaces() { gui::update_layered_window_forget(); }
  ~WinInterfaces() override { gui::update_layered_window_forget(); }

  platform::window_id layered(rWinRect bounds) {
    platform::window_options o;
    o.kind = platform::window_kind::layered;
    o.bounds = bounds;
    return ws_.create_window(o, nullptr);
  }

  platform::virtual_clock clock_;
  headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
};

TEST(TaskbarEdge, FollowsTheRuleOnAFullHdScreen) {
  struct row {
    rWinRect rect;
    std::uint8_t edge;
  };
  const row rows[] = {
      {{0, 1040, 1920, 1080}, 3},  // bottom: left < top
      {{1880, 0, 1920, 1080}, 0},  // right: none of the others
      {{0, 0, 40, 1080}, 1},       // left: top = left, right < bottom
      {{0, 0, 1920, 40}, 2},       // top: top = left, bottom < right
  };
  for (const row& r : rows) EXPECT_EQ(gui::taskbar_edge(r.rect), r.edge) << r.rect.left << "," << r.rect.top;
}

TEST(WindowsVersionClass, TableOfVersionsAndZeroHere) {
  struct row {
    bool ok;
    std::uint32_t major, minor;
    std::uint8_t expected;
  };
  const row rows[] = {
      {true, 5, 1, 2},                     // XP
      {true, 5, 2, 1},                     // other 5.x
      {true, 5, 0, 1},                     // 2000
      {true, 6, 1, 4},                     // 7
      {true, 6, 0, 3},                     // Vista
      {true, 6, 2, 3},                     // 8: other 6.x
      {true, 10, 0, 0},                    // 10 and later
      {true, 4, 0, 0},  {false, 5, 1, 0},  // a failed query
  };
  for (const row& r : rows)
    EXPECT_EQ(gui::windows_version_class_of(r.ok, r.major, r.minor), r.expected) << r.major << "." << r.minor;
  EXPECT_EQ(gui::windows_version_class(), 0);
}

TEST_F(WinInterfaces, TaskbarIsTheStripTheWorkAreaLeavesOnThePrimaryMonitor) {
  struct row {
    const char* what;
    std::vector<platform::monitor_info> monitors;
    bool found;
    rWinRect rect;
    std::uint8_t edge;
  };
  const rWinRect full{0, 0, 1920, 1080};
  const row rows[] = {
      {"bottom", {{full, {0, 0, 1920, 1040}, true}}, true, {0, 1040, 1920, 1080}, 3},
      {"right", {{full, {0, 0, 1880, 1080}, true}}, true, {1880, 0, 1920, 1080}, 0},
      {"left", {{full, {40, 0, 1920, 1080}, true}}, true, {0, 0, 40, 1080}, 1},
      {"top", {{full, {0, 40, 1920, 1080}, true}}, true, {0, 0, 1920, 40}, 2},
      {"top bar and wider dock: the larger strip",
       {{full, {0, 27, 1920, 1000}, true}},
       true,
       {0, 1000, 1920, 1080},
       3},
      {"no panel", {{full, full, true}}, false, {}, 0},
      {"no monitor", {}, false, {}, 0},
      // The primary monitor right of another: its left panel is measured from its own corner.
      {"primary elsewhere",
       {{full, full, false}, {{1920, 0, 3840, 1080}, {1960, 0, 3840, 1080}, true}},
       true,
       {1920, 0, 1960, 1080},
       1},
  };
  for (const row& r : rows) {
    ws_.set_monitors(r.monitors);
    rWinRect rect{-1, -1, -1, -1};
    std::uint8_t edge = 99;
    EXPECT_EQ(gui::taskbar_position(rect, edge), r.found) << r.what;
    if (r.found) {
      EXPECT_EQ(rect, r.rect) << r.what;
      EXPECT_EQ(edge, r.edge) << r.what;
    } else {
      EXPECT_EQ(rect, (rWinRect{-1, -1, -1, -1})) << r.what;  // outputs unchanged
      EXPECT_EQ(edge, 99) << r.what;
    }
  }
}

TEST_F(WinInterfaces, WithoutPerPixelAlphaEveryLayeredUpdateFailsAndTheCheckRunsOnce) {
  ws_.set_rgba(false);
  const platform::window_id w = layered({0, 0, 2, 2});
  const std::uint8_t pixels[16] = {};
  const rMemoryDC source{pixels, 2, 2, 8};
  const rWinSize size{2, 2};
  const rWinPoint at{5, 5};
  const rBlendFunction blend{gui::AC_SRC_OVER, 0, 255, gui::AC_SRC_ALPHA};
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(
        gui::update_layered_window(w, nullptr, &at, &size, &source, nullptr, 0, &blend, gui::ULW_ALPHA));
  EXPECT_EQ(ws_.rgba_queries(), 1);
  EXPECT_EQ(ws_.window(w)->frames, 0);
  EXPECT_EQ(ws_.window_rect(w), (rWinRect{0, 0, 2, 2}));  // not moved either
}

TEST_F(WinInterfaces, LayeredUpdatePresentsThePartFromTheSourcePointWithTheConstantAlpha) {
  const platform::window_id w = layered({0, 0, 10, 10});
  // Three pixels a row, a padding pixel, two rows; pixel (x, y) holds bytes x, y, 10 + x, 20 + x.
  std::vector<std::uint8_t> pixels(16 * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = &pixels[y * 16 + x * 4];
      p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(10 + x),
      p[3] = std::uint8_t(20 + x);
    }
  const rMemoryDC source{pixels.data(), 3, 2, 16};
  const rWinSize size{2, 2};
  const rWinPoint from{1, 0};
  const rWinPoint at{100, 50};
  const rBlendFunction blend{gui::AC_SRC_OVER, 0, 77, gui::AC_SRC_ALPHA};
  ASSERT_TRUE(gui::update_layered_window(w, nullptr, &at, &size, &source, &from, 0, &blend, gui::ULW_ALPHA));
  const auto* s = ws_.window(w);
  EXPECT_EQ(ws_.window_rect(w), (rWinRect{100, 50, 102, 52}));
  EXPECT_EQ(s->frame_alpha, 77);
  EXPECT_EQ(s->frame, (std::vector<std::uint8_t>{1, 0, 11, 21, 2, 0, 12, 22, 1, 1, 11, 21, 2, 1, 12, 22}));

  // Opaque: the same colour bytes, every alpha 255.
  ASSERT_TRUE(
      gui::update_layered_window(w, nullptr, nullptr, &size, &source, &from, 0, &blend, gui::ULW_OPAQUE));
  EXPECT_EQ(s->frame,
            (std::vector<std::uint8_t>{1, 0, 11, 255, 2, 0, 12, 255, 1, 1, 11, 255, 2, 1, 12, 255}));
  EXPECT_EQ(s->frames, 2);

  // Refused, and nothing changes: a part outside the picture, a colour key, no window.
  const rWinPoint outside{2, 0};
  EXPECT_FALSE(
      gui::update_layered_window(w, nullptr, &at, &size, &source, &outside, 0, &blend, gui::ULW_ALPHA));
  EXPECT_FALSE(gui::update_layered_window(w, nullptr, nullptr, &size, &source, &from, 0x00FF00FF, &blend,
                                          gui::ULW_COLORKEY));
  EXPECT_FALSE(
      gui::update_layered_window(0, nullptr, nullptr, &size, &source, &from, 0, &blend, gui::ULW_ALPHA));
  EXPECT_EQ(s->frames, 2);
  EXPECT_EQ(ws_.rgba_queries(), 1);

  // Without a picture only the place changes.
  const rWinPoint back{0, 0};
  EXPECT_TRUE(gui::update_layered_window(w, nullptr, &back, nullptr, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_EQ(ws_.window_rect(w), (rWinRect{0, 0, 2, 2}));
  EXPECT_EQ(s->frames, 2);
}

TEST_F(WinInterfaces, BottomUpPictureIsReadTopRowFirst) {
  // Rows stored bottom up, as bitmaps made bottom up keep them: bits points at the top row, which lies
  // last in memory, and the stride is negative. Row y holds y + 1 in every byte.
  std::vector<std::uint8_t> memory(3 * 8);
  for (int y = 0; y < 3; ++y) std::fill_n(&memory[(2 - y) * 8], 8, std::uint8_t(y + 1));
  const platform::window_id w = layered({0, 0, 2, 2});
  const rMemoryDC source{&memory[2 * 8], 2, 3, -8};
  const rWinSize size{2, 2};
  const rWinPoint from{0, 1};  // rows 1 and 2
  const rBlendFunction blend{gui::AC_SRC_OVER, 0, 255, gui::AC_SRC_ALPHA};
  ASSERT_TRUE(
      gui::update_layered_window(w, nullptr, nullptr, &size, &source, &from, 0, &blend, gui::ULW_ALPHA));
  EXPECT_EQ(ws_.window(w)->frame,
            (std::vector<std::uint8_t>{2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST_F(WinInterfaces, PresentedDiscIsKeptAsPixels) {
  // A 64 × 64 disc of radius 24, premultiplied blue at alpha 128, on transparent pixels: what the clock
  // control's back buffer looks like. Pixel centres inside the circle are the disc (no anti-aliasing
  // here: the picture only travels).
  const int n = 64;
  std::vector<std::uint8_t> pixels(n * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
      if (dx * dx + dy * dy <= 24.0 * 24.0) {
        std::uint8_t* p = &pixels[(y * n + x) * 4];
        p[0] = 128, p[3] = 128;  // blue 255 at alpha 128, premultiplied: 255 × 128 / 255
      }
    }
  const platform::window_id w = layered({0, 0, n, n});
  const rMemoryDC source{pixels.data(), n, n, n * 4};
  const rWinSize size{n, n};
  const rBlendFunction blend{gui::AC_SRC_OVER, 0, 255, gui::AC_SRC_ALPHA};
  ASSERT_TRUE(
      gui::update_layered_window(w, nullptr, nullptr, &size, &source, nullptr, 0, &blend, gui::ULW_ALPHA));
  const auto* s = ws_.window(w);
  ASSERT_TRUE(gui_test::write_picture_png(test_support::test_output_dir() / "gui_headless_disc.png",
                                          s->frame_width, s->frame_height, s->frame.data(),
                                          s->frame_width * 4));
  auto at = [&](int x, int y) {
    return std::vector<std::uint8_t>(&s->frame[(y * n + x) * 4], &s->frame[(y * n + x) * 4 + 4]);
  };
  EXPECT_EQ(at(32, 32), (std::vector<std::uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(at(32, 8), (std::vector<std::uint8_t>{128, 0, 0, 128}));  // row centre 23.5 from the middle
  EXPECT_EQ(at(32, 7), (std::vector<std::uint8_t>{0, 0, 0, 0}));      // 24.5 and a half column: outside
  EXPECT_EQ(at(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(WinInterfaces, ForceForegroundRestoresAMinimisedWindowAndActivatesIt) {
  const platform::window_id main = ws_.create_window({}, nullptr);
  const platform::window_id clock = layered({0, 0, 10, 10});
  ws_.show_window(main, platform::show_mode::activate);
  ws_.show_window(clock, platform::show_mode::no_activate);
  ws_.minimize(clock);
  ws_.clear_log();
  EXPECT_TRUE(gui::force_foreground_window(clock));
  EXPECT_EQ(ws_.foreground_window(), clock);
  EXPECT_FALSE(ws_.is_minimized(clock));
  EXPECT_EQ(ws_.log(), (std::vector<std::string>{"restore 2", "foreground 2"}));

  ws_.clear_log();
  EXPECT_TRUE(gui::force_foreground_window(clock));  // already in front: nothing asked
  EXPECT_TRUE(ws_.log().empty());

  ws_.set_refuse_focus(true);
  EXPECT_FALSE(gui::force_foreground_window(main));
  EXPECT_EQ(ws_.foreground_window(), clock);
}

TEST_F(WinInterfaces, DesktopWorkerWindowAnswersWhetherTheDesktopIsShown) {
  EXPECT_EQ(gui::find_desktop_worker_window(), 0u);
  ws_.set_desktop_shown(true);
  EXPECT_EQ(gui::find_desktop_worker_window(), gui::cnDesktopShownWindow);
}

}  // namespace
