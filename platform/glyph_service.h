// The font service under the rasterizer's glyph engine: fonts made by face name and size, one glyph
// at a time as a packed outline, a 1-bit or a 65-level bitmap, plus kerning pairs and text metrics.
// The engine holds it through this interface, so tests hand it a fake that returns crafted buffers.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// A font made by create_font; 0 is no font.
using font_handle = std::uintptr_t;

struct font_request {
    const char* face = "";       // family name, UTF-8, matched without regard to case
    int height = 0;              // < 0: em height in pixels; > 0: ascent + descent; 0: 12 px em
    int width = 0;               // average character width in pixels; 0: the face's own proportions
    int weight = 400;            // 100..900 (0: 400); 600 and above is bold, made so if need be
    bool italic = false;
    unsigned char_set = 1;       // 2: symbol (code c is looked up as 0xF000 + c)
    unsigned pitch_and_family = 0;  // a hint only; fontconfig's match decides
};

// What glyph_outline delivers (the format word), with the flags that may be added to it.
inline constexpr unsigned glyph_format_metrics = 0;  // metrics only, no data
inline constexpr unsigned glyph_format_bitmap = 1;   // 1 bit per pixel, most significant bit first
inline constexpr unsigned glyph_format_native = 2;   // packed outline (layout below)
inline constexpr unsigned glyph_format_gray8 = 6;    // 1 byte per pixel, levels 0..64
inline constexpr unsigned glyph_flag_index = 0x80;   // the code is a glyph index, not a character
inline constexpr unsigned glyph_flag_unhinted = 0x100;

// Answered when a glyph cannot be delivered in the asked format or its data do not fit the buffer.
inline constexpr std::int64_t glyph_error = -1;

// Packed outline layout, in the order the bytes come, all little-endian, points as 16.16 fixed
// pixels with y up (a 32-bit signed value: fraction in the low word, integer in the high word):
//   per contour a header {record bytes: u32 (header and its curves), type: u32 = 24, start: point},
//   then curve records {type: u16 (1 line, 2 quadratic spline), count: u16, count points}.
// Each contour is closed implicitly back to its start. In a quadratic spline of n points the
// first n − 1 are control points and the on-curve points between two of them are their midpoints.
inline constexpr std::uint32_t outline_polygon_type = 24;
inline constexpr std::uint16_t outline_line = 1;
inline constexpr std::uint16_t outline_qspline = 2;
inline constexpr unsigned outline_header_size = 16;

// Rows of both bitmaps start at multiples of 4 bytes, the top row first.
struct glyph_metrics {
    std::uint32_t black_box_x = 0;  // bitmap / outline box in whole pixels; 0 × 0 when no data
    std::uint32_t black_box_y = 0;
    std::int32_t origin_x = 0;      // upper-left corner of the box from the pen, y up
    std::int32_t origin_y = 0;
    std::int32_t cell_inc_x = 0;    // pen advance in whole pixels
    std::int32_t cell_inc_y = 0;
};

// first and second are characters (Unicode code points); amount in whole pixels.
struct kerning_pair {
    std::uint32_t first;
    std::uint32_t second;
    std::int32_t amount;
};

// Whole pixels; descent is below the baseline and positive.
struct text_metrics {
    std::int32_t height = 0;  // ascent + descent
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t internal_leading = 0;  // height − em
    std::int32_t external_leading = 0;  // extra line gap the face recommends
    std::int32_t ave_char_width = 0;
    std::int32_t max_char_width = 0;
};

class glyph_service {
public:
    virtual ~glyph_service() = default;

    // A font for the request, or 0 when none could be made. An unknown face name is no failure:
    // the closest face (at worst the default face) is used, bold and italic are synthesised
    // when the face has none.
    virtual font_handle create_font(const font_request& request) = 0;
    virtual void delete_font(font_handle font) = 0;

    // Fills metrics and, when buffer is not null, writes the glyph's data in format (with flags)
    // into it. Answers the byte count of the data (0 for metrics only or an empty glyph), or
    // glyph_error when the font or format is unknown or the data would exceed buffer_size. With a
    // null buffer the byte count is answered without writing.
    virtual std::int64_t glyph_outline(font_handle font, std::uint32_t code, unsigned format,
                                       glyph_metrics& metrics, std::uint32_t buffer_size,
                                       void* buffer) = 0;

    // Copies at most max_pairs kerning pairs of the font into pairs and answers how many; with a
    // null pairs, answers how many there are.
    virtual std::uint32_t kerning_pairs(font_handle font, std::uint32_t max_pairs,
                                        kerning_pair* pairs) = 0;

    virtual bool get_text_metrics(font_handle font, text_metrics& metrics) = 0;
};

// An outline as font files describe it, in 26.6 pixels with y up: points tagged on-curve,
// quadratic control or cubic control, and the index of each contour's last point.
struct outline_shape {
    static constexpr std::uint8_t conic = 0;
    static constexpr std::uint8_t on = 1;
    static constexpr std::uint8_t cubic = 2;
    std::vector<std::int32_t> x;
    std::vector<std::int32_t> y;
    std::vector<std::uint8_t> tags;
    std::vector<std::int32_t> contour_ends;
};

// The packed outline layout of a shape. Cubic pieces (CFF fonts) become quadratic splines within
// 1/64 pixel of them. Contours whose end index is out of order or range end the walk.
std::vector<std::uint8_t> pack_outline(const outline_shape& shape);

// The service over FreeType and fontconfig, shared by the whole process (calls are serialised).
// Never fails to exist; its fonts fail one by one when no font file can be read.
glyph_service& system_glyph_service();

} // namespace platform
