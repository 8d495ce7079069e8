#include "raster/ras_stroke_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/ras_array.h"

namespace ras {
namespace {

struct point_list {
    std::vector<point_d> pts;
    void add(const point_d& p) { pts.push_back(p); }
    void remove_all() { pts.clear(); }
};

void expect_points(const std::vector<point_d>& got, const std::vector<point_d>& expected, double eps,
                   const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, eps) << what << " point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, eps) << what << " point " << i;
    }
}

// The segment (0, 0) → (10, 0), half width 1: caps at (0, 0).
TEST(RasStrokeCap, ButtAndSquareCaps)
{
    vertex_dist p0(0, 0), p1(10, 0);
    point_list out;
    out.add({99, 99});  // emptied first
    stroke_calc_cap(out, p0, p1, 10, butt_cap, 1.0, 1.0);
    expect_points(out.pts, {{0, 1}, {0, -1}}, 0, "butt");
    stroke_calc_cap(out, p0, p1, 10, square_cap, 1.0, 1.0);
    expect_points(out.pts, {{-1, 1}, {-1, -1}}, 0, "square");
}

// A round cap is a half circle around the end, from (0, 1) over (−1, 0) to (0, −1).
TEST(RasStrokeCap, RoundCapIsAHalfCircle)
{
    vertex_dist p0(0, 0), p1(10, 0);
    point_list out;
    stroke_calc_cap(out, p0, p1, 10, round_cap, 5.0, 1.0);
    ASSERT_GT(out.pts.size(), 4u);
    EXPECT_NEAR(out.pts.front().x, 0, 1e-12);
    EXPECT_NEAR(out.pts.front().y, 5, 1e-12);
    EXPECT_NEAR(out.pts.back().x, 0, 1e-12);
    EXPECT_NEAR(out.pts.back().y, -5, 1e-12);
    for (const point_d& p : out.pts) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-12);
        EXPECT_LE(p.x, 1e-12);
    }
    // Steps as for an arc of radius 5: the half turn takes ⌈π / da⌉-ish points.
    double da = arc_step(5, 1);
    EXPECT_NEAR(double(out.pts.size()), pi / da + 1, 1.5);
}

// approximation_scale 0 stands for 1e-5: no division by zero, the coarsest arcs.
TEST(RasStrokeCap, ScaleZeroGivesCoarsestRoundCapAndJoin)
{
    vertex_dist p0(0, 0), p1(10, 0), p2(10, 10);
    point_list out;
    stroke_calc_cap(out, p0, p1, 10, round_cap, 1.0, 0.0);
    expect_points(out.pts, {{0, 1}, {0, -1}}, 1e-12, "cap");
    stroke_calc_join(out, p0, p1, p2, 10, 10, 1.0, round_join, inner_miter, 4.0, 1.01, 0.0);
    expect_points(out.pts, {{10, -1}, {11, 0}}, 1e-12, "join");
}

// The polyline (0, 0) → (10, 0) → (10, 10), half width 1: the outer side of the turn is y < 0.
TEST(RasStrokeJoin, EveryJoinAtARightAngle)
{
    vertex_dist p0(0, 0), p1(10, 0), p2(10, 10);
    struct Case {
        unsigned join;
        std::vector<point_d> expected;  // empty: round, checked below
    } cases[] = {
        {miter_join, {{11, -1}}},
        {miter_join_revert, {{11, -1}}},
        {miter_join_round, {{11, -1}}},
        {bevel_join, {{10, -1}, {11, 0}}},
        {7, {{10, -1}, {11, 0}}},  // an unknown join is a bevel
    };
    point_list out;
    for (const Case& c : cases) {
        stroke_calc_join(out, p0, p1, p2, 10, 10, 1.0, c.join, inner_miter, 4.0, 1.01, 1.0);
        expect_points(out.pts, c.expected, 1e-12, "join");
    }

    // Round: from (10, −1) to (11, 0) on the unit circle around (10, 0), one step of
    // 2·acos(1 / 1.125) between.
    stroke_calc_join(out, p0, p1, p2, 10, 10, 1.0, round_join, inner_miter, 4.0, 1.01, 1.0);
    double a = -pi / 2 + arc_step(1, 1);
    expect_points(out.pts, {{10, -1}, {10 + std::cos(a), std::sin(a)}, {11, 0}}, 1e-12, "round");
}

