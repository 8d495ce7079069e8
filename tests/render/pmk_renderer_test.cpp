#include "render/pmk_renderer_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/ras_pixel_buffers.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderer_canvas.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace rnd {
namespace {

using render_test::bitmap;
using render_test::last_failure;
using render_test::pixel;
using render_test::rect_path;
using render_test::Canvas;

const ras::rgba8 kRed = ras::rgba8::construct_rgba(255, 0, 0, 255);

// ---- attachment ----

TEST(RendererSurface, AttachRefusesWhatIsNoAssignedSurface) {
  auto b = bitmap(4, 4, img::kind32RGBA);
  cSurfaceBitmap unassigned;
  cPath not_a_surface;
  struct Case {
    pmk::cBase* object;
    const char* want;
  };
  const Case cases[] = {
      {nullptr, "279 {surface=NIL}"},
      {&not_a_surface, "279 {not surface.Identify(id_cSurface )}"},
      {&unassigned, "279 {not surface.IsAssigned}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    cSurfaceBitmap good;
    ASSERT_TRUE(good.Attach(b.get()));
    cRendererSurface r;
    ASSERT_TRUE(r.Attach(&good));
    EXPECT_EQ(r.GetSurfaceWidth(), 4);
    EXPECT_FALSE(r.Attach(c.object));
    EXPECT_EQ(last_failure(r), c.want);
    EXPECT_FALSE(r.DocRendering());
    EXPECT_EQ(r.GetSurfaceWidth(), 0);
    EXPECT_EQ(r.GetSurface(), nullptr);
  }
}

// A target whose size no bitmap could have (a window target of the scenes, say).
class cHugeSurface : public cSurface {
 public:
  cHugeSurface(int32_t w, int32_t h) {
    mAssigned = 1;
    mWidth = w;
    mHeight = h;
  }
};

TEST(RendererSurface, TargetsBeyondTheBitmapLimitsAreRefused) {
  struct Case {
    int32_t w, h;
    const char* want;
  };
  for (const Case& c : {Case{40000, 10, "279 {mWidth>cnBitmapMaxSide}"}, Case{10, 40000, "279 {mHeight>cnBitmapMaxSide}"},
                        Case{30000, 30000, "279 {mDataSize>cnBitmapMaxBytes}"}}) {
    cHugeSurface huge(c.w, c.h);
    cRendererSurface r;
    EXPECT_FALSE(r.Attach(&huge));
    EXPECT_EQ(last_failure(r), c.want);
  }
}

// Exceptions of the framework's family are logged; anything else is not the surface's to swallow.
class cThrowingSurface : public cSurface {
 public:
  bool Identify(int32_t id) const override {
    if (id == id_cSurface) throw 42;
    return cSurface::Identify(id);
  }
};

TEST(RendererSurface, ForeignExceptionsPassOn) {
  cThrowingSurface s;
  cRendererSurface r;
  EXPECT_THROW(r.Attach(&s), int);
  EXPECT_EQ(last_failure(r), "none");
}

TEST(RendererSurface, AttachResetsTheStateButKeepsThePresets) {
  Canvas c(8, 8);
  c.surface.State().SetPenWidth(5);
  c.surface.Translate(3, 3);
  c.surface.Detach();
  c.surface.PresetOrigin(5, 0);
  EXPECT_TRUE(c.surface.HasOrigin());
  ASSERT_TRUE(c.Attach());
  EXPECT_EQ(c.surface.State().mPenWidth, 1.0);
  EXPECT_EQ(c.surface.State().mTransforms.Count(), 0u);
  double x = 0, y = 0;
  c.surface.TransformPoint(x, y, true);  // the origin is folded into the base matrix
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(y, 0.0);
  c.surface.PresetOrigin(0, 0);  // ignored while attached
  EXPECT_TRUE(c.surface.HasOrigin());
  c.surface.Detach();
  c.surface.PresetOrigin(0, 0);
  EXPECT_FALSE(c.surface.HasOrigin());
}

TEST(RendererSurface, ClearWritesTheBytesWhateverTheClip) {
  Canvas c(6, 5);
  c.surface.AddClipRect(1, 1, 2, 2);
  c.surface.ClearARGB(0x80FF0000);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const uint8_t* p = pixel(*c.bmp, x, y);
      ASSERT_EQ(p[0], 0xFF);
      ASSERT_EQ(p[1], 0x00);
      ASSERT_EQ(p[2], 0x00);
      ASSERT_EQ(p[3], 0x80);
    }
  }
  c.surface.ClearBytes(1, 2, 3, 4);
  EXPECT_EQ(std::memcmp(pixel(*c.bmp, 5, 4), "\x01\x02\x03\x04", 4), 0);
  c.surface.Detach();
  c.surface.ClearBytes(9, 9, 9, 9);  // detached: nothing
  EXPECT_EQ(pixel(*c.bmp, 0, 0)[0], 1);
}

