// Lines whose body is a picture: a small image (the pattern) is laid along each line, its columns
// following the line's length and its rows across it, repeating along the line and carried on from
// one line of a polyline to the next. Driven by rasterizer_outline_aa; the drawing surface strokes
// pens with a pattern picture through it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_dda_line.h"
#include "raster/ras_line_aa_basics.h"
#include "raster/ras_pattern_filters_rgba.h"
#include "raster/ras_renderer_outline_aa.h"
#include "raster/ras_rendering_buffer.h"

namespace ras {

// The pattern as the lines sample it: the source image in a block bordered by `dilation` pixels.
// The border rows above and below are transparent; the border columns repeat the opposite edge,
// so that sampling across the pattern's ends wraps around.
class line_image_pattern {
public:
    static constexpr double max_side = double(1 << 22);

    // The border width is fixed here, from the filter given now.
    explicit line_image_pattern(const pattern_filter& filter)
        : m_filter(&filter), m_dilation(int(filter.dilation()) + 1),
          m_dilation_hr(m_dilation * line_subpixel_scale)
    {
    }
    ~line_image_pattern() { ras_free(m_data); }
    line_image_pattern(const line_image_pattern&) = delete;
    line_image_pattern& operator=(const line_image_pattern&) = delete;

    void set_filter(const pattern_filter& f) { m_filter = &f; }
    const pattern_filter& filter() const { return *m_filter; }

    // Src answers width() and height() (doubles, pixels) and pixel(x, y) → 32-bit packed colour
    // for 0 ≤ x < width, 0 ≤ y < height. A source narrower or lower than one pixel gives no
    // pattern (lines then draw nothing), as does one wider or higher than max_side or one whose
    // block cannot be allocated.
    template <class Src>
    void create(const Src& src)
    {
        clear();
        const double sw = src.width();
        const double sh = src.height();
        if (!(sw >= 1.0) || !(sh >= 1.0)) return;  // also NaN
        // Pattern positions are 1/256-pixel sums in 32 bits: a side must fit in 22 bits.
        if (sw > max_side || sh > max_side) return;

        const std::int64_t w = std::int64_t(std::ceil(sw));
        const std::int64_t h = std::int64_t(std::ceil(sh));
        const std::int64_t bw = w + 2 * m_dilation;
        const std::int64_t bh = h + 2 * m_dilation;
        std::uint32_t* block = nullptr;
        if (!ras_alloc_array(block, std::size_t(bw) * std::size_t(bh))) return;
        m_data = block;
        m_data_size = std::size_t(bw) * std::size_t(bh) * 4;
        m_width = int(w);
        m_height = int(h);
        m_width_hr = itrunc(sw * line_subpixel_scale);
        const int half = itrunc(sh * line_subpixel_scale / 2);
        m_offset_y_hr = saturate_int32(std::int64_t(m_dilation_hr) + half - line_subpixel_scale / 2);
        m_half_height_hr = saturate_int32(std::int64_t(half) + line_subpixel_scale / 2);
        m_buf.attach(reinterpret_cast<std::uint8_t*>(block), unsigned(bw), unsigned(bh), int(bw * 4));

        const int d = m_dilation;
        for (int y = 0; y < m_height; ++y) {
            std::uint32_t* row = block + std::size_t(y + d) * std::size_t(bw);
            for (int x = 0; x < m_width; ++x) row[x + d] = std::uint32_t(src.pixel(x, y));
        }
        for (int k = 0; k < d; ++k) {
            std::uint32_t* below = block + std::size_t(d + m_height + k) * std::size_t(bw);
            std::uint32_t* above = block + std::size_t(d - k - 1) * std::size_t(bw);
            for (int x = 0; x < m_width; ++x) below[x + d] = above[x + d] = 0;
        }
        for (std::int64_t y = 0; y < bh; ++y) {
            std::uint32_t* row = block + std::size_t(y) * std::size_t(bw);
            for (int k = 0; k < d; ++k) {
                row[d + m_width + k] = row[d + k];
                row[d - 1 - k] = row[d + m_width - 1 - k];
            }
        }
    }

