#include "raster/ras_rasterizer_outline_aa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "raster/ras_gamma_functions.h"
#include "raster/ras_renderer_outline_aa.h"
#include "raster/ras_renderer_outline_image.h"
#include "tests/support/ras_outline_fixtures.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

// An outline renderer that writes down what it is asked to draw.
struct call_recorder {
    bool accurate = false;
    std::vector<std::string> calls;

    bool accurate_join_only() const { return accurate; }
    void color(const rgba8& c) { calls.push_back("color " + std::to_string(c.r)); }
    template <class Cmp>
    void semidot(Cmp, int xc1, int yc1, int xc2, int yc2)
    {
        const char* side = std::is_same_v<Cmp, cmp_dist_start> ? "start" : "end";
        calls.push_back(text("semidot ", side, xc1, yc1, xc2, yc2));
    }
    void line0(const line_parameters& lp) { calls.push_back(text("line0", "", lp)); }
    void line1(const line_parameters& lp, int sx, int sy)
    {
        calls.push_back(text("line1", "", lp) + join(sx, sy));
    }
    void line2(const line_parameters& lp, int ex, int ey)
    {
        calls.push_back(text("line2", "", lp) + join(ex, ey));
    }
    void line3(const line_parameters& lp, int sx, int sy, int ex, int ey)
    {
        calls.push_back(text("line3", "", lp) + join(sx, sy) + join(ex, ey));
    }

    static std::string text(const char* what, const char* side, int a, int b, int c, int d)
    {
        std::ostringstream s;
        s << what << side << " " << a << "," << b << " " << c << "," << d;
        return s.str();
    }
    static std::string text(const char* what, const char*, const line_parameters& lp)
    {
        std::ostringstream s;
        s << what << " " << lp.x1 << "," << lp.y1 << "-" << lp.x2 << "," << lp.y2 << " len " << lp.len;
        return s.str();
    }
    static std::string join(int x, int y)
    {
        return " j" + std::to_string(x) + "," + std::to_string(y);
    }
    // The kinds of the calls only ("line3", "semidot start", ...).
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            const auto sp = c.find(' ');
            std::string k = c.substr(0, sp);
            if (k == "semidot") k += c.substr(sp, c.find(' ', sp + 1) - sp);
            out.push_back(k);
        }
        return out;
    }
};

using strings = std::vector<std::string>;

TEST(RasRasterizerOutlineAa, VerticesWithinOnePointFivePixelsCollapse)
{
    call_recorder rec;
    rasterizer_outline_aa<call_recorder> ras(rec);
    ras.move_to(0, 0);
    ras.line_to(384, 0);  // exactly 1.5 pixels: one vertex
    ras.render(false);
    EXPECT_TRUE(rec.calls.empty());

    ras.move_to(0, 0);
    ras.line_to(385, 0);
    ras.render(false);
    EXPECT_EQ(rec.kinds(), (strings{"line3"}));
}

TEST(RasRasterizerOutlineAa, TwoVerticesWithRoundCapsDrawCapLineCap)
{
    call_recorder rec;
    rasterizer_outline_aa<call_recorder> ras(rec);
    ras.round_cap(true);
    ras.move_to_d(1, 1);
    ras.line_to_d(11, 1);
    ras.render(false);
    // (256, 256) → (2816, 256), length 2560; the join lines are perpendicular at both ends, the
    // join points a line's length away on the side of (dy, −dx).
    EXPECT_EQ(rec.calls, (strings{
                             "semidot start 256,256 256,-2304",
                             "line3 256,256-2816,256 len 2560 j256,-2304 j2816,-2304",
                             "semidot end 2816,256 2816,-2304",
                         }));
}

TEST(RasRasterizerOutlineAa, ThreeVerticesShareOneBisectrix)
{
    call_recorder rec;
    rasterizer_outline_aa<call_recorder> ras(rec);
    ras.move_to(0, 0);
    ras.line_to(2560, 0);
    ras.line_to(2560, 2560);
    ras.render(false);
    ASSERT_EQ(rec.calls.size(), 2u);
    int xb, yb;
    bisectrix(line_parameters(0, 0, 2560, 0, 2560), line_parameters(2560, 0, 2560, 2560, 2560), xb,
              yb);
    const std::string b = call_recorder::join(xb, yb);
    EXPECT_EQ(rec.calls[0], "line3 0,0-2560,0 len 2560 j0,-2560" + b);
    EXPECT_EQ(rec.calls[1], "line3 2560,0-2560,2560 len 2560" + b + " j5120,2560");
}

