// The TrueType glyph engine over the platform's glyph service.
#include "raster/ras_font_win32_tt.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "raster/ras_array.h"
#include "raster/ras_bitset_iterator.h"
#include "raster/ras_format.h"
#include "raster/ras_renderer_scanline.h"

namespace ras {

namespace {

// Assembles the value from single bytes, least significant first, so a record may start at any
// address. The casts keep the shift by 24 out of signed arithmetic.
std::uint32_t read_u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t read_u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// A 16.16 point as its raw fixed values.
struct fixed_point {
    std::int32_t x;
    std::int32_t y;
};
fixed_point read_point(const std::uint8_t* p)
{
    // The unsigned words are reinterpreted as signed: 0xFFFF8000 becomes -32768, which is -0.5 in
    // 16.16.
    return {std::int32_t(read_u32(p)), std::int32_t(read_u32(p + 4))};
}

// Scales to 1/64 units and adds a half before truncating, so 1.25 gives 80.5 and is stored as 80.
std::int32_t double_to_int26p6(double v) { return itrunc(v * 64.0 + 0.5); }

// MulDiv: a × b / c rounded half away from zero.
std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // The product is taken in 64 bits, and the rounding works on its magnitude so both signs round
    // alike: 9 × 100 / 72 is 12.5 and gives 13, and -9 gives -13. c must be positive.
    const std::int64_t n = std::int64_t(a) * b;
    const std::int64_t q = ((n < 0 ? -n : n) + c / 2) / c;
    return saturate_int32(n < 0 ? -q : q);
}

} // namespace

// Walks the contour records of a native outline. Each record starts with its byte length and, at
// offset 8, its start point; after the header come runs of points, each led by a 16-bit type and a
// 16-bit count. Every point goes through convert before it reaches path. Data that stop short end
// the walk quietly, and what was added up to then stays in path.
template <class Path>
void decompose_glyph_outline(const std::uint8_t* buffer, std::size_t total, bool flip_y,
                             const trans_affine& mtx, Path& path)
{
    using coord = typename Path::coord_type;
    auto convert = [&](fixed_point p, coord* x, coord* y) {
        double dx = double(p.x) / 65536.0;
        double dy = double(p.y) / 65536.0;
        // The flip comes before the matrix, so mtx acts on coordinates that already have the
        // caller's y direction.
        if (flip_y) dy = -dy;
        mtx.transform(&dx, &dy);
        *x = coord(double_to_int26p6(dx));
        *y = coord(double_to_int26p6(dy));
    };

    const std::uint8_t* cur = buffer;
    const std::uint8_t* const end = buffer + total;
    while (end - cur >= std::ptrdiff_t(platform::outline_header_size)) {
        const std::uint32_t record = read_u32(cur);
        // A header that does not even cover itself would never move the walk on.
        if (record < platform::outline_header_size) return;
        // A record that claims more bytes than are left is cut at the end of the buffer. The
        // comparison is made before the pointer is formed, so cur + record never points past the
        // data.
        const std::uint8_t* const poly_end =
            record > std::uint64_t(end - cur) ? end : cur + record;
        coord x, y;
        convert(read_point(cur + 8), &x, &y);
        path.move_to(x, y);
        const std::uint8_t* p = cur + platform::outline_header_size;
        // A run needs its 4-byte header; fewer bytes left over at the end of a record are ignored.
        while (poly_end - p >= 4) {
            const std::uint16_t type = read_u16(p);
            const std::uint16_t count = read_u16(p + 2);
            p += 4;
            // A count that runs past the data ends the whole outline here.
            if (std::size_t(poly_end - p) < std::size_t(count) * 8) return;
            if (type == platform::outline_line) {
                for (unsigned i = 0; i < count; ++i) {
                    convert(read_point(p + 8 * i), &x, &y);
                    path.line_to(x, y);
                }
            } else if (type == platform::outline_qspline && count >= 2) {
                // All points but the last are controls. With count 3 and points P0, P1, P2, the
                // first curve has control P0 and ends halfway between P0 and P1, and the second
                // has control P1 and ends at P2. The start of each curve is wherever the path
                // already stands.
                for (unsigned u = 0; u + 1 < count; ++u) {
                    const fixed_point b = read_point(p + 8 * u);
                    fixed_point c = read_point(p + 8 * (u + 1));
                    if (u + 2 < count) {
                        // The implied on-curve point between two controls, on the raw fixed values.
                        c.x = std::int32_t((std::int64_t(b.x) + c.x) / 2);
                        c.y = std::int32_t((std::int64_t(b.y) + c.y) / 2);
                    }
                    coord bx, by, cx, cy;
                    convert(b, &bx, &by);
                    convert(c, &cx, &cy);
                    path.curve3(bx, by, cx, cy);
                }
            }
            // Skips the run's points whatever its type, so a run that drew nothing (another type,
            // or a spline with fewer than two points) does not upset the reading of the next one.
            p += std::size_t(count) * 8;
        }
        if (poly_end == end) return;
        cur = poly_end;
    }
}

