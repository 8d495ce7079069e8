/*
 * Checks path_storage, which keeps vertices with their commands in blocks of 256 and serves them
 * by index or through rewind and vertex. Most of the drawing commands are covered by one table
 * that builds a path and compares what was stored. Relative and smooth commands depend on the
 * vertex stored last, and non-finite coordinates are filtered out while storing, so the order of
 * calls decides the result. Later tests cover block growth, reading by path id, joining, copying,
 * moving and running out of memory.
 */
#include "raster/ras_path_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "raster/ras_trans_affine.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::vtx;
using test::read;
using AllocHookGuard = test::alloc_hook_guard;

// Everything stored, in order (stops included).
std::vector<vtx> stored(const path_storage& p)
{
    std::vector<vtx> out;
    // Goes by index because reading through rewind and vertex ends at the first stored stop, which
    // would hide the sub-paths behind it.
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        vtx v{};
        v.cmd = p.vertex_at(i, &v.x, &v.y);
        out.push_back(v);
    }
    return out;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
constexpr unsigned M = path_cmd_move_to, L = path_cmd_line_to, C3 = path_cmd_curve3,
                   C4 = path_cmd_curve4, E = path_cmd_end_poly, S = path_cmd_stop;

TEST(RasPathStorage, EmptyPathReadsStopAndZeros)
{
    path_storage p;
    double x = 9, y = 9;
    EXPECT_EQ(p.vertex(&x, &y), S);
    // Relative commands build on this zero, which is why they act as absolute ones on an empty
    // path.
    EXPECT_EQ(p.last_x(), 0.0);
    EXPECT_EQ(p.last_y(), 0.0);
    EXPECT_EQ(p.last_vertex(&x, &y), S);
    EXPECT_EQ(p.prev_vertex(&x, &y), S);
    EXPECT_EQ(p.last_command(), S);
}

