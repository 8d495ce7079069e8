#include "raster/ras_conv_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/ras_path_storage.h"
#include "tests/raster/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;
constexpr unsigned close_ccw = path_cmd_end_poly | path_flags_close | path_flags_ccw;  // 0x5F
constexpr unsigned close_cw = path_cmd_end_poly | path_flags_close | path_flags_cw;    // 0x6F

std::vector<vtx> stroke(path_storage& p, double width, unsigned cap, unsigned join)
{
    conv_stroke<path_storage> s(p);
    s.width(width);
    s.line_cap(cap);
    s.line_join(join);
    return read(s);
}

TEST(ConvStroke, OpenSegmentWithButtCaps)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    std::vector<vtx> expected = {{M, 0, 1}, {L, 0, -1}, {L, 10, -1}, {L, 10, 1}, {close_cw, 0, 0}};
    EXPECT_EQ(stroke(p, 2, butt_cap, miter_join), expected);
}

TEST(ConvStroke, NothingToStroke)
{
    struct Case {
        const char* what;
        std::vector<vtx> path;
    } cases[] = {
        {"empty", {}},
        {"single move_to", {{M, 3, 3}}},
        {"coincident line_to", {{M, 3, 3}, {L, 3, 3}}},
        {"moves only", {{M, 3, 3}, {M, 5, 5}, {M, 6, 6}}},
    };
    for (const Case& c : cases) {
        path_storage p;
        for (const vtx& v : c.path) p.add_vertex(v.x, v.y, v.cmd);
        EXPECT_TRUE(stroke(p, 2, round_cap, round_join).empty()) << c.what;
    }
}

// Polygon area (positive for counter-clockwise in y-up axes).
double area(const std::vector<vtx>& v, std::size_t from, std::size_t to)
{
    double a = 0;
    for (std::size_t i = from; i < to; ++i) {
        const vtx& p = v[i];
        const vtx& q = v[(i + 1 < to) ? i + 1 : from];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// A closed path strokes as two polygons: the outline on one side in path order (ended by ccw
// close), then the other side in reverse order (ended by cw close). For this counter-clockwise
// triangle the first is the outside: with miter joins (all within the limit) exactly the triangle
// offset by 1, legs longer by 2 + √2. The second is inside (its inner joins revert to offset
// points, so only its size is checked).
TEST(ConvStroke, ClosedTriangleGivesTwoPolygons)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(30, 0);
    p.line_to(0, 30);
    p.close_polygon();
    std::vector<vtx> v = stroke(p, 2, butt_cap, miter_join);

    std::vector<std::size_t> moves, ends;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].cmd == M) moves.push_back(i);
        if (is_end_poly(v[i].cmd)) ends.push_back(i);
    }
    ASSERT_EQ(moves.size(), 2u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(moves[0], 0u);
    EXPECT_EQ(v[ends[0]].cmd, close_ccw);
    EXPECT_EQ(moves[1], ends[0] + 1);
    EXPECT_EQ(v[ends[1]].cmd, close_cw);
    EXPECT_EQ(ends[1], v.size() - 1);

    EXPECT_EQ(ends[0] - moves[0], 3u);
    double leg = 30 + 2 + std::sqrt(2.0);
    EXPECT_NEAR(area(v, moves[0], ends[0]), leg * leg / 2, 1e-9);  // in path order: counter-clockwise
    double inner = std::fabs(area(v, moves[1], ends[1]));
    EXPECT_GT(inner, 300.0);
    EXPECT_LT(inner, 450.0);
}

