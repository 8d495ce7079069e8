// The glyph service over FreeType (outlines, bitmaps, the 'kern' table, metrics) and fontconfig
// (face names to font files). The only place that sees either library.
#include "platform/glyph_service.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

// FreeType's own slant for synthetic obliques (about 12 degrees), as 16.16.
constexpr FT_Fixed oblique_shear = 0x0366A;
// A cubic piece is replaced by one quadratic once that is within 1/64 pixel (in 16.16 units).
constexpr double cubic_tolerance = 65536.0 / 64.0;

struct font {
    FT_Face face = nullptr;
    bool embolden = false;
    bool oblique = false;
    bool symbol = false;
    FT_Pos embolden_strength = 0;  // 26.6
    bool kerning_loaded = false;
    std::vector<kerning_pair> kerning;

    ~font()
    {
        if (face) FT_Done_Face(face);
    }
};

// The service answers with failure values and never throws: the rasterizer's glyph engine above
// it runs without exceptions, and the framework's guards lie above this layer. A block that our own
// containers (the matched file name, packed outlines, bitmaps, kerning tables) cannot get becomes
// the call's failure answer here, the one place in the service that catches.
template <class Result, class Body>
Result answer_or(Result failure, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

std::uint16_t be16(const FT_Byte* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const FT_Byte* p) { return std::uint32_t(be16(p)) << 16 | be16(p + 2); }

// Whole pixels from 26.6, half away from zero.
std::int32_t round26(FT_Pos v) { return std::int32_t(v >= 0 ? (v + 32) >> 6 : -((-v + 32) >> 6)); }
std::int32_t floor26(FT_Pos v) { return std::int32_t(v >> 6); }  // arithmetic shift: floor
std::int32_t ceil26(FT_Pos v) { return std::int32_t((v + 63) >> 6); }

// ---------------------------------------------------------------------------------------------
// The packed outline.

class outline_writer {
public:
    explicit outline_writer(std::vector<std::uint8_t>& out) : m_out(out) {}

    void begin_contour(FT_Vector start)
    {
        close_record();
        m_header = m_out.size();
        put32(0);
        put32(outline_polygon_type);
        put_point(start);
        m_current = start;
    }
    void end_contour()
    {
        close_record();
        const std::uint32_t bytes = std::uint32_t(m_out.size() - m_header);
        std::memcpy(&m_out[m_header], &bytes, 4);  // little-endian machine
    }

    void line_to(FT_Vector p)
    {
        open_record(outline_line);
        put_point(p);
        m_current = p;
    }
    // A control point of a spline whose next on-curve point is implied (the midpoint), or its last
    // control point followed by the end point.
    void conic_control(FT_Vector c)
    {
        open_record(outline_qspline);
        put_point(c);
    }
    void conic_end(FT_Vector p)
    {
        put_point(p);
        m_current = p;
        close_record();
    }

    // Cubic pieces become quadratic splines of two points each.
    void cubic_to(FT_Vector c1, FT_Vector c2, FT_Vector p)
    {
        cubic(double(m_current.x), double(m_current.y), double(c1.x), double(c1.y), double(c2.x),
              double(c2.y), double(p.x), double(p.y), 0);
        m_current = p;
    }

private:
    void cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
               double y3, int depth)
    {
        // Distance of the cubic from its best single quadratic: √3/36 |p3 − 3c2 + 3c1 − p0|.
        // Coordinates here are 26.6; the tolerance is in 16.16.
        const double ex = (x3 - 3 * x2 + 3 * x1 - x0) * 1024.0;
        const double ey = (y3 - 3 * y2 + 3 * y1 - y0) * 1024.0;
        const double err = std::sqrt(ex * ex + ey * ey) * std::sqrt(3.0) / 36.0;
        if (err <= cubic_tolerance || depth >= 16) {
            const double cx = (3 * (x1 + x2) - x0 - x3) / 4;
            const double cy = (3 * (y1 + y2) - y0 - y3) / 4;
            open_record(outline_qspline);
            put_fixed(cx * 1024.0, cy * 1024.0);
            put_fixed(x3 * 1024.0, y3 * 1024.0);
            close_record();
            return;
        }
        const double x01 = (x0 + x1) / 2, y01 = (y0 + y1) / 2;
        const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        const double xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
        const double xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
        const double xm = (xa + xb) / 2, ym = (ya + yb) / 2;
        cubic(x0, y0, x01, y01, xa, ya, xm, ym, depth + 1);
        cubic(xm, ym, xb, yb, x23, y23, x3, y3, depth + 1);
    }

    void open_record(std::uint16_t type)
    {
        if (m_record && m_record_type == type) return;
        close_record();
        m_record = m_out.size();
        m_record_type = type;
        put16(type);
        put16(0);
    }
    void close_record()
    {
        if (!m_record) return;
        const std::uint16_t count = std::uint16_t((m_out.size() - m_record - 4) / 8);
        std::memcpy(&m_out[m_record + 2], &count, 2);
        m_record = 0;
    }

    void put16(std::uint16_t v) { m_out.insert(m_out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
    void put32(std::uint32_t v)
    {
        put16(std::uint16_t(v));
        put16(std::uint16_t(v >> 16));
    }
    static std::uint32_t to_fixed(double v)
    {
        v = std::nearbyint(v);
        v = std::clamp(v, -2147483648.0, 2147483647.0);
        return std::uint32_t(std::int32_t(v));
    }
    void put_fixed(double x, double y)
    {
        put32(to_fixed(x));
        put32(to_fixed(y));
    }
    // 26.6 to 16.16.
    void put_point(FT_Vector p) { put_fixed(double(p.x) * 1024.0, double(p.y) * 1024.0); }

    std::vector<std::uint8_t>& m_out;
    std::size_t m_header = 0;
    std::size_t m_record = 0;  // 0: none open (a record never starts at offset 0)
    std::uint16_t m_record_type = 0;
    FT_Vector m_current{};
};

FT_Vector midpoint(FT_Vector a, FT_Vector b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

} // namespace

// Walks each contour from an on-curve point (or the midpoint of two controls) back to it. The
// final straight line back to the start is left out: contours close by themselves.
std::vector<std::uint8_t> pack_outline(const outline_shape& o)
{
    std::vector<std::uint8_t> out;
    outline_writer w(out);
    const std::size_t n_points = std::min({o.x.size(), o.y.size(), o.tags.size()});
    auto at = [&](std::size_t i) { return FT_Vector{FT_Pos(o.x[i]), FT_Pos(o.y[i])}; };
    auto tag = [&](std::size_t i) { return o.tags[i]; };
    std::size_t first = 0;
    for (const std::int32_t end : o.contour_ends) {
        if (end < 0 || std::size_t(end) < first || std::size_t(end) >= n_points) break;
        const std::size_t last = std::size_t(end);
        FT_Vector start = at(first);
        std::size_t from = first;  // first point to walk after the start
        std::size_t to = last + 1;  // one past the last point to walk before coming back
        if (tag(first) == outline_shape::on) {
            from = first + 1;
        } else if (tag(last) == outline_shape::on) {
            start = at(last);
            to = last;
        } else {
            start = midpoint(at(first), at(last));
        }
        w.begin_contour(start);
        // The points to walk, then the start again as an on-curve point.
        const std::size_t n = to > from ? to - from : 0;
        auto point = [&](std::size_t k) { return k < n ? at(from + k) : start; };
        auto kind = [&](std::size_t k) { return k < n ? tag(from + k) : outline_shape::on; };
        for (std::size_t k = 0; k <= n;) {
            const std::uint8_t t = kind(k);
            if (t == outline_shape::conic) {
                // Controls in a row imply on-curve midpoints; the spline ends at the next on point.
                while (kind(k) == outline_shape::conic) {
                    w.conic_control(point(k));
                    ++k;
                }
                w.conic_end(point(k));
                ++k;
            } else if (t == outline_shape::cubic) {
                const bool two = kind(k + 1) == outline_shape::cubic;
                const FT_Vector c1 = point(k);
                const FT_Vector c2 = two ? point(k + 1) : c1;
                const std::size_t end_k = two ? k + 2 : k + 1;
                w.cubic_to(c1, c2, point(end_k));
                k = end_k + 1;
            } else {
                if (k < n) w.line_to(point(k));
                ++k;
            }
        }
        w.end_contour();
        first = last + 1;
    }
    return out;
}

namespace {

outline_shape shape_of(const FT_Outline& o)
{
    outline_shape s;
    s.x.resize(std::size_t(o.n_points));
    s.y.resize(std::size_t(o.n_points));
    s.tags.resize(std::size_t(o.n_points));
    for (int i = 0; i < o.n_points; ++i) {
        s.x[std::size_t(i)] = std::int32_t(o.points[i].x);
        s.y[std::size_t(i)] = std::int32_t(o.points[i].y);
        const char t = FT_CURVE_TAG(o.tags[i]);
        s.tags[std::size_t(i)] = t == FT_CURVE_TAG_ON      ? outline_shape::on
                                 : t == FT_CURVE_TAG_CUBIC ? outline_shape::cubic
                                                           : outline_shape::conic;
    }
    s.contour_ends.assign(o.contours, o.contours + o.n_contours);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Kerning from the 'kern' table: glyph pairs of its horizontal format-0 subtables, turned into
// character pairs through the character map, scaled to whole pixels.

struct glyph_char {
    FT_UInt glyph;
    std::uint32_t code;
    bool operator<(const glyph_char& o) const { return glyph < o.glyph || (glyph == o.glyph && code < o.code); }
};

void load_kerning(font& f)
{
    f.kerning_loaded = true;
    f.kerning.clear();
    FT_Face face = f.face;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) || length < 4) return;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length)) return;

    std::vector<glyph_char> chars;
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
        // A symbol font's codes sit at 0xF000 + c; callers ask with c.
        chars.push_back({gi, std::uint32_t(f.symbol && c >= 0xF000 && c <= 0xF0FF ? c - 0xF000 : c)});
    std::sort(chars.begin(), chars.end());
    auto codes_of = [&](FT_UInt glyph) {
        return std::equal_range(chars.begin(), chars.end(), glyph_char{glyph, 0},
                                [](const glyph_char& a, const glyph_char& b) { return a.glyph < b.glyph; });
    };

    const FT_Byte* p = table.data();
    const FT_Byte* end = p + length;
    // Version 0 (Microsoft): u16 version, u16 count, subtables {u16 version, u16 length,
    // u16 coverage (format in the high byte)}. Version 1 (Apple): u32 version, u32 count,
    // subtables {u32 length, u16 coverage (format in the low byte), u16 tuple index}.
    const bool apple = be16(p) == 1;
    if (apple && length < 8) return;
    std::uint32_t count = apple ? be32(p + 4) : be16(p + 2);
    p += apple ? 8 : 4;
    for (; count > 0 && end - p >= (apple ? 8 : 6); --count) {
        const std::uint32_t sub_length = apple ? be32(p) : be16(p + 2);
        const std::uint16_t coverage = be16(p + 4);
        const unsigned format = apple ? (coverage & 0xFF) : (coverage >> 8);
        const bool horizontal = apple ? !(coverage & 0x8000) : (coverage & 1);
        const bool usable = apple ? !(coverage & 0x6000) : !(coverage & 0x6);
        const FT_Byte* body = p + (apple ? 8 : 6);
        if (format == 0 && horizontal && usable && end - body >= 8) {
            const std::uint32_t pairs = be16(body);
            const FT_Byte* q = body + 8;
            // The 16-bit length of a large subtable overflows; the pair count is trusted within
            // the table instead.
            const std::uint32_t fit = std::uint32_t((end - q) / 6);
            for (std::uint32_t i = 0; i < std::min(pairs, fit); ++i, q += 6) {
                const FT_UInt left = be16(q);
                const FT_UInt right = be16(q + 2);
                const FT_Pos value = std::int16_t(be16(q + 4));
                const std::int32_t amount = round26(FT_MulFix(value, face->size->metrics.x_scale));
                const auto ls = codes_of(left);
                const auto rs = codes_of(right);
                for (auto l = ls.first; l != ls.second; ++l)
                    for (auto r = rs.first; r != rs.second; ++r)
                        f.kerning.push_back({l->code, r->code, amount});
            }
            if (!apple) {
                p = q;  // past this subtable's pairs, whatever its length field says
                continue;
            }
        }
        if (sub_length < std::uint32_t(apple ? 8 : 6) || sub_length > std::uint32_t(end - p)) break;
        p += sub_length;
    }
    std::sort(f.kerning.begin(), f.kerning.end(), [](const kerning_pair& a, const kerning_pair& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    // Several subtables may name one pair: the first stays.
    f.kerning.erase(std::unique(f.kerning.begin(), f.kerning.end(),
                                [](const kerning_pair& a, const kerning_pair& b) {
                                    return a.first == b.first && a.second == b.second;
                                }),
                    f.kerning.end());
}

// ---------------------------------------------------------------------------------------------

class freetype_glyph_service final : public glyph_service {
public:
    freetype_glyph_service()
    {
        if (FT_Init_FreeType(&m_library)) m_library = nullptr;
        m_fontconfig = FcInit() == FcTrue;
    }
    ~freetype_glyph_service() override
    {
        for (font* f : m_fonts) delete f;
        if (m_library) FT_Done_FreeType(m_library);
        // No FcFini: fontconfig is shared with every other user in the process (pango under GTK), and
        // tearing its caches down while they still hold them aborts the process at exit.
    }

    font_handle create_font(const font_request& request) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_library) return 0;
        return answer_or(font_handle(0), [&]() -> font_handle {
          std::string file;
          int index = 0;
          bool bold_face = false;
          bool italic_face = false;
          if (!match(request, file, index, bold_face, italic_face)) return 0;
          auto f = std::make_unique<font>();
          if (FT_New_Face(m_library, file.c_str(), index, &f->face)) {
            f->face = nullptr;
            return 0;
          }
          FT_Face face = f->face;
          f->symbol = request.char_set == 2 && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
          if (!f->symbol) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
          if (!set_size(face, request)) return 0;
          f->embolden = request.weight >= 600 && !bold_face;
          f->oblique = request.italic && !italic_face;
          // FreeType's own strength for synthetic bold: a 24th of the em.
          f->embolden_strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
          m_fonts.insert(f.get());
          return reinterpret_cast<font_handle>(f.release());
        });
    }

    void delete_font(font_handle h) override
    {
        std::lock_guard lock(m_mutex);
        font* f = find(h);
        if (!f) return;
        m_fonts.erase(f);
        delete f;
    }

    std::int64_t glyph_outline(font_handle h, std::uint32_t code, unsigned format,
                               glyph_metrics& metrics, std::uint32_t buffer_size,
                               void* buffer) override
    {
        std::lock_guard lock(m_mutex);
        metrics = glyph_metrics{};
        font* f = find(h);
        if (!f) return glyph_error;
        const unsigned kind = format & 0x0F;
        if (kind != glyph_format_metrics && kind != glyph_format_bitmap &&
            kind != glyph_format_native && kind != glyph_format_gray8)
            return glyph_error;
        return answer_or(glyph_error, [&]() -> std::int64_t {
          FT_Face face = f->face;
          FT_UInt index = (format & glyph_flag_index) ? code : char_index(*f, code);
          FT_Int32 flags = FT_LOAD_NO_BITMAP;
          if (format & glyph_flag_unhinted) flags |= FT_LOAD_NO_HINTING;
          if (FT_Load_Glyph(face, index, flags)) return glyph_error;
          FT_GlyphSlot slot = face->glyph;
          if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return glyph_error;
          FT_Outline& outline = slot->outline;
          FT_Pos advance = slot->advance.x;
          if (f->oblique) {
            const FT_Matrix shear{0x10000, oblique_shear, 0, 0x10000};
            FT_Outline_Transform(&outline, &shear);
          }
          if (f->embolden && outline.n_points > 0) {
            FT_Outline_EmboldenXY(&outline, f->embolden_strength, f->embolden_strength);
            FT_Outline_Translate(&outline, -f->embolden_strength / 2, -f->embolden_strength / 2);
          }
          if (f->embolden) advance += f->embolden_strength;

          metrics.cell_inc_x = round26(advance);
          metrics.cell_inc_y = 0;
          FT_BBox box{};
          const bool has_shape = outline.n_points > 0;
          if (has_shape) {
            FT_Outline_Get_CBox(&outline, &box);
            box.xMin = FT_Pos(floor26(box.xMin)) * 64;
            box.yMin = FT_Pos(floor26(box.yMin)) * 64;
            box.xMax = FT_Pos(ceil26(box.xMax)) * 64;
            box.yMax = FT_Pos(ceil26(box.yMax)) * 64;
            metrics.black_box_x = std::uint32_t((box.xMax - box.xMin) >> 6);
            metrics.black_box_y = std::uint32_t((box.yMax - box.yMin) >> 6);
            metrics.origin_x = std::int32_t(box.xMin >> 6);
            metrics.origin_y = std::int32_t(box.yMax >> 6);
          }
          if (kind == glyph_format_metrics || !has_shape) return 0;

          if (kind == glyph_format_native) {
            const std::vector<std::uint8_t> packed = pack_outline(shape_of(outline));
            if (!buffer) return std::int64_t(packed.size());
            if (packed.size() > buffer_size) return glyph_error;
            std::memcpy(buffer, packed.data(), packed.size());
            return std::int64_t(packed.size());
          }
          return render_bitmap(outline, box, metrics, kind == glyph_format_gray8, buffer_size, buffer);
        });
    }

    std::uint32_t kerning_pairs(font_handle h, std::uint32_t max_pairs, kerning_pair* pairs) override
    {
        std::lock_guard lock(m_mutex);
        font* f = find(h);
        if (!f) return 0;
        const bool loaded = f->kerning_loaded || answer_or(false, [&] {
                              load_kerning(*f);
                              return true;
                            });
        if (!loaded) {
          // Asked again next time, with whatever memory there is then.
          f->kerning_loaded = false;
          f->kerning.clear();
          return 0;
        }
        const std::uint32_t n = std::uint32_t(f->kerning.size());
        if (!pairs) return n;
        const std::uint32_t copied = std::min(n, max_pairs);
        std::copy_n(f->kerning.begin(), copied, pairs);
        return copied;
    }

    bool get_text_metrics(font_handle h, text_metrics& m) override
    {
        std::lock_guard lock(m_mutex);
        m = text_metrics{};
        font* f = find(h);
        if (!f) return false;
        FT_Face face = f->face;
        const FT_Size_Metrics& sm = face->size->metrics;
        auto scale_y = [&](FT_Long units) { return round26(FT_MulFix(units, sm.y_scale)); };
        auto scale_x = [&](FT_Long units) { return round26(FT_MulFix(units, sm.x_scale)); };
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        long ascent_units = face->ascender;
        long descent_units = -face->descender;
        long line_gap = hhea ? hhea->Line_Gap : face->height - (face->ascender - face->descender);
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent_units = os2->usWinAscent;
            descent_units = os2->usWinDescent;
        }
        // The face's recommended gap, less what the box above already adds to ascent + descent.
        const long hhea_height = hhea ? hhea->Ascender - hhea->Descender : face->ascender - face->descender;
        const long external = std::max(0L, line_gap - ((ascent_units + descent_units) - hhea_height));
        m.ascent = scale_y(ascent_units);
        m.descent = scale_y(descent_units);
        m.height = m.ascent + m.descent;
        m.internal_leading = m.height - round26(FT_MulFix(face->units_per_EM, sm.y_scale));
        m.external_leading = scale_y(external);
        m.ave_char_width = os2 && os2->version != 0xFFFF ? scale_x(os2->xAvgCharWidth) : round26(sm.max_advance / 2);
        m.max_char_width = round26(sm.max_advance);
        return true;
    }

