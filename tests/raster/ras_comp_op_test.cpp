// The 28 compositing operations and the compositing format: probes worked out by hand from each
// operation's rule, the Porter-Duff and separable operations against their real-number definitions
// within the rounding of 8-bit arithmetic, and the spans, masks and adaptors against the per-pixel
// routines.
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

// Formats a pixel as (r,g,b,a) for the failure messages.
std::string str(const pix& p)
{
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
        "," + std::to_string(p[3]) + ")";
}

// x * y / 255 rounded up through +255, as the operations multiply bytes.
int M(int x, int y)
{
    // The +255 keeps 0 and 255 exact: M(x, 255) = x and M(x, 0) = 0 for any byte x. In between the
    // result is close to the quotient, such as M(128, 128) = 16639 >> 8 = 64.
    return (x * y + 255) >> 8;
}

// Operation op on one pixel through the per-pixel table: the oracle for the span routines, which
// are separate code (compiled per byte order, dispatched once per span).
pix one_pixel(int op, pix d, pix s, int cover)
{
    // Works on a local copy in R,G,B,A order. The source must already be premultiplied, since no
    // adaptor runs here, and op must be a valid index because the table is read without a range
    // check.
    uint8_t p[4] = {uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), uint8_t(d[3])};
    comp_op_table_rgba[op](order_rgba::value(), p, unsigned(s[0]), unsigned(s[1]), unsigned(s[2]),
        unsigned(s[3]), unsigned(cover));
    return {p[0], p[1], p[2], p[3]};
}

// The colour handed to comp_op_adaptor_rgba becomes the source (c * a + 255) >> 8, alpha a.
pix premultiplied(pix c)
{
    // Alpha passes through unscaled: (255, 128, 0, 128) becomes (128, 64, 0, 128).
    return {M(c[0], c[3]), M(c[1], c[3]), M(c[2], c[3]), c[3]};
}
// Builds the straight colour that the format's methods take. Expected values use premultiplied()
// on the same pix instead, because the default adaptor does that multiplication itself.
rgba8 colour(pix c)
{
    return rgba8::construct_rgba(unsigned(c[0]), unsigned(c[1]), unsigned(c[2]), unsigned(c[3]));
}

// The fifth order is none of the four named ones, so code that knew only those would fail in the
// tests that loop over this array.
const pixel_order orders[] = {order_rgba::value(), order_bgra::value(), order_argb::value(),
    order_abgr::value(), pixel_order(1, 3, 0, 2)};

// A row of 32-bit pixels in one byte order, read and written as logical pixels.
struct strip {
    // The order of the fields matters: o and mem are initialised before the constructor body
    // attaches rb to mem's storage and binds pf to rb. mem must not be reallocated afterwards, or
    // both would point at freed memory.
    pixel_order o;
    std::vector<uint8_t> mem;
    rendering_buffer rb;
    pixfmt pf;
    int w, h;

