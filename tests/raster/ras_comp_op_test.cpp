// The 28 compositing operations and the compositing format, checked against the operations'
// formulas written out again here and against probes worked out by hand.
#include "raster/ras_comp_op.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_gray.h"

namespace ras {
namespace {

using pix = std::array<int, 4>; // r, g, b, a

std::string str(const pix& p)
{
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ","
        + std::to_string(p[3]) + ")";
}

// ---- The operations, written out from their formulas -------------------------------------------

// x * y / 255 rounded up through +255, for non-negative operands.
int M(int x, int y)
{
    return (x * y + 255) / 256;
}
// A floor division by 256, for the formulas whose shift is signed.
long long fl(long long v)
{
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// Operation op on pixel d with the premultiplied source s at cover; bytes keep their low 8 bits.
pix reference(int op, pix d, pix s, int cover)
{
    pix ss = s; // scaled source
    if (cover < 255)
        for (int k = 0; k < 4; ++k) ss[k] = M(s[k], cover);
    const int da = d[3], sa = ss[3];
    const int uni = sa + da - M(da, sa);
    auto interp = [&](pix t) {
        if (cover == 255) return t;
        pix r;
        for (int k = 0; k < 4; ++k) r[k] = M(d[k], 255 - cover) + M(t[k], cover);
        return r;
    };
    pix o = d;
    switch (op) {
    case 0:
        for (int k = 0; k < 4; ++k) o[k] = cover == 255 ? 0 : M(d[k], 255 - cover);
        break;
    case 1: o = interp(s); break;
    case 2: break;
    case 3:
        for (int c = 0; c < 3; ++c) o[c] = ss[c] + M(d[c], 255 - sa);
        o[3] = uni;
        break;
    case 4:
        for (int c = 0; c < 3; ++c) o[c] = d[c] + M(ss[c], 255 - da);
        o[3] = uni;
        break;
    case 5: {
        pix t;
        for (int k = 0; k < 4; ++k) t[k] = M(s[k], da);
        o = interp(t);
        break;
    }
    case 6: {
        const int a = cover < 255 ? 255 - M(255 - s[3], cover) : s[3];
        for (int k = 0; k < 4; ++k) o[k] = M(d[k], a);
        break;
    }
    case 7: {
        pix t;
        for (int k = 0; k < 4; ++k) t[k] = M(s[k], 255 - da);
        o = interp(t);
        break;
    }
    case 8: {
        const int a = cover < 255 ? M(s[3], cover) : s[3];
        for (int k = 0; k < 4; ++k) o[k] = (d[k] * (255 - a) + 8) / 256;
        break;
    }
    case 9:
        for (int c = 0; c < 3; ++c) o[c] = (ss[c] * da + d[c] * (255 - sa) + 255) / 256;
        break;
    case 10: {
        pix t;
        for (int c = 0; c < 3; ++c) t[c] = (d[c] * s[3] + s[c] * (255 - da) + 255) / 256;
        t[3] = s[3];
        o = interp(t);
        break;
    }
    case 11:
        for (int c = 0; c < 3; ++c) o[c] = (d[c] * (255 - sa) + ss[c] * (255 - da) + 255) / 256;
        o[3] = sa + da - (sa * da + 127) / 128;
        break;
    case 12:
        for (int k = 0; k < 4; ++k) o[k] = std::min(255, ss[k] + d[k]);
        break;
    case 13:
        for (int c = 0; c < 3; ++c) o[c] = std::max(0, d[c] - ss[c]);
        o[3] = 255 - ((255 - sa) * (255 - da) + 255) / 256;
        break;
    case 14:
        for (int c = 0; c < 3; ++c)
            o[c] = (ss[c] * d[c] + ss[c] * (255 - da) + d[c] * (255 - sa) + 255) / 256;
        o[3] = uni;
        break;
    case 15:
        for (int k = 0; k < 4; ++k) o[k] = ss[k] + d[k] - M(ss[k], d[k]);
        break;
    case 16:
        for (int c = 0; c < 3; ++c)
            o[c] = 2 * d[c] < da
                ? int(fl(2 * ss[c] * d[c] + ss[c] * (255 - da) + d[c] * (255 - sa)))
                : int(fl(sa * da + ss[c] * (255 - da) + d[c] * (255 - sa) - 2 * (da - d[c]) * (sa - ss[c])));
        o[3] = uni;
        break;
    case 17:
    case 18:
        for (int c = 0; c < 3; ++c) {
            const int m = op == 17 ? std::min(ss[c] * da, d[c] * sa) : std::max(ss[c] * da, d[c] * sa);
            o[c] = int(fl(m + ss[c] * (255 - da) + d[c] * (255 - sa)));
        }
        o[3] = uni;
        break;
    case 19:
        for (int c = 0; c < 3; ++c) {
            if (ss[c] * da + d[c] * sa >= sa * da) {
                o[c] = int(fl(sa * da + ss[c] * (255 - da) + d[c] * (255 - sa)));
            } else {
                const int q = 255 - ss[c] * 256 / sa;
                o[c] = d[c] * sa / q + int(fl(ss[c] * (255 - da) + d[c] * (255 - sa)));
            }
        }
        o[3] = uni;
        break;
    case 20:
        for (int c = 0; c < 3; ++c) {
            const int x = ss[c] * da + d[c] * sa;
            if (x <= sa * da)
                o[c] = int(fl(ss[c] * (255 - da) + d[c] * (255 - sa)));
            else if (ss[c] == 0)
                o[c] = 255; // straight-alpha pixel: the burn term's limit, saturated
            else
                o[c] = int(fl((long long)(x - sa * da) * sa / ss[c] + ss[c] * (255 - da) + d[c] * (255 - sa)));
        }
        o[3] = uni;
        break;
    case 21:
        for (int c = 0; c < 3; ++c)
            o[c] = 2 * ss[c] < sa
                ? int(fl(2 * ss[c] * d[c] + ss[c] * (255 - da) + d[c] * (255 - sa)))
                : int(fl(sa * da + ss[c] * (255 - da) + d[c] * (255 - sa) - 2 * (sa - ss[c]) * (da - d[c])));
        o[3] = uni;
        break;
    case 22: {
        const double as = s[3] * cover / 65025.0;
        const double ad = da == 0 ? 1.0 / 255 : da / 255.0;
        for (int c = 0; c < 3; ++c) {
            const double sc = s[c] * cover / 65025.0, dc = d[c] / 255.0;
            double r;
            if (2 * sc < as)
                r = dc * (as + (1 - dc / ad) * (2 * sc - as)) + sc * (1 - ad) + dc * (1 - as);
            else if (8 * dc <= ad)
                r = dc * (as + (1 - dc / ad) * (2 * sc - as) * (3 - 8 * dc / ad)) + sc * (1 - ad) + dc * (1 - as);
            else
                r = dc * as + (std::sqrt(dc / ad) * ad - dc) * (2 * sc - as) + sc * (1 - ad) + dc * (1 - as);
            o[c] = int(std::trunc(r * 255));
        }
        const int a = cover < 255 ? M(s[3], cover) : s[3];
        o[3] = a + da - M(da, a);
        break;
    }
    case 23:
        for (int c = 0; c < 3; ++c) o[c] = d[c] + ss[c] - std::min(ss[c] * da, d[c] * sa) / 128;
        o[3] = uni;
        break;
    case 24:
        for (int c = 0; c < 3; ++c) o[c] = int(fl(ss[c] * 255 + d[c] * 255 - 2 * ss[c] * d[c]));
        o[3] = uni;
        break;
    case 25: {
        const int da2 = da / 2;
        const int sa2 = cover < 255 ? (s[3] * cover + 255) / 512 : s[3] / 2;
        for (int c = 0; c < 3; ++c) {
            const int sc = cover < 255 ? M(s[c], cover) : s[c];
            const int v = int(fl((d[c] - da2) * ((sc - sa2) * 2 + 255))) + da2;
            o[c] = std::clamp(v, 0, da);
        }
        break;
    }
    case 26: {
        const int a = M(s[3], cover);
        if (a == 0) break;
        for (int c = 0; c < 3; ++c) o[c] = int(fl(d[c] * (255 - a) + 255) + fl(a * (da - d[c]) + 255));
        o[3] = a + da - (a * da + 255) / 256;
        break;
    }
    case 27:
        if (sa == 0) break;
        for (int c = 0; c < 3; ++c) o[c] = int(fl(d[c] * (255 - sa) + 255) + fl(ss[c] * (da - d[c]) + 255));
        o[3] = sa + da - (sa * da + 255) / 256;
        break;
    default: break;
    }
    for (int& v : o) v &= 0xFF;
    return o;
}

// The colour handed to comp_op_adaptor_rgba becomes the source (c * a + 255) >> 8, alpha a.
pix premultiplied(pix c)
{
    return {M(c[0], c[3]), M(c[1], c[3]), M(c[2], c[3]), c[3]};
}
rgba8 colour(pix c)
{
    return rgba8::construct_rgba(unsigned(c[0]), unsigned(c[1]), unsigned(c[2]), unsigned(c[3]));
}

const pixel_order orders[] = {order_rgba::value(), order_bgra::value(), order_argb::value(),
    order_abgr::value(), pixel_order(1, 3, 0, 2)};

// A row of 32-bit pixels in one byte order, read and written as logical pixels.
struct strip {
    pixel_order o;
    std::vector<uint8_t> mem;
    rendering_buffer rb;
    pixfmt pf;
    int w, h;

    strip(pixel_order order, int width, int height = 1, comp_op_blender b = comp_op_adaptor_rgba)
        : o(order), mem(size_t(width * height * 4)), w(width), h(height)
    {
        rb.attach(mem.data(), unsigned(w), unsigned(h), w * 4);
        pixfmt_custom_blend_rgba(pf, rb, b, o);
    }
    strip(const strip&) = delete; // the record points at this strip's own buffer
    uint8_t* at(int x, int y = 0) { return mem.data() + (y * w + x) * 4; }
    pix get(int x, int y = 0)
    {
        const uint8_t* p = at(x, y);
        return {p[o.R], p[o.G], p[o.B], p[o.A]};
    }
    void set(int x, int y, pix v)
    {
        uint8_t* p = at(x, y);
        p[o.R] = uint8_t(v[0]);
        p[o.G] = uint8_t(v[1]);
        p[o.B] = uint8_t(v[2]);
        p[o.A] = uint8_t(v[3]);
    }
};

// Straight colours for the adaptor, and pixels: premultiplied ones and two with straight alpha
// (colour above alpha).
const pix sources[] = {{255, 0, 0, 255}, {255, 128, 0, 128}, {0, 0, 0, 0}, {10, 250, 90, 3},
    {255, 255, 255, 255}, {60, 0, 250, 200}, {0, 0, 0, 255}, {200, 100, 255, 77}};
const pix dests[] = {{0, 0, 0, 0}, {0, 0, 255, 255}, {100, 50, 25, 128}, {200, 200, 200, 255},
    {3, 2, 1, 4}, {250, 10, 200, 100}, {255, 255, 0, 20}, {64, 0, 192, 192}};
const int covers[] = {0, 1, 100, 128, 254, 255};

TEST(RasCompOp, HandWorkedProbes)
{
    struct row {
        int op;
        pix src; // premultiplied, straight to the operation table
        pix dst;
        int cover;
        pix want;
        const char* why;
    };
    const row rows[] = {
        {3, {0, 0, 0, 0}, {10, 20, 30, 40}, 255, {10, 20, 30, 40}, "empty source over changes nothing"},
        {3, {255, 0, 0, 255}, {10, 20, 30, 40}, 255, {255, 0, 0, 255}, "opaque source over replaces"},
        {3, {128, 0, 0, 128}, {0, 0, 255, 255}, 255, {128, 0, 127, 255}, "(255*127+255)>>8 = 127"},
        {0, {1, 2, 3, 4}, {10, 20, 30, 40}, 128, {5, 10, 15, 20}, "clear at cover 128 halves"},
        {0, {1, 2, 3, 4}, {10, 20, 30, 40}, 255, {0, 0, 0, 0}, "clear at full cover"},
        {1, {100, 110, 120, 130}, {30, 20, 10, 40}, 128, {65, 65, 65, 85},
            "R: M(30,127)+M(100,128) = 15+50; G: 10+55; B: 5+60; A: 20+65"},
        {8, {0, 0, 0, 68}, {28, 0, 0, 255}, 255, {20, 0, 0, 186}, "(28*187+8)>>8 = 20, not 21; A: 47693>>8"},
        {11, {255, 255, 255, 255}, {255, 255, 255, 255}, 255, {0, 0, 0, 1}, "510 - 65152>>7 = 1"},
        {12, {200, 100, 0, 255}, {100, 100, 100, 100}, 255, {255, 200, 100, 255}, "plus saturates"},
        {13, {200, 50, 0, 128}, {100, 100, 100, 100}, 255, {0, 50, 100, 178},
            "minus floors at 0; A: 255 - ((127*155+255)>>8) = 255 - 77"},
        {26, {9, 9, 9, 200}, {10, 20, 30, 40}, 0, {10, 20, 30, 40}, "invert: M(200, 0) = 0"},
        {26, {9, 9, 9, 0}, {10, 20, 30, 40}, 255, {10, 20, 30, 40}, "invert with zero alpha"},
        {27, {9, 9, 9, 200}, {10, 20, 30, 40}, 0, {10, 20, 30, 40}, "invert_rgb: scaled alpha 0"},
        {27, {9, 9, 9, 0}, {10, 20, 30, 40}, 255, {10, 20, 30, 40}, "invert_rgb with zero alpha"},
        {2, {255, 255, 255, 255}, {10, 20, 30, 40}, 255, {10, 20, 30, 40}, "dst keeps the pixel"},
        // Straight-alpha destination (200 > 100) with a source channel of 0: the burn term is
        // not divided by 0. R and B take 255. G: x = 50*100 + 200*128 = 30600 > 12800;
        // (17800*128)/50 = 45568; + 50*155 + 200*127 = 78718; >> 8 = 307, low byte 51.
        // A: 128 + 100 - ((100*128+255)>>8) = 178.
        {20, {0, 50, 0, 128}, {200, 200, 200, 100}, 255, {255, 51, 255, 178}, "color_burn, straight alpha"},
    };
    for (const row& r : rows) {
        for (const pixel_order o : orders) {
            SCOPED_TRACE(std::string(r.why) + " order " + std::to_string(o.packed()));
            strip s(o, 1);
            s.set(0, 0, r.dst);
            comp_op_table_rgba[r.op](o, s.at(0), unsigned(r.src[0]), unsigned(r.src[1]),
                unsigned(r.src[2]), unsigned(r.src[3]), unsigned(r.cover));
            EXPECT_EQ(s.get(0), r.want) << str(s.get(0));
            EXPECT_EQ(reference(r.op, r.dst, r.src, r.cover), r.want);
        }
    }
}

TEST(RasCompOp, EveryOperationFollowsItsFormula)
{
    for (int op = 0; op < end_of_comp_op_e; ++op)
        for (const pixel_order o : orders)
            for (const pix& c : sources)
                for (const pix& d : dests)
                    for (const int cover : covers) {
                        const pix want = reference(op, d, premultiplied(c), cover);
                        strip s(o, 1);
                        s.set(0, 0, d);
                        s.pf.set_comp_op(op);
                        s.pf.blend_pixel(0, 0, colour(c), uint8_t(cover));
                        if (s.get(0) != want)
                            ADD_FAILURE() << "op " << op << " order " << o.packed() << " src " << str(c)
                                          << " dst " << str(d) << " cover " << cover << ": "
                                          << str(s.get(0)) << " want " << str(want);
                    }
}

TEST(RasCompOp, ContrastStaysInsideThePixelAndSoftLightSurvivesZeroAlpha)
{
    for (const pix& c : sources)
        for (const pix& d : dests)
            for (const int cover : covers) {
                if (d[0] > d[3] || d[1] > d[3] || d[2] > d[3]) continue; // premultiplied pixels only
                strip s(order_rgba::value(), 1);
                s.set(0, 0, d);
                s.pf.set_comp_op(comp_op_contrast);
                s.pf.blend_pixel(0, 0, colour(c), uint8_t(cover));
                const pix got = s.get(0);
                EXPECT_EQ(got[3], d[3]);
                for (int k = 0; k < 3; ++k) EXPECT_LE(got[k], d[3]) << str(got);
            }
    strip s(order_rgba::value(), 1);
    s.set(0, 0, {0, 0, 0, 0});
    s.pf.set_comp_op(comp_op_soft_light);
    s.pf.blend_pixel(0, 0, colour({200, 100, 50, 255}), 255);
    // a_d is taken as 1/255, so the colour is finite: with d = 0 only s (1 - a_d) remains.
    const pix got = s.get(0);
    EXPECT_EQ(got[3], 255);
    EXPECT_EQ(got[0], int(200 / 255.0 * (1 - 1 / 255.0) * 255));
}

TEST(RasCompOp, AdaptorsPrepareTheSource)
{
    // (255, 255, 255) at a = 128 reaches the operation as (128, 128, 128, 128): src shows it.
    strip s(order_bgra::value(), 2);
    s.pf.set_comp_op(comp_op_src);
    s.pf.blend_pixel(0, 0, rgba8::construct_rgba(255, 255, 255, 128), 255);
    EXPECT_EQ(s.get(0), (pix{128, 128, 128, 128}));

    // Clip to destination: every component, alpha included, is scaled by the pixel's alpha first.
    s.set(1, 0, {10, 20, 30, 100});
    comp_op_adaptor_clip_to_dst_rgba_pre(s.pf, comp_op_src, s.at(1), 255, 128, 0, 200, 255);
    EXPECT_EQ(s.get(1), (pix{100, 50, 0, 79})); // (255*100+255)>>8 = 100, 128 -> 50, 200 -> 79

    // The same through a format bound with that adaptor, over the whole span.
    strip t(order_argb::value(), 3, 1, comp_op_adaptor_clip_to_dst_rgba_pre);
    for (int x = 0; x < 3; ++x) t.set(x, 0, {10, 20, 30, 100});
    t.pf.set_comp_op(comp_op_src_over);
    t.pf.blend_hline(0, 0, 3, rgba8::construct_rgba(255, 128, 0, 200), 200);
    const pix want = reference(comp_op_src_over, {10, 20, 30, 100}, {100, 50, 0, 79}, 200);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.get(x), want);
}

TEST(RasCompOp, FreshFormatComposesSourceOver)
{
    strip s(order_rgba::value(), 1);
    EXPECT_EQ(s.pf.comp_op(), comp_op_src_over);
    s.set(0, 0, {0, 0, 255, 255});
    s.pf.blend_pixel(0, 0, rgba8::construct_rgba(255, 0, 0, 128), 255);
    EXPECT_EQ(s.get(0), (pix{128, 0, 127, 255}));
}

TEST(RasCompOp, OperationNumberOutsideTheTableKeepsTheDestination)
{
    for (const int op : {-1, 28, 1000}) {
        strip s(order_rgba::value(), 4, 2);
        for (size_t i = 0; i < s.mem.size(); ++i) s.mem[i] = uint8_t(i * 13);
        const std::vector<uint8_t> before = s.mem;
        s.pf.set_comp_op(op);
        const rgba8 c = rgba8::construct_rgba(1, 2, 3, 200);
        const uint8_t cov[4] = {255, 128, 0, 9};
        const rgba8 cols[4] = {c, c, c, c};
        s.pf.copy_pixel(0, 0, c);
        s.pf.copy_hline(0, 0, 4, c);
        s.pf.blend_vline(1, 0, 2, c, 99);
        s.pf.blend_solid_hspan(0, 1, 4, c, cov);
        s.pf.blend_color_hspan(0, 0, 4, cols, nullptr, 255);
        comp_op_adaptor_rgba(s.pf, op, s.at(0), 1, 2, 3, 4, 255);
        EXPECT_EQ(s.mem, before) << op;
    }
}

TEST(RasCompOp, SpanRoutinesBlendEachPixelWithItsColourAndCover)
{
    const int op = comp_op_multiply;
    for (const pixel_order o : orders) {
        SCOPED_TRACE(o.packed());
        strip s(o, 4, 4);
        auto fill = [&] {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) s.set(x, y, dests[(x + y * 4) % std::size(dests)]);
        };
        auto dst = [&](int x, int y) { return dests[(x + y * 4) % std::size(dests)]; };
        const pix c = {200, 100, 50, 180};
        const pix cs[4] = {sources[1], sources[3], sources[5], sources[7]};
        const rgba8 cols[4] = {colour(cs[0]), colour(cs[1]), colour(cs[2]), colour(cs[3])};
        const uint8_t cov[4] = {0, 77, 254, 255};
        s.pf.set_comp_op(op);

        fill();
        s.pf.copy_hline(0, 1, 4, colour(c));
        s.pf.blend_vline(2, 0, 4, colour(c), 99);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                pix want = dst(x, y);
                if (y == 1) want = reference(op, want, premultiplied(c), 255);
                if (x == 2) want = reference(op, want, premultiplied(c), 99);
                EXPECT_EQ(s.get(x, y), want) << x << "," << y;
            }

