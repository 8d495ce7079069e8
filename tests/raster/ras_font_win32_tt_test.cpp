/*
 * Checks the glyph engine against a fake service that records requested fonts, deleted handles and
 * glyph calls, and can be told to refuse. The usual path is to set properties, select a font with
 * create_font, call prepare_glyph, then read the size, bounds and advance and copy the data out
 * with write_glyph_to. The signature identifies a font with its settings, and the change stamp
 * moves when a selection succeeds, which lets a cache follow the engine. Outlines are compared as
 * raw vertices in 1/64 pixel, and gray bitmaps are decoded back into rows of covers. Kerning and
 * behaviour under failed allocations are covered as well.
 */
#include "raster/ras_font_win32_tt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/ras_bitset_iterator.h"
#include "raster/ras_gamma_functions.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/ras_fake_glyph_service.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::fake_glyph;
using test::fake_glyph_service;
using test::outline_builder;

// Six matrix coefficients, each written as 8 hex digits of 16.16 fixed point, so 1.0 is 00010000.
// The leading comma separates them from the gamma hash.
constexpr const char* identity_words = ",000100000000000000000000000100000000000000000000";

struct signature_case {
    glyph_rendering rendering;
    std::string expected;
};

// After the face name come the character set, the rendering mode, the resolution, height x width,
// weight, italic, hinting, flip_y, the last create_font_ex argument and the gamma hash. The hash
// stays 0 in the native mono and outline modes, and the matrix is appended for the outline and
// rasterized modes alone. So a setting that has no part in a mode does not split its fonts.
TEST(RasFontEngine, SignatureNamesEverySettingOfTheFont)
{
    // The gamma hash of the identity table (bytes 0..255) is the CRC-32 29058C73.
    const signature_case cases[] = {
        {glyph_ren_native_mono, "Arial,1,0,0:20x0,400,0,1,0,0,00000000"},
        {glyph_ren_native_gray8, "Arial,1,1,0:20x0,400,0,1,0,0,29058C73"},
        {glyph_ren_outline, std::string("Arial,1,2,0:20x0,400,0,1,0,0,00000000") + identity_words},
        {glyph_ren_ras_mono, std::string("Arial,1,3,0:20x0,400,0,1,0,0,29058C73") + identity_words},
        {glyph_ren_ras_gray8, std::string("Arial,1,4,0:20x0,400,0,1,0,0,29058C73") + identity_words},
    };
    for (const auto& c : cases) {
        fake_glyph_service service;
        font_engine_win32_tt_int32 engine(&service);
        engine.height(20.7);  // truncated
        ASSERT_TRUE(engine.create_font("Arial", c.rendering));
        EXPECT_EQ(engine.font_signature(), c.expected);
    }
}

TEST(RasFontEngine, SignatureCarriesSettingsMatrixAndGamma)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    engine.flip_y(true);
    engine.hinting(false);
    // In 16.16 these give 00020000 for 2.0, FFFF8000 for -0.5 and 00034000 for 3.25. The
    // translation is part of the signature too, because it moves the stored outline.
    engine.transform(trans_affine(2.0, 0.0, -0.5, 1.0, 0.0, 3.25));
    ASSERT_TRUE(engine.create_font_ex("Times New Roman", glyph_ren_outline, -16.9, 7, 700, true, 2, 34));
    EXPECT_STREQ(engine.font_signature(),
                 "Times New Roman,2,2,0:-16x7,700,1,0,1,34,00000000,"
                 "0002000000000000FFFF8000000100000000000000034000");
    const auto& r = service.requests.back();
    EXPECT_EQ(r.height, -16);  // the em height
    EXPECT_EQ(r.width, 7);
    EXPECT_EQ(r.weight, 700);
    EXPECT_TRUE(r.italic);
    EXPECT_EQ(r.char_set, 2u);

    // A threshold table differs from the identity table, so its hash must differ as well. Without
    // that, glyphs cached under the old gamma would be served for the new one.
    engine.gamma(gamma_threshold(0.5));
    ASSERT_TRUE(engine.create_font("Times New Roman", glyph_ren_native_gray8));
    EXPECT_EQ(std::string(engine.font_signature()).find("29058C73"), std::string::npos)
        << "another gamma table gives another font";
}