    // The pixels start as zeros, transparent black. The default blender premultiplies the colours
    // it is given; another one can be passed to test its own treatment of the source.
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
    // Values are stored as given, without premultiplying, so a test can also place pixels whose
    // colour exceeds their alpha. They should lie in 0..255, as the casts drop higher bits.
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
// Besides opaque and half-transparent pixels there are an empty one and one with alpha 4. The
// entries with alpha 100 and 20 are the straight ones, which the tests for premultiplied pixels
// skip.
const pix dests[] = {{0, 0, 0, 0}, {0, 0, 255, 255}, {100, 50, 25, 128}, {200, 200, 200, 255},
    {3, 2, 1, 4}, {250, 10, 200, 100}, {255, 255, 0, 20}, {64, 0, 192, 192}};
// Both ends with their neighbours 1 and 254, where a shortcut for zero or full cover could be
// taken one step too early.
const int covers[] = {0, 1, 100, 128, 254, 255};

TEST(RasCompOp, HandWorkedProbes)
{
    struct row {
        // Index into comp_op_table_rgba; some rows give the number and others the enumerator.
        int op;
        pix src; // premultiplied, straight to the operation table
        pix dst;
        int cover;
        pix want;
        const char* why;
    };
    const row rows[] = {
        {3, {0, 0, 0, 0}, {10, 20, 30, 40}, 255, {10, 20, 30, 40},
            "empty source over changes nothing"},
        {3, {255, 0, 0, 255}, {10, 20, 30, 40}, 255, {255, 0, 0, 255},
            "opaque source over replaces"},
        {3, {128, 0, 0, 128}, {0, 0, 255, 255}, 255, {128, 0, 127, 255}, "(255*127+255)>>8 = 127"},
        {0, {1, 2, 3, 4}, {10, 20, 30, 40}, 128, {5, 10, 15, 20}, "clear at cover 128 halves"},
        {0, {1, 2, 3, 4}, {10, 20, 30, 40}, 255, {0, 0, 0, 0}, "clear at full cover"},
        {1, {100, 110, 120, 130}, {30, 20, 10, 40}, 128, {65, 65, 65, 85},
            "R: M(30,127)+M(100,128) = 15+50; G: 10+55; B: 5+60; A: 20+65"},
        {8, {0, 0, 0, 68}, {28, 0, 0, 255}, 255, {20, 0, 0, 186},
            "(28*187+8)>>8 = 20, not 21; A: 47693>>8"},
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
        {20, {0, 50, 0, 128}, {200, 200, 200, 100}, 255, {255, 51, 255, 178},
            "color_burn, straight alpha"},
        {comp_op_dst_over, {0, 0, 200, 200}, {100, 0, 0, 128}, 255, {100, 0, 100, 228},
            "B: 0 + M(200, 127) = 100; A: 200 + 128 - M(128, 200) = 228"},
        {comp_op_src_in, {200, 100, 0, 200}, {10, 20, 30, 128}, 255, {100, 50, 0, 100},
            "each source byte times da: M(200, 128) = 25855 >> 8 = 100, M(100, 128) = 50"},
        {comp_op_dst_in, {9, 9, 9, 128}, {200, 100, 50, 200}, 255, {100, 50, 25, 100},
            "each pixel byte times sa: M(200, 128) = 100, M(50, 128) = 25"},
        {comp_op_dst_in, {9, 9, 9, 128}, {200, 100, 50, 200}, 128, {150, 75, 38, 150},
            "cover 128: sa becomes 255 - M(127, 128) = 191; M(200, 191) = 150"},
        {comp_op_src_out, {200, 100, 0, 200}, {10, 20, 30, 55}, 255, {157, 79, 0, 157},
            "times 255 - da = 200: M(200, 200) = 157, M(100, 200) = 79"},
        {comp_op_src_atop, {100, 0, 50, 100}, {60, 120, 0, 120}, 255, {84, 73, 24, 120},
            "R: (100*120 + 60*155 + 255) >> 8 = 84; alpha stays da"},
        {comp_op_dst_atop, {100, 0, 50, 100}, {60, 120, 0, 120}, 255, {77, 47, 27, 100},
            "R: (60*100 + 100*135 + 255) >> 8 = 77; alpha becomes sa"},
        {comp_op_multiply, {128, 255, 0, 255}, {255, 128, 64, 255}, 255, {128, 128, 0, 255},
            "opaque: (sc*dc + 255) >> 8; R: (128*255 + 255) >> 8 = 128, B: 0"},
        {comp_op_screen, {128, 0, 255, 255}, {128, 200, 0, 255}, 255, {192, 200, 255, 255},
            "R: 128 + 128 - M(128, 128) = 192; G keeps 200, B takes 255"},
        {comp_op_overlay, {200, 50, 0, 255}, {50, 200, 0, 255}, 255, {78, 165, 0, 255},
            "R: dark pixel, 2*200*50 >> 8 = 78; G: light, (65025 - 2*55*205) >> 8 = 165"},
        {comp_op_darken, {200, 50, 0, 255}, {50, 200, 0, 128}, 255, {149, 49, 0, 255},
            "R: (min(200*128, 50*255) + 200*127) >> 8 = 149"},
        {comp_op_lighten, {200, 50, 0, 255}, {50, 200, 0, 128}, 255, {199, 224, 0, 255},
            "R: (max(200*128, 50*255) + 200*127) >> 8 = 199"},
        {comp_op_color_dodge, {128, 0, 255, 255}, {64, 64, 64, 255}, 255, {128, 64, 254, 255},
            "R: q = 255 - 128*256/255 = 127, 64*255/q = 128; "
            "B: s + d above 1, so sa*da >> 8 = 254"},
        {comp_op_hard_light, {50, 200, 0, 255}, {200, 50, 0, 255}, 255, {78, 165, 0, 255},
            "overlay with the roles swapped: R: 2*50*200 >> 8 = 78; "
            "G: (65025 - 2*55*205) >> 8 = 165"},
        {comp_op_difference, {200, 50, 0, 255}, {50, 200, 0, 255}, 255, {151, 151, 0, 255},
            "R: 50 + 200 - (min(200*255, 50*255) >> 7) = 151"},
        {comp_op_exclusion, {255, 128, 0, 255}, {128, 128, 128, 255}, 255, {126, 127, 127, 255},
            "R: (255*255 + 128*255 - 2*255*128) >> 8 = 126; G: (2*128*255 - 2*128*128) >> 8 = 127"},
        {comp_op_contrast, {255, 128, 0, 255}, {200, 100, 50, 200}, 255, {200, 100, 99, 200},
            "around da/2 = 100: R ((100*511) >> 8) + 100 = 299, kept within da = 200; "
            "G (factor 257) stays 100; B ((-50*1) >> 8) + 100 = 99"},
        {comp_op_soft_light, {255, 0, 128, 255}, {64, 128, 128, 255}, 255, {127, 64, 128, 255},
            "opaque: white lifts d to sqrt(d): R = 255*sqrt(64/255) = 127; "
            "black makes d*d: G = 128*128/255 = 64; mid-grey keeps B at 128"},
    };
    for (const row& r : rows) {
        // Each probe runs in all five byte orders with the same expected logical pixel, since
        // strip maps the channels on writing and on reading.
        for (const pixel_order o : orders) {
            SCOPED_TRACE(std::string(r.why) + " order " + std::to_string(o.packed()));
            // A new strip for each run, because the operation overwrites the destination.
            strip s(o, 1);
            s.set(0, 0, r.dst);
            // Calls the table entry directly rather than through the format, so no adaptor scales
            // the source and the numbers in the row are exactly what the operation receives.
            comp_op_table_rgba[r.op](o, s.at(0), unsigned(r.src[0]), unsigned(r.src[1]),
                unsigned(r.src[2]), unsigned(r.src[3]), unsigned(r.cover));
            EXPECT_EQ(s.get(0), r.want) << str(s.get(0));
        }
    }
}

// The real-number definitions, on premultiplied values in 0..1: the colour of the result for one
// channel (s, d) with the alphas (sa, da), and the alpha. Below full cover the result moves from
// the pixel toward that value by the cover (plus, which saturates, adds the scaled source instead).
struct real_rule {
    int op;
    double (*colour)(double s, double d, double sa, double da);
    // Alpha needs a function of its own because it often differs from the colour rule: multiply,
    // for instance, gives the colour three terms but the alpha the plain union.
    double (*alpha)(double sa, double da);
};
// The coverage of two independent layers together: alphas of 0.5 and 0.5 give 0.75, and either
// alpha at 1 gives 1.
double union_alpha(double sa, double da)
{
    return sa + da - sa * da;
}
// The lambdas capture nothing, so they convert to the plain function pointers of real_rule.
// Operations without a row here, such as overlay, color_dodge and soft_light, are checked by the
// fixed probes instead.
const real_rule real_rules[] = {
    {comp_op_clear, [](double, double, double, double) { return 0.0; },
        [](double, double) { return 0.0; }},
    {comp_op_src, [](double s, double, double, double) { return s; },
        [](double sa, double) { return sa; }},
    {comp_op_dst, [](double, double d, double, double) { return d; },
        [](double, double da) { return da; }},
    {comp_op_src_over, [](double s, double d, double sa, double) { return s + d * (1 - sa); },
        union_alpha},
    {comp_op_dst_over, [](double s, double d, double, double da) { return d + s * (1 - da); },
        union_alpha},
    {comp_op_src_in, [](double s, double, double, double da) { return s * da; },
        [](double sa, double da) { return sa * da; }},
    {comp_op_dst_in, [](double, double d, double sa, double) { return d * sa; },
        [](double sa, double da) { return sa * da; }},
    {comp_op_src_out, [](double s, double, double, double da) { return s * (1 - da); },
        [](double sa, double da) { return sa * (1 - da); }},
    {comp_op_dst_out, [](double, double d, double sa, double) { return d * (1 - sa); },
        [](double sa, double da) { return da * (1 - sa); }},
    {comp_op_src_atop, [](double s, double d, double sa, double da) { return s * da + d * (1 - sa); },
        [](double, double da) { return da; }},
    {comp_op_dst_atop, [](double s, double d, double sa, double da) { return d * sa + s * (1 - da); },
        [](double sa, double) { return sa; }},
    {comp_op_xor,
        [](double s, double d, double sa, double da) { return s * (1 - da) + d * (1 - sa); },
        [](double sa, double da) { return sa + da - 2 * sa * da; }},
    {comp_op_plus, [](double s, double d, double, double) { return std::min(1.0, s + d); },
        [](double sa, double da) { return std::min(1.0, sa + da); }},
    {comp_op_multiply,
        [](double s, double d, double sa, double da) {
            // The three terms are the area covered by both layers, by the source alone and by the
            // destination alone. With both alphas at 1 the last two vanish and s * d remains.
            return s * d + s * (1 - da) + d * (1 - sa);
        },
        union_alpha},
    {comp_op_screen, [](double s, double d, double, double) { return s + d - s * d; },
        union_alpha},
    {comp_op_darken,
        [](double s, double d, double sa, double da) {
            // Cross-multiplying by the other alpha brings both premultiplied colours to the common
            // scale sa * da, so the comparison is between the straight colours and needs no
            // division by an alpha that may be 0.
            return std::min(s * da, d * sa) + s * (1 - da) + d * (1 - sa);
        },
        union_alpha},
    {comp_op_lighten,
        [](double s, double d, double sa, double da) {
            return std::max(s * da, d * sa) + s * (1 - da) + d * (1 - sa);
        },
        union_alpha},
    {comp_op_difference,
        [](double s, double d, double sa, double da) { return s + d - 2 * std::min(s * da, d * sa); },
        union_alpha},
    {comp_op_exclusion, [](double s, double d, double, double) { return s + d - 2 * s * d; },
        union_alpha},
};

// Through the format, in every byte order, for premultiplied pixels. Each product of two bytes
// rounds by up to one unit and a result at partial cover is two such products; dst_out, xor's alpha,
// difference and exclusion divide by 256 or 128 where the rule divides by 255, which costs up to
// two units more near full values. Together at most kTolerance units of 255 from the real value
// (2 is exceeded by dst_out, difference and exclusion; most operations stay within 1).
TEST(RasCompOp, PorterDuffAndSeparableOperationsFollowTheirRealNumberRules)
{
    constexpr int kTolerance = 3;
    for (const real_rule& rule : real_rules)
        for (const pixel_order o : orders)
            for (const pix& c : sources)
                for (const pix& d : dests) {
                    // The rules take d as premultiplied, at most da; a larger colour would be no
                    // valid input for them.
                    if (d[0] > d[3] || d[1] > d[3] || d[2] > d[3]) continue; // straight alpha
                    for (const int cover : covers) {
                        // The source is rounded with M just as the adaptor does it, so the
                        // tolerance is spent on the operation's own rounding and not on the
                        // preparation of the source.
                        const pix s = premultiplied(c);
                        const double sa = s[3] / 255.0, da = d[3] / 255.0, k = cover / 255.0;
                        strip st(o, 1);
                        st.set(0, 0, d);
                        st.pf.set_comp_op(rule.op);
                        // This call takes the straight colour c, not s; passing s would multiply
                        // by alpha twice.
                        st.pf.blend_pixel(0, 0, colour(c), uint8_t(cover));
                        const pix got = st.get(0);
                        for (int ch = 0; ch < 4; ++ch) {
                            const double sv = s[ch] / 255.0, dv = d[ch] / 255.0;
                            double want;
                            // Plus scales the source before it saturates, which differs from
                            // moving toward the saturated value. For s = 255, d = 200 and cover
                            // 100 the sum is 300, so 255 is wanted, while the interpolation below
                            // would give about 222.
                            if (rule.op == comp_op_plus)
                                want = std::min(1.0, sv * k + dv);
                            else
                                want = dv +
                                    k * ((ch < 3 ? rule.colour(sv, dv, sa, da) : rule.alpha(sa, da)) -
                                            dv);
                            // want is scaled back to 0..255, so the tolerance counts byte steps.
                            EXPECT_NEAR(got[ch], want * 255, kTolerance)
                                << "op " << rule.op << " order " << o.packed() << " src " << str(s)
                                << " dst " << str(d) << " cover " << cover << " channel " << ch;
                        }
                    }
                }
}

TEST(RasCompOp, ContrastStaysInsideThePixelAndSoftLightSurvivesZeroAlpha)
{
    for (const pix& c : sources)
        for (const pix& d : dests)
            for (const int cover : covers) {
                if (d[0] > d[3] || d[1] > d[3] || d[2] > d[3])
                    continue; // premultiplied pixels only
                strip s(order_rgba::value(), 1);
                s.set(0, 0, d);
                s.pf.set_comp_op(comp_op_contrast);
                s.pf.blend_pixel(0, 0, colour(c), uint8_t(cover));
                const pix got = s.get(0);
                // Contrast changes only the colour: alpha stays as it was, and no channel may rise
                // above it, or the pixel would stop being a valid premultiplied one.
                EXPECT_EQ(got[3], d[3]);
                for (int k = 0; k < 3; ++k) EXPECT_LE(got[k], d[3]) << str(got);
            }
    strip s(order_rgba::value(), 1);
    // A destination alpha of 0 is the dangerous input here, because soft light divides by it.
    s.set(0, 0, {0, 0, 0, 0});
    s.pf.set_comp_op(comp_op_soft_light);
    s.pf.blend_pixel(0, 0, colour({200, 100, 50, 255}), 255);
    // a_d is taken as 1/255, so the colour is finite: with d = 0 only s (1 - a_d) remains.
    const pix got = s.get(0);
    EXPECT_EQ(got[3], 255);
    // 200 × 254 / 255 = 199.2, truncated to 199. The source is opaque, so its premultiplied red is
    // still 200.
    EXPECT_EQ(got[0], int(200 / 255.0 * (1 - 1 / 255.0) * 255));
}

TEST(RasCompOp, AdaptorsPrepareTheSource)
{
    // (255, 255, 255) at a = 128 reaches the operation as (128, 128, 128, 128): src shows it.
    strip s(order_bgra::value(), 2);
    s.pf.set_comp_op(comp_op_src);
    s.pf.blend_pixel(0, 0, rgba8::construct_rgba(255, 255, 255, 128), 255);
    // M(255, 128) = 32895 >> 8 = 128, and src at full cover writes the prepared source unchanged.
    EXPECT_EQ(s.get(0), (pix{128, 128, 128, 128}));

    // Clip to destination: every component, alpha included, is scaled by the pixel's alpha first.
    s.set(1, 0, {10, 20, 30, 100});
    // This adaptor expects a source that is already premultiplied. If it also multiplied by the
    // source alpha 200, green would become M(128, 200) = 100 and then M(100, 100) = 40 instead of
    // 50.
    comp_op_adaptor_clip_to_dst_rgba_pre(s.pf, comp_op_src, s.at(1), 255, 128, 0, 200, 255);
    EXPECT_EQ(s.get(1), (pix{100, 50, 0, 79})); // (255*100+255)>>8 = 100, 128 -> 50, 200 -> 79

    // The same through a format bound with that adaptor, over the whole span.
    strip t(order_argb::value(), 3, 1, comp_op_adaptor_clip_to_dst_rgba_pre);
    for (int x = 0; x < 3; ++x) t.set(x, 0, {10, 20, 30, 100});
    t.pf.set_comp_op(comp_op_src_over);
    t.pf.blend_hline(0, 0, 3, rgba8::construct_rgba(255, 128, 0, 200), 200);
    // The clipped source from the single call above goes through the same operation at cover 200.
    // All three pixels start equal, so one expected value serves the whole span.
    const pix want = one_pixel(comp_op_src_over, {10, 20, 30, 100}, {100, 50, 0, 79}, 200);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.get(x), want);
}