// The template's body is in this source file, so the two coordinate widths are instantiated here
// for callers elsewhere to link against.
template void decompose_glyph_outline(const std::uint8_t*, std::size_t, bool, const trans_affine&,
                                      path_storage_integer16&);
template void decompose_glyph_outline(const std::uint8_t*, std::size_t, bool, const trans_affine&,
                                      path_storage_integer32&);

// ---------------------------------------------------------------------------------------------

font_engine_win32_tt_base::font_engine_win32_tt_base(bool flag32, platform::glyph_service* service,
                                                     unsigned max_fonts)
    : m_flag32(flag32), m_service(service), m_max_fonts(max_fonts ? max_fonts : 1)
{
    // These curve objects are what prepare_rasterized hands to the rasterizer; the outline mode
    // serializes the path itself and does not use this scale.
    m_curves16.approximation_scale(4.0);
    m_curves32.approximation_scale(4.0);
    // The chain stops at the first failed allocation and leaves m_ready false. create_font then
    // refuses every request, so no font is ever selected and the other operations return false.
    m_ready = ras_alloc_array(m_fonts, m_max_fonts) && ras_alloc_array(m_typeface, m_typeface_len) &&
              ras_alloc_array(m_signature, m_signature_len) &&
              ras_alloc_array(m_new_signature, m_signature_len) && ras_alloc_array(m_gbuf, buffer_size);
    // Both texts must be terminated before the first font, because grow_name_buffers measures and
    // copies them.
    if (m_typeface) m_typeface[0] = 0;
    if (m_signature) m_signature[0] = 0;
}

font_engine_win32_tt_base::~font_engine_win32_tt_base()
{
    // Each list entry owns its signature text and its font handle. The service itself is only
    // borrowed and is not deleted.
    for (unsigned i = 0; i < m_num_fonts; ++i) {
        ras_free(m_fonts[i].signature);
        if (m_service) m_service->delete_font(m_fonts[i].font);
    }
    ras_free(m_fonts);
    ras_free(m_kerning_pairs);
    ras_free(m_gbuf);
    ras_free(m_new_signature);
    ras_free(m_signature);
    ras_free(m_typeface);
}

// The settings must be stored before create_font, which builds the signature and the font request
// from them. If create_font refuses, nothing here puts the earlier settings back.
bool font_engine_win32_tt_base::create_font_ex(const char* typeface, glyph_rendering rendering,
                                               double h, double w, int wt, bool it, unsigned cs,
                                               unsigned pf)
{
    height(h);
    width(w);
    weight(wt);
    italic(it);
    char_set(cs);
    pitch_and_family(pf);
    return create_font(typeface, rendering);
}