TEST(RasFontEngine, ResolutionTurnsPointsIntoPixelsForTheService)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    engine.resolution(96);
    // Points are scaled by 96 / 72: 12 becomes 16 and 5 becomes 6.67, which rounds to 7. The
    // height reaches the service as a negative number, meaning the em height.
    engine.height(12);  // 12 pt at 96 dpi: 16 px
    engine.width(5);    // 6.67 px, rounded
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_EQ(service.requests.back().height, -16);
    EXPECT_EQ(service.requests.back().width, 7);
    // The signature keeps the values in points together with the resolution, not the computed
    // pixels.
    EXPECT_EQ(std::string(engine.font_signature()).substr(0, 17), "Arial,1,2,96:12x5");
}

TEST(RasFontEngine, SameSettingsSelectTheSameFontAndMoveTheStamp)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    EXPECT_EQ(engine.change_stamp(), 0);
    EXPECT_STREQ(engine.font_signature(), "");
    engine.height(20);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_EQ(engine.change_stamp(), 1);  // no font was selected before: one update counts
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    // Selecting an existing font again still moves the stamp, by one, although the service is not
    // asked for anything.
    EXPECT_EQ(engine.change_stamp(), 2);
    EXPECT_EQ(service.requests.size(), 1u) << "found again, not made again";
    engine.height(30);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_EQ(engine.change_stamp(), 4);  // a new font while one was selected: two updates
    EXPECT_EQ(engine.num_fonts(), 2u);

    // A setter alone changes neither the signature nor the stamp.
    const std::string before = engine.font_signature();
    // The weight reaches the signature at the next create_font, so a cache that watches the stamp
    // keeps using the current font until then.
    engine.weight(700);
    EXPECT_EQ(engine.font_signature(), before);
    EXPECT_EQ(engine.change_stamp(), 4);
}

TEST(RasFontEngine, TheOldestOf33FontsIsDeleted)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service, 32);
    // The fake service numbers its fonts from 1, so here the handle equals the height.
    for (int h = 1; h <= 33; ++h) {
        engine.height(h);
        ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    }
    EXPECT_EQ(engine.num_fonts(), 32u);
    ASSERT_EQ(service.deleted, (std::vector<platform::font_handle>{1}));
    // Selecting a font again does not make it younger. Handle 2 is therefore the next to go when
    // height 1 is made again below, although it was the one used last.
    engine.height(2);  // still there
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_EQ(service.requests.size(), 33u);
    engine.height(1);  // evicted: made again
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_EQ(service.requests.size(), 34u);
    EXPECT_EQ(service.deleted, (std::vector<platform::font_handle>{1, 2}));
}

TEST(RasFontEngine, ARefusedFontKeepsThePreviousFontSignatureAndStamp)
{
    fake_glyph_service service;
    fake_glyph g;
    g.metrics.cell_inc_x = 9;
    service.default_glyph = g;
    font_engine_win32_tt_int32 engine(&service);
    engine.height(20);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    const std::string signature = engine.font_signature();
    const int stamp = engine.change_stamp();

    // Refusal starts after one font has been selected, so there is something to fall back on.
    service.refuse_fonts = true;
    engine.height(40);
    EXPECT_FALSE(engine.create_font("Courier New", glyph_ren_native_gray8));
    EXPECT_EQ(engine.font_signature(), signature);
    EXPECT_EQ(engine.change_stamp(), stamp);
    // The mode of the refused call must not stick: the old font would otherwise be read as gray
    // bitmaps while its signature says outline.
    EXPECT_EQ(engine.rendering(), glyph_ren_outline);
    ASSERT_TRUE(engine.prepare_glyph('A'));
    // Handle 1 is the Arial font selected before the refusal.
    EXPECT_EQ(service.calls.back().font, 1u) << "text keeps coming from the previous font";
    EXPECT_EQ(engine.data_type(), glyph_data_outline);
}

