/*
 * Runs bounding_rect_single on small paths, each built by a lambda in the table, and compares the
 * return value and the box. An empty result is reported as false with the inverted box 1, 1, 0, 0.
 */
#include "raster/ras_bounding_rect.h"

#include <gtest/gtest.h>

#include <functional>

#include "raster/ras_path_storage.h"

namespace ras {
namespace {

TEST(RasBoundingRect, BoxesVertexCommandsOfOnePath)
{
    struct row {
        const char* name;
        std::function<unsigned(path_storage&)> build;  // returns the path_id to measure
        bool result;
        double x1, y1, x2, y2;
    };
    const row rows[] = {
        {"no vertices", [](path_storage&) { return 0u; }, false, 1, 1, 0, 0},
        {"a single point is a zero-size box", [](path_storage& p) {
             p.move_to(3, -4);
             return 0u;
         }, true, 3, -4, 3, -4},
        {"end_poly's zeros are not counted", [](path_storage& p) {
             p.move_to(5, 5);
             p.line_to(10, 7);
             p.line_to(6, 9);
             p.close_polygon();
             return 0u;
         }, true, 5, 5, 10, 9},
        {"only the chosen path", [](path_storage& p) {
             p.move_to(-50, -50);
             p.line_to(-40, -40);
             unsigned id = p.start_new_path();
             p.move_to(1, 2);
             // The control point (8, -3) sets the right and lower limits, so the box covers the
             // stored vertices and not the flattened curve.
             p.curve3(8, -3, 4, 4);
             return id;
         }, true, 1, -3, 8, 4},
        {"a path_id past the end", [](path_storage& p) {
             p.move_to(1, 1);
             return 5u;
         }, false, 1, 1, 0, 0},
    };
    for (const row& r : rows) {
        path_storage p;
        unsigned id = r.build(p);
        // Starting from zeros shows that the failing cases write 1, 1 into the first corner
        // themselves.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        EXPECT_EQ(bounding_rect_single(p, id, &x1, &y1, &x2, &y2), r.result) << r.name;
        // Exact comparison works because the small whole coordinates are copied, not computed.
        EXPECT_EQ(x1, r.x1) << r.name;
        EXPECT_EQ(y1, r.y1) << r.name;
        EXPECT_EQ(x2, r.x2) << r.name;
        EXPECT_EQ(y2, r.y2) << r.name;
    }
}

} // namespace
} // namespace ras
