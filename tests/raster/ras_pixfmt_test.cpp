// The pixel-format record across every format: the 13 colour formats and gray8 driven through the
// same routines, checked against the blend arithmetic written out again here from its definition.
#include "raster/ras_pixfmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_pixfmt_rgb.h"
#include "raster/ras_pixfmt_rgba.h"

namespace ras {
namespace {

// A logical pixel; formats without an alpha byte ignore a.
struct px {
    // Ints rather than bytes, so a test can write plain integer expressions; canvas::set narrows
    // each value to a byte when it stores it.
    int r, g, b, a;
    // All four members are compared, including a. For a format without an alpha byte both sides
    // must therefore carry the same filler, which is the 255 that canvas::get supplies.
    friend bool operator==(const px&, const px&) = default;
};
std::string to_string(const px& p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
        std::to_string(p.a) + ")";
}

// One row of the format table. The tests loop over these rows and use bpp and pos to reach the raw
// bytes themselves, so a wrong channel position in the library shows up as a mismatch instead of
// being repeated on both sides.
struct format_case {
    const char* name;
    // A plain function pointer. A set-up routine that needs more arguments has to be wrapped in a
    // lambda without captures, as the last row of the table does.
    void (*setup)(pixfmt&, rendering_buffer&);
    int bpp;
    int pos[4]; // byte of r, g, b, a inside the pixel; a = -1 when there is no alpha byte
    // Chooses between pre_blend and plain_blend in the model, and selects the hand-worked probes
    // that apply to the format.
    bool pre;
};

// Test expectations are derived from bpp, pos and pre, so a new format joins nearly every test by
// adding a row. The name matters too: the blend_from test searches it for "alpha_blend" to decide
// how the source is read.
const format_case colour_formats[] = {
    {"rgb24", pixfmt_rgb24, 3, {0, 1, 2, -1}, false},
    {"bgr24", pixfmt_bgr24, 3, {2, 1, 0, -1}, false},
    {"rgb24_pre", pixfmt_rgb24_pre, 3, {0, 1, 2, -1}, true},
    {"bgr24_pre", pixfmt_bgr24_pre, 3, {2, 1, 0, -1}, true},
    {"rgba32", pixfmt_rgba32, 4, {0, 1, 2, 3}, false},
    {"bgra32", pixfmt_bgra32, 4, {2, 1, 0, 3}, false},
    {"argb32", pixfmt_argb32, 4, {1, 2, 3, 0}, false},
    {"abgr32", pixfmt_abgr32, 4, {3, 2, 1, 0}, false},
    {"rgba32_pre", pixfmt_rgba32_pre, 4, {0, 1, 2, 3}, true},
    {"bgra32_pre", pixfmt_bgra32_pre, 4, {2, 1, 0, 3}, true},
    {"argb32_pre", pixfmt_argb32_pre, 4, {1, 2, 3, 0}, true},
    {"abgr32_pre", pixfmt_abgr32_pre, 4, {3, 2, 1, 0}, true},
    {"alpha_blend_rgba(argb)",
        [](pixfmt& f, rendering_buffer& rb) {
            // The order given here must agree with the pos entry of this row, {1, 2, 3, 0},
            // because canvas::get and canvas::set go by pos while the routines go by the order.
            pixfmt_alpha_blend_rgba(f, rb, pixel_order(1, 2, 3, 0));
        },
        4, {1, 2, 3, 0}, false},
};

// A small image in one format, read and written as logical pixels.
struct canvas {
    // Held by reference, so the format row must outlive the canvas; the rows used here are in a
    // table that lasts for the whole program. mem, rb and pf form a chain: pf is set up on rb, and
    // rb is attached to the bytes of mem.
    const format_case& fc;
    int w, h;
    std::vector<uint8_t> mem;
    rendering_buffer rb;
    pixfmt pf;

    canvas(const format_case& f, int width, int height)
        : fc(f), w(width), h(height), mem(size_t(width * height * f.bpp), 0x5A)
    {
        // The stride is exactly w * bpp, with no padding and row 0 first in memory. at() computes
        // addresses on that assumption, so changing the stride here means changing at() as well.
        rb.attach(mem.data(), unsigned(w), unsigned(h), w * fc.bpp);
        fc.setup(pf, rb);
    }
    // A copy is bound to its own memory.
    canvas(const canvas& o) : fc(o.fc), w(o.w), h(o.h), mem(o.mem)
    {
        // Copying rb and pf member by member would leave them pointing at the source canvas. Reads
        // through get() would still look right, since they go through mem, but drawing through the
        // copy's pf would change the original. Tests that draw on a copy depend on this rebinding.
        // Settings made on the source's pf, such as set_apply, are not carried over.
        rb.attach(mem.data(), unsigned(w), unsigned(h), w * fc.bpp);
        fc.setup(pf, rb);
    }
    uint8_t* at(int x, int y) { return mem.data() + (y * w + x) * fc.bpp; }
    px get(int x, int y)
    {
        uint8_t* p = at(x, y);
        // A format without an alpha byte reports 255, the same value its record gives when a pixel
        // is read, so one expected px can serve both kinds of format.
        return {p[fc.pos[0]], p[fc.pos[1]], p[fc.pos[2]], fc.pos[3] < 0 ? 255 : p[fc.pos[3]]};
    }
    void set(int x, int y, px v)
    {
        uint8_t* p = at(x, y);
        p[fc.pos[0]] = uint8_t(v.r);
        p[fc.pos[1]] = uint8_t(v.g);
        p[fc.pos[2]] = uint8_t(v.b);
        // Without this test a position of -1 would write to the byte before the pixel, which is
        // the last channel of its left neighbour.
        if (fc.pos[3] >= 0) p[fc.pos[3]] = uint8_t(v.a);
    }
};

// ---- The blend arithmetic, written out from its definition --------------------------------------

int floor_div256(int v)
{
    // Integer division rounds towards zero, which is wrong for the negative differences that arise
    // when a colour is darker than the destination. For -255 * 128 = -32640 the quotient is
    // -127.5: floor gives -128, while plain division would give -127 and leave the result one too
    // high.
    return int(std::floor(v / 256.0));
}
// Plain: p + floor((c - p) * alpha / 256) per colour; 32-bit alpha alpha + a - (alpha * a + 255) /
// 256.
px plain_blend(px d, px c, int alpha, bool has_a)
{
    // The floor applies to the signed step, not to the final value, so darkening rounds one
    // further down than brightening: 0 towards 255 at alpha 128 moves by 127, and 255 towards 0
    // moves by 128. Both end at 127.
    auto ch = [&](int p, int v) { return (p + floor_div256((v - p) * alpha)) & 0xFF; };
    px o{ch(d.r, c.r), ch(d.g, c.g), ch(d.b, c.b), d.a};
    // Alpha 128 onto 128 gives 256 - (16384 + 255) / 256 = 256 - 64 = 192. The 255 added before
    // the division keeps both ends exact: alpha 0 leaves the destination alpha as it was, and an
    // opaque destination stays at 255 whatever is blended onto it.
    if (has_a) o.a = (alpha + d.a - (alpha * d.a + 255) / 256) & 0xFF;
    return o;
}
// Premultiplied, with a coverage (cover >= 0): (p (255 - alpha) + c (cover + 1)) / 256; without
// (cover < 0): p (255 - alpha) / 256 + c. Alpha 255 - (255 - a)(255 - alpha) / 256 in both.
px pre_blend(px d, px c, int alpha, int cover, bool has_a)
{
    // The mask matters here. The test colours are not limited to their alpha, so sums can pass 255
    // and must wrap as a byte does: 255 onto 255 at alpha 128 without a coverage is 126 + 255 =
    // 381, stored as 125. At cover 255 the two forms agree, because c * 256 / 256 adds exactly c.
    auto ch = [&](int p, int v) {
        return (cover >= 0 ? (p * (255 - alpha) + v * (cover + 1)) / 256
                           : p * (255 - alpha) / 256 + v) &
            0xFF;
    };
    px o{ch(d.r, c.r), ch(d.g, c.g), ch(d.b, c.b), d.a};
    // Opaque stays opaque, since 255 - a is then 0. Alpha 0 is not neutral, however: onto a
    // destination alpha of 0 it gives 255 - (255 * 255) / 256 = 255 - 254 = 1.
    if (has_a) o.a = 255 - (255 - d.a) * (255 - alpha) / 256;
    return o;
}
// A negative a means the format stores no alpha, so the destination's own value is kept; from
// canvas::get that is the filler 255.
px copy_rgb(px d, px c, int a)
{
    return {c.r, c.g, c.b, a < 0 ? d.a : a};
}

// Predicts one pixel for any format from two flags. The methods mirror the routine families of the
// record, which differ in when they skip, when they copy and whether a coverage reaches the
// premultiplied formula; the arithmetic itself is in plain_blend and pre_blend.
struct model {
    bool pre, has_a;

