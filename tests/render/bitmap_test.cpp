#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/pmk_renderer.h"
#include "render/pmk_renderer_bitmap.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::pixel;
using Rgba = std::array<int, 4>;

// The channels of pixel (x, y) of any working format as r, g, b, a (a 255 for 24-bit pixels).
Rgba at(img::cBitmap& b, int x, int y) {
  const img::rChannelOrder& o = *b.Order();
  const uint8_t* p = pixel(b, x, y);
  return {p[o.r], p[o.g], p[o.b], b.PixelBytes() == 4 ? p[o.a] : 255};
}

// A w x h bitmap (32-bit RGBA unless told) whose pixel (x, y) is f(x, y).
std::unique_ptr<img::cBitmap> make_bitmap(int w, int h, const std::function<Rgba(int, int)>& f,
                                          uint8_t kind = img::kind32RGBA) {
  auto b = render_test::bitmap(w, h, kind);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = f(x, y);
      render_test::put(*b, x, y, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
    }
  }
  return b;
}

// Every pixel its own opaque colour, varying in both directions, so a misplaced pixel shows.
Rgba distinct(int x, int y) { return {(x * 37 + y * 3) & 255, (y * 29 + x) & 255, (x * y + 11) & 255, 255}; }

// A smooth opaque picture: bilinear sampling of it is predictable to a level or two.
Rgba smooth(int x, int y) { return {x * 4 % 256, y * 5 % 256, (x + y) * 2 % 256, 255}; }

// Independent bilinear sampling of an opaque bitmap at the source position (u, v) in pixels, with
// pixel centres at half-integers; only asked where all four taps lie inside.
Rgba bilinear(img::cBitmap& b, double u, double v) {
  u -= 0.5, v -= 0.5;
  const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
  const double fx = u - x0, fy = v - y0;
  Rgba out{};
  for (int k = 0; k < 4; ++k) {
    const double top = at(b, x0, y0)[k] * (1 - fx) + at(b, x0 + 1, y0)[k] * fx;
    const double bottom = at(b, x0, y0 + 1)[k] * (1 - fx) + at(b, x0 + 1, y0 + 1)[k] * fx;
    out[k] = int(std::lround(top * (1 - fy) + bottom * fy));
  }
  return out;
}

int worst_channel(const Rgba& a, const Rgba& b) {
  int worst = 0;
  for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
  return worst;
}

// ---- the sampler choice ----

