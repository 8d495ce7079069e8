#include "raster/ras_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Points of the Bézier at t, for checking that approximators stay on the curve.
point_d quad_at(const double* p, double t)
{
    double u = 1 - t;
    return {u * u * p[0] + 2 * u * t * p[2] + t * t * p[4], u * u * p[1] + 2 * u * t * p[3] + t * t * p[5]};
}
point_d cubic_at(const double* p, double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0] + b * p[2] + c * p[4] + d * p[6], a * p[1] + b * p[3] + c * p[5] + d * p[7]};
}

// Step count = trunc(control polygon length × 0.25 × scale), at least 4; the curve yields one
// vertex more, at evenly spaced parameters.
TEST(RasCurveIncremental, StepCountFollowsControlPolygonLengthAndScale)
{
    struct Case {
        double p[6];
        double scale;
        int steps;
    } cases[] = {
        {{0, 0, 20, 0, 20, 20}, 1.0, 10},      // length 40
        {{0, 0, 5, 0, 5, 5}, 1.0, 4},          // length 10: the minimum
        {{0, 0, 500, 0, 500, 500}, 0.0, 4},    // scale 0: always the minimum
        {{0, 0, 20, 0, 20, 20}, 2.0, 20},
        {{0, 0, 19.9, 0, 19.9, 19.9}, 1.0, 9}, // 39.8 × 0.25 = 9.95, truncated
    };
    for (const Case& c : cases) {
        curve3_inc q;
        q.approximation_scale(c.scale);
        q.init3(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
        EXPECT_EQ(q.num_steps(), c.steps);
        std::vector<vtx> v = read(q);
        ASSERT_EQ(v.size(), static_cast<std::size_t>(c.steps + 1));
        EXPECT_EQ(v.front(), (vtx{path_cmd_move_to, c.p[0], c.p[1]}));
        EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, c.p[4], c.p[5]}));
        for (int i = 1; i < c.steps; ++i) {
            point_d e = quad_at(c.p, double(i) / c.steps);
            EXPECT_EQ(v[i].cmd, path_cmd_line_to);
            EXPECT_NEAR(v[i].x, e.x, 1e-9);
            EXPECT_NEAR(v[i].y, e.y, 1e-9);
        }
    }
}

TEST(RasCurveIncremental, CubicStepsAndPointsOnCurve)
{
    const double p[8] = {0, 0, 10, 0, 10, 10, 20, 10};  // length 30 → 7 steps
    curve4_inc c(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    EXPECT_EQ(c.num_steps(), 7);
    std::vector<vtx> v = read(c);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v.front(), (vtx{path_cmd_move_to, 0, 0}));
    EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, 20, 10}));
    for (int i = 1; i < 7; ++i) {
        point_d e = cubic_at(p, i / 7.0);
        EXPECT_NEAR(v[i].x, e.x, 1e-9);
        EXPECT_NEAR(v[i].y, e.y, 1e-9);
    }
    // Rewinding replays the same vertices; reset forgets the curve.
    EXPECT_EQ(read(c), v);
    c.reset();
    EXPECT_TRUE(read(c).empty());
}

TEST(RasCurveSubdivision, CollinearEvenQuadraticGivesStartMidpointEnd)
{
    curve3_div q(0, 0, 50, 0, 100, 0);
    std::vector<vtx> v = read(q);
    std::vector<vtx> expected = {{path_cmd_move_to, 0, 0}, {path_cmd_line_to, 50, 0}, {path_cmd_line_to, 100, 0}};
    EXPECT_EQ(v, expected);
}

// Control points on the end points: every subdivision stays collinear (case 0), and the pieces
// are split until their Manhattan measure is at most 4 at scale 1.
TEST(RasCurveSubdivision, StraightCubicIsSplitByManhattanMeasure)
{
    curve4_div c(0, 0, 0, 0, 100, 0, 100, 0);
    std::vector<vtx> v = read(c);
    ASSERT_GT(v.size(), 3u);
    EXPECT_EQ(v.front(), (vtx{path_cmd_move_to, 0, 0}));
    EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, 100, 0}));
    for (std::size_t i = 1; i < v.size(); ++i) {
        EXPECT_EQ(v[i].y, 0.0);
        EXPECT_GT(v[i].x, v[i - 1].x);
    }
}

// Every emitted point lies on (or within the tolerance of) the curve, and a finer scale gives
// more points.
TEST(RasCurveSubdivision, PointsFollowTheCurveAndScaleRefines)
{
    const double p[8] = {10, 10, 200, -50, -100, 300, 250, 250};
    curve4_div c;
    c.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    std::vector<vtx> coarse = read(c);
    c.approximation_scale(4.0);
    c.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    std::vector<vtx> fine = read(c);
    EXPECT_GT(fine.size(), coarse.size());

    // Distance from each chord's midpoint to the curve: sample densely and take the nearest.
    for (const auto* run : {&coarse, &fine}) {
        double tol = (run == &coarse) ? 0.5 : 0.125;
        for (std::size_t i = 1; i < run->size(); ++i) {
            double mx = ((*run)[i].x + (*run)[i - 1].x) / 2, my = ((*run)[i].y + (*run)[i - 1].y) / 2;
            double best = 1e9;
            for (int k = 0; k <= 20000; ++k) {
                point_d q = cubic_at(p, k / 20000.0);
                best = std::min(best, std::hypot(q.x - mx, q.y - my));
            }
            EXPECT_LT(best, tol) << "chord " << i;
        }
    }
}

