/*
 * Checks the banner through a control on a headless window system, and the menu pictures and their
 * drawing without any window. In the banner tests injected pointer moves drive the hover and the
 * virtual clock drives the glow, while painted frames, the cursor and the recorded page openings
 * show the outcome. The pictures are small drawings held in memory under resource names of their
 * own, so the expected boxes and colours can be worked out by hand.
 */
#include "gui/nrv_banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pmk_resources.h"
#include "gui/nrv_commons.h"
#include "platform/headless_windows.h"
#include "platform/shell_open.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using platform::event_kind;
using platform::mouse_button;

// Our own small pictures: the logos are plain bars, so that their boxes are the drawings' boxes.
const char kSdkLogo[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">)"
    R"(<rect x="0" y="0" width="200" height="40" rx="8" fill="#2f6db5"/></svg>)";
// The width of 236 enters the expected SDK logo widths, and the size of 236 × 36 fixes the pointer
// positions below.
const char kMakerLogo[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="236" height="36" viewBox="0 0 236 36">)"
    R"(<rect x="0" y="0" width="236" height="36" rx="6" fill="#2e9a5e"/></svg>)";
const char kBackground[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<circle cx="50" cy="50" r="50" fill="#e08a1e"/></svg>)";
// A 16 × 16 menu picture: an opaque red square from 4 to 12 (an unpainted frame spans the whole box,
// which is what a picture is scaled by).
const char kMenuPicture[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="0" y="0" width="16" height="16" fill="none"/>)"
    R"(<rect x="4" y="4" width="8" height="8" fill="#ff0000"/></svg>)";

// The static makes repeated calls harmless. The arrays live for the whole run, so their addresses
// stay valid, and the − 1 leaves out the terminating zero, which is no part of the drawing.
void register_pictures() {
  static const bool done = [] {
    pmk::resource_register("..\\test-banner-sdk.svg", kSdkLogo, sizeof kSdkLogo - 1);
    pmk::resource_register("..\\test-banner-maker.svg", kMakerLogo, sizeof kMakerLogo - 1);
    pmk::resource_register("..\\test-banner-back.svg", kBackground, sizeof kBackground - 1);
    pmk::resource_register("..\\test-menu-red.svg", kMenuPicture, sizeof kMenuPicture - 1);
    return true;
  }();
  (void)done;
}

// The names with "none" are not registered here, which is how a test asks for a banner without
// that picture. The page picture is absent in every case, and the glow test counts on the plain
// white that results.
gui::rBannerPictures test_pictures(bool with_sdk, bool with_background) {
  register_pictures();
  gui::rBannerPictures p;
  p.sdk_logo = with_sdk ? "..\\test-banner-sdk.svg" : "..\\test-banner-none.svg";
  p.background_logo = with_background ? "..\\test-banner-back.svg" : "..\\test-banner-none.svg";
  p.maker_logo = "..\\test-banner-maker.svg";
  p.page = "..\\test-banner-none.jpg";
  return p;
}

class Banner : public ::testing::Test {
 protected:
  // The window is activated because a banner hovers only in the foreground window. The kit's
  // cursors are registered before a test looks for the link cursor.
  Banner() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {0, 0, 1000, 300};
    dialog_ = ws_.create_window(o, nullptr);
    ws_.show_window(dialog_, platform::show_mode::activate);
    gui::register_kit_cursors();
  }
  // May be called again within a test to get a banner of another width or with other pictures.
  // Running the pending work lets the test start from a painted banner.
  void open(int width, bool with_sdk = true, bool with_background = true) {
    banner_ = std::make_unique<gui::TNorvaneBanner>(test_pictures(with_sdk, with_background));
    banner_->SetBorder(true);
    control_ = std::make_unique<gui::TNorvaneControl>(dialog_, platform::rect{0, 0, width, 69});
    control_->SetScene(banner_.get());
    ws_.run_pending();
  }
  // The control goes first, as it shows the banner as its scene; both go while the window system
  // is still installed.
  ~Banner() override {
    control_.reset();
    banner_.reset();
  }
  // Injected pointer events take screen coordinates, while the tests think in the control's own.
  platform::point screen(int x, int y) {
    const platform::point o = ws_.client_origin(control_->Handle()).value();
    return {o.x + x, o.y + y};
  }
  int frames() { return ws_.window(control_->Handle())->frames; }
  // The maker logo's middle on a banner `width` wide: x = width − 236 − 10 + 118, y = 17 + 18.
  platform::point maker_middle(int width) { return screen(width - 128, 35); }
  // The move comes first, so that the banner already knows what lies under the pointer when the
  // button goes down.
  void click(platform::point p) {
    ws_.inject_pointer(event_kind::mouse_move, p);
    ws_.inject_pointer(event_kind::mouse_down, p, mouse_button::left);
    ws_.inject_pointer(event_kind::mouse_up, p, mouse_button::left);
  }

  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::recording_shell_opener opener_;
  platform::scoped_shell_opener use_opener_{opener_};
  platform::window_id dialog_ = 0;
  std::unique_ptr<gui::TNorvaneBanner> banner_;
  std::unique_ptr<gui::TNorvaneControl> control_;
};

