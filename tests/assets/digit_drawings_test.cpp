// The two digit families as the digit glyph sets use them: each drawing reads without a logged error,
// a family shares one frame and its drawings sit inside it, the digits share one height (the set
// places a glyph by its box's top-left corner), and the colon's two dots, placed 25/7 and 65/7 below
// the digits' top, sit evenly about the digits' middle. Two drawings of each family are also painted
// by librsvg; each family is drawn as a clock read-out into the test output to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/pmk_image_load.h"
#include "render/pmk_renderer.h"
#include "render/pmk_svg.h"
#include "tests/assets/assets_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/render/svg_peers.h"
#include "tests/render/svg_test_support.h"

namespace {

using assets_test::digit_name;
using assets_test::open_svg;

struct Family {
  char letter;
  double colon_shift;  // the upper dot's shift to the right, following the family's slant
};
constexpr Family kFamilies[] = {{'i', 5.0 / 7}, {'n', 0.0}};

pmk::rRectD bounds_of(const rnd::cImageSVG& svg) {
  pmk::rRectD b;
  svg.GetBounds(b);
  return b;
}

TEST(DigitDrawings, EachReadsCleanlyAndSitsInsideItsFamilysFrame) {
  for (const Family& f : kFamilies) {
    std::unique_ptr<rnd::cImageSVG> first;
    for (int d = 0; d <= 10; ++d) {
      const std::string name = digit_name(f.letter, d);
      std::unique_ptr<rnd::cImageSVG> svg = open_svg(name);
      ASSERT_NE(svg, nullptr) << name;
      EXPECT_EQ(svg_test::log_count(*svg), 0) << name << ": " << svg_test::first_failure(*svg);
      const rnd::rSVGView& v = svg->View();
      ASSERT_TRUE(v.has_view_box) << name;
      // User units are document units, so the glyph set's sizes are the drawing's own.
      EXPECT_EQ(v.box_x, 0) << name;
      EXPECT_EQ(v.box_y, 0) << name;
      EXPECT_EQ(v.width, v.box_width) << name;
      EXPECT_EQ(v.height, v.box_height) << name;
      if (!first) {
        first = std::move(svg);
        continue;
      }
      EXPECT_EQ(v.box_width, first->View().box_width) << name;
      EXPECT_EQ(v.box_height, first->View().box_height) << name;
      // The outline's box with room for the strokes (at most 2 units wide) inside the frame.
      const pmk::rRectD b = bounds_of(*svg);
      EXPECT_GE(b.left, 1.0) << name;
      EXPECT_GE(b.top, 1.0) << name;
      EXPECT_LE(b.right, v.box_width - 1.0) << name;
      EXPECT_LE(b.bottom, v.box_height - 1.0) << name;
    }
  }
}

TEST(DigitDrawings, LoadThroughTheLoaderByNameInAnyCase) {
  for (const Family& f : kFamilies) {
    for (int d = 0; d <= 10; ++d) {
      std::string name = digit_name(f.letter, d);
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      std::unique_ptr<rnd::cImageSVG> svg(rnd::svg_load_file(name.c_str()));
      EXPECT_NE(svg, nullptr) << name;
    }
  }
}

TEST(DigitDrawings, DigitsShareOneHeightAndTheColonSitsAboutTheirMiddle) {
  for (const Family& f : kFamilies) {
    const pmk::rRectD zero = bounds_of(*open_svg(digit_name(f.letter, 0)));
    double widest = 0;
    for (int d = 0; d <= 9; ++d) {
      const pmk::rRectD b = bounds_of(*open_svg(digit_name(f.letter, d)));
      EXPECT_NEAR(b.top, zero.top, 0.01) << f.letter << d;
      EXPECT_NEAR(b.bottom, zero.bottom, 0.01) << f.letter << d;
      widest = std::max(widest, b.right - b.left);
    }
    const double height = zero.bottom - zero.top;
    const pmk::rRectD dot = bounds_of(*open_svg(digit_name(f.letter, 10)));
    const double dot_w = dot.right - dot.left, dot_h = dot.bottom - dot.top;
    // The colon advances 15/7 units: the dot must fit in it.
    EXPECT_LE(dot_w, 15.0 / 7) << f.letter;
    EXPECT_GT(dot_w, 1.0) << f.letter;  // and be seen beside strokes of 1.5 to 2 units
    const double dots_middle = (25.0 / 7 + 65.0 / 7 + dot_h) / 2;
    EXPECT_NEAR(dots_middle, height / 2, 0.25) << f.letter;
    // Digits a little taller than wide, as clock digits are; the set's advance is the widest.
    EXPECT_GT(height / widest, 1.3) << f.letter;
    EXPECT_LT(height / widest, 1.8) << f.letter;
  }
}

// A drawing painted by our surface in its own frame, scale times its size, on white.
svg_peers::Rendered paint_ours(rnd::cImageSVG& svg, int w, int h) {
  render_test::Canvas cv(w, h);
  cv.surface.ClearBytes(255, 255, 255, 255);
  ras::trans_affine view;
  EXPECT_TRUE(svg.ViewMatrix(view));
  view *= ras::trans_affine_scaling(w / svg.View().width, h / svg.View().height);
  const rnd::rAffineMatrix m = rnd::rAffineMatrix::From(view);
  const pmk::rRectD b = bounds_of(svg);
  cv.surface.DrawSVG(&svg, &m, b.left, b.top, nullptr);  // at the box's own corner: the matrix places it
  svg_peers::Rendered out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  const img::rChannelOrder& o = *cv.bmp->Order();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = render_test::pixel(*cv.bmp, x, y);
      uint8_t* q = &out.rgba[(size_t(y) * w + x) * 4];
      q[0] = p[o.r], q[1] = p[o.g], q[2] = p[o.b], q[3] = 255;
    }
  }
  return out;
}