TEST(BitmapSampler, ThresholdsOfNearestAndResampling) {
  struct Row {
    double sx, sy;
    uint8_t filter, downscaling;
    unsigned diameter;
    eImageSampler want;
    const char* why;
  };
  const Row rows[] = {
      {0.34, 1.0, 0, 1, 0, eImageSampler::nearest, "enlarged past 1/0.35 in x with downscaling on"},
      {1.0, 0.34, 2, 1, 4, eImageSampler::nearest, "either direction counts, before any filter"},
      {0.35, 0.35, 0, 1, 0, eImageSampler::bilinear, "0.35 itself is not below the threshold"},
      {0.34, 0.34, 0, 0, 0, eImageSampler::bilinear, "downscaling off: never nearest"},
      {3.0, 3.0, 0, 0, 0, eImageSampler::bilinear, "filter 0 never resamples, however shrunk"},
      {1.13, 1.0, 2, 0, 4, eImageSampler::resample, "shrunk past 1.125 in x with a filter"},
      {1.0, 1.13, 1, 0, 2, eImageSampler::resample, "filter 1 resamples too when shrunk"},
      {1.125, 1.125, 2, 0, 4, eImageSampler::filter, "1.125 itself is not above the threshold"},
      {1.0, 1.0, 1, 0, 2, eImageSampler::bilinear, "filter 1 at scale 1 is plain bilinear"},
      {1.0, 1.0, 3, 0, 2, eImageSampler::filter2x2, "a table of diameter 2"},
      {0.5, 0.5, 2, 1, 4, eImageSampler::filter, "a wider table, enlarged less than the nearest threshold"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(choose_image_sampler(r.sx, r.sy, r.filter, r.downscaling, r.diameter), r.want) << r.why;
  }
}

// ---- the bitmap core, probed by its pixels ----

// At scale 1 on whole pixels every sampler reads one pixel per device pixel: the copy is exact.
TEST(BitmapDraw, SourceRectangleIsCutToTheBitmap) {
  Canvas cv(100, 100);
  cv.Pattern();
  const std::vector<uint8_t> before = cv.Bytes();
  auto b = make_bitmap(100, 100, distinct);
  // (10, 10)-(500, 500) is cut to (10, 10)-(100, 100): its 90 x 90 pixels fill the 90 x 90 target box.
  cv.surface.DrawBitmapPart(b.get(), 10, 10, 500, 500, 0, 0, 90, 90, false, nullptr);
  int wrong = 0, changed_outside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (x < 90 && y < 90) {
        wrong += at(*cv.bmp, x, y) != distinct(x + 10, y + 10);
      } else {
        const uint8_t* p = pixel(*cv.bmp, x, y);
        changed_outside += !std::equal(p, p + 4, before.begin() + (y * 100 + x) * 4);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(changed_outside, 0);
}

// The 32-bit bitmaps are sampled in their own channel order: one translucent picture stored in each of
// the four orders, drawn enlarged and turned with each sampler, lands on exactly the same pixels.
TEST(BitmapDraw, EveryChannelOrderSamplesAlike) {
  auto translucent = [](int x, int y) -> Rgba {
    return {x * 9 % 256, y * 7 % 256, (x * y) % 256, (x + y) * 6 % 256};
  };
  const uint8_t kinds[] = {img::kind32RGBA, img::kind32BGRA, img::kind32ARGB, img::kind32ABGR};
  for (uint8_t filter : {0, 1, 2}) {
    std::vector<Rgba> first;
    for (uint8_t kind : kinds) {
      SCOPED_TRACE(testing::Message() << "filter " << int(filter) << " kind " << int(kind));
      Canvas cv(90, 90);
      cv.Pattern();
      auto b = make_bitmap(30, 30, translucent, kind);
      cv.surface.SetImageFilter(filter);
      cv.surface.Rotate(20);
      cv.surface.DrawBitmap(b.get(), false, 20, 0, 80, 60, nullptr);
      std::vector<Rgba> got;
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x) got.push_back(at(*cv.bmp, x, y));
      if (first.empty()) {
        first = got;
      } else {
        EXPECT_TRUE(got == first);
      }
    }
  }
}

// A bitmap drawn onto its own target is read as it was before the draw, like any other bitmap: the
// result equals drawing an unchanged copy of it.
TEST(BitmapDraw, ABitmapDrawnOntoItselfReadsItsPixelsBeforeTheDraw) {
  Canvas self(64, 64), other(64, 64);
  self.Pattern();
  other.Pattern();
  auto copy = make_bitmap(64, 64, [&](int x, int y) { return at(*self.bmp, x, y); });
  self.surface.DrawBitmap(self.bmp.get(), false, 5.5, 3.25, 69.5, 40, nullptr);
  other.surface.DrawBitmap(copy.get(), false, 5.5, 3.25, 69.5, 40, nullptr);
  EXPECT_TRUE(self.Bytes() == other.Bytes());
}

// A 100 x 50 bitmap enlarged 2 x with filter 0 is bilinear: each device pixel centre (x + 0.5) reads
// the source at (x + 0.5) / 2.
TEST(BitmapDraw, EnlargedTwiceIsBilinear) {
  Canvas cv(200, 100);
  auto b = make_bitmap(100, 50, smooth);
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 200, 100, nullptr);
  int worst = 0, compared = 0;
  for (int y = 1; y < 99; ++y) {
    for (int x = 1; x < 199; ++x) {
      worst = std::max(worst, worst_channel(at(*cv.bmp, x, y), bilinear(*b, (x + 0.5) / 2, (y + 0.5) / 2)));
      ++compared;
    }
  }
  EXPECT_GT(compared, 19000);
  EXPECT_LE(worst, 1);
}

// Enlarged 3 x (a third of a source pixel per device pixel, below 0.35) with downscaling on, every
// device pixel is exactly the source pixel under its centre; with downscaling off it is blended.
TEST(BitmapDraw, EnlargedThreeTimesWithDownscalingIsNearest) {
  auto b = make_bitmap(100, 50, distinct);
  for (const uint8_t downscaling : {1, 0}) {
    Canvas cv(300, 150);
    cv.surface.SetImageDownscaling(downscaling);
    cv.surface.DrawBitmap(b.get(), false, 0, 0, 300, 150, nullptr);
    int exact = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 300; ++x) exact += at(*cv.bmp, x, y) == distinct(x / 3, y / 3);
    if (downscaling == 1) {
      EXPECT_EQ(exact, 300 * 150);
    } else {
      EXPECT_LT(exact, 300 * 150 / 2);
    }
  }
}

// Stripes two pixels wide shrunk to half: bilinear (filter 0) samples between two equal pixels and
// keeps them black and white; hanning (filter 2) resamples over the widened kernel and greys them.
TEST(BitmapDraw, ShrunkTwiceWithAFilterResamples) {
  auto stripes = make_bitmap(100, 50, [](int x, int) {
    const int v = (x / 2) % 2 == 0 ? 255 : 0;
    return Rgba{v, v, v, 255};
  });
  for (const uint8_t filter : {0, 2}) {
    Canvas cv(50, 25);
    cv.surface.SetImageFilter(filter);
    cv.surface.DrawBitmap(stripes.get(), false, 0, 0, 50, 25, nullptr);
    int pure = 0, grey = 0;
    for (int x = 2; x < 48; ++x) {
      const int v = at(*cv.bmp, x, 12)[0];
      pure += v == 0 || v == 255;
      grey += v > 20 && v < 235;
    }
    if (filter == 0) {
      EXPECT_EQ(pure, 46);
    } else {
      EXPECT_EQ(grey, 46);
    }
  }
}

