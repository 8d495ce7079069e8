#include "raster/ras_arc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/ras_bezier_arc.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "tests/support/ras_ideal_shape.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::vtx;

// Reads at most limit vertices, so that an arc that never ends fails instead of hanging.
template <class VS>
std::vector<vtx> read_vertices(VS& vs, unsigned path_id = 0, std::size_t limit = 1000000)
{
    std::vector<vtx> out;
    vs.rewind(path_id);
    while (out.size() < limit) {
        vtx v{};
        v.cmd = vs.vertex(&v.x, &v.y);
        if (is_stop(v.cmd)) break;
        out.push_back(v);
    }
    return out;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The step keeps chords within 1/8 unit / scale of the circle: 2·acos(r / (r + 0.125 / scale)).
TEST(RasArc, StepFollowsRadiusAndScale)
{
    struct Case {
        double r, scale, step;
    } cases[] = {
        {100, 1.0, 0.0999},   // ≈ 0.1
        {100, 2.0, 0.0707},   // ≈ 0.1 / √2
        {0, 1.0, pi},         // no radius: the coarsest step
        {1, 0.0, pi},         // scale 0 divides to infinity: the coarsest
        {1e20, 1.0, arc_min_step},  // r + 0.125 rounds to r: the floor, not 0
        {1, -1.0, pi},        // NaN from a negative scale: coarsest
    };
    for (const Case& c : cases) {
        arc a(0, 0, c.r, c.r, 0, 1);
        a.approximation_scale(c.scale);
        EXPECT_NEAR(a.step(), c.step, 1e-4) << "r " << c.r << " scale " << c.scale;
    }
    EXPECT_DOUBLE_EQ(arc_step(100, 1), 2 * std::acos(100 / 100.125));
}

// Counter-clockwise from 0 to π/2 on a circle of radius 100: move_to at the start, a line_to per
// step, and the exact end point; all on the circle.
TEST(RasArc, CounterClockwiseQuarter)
{
    arc a(10, 20, 100, 100, 0, pi / 2);
    std::vector<vtx> v = read_vertices(a);
    double da = arc_step(100, 1);
    // Points at 0, da, 2da, ... while below end − da/4, then the end.
    std::size_t n = 0;
    while (n * da < pi / 2 - da / 4) ++n;
    ASSERT_EQ(v.size(), n + 1);
    EXPECT_EQ(v[0], (vtx{path_cmd_move_to, 110, 20}));
    for (std::size_t i = 1; i < v.size(); ++i) {
        EXPECT_EQ(v[i].cmd, path_cmd_line_to);
        EXPECT_NEAR(std::hypot(v[i].x - 10, v[i].y - 20), 100, 1e-9);
        EXPECT_GE(v[i].y, v[i - 1].y);  // angle increasing in the first quadrant
    }
    EXPECT_EQ(v.back(), (vtx{path_cmd_line_to, 10 + std::cos(pi / 2) * 100, 20 + std::sin(pi / 2) * 100}));
}

// Clockwise from 0 to π: the start is raised to 2π and the arc walks down through the lower half.
TEST(RasArc, ClockwiseRaisesStartAndStepsDown)
{
    arc a(0, 0, 10, 10, 0, pi, false);
    EXPECT_EQ(a.start_angle(), 2 * pi);
    EXPECT_EQ(a.end_angle(), pi);
    EXPECT_LT(a.step(), 0.0);
    std::vector<vtx> v = read_vertices(a);
    ASSERT_GT(v.size(), 3u);
    for (std::size_t i = 1; i + 1 < v.size(); ++i) EXPECT_LE(v[i].y, 1e-12);
    EXPECT_NEAR(v.back().x, -10, 1e-12);
}

TEST(RasArc, EndBelowStartIsRaisedByOneTurn)
{
    arc a(0, 0, 1, 1, 1.5 * pi, 0);
    EXPECT_EQ(a.start_angle(), 1.5 * pi);
    EXPECT_EQ(a.end_angle(), 2 * pi);
}

// Huge or infinite angles are reduced in one step (adding turns one at a time never ends), and
// an arc winds at most once: asked for more, it is the whole circle from the start point back to
// it, as a canvas arc is.
TEST(RasArc, FarAnglesEndAndWindAtMostOnce)
{
    const double any = -1;
    struct Case {
        double a1, a2;
        bool ccw;
        double sweep;      // expected |end − start|, or any
        double end_angle;  // where the last point lies, or any
    } cases[] = {
        {0, 100 * pi, true, 2 * pi, 0},
        {0, 4 * pi + 1, true, 2 * pi, 0},
        {0.5, 0.5 - 40 * pi, false, 2 * pi, 0.5},
        {0, -4 * pi - 1, true, 2 * pi - 1, -1},     // against the direction: raised by whole turns
        {3, 3 + 20 * pi + 1, false, 2 * pi - 1, 4}, // likewise clockwise
        {1e300, 0, true, any, 0},
        {0, -1e300, true, any, any},
        {1e17, 1e17 + 16, false, any, any},
        {0, 1e300, false, any, any},
    };
    for (const Case& c : cases) {
        arc a(0, 0, 10, 10, c.a1, c.a2, c.ccw);
        double sweep = std::fabs(a.end_angle() - a.start_angle());
        EXPECT_LE(sweep, 2 * pi + 1e-9) << c.a1 << " " << c.a2;
        EXPECT_LE(std::fabs(a.start_angle()), 4 * pi) << c.a1;
        if (c.sweep != any) {
            EXPECT_NEAR(sweep, c.sweep, 1e-9) << c.a1 << " " << c.a2;
        }
        std::vector<vtx> v = read_vertices(a, 0, 100000);
        EXPECT_LT(v.size(), 100000u);
        if (c.end_angle != any) {
            EXPECT_NEAR(v.back().x, 10 * std::cos(c.end_angle), 1e-6) << c.a1 << " " << c.a2;
            EXPECT_NEAR(v.back().y, 10 * std::sin(c.end_angle), 1e-6) << c.a1 << " " << c.a2;
        }
    }
}

TEST(RasArc, NonFiniteOrUninitialisedArcIsEmpty)
{
    arc never;
    EXPECT_TRUE(read_vertices(never, 0, 10).empty());

    struct Case {
        double x, y, r, a1, a2;
    } cases[] = {
        {nan, 0, 1, 0, 1}, {0, inf, 1, 0, 1}, {0, 0, nan, 0, 1}, {0, 0, 1, inf, 1}, {0, 0, 1, 0, -inf},
        {0, 0, 1, nan, nan},
    };
    for (const Case& c : cases) {
        arc a(c.x, c.y, c.r, c.r, c.a1, c.a2);
        EXPECT_TRUE(read_vertices(a, 0, 10).empty());
    }
}

// A radius so large that the step would round to nothing still ends, within 2^16 steps a turn.
TEST(RasArc, HugeRadiusEnds)
{
    arc a(0, 0, 1e20, 1e20, 0, 2 * pi);
    std::vector<vtx> v = read_vertices(a, 0, 1000000);
    EXPECT_LE(v.size(), 65536u + 2u);
    EXPECT_GT(v.size(), 60000u);
}

TEST(RasArc, ScaleChangeRecomputesStep)
{
    arc a(0, 0, 100, 100, 0, pi);
    std::size_t coarse = read_vertices(a).size();
    a.approximation_scale(4.0);
    EXPECT_EQ(a.get_approximation_scale(), 4.0);
    EXPECT_GT(read_vertices(a).size(), coarse * 3 / 2);
    a.init(0, 0, 100, 100, 0, pi);  // init keeps the scale
    EXPECT_EQ(a.get_approximation_scale(), 4.0);
}

// ---------------------------------------------------------------------------------------------
// Filled, an arc of a full turn is the ellipse: pixels wholly inside are covered, pixels wholly
// outside untouched, boundary pixels within 24 of 255 of the sampled area (chords within 1/32
// pixel at scale 4). Written to the test output for looking, with the same ellipse from Bézier
// segments beside it (flattened at scale 8, within 1/16 pixel).
TEST(RasArcPicture, FilledFullTurnIsTheEllipse)
{
    const double cx = 32.3, cy = 24.6, rx = 26.5, ry = 17.25;
    auto inside = [&](double x, double y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };

    arc a(cx, cy, rx, ry, 0, 2 * pi);
    a.approximation_scale(4.0);
    rasterizer_scanline_aa ras;
    ras.add_path(a);
    ras_test::coverage_recorder polyline = ras_test::coverage_of(ras, 64, 50);
    ras_test::ideal_mismatch m = ras_test::compare_to_ideal(polyline, inside, 24);
    EXPECT_EQ(m.inside, 0);
    EXPECT_EQ(m.outside, 0);
    EXPECT_EQ(m.edge, 0);

    bezier_arc b(cx, cy, rx, ry, 0, 2 * pi);
    conv_curve<bezier_arc> curve(b);
    curve.approximation_scale(8.0);
    ras.reset();
    ras.add_path(curve);
    ras_test::coverage_recorder bezier = ras_test::coverage_of(ras, 64, 50);
    m = ras_test::compare_to_ideal(bezier, inside, 24);
    EXPECT_EQ(m.inside, 0);
    EXPECT_EQ(m.outside, 0);
    EXPECT_EQ(m.edge, 0);

    polyline.save("arc_ellipse_polyline.png");
    bezier.save("arc_ellipse_bezier.png");
}

} // namespace
} // namespace ras