TEST(RasFontEngine, WithoutServiceOrFontNothingIsPrepared)
{
    // An engine may be built without a service; each call then reports failure instead of reaching
    // through the null pointer.
    font_engine_win32_tt_int32 none(nullptr);
    EXPECT_FALSE(none.create_font("Arial", glyph_ren_outline));
    EXPECT_STREQ(none.font_signature(), "");
    EXPECT_FALSE(none.prepare_glyph('A'));
    double x = 0, y = 0;
    EXPECT_FALSE(none.add_kerning('A', 'V', &x, &y));

    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    EXPECT_FALSE(engine.prepare_glyph('A'));
    // A refusal with no earlier font leaves the engine in its initial state, with an empty
    // signature.
    service.refuse_fonts = true;
    EXPECT_FALSE(engine.create_font("Arial", glyph_ren_outline));
    EXPECT_FALSE(engine.prepare_glyph('A'));
    EXPECT_STREQ(engine.font_signature(), "");
}

TEST(RasFontEngine, LongFaceNamesGrowTheBuffers)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    // Native mono adds neither a gamma hash nor a matrix, so the expected text is the long name
    // and a short fixed tail.
    const std::string name(600, 'n');
    ASSERT_TRUE(engine.create_font(name.c_str(), glyph_ren_native_mono));
    EXPECT_EQ(std::string(engine.font_signature()), name + ",1,0,0:0x0,400,0,1,0,0,00000000");
    EXPECT_EQ(service.faces.back(), name);
}

TEST(RasFontEngine, FailedAllocationsFailCleanly)
{
    test::alloc_hook_guard guard;
    fake_glyph_service service;
    // Two allocations succeed and the third fails, which happens inside the constructor. The
    // object still exists afterwards but refuses to work, even once memory is available again.
    ras_fail_allocations_after(2);
    font_engine_win32_tt_int32 broken(&service);
    ras_fail_allocations_after(-1);
    EXPECT_FALSE(broken.create_font("Arial", glyph_ren_outline));
    EXPECT_FALSE(broken.prepare_glyph('A'));

    // The signature entry of a new font cannot be stored: the font is given back.
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    engine.height(12);
    // The service can still make the font here; it is the engine's own bookkeeping that fails. The
    // new handle has to be deleted, or nobody would own it.
    ras_fail_allocations_after(0);
    EXPECT_FALSE(engine.create_font("Arial", glyph_ren_outline));
    ras_fail_allocations_after(-1);
    EXPECT_EQ(service.deleted.size(), 1u);
    EXPECT_EQ(engine.num_fonts(), 1u);
    // The failed call did not count as a change, so the first font is still the selected one.
    EXPECT_EQ(engine.change_stamp(), 1);
}

// ---------------------------------------------------------------------------------------------
// Outlines.

struct outline_fixture {
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine{&service};

    // Serves the bytes as the glyph 'A' with an advance of 11; other codes get the service's
    // default glyph. The font is selected here, so a test that changes the matrix has to call
    // create_font again.
    explicit outline_fixture(std::vector<std::uint8_t> data, bool flip = false)
    {
        fake_glyph g;
        g.metrics.cell_inc_x = 11;
        g.data = std::move(data);
        service.glyphs['A'] = g;
        engine.flip_y(flip);
        engine.create_font("Arial", glyph_ren_outline);
    }

    // Stored vertices: code and coordinates in 1/64 pixel.
    std::vector<std::vector<int>> vertices()
    {
        path_storage_integer32 p;
        // The caller owns the buffer and sizes it from data_size(), which describes the glyph
        // prepared last, so prepare_glyph must have run before.
        std::vector<std::uint8_t> bytes(engine.data_size());
        engine.write_glyph_to(bytes.data());
        std::vector<std::vector<int>> out;
        // A 32-bit vertex takes 8 bytes; the bound keeps the loop from loading a partial one at
        // the end.
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const auto v = load_vertex_integer<std::int32_t>(&bytes[i]);
            out.push_back({int(v.code()), v.raw_x(), v.raw_y()});
        }
        return out;
    }
};

