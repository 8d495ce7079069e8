// Text from the warm glyph cache: 10,000 glyphs of a Latin paragraph in DejaVu Sans at 16 px, drawn
// as outlines (the drawing surface's road) and as stored gray scanlines, next to cairo_show_glyphs
// with the same font file (cairo-ft) at the same size and the same glyph positions. After the
// Google Benchmark table, one line per scene: "cairo-ratio text_outline|text_gray8 <ours/cairo>
// mad <difference>". DIALORA_BENCH_PICTURES=<folder> also writes the paragraph at 12, 16 and 48 px
// from both sides (text_<size>px_ours / _cairo) to look at.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cairo_peer.h"
#include "platform/glyph_service.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_font_cache_manager.h"
#include "raster/ras_font_win32_tt.h"
#include "tests/support/ras_text_fixture.h"

#if DIALORA_HAVE_CAIRO
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/support/font_file.h"
#endif

namespace {

constexpr int kSize = 1024;
constexpr int kGlyphs = 10000;
constexpr const char* kFace = "DejaVu Sans";
const char* const kSceneNames[2] = {"text_outline", "text_gray8"};

using bench_support::picture;
using manager_type = ras::font_cache_manager<ras::font_engine_win32_tt_base>;

// One glyph of the layout: its character and pen position (baseline, y down).
struct placed {
    std::uint32_t code;
    double x, y;
};

// Lines of the paragraph repeated until count glyphs are placed (spaces included), with the
// engine's advances and kerning; lines that run off the bottom start again at the top, half a
// line lower.
std::vector<placed> layout(double px, int width, int height, int count)
{
    ras::font_engine_win32_tt_int32 engine(&platform::system_glyph_service());
    engine.flip_y(true);
    engine.create_font_ex(kFace, ras::glyph_ren_outline, px, 0, 400, false, 1, 0);
    manager_type manager(engine);
    const double line = std::round(px * 1.2);
    std::vector<placed> out;
    double x = px / 2, y = std::round(px * 1.25), top = y;
    while (int(out.size()) < count) {
        std::string_view text = ras_test::latin_paragraph;
        while (!text.empty() && int(out.size()) < count) {
            const std::uint32_t code = ras_test::next_code_point(text);
            const ras::glyph_cache* g = code == '\n' ? nullptr : manager.glyph(code);
            if (!g || x + g->advance_x > width - px / 2) {
                x = px / 2;
                y += line;
                if (y > height - px / 2) y = top = top + std::round(line / 2);
                manager.reset_last_glyph();
                if (!g) continue;
                manager.glyph(code);
            }
            manager.add_kerning(&x, &y);
            out.push_back({code, x, y});
            x += g->advance_x;
        }
    }
    return out;
}

const std::vector<placed>& scene_layout()
{
    static const std::vector<placed> glyphs = layout(16, kSize, kSize, kGlyphs);
    return glyphs;
}

// Our side: the engine and cache warmed by the first draw, then every glyph looked up, placed at
// its pen position and rendered.
class OurText {
public:
    explicit OurText(picture& pic, double px = 16)
        : m_target(pic), m_engine(&platform::system_glyph_service()), m_manager(m_engine),
          m_curves(m_manager.path_adaptor()), m_px(px)
    {
        m_engine.flip_y(true);
        m_target.color(0, 0, 0, 255);
    }

    void draw(int which, const std::vector<placed>& glyphs)
    {
        if (which != m_mode) {
            m_mode = which;
            m_engine.create_font_ex(kFace, which == 0 ? ras::glyph_ren_outline : ras::glyph_ren_native_gray8,
                                    m_px, 0, 400, false, 1, 0);
        }
        for (const placed& p : glyphs) {
            const ras::glyph_cache* g = m_manager.glyph(p.code);
            if (!g || !g->data_size) continue;
            m_manager.init_embedded_adaptors(g, p.x, p.y);
            if (g->data_type == ras::glyph_data_outline) {
                m_target.ras.reset();
                m_target.ras.add_path(m_curves);
                m_target.render();
            } else {
                m_target.render(m_manager.gray8_adaptor(), m_manager.gray8_scanline());
            }
        }
    }
    void draw(int which) { draw(which, scene_layout()); }

private:
    bench_support::our_target m_target;
    ras::font_engine_win32_tt_int32 m_engine;
    manager_type m_manager;
    ras::conv_curve<ras::glyph_path_adaptor> m_curves;
    double m_px;
    int m_mode = -1;
};

#if DIALORA_HAVE_CAIRO
using test_support::font_file;

class CairoText {
public:
    explicit CairoText(picture& pic, double px = 16) : m_target(pic), m_px(px)
    {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, font_file(kFace).c_str(), 0, &m_face);
        m_font = cairo_ft_font_face_create_for_ft_face(m_face, 0);
        cairo_t* cr = m_target.cr();
        cairo_set_font_face(cr, m_font);
        cairo_set_font_size(cr, px);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    ~CairoText()
    {
        cairo_set_font_face(m_target.cr(), nullptr);
        cairo_font_face_destroy(m_font);
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }

    void draw(int, const std::vector<placed>& glyphs)
    {
        if (m_glyphs.size() != glyphs.size()) {
            m_glyphs.clear();
            for (const placed& p : glyphs)
                m_glyphs.push_back({FT_Get_Char_Index(m_face, p.code), p.x, p.y});
        }
        cairo_show_glyphs(m_target.cr(), m_glyphs.data(), int(m_glyphs.size()));
        m_target.flush();
    }
    void draw(int which) { draw(which, scene_layout()); }

private:
    bench_support::cairo_target m_target;
    double m_px;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    cairo_font_face_t* m_font = nullptr;
    std::vector<cairo_glyph_t> m_glyphs;
};

// The paragraph at a few sizes from both sides, to look at.
void save_paragraphs()
{
    for (int px : {12, 16, 48}) {
        const int w = px * 38;
        int count = 0;
        for (std::string_view t = ras_test::latin_paragraph; !t.empty();)
            count += ras_test::next_code_point(t) != '\n';
        const auto glyphs = layout(px, w, px * 6, count);
        picture a(w, px * 6), b(w, px * 6);
        {
            OurText ours(a, px);
            CairoText cairo(b, px);
            ours.draw(0, glyphs);
            cairo.draw(0, glyphs);
        }
        bench_support::save_if_asked(a, "text_" + std::to_string(px) + "px_ours");
        bench_support::save_if_asked(b, "text_" + std::to_string(px) + "px_cairo");
    }
}
#endif

constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(which); };

} // namespace

int main(int argc, char** argv)
{
#if DIALORA_HAVE_CAIRO
    return bench_support::run_cairo_comparison<OurText, CairoText>(argc, argv, kSize, kSceneNames, 2, "", kDraw,
                                                                   save_paragraphs);
#else
    return bench_support::run_cairo_comparison<OurText, OurText>(argc, argv, kSize, kSceneNames, 2, "", kDraw,
                                                                 [] {});
#endif
}