        fill();
        s.pf.blend_solid_hspan(0, 0, 4, colour(c), cov);
        s.pf.blend_solid_vspan(3, 0, 4, colour(c), cov);
        s.pf.blend_color_hspan(0, 2, 4, cols, cov, 0);
        s.pf.blend_color_vspan(0, 0, 4, cols, nullptr, 200);
        s.pf.blend_color_hspan(0, 3, 4, cols, nullptr, 255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // In the order of the calls above.
                pix want = dst(x, y);
                if (y == 0) want = reference(op, want, premultiplied(c), cov[x]);
                if (x == 3) want = reference(op, want, premultiplied(c), cov[y]);
                if (y == 2) want = reference(op, want, premultiplied(cs[x]), cov[x]);
                if (x == 0) want = reference(op, want, premultiplied(cs[y]), 200);
                if (y == 3) want = reference(op, want, premultiplied(cs[x]), 255);
                EXPECT_EQ(s.get(x, y), want) << x << "," << y;
            }

        // Colour copies write the colours as they are, without an operation.
        s.pf.copy_color_hspan(0, 0, 4, cols);
        s.pf.copy_color_vspan(3, 0, 4, cols);
        EXPECT_EQ(s.get(1, 0), cs[1]);
        EXPECT_EQ(s.get(3, 2), cs[2]);
        EXPECT_EQ(s.pf.pixel(3, 3), cols[3]);
    }
}