// Turned a quarter by the base matrix onto whole pixels, the copy is exact: device (X, Y) shows
// source (Y - 10, 99 - X) for the map (x, y) -> (100 - y, x + 10). (The matrix is written out: a
// rotation by 90 degrees through cos and sin leaves 6e-17 where 0 belongs, and the span interpolator
// truncates its ends, so a sample can fall a 256th of a pixel short.)
TEST(BitmapDraw, QuarterTurnOnWholePixelsIsExact) {
  Canvas cv(120, 60);
  auto b = make_bitmap(20, 30, distinct);
  cv.surface.SetMatrix(rAffineMatrix{0, 1, -1, 0, 100, 10}, true);
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 20, 30, nullptr);
  int wrong = 0, painted = 0;
  for (int Y = 0; Y < 60; ++Y) {
    for (int X = 0; X < 120; ++X) {
      const int sx = Y - 10, sy = 99 - X;
      const bool inside = sx >= 0 && sx < 20 && sy >= 0 && sy < 30;
      if (inside) {
        wrong += at(*cv.bmp, X, Y) != distinct(sx, sy);
        ++painted;
      } else {
        wrong += at(*cv.bmp, X, Y)[3] != 0;
      }
    }
  }
  EXPECT_EQ(painted, 600);
  EXPECT_EQ(wrong, 0);
}

// Scaled 2 x, turned 30 degrees and moved by the transformation stack, the interior matches bilinear
// sampling at the inverse-mapped pixel centres, worked out here from the angle, scale and move.
TEST(BitmapDraw, ScaledAndTurnedMatchesIndependentBilinear) {
  Canvas cv(160, 160);
  auto b = make_bitmap(40, 30, smooth);
  const double a = 30.0 * M_PI / 180.0, s = 2.0, tx = 60.0, ty = 10.0;
  cv.surface.Scale(s, s);
  cv.surface.Rotate(30);
  cv.surface.Translate(tx, ty);
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 40, 30, nullptr);
  int worst = 0, compared = 0;
  for (int Y = 0; Y < 160; ++Y) {
    for (int X = 0; X < 160; ++X) {
      // Inverse of rotation by a and scale s about the origin, after removing the move.
      const double dx = X + 0.5 - tx, dy = Y + 0.5 - ty;
      const double u = (dx * std::cos(a) + dy * std::sin(a)) / s;
      const double v = (-dx * std::sin(a) + dy * std::cos(a)) / s;
      // Away from the edges by more than a device pixel's footprint: full coverage, all taps inside.
      if (u < 1.5 || v < 1.5 || u > 38.5 || v > 28.5) continue;
      worst = std::max(worst, worst_channel(at(*cv.bmp, X, Y), bilinear(*b, u, v)));
      ++compared;
    }
  }
  EXPECT_GT(compared, 3000);
  EXPECT_LE(worst, 2);
  cv.Save("bitmap_scaled_turned.png");
}

