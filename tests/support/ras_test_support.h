// Helpers shared by the rasterizer tests: reading a vertex source into a list, and a guard that
// switches the allocation-failure hook off whatever a test does.
#pragma once

#include <ostream>
#include <vector>

#include "raster/ras_basics.h"

namespace ras::test {

struct vtx {
    unsigned cmd;
    double x, y;
    bool operator==(const vtx&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const vtx& v)
{
    return os << "{0x" << std::hex << v.cmd << std::dec << ", " << v.x << ", " << v.y << "}";
}

// What a consumer reads from path_id on, up to the stop.
template <class VS>
std::vector<vtx> read(VS& vs, unsigned path_id = 0)
{
    std::vector<vtx> out;
    vs.rewind(path_id);
    for (;;) {
        vtx v{};
        v.cmd = vs.vertex(&v.x, &v.y);
        if (is_stop(v.cmd)) break;
        out.push_back(v);
    }
    return out;
}

struct alloc_hook_guard {
    ~alloc_hook_guard() { ras_fail_allocations_after(-1); }
};

} // namespace ras::test