    // The coverage matters to the premultiplied formula alone, where it scales the colour; a
    // negative value selects the form that adds the colour whole. plain_blend takes alpha with the
    // coverage already worked into it.
    px blend(px d, px c, int alpha, int cover) const
    {
        return pre ? pre_blend(d, c, alpha, cover, has_a) : plain_blend(d, c, alpha, has_a);
    }
    // A colour at a coverage (blend_pixel, blend_color_hspan with covers).
    px with_cover(px d, px c, int cover) const
    {
        // With full coverage a 32-bit format treats the colour as if no coverage had been given.
        // The 24-bit formats go on below, where alpha becomes c.a * 256 / 256 = c.a and the result
        // follows from the same rules.
        if (has_a && cover == 255) return no_cover(d, c);
        if (c.a == 0) return d;
        // Adding 1 to the coverage makes 255 a true full cover: alpha 200 at cover 127 gives 200 *
        // 128 / 256 = 100, and at cover 255 stays 200. An opaque colour at cover 254 gives 254, so
        // it is still blended and not copied.
        const int alpha = c.a * (cover + 1) / 256;
        if (alpha == 255) return copy_rgb(d, c, has_a ? 255 : -1);
        return blend(d, c, alpha, cover);
    }
    // A colour on its own (blend_color_hspan without covers at cover 255).
    px no_cover(px d, px c) const
    {
        // This return is needed for correct results, not just for speed. In the premultiplied form
        // without a coverage, a colour with alpha 0 but non-zero channels would still be added in
        // full to the destination.
        if (c.a == 0) return d;
        // Opaque colours are copied because blending at alpha 255 does not quite arrive: in the
        // plain formula 255 onto 0 gives 255 * 255 / 256 = 254.
        if (c.a == 255) return copy_rgb(d, c, has_a ? 255 : -1);
        return blend(d, c, c.a, -1);
    }
    // blend_hline / blend_vline: one alpha for the line.
    px line(px d, px c, int cover) const
    {
        if (c.a == 0) return d;
        // Worked out once, since every pixel of the line shares the colour and the cover. It
        // reaches 255 just when both c.a and cover are 255, so the copy below stores an alpha of
        // 255.
        const int alpha = c.a * (cover + 1) / 256;
        if (alpha == 255) return copy_rgb(d, c, has_a ? c.a : -1);
        if (pre && has_a && cover == 255) return blend(d, c, alpha, -1);
        return blend(d, c, alpha, cover);
    }
    // blend_solid_hspan / vspan: a coverage per pixel.
    px solid(px d, px c, int cover) const
    {
        // The test is on the colour's alpha, not on the product. A visible colour at coverage 0
        // still goes through the blend with alpha 0, which leaves plain pixels alone but can lower
        // a premultiplied channel by one.
        if (c.a == 0) return d;
        const int alpha = c.a * (cover + 1) / 256;
        if (alpha == 255) return copy_rgb(d, c, has_a ? 255 : -1);
        return blend(d, c, alpha, cover);
    }
};

// check_run takes these as two groups of three, from index 0 and from index 3, so at least six
// entries are needed and a seventh would not be seen by it. The long-span tests cycle through the
// table by its size instead.
const px dsts[] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}, {10, 200, 30, 100},
    {200, 100, 50, 128}, {255, 0, 128, 255}};
// The values steer the model into its different branches: opaque, partly transparent, alpha 0,
// alpha 1 and alpha 254. Entries 0 and 2 are also used by index in the blend test as the opaque
// and the invisible colour, so keep them in place.
const px colours[] = {{255, 255, 255, 255}, {255, 0, 0, 128}, {20, 40, 60, 0}, {100, 150, 200, 200},
    {0, 0, 0, 255}, {255, 128, 0, 1}, {90, 60, 30, 254}};
// The ends and their neighbours are where the rules change: 255 allows a copy, 254 forces a blend
// even for an opaque colour, and 0 still scales alpha by 1 / 256, which rounds to 0.
const int covers[] = {0, 1, 127, 128, 254, 255};

rgba8 colour_of(px c)
{
    return rgba8::construct_rgba(unsigned(c.r), unsigned(c.g), unsigned(c.b), unsigned(c.a));
}

// Runs one routine on a 5 x 5 canvas whose middle row (or middle column) holds destination pixels
// in its pixels 1..3, then checks every pixel: the three touched ones against expect, all others
// unchanged. Done twice, with two sets of destination pixels.
template <class Draw, class Expect>
void check_run_on(const format_case& fc, bool vertical, int first, Draw draw, Expect expect)
{
    // draw must aim at pixels (1..3, 2) for a horizontal run or (2, 1..3) for a vertical one.
    // expect is called with the index 0..2 inside the run and the pixel as it was before drawing.
    canvas cv(fc, 5, 5);
    // The row or column is surrounded by this colour on all sides, so a routine that runs one
    // pixel too far, starts too early or steps by the wrong stride changes a background pixel and
    // is reported.
    const px background{7, 77, 177, 222};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) cv.set(x, y, background);
    for (int i = 0; i < 3; ++i) {
        const px d = dsts[first + i];
        vertical ? cv.set(2, 1 + i, d) : cv.set(1 + i, 2, d);
    }
    // Taken after the destination pixels are set and before drawing. It owns separate memory, so
    // it still holds the old values when the expected pixels are computed below.
    canvas before = cv;
    draw(cv);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool touched =
                vertical ? (x == 2 && y >= 1 && y <= 3) : (y == 2 && x >= 1 && x <= 3);
            const px want =
                touched ? expect(vertical ? y - 1 : x - 1, before.get(x, y)) : before.get(x, y);
            const px got = cv.get(x, y);
            // A non-fatal failure, so that the remaining pixels are still compared and one run
            // shows the whole pattern of the damage.
            if (!(got == want))
                ADD_FAILURE() << fc.name << " pixel (" << x << "," << y << ") " << to_string(got)
                              << " want " << to_string(want);
        }
}

