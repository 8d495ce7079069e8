// The 28 compositing operations, their span kernels and the compositing format's set-up.
#include "raster/ras_comp_op.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace ras {
namespace {

// All operation arithmetic is on int: every intermediate fits (the largest, 255 * 255 * 4, is far
// below 2^31) and a right shift of a negative int is an arithmetic (floor) shift, which is what the
// signed formulas ask for. Where a formula is non-negative for premultiplied pixels but may go
// negative for others, the floor shift leaves the same low 8 bits as an unsigned wrap-around would.
// Every result is stored as its low 8 bits.
inline uint8_t lo8(int v)
{
    return static_cast<uint8_t>(v);
}

// x * y / 255, rounded up through the +255; exact for y = 255 (M(x, 255) = x).
inline int M(int x, int y)
{
    return (x * y + 255) >> 8;
}

// The colour of one pixel operand, as ints.
struct src_t {
    int r, g, b, a;
};

// Source scaling: below full cover every source component is first multiplied by the cover.
inline src_t scale(src_t s, unsigned cover)
{
    if (cover < 255) {
        const int c = int(cover);
        s = {M(s.r, c), M(s.g, c), M(s.b, c), M(s.a, c)};
    }
    return s;
}

// Alpha union: sa + da - sa * da / 255.
inline int alpha_union(int sa, int da)
{
    return sa + da - M(da, sa);
}

// Below full cover each byte becomes M(d, 255 - cover) + M(t, cover), where t is what the
// operation computes for full cover.
template <class Ord>
inline void write_or_interpolate(
    const Ord& o, uint8_t* p, int tr, int tg, int tb, int ta, unsigned cover)
{
    if (cover == 255) {
        p[o.R] = lo8(tr);
        p[o.G] = lo8(tg);
        p[o.B] = lo8(tb);
        p[o.A] = lo8(ta);
        return;
    }
    const int c = int(cover), ic = 255 - int(cover);
    p[o.R] = lo8(M(p[o.R], ic) + M(tr, c));
    p[o.G] = lo8(M(p[o.G], ic) + M(tg, c));
    p[o.B] = lo8(M(p[o.B], ic) + M(tb, c));
    p[o.A] = lo8(M(p[o.A], ic) + M(ta, c));
}

// Applies f(s_c, d_c, sa, da) to R, G and B with the pixel's alpha before the operation, then
// stores the new alpha.
template <class Ord, class F>
inline void per_channel(const Ord& o, uint8_t* p, const src_t& s, int new_da, F f)
{
    const int da = p[o.A];
    p[o.R] = lo8(f(s.r, int(p[o.R]), s.a, da));
    p[o.G] = lo8(f(s.g, int(p[o.G]), s.a, da));
    p[o.B] = lo8(f(s.b, int(p[o.B]), s.a, da));
    p[o.A] = lo8(new_da);
}

// Most operations share one shape: source scaling, a formula f(sc, dc, sa, da) for each colour
// channel (da is the pixel's alpha before the operation), then alpha union.
template <class F>
struct union_op {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        per_channel(o, p, s, alpha_union(s.a, p[o.A]), F{});
    }
};

// The operations. Each takes the premultiplied source and the cover and changes the pixel at p.
struct op_clear {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        if (cover == 255) {
            p[o.R] = p[o.G] = p[o.B] = p[o.A] = 0;
            return;
        }
        const int ic = 255 - int(cover);
        for (unsigned i : {unsigned(o.R), unsigned(o.G), unsigned(o.B), unsigned(o.A)})
            p[i] = lo8(M(p[i], ic));
    }
};

struct op_src {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        write_or_interpolate(o, p, s.r, s.g, s.b, s.a, cover);
    }
};

struct op_dst {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
    }
};

using op_src_over =
    union_op<decltype([](int sc, int dc, int sa, int) { return sc + M(dc, 255 - sa); })>;

using op_dst_over =
    union_op<decltype([](int sc, int dc, int, int da) { return dc + M(sc, 255 - da); })>;

struct op_src_in {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int da = p[o.A];
        write_or_interpolate(o, p, M(s.r, da), M(s.g, da), M(s.b, da), M(s.a, da), cover);
    }
};

struct op_dst_in {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int sa = cover < 255 ? 255 - M(255 - s.a, int(cover)) : s.a;
        for (unsigned i : {unsigned(o.R), unsigned(o.G), unsigned(o.B), unsigned(o.A)})
            p[i] = lo8(M(p[i], sa));
    }
};

struct op_src_out {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int ida = 255 - p[o.A];
        write_or_interpolate(o, p, M(s.r, ida), M(s.g, ida), M(s.b, ida), M(s.a, ida), cover);
    }
};