    bool empty() const { return m_data == nullptr; }
    int pattern_width() const { return m_width_hr; }  // 1/256 pixel
    int line_width() const { return m_half_height_hr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int dilation() const { return m_dilation; }
    int offset_y_hr() const { return m_offset_y_hr; }
    const rendering_buffer& rows() const { return m_buf; }

    // The colour at x along the pattern (repeating; any sign) and y across it, 1/256 pixel. A
    // sample beyond the block's rows (possible at the far edge of a wide run, or with a filter
    // that reads more border than the block was made for) is transparent instead of a read
    // outside the block.
    void pixel(rgba8* p, int x, int y) const
    {
        if (m_width_hr <= 0) {  // no pattern: nothing to sample, and no division by its width
            *p = rgba8();
            return;
        }
        int xm = x % m_width_hr;
        if (xm < 0) xm += m_width_hr;
        const std::int64_t yy = std::int64_t(y) + m_offset_y_hr;
        const std::int64_t last = (std::int64_t(m_buf.height()) - 1) * line_subpixel_scale - 1;
        if (yy < 0 || yy > last) {
            *p = rgba8();
            return;
        }
        m_filter->pixel_high_res(m_buf, p, xm + m_dilation_hr, int(yy));
    }

private:
    void clear()
    {
        ras_free(m_data);
        m_data_size = 0;
        m_buf.attach(nullptr, 0, 0, 0);
        m_width = m_height = m_width_hr = m_half_height_hr = m_offset_y_hr = 0;
    }

    rendering_buffer m_buf;
    const pattern_filter* m_filter;
    int m_dilation;
    int m_dilation_hr;
    std::uint32_t* m_data = nullptr;
    std::size_t m_data_size = 0;
    int m_width = 0;
    int m_height = 0;
    int m_width_hr = 0;
    int m_half_height_hr = 0;
    int m_offset_y_hr = 0;
};

// A pattern phase (1/256 pixel) brought back by whole pattern widths once it leaves ±2^28: it
// samples the same columns and keeps the sums with positions along a line in 32 bits.
inline int pattern_phase(std::int64_t phase, int pattern_width)
{
    constexpr std::int64_t limit = std::int64_t(1) << 28;
    if (phase > limit || phase < -limit) {
        if (pattern_width > 0) phase %= pattern_width;
        else phase = 0;
    }
    return int(phase);
}

// The distances of distance_interpolator3 plus the position along the line (dist_pict, in 1/256
// pixel from the line's start, scaled by scale) that picks the pattern column.
class distance_interpolator4 : public detail::distance_steps<distance_interpolator4> {
public:
    distance_interpolator4(int x1, int y1, int x2, int y2, int sx, int sy, int ex, int ey,
                           int len, double scale, int x, int y)
        : m_joins(x1, y1, x2, y2, sx, sy, ex, ey, x, y), m_len(scale != 0.0 ? itrunc(len / scale) : 0)
    {
        // The line's direction, 256 per unit of pattern length.
        const double d = len * scale;
        int ddx = 0, ddy = 0;
        if (d != 0.0) {
            ddx = itrunc((double(x2) - x1) * line_subpixel_scale / d);
            ddy = itrunc((double(y2) - y1) * line_subpixel_scale / d);
        }
        m_dx_pict = -ddy;
        m_dy_pict = ddx;
        m_dist_pict = shr_int32((x + line_subpixel_scale / 2 - (x1 - ddy)) * m_dy_pict -
                                    (y + line_subpixel_scale / 2 - (y1 + ddx)) * m_dx_pict,
                                line_subpixel_shift);
    }

    int dist() const { return m_joins.dist(); }
    int dist_start() const { return m_joins.dist_start(); }
    int dist_pict() const { return m_dist_pict; }
    int dist_end() const { return m_joins.dist_end(); }
    int dx() const { return m_joins.dx(); }
    int dy() const { return m_joins.dy(); }
    int dx_start() const { return m_joins.dx_start(); }
    int dy_start() const { return m_joins.dy_start(); }
    int dx_pict() const { return m_dx_pict; }
    int dy_pict() const { return m_dy_pict; }
    int dx_end() const { return m_joins.dx_end(); }
    int dy_end() const { return m_joins.dy_end(); }
    int len() const { return m_len; }