template <class Draw, class Expect>
void check_run(const format_case& fc, bool vertical, Draw draw, Expect expect)
{
    // Starts 0 and 3 cover dsts[0..2] and dsts[3..5]; any further start needs three entries from
    // there on.
    for (int first : {0, 3}) check_run_on(fc, vertical, first, draw, expect);
}

TEST(RasPixfmt, FreshRecordHasNoFormatAndDoesNothing)
{
    // A default-constructed record, with neither a format nor a buffer. The checks after it pin
    // its starting state before any routine is called.
    pixfmt pf;
    EXPECT_FALSE(pf.has_format());
    EXPECT_EQ(pf.comp_op(), 3);
    EXPECT_EQ(pf.order(), pixel_order(2, 1, 0, 3));
    EXPECT_EQ(pf.pix_width(), 0);
    EXPECT_EQ(pf.width(), 0u);
    // Every routine of the no-format state is callable and harmless.
    uint8_t byte = 9;
    pf.copy_pixel(0, 0, rgba8::construct_rgba(1, 2, 3, 4));
    pf.blend_hline(0, 0, 3, rgba8::construct_rgba(1, 2, 3, 4), 255);
    pf.premultiply(&byte);
    // With no buffer there are no pixels to visit, so the lambda must not be called at all.
    pf.for_each_pixel([](pixfmt&, uint8_t* p) { *p = 0; });
    EXPECT_EQ(pf.pixel(0, 0), rgba8());
    EXPECT_EQ(byte, 9);
}

TEST(RasPixfmt, SetUpBindsLayoutAndResetForgetsIt)
{
    for (const format_case& fc : colour_formats) {
        SCOPED_TRACE(fc.name);
        canvas cv(fc, 4, 2);
        EXPECT_TRUE(cv.pf.has_format());
        EXPECT_EQ(cv.pf.pix_width(), fc.bpp);
        EXPECT_EQ(cv.pf.width(), 4u);
        EXPECT_EQ(cv.pf.height(), 2u);
        EXPECT_EQ(cv.pf.comp_op(), 3);
        EXPECT_EQ(cv.pf.order().R, fc.pos[0]);
        EXPECT_EQ(cv.pf.order().G, fc.pos[1]);
        EXPECT_EQ(cv.pf.order().B, fc.pos[2]);
        // For 24-bit formats pos[3] is the marker -1 rather than a position, so there is nothing
        // to compare the record's A with.
        if (fc.pos[3] >= 0) {
            EXPECT_EQ(cv.pf.order().A, fc.pos[3]);
        }
        // Compares the last pixel of the last row, so both the stride and the pixel width must be
        // right for the addresses to meet. This check also supports the other tests, which read
        // through at() what the record wrote.
        EXPECT_EQ(cv.pf.pix_ptr(3, 1), cv.at(3, 1));
        cv.pf.reset();
        EXPECT_FALSE(cv.pf.has_format());
        EXPECT_EQ(cv.pf.rbuf(), nullptr);
    }
}

TEST(RasPixfmt, CopiesAndReadsPutEachChannelAtItsByte)
{
    for (const format_case& fc : colour_formats) {
        SCOPED_TRACE(fc.name);
        canvas cv(fc, 4, 3);
        const bool has_a = fc.pos[3] >= 0;
        cv.pf.copy_pixel(1, 1, rgba8::construct_rgba(11, 22, 33, 44));
        EXPECT_EQ(cv.get(1, 1), (px{11, 22, 33, has_a ? 44 : 255}));
        // 24-bit pixels always read as opaque; the luminance byte is filled in.
        const rgba8 got = cv.pf.pixel(1, 1);
        EXPECT_EQ(got, rgba8::construct_rgba(11, 22, 33, has_a ? 44 : 255));

        // The line and the column cross at (3, 0). The column is drawn second and owns that pixel,
        // which is why the row check stops at x = 2.
        cv.pf.copy_hline(0, 0, 4, rgba8::construct_rgba(1, 2, 3, 4));
        cv.pf.copy_vline(3, 0, 3, rgba8::construct_rgba(5, 6, 7, 8));
        for (int x = 0; x < 3; ++x) EXPECT_EQ(cv.get(x, 0), (px{1, 2, 3, has_a ? 4 : 255}));
        for (int y = 0; y < 3; ++y) EXPECT_EQ(cv.get(3, y), (px{5, 6, 7, has_a ? 8 : 255}));

        const rgba8 run[3] = {rgba8::construct_rgba(9, 8, 7, 6), rgba8::construct_rgba(5, 4, 3, 2),
            rgba8::construct_rgba(1, 0, 255, 0)};
        // The spans reuse pixels checked above, so they have to come after those checks. The
        // horizontal one fills (0..2, 2) with run[0..2]; the vertical one fills (0, 0) and (0, 1)
        // with run[0] and run[1]. An entry with alpha 0 is still copied, colour and all.
        cv.pf.copy_color_hspan(0, 2, 3, run);
        cv.pf.copy_color_vspan(0, 0, 2, run);
        EXPECT_EQ(cv.get(1, 2), (px{5, 4, 3, has_a ? 2 : 255}));
        EXPECT_EQ(cv.get(2, 2), (px{1, 0, 255, has_a ? 0 : 255}));
        EXPECT_EQ(cv.get(0, 1), (px{5, 4, 3, has_a ? 2 : 255}));

        // The returned range is inclusive: in a canvas 4 wide, a row asked for from x = 2 ends at
        // 3, and ptr addresses the pixel at x = 2, not the start of the row.
        const row_data r = cv.pf.row(2, 1);
        EXPECT_EQ(r.x1, 2);
        EXPECT_EQ(r.x2, 3);
        EXPECT_EQ(r.ptr, cv.at(2, 1));
    }
}

