// The pixel-format record: one type for every pixel layout, whose routines are chosen when a format
// is set up on a rendering buffer (pixfmt_gray8, pixfmt_rgb24, pixfmt_rgba32, ...). The drawing
// surface keeps such records per bitmap and switches them at run time; renderers that know the
// layout at compile time use the format classes (pixfmt_rgba32_t, ...) directly instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "raster/ras_color_order.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_rendering_buffer.h"

namespace ras {

// Answer of the row routine: first and last valid column and the address of the pixel at x1.
struct row_data {
    int x1 = 0;
    int x2 = 0;
    uint8_t* ptr = nullptr;
};

// The byte mapping behind gamma_dir_apply (dir) and gamma_inv_apply (inv); values 0..255.
class gamma_mapping {
public:
    virtual ~gamma_mapping() = default;
    virtual unsigned dir(unsigned v) const = 0;
    virtual unsigned inv(unsigned v) const = 0;
};

class pixfmt;

// Per-pixel procedure for for_each_pixel; premultiply, demultiply and the two gamma routines have
// this shape, so converting a whole buffer is for_each_pixel with one of them.
using pixel_proc = void (*)(pixfmt& pixf, uint8_t* p);

// The blender of the compositing format: blends colour (r, g, b, a) with operation op at cover into
// the pixel at p.
using comp_op_blender = void (*)(const pixfmt& pixf, int op, uint8_t* p, unsigned r, unsigned g,
    unsigned b, unsigned a, unsigned cover);

// The routine set of one format. No entry is ever null: routines a format does not have are no-ops.
struct pixfmt_routines {
    void (*copy_pixel)(pixfmt&, int x, int y, const rgba8& c);
    void (*blend_pixel)(pixfmt&, int x, int y, const rgba8& c, uint8_t cover);
    rgba8 (*pixel)(const pixfmt&, int x, int y);
    row_data (*row)(const pixfmt&, int x, int y);
    void (*copy_hline)(pixfmt&, int x, int y, int len, const rgba8& c);
    void (*copy_vline)(pixfmt&, int x, int y, int len, const rgba8& c);
    void (*blend_hline)(pixfmt&, int x, int y, int len, const rgba8& c, uint8_t cover);
    void (*blend_vline)(pixfmt&, int x, int y, int len, const rgba8& c, uint8_t cover);
    void (*blend_solid_hspan)(
        pixfmt&, int x, int y, int len, const rgba8& c, const uint8_t* covers);
    void (*blend_solid_vspan)(
        pixfmt&, int x, int y, int len, const rgba8& c, const uint8_t* covers);
    void (*copy_color_hspan)(pixfmt&, int x, int y, int len, const rgba8* colors);
    void (*copy_color_vspan)(pixfmt&, int x, int y, int len, const rgba8* colors);
    void (*blend_color_hspan)(
        pixfmt&, int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover);
    void (*blend_color_vspan)(
        pixfmt&, int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover);
    void (*copy_from)(
        pixfmt&, const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len);
    void (*blend_from)(pixfmt&, const pixfmt& from, const uint8_t* psrc, int xdst, int ydst,
        int xsrc, int ysrc, int len, uint8_t cover);
    void (*blend_from_color)(pixfmt&, const pixfmt& from, const rgba8& color, int xdst, int ydst,
        int xsrc, int ysrc, int len, uint8_t cover);
    void (*blend_from_lut)(pixfmt&, const pixfmt& from, const rgba8* lut, int xdst, int ydst,
        int xsrc, int ysrc, int len, uint8_t cover);
    void (*for_each_pixel)(pixfmt&, pixel_proc f);
    pixel_proc gamma_dir_apply;
    pixel_proc gamma_inv_apply;
    pixel_proc premultiply;
    pixel_proc demultiply;
};

// The routines of the no-format state: nothing is read or written, pixel answers the zero colour.
extern const pixfmt_routines no_format_routines;

class pixfmt {
public:
    pixfmt() { reset(); }

