// Marker locations, markers, and segmentation.
#include "raster/ras_conv_marker.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/ras_conv_segmentator.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_vcgen_markers_term.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to;
constexpr unsigned CLOSE = path_cmd_end_poly | path_flags_close;

// Hands the vertices over in list order with no remove_all first, so a second call on the same
// generator would add to what it holds.
void feed(vcgen_markers_term& m, std::initializer_list<vtx> vs)
{
    for (const vtx& v : vs) m.add_vertex(v.x, v.y, v.cmd);
}

TEST(RasVcgenMarkersTerm, KeepsBothEndsOfEverySubPath)
{
    vcgen_markers_term m;
    feed(m, {{M, 0, 0}, {L, 10, 0}, {L, 10, 10}});
    // Three vertices give four points, a location and the neighbour it faces for each end, so the
    // middle vertex (10, 0) is stored twice.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0], point_d(0, 0));
    EXPECT_EQ(m[1], point_d(10, 0));
    EXPECT_EQ(m[2], point_d(10, 10));
    EXPECT_EQ(m[3], point_d(10, 0));
    EXPECT_EQ(read(m, 0), (std::vector<vtx>{{M, 0, 0}, {L, 10, 0}}));
    EXPECT_EQ(read(m, 1), (std::vector<vtx>{{M, 10, 10}, {L, 10, 0}}));
    EXPECT_TRUE(read(m, 2).empty());
}

TEST(RasVcgenMarkersTerm, LoneMoveToIsReplacedAndSubPathsFollowEachOther)
{
    vcgen_markers_term m;
    // (5, 5) gets no line_to before the next move_to, so (0, 0) takes its place. The close adds no
    // point, and its sub-path still keeps both ends.
    feed(m, {{M, 5, 5}, {M, 0, 0}, {L, 1, 0}, {CLOSE, 0, 0}, {M, 20, 0}, {L, 20, 5}, {L, 25, 5}});
    EXPECT_EQ(read(m, 0), (std::vector<vtx>{{M, 0, 0}, {L, 1, 0}, {M, 20, 0}, {L, 20, 5}}));
    EXPECT_EQ(read(m, 1), (std::vector<vtx>{{M, 1, 0}, {L, 0, 0}, {M, 25, 5}, {L, 20, 5}}));
    m.remove_all();
    EXPECT_TRUE(read(m, 0).empty());
}

// Shape 0 is a unit tick along +x from the origin, shape 1 a tick of length 2: at the start of
// the polyline (0, 0) → (10, 0) → (10, 10) shape 0 points towards (10, 0); at its end (10, 10)
// shape 1 points back up towards (10, 0). The transform scales every shape by 3 first.
TEST(RasConvMarker, DrawsShapeKAtLocatorPathK)
{
    vcgen_markers_term locator;
    feed(locator, {{M, 0, 0}, {L, 10, 0}, {L, 10, 10}});
    path_storage shapes;
    shapes.move_to(0, 0);
    shapes.line_to(1, 0);
    unsigned second = shapes.start_new_path();
    // The first shape takes indices 0 and 1 and the separator from start_new_path takes 2, so the
    // second begins at 3. by_index relies on that number, hence the assert.
    ASSERT_EQ(second, 3u);
    // Shape paths are addressed by id; path_storage ids are vertex indices, so map 1 → 3.
    struct by_index {
        // Borrowed, not copied: the second shape is added to the storage after this pointer is
        // taken and is still found.
        path_storage* ps;
        void rewind(unsigned id) { ps->rewind(id == 1 ? 3 : id); }
        unsigned vertex(double* x, double* y) { return ps->vertex(x, y); }
    } shape_source{&shapes};
    shapes.move_to(0, 0);
    shapes.line_to(2, 0);

    conv_marker<vcgen_markers_term, by_index> cm(locator, shape_source);
    cm.transform().scale(3, 3);
    std::vector<vtx> v = read(cm);
    ASSERT_EQ(v.size(), 4u);
    // Shape 0's tip (1, 0) scales to (3, 0) and already faces +x. Shape 1's tip (2, 0) scales to
    // (6, 0), turns to (0, -6) to face (10, 0), and moves by (10, 10) to (10, 4).
    const vtx expected[4] = {{M, 0, 0}, {L, 3, 0}, {M, 10, 10}, {L, 10, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].cmd, expected[i].cmd) << i;
        // The turn goes through floating-point trigonometry, so the coordinates may be off by
        // rounding.
        EXPECT_NEAR(v[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(v[i].y, expected[i].y, 1e-12) << i;
    }
}

TEST(RasConvMarker, NoLocationsNoMarkers)
{
    vcgen_markers_term locator;
    path_storage shapes;
    shapes.move_to(0, 0);
    shapes.line_to(1, 0);
    conv_marker<vcgen_markers_term, path_storage> cm(locator, shapes);
    EXPECT_TRUE(read(cm).empty());
}

std::vector<vtx> segment(path_storage& p, double scale)
{
    conv_segmentator<path_storage> s(p);
    s.approximation_scale(scale);
    return read(s);
}

// The step along a line is 1 / (length * scale), and the end replaces the first point whose
// parameter reaches 1 minus the step. Length 4 at scale 1 steps by 0.25: 0.25 and 0.5 give x = 1
// and 2, then 0.75 gives 4, not 3.
TEST(RasConvSegmentator, CutsLinesIntoPieces)
{
    struct Case {
        const char* what;
        std::vector<vtx> path;
        double scale;
        std::vector<vtx> expected;
    } cases[] = {
        {"at 0.75 the end comes at once",
         {{M, 0, 0}, {L, 4, 0}},
         1,
         {{M, 0, 0}, {L, 1, 0}, {L, 2, 0}, {L, 4, 0}}},
        {"finer scale",
         {{M, 0, 0}, {L, 2, 0}},
         2,
         {{M, 0, 0}, {L, 0.5, 0}, {L, 1, 0}, {L, 2, 0}}},
        {"zero-length line",
         {{M, 3, 3}, {L, 3, 3}},
         1,
         {{M, 3, 3}, {L, 3, 3}}},
        {"closed triangle gets a segmented closing line and its end_poly",
         {{M, 0, 0}, {L, 2, 0}, {L, 2, 2}, {CLOSE, 0, 0}},
         0.5,
         {{M, 0, 0}, {L, 2, 0}, {L, 2, 2}, {L, 0, 0}, {CLOSE, 0, 0}}},
        {"NaN scale still ends",
         {{M, 0, 0}, {L, 5, 0}},
         std::numeric_limits<double>::quiet_NaN(),
         {{M, 0, 0}, {L, 5, 0}}},
    };
    for (const Case& c : cases) {
        path_storage p;
        for (const vtx& v : c.path) p.add_vertex(v.x, v.y, v.cmd);
        // The inner points come from steps of 0.25, which a double holds exactly, so no tolerance
        // is needed.
        EXPECT_EQ(segment(p, c.scale), c.expected) << c.what;
    }
}

} // namespace
} // namespace ras
