// The dialogs' pictures, the banner's page picture and logo as the program loads them by name: each
// decodes with our codecs at the size it is shown at; the round pictures leave their corners clear and
// cover their middle; the part of the page that the banner shows stays light behind its logos. A
// contact sheet of every picture goes into the test output to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "images/pmk_bitmaps.h"
#include "render/pmk_image_load.h"
#include "render/pmk_svg.h"
#include "tests/assets/assets_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/render/svg_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

struct Picture {
  const char* name;
  int size;  // square: a 42-pixel heading shows 37 pixels; tool and menu pictures 16
};
constexpr Picture kPictures[] = {
    {"dlg_confirmation", 37}, {"dlg_custom", 37},  {"dlg_error", 37},    {"dlg_information", 37},
    {"dlg_warning", 37},      {"head_color", 37},  {"head_info", 37},    {"head_print", 37},
    {"down_alladd", 16},      {"down_alldel", 16}, {"down_hdd", 16},     {"down_tabadd", 16},
    {"down_tabdel", 16},      {"menu_help2", 16},  {"tool_preview", 16},
};

struct Rgba {
  uint8_t r, g, b, a;
};

Rgba at(img::cBitmap* b, int x, int y) {
  const uint8_t* p = b->Row(y) + size_t(x) * size_t(b->PixelBytes());
  const img::rChannelOrder& o = *b->Order();
  return {p[o.r], p[o.g], p[o.b], b->PixelBytes() == 4 ? p[o.a] : uint8_t(255)};
}

TEST(Pictures, DecodeAtTheirSizeWithClearCornersAndCoveredMiddles) {
  // The contact sheet: each picture four times its size over a heading's blue, 8 pixels apart.
  const int cell = 37 * 4 + 8, n = int(std::size(kPictures));
  std::vector<uint8_t> sheet(size_t(cell) * n * cell * 4);
  for (size_t i = 0; i < sheet.size(); i += 4)
    sheet[i] = 70, sheet[i + 1] = 110, sheet[i + 2] = 170, sheet[i + 3] = 255;

  for (int k = 0; k < n; ++k) {
    const Picture& p = kPictures[k];
    const std::string name = std::string("..\\") + p.name + ".png";
    std::unique_ptr<img::cImage> image(rnd::image_load_file(name.c_str()));
    ASSERT_NE(image, nullptr) << name;
    img::cBitmap* b = image->Bitmap(0);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->Width(), p.size) << name;
    EXPECT_EQ(b->Height(), p.size) << name;
    ASSERT_EQ(b->PixelBytes(), 4) << name << ": the pictures keep their transparency";
    const int s = p.size - 1;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{s, 0}, std::pair{0, s}, std::pair{s, s}}) {
      EXPECT_LT(at(b, x, y).a, 64) << name << " corner " << x << "," << y;
    }
    EXPECT_EQ(at(b, p.size / 2, p.size / 2).a, 255) << name;
    for (int y = 0; y < p.size * 4; ++y) {
      for (int x = 0; x < p.size * 4; ++x) {
        const Rgba c = at(b, x / 4, y / 4);
        uint8_t* q = &sheet[(size_t(y + 4) * cell * n + size_t(k) * cell + x + 4) * 4];
        for (int ch = 0; ch < 3; ++ch) {
          const uint8_t src = ch == 0 ? c.r : ch == 1 ? c.g : c.b;
          q[ch] = uint8_t((src * c.a + q[ch] * (255 - c.a) + 127) / 255);
        }
      }
    }
  }
  test_support::write_png(test_support::test_output_dir() / "assets_pictures.png", unsigned(cell * n),
                          unsigned(cell), sheet.data(), cell * n * 4, test_support::png_layout::rgba32);
}

