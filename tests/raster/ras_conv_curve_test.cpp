#include "raster/ras_conv_curve.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/ras_path_storage.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to, E = path_cmd_end_poly;

// The vertices an approximator gives for a curve, after its start point, as line_tos.
template <class Curve>
std::vector<vtx> tail_of(Curve& c)
{
    std::vector<vtx> v = read(c);
    v.erase(v.begin());
    return v;
}

TEST(RasConvCurve, PathWithoutCurvesPassesUnchanged)
{
    path_storage p;
    p.move_to(1, 2);
    p.line_to(3, 4);
    p.line_to(5, 0);
    p.close_polygon(path_flags_ccw);
    p.move_to(7, 7);
    p.line_to(8, 9);
    conv_curve<path_storage> cc(p);
    std::vector<vtx> expected = {{M, 1, 2}, {L, 3, 4}, {L, 5, 0}, {E | path_flags_close | path_flags_ccw, 0, 0},
                                 {M, 7, 7}, {L, 8, 9}};
    EXPECT_EQ(read(cc), expected);
}

// Each curve starts at the vertex before it (a previous curve's end included) and becomes the
// approximator's points after that start.
TEST(RasConvCurve, CurvesBecomeTheApproximatorsPoints)
{
    path_storage p;
    p.move_to(10, 10);
    p.curve4(60, -20, 90, 80, 140, 30);
    p.curve3(170, 0, 200, 40);
    p.line_to(200, 100);
    p.close_polygon();

    std::vector<vtx> expected = {{M, 10, 10}};
    curve4_div c4(10, 10, 60, -20, 90, 80, 140, 30);
    for (const vtx& v : tail_of(c4)) expected.push_back(v);
    curve3_div c3(140, 30, 170, 0, 200, 40);
    for (const vtx& v : tail_of(c3)) expected.push_back(v);
    expected.push_back({L, 200, 100});
    expected.push_back({E | path_flags_close, 0, 0});

    conv_curve<path_storage> cc(p);
    EXPECT_EQ(read(cc), expected);
    // A second read gives the same (rewind resets both approximators).
    EXPECT_EQ(read(cc), expected);
}

TEST(RasConvCurve, CurveWithoutMoveToStartsAtOrigin)
{
    path_storage p;
    p.curve3(50, 100, 100, 0);
    conv_curve<path_storage> cc(p);
    curve3_div c3(0, 0, 50, 100, 100, 0);
    EXPECT_EQ(read(cc), tail_of(c3));
}

TEST(RasConvCurve, SettingsReachBothApproximators)
{
    path_storage p;
    p.move_to(0, 0);
    p.curve3(50, 0, 100, 0);              // control polygon 100 → 25 steps
    p.curve4(110, 0, 120, 0, 140, 0);     // 40 → 10 steps
    conv_curve<path_storage> cc(p);
    cc.approximation_method(curve_inc);
    EXPECT_EQ(cc.get_approximation_method(), curve_inc);
    EXPECT_EQ(read(cc).size(), 1u + 25u + 10u);

    cc.approximation_scale(2.0);
    EXPECT_EQ(cc.get_approximation_scale(), 2.0);
    EXPECT_EQ(read(cc).size(), 1u + 50u + 20u);

    cc.angle_tolerance(0.2);
    EXPECT_EQ(cc.get_angle_tolerance(), 0.2);
    cc.cusp_limit(0.1);
    EXPECT_NEAR(cc.get_cusp_limit(), 0.1, 1e-15);
}

// A source that ends in the middle of a curve leaves no unread value behind.
struct truncated_curve {
    unsigned i = 0;
    void rewind(unsigned) { i = 0; }
    unsigned vertex(double* x, double* y)
    {
        switch (i++) {
        case 0: *x = 0; *y = 0; return M;
        case 1: *x = 10; *y = 10; return path_cmd_curve4;
        default: return path_cmd_stop;
        }
    }
};

TEST(RasConvCurve, TruncatedCurveEndsOnItsLastControlPoint)
{
    truncated_curve src;
    conv_curve<truncated_curve> cc(src);
    std::vector<vtx> v = read(cc);
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v.back(), (vtx{L, 10, 10}));
}

} // namespace
// A NaN, infinite or negative scale counts as the default: the curve gives exactly the points of
// scale 1 (with NaN it used to fail every flatness test and recurse for 40-90 s).
TEST(RasConvCurve, NonFiniteOrNegativeScaleIsTheDefault)
{
    path_storage p;
    p.move_to(0, 0);
    p.curve4(100, 0, 100, 100, 0, 100);
    p.move_to(0, 200);
    p.curve3(50, 150, 100, 200);
    conv_curve<path_storage> plain(p);
    const std::vector<vtx> expected = read(plain);
    ASSERT_GT(expected.size(), 10u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double scale : {nan, inf, -inf, -2.0}) {
        conv_curve<path_storage> cc(p);
        cc.approximation_scale(scale);
        EXPECT_EQ(cc.get_approximation_scale(), 1.0) << scale;
        EXPECT_EQ(read(cc), expected) << scale;
        cc.approximation_method(curve_inc);
        EXPECT_LT(read(cc).size(), 200u) << scale;
    }
}

} // namespace ras
