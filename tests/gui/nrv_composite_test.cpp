#include "gui/nrv_composite.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using platform::event_kind;
using platform::mouse_button;

// A layer scene that is one colour: premultiplied B, G, R, A of a 0xAARRGGBB value; 24-bit when asked.
class SolidScene : public gui::TRenderingSceneDirect {
 public:
  explicit SolidScene(std::uint32_t colour, gui::tPixelFormat format = gui::pf32bit) : mColour(colour) {
    mPixelFormat = format;
  }
  void Render(std::int32_t, std::int32_t) override {
    ++renders;
    Clear(mColour);
  }
  int renders = 0;

 private:
  std::uint32_t mColour;
};

class Composite : public ::testing::Test {
 protected:
  Composite() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {100, 100, 700, 600};
    form_ = ws_.create_window(o, nullptr);
    ws_.show_window(form_, platform::show_mode::activate);
  }
  const platform::headless_window_system::window_state& state(platform::window_id id) {
    return *ws_.window(id);
  }
  std::array<int, 4> pixel(platform::window_id id, int x, int y) {
    const auto& s = state(id);
    const std::uint8_t* p =
        s.frame.data() + (std::size_t(y) * std::size_t(s.frame_width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  platform::point screen(const gui::TNRVCompositeCustomControl& c, int x, int y) {
    const platform::point o = ws_.client_origin(c.Handle()).value();
    return {o.x + x, o.y + y};
  }

  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::window_id form_ = 0;
};

// The back buffer starts from the background colour and takes the layers bottom first, each through
// the premultiplied over: numbers as in the blend's hand-worked table.
TEST_F(Composite, LayersOverTheBackgroundBottomFirst) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 40, 30});
  c.SetScrollbars(0);
  c.SetBackgroundColor(0xFFC8C8C8u);  // opaque 200
  SolidScene half(0x80404040u);       // alpha 128, premultiplied 64
  SolidScene cover(0xFF0A141Eu, gui::pf24bit);
  c.AddLayer(0, 0, 20, 30, &half);
  c.AddLayer(10, 0, 5, 30, &cover);
  ws_.run_pending();
  EXPECT_EQ(pixel(c.Handle(), 2, 2), (std::array<int, 4>{164, 164, 164, 255}));
  EXPECT_EQ(pixel(c.Handle(), 12, 2),
            (std::array<int, 4>{0x1E, 0x14, 0x0A, 255}));  // the 24-bit layer covers
  EXPECT_EQ(pixel(c.Handle(), 30, 2), (std::array<int, 4>{200, 200, 200, 255}));
  // Over a transparent background the layer keeps its own alpha.
  c.SetBackgroundColor(0);
  c.Repaint();
  ws_.run_pending();
  EXPECT_EQ(pixel(c.Handle(), 2, 2), (std::array<int, 4>{64, 64, 64, 128}));
  EXPECT_EQ(pixel(c.Handle(), 30, 2), (std::array<int, 4>{0, 0, 0, 0}));
  // A repaint of the unchanged control renders no scene again.
  EXPECT_EQ(half.renders, 1);
  // A layer's new size renders its scene again at that size.
  EXPECT_TRUE(c.SetLayerSize(&half, 25, 30));
  SolidScene stranger(0);
  EXPECT_FALSE(c.SetLayerSize(&stranger, 1, 1));
  ws_.run_pending();
  EXPECT_EQ(half.renders, 2);
  EXPECT_EQ(pixel(c.Handle(), 22, 2), (std::array<int, 4>{64, 64, 64, 128}));
}