// Splines are quadratic. Between two neighbouring control points the curve passes through their
// midpoint, which the font data leaves out and the decoder has to add.
TEST(RasFontEngine, OutlineLinesAndSplinesWithImpliedMidpoints)
{
    outline_fixture f(outline_builder()
                          .contour(0, 0)
                          .line({1, 0, 1, 1})
                          .qspline({2, 1, 2, 2})                // two points: one curve to the end
                          .qspline({3, 2, 3, 4, 1, 4})          // three: via the implied midpoint
                          .contour(0.5, -0.25)
                          .line({0.75, -0.25})
                          .bytes());
    ASSERT_TRUE(f.engine.prepare_glyph('A'));
    EXPECT_EQ(f.engine.data_type(), glyph_data_outline);
    // Each entry is a command (0 move, 1 line, 2 curve) with coordinates times 64. The midpoint of
    // (3, 2) and (3, 4) is (3, 3), stored as 192, 192. A curve takes two entries, its control
    // point and its end.
    const std::vector<std::vector<int>> expected{
        {0, 0, 0},     {1, 64, 0},    {1, 64, 64},                  // move, two lines
        {2, 128, 64},  {2, 128, 128},                               // curve3 B0 -> B1
        {2, 192, 128}, {2, 192, 192},                               // to the midpoint of (3,2), (3,4)
        {2, 192, 256}, {2, 64, 256},                                // from (3,4) to the end
        {0, 32, -15},  {1, 48, -15},                                // −16 + ½ truncates to −15
    };
    EXPECT_EQ(f.vertices(), expected);
    EXPECT_EQ(f.engine.data_size(), 11u * 8);
    // Bounds are whole pixels: the lowest y, -15/64, lies in pixel row -1.
    EXPECT_EQ(f.engine.bounds(), rect_i(0, -1, 3, 4));
    EXPECT_EQ(f.engine.advance_x(), 11.0);
    EXPECT_EQ(f.engine.glyph_index(), unsigned('A'));
    EXPECT_EQ(f.service.calls.back().format, unsigned(platform::glyph_format_native));
}

TEST(RasFontEngine, FlipYAndTheMatrixApplyToOutlinesAndAdvances)
{
    outline_fixture f(outline_builder().contour(1, 2).line({3, 4}).bytes(), true);
    f.engine.transform(trans_affine(2, 0, 0, 2, 0.5, 0));
    ASSERT_TRUE(f.engine.create_font("Arial", glyph_ren_outline));
    ASSERT_TRUE(f.engine.prepare_glyph('A'));
    // The point (1, 2) is flipped to (1, -2), then scaled and moved to (2.5, -4). Times 64 that is
    // 160 and -256, and adding one half before truncation turns -256 into -255. The second point
    // gives 416 and -511 in the same way.
    EXPECT_EQ(f.vertices(), (std::vector<std::vector<int>>{{0, 160, -255}, {1, 416, -511}}));
    EXPECT_EQ(f.engine.advance_x(), 22.0);  // scaled, not moved by the translation
    EXPECT_EQ(f.engine.advance_y(), 0.0);
}

// The lengths and counts inside glyph data cannot be taken at their word. Decoding keeps the
// vertices completed before the damage, and the glyph still counts as prepared.
TEST(RasFontEngine, DamagedOutlinesStopTheDecodeInsideTheBuffer)
{
    struct damaged {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t vertices;
    };
    // The record announces 500 points but brings one. It is dropped as a whole, which leaves just
    // the move that opens the contour.
    auto too_many = outline_builder().contour(0, 0).record(platform::outline_line, {1, 1}, 500).bytes();
    // The length is cut down to what the buffer holds, so both real vertices survive.
    auto header_long = outline_builder().contour(0, 0).line({1, 1}).header_length(100000).bytes();
    // A contour length of 4 does not even cover its own header, so decoding stops before the first
    // vertex.
    auto header_short = outline_builder().contour(0, 0).line({1, 1}).header_length(4).bytes();
    // Removing 3 bytes damages the second point of the line record, and the intact first point is
    // dropped with it.
    auto cut = outline_builder().contour(0, 0).line({1, 1, 2, 2}).bytes();
    cut.erase(cut.end() - 3, cut.end());
    const damaged cases[] = {
        {"a count past the buffer", too_many, 1},
        {"a header longer than the buffer", header_long, 2},
        {"a header shorter than itself", header_short, 0},
        {"a buffer cut inside a record", cut, 1},
        {"a buffer shorter than a header", std::vector<std::uint8_t>(15, 0xFF), 0},
    };
    for (const auto& c : cases) {
        outline_fixture f(c.bytes);
        ASSERT_TRUE(f.engine.prepare_glyph('A')) << c.what;
        EXPECT_EQ(f.engine.data_size(), c.vertices * 8) << c.what;
    }
}