// Under a perspective entry each corner of the bitmap lands at its corner of the quadrilateral.
TEST(BitmapDraw, PerspectivePutsTheCornersOnTheQuadrilateral) {
  Canvas cv(120, 100);
  auto b = make_bitmap(40, 40, [](int x, int y) {
    const bool right = x >= 20, bottom = y >= 20;
    if (!right && !bottom) return Rgba{255, 0, 0, 255};
    if (right && !bottom) return Rgba{0, 255, 0, 255};
    if (right && bottom) return Rgba{0, 0, 255, 255};
    return Rgba{255, 255, 255, 255};
  });
  const double quad[8] = {30, 10, 90, 10, 110, 90, 10, 90};
  cv.surface.AddPerspective(quad, 0, 0, 40, 40);
  ASSERT_TRUE(cv.surface.IsNonAffine());
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 40, 40, nullptr);
  EXPECT_EQ(at(*cv.bmp, 34, 13), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(at(*cv.bmp, 85, 13), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(at(*cv.bmp, 100, 86), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(at(*cv.bmp, 18, 86), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(at(*cv.bmp, 12, 12)[3], 0);  // outside the quadrilateral
  EXPECT_EQ(at(*cv.bmp, 60, 95)[3], 0);
}

// A wave moves the samples, not the shape: the box stays the box, its content shifts.
TEST(BitmapDraw, WaveDistortsTheImageInsideTheBox) {
  auto b = make_bitmap(40, 40, distinct);
  Canvas plain(60, 60), waved(60, 60);
  plain.surface.DrawBitmap(b.get(), false, 10, 10, 50, 50, nullptr);
  waved.surface.EnableWave();
  waved.surface.SetDistortionPeriod(20);
  waved.surface.SetDistortionAmplitude(4);
  waved.surface.DrawBitmap(b.get(), false, 10, 10, 50, 50, nullptr);
  int moved = 0, outside = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool box = x >= 10 && x < 50 && y >= 10 && y < 50;
      if (box) {
        moved += at(*plain.bmp, x, y) != at(*waved.bmp, x, y);
      } else {
        outside += at(*waved.bmp, x, y)[3] != 0;
      }
    }
  }
  EXPECT_GT(moved, 400);
  EXPECT_EQ(outside, 0);
}

// The XYWH forms are the two-corner forms with the sizes added.
TEST(BitmapDraw, SizeFormsMatchCornerForms) {
  auto b = make_bitmap(50, 40, distinct);
  Canvas a(60, 60), c(60, 60);
  a.surface.DrawBitmapPart(b.get(), 10, 5, 40, 35, 3, 4, 53, 44, false, nullptr);
  c.surface.DrawBitmapPartXYWH(b.get(), 10, 5, 30, 30, 3, 4, 50, 40, false, nullptr);
  EXPECT_EQ(a.Bytes(), c.Bytes());
  cPath disc;
  disc.MoveTo(30, 5);
  disc.LineTo(55, 30);
  disc.LineTo(30, 55);
  disc.LineTo(5, 30);
  disc.ClosePolygon();
  Canvas d(60, 60), e(60, 60);
  d.surface.DrawBitmapPartInPath(b.get(), &disc, 10, 5, 40, 35, false, nullptr);
  e.surface.DrawBitmapInPathXYWH(b.get(), &disc, 10, 5, 30, 30, false, nullptr);
  EXPECT_EQ(d.Bytes(), e.Bytes());
  EXPECT_NE(at(*d.bmp, 30, 30)[3], 0);
}

// A premultiplied bitmap goes through the premultiplied blender: (64, 0, 0, 128) over white is
// 64 + 255 x 127 / 255 = 191 in red; taken as straight colour it would be 64 blended half-way, 160.
TEST(BitmapDraw, PremultipliedFlagPicksThePremultipliedBlender) {
  auto b = make_bitmap(4, 4, [](int, int) { return Rgba{64, 0, 0, 128}; });
  for (const bool pre : {true, false}) {
    Canvas cv(4, 4);
    cv.surface.ClearBytes(255, 255, 255, 255);
    cv.surface.DrawBitmap(b.get(), pre, 0, 0, 4, 4, nullptr);
    const Rgba p = at(*cv.bmp, 1, 1);
    EXPECT_NEAR(p[0], pre ? 191 : 160, 1) << pre;
    EXPECT_NEAR(p[1], pre ? 127 : 127, 1) << pre;
  }
}

TEST(BitmapDraw, InPathDrawsOnlyInsideThePathOverItsBox) {
  Canvas cv(60, 60);
  auto b = make_bitmap(40, 40, distinct);
  cPath tri;
  tri.MoveTo(10, 10);
  tri.LineTo(50, 10);
  tri.LineTo(10, 50);
  tri.ClosePolygon();
  cv.surface.DrawBitmapInPath(b.get(), &tri, false, nullptr);
  // The box is (10, 10)-(50, 50): scale 1 on whole pixels. Inside the triangle the bitmap shows,
  // beyond its diagonal nothing.
  EXPECT_EQ(at(*cv.bmp, 12, 12), distinct(2, 2));
  EXPECT_EQ(at(*cv.bmp, 20, 25), distinct(10, 15));
  EXPECT_EQ(at(*cv.bmp, 45, 45)[3], 0);
  EXPECT_EQ(at(*cv.bmp, 5, 5)[3], 0);
}

TEST(BitmapDraw, NilBitmapOrPathDrawsNothing) {
  Canvas cv(40, 40);
  cv.surface.SetFillColorBytes(200, 0, 0, 255);
  cv.surface.PenOff();
  cv.surface.Rectangle(nullptr, 0, 0, 40, 40);
  cv.surface.Clear(0);
  auto b = make_bitmap(10, 10, distinct);
  // Not the previous shape's box, and not the last pattern tile.
  cv.surface.DrawBitmapInPath(b.get(), nullptr, false, nullptr);
  cv.surface.DrawBitmapInPath(b.get(), &cv.path, false, nullptr);  // a path without vertices
  cv.surface.DrawBitmap(nullptr, false, 0, 0, 40, 40, nullptr);
  const std::vector<uint8_t> bytes = cv.Bytes();
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0; }));
}