    // Fields as a fresh record has them: default order B,G,R,A, operation 3 (src_over), no
    // routines.
    void construct(rendering_buffer* rbuf, int step, int offset)
    {
        m_rbuf = rbuf;
        m_apply = nullptr;
        m_order = pixel_order();
        m_comp_op = 3;
        m_step = step;
        m_offset = offset;
        m_pix_width = 0;
        m_blender = nullptr;
        m_routines = &no_format_routines;
    }
    void reset() { construct(nullptr, 1, 0); }

    // Called by the set-up routines of the format modules.
    void set_up(rendering_buffer& rbuf, const pixfmt_routines& routines, pixel_order order,
        int pix_width, comp_op_blender blender = nullptr)
    {
        construct(&rbuf, 1, 0);
        m_order = order;
        m_pix_width = pix_width;
        m_blender = blender;
        m_routines = &routines;
    }

    // Makes this record's rendering buffer a window onto the rectangle (inclusive) of pixf's
    // memory. False, and nothing changes, when the rectangle misses pixf or this record has no
    // buffer.
    bool attach(const pixfmt& pixf, int x1, int y1, int x2, int y2);

    bool has_format() const { return m_routines != &no_format_routines; }
    rendering_buffer* rbuf() const { return m_rbuf; }
    const gamma_mapping* apply() const { return m_apply; }
    void set_apply(const gamma_mapping* g) { m_apply = g; }
    pixel_order order() const { return m_order; }
    int comp_op() const { return m_comp_op; }
    void set_comp_op(int op) { m_comp_op = op; }
    comp_op_blender blender() const { return m_blender; }
    int step() const { return m_step; }
    int offset() const { return m_offset; }
    int pix_width() const { return m_pix_width; }
    const pixfmt_routines& routines() const { return *m_routines; }

    unsigned width() const { return m_rbuf ? m_rbuf->width() : 0; }
    unsigned height() const { return m_rbuf ? m_rbuf->height() : 0; }
    int stride() const { return m_rbuf ? m_rbuf->stride() : 0; }
    uint8_t* row_ptr(int y) const { return m_rbuf ? m_rbuf->row(y) : nullptr; }
    uint8_t* pix_ptr(int x, int y) const
    {
        uint8_t* row = row_ptr(y);
        return row ? row + ptrdiff_t(x) * m_pix_width + m_offset : nullptr;
    }

    // The pixel routines. Coordinates must lie inside the buffer (the clipping renderer sees to
    // it); a length below 1 does nothing.
    void copy_pixel(int x, int y, const rgba8& c) { m_routines->copy_pixel(*this, x, y, c); }
    void blend_pixel(int x, int y, const rgba8& c, uint8_t cover)
    {
        m_routines->blend_pixel(*this, x, y, c, cover);
    }
    rgba8 pixel(int x, int y) const { return m_routines->pixel(*this, x, y); }
    row_data row(int x, int y) const { return m_routines->row(*this, x, y); }
    void copy_hline(int x, int y, int len, const rgba8& c)
    {
        m_routines->copy_hline(*this, x, y, len, c);
    }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        m_routines->copy_vline(*this, x, y, len, c);
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        m_routines->blend_hline(*this, x, y, len, c, cover);
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        m_routines->blend_vline(*this, x, y, len, c, cover);
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        m_routines->blend_solid_hspan(*this, x, y, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        m_routines->blend_solid_vspan(*this, x, y, len, c, covers);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        m_routines->copy_color_hspan(*this, x, y, len, colors);
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        m_routines->copy_color_vspan(*this, x, y, len, colors);
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        m_routines->blend_color_hspan(*this, x, y, len, colors, covers, cover);
    }
    void blend_color_vspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        m_routines->blend_color_vspan(*this, x, y, len, colors, covers, cover);
    }
    void copy_from(const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len)
    {
        m_routines->copy_from(*this, from, xdst, ydst, xsrc, ysrc, len);
    }
    void blend_from(const pixfmt& from, const uint8_t* psrc, int xdst, int ydst, int xsrc, int ysrc,
        int len, uint8_t cover)
    {
        m_routines->blend_from(*this, from, psrc, xdst, ydst, xsrc, ysrc, len, cover);
    }
    void blend_from_color(const pixfmt& from, const rgba8& color, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        m_routines->blend_from_color(*this, from, color, xdst, ydst, xsrc, ysrc, len, cover);
    }
    void blend_from_lut(const pixfmt& from, const rgba8* lut, int xdst, int ydst, int xsrc,
        int ysrc, int len, uint8_t cover)
    {
        m_routines->blend_from_lut(*this, from, lut, xdst, ydst, xsrc, ysrc, len, cover);
    }
    void for_each_pixel(pixel_proc f) { m_routines->for_each_pixel(*this, f); }
    void gamma_dir_apply(uint8_t* p) { m_routines->gamma_dir_apply(*this, p); }
    void gamma_inv_apply(uint8_t* p) { m_routines->gamma_inv_apply(*this, p); }
    void premultiply(uint8_t* p) { m_routines->premultiply(*this, p); }
    void demultiply(uint8_t* p) { m_routines->demultiply(*this, p); }

private:
    rendering_buffer* m_rbuf;
    const gamma_mapping* m_apply;
    pixel_order m_order;
    int m_comp_op;
    int m_step;
    int m_offset;
    int m_pix_width;
    comp_op_blender m_blender;
    const pixfmt_routines* m_routines;
};

