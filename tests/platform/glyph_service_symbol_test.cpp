// The symbol character set against a real symbol font. None is installed, so the test makes one:
// DejaVu Sans with its character map replaced by a symbol map (platform 3, encoding 0) that puts one
// glyph at 0xF041, and its names replaced so that fontconfig finds it by a face name of its own.
#include "platform/glyph_service.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/font_file.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using bytes = std::string;

std::uint32_t be32(const bytes& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
std::uint16_t be16(const bytes& b, std::size_t at)
{
    return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}
void put16(bytes& b, std::uint16_t v)
{
    b += char(v >> 8);
    b += char(v & 0xFF);
}
void put32(bytes& b, std::uint32_t v)
{
    put16(b, std::uint16_t(v >> 16));
    put16(b, std::uint16_t(v & 0xFFFF));
}

// A symbol character map: one segment code..code onto glyph, and the closing 0xFFFF segment.
bytes symbol_cmap(std::uint16_t code, std::uint16_t glyph)
{
    bytes t;
    put16(t, 0);   // version
    put16(t, 1);   // one subtable
    put16(t, 3);   // platform: Microsoft
    put16(t, 0);   // encoding: symbol
    put32(t, 12);  // subtable offset
    put16(t, 4);   // format 4
    put16(t, 32);  // length
    put16(t, 0);   // language
    put16(t, 4);   // segments × 2
    put16(t, 4);   // search range
    put16(t, 1);   // entry selector
    put16(t, 0);   // range shift
    put16(t, code);
    put16(t, 0xFFFF);  // end codes
    put16(t, 0);       // pad
    put16(t, code);
    put16(t, 0xFFFF);  // start codes
    put16(t, std::uint16_t(glyph - code));
    put16(t, 1);  // deltas
    put16(t, 0);
    put16(t, 0);  // range offsets
    return t;
}

// A name table giving family, style, full name and PostScript name.
bytes name_table(const std::string& family)
{
    const std::vector<std::pair<std::uint16_t, std::string>> names = {
        {1, family}, {2, "Regular"}, {4, family}, {6, "DialoraSymbolProbe"}};
    bytes strings;
    bytes t;
    put16(t, 0);
    put16(t, std::uint16_t(names.size()));
    put16(t, std::uint16_t(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        put16(t, 3);
        put16(t, 1);
        put16(t, 0x409);
        put16(t, id);
        put16(t, std::uint16_t(text.size() * 2));
        put16(t, std::uint16_t(strings.size()));
        for (char c : text) put16(strings, std::uint8_t(c));
    }
    return t + strings;
}

// The font file with the given tables replaced (checksums are left 0: FreeType does not ask).
bytes replace_tables(const bytes& font, const std::map<std::string, bytes>& replaced)
{
    const std::uint16_t count = be16(font, 4);
    std::map<std::string, bytes> tables;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * std::size_t(i);
        tables[font.substr(rec, 4)] = font.substr(be32(font, rec + 8), be32(font, rec + 12));
    }
    for (const auto& [tag, t] : replaced) tables[tag] = t;
    bytes out = font.substr(0, 12);
    std::size_t offset = 12 + 16 * tables.size();
    bytes body;
    for (const auto& [tag, t] : tables) {
        out += tag;
        put32(out, 0);
        put32(out, std::uint32_t(offset + body.size()));
        put32(out, std::uint32_t(t.size()));
        body += t;
        body.resize((body.size() + 3) & ~std::size_t(3), '\0');
    }
    return out + body;
}

std::vector<std::uint8_t> outline(font_handle f, std::uint32_t code, unsigned format)
{
    glyph_metrics m;
    std::vector<std::uint8_t> buffer(32736);
    const std::int64_t n = system_glyph_service().glyph_outline(f, code, format, m, std::uint32_t(buffer.size()),
                                                                buffer.data());
    buffer.resize(n > 0 ? std::size_t(n) : 0);
    return buffer;
}

font_handle make_font(const char* face, unsigned char_set)
{
    font_request r;
    r.face = face;
    r.height = -20;
    r.char_set = char_set;
    return system_glyph_service().create_font(r);
}

TEST(GlyphServiceSymbol, SymbolFontsAreAskedAtF000PlusTheCode)
{
    const std::string source = test_support::font_file("DejaVu Sans");
    ASSERT_FALSE(source.empty());
    std::ifstream in(source, std::ios::binary);
    const bytes dejavu{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(dejavu.size(), 1000u);

    const std::uint16_t glyph = 40;  // any glyph other than the one of 'A'
    test_support::temp_folder folder;
    const std::string file = folder.write(
        "symbol_probe.ttf",
        replace_tables(dejavu, {{"cmap", symbol_cmap(0xF041, glyph)}, {"name", name_table("Dialora Symbol Probe")}}));
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())));

    const font_handle plain = make_font("DejaVu Sans", 1);
    const font_handle symbol = make_font("Dialora Symbol Probe", 2);
    ASSERT_NE(plain, 0u);
    ASSERT_NE(symbol, 0u);

    const auto expected = outline(plain, glyph, glyph_format_native | glyph_flag_index);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected, outline(plain, 'A', glyph_format_native)) << "the probe glyph must not be 'A' itself";
    // 'A' asked with the symbol character set is the glyph the font keeps at 0xF041.
    EXPECT_EQ(outline(symbol, 'A', glyph_format_native), expected);
    // Asked as a symbol font's own code it is the same glyph.
    EXPECT_EQ(outline(symbol, 0xF041, glyph_format_native), expected);

    system_glyph_service().delete_font(symbol);
    system_glyph_service().delete_font(plain);
}

} // namespace
} // namespace platform