TEST(RendererSurface, APresetClipBoxHoldsAcrossAttachments) {
  Canvas c(200, 300);
  c.surface.Detach();
  c.surface.PresetClipBox(10, 20, 110, 220);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(c.Attach());
    c.surface.PresetClipBox(0, 0, 5, 5);  // ignored while attached
    c.surface.ClearARGB(0xFF000000);
    c.FillRect(-50, -50, 500, 500, kRed);
    int painted = 0;
    for (int32_t y = 0; y < 300; ++y) {
      for (int32_t x = 0; x < 200; ++x) {
        const bool inside = x >= 10 && x < 110 && y >= 20 && y < 220;
        const bool red = pixel(*c.bmp, x, y)[0] == 255;
        if (red) ++painted;
        ASSERT_EQ(red, inside) << x << "," << y;
      }
    }
    EXPECT_EQ(painted, 100 * 200);
    c.surface.Detach();
  }
}

TEST(RendererSurface, PathGroupsOnly) {
  Canvas c(4, 4);
  cPathGroup group;
  cPath path;
  EXPECT_FALSE(c.surface.AttachPathGroup(nullptr, false, false));
  EXPECT_FALSE(c.surface.AttachPathGroup(&path, false, false));
  EXPECT_TRUE(c.surface.AttachPathGroup(&group, true, false));
  EXPECT_EQ(c.surface.GetPathGroup(), &group);
  c.surface.DetachPathGroup();
  EXPECT_EQ(c.surface.GetPathGroup(), nullptr);
}

// Every rasterizer of the surface clips to its target: a shape a billion pixels wide is not lost in
// the rasterizer's cell limit.
TEST(RendererSurface, AShapeFarBeyondTheTargetStillCoversIt) {
  const std::vector<double> triangle = {-1e9, -1e9, 1e9, -1e9, 0, 1e9};
  Canvas c(64, 48);
  c.surface.ClearARGB(0xFF000000);
  c.Fill(triangle, kRed);
  c.Save("renderer_huge_triangle.png");
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(pixel(*c.bmp, x, y)[0], 255) << x << "," << y;
  }
  // The clip mask from the same triangle.
  Canvas clipped(64, 48);
  clipped.surface.ClearARGB(0xFF000000);
  cPathGroup group;
  rPathGroupEntry* e = group.NewEntry();
  e->storage.move_to(triangle[0], triangle[1]);
  e->storage.line_to(triangle[2], triangle[3]);
  e->storage.line_to(triangle[4], triangle[5]);
  e->storage.close_polygon();
  clipped.surface.AddClipPathGroup(&group, 0, 0);
  clipped.FillRect(0, 0, 64, 48, kRed);
  clipped.surface.ClipOff();
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_GE(pixel(*clipped.bmp, x, y)[0], 254) << x << "," << y;
  }
  // The shadow rasterizer, into a mask of the target's size.
  ras::gray8_buffer mask;
  ASSERT_TRUE(mask.create(64, 48, true));
  ras::pixfmt gray;
  ras::pixfmt_gray8(gray, mask);
  ras::renderer_base<ras::pixfmt> base(gray);
  ras::renderer_scanline_aa_solid<ras::renderer_base<ras::pixfmt>> ren(base);
  ren.color(ras::rgba8::construct_gray(255, 255));
  ras::scanline_u8 sl;
  ras::rasterizer_scanline_aa& shadow = c.surface.Pipeline().mRasShadow;
  shadow.reset();
  shadow.add_path(c.surface.FillSource(), 0);
  ras::render_scanlines(shadow, sl, ren);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(mask.row(y)[x], 255) << x << "," << y;
  }
}

