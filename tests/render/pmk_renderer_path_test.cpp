/*
 * Tests for paths, path groups and the segment lists. A path works out its bounds, point count and
 * walks from its stored vertices. A group holds recorded copies of paths, and Combine and Merge
 * run them through the polygon clipper and return a new path that the caller owns. The helpers at
 * the top record paths as group entries and measure a result by area and number of contours, so
 * the checks do not depend on where the clipper starts an outline or which way round it goes.
 */
#include "render/pmk_renderer_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/pmk_error_codes.h"
#include "raster/ras_basics.h"
#include "raster/ras_conv_pclip.h"
#include "raster/ras_pixel_buffers.h"

namespace rnd {
namespace {

void square(cPath& p, double x1, double y1, double x2, double y2) {
  p.MoveTo(x1, y1);
  p.LineTo(x2, y1);
  p.LineTo(x2, y2);
  p.LineTo(x1, y2);
  p.ClosePolygon();
}

// Area of every closed contour of a path, added with sign (the clipper's outer contours and holes
// have opposite orientation).
double path_area(cPath& path) {
  ras::path_storage& s = *path.GetStorage();
  double area = 0, sx = 0, sy = 0, px = 0, py = 0, x, y;
  bool open = false;
  for (unsigned i = 0; i < s.total_vertices(); ++i) {
    // The call returns the vertex's command and writes its coordinates into x and y.
    const unsigned cmd = s.vertex_at(i, &x, &y);
    if (ras::is_move_to(cmd)) {
      // A contour that was never closed is completed here with the edge back to its start (sx,
      // sy).
      if (open) area += px * sy - sx * py;
      sx = px = x, sy = py = y, open = true;
    } else if (ras::is_vertex(cmd)) {
      // Each edge adds twice the signed area of the triangle it forms with the origin. For the
      // square from (0, 0) to (10, 10) the edges give 0, 100, 100 and 0, and half of 200 is 100.
      area += px * y - x * py;
      px = x, py = y;
    } else if (ras::is_end_poly(cmd) && open) {
      area += px * sy - sx * py;
      // Marks the closing edge as counted, so that the next move or the end of the loop does not
      // add it again.
      open = false;
    }
  }
  if (open) area += px * sy - sx * py;
  // The sign is dropped only after summing, so holes are taken off the outer contours whichever
  // orientation those have.
  return std::fabs(area / 2);
}

int count_moves(cPath& path) {
  ras::path_storage& s = *path.GetStorage();
  int n = 0;
  double x, y;
  // Each contour starts with one move-to, so the moves count the contours; the coordinates are not
  // used.
  for (unsigned i = 0; i < s.total_vertices(); ++i) n += ras::is_move_to(s.vertex_at(i, &x, &y)) ? 1 : 0;
  return n;
}

// Records a path into a new group entry as the drawing surface does.
rPathGroupEntry* record(cPathGroup& g, cPath& p, std::unique_ptr<cTransformations> snapshot = nullptr) {
  // The entry belongs to the group; the returned pointer lets a test change its fields after
  // recording.
  rPathGroupEntry* e = g.NewEntry();
  e->storage.copy_from(*p.GetStorage());
  e->draw_mode = dmFilled;
  e->transformations = std::move(snapshot);
  return e;
}

// Two 10 x 10 squares overlapping in a 5 x 5 corner, as entries 1 and 2.
void record_overlapping_squares(cPathGroup& g) {
  cPath a, b;
  square(a, 0, 0, 10, 10);
  square(b, 5, 5, 15, 15);
  // a and b end with this function, which is fine because record copies their vertices.
  record(g, a);
  record(g, b);
}

TEST(Path, QuadraticBoundsFollowTheFlattenedCurve) {
  cPath p;
  p.MoveTo(0, 0);
  // Half way along, the height is 2 × 0.5 × 0.5 × 100 = 50. The tolerance below allows for the
  // flattening into short lines.
  p.Curve3To(50, 100, 100, 0);
  const pmk::rRectD& b = p.GetBounds();
  EXPECT_NEAR(b.bottom, 50.0, 0.5);  // the curve's apex, not the control point at 100
  EXPECT_DOUBLE_EQ(b.top, 0);
  EXPECT_DOUBLE_EQ(b.left, 0);
  EXPECT_DOUBLE_EQ(b.right, 100);
}

TEST(Path, ChangesDropTheCachedBounds) {
  cPath p;
  // Reading the bounds between the changes fills the cache, so a change that failed to drop it
  // would show the old numbers.
  EXPECT_DOUBLE_EQ(p.GetBounds().right, 0);  // empty: all zeros
  square(p, 0, 0, 10, 10);
  EXPECT_DOUBLE_EQ(p.GetBounds().right, 10);
  // A lone move-to already counts towards the bounds.
  p.MoveTo(40, -5);
  EXPECT_DOUBLE_EQ(p.GetBounds().right, 40);
  EXPECT_DOUBLE_EQ(p.GetBounds().top, -5);
  rAffineMatrix m;
  affine_scale(m, 2, 2);
  p.Transform(m);
  EXPECT_DOUBLE_EQ(p.GetBounds().right, 80);
  p.Clear();
  EXPECT_DOUBLE_EQ(p.GetBounds().right, 0);
}

TEST(Path, AssignCopiesOnlyFromPaths) {
  cPath a, b;
  square(a, 0, 0, 4, 4);
  cDashSegments not_a_path;
  b.MoveTo(1, 1);
  // Neither this call nor the one with null may touch b: its single vertex must still be there.
  b.Assign(&not_a_path);
  b.Assign(nullptr);
  EXPECT_EQ(b.GetStorage()->total_vertices(), 1u);
  b.Assign(&a);
  EXPECT_EQ(b.GetStorage()->total_vertices(), a.GetStorage()->total_vertices());
  EXPECT_DOUBLE_EQ(b.GetBounds().right, 4);
}

TEST(Path, CountAndWalkSplitIntoUnitPieces) {
  cPath empty;
  EXPECT_EQ(empty.CountPoints(), 0u);
  double x, y;
  EXPECT_FALSE(empty.FirstPoint(x, y, nullptr));
  cPath p;
  p.MoveTo(0, 0);
  p.LineTo(10, 0);
  const uint32_t n = p.CountPoints();
  EXPECT_EQ(n, 11u);  // 0, 1, ..., 10
  rAffineMatrix m;
  affine_translate(m, 0, 5);
  uint32_t walked = 0;
  double last_x = -1;
  for (bool ok = p.FirstPoint(x, y, &m); ok; ok = p.NextPoint(x, y)) {
    EXPECT_DOUBLE_EQ(y, 5);
    // Strictly rising x shows that no point is delivered twice where two pieces meet.
    EXPECT_GT(x, last_x);
    last_x = x;
    ++walked;
  }
  EXPECT_EQ(walked, n);
  EXPECT_DOUBLE_EQ(last_x, 10);
  // The ended walk dropped its matrix: the next call starts a new walk from the first point.
  ASSERT_TRUE(p.NextPoint(x, y));
  EXPECT_DOUBLE_EQ(x, 0);
  // 0 instead of 5: the translation is no longer applied.
  EXPECT_DOUBLE_EQ(y, 0);
}

TEST(Path, ArcToTakesDegrees) {
  cPath p;
  p.MoveTo(0, 0);
  // The chord from (0, 0) to (20, 0) is as long as the diameter for radius 10, so the arc is
  // centred on (10, 0) and reaches 10 away from the chord. The check accepts either side.
  p.ArcTo(false, true, 10, 10, 450, 20, 0);  // a half circle; 450 degrees is the same as 90
  const pmk::rRectD& b = p.GetBounds();
  EXPECT_NEAR(b.right, 20, 1e-9);
  EXPECT_NEAR(std::fmax(std::fabs(b.top), std::fabs(b.bottom)), 10, 0.05);
}

TEST(PathGroup, BoundsUniteEntriesThroughTheirSnapshots) {
  cPathGroup g;
  pmk::rRectD b;
  cPath empty;
  record(g, empty);
  g.GetBounds(b);
  EXPECT_DOUBLE_EQ(b.left, 0);
  EXPECT_DOUBLE_EQ(b.right, 0);
  EXPECT_DOUBLE_EQ(b.bottom, 0);
  cPath a, c;
  square(a, 0, 0, 10, 10);
  square(c, 20, 5, 30, 8);
  record(g, a)->offset_x = 500;  // offsets are not applied
  auto snap = std::make_unique<cTransformations>();
  snap->GetStack()->Append(ras::trans_affine_scaling(2, 2));
  // Scaled by 2, this rectangle spans (40, 10) to (60, 16), which sets the right and bottom of the
  // union.
  record(g, c, std::move(snap));
  g.GetBounds(b);
  EXPECT_DOUBLE_EQ(b.left, 0);
  EXPECT_DOUBLE_EQ(b.top, 0);
  EXPECT_DOUBLE_EQ(b.right, 60);
  EXPECT_DOUBLE_EQ(b.bottom, 16);
}

TEST(PathGroup, CombineNamesEntriesFromOne) {
  cPathGroup g;
  record_overlapping_squares(g);
  struct Case {
    uint32_t ia, ib;
  };
  // Only entries 1 and 2 exist, so 0 and 3 are out of range in either position.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{3, 1}, Case{1, 3}}) {
    EXPECT_EQ(g.Combine(c.ia, c.ib, ras::pclip_op_or), nullptr) << c.ia << "," << c.ib;
  }
  struct Op {
    uint8_t op;
    double area;
  };
  // Two areas of 100 share 25: the union is 200 - 25 = 175, the exclusive part 175 - 25 = 150 and
  // each difference 100 - 25 = 75.
  for (const Op& o : {Op{ras::pclip_op_or, 175}, Op{ras::pclip_op_and, 25}, Op{ras::pclip_op_xor, 150},
                      Op{ras::pclip_op_a_minus_b, 75}, Op{ras::pclip_op_b_minus_a, 75}}) {
    std::unique_ptr<cPath> r(g.Combine(1, 2, o.op));
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(path_area(*r), o.area, 1e-9) << int(o.op);
    EXPECT_EQ(g.LastError(), 0);
  }
}

TEST(PathGroup, FailedCombineGivesNothingAndRecordsTheError) {
  cPathGroup g;
  record_overlapping_squares(g);
  // Once memory runs out inside the clipper, a partial outline must not come back as the result.
  for (long successes : {0L, 1L, 2L, 3L}) {
    // Lets this many allocations succeed before they fail. The -1 after the call switches that off
    // before the checks run.
    ras::ras_fail_allocations_after(successes);
    cPath* r = g.Combine(1, 2, ras::pclip_op_or);
    ras::ras_fail_allocations_after(-1);
    if (r == nullptr) {
      EXPECT_EQ(g.LastError(), pmk::errNEnoughMem) << successes;
    } else {
      EXPECT_NEAR(path_area(*r), 175, 1e-9) << successes;  // either nothing or the whole result
      delete r;
    }
  }
  ras::ras_fail_allocations_after(0);
  EXPECT_EQ(g.Combine(1, 2, ras::pclip_op_or), nullptr);
  ras::ras_fail_allocations_after(-1);
  EXPECT_EQ(g.LastError(), pmk::errNEnoughMem);
  // A failure leaves the entries usable, and a later success sets the error back to 0.
  std::unique_ptr<cPath> ok(g.Combine(1, 2, ras::pclip_op_or));
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(g.LastError(), 0);
}

TEST(PathGroup, MergeFoldsEntriesInOrder) {
  cPathGroup g;
  EXPECT_EQ(g.Merge(ras::pclip_op_or), nullptr);
  cPath a, b, c;
  square(a, 0, 0, 10, 10);
  square(b, 5, 5, 15, 15);
  square(c, 100, 100, 101, 101);
  record(g, a);
  record(g, b);
  std::unique_ptr<cPath> two(g.Merge(ras::pclip_op_or));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(count_moves(*two), 1);  // one outline
  EXPECT_NEAR(path_area(*two), 175, 1e-9);
  record(g, c);
  // Merging the same group again works because the entries stay as recorded. The third square
  // touches nothing, so it adds one outline and 1 to the area.
  std::unique_ptr<cPath> three(g.Merge(ras::pclip_op_or));
  EXPECT_EQ(count_moves(*three), 2);
  EXPECT_NEAR(path_area(*three), 176, 1e-9);
}

std::unique_ptr<cTransformations> rotation_about(double degrees, double cx, double cy) {
  auto t = std::make_unique<cTransformations>();
  // The steps apply in the order they are multiplied in: centre to origin, turn, and back. The
  // centre stays put, and the other points keep their distance from it.
  ras::trans_affine m = ras::trans_affine_translation(-cx, -cy);
  m.multiply(ras::trans_affine_rotation(degrees * M_PI / 180));
  m.multiply(ras::trans_affine_translation(cx, cy));
  t->GetStack()->Append(m);
  return t;
}

TEST(PathGroup, MergeOfARotatedSquare) {
  cPath s;
  square(s, 0, 0, 10, 10);
  // Alone, the entry is copied as recorded: the snapshot is not applied.
  cPathGroup one;
  record(one, s, rotation_about(45, 5, 5));
  std::unique_ptr<cPath> single(one.Merge(ras::pclip_op_or));
  ASSERT_NE(single, nullptr);
  EXPECT_DOUBLE_EQ(single->GetBounds().left, 0);
  EXPECT_DOUBLE_EQ(single->GetBounds().right, 10);
  EXPECT_NEAR(path_area(*single), 100, 1e-9);
  // With a second entry, the rotated copy takes part rotated: the square and itself turned by 45
  // degrees about its centre meet in a regular octagon, and their union is an eight-pointed star.
  cPathGroup g;
  record(g, s);
  record(g, s, rotation_about(45, 5, 5));
  std::unique_ptr<cPath> both(g.Merge(ras::pclip_op_and));
  ASSERT_NE(both, nullptr);
  const double octagon = 8 * 25 * (std::sqrt(2.0) - 1);  // side 10 (sqrt2 - 1), apothem 5
  EXPECT_NEAR(path_area(*both), octagon, 1e-6);
  std::unique_ptr<cPath> star(g.Merge(ras::pclip_op_or));
  // The union is both areas less the shared part: 200 - 82.84 = 117.16.
  EXPECT_NEAR(path_area(*star), 200 - octagon, 1e-6);
  // A turned corner lies half a diagonal, 7.07, from the centre at 5, so the star reaches out to
  // -2.07.
  EXPECT_NEAR(star->GetBounds().left, 5 - 5 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(star->GetBounds().top, 5 - 5 * std::sqrt(2.0), 1e-9);
}

TEST(SegmentLists, CopiesAreDeepAndOrdered) {
  cDashSegments d, d2;
  d.SetStart(2.5);
  d.AddDash(4, 1);
  d.AddDash(2, 3);
  // d2 is filled beforehand to show that CopyTo replaces the old contents: the count becomes 2,
  // not 3.
  d2.AddDash(9, 9);
  ASSERT_TRUE(d.CopyTo(d2));
  ASSERT_EQ(d2.Count(), 2u);
  EXPECT_DOUBLE_EQ(d2.GetStart(), 2.5);
  // Segments are numbered from one, so 2 is the last one added.
  EXPECT_DOUBLE_EQ(d2.Segment(2)->gap, 3);

  cCustomPath c, c2;
  c.Add(cpMoveTo, 1, 2);
  c.Add(cpCurve4, 1, 2, 3, 4, 5, 6);
  c.Add(cpClose);
  ASSERT_TRUE(c.CopyTo(c2));
  ASSERT_EQ(c2.Count(), 3u);
  EXPECT_EQ(c2.Entry(2)->kind, cpCurve4);
  EXPECT_DOUBLE_EQ(c2.Entry(2)->p[5], 6);

  cPath p;
  square(p, 0, 0, 3, 3);
  cClipSegments clips;
  clips.AddRect(0, 0, 5, 5);
  rClipSegment* s = clips.AddPath(p, 7, 8);
  ASSERT_NE(s, nullptr);
  p.Clear();  // the list keeps its own copy
  EXPECT_DOUBLE_EQ(s->object->GetBounds().right, 3);
  std::unique_ptr<pmk::cArray> copy(clips.Clone());
  ASSERT_NE(copy, nullptr);
  // Clone returns the base type. The cast holds because clips is a cClipSegments, and copy keeps
  // the ownership.
  auto* cs = static_cast<cClipSegments*>(copy.get());
  ASSERT_NE(cs->Segment(2)->object, nullptr);
  // The clone has a path object of its own, so changing one list's path cannot alter the other's.
  EXPECT_NE(cs->Segment(2)->object, s->object);
  EXPECT_DOUBLE_EQ(cs->Segment(2)->v[0], 7);
}

}  // namespace
}  // namespace rnd
