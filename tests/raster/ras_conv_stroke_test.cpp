#include "raster/ras_conv_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/ras_conv_transform.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_ideal_shape.h"
#include "tests/support/ras_test_fixtures.h"
#include "tests/support/ras_test_support.h"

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

TEST(RasConvStroke, OpenSegmentWithButtCaps)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    std::vector<vtx> expected = {{M, 0, 1}, {L, 0, -1}, {L, 10, -1}, {L, 10, 1}, {close_cw, 0, 0}};
    EXPECT_EQ(stroke(p, 2, butt_cap, miter_join), expected);
}

TEST(RasConvStroke, NothingToStroke)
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
TEST(RasConvStroke, ClosedTriangleGivesTwoPolygons)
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
TEST(RasConvStroke, EveryJoinOnAPolyline)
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
TEST(RasConvStroke, EveryCap)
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

TEST(RasConvStroke, SettersAndDefaults)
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

// A parameter that is not finite is taken as its default: NaN would put NaN vertices into the
// outline.
TEST(RasConvStroke, NonFiniteParametersAreTheDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    path_storage p;
    conv_stroke<path_storage> s(p);
    for (double bad : {nan, inf, -inf}) {
        s.width(bad);
        s.miter_limit(bad);
        s.inner_miter_limit(bad);
        s.approximation_scale(bad);
        EXPECT_EQ(s.get_width(), 1.0);
        EXPECT_EQ(s.get_miter_limit(), 4.0);
        EXPECT_EQ(s.get_inner_miter_limit(), 1.01);
        EXPECT_EQ(s.get_approximation_scale(), 1.0);
    }
    s.approximation_scale(-3.0);
    EXPECT_EQ(s.get_approximation_scale(), 1.0);
}

// A sharp V stroked with a NaN miter limit used to send outline vertices to NaN, which the
// rasterizer drew as a spike to the origin. Pixel (1, 1) lies far from the stroke.
TEST(RasConvStroke, NanMiterLimitLeavesTheOriginUntouched)
{
    path_storage p;
    p.move_to(10, 10);
    p.line_to(35, 12);
    p.line_to(10, 14);
    conv_stroke<path_storage> s(p);
    s.width(2);
    s.miter_limit(std::numeric_limits<double>::quiet_NaN());
    rasterizer_scanline_aa ras;
    ras.add_path(s);
    const auto rec = ras_test::coverage_of(ras, 48, 24);
    EXPECT_EQ(rec.at(1, 1), -1);
    EXPECT_EQ(rec.at(0, 0), -1);
    EXPECT_GT(rec.at(20, 11), 0);  // the stroke itself is there

    // NaN made downstream of the stroker (a transform with a NaN entry) is dropped by the
    // rasterizer: nothing is drawn, in particular not at the origin.
    path_storage q;
    q.move_to(10, 10);
    q.line_to(30, 10);
    q.line_to(20, 20);
    trans_affine broken(1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0);
    conv_transform<path_storage> t(q, broken);
    rasterizer_scanline_aa ras2;
    ras2.add_path(t);
    EXPECT_FALSE(ras2.rewind_scanlines());
}

// Sub-paths are stroked one by one; each open one gives its own polygon.
TEST(RasConvStroke, SubPathsStrokeSeparately)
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

TEST(RasConvStroke, MarkersReceiveThePathPoints)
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

// ---------------------------------------------------------------------------------------------
// Pictures: a W-shaped polyline stroked with every cap and join, rendered, and compared with the
// ideal stroke shape. The ideal shape is the union of each segment's rectangle, the caps (square:
// a half-width rectangle beyond the end; round: a disk) and the outer join pieces (miter: the
// quadrilateral up to the miter point, or up to the two cut points when the miter is longer than
// 4 half widths; bevel and reverted miter: the triangle of the two offset points; round: a disk).
// Boundary pixels may differ from the sampled area by 24 of 255: the round parts are polygons
// whose chords stay within 1/32 pixel at scale 4, and 16 × 16 samples resolve an area to about
// 1/16 along an edge.