// The arrow heads sit at the stroke's sub-path ends once the stroke has been read with the markers
// bound, each turned along its end segment (the dashed pen feeds them from its dash generator). Path
// id 0 of the shapes is the end arrow, placed at the first end; id 1 the begin arrow, at the last end.
TEST(RendererSurface, ArrowHeadsFollowTheStrokeEnds) {
  for (uint8_t kind : {pkSolid, pkDashed}) {
    SCOPED_TRACE(int(kind));
    Canvas c(40, 20);
    rGraphicState& s = c.surface.State();
    s.mPenKind = kind;
    s.mArrowEnd.Add(cpMoveTo, 0, 0);
    s.mArrowEnd.Add(cpLineTo, -2, -1);
    s.mArrowEnd.Add(cpLineTo, -2, 1);
    s.mArrowEnd.Add(cpClose);
    s.mArrowBegin.Add(cpMoveTo, 0, 0);
    s.mArrowBegin.Add(cpLineTo, -2, -1);
    s.mArrowBegin.Add(cpLineTo, -2, 1);
    s.mArrowEndOn = s.mArrowBeginOn = s.mArrowsOn = 1;
    c.path.Clear();
    c.path.MoveTo(5, 10);
    c.path.LineTo(25, 10);
    c.surface.SetCurrentPath(&c.path);
    c.surface.BindMarkers(true);
    double x, y;
    tVertexSource& stroke = c.surface.StrokeSource();
    stroke.rewind(0);
    while (!ras::is_stop(stroke.vertex(&x, &y))) {
    }
    tVertexSource& markers = c.surface.MarkerSource();
    markers.rewind(0);
    double x1 = 1e9, x2 = -1e9;
    for (unsigned cmd; !ras::is_stop(cmd = markers.vertex(&x, &y));) {
      if (!ras::is_vertex(cmd)) continue;
      x1 = std::min(x1, x);
      x2 = std::max(x2, x);
    }
    EXPECT_NEAR(x1, 3.0, 1e-9);   // (0, 0), (-2, +-1) at (5, 10), turned to +x
    EXPECT_NEAR(x2, 27.0, 1e-9);  // the same turned back at (25, 10)
    c.surface.BindMarkers(false);
  }
}

// ---- transformations ----

TEST(RendererSurface, AffineStepsCollapseIntoOneEntry) {
  Canvas c(4, 4);
  c.surface.Translate(10, 0);
  c.surface.Rotate(90);
  c.surface.Translate(5, 0);
  EXPECT_EQ(c.surface.State().mTransforms.Count(), 1u);
  double x = 0, y = 0;
  c.surface.TransformPoint(x, y, false);
  EXPECT_NEAR(x, 5.0, 1e-12);
  EXPECT_NEAR(y, 10.0, 1e-12);
  c.surface.InverseTransformPoint(x, y, false);
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, 0.0, 1e-12);
}

