/*
 * Checks the popup bubble in two stages: first the pure geometry of popup_layout and the style
 * lookup, then the real window on a headless window system. The layout tests compare window
 * position, pointer tip and bands with numbers worked out by hand. The window tests open the popup
 * through PinPopupShow, inject pointer and key events, and let the virtual clock run so that the
 * popup's polling notices them. A closed popup is recognised by the window pointer having become
 * null, and a clicked entry by the name its action adds to a list.
 */
#include "app/form_popup_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/pmk_startup.h"
#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using app::popup_layout;
using app::rPopupItem;
using app::rPopupLayout;

const platform::rect kScreen{0, 0, 1000, 800};
// One entry 100 x 20 with margins of 10: bands 120 x 40.
const std::vector<rPopupItem> kOne{{100, 20, 10, 10, 10, 10}};

// The pointer's tip on the screen.
platform::point tip_of(const rPopupLayout& l) {
  // The triangle is kept in window coordinates, with the tip's x and y at indexes 4 and 5, so the
  // window's corner is added to get a screen point.
  return {l.left + static_cast<std::int32_t>(l.triangle[4]),
          l.top + static_cast<std::int32_t>(l.triangle[5])};
}

// The window is the 120 x 40 band with 20 around it, plus 20 on the pointer's side: 180 x 80 for
// sides 2 and 3, 160 x 100 for sides 0 and 1. The offset counts only after a flip. Side 3 at x 900
// would span 880 to 1060 on a 1000 wide screen, so side 2 is used with the tip at 930 and left at
// 930 + 20 - 180 = 770.
TEST(PopupLayout, PlacesEachSideWithItsTipOnTheAnchorAndFlipsOnceAtAnEdge) {
  struct Case {
    const char* what;
    std::uint8_t side;
    platform::point anchor;
    std::int32_t offset;
    platform::rect monitor;
    std::uint8_t want_side;
    std::int32_t left, top, width, height;
    platform::point tip;
  } cases[] = {
      // Side 3 with L = 20: A = 40, left = x - 20, top = y - h div 2.
      {"side 3", 3, {500, 400}, 30, kScreen, 3, 480, 360, 180, 80, {500, 400}},
      {"side 2", 2, {500, 400}, 30, kScreen, 2, 340, 360, 180, 80, {500, 400}},
      {"side 0", 0, {500, 400}, 30, kScreen, 0, 420, 320, 160, 100, {500, 400}},
      {"side 1", 1, {500, 400}, 30, kScreen, 1, 420, 380, 160, 100, {500, 400}},
      // Near the right edge side 3 flips to side 2 at x + offset, the pointer on the right.
      {"right edge", 3, {900, 400}, 30, kScreen, 2, 770, 360, 180, 80, {930, 400}},
      {"left edge", 2, {50, 400}, 30, kScreen, 3, 60, 360, 180, 80, {80, 400}},
      {"bottom edge", 1, {500, 760}, -30, kScreen, 0, 420, 650, 160, 100, {500, 730}},
      // Near the top side 0 flips to side 1.
      {"top edge", 0, {500, 30}, 0, kScreen, 1, 420, 10, 160, 100, {500, 30}},
      // A second failure only clamps: too short a monitor for either side.
      {"second failure", 0, {500, 30}, 0, {0, 0, 1000, 100}, 1, 420, 10, 160, 100, {500, 30}},
  };
  for (const Case& c : cases) {
    const rPopupLayout l = popup_layout(kOne, c.side, c.anchor.x, c.anchor.y, c.offset, c.monitor, {});
    EXPECT_EQ(l.side, c.want_side) << c.what;
    EXPECT_EQ(l.left, c.left) << c.what;
    EXPECT_EQ(l.top, c.top) << c.what;
    EXPECT_EQ(l.width, c.width) << c.what;
    EXPECT_EQ(l.height, c.height) << c.what;
    EXPECT_EQ(tip_of(l).x, c.tip.x) << c.what;
    EXPECT_EQ(tip_of(l).y, c.tip.y) << c.what;
  }
}