// The rounding addend is 8, not 255, so the result can be one below a rounded-up division.
struct op_dst_out {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int isa = 255 - (cover < 255 ? M(s.a, int(cover)) : s.a);
        for (unsigned i : {unsigned(o.R), unsigned(o.G), unsigned(o.B), unsigned(o.A)})
            p[i] = lo8((p[i] * isa + 8) >> 8);
    }
};

struct op_src_atop {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        const int da = p[o.A];
        per_channel(o, p, s, da,
            [](int sc, int dc, int sa, int da) { return (sc * da + dc * (255 - sa) + 255) >> 8; });
    }
};

// Computed from the unscaled source; below full cover the interpolation uses the full int value
// of each colour result, not its low 8 bits.
struct op_dst_atop {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int da = p[o.A];
        auto t = [&](int sc, int dc) { return (dc * s.a + sc * (255 - da) + 255) >> 8; };
        write_or_interpolate(o, p, t(s.r, p[o.R]), t(s.g, p[o.G]), t(s.b, p[o.B]), s.a, cover);
    }
};

// The alpha divides by 128 (shift 7) with an addend of 127, so two opaque pixels leave alpha 1.
struct op_xor {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        const int da = p[o.A];
        per_channel(
            o, p, s, s.a + da - ((s.a * da + 127) >> 7), [](int sc, int dc, int sa, int da) {
                return (dc * (255 - sa) + sc * (255 - da) + 255) >> 8;
            });
    }
};

struct op_plus {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        p[o.R] = lo8(std::min(255, s.r + p[o.R]));
        p[o.G] = lo8(std::min(255, s.g + p[o.G]));
        p[o.B] = lo8(std::min(255, s.b + p[o.B]));
        p[o.A] = lo8(std::min(255, s.a + p[o.A]));
    }
};

struct op_minus {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        const int da = p[o.A];
        per_channel(o, p, s, 255 - (((255 - s.a) * (255 - da) + 255) >> 8),
            [](int sc, int dc, int, int) { return std::max(0, dc - sc); });
    }
};

using op_multiply = union_op<decltype([](int sc, int dc, int sa, int da) {
    return (sc * dc + sc * (255 - da) + dc * (255 - sa) + 255) >> 8;
})>;

using op_screen = union_op<decltype([](int sc, int dc, int, int) { return sc + dc - M(sc, dc); })>;

using op_overlay = union_op<decltype([](int sc, int dc, int sa, int da) {
    if (2 * dc < da) return (2 * sc * dc + sc * (255 - da) + dc * (255 - sa)) >> 8;
    return (sa * da + sc * (255 - da) + dc * (255 - sa) - 2 * (da - dc) * (sa - sc)) >> 8;
})>;

using op_darken = union_op<decltype([](int sc, int dc, int sa, int da) {
    return (std::min(sc * da, dc * sa) + sc * (255 - da) + dc * (255 - sa)) >> 8;
})>;

using op_lighten = union_op<decltype([](int sc, int dc, int sa, int da) {
    return (std::max(sc * da, dc * sa) + sc * (255 - da) + dc * (255 - sa)) >> 8;
})>;

// In the second branch sc * da + dc * sa < sa * da forces sa > 0, da > 0 and sc < sa, so
// (sc * 256) / sa is at most 254 and q is at least 1: neither division can be by zero.
using op_color_dodge = union_op<decltype([](int sc, int dc, int sa, int da) {
    const int sada = sa * da;
    if (sc * da + dc * sa >= sada) return (sada + sc * (255 - da) + dc * (255 - sa)) >> 8;
    const int q = 255 - int(unsigned(sc * 256) / unsigned(sa));
    return int(int64_t(dc) * sa / q) + ((sc * (255 - da) + dc * (255 - sa)) >> 8);
})>;

// The first branch divides by sc. Premultiplied pixels reach it only with sc > 0; a pixel with
// straight alpha (dc above da) reaches it with sc = 0 too. There the burn term grows without bound
// as sc falls to 0, so the channel takes its limit, saturated at 255, instead of dividing.
using op_color_burn = union_op<decltype([](int sc, int dc, int sa, int da) {
    const int sada = sa * da;
    const int x = sc * da + dc * sa;
    if (x > sada) {
        if (sc == 0) return 255;
        const int64_t burn = int64_t(x - sada) * sa / sc;
        return int((burn + sc * (255 - da) + dc * (255 - sa)) >> 8);
    }
    return (sc * (255 - da) + dc * (255 - sa)) >> 8;
})>;