private:
    font* find(font_handle h)
    {
        font* f = reinterpret_cast<font*>(h);
        return m_fonts.count(f) ? f : nullptr;
    }

    static FT_UInt char_index(const font& f, std::uint32_t code)
    {
        if (f.symbol && code < 0x100) {
            if (FT_UInt i = FT_Get_Char_Index(f.face, 0xF000 + code)) return i;
        }
        return FT_Get_Char_Index(f.face, code);
    }

    // Font file of the best match. Family names compare without regard to case; an unknown name
    // gets fontconfig's default face.
    bool match(const font_request& request, std::string& file, int& index, bool& bold, bool& italic)
    {
        if (!m_fontconfig) return false;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return false;
        const char* face = request.face ? request.face : "";
        if (*face) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
        // Windows weights are OpenType weights (400 regular, 700 bold); 0 means regular.
        const int weight = request.weight > 0 ? std::min(request.weight, 1000) : 400;
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return false;
        FcChar8* path = nullptr;
        bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path;
        if (ok) {
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(found, FC_SLANT, 0, &slant);
            bold = weight >= FC_WEIGHT_DEMIBOLD;
            italic = slant != FC_SLANT_ROMAN;
        }
        FcPatternDestroy(found);
        return ok;
    }

    // Negative height: the em in pixels; positive: ascent + descent (the Windows box).
    static bool set_size(FT_Face face, const font_request& r)
    {
        if (!FT_IS_SCALABLE(face)) return face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0;
        double em = 12.0;
        if (r.height < 0) {
            em = -double(r.height);
        } else if (r.height > 0) {
            const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            double box = double(face->ascender - face->descender);
            if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
                box = double(os2->usWinAscent + os2->usWinDescent);
            em = box > 0 ? r.height * double(face->units_per_EM) / box : r.height;
        }
        double em_x = em;
        if (r.width > 0) {
            const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
                em_x = r.width * double(face->units_per_EM) / os2->xAvgCharWidth;
        }
        em = std::clamp(em, 1.0, 16384.0);
        em_x = std::clamp(em_x, 1.0, 16384.0);
        return FT_Set_Char_Size(face, FT_F26Dot6(std::lround(em_x * 64)), FT_F26Dot6(std::lround(em * 64)), 72,
                                72) == 0;
    }

    // The outline filled into the box: rows of 4-byte multiples, top row first; gray levels 0..64.
    std::int64_t render_bitmap(FT_Outline& outline, const FT_BBox& box, const glyph_metrics& m,
                                      bool gray, std::uint32_t buffer_size, void* buffer)
    {
        const std::uint64_t pitch =
            gray ? (std::uint64_t(m.black_box_x) + 3) / 4 * 4 : (std::uint64_t(m.black_box_x) + 31) / 32 * 4;
        const std::uint64_t size = pitch * m.black_box_y;
        if (size > 0x7FFFFFFF) return glyph_error;
        if (!buffer) return std::int64_t(size);
        if (size > buffer_size) return glyph_error;
        auto* bytes = static_cast<unsigned char*>(buffer);
        std::memset(bytes, 0, size);
        FT_Bitmap bm;
        FT_Bitmap_Init(&bm);
        bm.rows = m.black_box_y;
        bm.width = m.black_box_x;
        bm.pitch = int(pitch);
        bm.buffer = bytes;
        bm.num_grays = gray ? 256 : 2;
        bm.pixel_mode = gray ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
        FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
        const FT_Error error = FT_Outline_Get_Bitmap(m_library, &outline, &bm);
        if (error) return glyph_error;
        if (gray)
            for (std::uint64_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((bytes[i] * 64 + 127) / 255);
        return std::int64_t(size);
    }

    FT_Library m_library = nullptr;
    bool m_fontconfig = false;
    std::mutex m_mutex;
    std::unordered_set<font*> m_fonts;
};

} // namespace

glyph_service& system_glyph_service()
{
    static freetype_glyph_service service;
    return service;
}

} // namespace platform
