/*
 * Checks the system glyph service with real fonts, and the outline packer with hand-made shapes.
 * The service tests hold their fonts in font_guard and mostly fetch glyphs through ask; u32 and
 * u16 then read the packed outline records out of the returned bytes. The packing tests call
 * pack_outline directly, with no font involved, and sampled_curves turns its output back into
 * points that can be measured against the true curve. Several expected values, such as the width
 * of a space, hold for DejaVu Sans in particular.
 */
#include "platform/glyph_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// A font of the system service, given back at the end of the test.
class font_guard {
public:
    // A negative height sets the em size in pixels and a positive one the height of the whole box,
    // so the default asks for a 16 px em.
    explicit font_guard(const char* face, int height = -16, int weight = 400, bool italic = false,
                        unsigned char_set = 1)
    {
        font_request r;
        r.face = face;
        r.height = height;
        r.weight = weight;
        r.italic = italic;
        r.char_set = char_set;
        m_font = system_glyph_service().create_font(r);
    }
    ~font_guard()
    {
        if (m_font) system_glyph_service().delete_font(m_font);
    }
    // The guard owns its handle: a copy would delete the same font a second time.
    font_guard(const font_guard&) = delete;
    font_guard& operator=(const font_guard&) = delete;
    font_handle get() const { return m_font; }

private:
    font_handle m_font;
};

struct glyph_reply {
    std::int64_t size = glyph_error;
    glyph_metrics metrics;
    std::vector<std::uint8_t> data;
};

// Fetches a glyph in one call with a fixed buffer instead of asking for the size first. A glyph
// that needs more than 32736 bytes gives glyph_error, so the test of large glyphs calls the
// service itself.
glyph_reply ask(font_handle f, std::uint32_t code, unsigned format)
{
    glyph_reply r;
    std::vector<std::uint8_t> buffer(32736);
    r.size = system_glyph_service().glyph_outline(f, code, format, r.metrics, std::uint32_t(buffer.size()),
                                                  buffer.data());
    // Cutting the buffer down to the delivered bytes lets two replies be compared whole, without
    // the unused tail.
    if (r.size > 0) r.data.assign(buffer.begin(), buffer.begin() + r.size);
    return r;
}

// Reads in the machine's byte order; memcpy is used because the offset need not be aligned.
// Nothing is checked here, so the caller must keep at + 4 within d.
std::uint32_t u32(const std::vector<std::uint8_t>& d, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &d[at], 4);
    return v;
}
std::uint16_t u16(const std::vector<std::uint8_t>& d, std::size_t at)
{
    std::uint16_t v;
    std::memcpy(&v, &d[at], 2);
    return v;
}

TEST(GlyphService, WindowsFaceNamesResolveToTheirMetricCompatibleFaces)
{
    struct row {
        const char* asked;
        const char* substitute;
    };
    for (const row r : {row{"Arial", "Liberation Sans"}, row{"Times New Roman", "Liberation Serif"},
                        row{"Courier New", "Liberation Mono"}, row{"dejavu SANS", "DejaVu Sans"}}) {
        font_guard a(r.asked);
        font_guard b(r.substitute);
        ASSERT_NE(a.get(), 0u) << r.asked;
        ASSERT_NE(b.get(), 0u) << r.substitute;
        const auto ga = ask(a.get(), 'R', glyph_format_native);
        const auto gb = ask(b.get(), 'R', glyph_format_native);
        EXPECT_GT(ga.size, 0) << r.asked;
        // The outline bytes are compared rather than the metrics, because metric-compatible faces
        // can share widths and still draw differently.
        EXPECT_EQ(ga.data, gb.data) << r.asked << " draws as " << r.substitute;
    }
}

TEST(GlyphService, AnUnknownFaceFallsBackToTheDefaultFace)
{
    font_guard unknown("No Such Face At All");
    ASSERT_NE(unknown.get(), 0u);
    EXPECT_GT(ask(unknown.get(), 'a', glyph_format_native).size, 0);
    font_guard empty("");
    ASSERT_NE(empty.get(), 0u);
}

