#include "raster/ras_bezier_arc.h"
#include "raster/ras_point.h"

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
constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to, C4 = path_cmd_curve4;

// A quarter circle's control points sit at k = 4/3·tan(π/8) along the tangents.
const double k = 4.0 / 3.0 * std::tan(pi / 8);

TEST(RasBezierArc, FullCircleIsFourQuartersOf26Values)
{
    bezier_arc a(0, 0, 1, 1, 0, 2 * pi);
    ASSERT_EQ(a.num_vertices(), 26u);
    const double expected[26] = {1,  0,  1,  k,  k,  1,  0,  1,  -k, 1,  -1, k,  -1,
                                 0,  -1, -k, -k, -1, 0,  -1, k,  -1, 1,  -k, 1,  0};
    for (unsigned i = 0; i < 26; ++i) EXPECT_NEAR(a.vertices()[i], expected[i], 1e-12) << "value " << i;

    std::vector<vtx> v = read(a);
    ASSERT_EQ(v.size(), 13u);
    EXPECT_EQ(v[0].cmd, M);
    for (unsigned i = 1; i < 13; ++i) EXPECT_EQ(v[i].cmd, C4);
}

// A last piece shorter than 0.01 is folded into the quarter before it.
TEST(RasBezierArc, SegmentCountFollowsSweepWithSlack)
{
    struct Case {
        double sweep;
        unsigned values;
    } cases[] = {
        {pi / 2 + 0.005, 8},  {pi / 2 + 0.02, 14},   {-(pi / 2 + 0.005), 8}, {-(pi / 2 + 0.02), 14},
        {pi, 14},             {1.5 * pi, 20},        {7.0, 26},              {-100.0, 26},
        {0.1, 8},
    };
    for (const Case& c : cases) {
        bezier_arc a(0, 0, 10, 10, 0.3, c.sweep);
        EXPECT_EQ(a.num_vertices(), c.values) << c.sweep;
        // The last point is at start + sweep (the sweep limited to a full turn).
        double s = std::max(-2 * pi, std::min(2 * pi, c.sweep));
        EXPECT_NEAR(a.vertices()[a.num_vertices() - 2], 10 * std::cos(0.3 + s), 1e-9);
        EXPECT_NEAR(a.vertices()[a.num_vertices() - 1], 10 * std::sin(0.3 + s), 1e-9);
    }
}

TEST(RasBezierArc, TinySweepIsATwoPointLine)
{
    bezier_arc a(5, 5, 2, 3, 0.5, 1e-11);
    ASSERT_EQ(a.num_vertices(), 4u);
    std::vector<vtx> v = read(a);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].cmd, M);
    EXPECT_EQ(v[1].cmd, L);
    EXPECT_NEAR(v[0].x, 5 + 2 * std::cos(0.5), 1e-15);
    EXPECT_NEAR(v[1].y, 5 + 3 * std::sin(0.5 + 1e-11), 1e-15);
}

TEST(RasBezierArc, StartReducedByWholeTurnsTowardZero)
{
    for (double start : {7.0, -7.0, 100.0}) {
        bezier_arc a(0, 0, 1, 1, start, 1.0);
        bezier_arc b(0, 0, 1, 1, std::fmod(start, 2 * pi), 1.0);
        for (unsigned i = 0; i < a.num_vertices(); ++i) EXPECT_EQ(a.vertices()[i], b.vertices()[i]);
        EXPECT_NEAR(a.vertices()[0], std::cos(start), 1e-12);
    }
}

TEST(RasBezierArc, NonFiniteInputGivesNoVertices)
{
    bezier_arc a(0, 0, 1, 1, nan, 1.0);
    EXPECT_EQ(a.num_vertices(), 0u);
    a.init(0, nan, 1, 1, 0, 1.0);
    EXPECT_TRUE(read(a).empty());
    bezier_arc never;
    EXPECT_TRUE(read(never).empty());
}

// ---------------------------------------------------------------------------------------------

// End points of the segments (every third point after the first) of an SVG arc.
std::vector<point_d> segment_ends(const bezier_arc& a)
{
    std::vector<point_d> out;
    for (unsigned i = 0; i < a.num_vertices(); i += 6) out.push_back({a.vertices()[i], a.vertices()[i + 1]});
    return out;
}