// At x 940 the 160 wide window would start at 860; it is moved to 830, and the tip goes from the
// middle, 80, to 110 to make up for those 30. The narrow window moves from 920 to 890, but its tip
// may slide only 10, from 50 to 60, so it points at 950 instead of 970.
TEST(PopupLayout, ClampedWindowSlidesThePointerBackAsFarAsTheContentAllows) {
  struct Case {
    const char* what;
    std::vector<rPopupItem> items;
    std::int32_t x;
    std::int32_t left;
    double tip_x;       // in the window
    double base_right;  // the triangle's right base corner
  } cases[] = {
      // Content 120 wide: the slide may reach floor(60 - 10 - 10) = 40, so 30 keeps the tip on x.
      {"wide", kOne, 940, 830, 110, 120},
      // Content 60 wide: at most 10; the base stops at the corner radius (right 80 - R 10).
      {"narrow", {{40, 20, 10, 10, 10, 10}}, 970, 890, 60, 70},
  };
  for (const Case& c : cases) {
    const rPopupLayout l = popup_layout(c.items, 0, c.x, 400, 0, kScreen, {});
    EXPECT_EQ(l.side, 0) << c.what;
    EXPECT_EQ(l.left, c.left) << c.what;
    EXPECT_DOUBLE_EQ(l.triangle[4], c.tip_x) << c.what;
    EXPECT_DOUBLE_EQ(l.triangle[2], c.base_right) << c.what;
  }
  // Unclamped, the wide one's tip is on the anchor.
  const rPopupLayout wide = popup_layout(kOne, 0, 940, 400, 0, kScreen, {});
  // The tip is still on the anchor although the window was moved to the left: 830 + 110 = 940.
  EXPECT_EQ(tip_of(wide).x, 940);
}

// The first entry needs 100 + 30 + 30 = 160 and the second 40 + 30 + 30 = 100, so the second band
// is widened by 60. Heights add up without gaps: 97 + 9 + 10 + 12 = 128. The content of the second
// band starts at 20 + 30 = 50.
TEST(PopupLayout, BandsShareTheWidestRightEdgeAndRecordTheirExtraWidth) {
  const std::vector<rPopupItem> items{{100, 20, 17, 30, 30, 20}, {40, 10, 9, 30, 30, 12}};
  const rPopupLayout l = popup_layout(items, 1, 500, 400, 0, kScreen, {});
  ASSERT_EQ(l.bands.size(), 2u);
  EXPECT_DOUBLE_EQ(l.bands[0].top, 40);     // C = L + 20
  EXPECT_DOUBLE_EQ(l.bands[0].bottom, 97);  // 40 + 17 + 20 + 20
  EXPECT_DOUBLE_EQ(l.bands[1].top, 97);
  EXPECT_DOUBLE_EQ(l.bands[1].bottom, 128);
  EXPECT_DOUBLE_EQ(l.bands[1].right, l.bands[0].right);
  EXPECT_DOUBLE_EQ(l.bands[1].extra, 60);
  EXPECT_DOUBLE_EQ(l.bands[1].origin_x, 50);
}

// Case and trailing blanks are ignored, but the rest must match in full: "no" does not find "Now".
TEST(PopupStyles, FindsWithoutCaseAndTrailingBlanks) {
  app::cPopupStyles styles;
  styles.AddStyle("Now", 1, 2, 3, true);
  ASSERT_NE(styles.FindStyle("now  "), nullptr);
  EXPECT_EQ(styles.FindStyle("NOW")->text, 3u);
  EXPECT_EQ(styles.FindStyle("no"), nullptr);
}

// ---- the window, headless

class PopupWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  // The order of the entries matters, because the tests address them by index: 0 is a caption, 1 a
  // link with an action, 2 an action in a style without hover colours, 3 an entry whose style does
  // not exist.
  PopupWindowTest() {
    ws.set_monitors({{kScreen, kScreen, true}});
    styles.AddStyle("plain", 0xFFC5C5C5u, 0xFFFFFFFFu, 0xFF000000u, false);
    styles.AddStyleGradient("link", 0xFFC5C5C5u, 0xFFFFFFFFu, 0xFFFEE6AFu, 0xFFF98B0Eu, 0xFFF98B0Eu,
                            0xFFFEE6AFu, 0xFF000000u, true);
    styles.Font().SetFont("Verdana", 0, 14);
    entries.AddText("plain", "~<b>Caption~>", "en", "US", "3", 3);
    entries.AddTextAction(
        "link", "Set ~<b>Alarm~>", [this] { calls.push_back("link"); }, "en", "US", "3", 3, -8);
    entries.AddTextAction(
        "plain", "Not a link", [this] { calls.push_back("plain"); }, "en", "US", "3", 3, -8);
    entries.AddText("nosuchstyle", "left out", "en", "US", "3", 3);
  }
  ~PopupWindowTest() override {
    // The popup goes first, while the styles, entries and window system it was opened with still
    // exist. The pointer is null if the popup has closed, and deleting null does nothing.
    delete window;
    ws.run_pending();
  }
  void Show() {
    app::PinPopupShow(500, 400, 3, &entries, &styles, &window, 0);
    ws.run_pending();
  }
  // Bands are relative to the window, so its position is added to get the screen point that the
  // injected pointer events need.
  platform::point Centre(const app::rPopupEntry& e) const {
    return {window->Layout().left + static_cast<std::int32_t>((e.band_left + e.band_right) / 2),
            window->Layout().top + static_cast<std::int32_t>((e.band_top + e.band_bottom) / 2)};
  }
  // Injecting the move is not enough: the popup finds what is under the pointer when it polls, so
  // the clock has to advance before Hot is read.
  void MoveTo(platform::point p) {
    ws.inject_pointer(platform::event_kind::mouse_move, p);
    ws.advance_milliseconds(30);  // one poll
  }
  app::rPopupEntry& Entry(int i) { return *entries.Items()[i]; }

  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use_ws{ws};
  app::cPopupStyles styles;
  app::cPopupEntries entries;
  // PinPopupShow fills this in through its address, and it turns null again when the popup closes
  // itself. A popup that a test deletes must be set to null by that test.
  app::TFormPinPopup* window = nullptr;
  std::vector<std::string> calls;
};