TEST_F(Banner, SdkLogoWidthFollowsTheBannerWidth) {
  // Heights by aspect (200 × 40), centred on the 69 rows: 434 → 86.8 high from -8.9 to 77.9, whole
  // pixels -9 to 78; 563 and 564 → 112.6 and 112.8 high, -22 to 91.
  struct Case {
    int width, logo, height;
    const char* why;
  } const cases[] = {
      {700, 434, 87, "700 − 30 − 236"},
      {829, 563, 113, "829 − 30 − 236"},
      {830, 564, 113, "from 830 on the full width"},
      {900, 564, 113, "the full width"},
  };
  // At 700 the SDK logo runs from 10 to 10 + 434 = 444, and the maker logo starts at 700 − 246 =
  // 454. The 30 taken off is thus three spaces of 10: left, between and right. From 830 on the
  // logo stays at 830 − 266 = 564.
  for (const Case& c : cases) {
    open(c.width);
    const rnd::cHitTest& hit = banner_->SdkHitTest();
    ASSERT_FALSE(hit.IsEmpty()) << c.width;
    EXPECT_EQ(hit.GetBoundsX1(), 10) << c.why;
    EXPECT_EQ(hit.GetBoundsX2() - hit.GetBoundsX1(), c.logo) << c.why;
    EXPECT_EQ(hit.GetBoundsY2() - hit.GetBoundsY1(), c.height) << c.why;
  }
  // 267 − 30 − 236 = 1, the narrowest banner for which the sum is still positive.
  EXPECT_EQ(gui::TNorvaneBanner::SdkLogoWidth(267), 1);
}

TEST_F(Banner, HoverPulsesTheGlowAndLeavingStopsTheRepaints) {
  open(700);
  ws_.inject_pointer(event_kind::mouse_move, maker_middle(700));
  ASSERT_TRUE(banner_->OverMaker());
  EXPECT_EQ(ws_.window(control_->Handle())->cursor, platform::cursor_kind::link);
  EXPECT_EQ(banner_->Pulse(), 0);
  // 10 every 10 ms up to 160 (the first value past 150), then down to -110 (past -100), then up.
  std::vector<int> pulses;
  // 45 ticks cover the whole course: 16 values up to 160, 27 down to −110 and the first 2 of the
  // next rise.
  for (int i = 0; i < 45; ++i) {
    ws_.advance_milliseconds(10);
    pulses.push_back(banner_->Pulse());
  }
  std::vector<int> expected;
  for (int v = 10; v <= 160; v += 10) expected.push_back(v);
  for (int v = 150; v >= -110; v -= 10) expected.push_back(v);
  expected.push_back(-100);
  expected.push_back(-90);
  EXPECT_EQ(pulses, expected);
  const int painted = frames();
  ws_.advance_milliseconds(50);
  EXPECT_EQ(frames(), painted + 5) << "one repaint a tick while hovered";

  // Row 62 lies below the maker logo, which ends at 53, but still within the banner's 69 rows, so
  // the pointer leaves the logo and not the control.
  ws_.inject_pointer(event_kind::mouse_move, screen(600, 62));
  EXPECT_FALSE(banner_->OverMaker());
  EXPECT_EQ(ws_.window(control_->Handle())->cursor, platform::cursor_kind::arrow);
  // One more tick lets a repaint caused by leaving finish before the frames are counted.
  ws_.advance_milliseconds(10);
  const int left = frames();
  ws_.advance_milliseconds(200);
  EXPECT_EQ(frames(), left) << "no repaints once the pointer left";

  // The pulse stood at −90 + 5 × 10 = −40 when the pointer left, so the 0 here shows a real
  // restart.
  ws_.inject_pointer(event_kind::mouse_move, maker_middle(700));
  EXPECT_EQ(banner_->Pulse(), 0) << "a new hover starts the glow again at 0";
  EXPECT_EQ(banner_->PulseStep(), 10);
}

