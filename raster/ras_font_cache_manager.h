// The glyph cache: every glyph the glyph engine prepared, kept per font signature so that each
// character of a font is asked from the font service once, and placed at the pen for drawing as a
// path or as scanlines. The drawing surface's TrueType font owns one manager over its engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_font_win32_tt.h"
#include "raster/ras_path_storage_integer.h"
#include "raster/ras_scanline_storage_aa.h"
#include "raster/ras_scanline_storage_bin.h"

namespace ras {

// One cached glyph. data points into the font's blocks: the engine's serialized glyph (an integer
// path, or serialized scanlines).
struct glyph_cache {
    unsigned glyph_index;
    const std::uint8_t* data;
    unsigned data_size;
    glyph_data_type data_type;
    rect_i bounds;
    double advance_x;
    double advance_y;
};

// The glyphs of one font. Codes are full 32-bit code points: the Basic Multilingual Plane has a
// page table of its own (a lookup is two indexings); every other plane used gets one, found
// through a short list. Pages, records, data and planes all live in the font's block allocator
// and go with the font.
class font_cache {
public:
    static constexpr unsigned block_size = 16384 - 16;

    // ok() is false when the signature could not be copied.
    explicit font_cache(const char* signature) : m_allocator(block_size, 256 - 8)
    {
        std::memset(m_plane0, 0, sizeof(m_plane0));
        const std::size_t len = std::strlen(signature);
        m_signature = reinterpret_cast<char*>(m_allocator.allocate(unsigned(len + 1), 1));
        if (m_signature) std::memcpy(m_signature, signature, len + 1);
    }
    font_cache(const font_cache&) = delete;
    font_cache& operator=(const font_cache&) = delete;

    bool ok() const { return m_signature != nullptr; }
    bool font_is(const char* signature) const
    {
        return m_signature && std::strcmp(signature, m_signature) == 0;
    }

    const glyph_cache* find_glyph(unsigned code) const
    {
        glyph_cache* const* const* pages = plane(code >> 16);
        if (!pages) return nullptr;
        glyph_cache* const* page = pages[(code >> 8) & 0xFF];
        return page ? page[code & 0xFF] : nullptr;
    }

    // A new record (and room for data_size bytes of data), or null when the code is cached
    // already or memory ran out.
    glyph_cache* cache_glyph(unsigned code, unsigned glyph_index, unsigned data_size,
                             glyph_data_type data_type, const rect_i& bounds, double advance_x,
                             double advance_y)
    {
        glyph_cache*** pages = plane(code >> 16);
        if (!pages && !(pages = add_plane(code >> 16))) return nullptr;
        glyph_cache**& page = pages[(code >> 8) & 0xFF];
        if (!page) {
            page = reinterpret_cast<glyph_cache**>(
                m_allocator.allocate(sizeof(glyph_cache*) * 256, alignof(glyph_cache*)));
            if (!page) return nullptr;
            std::memset(page, 0, sizeof(glyph_cache*) * 256);
        }
        if (page[code & 0xFF]) return nullptr;
        auto* glyph = reinterpret_cast<glyph_cache*>(
            m_allocator.allocate(sizeof(glyph_cache), alignof(glyph_cache)));
        if (!glyph) return nullptr;
        std::uint8_t* data = nullptr;
        if (data_size) {
            data = m_allocator.allocate(data_size, 1);
            if (!data) return nullptr;
        }
        *glyph = {glyph_index, data, data_size, data_type, bounds, advance_x, advance_y};
        page[code & 0xFF] = glyph;
        return glyph;
    }

    // Where the engine writes a record's data.
    static std::uint8_t* data_of(glyph_cache* g) { return const_cast<std::uint8_t*>(g->data); }

private:
    struct plane_table {
        unsigned id;
        plane_table* next;
        glyph_cache** pages[256];
    };

    glyph_cache*** plane(unsigned id)
    {
        if (id == 0) return m_plane0;
        for (plane_table* p = m_planes; p; p = p->next)
            if (p->id == id) return p->pages;
        return nullptr;
    }
    glyph_cache* const* const* plane(unsigned id) const
    {
        return const_cast<font_cache*>(this)->plane(id);
    }
    glyph_cache*** add_plane(unsigned id)
    {
        auto* p = reinterpret_cast<plane_table*>(
            m_allocator.allocate(sizeof(plane_table), alignof(plane_table)));
        if (!p) return nullptr;
        std::memset(p, 0, sizeof(plane_table));
        p->id = id;
        p->next = m_planes;
        m_planes = p;
        return p->pages;
    }