TEST_F(PopupWindowTest, OpensTopmostWithoutActivationAndLeavesOutUnknownStyles) {
  Show();
  ASSERT_NE(window, nullptr);
  const auto* st = ws.window(window->Handle());
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(st->visible);
  EXPECT_FALSE(st->accepts_focus);
  EXPECT_EQ(st->kind, platform::window_kind::layered);
  EXPECT_EQ(st->layer, platform::stacking::keep_above);
  EXPECT_FALSE(st->click_through);
  EXPECT_GE(st->frames, 1);
  EXPECT_FALSE(Entry(3).visible);
  EXPECT_TRUE(Entry(1).visible);
  // Side 3: the bubble to the right of the anchor.
  EXPECT_EQ(window->Layout().left, 480);
  // The bubble is opaque inside and transparent beyond the pointer's tip.
  gui_test::start_layers();
  gui_test::write_picture_png(test_support::test_output_dir() / "popup_headless_side3.png", st->frame_width,
                              st->frame_height, st->frame.data(), st->frame_width * 4);
  // A pixel has four bytes, the last one alpha. The tip lies 20 from the window's left edge, since
  // 500 - 480 = 20, so x = 10 at half height is already outside the bubble.
  const auto alpha_at = [&](int x, int y) { return st->frame[(y * st->frame_width + x) * 4 + 3]; };
  const app::rPopupEntry& link = Entry(1);
  EXPECT_EQ(alpha_at(int(link.band_left + 20), int((link.band_top + link.band_bottom) / 2)), 255);
  EXPECT_EQ(alpha_at(2, 2), 0);
  EXPECT_EQ(alpha_at(10, st->frame_height / 2), 0);
}

TEST_F(PopupWindowTest, OnlyEntriesWithHoverColoursGetHotAndShowTheHand) {
  Show();
  ASSERT_NE(window, nullptr);
  // Entry 2 has an action but its style has no hover colours. The pointer over it counts as being
  // over the bubble, and the arrow stays.
  struct Case {
    int entry;
    std::uint8_t hot;
    platform::cursor_kind cursor;
  } cases[] = {
      {1, app::TPinPopupControl::heEntry, platform::cursor_kind::hand},
      {2, app::TPinPopupControl::heBubble, platform::cursor_kind::arrow},  // no hover colours
  };
  for (const Case& c : cases) {
    MoveTo(Centre(Entry(c.entry)));
    EXPECT_EQ(window->Control().Hot(), c.hot) << c.entry;
    EXPECT_EQ(ws.window(window->Control().Handle())->cursor, c.cursor) << c.entry;
  }
  EXPECT_EQ(Entry(2).hit_test, nullptr);
  // The window starts at x 480, so this point is far outside it and nothing may stay hot.
  MoveTo({5, 5});
  EXPECT_EQ(window->Control().Hot(), app::TPinPopupControl::heNone);
}

TEST_F(PopupWindowTest, AClickCountsOnlyWhenReleasedOnTheEntry) {
  struct Case {
    const char* what;
    bool move_off;
    std::vector<std::string> calls;
    bool closed;
  } cases[] = {
      {"press, move off, release", true, {}, false},
      {"press and release", false, {"link"}, true},
  };
  for (const Case& c : cases) {
    calls.clear();
    Show();
    ASSERT_NE(window, nullptr) << c.what;
    const platform::point on = Centre(Entry(1));
    MoveTo(on);
    ws.inject_pointer(platform::event_kind::mouse_down, on, platform::mouse_button::left);
    EXPECT_EQ(window->Control().Pressed(), app::TPinPopupControl::heEntry) << c.what;
    platform::point up = on;
    // With the button held, the entry stays the pressed one after the pointer leaves it; only
    // PressedInside tells that a release now would not count.
    if (c.move_off) {
      up = Centre(Entry(0));
      ws.inject_pointer(platform::event_kind::mouse_move, up, platform::mouse_button::left);
      EXPECT_FALSE(window->Control().PressedInside()) << c.what;
    }
    ws.inject_pointer(platform::event_kind::mouse_up, up, platform::mouse_button::left);
    ws.run_pending();
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(window == nullptr, c.closed) << c.what;
    // The abandoned click leaves the popup open. It is removed by hand so that the next pass
    // starts with a new one.
    if (window != nullptr) {
      EXPECT_EQ(window->Control().Pressed(), app::TPinPopupControl::heNone);
      delete window;
      window = nullptr;
    }
  }
}

