// The polygon clipper: the hand-worked probes, then random pairs checked against an independent
// oracle (areas from the shoelace formula and the inclusion–exclusion identities, and point
// sampling under the even-odd rule), then failure handling.
#include "raster/ras_pclip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

struct pt {
    double x, y;
};
using contour_v = std::vector<pt>;
using polygon_v = std::vector<contour_v>;

// A pclip_polygon holding copies of the contours (it frees them itself).
pclip_polygon make_polygon(const polygon_v& p)
{
    pclip_polygon r;
    if (p.empty()) return r;
    ras_alloc_array(r.contour, p.size());
    r.num_contours = int(p.size());
    for (std::size_t c = 0; c < p.size(); ++c) {
        r.contour[c].num_vertices = int(p[c].size());
        r.contour[c].vertex = nullptr;
        ras_alloc_array(r.contour[c].vertex, p[c].size());
        for (std::size_t i = 0; i < p[c].size(); ++i) r.contour[c].vertex[i] = {p[c][i].x, p[c][i].y};
    }
    return r;
}

struct result_v {
    polygon_v contours;
    std::vector<int> hole;
};

result_v to_vectors(const pclip_polygon& p)
{
    result_v r;
    for (int c = 0; c < p.num_contours; ++c) {
        contour_v v;
        for (int i = 0; i < p.contour[c].num_vertices; ++i) v.push_back({p.contour[c].vertex[i].x, p.contour[c].vertex[i].y});
        r.contours.push_back(v);
        r.hole.push_back(p.hole ? p.hole[c] : 0);  // inputs carry no hole flags
    }
    return r;
}

result_v clip(pclip_op op, const polygon_v& a, const polygon_v& b)
{
    pclip_polygon pa = make_polygon(a), pb = make_polygon(b), out;
    pclip_polygon_clip(op, pa, pb, out);
    return to_vectors(out);
}

double signed_area(const contour_v& c)
{
    double a = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const pt& p = c[i];
        const pt& q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// The result's area: outlines count, holes subtract.
double result_area(const result_v& r)
{
    double a = 0;
    for (std::size_t c = 0; c < r.contours.size(); ++c) {
        double s = std::fabs(signed_area(r.contours[c]));
        a += r.hole[c] ? -s : s;
    }
    return a;
}

// Even-odd inclusion of a point in a set of contours (crossing count of a ray to +x).
bool inside(const polygon_v& p, double x, double y)
{
    bool in = false;
    for (const contour_v& c : p) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            const pt& a = c[i];
            const pt& b = c[j];
            if ((a.y > y) != (b.y > y)) {
                double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x < xc) in = !in;
            }
        }
    }
    return in;
}

bool expected_inside(pclip_op op, bool a, bool b)
{
    switch (op) {
    case pclip_diff: return a && !b;
    case pclip_int: return a && b;
    case pclip_xor: return a != b;
    case pclip_union: return a || b;
    }
    return false;
}

