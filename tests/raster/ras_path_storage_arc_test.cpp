/*
 * Checks how path_storage turns an elliptical arc command into stored vertices. An arc that can't
 * be drawn shrinks to a move, a line or nothing; a proper one becomes a line to its start followed
 * by curve4 vertices, compared here with the output of bezier_arc_svg for the same arguments.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/ras_bezier_arc.h"
#include "raster/ras_path_storage.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to, C4 = path_cmd_curve4;

TEST(RasPathStorageArc, DegenerateArcsAreMovesLinesOrNothing)
{
    // With no current point there is nothing to start the arc from, so only a move to its end is
    // stored. In the last case two radii of 1 span at most 2, far short of the distance of 8.
    struct Case {
        const char* what;
        bool start_with_move;
        double rx, ry, x, y;
        std::vector<vtx> expected;
    } cases[] = {
        {"first command", false, 5, 5, 10, 0, {{M, 10, 0}}},
        {"zero radius", true, 0, 5, 10, 0, {{M, 0, 0}, {L, 10, 0}}},
        {"tiny radius", true, 5, 1e-31, 10, 0, {{M, 0, 0}, {L, 10, 0}}},
        {"same point", true, 5, 5, 0, 0, {{M, 0, 0}}},
        {"radii far too small", true, 1, 1, 8, 0, {{M, 0, 0}, {L, 8, 0}}},
    };
    for (const Case& c : cases) {
        path_storage p;
        if (c.start_with_move) p.move_to(0, 0);
        p.arc_to(c.rx, c.ry, 0, false, true, c.x, c.y);
        EXPECT_EQ(read(p), c.expected) << c.what;
    }
}

TEST(RasPathStorageArc, ArcIsALineToTheStartThenCurveSegments)
{
    path_storage p;
    p.move_to(0, 0);
    p.arc_to(1, 1, 0, false, true, 2, 0);
    std::vector<vtx> v = read(p);

    bezier_arc_svg a(0, 0, 1, 1, 0, false, true, 2, 0);
    std::vector<vtx> expected = {{M, 0, 0}, {L, 0, 0}};
    // Starts at 2 because the first coordinate pair is the start point, already expected as the
    // line_to. num_vertices counts single coordinates, hence the step of 2.
    for (unsigned i = 2; i < a.num_vertices(); i += 2) expected.push_back({C4, a.vertices()[i], a.vertices()[i + 1]});
    EXPECT_EQ(v, expected);
    EXPECT_EQ(v.back(), (vtx{C4, 2, 0}));
}

TEST(RasPathStorageArc, RelativeEndPointAndNegativeRadii)
{
    path_storage p;
    p.move_to(10, 10);
    // The offset 2, 0 from 10, 10 gives the end point 12, 10, and the sign of the radii makes no
    // difference.
    p.arc_rel(-1, -1, 0, false, true, 2, 0);
    path_storage q;
    q.move_to(10, 10);
    q.arc_to(1, 1, 0, false, true, 12, 10);
    EXPECT_EQ(read(p), read(q));
}

TEST(RasPathStorageArc, NonFiniteEndPointIsDropped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    path_storage p;
    p.move_to(0, 0);
    p.arc_to(5, 5, 0, false, true, nan, 3);
    p.arc_to(nan, 5, 0, false, true, 4, 3);  // unusable radius: a straight line
    std::vector<vtx> expected = {{M, 0, 0}, {L, 4, 3}};
    EXPECT_EQ(read(p), expected);
}

} // namespace
} // namespace ras