TEST(RasFontEngine, AGlyphWithoutDataHasItsAdvanceAndEmptyBounds)
{
    struct row {
        const char* what;
        fake_glyph glyph;
    };
    fake_glyph space;
    space.metrics.cell_inc_x = 5;
    fake_glyph too_large = space;
    // One byte more than the engine's buffer can take, so the data cannot be fetched. The black
    // box of 300 must not leak into the bounds, which have to stay empty.
    too_large.data.assign(font_engine_win32_tt_base::buffer_size + 1, 0);
    too_large.metrics.black_box_x = too_large.metrics.black_box_y = 300;
    fake_glyph refused = space;
    // The data request fails but the metrics still work, and that is enough for an advance.
    refused.fail_data = true;
    for (const row& r : {row{"empty", space}, row{"larger than the buffer", too_large},
                         row{"format refused", refused}}) {
        outline_fixture f({});
        f.service.glyphs[' '] = r.glyph;
        ASSERT_TRUE(f.engine.prepare_glyph(' ')) << r.what;
        EXPECT_EQ(f.engine.advance_x(), 5.0) << r.what;
        EXPECT_EQ(f.engine.data_size(), 0u) << r.what;
        EXPECT_EQ(f.engine.bounds(), rect_i(0, 0, 0, 0)) << r.what;
    }
    fake_glyph dead;
    // With the metrics refused as well there is no advance to report, so prepare_glyph fails. The
    // last recorded call shows that the metrics-only request was tried second.
    dead.fail_data = dead.fail_metrics = true;
    outline_fixture f({});
    f.service.glyphs['x'] = dead;
    EXPECT_FALSE(f.engine.prepare_glyph('x'));
    EXPECT_EQ(f.service.calls.back().format, unsigned(platform::glyph_format_metrics));
}

TEST(RasFontEngine, FullCodePointsAndFlagsReachTheService)
{
    outline_fixture f({});
    // Unlike the height or the weight, hinting acts on the next glyph request without a new
    // create_font.
    f.engine.hinting(false);
    ASSERT_TRUE(f.engine.prepare_glyph(0x1F600));
    EXPECT_EQ(f.service.calls.back().code, 0x1F600u);
    EXPECT_EQ(f.service.calls.back().format, platform::glyph_format_native | platform::glyph_flag_unhinted);
    // The second argument marks 36 as a glyph index instead of a character code, which adds the
    // index flag to the request.
    ASSERT_TRUE(f.engine.prepare_glyph(36, true));
    EXPECT_EQ(f.service.calls.back().format,
              platform::glyph_format_native | platform::glyph_flag_unhinted | platform::glyph_flag_index);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps and rasterized modes.

// Rows of a serialized aa block as (y, x, cover...) lists.
std::vector<std::vector<int>> gray_rows(const font_engine_win32_tt_base& engine)
{
    // Copies the prepared glyph out first, so the reader works on the same bytes a cache would
    // store.
    std::vector<std::uint8_t> bytes(engine.data_size());
    engine.write_glyph_to(bytes.data());
    serialized_scanlines_adaptor_aa reader(bytes.data(), bytes.size(), 0, 0);
    std::vector<std::vector<int>> rows;
    // A glyph without scanlines cannot be rewound and gives an empty list.
    if (!reader.rewind_scanlines()) return rows;
    scanline_u8 sl;
    // The range comes from the data and must be set before the first sweep fills the scanline.
    sl.reset(reader.min_x(), reader.max_x());
    while (reader.sweep_scanline(sl)) {
        std::vector<int> row{sl.y()};
        auto span = sl.begin();
        // A row with several spans puts them one after another, each starting with its own x.
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            row.push_back(span->x);
            for (int i = 0; i < span->len; ++i) row.push_back(span->covers[i]);
        }
        rows.push_back(row);
    }
    return rows;
}

// ox is the x of the left column and oy the top edge above the baseline, so with y up the first
// row lies at oy - 1. Rows in data must already be padded to 4 bytes.
fake_glyph bitmap_glyph(std::uint32_t w, std::uint32_t h, int ox, int oy, std::vector<std::uint8_t> data)
{
    fake_glyph g;
    g.metrics.black_box_x = w;
    g.metrics.black_box_y = h;
    g.metrics.origin_x = ox;
    g.metrics.origin_y = oy;
    g.metrics.cell_inc_x = 8;
    g.data = std::move(data);
    return g;
}