using op_hard_light = union_op<decltype([](int sc, int dc, int sa, int da) {
    if (2 * sc < sa) return (2 * sc * dc + sc * (255 - da) + dc * (255 - sa)) >> 8;
    return (sa * da + sc * (255 - da) + dc * (255 - sa) - 2 * (sa - sc) * (da - dc)) >> 8;
})>;

// The only floating-point operation. The cover is folded into the source terms for every cover;
// a pixel with alpha 0 is taken as alpha 1/255 so that d / a_d never divides by zero.
struct op_soft_light {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int da = p[o.A];
        const double as = double(s.a * int(cover)) / 65025.0;
        const double ad = da ? da / 255.0 : 1.0 / 255.0;
        auto f = [&](int sc, int dc) {
            const double sv = double(sc * int(cover)) / 65025.0;
            const double d = dc / 255.0;
            double r;
            if (2 * sv < as)
                r = d * (as + (1 - d / ad) * (2 * sv - as)) + sv * (1 - ad) + d * (1 - as);
            else if (8 * d <= ad)
                r = d * (as + (1 - d / ad) * (2 * sv - as) * (3 - 8 * d / ad)) + sv * (1 - ad) +
                    d * (1 - as);
            else
                r = d * as + (std::sqrt(d / ad) * ad - d) * (2 * sv - as) + sv * (1 - ad) +
                    d * (1 - as);
            return int(r * 255);
        };
        const int sa = cover < 255 ? M(s.a, int(cover)) : s.a;
        p[o.R] = lo8(f(s.r, p[o.R]));
        p[o.G] = lo8(f(s.g, p[o.G]));
        p[o.B] = lo8(f(s.b, p[o.B]));
        p[o.A] = lo8(sa + da - M(da, sa));
    }
};

// The minimum is halved by a shift of 7 (twice the product over 256).
using op_difference = union_op<decltype(
    [](int sc, int dc, int sa, int da) { return dc + sc - (std::min(sc * da, dc * sa) >> 7); })>;

using op_exclusion = union_op<decltype(
    [](int sc, int dc, int, int) { return (sc * 255 + dc * 255 - 2 * sc * dc) >> 8; })>;

// Stretches the pixel around half its alpha by a factor from the source; the result is kept in
// 0..da so the pixel stays premultiplied. Source alpha is halved with its own rounding below full
// cover ((sa * cover + 255) >> 9), so it is not scaled first.
struct op_contrast {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int da = p[o.A];
        const int da2 = da >> 1;
        const int sa2 = cover < 255 ? (s.a * int(cover) + 255) >> 9 : s.a >> 1;
        auto f = [&](int sc, int dc) {
            if (cover < 255) sc = M(sc, int(cover));
            int v = (((dc - da2) * ((sc - sa2) * 2 + 255)) >> 8) + da2;
            return std::clamp(v, 0, da);
        };
        p[o.R] = lo8(f(s.r, p[o.R]));
        p[o.G] = lo8(f(s.g, p[o.G]));
        p[o.B] = lo8(f(s.b, p[o.B]));
    }
};

struct op_invert {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        const int sa = M(s.a, int(cover));
        if (sa == 0) return;
        const int da = p[o.A];
        auto f = [&](int dc) {
            return ((dc * (255 - sa) + 255) >> 8) + ((sa * (da - dc) + 255) >> 8);
        };
        p[o.R] = lo8(f(p[o.R]));
        p[o.G] = lo8(f(p[o.G]));
        p[o.B] = lo8(f(p[o.B]));
        p[o.A] = lo8(sa + da - ((sa * da + 255) >> 8));
    }
};

struct op_invert_rgb {
    template <class Ord>
    static void blend_pix(const Ord& o, uint8_t* p, src_t s, unsigned cover)
    {
        s = scale(s, cover);
        if (s.a == 0) return;
        const int da = p[o.A];
        per_channel(
            o, p, s, s.a + da - ((s.a * da + 255) >> 8), [](int sc, int dc, int sa, int da) {
                return ((dc * (255 - sa) + 255) >> 8) + ((sc * (da - dc) + 255) >> 8);
            });
    }
};

// Calls f with the operation type of number op (0..27).
template <class F>
void with_op(int op, F&& f)
{
    switch (op) {
#define RAS_COMP_OP_CASE(name) \
    case comp_op_##name: f(op_##name{}); break;
    RAS_COMP_OPS(RAS_COMP_OP_CASE)
#undef RAS_COMP_OP_CASE
    default: break;
    }
}

// The per-pixel table routines (run-time order).
template <class Op>
void op_pixel(
    pixel_order o, uint8_t* p, unsigned sr, unsigned sg, unsigned sb, unsigned sa, unsigned cover)
{
    Op::blend_pix(o, p, src_t{int(sr), int(sg), int(sb), int(sa)}, cover);
}

