// Reads a vertex source into a list of {command, x, y} for tests of paths and converters.
#pragma once

#include <cmath>
#include <ostream>
#include <vector>

namespace test_support {

struct vtx {
    unsigned cmd = 0;
    double x = 0.0;
    double y = 0.0;
    bool operator==(const vtx&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const vtx& v)
{
    return os << "{0x" << std::hex << v.cmd << std::dec << ", " << v.x << ", " << v.y << "}";
}

// Everything the source yields after rewind(path_id), up to its stop (not included). Gives up
// after `limit` vertices so that a source that never ends fails the test instead of hanging it.
template <class VS>
std::vector<vtx> read_vertices(VS& vs, unsigned path_id = 0, std::size_t limit = 10'000'000)
{
    std::vector<vtx> out;
    vs.rewind(path_id);
    while (out.size() < limit) {
        vtx v;
        v.cmd = vs.vertex(&v.x, &v.y);
        if (v.cmd == 0) break;
        out.push_back(v);
    }
    return out;
}

// Same command and coordinates within eps.
inline bool near(const vtx& a, const vtx& b, double eps)
{
    return a.cmd == b.cmd && std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

} // namespace test_support