    template <class F>
    void each(F f)
    {
        m_joins.each(f);
        f(m_dist_pict, m_dx_pict, m_dy_pict);
    }

private:
    distance_interpolator3 m_joins;
    int m_dx_pict = 0;
    int m_dy_pict = 0;
    int m_dist_pict = 0;
    int m_len;
};

// Walks one line with both joins, sampling the pattern for every pixel inside them. It moves like
// the solid steppers (its dist table is the pattern's distance across, its covers go unused).
template <class Renderer>
class line_interpolator_image : public line_interpolator_aa_base<Renderer> {
    using base = line_interpolator_aa_base<Renderer>;

public:
    static constexpr int colors_middle = max_half_width + 2;

    line_interpolator_image(Renderer& ren, const line_parameters& lp, int sx, int sy, int ex,
                            int ey, int pattern_start, double scale_x)
        : base(ren, lp),
          m_di(lp.x1, lp.y1, lp.x2, lp.y2, sx, sy, ex, ey, lp.len, scale_x,
               lp.x1 & ~line_subpixel_mask, lp.y1 & ~line_subpixel_mask),
          m_start(pattern_phase(pattern_start + std::int64_t(this->m_max_extent + 2) *
                                                    ren.pattern_width(),
                                ren.pattern_width()))
    {
        this->step_back_into_start_join(m_di, false);
        this->m_step -= this->m_max_extent;
    }

    bool step_hor()
    {
        this->move_hor(m_di);
        const line_parameters& lp = *this->m_lp;
        int s1 = m_di.dist() / lp.len;
        const int s2 = -s1;
        if (lp.inc < 0) s1 = -s1;
        const int n = run(s1, s2, -m_di.dx_start(), -m_di.dx_pict(), -m_di.dx_end(), lp.inc > 0);
        this->m_ren->blend_color_vspan(this->m_x, this->m_y - n + 1, int(m_p1 - m_p0), m_p0);
        return finish();
    }

    bool step_ver()
    {
        this->move_ver(m_di);
        const line_parameters& lp = *this->m_lp;
        int s1 = m_di.dist() / lp.len;
        const int s2 = -s1;
        if (lp.inc > 0) s1 = -s1;
        // The first side samples s2 + dist, the other s2 − dist: the sign rule of the horizontal
        // walk with the side sign turned.
        const int n = run(s1, s2, m_di.dy_start(), m_di.dy_pict(), m_di.dy_end(), lp.inc <= 0);
        this->m_ren->blend_color_hspan(this->m_x - n + 1, this->m_y, int(m_p1 - m_p0), m_p0);
        return finish();
    }

private:
    bool finish()
    {
        ++this->m_step;
        return m_npix != 0 && this->m_step < this->m_count;
    }

    // Fills the run around the centre pixel; ks, kp, ke move the start, pattern and end
    // distances per pixel on the first side. first_plus: the across-pattern sample of the first
    // side is s2 + dist (else s2 − dist), the other side the opposite. Returns the final scan
    // index of the other side.
    int run(int s1, int s2, int ks, int kp, int ke, bool first_plus)
    {
        const int width = this->m_width;
        const int* dist_pos = this->m_dist;
        m_p0 = m_p1 = m_colors + colors_middle;
        m_npix = 0;
        const int ds0 = m_di.dist_start();
        const int dp0 = m_di.dist_pict() + m_start;
        const int de0 = m_di.dist_end();

        m_p1->clear();
        if (de0 > 0) {
            if (ds0 <= 0) this->m_ren->pixel(m_p1, dp0, s2);
            ++m_npix;
        }
        ++m_p1;

        int ds = ds0, dp = dp0, de = de0;
        int n = 1;
        int dist;
        while ((dist = dist_pos[n]) - s1 <= width) {
            ds += ks;
            dp += kp;
            de += ke;
            m_p1->clear();
            if (de > 0 && ds <= 0) {
                this->m_ren->pixel(m_p1, dp, first_plus ? s2 + dist : s2 - dist);
                ++m_npix;
            }
            ++m_p1;
            ++n;
        }
        ds = ds0;
        dp = dp0;
        de = de0;
        n = 1;
        while ((dist = dist_pos[n]) + s1 <= width) {
            ds -= ks;
            dp -= kp;
            de -= ke;
            --m_p0;
            m_p0->clear();
            if (de > 0 && ds <= 0) {
                this->m_ren->pixel(m_p0, dp, first_plus ? s2 - dist : s2 + dist);
                ++m_npix;
            }
            ++n;
        }
        return n;
    }