TEST(RasFontEngine, GrayLevelsBecomeCoversAndRowsGoDownFromTheOrigin)
{
    fake_glyph_service service;
    // 3 × 2, rows padded to 4 bytes: levels 64, 63, 1 over 0, 32, 0.
    service.glyphs['g'] = bitmap_glyph(3, 2, 2, 5, {64, 63, 1, 0, 0, 32, 0, 0});
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_gray8));
    ASSERT_TRUE(engine.prepare_glyph('g'));
    EXPECT_EQ(engine.data_type(), glyph_data_gray8);
    // The 65 levels 0..64 are multiplied by 4 and capped at 255: 63 gives 252, 32 gives 128 and 64
    // gives 255. With an origin of 5 the top row is y = 4. Zero levels make no cell, so the lower
    // row begins at x = 3.
    EXPECT_EQ(gray_rows(engine), (std::vector<std::vector<int>>{{4, 2, 255, 252, 4}, {3, 3, 128}}));
    // Both corners are inclusive: columns 2 to 4 and rows 3 to 4.
    EXPECT_EQ(engine.bounds(), rect_i(2, 3, 4, 4));

    engine.flip_y(true);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_gray8));
    ASSERT_TRUE(engine.prepare_glyph('g'));
    // y down: the walk starts at the bottom row (−4); the top row lands at −5.
    EXPECT_EQ(gray_rows(engine), (std::vector<std::vector<int>>{{-4, 3, 128}, {-5, 2, 255, 252, 4}}));

    // The threshold turns 252 and 128 into 255 and the cover 4 into 0. That last cell remains in
    // the span, because cells are chosen by the level before gamma.
    engine.gamma(gamma_threshold(0.5));
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_gray8));
    ASSERT_TRUE(engine.prepare_glyph('g'));
    // Every non-zero level keeps its cell, even where the gamma table makes it 0.
    EXPECT_EQ(gray_rows(engine), (std::vector<std::vector<int>>{{-4, 3, 255}, {-5, 2, 255, 255, 0}}));
}

TEST(RasFontEngine, MonoBitsBecomeBinarySpans)
{
    fake_glyph_service service;
    // 10 × 1: bits 1100000001 (the last one in the second byte).
    service.glyphs['m'] = bitmap_glyph(10, 1, -1, 1, {0xC0, 0x40, 0, 0});
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_mono));
    ASSERT_TRUE(engine.prepare_glyph('m'));
    EXPECT_EQ(engine.data_type(), glyph_data_mono);
    // Ten columns starting at -1 end at 8, and an origin of 1 puts the single row at y = 0.
    EXPECT_EQ(engine.bounds(), rect_i(-1, 0, 8, 0));
    std::vector<std::uint8_t> bytes(engine.data_size());
    engine.write_glyph_to(bytes.data());
    // A 16-byte block header, 8 bytes for the row, and 8 bytes for each of the two spans. The
    // first span therefore starts at byte 24.
    ASSERT_EQ(bytes.size(), 16u + 8 + 2 * 8);
    EXPECT_EQ(read_int32(&bytes[24]), -1);  // span at x −1, 2 long
    EXPECT_EQ(read_int32(&bytes[28]), 2);
    // Bit 9 of the row, shifted by the origin of -1.
    EXPECT_EQ(read_int32(&bytes[32]), 8);
    EXPECT_EQ(read_int32(&bytes[36]), 1);
}

TEST(RasFontEngine, BitmapRowsBeyondTheDataAreNotRead)
{
    fake_glyph_service service;
    // Claims 4 × 1000 but brings one row.
    service.glyphs['b'] = bitmap_glyph(4, 1000, 0, 10, {64, 64, 64, 64});
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_gray8));
    // The claimed height alone would lead the walk far past the 4 bytes received. It ends with the
    // last complete row, which sits at y = 10 - 1 = 9.
    ASSERT_TRUE(engine.prepare_glyph('b'));
    EXPECT_EQ(gray_rows(engine), (std::vector<std::vector<int>>{{9, 0, 255, 255, 255, 255}}));
}