TEST_F(Banner, GlowShowsUnderTheHoveredLogo) {
  // Without the background picture, whose colour could reach the probed pixel, the page there is
  // plain white.
  open(700, true, false);
  // Just below the maker logo (it ends at y = 53): white page before, the glow's red channel after.
  const auto pixel_below = [&] {
    ws_.run_pending();
    const auto* s = ws_.window(control_->Handle());
    const std::uint8_t* p = s->frame.data() + (std::size_t(55) * std::size_t(s->frame_width) + 600) * 4;
    return std::vector<int>{p[2], p[1], p[0]};
  };
  EXPECT_EQ(pixel_below(), (std::vector<int>{255, 255, 255}));
  ws_.inject_pointer(event_kind::mouse_move, maker_middle(700));
  ws_.advance_milliseconds(100);
  const std::vector<int> glow = pixel_below();
  // On white all three channels start equal, so a lead of more than 20 for red can come only from
  // the glow.
  EXPECT_GT(glow[0], glow[1] + 20) << "red kept, green and blue taken away";
  const auto* s = ws_.window(control_->Handle());
  // The picture is there to be looked at; the test does not depend on whether it could be written.
  gui_test::write_picture_png(test_support::test_output_dir() / "gui_banner_glow.png", s->frame_width,
                              s->frame_height, s->frame.data(), s->frame_width * 4);
}

TEST_F(Banner, PressAndReleaseOnALogoOpensItsPage) {
  struct Case {
    bool with_sdk;
    int x, y;
    std::vector<std::string> opened;
    const char* why;
  } const cases[] = {
      {true, 100, 35, {gui::cnBannerSdkPage}, "the SDK logo"},
      {true, 572, 35, {gui::cnBannerMakerPage}, "the maker logo"},
      {false, 100, 35, {}, "no SDK logo: its hit test is empty and nothing opens"},
      {true, 600, 62, {}, "the page below the maker logo"},
  };
  for (const Case& c : cases) {
    // The opener is shared by all the cases, so each starts with an empty record.
    opener_.clear();
    open(700, c.with_sdk);
    EXPECT_EQ(banner_->SdkHitTest().IsEmpty(), !c.with_sdk) << c.why;
    click(screen(c.x, c.y));
    EXPECT_EQ(opener_.opened(), c.opened) << c.why;
    // The release must give back any capture taken by the press, also when the press hit no logo.
    EXPECT_EQ(ws_.mouse_capture(), 0u) << c.why;
    // Moving off the logos ends the hover before the next case replaces the banner.
    ws_.inject_pointer(event_kind::mouse_move, screen(600, 62));
  }
}

TEST_F(Banner, ABannerBehindAnotherWindowDoesNotHover) {
  open(700);
  platform::window_options o;
  // The other window starts at row 400, clear of the banner, so only the lost foreground can keep
  // the hover away.
  o.bounds = {0, 400, 100, 500};
  const platform::window_id other = ws_.create_window(o, nullptr);
  ws_.show_window(other, platform::show_mode::activate);
  ASSERT_EQ(ws_.foreground_window(), other);
  ws_.inject_pointer(event_kind::mouse_move, maker_middle(700));
  EXPECT_FALSE(banner_->OverMaker());
}