polygon_v square(double x1, double y1, double x2, double y2)
{
    return {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
}

// ---------------------------------------------------------------------------------------------
// Probes

TEST(RasPclip, OverlappingSquares)
{
    polygon_v a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
    result_v u = clip(pclip_union, a, b);
    ASSERT_EQ(u.contours.size(), 1u);
    EXPECT_EQ(u.contours[0].size(), 8u);
    EXPECT_EQ(u.hole[0], 0);
    EXPECT_DOUBLE_EQ(result_area(u), 7);

    result_v i = clip(pclip_int, a, b);
    ASSERT_EQ(i.contours.size(), 1u);
    ASSERT_EQ(i.contours[0].size(), 4u);
    for (const pt& p : i.contours[0]) {
        EXPECT_TRUE(p.x == 1 || p.x == 2) << p.x;
        EXPECT_TRUE(p.y == 1 || p.y == 2) << p.y;
    }
    EXPECT_DOUBLE_EQ(result_area(i), 1);

    result_v d = clip(pclip_diff, a, b);
    ASSERT_EQ(d.contours.size(), 1u);
    EXPECT_EQ(d.contours[0].size(), 6u);
    EXPECT_DOUBLE_EQ(result_area(d), 3);

    result_v x = clip(pclip_xor, a, b);
    EXPECT_DOUBLE_EQ(result_area(x), 6);
}

TEST(RasPclip, DisjointSquares)
{
    polygon_v a = square(0, 0, 1, 1), b = square(5, 5, 6, 6);
    result_v u = clip(pclip_union, a, b);
    ASSERT_EQ(u.contours.size(), 2u);
    EXPECT_EQ(u.hole, (std::vector<int>{0, 0}));
    EXPECT_TRUE(clip(pclip_int, a, b).contours.empty());
    // The difference is the subject itself.
    result_v d = clip(pclip_diff, a, b);
    ASSERT_EQ(d.contours.size(), 1u);
    EXPECT_EQ(d.contours[0].size(), 4u);
    EXPECT_DOUBLE_EQ(result_area(d), 1);
}

TEST(RasPclip, SquareMinusInnerSquareHasOneHole)
{
    result_v d = clip(pclip_diff, square(0, 0, 10, 10), square(3, 3, 6, 6));
    ASSERT_EQ(d.contours.size(), 2u);
    EXPECT_EQ(d.hole[0] + d.hole[1], 1);
    EXPECT_DOUBLE_EQ(result_area(d), 91);
}

TEST(RasPclip, EmptyOperands)
{
    polygon_v a = square(0, 0, 2, 2);
    struct Case {
        const char* what;
        pclip_op op;
        polygon_v subject, clip;
        double area;
    } cases[] = {
        {"union with empty clip is the subject", pclip_union, a, {}, 4},
        {"union with empty subject is the clip", pclip_union, {}, a, 4},
        {"xor with empty clip is the subject", pclip_xor, a, {}, 4},
        {"difference minus nothing is the subject", pclip_diff, a, {}, 4},
        {"intersection with empty clip", pclip_int, a, {}, 0},
        {"difference of empty subject", pclip_diff, {}, a, 0},
        {"both empty", pclip_union, {}, {}, 0},
    };
    for (const Case& c : cases) {
        result_v r = clip(c.op, c.subject, c.clip);
        EXPECT_DOUBLE_EQ(result_area(r), c.area) << c.what;
        EXPECT_EQ(r.contours.size(), c.area ? 1u : 0u) << c.what;
    }
}

// Contours of fewer than three distinct heights enclose nothing; collinear vertices in the middle
// of a horizontal run are dropped.
TEST(RasPclip, DegenerateContours)
{
    polygon_v flat = {{{0, 0}, {5, 0}, {9, 0}}};
    EXPECT_TRUE(clip(pclip_union, flat, {}).contours.empty());
    polygon_v two = {{{0, 0}, {5, 5}}};
    EXPECT_TRUE(clip(pclip_union, two, {}).contours.empty());
    polygon_v runs = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {2, 3}, {0, 3}}};
    result_v r = clip(pclip_union, runs, {});
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_EQ(r.contours[0].size(), 4u);
    EXPECT_DOUBLE_EQ(result_area(r), 9);
    // Heights within the machine epsilon are one scanline.
    polygon_v tilted = {{{0, 0}, {3, 1e-17}, {3, 3}, {0, 3}}};
    r = clip(pclip_union, tilted, {});
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_EQ(r.contours[0].size(), 4u);
}

// A contour with an infinite or NaN coordinate is passed over; the others still count.
TEST(RasPclip, NonFiniteContoursArePassedOver)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    polygon_v a = {square(0, 0, 2, 2)[0], {{0, 0}, {nan, 5}, {5, 5}}, {{0, 0}, {inf, 1}, {3, -inf}}};
    for (pclip_op op : {pclip_diff, pclip_int, pclip_xor, pclip_union}) {
        result_v r = clip(op, a, square(1, 1, 3, 3));
        const double want[4] = {3, 1, 6, 7};
        EXPECT_DOUBLE_EQ(result_area(r), want[op]) << op;
    }
}