    block_allocator m_allocator;
    glyph_cache** m_plane0[256];
    plane_table* m_planes = nullptr;
    char* m_signature = nullptr;
};

// At most max_fonts font caches, the oldest made going first (by age of creation, not of use).
class font_cache_pool {
public:
    explicit font_cache_pool(unsigned max_fonts = 32) : m_max_fonts(max_fonts ? max_fonts : 1)
    {
        if (!ras_alloc_array(m_fonts, m_max_fonts)) m_max_fonts = 0;
    }
    ~font_cache_pool()
    {
        for (unsigned i = 0; i < m_num_fonts; ++i) delete m_fonts[i];
        ras_free(m_fonts);
    }
    font_cache_pool(const font_cache_pool&) = delete;
    font_cache_pool& operator=(const font_cache_pool&) = delete;

    // Selects the cache of signature, made empty first with reset_cache, or a new one. False
    // (and no font selected) when memory ran out.
    bool font(const char* signature, bool reset_cache = false)
    {
        const int idx = find_font(signature);
        if (idx >= 0) {
            if (reset_cache) {
                delete m_fonts[idx];
                m_fonts[idx] = make(signature);
                if (!m_fonts[idx]) {
                    remove(unsigned(idx));
                    m_cur_font = nullptr;
                    return false;
                }
            }
            m_cur_font = m_fonts[idx];
            return true;
        }
        m_cur_font = nullptr;
        if (m_max_fonts == 0) return false;
        font_cache* fc = make(signature);
        if (!fc) return false;
        if (m_num_fonts >= m_max_fonts) {
            delete m_fonts[0];
            remove(0);
        }
        m_fonts[m_num_fonts++] = fc;
        m_cur_font = fc;
        return true;
    }

    int find_font(const char* signature) const
    {
        for (unsigned i = 0; i < m_num_fonts; ++i)
            if (m_fonts[i]->font_is(signature)) return int(i);
        return -1;
    }

    const font_cache* cur_font() const { return m_cur_font; }
    unsigned num_fonts() const { return m_num_fonts; }

    const glyph_cache* find_glyph(unsigned code) const
    {
        return m_cur_font ? m_cur_font->find_glyph(code) : nullptr;
    }
    glyph_cache* cache_glyph(unsigned code, unsigned glyph_index, unsigned data_size,
                             glyph_data_type data_type, const rect_i& bounds, double advance_x,
                             double advance_y)
    {
        if (!m_cur_font) return nullptr;
        return m_cur_font->cache_glyph(code, glyph_index, data_size, data_type, bounds, advance_x,
                                       advance_y);
    }

private:
    static font_cache* make(const char* signature)
    {
        font_cache* fc = new (std::nothrow) font_cache(signature);
        if (fc && !fc->ok()) {
            delete fc;
            fc = nullptr;
        }
        return fc;
    }
    void remove(unsigned idx)
    {
        std::memmove(m_fonts + idx, m_fonts + idx + 1, sizeof(font_cache*) * (m_num_fonts - idx - 1));
        --m_num_fonts;
    }

    font_cache** m_fonts = nullptr;
    unsigned m_max_fonts;
    unsigned m_num_fonts = 0;
    font_cache* m_cur_font = nullptr;
};

// The path adaptor of the cache: reads outlines with the coordinate width of the engine.
class glyph_path_adaptor {
public:
    explicit glyph_path_adaptor(bool flag32) : m_flag32(flag32) {}