// Probes worked out by hand.
TEST(RasPixfmt, HandWorkedBlendProbes)
{
    for (const format_case& fc : colour_formats) {
        SCOPED_TRACE(fc.name);
        const bool has_a = fc.pos[3] >= 0;
        canvas cv(fc, 4, 1);
        // White on opaque black at cover 254: alpha (255 * 255) >> 8 = 254. Plain:
        // (255 * 254) >> 8 = 253. Premultiplied: (0 * 1 + 255 * 255) >> 8 = 254.
        cv.set(0, 0, {0, 0, 0, 255});
        cv.pf.blend_pixel(0, 0, rgba8::construct_rgba(255, 255, 255, 255), 254);
        const int v = fc.pre ? 254 : 253;
        // Alpha stays at 255 in both kinds of 32-bit format. Plain: 254 + 255 - (254 * 255 + 255)
        // / 256 = 509 - 254 = 255. Premultiplied: 255 - 0 * 1 / 256 = 255.
        EXPECT_EQ(cv.get(0, 0), (px{v, v, v, 255}));

        // The expected values hold for plain formats alone. A premultiplied blend adds the colour
        // whole, so the same call would give a red of 255 and a green of 255 * 127 / 256 = 126.
        if (!fc.pre) {
            // 255 over 0 and 0 over 255 at alpha 128: 127.5 and 255 - 127.5, both rounded down.
            cv.set(1, 0, {0, 255, 0, 0});
            cv.pf.blend_pixel(1, 0, rgba8::construct_rgba(255, 0, 0, 128), 255);
            EXPECT_EQ(cv.get(1, 0).r, 127);
            EXPECT_EQ(cv.get(1, 0).g, 127);
        }
        if (has_a && !fc.pre) {
            // Alpha 100 onto A 100: 100 + 100 - ((10000 + 255) >> 8) = 160; onto 255 it stays.
            cv.set(2, 0, {0, 0, 0, 100});
            cv.set(3, 0, {0, 0, 0, 255});
            // One call covers both prepared pixels. For the opaque one the sum is 100 + 255 -
            // (25500 + 255) / 256 = 355 - 100 = 255.
            cv.pf.blend_hline(2, 0, 2, rgba8::construct_rgba(50, 50, 50, 100), 255);
            EXPECT_EQ(cv.get(2, 0).a, 160);
            EXPECT_EQ(cv.get(3, 0).a, 255);
        }
        if (has_a && fc.pre) {
            // Premultiplied alpha 128 onto A 0: 255 - ((255 * 127) >> 8) = 129.
            cv.set(2, 0, {0, 0, 0, 0});
            cv.pf.blend_pixel(2, 0, rgba8::construct_rgba(64, 64, 64, 128), 255);
            EXPECT_EQ(cv.get(2, 0).a, 129);
        }
    }
}

TEST(RasPixfmt, BlendRoutinesFollowTheArithmeticInEveryFormat)
{
    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        for (const px c : colours)
            for (const int cover : covers) {
                SCOPED_TRACE(std::string(fc.name) + " colour " + to_string(c) + " cover " +
                    std::to_string(cover));
                const rgba8 col = colour_of(c);
                const uint8_t cov = uint8_t(cover);
                // Three different coverages in one span, so a routine that applies the first one
                // to every pixel fails. For cover 0 the second entry is 255, which puts a blend
                // and a possible copy side by side.
                const uint8_t cov3[3] = {cov, uint8_t(255 - cover), 128};
                const rgba8 cols[3] = {col, colour_of(colours[2]), colour_of(colours[0])};
                // blend_pixel touches the middle of the three prepared pixels, index 1, and its
                // two neighbours must keep their destination values.
                check_run(
                    fc, false, [&](canvas& cv) { cv.pf.blend_pixel(2, 2, col, cov); },
                    [&](int i, px d) { return i == 1 ? m.with_cover(d, c, cover) : d; });
                check_run(
                    fc, false, [&](canvas& cv) { cv.pf.blend_hline(1, 2, 3, col, cov); },
                    [&](int, px d) { return m.line(d, c, cover); });
                check_run(
                    fc, true, [&](canvas& cv) { cv.pf.blend_vline(2, 1, 3, col, cov); },
                    [&](int, px d) { return m.line(d, c, cover); });
                check_run(
                    fc, false, [&](canvas& cv) { cv.pf.blend_solid_hspan(1, 2, 3, col, cov3); },
                    [&](int i, px d) { return m.solid(d, c, cov3[i]); });
                check_run(
                    fc, true, [&](canvas& cv) { cv.pf.blend_solid_vspan(2, 1, 3, col, cov3); },
                    [&](int i, px d) { return m.solid(d, c, cov3[i]); });
                const px pcols[3] = {c, colours[2], colours[0]};
                // The single cover argument is 0 here while an array of coverages is given. The
                // expected values use the array alone, so a routine that also applied the single
                // value would fail.
                check_run(
                    fc, false, [&](canvas& cv) { cv.pf.blend_color_hspan(1, 2, 3, cols, cov3, 0); },
                    [&](int i, px d) { return m.with_cover(d, pcols[i], cov3[i]); });
                // The opposite case: no array, so the one coverage holds for all three colours. At
                // 255 the colours are used on their own, which is why the expectation switches to
                // no_cover.
                check_run(
                    fc, true,
                    [&](canvas& cv) { cv.pf.blend_color_vspan(2, 1, 3, cols, nullptr, cov); },
                    [&](int i, px d) {
                        return cover == 255 ? m.no_cover(d, pcols[i])
                                            : m.with_cover(d, pcols[i], cover);
                    });
            }
    }
}

// Long runs take the four-pixels-at-a-time paths (and runs of full cover their fill path); the
// results must be those of the per-pixel arithmetic.
TEST(RasPixfmt, LongSpansMatchThePerPixelArithmetic)
{
    // 19 is four groups of four and three pixels left over, so both the grouped path and its
    // remainder are run.
    const int len = 19;
    uint8_t cov[len];
    // Indices 4 to 11 form a stretch of eight full coverages; the others step by 53 modulo 256,
    // starting 0, 53, 106, 159. The run therefore enters and leaves the full-cover stretch with
    // partial coverage on both sides.
    for (int i = 0; i < len; ++i) cov[i] = uint8_t(i >= 4 && i < 12 ? 255 : (i * 53) % 256);
    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        for (const px c : colours) {
            SCOPED_TRACE(std::string(fc.name) + " colour " + to_string(c));
            canvas cv(fc, len + 2, 1);
            // The canvas has one extra pixel at each end. They are drawn on by nobody and are
            // checked to have kept their values.
            for (int x = 0; x < len + 2; ++x) cv.set(x, 0, dsts[x % std::size(dsts)]);
            canvas before = cv;
            cv.pf.blend_solid_hspan(1, 0, len, colour_of(c), cov);
            for (int x = 0; x < len + 2; ++x) {
                const px d = before.get(x, 0);
                const px want = x == 0 || x == len + 1 ? d : m.solid(d, c, cov[x - 1]);
                EXPECT_EQ(cv.get(x, 0), want) << x << " got " << to_string(cv.get(x, 0));
            }
            // Starts from the untouched pixels, not from the result of the span above. The draw
            // goes through the copy's own record, so before is still intact when the expected
            // values are read from it.
            canvas line = before;
            line.pf.blend_hline(1, 0, len, colour_of(c), 77);
            for (int x = 1; x <= len; ++x)
                EXPECT_EQ(line.get(x, 0), m.line(before.get(x, 0), c, 77));
        }
    }
}