TEST(MenuImages, FindFallsBackToTheCommandsFirstEntry) {
  register_pictures();
  gui::cMenuImages images;
  // The pointers from Add are compared after later calls to Add, so entries must keep their
  // addresses as the list grows.
  gui::rMenuImage* first = images.Add(5, "..\\test-menu-red.svg", 0);
  gui::rMenuImage* second = images.Add(5, "..\\test-menu-red.svg", 1);
  gui::rMenuImage* other = images.Add(6, "..\\test-menu-red.svg", 2);
  // Add takes a name that cannot be loaded; the failure shows only as a null from Find, and the
  // entry still counts among the 4.
  images.Add(7, "..\\test-menu-missing.png", 0);
  struct Case {
    int command, variant;
    gui::rMenuImage* found;
    const char* why;
  } const cases[] = {
      {5, 1, second, "the command and the variant"},
      {5, 0, first, "the variant of the first entry"},
      {5, 9, first, "an unknown variant: the command's first entry"},
      {6, 0, other, "the only entry of the command"},
      {8, 0, nullptr, "no entry for the command"},
      {7, 0, nullptr, "a picture that cannot be loaded"},
  };
  for (const Case& c : cases) EXPECT_EQ(images.Find(c.command, std::uint8_t(c.variant)), c.found) << c.why;
  EXPECT_NE(first->svg, nullptr) << "loaded on first use";
  EXPECT_EQ(images.Count(), 4u);
}

TEST(CustomDraw, BuffersAreKeptBySizeAndItemImagesKeepTheirBackground) {
  register_pictures();
  gui::cMenuImages images;
  images.Add(42, "..\\test-menu-red.svg", 0);
  gui::cCustomDraw draw(&images);
  gui::TBitmap* a = draw.GetBuffer(16, 16);
  // Asking for a second size must neither replace nor move the first buffer, and asking again for
  // either size adds none: two sizes, two buffers.
  EXPECT_EQ(draw.GetBuffer(24, 16), draw.GetBuffer(24, 16));
  EXPECT_EQ(draw.GetBuffer(16, 16), a);
  EXPECT_EQ(draw.BufferCount(), 2u);

  // Each call starts from a fresh canvas, so nothing drawn for one item can show in the next.
  auto item = [&](int command, bool highlighted) {
    platform::menu_image canvas;
    for (std::size_t i = 0; i < canvas.pixels.size(); i += 4) {
      canvas.pixels[i] = 0x40;  // B, G, R, A: an opaque dark blue background
      canvas.pixels[i + 1] = 0x20;
      canvas.pixels[i + 2] = 0x10;
      canvas.pixels[i + 3] = 0xFF;
    }
    draw.DrawItemImage(command, canvas, highlighted);
    return canvas;
  };
  auto rgb = [](const platform::menu_image& m, int x, int y) {
    const std::uint8_t* p = &m.pixels[(std::size_t(y) * 16 + std::size_t(x)) * 4];
    return std::vector<int>{p[2], p[1], p[0]};
  };
  // The red square covers 4 to 12, so (8, 8) lies inside it and (1, 1) in the unpainted frame,
  // where the background must show through.
  const platform::menu_image plain = item(42, false);
  EXPECT_EQ(rgb(plain, 8, 8), (std::vector<int>{255, 0, 0})) << "the picture's red square";
  EXPECT_EQ(rgb(plain, 1, 1), (std::vector<int>{0x10, 0x20, 0x40})) << "the item's background stays";
  // Lightened by 190/256: 0 + (255 × 190 >> 8) = 189.
  const platform::menu_image lit = item(42, true);
  EXPECT_EQ(rgb(lit, 8, 8), (std::vector<int>{255, 189, 189}));
  EXPECT_EQ(rgb(item(99, true), 8, 8), (std::vector<int>{0x10, 0x20, 0x40})) << "no picture: nothing drawn";
}

}  // namespace