// The polyline (0, 0) → (10, 0) → (10, 10) at width 2 with butt caps, one row per join: the
// first cap, the outer join, the far cap, the inner join (reverted to its two offset points).
TEST(ConvStroke, EveryJoinOnAPolyline)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    p.line_to(10, 10);
    const std::vector<vtx> head = {{M, 0, 1}, {L, 0, -1}};
    const std::vector<vtx> tail = {{L, 11, 10}, {L, 9, 10}, {L, 9, 0}, {L, 10, 1}, {close_cw, 0, 0}};
    struct Case {
        unsigned join;
        std::vector<vtx> outer;
    } cases[] = {
        {miter_join, {{L, 11, -1}}},
        {miter_join_revert, {{L, 11, -1}}},
        {miter_join_round, {{L, 11, -1}}},
        {bevel_join, {{L, 10, -1}, {L, 11, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<vtx> expected = head;
        expected.insert(expected.end(), c.outer.begin(), c.outer.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(stroke(p, 2, butt_cap, c.join), expected) << "join " << c.join;
    }

    std::vector<vtx> round = stroke(p, 2, butt_cap, round_join);
    ASSERT_EQ(round.size(), head.size() + 3 + tail.size());
    EXPECT_EQ(round[2], (vtx{L, 10, -1}));
    EXPECT_NEAR(std::hypot(round[3].x - 10, round[3].y), 1, 1e-12);
    EXPECT_EQ(round[4], (vtx{L, 11, 0}));
}

// Caps at both ends of (0, 0) → (10, 0), width 2.
TEST(ConvStroke, EveryCap)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);

    std::vector<vtx> square = {{M, -1, 1}, {L, -1, -1}, {L, 11, -1}, {L, 11, 1}, {close_cw, 0, 0}};
    EXPECT_EQ(stroke(p, 2, square_cap, miter_join), square);

    std::vector<vtx> round = stroke(p, 2, round_cap, miter_join);
    ASSERT_GT(round.size(), 7u);
    EXPECT_EQ(round.front(), (vtx{M, 0, 1}));
    EXPECT_EQ(round.back(), (vtx{close_cw, 0, 0}));
    bool far_side = false;
    for (std::size_t i = 0; i + 1 < round.size(); ++i) {
        const vtx& v = round[i];
        if (v.x > 5) far_side = true;
        double cx = far_side ? 10 : 0;
        EXPECT_NEAR(std::hypot(v.x - cx, v.y), 1, 1e-12) << i;
        EXPECT_TRUE(far_side ? v.x >= 10 - 1e-12 : v.x <= 1e-12) << i;
    }
}

TEST(ConvStroke, SettersAndDefaults)
{
    path_storage p;
    conv_stroke<path_storage> s(p);
    EXPECT_EQ(s.get_width(), 1.0);  // half width 0.5
    EXPECT_EQ(s.get_miter_limit(), 4.0);
    EXPECT_EQ(s.get_inner_miter_limit(), 1.01);
    EXPECT_EQ(s.get_line_cap(), butt_cap);
    EXPECT_EQ(s.get_line_join(), miter_join);
    EXPECT_EQ(s.get_inner_join(), inner_miter);
    EXPECT_EQ(s.get_shorten(), 0.0);
    s.width(3);
    EXPECT_EQ(s.get_width(), 3.0);
    EXPECT_EQ(s.generator().get_width(), 3.0);
    s.miter_limit(2.5);
    s.approximation_scale(0.25);
    EXPECT_EQ(s.get_miter_limit(), 2.5);
    EXPECT_EQ(s.get_approximation_scale(), 0.25);
}

// Sub-paths are stroked one by one; each open one gives its own polygon.
TEST(ConvStroke, SubPathsStrokeSeparately)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    p.move_to(0, 5);
    p.line_to(0, 15);
    std::vector<vtx> expected = {{M, 0, 1},   {L, 0, -1}, {L, 10, -1}, {L, 10, 1},  {close_cw, 0, 0},
                                 {M, -1, 5}, {L, 1, 5},  {L, 1, 15},   {L, -1, 15}, {close_cw, 0, 0}};
    EXPECT_EQ(stroke(p, 2, butt_cap, miter_join), expected);
}

// The marker receiver sees each sub-path's points as the converter reads them.
struct marker_log {
    std::vector<vtx> log;
    int clears = 0;
    void remove_all() { ++clears; }
    void add_vertex(double x, double y, unsigned cmd) { log.push_back({cmd, x, y}); }
};

TEST(ConvStroke, MarkersReceiveThePathPoints)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    p.line_to(10, 10);
    p.move_to(20, 20);
    p.line_to(30, 20);
    marker_log m;
    conv_stroke<path_storage, marker_log> s(p);
    s.set_markers(&m);
    EXPECT_EQ(s.markers(), &m);
    read(s);
    std::vector<vtx> expected = {{M, 0, 0}, {L, 10, 0}, {L, 10, 10}, {M, 20, 20}, {L, 30, 20}};
    EXPECT_EQ(m.log, expected);
    EXPECT_EQ(m.clears, 1);

    s.set_markers(nullptr);
    m.log.clear();
    EXPECT_FALSE(read(s).empty());
    EXPECT_TRUE(m.log.empty());
}

} // namespace
} // namespace ras
