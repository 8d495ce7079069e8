// The floor of the rasterizer: allocation that reports failure instead of throwing, path command
// codes and their tests, integer/floating rectangles, and the named rounding and shifting helpers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace ras {

// ---------------------------------------------------------------------------------------------
// Allocation. Nothing in the rasterizer throws: a failed allocation comes back as false and a
// null pointer, and every container keeps itself consistent (usually empty) when it happens.

// Allocates size bytes into p. A size of 0 succeeds with no block, as empty containers ask for it;
// the framework's mem_alloc refuses 0 instead (see raster/README.md). On failure p is null.
bool ras_alloc(void*& p, std::size_t size);

// Allocates count elements of T (uninitialised; T must be trivially copyable). A count whose
// byte size does not fit in size_t fails instead of wrapping to a small block.
template <class T>
bool ras_alloc_array(T*& p, std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "rasterizer blocks hold plain records");
    p = nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    void* raw = nullptr;
    if (!ras_alloc(raw, count * sizeof(T))) return false;
    p = static_cast<T*>(raw);
    return true;
}

// Frees p (nothing when null) and sets it to null. The size is accepted for symmetry only.
// Freeing cannot fail here, so the result is always true.
template <class T>
bool ras_free(T*& p, std::size_t /*size*/ = 0)
{
    if (p) std::free(const_cast<std::remove_cv_t<T>*>(p));
    p = nullptr;
    return true;
}

template <class T>
bool ras_free_ptr(T*& p)
{
    return ras_free(p);
}

// Test hook: after `successes` further successful allocations every allocation fails, until the
// hook is switched off with a negative value. Per thread, off by default; product code never
// calls it. It lets tests drive the out-of-memory paths of the containers. The rasterizer links
// nothing of the framework, so this is its own counterpart of mem_alloc_fault.
void ras_fail_allocations_after(long successes);

// ---------------------------------------------------------------------------------------------
// Path commands: the low four bits are the command, the high bits are flags.

inline constexpr unsigned path_cmd_stop = 0;
inline constexpr unsigned path_cmd_move_to = 1;
inline constexpr unsigned path_cmd_line_to = 2;
inline constexpr unsigned path_cmd_curve3 = 3;
inline constexpr unsigned path_cmd_curve4 = 4;
inline constexpr unsigned path_cmd_end_poly = 0x0F;
inline constexpr unsigned path_cmd_mask = 0x0F;

inline constexpr unsigned path_flags_none = 0;
inline constexpr unsigned path_flags_ccw = 0x10;
inline constexpr unsigned path_flags_cw = 0x20;
inline constexpr unsigned path_flags_close = 0x40;

constexpr bool is_vertex(unsigned c) { return c >= path_cmd_move_to && c < path_cmd_end_poly; }
constexpr bool is_stop(unsigned c) { return c == path_cmd_stop; }
constexpr bool is_move_to(unsigned c) { return c == path_cmd_move_to; }
constexpr bool is_line_to(unsigned c) { return c == path_cmd_line_to; }
constexpr bool is_curve(unsigned c) { return c == path_cmd_curve3 || c == path_cmd_curve4; }
constexpr bool is_end_poly(unsigned c) { return (c & path_cmd_mask) == path_cmd_end_poly; }
// End of polygon with the close flag; the orientation flags do not matter.
constexpr bool is_close(unsigned c)
{
    return (c & ~(path_flags_cw | path_flags_ccw)) == (path_cmd_end_poly | path_flags_close);
}
constexpr bool is_closed(unsigned c) { return (c & path_flags_close) != 0; }
constexpr unsigned get_close_flag(unsigned c) { return c & path_flags_close; }
constexpr unsigned get_orientation(unsigned c) { return c & (path_flags_cw | path_flags_ccw); }

// ---------------------------------------------------------------------------------------------
// Rectangles. Integer rectangles are inclusive on both ends where pixels are meant: the clip box
// of a w × h buffer is (0, 0, w − 1, h − 1).

template <class T>
struct rect_base {
    T x1{}, y1{}, x2{}, y2{};

    constexpr rect_base() = default;
    constexpr rect_base(T x1_, T y1_, T x2_, T y2_) : x1(x1_), y1(y1_), x2(x2_), y2(y2_) {}