// Colour spans with a cover per pixel, long enough for the four-pixels-at-a-time path: every
// colour against every coverage, the results those of the per-pixel arithmetic.
TEST(RasPixfmt, LongColourSpansMatchThePerPixelArithmetic)
{
    std::vector<px> pcols;
    std::vector<rgba8> cols;
    std::vector<uint8_t> cov;
    // Seven colours times six coverages give 42 neighbouring entries in which the coverage changes
    // at every step, so groups of four are mixed and cannot take a shortcut meant for uniform
    // ones.
    for (const px c : colours) {
        for (const int k : covers) {
            pcols.push_back(c);
            cols.push_back(colour_of(c));
            cov.push_back(uint8_t(k));
        }
    }
    // A run of opaque colours at full cover, where whole groups of four become their colours.
    for (int i = 0; i < 9; ++i) {
        const px c = i % 2 ? px{0, 0, 0, 255} : px{255, 128, 0, 255};
        pcols.push_back(c);
        cols.push_back(colour_of(c));
        cov.push_back(255);
    }
    const int len = int(cols.size());
    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        SCOPED_TRACE(fc.name);
        // Shifting the destinations by 0 to 5 brings every source entry together with each of the
        // six destination pixels.
        for (int shift = 0; shift < int(std::size(dsts)); ++shift) {
            canvas cv(fc, len + 2, 1);
            for (int x = 0; x < len + 2; ++x) cv.set(x, 0, dsts[(x + shift) % std::size(dsts)]);
            canvas before = cv;
            cv.pf.blend_color_hspan(1, 0, len, cols.data(), cov.data(), 255);
            for (int x = 0; x < len + 2; ++x) {
                const px d = before.get(x, 0);
                const px want = x == 0 || x == len + 1 ? d : m.with_cover(d, pcols[x - 1], cov[x - 1]);
                // Fatal, unlike the check in the shorter test: with this many pixels, shifts and
                // formats the first mismatch ends the test instead of flooding the log.
                ASSERT_EQ(cv.get(x, 0), want) << x << " got " << to_string(cv.get(x, 0));
            }
        }
    }
}

// A colour table whose entries differ in every channel, indexed by the mask bytes.
std::vector<rgba8> make_lut()
{
    // Alpha equals the index, so entry 0 is invisible, entry 255 is opaque and entry 128 is (128,
    // 127, 128, 128). A mask byte thus picks the skip, copy or blend case as well as the colour.
    std::vector<rgba8> lut(256);
    for (unsigned i = 0; i < 256; ++i)
        lut[i] = rgba8::construct_rgba(i, 255 - i, (i * 7) & 0xFF, i);
    return lut;
}

TEST(RasPixfmt, MaskRoutinesReadTheSourceFromColumnXsrc)
{
    // An 8-bit source: with xsrc = 5 the bytes used are 255, 0 and 128 from row 1's sixth pixel on.
    std::vector<uint8_t> mask(2 * 10);
    // Copied into the second row; the first stays zero. Ignoring either the source row or the
    // source column would then read different bytes and show in the result.
    const uint8_t row1[10] = {0, 10, 20, 30, 40, 255, 0, 128, 7, 99};
    std::copy(row1, row1 + 10, mask.begin() + 10);
    rendering_buffer mrb;
    mrb.attach(mask.data(), 10, 2, 10);
    pixfmt src;
    pixfmt_gray8(src, mrb);
    const std::vector<rgba8> lut = make_lut();

    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        for (const int cover : {255, 200}) {
            SCOPED_TRACE(std::string(fc.name) + " cover " + std::to_string(cover));
            const px c{250, 20, 90, 230};
            check_run(
                fc, false,
                [&](canvas& cv) {
                    cv.pf.blend_from_color(src, colour_of(c), 1, 2, 5, 1, 3, uint8_t(cover));
                },
                [&](int i, px d) {
                    const int byte = mask[10 + 5 + i];
                    // The mask byte is first scaled by the overall cover, and the product is then
                    // used as the coverage of the colour. The 255 added before the shift makes
                    // cover 255 leave the byte unchanged; at cover 200, byte 128 gives (25600 +
                    // 255) >> 8 = 100 and byte 0 gives 0.
                    return m.with_cover(d, c, (byte * cover + 255) >> 8);
                });
            check_run(
                fc, false,
                [&](canvas& cv) {
                    cv.pf.blend_from_lut(src, lut.data(), 1, 2, 5, 1, 3, uint8_t(cover));
                },
                [&](int i, px d) {
                    const rgba8& e = lut[mask[10 + 5 + i]];
                    const px ep{e.r, e.g, e.b, e.a};
                    if (cover < 255) return m.with_cover(d, ep, cover);
                    // At full cover the 24-bit formats hand the entry's alpha to the blender as it
                    // is; the 32-bit formats copy or skip as usual.
                    if (m.has_a) return m.no_cover(d, ep);
                    // The blend applies even to an opaque entry, so it falls just short of a copy:
                    // entry 255 has red 255, and in a plain format that turns a red of 0 into 254.
                    return m.blend(d, ep, ep.a, -1);
                });
        }
    }
    // A source row without an address changes nothing.
    rendering_buffer none;
    // The buffer has a size but no memory, so a routine has to test the row address itself and
    // cannot rely on the width being zero.
    none.attach(nullptr, 10, 2, 10);
    pixfmt empty_src;
    pixfmt_gray8(empty_src, none);
    for (const format_case& fc : colour_formats) {
        check_run(
            fc, false,
            [&](canvas& cv) {
                cv.pf.blend_from_color(
                    empty_src, rgba8::construct_rgba(1, 2, 3, 255), 1, 2, 0, 0, 3, 255);
            },
            [&](int, px d) { return d; });
    }
}

// A shadow's mask row: runs of empty bytes, full ones, and single bytes between, longer than one
// chunk of the blend. Every pixel must come out as the per-pixel rule gives it, the ones under
// empty bytes untouched in the plain formats.
TEST(RasPixfmt, LongMaskRowsWithEmptyRunsMatchThePerPixelRule)
{
    // Five repeats of a 60-byte pattern: 17 empty bytes, 13 full ones, then varied bytes with a
    // lone empty one at position 40. The run lengths are not multiples of four, so runs begin and
    // end inside groups.
    const int len = 300;
    std::vector<uint8_t> mask(len);
    for (int i = 0; i < len; ++i) {
        const int k = i % 60;
        mask[i] = uint8_t(k < 17 ? 0 : k < 30 ? 255 : k == 40 ? 0 : (i * 37 + 11) % 256);
    }
    // Makes the row end on an empty byte, so that the end of the row is reached while skipping and
    // not while blending.
    mask[len - 1] = 0;
    rendering_buffer mrb;
    mrb.attach(mask.data(), len, 1, len);
    pixfmt src;
    pixfmt_gray8(src, mrb);
    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        for (const px c : colours) {
            // Cover 1 is the extreme case of the scaling: any non-zero byte becomes (byte + 255)
            // >> 8 = 1, while an empty one becomes 0.
            for (const int cover : {255, 200, 1}) {
                SCOPED_TRACE(std::string(fc.name) + " colour " + to_string(c) + " cover " + std::to_string(cover));
                canvas cv(fc, len + 2, 1);
                // Stepping by 5 through six entries visits them all, in descending order after the
                // first.
                for (int x = 0; x < len + 2; ++x) cv.set(x, 0, dsts[(x * 5) % std::size(dsts)]);
                canvas before = cv;
                cv.pf.blend_from_color(src, colour_of(c), 1, 0, 0, 0, len, uint8_t(cover));
                for (int x = 0; x < len + 2; ++x) {
                    const px d = before.get(x, 0);
                    // Empty bytes go through the same rule with coverage 0. In the premultiplied
                    // formats that can still change a pixel: opaque black at coverage 0 turns a
                    // channel of 200 into 200 * 255 / 256 = 199, so a blend that skips empty runs
                    // there gives a different result.
                    const px want =
                        x == 0 || x == len + 1 ? d : m.with_cover(d, c, (mask[x - 1] * cover + 255) >> 8);
                    ASSERT_EQ(cv.get(x, 0), want) << x << " got " << to_string(cv.get(x, 0));
                }
            }
        }
    }
}

