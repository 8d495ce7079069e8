#include "render/pmk_renderer_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "raster/ras_arc.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_u.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace rnd {
namespace {

using render_test::bitmap;
using render_test::last_failure;

TEST(SurfaceBitmap, BlendersFollowTheFormat) {
  struct Case {
    uint8_t kind;
    uint8_t code;
    bool compositing;
  };
  const Case cases[] = {
      {img::kind24RGB, img::px24RGB, false}, {img::kind24BGR, img::px24BGR, false},
      {img::kind32RGBA, img::px32RGBA, true}, {img::kind32BGRA, img::px32BGRA, true},
      {img::kind32ARGB, img::px32ARGB, true}, {img::kind32ABGR, img::px32ABGR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    auto b = bitmap(8, 4, c.kind);
    cSurfaceBitmap s;
    ASSERT_TRUE(s.Attach(b.get()));
    EXPECT_TRUE(s.IsAssigned());
    EXPECT_EQ(s.GetFormat(), c.code);
    EXPECT_EQ(s.GetWidth(), 8);
    EXPECT_EQ(s.GetHeight(), 4);
    EXPECT_NE(s.GetBlender(bkPlain), nullptr);
    EXPECT_NE(s.GetBlender(bkPremultiplied), nullptr);
    EXPECT_EQ(s.GetBlender(bkCompositing) != nullptr, c.compositing);
    EXPECT_EQ(s.GetBlender(bkPlainSecond), nullptr);  // no second buffer yet
    EXPECT_EQ(s.GetBlender(17), s.GetBlender(bkPlain));
    std::vector<uint8_t> second(size_t(b->RowBytes()) * 4);
    ras::rendering_buffer rows;
    rows.attach(second.data(), 8, 4, int(b->RowBytes()));
    s.BindSecondBuffer(rows);
    EXPECT_NE(s.GetBlender(bkPlainSecond), nullptr);
    EXPECT_NE(s.GetBlender(bkPremultipliedSecond), nullptr);
    EXPECT_EQ(s.GetBlender(bkCompositingSecond) != nullptr, c.compositing);
    s.Detach();
    EXPECT_FALSE(s.IsAssigned());
    EXPECT_EQ(s.GetFormat(), 0);
    EXPECT_EQ(s.GetBlender(bkPlain), nullptr);
    EXPECT_EQ(s.GetBlender(bkPlainSecond), nullptr);
  }
}

TEST(SurfaceBitmap, CompositingOrderMatchesTheBytes) {
  struct Case {
    uint8_t kind;
    uint32_t packed;
  };
  for (const Case& c : {Case{img::kind32RGBA, 0x03020100}, Case{img::kind32BGRA, 0x03000102},
                        Case{img::kind32ARGB, 0x00030201}, Case{img::kind32ABGR, 0x00010203}}) {
    auto b = bitmap(2, 2, c.kind);
    cSurfaceBitmap s;
    ASSERT_TRUE(s.Attach(b.get()));
    EXPECT_EQ(s.GetBlender(bkCompositing)->order().packed(), c.packed);
    const img::rChannelOrder& o = *b->Order();
    EXPECT_EQ(s.GetBlender(bkPlain)->order().packed(), uint32_t(o.r | o.g << 8 | o.b << 16 | o.a << 24));
  }
}

TEST(SurfaceBitmap, ReattachKeepsOrRebindsTheRows) {
  auto b = bitmap(5, 3, img::kind32BGRA);
  cSurfaceBitmap s;
  ASSERT_TRUE(s.Attach(b.get(), true));
  const int32_t stride = s.GetStride();
  EXPECT_EQ(stride, b->RowBytes());
  ASSERT_TRUE(s.Attach(b.get(), true));
  EXPECT_EQ(s.GetStride(), stride);
  EXPECT_EQ(s.GetRows()->row(0), b->Data());
  ASSERT_TRUE(s.Attach(b.get(), false));  // bottom-up: row 0 is the last row in memory
  EXPECT_EQ(s.GetStride(), -stride);
  EXPECT_FALSE(s.IsTopDown());
  EXPECT_EQ(s.GetRows()->row(0), b->Data() + 2 * b->RowBytes());
  // The clip layer's blenders survive a re-bind in the same format, not a change of format.
  std::vector<uint8_t> second(size_t(b->RowBytes()) * 3);
  ras::rendering_buffer rows;
  rows.attach(second.data(), 5, 3, int(b->RowBytes()));
  s.BindSecondBuffer(rows);
  ASSERT_TRUE(s.Attach(b.get(), true));
  EXPECT_NE(s.GetBlender(bkCompositingSecond), nullptr);
  auto other = bitmap(5, 3, img::kind24RGB);
  ASSERT_TRUE(s.Attach(other.get(), true));
  EXPECT_EQ(s.GetBlender(bkPlainSecond), nullptr);
  EXPECT_EQ(s.GetBlender(bkCompositing), nullptr);
}

TEST(SurfaceBitmap, RefusedBitmapsKeepTheOldBinding) {
  auto good = bitmap(6, 6, img::kind24BGR);
  cSurfaceBitmap s;
  ASSERT_TRUE(s.Attach(good.get()));
  auto grey = bitmap(4, 4, img::kind32RGBA);
  render_test::pretend_format(*grey, img::px8GRAY);
  img::cBitmap closed(4, 4, img::kind32RGBA);
  struct Case {
    img::cBitmap* bitmap;
    const char* error;
  };
  for (const Case& c : {Case{nullptr, "279 {bitmap=NIL}"}, Case{&closed, "279 {not bitmap.IsOpened}"},
                        Case{grey.get(), "279 {bitmap.PixelGeometry.pixel_format is Unsupported}"}}) {
    EXPECT_FALSE(s.Attach(c.bitmap));
    EXPECT_EQ(last_failure(s), c.error);
    EXPECT_TRUE(s.IsAssigned());
    EXPECT_EQ(s.GetBitmap(), good.get());
    EXPECT_EQ(s.GetFormat(), img::px24BGR);
    EXPECT_EQ(s.GetWidth(), 6);
  }
  render_test::pretend_format(*grey, img::px32RGBA);
}

TEST(SurfaceBitmapRGBA, BindsAValidImageOnly) {
  cSurfaceBitmapRGBA s;
  EXPECT_FALSE(s.Attach(nullptr));
  ras::rgba32_buffer image;
  EXPECT_FALSE(s.Attach(&image));
  ASSERT_TRUE(image.create(7, 3));
  ASSERT_TRUE(s.Attach(&image));
  EXPECT_EQ(s.GetFormat(), img::px32RGBA);
  EXPECT_EQ(s.GetWidth(), 7);
  EXPECT_EQ(s.GetBlender(bkCompositing)->order().packed(), 0x03020100u);
}

// The merge, worked by hand: (saved × m + current × (255 - m)) / 255 rounded to nearest, so the layer's
// value comes back exactly under a full mask and the target's under an empty one.
TEST(Surface, MergeMaskedMixesExactlyByTheMask) {
  struct Case {
    uint8_t saved, current, mask, want, want_alpha;  // alpha: saved 222, current 9
  };
  const Case cases[] = {
      {255, 0, 255, 255, 222},  // an opaque colour drawn under a full mask stays 255 (a shift by 8 gave 254)
      {200, 0, 255, 200, 222},  // the saved value whatever the current one
      {10, 250, 255, 10, 222},
      {77, 33, 0, 33, 9},       // mask 0: the current pixel stays
      {200, 0, 128, 100, 116},  // 25600 / 255 = 100.39 (8-bit wrap-around once gave 228); 222: 29559 / 255 =
                                // 115.9
      {0, 200, 128, 100, 116},  // 25400 / 255 = 99.6
      {255, 0, 128, 128, 116},  // 32640 / 255 = 128 exactly
      {0, 255, 127, 128, 115},  // 32640 / 255 = 128; 222: 29346 / 255 = 115.08
      {50, 60, 1, 60, 10},      // 15290 / 255 = 59.96; 222: 2508 / 255 = 9.84
  };
  for (const Case& c : cases) {
    auto b = bitmap(1, 1, img::kind32BGRA);
    render_test::put(*b, 0, 0, c.current, c.current, c.current, 9);
    cSurfaceBitmap s;
    ASSERT_TRUE(s.Attach(b.get()));
    uint8_t saved[4];
    const img::rChannelOrder& o = *b->Order();
    saved[o.r] = saved[o.g] = saved[o.b] = c.saved;
    saved[o.a] = 222;
    s.MergeMasked(saved, &c.mask, true, 1);
    const uint8_t* p = render_test::pixel(*b, 0, 0);
    EXPECT_EQ(p[o.r], c.want) << int(c.saved) << " " << int(c.current) << " " << int(c.mask);
    EXPECT_EQ(p[o.b], c.want);
    EXPECT_EQ(p[o.a], c.want_alpha) << int(c.mask);
  }
}

// Saved, current and mask values across their range on a 24-bit target against the exact rational mix:
// never more than half a step off, which at both ends of the mask means exact.
TEST(Surface, MergeMaskedRoundsEveryMixToNearest) {
  auto b = bitmap(256, 1, img::kind24BGR);
  cSurfaceBitmap s;
  ASSERT_TRUE(s.Attach(b.get()));
  std::vector<uint8_t> saved(256 * 3), mask(256);
  for (int m = 0; m < 256; m += 3) {
    for (int sv = 0; sv < 256; sv += 5) {
      for (int x = 0; x < 256; ++x) {
        render_test::put(*b, x, 0, uint8_t(x), uint8_t(x), uint8_t(x), 255);
        saved[size_t(x) * 3] = saved[size_t(x) * 3 + 1] = saved[size_t(x) * 3 + 2] = uint8_t(sv);
        mask[size_t(x)] = uint8_t(m);
      }
      s.MergeMasked(saved.data(), mask.data(), true, 256);
      for (int x = 0; x < 256; ++x) {
        const double exact = (sv * m + x * (255.0 - m)) / 255.0;
        const int got = render_test::pixel(*b, x, 0)[0];
        ASSERT_LE(std::abs(got - exact), 0.5) << sv << " " << x << " " << m;
      }
    }
  }
}

// Drawing through a clip onto a transparent target must show: the merge carries the drawn alpha.
TEST(Surface, ClippedDrawingOnATransparentTargetKeepsItsAlpha) {
  render_test::Canvas c(16, 8);
  c.surface.AddClipRect(0, 0, 8, 8);
  render_test::rect_path(c.path, 0, 0, 16, 8);
  c.surface.SetCurrentPath(&c.path);
  c.surface.SetFillColorBytes(255, 0, 0, 255);
  c.surface.PenOff();
  c.surface.RenderPath(3, nullptr, true, false, nullptr);
  c.surface.ClipOff();
  const uint8_t* inside = render_test::pixel(*c.bmp, 3, 3);
  const uint8_t* outside = render_test::pixel(*c.bmp, 12, 3);
  const img::rChannelOrder& o = *c.bmp->Order();
  EXPECT_EQ(inside[o.a], 255);
  EXPECT_EQ(inside[o.r], 255);  // the drawn value exactly
  EXPECT_EQ(outside[o.a], 0);
  EXPECT_EQ(outside[o.r], 0);
}

TEST(Surface, MergeMaskedWithoutBlendCopiesOnlyFullMask) {
  auto b = bitmap(4, 2, img::kind24RGB);
  cSurfaceBitmap s;
  ASSERT_TRUE(s.Attach(b.get()));
  const int32_t distance = 5;  // rows of the saved copy and the mask are 5 pixels apart
  std::vector<uint8_t> saved(size_t(distance) * 2 * 3, 77);
  const uint8_t mask[10] = {0, 1, 254, 255, 0, /* row 1 */ 255, 0, 0, 128, 0};
  s.MergeMasked(saved.data(), mask, false, distance);
  EXPECT_EQ(render_test::pixel(*b, 2, 0)[0], 0);
  EXPECT_EQ(render_test::pixel(*b, 3, 0)[0], 77);
  EXPECT_EQ(render_test::pixel(*b, 0, 1)[2], 77);
  EXPECT_EQ(render_test::pixel(*b, 3, 1)[0], 0);
  std::vector<uint8_t> copy(size_t(distance) * 2 * 3, 1);
  s.CopyRowsTo(copy.data(), distance);
  EXPECT_EQ(copy[3 * 3], 77);                // row 0, pixel 3
  EXPECT_EQ(copy[size_t(distance) * 3], 77);  // row 1, pixel 0
  EXPECT_EQ(copy[4 * 3], 1);                 // beyond the width: untouched
}

TEST(CustomPathSource, YieldsOneVertexPerPoint) {
  cCustomPath end, begin;
  end.Add(cpMoveTo, 0, 0);
  end.Add(cpCurve3, 5, 5, 10, 0);
  end.Add(cpCurve4, 11, 1, 12, 2, 13, 3);
  end.Add(cpLineTo, 1, 1);
  end.Add(cpClose);
  begin.Add(cpLineTo, 4, 4);
  custom_path_source src;
  src.attach(&end, &begin, nullptr);
  struct Want {
    unsigned cmd;
    double x, y;
  };
  const Want wants[] = {{ras::path_cmd_move_to, 0, 0}, {ras::path_cmd_curve3, 5, 5},  {ras::path_cmd_curve3, 10, 0},
                        {ras::path_cmd_curve4, 11, 1}, {ras::path_cmd_curve4, 12, 2}, {ras::path_cmd_curve4, 13, 3},
                        {ras::path_cmd_line_to, 1, 1}, {0x5F, 0, 0},                 {ras::path_cmd_stop, 0, 0}};
  src.rewind(0);
  for (const Want& w : wants) {
    double x = 0, y = 0;
    ASSERT_EQ(src.vertex(&x, &y), w.cmd);
    if (ras::is_vertex(w.cmd)) {
      EXPECT_EQ(x, w.x);
      EXPECT_EQ(y, w.y);
    }
  }
  double x, y;
  src.rewind(1);
  EXPECT_EQ(src.vertex(&x, &y), unsigned(ras::path_cmd_line_to));
  EXPECT_EQ(src.vertex(&x, &y), unsigned(ras::path_cmd_stop));
  src.rewind(2);  // no list 2
  EXPECT_EQ(src.vertex(&x, &y), unsigned(ras::path_cmd_stop));
  src.rewind(7);
  EXPECT_EQ(src.vertex(&x, &y), unsigned(ras::path_cmd_stop));
}

TEST(LoadBitmap, CopiesOnlyWhenTheBitmapChanged) {
  auto b = bitmap(3, 2, img::kind24BGR);
  render_test::put(*b, 2, 1, 10, 20, 30);
  ras::rgba32_buffer image;
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, b.get()));
  const uint8_t* p = image.row(1) + 2 * 4;
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.row(y)[x * 4 + 3], 255);  // 24-bit: opaque
  image.row(0)[0] = 99;  // a mark that only a new copy would overwrite
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, b.get()));
  EXPECT_EQ(image.row(0)[0], 99);
  b->MarkChanged();
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, b.get()));
  EXPECT_EQ(image.row(0)[0], 0);

  auto a = bitmap(2, 1, img::kind32ARGB);
  render_test::put(*a, 1, 0, 1, 2, 3, 4);
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, a.get()));
  EXPECT_EQ(image.width(), 2u);
  EXPECT_EQ(image.row(0)[4 + 3], 4);
  EXPECT_FALSE(rgba32_buffer_load_bitmap(image, nullptr));
  EXPECT_FALSE(image.is_valid());
  render_test::pretend_format(*a, img::px8GRAY);
  EXPECT_FALSE(rgba32_buffer_load_bitmap(image, a.get()));
  render_test::pretend_format(*a, img::px32ARGB);
}

