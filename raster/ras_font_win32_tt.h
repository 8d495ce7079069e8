// The TrueType glyph engine: makes fonts through the platform's glyph service, keeps the last few
// by their signature, and turns one character at a time into drawable data (an integer outline,
// or binary or anti-aliased scanlines), with its bounds, advance and kerning. The glyph cache reads
// glyphs only through it; the drawing surface's TrueType font owns one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/glyph_service.h"
#include "raster/ras_basics.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_path_storage_integer.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_scanline_bin.h"
#include "raster/ras_scanline_storage_aa.h"
#include "raster/ras_scanline_storage_bin.h"
#include "raster/ras_scanline_u.h"
#include "raster/ras_trans_affine.h"

namespace ras {

enum glyph_rendering : std::uint8_t {
    glyph_ren_native_mono = 0,   // the service's 1-bit bitmap as binary scanlines
    glyph_ren_native_gray8 = 1,  // the service's 65-level bitmap as anti-aliased scanlines
    glyph_ren_outline = 2,       // the outline as an integer path
    glyph_ren_ras_mono = 3,      // the outline rasterized here into binary scanlines
    glyph_ren_ras_gray8 = 4,     // the outline rasterized here into anti-aliased scanlines
};

enum glyph_data_type : std::int32_t {
    glyph_data_invalid = 0,
    glyph_data_mono = 1,
    glyph_data_gray8 = 2,
    glyph_data_outline = 3,
};

// One kerning pair as the engine keeps it: full code points, amount in pixels.
using kerning_pair = platform::kerning_pair;

// By first code, then by second code.
constexpr bool kerning_pair_less(const kerning_pair& a, const kerning_pair& b)
{
    return a.first != b.first ? a.first < b.first : a.second < b.second;
}

// Settings (height, weight, ...) are stored by the setters and take effect at the next
// create_font, which selects a font made before with the same signature or makes a new one.
// Without a glyph service, or before the first font, nothing is prepared and the signature is
// empty. A font that cannot be made leaves the previous font, signature and stamp as they were.
//
// Codes are full code points (above U+FFFF included), for glyphs and for kerning pairs.
class font_engine_win32_tt_base {
public:
    static constexpr unsigned buffer_size = 32736;
    static constexpr unsigned kerning_table_size = 16368;

    // service may be null: then no font is ever made. At most max_fonts fonts are kept.
    font_engine_win32_tt_base(bool flag32, platform::glyph_service* service, unsigned max_fonts = 32);
    ~font_engine_win32_tt_base();
    font_engine_win32_tt_base(const font_engine_win32_tt_base&) = delete;
    font_engine_win32_tt_base& operator=(const font_engine_win32_tt_base&) = delete;

    // Setters: each stores one value (heights and widths truncated toward zero).
    void height(double h) { m_height = itrunc(h); }
    void width(double w) { m_width = itrunc(w); }
    void weight(int w) { m_weight = w; }
    void italic(bool it) { m_italic = it; }
    void char_set(unsigned c) { m_char_set = c; }
    void pitch_and_family(unsigned p) { m_pitch_and_family = p; }
    void flip_y(bool f) { m_flip_y = f; }
    void hinting(bool h) { m_hinting = h; }
    bool get_hinting() const { return m_hinting; }
    // Dots per inch: heights and widths are then in points. 0 (the default): in pixels.
    void resolution(unsigned dpi) { m_resolution = dpi; }
    // Applied to outlines, advances and kerning in the outline and rasterized modes.
    void transform(const trans_affine& mtx) { m_affine = mtx; }
    const trans_affine& get_transform() const { return m_affine; }
    // Shapes the coverage of the gray modes (and enters their signature).
    template <class GammaF>
    void gamma(const GammaF& f)
    {
        m_rasterizer.gamma(f);
    }

    bool create_font(const char* typeface, glyph_rendering rendering);
    bool create_font_ex(const char* typeface, glyph_rendering rendering, double height, double width,
                        int weight, bool italic, unsigned char_set, unsigned pitch_and_family);

    const char* font_signature() const { return m_signature ? m_signature : ""; }
    int change_stamp() const { return m_change_stamp; }
    glyph_rendering rendering() const { return m_glyph_rendering; }

