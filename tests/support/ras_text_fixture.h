// Text drawn the way the drawing surface will draw it: one cached glyph per character, kerning,
// the glyph placed at the pen and rendered as a path or as stored scanlines. Shared by the glyph
// tests and the text benchmark.
#pragma once

#include <cstdint>
#include <string_view>

#include "raster/ras_conv_curve.h"
#include "raster/ras_font_cache_manager.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_p.h"

namespace ras_test {

// The next code point of UTF-8 text (a broken sequence gives its first byte).
inline std::uint32_t next_code_point(std::string_view& s)
{
    const auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(s[i])); };
    std::uint32_t c = b(0);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > s.size()) n = 1;
    if (n > 1) {
        c &= 0xFFu >> (n + 1);
        for (std::size_t i = 1; i < n; ++i) c = c << 6 | (b(i) & 0x3F);
    }
    s.remove_prefix(n);
    return c;
}

// Draws text from (x, y) (the baseline, y down: the engine flips y) into ren, an anti-aliased
// scanline renderer with its colour set; '\n' starts a new line line_height below. Answers the
// number of glyphs drawn.
template <class Engine, class Renderer>
unsigned draw_text(ras::font_cache_manager<Engine>& manager, ras::rasterizer_scanline_aa& ras,
                   ras::scanline_p8& sl, Renderer& ren, std::string_view text, double x, double y,
                   double line_height = 0)
{
    ras::conv_curve<ras::glyph_path_adaptor> curves(manager.path_adaptor());
    const double x0 = x;
    unsigned drawn = 0;
    while (!text.empty()) {
        const std::uint32_t code = next_code_point(text);
        if (code == '\n') {
            x = x0;
            y += line_height;
            manager.reset_last_glyph();
            continue;
        }
        const ras::glyph_cache* g = manager.glyph(code);
        if (!g) continue;
        manager.add_kerning(&x, &y);
        manager.init_embedded_adaptors(g, x, y);
        switch (g->data_type) {
        case ras::glyph_data_outline:
            ras.reset();
            ras.add_path(curves);
            ras::render_scanlines(ras, sl, ren);
            break;
        case ras::glyph_data_gray8:
            ras::render_scanlines(manager.gray8_adaptor(), manager.gray8_scanline(), ren);
            break;
        default: break;
        }
        x += g->advance_x;
        y += g->advance_y;
        ++drawn;
    }
    return drawn;
}

inline constexpr const char* latin_paragraph =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do\n"
    "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut\n"
    "enim ad minim veniam, quis nostrud exercitation ullamco laboris\n"
    "nisi ut aliquip ex ea commodo consequat. AVAWAY Tokyo, Wärme & café.";

} // namespace ras_test