TEST(RasPathStorage, CommandsStoreTheExpectedVertices)
{
    struct row {
        const char* name;
        // Each row builds its path from scratch, so no state such as a pending move_to carries
        // over to the next row.
        std::function<void(path_storage&)> build;
        std::vector<vtx> want;
    };
    const row rows[] = {
        {"end_poly after move_to, then again", [](path_storage& p) {
             p.move_to(1, 2);
             p.end_poly();
             // Adds nothing, because the last stored command is already an end_poly and not a
             // vertex.
             p.end_poly();
         }, {{M, 1, 2}, {E, 0, 0}}},
        {"end_poly on an empty path", [](path_storage& p) { p.end_poly(); }, {}},
        {"close_polygon(0)", [](path_storage& p) {
             p.move_to(0, 0);
             p.line_to(1, 0);
             // Stored as 0x4F, which is end_poly combined with the close flag; the ccw flag of the
             // next row turns it into 0x5F.
             p.close_polygon();
         }, {{M, 0, 0}, {L, 1, 0}, {0x4F, 0, 0}}},
        {"close_polygon keeps orientation flags", [](path_storage& p) {
             p.move_to(0, 0);
             p.close_polygon(path_flags_ccw);
         }, {{M, 0, 0}, {0x5F, 0, 0}}},
        {"line_rel on an empty path is absolute", [](path_storage& p) { p.line_rel(5, 5); },
         {{L, 5, 5}}},
        {"relative commands", [](path_storage& p) {
             p.move_to(1, 2);
             // Each offset counts from the vertex stored just before: 1, 2 plus 3, 4 gives 4, 6,
             // then x grows by 2 and y falls by 6.
             p.line_rel(3, 4);
             p.hline_rel(2);
             p.vline_rel(-6);
             p.move_rel(1, 1);
         }, {{M, 1, 2}, {L, 4, 6}, {L, 6, 6}, {L, 6, 0}, {M, 7, 1}}},
        {"horizontal and vertical lines", [](path_storage& p) {
             p.move_to(1, 2);
             p.hline_to(5);
             p.vline_to(9);
         }, {{M, 1, 2}, {L, 5, 2}, {L, 5, 9}}},
        {"relative after end_poly is absolute", [](path_storage& p) {
             p.move_to(3, 3);
             p.close_polygon();
             // The last entry is an end_poly, which carries no position, so the offset counts from
             // 0, 0 and not from 3, 3.
             p.move_rel(1, 1);
         }, {{M, 3, 3}, {0x4F, 0, 0}, {M, 1, 1}}},
        {"curve3 and curve3_rel share the last vertex", [](path_storage& p) {
             p.move_to(1, 1);
             p.curve3(2, 2, 3, 1);
             // Both offsets count from 3, 1, the vertex before the curve: the control point is 4,
             // 3 and the end is 6, 5. The end is not relative to the control point.
             p.curve3_rel(1, 2, 3, 4);
         }, {{M, 1, 1}, {C3, 2, 2}, {C3, 3, 1}, {C3, 4, 3}, {C3, 6, 5}}},
        {"curve3_smooth after a line uses the last vertex", [](path_storage& p) {
             p.move_to(0, 0);
             p.line_to(10, 0);
             p.curve3_smooth(20, 10);
         }, {{M, 0, 0}, {L, 10, 0}, {C3, 10, 0}, {C3, 20, 10}}},
        {"curve3_smooth after a curve mirrors its control", [](path_storage& p) {
             p.move_to(0, 0);
             p.curve3(5, 5, 10, 0);
             // The new control point is the old one mirrored at the last vertex: 2 * 10 - 5 = 15
             // and 2 * 0 - 5 = -5.
             p.curve3_smooth_rel(10, 0);
         }, {{M, 0, 0}, {C3, 5, 5}, {C3, 10, 0}, {C3, 15, -5}, {C3, 20, 0}}},
        {"curve3_smooth needs a vertex", [](path_storage& p) {
             // Stores nothing: neither an empty path nor one that ends in an end_poly has a vertex
             // to start the curve from.
             p.curve3_smooth(1, 1);
             p.move_to(0, 0);
             p.close_polygon();
             p.curve3_smooth(1, 1);
         }, {{M, 0, 0}, {0x4F, 0, 0}}},
        {"curve4 forms", [](path_storage& p) {
             p.move_to(0, 0);
             p.curve4(1, 1, 5, 5, 10, 0);
             // Only the first control point is derived, from the second control point of the curve
             // before: 5, 5 mirrored at 10, 0 gives 15, -5.
             p.curve4_smooth(18, 2, 20, 0);
             p.curve4_rel(1, 0, 2, 0, 3, 0);
         }, {{M, 0, 0}, {C4, 1, 1}, {C4, 5, 5}, {C4, 10, 0},
             {C4, 15, -5}, {C4, 18, 2}, {C4, 20, 0},
             {C4, 21, 0}, {C4, 22, 0}, {C4, 23, 0}}},
        {"curve4_smooth_rel after a line", [](path_storage& p) {
             p.move_to(0, 0);
             p.line_to(4, 0);
             // A line has no control point to mirror, so the first one falls on the last vertex,
             // 4, 0.
             p.curve4_smooth_rel(2, 2, 4, 0);
         }, {{M, 0, 0}, {L, 4, 0}, {C4, 4, 0}, {C4, 6, 2}, {C4, 8, 0}}},
        {"start_new_path twice appends one stop", [](path_storage& p) {
             // Without a vertex before it there is nothing to separate, so no leading stop is
             // stored.
             p.start_new_path();
             p.move_to(1, 1);
             p.start_new_path();
             p.start_new_path();
             p.move_to(2, 2);
         }, {{M, 1, 1}, {S, 0, 0}, {M, 2, 2}}},
        // Non-finite coordinates are decided here, once.
        {"a dropped move_to passes to the next kept vertex", [](path_storage& p) {
             // The lost move stays pending over the dropped line_to as well, so 1, 1 is stored as
             // a move_to. Otherwise the sub-path would begin with a line.
             p.move_to(nan, 0);
             p.line_to(inf, 1);
             p.line_to(1, 1);
             p.line_to(2, 1);
         }, {{M, 1, 1}, {L, 2, 1}}},
        {"a dropped line_to is just gone", [](path_storage& p) {
             p.move_to(0, 0);
             p.line_to(-inf, 1);
             p.line_to(2, 2);
             p.line_rel(nan, 0);
         }, {{M, 0, 0}, {L, 2, 2}}},
        {"the end_poly of a dropped sub-path is dropped too", [](path_storage& p) {
             p.move_to(0, 0);
             p.line_to(1, 0);
             p.move_to(nan, nan);
             p.line_to(nan, 5);
             // No vertex of this sub-path was kept. Storing the close would close the sub-path
             // before it, from 0, 0 to 1, 0, which was left open.
             p.close_polygon();
             p.move_to(7, 7);
         }, {{M, 0, 0}, {L, 1, 0}, {M, 7, 7}}},
        {"curves: lost control point gives the chord, lost end point drops the curve",
         [](path_storage& p) {
             p.move_to(0, 0);
             // The end point 5, 5 is usable, so the path stays connected through a straight line.
             // In the next call the end itself is lost and nothing can be stored.
             p.curve3(nan, 1, 5, 5);
             p.curve3(1, 1, inf, 0);
             p.curve4(1, 1, 2, inf, 9, 9);
             p.curve4(1, 1, 2, 2, nan, 9);
         }, {{M, 0, 0}, {L, 5, 5}, {L, 9, 9}}},
        {"a curve after a dropped move_to starts the sub-path at its end", [](path_storage& p) {
             p.move_to(inf, inf);
             // With the move still pending there is no start point for a curve, so only its end 3,
             // 3 is kept, as a move_to. The smooth curve that follows then has no control point to
             // mirror and uses 3, 3.
             p.curve4(1, 1, 2, 2, 3, 3);
             p.curve3_smooth(4, 4);
         }, {{M, 3, 3}, {C3, 3, 3}, {C3, 4, 4}}},
    };
    for (const row& r : rows) {
        path_storage p;
        r.build(p);
        EXPECT_EQ(stored(p), r.want) << r.name;
    }
}