TEST(GlyphService, NativeOutlinesArePackedContoursInFixedPixels)
{
    font_guard f("DejaVu Sans", -64);
    const auto g = ask(f.get(), 'O', glyph_format_native);
    ASSERT_GT(g.size, 0);
    // 'O' has two contours; every record lies within its contour.
    std::size_t at = 0;
    int contours = 0;
    // The length that opens a contour's 16-byte header counts the header too, so adding it leads
    // to the next contour. The checks on it are fatal because a zero length would keep the loop on
    // one spot and one too large would send the reads past the data.
    while (at < g.data.size()) {
        const std::uint32_t length = u32(g.data, at);
        ASSERT_GE(length, outline_header_size);
        ASSERT_LE(at + length, g.data.size());
        EXPECT_EQ(u32(g.data, at + 4), outline_polygon_type);
        std::size_t p = at + outline_header_size;
        while (p < at + length) {
            const std::uint16_t type = u16(g.data, p);
            EXPECT_TRUE(type == outline_line || type == outline_qspline);
            // A record is a two-byte type, a two-byte point count and 8 bytes for each point, so 3
            // points take 4 + 24 = 28 bytes.
            p += 4 + 8 * std::size_t(u16(g.data, p + 2));
        }
        EXPECT_EQ(p, at + length);
        at += length;
        ++contours;
    }
    EXPECT_EQ(contours, 2);
    // The box of a 64 px 'O' in whole pixels, its top above the baseline (y up).
    EXPECT_GT(g.metrics.black_box_y, 40u);
    EXPECT_GT(g.metrics.origin_y, 40);
    EXPECT_GT(g.metrics.cell_inc_x, 40);
}

TEST(GlyphService, BitmapsHavePaddedRowsAndGrayLevelsUpTo64)
{
    font_guard f("DejaVu Sans", -32);
    const auto gray = ask(f.get(), 'H', glyph_format_gray8);
    const auto mono = ask(f.get(), 'H', glyph_format_bitmap);
    const std::uint32_t w = gray.metrics.black_box_x;
    const std::uint32_t h = gray.metrics.black_box_y;
    ASSERT_GT(w, 0u);
    // Gray rows take a byte per pixel, rounded up to 4 bytes; mono rows take a bit per pixel,
    // rounded up to 32 bits. A box 21 pixels wide would need (21 + 3) / 4 * 4 = 24 bytes a row in
    // gray and (21 + 31) / 32 * 4 = 4 in mono.
    EXPECT_EQ(gray.size, std::int64_t((w + 3) / 4 * 4 * h));
    EXPECT_EQ(mono.size, std::int64_t((w + 31) / 32 * 4 * h));
    EXPECT_EQ(*std::max_element(gray.data.begin(), gray.data.end()), 64) << "the stems are solid";
    // The middle of the left stem of 'H' is covered in both, the middle of the glyph's top is not.
    const std::uint32_t pitch = (w + 3) / 4 * 4;
    const std::uint32_t mid = h / 2;
    EXPECT_EQ(gray.data[std::size_t(h / 4) * pitch + w / 2], 0);
    // Scans the middle row for the first fully covered pixel, passing over partly covered edge
    // pixels, which the mono bitmap may leave clear.
    std::uint32_t stem = 0;
    while (stem < w && gray.data[std::size_t(mid) * pitch + stem] < 64) ++stem;
    ASSERT_LT(stem, w);
    const std::uint32_t mono_pitch = (w + 31) / 32 * 4;
    // The leftmost pixel is the highest bit of its byte: column 3 is 0x80 >> 3 = 0x10 in byte 0,
    // column 10 is 0x20 in byte 1.
    EXPECT_TRUE(mono.data[std::size_t(mid) * mono_pitch + stem / 8] & (0x80 >> (stem % 8)));
}