// A bitmap's hit mask holds grey times alpha: its transparent half and its opaque black part cannot be
// hit, its white part can.
TEST(BitmapDraw, HitMaskFollowsGreyAndAlpha) {
  Canvas cv(60, 40);
  auto b = make_bitmap(60, 40, [](int x, int y) {
    if (x < 30) return Rgba{255, 255, 255, 0};
    return y < 20 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
  cHitTest hit;
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 60, 40, &hit);
  EXPECT_FALSE(hit.Test(10, 10));
  EXPECT_FALSE(hit.Test(10, 30));
  EXPECT_FALSE(hit.Test(45, 10));
  EXPECT_TRUE(hit.Test(45, 30));
}

TEST(BitmapDraw, WithClippingOnTheBitmapGoesToTheLayer) {
  Canvas cv(40, 40);
  cv.surface.ClearBytes(255, 255, 255, 255);
  auto b = make_bitmap(40, 40, distinct);
  cv.surface.AddClipRect(0, 0, 20, 40);
  cv.surface.DrawBitmap(b.get(), false, 0, 0, 40, 40, nullptr);
  EXPECT_TRUE(cv.surface.IsLayerPending());
  cv.surface.ClipOff();
  int wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      wrong += at(*cv.bmp, x, y) != (x < 20 ? distinct(x, y) : Rgba{255, 255, 255, 255});
  EXPECT_EQ(wrong, 0);
}

// The effect layer collects the bitmap and hands it to the callback before the merge.
TEST(BitmapDraw, EffectLayerSeesTheBitmap) {
  Canvas cv(40, 40);
  auto b = make_bitmap(20, 20, [](int, int) { return Rgba{10, 20, 30, 255}; });
  struct Seen {
    int calls = 0;
    int width = 0;
  } seen;
  cv.surface.SetBitmapEffect(
      [](img::cBitmap* layer, bool&, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        s->width = layer->Width();
        // Turns every collected pixel's blue up, so the merge shows the filter ran.
        for (int y = 0; y < layer->Height(); ++y)
          for (int x = 0; x < layer->Width(); ++x)
            if (pixel(*layer, x, y)[layer->Order()->a] != 0) pixel(*layer, x, y)[layer->Order()->b] = 200;
      },
      0, &seen);
  cv.surface.DrawBitmap(b.get(), false, 10, 10, 30, 30, nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.width, 20);
  EXPECT_EQ(at(*cv.bmp, 15, 15), (Rgba{10, 20, 200, 255}));
  EXPECT_EQ(at(*cv.bmp, 5, 5)[3], 0);
}

// ---- pattern fills ----

// A 3 x 2 tile of distinct opaque colours, painted straight into the tile's pixels.
Rgba tile_colour(int x, int y) { return {40 + 60 * x, 50 + 100 * y, 7, 255}; }

void paint_tile(cRendererSurface* s, void*) {
  ras::rendering_buffer* rows = s->GetSurface()->GetRows();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Rgba c = tile_colour(x, y);
      uint8_t* p = rows->row(y) + x * 4;  // R, G, B, A
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(c[k]);
    }
  }
}

struct PatternCanvas : Canvas {
  PatternCanvas(int w, int h) : Canvas(w, h) {
    surface.PenOff();
    surface.SetFillPattern(3, 2, paint_tile, nullptr);
  }
};