// View 300 high over content 1000: track 300 − 10 − 60 = 230, thumb 230 × 300 / 1000 = 69, travel 161.
TEST_F(Composite, ScrollbarGeometryFollowsViewAndContent) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  const auto& v = c.VerticalBar();
  EXPECT_TRUE(v.shown);
  EXPECT_DOUBLE_EQ(v.track, 230);
  EXPECT_DOUBLE_EQ(v.thumb, 69);
  EXPECT_DOUBLE_EQ(v.travel, 161);
  EXPECT_DOUBLE_EQ(v.pixels_per_thumb_pixel, 700.0 / 161.0);
  EXPECT_FALSE(c.HorizontalBar().shown);  // 150 wide content in a 200 wide view
  // The bar is drawn over the white page: the thumb's fill tints it, the page left of the bar is white.
  EXPECT_NE(pixel(c.Handle(), 185, 60), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(c.Handle(), 100, 60), (std::array<int, 4>{255, 255, 255, 255}));
  const auto& s = state(c.Handle());
  gui_test::write_picture_png(test_support::test_output_dir() / "gui_composite_scrollbar.png", s.frame_width,
                              s.frame_height, s.frame.data(), s.frame_width * 4);
  c.ScrollBy(0, 100000);
  ws_.run_pending();
  EXPECT_EQ(c.ScrollY(), 700);
  EXPECT_DOUBLE_EQ(c.VerticalBar().offset, 161);
}

TEST_F(Composite, ContentSmallerThanTheViewShowsNoBarAndStaysAtZero) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 200, 300, &page);
  ws_.run_pending();
  c.ScrollBy(30, 30);
  EXPECT_EQ(c.ScrollX(), 0);
  EXPECT_EQ(c.ScrollY(), 0);
  EXPECT_FALSE(c.VerticalBar().shown);
  EXPECT_FALSE(c.HorizontalBar().shown);
  EXPECT_EQ(pixel(c.Handle(), 185, 60), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(Composite, WheelScrollsANotchAndStopsAtTheEnd) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 1000, 1000, &page);
  ws_.run_pending();
  c.ScrollBy(0, 650);
  struct row {
    std::int32_t delta;
    std::uint32_t modifiers;
    std::int32_t x, y;
  };
  const row rows[] = {
      {-120, 0, 0, 700},                      // 650 + 120 is clamped to 1000 − 300
      {120, 0, 0, 580},                       // a notch away from the user scrolls up
      {-120, platform::mod_shift, 120, 580},  // sideways with Shift, Alt or Ctrl
      {-120, platform::mod_alt, 240, 580},
      {360, platform::mod_ctrl, 0, 580},
  };
  for (const row& r : rows) {
    ws_.inject_pointer(event_kind::mouse_wheel, screen(c, 50, 50), mouse_button::none, r.modifiers, r.delta);
    EXPECT_EQ(c.ScrollX(), r.x) << r.delta << " " << r.modifiers;
    EXPECT_EQ(c.ScrollY(), r.y) << r.delta << " " << r.modifiers;
  }
}

// The down arrow's circle is centred 15 px from the right and 35 px from the bottom.
TEST_F(Composite, AHeldArrowScrollsAtThePressAndEveryPoll) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  const platform::point arrow = screen(c, 185, 265);
  ws_.inject_pointer(event_kind::mouse_down, arrow, mouse_button::left);
  EXPECT_EQ(c.ScrollY(), 20);
  EXPECT_EQ(ws_.mouse_capture(), c.Handle());
  ws_.advance_milliseconds(25);
  EXPECT_EQ(c.ScrollY(), 40);
  ws_.advance_milliseconds(50);
  EXPECT_EQ(c.ScrollY(), 80);
  ws_.inject_pointer(event_kind::mouse_up, arrow, mouse_button::left);
  EXPECT_EQ(ws_.mouse_capture(), 0u);
  ws_.advance_milliseconds(100);
  EXPECT_EQ(c.ScrollY(), 80);
  // And the up arrow back.
  ws_.inject_pointer(event_kind::mouse_down, screen(c, 185, 15), mouse_button::left);
  ws_.advance_milliseconds(25);
  EXPECT_EQ(c.ScrollY(), 40);
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 185, 15), mouse_button::left);
}