TEST(RasRasterizerOutlineAa, ClosedTriangleDrawsThreeJoinedLines)
{
    call_recorder rec;
    rasterizer_outline_aa<call_recorder> ras(rec);
    ras_test::polygon_source tri;
    tri.pts = {{10, 10}, {50, 10}, {30, 40}};  // quadrants 0, 1 and 3: every corner is joined
    ras.add_path(tri);
    EXPECT_EQ(rec.kinds(), (strings{"line3", "line3", "line3"}));
    EXPECT_EQ(rec.calls[0].substr(0, 31), "line3 2560,2560-12800,2560 len ");
}

TEST(RasRasterizerOutlineAa, CornersWithinOneDiagonalQuadrantGoUnjoined)
{
    // Lines 0 and 1 both run right (quadrant 0); 2 runs left, 3 up-left: only the corner between
    // 0 and 1 needs no join.
    ras_test::polygon_source poly;
    poly.pts = {{10, 10}, {60, 12}, {110, 16}, {60, 60}};
    {
        call_recorder rec;
        rasterizer_outline_aa<call_recorder> ras(rec);
        ras.add_path(poly);
        EXPECT_EQ(rec.kinds(), (strings{"line1", "line2", "line3", "line3"}));
    }
    {
        call_recorder rec;  // a renderer that wants every join (the image-pattern renderer)
        rec.accurate = true;
        rasterizer_outline_aa<call_recorder> ras(rec);
        ras.add_path(poly);
        EXPECT_EQ(rec.kinds(), (strings{"line3", "line3", "line3", "line3"}));
    }
    {
        call_recorder rec;  // open, five vertices: three lines of the same quadrant in a row
        rasterizer_outline_aa<call_recorder> ras(rec);
        ras.round_cap(true);
        ras_test::polygon_source open;
        open.close = false;
        open.pts = {{10, 10}, {60, 12}, {110, 16}, {160, 22}, {160, 80}};
        ras.add_path(open);
        // 0 and 1 meet without a join (line1 ends unjoined, line0 has none); 2 needs its end
        // join only (line2), 3 both.
        EXPECT_EQ(rec.kinds(), (strings{"line1", "semidot start", "line0", "line2", "line3",
                                        "semidot end"}));
    }
}

TEST(RasRasterizerOutlineAa, EndPolyWithoutCloseFlagLeavesThePolylineOpen)
{
    struct row {
        unsigned end_cmd;
        strings expected;
    };
    const row rows[] = {
        // Open: the triangle's two lines; the next line_to starts anew from its own point, so
        // the single vertex draws nothing.
        {path_cmd_end_poly, {"line3 0,0-2560,0", "line3 2560,0-2560,2560"}},
        // Closed: three lines, and the next line_to continues from the start (0, 0).
        {path_cmd_end_poly | path_flags_close,
         {"line3 0,0-2560,0", "line3 2560,0-2560,2560", "line3 2560,2560-0,0",
          "line3 0,0-0,5120"}},
    };
    for (const row& r : rows) {
        call_recorder rec;
        rasterizer_outline_aa<call_recorder> ras(rec);
        ras.add_vertex(0, 0, path_cmd_move_to);
        ras.add_vertex(10, 0, path_cmd_line_to);
        ras.add_vertex(10, 10, path_cmd_line_to);
        ras.add_vertex(0, 0, r.end_cmd);
        ras.add_vertex(0, 20, path_cmd_line_to);
        ras.render(false);
        strings got;
        for (const std::string& c : rec.calls) got.push_back(c.substr(0, c.find(" len")));
        EXPECT_EQ(got, r.expected) << r.end_cmd;
    }
}

TEST(RasRasterizerOutlineAa, RenderAllPathsSetsEachColourBeforeItsPath)
{
    struct two_paths {
        unsigned id = 0, i = 0;
        void rewind(unsigned p) { id = p; i = 0; }
        unsigned vertex(double* x, double* y)
        {
            if (i == 2) return path_cmd_stop;
            *x = i * 10.0;
            *y = id * 10.0;
            return i++ == 0 ? path_cmd_move_to : path_cmd_line_to;
        }
    } src;
    call_recorder rec;
    rasterizer_outline_aa<call_recorder> ras(rec);
    const rgba8 colors[2] = {rgba8::construct_rgba(7, 0, 0, 255), rgba8::construct_rgba(9, 0, 0, 255)};
    const unsigned ids[2] = {1, 2};
    ras.render_all_paths(src, colors, ids, 2);
    strings got;
    for (const std::string& c : rec.calls) got.push_back(c.substr(0, c.find(" len")));
    EXPECT_EQ(got, (strings{"color 7", "line3 0,2560-2560,2560", "color 9", "line3 0,5120-2560,5120"}));
}