// The result record may be one of the operands: the operand is replaced by the result.
TEST(RasPclip, ResultMayBeTheSubject)
{
    pclip_polygon a = make_polygon(square(0, 0, 2, 2));
    pclip_polygon b = make_polygon(square(1, 1, 3, 3));
    pclip_polygon_clip(pclip_int, a, b, a);
    result_v r = to_vectors(a);
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(result_area(r), 1);
    pclip_polygon_clip(pclip_union, a, b, b);
    EXPECT_DOUBLE_EQ(result_area(to_vectors(b)), 4);
}

// The inputs are never written to, whatever the overlap test skips.
TEST(RasPclip, InputsStayUntouched)
{
    polygon_v a = square(0, 0, 2, 2), far = square(50, 50, 51, 51), b = square(1, 1, 3, 3);
    polygon_v subject = {a[0], far[0]};
    polygon_v clipper = {b[0], far[0]};
    pclip_polygon ps = make_polygon(subject), pc = make_polygon(clipper), out;
    for (pclip_op op : {pclip_int, pclip_diff}) {
        pclip_polygon_clip(op, ps, pc, out);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(ps.contour[c].num_vertices, 4);
            EXPECT_EQ(pc.contour[c].num_vertices, 4);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Random pairs against the oracle

// A random polygon with its even-odd area when the generator knows it (NaN otherwise).
struct sample {
    polygon_v poly;
    double area;
    std::string kind;
};

class generator {
public:
    explicit generator(std::uint32_t seed) : m_rng(seed) {}

    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // Vertices in angular order around a centre, every angular gap below π: star-shaped around
    // the centre, so simple.
    contour_v star(double cx, double cy, int n, double rmin, double rmax)
    {
        if (n < 4) n = 4;
        contour_v c;
        for (int i = 0; i < n; ++i) {
            double a = 6.283185307179586 * (double(i) + real(0, 0.9)) / double(n);
            double r = real(rmin, rmax);
            c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return c;
    }

    // Lattice polygons: a star snapped to the lattice, kept only when it is still simple.
    contour_v lattice_star(int cx, int cy, int n, int rmax)
    {
        for (;;) {
            contour_v c = star(cx, cy, n, 1, rmax);
            for (pt& p : c) p = {std::round(p.x), std::round(p.y)};
            c = without_repeats(c);
            if (c.size() >= 3 && is_simple(c) && signed_area(c) != 0) return c;
        }
    }

    sample make(int family)
    {
        switch (family) {
        case 0: {  // convex: points in angular order on a circle
            double cx = real(30, 70), cy = real(30, 70), r = real(10, 40);
            int n = integer(3, 12);
            contour_v k;
            for (int i = 0; i < n; ++i) {
                double a = 6.283185307179586 * (double(i) + real(0, 0.9)) / double(n);
                k.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            return {{k}, std::fabs(signed_area(k)), "convex"};
        }
        case 1: {  // concave star, real coordinates
            contour_v c = star(real(30, 70), real(30, 70), integer(3, 25), 2, 40);
            return {{c}, std::fabs(signed_area(c)), "star"};
        }
        case 2: {  // star with a hole inside it
            double cx = real(30, 70), cy = real(30, 70);
            contour_v outer = star(cx, cy, integer(3, 16), 20, 40);
            // The outer star reaches at least 20·cos(π/n)… keep the hole well inside its inradius.
            contour_v hole = star(cx + real(-1, 1), cy + real(-1, 1), integer(3, 10), 1, 4);
            if (integer(0, 1)) std::reverse(hole.begin(), hole.end());
            double area = std::fabs(signed_area(outer)) - std::fabs(signed_area(hole));
            if (!contains_all(outer, hole)) return make(1);
            return {{outer, hole}, area, "holed"};
        }
        case 3: {  // lattice polygons: shared and collinear edges, coincident vertices
            contour_v c = lattice_star(integer(3, 7), integer(3, 7), integer(3, 9), integer(2, 5));
            return {{c}, std::fabs(signed_area(c)), "lattice"};
        }
        case 4: {  // lattice rectangles, often sharing whole edges
            int x1 = integer(0, 8), y1 = integer(0, 8), x2 = x1 + integer(1, 5), y2 = y1 + integer(1, 5);
            return {square(x1, y1, x2, y2), double((x2 - x1) * (y2 - y1)), "rectangle"};
        }
        case 5: {  // self-touching: two squares meeting at one vertex, one contour
            int x = integer(0, 4), y = integer(0, 4), a = integer(1, 4), b = integer(1, 4), c = integer(1, 4),
                d = integer(1, 4);
            contour_v k = {{double(x), double(y)},         {double(x + a), double(y)},
                           {double(x + a), double(y + b)}, {double(x + a + c), double(y + b)},
                           {double(x + a + c), double(y + b + d)}, {double(x + a), double(y + b + d)},
                           {double(x + a), double(y + b)}, {double(x), double(y + b)}};
            return {{k}, double(a * b + c * d), "self-touching"};
        }
        case 6: {  // lattice star with collinear extra vertices and repeated vertices
            contour_v c = lattice_star(integer(3, 7), integer(3, 7), integer(3, 7), integer(2, 5));
            contour_v k;
            for (std::size_t i = 0; i < c.size(); ++i) {
                const pt& p = c[i];
                const pt& q = c[(i + 1) % c.size()];
                k.push_back(p);
                if (integer(0, 2) == 0) k.push_back(p);
                if (integer(0, 1)) k.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2});
            }
            return {{k}, std::fabs(signed_area(c)), "collinear"};
        }
        default: {  // self-crossing: area unknown, checked by sampling only
            contour_v c;
            int n = integer(4, 9);
            for (int i = 0; i < n; ++i) c.push_back({real(20, 80), real(20, 80)});
            return {{c}, std::nan(""), "self-crossing"};
        }
        }
    }

    // Moves every vertex by up to ±eps: near-integer coordinates.
    void jitter(polygon_v& p, double eps)
    {
        for (contour_v& c : p)
            for (pt& v : c) {
                v.x += real(-eps, eps);
                v.y += real(-eps, eps);
            }
    }

private:
    static contour_v without_repeats(const contour_v& c)
    {
        contour_v r;
        for (const pt& p : c)
            if (r.empty() || r.back().x != p.x || r.back().y != p.y) r.push_back(p);
        while (r.size() > 1 && r.back().x == r.front().x && r.back().y == r.front().y) r.pop_back();
        return r;
    }

    static double orient(const pt& a, const pt& b, const pt& c)
    {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    static bool on_segment(const pt& a, const pt& b, const pt& p)
    {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
               p.y <= std::max(a.y, b.y);
    }
    static bool segments_meet(const pt& a, const pt& b, const pt& c, const pt& d)
    {
        double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
        if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
        if (o1 == 0 && on_segment(a, b, c)) return true;
        if (o2 == 0 && on_segment(a, b, d)) return true;
        if (o3 == 0 && on_segment(c, d, a)) return true;
        if (o4 == 0 && on_segment(c, d, b)) return true;
        return false;
    }
    // Exact for lattice points: no two edges meet except neighbours at their shared vertex, and
    // neighbours do not fold back onto each other.
    static bool is_simple(const contour_v& c)
    {
        const std::size_t n = c.size();
        for (std::size_t i = 0; i < n; ++i) {
            const pt& a = c[i];
            const pt& b = c[(i + 1) % n];
            const pt& nb = c[(i + 2) % n];
            if (orient(a, b, nb) == 0 && (b.x - a.x) * (nb.x - b.x) + (b.y - a.y) * (nb.y - b.y) < 0) return false;
            for (std::size_t j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1) continue;
                if (segments_meet(a, b, c[j], c[(j + 1) % n])) return false;
            }
        }
        return true;
    }
    static bool contains_all(const contour_v& outer, const contour_v& inner)
    {
        for (const pt& p : inner)
            if (!inside({outer}, p.x, p.y)) return false;
        // Every inner vertex inside and the inner star tiny next to the outer one's inradius.
        return true;
    }

    std::mt19937 m_rng;
};

std::string describe(const polygon_v& p)
{
    std::ostringstream os;
    os.precision(17);
    for (const contour_v& c : p) {
        os << "{";
        for (const pt& v : c) os << "{" << v.x << "," << v.y << "},";
        os << "} ";
    }
    return os.str();
}

struct oracle_stats {
    int pairs = 0;
    int area_checks = 0;
    int failures = 0;
};

// Checks one pair under all four operations. Returns false (with a message) at the first
// disagreement.
bool check_pair(const sample& a, const sample& b, oracle_stats& st, std::string& why)
{
    const polygon_v& pa = a.poly;
    const polygon_v& pb = b.poly;
    result_v r[4];
    const pclip_op ops[4] = {pclip_diff, pclip_int, pclip_xor, pclip_union};
    for (int k = 0; k < 4; ++k) r[k] = clip(ops[k], pa, pb);

    // Point sampling over the common bounding box, on a grid offset by irrational amounts so that
    // no sample lies on a lattice edge.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const polygon_v* p : {&pa, &pb})
        for (const contour_v& c : *p)
            for (const pt& v : c) {
                x0 = std::min(x0, v.x);
                y0 = std::min(y0, v.y);
                x1 = std::max(x1, v.x);
                y1 = std::max(y1, v.y);
            }
    const int grid = 37;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < grid; ++i) {
            for (int j = 0; j < grid; ++j) {
                double x = x0 + (x1 - x0) * (i + 0.5 + 0.0141421356 * std::sqrt(3.0)) / grid;
                double y = y0 + (y1 - y0) * (j + 0.5 + 0.0173205081 * std::sqrt(2.0)) / grid;
                bool want = expected_inside(ops[k], inside(pa, x, y), inside(pb, x, y));
                bool got = inside(r[k].contours, x, y);
                if (want != got) {
                    std::ostringstream os;
                    os << "op " << int(ops[k]) << " at (" << x << ", " << y << ") want " << want << " got " << got;
                    why = os.str();
                    return false;
                }
            }
        }
    }

    // Areas: inclusion–exclusion with the shoelace areas of the operands.
    double ad = result_area(r[0]), ai = result_area(r[1]), ax = result_area(r[2]), au = result_area(r[3]);
    double scale = std::max(1.0, (x1 - x0) * (y1 - y0));
    double tol = 1e-9 * scale + 1e-6;
    auto fail = [&](const char* what, double got, double want) {
        std::ostringstream os;
        os.precision(12);
        os << what << ": " << got << " vs " << want;
        why = os.str();
        return false;
    };
    if (std::fabs(ax - (au - ai)) > tol) return fail("xor = union - intersection", ax, au - ai);
    if (!std::isnan(a.area) && !std::isnan(b.area)) {
        ++st.area_checks;
        if (std::fabs(au - (a.area + b.area - ai)) > tol) return fail("|A u B| = |A| + |B| - |A n B|", au, a.area + b.area - ai);
        if (std::fabs(ad - (a.area - ai)) > tol) return fail("A - B = A - A n B", ad, a.area - ai);
    }
    return true;
}