// Seen the other way round the same turn is inner: the inner miter point (9, 1) lies √2 from the
// vertex, beyond 1.01 × half width, so every inner join reverts to the two offset points (jag and
// round try the miter first, as the segments are long enough).
TEST(RasStrokeJoin, InnerJoins)
{
    vertex_dist p0(10, 10), p1(10, 0), p2(0, 0);
    struct Case {
        unsigned inner;
        std::vector<point_d> expected;
    } cases[] = {
        {inner_bevel, {{9, 0}, {10, 1}}},
        {inner_miter, {{9, 0}, {10, 1}}},
        {inner_jag, {{9, 0}, {10, 1}}},
        {inner_round, {{9, 0}, {10, 1}}},
    };
    point_list out;
    for (const Case& c : cases) {
        stroke_calc_join(out, p0, p1, p2, 10, 10, 1.0, miter_join, c.inner, 4.0, 1.01, 1.0);
        expect_points(out.pts, c.expected, 1e-12, "inner");
    }
}

// Short segments: the inner offset reaches past their ends, so jag and round fold back through
// the vertex instead of mitring.
TEST(RasStrokeJoin, InnerJagAndRoundFoldBackOnShortSegments)
{
    vertex_dist p0(10, 1), p1(10, 0), p2(9, 0);  // legs of length 1, half width 1
    point_list out;
    stroke_calc_join(out, p0, p1, p2, 1, 1, 1.0, miter_join, inner_jag, 4.0, 1.01, 1.0);
    expect_points(out.pts, {{9, 0}, {10, 0}, {10, 1}}, 1e-12, "jag");

    stroke_calc_join(out, p0, p1, p2, 1, 1, 1.0, miter_join, inner_round, 4.0, 1.01, 1.0);
    ASSERT_GE(out.pts.size(), 6u);
    EXPECT_NEAR(out.pts[0].x, 9, 1e-12);
    EXPECT_NEAR(out.pts[1].x, 10, 1e-12);
    EXPECT_NEAR(out.pts[1].y, 0, 1e-12);
    EXPECT_NEAR(out.pts[out.pts.size() - 2].x, 10, 1e-12);
    EXPECT_NEAR(out.pts.back().y, 1, 1e-12);
    for (std::size_t i = 2; i + 2 < out.pts.size(); ++i) {
        EXPECT_NEAR(std::hypot(out.pts[i].x - 10, out.pts[i].y), 1, 1e-12);
    }
}

// A 135° turn at (10, 0) towards (0, 10): the miter point (1 + √2 + 10, −1) lies 1 / sin 22.5° ≈
// 2.61 half widths out. Within a limit of 4 it stays; with 2 each join falls back its own way.
TEST(RasStrokeJoin, MiterLimitOnASharpTurn)
{
    vertex_dist p0(0, 0), p1(10, 0), p2(0, 10);
    const double len2 = std::sqrt(200.0);
    const double h = std::sqrt(0.5);
    point_list out;

    stroke_calc_join(out, p0, p1, p2, 10, len2, 1.0, miter_join, inner_miter, 4.0, 1.01, 1.0);
    expect_points(out.pts, {{11 + std::sqrt(2.0), -1}}, 1e-12, "within the limit");

    // Cut at 2 half widths along each segment's direction.
    stroke_calc_join(out, p0, p1, p2, 10, len2, 1.0, miter_join, inner_miter, 2.0, 1.01, 1.0);
    expect_points(out.pts, {{12, -1}, {10 + h + 2 * h, h - 2 * h}}, 1e-12, "miter");

    stroke_calc_join(out, p0, p1, p2, 10, len2, 1.0, miter_join_revert, inner_miter, 2.0, 1.01, 1.0);
    expect_points(out.pts, {{10, -1}, {10 + h, h}}, 1e-12, "revert");

    stroke_calc_join(out, p0, p1, p2, 10, len2, 1.0, miter_join_round, inner_miter, 2.0, 1.01, 1.0);
    ASSERT_GT(out.pts.size(), 2u);
    EXPECT_NEAR(out.pts.front().y, -1, 1e-12);
    EXPECT_NEAR(out.pts.back().x, 10 + h, 1e-12);
    for (const point_d& p : out.pts) EXPECT_NEAR(std::hypot(p.x - 10, p.y), 1, 1e-12);
}

// Going straight on, the offset lines are parallel: the offset point is the whole join.
TEST(RasStrokeJoin, StraightContinuationIsOnePoint)
{
    vertex_dist p0(0, 0), p1(10, 0), p2(20, 0);
    point_list out;
    for (unsigned join : {miter_join, miter_join_revert, miter_join_round}) {
        stroke_calc_join(out, p0, p1, p2, 10, 10, 1.0, join, inner_miter, 4.0, 1.01, 1.0);
        expect_points(out.pts, {{10, -1}}, 0, "straight");
    }
}