// Builds the routine table of a format class PF: each routine binds PF to the record (PF::bind) and
// forwards the call, so the record dispatches once per call and the pixel loops are PF's own.
template <class PF>
struct pixfmt_routines_of {
    static void copy_pixel(pixfmt& f, int x, int y, const rgba8& c)
    {
        PF::bind(f).copy_pixel(x, y, c);
    }
    static void blend_pixel(pixfmt& f, int x, int y, const rgba8& c, uint8_t cover)
    {
        PF::bind(f).blend_pixel(x, y, c, cover);
    }
    static rgba8 pixel(const pixfmt& f, int x, int y) { return PF::bind(f).pixel(x, y); }
    static row_data row(const pixfmt& f, int x, int y) { return PF::bind(f).row(x, y); }
    static void copy_hline(pixfmt& f, int x, int y, int len, const rgba8& c)
    {
        PF::bind(f).copy_hline(x, y, len, c);
    }
    static void copy_vline(pixfmt& f, int x, int y, int len, const rgba8& c)
    {
        PF::bind(f).copy_vline(x, y, len, c);
    }
    static void blend_hline(pixfmt& f, int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        PF::bind(f).blend_hline(x, y, len, c, cover);
    }
    static void blend_vline(pixfmt& f, int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        PF::bind(f).blend_vline(x, y, len, c, cover);
    }
    static void blend_solid_hspan(
        pixfmt& f, int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        PF::bind(f).blend_solid_hspan(x, y, len, c, covers);
    }
    static void blend_solid_vspan(
        pixfmt& f, int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        PF::bind(f).blend_solid_vspan(x, y, len, c, covers);
    }
    static void copy_color_hspan(pixfmt& f, int x, int y, int len, const rgba8* colors)
    {
        PF::bind(f).copy_color_hspan(x, y, len, colors);
    }
    static void copy_color_vspan(pixfmt& f, int x, int y, int len, const rgba8* colors)
    {
        PF::bind(f).copy_color_vspan(x, y, len, colors);
    }
    static void blend_color_hspan(
        pixfmt& f, int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        PF::bind(f).blend_color_hspan(x, y, len, colors, covers, cover);
    }
    static void blend_color_vspan(
        pixfmt& f, int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        PF::bind(f).blend_color_vspan(x, y, len, colors, covers, cover);
    }
    static void copy_from(
        pixfmt& f, const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len)
    {
        PF::bind(f).copy_from(from, xdst, ydst, xsrc, ysrc, len);
    }
    static void blend_from(pixfmt& f, const pixfmt& from, const uint8_t* psrc, int xdst, int ydst,
        int xsrc, int ysrc, int len, uint8_t cover)
    {
        PF::bind(f).blend_from(from, psrc, xdst, ydst, xsrc, ysrc, len, cover);
    }
    static void blend_from_color(pixfmt& f, const pixfmt& from, const rgba8& color, int xdst,
        int ydst, int xsrc, int ysrc, int len, uint8_t cover)
    {
        PF::bind(f).blend_from_color(from, color, xdst, ydst, xsrc, ysrc, len, cover);
    }
    static void blend_from_lut(pixfmt& f, const pixfmt& from, const rgba8* lut, int xdst, int ydst,
        int xsrc, int ysrc, int len, uint8_t cover)
    {
        PF::bind(f).blend_from_lut(from, lut, xdst, ydst, xsrc, ysrc, len, cover);
    }
    static void for_each_pixel(pixfmt& f, pixel_proc proc)
    {
        PF::bind(f).for_each_pixel([&](uint8_t* p) { proc(f, p); });
    }
    static void gamma_dir_apply(pixfmt& f, uint8_t* p) { PF::bind(f).gamma_dir_apply(p); }
    static void gamma_inv_apply(pixfmt& f, uint8_t* p) { PF::bind(f).gamma_inv_apply(p); }
    static void premultiply(pixfmt& f, uint8_t* p)
    {
        if constexpr (PF::has_premultiply) PF::bind(f).premultiply(p);
    }
    static void demultiply(pixfmt& f, uint8_t* p)
    {
        if constexpr (PF::has_premultiply) PF::bind(f).demultiply(p);
    }

