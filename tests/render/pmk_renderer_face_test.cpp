// The surface's public header on its own: a caller outside render/ sees the surface's operations and
// its state, never the scanline pipeline behind them. This file includes nothing else from the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "render/pmk_renderer.h"

// Had render/pmk_renderer.h brought in any of the raster pipeline's types, defining a class of the same
// name here would clash with it and this file would not compile.
namespace ras {
struct rasterizer_scanline_aa {
  static constexpr bool kProbe = true;
};
struct scanline_u8 {
  static constexpr bool kProbe = true;
};
struct scanline_bin {
  static constexpr bool kProbe = true;
};
struct renderer_base {
  static constexpr bool kProbe = true;
};
struct renderer_scanline_solid {
  static constexpr bool kProbe = true;
};
struct conv_stroke {
  static constexpr bool kProbe = true;
};
struct span_allocator {
  static constexpr bool kProbe = true;
};
}  // namespace ras

static_assert(ras::rasterizer_scanline_aa::kProbe && ras::scanline_u8::kProbe && ras::scanline_bin::kProbe &&
              ras::renderer_base::kProbe && ras::renderer_scanline_solid::kProbe &&
              ras::conv_stroke::kProbe && ras::span_allocator::kProbe);

// No member of the face hands out a rasterizer.
template <class S>
concept HandsOutRasterizer = requires(S s) {
  s.RasMain();
}
|| requires(S s) { s.RasShadow(); }
|| requires(S s) { s.RasClip(); }
|| requires(S s) { s.mRasMain; };
static_assert(!HandsOutRasterizer<rnd::cRendererSurface>);
// The pipeline record is only declared here.
template <class T>
concept Complete = requires {
  sizeof(T);
};
static_assert(!Complete<rnd::rSurfacePipeline>);

namespace {

// The face is enough to draw: a red rectangle on a transparent 32-bit target covers whole pixels.
TEST(RendererFace, DrawsThroughTheFaceAlone) {
  img::cBitmap bitmap(8, 8, img::kind32RGBA);
  ASSERT_TRUE(bitmap.Create(8, 8));
  for (int32_t y = 0; y < 8; ++y) std::memset(bitmap.Row(y), 0, size_t(bitmap.RowBytes()));
  rnd::cSurfaceBitmap target;
  ASSERT_TRUE(target.Attach(&bitmap));
  rnd::cRendererSurface surface;
  ASSERT_TRUE(surface.Attach(&target));
  surface.PenOff();
  surface.SetFillColorARGB(0xFFFF0000);
  surface.Rectangle(nullptr, 2.0, 2.0, 6.0, 6.0);
  surface.Detach();
  const uint8_t* inside = bitmap.Row(3) + 3 * 4;
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 0);
  EXPECT_EQ(inside[3], 255);
  const uint8_t* outside = bitmap.Row(1) + 1 * 4;
  EXPECT_EQ(outside[3], 0);
}

}  // namespace