TEST(Pictures, MessageKindsWearTheirColours) {
  // A point of each badge's face clear of its sign (below left of the middle): the kinds are told
  // apart by colour at a glance, as the palette assigns them.
  struct Kind {
    const char* name;
    bool (*fits)(Rgba);
  };
  const Kind kinds[] = {
      {"dlg_error", [](Rgba c) { return c.r > c.g + 60 && c.r > c.b + 60; }},
      {"dlg_warning", [](Rgba c) { return c.r > c.b + 80 && c.g > c.b + 40; }},
      {"dlg_information", [](Rgba c) { return c.b > c.r + 60 && c.b > c.g + 20; }},
      {"dlg_confirmation", [](Rgba c) { return c.g > c.r + 40 && c.g > c.b + 20; }},
      {"dlg_custom",
       [](Rgba c) { return c.b > c.g + 40 && c.r > c.g + 10; }},  // violet: blue with more red than green
  };
  for (const Kind& k : kinds) {
    const std::string name = std::string("..\\") + k.name + ".png";
    std::unique_ptr<img::cImage> image(rnd::image_load_file(name.c_str()));
    ASSERT_NE(image, nullptr) << name;
    const Rgba c = at(image->Bitmap(0), 9, 26);
    EXPECT_EQ(c.a, 255) << name;
    EXPECT_TRUE(k.fits(c)) << name << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(Pictures, BannerPageIsLightWhereTheBannerShowsIt) {
  std::unique_ptr<img::cImage> image(rnd::image_load_file("..\\PAGE-BACK-NRV.JPG"));
  ASSERT_NE(image, nullptr);
  img::cBitmap* b = image->Bitmap(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 582);
  EXPECT_EQ(b->Height(), 620);
  // The banner draws the page from y = -78, 69 pixels high: rows 78 to 146 are what is seen. Light on
  // average (the logos and the frame are drawn over it) yet not a flat colour.
  double sum = 0, sum2 = 0;
  int count = 0, darkest = 255;
  for (int y = 78; y < 147; ++y) {
    for (int x = 0; x < 582; ++x) {
      const Rgba c = at(b, x, y);
      const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      sum += luma, sum2 += luma * luma, ++count;
      darkest = std::min(darkest, int(luma));
    }
  }
  const double mean = sum / count, deviation = std::sqrt(sum2 / count - mean * mean);
  EXPECT_GT(mean, 215);
  EXPECT_GT(darkest, 150);
  EXPECT_GT(deviation, 3);
}

TEST(Pictures, LogoReadsCleanlyAndFitsTheBanner) {
  std::unique_ptr<rnd::cImageSVG> svg = assets_test::open_svg("..\\qa-logo-co+slog.svg");
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(svg_test::log_count(*svg), 0) << svg_test::first_failure(*svg);
  pmk::rRectD b;
  svg->GetBounds(b);
  const rnd::rSVGView& v = svg->View();
  EXPECT_GE(b.left, 0);
  EXPECT_GE(b.top, 0);
  EXPECT_LE(b.right, v.box_width);
  EXPECT_LE(b.bottom, v.box_height);
  // The banner draws it 236 pixels wide from y = 17 in a 69-pixel strip.
  const double drawn_height = 236 * (b.bottom - b.top) / (b.right - b.left);
  EXPECT_LE(17 + drawn_height, 69 - 8);
  EXPECT_GT(b.right - b.left, 0.9 * v.box_width);  // it uses its width
}

TEST(Pictures, BannerComposedAsTheDialogsShowIt) {
  // White, the page at 0.8 from y = -78 in 582 x 620, the logo 236 wide at y = 17 and 10 pixels from
  // the right edge: the strip of the About and Settings dialogs, to be looked at.
  constexpr int kW = 700, kH = 69;
  render_test::Canvas cv(kW, kH);
  cv.surface.ClearBytes(255, 255, 255, 255);
  std::unique_ptr<img::cImage> page(rnd::image_load_file("..\\page-back-nrv.jpg"));
  std::unique_ptr<rnd::cImageSVG> logo(rnd::svg_load_file("..\\qa-logo-co+slog.svg"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(logo, nullptr);
  cv.surface.SetOpacityF(0.8);
  cv.surface.DrawBitmapXYWH(page->Bitmap(0), 0, -78, 582, 620, false, nullptr);
  cv.surface.SetOpacityF(1.0);
  pmk::rRectD box;
  cv.surface.GetSVGBoxBounds(logo.get(), false, 0, 0, 236, 0, box);
  const double logo_h = box.bottom - box.top;
  cv.surface.DrawSVGBox(logo.get(), nullptr, kW - 236 - 10, 17, 236, 0);
  cv.Save("assets_banner.png");
  // Fitted by its outline's box, which is what the banner's 236 pixels span.
  EXPECT_LE(17 + logo_h, kH - 8);
  // The logo's ink is dark on the light page: the name's strokes reach well below the page's tones.
  int darkest = 255;
  for (int y = 17; y < 17 + int(logo_h); ++y) {
    for (int x = kW - 236 - 10 + 50; x < kW - 10; ++x)
      darkest = std::min(darkest, int(render_test::pixel(*cv.bmp, x, y)[1]));
  }
  EXPECT_LT(darkest, 80);
}

}  // namespace