TEST(RasPclipOracle, RandomPairsAgreeWithSamplingAndAreas)
{
    generator g(20261217);
    oracle_stats st;
    const int pairs = 2000;
    for (int n = 0; n < pairs; ++n) {
        int family_a = n % 8;
        int family_b = (n / 8) % 8;
        // Keep lattice families together so that edges are shared as often as possible.
        if (family_a >= 3 && family_a <= 6) family_b = 3 + (n / 8) % 4;
        sample a = g.make(family_a);
        sample b = g.make(family_b);
        if (n % 5 == 4) {
            // near-integer: the same shapes moved by less than a millionth, or by a few epsilons
            const double eps = (n % 10 == 4) ? 1e-9 : 4e-16;
            g.jitter(a.poly, eps);
            g.jitter(b.poly, eps);
            // The areas move by less than the perimeter times the jitter: well within the
            // tolerance below.
        }
        if (n % 23 == 0) b = a;  // identical operands
        ++st.pairs;
        std::string why;
        if (!check_pair(a, b, st, why)) {
            ++st.failures;
            ADD_FAILURE() << "pair " << n << " (" << a.kind << ", " << b.kind << "): " << why << "\n A = "
                          << describe(a.poly) << "\n B = " << describe(b.poly);
            if (st.failures > 5) break;
        }
    }
    EXPECT_EQ(st.failures, 0);
    EXPECT_GT(st.area_checks, pairs / 2);
}