// ---------------------------------------------------------------------------------------------
// Through the real renderer.

using cover_renderer = renderer_outline_aa<ras_test::cover_canvas>;

struct poly {
    std::vector<std::pair<double, double>> pts;
    bool closed;
};

template <class Ren>
void draw_poly(rasterizer_outline_aa<Ren>& ras, const poly& p)
{
    ras_test::polygon_source src;
    src.pts = p.pts;
    src.close = p.closed;
    ras.add_path(src);
}

// The sharpest corner of a polyline (the angle between its two lines at the vertex), degrees.
double sharpest_corner(const poly& p)
{
    const std::size_t n = p.pts.size();
    double least = 180.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!p.closed && (i == 0 || i + 1 == n)) continue;
        const auto& a = p.pts[(i + n - 1) % n];
        const auto& v = p.pts[i];
        const auto& b = p.pts[(i + 1) % n];
        const double ax = a.first - v.first, ay = a.second - v.second;
        const double bx = b.first - v.first, by = b.second - v.second;
        const double c = (ax * bx + ay * by) / std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
        least = std::min(least, std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / 3.14159265);
    }
    return least;
}

TEST(RasRasterizerOutlineAa, RandomPolylinesStayWithinTheirBoxWidenedByWidthAndMitre)
{
    // Joins are cut along the corners' bisectors, so a corner is mitred: its tip lies
    // (half width) / sin(angle / 2) beyond the vertex. Down to 60 degrees that is at most the
    // line's width; sharper corners are cut off max_extent pixels (4 half widths) beyond it.
    std::mt19937 rng(1717);
    std::uniform_real_distribution<double> pos(24.0, 104.0);
    std::uniform_real_distribution<double> width(1.0, 6.0);
    std::uniform_int_distribution<int> count(2, 8);
    int plain = 0;
    for (int round = 0; round < 400; ++round) {
        const double w = width(rng);
        line_profile_aa prof(gamma_none(), w);
        // Drawn twice: into a real picture (white, so any touched pixel shows) and into a
        // recorder of covers.
        ras_test::picture pic(128, 128);
        renderer_outline_aa<decltype(pic.ren)> pren(pic.ren, prof);
        pren.color(rgba8::construct_rgba(0, 0, 0, 255));
        rasterizer_outline_aa<renderer_outline_aa<decltype(pic.ren)>> pras(pren);
        ras_test::cover_canvas c(128, 128);
        cover_renderer ren(c, prof);
        rasterizer_outline_aa<cover_renderer> ras(ren);
        ras.round_cap(round % 2 == 0);
        pras.round_cap(round % 2 == 0);
        poly p;
        p.closed = round % 3 == 0;
        const int n = count(rng);
        double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
        for (int i = 0; i < n; ++i) {
            const double x = pos(rng), y = pos(rng);
            p.pts.push_back({x, y});
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, x);
            y2 = std::max(y2, y);
        }
        draw_poly(ras, p);
        draw_poly(pras, p);
        const bool mitre_within_width = sharpest_corner(p) >= 60.0;
        plain += mitre_within_width;
        const double m = w + (mitre_within_width ? 0.0 : (prof.subpixel_width() >> 6));
        int outside = 0, touched = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const std::uint8_t* q = pic.pixel(unsigned(x), unsigned(y));
                const bool changed = q[0] != 255 || q[1] != 255 || q[2] != 255;
                // Every covered pixel shows; a pixel may also change at cover 0 (the
                // premultiplied blend takes a level off at cover 0), but only one in a run.
                if (c.at(x, y) > 0) { EXPECT_TRUE(changed) << x << "," << y << " round " << round; }
                if (changed) { EXPECT_GE(c.at(x, y), 0) << x << "," << y << " round " << round; }
                if (!changed) continue;
                ++touched;
                // The pixel square [x, x + 1] × [y, y + 1] must touch the widened box.
                if (x + 1 < x1 - m || x > x2 + m || y + 1 < y1 - m || y > y2 + m) ++outside;
            }
        // A closed polygon needs three vertices; anything else draws.
        EXPECT_EQ(touched > 0, !(p.closed && n < 3)) << "round " << round;
        EXPECT_EQ(outside, 0) << "round " << round << " width " << w << " corner "
                              << sharpest_corner(p);
        if (outside) pic.save("outline_aa_outside_" + std::to_string(round) + ".png");
    }
    EXPECT_GT(plain, 50);  // both kinds were drawn often enough
}

