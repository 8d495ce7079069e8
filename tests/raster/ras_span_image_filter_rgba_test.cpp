/*
 * Checks the span generators that read an R,G,B,A image through an affine matrix: nearest pixel,
 * bilinear, 2x2 table, wider kernel and minifying resampler. A test builds an image, a matrix, an
 * interpolator over that matrix and a generator, then compares the returned span with values
 * worked out by hand or by a plain reference loop. The generators of one test share a span
 * allocator, so a span is read before the next generate call. The last test draws through the
 * rasterizer instead, and needs both a matrix and its inverse.
 */
#include "raster/ras_span_image_filter_rgba.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_span_interpolator_linear.h"
#include "tests/support/ras_test_fixtures.h"

namespace ras {
namespace {

using interp = span_interpolator_linear<>;
// Byte positions of r, g, b and a inside a pixel, matching what image::set writes.
constexpr pixel_order kRGBA(0, 1, 2, 3);
// The four channels differ, and alpha 40 never occurs in the opaque test images, so background
// cannot pass for an image pixel.
const rgba8 kBack = rgba8::construct_rgba(10, 20, 30, 40);

// A w × h R,G,B,A image; pixel (x, y) = (x·40 + 1, y·40 + 2, x + y + 3, 255) unless filled.
struct image {
    unsigned w, h;
    std::vector<std::uint8_t> px;
    // Views the storage of px, so px must not be resized after construction. Returning an image by
    // value is fine, because a moved vector keeps its block.
    rendering_buffer rbuf;
    image(unsigned w_, unsigned h_) : w(w_), h(h_), px(std::size_t(w_) * h_ * 4)
    {
        // Values are narrowed to a byte: from column 7 on red wraps, as 7 × 40 + 1 = 281 is stored
        // as 25. In the 4-wide images the tests compare against, nothing wraps.
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) set(x, y, x * 40 + 1, y * 40 + 2, x + y + 3, 255);
        // Rows are packed without padding, so the stride of w × 4 agrees with the offsets used in
        // set and at.
        rbuf.attach(px.data(), w, h, int(w * 4));
    }
    void set(unsigned x, unsigned y, unsigned r, unsigned g, unsigned b, unsigned a)
    {
        std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        p[0] = std::uint8_t(r);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(b);
        p[3] = std::uint8_t(a);
    }
    void fill(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) set(x, y, r, g, b, a);
    }
    rgba8 at(unsigned x, unsigned y) const
    {
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        return rgba8{0, p[0], p[1], p[2], p[3]};
    }
};