    // Loads one glyph (a character code, or a glyph index of the font) as the current glyph.
    bool prepare_glyph(unsigned code, bool code_is_index = false);
    unsigned glyph_index() const { return m_glyph_index; }
    unsigned data_size() const { return m_data_size; }
    glyph_data_type data_type() const { return m_data_type; }
    const rect_i& bounds() const { return m_bounds; }
    double advance_x() const { return m_advance_x; }
    double advance_y() const { return m_advance_y; }
    // Writes the current glyph's data_size() bytes; nothing for a null buffer or no data.
    void write_glyph_to(std::uint8_t* buffer) const;

    // Adds the kerning of the pair (first, second) to x, y; false (x, y unchanged) when the
    // font has no such pair.
    bool add_kerning(unsigned first, unsigned second, double* x, double* y);

    bool flag32() const { return m_flag32; }

    // Ascent, descent and leading of the current font, for line layout.
    bool text_metrics(platform::text_metrics& m) const;

    unsigned num_fonts() const { return m_num_fonts; }

private:
    struct font_entry {
        platform::font_handle font;
        char* signature;
    };

    bool grow_name_buffers(std::size_t name_length);
    // The signature of the current settings for typeface and rendering into out (signature_len
    // bytes); empty when with_font is false.
    void build_signature(char* out, const char* typeface, glyph_rendering rendering, bool with_font) const;
    int find_font(const char* signature) const;
    bool load_kerning_pairs();

    template <class Path>
    bool prepare_outline(Path& path, std::int64_t total);
    template <class Scanline, class Storage>
    bool prepare_rasterized(Scanline& sl, Storage& storage, std::int64_t total);
    template <class Scanline, class Storage>
    bool decompose_bitmap(const platform::glyph_metrics& gm, bool gray, std::int64_t total,
                          Scanline& sl, Storage& storage);
    template <class Storage>
    void take_storage_bounds(const Storage& storage);

    bool m_flag32;
    platform::glyph_service* m_service;
    bool m_ready = false;  // every buffer of the constructor was allocated
    font_entry* m_fonts = nullptr;
    unsigned m_num_fonts = 0;
    unsigned m_max_fonts;
    platform::font_handle m_cur_font = 0;
    int m_change_stamp = 0;
    char* m_typeface = nullptr;
    std::size_t m_typeface_len = 240;
    std::size_t m_name_capacity = 239;
    char* m_signature = nullptr;
    char* m_new_signature = nullptr;  // built here before create_font commits to it
    std::size_t m_signature_len = 496;
    std::int32_t m_height = 0;
    std::int32_t m_width = 0;
    int m_weight = 400;
    bool m_italic = false;
    unsigned m_char_set = 1;
    unsigned m_pitch_and_family = 0;
    bool m_hinting = true;
    bool m_flip_y = false;
    unsigned m_resolution = 0;
    glyph_rendering m_glyph_rendering = glyph_ren_native_gray8;
    unsigned m_glyph_index = 0;
    unsigned m_data_size = 0;
    glyph_data_type m_data_type = glyph_data_invalid;
    rect_i m_bounds{1, 1, 0, 0};
    double m_advance_x = 0.0;
    double m_advance_y = 0.0;
    std::uint8_t* m_gbuf = nullptr;
    kerning_pair* m_kerning_pairs = nullptr;
    unsigned m_num_kerning_pairs = 0;
    unsigned m_max_kerning_pairs = 0;
    trans_affine m_affine;
    path_storage_integer16 m_path16;
    path_storage_integer32 m_path32;
    conv_curve<path_storage_integer16> m_curves16{m_path16};
    conv_curve<path_storage_integer32> m_curves32{m_path32};
    scanline_u8 m_scanline_aa;
    scanline_bin m_scanline_bin;
    scanline_storage_aa m_scanlines_aa;
    scanline_storage_bin m_scanlines_bin;
    rasterizer_scanline_aa m_rasterizer;
};

// The engine the drawing surface uses: outlines kept with 32-bit coordinates.
class font_engine_win32_tt_int32 : public font_engine_win32_tt_base {
public:
    explicit font_engine_win32_tt_int32(platform::glyph_service* service, unsigned max_fonts = 32)
        : font_engine_win32_tt_base(true, service, max_fonts)
    {
    }
};

// Reads a packed outline (the service's native layout) of total bytes into path: 16.16 points,
// y negated when flip_y, then mtx, stored in 1/64 pixel. Stops at the first record that does not
// fit the buffer.
template <class Path>
void decompose_glyph_outline(const std::uint8_t* buffer, std::size_t total, bool flip_y,
                             const trans_affine& mtx, Path& path);

} // namespace ras