TEST(RasBezierArcSvg, HalfCircleEndsExactlyOnItsEndPoint)
{
    bezier_arc_svg a(0, 0, 1, 1, 0, false, true, 2, 0);
    EXPECT_TRUE(a.radii_ok());
    ASSERT_EQ(a.num_vertices(), 14u);
    EXPECT_EQ(a.vertices()[0], 0.0);
    EXPECT_EQ(a.vertices()[1], 0.0);
    EXPECT_EQ(a.vertices()[12], 2.0);
    EXPECT_EQ(a.vertices()[13], 0.0);
    // The positive sweep from angle π passes angle 1.5π: (1, −1).
    EXPECT_NEAR(a.vertices()[6], 1.0, 1e-12);
    EXPECT_NEAR(a.vertices()[7], -1.0, 1e-12);
}

// From (0, 0) to (1, 1) on a unit circle: the centre is (1, 0) or (0, 1); the sweep flag picks
// the direction (positive angles) and the large-arc flag the long way round.
TEST(RasBezierArcSvg, FlagsChooseAmongTheFourArcs)
{
    struct Case {
        bool large, sweep;
        double cx, cy;
        unsigned values;
    } cases[] = {
        {false, true, 0, 1, 8},
        {false, false, 1, 0, 8},
        {true, true, 1, 0, 20},
        {true, false, 0, 1, 20},
    };
    for (const Case& c : cases) {
        bezier_arc_svg a(0, 0, 1, 1, 0, c.large, c.sweep, 1, 1);
        EXPECT_TRUE(a.radii_ok());
        EXPECT_EQ(a.num_vertices(), c.values);
        for (const point_d& p : segment_ends(a)) {
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), 1.0, 1e-12) << c.large << c.sweep;
        }
    }
}

// An ellipse rotated by 90°: the radii swap roles.
TEST(RasBezierArcSvg, RotationTurnsTheEllipse)
{
    bezier_arc_svg a(0, 0, 2, 1, pi / 2, false, true, 0, 4);  // rx along y: the half ellipse
    EXPECT_TRUE(a.radii_ok());
    for (const point_d& p : segment_ends(a)) {
        double u = (p.y - 2) / 2, w = p.x / 1;  // centre (0, 2), semi-axes 2 along y, 1 along x
        EXPECT_NEAR(u * u + w * w, 1.0, 1e-12);
    }
}

// Radii too small are enlarged until they reach; more than tenfold (check > 10) marks them
// unusable.
TEST(RasBezierArcSvg, RadiiCheckAtFactorFourAndSixteen)
{
    struct Case {
        double x2;
        bool ok;
        double radius;
    } cases[] = {
        {4, true, 2},   // half chord 2 on radius 1: check 4
        {8, false, 4},  // half chord 4: check 16
        {2, true, 1},   // reaches exactly
    };
    for (const Case& c : cases) {
        bezier_arc_svg a(0, 0, 1, 1, 0, false, true, c.x2, 0);
        EXPECT_EQ(a.radii_ok(), c.ok) << c.x2;
        for (const point_d& p : segment_ends(a)) {
            EXPECT_NEAR(std::hypot(p.x - c.x2 / 2, p.y), c.radius, 1e-12);
        }
    }
}

TEST(RasBezierArcSvg, UnusableInputNeverDividesByZero)
{
    // Coincident end points: nothing to draw.
    bezier_arc_svg same(3, 3, 1, 1, 0, false, true, 3, 3);
    EXPECT_FALSE(same.radii_ok());
    EXPECT_EQ(same.num_vertices(), 0u);

    // A zero or non-finite radius or angle: the straight chord.
    struct Case {
        double rx, ry, angle;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {nan, 1, 0}, {1, 1, nan}, {1e-300, 1e-300, 0}};
    for (const Case& c : cases) {
        bezier_arc_svg a(0, 0, c.rx, c.ry, c.angle, false, true, 4, 2);
        EXPECT_FALSE(a.radii_ok());
        std::vector<vtx> v = read(a);
        std::vector<vtx> expected = {{M, 0, 0}, {L, 4, 2}};
        EXPECT_EQ(v, expected) << c.rx << " " << c.ry << " " << c.angle;
    }

    bezier_arc_svg far(0, 0, 1, 1, 0, false, true, nan, 2);
    EXPECT_EQ(far.num_vertices(), 0u);
}

} // namespace
} // namespace ras