TEST(GlyphService, DataLargerThanTheBufferIsRefused)
{
    font_guard f("DejaVu Sans", -400);
    glyph_metrics m;
    std::vector<std::uint8_t> buffer(32736);
    // A size of 0 with no buffer asks how many bytes the glyph needs.
    const std::int64_t needed =
        system_glyph_service().glyph_outline(f.get(), 'W', glyph_format_gray8, m, 0, nullptr);
    EXPECT_GT(needed, 32736);
    // A real but too small buffer is an error; the call does not answer with the needed size.
    EXPECT_EQ(system_glyph_service().glyph_outline(f.get(), 'W', glyph_format_gray8, m,
                                                   std::uint32_t(buffer.size()), buffer.data()),
              glyph_error);
    EXPECT_EQ(system_glyph_service().glyph_outline(f.get(), 'W', glyph_format_metrics, m, 0, nullptr), 0);
    EXPECT_GT(m.cell_inc_x, 300);
}

TEST(GlyphService, ASpaceHasAnAdvanceAndNoBox)
{
    font_guard f("DejaVu Sans", -16);
    for (unsigned format : {glyph_format_native, glyph_format_gray8, glyph_format_bitmap}) {
        const auto g = ask(f.get(), ' ', format);
        EXPECT_EQ(g.size, 0) << format;
        EXPECT_EQ(g.metrics.black_box_x, 0u);
        EXPECT_EQ(g.metrics.black_box_y, 0u);
        // 651 * 16 / 2048 is about 5.09, which rounds to 5.
        EXPECT_EQ(g.metrics.cell_inc_x, 5);  // 651/2048 of 16 px
    }
}

TEST(GlyphService, DejaVuSansBringsThousandsOfKerningPairs)
{
    font_guard f("DejaVu Sans", -48);
    const std::uint32_t n = system_glyph_service().kerning_pairs(f.get(), 0, nullptr);
    EXPECT_GT(n, 1000u);
    std::vector<kerning_pair> pairs(n);
    ASSERT_EQ(system_glyph_service().kerning_pairs(f.get(), n, pairs.data()), n);
    // Ordered by first code, then by second. Equal neighbours count as sorted, so duplicates would
    // pass.
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const kerning_pair& a, const kerning_pair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }));
    auto av = std::find_if(pairs.begin(), pairs.end(),
                           [](const kerning_pair& p) { return p.first == 'A' && p.second == 'V'; });
    ASSERT_NE(av, pairs.end());
    EXPECT_LT(av->amount, 0);
    // With less room than pairs the result is the number that fits, so only the call with 0 tells
    // how many there are.
    EXPECT_EQ(system_glyph_service().kerning_pairs(f.get(), 10, pairs.data()), 10u);
}

TEST(GlyphService, BoldAndItalicAreThereEvenWithoutSuchAFace)
{
    // Whether the face exists or is made here (the set of installed faces varies), a bold stem
    // is wider and a slanted one spans more columns.
    for (const char* face : {"DejaVu Sans", "Liberation Sans"}) {
        font_guard regular(face, -40);
        font_guard bold(face, -40, 700);
        font_guard italic(face, -40, 400, true);
        const auto r = ask(regular.get(), 'l', glyph_format_native);
        const auto b = ask(bold.get(), 'l', glyph_format_native);
        const auto i = ask(italic.get(), 'l', glyph_format_native);
        EXPECT_GT(b.metrics.black_box_x, r.metrics.black_box_x) << face;
        EXPECT_GT(i.metrics.black_box_x, r.metrics.black_box_x + 3) << face << ": a slanted stem is wider";
    }
}

TEST(GlyphService, TextMetricsOfTheFont)
{
    font_guard f("DejaVu Sans", -20);
    text_metrics m;
    ASSERT_TRUE(system_glyph_service().get_text_metrics(f.get(), m));
    EXPECT_GT(m.ascent, 15);
    EXPECT_GT(m.descent, 3);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GE(m.external_leading, 0);
    EXPECT_GT(m.ave_char_width, 5);
    EXPECT_FALSE(system_glyph_service().get_text_metrics(0, m));
}