TEST(RasCompOp, FreshFormatComposesSourceOver)
{
    strip s(order_rgba::value(), 1);
    // No operation has been set, so this reads the default that binding the format leaves in
    // place; the blend below confirms that it is also the one applied.
    EXPECT_EQ(s.pf.comp_op(), comp_op_src_over);
    s.set(0, 0, {0, 0, 255, 255});
    s.pf.blend_pixel(0, 0, rgba8::construct_rgba(255, 0, 0, 128), 255);
    EXPECT_EQ(s.get(0), (pix{128, 0, 127, 255}));
}

TEST(RasCompOp, OperationNumberOutsideTheTableKeepsTheDestination)
{
    // The valid numbers are 0 to 27, so -1 and 28 are the nearest ones outside on either side.
    for (const int op : {-1, 28, 1000}) {
        strip s(order_rgba::value(), 4, 2);
        // 13 is odd, so the 32 bytes all differ, and a pixel moved or overwritten by any of the
        // calls shows in the comparison.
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
        // The adaptor is also called without the format around it, so it has to refuse the number
        // by itself.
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
            // Eight destinations over sixteen pixels: rows 0 and 2 start alike, as do rows 1 and
            // 3.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) s.set(x, y, dests[(x + y * 4) % std::size(dests)]);
        };
        // Must use the same index formula as fill, since it supplies the starting pixel for each
        // expected value.
        auto dst = [&](int x, int y) { return dests[(x + y * 4) % std::size(dests)]; };
        const pix c = {200, 100, 50, 180};
        const pix cs[4] = {sources[1], sources[3], sources[5], sources[7]};
        const rgba8 cols[4] = {colour(cs[0]), colour(cs[1]), colour(cs[2]), colour(cs[3])};
        const uint8_t cov[4] = {0, 77, 254, 255};
        s.pf.set_comp_op(op);

        fill();
        // copy_hline still applies the operation, at full cover, as the expected value below
        // shows. It crosses the vertical line at (2, 1), and that pixel is blended twice.
        s.pf.copy_hline(0, 1, 4, colour(c));
        s.pf.blend_vline(2, 0, 4, colour(c), 99);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                pix want = dst(x, y);
                // The two steps follow the order of the calls, because rounding and cover make the
                // result depend on which blend came first.
                if (y == 1) want = one_pixel(op, want, premultiplied(c), 255);
                if (x == 2) want = one_pixel(op, want, premultiplied(c), 99);
                EXPECT_EQ(s.get(x, y), want) << x << "," << y;
            }

        fill();
        s.pf.blend_solid_hspan(0, 0, 4, colour(c), cov);
        s.pf.blend_solid_vspan(3, 0, 4, colour(c), cov);
        // With a coverage array present the single cover is not used: it is 0 here, yet cov[x] is
        // what the expected value applies.
        s.pf.blend_color_hspan(0, 2, 4, cols, cov, 0);
        // Without an array the single cover, 200, holds for all pixels of the span.
        s.pf.blend_color_vspan(0, 0, 4, cols, nullptr, 200);
        s.pf.blend_color_hspan(0, 3, 4, cols, nullptr, 255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // In the order of the calls above.
                pix want = dst(x, y);
                if (y == 0) want = one_pixel(op, want, premultiplied(c), cov[x]);
                if (x == 3) want = one_pixel(op, want, premultiplied(c), cov[y]);
                if (y == 2) want = one_pixel(op, want, premultiplied(cs[x]), cov[x]);
                if (x == 0) want = one_pixel(op, want, premultiplied(cs[y]), 200);
                if (y == 3) want = one_pixel(op, want, premultiplied(cs[x]), 255);
                EXPECT_EQ(s.get(x, y), want) << x << "," << y;
            }

        // Colour copies write the colours as they are, without an operation.
        s.pf.copy_color_hspan(0, 0, 4, cols);
        s.pf.copy_color_vspan(3, 0, 4, cols);
        // The entry (10, 250, 90, 3) comes back with its colour above its alpha, so no
        // premultiplication took place.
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
    // Red and green differ for each index, so reading the wrong entry changes the source colour.
    for (unsigned i = 0; i < 256; ++i) lut[i] = rgba8::construct_rgba(i, 255 - i, 50, 255 - i / 2);
    const pix c = {255, 0, 100, 200};
    for (const int cover : {255, 100}) {
        strip s(order_argb::value(), 4);
        // Uses dests[2] to dests[5], the last of which has straight alpha; exact comparison with
        // one_pixel allows that.
        for (int x = 0; x < 4; ++x) s.set(x, 0, dests[x + 2]);
        s.pf.set_comp_op(op);
        s.pf.blend_from_color(m, colour(c), 0, 0, 5, 0, 4, uint8_t(cover));
        for (int x = 0; x < 4; ++x) {
            // The mask byte and the overall cover are multiplied with the same rounding as M. Mask
            // 128 at cover 100 gives 13055 >> 8 = 50; mask 255 leaves the cover as it is, and mask
            // 0 gives 0.
            const int cv = (mask[5 + x] * cover + 255) >> 8;
            EXPECT_EQ(s.get(x), one_pixel(op, dests[x + 2], premultiplied(c), cv)) << x;
        }
        for (int x = 0; x < 4; ++x) s.set(x, 0, dests[x + 2]);
        s.pf.blend_from_lut(m, lut.data(), 0, 0, 5, 0, 4, uint8_t(cover));
        for (int x = 0; x < 4; ++x) {
            // The mask byte is used twice: it selects the colour, and it also scales the cover on
            // the next line.
            const rgba8 e = lut[mask[5 + x]];
            const int cv = (mask[5 + x] * cover + 255) >> 8;
            EXPECT_EQ(
                s.get(x), one_pixel(op, dests[x + 2], premultiplied({e.r, e.g, e.b, e.a}), cv))
                << x;
        }
    }
    // A mask row without an address does nothing.
    rendering_buffer none;
    none.attach(nullptr, 12, 1, 12);
    pixfmt nm;
    pixfmt_gray8(nm, none);
    strip s(order_rgba::value(), 4);
    s.pf.blend_from_color(nm, colour(c), 0, 0, 0, 0, 4, 255);
    // A new strip is all zeros, so sixteen zero bytes mean that nothing was written.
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
    // The pointer already addresses source pixel 1, and xsrc repeats that position as a
    // coordinate. Destination pixel x therefore meets sources[x + 1], and the fifth destination
    // pixel stays outside the length of 4.
    dst.pf.blend_from(src.pf, src.at(1), 0, 0, 1, 0, 4, 200);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.get(x), one_pixel(comp_op_xor, dests[x], premultiplied(sources[x + 1]), 200));
    EXPECT_EQ(dst.get(4), dests[4]);

    // On its own row, shifted right or left and longer than the gather chunk: the same result as
    // blending from a separate copy.
    for (const int shift : {3, -3}) {
        strip a(order_bgra::value(), 150);
        for (int x = 0; x < 150; ++x) a.set(x, 0, {x % 256, (x * 7) % 256, 255 - x, 100 + x % 100});
        strip b = strip(order_bgra::value(), 150);
        // The record b.pf is bound to b's storage, so this assignment must leave that storage in
        // place; the sizes are equal, so no larger buffer is needed.
        b.mem = a.mem;
        const std::vector<uint8_t> copy = a.mem;
        // Shift 3 reads pixels 0 to 146 and writes 3 to 149; shift -3 does the reverse. Both
        // ranges just fit the 150 pixels, and each direction would spoil its source under a
        // different copying order.
        const int xsrc = shift > 0 ? 0 : 3, xdst = xsrc + shift, len = 147;
        a.pf.set_comp_op(comp_op_src_over);
        b.pf.set_comp_op(comp_op_src_over);
        a.pf.blend_from(a.pf, a.at(xsrc), xdst, 0, xsrc, 0, len, 255);
        // a has been overwritten by now, so the pixels must come from the pointer into copy; a.pf
        // serves to tell the source's byte order.
        b.pf.blend_from(a.pf, copy.data() + xsrc * 4, xdst, 0, xsrc, 0, len, 255);
        EXPECT_EQ(a.mem, b.mem) << shift;
    }
}

TEST(RasCompOp, OtherBlendersAreCalledForEveryPixelWithTheOperationAsItIs)
{
    // Static because the lambda must convert to a plain function pointer and so cannot capture
    // locals. Being static they outlive the test body, hence the reset on the next line for
    // repeated runs.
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
    // 40 lies outside the table, where the built-in adaptor would leave the pixels alone. A custom
    // blender still gets the number unchanged and decides for itself.
    s.pf.set_comp_op(40);
    const uint8_t cov[3] = {7, 8, 9};
    // The source alpha is 0, yet three calls are expected, and red arrives as 5 rather than
    // premultiplied to 0: neither skipping nor scaling happens before the blender.
    s.pf.blend_solid_hspan(0, 0, 3, rgba8::construct_rgba(5, 0, 0, 0), cov);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(last_op, 40);
    // Byte 8 begins the third pixel, so these two checks show that the last call received that
    // pixel's address and its own coverage, 9.
    EXPECT_EQ(s.mem[8], 5);
    EXPECT_EQ(s.mem[9], 9);
}

} // namespace
} // namespace ras