TEST(RendererSurface, AnAffineStepAfterAPerspectiveStartsANewEntry) {
  Canvas c(4, 4);
  const double quad[8] = {0, 0, 20, 0, 20, 20, 0, 20};  // the unit-10 square doubled
  c.surface.AddPerspective(quad, 0, 0, 10, 10);
  EXPECT_TRUE(c.surface.IsNonAffine());
  c.surface.Scale(2, 2);
  ASSERT_EQ(c.surface.State().mTransforms.Count(), 2u);
  EXPECT_EQ(c.surface.State().mTransforms.Get(1).kind, tkAffine);
  double x = 5, y = 5;
  c.surface.TransformPoint(x, y, true);  // perspective, then the scale
  EXPECT_NEAR(x, 20.0, 1e-9);
  EXPECT_NEAR(y, 20.0, 1e-9);
  x = 5, y = 5;
  c.surface.TransformPoint(x, y, false);  // the scale only
  EXPECT_NEAR(x, 10.0, 1e-9);
  c.surface.ResetTransformations(true);
  EXPECT_FALSE(c.surface.IsNonAffine());
}

TEST(RendererSurface, ScaledLengthFollowsTheAffinePart) {
  struct Case {
    const char* what;
    void (*set)(cRendererSurface&);
    double want, inverse;
  };
  const Case cases[] = {
      {"identity", [](cRendererSurface&) {}, 1.0, 1.0},
      {"scale 2", [](cRendererSurface& s) { s.Scale(2, 2); }, 2.0, 0.5},
      {"rotate 30", [](cRendererSurface& s) { s.Rotate(30); }, 1.0, 1.0},
      {"base matrix 3", [](cRendererSurface& s) { s.SetMatrix(rAffineMatrix{3, 0, 0, 3, 7, 7}, true); }, 3.0, 1.0 / 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Canvas c(4, 4);
    k.set(c.surface);
    EXPECT_NEAR(c.surface.ScaledLength(1.0), k.want, 1e-6);
    EXPECT_NEAR(c.surface.InverseScaledLength(1.0), k.inverse, 1e-6);
  }
}

TEST(RendererSurface, AViewportMeetsAndCentres) {
  Canvas c(4, 4);
  c.surface.SetViewport(5, 0, 0, 100, 50, 0, 0, 200, 200);
  double x = 0, y = 0;
  c.surface.TransformPoint(x, y, false);
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, 50.0, 1e-9);
  x = 100, y = 50;
  c.surface.TransformPoint(x, y, false);
  EXPECT_NEAR(x, 200.0, 1e-9);
  EXPECT_NEAR(y, 150.0, 1e-9);
  EXPECT_NEAR(c.surface.ViewScaledLength(1.0), 2.0, 1e-6);
}

TEST(RendererSurface, TransformationSnapshotsMapAsTheSurface) {
  Canvas c(4, 4);
  c.surface.SetMatrix(rAffineMatrix{1, 0, 0, 1, 3, 4}, true);
  c.surface.Rotate(45);
  c.surface.Scale(2, 1);
  std::unique_ptr<cTransformations> t(c.surface.GetTransformations());
  double x = 3, y = -2, u = 3, v = -2;
  c.surface.TransformPoint(x, y, true);
  t->Transform(u, v, 1);
  EXPECT_DOUBLE_EQ(x, u);
  EXPECT_DOUBLE_EQ(y, v);
  c.surface.MatrixTransformPoint(u = 0, v = 0);
  EXPECT_EQ(u, 3.0);
  EXPECT_EQ(v, 4.0);
  c.surface.MatrixInverseTransformPoint(u, v);
  EXPECT_EQ(u, 0.0);
}

TEST(RendererSurface, DrawingFollowsAMatrixChangedBetweenDraws) {
  Canvas c(20, 10);
  c.surface.ClearARGB(0xFF000000);
  c.surface.Translate(2, 0);
  c.surface.Translate(8, 0);  // the same entry, changed after the pipeline was built
  c.FillRect(0, 0, 5, 5, kRed);
  EXPECT_EQ(pixel(*c.bmp, 1, 1)[0], 0);
  EXPECT_EQ(pixel(*c.bmp, 11, 1)[0], 255);
}