TEST_F(PopupWindowTest, TheCloseButtonClosesAndEnterOrEscDoNot) {
  Show();
  ASSERT_NE(window, nullptr);
  MoveTo(Centre(Entry(1)));  // the button shows while the pointer is over the bubble
  ws.run_pending();
  EXPECT_FALSE(window->Control().CloseTest().IsEmpty());
  for (platform::key_code k : {platform::key_code::enter, platform::key_code::escape}) {
    platform::window_event e;
    e.kind = platform::event_kind::key_down;
    e.key = k;
    ws.inject(window->Handle(), e);
    ws.run_pending();
    ASSERT_NE(window, nullptr);
  }
  // The close button is centred 18 left of the content's right edge, on the content's top edge.
  const platform::point close{window->Layout().left + int(styles.content_right - 18),
                              window->Layout().top + int(styles.content_top)};
  MoveTo(close);
  EXPECT_EQ(window->Control().Hot(), app::TPinPopupControl::heClose);
  ws.inject_pointer(platform::event_kind::mouse_down, close, platform::mouse_button::left);
  ws.inject_pointer(platform::event_kind::mouse_up, close, platform::mouse_button::left);
  ws.run_pending();
  EXPECT_EQ(window, nullptr);
  // The close button runs no entry's action.
  EXPECT_TRUE(calls.empty());
}

TEST_F(PopupWindowTest, AReleaseOnTheCloseButtonsSoftEdgeDoesNotCount) {
  Show();
  ASSERT_NE(window, nullptr);
  const platform::point origin{window->Layout().left, window->Layout().top};
  const int cx = int(styles.content_right - 18), cy = int(styles.content_top);
  MoveTo({origin.x + cx, origin.y + cy});  // over the bubble: the button is drawn
  MoveTo({origin.x + cx, origin.y + cy});  // and now under the pointer
  ASSERT_EQ(window->Control().Hot(), app::TPinPopupControl::heClose);
  // A pixel of the circle's anti-aliased rim: covered, but not fully.
  rnd::cHitTest& test = window->Control().CloseTest();
  // Searches 14 pixels each way from the button's centre. A pixel that passes the test at
  // threshold 1 but fails at 255 is covered only in part, which is what the rim means here.
  std::optional<platform::point> rim;
  for (int y = cy - 14; y <= cy + 14 && !rim; ++y)
    for (int x = cx - 14; x <= cx + 14 && !rim; ++x) {
      test.SetThreshold(255);
      const bool full = test.TestInt(x, y);
      test.SetThreshold(1);
      if (test.TestInt(x, y) && !full) rim = platform::point{x, y};
    }
  ASSERT_TRUE(rim.has_value());
  const platform::point press{origin.x + cx, origin.y + cy};
  const platform::point edge{origin.x + rim->x, origin.y + rim->y};
  // The rim release comes first because it must leave the popup open; the second pass then shows
  // that the same press does close it when released at the centre.
  struct Case {
    platform::point release;
    bool closed;
  } cases[] = {{edge, false}, {press, true}};
  for (const Case& c : cases) {
    ws.inject_pointer(platform::event_kind::mouse_down, press, platform::mouse_button::left);
    ASSERT_EQ(window->Control().Pressed(), app::TPinPopupControl::heClose);
    ws.inject_pointer(platform::event_kind::mouse_up, c.release, platform::mouse_button::left);
    ws.run_pending();
    EXPECT_EQ(window == nullptr, c.closed) << c.release.x << "," << c.release.y;
    if (window == nullptr) break;
    // The release left the pointer on the rim, so it returns to the button before the next press.
    MoveTo(press);
  }
}

TEST_F(PopupWindowTest, NothingWithoutBothLists) {
  // The address is only a non-null marker and is never used as a window. PinPopupShow has to clear
  // it even though it then opens nothing; otherwise the fixture's destructor would delete the
  // style list.
  window = reinterpret_cast<app::TFormPinPopup*>(&styles);  // a stale value is cleared first
  app::PinPopupShow(500, 400, 3, nullptr, &styles, &window, 0);
  EXPECT_EQ(window, nullptr);
  app::PinPopupShow(500, 400, 3, &entries, nullptr, &window, 0);
  EXPECT_EQ(window, nullptr);
}

}  // namespace
