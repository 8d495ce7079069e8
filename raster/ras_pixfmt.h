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

// The 28 compositing operations in the order of their numbers; the enum, the dispatch and the
// tables of ras_comp_op are made from this one list, so an operation is added or moved in one line.
#define RAS_COMP_OPS(X) \
    X(clear)                                                                                       \
    X(src)                                                                                         \
    X(dst)                                                                                         \
    X(src_over)                                                                                    \
    X(dst_over)                                                                                    \
    X(src_in)                                                                                      \
    X(dst_in)                                                                                      \
    X(src_out)                                                                                     \
    X(dst_out)                                                                                     \
    X(src_atop)                                                                                    \
    X(dst_atop)                                                                                    \
    X(xor)                                                                                         \
    X(plus)                                                                                        \
    X(minus)                                                                                       \
    X(multiply)                                                                                    \
    X(screen)                                                                                      \
    X(overlay)                                                                                     \
    X(darken)                                                                                      \
    X(lighten)                                                                                     \
    X(color_dodge)                                                                                 \
    X(color_burn)                                                                                  \
    X(hard_light)                                                                                  \
    X(soft_light)                                                                                  \
    X(difference)                                                                                  \
    X(exclusion)                                                                                   \
    X(contrast)                                                                                    \
    X(invert)                                                                                      \
    X(invert_rgb)

// Operation numbers, as stored in a record's comp_op.
enum comp_op_e : int {
#define RAS_COMP_OP_ENUM(name) comp_op_##name,
    RAS_COMP_OPS(RAS_COMP_OP_ENUM)
#undef RAS_COMP_OP_ENUM
        end_of_comp_op_e
};
static_assert(end_of_comp_op_e == 28);

// The operation of a fresh record and of a compositing format set up without one.
constexpr int default_comp_op = comp_op_src_over;

class pixfmt;

// Per-pixel procedure for for_each_pixel; premultiply, demultiply and the two gamma routines have
// this shape, so converting a whole buffer is for_each_pixel with one of them.
using pixel_proc = void (*)(pixfmt& pixf, uint8_t* p);

// The blender of the compositing format: blends colour (r, g, b, a) with operation op at cover into
// the pixel at p.
using comp_op_blender = void (*)(const pixfmt& pixf, int op, uint8_t* p, unsigned r, unsigned g,
    unsigned b, unsigned a, unsigned cover);

// A run of pixels through one operation: len pixels, the first at p and each next step bytes on;
// pixel i takes colour colors[i * color_step] and cover covers[i * cover_step] (a step of 0 repeats
// one colour or cover). Spans are how the format dispatches once per call instead of per pixel.
using comp_op_span_func = void (*)(pixel_order o, uint8_t* p, ptrdiff_t step, int len,
    const rgba8* colors, int color_step, const uint8_t* covers, int cover_step);

// One line per routine of a format, the one list that the routine set, the record's forwarding
// members and the trampolines of pixfmt_routines_of are made from. Columns: result; name; const
// for routines that only read; the parameters after the record; the arguments that pass them on;
// how the format class is called, `plain` with those arguments or `with_record` with the record in
// front (for_each_pixel hands the record to each pixel_proc, and a bound format has none).
#define RAS_PIXFMT_ROUTINES(X)                                                                     \
    X(void, copy_pixel, , (int x, int y, const rgba8& c), (x, y, c), plain)                        \
    X(void, blend_pixel, , (int x, int y, const rgba8& c, uint8_t cover), (x, y, c, cover), plain) \
    X(rgba8, pixel, const, (int x, int y), (x, y), plain)                                          \
    X(row_data, row, const, (int x, int y), (x, y), plain)                                         \
    X(void, copy_hline, , (int x, int y, int len, const rgba8& c), (x, y, len, c), plain)          \
    X(void, copy_vline, , (int x, int y, int len, const rgba8& c), (x, y, len, c), plain)          \
    X(void, blend_hline, , (int x, int y, int len, const rgba8& c, uint8_t cover),                 \
        (x, y, len, c, cover), plain)                                                              \
    X(void, blend_vline, , (int x, int y, int len, const rgba8& c, uint8_t cover),                 \
        (x, y, len, c, cover), plain)                                                              \
    X(void, blend_solid_hspan, , (int x, int y, int len, const rgba8& c, const uint8_t* covers),   \
        (x, y, len, c, covers), plain)                                                             \
    X(void, blend_solid_vspan, , (int x, int y, int len, const rgba8& c, const uint8_t* covers),   \
        (x, y, len, c, covers), plain)                                                             \
    X(void, copy_color_hspan, , (int x, int y, int len, const rgba8* colors), (x, y, len, colors), \
        plain)                                                                                     \
    X(void, copy_color_vspan, , (int x, int y, int len, const rgba8* colors), (x, y, len, colors), \
        plain)                                                                                     \
    X(void, blend_color_hspan, ,                                                                   \
        (int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover),        \
        (x, y, len, colors, covers, cover), plain)                                                 \
    X(void, blend_color_vspan, ,                                                                   \
        (int x, int y, int len, const rgba8* colors, const uint8_t* covers, uint8_t cover),        \
        (x, y, len, colors, covers, cover), plain)                                                 \
    X(void, copy_from, ,                                                                           \
        (const rendering_buffer& from, int xdst, int ydst, int xsrc, int ysrc, int len),           \
        (from, xdst, ydst, xsrc, ysrc, len), plain)                                                \
    X(void, blend_from, ,                                                                          \
        (const pixfmt& from, const uint8_t* psrc, int xdst, int ydst, int xsrc, int ysrc, int len, \
            uint8_t cover),                                                                        \
        (from, psrc, xdst, ydst, xsrc, ysrc, len, cover), plain)                                   \
    X(void, blend_from_color, ,                                                                    \
        (const pixfmt& from, const rgba8& color, int xdst, int ydst, int xsrc, int ysrc, int len,  \
            uint8_t cover),                                                                        \
        (from, color, xdst, ydst, xsrc, ysrc, len, cover), plain)                                  \
    X(void, blend_from_lut, ,                                                                      \
        (const pixfmt& from, const rgba8* lut, int xdst, int ydst, int xsrc, int ysrc, int len,    \
            uint8_t cover),                                                                        \
        (from, lut, xdst, ydst, xsrc, ysrc, len, cover), plain)                                    \
    X(void, for_each_pixel, , (pixel_proc proc), (proc), with_record)                              \
    X(void, gamma_dir_apply, , (uint8_t* p), (p), plain)                                           \
    X(void, gamma_inv_apply, , (uint8_t* p), (p), plain)                                           \
    X(void, premultiply, , (uint8_t* p), (p), plain)                                               \
    X(void, demultiply, , (uint8_t* p), (p), plain)

