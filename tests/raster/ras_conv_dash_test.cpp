#include "raster/ras_conv_dash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/ras_path_storage.h"
#include "tests/raster/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;

struct pattern {
    std::vector<std::pair<double, double>> pairs;
    double start = 0;
};

std::vector<vtx> dash(path_storage& p, const pattern& pat)
{
    conv_dash<path_storage> d(p);
    for (auto [dash_len, gap_len] : pat.pairs) d.add_dash(dash_len, gap_len);
    d.dash_start(pat.start);
    return read(d);
}

path_storage line(double x1, double y1, double x2, double y2)
{
    path_storage p;
    p.move_to(x1, y1);
    p.line_to(x2, y2);
    return p;
}

TEST(RasConvDash, PatternsAlongAStraightLine)
{
    struct Case {
        const char* what;
        pattern pat;
        std::vector<vtx> expected;
    } cases[] = {
        {"one pair; the last gap is cut at the end",
         {{{10, 5}}},
         {{M, 0, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}, {M, 30, 0}}},
        {"start 12 begins 2 units into the gap",
         {{{10, 5}}, 12},
         {{M, 0, 0}, {M, 3, 0}, {L, 13, 0}, {M, 18, 0}, {L, 28, 0}, {M, 30, 0}}},
        {"two pairs alternate",
         {{{4, 1}, {2, 3}}},
         {{M, 0, 0}, {L, 4, 0}, {M, 5, 0}, {L, 7, 0}, {M, 10, 0}, {L, 14, 0}, {M, 15, 0}, {L, 17, 0},
          {M, 20, 0}, {L, 24, 0}, {M, 25, 0}, {L, 27, 0}, {M, 30, 0}}},
        {"a start of whole turns of the pattern changes nothing",
         {{{10, 5}}, 15e6},
         {{M, 0, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}, {M, 30, 0}}},
    };
    for (const Case& c : cases) {
        path_storage p = line(0, 0, 30, 0);
        EXPECT_EQ(dash(p, c.pat), c.expected) << c.what;
    }
}

// A dash runs on through the vertices it passes.
TEST(RasConvDash, DashTurnsTheCorner)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(6, 0);
    p.line_to(6, 6);
    std::vector<vtx> expected = {{M, 0, 0}, {L, 6, 0}, {L, 6, 2}, {M, 6, 4}, {L, 6, 6}};
    EXPECT_EQ(dash(p, {{{8, 2}}}), expected);
}

// Patterns that cannot advance are no pattern at all: nothing comes out, and neither setting the
// start nor reading loops forever.
TEST(RasConvDash, PatternsThatCannotAdvanceYieldNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        pattern pat;
    } cases[] = {
        {"no pair", {{}}},
        {"all zero", {{{0, 0}}, 5}},
        {"all zero twice", {{{0, 0}, {0, 0}}, 0}},
        {"negative gap", {{{10, -5}}}},
        {"negative dash", {{{-1, 5}}, 3}},
        {"negative total", {{{-3, -4}}, -2}},
        {"NaN length", {{{nan, 5}}}},
    };
    for (const Case& c : cases) {
        path_storage p = line(0, 0, 30, 0);
        EXPECT_TRUE(dash(p, c.pat).empty()) << c.what;
    }
}

TEST(RasConvDash, SeventeenthPairIsIgnored)
{
    path_storage p = line(0, 0, 200, 0);
    pattern pat;
    for (int i = 0; i < 16; ++i) pat.pairs.push_back({1, 1});
    pat.pairs.push_back({50, 50});  // would make the pattern 132 long
    std::vector<vtx> v = dash(p, pat);
    // 100 dashes of 1 with gaps of 1 over 200 units: every move_to and line_to at whole numbers.
    ASSERT_EQ(v.size(), 201u);
    EXPECT_EQ(v[1], (vtx{L, 1, 0}));
    EXPECT_EQ(v[2], (vtx{M, 2, 0}));
}

// A negative start continues the pattern across sub-paths; a positive one restarts it.
TEST(RasConvDash, NegativeStartContinuesAcrossSubPaths)
{
    path_storage p = line(0, 0, 12, 0);
    p.move_to(0, 10);
    p.line_to(12, 10);
    std::vector<vtx> restart = dash(p, {{{10, 5}}, 0});
    std::vector<vtx> expected_restart = {{M, 0, 0}, {L, 10, 0}, {M, 12, 0}, {M, 0, 10}, {L, 10, 10}, {M, 12, 10}};
    EXPECT_EQ(restart, expected_restart);
    std::vector<vtx> carry = dash(p, {{{10, 5}}, -1e-300});
    // The second sub-path starts 2 units into the gap left at the end of the first.
    std::vector<vtx> expected_carry = {{M, 0, 0}, {L, 10, 0}, {M, 12, 0}, {M, 0, 10}, {M, 3, 10}, {L, 12, 10}};
    EXPECT_EQ(carry, expected_carry);
}

TEST(RasConvDash, ClosedPathDashesBackToTheStart)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    p.line_to(10, 10);
    p.line_to(0, 10);
    p.close_polygon();
    std::vector<vtx> v = dash(p, {{{15, 5}}});
    // The gap ends exactly on the corner (10, 10): the move_to there comes once for the vertex and
    // once more for the end of the gap.
    std::vector<vtx> expected = {{M, 0, 0},   {L, 10, 0}, {L, 10, 5}, {M, 10, 10},
                                 {M, 10, 10}, {L, 0, 10}, {L, 0, 5},  {M, 0, 0}};
    EXPECT_EQ(v, expected);
}

} // namespace
} // namespace ras