TEST(RasPixfmt, BlendFromReadsThirtyTwoBitSourcePixels)
{
    // Source: a R,G,B,A row of four pixels.
    const px srcpx[4] = {{200, 10, 20, 255}, {30, 40, 50, 0}, {60, 70, 80, 128}, {1, 2, 3, 77}};
    std::vector<uint8_t> smem(16);
    for (int i = 0; i < 4; ++i) {
        smem[i * 4 + 0] = uint8_t(srcpx[i].r);
        smem[i * 4 + 1] = uint8_t(srcpx[i].g);
        smem[i * 4 + 2] = uint8_t(srcpx[i].b);
        smem[i * 4 + 3] = uint8_t(srcpx[i].a);
    }
    rendering_buffer srb;
    srb.attach(smem.data(), 4, 1, 16);
    pixfmt src;
    pixfmt_rgba32(src, srb);

    for (const format_case& fc : colour_formats) {
        const model m{fc.pre, fc.pos[3] >= 0};
        // The fixed-order 32-bit formats read the source at their own positions; the 24-bit
        // formats and the run-time-order format at the source format's (here R,G,B,A).
        const bool own_positions =
            fc.bpp == 4 && std::string(fc.name).find("alpha_blend") == std::string::npos;
        for (const int cover : {255, 100}) {
            SCOPED_TRACE(std::string(fc.name) + " cover " + std::to_string(cover));
            check_run(
                fc, false,
                [&](canvas& cv) {
                    // The address passed in already points at source pixel 1, matching the xsrc
                    // argument of 1. The expected pixels are read from that address onwards, so
                    // xsrc is not added a second time.
                    cv.pf.blend_from(src, smem.data() + 4, 1, 2, 1, 0, 3, uint8_t(cover));
                },
                [&](int i, px d) {
                    const uint8_t* s = smem.data() + 4 + 4 * i;
                    // For bgra32 the source pixel (30, 40, 50, 0) is thus taken as red 50, green
                    // 40, blue 30; for argb32 it is red 40, green 50, blue 0 with alpha 30.
                    px sp = own_positions
                        ? px{s[fc.pos[0]], s[fc.pos[1]], s[fc.pos[2]], s[fc.pos[3]]}
                        : px{s[0], s[1], s[2], s[3]};
                    return cover == 255 ? m.no_cover(d, sp) : m.with_cover(d, sp, cover);
                });
        }
    }
}

TEST(RasPixfmt, BlendFromOntoItsOwnRowMatchesASeparateCopy)
{
    for (const format_case& fc : colour_formats) {
        if (fc.bpp != 4) continue;
        SCOPED_TRACE(fc.name);
        // With shift 2 pixels 1..5 go to 3..7, and with -2 pixels 3..7 go to 1..5. The ranges
        // overlap both ways, so a fixed walking direction would overwrite source pixels before
        // reading them in one of the two cases.
        for (const int shift : {2, -2}) {
            canvas cv(fc, 8, 1);
            // Alpha runs from 40 to 215, never 0 or 255, so every pixel is a real blend that
            // depends on both source and destination.
            for (int x = 0; x < 8; ++x) cv.set(x, 0, {x * 30, 255 - x * 20, x * 7, 40 + x * 25});
            canvas ref = cv;
            // Has to be taken before the first draw, because cv is changed by it and the reference
            // needs the original source pixels.
            std::vector<uint8_t> copy = cv.mem;
            const int xsrc = shift > 0 ? 1 : 3, xdst = xsrc + shift;
            cv.pf.blend_from(cv.pf, cv.at(xsrc, 0), xdst, 0, xsrc, 0, 5, 255);
            // cv.pf serves as the description of the source format here; the pixels come from the
            // address in the separate copy, so it does not matter that cv has been drawn on by
            // now.
            ref.pf.blend_from(cv.pf, copy.data() + xsrc * 4, xdst, 0, xsrc, 0, 5, 255);
            EXPECT_EQ(cv.mem, ref.mem) << "shift " << shift;
        }
    }
}

TEST(RasPixfmt, BlendsWithZeroAlphaChangeNothing)
{
    for (const format_case& fc : colour_formats) {
        // White with alpha 0 is a telling choice for the premultiplied formats: if a routine
        // blended it instead of skipping, the full 255 would be added to each channel.
        const rgba8 clear = rgba8::construct_rgba(255, 255, 255, 0);
        const uint8_t cov3[3] = {255, 255, 255};
        const rgba8 cols[3] = {clear, clear, clear};
        auto same = [](int, px d) { return d; };
        check_run(
            fc, false, [&](canvas& cv) { cv.pf.blend_hline(1, 2, 3, clear, 255); }, same);
        check_run(
            fc, true, [&](canvas& cv) { cv.pf.blend_vline(2, 1, 3, clear, 255); }, same);
        check_run(
            fc, false, [&](canvas& cv) { cv.pf.blend_solid_hspan(1, 2, 3, clear, cov3); }, same);
        check_run(
            fc, false, [&](canvas& cv) { cv.pf.blend_color_hspan(1, 2, 3, cols, nullptr, 255); },
            same);
        check_run(
            fc, false, [&](canvas& cv) { cv.pf.blend_color_hspan(1, 2, 3, cols, cov3, 255); },
            same);
    }
}

TEST(RasPixfmt, AttachMakesAWindowOntoAnotherFormat)
{
    std::vector<uint8_t> mem(6 * 4 * 4);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint8_t(i);
    // With a negative stride the rows lie in memory from last to first. The window has to keep the
    // sign and still begin at the right row, which the address comparisons below check.
    for (const int stride : {24, -24}) {
        SCOPED_TRACE(stride);
        rendering_buffer rb, wrb;
        rb.attach(mem.data(), 6, 4, stride);
        pixfmt whole, window;
        pixfmt_rgba32(whole, rb);
        // The window needs a format and a buffer of its own before attach is called, although that
        // buffer has no memory yet; attach fills it in.
        pixfmt_rgba32(window, wrb);
        // Partly outside: clipped to columns 2..5 and rows 1..3.
        ASSERT_TRUE(window.attach(whole, 2, 1, 9, 7));
        EXPECT_EQ(window.width(), 4u);
        EXPECT_EQ(window.height(), 3u);
        EXPECT_EQ(window.stride(), stride);
        EXPECT_EQ(window.pix_ptr(0, 0), whole.pix_ptr(2, 1));
        EXPECT_EQ(window.pix_ptr(3, 2), whole.pix_ptr(5, 3));
        // Entirely outside: false and nothing changes.
        EXPECT_FALSE(window.attach(whole, 6, 0, 8, 2));
        EXPECT_FALSE(window.attach(whole, -5, -5, -1, 2));
        EXPECT_EQ(window.width(), 4u);
        EXPECT_EQ(window.pix_ptr(0, 0), whole.pix_ptr(2, 1));
    }
    pixfmt unbound;
    rendering_buffer rb;
    rb.attach(mem.data(), 6, 4, 24);
    pixfmt whole;
    pixfmt_rgba32(whole, rb);
    // The rectangle lies well inside the source, so the false comes from the target, which has no
    // buffer to hold a window.
    EXPECT_FALSE(unbound.attach(whole, 0, 0, 1, 1));
}

