#include "raster/ras_vertex_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace ras {
namespace {

using seq = vertex_sequence<vertex_dist, 6>;

std::vector<std::pair<double, double>> points(seq& s)
{
    std::vector<std::pair<double, double>> out;
    for (unsigned i = 0; i < s.size(); ++i) out.emplace_back(s[i].x, s[i].y);
    return out;
}

TEST(RasVertexSequence, CloseDropsCoincidentVertices)
{
    using pts = std::vector<std::pair<double, double>>;
    struct row {
        pts in;
        bool closed;
        pts out;
    };
    const row rows[] = {
        // A square whose last vertex repeats the first: closing drops it.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        // Left open, the repeated vertex is a real vertex.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        // Three coincident points collapse into one.
        {{{3, 3}, {3, 3}, {3, 3}}, true, {{3, 3}}},
        {{{3, 3}, {3, 3}, {3, 3}}, false, {{3, 3}}},
        // A trailing duplicate is merged into the last vertex.
        {{{0, 0}, {5, 0}, {5, 0}}, false, {{0, 0}, {5, 0}}},
        // Vertices closer than 1e-14 are one point; farther ones are kept.
        {{{0, 0}, {1e-15, 0}, {1, 0}}, false, {{0, 0}, {1, 0}}},
        {{{0, 0}, {1e-13, 0}}, false, {{0, 0}, {1e-13, 0}}},
    };
    for (const row& r : rows) {
        seq s;
        for (auto [x, y] : r.in) s.add(vertex_dist(x, y));
        s.close(r.closed);
        EXPECT_EQ(points(s), r.out);
    }
}

TEST(RasVertexSequence, AddMeasuresTheLastPairAndFillsDistances)
{
    seq s;
    s.add(vertex_dist(0, 0));
    s.add(vertex_dist(0, 0));  // kept for now: only measured when the next one comes
    EXPECT_EQ(s.size(), 2u);
    s.add(vertex_dist(3, 4));
    EXPECT_EQ(s.size(), 2u);
    s.add(vertex_dist(3, 14));
    s.close(true);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].dist, 5.0);
    EXPECT_EQ(s[1].dist, 10.0);
    EXPECT_DOUBLE_EQ(s[2].dist, std::sqrt(9.0 + 196.0));  // closing measures last → first

    // A pair that fails gets the huge distance instead of 0.
    vertex_dist a(1, 1), b(1, 1);
    EXPECT_FALSE(vertex_dist_validate()(a, b));
    EXPECT_EQ(a.dist, 1e14);
}

TEST(RasVertexSequence, CustomRuleDecidesWhatIsTooClose)
{
    struct ipoint {
        int x, y;
    };
    struct at_least_two {
        bool operator()(ipoint& a, const ipoint& b) const
        {
            return std::abs(a.x - b.x) + std::abs(a.y - b.y) >= 2;
        }
    };
    vertex_sequence<ipoint, 4, at_least_two> s;
    s.add({0, 0});
    s.add({1, 0});
    s.add({3, 0});  // (1, 0) is too close to (0, 0) and goes
    s.add({4, 0});
    s.close(false);  // (4, 0) is too close to (3, 0): the two collapse into (4, 0)
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].x, 0);
    EXPECT_EQ(s[1].x, 4);
}

} // namespace
} // namespace ras