TEST(RasFontEngine, RasterizedModesFillTheOutline)
{
    // The edges lie on pixel borders, so the four pixels inside are fully covered and no partial
    // covers appear.
    const auto square = outline_builder().contour(0, 0).line({2, 0, 2, 2, 0, 2}).bytes();
    fake_glyph_service service;
    service.default_glyph.data = square;
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_ras_gray8));
    ASSERT_TRUE(engine.prepare_glyph('s'));
    EXPECT_EQ(engine.data_type(), glyph_data_gray8);
    EXPECT_EQ(gray_rows(engine), (std::vector<std::vector<int>>{{0, 0, 255, 255}, {1, 0, 255, 255}}));
    EXPECT_EQ(engine.bounds(), rect_i(0, 0, 1, 1));

    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_ras_mono));
    ASSERT_TRUE(engine.prepare_glyph('s'));
    EXPECT_EQ(engine.data_type(), glyph_data_mono);
    EXPECT_EQ(engine.bounds(), rect_i(0, 0, 1, 1));
    // The 16-byte header plus two rows, each with 8 bytes for the row and 8 for its one span.
    EXPECT_EQ(engine.data_size(), 16u + 2 * 16);
}

TEST(RasBitsetIterator, WalksMostSignificantBitFirstFromAnOffset)
{
    const std::uint8_t bits[] = {0x81, 0x40};
    // Offset 7 is the last bit of 0x81, which is set. The next step has to move on to the second
    // byte, whose first bits are 0 and 1.
    bitset_iterator it(bits, 7);
    EXPECT_TRUE(it.bit());
    it.next();
    EXPECT_FALSE(it.bit());
    it.next();
    EXPECT_TRUE(it.bit());
}

// ---------------------------------------------------------------------------------------------
// Kerning.

TEST(RasFontEngine, KerningPairsAreSortedOnceAndFoundByFullCodes)
{
    fake_glyph_service service;
    // The pairs are deliberately out of order, since the lookup relies on the engine sorting them.
    // 0x10041 shares its low 16 bits with 'A', so a truncated key would confuse 7 with -3.
    service.kerning = {{'V', 'A', -2}, {'A', 'V', -3}, {0x10041, 'V', 7}, {'T', 'o', -1}};
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_native_gray8));
    struct row {
        unsigned first, second;
        bool found;
        double dx;
    };
    // The reversed pair 'o', 'T' and the code 0x20041 have no entry and must not match a similar
    // one.
    for (const row r : {row{'A', 'V', true, -3}, row{'V', 'A', true, -2}, row{0x10041, 'V', true, 7},
                        row{'T', 'o', true, -1}, row{'o', 'T', false, 0}, row{0x20041, 'V', false, 0}}) {
        // Starting values other than 0 show that kerning is added to the pen, and that a miss
        // leaves it alone.
        double x = 10, y = 5;
        EXPECT_EQ(engine.add_kerning(r.first, r.second, &x, &y), r.found) << r.first << "," << r.second;
        EXPECT_EQ(x, 10 + r.dx);
        EXPECT_EQ(y, 5);
    }
    // Six lookups, misses included, were served by one loaded table.
    EXPECT_EQ(service.kerning_queries, 1);

    // The matrix applies in the outline modes; a new font reloads the table.
    engine.transform(trans_affine(2, 0.5, 0, 1, 100, 100));
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    double x = 0, y = 0;
    EXPECT_TRUE(engine.add_kerning('A', 'V', &x, &y));
    EXPECT_EQ(x, -6);
    EXPECT_EQ(y, -1.5);
    EXPECT_EQ(service.kerning_queries, 2);
}

// An empty table is not remembered as loaded, so each lookup costs another query until the font
// has pairs.
TEST(RasFontEngine, AFontWithoutPairsIsAskedAgain)
{
    fake_glyph_service service;
    font_engine_win32_tt_int32 engine(&service);
    ASSERT_TRUE(engine.create_font("Arial", glyph_ren_outline));
    double x = 0, y = 0;
    EXPECT_FALSE(engine.add_kerning('A', 'V', &x, &y));
    EXPECT_FALSE(engine.add_kerning('A', 'V', &x, &y));
    EXPECT_EQ(service.kerning_queries, 2);
}

} // namespace
} // namespace ras