// Longer names get buffers of their own size (plus room for the numbers of the signature). The
// old buffers stay until the new ones are there, and the signature moves over.
bool font_engine_win32_tt_base::grow_name_buffers(std::size_t len)
{
    if (len <= m_name_capacity) return true;
    char* typeface = nullptr;
    char* signature = nullptr;
    char* scratch = nullptr;
    if (!ras_alloc_array(typeface, len + 32) || !ras_alloc_array(signature, len + 288) ||
        !ras_alloc_array(scratch, len + 288)) {
        ras_free(typeface);
        ras_free(signature);
        ras_free(scratch);
        return false;
    }
    std::memcpy(typeface, m_typeface, std::strlen(m_typeface) + 1);
    std::memcpy(signature, m_signature, std::strlen(m_signature) + 1);
    ras_free(m_typeface);
    ras_free(m_signature);
    // The scratch signature is replaced without copying its contents, since create_font fills it
    // only after this call.
    ras_free(m_new_signature);
    m_typeface = typeface;
    m_signature = signature;
    m_new_signature = scratch;
    m_typeface_len = len + 32;
    m_signature_len = len + 288;
    // The capacity counts characters without the terminator: a name of 100 gets a buffer of 132
    // bytes and a capacity of 131.
    m_name_capacity = len + 31;
    return true;
}

// Writes the key under which find_font here and the font_cache_pool recognise a font. A setting
// that changes glyph data has to be part of it, or glyphs made under the old setting would be
// served for the new one. out must hold m_signature_len bytes, already grown to fit typeface.
void font_engine_win32_tt_base::build_signature(char* out, const char* typeface,
                                                glyph_rendering rendering, bool with_font) const
{
    out[0] = 0;
    if (!with_font) return;
    // Gamma takes part only in the modes that use it; elsewhere the hash stays 0, so a gamma
    // change does not make another font. Hashing all 256 results compares gammas by their effect,
    // however they were set.
    std::uint32_t gamma_hash = 0;
    if (rendering == glyph_ren_native_gray8 || rendering == glyph_ren_ras_mono ||
        rendering == glyph_ren_ras_gray8) {
        std::uint8_t table[256];
        for (unsigned i = 0; i < 256; ++i) table[i] = std::uint8_t(m_rasterizer.apply_gamma(i));
        gamma_hash = std::uint32_t(crc32(0L, table, 256));
    }
    // The face name is copied whole (format_value cuts texts at 255 characters): two long names
    // that differ only at their ends are two fonts. The buffer has room for it and the numbers.
    char* const end = out + m_signature_len;
    const std::size_t len = std::strlen(typeface);
    std::memcpy(out, typeface, len);
    // The copy above brought no terminator; this call adds both the separator and the terminator.
    char* p = format_value(out + len, end - out - len, ",", 0);
    p = format_value(p, end - p, "%u,", m_char_set);
    p = format_value(p, end - p, "%d,", rendering);
    p = format_value(p, end - p, "%d:", m_resolution);
    p = format_value(p, end - p, "%dx", m_height);
    p = format_value(p, end - p, "%d,", m_width);
    p = format_value(p, end - p, "%d,", m_weight);
    p = format_value(p, end - p, "%d,", m_italic);
    p = format_value(p, end - p, "%d,", m_hinting);
    p = format_value(p, end - p, "%d,", m_flip_y);
    p = format_value(p, end - p, "%d,", m_pitch_and_family);
    p = format_value(p, end - p, "%08X", gamma_hash);
    // The matrix shapes only glyphs made from outlines, so the native bitmap modes leave it out.
    // Elements are written as 16.16 values: 1.0 becomes 65536, or 00010000 in hex. A change
    // smaller than 1/65536 can therefore leave the signature the same.
    if (rendering == glyph_ren_outline || rendering == glyph_ren_ras_mono ||
        rendering == glyph_ren_ras_gray8) {
        double m[6];
        m_affine.store_to(m);
        for (int i = 0; i < 6; ++i)
            p = format_value(p, end - p, i == 0 ? ",%08X" : "%08X", double(itrunc(m[i] * 65536.0)));
    }
}