TEST(BitmapPattern, RectangleShowsWholeTilesFromItsCorner) {
  PatternCanvas cv(40, 30);
  cv.surface.Rectangle(nullptr, 7, 5, 37, 25);
  int wrong = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 7 && x < 37 && y >= 5 && y < 25;
      if (inside) {
        wrong += at(*cv.bmp, x, y) != tile_colour((x - 7) % 3, (y - 5) % 2);
      } else {
        wrong += at(*cv.bmp, x, y)[3] != 0;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(BitmapPattern, CircleIsCutToTheCircle) {
  PatternCanvas cv(60, 60);
  cv.surface.Circle(nullptr, 30, 30, 20);
  int wrong = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      const double d = std::hypot(x + 0.5 - 30, y + 0.5 - 30);
      const Rgba p = at(*cv.bmp, x, y);
      if (d < 18.5) {
        // The tiles start at the box corner (10, 10); the flattened circle's box may fall short of it
        // by a fraction of a pixel, which the bilinear sampler blends in by no more than a few levels.
        wrong += worst_channel(p, tile_colour((x - 10) % 3, (y - 10) % 2)) > 8;
      } else if (d > 21.5) {
        wrong += p[3] != 0;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  cv.Save("bitmap_pattern_circle.png");
}

// A pattern shape ten million pixels wide costs the target's size: the tiles are laid only where the
// target can see them. Tiled whole, the work image would want 4e14 bytes.
TEST(BitmapPattern, HugeShapeTilesOnlyTheVisiblePart) {
  PatternCanvas cv(50, 40);
  cv.surface.Rectangle(nullptr, -1e7 + 1, -1e7, 1e7 + 1, 1e7);
  // The box's corner (-9999999, -1e7) lies 1e7 - 1 tiles-pixels left: (x + 9999999) mod 3.
  int wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      wrong += at(*cv.bmp, x, y) != tile_colour(int((x + 9999999) % 3), int((y + 10000000) % 2));
  EXPECT_EQ(wrong, 0);
}

// A 2 x 2 checker of black and white: seen from far enough it is even grey.
void paint_checker(cRendererSurface* s, void*) {
  ras::rendering_buffer* rows = s->GetSurface()->GetRows();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = rows->row(y) + x * 4;
      const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
}

// Shrunk by the transformations, a huge pattern is seen whole, and the work image is capped: each of
// its pixels averages a block of tiles, so the checker shows as even grey (127.5 rounded up).
TEST(BitmapPattern, HugeShapeShrunkIsCappedAndAveraged) {
  Canvas cv(64, 64);
  cv.surface.PenOff();
  cv.surface.SetFillPattern(2, 2, paint_checker, nullptr);
  cv.surface.Scale(64e-6, 64e-6);
  // Tiled whole, the grid of a million pixels a side would want 4e12 bytes.
  cv.surface.Rectangle(nullptr, 0, 0, 1e6, 1e6);
  int off = 0;
  for (int y = 2; y < 62; ++y)
    for (int x = 2; x < 62; ++x)
      off += std::abs(at(*cv.bmp, x, y)[0] - 128) > 2 || at(*cv.bmp, x, y)[3] != 255;
  EXPECT_EQ(off, 0);
}

// Under a perspective entry the target cannot be mapped back by one matrix: the whole grid is kept,
// and the cap alone bounds it.
TEST(BitmapPattern, HugeShapeUnderPerspectiveIsCapped) {
  Canvas cv(64, 64);
  cv.surface.PenOff();
  cv.surface.SetFillPattern(2, 2, paint_checker, nullptr);
  const double quad[8] = {20, 8, 44, 8, 60, 56, 4, 56};
  cv.surface.AddPerspective(quad, 0, 0, 1e7, 1e7);
  cv.surface.Rectangle(nullptr, 0, 0, 1e7, 1e7);
  EXPECT_NEAR(at(*cv.bmp, 32, 32)[0], 128, 2);
  EXPECT_EQ(at(*cv.bmp, 32, 32)[3], 255);
  EXPECT_EQ(at(*cv.bmp, 4, 10)[3], 0);
}

// Through an effect layer the tiles land where they land without one.
TEST(BitmapPattern, EffectLayerKeepsTheTiles) {
  PatternCanvas plain(50, 40), layered(50, 40);
  layered.surface.SetBitmapEffect([](img::cBitmap*, bool&, void*) {}, 3, nullptr);
  plain.surface.Rectangle(nullptr, 5.0, 7.0, 45.0, 33.0);
  layered.surface.Rectangle(nullptr, 5.0, 7.0, 45.0, 33.0);
  EXPECT_EQ(plain.Bytes(), layered.Bytes());
  EXPECT_EQ(at(*plain.bmp, 9, 8), tile_colour(1, 1));
}

TEST(BitmapPattern, HitMaskComesFromTheTiles) {
  PatternCanvas cv(40, 30);
  cHitTest hit;
  cv.surface.Rectangle(&hit, 0, 0, 30, 20);
  EXPECT_TRUE(hit.Test(5, 5));
  EXPECT_FALSE(hit.Test(35, 25));
}

// ---- FillHitMask ----

// A hit test whose mask covers the device box (x1, y1)-(x2, y2) with value, on a surface rectangle
// large enough to keep it whole.
void mask_box(cHitTest& hit, int x1, int y1, int x2, int y2, uint8_t value) {
  pmk::rRectI wide;
  wide.Init(-1000, -1000, 1000, 1000);
  ASSERT_TRUE(hit.AddArea(x1, y1, x2, y2, value, wide, 0, 0));
}

TEST(FillHitMask, HalfTransparentColourIsPremultipliedBeforeBlending) {
  Canvas cv(4, 4);
  cv.surface.ClearBytes(255, 255, 255, 255);
  cHitTest hit;
  mask_box(hit, 0, 0, 4, 4, 255);
  cv.surface.FillHitMask(&hit, 0x80FF0000, true);
  // inv = 127: red 255 x 127 / 255 + 255 x 128 / 255 = 127 + 128; green and blue 127 + 0; alpha
  // 255 - 0 x 127 / 255. Straight, red would have been 126 + 255 and wrapped.
  EXPECT_EQ(at(*cv.bmp, 2, 2), (Rgba{255, 127, 127, 255}));
}

TEST(FillHitMask, PixelsOutsideTheMaskStayByteIdentical) {
  // The mask of a circle, anti-aliased at its edge, drawn on another target.
  cHitTest hit;
  Canvas scratch(40, 30);
  scratch.surface.SetFillColorBytes(0, 0, 0, 255);
  scratch.surface.PenOff();
  scratch.surface.Circle(&hit, 20, 15, 8);
  Canvas reference(40, 30);
  reference.Pattern();
  const std::vector<uint8_t> before = reference.Bytes();
  for (const bool blend : {true, false}) {
    for (const img::tColor c : {0x80336699u, 0x00FFFFFFu, 0xFF102030u}) {
      Canvas work(40, 30);
      work.Pattern();
      work.surface.FillHitMask(&hit, c, blend);
      int changed_outside = 0;
      const std::vector<uint8_t> after = work.Bytes();
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          const bool masked = x >= hit.GetMaskX1() && x < hit.GetMaskX2() && y >= hit.GetMaskY1() &&
                              y < hit.GetMaskY2() &&
                              hit.GetMaskPixfmt()->rbuf()->row(y - hit.GetMaskY1())[x - hit.GetMaskX1()] != 0;
          const size_t i = size_t(y * 40 + x) * 4;
          if (!masked || (c >> 24) == 0) changed_outside += !std::equal(&after[i], &after[i] + 4, &before[i]);
        }
      }
      EXPECT_EQ(changed_outside, 0) << std::hex << c << " blend " << blend;
    }
  }
}

TEST(FillHitMask, MaskPartlyOffTheSurfacePaintsOnlyTheVisibleColumns) {
  Canvas cv(30, 10);
  cHitTest left;
  mask_box(left, -10, 0, 20, 10, 255);
  cv.surface.FillHitMask(&left, 0xFF00FF00, false);
  int painted = 0;
  for (int x = 0; x < 30; ++x) painted += at(*cv.bmp, x, 5)[1] == 255;
  EXPECT_EQ(painted, 20);
  EXPECT_EQ(at(*cv.bmp, 19, 5), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(at(*cv.bmp, 20, 5), (Rgba{0, 0, 0, 0}));

  Canvas cv2(30, 10);
  cHitTest right;
  mask_box(right, 40, 0, 60, 10, 255);
  cv2.surface.FillHitMask(&right, 0xFF00FF00, false);
  const std::vector<uint8_t> bytes = cv2.Bytes();
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0; }));
}