// Wild input: coordinates drawn from a handful of values that are equal, within the tolerance,
// just beyond it, huge or tiny. Nothing is asked of the result but that the clip ends, keeps to
// its memory (the sanitizer build checks that) and yields only finite vertices.
TEST(RasPclipOracle, WildCoordinatesEndWithFiniteResults)
{
    const double values[] = {0, 1, 1 + 2.220446049250313e-16, 1 - 1.1102230246251565e-16, 1 + 4.440892098500626e-16,
                             -1, 1e-300, 3, 1e150, -1e150, 1e300, -1e300};
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, int(std::size(values)) - 1), count(0, 9), contours(0, 3);
    for (int n = 0; n < 3000; ++n) {
        polygon_v p[2];
        for (polygon_v& poly : p) {
            for (int c = contours(rng); c > 0; --c) {
                contour_v k;
                for (int i = count(rng); i > 0; --i) k.push_back({values[pick(rng)], values[pick(rng)]});
                poly.push_back(k);
            }
        }
        for (pclip_op op : {pclip_diff, pclip_int, pclip_xor, pclip_union}) {
            result_v r = clip(op, p[0], p[1]);
            for (const contour_v& c : r.contours) {
                EXPECT_GE(c.size(), 3u);
                for (const pt& v : c) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Failure handling

// Every allocation the clip makes is made to fail in turn: each failure raises one of the fixed
// texts, the inputs and the previous result stay as they were, and nothing leaks (the sanitizer
// build checks that).
TEST(RasPclip, AllocationFailuresRaiseFixedTextsAndKeepEverything)
{
    test::alloc_hook_guard guard;
    const std::vector<std::string> texts = {
        "LMT insertion", "scanbeam tree insertion", "edge table creation", "IT insertion", "ST insertion",
        "vertex node creation", "polygon node creation", "Bounding box creation", "overlap table creation",
        "sbt creation", "hole flag table creation", "contour creation", "vertex creation"};
    generator g(7);
    polygon_v a = {g.star(50, 50, 30, 5, 40), g.star(150, 50, 5, 5, 10)};
    polygon_v b = {g.star(55, 45, 30, 5, 40), g.star(150, 150, 5, 5, 10)};
    pclip_polygon pa = make_polygon(a), pb = make_polygon(b);
    std::vector<std::string> seen;
    for (pclip_op op : {pclip_int, pclip_union}) {
        for (long k = 0;; ++k) {
            pclip_polygon out = make_polygon(square(0, 0, 1, 1));
            ras_fail_allocations_after(k);
            bool raised = false;
            try {
                pclip_polygon_clip(op, pa, pb, out);
            } catch (const pclip_error& e) {
                raised = true;
                std::string t = e.what();
                EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
                if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
            }
            ras_fail_allocations_after(-1);
            for (int c = 0; c < 2; ++c) {
                EXPECT_EQ(pa.contour[c].num_vertices, int(a[c].size()));
                EXPECT_EQ(pb.contour[c].num_vertices, int(b[c].size()));
            }
            if (!raised) break;
            EXPECT_DOUBLE_EQ(result_area(to_vectors(out)), 1) << "the old result stays";
        }
    }
    // The small inputs reach every kind of allocation the clip makes.
    for (const char* t : {"LMT insertion", "scanbeam tree insertion", "edge table creation", "IT insertion",
                          "ST insertion", "vertex node creation", "polygon node creation", "Bounding box creation",
                          "overlap table creation", "sbt creation", "hole flag table creation", "contour creation",
                          "vertex creation"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
}

} // namespace
} // namespace ras