TEST(RasPathStorage, The257thVertexOpensASecondBlock)
{
    path_storage p;
    // Fills the first block exactly, so that the next vertex is the one that needs a new block.
    for (int i = 0; i < 256; ++i) p.line_to(i, -i);
    EXPECT_EQ(p.total_blocks(), 1u);
    p.add_vertex(256.5, -256.5, path_cmd_end_poly | path_flags_close | path_flags_cw);
    EXPECT_EQ(p.total_blocks(), 2u);
    double x, y;
    EXPECT_EQ(p.vertex_at(256, &x, &y), 0x6Fu);  // flags survive in the command byte
    EXPECT_EQ(x, 256.5);
    EXPECT_EQ(y, -256.5);
    EXPECT_EQ(p.vertex_at(255, &x, &y), L);
    EXPECT_EQ(x, 255.0);

    // Enough blocks to grow the block table past its first 256 entries.
    for (int i = 0; i < 256 * 300; ++i) p.line_to(i, 1);
    // 257 + 76800 = 77057 vertices fill 301 blocks and put one vertex into the 302nd.
    EXPECT_EQ(p.total_blocks(), 302u);
    EXPECT_EQ(p.vertex_at(256 * 299, &x, &y), L);
    // The loop's first vertex has index 257, so the value stored at an index is that index minus
    // 257.
    EXPECT_EQ(x, double(256 * 299 - 257));
}

TEST(RasPathStorage, ReadingByPathId)
{
    path_storage p;
    p.move_to(0, 0);
    p.line_to(1, 0);
    unsigned second = p.start_new_path();
    p.move_to(5, 5);
    p.line_to(6, 6);
    // The two vertices have index 0 and 1 and the stop has index 2, so the second path starts at
    // 3. An id is simply the index of the first vertex.
    EXPECT_EQ(second, 3u);
    EXPECT_EQ(read(p, 0), (std::vector<vtx>{{M, 0, 0}, {L, 1, 0}}));  // the stored stop ends it
    EXPECT_EQ(read(p, second), (std::vector<vtx>{{M, 5, 5}, {L, 6, 6}}));
    // An id beyond the end reads as an empty path.
    EXPECT_EQ(read(p, 99), std::vector<vtx>{});

    // Appending during a read makes more vertices visible without disturbing it.
    p.rewind(second);
    double x, y;
    EXPECT_EQ(p.vertex(&x, &y), M);
    // Comes after the read has begun: the next vertex is still 6, 6, and 7, 7 follows it.
    p.line_to(7, 7);
    EXPECT_EQ(p.vertex(&x, &y), L);
    EXPECT_EQ(p.vertex(&x, &y), L);
    EXPECT_EQ(x, 7.0);
}

