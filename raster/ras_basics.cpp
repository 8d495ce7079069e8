// Allocation of the rasterizer: malloc that reports failure as false, with a per-thread test hook.
#include "raster/ras_basics.h"

namespace ras {

namespace {
// Negative: the hook is off. Otherwise the number of allocations still allowed to succeed.
thread_local long t_allocations_left = -1;
} // namespace

void ras_fail_allocations_after(long successes)
{
    t_allocations_left = successes;
}

bool ras_alloc(void*& p, std::size_t size)
{
    p = nullptr;
    if (size == 0) return true;
    if (t_allocations_left == 0) return false;
    p = std::malloc(size);
    if (!p) return false;
    if (t_allocations_left > 0) --t_allocations_left;
    return true;
}

} // namespace ras