// Travel 161 for 700 content pixels: dragging the thumb 23 px scrolls round(23 × 700 / 161) = 100.
TEST_F(Composite, DraggingTheThumbScrollsInContentPixels) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  ws_.inject_pointer(event_kind::mouse_down, screen(c, 185, 60), mouse_button::left);
  EXPECT_EQ(c.ScrollY(), 0);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 185, 83));
  EXPECT_EQ(c.ScrollY(), 100);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 185, 900));  // far below: the end
  EXPECT_EQ(c.ScrollY(), 700);
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 185, 900), mouse_button::left);
  ws_.run_pending();
  // A new press starts from where the thumb now is.
  ws_.inject_pointer(event_kind::mouse_down, screen(c, 185, 250), mouse_button::left);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 185, 227));
  EXPECT_EQ(c.ScrollY(), 600);
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 185, 227), mouse_button::left);
}

TEST_F(Composite, HoverMarksTheElementUnderThePointerWhileForeground) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 185, 15));
  ws_.advance_milliseconds(25);
  EXPECT_EQ(c.HotElement(), gui::seUpArrow);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 50, 50));
  ws_.advance_milliseconds(25);
  EXPECT_EQ(c.HotElement(), gui::seNone);
}

TEST_F(Composite, ClearLayersWithoutResetKeepsTheScrollUntilThePaintClampsIt) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  c.ScrollBy(0, 300);
  c.ClearLayers(false);
  EXPECT_EQ(c.ScrollY(), 300);
  EXPECT_EQ(page.Layer(), nullptr);
  c.Repaint();
  ws_.run_pending();
  EXPECT_EQ(c.ScrollY(), 0);
  EXPECT_EQ(c.ContentHeight(), 0);
}

// A subclass calls the base handler first and acts only when it answered 1 (not consumed).
TEST_F(Composite, ASubclassActsOnlyOnWhatTheScrollbarsLeft) {
  struct Clicks : gui::TNRVCompositeCustomControl {
    using TNRVCompositeCustomControl::TNRVCompositeCustomControl;
    int MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button b, std::uint32_t m) override {
      const int result = TNRVCompositeCustomControl::MouseDown(x, y, b, m);
      if (result == 1) ++clicks;
      return result;
    }
    int clicks = 0;
  };
  Clicks c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 150, 1000, &page);
  ws_.run_pending();
  ws_.inject_pointer(event_kind::mouse_down, screen(c, 185, 265), mouse_button::left);  // the down arrow
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 185, 265), mouse_button::left);
  EXPECT_EQ(c.clicks, 0);
  EXPECT_EQ(c.ScrollY(), 20);
  ws_.inject_pointer(event_kind::mouse_down, screen(c, 60, 60), mouse_button::left);  // the page
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 60, 60), mouse_button::left);
  EXPECT_EQ(c.clicks, 1);
  EXPECT_EQ(c.ScrollY(), 20);
}

TEST_F(Composite, DragScrollingMovesTheContentAgainstThePointer) {
  gui::TNRVCompositeCustomControl c(form_, {0, 0, 200, 300});
  SolidScene page(0xFFFFFFFFu);
  c.AddLayer(0, 0, 1000, 1000, &page);
  ws_.run_pending();
  c.StartDragScroll(-1, 10);  // outside: ignored
  EXPECT_NE(ws_.mouse_capture(), c.Handle());
  c.StartDragScroll(100, 100);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 70, 40));
  EXPECT_EQ(c.ScrollX(), 30);
  EXPECT_EQ(c.ScrollY(), 60);
  ws_.inject_pointer(event_kind::mouse_up, screen(c, 70, 40), mouse_button::left);
  ws_.inject_pointer(event_kind::mouse_move, screen(c, 0, 0));
  EXPECT_EQ(c.ScrollX(), 30);  // the capture ended the drag
}

}  // namespace