TEST(RasCurveSubdivision, ScaleZeroMeansCoarsest)
{
    curve3_div q;
    q.approximation_scale(0.0);
    EXPECT_EQ(q.get_approximation_scale(), 1e-5);
    // Tolerances 2.5e9 (squared distance) and 400,000 (Manhattan): a quarter-circle-like curve
    // of 100 units is one midpoint.
    q.init3(0, 0, 100, 0, 100, 100);
    EXPECT_EQ(read(q).size(), 3u);

    curve4_div c;
    c.approximation_scale(0.0);
    c.init4(0, 0, 0, 0, 100000, 0, 100000, 0);  // Manhattan measure 200,000 ≤ 400,000
    EXPECT_EQ(read(c).size(), 3u);
}

TEST(RasCurveSubdivision, CuspLimitIsStoredAsItsComplement)
{
    curve4_div c;
    EXPECT_EQ(c.get_cusp_limit(), 0.0);
    c.cusp_limit(0.0);
    EXPECT_EQ(c.get_cusp_limit(), 0.0);
    c.cusp_limit(0.25);
    EXPECT_NEAR(c.get_cusp_limit(), 0.25, 1e-15);
    curve4 f;
    f.cusp_limit(0.5);
    EXPECT_NEAR(f.get_cusp_limit(), 0.5, 1e-15);
}

// With an angle tolerance the curve is refined at sharp bends even where the distance test
// alone would stop.
TEST(RasCurveSubdivision, AngleToleranceAddsPointsAtBends)
{
    const double p[8] = {0, 0, 100, 0, 100, 1, 0, 1};  // a tight U-turn
    curve4_div c;
    c.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    std::size_t plain = read(c).size();
    c.angle_tolerance(0.05);
    c.init4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    EXPECT_GT(read(c).size(), plain);
}

// NaN fails every flatness test: it must not reach the subdivision at all.
TEST(RasCurveSubdivision, NonFiniteCurveIsItsChord)
{
    struct Case {
        double p[8];
    } cases[] = {
        {{0, 0, nan, 0, 10, 10, 20, 0}},
        {{0, 0, 5, inf, 10, 10, 20, 0}},
        {{0, 0, 5, 5, 10, -inf, 20, 0}},
        {{0, 0, 1e308, 1e308, 1e308, 1e308, 20, 0}},  // the coordinates' sum overflows
    };
    for (const Case& c : cases) {
        curve4_div d(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]);
        EXPECT_EQ(d.num_points(), 2u);
    }
    struct Case3 {
        double p[6];
    } cases3[] = {
        {{0, 0, nan, 0, 10, 10}},
        {{0, 0, 5, 5, inf, 10}},
        {{-1e308, 0, 1e308, 1e308, 20, 0}},
    };
    for (const Case3& c : cases3) {
        curve3_div q(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
        EXPECT_EQ(q.num_points(), 2u);
    }
}

// Finite coordinates far beyond any picture would subdivide to the depth limit (2^33 pieces);
// the point budget ends it.
TEST(RasCurveSubdivision, HugeCurveStopsAtPointBudget)
{
    curve3_div q(0, 0, 1e30, 1e30, 2e30, 0);
    EXPECT_LE(q.num_points(), curve_max_points + 1);
    EXPECT_GT(q.num_points(), 3u);
    std::vector<vtx> v = read(q);
    EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, 2e30, 0}));
}

// A tolerance that no piece can meet adds no points, so the point budget never stops it: the call
// budget does (a NaN angle tolerance used to recurse to the depth limit, 2^33 calls).
TEST(RasCurveSubdivision, UnmeetableToleranceStopsAtCallBudget)
{
    curve4_div c;
    c.angle_tolerance(nan);
    c.init4(0, 0, 100, 0, 100, 100, 0, 100);
    EXPECT_GE(c.num_points(), 2u);
    EXPECT_LE(c.num_points(), curve_max_calls);
    std::vector<vtx> v = read(c);
    EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, 0, 100}));
}

TEST(RasCurveFacade, ForwardsToTheChosenMethod)
{
    curve3 f;
    EXPECT_EQ(f.get_approximation_method(), curve_div);
    f.init3(0, 0, 50, 0, 100, 0);
    EXPECT_EQ(read(f).size(), 3u);

    f.approximation_method(curve_inc);
    f.init3(0, 0, 50, 0, 100, 0);  // length 100 → 25 steps
    EXPECT_EQ(read(f).size(), 26u);

    f.approximation_scale(2.0);
    EXPECT_EQ(f.get_approximation_scale(), 2.0);
    f.angle_tolerance(0.3);
    EXPECT_EQ(f.get_angle_tolerance(), 0.3);

    curve4 g;
    g.approximation_method(curve_inc);
    g.init4(0, 0, 10, 0, 10, 10, 20, 10);
    EXPECT_EQ(read(g).size(), 8u);
}

} // namespace
} // namespace ras