// Compares the four channels only. The leading field of rgba8, which image::at simply sets to 0,
// takes no part.
bool same_rgba(const rgba8& a, const rgba8& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A filter over a uniform image gives back its colour, within 1 for the rounding of the weights.
void expect_uniform(const rgba8* span, int len, unsigned r, unsigned g, unsigned b, unsigned a)
{
    for (int i = 0; i < len; ++i) {
        EXPECT_NEAR(span[i].r, r, 1) << i;
        EXPECT_NEAR(span[i].g, g, 1) << i;
        EXPECT_NEAR(span[i].b, b, 1) << i;
        EXPECT_NEAR(span[i].a, a, 1) << i;
    }
}

TEST(RasSpanImageFilterNn, PixelUnderTheSampleOrTheBackground)
{
    image img(4, 3);
    trans_affine identity;
    interp inter(identity);
    span_allocator<rgba8> alloc;
    span_image_filter_rgba_nn<interp> gen(alloc, img.rbuf, kBack, inter, kRGBA);
    ASSERT_TRUE(gen.prepare(8));
    // Six pixels from x = -1 cover columns -1 to 4 of a 4-wide image, so the first and the last
    // fall just outside, one on each side.
    const rgba8* span = gen.generate(-1, 1, 6);
    EXPECT_TRUE(same_rgba(span[0], kBack));
    for (unsigned x = 0; x < 4; ++x) EXPECT_TRUE(same_rgba(span[x + 1], img.at(x, 1))) << x;
    EXPECT_TRUE(same_rgba(span[5], kBack));

    // One 1/256 pixel left of the image: sx = -1, xl = -1.
    trans_affine left = trans_affine_translation(-0.5 - 1.0 / 256, 0);
    interp li(left);
    span_image_filter_rgba_nn<interp> g2(alloc, img.rbuf, kBack, li, kRGBA);
    // The column has to be floored: -1 >> 8 is -1, whereas a truncating division would give column
    // 0 and return an image pixel. Pixel 1 lands at 255/256, which is still column 0.
    EXPECT_TRUE(same_rgba(g2.generate(0, 0, 1)[0], kBack));
    EXPECT_TRUE(same_rgba(g2.generate(1, 0, 1)[0], img.at(0, 0)));

    // The order picks the channels: B,G,R,A bytes read back as r = byte 2.
    span_image_filter_rgba_nn<interp> g3(alloc, img.rbuf, kBack, inter, pixel_order(2, 1, 0, 3));
    // Pixel (1, 2) holds 41, 82, 6, 255, so with this order r reads 6 and b reads 41.
    const rgba8 c = g3.generate(1, 2, 1)[0];
    EXPECT_EQ(c.r, img.at(1, 2).b);
    EXPECT_EQ(c.b, img.at(1, 2).r);
}

TEST(RasSpanImageFilterBilinear, CentresAreExactAndTheEdgeBlendsHalfWithTheBackground)
{
    image img(4, 3);
    trans_affine identity;
    interp inter(identity);
    span_allocator<rgba8> alloc;
    span_image_filter_rgba_bilinear<interp> gen(alloc, img.rbuf, kBack, inter, kRGBA);
    ASSERT_TRUE(gen.prepare(8));
    // Pixel centres map onto source centres, so both fractions are 0 and one pixel carries the
    // whole weight of 65536. At x = 3 the right-hand neighbour is outside the image but weighs 0,
    // so no background may leak in.
    const rgba8* span = gen.generate(0, 1, 4);
    for (unsigned x = 0; x < 4; ++x) EXPECT_TRUE(same_rgba(span[x], img.at(x, 1))) << x;
    span = gen.generate(-3, 1, 1);  // far outside
    EXPECT_TRUE(same_rgba(span[0], kBack));

    // Sample on the image's left edge (source x = 0): xl = -1, fx = 128.
    trans_affine edge = trans_affine_translation(-0.5, 0);
    interp ei(edge);
    span_image_filter_rgba_bilinear<interp> g2(alloc, img.rbuf, kBack, ei, kRGBA);
    const rgba8 c = g2.generate(0, 1, 1)[0];
    const rgba8 p = img.at(0, 1);
    // Both sides weigh 128 × 256 = 32768. For red, with 1 in the image and 10 behind it, that is
    // 32768 × (1 + 1 + 10) >> 16 = 6, the mean 5.5 rounded up.
    EXPECT_EQ(c.r, (32768 + p.r * 32768 + kBack.r * 32768) >> 16);
    EXPECT_EQ(c.g, (32768 + p.g * 32768 + kBack.g * 32768) >> 16);
    EXPECT_EQ(c.a, (32768 + p.a * 32768 + kBack.a * 32768) >> 16);

    // Halfway between two columns inside: the mean, rounded.
    trans_affine half = trans_affine_translation(0.5, 0);
    interp hi(half);
    span_image_filter_rgba_bilinear<interp> g3(alloc, img.rbuf, kBack, hi, kRGBA);
    const rgba8 m = g3.generate(1, 1, 1)[0];
    // Pixel 1 samples at 1.5 + 0.5 = 2.0, midway between the centres of columns 1 and 2: (41 + 81
    // + 1) / 2 = 61.
    EXPECT_EQ(m.r, (img.at(1, 1).r + img.at(2, 1).r + 1) / 2);
}

TEST(RasSpanImageFilterBilinear, EveryFractionWeighsTheFourPixelsExactly)
{
    image img(16, 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) img.set(x, y, (x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x ^ y) * 16, 255 - x * y);
    // Used directly as the picture-to-image matrix. Steps shorter than a source pixel, taken at an
    // angle, make both fractions change along a row.
    trans_affine m = trans_affine_rotation(0.3);
    m *= trans_affine_scaling(0.37, 0.29);
    m *= trans_affine_translation(3.1, 2.7);
    interp inter(m);
    span_allocator<rgba8> alloc;
    // No channel sits at its usual byte here, so a generator that ignored the order would fail on
    // all four.
    span_image_filter_rgba_bilinear<interp> gen(alloc, img.rbuf, kBack, inter, pixel_order(2, 0, 3, 1));
    ASSERT_TRUE(gen.prepare(40));
    for (int y = 0; y < 30; ++y) {
        const rgba8* span = gen.generate(0, y, 30);
        // A second interpolator repeats the generator's walk; it must start at the same pixel
        // centre and use the same length to yield the same coordinates.
        interp check(m);
        check.begin(0.5, y + 0.5, 30);
        for (int i = 0; i < 30; ++i, check.inc()) {
            int sx, sy;
            check.coordinates(&sx, &sy);
            // Coordinates are in 1/256 pixel and pixel centres lie at half pixels. Taking off 128
            // makes the integer part name the upper left of the four pixels: 640 (2.5 pixels)
            // becomes 512, column 2 with fraction 0.
            sx -= 128;
            sy -= 128;
            const int xl = sx >> 8, yl = sy >> 8;
            // Keeps only samples whose four pixels all lie inside: the right and lower neighbours
            // are xl + 1 and yl + 1, at most 15. Blending with the background is left to the test
            // above.
            if (xl < 0 || yl < 0 || xl >= 15 || yl >= 15) continue;
            const unsigned fx = sx & 255, fy = sy & 255;
            unsigned c[4];
            for (int k = 0; k < 4; ++k) {
                auto b = [&](int dx, int dy) { return unsigned(img.px[((yl + dy) * 16 + xl + dx) * 4 + k]); };
                // The four weights add up to 256 × 256 = 65536, so the shift by 16 normalises and
                // 32768 rounds to nearest. The largest sum, 255 × 65536 + 32768, fits in 32 bits.
                c[k] = (32768 + b(0, 0) * (256 - fx) * (256 - fy) + b(1, 0) * fx * (256 - fy) +
                        b(0, 1) * (256 - fx) * fy + b(1, 1) * fx * fy) >> 16;
            }
            EXPECT_EQ(span[i].r, c[2]) << i << "," << y;
            EXPECT_EQ(span[i].g, c[0]) << i << "," << y;
            EXPECT_EQ(span[i].b, c[3]) << i << "," << y;
            EXPECT_EQ(span[i].a, c[1]) << i << "," << y;
        }
    }
}

TEST(RasSpanImageFilter2x2, NormalisedBilinearTableWeights)
{
    image_filter_lut lut(image_filter_bilinear{}, true);
    image img(4, 4);
    trans_affine identity;
    interp inter(identity);
    span_allocator<rgba8> alloc;
    span_image_filter_rgba_2x2<interp> gen(alloc, img.rbuf, kBack, inter, lut, kRGBA);
    ASSERT_TRUE(gen.prepare(8));
    // At fractions 0 the corner weights are 16256, 64, 64, 0.
    const rgba8 c = gen.generate(1, 1, 1)[0];
    // The weights total 16256 + 64 + 64 = 16384 = 1 << 14, and 8192 is half of that, for rounding.
    auto mix = [](int p, int right, int down) { return (8192 + p * 16256 + right * 64 + down * 64) >> 14; };
    EXPECT_EQ(c.r, mix(img.at(1, 1).r, img.at(2, 1).r, img.at(1, 2).r));
    EXPECT_EQ(c.g, mix(img.at(1, 1).g, img.at(2, 1).g, img.at(1, 2).g));
    EXPECT_TRUE(same_rgba(gen.generate(-3, 0, 1)[0], kBack));

    // Writes into the storage that rbuf already points at, so the existing generator sees the new
    // colour without being rebuilt.
    img.fill(200, 100, 50, 255);
    const rgba8* span = gen.generate(0, 0, 4);
    // Pixel 3 is left out because its right-hand neighbour, column 4, is outside the image.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_rgba(span[i], rgba8{0, 200, 100, 50, 255})) << i;
}

TEST(RasSpanImageFilterGeneral, UniformImageStaysAndOvershootIsHeldPerChannel)
{
    image_filter_lut lut(image_filter_lanczos36{}, true);
    image img(12, 12);
    img.fill(90, 180, 30, 255);
    trans_affine shift = trans_affine_translation(0.3, 0.7);
    interp inter(shift);
    span_allocator<rgba8> alloc;
    span_image_filter_rgba<interp> gen(alloc, img.rbuf, kBack, inter, lut, kRGBA);
    ASSERT_TRUE(gen.prepare(8));
    const rgba8* span = gen.generate(4, 5, 3);
    expect_uniform(span, 3, 90, 180, 30, 255);

    // A bright column in a dark image, sampled beside it: lanczos rings below 0 on the dark
    // side and above 255 next to the peak; every channel is held on its own.
    image edge(12, 12);
    edge.fill(0, 0, 0, 255);
    // Columns 6 to 11 all become yellow, so the picture is a step at x = 6. Blue is 0 and alpha
    // 255 on both sides of it.
    for (unsigned y = 0; y < 12; ++y)
        for (unsigned x = 6; x < 12; ++x) edge.set(x, y, 255, 255, 0, 255);
    trans_affine quarter = trans_affine_translation(0.25, 0);
    interp qi(quarter);
    span_image_filter_rgba<interp> g2(alloc, edge.rbuf, kBack, qi, lut, kRGBA);
    span = g2.generate(0, 6, 12);
    bool clipped_low = false, clipped_high = false;
    // Skips the two pixels at each end, where the background, whose red and green differ, would
    // weigh most.
    for (int i = 2; i < 10; ++i) {
        // Red and green hold the same data and must come out equal, while blue has to stay 0 even
        // where the other two are limited.
        EXPECT_EQ(span[i].r, span[i].g) << i;
        EXPECT_EQ(span[i].b, 0) << i;
        clipped_low |= span[i].r == 0 && i >= 3 && i <= 5;
        clipped_high |= span[i].r == 255 && i >= 6;
    }
    EXPECT_TRUE(clipped_low);
    EXPECT_TRUE(clipped_high);
    // Alpha is 255 everywhere in the image and is held there, not pulled to the colour.
    EXPECT_EQ(span[7].a, 255);
}

TEST(RasSpanImageResample, PrepareStretchesTheFilterBySourceScaling)
{
    image_filter_lut lut(image_filter_bilinear{}, true);
    image img(8, 8);
    span_allocator<rgba8> alloc;
    struct row {
        double sx, sy;
        int rx, rx_inv, ry, ry_inv;
    };
    // Factors are in 1/256: a scale of 2 gives 512 and the inverse 128, and 0.5 is held at 1 so
    // that enlarging never narrows the filter. For 20 by 20 the expected factors are 10 and 20, a
    // product of 200 instead of 400, with only x reduced; the inverses 25.6 and 12.8 round to 26
    // and 13.
    for (const row& r : {row{1, 1, 256, 256, 256, 256}, row{2, 1, 512, 128, 256, 256},
                         row{20, 20, 2560, 26, 5120, 13}, row{0.5, 1, 256, 256, 256, 256}}) {
        trans_affine m = trans_affine_scaling(r.sx, r.sy);
        interp inter(m);
        span_image_resample_rgba_affine<interp> gen(alloc, img.rbuf, kBack, inter, lut, kRGBA);
        ASSERT_TRUE(gen.prepare(4));
        EXPECT_EQ(gen.rx(), r.rx) << r.sx;
        EXPECT_EQ(gen.rx_inv(), r.rx_inv) << r.sx;
        EXPECT_EQ(gen.ry(), r.ry) << r.sx;
        EXPECT_EQ(gen.ry_inv(), r.ry_inv) << r.sx;
    }
}

TEST(RasSpanImageResample, UniformImageStaysAndCancellingWeightsGiveTheBackground)
{
    image_filter_lut lut(image_filter_bilinear{}, true);
    image img(64, 64);
    img.fill(90, 180, 30, 255);
    trans_affine m = trans_affine_scaling(3.0, 2.5);
    interp inter(m);
    span_allocator<rgba8> alloc;
    span_image_resample_rgba_affine<interp> gen(alloc, img.rbuf, kBack, inter, lut, kRGBA);
    ASSERT_TRUE(gen.prepare(8));
    // The samples run from x = 4.5 × 3 = 13.5 to 25.5 at y = 13.75, far enough inside the 64 × 64
    // image for the stretched filter to meet no background.
    const rgba8* span = gen.generate(4, 5, 5);
    expect_uniform(span, 5, 90, 180, 30, 255);

    struct zero_kernel final : image_filter {
        double radius() const override { return 1.0; }
        double calc_weight(double) const override { return 0.0; }
    };
    // Even a normalised table stays all zero here, so the weights total 0 and there is nothing to
    // divide by.
    image_filter_lut zero(zero_kernel{}, true);
    span_image_resample_rgba_affine<interp> gz(alloc, img.rbuf, kBack, inter, zero, kRGBA);
    ASSERT_TRUE(gz.prepare(8));
    EXPECT_TRUE(same_rgba(gz.generate(4, 5, 1)[0], kBack));

    // Taps of 2 near the sample and -1 beyond a quarter pixel, left unnormalised: on a pixel
    // centre an axis meets 2 and -1 (sum 1), half way between centres two -1 taps (sum -2). The
    // weights are products of the two axes, so they total 1 or 4 (the image's colour) or -2 when
    // the axes differ: dividing by that would flip the signs and clamp every channel to 0, and
    // the background is the answer instead.
    struct negative_kernel final : image_filter {
        double radius() const override { return 1.0; }
        double calc_weight(double x) const override { return x < 0.25 ? 2.0 : -1.0; }
    };
    // Normalising would rescale the taps to a positive sum and the negative total under test would
    // never arise.
    const image_filter_lut negative(negative_kernel{}, false);
    const rgba8 kImage = rgba8::construct_rgba(90, 180, 30, 255);
    struct shift_case {
        double dx, dy;
        rgba8 expected;
    };
    for (const shift_case& c : {shift_case{0.0, 0.0, kImage}, shift_case{0.5, 0.5, kImage},
                                shift_case{0.5, 0.0, kBack}, shift_case{0.0, 0.5, kBack}}) {
        // Pixel 10 samples at 10.5 plus the shift: 0 hits a source centre, and 0.5 falls midway
        // between the centres of pixels 10 and 11.
        trans_affine shift = trans_affine_translation(c.dx, c.dy);
        interp si(shift);
        span_image_resample_rgba_affine<interp> gn(alloc, img.rbuf, kBack, si, negative, kRGBA);
        ASSERT_TRUE(gn.prepare(8));
        EXPECT_TRUE(same_rgba(gn.generate(10, 10, 1)[0], c.expected)) << c.dx << " " << c.dy;
    }
}

// Pictures: a small image drawn rotated and enlarged by every generator, and a large one reduced
// by the resampler.
image test_image(unsigned n)
{
    image img(n, n);
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // Red is a checkerboard of 4-pixel squares, green a ramp along x, and blue a disc of
            // radius n / 4 around the centre.
            const bool check = ((x / 4) + (y / 4)) % 2;
            const double d = std::hypot(x - n / 2.0, y - n / 2.0);
            img.set(x, y, check ? 230 : 40, unsigned(255 * x / n), d < n / 4.0 ? 255 : 60, 255);
        }
    return img;
}

