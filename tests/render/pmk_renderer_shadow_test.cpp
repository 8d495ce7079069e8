/*
 * Tests for the shadows a drawing surface casts from its current path. A test chooses settings
 * such as drop, zoom, blur, colour or clip, calls RenderShadow and then reads the bitmap.
 * RenderShadow paints the shadow alone, not the shape, so the painted pixels show exactly where it
 * fell. Settings have to be made before that call. Two tests also look into the surface's pipe to
 * check how large the shadow mask gets for far, huge or heavily blurred shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/pmk_renderer_pipeline.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"

namespace rnd {
namespace {

using render_test::Canvas;
using render_test::pixel;
using render_test::rect_path;

// The canvas with the 10 x 10 square at (20, 20) as the current path and a shadow of blur 0.
struct ShadowCanvas : Canvas {
  ShadowCanvas() : Canvas(64, 64) { Square(20, 20, 30, 30); }
  void Square(double x1, double y1, double x2, double y2) {
    rect_path(path, x1, y1, x2, y2);
    surface.SetCurrentPath(&path);
    // Without blur the shadow has hard edges, so its box can be compared exactly. A test that
    // wants blur has to set it after calling Square.
    surface.SetShadowBlur(0);
  }
  // The pixels with alpha, as a box (x1, y1, x2, y2 exclusive); all -1 when none.
  std::vector<int> Painted() const {
    std::vector<int> b{-1, -1, -1, -1};
    for (int y = 0; y < bmp->Height(); ++y) {
      for (int x = 0; x < bmp->Width(); ++x) {
        if (pixel(*bmp, x, y)[3] == 0) continue;
        // The first painted pixel replaces the -1 marks; otherwise the minimum below would stay at
        // -1.
        if (b[0] < 0) b = {x, y, x + 1, y + 1};
        // The + 1 makes the far edges exclusive: painted columns 25 to 34 give 25 and 35.
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
      }
    }
    return b;
  }
};

TEST(RendererShadow, DropShadowMovesByItsTrack) {
  struct Case {
    uint8_t track;
    std::vector<int> box;
  } cases[] = {{3, {25, 25, 35, 35}},
               {0, {15, 15, 25, 25}},
               {4, {20, 15, 30, 25}},
               {6, {25, 20, 35, 30}},
               {9, {20, 20, 30, 30}}};
  // The track picks the direction. With a drop of 5 the square moves down and right for track 3,
  // up and left for 0, only up for 4, only right for 6 and not at all for 9.
  for (const Case& c : cases) {
    // Each case needs a new canvas, since an earlier shadow would stay in the bitmap and widen the
    // box.
    ShadowCanvas cv;
    cv.surface.SetShadowDrop(5);
    cv.surface.SetShadowTrack(c.track);
    cv.surface.RenderShadow(false, true, false);
    EXPECT_EQ(cv.Painted(), c.box) << int(c.track);
    // Three pixels inside the box the default shadow colour shows undiluted: opaque grey 127.
    const uint8_t* p = pixel(*cv.bmp, c.box[0] + 3, c.box[1] + 3);
    EXPECT_EQ(p[0], 127);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 127);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(RendererShadow, DropDistanceScalesWithTheTransformations) {
  ShadowCanvas cv;
  cv.Square(10, 10, 15, 15);
  // Path and drop are both doubled: 10 to 15 becomes 20 to 30, and the drop then moves it to 30 to
  // 40.
  cv.surface.Scale(2, 2);
  cv.surface.SetShadowDrop(5);  // 10 device pixels
  cv.surface.RenderShadow(false, true, false);
  EXPECT_EQ(cv.Painted(), (std::vector<int>{30, 30, 40, 40}));
}

TEST(RendererShadow, ZoomShadowGrowsAroundTheBox) {
  struct Case {
    double value;
    std::vector<int> box;
  } cases[] = {{1.0, {19, 19, 31, 31}}, {0.0, {20, 20, 30, 30}}, {5.0, {15, 15, 35, 35}}};
  for (const Case& c : cases) {
    ShadowCanvas cv;
    // The value is added on each side: 1 turns 20 to 30 into 19 to 31, so the width goes from 10
    // to 12.
    cv.surface.SetShadowZoom(c.value);
    cv.surface.RenderShadow(false, true, false);
    EXPECT_EQ(cv.Painted(), c.box) << c.value;
  }
}

TEST(RendererShadow, BlurredZoomZeroIsSymmetricUnderTheShape) {
  ShadowCanvas cv;
  cv.surface.SetShadowZoom(0);
  cv.surface.SetShadowBlur(3);
  cv.surface.RenderShadow(false, true, false);
  // The square spans pixels 20..29: a blurred copy mirrors about x = 25.
  for (int k = 0; k < 8; ++k) {
    // k = 0 compares the edge pixels 20 and 29, k = 7 the pixels 13 and 36; both of a pair are
    // equally far from the centre.
    EXPECT_EQ(pixel(*cv.bmp, 20 - k, 25)[3], pixel(*cv.bmp, 29 + k, 25)[3]) << k;
    EXPECT_EQ(pixel(*cv.bmp, 25, 20 - k)[3], pixel(*cv.bmp, 25, 29 + k)[3]) << k;
  }
  EXPECT_GT(pixel(*cv.bmp, 25, 25)[3], 200);
  EXPECT_GT(pixel(*cv.bmp, 18, 25)[3], 0);    // spread outside
  EXPECT_LT(pixel(*cv.bmp, 20, 25)[3], 200);  // and softened at the edge
  // Ten pixels out is beyond the reach of a blur of 3.
  EXPECT_EQ(pixel(*cv.bmp, 10, 25)[3], 0);
}

TEST(RendererShadow, OnlyPartsThatPaintCastAShadow) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so each row can carry the
    // one setting it changes.
    void (*set)(cRendererSurface&);
    bool stroke, fill;
    bool shadow;
  } cases[] = {
      {"fill", [](cRendererSurface&) {}, false, true, true},
      {"not from fill", [](cRendererSurface& s) { s.SetShadowFromFill(0); }, false, true, false},
      {"transparent fill", [](cRendererSurface& s) { s.SetFillColorARGB(0x00FFFFFF); }, false, true, false},
      {"fill off", [](cRendererSurface& s) { s.FillOff(); }, false, true, false},
      {"pen off", [](cRendererSurface& s) { s.PenOff(); }, true, false, false},
      {"pen width 0", [](cRendererSurface& s) { s.SetPenWidth(0); }, true, false, false},
      {"stroke", [](cRendererSurface&) {}, true, false, true},
  };
  for (const Case& c : cases) {
    ShadowCanvas cv;
    cv.surface.SetShadowDrop(5);
    c.set(cv.surface);
    cv.surface.RenderShadow(c.stroke, c.fill, false);
    // Painted gives -1 as its first value when nothing was drawn.
    EXPECT_EQ(cv.Painted()[0] >= 0, c.shadow) << c.what;
  }
}

TEST(RendererShadow, WithoutFillShadowAFilledAndStrokedShapeCastsItsOutline) {
  ShadowCanvas cv;
  cv.surface.SetShadowDrop(5);
  cv.surface.SetShadowFromFill(0);
  cv.surface.SetPenWidth(2);
  cv.surface.RenderShadow(true, true, true);
  // The pen of width 2 adds 1 around the square, giving 19 to 31, and the drop moves that to 24 to
  // 36. The ring is 2 pixels thick, so its left side covers columns 24 and 25.
  EXPECT_EQ(cv.Painted(), (std::vector<int>{24, 24, 36, 36}));
  EXPECT_EQ(pixel(*cv.bmp, 25, 30)[3], 255);  // on the moved outline
  EXPECT_EQ(pixel(*cv.bmp, 30, 30)[3], 0);    // inside it
}

TEST(RendererShadow, ShadowGradientColoursByCoverage) {
  ShadowCanvas cv;
  cGradientLinearY ly;
  ly.AddStopARGB(0xFF0000FF, 0.0);
  ly.AddStopARGB(0xFFFF0000, 1.0);
  cv.surface.SetShadowGradient(&ly);
  cv.surface.SetShadowDrop(5);
  cv.surface.RenderShadow(false, true, false);
  // Without blur the coverage here is 255, and that value, not the pixel's position, picks the
  // table entry.
  const uint8_t* p = pixel(*cv.bmp, 30, 30);
  const ras::rgba8& top = (*ly.GetColorLUT())[255];
  EXPECT_EQ(p[0], top.r);
  EXPECT_EQ(p[2], top.b);
  EXPECT_EQ(p[3], 255);
  EXPECT_GT(p[0], p[2]);  // the red end
}

TEST(RendererShadow, APresetClipBoxDoesNotLimitTheShadow) {
  ShadowCanvas cv;
  cv.surface.Detach();
  cv.surface.PresetClipBox(0, 0, 24, 24);
  ASSERT_TRUE(cv.Attach());
  cv.Square(20, 20, 30, 30);
  cv.surface.SetShadowDrop(5);
  cv.surface.RenderShadow(false, true, false);
  // The preset box ends at 24, before the shadow starts at 25; had it applied, nothing would have
  // been painted.
  EXPECT_EQ(cv.Painted(), (std::vector<int>{25, 25, 35, 35}));
}

TEST(RendererShadow, ClippedShadowGoesThroughTheLayer) {
  ShadowCanvas cv;
  cv.surface.ClearARGB(0xFFFFFFFF);
  // The shadow spans 25 to 35 and the clip ends at x = 30, so of the columns checked below 27 is
  // inside and 32 outside.
  cv.surface.AddClipRect(0, 0, 30, 64);
  cv.surface.SetShadowDrop(5);
  cv.surface.RenderShadow(false, true, false);
  EXPECT_TRUE(cv.surface.IsLayerPending());
  EXPECT_EQ(pixel(*cv.bmp, 27, 30)[0], 255);  // still waiting in the layer
  // Ending the clip brings the waiting layer onto the bitmap.
  cv.surface.ClipOff();
  EXPECT_NEAR(pixel(*cv.bmp, 27, 30)[0], 127, 1);  // inside the clip
  EXPECT_EQ(pixel(*cv.bmp, 32, 30)[0], 255);       // outside it
  // Inside the square but outside its moved shadow, so still white.
  EXPECT_EQ(pixel(*cv.bmp, 22, 22)[0], 255);
}

// Exposes the mask's size.
struct ProbeSurface : cRendererSurface {
  // A mask that does not exist counts as size 0.
  int MaskWidth() const { return mPipe->mShadowMask != nullptr ? int(mPipe->mShadowMask->width()) : 0; }
  int MaskHeight() const { return mPipe->mShadowMask != nullptr ? int(mPipe->mShadowMask->height()) : 0; }
};

// A probe surface on an n x n target of its own.
struct ProbeCanvas {
  explicit ProbeCanvas(int32_t n) : bmp(render_test::bitmap(n, n, img::kind32RGBA)) {
    // ASSERT_TRUE returns from the enclosing function and cannot be used in a constructor, so a
    // failed set-up is reported without stopping here.
    EXPECT_TRUE(target.Attach(bmp.get()));
    EXPECT_TRUE(s.Attach(&target));
  }
  // Members are destroyed in reverse order, so the surface goes before its target and the target
  // before the pixels.
  std::unique_ptr<img::cBitmap> bmp;
  cSurfaceBitmap target;
  ProbeSurface s;
  cPath path;
};

TEST(RendererShadow, FarAndHugeShapesGetAMaskNoLargerThanTheTarget) {
  ProbeCanvas pc(32);
  ProbeSurface& s = pc.s;
  img::cBitmap* bmp = pc.bmp.get();
  cPath& path = pc.path;
  // A square far off the target, one that covers it and a thin band across it. They share one
  // bitmap, but only the second reaches the corners checked at the end.
  struct Case {
    double x1, y1, x2, y2;
  } cases[] = {{1e7, 1e7, 1e7 + 10, 1e7 + 10}, {-1e7, -1e7, 1e7, 1e7}, {-1e7, 10, 1e7, 12}};
  s.SetShadowDrop(1);
  s.SetShadowBlur(4);
  for (const Case& c : cases) {
    rect_path(path, c.x1, c.y1, c.x2, c.y2);
    s.SetCurrentPath(&path);
    s.RenderShadow(false, true, false);
    // The target grown by the blur radius on each side.
    const int margin = int(std::ceil(s.ScaledLength(4)));
    // Sized by the shape alone, the second case would need a mask twenty million pixels wide.
    EXPECT_LE(s.MaskWidth(), 32 + 2 * margin) << c.x1;
    EXPECT_LE(s.MaskHeight(), 32 + 2 * margin) << c.x1;
  }
  // The covering shape darkened the whole target.
  EXPECT_EQ(pixel(*bmp, 0, 0)[3], 255);
  EXPECT_EQ(pixel(*bmp, 31, 31)[3], 255);
}

TEST(RendererShadow, AHugeBlurIsLimitedTo255Pixels) {
  ProbeCanvas pc(16);
  ProbeSurface& s = pc.s;
  img::cBitmap* bmp = pc.bmp.get();
  cPath& path = pc.path;
  rect_path(path, 4, 4, 12, 12);
  s.SetCurrentPath(&path);
  s.SetShadowZoom(0);
  s.SetShadowBlur(std::numeric_limits<double>::quiet_NaN());
  s.RenderShadow(false, true, false);  // taken as no blur
  EXPECT_EQ(pixel(*bmp, 8, 8)[3], 255);
  // Wipes the first shadow, as the checks below read the same pixels again.
  for (int32_t y = 0; y < bmp->Height(); ++y) std::fill_n(bmp->Row(y), bmp->RowBytes(), uint8_t(0));
  s.SetShadowBlur(1e6);
  s.RenderShadow(false, true, false);
  // The square's 8 pixels grown by 255 on each side (an unlimited blur would make it millions wide).
  EXPECT_EQ(s.MaskWidth(), 8 + 2 * 255);
  // 518 is still less than the target grown by the blur, 16 + 510 = 526, so it is the blur limit
  // that decides the size here.
  EXPECT_EQ(s.MaskHeight(), 8 + 2 * 255);
  // Spread that far the 8 x 8 square leaves a faint, even veil.
  EXPECT_LT(pixel(*bmp, 8, 8)[3], 16);
  // These corners mirror each other about the square's centre (8, 8), so their alpha must be
  // equal.
  EXPECT_EQ(pixel(*bmp, 0, 0)[3], pixel(*bmp, 15, 15)[3]);
}

TEST(RendererShadow, PictureOfADropShadowUnderItsShape) {
  ShadowCanvas cv;
  cv.surface.ClearARGB(0xFFFFFFFF);
  cv.surface.SetShadowDrop(4);
  cv.surface.SetShadowBlur(3);
  cv.surface.SetShadowColorARGB(0xFF202040);
  cv.surface.RenderShadow(false, true, false);
  // Drawn after the shadow, which spans about 24 to 34 and would otherwise cover part of the
  // shape.
  cv.FillRect(20, 20, 30, 30, ras::rgba8::construct_rgba(230, 60, 30, 255));
  cv.Save("renderer_shadow_drop.png");
  EXPECT_EQ(pixel(*cv.bmp, 25, 25)[0], 230);  // the shape lies on top
  // Beyond the shape, which ends at 30, but still within the moved shadow.
  EXPECT_LT(pixel(*cv.bmp, 32, 32)[0], 200);  // the shadow darkens beyond it
}

}  // namespace
}  // namespace rnd