TEST(GlyphService, PositiveHeightsMeasureTheWholeBox)
{
    font_guard f("DejaVu Sans", 30);
    text_metrics m;
    ASSERT_TRUE(system_glyph_service().get_text_metrics(f.get(), m));
    EXPECT_NEAR(m.height, 30, 1);
    EXPECT_GT(m.internal_leading, 0);
}

TEST(GlyphService, SymbolCharacterSetFallsBackToPlainCodes)
{
    // No symbol font is installed: code c is looked for at 0xF000 + c, then as itself.
    font_guard f("DejaVu Sans", -16, 400, false, 2);
    font_guard plain("DejaVu Sans", -16);
    EXPECT_EQ(ask(f.get(), 'A', glyph_format_native).data, ask(plain.get(), 'A', glyph_format_native).data);
}

TEST(GlyphService, UnknownFontsAndFormatsAreErrors)
{
    glyph_metrics m;
    EXPECT_EQ(system_glyph_service().glyph_outline(12345, 'A', glyph_format_native, m, 0, nullptr), glyph_error);
    font_guard f("DejaVu Sans");
    EXPECT_EQ(system_glyph_service().glyph_outline(f.get(), 'A', 5, m, 0, nullptr), glyph_error);
    // An unknown font gives 0 pairs, so the result alone cannot tell it from a font without
    // kerning.
    EXPECT_EQ(system_glyph_service().kerning_pairs(12345, 0, nullptr), 0u);
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// Points of a packed outline's curves as the decoder sees them, in pixels: every quadratic piece
// sampled finely.
std::vector<std::pair<double, double>> sampled_curves(const std::vector<std::uint8_t>& d)
{
    // Lines add only their end points, curves 200 points per piece. The line that closes a contour
    // is left out.
    std::vector<std::pair<double, double>> out;
    // Coordinates are signed 16.16 fixed point: 655360 becomes 10.0, and the cast keeps negative
    // values negative.
    auto fx = [&](std::size_t at) { return double(std::int32_t(u32(d, at))) / 65536.0; };
    std::size_t at = 0;
    while (at + outline_header_size <= d.size()) {
        const std::size_t end = at + u32(d, at);
        // The pen: the end of one piece is the start of the next, and the header supplies the
        // first.
        double px = fx(at + 8), py = fx(at + 12);
        std::size_t p = at + outline_header_size;
        while (p < end) {
            const unsigned type = u16(d, p), n = u16(d, p + 2);
            p += 4;
            // A spline of n points has n - 1 pieces, since its last point is an end and not a
            // control; a line record has n. Adding 1 to u avoids n - 1, which would wrap around
            // for n = 0.
            for (unsigned u = 0; u + (type == outline_qspline ? 1 : 0) < n; ++u) {
                const double bx = fx(p + 8 * u), by = fx(p + 8 * u + 4);
                if (type == outline_line) {
                    px = bx;
                    py = by;
                    out.push_back({px, py});
                    continue;
                }
                double cx = fx(p + 8 * (u + 1)), cy = fx(p + 8 * (u + 1) + 4);
                // Between two controls the curve passes through their midpoint, which is not
                // stored. With n = 3, u = 0 ends halfway between points 0 and 1, and u = 1 has
                // point 1 as control and point 2 as its real end.
                if (u + 2 < n) {
                    cx = (bx + cx) / 2;
                    cy = (by + cy) / 2;
                }
                for (int k = 1; k <= 200; ++k) {
                    const double t = k / 200.0, s = 1 - t;
                    out.push_back({s * s * px + 2 * s * t * bx + t * t * cx, s * s * py + 2 * s * t * by + t * t * cy});
                }
                px = cx;
                py = cy;
            }
            p += 8 * std::size_t(n);
        }
        at = end;
    }
    return out;
}

TEST(GlyphServicePacking, CubicOutlinesBecomeQuadraticsWithinASixtyFourthOfAPixel)
{
    // A cubic 'S'-like contour 20 px tall in 26.6, as a CFF font gives it.
    outline_shape s;
    // A pixel is 64 units, so 1280 is 20 px and -640 is -10 px. The last two controls have no end
    // point after them: the contour closes to point 0, which completes the second cubic.
    const int pts[][3] = {{0, 0, outline_shape::on},        {0, 1280, outline_shape::cubic},
                          {1280, -640, outline_shape::cubic}, {1280, 1280, outline_shape::on},
                          {640, 1400, outline_shape::cubic}, {100, 900, outline_shape::cubic}};
    for (const auto& p : pts) {
        s.x.push_back(p[0]);
        s.y.push_back(p[1]);
        s.tags.push_back(std::uint8_t(p[2]));
    }
    // A contour end is the index of its last point, so 5 covers the six points above.
    s.contour_ends = {5};
    const auto packed = pack_outline(s);
    ASSERT_FALSE(packed.empty());
    const auto approx = sampled_curves(packed);

    // Every point of the true cubics lies within 1/64 px of the quadratics (plus sampling slack).
    auto cubic = [](double a, double b, double c, double d, double t) {
        const double s = 1 - t;
        return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d;
    };
    // The same two cubics in pixels, as x, y pairs: start, two controls, end. For example, 1400 /
    // 64 = 21.875.
    const double seg[2][8] = {{0, 0, 0, 20, 20, -10, 20, 20}, {20, 20, 10, 21.875, 100 / 64.0, 900 / 64.0, 0, 0}};
    double worst = 0;
    for (const auto& c : seg) {
        for (int k = 0; k <= 400; ++k) {
            const double t = k / 400.0;
            const double x = cubic(c[0], c[2], c[4], c[6], t), y = cubic(c[1], c[3], c[5], c[7], t);
            double best = 1e9;
            // The nearest sample is taken, not the one at equal t, because the quadratics split
            // the curve at their own parameters.
            for (const auto& q : approx) best = std::min(best, std::hypot(q.first - x, q.second - y));
            worst = std::max(worst, best);
        }
    }
    EXPECT_LT(worst, 1.0 / 64 + 0.01);
    // A piece adds 200 samples, so two quadratics for each of the two cubics would give 800 and
    // still fail.
    EXPECT_GT(approx.size(), 800u) << "more than one quadratic per cubic";
}

TEST(GlyphServicePacking, QuadraticControlsInARowStayOneSpline)
{
    // Off, off, on: TrueType's implied midpoint. The contour starts at the midpoint of its first and
    // last controls when neither end is on the curve.
    outline_shape s;
    s.x = {0, 640, 640, 0};
    s.y = {0, 0, 640, 640};
    s.tags = {outline_shape::on, outline_shape::conic, outline_shape::conic, outline_shape::on};
    s.contour_ends = {3};
    const auto d = pack_outline(s);
    // Header, one spline of 3 points (two controls and the end), then nothing for the line home.
    ASSERT_EQ(d.size(), 16u + 4 + 3 * 8);
    EXPECT_EQ(u16(d, 16), outline_qspline);
    EXPECT_EQ(u16(d, 18), 3u);
    EXPECT_EQ(u32(d, 20), 10u << 16);  // first control x: 10 px in 16.16

    s.tags = {outline_shape::conic, outline_shape::on, outline_shape::conic, outline_shape::conic};
    const auto e = pack_outline(s);
    EXPECT_EQ(std::int32_t(u32(e, 8)), 0);         // starts at (0 + 0) / 2 ...
    EXPECT_EQ(std::int32_t(u32(e, 12)), 5 << 16);  // ... and (0 + 640) / 2 in 26.6 = 5 px
    s.contour_ends = {7};                           // past the points: nothing
    EXPECT_TRUE(pack_outline(s).empty());
}

} // namespace
} // namespace platform
