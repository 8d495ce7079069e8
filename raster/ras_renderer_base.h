// The clipping base renderer: sits between every renderer and a pixel format, owns the clip box and
// forwards each drawing request only after clipping it, so no format routine ever sees a pixel
// outside the buffer. The drawing surface builds one over every pixel format it draws into.
#pragma once

#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"

namespace ras {

namespace detail {
// Block transfers do their rectangle arithmetic in 64 bits: rectangles and offsets come from
// callers and their sums must not overflow.
struct rect_l {
    std::int64_t x1, y1, x2, y2;
};
} // namespace detail

// PixFmt is the run-time pixel-format record (pixfmt) or a format class known at compile time
// (pixfmt_bgra32_pre_t, ...); both offer the same routines. Renderers above are templates over
// renderer_base<PixFmt>, so a typed format is reached without any call through a table.
template <class PixFmt>
class renderer_base {
public:
    using pixfmt_type = PixFmt;

    renderer_base() = default;
    explicit renderer_base(PixFmt& ren) { attach(ren); }

    // Binds to a format and resets the box to the whole buffer (empty when it has no pixels).
    void attach(PixFmt& ren)
    {
        m_ren = &ren;
        reset_clipping(true);
    }
    PixFmt& ren() { return *m_ren; }
    const PixFmt& ren() const { return *m_ren; }

    unsigned width() const { return m_ren ? m_ren->width() : 0; }
    unsigned height() const { return m_ren ? m_ren->height() : 0; }

    void reset_clipping(bool visible)
    {
        if (visible && width() > 0 && height() > 0) {
            m_clip_box = rect_i(0, 0, saturate_int32(std::int64_t(width()) - 1),
                                saturate_int32(std::int64_t(height()) - 1));
        } else {
            m_clip_box = rect_i(1, 1, 0, 0);
        }
    }

    // Sets the box to the rectangle (inclusive, normalized) within the buffer. False, with an
    // empty box, when the rectangle misses the buffer.
    bool clip_box(int x1, int y1, int x2, int y2)
    {
        rect_i cb(x1, y1, x2, y2);
        cb.normalize();
        reset_clipping(true);
        if (m_clip_box.is_valid() && cb.clip(m_clip_box)) {
            m_clip_box = cb;
            return true;
        }
        m_clip_box = rect_i(1, 1, 0, 0);
        return false;
    }

    // One box only.
    void first_clip_box() {}
    bool next_clip_box() { return false; }

    const rect_i& clip_box() const { return m_clip_box; }
    const rect_i& bounding_clip_box() const { return m_clip_box; }
    int xmin() const { return m_clip_box.x1; }
    int ymin() const { return m_clip_box.y1; }
    int xmax() const { return m_clip_box.x2; }
    int ymax() const { return m_clip_box.y2; }
    int bounding_xmin() const { return m_clip_box.x1; }
    int bounding_ymin() const { return m_clip_box.y1; }
    int bounding_xmax() const { return m_clip_box.x2; }
    int bounding_ymax() const { return m_clip_box.y2; }

    bool inbox(int x, int y) const { return m_clip_box.hit_test(x, y); }