TEST(RasPathStorage, AddPathJoinsOrKeepsSubPaths)
{
    path_storage src;
    src.move_to(10, 10);
    src.line_to(20, 10);
    src.move_to(30, 30);
    src.close_polygon();

    struct row {
        bool target_empty;
        bool solid;
        std::vector<vtx> want;
    };
    // With solid set, a move_to of the source becomes a line_to, which joins its sub-paths into
    // one. Into an empty target the first move_to stays, as there is nothing to join it to.
    const row rows[] = {
        {false, true, {{M, 0, 0}, {L, 10, 10}, {L, 20, 10}, {L, 30, 30}, {0x4F, 0, 0}}},
        {true, true, {{M, 10, 10}, {L, 20, 10}, {L, 30, 30}, {0x4F, 0, 0}}},
        {false, false, {{M, 0, 0}, {M, 10, 10}, {L, 20, 10}, {M, 30, 30}, {0x4F, 0, 0}}},
    };
    for (const row& r : rows) {
        path_storage p;
        if (!r.target_empty) p.move_to(0, 0);
        p.add_path(src, 0, r.solid);
        EXPECT_EQ(stored(p), r.want) << r.target_empty << r.solid;
    }
}

TEST(RasPathStorage, CopyTransformModifyAndQueries)
{
    path_storage p;
    p.move_to(1, 2);
    p.line_to(3, 4);
    p.close_polygon();

    path_storage copy;
    // Gives the target content of its own, to show that copy_from replaces it and does not append.
    copy.line_to(99, 99);
    EXPECT_TRUE(copy.copy_from(p));
    EXPECT_EQ(stored(copy), stored(p));

    copy.transform_all(trans_affine(2, 0, 0, 2, 10, 20));
    // The first vertex becomes 1 * 2 + 10 = 12 and 2 * 2 + 20 = 24. The end_poly has no position
    // and keeps its zeros.
    EXPECT_EQ(stored(copy), (std::vector<vtx>{{M, 12, 24}, {L, 16, 28}, {0x4F, 0, 0}}));

    // Changes the coordinates only; the command stays a line_to.
    copy.modify_vertex(1, 5, 6);
    copy.modify_vertex(0, nan, 0);  // ignored
    EXPECT_EQ(copy.command(1), L);
    double x, y;
    // The last entry is the end_poly, so the one before it is the vertex just modified.
    EXPECT_EQ(copy.prev_vertex(&x, &y), L);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(copy.vertex_at(0, &x, &y), M);
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(copy.last_vertex(&x, &y), 0x4Fu);

    path_storage moved(std::move(copy));
    EXPECT_EQ(moved.total_vertices(), 3u);
    EXPECT_EQ(copy.total_vertices(), 0u);
    copy.line_to(1, 1);  // a moved-from path is empty and usable
    EXPECT_EQ(copy.total_vertices(), 1u);
}

TEST(RasPathStorage, OutOfMemoryKeepsWhatIsStored)
{
    AllocHookGuard guard;
    path_storage p;
    // Leaves a single free slot in the first block, while a curve3 needs two.
    for (int i = 0; i < 255; ++i) p.line_to(i, i);
    ras_fail_allocations_after(0);
    p.curve3(1, 1, 2, 2);  // would straddle into a second block: stored whole or not at all
    EXPECT_EQ(p.total_vertices(), 255u);
    EXPECT_TRUE(p.out_of_memory());
    p.line_to(-1, -1);  // still fits in the first block
    EXPECT_EQ(p.total_vertices(), 256u);
    // The first block is now full and a second can't be allocated, so the call returns false and
    // the count stays as it was.
    EXPECT_FALSE(p.add_vertex(0, 0, L));
    EXPECT_EQ(p.total_vertices(), 256u);
    EXPECT_EQ(p.last_x(), -1.0);

    ras_fail_allocations_after(-1);
    // Allocates the second block before failures are switched on again; the refill below depends
    // on it.
    p.line_to(1, 1);
    ras_fail_allocations_after(0);
    p.remove_all();  // blocks are kept: refilling two blocks needs no memory
    EXPECT_FALSE(p.out_of_memory());
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(p.add_vertex(i, 0, L));
    // Two blocks hold 512 vertices, so this one would need a third.
    EXPECT_FALSE(p.add_vertex(0, 0, L));
}

} // namespace
} // namespace ras