// Returns a position in m_fonts, or -1. The position holds only until create_font drops the oldest
// entry, which shifts the others down.
int font_engine_win32_tt_base::find_font(const char* signature) const
{
    for (unsigned i = 0; i < m_num_fonts; ++i)
        if (std::strcmp(signature, m_fonts[i].signature) == 0) return int(i);
    return -1;
}

// The settings' signature names the font: a font made before under it is selected again, else a
// new one is made (the oldest going when the list is full). Nothing is changed until the font is
// there, so a refused font leaves the previous one selected, with its signature and stamp.
bool font_engine_win32_tt_base::create_font(const char* typeface, glyph_rendering rendering)
{
    if (!m_service || !m_ready) return false;
    if (!typeface) typeface = "";
    const std::size_t len = std::strlen(typeface);
    // Must come before build_signature, which copies the whole name without checking the space.
    if (!grow_name_buffers(len)) return false;

    build_signature(m_new_signature, typeface, rendering, true);
    const int found = find_font(m_new_signature);
    platform::font_handle font = 0;
    if (found >= 0) {
        font = m_fonts[found].font;
    } else {
        std::int32_t h = m_height;
        std::int32_t w = m_width;
        // With a resolution set, sizes are in points, 72 to the inch: height 12 at 96 gives 1152 /
        // 72 = 16. With resolution 0 they are passed on unscaled.
        if (m_resolution) {
            h = mul_div(m_height, std::int32_t(m_resolution), 72);
            w = mul_div(m_width, std::int32_t(m_resolution), 72);
        }
        platform::font_request request;
        request.face = typeface;
        // The height is sent negative whichever sign it was set with. In Win32 font creation a
        // negative height asks for the character height, a positive one for the cell height.
        request.height = h < 0 ? h : -h;
        request.width = w;
        request.weight = m_weight;
        request.italic = m_italic;
        request.char_set = m_char_set;
        request.pitch_and_family = m_pitch_and_family;
        font = m_service->create_font(request);
        if (!font) return false;
        char* entry = nullptr;
        const std::size_t sig_len = std::strlen(m_new_signature);
        // Until the entry is in the list nothing else owns the new handle, so it has to be
        // released here on failure.
        if (!ras_alloc_array(entry, sig_len + 1)) {
            m_service->delete_font(font);
            return false;
        }
        std::memcpy(entry, m_new_signature, sig_len + 1);
        // Entries are appended and never reordered when found again, so the first one is the
        // oldest made. It may be the selected font; that is fine because m_cur_font is replaced
        // below before this call returns.
        if (m_num_fonts >= m_max_fonts) {
            ras_free(m_fonts[0].signature);
            m_service->delete_font(m_fonts[0].font);
            std::memmove(m_fonts, m_fonts + 1, sizeof(font_entry) * (m_max_fonts - 1));
            m_num_fonts = m_max_fonts - 1;
        }
        m_fonts[m_num_fonts++] = {font, entry};
    }

    // The stamp moves at every signature update that finds a font selected: once for a font
    // found again, twice for a new font when one was selected before.
    if (m_cur_font) ++m_change_stamp;
    // For the very first font this is the only step taken. A font found again had a selection
    // before it, so every successful call moves the stamp, which is what
    // font_cache_manager::synchronize watches for.
    if (found < 0) ++m_change_stamp;
    std::memcpy(m_typeface, typeface, len + 1);
    m_glyph_rendering = rendering;
    std::memcpy(m_signature, m_new_signature, std::strlen(m_new_signature) + 1);
    m_cur_font = font;
    // The loaded pairs belong to the previous font; a count of zero makes add_kerning load them
    // anew.
    m_num_kerning_pairs = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------

template <class Storage>
void font_engine_win32_tt_base::take_storage_bounds(const Storage& storage)
{
    // Runs after the glyph is rendered into storage. The size recorded here is what the cache
    // allocates before write_glyph_to serializes the same storage into it.
    m_bounds = rect_i(storage.min_x(), storage.min_y(), storage.max_x(), storage.max_y());
    m_data_size = unsigned(storage.byte_size());
}

// Rows of the service's bitmap (4-byte aligned, top row first) into scanlines; rows the data do
// not hold are not read.
template <class Scanline, class Storage>
bool font_engine_win32_tt_base::decompose_bitmap(const platform::glyph_metrics& gm, bool gray,
                                                 std::int64_t total, Scanline& sl, Storage& storage)
{
    // Row sizes are rounded up to 4 bytes: a gray row 5 pixels wide takes 8 bytes, and a one-bit
    // row 33 pixels wide also takes 8. The 64-bit arithmetic keeps large widths from wrapping.
    const std::uint32_t w = gm.black_box_x;
    const std::uint64_t pitch = gray ? (std::uint64_t(w) + 3) / 4 * 4 : (std::uint64_t(w) + 31) / 32 * 4;
    std::uint64_t h = gm.black_box_y;
    // Height is cut to the whole rows that total covers. A width of 0 gives pitch 0 and no rows,
    // which is how a glyph without shape passes through.
    if (pitch == 0 || h * pitch > std::uint64_t(total)) h = pitch ? std::uint64_t(total) / pitch : 0;
    const int x = gm.origin_x;
    int y = m_flip_y ? -gm.origin_y : gm.origin_y;
    // Prepared even when there are no rows, because take_storage_bounds reads the storage
    // afterwards in that case too.
    storage.prepare(w + 2);
    if (h == 0) return true;
    if (!sl.reset(x, saturate_int32(std::int64_t(x) + w))) return false;
    const std::uint8_t* row = m_gbuf;
    std::int64_t step = std::int64_t(pitch);
    // Flipped glyphs are read from the bottom row up, so scanlines come in falling y either way.
    // With origin_y 10 and 12 rows, the unflipped rows get y 9 down to -2; flipped, y starts at
    // -10 + 12 = 2 and the rows get 1 down to -10.
    if (m_flip_y) {
        row += (h - 1) * pitch;
        y += int(h);
        step = -step;
    }
    for (std::uint64_t i = 0; i < h; ++i, row += step) {
        sl.reset_spans();
        if (gray) {
            for (std::uint32_t j = 0; j < w; ++j) {
                // Gray levels run from 0 to 64 and are stretched to 0 to 255: 32 gives 128, while
                // 64 would give 256 and is held at 255. Gamma is applied after that.
                const unsigned v = row[j];
                if (v) sl.add_cell(x + int(j), m_rasterizer.apply_gamma(v >= 64 ? 255 : v * 4));
            }
        } else {
            bitset_iterator bits(row);
            for (std::uint32_t j = 0; j < w; ++j, bits.next())
                if (bits.bit()) sl.add_cell(x + int(j), 255);
        }
        // Blank rows are left out of the storage.
        if (sl.num_spans()) {
            sl.finalize(int(std::int64_t(y) - std::int64_t(i) - 1));
            storage.render(sl);
        }
    }
    return true;
}

// Expects prepare_glyph to have filled m_gbuf and set the raw advance, and puts the advance and
// the outline through the same matrix. False means the path ran out of memory and is incomplete.
template <class Path>
bool font_engine_win32_tt_base::prepare_outline(Path& path, std::int64_t total)
{
    m_affine.transform(&m_advance_x, &m_advance_y);
    // The advance is a vector: the translation must not move it.
    m_advance_x -= m_affine.tx;
    m_advance_y -= m_affine.ty;
    // The path object is reused from glyph to glyph, so the previous outline has to go first.
    path.remove_all();
    decompose_glyph_outline(m_gbuf, std::size_t(total), m_flip_y, m_affine, path);
    return !path.out_of_memory();
}

template <class Scanline, class Storage>
bool font_engine_win32_tt_base::prepare_rasterized(Scanline& sl, Storage& storage, std::int64_t total)
{
    m_rasterizer.reset();
    // An incomplete path is still rendered, but the false result makes prepare_glyph return before
    // it takes any bounds or data type from it.
    bool ok;
    if (m_flag32) {
        ok = prepare_outline(m_path32, total);
        m_rasterizer.add_path(m_curves32);
    } else {
        ok = prepare_outline(m_path16, total);
        m_rasterizer.add_path(m_curves16);
    }
    storage.prepare();
    render_scanlines(m_rasterizer, sl, storage);
    return ok;
}

// Fetches one glyph from the service and turns it into the form the rendering mode calls for. The
// result stays in the members and in the reused storages, so the metrics must be read and
// write_glyph_to called before the next glyph is prepared.
bool font_engine_win32_tt_base::prepare_glyph(unsigned code, bool code_is_index)
{
    if (!m_service || !m_cur_font || !m_gbuf) return false;
    unsigned format = platform::glyph_format_bitmap;
    switch (m_glyph_rendering) {
    case glyph_ren_native_gray8: format = platform::glyph_format_gray8; break;
    case glyph_ren_outline:
    case glyph_ren_ras_mono:
    case glyph_ren_ras_gray8: format = platform::glyph_format_native; break;
    default: break;
    }
    unsigned flags = 0;
    if (!m_hinting) flags |= platform::glyph_flag_unhinted;
    if (code_is_index) flags |= platform::glyph_flag_index;

    platform::glyph_metrics gm;
    std::int64_t total = m_service->glyph_outline(m_cur_font, code, format | flags, gm, buffer_size, m_gbuf);
    if (total < 0) {
        // Metrics only: the glyph keeps its advance and has no shape.
        if (m_service->glyph_outline(m_cur_font, code, platform::glyph_format_metrics | flags, gm, 0,
                                     nullptr) < 0)
            return false;
        // The empty box and zero total make the bitmap and outline branches below produce an empty
        // shape, so the glyph can still be cached for its advance.
        gm.black_box_x = gm.black_box_y = 0;
        total = 0;
    }
    // The service's count may exceed what m_gbuf holds; the readers below trust total as the
    // number of bytes they may read.
    if (total > std::int64_t(buffer_size)) total = buffer_size;

    // This is the code as passed in, not a looked-up index. font_cache_manager passes character
    // codes, so those are what later reach add_kerning as first and second.
    m_glyph_index = code;
    m_advance_x = gm.cell_inc_x;
    m_advance_y = -double(gm.cell_inc_y);
    // Cleared before any work that can fail: with a size of 0, write_glyph_to writes nothing after
    // a failed preparation.
    m_data_type = glyph_data_invalid;
    m_data_size = 0;

    switch (m_glyph_rendering) {
    case glyph_ren_native_mono:
        if (!decompose_bitmap(gm, false, total, m_scanline_bin, m_scanlines_bin)) return false;
        take_storage_bounds(m_scanlines_bin);
        m_data_type = glyph_data_mono;
        return true;
    case glyph_ren_native_gray8:
        if (!decompose_bitmap(gm, true, total, m_scanline_aa, m_scanlines_aa)) return false;
        take_storage_bounds(m_scanlines_aa);
        m_data_type = glyph_data_gray8;
        return true;
    case glyph_ren_outline: {
        rect_d r;
        if (m_flag32) {
            if (!prepare_outline(m_path32, total)) return false;
            m_data_size = unsigned(m_path32.byte_size());
            r = m_path32.bounding_rect();
        } else {
            if (!prepare_outline(m_path16, total)) return false;
            m_data_size = unsigned(m_path16.byte_size());
            r = m_path16.bounding_rect();
        }
        // The box is widened outwards to whole units, so an outline from 1.2 to 3.4 is recorded as
        // 1 to 4.
        m_bounds = rect_i(itrunc(std::floor(r.x1)), itrunc(std::floor(r.y1)), itrunc(std::ceil(r.x2)),
                          itrunc(std::ceil(r.y2)));
        m_data_type = glyph_data_outline;
        return true;
    }
    case glyph_ren_ras_mono:
        if (!prepare_rasterized(m_scanline_bin, m_scanlines_bin, total)) return false;
        take_storage_bounds(m_scanlines_bin);
        m_data_type = glyph_data_mono;
        return true;
    case glyph_ren_ras_gray8:
        if (!prepare_rasterized(m_scanline_aa, m_scanlines_aa, total)) return false;
        take_storage_bounds(m_scanlines_aa);
        m_data_type = glyph_data_gray8;
        return true;
    }
    return false;
}

// Copies out the glyph last prepared. buffer must have room for m_data_size bytes; it may be null
// for a glyph without data, as font_cache allocates nothing for size 0.
void font_engine_win32_tt_base::write_glyph_to(std::uint8_t* buffer) const
{
    if (!buffer || m_data_size == 0) return;
    switch (m_data_type) {
    case glyph_data_mono: m_scanlines_bin.serialize(buffer); break;
    case glyph_data_gray8: m_scanlines_aa.serialize(buffer); break;
    case glyph_data_outline:
        if (m_flag32) m_path32.serialize(buffer);
        else m_path16.serialize(buffer);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------

bool font_engine_win32_tt_base::load_kerning_pairs()
{
    // The array is allocated on first use and kept for later fonts. The caller has already checked
    // the service and the selected font.
    if (!m_kerning_pairs) {
        if (!ras_alloc_array(m_kerning_pairs, kerning_table_size)) return false;
        m_max_kerning_pairs = kerning_table_size;
    }
    const std::uint32_t n = m_service->kerning_pairs(m_cur_font, m_max_kerning_pairs, m_kerning_pairs);
    m_num_kerning_pairs = n < m_max_kerning_pairs ? n : m_max_kerning_pairs;
    // The binary search in add_kerning needs ordered pairs. The array is sorted only if some
    // neighbours are out of order; equal neighbours count as such.
    for (unsigned i = 1; i < m_num_kerning_pairs; ++i) {
        if (!kerning_pair_less(m_kerning_pairs[i - 1], m_kerning_pairs[i])) {
            pod_array_adaptor<kerning_pair> pairs(m_kerning_pairs, m_num_kerning_pairs);
            quick_sort(pairs, kerning_pair_less);
            break;
        }
    }
    return m_num_kerning_pairs > 0;
}

// Looks the pair up by binary search and adds its amount to *x and *y, which stay untouched when
// the result is false.
bool font_engine_win32_tt_base::add_kerning(unsigned first, unsigned second, double* x, double* y)
{
    if (!m_service || !m_cur_font) return false;
    // Zero stands for not loaded yet, so a font without any pairs asks the service again on each
    // call.
    if (m_num_kerning_pairs == 0 && !load_kerning_pairs()) return false;
    unsigned low = 0;
    unsigned high = m_num_kerning_pairs;  // one past the range still searched
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        const kerning_pair& p = m_kerning_pairs[mid];
        if (p.first == first && p.second == second) {
            double dx = p.amount;
            double dy = 0.0;
            // Kerning is a distance, so only the linear part of the matrix applies, and only in
            // the modes whose outlines went through that matrix.
            if (m_glyph_rendering == glyph_ren_outline || m_glyph_rendering == glyph_ren_ras_mono ||
                m_glyph_rendering == glyph_ren_ras_gray8)
                m_affine.transform_2x2(&dx, &dy);
            *x += dx;
            *y += dy;
            return true;
        }
        // An exact match was handled above, so this only chooses the half to search next; the
        // amount of 0 just fills the field.
        if (kerning_pair_less(p, {first, second, 0})) low = mid + 1;
        else high = mid;
    }
    return false;
}

bool font_engine_win32_tt_base::text_metrics(platform::text_metrics& m) const
{
    // Cleared first, so the caller gets zeroed metrics when there is no font.
    m = platform::text_metrics{};
    if (!m_service || !m_cur_font) return false;
    return m_service->get_text_metrics(m_cur_font, m);
}

} // namespace ras