#define RAS_PIXFMT_UNPAREN(...) __VA_ARGS__

// The routine set of one format. No entry is ever null: routines a format does not have are no-ops.
struct pixfmt_routines {
#define RAS_PIXFMT_FIELD(result, name, constness, params, args, call) \
    result (*name)(constness pixfmt&, RAS_PIXFMT_UNPAREN params);
    RAS_PIXFMT_ROUTINES(RAS_PIXFMT_FIELD)
#undef RAS_PIXFMT_FIELD
};

// The routines of the no-format state: nothing is read or written, pixel answers the zero colour.
extern const pixfmt_routines no_format_routines;

class pixfmt {
public:
    pixfmt() { reset(); }

    // The fields of a fresh record: no buffer, default order B,G,R,A, the default operation, no
    // routines.
    void reset()
    {
        m_rbuf = nullptr;
        m_apply = nullptr;
        m_order = pixel_order();
        m_comp_op = default_comp_op;
        m_pix_width = 0;
        m_blender = nullptr;
        m_spans = nullptr;
        m_routines = &no_format_routines;
    }

    // Called by the set-up routines of the format modules. spans is the compositing format's span
    // table, chosen once here for its order and blender rather than on every span.
    void set_up(rendering_buffer& rbuf, const pixfmt_routines& routines, pixel_order order,
        int pix_width, comp_op_blender blender = nullptr, const comp_op_span_func* spans = nullptr)
    {
        reset();
        m_rbuf = &rbuf;
        m_order = order;
        m_pix_width = pix_width;
        m_blender = blender;
        m_spans = spans;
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
    const comp_op_span_func* spans() const { return m_spans; }
    int pix_width() const { return m_pix_width; }
    const pixfmt_routines& routines() const { return *m_routines; }

    unsigned width() const { return m_rbuf ? m_rbuf->width() : 0; }
    unsigned height() const { return m_rbuf ? m_rbuf->height() : 0; }
    int stride() const { return m_rbuf ? m_rbuf->stride() : 0; }
    uint8_t* row_ptr(int y) const { return m_rbuf ? m_rbuf->row(y) : nullptr; }
    uint8_t* pix_ptr(int x, int y) const
    {
        uint8_t* row = row_ptr(y);
        return row ? row + ptrdiff_t(x) * m_pix_width : nullptr;
    }

    // The pixel routines, one forwarding member per line of RAS_PIXFMT_ROUTINES. Coordinates must
    // lie inside the buffer (the clipping renderer sees to it); a length below 1 does nothing.
#define RAS_PIXFMT_FORWARD(result, name, constness, params, args, call) \
    result name params constness                                        \
    {                                                                   \
        return m_routines->name(*this, RAS_PIXFMT_UNPAREN args);        \
    }
    RAS_PIXFMT_ROUTINES(RAS_PIXFMT_FORWARD)
#undef RAS_PIXFMT_FORWARD

private:
    rendering_buffer* m_rbuf;
    const gamma_mapping* m_apply;
    pixel_order m_order;
    int m_comp_op;
    int m_pix_width;
    comp_op_blender m_blender;
    const comp_op_span_func* m_spans;
    const pixfmt_routines* m_routines;
};

// Builds the routine table of a format class PF: each routine binds PF to the record (PF::bind) and
// forwards the call, so the record dispatches once per call and the pixel loops are PF's own.
#define RAS_PIXFMT_CALL_plain(...) (__VA_ARGS__)
#define RAS_PIXFMT_CALL_with_record(...) (rec, __VA_ARGS__)
template <class PF>
struct pixfmt_routines_of {
#define RAS_PIXFMT_TRAMPOLINE(result, name, constness, params, args, call) \
    static result name(constness pixfmt& rec, RAS_PIXFMT_UNPAREN params)   \
    {                                                                      \
        return PF::bind(rec).name RAS_PIXFMT_CALL_##call args;             \
    }
    RAS_PIXFMT_ROUTINES(RAS_PIXFMT_TRAMPOLINE)
#undef RAS_PIXFMT_TRAMPOLINE

#define RAS_PIXFMT_ENTRY(result, name, constness, params, args, call) name,
    static constexpr pixfmt_routines table = {RAS_PIXFMT_ROUTINES(RAS_PIXFMT_ENTRY)};
#undef RAS_PIXFMT_ENTRY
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
    // The record's form: proc(rec, pixel address) for every pixel.
    void for_each_pixel(pixfmt& rec, pixel_proc proc)
    {
        for_each_pixel([&](uint8_t* p) { proc(rec, p); });
    }

    // Formats without an alpha channel have nothing to premultiply; those with one hide these.
    void premultiply(uint8_t*) const { }
    void demultiply(uint8_t*) const { }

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