TEST(FillHitMask, TwentyFourBitTargetCopiesTheColour) {
  Canvas cv(8, 8, img::kind24BGR);
  cHitTest hit;
  mask_box(hit, 2, 2, 6, 6, 1);
  cv.surface.FillHitMask(&hit, 0x80112233, true);
  EXPECT_EQ(at(*cv.bmp, 3, 3), (Rgba{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(at(*cv.bmp, 1, 1), (Rgba{0, 0, 0, 255}));
}

// ---- BlitBitmap ----

TEST(BlitBitmap, BlendRows) {
  struct Row {
    Rgba source;  // premultiplied
    Rgba dest;
    Rgba want;
    const char* why;
  };
  const Row rows[] = {
      {{0, 0, 0, 0}, {200, 100, 50, 180}, {200, 100, 50, 180}, "alpha 0 adds nothing: the pixel stays"},
      {{9, 8, 7, 255}, {200, 100, 50, 180}, {9, 8, 7, 255}, "opaque source replaces"},
      // inv = 127: 255 x 127 / 255 = 127, + 64; alpha 255 - 0.
      {{64, 0, 0, 128}, {255, 255, 255, 255}, {191, 127, 127, 255}, "half over white"},
      // inv = 127: 100 x 127 / 255 = 49.8 -> 50, + 64; alpha 255 - 255 x 127 / 255 = 128.
      {{64, 32, 0, 128}, {100, 100, 100, 0}, {114, 82, 50, 128}, "half over transparent"},
      // A source that is not premultiplied would pass 255: it is held there.
      {{255, 255, 255, 128}, {255, 255, 255, 255}, {255, 255, 255, 255}, "colour above alpha is held to 255"},
  };
  for (const Row& r : rows) {
    Canvas cv(2, 1);
    render_test::put(*cv.bmp, 0, 0, uint8_t(r.dest[0]), uint8_t(r.dest[1]), uint8_t(r.dest[2]),
                     uint8_t(r.dest[3]));
    auto src = make_bitmap(
        1, 1, [&](int, int) { return r.source; }, img::kind32BGRA);
    cv.surface.BlitBitmap(src.get(), 0, 0, 1, 1, true);
    EXPECT_EQ(at(*cv.bmp, 0, 0), r.want) << r.why;
  }
}

TEST(BlitBitmap, UntouchedPixelsStayByteIdentical) {
  Canvas cv(30, 20);
  cv.Pattern();
  const std::vector<uint8_t> before = cv.Bytes();
  // Transparent everywhere except a 4 x 4 opaque square at (5, 5).
  auto src = make_bitmap(16, 16, [](int x, int y) {
    return x >= 5 && x < 9 && y >= 5 && y < 9 ? Rgba{1, 2, 3, 255} : Rgba{0, 0, 0, 0};
  });
  cv.surface.BlitBitmap(src.get(), 3, 2, 16, 16, true);
  const std::vector<uint8_t> after = cv.Bytes();
  int changed = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const size_t i = size_t(y * 30 + x) * 4;
      const bool square = x >= 8 && x < 12 && y >= 7 && y < 11;
      if (square) {
        EXPECT_EQ(at(*cv.bmp, x, y), (Rgba{1, 2, 3, 255}));
      } else {
        changed += !std::equal(&after[i], &after[i] + 4, &before[i]);
      }
    }
  }
  EXPECT_EQ(changed, 0);
}

// Placed at (-3, -2), the block's visible part starts at its pixel (3, 2) and keeps the asked size.
TEST(BlitBitmap, NegativePlacementStartsInsideTheBitmap) {
  Canvas cv(20, 20);
  auto src = make_bitmap(16, 16, distinct);
  cv.surface.BlitBitmap(src.get(), -3, -2, 10, 10, false);
  EXPECT_EQ(at(*cv.bmp, 0, 0), distinct(3, 2));
  EXPECT_EQ(at(*cv.bmp, 6, 7), distinct(9, 9));
  EXPECT_EQ(at(*cv.bmp, 7, 0)[3], 0);  // the asked 10 columns end at -3 + 10
  EXPECT_EQ(at(*cv.bmp, 0, 8)[3], 0);
}

TEST(BlitBitmap, TwentyFourBitSideCopiesColourAlone) {
  Canvas cv(4, 4);
  cv.surface.ClearBytes(0, 0, 0, 77);
  auto rgb = make_bitmap(
      4, 4,
      [](int, int) {
        return Rgba{10, 20, 30, 255};
      },
      img::kind24RGB);
  cv.surface.BlitBitmap(rgb.get(), 0, 0, 4, 4, true);
  // Only a 4-byte source carries an alpha to copy or blend with.
  EXPECT_EQ(at(*cv.bmp, 1, 1), (Rgba{10, 20, 30, 77}));
}

// An F in a 12 x 16 bitmap (red on a transparent ground, a green corner pixel at its top-left):
// mirrored or turned the wrong way it reads wrong at a glance.
Rgba letter_f(int x, int y) {
  if (x == 0 && y == 0) return {0, 200, 0, 255};
  const bool stem = x >= 2 && x < 5 && y >= 2 && y < 14;
  const bool top = x >= 2 && x < 10 && y >= 2 && y < 5;
  const bool middle = x >= 2 && x < 8 && y >= 7 && y < 9;
  return stem || top || middle ? Rgba{200, 30, 30, 255} : Rgba{0, 0, 0, 0};
}

// A tile painted through the pattern's own surface: a blue disc on yellow.
void paint_disc_tile(cRendererSurface* s, void*) {
  s->ClearBytes(250, 220, 60, 255);
  s->PenOff();
  s->SetFillColorBytes(40, 60, 200, 255);
  s->Circle(nullptr, 6, 6, 4);
}

TEST(BitmapDraw, WritesPicturesOfBitmapAndPatternPaint) {
  Canvas cv(400, 240);
  cv.surface.ClearBytes(255, 255, 255, 255);
  auto f = make_bitmap(12, 16, letter_f);
  // Upright at 4 x with nearest neighbour (downscaling on), then turned 30 degrees at 6 x with hanning.
  cv.surface.SetImageDownscaling(1);
  cv.surface.DrawBitmap(f.get(), false, 10, 10, 58, 74, nullptr);
  cv.surface.SetImageDownscaling(0);
  cv.surface.SetImageFilter(2);
  cv.surface.Rotate(30);
  cv.surface.Translate(120, 20);
  cv.surface.DrawBitmapXYWH(f.get(), 0, 0, 72, 96, false, nullptr);
  cv.surface.ResetTransformations(true);
  // Pattern fills: a rounded rectangle and an ellipse, the tiles starting at each box's corner.
  cv.surface.PenOff();
  cv.surface.SetFillPattern(12, 12, paint_disc_tile, nullptr);
  cv.surface.RoundRectRadius(nullptr, 230, 10, 390, 110, 20);
  cv.surface.Ellipse(nullptr, 310, 175, 80, 55);
  // The same pattern turned 15 degrees: tiles turn with the shape.
  cv.surface.Rotate(15);
  cv.surface.Translate(40, 130);
  cv.surface.Rectangle(nullptr, 0, 0, 120, 72);
  cv.surface.ResetTransformations(true);
  cv.Save("bitmap_and_pattern.png");
  // Spot checks the picture's arithmetic allows: the F's corner pixel and stem at 4 x, and a tile's
  // corner (yellow) and disc centre (blue) at the rounded rectangle's box corner plus (1, 6) and (6, 6)
  // tile pixels in.
  EXPECT_EQ(at(*cv.bmp, 11, 11), (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(at(*cv.bmp, 10 + 3 * 4 + 1, 10 + 8 * 4 + 1), (Rgba{200, 30, 30, 255}));
  EXPECT_EQ(at(*cv.bmp, 230 + 12 * 3 + 1, 10 + 12 * 2 + 1), (Rgba{250, 220, 60, 255}));
  EXPECT_EQ(at(*cv.bmp, 230 + 12 * 3 + 6, 10 + 12 * 2 + 6), (Rgba{40, 60, 200, 255}));
}

}  // namespace
}  // namespace rnd