template <class Gen>
void draw_image(ras_test::picture& pic, Gen& gen, const trans_affine& mtx, double w, double h)
{
    // mtx takes the image's w × h outline into the picture. gen must have been built on the
    // inverse of the same matrix, or the colours would not line up with the outline.
    rasterizer_scanline_aa rasterizer;
    double pts[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        mtx.transform(&pts[i][0], &pts[i][1]);
        if (i == 0) rasterizer.move_to_d(pts[i][0], pts[i][1]);
        else rasterizer.line_to_d(pts[i][0], pts[i][1]);
    }
    renderer_scanline_aa<decltype(pic.ren), Gen> ren(pic.ren, gen);
    scanline_u8 sl;
    render_scanlines(rasterizer, sl, ren);
}

TEST(RasSpanImageFilters, PicturesOfEveryFilter)
{
    image img = test_image(24);
    const rgba8 clear = rgba8::construct_rgba(0, 0, 0, 0);
    image_filter_lut hanning(image_filter_hanning{}, true);
    image_filter_lut lanczos(image_filter_lanczos36{}, true);
    image_filter_lut bilinear(image_filter_bilinear{}, true);
    span_allocator<rgba8> alloc;
    const int cell = 160;
    ras_test::picture pic(cell * 5, cell);
    auto place = [&](int i) {
        // The image's centre goes to the origin first, so that it turns and grows in place before
        // moving to the middle of its cell. The 24 pixels become 108, about 139 across once
        // rotated, which fits the 160-pixel cell.
        trans_affine m = trans_affine_translation(-12, -12);
        m *= trans_affine_rotation(0.35);
        m *= trans_affine_scaling(4.5);
        m *= trans_affine_translation(cell * i + cell / 2.0, cell / 2.0);
        return m;
    };
    // The source is R,G,B,A straight; the picture premultiplied B,G,R,A. Every pixel of the image
    // is opaque, so only the edge pixels (blended with a clear background) differ, and those are
    // premultiplied already by the bilinear weighting.
    auto draw_at = [&](int i, auto make) {
        // The outline needs image to picture, the interpolator picture to image. inter is handed
        // to make by reference, and as a local here it outlives gen.
        trans_affine m = place(i), inv = m;
        inv.invert();
        interp inter(inv);
        auto gen = make(inter);
        draw_image(pic, gen, m, 24, 24);
    };
    draw_at(0, [&](interp& in) { return span_image_filter_rgba_nn<interp>(alloc, img.rbuf, clear, in, kRGBA); });
    draw_at(1, [&](interp& in) { return span_image_filter_rgba_bilinear<interp>(alloc, img.rbuf, clear, in, kRGBA); });
    draw_at(2, [&](interp& in) {
        return span_image_filter_rgba_2x2<interp>(alloc, img.rbuf, clear, in, hanning, kRGBA);
    });
    draw_at(3, [&](interp& in) { return span_image_filter_rgba<interp>(alloc, img.rbuf, clear, in, lanczos, kRGBA); });
    {
        // One picture pixel spans 4 source pixels here, so the resampler has to widen its filter.
        // The reduced side is 120, about 154 across when rotated, still within the cell.
        image big = test_image(480);
        trans_affine m = trans_affine_translation(-240, -240);
        m *= trans_affine_rotation(0.35);
        m *= trans_affine_scaling(0.25);
        m *= trans_affine_translation(cell * 4 + cell / 2.0, cell / 2.0);
        trans_affine inv = m;
        inv.invert();
        interp inter(inv);
        span_image_resample_rgba_affine<interp> gen(alloc, big.rbuf, clear, inter, bilinear, kRGBA);
        draw_image(pic, gen, m, 480, 480);
    }
    EXPECT_TRUE(pic.save("image_filters.png"));
    // The centre of each enlarged image is the inner disc: blue at full strength.
    for (int i = 0; i < 4; ++i) EXPECT_GE(pic.pixel(unsigned(cell * i + cell / 2), cell / 2)[0], 250) << i;
    EXPECT_GE(pic.pixel(cell * 4 + cell / 2, cell / 2)[0], 240);
}

} // namespace
} // namespace ras