// Adaptors turn the caller's colour into the operation's premultiplied source.
struct adaptor_rgba {
    static constexpr bool reads_pixel = false;
    template <class Ord>
    static src_t source(const Ord&, const uint8_t*, const rgba8& c)
    {
        const int a = c.a;
        return {M(c.r, a), M(c.g, a), M(c.b, a), a};
    }
};
struct adaptor_clip_to_dst {
    static constexpr bool reads_pixel = true;
    template <class Ord>
    static src_t source(const Ord& o, const uint8_t* p, const rgba8& c)
    {
        const int da = p[o.A];
        return {M(c.r, da), M(c.g, da), M(c.b, da), M(c.a, da)};
    }
};

template <class Ord>
Ord order_of(pixel_order o)
{
    if constexpr (std::is_same_v<Ord, pixel_order>)
        return o;
    else
        return Ord{};
}

template <class Ord, class Adaptor, class Op>
void op_span(pixel_order ro, uint8_t* p, ptrdiff_t step, int len, const rgba8* colors,
    int color_step, const uint8_t* covers, int cover_step)
{
    const Ord o = order_of<Ord>(ro);
    if (color_step == 0 && !Adaptor::reads_pixel) {
        // One colour: its premultiplied form is computed once for the run.
        const src_t s = Adaptor::source(o, p, *colors);
        for (int i = 0; i < len; ++i, p += step, covers += cover_step)
            Op::blend_pix(o, p, s, *covers);
        return;
    }
    for (int i = 0; i < len; ++i, p += step, colors += color_step, covers += cover_step)
        Op::blend_pix(o, p, Adaptor::source(o, p, *colors), *covers);
}

template <class Ord, class Adaptor>
struct span_table {
#define RAS_COMP_OP_SPAN(name) op_span<Ord, Adaptor, op_##name>,
    static constexpr std::array<comp_op_span_func, end_of_comp_op_e> table = {
        RAS_COMP_OPS(RAS_COMP_OP_SPAN)};
#undef RAS_COMP_OP_SPAN
};

template <class Adaptor>
const comp_op_span_func* span_table_for(pixel_order o)
{
    if (o == order_rgba::value()) return span_table<order_rgba, Adaptor>::table.data();
    if (o == order_bgra::value()) return span_table<order_bgra, Adaptor>::table.data();
    if (o == order_argb::value()) return span_table<order_argb, Adaptor>::table.data();
    if (o == order_abgr::value()) return span_table<order_abgr, Adaptor>::table.data();
    return span_table<pixel_order, Adaptor>::table.data();
}

template <class Adaptor>
void adapt(const pixfmt& pixf, int op, uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a,
    unsigned cover)
{
    const pixel_order o = pixf.order();
    const src_t s = Adaptor::source(o, p, rgba8::construct_rgba(r, g, b, a));
    with_op(op, [&](auto opv) { decltype(opv)::blend_pix(o, p, s, cover & 0xFF); });
}

} // namespace

const comp_op_func comp_op_table_rgba[end_of_comp_op_e] = {
#define RAS_COMP_OP_PIXEL(name) op_pixel<op_##name>,
    RAS_COMP_OPS(RAS_COMP_OP_PIXEL)
#undef RAS_COMP_OP_PIXEL
};

void comp_op_adaptor_rgba(const pixfmt& pixf, int op, uint8_t* p, unsigned r, unsigned g,
    unsigned b, unsigned a, unsigned cover)
{
    adapt<adaptor_rgba>(pixf, op, p, r, g, b, a, cover);
}

void comp_op_adaptor_clip_to_dst_rgba_pre(const pixfmt& pixf, int op, uint8_t* p, unsigned r,
    unsigned g, unsigned b, unsigned a, unsigned cover)
{
    adapt<adaptor_clip_to_dst>(pixf, op, p, r, g, b, a, cover);
}

const comp_op_span_func* comp_op_span_table(pixel_order o, comp_op_blender blender)
{
    if (blender == comp_op_adaptor_rgba) return span_table_for<adaptor_rgba>(o);
    if (blender == comp_op_adaptor_clip_to_dst_rgba_pre)
        return span_table_for<adaptor_clip_to_dst>(o);
    return nullptr;
}

void pixfmt_custom_blend_rgba(
    pixfmt& pixf, rendering_buffer& rbuf, comp_op_blender blender, pixel_order order)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_custom_blend_rgba_t>::table, order, 4, blender,
        comp_op_span_table(order, blender));
}

} // namespace ras
