#include "gui/nrv_heading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_output.h"

namespace {

using Rgb = std::array<int, 3>;

class Heading : public ::testing::Test {
 protected:
  Heading() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {0, 0, 600, 200};
    form_ = ws_.create_window(o, nullptr);
    ws_.show_window(form_, platform::show_mode::activate);
  }
  const platform::headless_window_system::window_state& paint(const gui::TNRVHeading& h) {
    ws_.invalidate(h.Handle());
    ws_.run_pending();
    return *ws_.window(h.Handle());
  }
  static Rgb at(const platform::headless_window_system::window_state& s, int x, int y) {
    const std::uint8_t* p =
        s.frame.data() + (std::size_t(y) * std::size_t(s.frame_width) + std::size_t(x)) * 4;
    return {p[2], p[1], p[0]};
  }
  static bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  }
  void save(const platform::headless_window_system::window_state& s, const char* name) {
    gui_test::write_picture_png(test_support::test_output_dir() / name, s.frame_width, s.frame_height,
                                s.frame.data(), s.frame_width * 4);
  }
  // A solid-colour picture file of the given size (straight B, G, R, A = opaque colour).
  std::string picture(const char* name, int w, int h, Rgb colour) {
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = std::uint8_t(colour[2]), px[i + 1] = std::uint8_t(colour[1]),
      px[i + 2] = std::uint8_t(colour[0]);
      px[i + 3] = 255;
    }
    const std::string file = folder_.at(name);
    EXPECT_TRUE(gui_test::write_picture_png(file, w, h, px.data(), w * 4));
    return platform_test::framework_form(file);
  }

  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::window_id form_ = 0;
  test_support::temp_folder folder_;
};

TEST(HeadingThemes, TableOfBandColours) {
  const struct {
    gui::TColorTheme theme;
    std::uint32_t top, bottom;
  } cases[] = {
      {gui::CT_BLUE, 0xFF103969, 0xFF1795CE},  // (16, 57, 105) to (23, 149, 206)
      {gui::CT_GRAY, 0xFF292929, 0xFF494949},  // (41, 41, 41) to (73, 73, 73)
      {gui::CT_BLUEGRAY, 0xFFB6BECB, 0xFFE5EFF1},
      {gui::TColorTheme(200), 0xFF292929, 0xFF494949},  // out of range: grey
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gui::heading_theme_colors(c.theme).top, c.top);
    EXPECT_EQ(gui::heading_theme_colors(c.theme).bottom, c.bottom);
  }
}

// H = 42 without full height: the band is rows 0..33, the background rows 34..41, and a picture from
// y = 5, 37 high, reaches the bottom edge. Below the gloss (rows 17 on) the band is the plain gradient:
// at row y its colour is top + (bottom - top) (y + 0.5) / 34.
TEST_F(Heading, BandPictureAndBackgroundWithoutFullHeight) {
  gui::TNRVHeading h(form_, {0, 0, 400, 42});
  h.SetColorHeading(gui::CT_BLUE);
  h.SetParentColor(0xFF00FF00u);
  h.SetCaptionText("");
  ASSERT_TRUE(h.SetPicture(picture("red.png", 20, 20, {255, 0, 0})));
  const auto& s = paint(h);
  save(s, "gui_heading_blue.png");
  ASSERT_EQ(s.frame_width, 400);
  ASSERT_EQ(s.frame_height, 42);
  EXPECT_DOUBLE_EQ(h.HeadingScene().PictureWidth(), 37.0);
  const Rgb top{16, 57, 105}, bottom{23, 149, 206};
  for (int y : {20, 26, 33}) {
    const double t = (y + 0.5) / 34;
    const Rgb want{int(16 + 7 * t + 0.5), int(57 + 92 * t + 0.5), int(105 + 101 * t + 0.5)};
    EXPECT_PRED3(near, at(s, 200, y), want, 2) << y;
  }
  EXPECT_EQ(at(s, 200, 34), (Rgb{0, 255, 0}));
  EXPECT_EQ(at(s, 399, 41), (Rgb{0, 255, 0}));
  // The gloss over the top row: at t = 0.5 / 17 its white has alpha 250, scaled by the opacity 0.8 to
  // s = 200; screened over the band's (16, 58, 107) at t = 0.5 / 34: s + d - s d / 255.
  EXPECT_PRED3(near, at(s, 200, 0), (Rgb{203, 212, 223}), 2);
  (void)top, (void)bottom;
  // The picture covers x 5..42 and y 5..42; the filter softens its outer two pixels.
  for (int y : {8, 20, 34, 38}) EXPECT_EQ(at(s, 20, y), (Rgb{255, 0, 0})) << y;  // below the band too
  EXPECT_EQ(at(s, 39, 20), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(s, 8, 20), (Rgb{255, 0, 0}));
  EXPECT_NE(at(s, 44, 20), (Rgb{255, 0, 0}));
  EXPECT_NE(at(s, 3, 20), (Rgb{255, 0, 0}));
}

