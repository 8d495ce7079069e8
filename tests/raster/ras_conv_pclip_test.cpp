#include "raster/ras_conv_pclip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/ras_path_storage.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;
constexpr unsigned CLOSE = path_cmd_end_poly | path_flags_close;

path_storage square(double x1, double y1, double x2, double y2, bool close = true)
{
    path_storage p;
    p.move_to(x1, y1);
    p.line_to(x2, y1);
    p.line_to(x2, y2);
    p.line_to(x1, y2);
    if (close) p.close_polygon();
    return p;
}

// Vertex counts of the contours read out, checking that each is move_to, line_to …, close.
std::vector<int> contour_sizes(const std::vector<vtx>& v)
{
    std::vector<int> sizes;
    int n = 0;
    for (const vtx& c : v) {
        if (c.cmd == M) {
            EXPECT_EQ(n, 0);
            n = 1;
        } else if (c.cmd == L) {
            EXPECT_GT(n, 0);
            ++n;
        } else {
            EXPECT_EQ(c.cmd, CLOSE);
            sizes.push_back(n);
            n = 0;
        }
    }
    EXPECT_EQ(n, 0);
    return sizes;
}

double area(const std::vector<vtx>& v)
{
    double total = 0, a = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].cmd == M) {
            first = i;
            a = 0;
        }
        if (v[i].cmd == CLOSE) {
            for (std::size_t k = first; k < i; ++k) {
                const vtx& p = v[k];
                const vtx& q = v[k + 1 < i ? k + 1 : first];
                a += p.x * q.y - q.x * p.y;
            }
            total += std::fabs(a / 2);
        }
    }
    return total;
}

TEST(RasConvPclip, OperationsOnTwoSquares)
{
    struct Case {
        unsigned op;
        std::vector<int> sizes;
        double area;
    } cases[] = {
        {pclip_op_or, {8}, 7},
        {pclip_op_and, {4}, 1},
        {pclip_op_xor, {}, 6},  // xor's contour split is the clipper's business; the area is not
        {pclip_op_a_minus_b, {6}, 3},
        {pclip_op_b_minus_a, {6}, 3},
        {7, {}, 0},  // an unknown operation yields nothing
    };
    for (const Case& c : cases) {
        path_storage a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
        conv_pclip<path_storage, path_storage> conv(a, b, c.op);
        std::vector<vtx> v = read(conv);
        if (c.op != pclip_op_xor) { EXPECT_EQ(contour_sizes(v), c.sizes) << "op " << c.op; }
        EXPECT_DOUBLE_EQ(area(v), c.area) << "op " << c.op;
    }
}

TEST(RasConvPclip, AndGivesTheSharedSquare)
{
    path_storage a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
    conv_pclip<path_storage, path_storage> conv(a, b, pclip_op_and);
    std::vector<vtx> v = read(conv);
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(v[i].x == 1 || v[i].x == 2);
        EXPECT_TRUE(v[i].y == 1 || v[i].y == 2);
    }
    // b minus a is a minus b with the roles swapped: (1,1)-(3,3) without the shared square.
    conv.operation(pclip_op_b_minus_a);
    v = read(conv);
    EXPECT_DOUBLE_EQ(area(v), 3);
    for (const vtx& c : v) {
        if (c.cmd != CLOSE) {
            EXPECT_GE(c.x, 1);
            EXPECT_GE(c.y, 1);
        }
    }
}

// A closed sub-path repeats its start (harmless to the clipper); an open one is used as it is:
// the clipper closes every contour. Curve control points count as vertices.
TEST(RasConvPclip, OpenClosedAndCurvedSubPathsAreAllPolygons)
{
    path_storage open = square(0, 0, 2, 2, false);
    path_storage empty;
    conv_pclip<path_storage, path_storage> conv(open, empty, pclip_op_or);
    EXPECT_DOUBLE_EQ(area(read(conv)), 4);

    path_storage curved;
    curved.move_to(0, 0);
    curved.line_to(4, 0);
    curved.curve3(4, 4, 0, 4);  // control (4, 4) becomes a corner
    curved.close_polygon();
    conv_pclip<path_storage, path_storage> c2(curved, empty, pclip_op_or);
    EXPECT_DOUBLE_EQ(area(read(c2)), 16);
}

TEST(RasConvPclip, TwoPointSubPathContributesNothing)
{
    path_storage a = square(0, 0, 2, 2);
    a.move_to(10, 10);
    a.line_to(20, 20);
    path_storage b;
    conv_pclip<path_storage, path_storage> conv(a, b, pclip_op_or);
    std::vector<vtx> v = read(conv);
    EXPECT_EQ(contour_sizes(v), (std::vector<int>{4}));
}

TEST(RasConvPclip, RewindRecomputesFromTheSources)
{
    path_storage a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
    conv_pclip<path_storage, path_storage> conv(a, b, pclip_op_and);
    EXPECT_DOUBLE_EQ(area(read(conv)), 1);
    b = square(0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(area(read(conv)), 1);
    b = square(5, 5, 6, 6);
    EXPECT_TRUE(read(conv).empty());
    // Reading on after the stop yields stop again.
    double x, y;
    EXPECT_EQ(conv.vertex(&x, &y), path_cmd_stop);
}

// Whatever allocation fails, in the operands or inside the clipper, the converter yields
// nothing at all rather than part of a shape, and works again once memory is back.
TEST(RasConvPclip, OutOfMemoryYieldsNothing)
{
    test::alloc_hook_guard guard;
    path_storage a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
    conv_pclip<path_storage, path_storage> conv(a, b, pclip_op_or);
    int failed_runs = 0;
    for (long k = 0; k < 200; ++k) {
        ras_fail_allocations_after(k);
        std::vector<vtx> v = read(conv);
        ras_fail_allocations_after(-1);
        if (conv.failed()) {
            ++failed_runs;
            EXPECT_TRUE(v.empty()) << k;
        } else {
            EXPECT_DOUBLE_EQ(area(v), 7) << k;
            break;
        }
    }
    EXPECT_GT(failed_runs, 3);
    EXPECT_DOUBLE_EQ(area(read(conv)), 7);
}

} // namespace
} // namespace ras
