/*
 * Exercises the affine_* functions on rAffineMatrix and the entry stack of cTransformations. The
 * affine_* calls append to the matrix, so each one acts on the result of those before it, and the
 * tests compare the six entries or a mapped point with hand-computed values. The stack tests
 * append affine and perspective entries, set the separate matrix, and then map points forward and
 * back or read a vertex source through the chain.
 */
#include "render/pmk_renderer_transformations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rnd {
namespace {

void expect_matrix(const rAffineMatrix& m, const rAffineMatrix& want, double tol = 1e-12) {
  EXPECT_NEAR(m.sx, want.sx, tol);
  EXPECT_NEAR(m.shy, want.shy, tol);
  EXPECT_NEAR(m.shx, want.shx, tol);
  EXPECT_NEAR(m.sy, want.sy, tol);
  EXPECT_NEAR(m.tx, want.tx, tol);
  EXPECT_NEAR(m.ty, want.ty, tol);
}

TEST(AffineMatrix, RotationAnglesAreNormalisedFirst) {
  struct Case {
    double degrees, same_as;
  };
  // 450 - 360 = 90 and -90 + 360 = 270. The translation put in first makes the rotation move tx
  // and ty too, so the comparison covers more than the 2 x 2 part.
  for (const Case& c : {Case{450, 90}, Case{-90, 270}, Case{720, 360}}) {
    rAffineMatrix a, b;
    affine_translate(a, 3, 4);
    affine_translate(b, 3, 4);
    affine_rotate(a, c.degrees);
    affine_rotate(b, c.same_as);
    expect_matrix(a, b);
  }
  // A quarter turn maps +x onto +y (clockwise on the screen) and carries the translation with it.
  rAffineMatrix m;
  affine_translate(m, 10, 0);
  affine_rotate(m, 90);
  // The translation (10, 0) is itself turned to (0, 10), which gives tx = 0 and ty = 10.
  expect_matrix(m, {0, 1, -1, 0, 0, 10});
}

TEST(AffineMatrix, ScaleSkewMultiplyAndTransform) {
  rAffineMatrix m;
  affine_translate(m, 1, 2);
  affine_scale(m, 2, 3);
  // Scaling after translating multiplies the translation as well: tx = 1 * 2 and ty = 2 * 3.
  expect_matrix(m, {2, 0, 0, 3, 2, 6});
  rAffineMatrix s;
  affine_skew(s, std::atan(0.5), 0);  // x += 0.5 y
  double x = 0, y = 2;
  affine_transform(s, x, y);
  EXPECT_NEAR(x, 1.0, 1e-12);
  EXPECT_NEAR(y, 2.0, 1e-12);
  // m followed by s: (0, 0) -> m -> (2, 6) -> s -> (5, 6).
  affine_multiply(m, s);
  x = 0, y = 0;
  affine_transform(m, x, y);
  EXPECT_NEAR(x, 5.0, 1e-12);
  EXPECT_NEAR(y, 6.0, 1e-12);
  affine_identity(m);
  expect_matrix(m, {1, 0, 0, 1, 0, 0});
}

TEST(AffineMatrix, ViewportModes) {
  // World 100 x 50 into a 200 x 200 device: meeting scales by 2 and leaves 100 pixels of height.
  struct Case {
    int mode;
    rAffineMatrix want;
  };
  // The axis ratios are 200 / 100 = 2 and 200 / 50 = 4. Meeting takes the smaller for both axes,
  // stretching keeps one for each.
  const Case cases[] = {
      {5, {2, 0, 0, 2, 0, 50}},   // centred: the spare 100 split above and below
      {1, {2, 0, 0, 2, 0, 0}},    // top
      {8, {2, 0, 0, 2, 0, 100}},  // bottom (alignY 1), x centred but there is no spare width
      {0, {2, 0, 0, 4, 0, 0}},    // stretch
      {12, {2, 0, 0, 4, 0, 0}},   // unknown modes stretch
      {-1, {2, 0, 0, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    rAffineMatrix m;
    affine_viewport(m, c.mode, 0, 0, 100, 50, 0, 0, 200, 200);
    // expect_matrix reports failures at its own lines, so the trace is what tells the modes apart.
    SCOPED_TRACE(c.mode);
    expect_matrix(m, c.want);
  }
}

TEST(Transformations, InverseUndoesAffinePerspectiveAndMatrix) {
  cTransformations t;
  ras::trans_affine rot = ras::trans_affine_rotation(0.3);
  rot.translate(5, -2);
  t.GetStack()->Append(rot);
  // Corners as x, y pairs.
  const double quad[8] = {0, 0, 120, 10, 110, 90, -5, 100};
  t.GetStack()->Append(ras::trans_perspective(0, 0, 100, 100, quad));
  *t.GetMatrix() = ras::trans_affine(2, 0, 0.5, 1.5, 7, 9);
  double x = 31.5, y = 12.25;
  t.Transform(x, y, 1);
  // A Transform that did nothing would also pass the round trip below, so the point has to have
  // moved.
  EXPECT_FALSE(std::fabs(x - 31.5) < 1e-6 && std::fabs(y - 12.25) < 1e-6);
  t.InverseTransform(x, y, 1);
  EXPECT_NEAR(x, 31.5, 1e-9);
  EXPECT_NEAR(y, 12.25, 1e-9);
}

TEST(Transformations, PerspectiveEntriesAreSkippedWithoutAll) {
  cTransformations t;
  const double quad[8] = {0, 0, 300, 0, 200, 200, 0, 100};
  t.GetStack()->Append(ras::trans_perspective(0, 0, 100, 100, quad));
  t.GetStack()->Append(ras::trans_affine_translation(10, 20));
  double x = 50, y = 50;
  t.Transform(x, y, 0);
  // Only the translation counts with 0 as the last argument: 50 + 10 = 60 and 50 + 20 = 70.
  EXPECT_DOUBLE_EQ(x, 60);
  EXPECT_DOUBLE_EQ(y, 70);
  t.InverseTransform(x, y, 0);
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(y, 50);
}

// A two-point source for ApplyToSource.
struct Segment {
  int i = 0;
  void rewind(unsigned) { i = 0; }
  // Answers stop on each call after the second point, until rewind sets i back to 0.
  unsigned vertex(double* x, double* y) {
    if (i == 0) {
      *x = 1, *y = 2, ++i;
      return ras::path_cmd_move_to;
    }
    if (i == 1) {
      *x = 3, *y = 4, ++i;
      return ras::path_cmd_line_to;
    }
    return ras::path_cmd_stop;
  }
};

TEST(Transformations, ApplyToSourceChainsEntriesButNotTheMatrix) {
  cTransformations t;
  EXPECT_EQ(t.ApplyToSource(nullptr), nullptr);
  Segment seg;
  tVertexSourceRef<Segment> ref(seg);
  EXPECT_EQ(t.ApplyToSource(&ref), &ref);  // empty stack: the source itself
  t.GetStack()->Append(ras::trans_affine_translation(10, 0));
  t.GetStack()->Append(ras::trans_affine_scaling(2, 2));
  *t.GetMatrix() = ras::trans_affine_translation(1000, 1000);
  tVertexSource* out = t.ApplyToSource(&ref);
  out->rewind(0);
  double x, y;
  EXPECT_EQ(out->vertex(&x, &y), unsigned(ras::path_cmd_move_to));
  EXPECT_DOUBLE_EQ(x, 22);  // translated first, then scaled: list order
  EXPECT_DOUBLE_EQ(y, 4);
  EXPECT_EQ(out->vertex(&x, &y), unsigned(ras::path_cmd_line_to));
  // (3 + 10) * 2 = 26. Had the matrix been applied, its 1000 would show here.
  EXPECT_DOUBLE_EQ(x, 26);
  EXPECT_DOUBLE_EQ(y, 8);
  EXPECT_EQ(out->vertex(&x, &y), unsigned(ras::path_cmd_stop));
}

}  // namespace
}  // namespace rnd