// ---- clipping ----

TEST(RendererSurface, TwoClipRectanglesShowTheFillOnlyInsideThem) {
  Canvas c(40, 20);
  c.Pattern();
  const std::vector<uint8_t> before = c.Bytes();
  c.surface.AddClipRect(0, 0, 10, 10);
  c.surface.AddClipRect(20, 0, 30, 10);
  c.FillRect(-5, -5, 45, 25, kRed);
  EXPECT_TRUE(c.surface.IsLayerPending());
  EXPECT_EQ(c.Bytes(), before);  // the drawing waits in the layer
  c.surface.ClipOff();
  c.Save("renderer_two_clip_rects.png");
  const std::vector<uint8_t> after = c.Bytes();
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const size_t i = size_t(y) * c.bmp->RowBytes() + size_t(x) * 4;
      if (y < 10 && (x < 10 || (x >= 20 && x < 30))) {
        // The merge under a full mask is the layer's value or one off it.
        EXPECT_GE(after[i], 254) << x << "," << y;
        EXPECT_LE(after[i + 1], 1) << x << "," << y;
        EXPECT_LE(after[i + 2], 1) << x << "," << y;
      } else {
        ASSERT_EQ(std::memcmp(&after[i], &before[i], 4), 0) << x << "," << y;
      }
    }
  }
}

TEST(RendererSurface, ResetClipWithoutFlushDiscardsTheClippedDrawing) {
  Canvas c(40, 20);
  c.Pattern();
  const std::vector<uint8_t> before = c.Bytes();
  c.surface.AddClipRect(0, 0, 10, 10);
  c.FillRect(0, 0, 40, 20, kRed);
  c.surface.ResetClip(false);
  EXPECT_EQ(c.Bytes(), before);
  EXPECT_EQ(c.surface.State().mClips.Count(), 0u);
  EXPECT_EQ(c.surface.State().mClipOn, 0);
  // Drawing now goes straight onto the target.
  c.FillRect(0, 0, 40, 20, kRed);
  EXPECT_EQ(pixel(*c.bmp, 39, 19)[0], 255);
}

// Rectangles are put into the mask without tracing when they lie on whole pixels; every rectangle must
// clip as the same rectangle given as a path does, which is always traced. Two draws wait in the layer,
// the second reaching rows and columns the first did not, and dropping them leaves the target as it was.
TEST(RendererSurface, RectangleClipsClipAsTheSameRectangleTraced) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    double scale;
  };
  for (const Case& k : {Case{"whole pixels", 3, 2, 17, 9, 1}, Case{"fractional", 3.25, 2.5, 16.75, 9.5, 1},
                        Case{"reversed", 17, 9, 3, 2, 1}, Case{"partly off", -4, -3, 12, 30, 1},
                        Case{"scaled to whole pixels", 1.5, 1, 8, 4.5, 2},
                        Case{"scaled to fractions", 1.3, 1, 8, 4.5, 2.5}}) {
    SCOPED_TRACE(k.name);
    auto draw = [&](bool as_path, bool keep) {
      Canvas c(40, 20);
      c.Pattern();
      c.surface.SetMatrix(rAffineMatrix{k.scale, 0, 0, k.scale, 0, 0}, true);
      if (as_path) {
        cPathGroup group;
        rPathGroupEntry* e = group.NewEntry();
        e->storage.move_to(k.x1, k.y1);
        e->storage.line_to(k.x2, k.y1);
        e->storage.line_to(k.x2, k.y2);
        e->storage.line_to(k.x1, k.y2);
        e->storage.close_polygon();
        c.surface.AddClipPathGroup(&group, 0, 0);
      } else {
        c.surface.AddClipRect(k.x1, k.y1, k.x2, k.y2);
      }
      c.surface.AddClipEllipse(30 / k.scale, 10 / k.scale, 6 / k.scale, 4.5 / k.scale);
      c.FillRect(4 / k.scale, 3 / k.scale, 10 / k.scale, 6 / k.scale, kRed);
      c.FillRect(-1, -1, 45, 25, ras::rgba8::construct_rgba(0, 90, 200, 140));
      c.surface.ResetClip(keep);
      return c.Bytes();
    };
    const std::vector<uint8_t> traced = draw(true, true);
    EXPECT_EQ(draw(false, true), traced);
    Canvas untouched(40, 20);
    untouched.Pattern();
    EXPECT_NE(traced, untouched.Bytes());
    EXPECT_EQ(draw(false, false), untouched.Bytes());
  }
}