namespace picture {

struct vec {
    double x, y;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(vec a, double k) { return {a.x * k, a.y * k}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
vec unit(vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// Inside a convex polygon given in either winding.
bool in_convex(const std::vector<vec>& poly, vec p)
{
    int pos = 0, neg = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        double c = cross(poly[(i + 1) % poly.size()] - poly[i], p - poly[i]);
        if (c > 0) ++pos;
        if (c < 0) ++neg;
    }
    return pos == 0 || neg == 0;
}

constexpr double half = 6.0;       // stroke width 12
constexpr double miter_lim = 4.0;  // the default

// The W: a join within the miter limit at P1 (about 2.85 half widths), one beyond it at P2.
const vec W[4] = {{16, 100}, {40, 36}, {64, 100}, {72, 36}};

struct ideal_stroke {
    unsigned cap, join;
    std::vector<std::vector<vec>> convex;  // pieces
    std::vector<vec> disks;                // centres, radius half

    ideal_stroke(unsigned cap_, unsigned join_) : cap(cap_), join(join_)
    {
        for (int i = 0; i < 3; ++i) {
            vec d = unit(W[i + 1] - W[i]);
            vec n = {-d.y, d.x};
            convex.push_back({W[i] + n * half, W[i + 1] + n * half, W[i + 1] - n * half, W[i] - n * half});
        }
        add_cap(W[0], unit(W[0] - W[1]));
        add_cap(W[3], unit(W[3] - W[2]));
        for (int i = 1; i <= 2; ++i) add_join(W[i - 1], W[i], W[i + 1]);
        finish();
    }

    void add_cap(vec p, vec out)
    {
        vec n = {-out.y, out.x};
        if (cap == square_cap) convex.push_back({p + n * half, p + n * half + out * half, p - n * half + out * half, p - n * half});
        if (cap == round_cap) disks.push_back(p);
    }

    void add_join(vec a, vec v, vec b)
    {
        vec d1 = unit(v - a), d2 = unit(b - v);
        // Offsets on the outer side of the turn.
        double turn = cross(d1, d2);
        vec n1 = turn > 0 ? vec{d1.y, -d1.x} : vec{-d1.y, d1.x};
        vec n2 = turn > 0 ? vec{d2.y, -d2.x} : vec{-d2.y, d2.x};
        vec o1 = v + n1 * half, o2 = v + n2 * half;
        // Miter point: o1 + d1·t on the line through o2 along d2.
        double t = cross(o2 - o1, d2) / cross(d1, d2);
        vec m = o1 + d1 * t;
        bool within = std::sqrt(dot(m - v, m - v)) <= half * miter_lim;
        switch (join) {
        case round_join:
            disks.push_back(v);
            break;
        case bevel_join:
            convex.push_back({v, o1, o2});
            break;
        case miter_join:
            if (within)
                convex.push_back({v, o1, m, o2});
            else
                convex.push_back({v, o1, o1 + d1 * (half * miter_lim), o2 - d2 * (half * miter_lim), o2});
            break;
        case miter_join_revert:
            if (within)
                convex.push_back({v, o1, m, o2});
            else
                convex.push_back({v, o1, o2});
            break;
        case miter_join_round:
            if (within)
                convex.push_back({v, o1, m, o2});
            else
                disks.push_back(v);
            break;
        }
    }

    // Bounding boxes of the pieces, so that most samples are rejected without edge tests.
    struct box {
        double x1, y1, x2, y2;
        bool has(vec p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
    };
    std::vector<box> boxes;

    void finish()
    {
        for (const auto& poly : convex) {
            box b{poly[0].x, poly[0].y, poly[0].x, poly[0].y};
            for (const vec& v : poly) {
                b.x1 = std::min(b.x1, v.x);
                b.y1 = std::min(b.y1, v.y);
                b.x2 = std::max(b.x2, v.x);
                b.y2 = std::max(b.y2, v.y);
            }
            boxes.push_back(b);
        }
    }

    bool inside(vec p) const
    {
        for (const vec& c : disks)
            if (dot(p - c, p - c) <= half * half) return true;
        for (std::size_t i = 0; i < convex.size(); ++i)
            if (boxes[i].has(p) && in_convex(convex[i], p)) return true;
        return false;
    }

    bool operator()(double x, double y) const { return inside({x, y}); }
};

path_storage w_path(double dx, double dy)
{
    path_storage p;
    p.move_to(W[0].x + dx, W[0].y + dy);
    for (int i = 1; i < 4; ++i) p.line_to(W[i].x + dx, W[i].y + dy);
    return p;
}

} // namespace picture

TEST(RasConvStrokePicture, EveryCapAndJoinMatchesTheIdealShape)
{
    using namespace picture;
    const unsigned caps[] = {butt_cap, square_cap, round_cap};
    const unsigned joins[] = {miter_join, miter_join_revert, round_join, bevel_join, miter_join_round};
    const int cell_w = 96, cell_h = 136;
    const int zoom = 3;
    ras_test::picture pic(cell_w * 5 * zoom, cell_h * 3 * zoom);
    renderer_scanline_aa_solid<decltype(pic.ren)> solid(pic.ren);
    scanline_u8 sl;

    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            const unsigned cap = caps[row], join = joins[col];
            path_storage p = w_path(0, 0);
            conv_stroke<path_storage> s(p);
            s.width(2 * half);
            s.line_cap(cap);
            s.line_join(join);
            s.approximation_scale(4.0);

            rasterizer_scanline_aa ras;
            ras.add_path(s);
            ras_test::coverage_recorder rec = ras_test::coverage_of(ras, cell_w, cell_h);
            EXPECT_EQ(rec.outside, 0);

            const ras_test::ideal_mismatch m = ras_test::compare_to_ideal(rec, ideal_stroke(cap, join), 24);
            EXPECT_EQ(m.inside, 0) << "cap " << cap << " join " << join;
            EXPECT_EQ(m.outside, 0) << "cap " << cap << " join " << join;
            EXPECT_EQ(m.edge, 0) << "cap " << cap << " join " << join;

            // Into the picture, three times larger to look at: the stroke in dark blue, its
            // centre line thin and orange.
            const double ox = col * cell_w * zoom, oy = row * cell_h * zoom;
            trans_affine shift = trans_affine_scaling(zoom) * trans_affine_translation(ox, oy);
            conv_transform<conv_stroke<path_storage>> placed(s, shift);
            ras.reset();
            ras.add_path(placed);
            solid.color(rgba8::construct_rgba(30, 60, 140, 255));
            render_scanlines(ras, sl, solid);
            path_storage centre = w_path(0, 0);
            centre.transform_all(shift);
            conv_stroke<path_storage> thin(centre);
            thin.width(1.5);
            ras.reset();
            ras.add_path(thin);
            solid.color(rgba8::construct_rgba(255, 150, 0, 255));
            render_scanlines(ras, sl, solid);
        }
    }
    EXPECT_TRUE(pic.save("stroke_caps_joins.png"));
}

} // namespace
} // namespace ras