    void init(const std::uint8_t* data, std::size_t size, double dx, double dy, double scale = 1.0)
    {
        if (m_flag32) m_path32.init(data, size, dx, dy, scale);
        else m_path16.init(data, size, dx, dy, scale);
    }
    void rewind(unsigned path_id)
    {
        if (m_flag32) m_path32.rewind(path_id);
        else m_path16.rewind(path_id);
    }
    unsigned vertex(double* x, double* y)
    {
        return m_flag32 ? m_path32.vertex(x, y) : m_path16.vertex(x, y);
    }

private:
    bool m_flag32;
    serialized_integer_path_adaptor32 m_path32;
    serialized_integer_path_adaptor16 m_path16;
};

// The single access point of a font: follows the engine's current font through its change stamp,
// fills the cache on a miss and places glyphs for drawing. FontEngine is the glyph engine (or
// anything with its glyph operations).
template <class FontEngine>
class font_cache_manager {
public:
    explicit font_cache_manager(FontEngine& engine, unsigned max_fonts = 32)
        : m_fonts(max_fonts), m_engine(engine), m_path_adaptor(engine.flag32())
    {
    }
    font_cache_manager(const font_cache_manager&) = delete;
    font_cache_manager& operator=(const font_cache_manager&) = delete;

    // The glyph of code in the engine's current font, prepared and cached on first use; null when
    // the engine cannot prepare it. Valid until its font leaves the pool.
    const glyph_cache* glyph(unsigned code)
    {
        synchronize();
        if (const glyph_cache* gl = m_fonts.find_glyph(code)) {
            m_prev_glyph = m_last_glyph;
            m_last_glyph = gl;
            return gl;
        }
        if (!m_engine.prepare_glyph(code, false)) return nullptr;
        m_prev_glyph = m_last_glyph;
        glyph_cache* gl = m_fonts.cache_glyph(code, m_engine.glyph_index(), m_engine.data_size(),
                                              m_engine.data_type(), m_engine.bounds(),
                                              m_engine.advance_x(), m_engine.advance_y());
        m_last_glyph = gl;
        if (gl) m_engine.write_glyph_to(font_cache::data_of(gl));
        return gl;
    }

    // Places a glyph's data at (x, y) in the matching adaptor.
    void init_embedded_adaptors(const glyph_cache* gl, double x, double y, double scale = 1.0)
    {
        if (!gl) return;
        switch (gl->data_type) {
        case glyph_data_mono: m_mono_adaptor.init(gl->data, gl->data_size, x, y); break;
        case glyph_data_gray8: m_gray8_adaptor.init(gl->data, gl->data_size, x, y); break;
        case glyph_data_outline: m_path_adaptor.init(gl->data, gl->data_size, x, y, scale); break;
        default: break;
        }
    }

    glyph_path_adaptor& path_adaptor() { return m_path_adaptor; }
    serialized_scanlines_adaptor_aa& gray8_adaptor() { return m_gray8_adaptor; }
    embedded_scanline_aa& gray8_scanline() { return m_gray8_scanline; }
    serialized_scanlines_adaptor_bin& mono_adaptor() { return m_mono_adaptor; }
    embedded_scanline_bin& mono_scanline() { return m_mono_scanline; }

    // Kerning between the last two glyphs asked for, added to x, y; false unless both are there.
    bool add_kerning(double* x, double* y)
    {
        if (!m_prev_glyph || !m_last_glyph) return false;
        return m_engine.add_kerning(m_prev_glyph->glyph_index, m_last_glyph->glyph_index, x, y);
    }

    // After a font change no kerning reaches back across it.
    void reset_last_glyph()
    {
        m_prev_glyph = m_last_glyph = nullptr;
    }

    const font_cache_pool& pool() const { return m_fonts; }

private:
    void synchronize()
    {
        const int stamp = m_engine.change_stamp();
        if (stamp == m_change_stamp) return;
        // When no cache could be had, the stamp stays old so the next call tries again.
        if (m_fonts.font(m_engine.font_signature(), false)) m_change_stamp = stamp;
        reset_last_glyph();
    }

    font_cache_pool m_fonts;
    FontEngine& m_engine;
    int m_change_stamp = -1;
    const glyph_cache* m_prev_glyph = nullptr;
    const glyph_cache* m_last_glyph = nullptr;
    glyph_path_adaptor m_path_adaptor;
    serialized_scanlines_adaptor_aa m_gray8_adaptor{1};
    embedded_scanline_aa m_gray8_scanline;
    serialized_scanlines_adaptor_bin m_mono_adaptor;
    embedded_scanline_bin m_mono_scanline;
};

} // namespace ras