TEST(RasCompOp, MasksAndSourceFormatsFeedTheOperation)
{
    const int op = comp_op_screen;
    // Mask row with its sixth pixel first used (xsrc = 5).
    uint8_t mask[12] = {1, 2, 3, 4, 5, 255, 0, 128, 64, 9, 9, 9};
    rendering_buffer mrb;
    mrb.attach(mask, 12, 1, 12);
    pixfmt m;
    pixfmt_gray8(m, mrb);
    std::vector<rgba8> lut(256);
    for (unsigned i = 0; i < 256; ++i) lut[i] = rgba8::construct_rgba(i, 255 - i, 50, 255 - i / 2);
    const pix c = {255, 0, 100, 200};
    for (const int cover : {255, 100}) {
        strip s(order_argb::value(), 4);
        for (int x = 0; x < 4; ++x) s.set(x, 0, dests[x + 2]);
        s.pf.set_comp_op(op);
        s.pf.blend_from_color(m, colour(c), 0, 0, 5, 0, 4, uint8_t(cover));
        for (int x = 0; x < 4; ++x) {
            const int cv = (mask[5 + x] * cover + 255) >> 8;
            EXPECT_EQ(s.get(x), reference(op, dests[x + 2], premultiplied(c), cv)) << x;
        }
        for (int x = 0; x < 4; ++x) s.set(x, 0, dests[x + 2]);
        s.pf.blend_from_lut(m, lut.data(), 0, 0, 5, 0, 4, uint8_t(cover));
        for (int x = 0; x < 4; ++x) {
            const rgba8 e = lut[mask[5 + x]];
            const int cv = (mask[5 + x] * cover + 255) >> 8;
            EXPECT_EQ(s.get(x), reference(op, dests[x + 2], premultiplied({e.r, e.g, e.b, e.a}), cv)) << x;
        }
    }
    // A mask row without an address does nothing.
    rendering_buffer none;
    none.attach(nullptr, 12, 1, 12);
    pixfmt nm;
    pixfmt_gray8(nm, none);
    strip s(order_rgba::value(), 4);
    s.pf.blend_from_color(nm, colour(c), 0, 0, 0, 0, 4, 255);
    EXPECT_EQ(s.mem, std::vector<uint8_t>(16, 0));
}

