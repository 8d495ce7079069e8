// Aliased one-pixel primitives over the clipping base renderer: lines in 1/256 pixel walked with
// the subpixel Bresenham interpolator. The drawing surface and the contour gradient draw aliased
// outlines with it through rasterizer_outline.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_dda_line.h"

namespace ras {

template <class BaseRenderer>
class renderer_primitives {
public:
    using base_ren_type = BaseRenderer;

    explicit renderer_primitives(BaseRenderer& ren) : m_ren(&ren) {}
    void attach(BaseRenderer& ren) { m_ren = &ren; }

    // Pixels to 1/256 pixel, truncated toward zero; NaN becomes 0. Held within
    // ±subpixel_coord_limit, as the anti-aliased rasterizer holds them, so that the interpolator's
    // differences fit in 32 bits.
    static int coord(double c)
    {
        if (!(c == c)) return 0;
        const double s = c * 256.0;
        if (s >= subpixel_coord_limit) return subpixel_coord_limit;
        if (s <= -subpixel_coord_limit) return -subpixel_coord_limit;
        return static_cast<int>(s);
    }

    void fill_color(const rgba8& c) { m_fill_color = c; }
    void line_color(const rgba8& c) { m_line_color = c; }
    const rgba8& fill_color() const { return m_fill_color; }
    const rgba8& line_color() const { return m_line_color; }

    // One aliased line between points in 1/256 pixel; the end pixel is drawn only when last is
    // true. Every pixel goes through the base renderer's clipping.
    void line(int x1, int y1, int x2, int y2, bool last = false)
    {
        x1 = hold_subpixel_coord(x1);
        y1 = hold_subpixel_coord(y1);
        x2 = hold_subpixel_coord(x2);
        y2 = hold_subpixel_coord(y2);
        line_bresenham_interpolator li(x1, y1, x2, y2);
        int len = li.len();
        if (len == 0) {
            if (last) m_ren->blend_pixel(line_lr(x1), line_lr(y1), m_line_color, 255);
            return;
        }
        if (last) ++len;
        if (li.is_ver()) {
            do {
                m_ren->blend_pixel(li.x2(), li.y1(), m_line_color, 255);
                li.vstep();
            } while (--len);
        } else {
            do {
                m_ren->blend_pixel(li.x1(), li.y2(), m_line_color, 255);
                li.hstep();
            } while (--len);
        }
    }

    void move_to(int x, int y)
    {
        m_curr_x = x;
        m_curr_y = y;
    }
    void line_to(int x, int y, bool last = false)
    {
        line(m_curr_x, m_curr_y, x, y, last);
        m_curr_x = x;
        m_curr_y = y;
    }

    BaseRenderer& ren() { return *m_ren; }

private:
    BaseRenderer* m_ren;
    rgba8 m_fill_color;
    rgba8 m_line_color;
    int m_curr_x = 0;
    int m_curr_y = 0;
};

} // namespace ras