TEST_F(Heading, FullHeightBandAndPictureFiveAboveTheBottom) {
  gui::TNRVHeading h(form_, {0, 0, 400, 42});
  h.SetFullHeight(true);
  h.SetCaptionText("");
  h.SetCustomColors(true, 0xFF000000u, 0xFF0000FFu, true);
  ASSERT_TRUE(h.SetPicture(picture("red.png", 10, 20, {255, 0, 0})));
  const auto& s = paint(h);
  EXPECT_DOUBLE_EQ(h.HeadingScene().PictureWidth(), 16.0);  // 32 high, half as wide
  EXPECT_EQ(at(s, 12, 34), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(s, 12, 8), (Rgb{255, 0, 0}));
  EXPECT_PRED3(near, at(s, 12, 39), (Rgb{0, 0, 236}), 6);  // the band below the picture's end at 37
  // Custom colours: the last row is near the bottom colour, blue.
  EXPECT_PRED3(near, at(s, 200, 41), (Rgb{0, 0, 252}), 3);
  // Switched off: the theme (grey) again.
  h.SetCustomColors(false, 0, 0, true);
  const auto& g = paint(h);
  EXPECT_PRED3(near, at(g, 200, 41), (Rgb{73, 73, 73}), 2);
}

TEST_F(Heading, MasterColorOffTakesTheControlsOwnColour) {
  gui::TNRVHeading h(form_, {0, 0, 100, 42});
  h.SetParentColor(0xFF00FF00u);
  h.SetMasterColor(false);
  h.SetColor(0x000000FFu);  // TColor red
  const auto& s = paint(h);
  EXPECT_EQ(at(s, 50, 40), (Rgb{255, 0, 0}));
}

// Room for the title is W - PW - 30; a wider one is scaled by room / width, a narrower one drawn at 1.
TEST_F(Heading, LongTitleShrinksUniformlyShortOneNeverGrows) {
  gui::TNRVHeading h(form_, {0, 0, 200, 42});
  h.SetCaptionText("Hi");
  paint(h);
  EXPECT_EQ(h.HeadingScene().TitleScale(), 1.0);

  h.SetCaptionText("A title far too long for a heading two hundred pixels wide");
  const auto& s = paint(h);
  save(s, "gui_heading_shrunk.png");
  const double scale = h.HeadingScene().TitleScale();
  EXPECT_GT(scale, 0.1);
  EXPECT_LT(scale, 1.0);
  // The text's white pixels stay inside x 15 .. 185 (plus a pixel of anti-aliasing) in the lower half,
  // where the gloss does not whiten the band.
  int left = 200, right = -1;
  for (int y = 17; y < 34; ++y)
    for (int x = 0; x < 200; ++x) {
      const Rgb c = at(s, x, y);
      if (c[0] > 180 && c[1] > 180 && c[2] > 180) left = std::min(left, x), right = std::max(right, x);
    }
  EXPECT_GE(left, 14);
  EXPECT_LE(left, 18);
  EXPECT_LE(right, 186);
  EXPECT_GE(right, 150);
}

TEST_F(Heading, UnloadablePictureKeepsThePreviousOne) {
  gui::TNRVHeading h(form_, {0, 0, 400, 42});
  ASSERT_TRUE(h.SetPicture(picture("red.png", 20, 20, {255, 0, 0})));
  for (const char* bad : {"missing.png", "picture.bmp", ""}) {
    EXPECT_FALSE(h.SetPicture(platform_test::framework_form(folder_.at(bad)))) << bad;
  }
  EXPECT_FALSE(h.SetPicture(
      platform_test::framework_form(folder_.write("broken.png", "\x89PNG\r\n\x1a\n truncated"))));
  EXPECT_TRUE(h.HasPicture());
  const auto& s = paint(h);
  EXPECT_EQ(at(s, 20, 20), (Rgb{255, 0, 0}));
}