    static constexpr pixfmt_routines table = {
        copy_pixel,
        blend_pixel,
        pixel,
        row,
        copy_hline,
        copy_vline,
        blend_hline,
        blend_vline,
        blend_solid_hspan,
        blend_solid_vspan,
        copy_color_hspan,
        copy_color_vspan,
        blend_color_hspan,
        blend_color_vspan,
        copy_from,
        blend_from,
        blend_from_color,
        blend_from_lut,
        for_each_pixel,
        gamma_dir_apply,
        gamma_inv_apply,
        premultiply,
        demultiply,
    };
};

// What every format class shares: the buffer it draws on, pixel addressing, the gamma mapping, the
// walks that do not depend on the pixel layout, and the horizontal and vertical forms of the line
// and span routines. Those hand a run of pixels (first pixel, step in bytes to the next) to the
// format's run routines: copy_run, blend_run, blend_solid_run, copy_color_run, blend_color_run.
template <class Derived, int PixWidth>
class pixfmt_base {
public:
    explicit pixfmt_base(rendering_buffer& rb) : m_rbuf(&rb) { }
    void set_apply(const gamma_mapping* g) { m_apply = g; }

    static constexpr int pix_width() { return PixWidth; }
    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }
    int stride() const { return m_rbuf->stride(); }
    uint8_t* row_ptr(int y) const { return m_rbuf->row(y); }
    uint8_t* pix_ptr(int x, int y) const { return m_rbuf->row(y) + ptrdiff_t(x) * PixWidth; }
    row_data row(int x, int y) const { return {x, int(width()) - 1, pix_ptr(x, y)}; }

    void copy_hline(int x, int y, int len, const rgba8& c)
    {
        self().copy_run(pix_ptr(x, y), PixWidth, len, c);
    }
    void copy_vline(int x, int y, int len, const rgba8& c)
    {
        self().copy_run(pix_ptr(x, y), stride(), len, c);
    }
    void blend_hline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        self().blend_run(pix_ptr(x, y), PixWidth, len, c, cover);
    }
    void blend_vline(int x, int y, int len, const rgba8& c, uint8_t cover)
    {
        self().blend_run(pix_ptr(x, y), stride(), len, c, cover);
    }
    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        self().blend_solid_run(pix_ptr(x, y), PixWidth, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const uint8_t* covers)
    {
        self().blend_solid_run(pix_ptr(x, y), stride(), len, c, covers);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        self().copy_color_run(pix_ptr(x, y), PixWidth, len, colors);
    }
    void copy_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        self().copy_color_run(pix_ptr(x, y), stride(), len, colors);
    }
    void blend_color_hspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        self().blend_color_run(pix_ptr(x, y), PixWidth, len, colors, covers, cover);
    }
    void blend_color_vspan(
        int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover)
    {
        self().blend_color_run(pix_ptr(x, y), stride(), len, colors, covers, cover);
    }

    // Colours with their own alpha at per-pixel coverage (covers) or one coverage for all, through
    // the format's copy_or_blend_pix(p, rgba8, cover) and its full-coverage form. A format whose
    // pixel helper takes other arguments has its own blend_color_run, which hides this one.
    void blend_color_run(uint8_t* p, ptrdiff_t step, int len, const rgba8* colors,
        const uint8_t* covers, unsigned cover)
    {
        if (covers) {
            for (int i = 0; i < len; ++i, p += step)
                Derived::copy_or_blend_pix(p, colors[i], covers[i]);
        } else if (cover == 255) {
            for (int i = 0; i < len; ++i, p += step) Derived::copy_or_blend_pix(p, colors[i]);
        } else {
            for (int i = 0; i < len; ++i, p += step)
                Derived::copy_or_blend_pix(p, colors[i], cover);
        }
    }

    // Moves len pixels of row ysrc of from; overlapping source and destination are allowed.
    void copy_from(const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len)
    {
        const uint8_t* src = from.row(ysrc);
        if (!src || len <= 0) return;
        std::memmove(pix_ptr(xdst, ydst), src + ptrdiff_t(xsrc) * PixWidth, size_t(len) * PixWidth);
    }

    // f(pixel address) for every pixel, row by row.
    template <class F>
    void for_each_pixel(F&& f)
    {
        const int w = int(width());
        for (int y = 0; y < int(height()); ++y) {
            uint8_t* p = row_ptr(y);
            for (int x = 0; x < w; ++x, p += PixWidth) f(p);
        }
    }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }

    // f(destination pixel, source byte) for len pixels from (xdst, ydst) on, with the bytes of row
    // ysrc of the 8-bit source from column xsrc on, stepping by the source's pixel width. Nothing
    // happens when that row has no address.
    template <class Src, class F>
    void for_each_mask_byte(const Src& from, int xdst, int ydst, int xsrc, int ysrc, int len, F&& f)
    {
        const uint8_t* src = from.row_ptr(ysrc);
        if (!src) return;
        const int sstep = from.pix_width();
        src += ptrdiff_t(xsrc) * sstep;
        uint8_t* p = pix_ptr(xdst, ydst);
        for (int i = 0; i < len; ++i, src += sstep, p += PixWidth) f(p, unsigned(*src));
    }

    // The walk of blend_from over 32-bit source pixels: when the destination lies right of the
    // source, psrc and p move to the last of the len pixels and the step is backwards, so a source
    // overlapping the destination on the same row is read before it is overwritten.
    static ptrdiff_t blend_from_walk(const uint8_t*& psrc, uint8_t*& p, int xdst, int xsrc, int len)
    {
        if (xdst <= xsrc) return PixWidth;
        psrc += ptrdiff_t(len - 1) * 4;
        p += ptrdiff_t(len - 1) * PixWidth;
        return -PixWidth;
    }

    // Maps the colour bytes (not alpha) of the pixel at p through the gamma mapping, if any.
    template <class Ord>
    void apply_gamma(const Ord& o, bool inverse, uint8_t* p) const
    {
        if (!m_apply) return;
        for (unsigned i : {unsigned(o.R), unsigned(o.G), unsigned(o.B)})
            p[i] = static_cast<uint8_t>(inverse ? m_apply->inv(p[i]) : m_apply->dir(p[i]));
    }

    rendering_buffer* m_rbuf;
    const gamma_mapping* m_apply = nullptr;
};

// Binds a record to rbuf with the routines of the format class PF.
template <class PF>
void set_up_as(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<PF>::table, PF::order(), PF::pix_width());
}

} // namespace ras
