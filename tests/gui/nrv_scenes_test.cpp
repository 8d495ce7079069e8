/*
 * Exercises rendering scenes and the control that shows them, on a headless desktop whose clock
 * moves only when a test advances it. A test paints a control, the control takes its picture from
 * the linked scene, and the presented frame is read back byte by byte. A counting scene tells a
 * fresh render from a reused picture. Further tests cover colour conversion, bitmaps as drawing
 * surfaces, and scene timers.
 */
#include "gui/nrv_scenes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using gui::TBitmap;

// Flattens the newest record of an object's exception log into "code message", such as "279
// {bitmap=NIL}", so a test can compare both at once. A missing log or an empty one gives "none"; a
// null message leaves the code and a trailing space.
std::string last_failure(const pmk::cException& object) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  const pmk::rExceptionLog* r = log != nullptr ? log->LastRecord() : nullptr;
  if (r == nullptr) return "none";
  return std::to_string(r->code) + " " + (r->message != nullptr ? r->message : "");
}

// B, G, R, A of a pixel of a presented frame.
struct bgra {
  int b, g, r, a;
  friend bool operator==(const bgra&, const bgra&) = default;
};
// Lets a failed pixel comparison print its four channel values in the test output.
std::ostream& operator<<(std::ostream& o, const bgra& p) {
  return o << "(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// Rows are packed without padding, four bytes a pixel: in a frame 40 wide, pixel (39,19) starts at
// byte (19 * 40 + 39) * 4 = 3196. The caller must keep x and y inside the frame, so tests check
// the frame size first.
bgra frame_pixel(const platform::headless_window_system::window_state& s, int x, int y) {
  const std::uint8_t* p = s.frame.data() + (std::size_t(y) * std::size_t(s.frame_width) + std::size_t(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A scene that counts its renders and paints its top half in one opaque colour over a cleared picture;
// when told to, it throws after the top half.
class CountingScene : public gui::TRenderingSceneDirect {
 public:
  void Render(std::int32_t width, std::int32_t height) override {
    // Counted before any drawing, so a render that throws is still counted.
    ++renders;
    sizes.push_back({width, height});
    Clear(0xFF000000u);
    rnd::cRendererSurface& r = Renderer();
    r.PenOff();
    // ARGB 0xFF2040A0 shows up in the presented frame as the bytes A0, 40, 20, FF.
    r.SetFillColorARGB(0xFF2040A0u);
    r.Rectangle(nullptr, 0, 0, width, height / 2);
    if (fail) pmk::error_raise_check(pmk::errRunTime, "{test}");
    r.SetFillColorARGB(0xFF00C000u);
    r.Rectangle(nullptr, 0, height / 2, width, height);
  }
  int renders = 0;
  bool fail = false;
  std::vector<std::pair<int, int>> sizes;
};

// Gives each test its own desktop with a shown 300 by 200 form, which serves as parent for the
// controls under test.
class Scenes : public ::testing::Test {
 protected:
  Scenes() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {100, 100, 400, 300};
    form_ = ws_.create_window(o, nullptr);
    ws_.show_window(form_, platform::show_mode::activate);
  }
  const platform::headless_window_system::window_state& state(platform::window_id id) {
    return *ws_.window(id);
  }
  // The desktop asks the control for its picture.
  void paint(platform::window_id id) {
    // This invalidates the window, not the scene, so a scene that is still clean can answer with
    // the picture it already has.
    ws_.invalidate(id);
    ws_.run_pending();
  }

  // Declaration order matters: the window system is built on the clock, and the scoped
  // installation refers to the window system. Destruction runs in reverse, so neither outlives
  // what it refers to.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::window_id form_ = 0;
};

TEST(ColorConversion, TColorHoldsRedInTheLowByteAndDropsAlpha) {
  // Red 11, green 22 and blue 33 swap ends, since a TColor keeps blue in its third byte.
  EXPECT_EQ(gui::color_to_tcolor(0xFF112233u), 0x00332211u);
  EXPECT_EQ(gui::color_to_tcolor(0x80112233u), 0x00332211u);  // alpha has no place in a TColor
  EXPECT_EQ(gui::color_from_tcolor(0x00332211u), 0xFF112233u);
  // System colours resolve to their RGB value, opaque.
  EXPECT_EQ(gui::color_from_tcolor(gui::clBtnFace), 0xFFF0F0F0u);
  EXPECT_EQ(gui::color_from_tcolor(gui::clWindowText), 0xFF000000u);
  EXPECT_EQ(gui::color_from_tcolor(gui::clSystemColor | 999u), 0xFF000000u);  // unknown index: black
}

TEST(SurfaceTBitmap, RefusesWhatItCannotDrawInto) {
  TBitmap empty;
  TBitmap grey(gui::pf8bit);
  // The grey bitmap gets a real size so that its pixel format is the only reason left to refuse
  // it.
  ASSERT_TRUE(grey.SetSize(4, 4));
  struct row {
    TBitmap* bitmap;
    const char* error;
  };
  for (const row& c : {row{nullptr, "279 {bitmap=NIL}"}, row{&empty, "279 {bitmap.Empty}"},
                       row{&grey, "279 {bitmap.PixelFormat}"}}) {
    gui::cSurfaceTBitmap s;
    EXPECT_FALSE(s.Attach(c.bitmap, true));
    EXPECT_EQ(last_failure(s), c.error);
    EXPECT_FALSE(s.IsAssigned());
  }
}

// With top_down, row 0 of the surface is the picture's top row whichever order the bitmap stores its
// rows in: a band drawn at the surface's top lands in ScanLine(0).
TEST(SurfaceTBitmap, TopRowIsRowZeroForBothRowOrders) {
  for (bool bottom_up : {true, false}) {
    for (gui::tPixelFormat pf : {gui::pf32bit, gui::pf24bit}) {
      TBitmap b(pf, bottom_up);
      ASSERT_TRUE(b.SetSize(5, 4));
      gui::cSurfaceTBitmap s;
      ASSERT_TRUE(s.Attach(&b, true));
      // A bottom-up bitmap keeps its top row last in memory, so stepping down the picture means
      // stepping back through memory.
      EXPECT_EQ(s.GetStride() < 0, bottom_up);
      rnd::cRendererSurface r;
      ASSERT_TRUE(r.Attach(&s));
      r.PenOff();
      r.SetFillColorARGB(0xFF0000FFu);  // blue: byte 0 of B, G, R
      // Right and bottom are exclusive: this fills columns 0 to 4 of row 0 and leaves row 1 alone.
      r.Rectangle(nullptr, 0, 0, 5, 1);
      r.Detach();
      const int bpp = b.BytesPerPixel();
      EXPECT_EQ(b.ScanLine(0)[0], 255) << bottom_up << " " << int(pf);
      EXPECT_EQ(b.ScanLine(0)[4 * bpp], 255);
      EXPECT_EQ(b.ScanLine(1)[0], 0);
      EXPECT_EQ(b.ScanLine(3)[0], 0);
    }
  }
}

TEST_F(Scenes, PaintingTwiceWithoutInvalidateRendersOnce) {
  CountingScene scene;
  // Bounds are left, top, right, bottom, so the picture is 40 by 20 and the colours change at row
  // 10.
  gui::TNRVCustomControl control(form_, {10, 10, 50, 30});
  control.SetScene(&scene);
  paint(control.Handle());
  paint(control.Handle());
  EXPECT_EQ(scene.renders, 1);
  ASSERT_EQ(state(control.Handle()).frame_width, 40);
  EXPECT_EQ(frame_pixel(state(control.Handle()), 0, 0), (bgra{0xA0, 0x40, 0x20, 255}));
  EXPECT_EQ(frame_pixel(state(control.Handle()), 39, 19), (bgra{0, 0xC0, 0, 255}));
  // The cached size unchanged and no force: nothing; forced: one more render.
  scene.Invalidate(false, 40, 20);
  paint(control.Handle());
  EXPECT_EQ(scene.renders, 1);
  scene.Invalidate(true, 40, 20);
  paint(control.Handle());
  EXPECT_EQ(scene.renders, 2);
  EXPECT_GE(scene.GetRenderTime(), 0.0);
}

TEST_F(Scenes, AResizeRendersAtTheNewSize) {
  CountingScene scene;
  gui::TNRVCustomControl control(form_, {0, 0, 30, 20});
  control.SetScene(&scene);
  paint(control.Handle());
  ws_.resize_window(control.Handle(), 60, 8);
  ws_.run_pending();
  paint(control.Handle());
  // One render for each size: the paint after the resize reuses the picture made at 60 by 8.
  ASSERT_EQ(scene.renders, 2);
  EXPECT_EQ(scene.sizes.back(), (std::pair<int, int>{60, 8}));
  EXPECT_EQ(state(control.Handle()).frame_width, 60);
  EXPECT_EQ(state(control.Handle()).frame_height, 8);
  EXPECT_EQ(frame_pixel(state(control.Handle()), 59, 7), (bgra{0, 0xC0, 0, 255}));
}

TEST_F(Scenes, ARenderThatThrowsKeepsItsPictureAndIsNotRetried) {
  CountingScene scene;
  scene.fail = true;
  gui::TNRVCustomControl control(form_, {0, 0, 10, 10});
  control.SetScene(&scene);
  // The count may already hold failures from earlier tests, so only its growth is checked.
  const auto dropped = pmk::dropped_failures().count;
  paint(control.Handle());
  paint(control.Handle());
  EXPECT_EQ(scene.renders, 1);
  EXPECT_EQ(pmk::dropped_failures().count, dropped + 1);
  EXPECT_EQ(last_failure(scene.Surface()), "294 {test}");
  // The top half was drawn before the throw; the bottom half stays as Clear left it.
  EXPECT_EQ(frame_pixel(state(control.Handle()), 5, 2), (bgra{0xA0, 0x40, 0x20, 255}));
  // Height 10 puts the split at row 5, so row 8 still shows the opaque black from Clear.
  EXPECT_EQ(frame_pixel(state(control.Handle()), 5, 8), (bgra{0, 0, 0, 255}));
}

TEST_F(Scenes, AnEmptyControlYieldsNoPictureAndNoRender) {
  CountingScene scene;
  // Left equals right, so the width is zero; the scene stays dirty because its picture is still
  // owed.
  gui::TNRVCustomControl control(form_, {0, 0, 0, 10});
  control.SetScene(&scene);
  paint(control.Handle());
  EXPECT_EQ(scene.renders, 0);
  EXPECT_EQ(scene.GetBitmap(), nullptr);
  EXPECT_TRUE(scene.IsDirty());
}

TEST_F(Scenes, ASceneWithoutHostHandsOutWhatItHas) {
  CountingScene scene;
  EXPECT_EQ(scene.GetBitmap(), nullptr);
  EXPECT_EQ(scene.renders, 0);
}

TEST_F(Scenes, AControlWithoutASceneShowsARedDashedFrame) {
  gui::TNRVCustomControl control(form_, {0, 0, 60, 40});
  paint(control.Handle());
  const auto& s = state(control.Handle());
  ASSERT_EQ(s.frame_width, 60);
  ASSERT_EQ(s.frame_height, 40);
  const bgra red{0, 0, 255, 255};
  const bgra white{255, 255, 255, 255};
  // Along each edge the dashes leave both red and white pixels; inside everything is white.
  auto count_red = [&](int x0, int y0, int dx, int dy, int n) {
    int reds = 0;
    for (int i = 0; i < n; ++i) reds += frame_pixel(s, x0 + i * dx, y0 + i * dy) == red;
    return reds;
  };
  // Each run starts two pixels in from a corner and stops two short of the next, giving 60 - 4 =
  // 56 and 40 - 4 = 36 pixels. The 56-pixel runs must hold 19 to 55 red ones.
  for (auto [x0, y0, dx, dy, n] : {std::array{2, 0, 1, 0, 56}, std::array{2, 39, 1, 0, 56},
                                   std::array{0, 2, 0, 1, 36}, std::array{59, 2, 0, 1, 36}}) {
    const int reds = count_red(x0, y0, dx, dy, n);
    EXPECT_GT(reds, n / 3) << x0 << "," << y0;
    EXPECT_LT(reds, n) << x0 << "," << y0;
  }
  for (int y = 2; y < 38; y += 5)
    for (int x = 2; x < 58; x += 5) ASSERT_EQ(frame_pixel(s, x, y), white) << x << "," << y;
  gui_test::write_picture_png(test_support::test_output_dir() / "gui_no_scene_frame.png", s.frame_width,
                              s.frame_height, s.frame.data(), s.frame_width * 4);
}

TEST_F(Scenes, FreeingASceneUnlinksItFromItsControl) {
  gui::TNRVCustomControl control(form_, {0, 0, 10, 10});
  {
    // The inner scope destroys the scene while the control lives on, the reverse of the other
    // tests.
    CountingScene scene;
    control.SetScene(&scene);
    paint(control.Handle());
  }
  EXPECT_EQ(control.Scene(), nullptr);
  paint(control.Handle());  // the red frame, no freed scene
  EXPECT_EQ(frame_pixel(state(control.Handle()), 5, 5), (bgra{255, 255, 255, 255}));
}

TEST_F(Scenes, StartTimerTicksAtItsInterval) {
  struct Ticking : gui::TRenderingSceneDirect {
    void Tick() override { ++ticks; }
    int ticks = 0;
  } scene;
  scene.StartTimer(100);
  // Ticks fall at 100, 200 and 300; the next is due at 400.
  ws_.advance_milliseconds(350);
  EXPECT_EQ(scene.ticks, 3);
  scene.StartTimer(50);  // re-timed from the period after the running one
  ws_.advance_milliseconds(150);
  EXPECT_EQ(scene.ticks, 6);  // 400 (already due), 450, 500
}

}  // namespace