TEST_F(Heading, ButtonPropertiesDrawNothingAndTipFollowsItsType) {
  gui::TNRVHeading plain(form_, {0, 0, 300, 42});
  gui::TNRVHeading with_buttons(form_, {0, 50, 300, 92});
  with_buttons.SetAnimate(false);
  with_buttons.SetButtonType(gui::BTN_GLASS);
  with_buttons.SetButtonText("?");
  with_buttons.SetButtonColor(0xFFFF0000u);
  with_buttons.SetButtonFace("Arial");
  with_buttons.SetButtonSize(20);
  with_buttons.SetButtonStyle(gui::TEXT_ITALIC);
  with_buttons.SetColorButton(gui::CLR_RED);
  with_buttons.SetAHelpFile("help.chm");
  const struct {
    gui::eBtnTipType type;
    const char* tip;
  } tips[] = {{gui::BTT_TAB, "Get Help about this Tab"},
              {gui::BTT_WINDOW, "Get Help about this Window"},
              {gui::BTT_TIP, ""}};
  for (const auto& t : tips) {
    with_buttons.SetButtonTipType(t.type);
    EXPECT_EQ(with_buttons.ButtonTip(), t.tip);
  }
  const auto a = paint(plain).frame;
  const auto b = paint(with_buttons).frame;
  EXPECT_EQ(a, b);
}

TEST_F(Heading, EnterClicksOnlyWhileEnabled) {
  gui::TNRVHeading h(form_, {0, 0, 300, 42});
  int clicks = 0;
  h.SetOnClick([&] { ++clicks; });
  ws_.focus_control(h.Handle());
  const struct {
    bool enabled;
    platform::key_code key;
    int want;
  } cases[] = {{true, platform::key_code::enter, 1},
               {true, platform::key_code::escape, 0},
               {false, platform::key_code::enter, 0}};
  for (const auto& c : cases) {
    clicks = 0;
    h.SetEnabled(c.enabled);
    ws_.inject_key(platform::event_kind::key_down, c.key);
    EXPECT_EQ(clicks, c.want);
  }
}

}  // namespace

namespace {

class HeadingText : public Heading {
 protected:
  // The rows and columns of the title's own white (the gloss screens the band to at most ~207, the
  // shadow is dark): min x, max x, min y, max y.
  std::array<int, 4> title_extent(const platform::headless_window_system::window_state& s) {
    std::array<int, 4> e{1 << 20, -1, 1 << 20, -1};
    for (int y = 0; y < s.frame_height; ++y)
      for (int x = 0; x < s.frame_width; ++x) {
        const Rgb c = at(s, x, y);
        if (c[0] > 240 && c[1] > 240 && c[2] > 240)
          e = {std::min(e[0], x), std::max(e[1], x), std::min(e[2], y), std::max(e[3], y)};
      }
    return e;
  }
};

// A title too wide for its room is scaled about its start point (x = 15, the band's middle): its
// height shrinks by the same factor as its width, and it stays centred on the band's middle row.
TEST_F(HeadingText, ShrinkingIsUniformAboutTheStartPoint) {
  gui::TNRVHeading h(form_, {0, 0, 300, 42});
  h.SetCustomColors(true, 0xFF000000u, 0xFF000000u, true);
  h.SetParentColor(0xFF000000u);
  h.SetCaptionText("Hg");
  const auto one = title_extent(paint(h));
  ASSERT_GE(one[1], 0);
  EXPECT_NEAR((one[2] + one[3]) / 2.0, 17.0, 3.0);  // centred on B / 2 = 17
  h.SetCaptionText("Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg Hg");
  const auto many = title_extent(paint(h));
  const double scale = h.HeadingScene().TitleScale();
  ASSERT_LT(scale, 0.9);
  const double height_one = one[3] - one[2] + 1, height_many = many[3] - many[2] + 1;
  EXPECT_NEAR(height_many, height_one * scale, 2.0);
  EXPECT_NEAR(many[0], 15 + (one[0] - 15) * scale, 1.5);  // the start point stays
  EXPECT_LE(many[1], 300 - 15 + 1);
  EXPECT_NEAR((many[2] + many[3]) / 2.0, 17.0, 3.0);
}

}  // namespace