TEST(RasRasterizerOutlineAa, WildCoordinatesDrawOnlyWhatReachesTheBox)
{
    // Vertices anywhere up to and beyond the coordinate limit, not finite ones among them, any
    // width: under the sanitizers an overflow or a stray write fails here, and lines from far
    // away must not be walked pixel by pixel (the test would take minutes).
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double wild[] = {-1e6, 1e6, -3e6, 4e6, 1e9, -1e12, inf, -inf, nan, 0.0, 63.9, -0.5};
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> pick(0, 2 * int(std::size(wild)) - 1);
    std::uniform_real_distribution<double> inside(0.0, 64.0);
    std::uniform_real_distribution<double> width(0.0, 300.0);
    std::uniform_int_distribution<int> count(2, 6);
    ras_test::pattern_source patt_src{7, 5, {}};
    const pattern_filter_bilinear_rgba bilinear;
    line_image_pattern patt(bilinear);
    patt.create(patt_src);
    long drawn = 0;
    for (int round = 0; round < 300; ++round) {
        line_profile_aa prof(gamma_none(), width(rng));
        ras_test::cover_canvas c(64, 64);
        cover_renderer ren(c, prof);
        rasterizer_outline_aa<cover_renderer> ras(ren);
        renderer_outline_image<ras_test::cover_canvas> iren(c, patt);
        rasterizer_outline_aa<renderer_outline_image<ras_test::cover_canvas>> iras(iren);
        iren.start_x(round * 1e7 - 1e9);
        ras.round_cap(round % 2 == 0);
        iras.round_cap(true);
        poly p;
        p.closed = round % 3 == 0;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            const int k = pick(rng);
            const int m = int(std::size(wild));
            p.pts.push_back({k < m ? wild[k] : inside(rng), k % 3 == 0 ? inside(rng) : wild[k % m]});
        }
        draw_poly(ras, p);
        draw_poly(iras, p);
        drawn += c.pixels;
        EXPECT_LT(c.pixels, 2000000) << round;
    }
    EXPECT_GT(drawn, 0);
}

TEST(RasRasterizerOutlineAa, PictureOfEveryJoinKind)
{
    ras_test::picture pic(480, 320);
    line_profile_aa prof(gamma_none(), 1.0);
    renderer_outline_aa<decltype(pic.ren)> ren(pic.ren, prof);
    rasterizer_outline_aa<renderer_outline_aa<decltype(pic.ren)>> ras(ren);
    const rgba8 black = rgba8::construct_rgba(0, 0, 0, 255);
    const rgba8 blue = rgba8::construct_rgba(0, 0, 200, 255);
    const double widths[] = {1.0, 3.0, 8.0};
    for (int row = 0; row < 3; ++row) {
        prof.width(widths[row]);
        const double oy = 20 + row * 100;
        ren.color(row == 1 ? blue : black);
        // Column 1: a zigzag with sharp, right and obtuse corners (all joined), round caps.
        ras.round_cap(true);
        draw_poly(ras, {{{10, oy + 60}, {30, oy}, {50, oy + 60}, {90, oy + 20}, {130, oy + 60},
                         {130, oy + 10}},
                        false});
        // Column 2: a gentle curve whose corners stay in one diagonal quadrant (no joins), butt.
        ras.round_cap(false);
        poly arc{{}, false};
        for (int k = 0; k <= 8; ++k)
            arc.pts.push_back({160 + k * 12.0, oy + 60 - 30 * std::sin(k * 3.14159 / 8)});
        draw_poly(ras, arc);
        // Column 3: a closed star (every join at its sharpest) and a closed square.
        poly star{{}, true};
        for (int k = 0; k < 10; ++k) {
            const double r = k % 2 ? 14 : 40;
            const double a = k * 3.14159 / 5 - 3.14159 / 2;
            star.pts.push_back({320 + r * std::cos(a), oy + 35 + r * std::sin(a)});
        }
        draw_poly(ras, star);
        draw_poly(ras, {{{390, oy + 5}, {460, oy + 5}, {460, oy + 70}, {390, oy + 70}}, true});
    }
    ASSERT_TRUE(pic.save("outline_aa_joins.png"));
    // The square's top edge (width 8 in the last row) is solid black across its middle.
    const std::uint8_t* p = pic.pixel(425, 225);
    EXPECT_EQ(p[0] + p[1] + p[2], 0);
}

} // namespace
} // namespace ras