    distance_interpolator4 m_di;
    int m_start;
    int m_npix = 0;
    rgba8 m_colors[max_half_width * 2 + 4];
    rgba8* m_p0 = nullptr;
    rgba8* m_p1 = nullptr;
};

// The outline renderer of pattern lines. It wants every join (accurate_join_only), so the
// rasterizer hands it every line with both join points; semidots and the other line kinds draw
// nothing.
template <class BaseRenderer>
class renderer_outline_image {
public:
    using base_ren_type = BaseRenderer;

    renderer_outline_image(BaseRenderer& ren, const line_image_pattern& patt)
        : m_ren(&ren), m_pattern(&patt)
    {
    }
    void attach(BaseRenderer& ren) { m_ren = &ren; }
    void pattern(const line_image_pattern& p) { m_pattern = &p; }
    const line_image_pattern& pattern() const { return *m_pattern; }

    // The pattern phase in pixels: where along the pattern the next line starts.
    void start_x(double s) { m_start = itrunc(s * line_subpixel_scale); }
    double start_x() const { return double(m_start) / line_subpixel_scale; }
    int start() const { return m_start; }
    double scale_x() const { return m_scale_x; }

    // Half the pattern's height, held to max_half_width like the solid profile: the steppers'
    // tables reach no further.
    int subpixel_width() const
    {
        const int w = m_pattern->line_width();
        return w < max_half_width * line_subpixel_scale ? w : max_half_width * line_subpixel_scale;
    }
    int pattern_width() const { return m_pattern->pattern_width(); }
    static constexpr bool accurate_join_only() { return true; }

    void pixel(rgba8* p, int x, int y) const { m_pattern->pixel(p, x, y); }
    void blend_color_hspan(int x, int y, int len, const rgba8* colors)
    {
        m_ren->blend_color_hspan(x, y, len, colors, nullptr, 255);
    }
    void blend_color_vspan(int x, int y, int len, const rgba8* colors)
    {
        m_ren->blend_color_vspan(x, y, len, colors, nullptr, 255);
    }

    template <class Cmp>
    void semidot(Cmp, int, int, int, int)
    {
    }
    void line0(const line_parameters&) {}
    void line1(const line_parameters&, int, int) {}
    void line2(const line_parameters&, int, int) {}

    void line3(const line_parameters& lp, int sx, int sy, int ex, int ey)
    {
        if (m_pattern->empty() || lp.len <= 0) return;
        fix_degenerate_bisectrix_start(lp, sx, sy);
        fix_degenerate_bisectrix_end(lp, ex, ey);
        const int start = m_start;
        cut_line_to_box(lp, {true, sx, sy}, {true, ex, ey}, m_ren->clip_box(), subpixel_width(),
                        [&](const line_parameters& p, const line_end& s, const line_end& e,
                            int offset) {
                            line_interpolator_image<renderer_outline_image> li(
                                *this, p, s.x, s.y, e.x, e.y,
                                pattern_phase(std::int64_t(start) + offset, pattern_width()),
                                m_scale_x);
                            step_line_to_end(li);
                        });
        // The phase moves on by the line's length and the (max_extent + 2) pattern widths the
        // stepper keeps ahead of it, whether or not the line was cut.
        m_start = pattern_phase(std::int64_t(start) +
                                    std::int64_t((subpixel_width() >> 6) + 2) * pattern_width() +
                                    itrunc(lp.len / m_scale_x),
                                pattern_width());
    }

private:
    BaseRenderer* m_ren;
    const line_image_pattern* m_pattern;
    int m_start = 0;
    double m_scale_x = 1.0;
};

} // namespace ras