TEST(RasPixfmt, GammaAndPremultiplyWalkTheBuffer)
{
    // The two mappings are deliberately not inverses of each other, so calling the wrong one gives
    // different numbers. The record is given the address of g, which must stay alive while the
    // gamma routines are used.
    struct invert : gamma_mapping {
        unsigned dir(unsigned v) const override { return 255 - v; }
        unsigned inv(unsigned v) const override { return v / 2; }
    } g;
    for (const format_case& fc : colour_formats) {
        SCOPED_TRACE(fc.name);
        canvas cv(fc, 3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) cv.set(x, y, {255, 128, 0, 128});
        cv.pf.set_apply(&g);
        cv.pf.for_each_pixel(cv.pf.routines().gamma_dir_apply);
        // Red 255 becomes 0, green 128 becomes 127 and blue 0 becomes 255, while alpha keeps its
        // value. The last pixel of the last row is checked, to show that the walk reaches the end
        // of the buffer.
        EXPECT_EQ(cv.get(2, 1), (px{0, 127, 255, fc.pos[3] < 0 ? 255 : 128}));
        // Works on the single pixel at the address given and starts from the mapped values: 0, 127
        // and 255 are halved to 0, 63 and 127.
        cv.pf.gamma_inv_apply(cv.at(0, 0));
        EXPECT_EQ(cv.get(0, 0), (px{0, 63, 127, fc.pos[3] < 0 ? 255 : 128}));

        // premultiply (255, 128, 0, 128): (c * 128 + 255) >> 8 gives (128, 64, 0).
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) cv.set(x, y, {255, 128, 0, 128});
        cv.pf.for_each_pixel(cv.pf.routines().premultiply);
        if (fc.bpp == 3) {
            EXPECT_EQ(cv.get(1, 1), (px{255, 128, 0, 255})); // 24-bit formats have none
            continue;
        }
        EXPECT_EQ(cv.get(1, 1), (px{128, 64, 0, 128}));
        // demultiply: R 200 at A 100 is 510, limited to 255; G 50 gives 127; A 0 clears.
        cv.set(0, 0, {200, 50, 0, 100});
        cv.set(1, 0, {9, 9, 9, 0});
        cv.pf.demultiply(cv.at(0, 0));
        cv.pf.demultiply(cv.at(1, 0));
        EXPECT_EQ(cv.get(0, 0), (px{255, 127, 0, 100}));
        EXPECT_EQ(cv.get(1, 0), (px{0, 0, 0, 0}));
    }
}

TEST(RasPixfmt, RunTimeOrderFormatMatchesTheFixedOrderFormat)
{
    // With order B,G,R,A the run-time format draws the same pixels as pixfmt_bgra32.
    std::vector<uint8_t> a(4 * 4 * 4), b(4 * 4 * 4);
    // Both buffers start with the same varied bytes, so any difference at the end comes from the
    // drawing.
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = uint8_t(i * 37);
    rendering_buffer ra, rbb;
    ra.attach(a.data(), 4, 4, 16);
    rbb.attach(b.data(), 4, 4, 16);
    pixfmt fa, fb;
    pixfmt_alpha_blend_rgba(fa, ra, order_bgra::value());
    pixfmt_bgra32(fb, rbb);
    const uint8_t cov[4] = {0, 100, 200, 255};
    const rgba8 cols[4] = {rgba8::construct_rgba(1, 2, 3, 4),
        rgba8::construct_rgba(200, 100, 50, 255), rgba8::construct_rgba(9, 99, 199, 128),
        rgba8::construct_rgba(255, 255, 255, 255)};
    // The same sequence runs on both records. The calls overlap, for example the row and the
    // column crossing at (3, 0), so later blends build on earlier results and a difference is
    // carried forward.
    for (pixfmt* f : {&fa, &fb}) {
        f->blend_hline(0, 0, 4, cols[2], 77);
        f->blend_vline(3, 0, 4, cols[1], 255);
        f->blend_solid_hspan(0, 1, 4, cols[2], cov);
        f->blend_color_hspan(0, 2, 4, cols, cov, 0);
        f->blend_color_vspan(0, 0, 4, cols, nullptr, 255);
        f->copy_hline(1, 3, 2, cols[0]);
        f->blend_pixel(2, 3, cols[2], 99);
    }
    // Compares every byte, including pixels that no call was meant to touch.
    EXPECT_EQ(a, b);
    EXPECT_EQ(fa.pixel(1, 1), fb.pixel(1, 1));
    // An R position above 3 blends nothing; copies still use the given positions.
    pixfmt odd;
    pixfmt_alpha_blend_rgba(odd, ra, pixel_order(4, 1, 0, 3));
    const std::vector<uint8_t> before = a;
    // An opaque colour at full cover, which would normally replace the pixels outright, so
    // unchanged memory shows that nothing was drawn.
    odd.blend_hline(0, 0, 4, cols[1], 255);
    EXPECT_EQ(a, before);
    // Without memory, pixel reads as zero.
    rendering_buffer none;
    none.attach(nullptr, 4, 4, 16);
    pixfmt fn;
    pixfmt_alpha_blend_rgba(fn, none, order_bgra::value());
    EXPECT_EQ(fn.pixel(1, 1), rgba8());
}

// ---- gray8 --------------------------------------------------------------------------------------

// Gray: p + (v - p) * alpha / 256 rounded down; the coverage scales alpha by (cover + 1) / 256.
int gray_blend(int p, int v, int alpha)
{
    // Rounds down on the signed step like the colour formats: 255 towards 10 at alpha 254 is 255 -
    // 244 = 11.
    return p + floor_div256((v - p) * alpha);
}
int gray_cover(int p, rgba8 c, int cover)
{
    if (c.a == 0) return p;
    const int alpha = c.a * (cover + 1) / 256;
    // The luminance v is what a gray pixel stores, and the colour's alpha leaves no trace beyond
    // its effect on the blend.
    return alpha == 255 ? c.v : gray_blend(p, c.v, alpha);
}
int gray_plain(int p, rgba8 c)
{
    // The case without a coverage. gray_cover at 255 gives the same values, since c.a * 256 / 256
    // is c.a.
    if (c.a == 0) return p;
    return c.a == 255 ? c.v : gray_blend(p, c.v, c.a);
}