    // A hint that row y will be drawn from about column x on: its first pixels are fetched into
    // the cache ahead of time. Filling a shape visits a fresh row for every scanline, and the
    // miss at the start of each row otherwise costs more than blending a short span. No effect
    // on the picture; nothing outside the box is touched. Always inlined: a function whose only
    // effect is a prefetch counts as free of effects to GCC, which then drops the calls to it.
    [[gnu::always_inline]] void prefetch(int x, int y) const
    {
        if constexpr (requires(PixFmt& f) { f.pix_ptr(x, y); }) {
            if (y < m_clip_box.y1 || y > m_clip_box.y2 || m_clip_box.x1 > m_clip_box.x2) return;
            if (x < m_clip_box.x1) x = m_clip_box.x1;
            if (x > m_clip_box.x2) x = m_clip_box.x2;
            const void* p = m_ren->pix_ptr(x, y);
            if (!p) return;
#if defined(__GNUC__)
            // The second line may lie past the buffer: a prefetch never faults, and the address
            // is made as a number so that no out-of-range pointer is formed.
            __builtin_prefetch(p, 1);
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + 64), 1);
#endif
        }
    }

    // The whole buffer, whatever the clip box.
    void clear(const rgba8& c)
    {
        const unsigned w = width();
        if (w == 0) return;
        for (unsigned y = 0; y < height(); ++y) m_ren->copy_hline(0, int(y), int(w), c);
    }

    void copy_pixel(int x, int y, const rgba8& c)
    {
        if (inbox(x, y)) m_ren->copy_pixel(x, y, c);
    }
    void blend_pixel(int x, int y, const rgba8& c, std::uint8_t cover)
    {
        if (inbox(x, y)) m_ren->blend_pixel(x, y, c, cover);
    }
    rgba8 pixel(int x, int y) const { return inbox(x, y) ? m_ren->pixel(x, y) : rgba8(); }

    // Lines from one end to the other, both inclusive and in either order: the _to names keep
    // them apart from the formats' (x, y, len) lines of the same name.
    void copy_hline_to(int x1, int y, int x2, const rgba8& c)
    {
        if (clip_hline(x1, y, x2)) m_ren->copy_hline(x1, y, x2 - x1 + 1, c);
    }
    void copy_vline_to(int x, int y1, int y2, const rgba8& c)
    {
        if (clip_vline(x, y1, y2)) m_ren->copy_vline(x, y1, y2 - y1 + 1, c);
    }
    void blend_hline_to(int x1, int y, int x2, const rgba8& c, std::uint8_t cover)
    {
        if (clip_hline(x1, y, x2)) m_ren->blend_hline(x1, y, x2 - x1 + 1, c, cover);
    }
    void blend_vline_to(int x, int y1, int y2, const rgba8& c, std::uint8_t cover)
    {
        if (clip_vline(x, y1, y2)) m_ren->blend_vline(x, y1, y2 - y1 + 1, c, cover);
    }

    void copy_bar(int x1, int y1, int x2, int y2, const rgba8& c)
    {
        rect_i rc(x1, y1, x2, y2);
        rc.normalize();
        if (!rc.clip(m_clip_box)) return;
        for (int y = rc.y1; y <= rc.y2; ++y) m_ren->copy_hline(rc.x1, y, rc.x2 - rc.x1 + 1, c);
    }
    void blend_bar(int x1, int y1, int x2, int y2, const rgba8& c, std::uint8_t cover)
    {
        rect_i rc(x1, y1, x2, y2);
        rc.normalize();
        if (!rc.clip(m_clip_box)) return;
        for (int y = rc.y1; y <= rc.y2; ++y)
            m_ren->blend_hline(rc.x1, y, rc.x2 - rc.x1 + 1, c, cover);
    }

    void blend_solid_hspan(int x, int y, int len, const rgba8& c, const std::uint8_t* covers)
    {
        if (y > m_clip_box.y2 || y < m_clip_box.y1) return;
        if (clip_span(x, len, m_clip_box.x1, m_clip_box.x2, covers))
            m_ren->blend_solid_hspan(x, y, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const rgba8& c, const std::uint8_t* covers)
    {
        if (x > m_clip_box.x2 || x < m_clip_box.x1) return;
        if (clip_span(y, len, m_clip_box.y1, m_clip_box.y2, covers))
            m_ren->blend_solid_vspan(x, y, len, c, covers);
    }
    void copy_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        if (y > m_clip_box.y2 || y < m_clip_box.y1) return;
        if (clip_span(x, len, m_clip_box.x1, m_clip_box.x2, colors))
            m_ren->copy_color_hspan(x, y, len, colors);
    }
    // covers may be none: every pixel then takes cover.
    void blend_color_hspan(int x, int y, int len, const rgba8* colors,
                           const std::uint8_t* covers, std::uint8_t cover)
    {
        if (y > m_clip_box.y2 || y < m_clip_box.y1) return;
        if (clip_span(x, len, m_clip_box.x1, m_clip_box.x2, colors, covers))
            m_ren->blend_color_hspan(x, y, len, colors, covers, cover);
    }
    void blend_color_vspan(int x, int y, int len, const rgba8* colors,
                           const std::uint8_t* covers, std::uint8_t cover)
    {
        if (x > m_clip_box.x2 || x < m_clip_box.x1) return;
        if (clip_span(y, len, m_clip_box.y1, m_clip_box.y2, colors, covers))
            m_ren->blend_color_vspan(x, y, len, colors, covers, cover);
    }
    // For renderers that clipped the span themselves (renderer_scanline_aa).
    void blend_color_hspan_no_clip(int x, int y, int len, const rgba8* colors,
                                   const std::uint8_t* covers, std::uint8_t cover)
    {
        m_ren->blend_color_hspan(x, y, len, colors, covers, cover);
    }

    // The clipping shared by the block transfers. dst and src have exclusive x2, y2 and are
    // changed in place; the answer is (0, 0, w, h), the size of the part that can be moved.
    rect_i clip_rect_area(rect_i& dst, rect_i& src, int wsrc, int hsrc) const
    {
        detail::rect_l d{dst.x1, dst.y1, dst.x2, dst.y2};
        detail::rect_l s{src.x1, src.y1, src.x2, src.y2};
        const rect_i r = clip_area(d, s, wsrc, hsrc);
        dst = rect_i(saturate_int32(d.x1), saturate_int32(d.y1), saturate_int32(d.x2),
                     saturate_int32(d.y2));
        src = rect_i(saturate_int32(s.x1), saturate_int32(s.y1), saturate_int32(s.x2),
                     saturate_int32(s.y2));
        return r;
    }

    // Copies pixels of src (a rendering_buffer; rect is inclusive, none for all of it) moved by
    // (dx, dy). Rows run bottom-up when moving down, so a buffer copied onto itself one row down
    // reads every row before it is overwritten.
    template <class RenBuf>
    void copy_from(const RenBuf& src, const rect_i* rect = nullptr, int dx = 0, int dy = 0)
    {
        transfer(src.width(), src.height(), rect, dx, dy,
                 [&](std::int32_t xd, std::int32_t yd, std::int32_t xs, std::int32_t ys,
                     std::int32_t len) { m_ren->copy_from(src, xd, yd, xs, ys, len); });
    }

    // Blends the pixels of another format (4 bytes each) at cover.
    template <class SrcPixFmt>
    void blend_from(const SrcPixFmt& src, const rect_i* rect = nullptr, int dx = 0, int dy = 0,
                    std::uint8_t cover = 255)
    {
        transfer(src.width(), src.height(), rect, dx, dy,
                 [&](std::int32_t xd, std::int32_t yd, std::int32_t xs, std::int32_t ys,
                     std::int32_t len) {
                     const auto rw = src.row(xs, ys);
                     if (!rw.ptr) return;
                     if (!clip_to_row(rw.x1, rw.x2, xd, xs, len)) return;
                     // The row answer points at its x1, which is where the run now starts.
                     m_ren->blend_from(src, rw.ptr, xd, yd, xs, ys, len, cover);
                 });
    }

    // Blends one colour, taking each byte of an 8-bit format as its coverage (masks).
    template <class SrcPixFmt>
    void blend_from_color(const SrcPixFmt& src, const rgba8& color, const rect_i* rect = nullptr,
                          int dx = 0, int dy = 0, std::uint8_t cover = 255)
    {
        transfer_gray(src, rect, dx, dy,
                      [&](std::int32_t xd, std::int32_t yd, std::int32_t xs, std::int32_t ys,
                          std::int32_t len) {
                          m_ren->blend_from_color(src, color, xd, yd, xs, ys, len, cover);
                      });
    }

    // Blends lut[byte] for each byte of an 8-bit format.
    template <class SrcPixFmt>
    void blend_from_lut(const SrcPixFmt& src, const rgba8* lut, const rect_i* rect = nullptr,
                        int dx = 0, int dy = 0, std::uint8_t cover = 255)
    {
        transfer_gray(src, rect, dx, dy,
                      [&](std::int32_t xd, std::int32_t yd, std::int32_t xs, std::int32_t ys,
                          std::int32_t len) {
                          m_ren->blend_from_lut(src, lut, xd, yd, xs, ys, len, cover);
                      });
    }