TEST(RasCompOp, BlendFromReadsTheSourceInItsOwnOrderAndSurvivesOverlap)
{
    // Source in R,G,B,A order, destination A,B,G,R: the colours arrive by name, not by byte.
    strip src(order_rgba::value(), 5);
    for (int x = 0; x < 5; ++x) src.set(x, 0, sources[x]);
    strip dst(order_abgr::value(), 5);
    for (int x = 0; x < 5; ++x) dst.set(x, 0, dests[x]);
    dst.pf.set_comp_op(comp_op_xor);
    dst.pf.blend_from(src.pf, src.at(1), 0, 0, 1, 0, 4, 200);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.get(x), reference(comp_op_xor, dests[x], premultiplied(sources[x + 1]), 200));
    EXPECT_EQ(dst.get(4), dests[4]);

    // On its own row, shifted right or left and longer than the gather chunk: the same result as
    // blending from a separate copy.
    for (const int shift : {3, -3}) {
        strip a(order_bgra::value(), 150);
        for (int x = 0; x < 150; ++x) a.set(x, 0, {x % 256, (x * 7) % 256, 255 - x, 100 + x % 100});
        strip b = strip(order_bgra::value(), 150);
        b.mem = a.mem;
        const std::vector<uint8_t> copy = a.mem;
        const int xsrc = shift > 0 ? 0 : 3, xdst = xsrc + shift, len = 147;
        a.pf.set_comp_op(comp_op_src_over);
        b.pf.set_comp_op(comp_op_src_over);
        a.pf.blend_from(a.pf, a.at(xsrc), xdst, 0, xsrc, 0, len, 255);
        b.pf.blend_from(a.pf, copy.data() + xsrc * 4, xdst, 0, xsrc, 0, len, 255);
        EXPECT_EQ(a.mem, b.mem) << shift;
    }
}

TEST(RasCompOp, OtherBlendersAreCalledForEveryPixelWithTheOperationAsItIs)
{
    static int calls, last_op;
    calls = last_op = 0;
    comp_op_blender counting = [](const pixfmt&, int op, uint8_t* p, unsigned r, unsigned, unsigned,
                                   unsigned, unsigned cover) {
        ++calls;
        last_op = op;
        p[0] = uint8_t(r);
        p[1] = uint8_t(cover);
    };
    strip s(order_rgba::value(), 3, 1, counting);
    s.pf.set_comp_op(40);
    const uint8_t cov[3] = {7, 8, 9};
    s.pf.blend_solid_hspan(0, 0, 3, rgba8::construct_rgba(5, 0, 0, 0), cov);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(last_op, 40);
    EXPECT_EQ(s.mem[8], 5);
    EXPECT_EQ(s.mem[9], 9);
}

} // namespace
} // namespace ras