TEST(RendererSurface, ClipOffKeepsTheShapesForTheNextClip) {
  Canvas c(40, 20);
  c.surface.ClearARGB(0xFF000000);
  c.surface.AddClipRect(0, 0, 10, 10);
  c.surface.ClipOff();
  EXPECT_EQ(c.surface.State().mClipOn, 0);
  c.surface.AddClipEllipse(30, 10, 5, 5);
  EXPECT_EQ(c.surface.State().mClips.Count(), 2u);
  c.FillRect(0, 0, 40, 20, kRed);
  c.surface.ClipOff();
  EXPECT_GE(pixel(*c.bmp, 5, 5)[0], 254);   // the old rectangle
  EXPECT_GE(pixel(*c.bmp, 30, 10)[0], 254);  // the ellipse's centre
  EXPECT_EQ(pixel(*c.bmp, 30, 2)[0], 0);    // above the ellipse
  EXPECT_EQ(pixel(*c.bmp, 15, 5)[0], 0);
}

// Clip shapes live in viewport coordinates: the stack does not move them, the base matrix does.
TEST(RendererSurface, ClipShapesMoveWithTheBaseMatrixNotTheStack) {
  Canvas c(40, 10);
  c.surface.ClearARGB(0xFF000000);
  c.surface.AddClipRect(0, 0, 10, 10);
  c.surface.Translate(20, 0);
  c.FillRect(-20, 0, 20, 10, kRed);  // covers 0..40 after the translation
  c.surface.ClipOff();
  EXPECT_GE(pixel(*c.bmp, 5, 5)[0], 254);
  EXPECT_EQ(pixel(*c.bmp, 25, 5)[0], 0);

  Canvas m(40, 10);
  m.surface.ClearARGB(0xFF000000);
  m.surface.SetMatrix(rAffineMatrix{1, 0, 0, 1, 20, 0}, true);
  m.surface.AddClipRect(0, 0, 10, 10);
  m.FillRect(-20, 0, 20, 10, kRed);
  m.surface.ClipOff();
  EXPECT_EQ(pixel(*m.bmp, 5, 5)[0], 0);
  EXPECT_GE(pixel(*m.bmp, 25, 5)[0], 254);
}

// The viewport maps clip shapes too, with the matrices in force when the mask is built.
TEST(RendererSurface, ClipShapesFollowTheViewport) {
  Canvas c(40, 10);
  c.surface.ClearARGB(0xFF000000);
  c.surface.AddClipRect(0, 0, 5, 5);
  c.surface.SetViewport(0, 0, 0, 20, 5, 0, 0, 40, 10);  // scale 2
  c.FillRect(0, 0, 20, 5, kRed);
  c.surface.ClipOff();
  EXPECT_GE(pixel(*c.bmp, 9, 9)[0], 254);
  EXPECT_EQ(pixel(*c.bmp, 10, 5)[0], 0);
}