TEST(RasPixfmtGray8, BlendsFollowTheArithmetic)
{
    // Hand-worked: 200 into 100 at alpha 128 gives 150; white onto black at cover 254 gives 253.
    uint8_t mem[4 * 3] = {};
    rendering_buffer rb;
    rb.attach(mem, 4, 3, 4);
    pixfmt pf;
    pixfmt_gray8(pf, rb);
    EXPECT_EQ(pf.pix_width(), 1);
    mem[0] = 100;
    pf.blend_pixel(0, 0, rgba8::construct_gray(200, 128), 255);
    EXPECT_EQ(mem[0], 150);
    mem[1] = 0;
    pf.blend_pixel(1, 0, rgba8::construct_gray(255, 255), 254);
    EXPECT_EQ(mem[1], 253);
    // There is no alpha byte in this format, so the pixel reads back as opaque.
    EXPECT_EQ(pf.pixel(1, 0), rgba8::construct_gray(253, 255));

    const int dvals[3] = {0, 100, 255};
    const rgba8 gcols[] = {rgba8::construct_gray(200, 128), rgba8::construct_gray(255, 255),
        rgba8::construct_gray(0, 255), rgba8::construct_gray(77, 0),
        rgba8::construct_gray(10, 254)};
    for (const rgba8 c : gcols)
        for (const int cover : covers) {
            SCOPED_TRACE(std::to_string(c.v) + "/" + std::to_string(c.a) + " cover " +
                std::to_string(cover));
            const uint8_t cov3[3] = {uint8_t(cover), 0, 255};
            const rgba8 cols[3] = {c, gcols[0], gcols[3]};
            // Every draw starts afresh from bytes of 33 with the three destination values placed
            // in column 3 (bytes 3, 7, 11) or in row 1 (bytes 4, 5, 6). The draw passed in must
            // aim at the same place, and the other nine bytes must still be 33 afterwards.
            auto run = [&](auto draw, auto expect, bool vertical) {
                for (int i = 0; i < 12; ++i) mem[i] = 33;
                for (int i = 0; i < 3; ++i)
                    (vertical ? mem[i * 4 + 3] : mem[4 + i]) = uint8_t(dvals[i]);
                draw();
                for (int i = 0; i < 12; ++i) {
                    const bool vt = vertical && i % 4 == 3;
                    const bool ht = !vertical && i >= 4 && i < 7;
                    // For bytes outside the run k can be negative or too large. It is used as an
                    // index just when vt or ht holds, so the conditional below must keep its
                    // order.
                    const int k = vt ? i / 4 : i - 4;
                    const int want = (vt || ht) ? expect(k, dvals[k]) : 33;
                    EXPECT_EQ(mem[i], want) << "byte " << i;
                }
            };
            const uint8_t cv = uint8_t(cover);
            run([&] { pf.blend_hline(0, 1, 3, c, cv); },
                [&](int, int d) { return gray_cover(d, c, cover); }, false);
            run([&] { pf.blend_vline(3, 0, 3, c, cv); },
                [&](int, int d) { return gray_cover(d, c, cover); }, true);
            run([&] { pf.blend_solid_hspan(0, 1, 3, c, cov3); },
                [&](int i, int d) { return gray_cover(d, c, cov3[i]); }, false);
            run([&] { pf.blend_solid_vspan(3, 0, 3, c, cov3); },
                [&](int i, int d) { return gray_cover(d, c, cov3[i]); }, true);
            run([&] { pf.blend_color_hspan(0, 1, 3, cols, cov3, 0); },
                [&](int i, int d) { return gray_cover(d, cols[i], cov3[i]); }, false);
            run([&] { pf.blend_color_vspan(3, 0, 3, cols, nullptr, cv); },
                [&](int i, int d) {
                    return cover == 255 ? gray_plain(d, cols[i]) : gray_cover(d, cols[i], cover);
                },
                true);
            // A copy stores the luminance whatever the colour's alpha is, so even the colour with
            // alpha 0 replaces the destination.
            run([&] { pf.copy_hline(0, 1, 3, c); }, [&](int, int) { return c.v; }, false);
            run([&] { pf.copy_color_vspan(3, 0, 3, cols); }, [&](int i, int) { return cols[i].v; },
                true);
        }
}

TEST(RasPixfmtGray8, MasksCopiesAndMissingRoutines)
{
    uint8_t mem[2 * 8] = {};
    rendering_buffer rb;
    rb.attach(mem, 8, 2, 8);
    pixfmt pf;
    pixfmt_gray8(pf, rb);
    // A 32-bit source read as coverage steps by its pixel width: with xsrc = 1 the bytes used are
    // the first bytes of pixels 1, 2 and 3.
    uint8_t smem[4 * 4] = {255, 1, 1, 1, 128, 2, 2, 2, 64, 3, 3, 3, 0, 4, 4, 4};
    rendering_buffer srb;
    srb.attach(smem, 4, 1, 16);
    pixfmt src;
    pixfmt_rgba32(src, srb);
    const rgba8 c = rgba8::construct_gray(200, 255);
    pf.blend_from_color(src, c, 0, 0, 1, 0, 3, 255);
    // Coverage (byte * 255 + 255) >> 8: 128 -> 128, 64 -> 64, 0 -> 0; alpha (255 * (k + 1)) >> 8.
    EXPECT_EQ(mem[0], gray_cover(0, c, 128));
    // Alpha is 255 * 65 / 256 = 64, so the byte becomes 200 * 64 / 256 = 50.
    EXPECT_EQ(mem[1], gray_cover(0, c, 64));
    EXPECT_EQ(mem[2], 0);
    EXPECT_EQ(mem[0], 100); // alpha 128: 200 * 128 / 256
    std::vector<rgba8> lut(256, rgba8::construct_gray(7, 255));
    lut[128] = rgba8::construct_gray(90, 255);
    // Two source bytes are used, 128 and 64. Just one of them has its own table entry, so the
    // results 90 and 7 show that the byte really selects the colour.
    pf.blend_from_lut(src, lut.data(), 4, 0, 1, 0, 2, 255);
    EXPECT_EQ(mem[4], 90);
    EXPECT_EQ(mem[5], 7);

    // copy_from moves bytes, overlapping allowed.
    for (int i = 0; i < 8; ++i) mem[8 + i] = uint8_t(i);
    // Bytes 0..4 of row 1 move to 2..6 of the same row. A simple forward copy would read bytes it
    // had already overwritten and give 0 1 0 1 0 1 0 7.
    pf.copy_from(rb, 2, 1, 0, 1, 5);
    const uint8_t want[8] = {0, 1, 0, 1, 2, 3, 4, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mem[8 + i], want[i]);

    // blend_from does not exist for gray: a no-op, not a crash.
    const std::vector<uint8_t> before(mem, mem + 16);
    pf.blend_from(src, smem, 0, 0, 0, 0, 4, 255);
    pf.premultiply(mem);
    EXPECT_EQ(std::vector<uint8_t>(mem, mem + 16), before);
}

} // namespace
} // namespace ras