// The arc between two offsets, computed with both angles for every turn (the rule the fast path
// for small turns must agree with).
std::vector<point_d> arc_by_angles(double dx1, double dy1, double dx2, double dy2, double w, double scale)
{
    std::vector<point_d> out{{dx1, dy1}};
    double a1 = std::atan2(dy1, dx1), a2 = std::atan2(dy2, dx2), da = a1 - a2;
    bool ccw = da > 0.0 && da < pi;
    da = arc_step(w, scale);
    if (!ccw) {
        if (a1 > a2) a2 += 2 * pi;
        a2 -= da / 4;
        for (a1 += da; a1 < a2; a1 += da) out.push_back({w * std::cos(a1), w * std::sin(a1)});
    } else {
        if (a1 < a2) a2 -= 2 * pi;
        a2 += da / 4;
        for (a1 -= da; a1 > a2; a1 -= da) out.push_back({w * std::cos(a1), w * std::sin(a1)});
    }
    out.push_back({dx2, dy2});
    return out;
}

TEST(RasStrokeArc, AgreesWithTheAngleRuleForEveryTurn)
{
    const double w = 1.5;
    const double step = arc_step(w, 1.0);
    point_list out;
    for (double start = -3.0; start < 3.2; start += 0.37) {
        for (double turn : {0.0, 1e-9, -1e-9, 0.3 * step, -0.3 * step, 1.19 * step, -1.19 * step, 1.26 * step,
                            -1.26 * step, 2.5 * step, 1.0, -1.0, 3.0, -3.0}) {
            double dx1 = w * std::cos(start), dy1 = w * std::sin(start);
            double dx2 = w * std::cos(start + turn), dy2 = w * std::sin(start + turn);
            out.remove_all();
            stroke_calc_arc(out, 0, 0, dx1, dy1, dx2, dy2, w, 1.0);
            const bool crosses_cut = start + turn < -pi || start + turn > pi;
            if (crosses_cut && turn < 0 && turn >= -0.3 * step) {
                // The angle rule walks a tiny turn the long way round (see below): two points.
                EXPECT_EQ(out.pts.size(), 2u);
                continue;
            }
            expect_points(out.pts, arc_by_angles(dx1, dy1, dx2, dy2, w, 1.0), 1e-12, "arc");
        }
    }
}

// A straight join heading along −y puts both offsets at ±π: the tiny turn between them must not
// be walked the long way round.
TEST(RasStrokeArc, NoTurnAcrossTheAngleCutIsTwoPoints)
{
    point_list out;
    stroke_calc_arc(out, 5, 5, -1, -0.0, -1, 0.0, 1, 1.0);
    expect_points(out.pts, {{4, 5}, {4, 5}}, 0, "straight");
    stroke_calc_arc(out, 5, 5, -1, -1e-17, -1, 1e-17, 1, 1.0);
    EXPECT_EQ(out.pts.size(), 4u);  // the two points of this call appended to the two above
}

// A huge half width would make the arc step round to zero: the floor keeps it finite.
TEST(RasStrokeJoin, HugeWidthArcEnds)
{
    point_list out;
    stroke_calc_arc(out, 0, 0, 0, -1e20, 1e20, 0, 1e20, 1.0);
    EXPECT_LE(out.pts.size(), 65536u / 4 + 3);
    EXPECT_GT(out.pts.size(), 2u);
}

// ---------------------------------------------------------------------------------------------

using sequence = vertex_sequence<vertex_dist, 6>;

void fill(sequence& vs, std::initializer_list<point_d> pts)
{
    vs.remove_all();
    for (const point_d& p : pts) vs.add(vertex_dist(p.x, p.y));
    vs.close(false);
}

TEST(RasShortenPath, CutsFromTheEnd)
{
    struct Case {
        std::initializer_list<point_d> path;
        double s;
        std::vector<point_d> expected;
    } cases[] = {
        {{{0, 0}, {10, 0}}, 0.0, {{0, 0}, {10, 0}}},
        {{{0, 0}, {10, 0}}, -3.0, {{0, 0}, {10, 0}}},
        {{{0, 0}, {10, 0}}, 5.0, {{0, 0}, {5, 0}}},
        {{{0, 0}, {10, 0}, {10, 4}}, 6.0, {{0, 0}, {8, 0}}},  // the last segment goes, then 2 more
        {{{0, 0}, {10, 0}, {10, 4}}, 4.0, {{0, 0}, {10, 0}}},
        {{{0, 0}, {10, 0}, {10, 4}}, 14.0, {}},  // all of it
        {{{0, 0}, {10, 0}, {10, 4}}, 20.0, {}},  // more than all of it: nothing, not a stub
    };
    sequence vs;
    for (const Case& c : cases) {
        fill(vs, c.path);
        shorten_path(vs, c.s);
        std::vector<point_d> got;
        for (unsigned i = 0; i < vs.size(); ++i) got.push_back({vs[i].x, vs[i].y});
        expect_points(got, c.expected, 1e-12, "shorten");
    }
}

} // namespace
} // namespace ras