// A clip edge through the middle of a pixel column gives a mask of about half, and the merge blends
// the drawing half into the target there.
TEST(RendererSurface, PartialMaskValuesBlend) {
  Canvas c(10, 4);
  c.surface.ClearARGB(0xFF000000);
  c.surface.AddClipRect(2.5, 0, 10, 4);
  c.FillRect(0, 0, 10, 4, kRed);
  c.surface.ClipOff();
  EXPECT_EQ(pixel(*c.bmp, 1, 1)[0], 0);
  EXPECT_NEAR(pixel(*c.bmp, 2, 1)[0], 128, 2);
  EXPECT_GE(pixel(*c.bmp, 3, 1)[0], 254);
}

TEST(RendererSurface, DetachMergesThePendingLayer) {
  Canvas c(20, 10, img::kind24BGR);
  c.surface.ClearARGB(0xFF000000);
  c.surface.AddClipRect(0, 0, 10, 10);
  c.FillRect(0, 0, 20, 10, kRed);
  c.surface.Detach();
  const img::rChannelOrder& o = *c.bmp->Order();
  EXPECT_GE(pixel(*c.bmp, 5, 5)[o.r], 254);
  EXPECT_EQ(pixel(*c.bmp, 15, 5)[o.r], 0);
}

// A mask rebuilt for smaller shapes, or for a target of another size in the same blocks, keeps nothing
// of the shapes before.
TEST(RendererSurface, ARebuiltMaskKeepsNothingOfTheOldShapes) {
  auto big = bitmap(20, 12, img::kind32RGBA);
  auto narrow = bitmap(15, 12, img::kind32RGBA);
  cSurfaceBitmap target;
  cRendererSurface r;
  cPath p;
  rect_path(p, -5, -5, 30, 20);
  struct Step {
    img::cBitmap* b;
    double clip;  // the clip square's side
  };
  for (const Step& step : {Step{big.get(), 20}, Step{narrow.get(), 15}, Step{big.get(), 3}}) {
    ASSERT_TRUE(target.Attach(step.b));
    ASSERT_TRUE(r.Attach(&target));
    r.ClearARGB(0xFF000000);
    r.AddClipRect(0, 0, step.clip, step.clip);
    r.SetCurrentPath(&p);
    r.RenderSolid(r.FillSource(), true, kRed, 0);
    r.ResetClip(true);
    r.AddClipRect(0, 0, 2, 2);  // a second, smaller build on the same target
    r.RenderSolid(r.FillSource(), true, ras::rgba8::construct_rgba(0, 255, 0, 255), 0);
    r.Detach();
    for (int32_t y = 0; y < step.b->Height(); ++y) {
      for (int32_t x = 0; x < step.b->Width(); ++x) {
        const uint8_t* q = pixel(*step.b, x, y);
        const bool in_first = x < step.clip && y < step.clip, in_second = x < 2 && y < 2;
        ASSERT_EQ(q[1] >= 254, in_second) << x << "," << y;
        ASSERT_EQ(q[0] >= 254, in_first && !in_second) << x << "," << y;
      }
    }
  }
}

// The mask and layer blocks are kept across attachments; a wider format on a target of the same size
// must still fit in them.
TEST(RendererSurface, KeptClipBlocksFitEveryFormat) {
  auto narrow = bitmap(20, 10, img::kind24BGR);
  auto wide = bitmap(20, 10, img::kind32BGRA);
  cSurfaceBitmap target;
  cRendererSurface r;
  for (img::cBitmap* b : {narrow.get(), wide.get(), narrow.get()}) {
    ASSERT_TRUE(target.Attach(b));
    ASSERT_TRUE(r.Attach(&target));
    r.ClearARGB(0xFF000000);
    r.AddClipRect(0, 0, 10, 10);
    cPath p;
    rect_path(p, 0, 0, 20, 10);
    r.SetCurrentPath(&p);
    r.RenderSolid(r.FillSource(), true, kRed, 0);
    r.Detach();
    const img::rChannelOrder& o = *b->Order();
    EXPECT_GE(pixel(*b, 9, 9)[o.r], 254);
    EXPECT_EQ(pixel(*b, 10, 0)[o.r], 0);
  }
}

}  // namespace
}  // namespace rnd