    constexpr rect_base& normalize()
    {
        if (x1 > x2) { T t = x1; x1 = x2; x2 = t; }
        if (y1 > y2) { T t = y1; y1 = y2; y2 = t; }
        return *this;
    }

    // Intersects in place; true when something is left (rectangles that only share an edge
    // still share that row or column of pixels).
    constexpr bool clip(const rect_base& r)
    {
        if (x2 > r.x2) x2 = r.x2;
        if (y2 > r.y2) y2 = r.y2;
        if (x1 < r.x1) x1 = r.x1;
        if (y1 < r.y1) y1 = r.y1;
        return is_valid();
    }

    constexpr bool is_valid() const { return x1 <= x2 && y1 <= y2; }
    constexpr bool hit_test(T x, T y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }

    friend constexpr bool operator==(const rect_base&, const rect_base&) = default;
};

using rect_i = rect_base<std::int32_t>;
using rect_d = rect_base<double>;

// ---------------------------------------------------------------------------------------------
// Numbers. Every operation of the rasterizer names how it rounds; these are the only
// double-to-integer conversions it uses. They saturate to the 32-bit range and turn a NaN into 0,
// so a wild coordinate gives a wild but defined pixel instead of undefined behaviour.

inline constexpr double pi = 3.141592653589793;

constexpr double deg2rad(double deg) { return deg * pi / 180.0; }
constexpr double rad2deg(double rad) { return rad * 180.0 / pi; }

constexpr double to_double(std::int32_t i) { return static_cast<double>(i); }

// Truncation toward zero.
constexpr std::int32_t itrunc(double v)
{
    if (v != v) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Truncation toward zero into 64 bits (the hexadecimal conversions of format_value).
constexpr std::int64_t itrunc64(double v)
{
    if (v != v) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}

// A 64-bit value held at the edges of the 32-bit range (sums of coordinates and offsets).
constexpr std::int32_t saturate_int32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Half away from zero: iround(2.5) = 3, iround(−2.5) = −3.
constexpr std::int32_t iround(double v) { return itrunc(v < 0.0 ? v - 0.5 : v + 0.5); }

// trunc(v + 0.5): half up for the non-negative values it is meant for (uround(2.5) = 3).
// Kept signed so that a slightly negative input stays harmless in mixed arithmetic.
constexpr std::int32_t uround(double v) { return itrunc(v + 0.5); }

// Half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2. Done by hand so it does not depend on the
// floating-point environment's rounding mode.
inline std::int32_t iround_even(double v)
{
    if (v != v) return 0;
    double f = std::floor(v);
    double d = v - f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    return itrunc(f);
}

// Sign-keeping right shift by (n and 31); defined for negative values (C++20 arithmetic shift).
constexpr std::int32_t shr_int32(std::int32_t v, unsigned n) { return v >> (n & 31u); }
constexpr std::int16_t shr_int16(std::int16_t v, unsigned n)
{
    return static_cast<std::int16_t>(static_cast<std::int32_t>(v) >> (n & 31u));
}
// Left shift in 32 bits that wraps like the hardware instead of overflowing a signed value.
constexpr std::int32_t shl_int32(std::int32_t v, unsigned n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (n & 31u));
}

// The coordinate limit of everything that works in 1/256 pixel (the anti-aliased rasterizer and
// its cells, the outline renderers, the aliased primitives): coordinates are held within ±2^29
// subpixels, ±2,097,152 pixels. Eight of the 32 bits go to the subpixel fraction; of the rest,
// 2^29 leaves two bits of headroom, so that the difference of two coordinates (below 2^30) and a
// coordinate plus such a difference (below 2^31) still fit in a 32-bit int, which every DDA and
// cell step relies on.
inline constexpr int subpixel_coord_limit = 1 << 29;

// v held within ±subpixel_coord_limit.
constexpr int hold_subpixel_coord(int v)
{
    if (v > subpixel_coord_limit) return subpixel_coord_limit;
    return v < -subpixel_coord_limit ? -subpixel_coord_limit : v;
}

constexpr bool is_equal_eps(double a, double b, double epsilon)
{
    double d = a - b;
    return (d < 0 ? -d : d) < epsilon;
}

} // namespace ras