private:
    // Orders the ends a1, a2 of a line at b and clips it to a_lo..a_hi, b_lo..b_hi; false when
    // nothing is left. Horizontal lines pass x as a, vertical ones y.
    static bool clip_line(int& a1, int& a2, int b, int a_lo, int a_hi, int b_lo, int b_hi)
    {
        if (a1 > a2) {
            const int t = a1;
            a1 = a2;
            a2 = t;
        }
        if (b > b_hi || b < b_lo || a1 > a_hi || a2 < a_lo) return false;
        if (a1 < a_lo) a1 = a_lo;
        if (a2 > a_hi) a2 = a_hi;
        return true;
    }
    bool clip_hline(int& x1, int y, int& x2) const
    {
        const rect_i& b = m_clip_box;
        return clip_line(x1, x2, y, b.x1, b.x2, b.y1, b.y2);
    }
    bool clip_vline(int x, int& y1, int& y2) const
    {
        const rect_i& b = m_clip_box;
        return clip_line(y1, y2, x, b.y1, b.y2, b.x1, b.x2);
    }

    // Clips the run pos..pos + len − 1 to lo..hi, advancing the per-pixel runs (a none run stays
    // none) by what is cut on the left. 64-bit sums: pos + len may exceed the 32-bit range.
    template <class... Runs>
    static bool clip_span(int& pos, int& len, int lo, int hi, Runs*&... runs)
    {
        std::int64_t n = len;
        if (pos < lo) {
            const std::int64_t d = std::int64_t(lo) - pos;
            n -= d;
            if (n <= 0) return false;
            ((runs = runs ? runs + d : runs), ...);
            pos = lo;
        }
        if (pos + n > hi) {
            n = std::int64_t(hi) - pos + 1;
            if (n <= 0) return false;
        }
        len = int(n);
        return n > 0;
    }

    // A source row answer may start right of the wanted column or end left of the run's end.
    static bool clip_to_row(int row_x1, int row_x2, std::int32_t& xd, std::int32_t& xs,
                            std::int32_t& len)
    {
        if (row_x1 > xs) {
            const std::int32_t d = row_x1 - xs;
            xd += d;
            len -= d;
            xs = row_x1;
        }
        if (std::int64_t(xs) + len - 1 > row_x2) len = row_x2 - xs + 1;
        return len > 0;
    }

    detail::rect_l source_rect(std::int64_t w, std::int64_t h, const rect_i* rect) const
    {
        if (!rect) return {0, 0, w, h};
        return {rect->x1, rect->y1, std::int64_t(rect->x2) + 1, std::int64_t(rect->y2) + 1};
    }

    rect_i clip_area(detail::rect_l& dst, detail::rect_l& src, std::int64_t wsrc,
                     std::int64_t hsrc) const
    {
        const detail::rect_l cb{m_clip_box.x1, m_clip_box.y1, std::int64_t(m_clip_box.x2) + 1,
                                std::int64_t(m_clip_box.y2) + 1};
        if (src.x1 < 0) {
            dst.x1 -= src.x1;
            src.x1 = 0;
        }
        if (src.y1 < 0) {
            dst.y1 -= src.y1;
            src.y1 = 0;
        }
        if (src.x2 > wsrc) src.x2 = wsrc;
        if (src.y2 > hsrc) src.y2 = hsrc;
        if (dst.x1 < cb.x1) {
            src.x1 += cb.x1 - dst.x1;
            dst.x1 = cb.x1;
        }
        if (dst.y1 < cb.y1) {
            src.y1 += cb.y1 - dst.y1;
            dst.y1 = cb.y1;
        }
        if (dst.x2 > cb.x2) dst.x2 = cb.x2;
        if (dst.y2 > cb.y2) dst.y2 = cb.y2;
        std::int64_t w = dst.x2 - dst.x1;
        std::int64_t h = dst.y2 - dst.y1;
        if (w > src.x2 - src.x1) w = src.x2 - src.x1;
        if (h > src.y2 - src.y1) h = src.y2 - src.y1;
        return rect_i(0, 0, saturate_int32(w), saturate_int32(h));
    }

    // The row walk shared by the block transfers; row(xdst, ydst, xsrc, ysrc, len) moves one row.
    template <class RowOp>
    void transfer(std::int64_t wsrc, std::int64_t hsrc, const rect_i* rect, int dx, int dy,
                  RowOp&& row)
    {
        detail::rect_l src = source_rect(wsrc, hsrc, rect);
        detail::rect_l dst{src.x1 + dx, src.y1 + dy, src.x2 + dx, src.y2 + dy};
        const rect_i rc = clip_area(dst, src, wsrc, hsrc);
        if (rc.x2 < 1 || rc.y2 < 1) return;
        // After clipping, both rectangles lie inside their buffers: 32 bits hold them.
        std::int32_t ys = std::int32_t(src.y1);
        std::int32_t yd = std::int32_t(dst.y1);
        int incy = 1;
        if (dst.y1 > src.y1) {  // moving down: bottom-up, so overlapping rows are read first
            ys += rc.y2 - 1;
            yd += rc.y2 - 1;
            incy = -1;
        }
        for (int h = rc.y2; h > 0; --h, ys += incy, yd += incy)
            row(std::int32_t(dst.x1), yd, std::int32_t(src.x1), ys, rc.x2);
    }

    // The row walk of the 8-bit sources: rows without an address are skipped, and the run is
    // cut to the part of the row the source answers for.
    template <class SrcPixFmt, class RowOp>
    void transfer_gray(const SrcPixFmt& src, const rect_i* rect, int dx, int dy, RowOp&& op)
    {
        transfer(src.width(), src.height(), rect, dx, dy,
                 [&](std::int32_t xd, std::int32_t yd, std::int32_t xs, std::int32_t ys,
                     std::int32_t len) {
                     const auto rw = src.row(0, ys);
                     if (!rw.ptr || !clip_to_row(rw.x1, rw.x2, xd, xs, len)) return;
                     op(xd, yd, xs, ys, len);
                 });
    }

    PixFmt* m_ren = nullptr;
    rect_i m_clip_box{1, 1, 0, 0};
};

} // namespace ras