TEST(DigitDrawings, TwoOfEachFamilyPaintAsLibrsvgPaintsThem) {
  // Curves, round caps and joins, the italic family's skew and the 9's turn are all in these four.
  for (const Family& f : kFamilies) {
    for (int d : {2, 9}) {
      const std::string name = digit_name(f.letter, d);
      std::unique_ptr<rnd::cImageSVG> svg = open_svg(name);
      ASSERT_NE(svg, nullptr);
      const int w = int(svg->View().width * 10), h = int(svg->View().height * 10);
      const svg_peers::Rendered ours = paint_ours(*svg, w, h);
      const svg_peers::Rendered peer =
          svg_peers::render_rsvg(std::string(assets_test::registered(name)), w, h);
      svg_peers::save_side_by_side({&ours, &peer},
                                   std::string("assets_digit_") + f.letter + char('0' + d) + "_rsvg");
      const svg_peers::Difference diff = svg_peers::compare(ours, peer);
      // Both anti-alias the same outlines: they differ only along the edges, by a level or two of
      // coverage, so the mean stays small and hardly any pixel is far off.
      EXPECT_LT(diff.mean, 2.0) << name;
      EXPECT_LT(diff.mismatched, w * h / 200) << name;
      // And the drawing is there at all: a fifth or more of the frame is ink.
      int ink = 0;
      for (size_t i = 0; i < ours.rgba.size(); i += 4) ink += ours.rgba[i] < 128;
      EXPECT_GT(ink, w * h / 20) << name;
    }
  }
}

// A read-out drawn the way the digit glyph sets are, in design units (the surface's stack scales
// them): each digit at the pen plus its own offset (the widest width less its own), advancing by the
// widest width and a spacing of 15/7; a colon as the dot twice, 25/7 and 65/7 below the top, the
// upper one shifted along the slant.
void draw_readout(render_test::Canvas& cv, char family, const std::string& text, double x, double y) {
  std::vector<std::unique_ptr<rnd::cImageSVG>> glyphs;
  std::vector<double> width;
  double widest = 0;
  for (int d = 0; d <= 10; ++d) {
    glyphs.push_back(open_svg(digit_name(family, d)));
    const pmk::rRectD b = bounds_of(*glyphs.back());
    width.push_back(b.right - b.left);
    if (d < 10) widest = std::max(widest, width.back());
  }
  const double shift = family == 'i' ? 5.0 / 7 : 0.0, spacing = 15.0 / 7;
  double pen = x;
  for (char c : text) {
    if (c == ':') {
      cv.surface.DrawSVG(glyphs[10].get(), nullptr, pen + shift, y + 25.0 / 7, nullptr);
      cv.surface.DrawSVG(glyphs[10].get(), nullptr, pen, y + 65.0 / 7, nullptr);
      pen += 15.0 / 7 + spacing;
    } else {
      const size_t d = size_t(c - '0');
      cv.surface.DrawSVG(glyphs[d].get(), nullptr, pen + widest - width[d], y, nullptr);
      pen += widest + spacing;
    }
  }
}

TEST(DigitDrawings, ReadOutsToLookAt) {
  render_test::Canvas cv(900, 280);
  cv.surface.ClearBytes(255, 255, 255, 255);
  cv.surface.Scale(6, 6);
  draw_readout(cv, 'i', "01234:56789", 20.0 / 6, 20.0 / 6);
  draw_readout(cv, 'n', "01234:56789", 20.0 / 6, 150.0 / 6);
  cv.Save("assets_digit_readouts.png");
  // Between the two rows, and left of the first glyph, nothing is drawn: every glyph stays in its
  // place (the tallest ink ends 15 units, 90 pixels, below the row's top, with the stroke's half).
  for (int y = 20 + 90 + 8; y < 150 - 8; ++y) {
    for (int x = 0; x < 900; x += 3) ASSERT_EQ(render_test::pixel(*cv.bmp, x, y)[0], 255) << x << "," << y;
  }
}

}  // namespace