// A new bitmap may take a freed one's address with the same size and counters: its serial tells them apart.
TEST(LoadBitmap, ANewBitmapAtAFreedOnesAddressIsCopied) {
  auto old_one = bitmap(2, 1, img::kind32ARGB);
  auto new_one = bitmap(2, 1, img::kind32ARGB);
  render_test::put(*new_one, 0, 0, 7, 8, 9, 255);
  ras::rgba32_buffer image;
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, old_one.get()));
  // What the cache would hold had new_one been allocated where old_one was.
  image.set_source(new_one.get(), old_one->Serial(), new_one->ChangeCount(), new_one->ResizeCount());
  ASSERT_TRUE(rgba32_buffer_load_bitmap(image, new_one.get()));
  EXPECT_EQ(image.row(0)[0], 7);
  EXPECT_NE(old_one->Serial(), new_one->Serial());
}

// Painting through the target's blenders: an anti-aliased disc on a bottom-up BGRA bitmap lands where
// a top-down caller expects it.
TEST(SurfaceBitmap, PaintsThroughThePlainBlender) {
  auto b = bitmap(40, 30, img::kind32BGRA);
  cSurfaceBitmap s;
  ASSERT_TRUE(s.Attach(b.get(), false));
  ras::renderer_base<ras::pixfmt> base(*s.GetBlender(bkPlain));
  base.clear(ras::rgba8::construct_rgba(255, 255, 255, 255));
  ras::rasterizer_scanline_aa r;
  ras::arc e(12, 8, 6, 6, 0, 2 * M_PI);
  r.add_path(e);
  ras::scanline_u8 sl;
  ras::renderer_scanline_aa_solid<ras::renderer_base<ras::pixfmt>> solid(base);
  solid.color(ras::rgba8::construct_rgba(200, 0, 0, 255));
  ras::render_scanlines(r, sl, solid);
  // Row 0 of the surface is the last row in memory: the disc's centre row 8 is memory row 21.
  const uint8_t* centre = b->Data() + 21 * b->RowBytes() + 12 * 4;
  EXPECT_EQ(centre[2], 200);  // R of BGRA
  EXPECT_EQ(centre[0], 0);
  const uint8_t* away = b->Data() + 8 * b->RowBytes() + 12 * 4;
  EXPECT_EQ(away[0], 255);
  // Written bottom-up as it lies in memory: the disc shows near the bottom of the picture.
  ASSERT_TRUE(test_support::write_png(test_support::test_output_dir() / "render_surface_bottom_up_disc.png", 40, 30,
                                      b->Data(), int(b->RowBytes()), test_support::png_layout::bgra32_pre));
}

}  // namespace
}  // namespace rnd
