// Anti-aliased lines of a given width drawn straight into a base renderer, without building
// polygons: each line is walked along its major axis and every step gives a short run of pixels
// across it covers from a width profile; joins are cut along the bisectors of the corners and ends
// can be rounded. rasterizer_outline_aa drives it; the drawing surface draws thin outlines with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_dda_line.h"
#include "raster/ras_ellipse_bresenham.h"
#include "raster/ras_line_aa_basics.h"
#include "raster/ras_math.h"

namespace ras {

// ---------------------------------------------------------------------------------------------
// Distance interpolators: for the pixel being visited, the signed distance to the line (and to
// the start and end join lines) times the line's length, moved by additions only. The line
// distance is kept in 1/256 pixel with deltas of a whole pixel (<< 8); the join distances in
// 1/16 pixel (line_mr) with deltas << 4, which keeps their products in 32 bits.

namespace detail {
// (x + 128 − x2)·dy − (y + 128 − y2)·dx of pixel (x, y) in doubles: the line distance of a pixel
// centre times the length, which would overflow 32 bits before the division by the length.
inline int line_cross(int x1, int y1, int x2, int y2, int x, int y)
{
    return itrunc((double(x) + line_subpixel_scale / 2 - x2) * (double(y2) - y1) -
                  (double(y) + line_subpixel_scale / 2 - y2) * (double(x2) - x1));
}
// The same in 1/16 pixel against a join line through (jx, jy) along (jdx, jdy) (also 1/16 pixel).
inline int join_cross(int jx, int jy, int jdx, int jdy, int x, int y)
{
    return (line_mr(x + line_subpixel_scale / 2) - line_mr(jx)) * jdy -
           (line_mr(y + line_subpixel_scale / 2) - line_mr(jy)) * jdx;
}

// The stepping rules every distance follows, for interpolators that visit each of their
// (dist, dx, dy) triples with each(f). A step moves one pixel on the major axis; d is the step
// taken on the minor axis at the same time (−1, 0 or 1).
template <class Derived>
class distance_steps {
public:
    void inc_x(int d)
    {
        self().each([d](int& dist, int dx, int dy) {
            dist += dy;
            if (d > 0) dist -= dx;
            if (d < 0) dist += dx;
        });
    }
    void dec_x(int d)
    {
        self().each([d](int& dist, int dx, int dy) {
            dist -= dy;
            if (d > 0) dist -= dx;
            if (d < 0) dist += dx;
        });
    }
    void inc_y(int d)
    {
        self().each([d](int& dist, int dx, int dy) {
            dist -= dx;
            if (d > 0) dist += dy;
            if (d < 0) dist -= dy;
        });
    }
    void dec_y(int d)
    {
        self().each([d](int& dist, int dx, int dy) {
            dist += dx;
            if (d > 0) dist += dy;
            if (d < 0) dist -= dy;
        });
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};
} // namespace detail

// The semidots' distance to the line through the cap (x steps only).
class distance_interpolator0 {
public:
    distance_interpolator0(int x1, int y1, int x2, int y2, int x, int y)
        : m_dx(line_mr(x2) - line_mr(x1)), m_dy(line_mr(y2) - line_mr(y1)),
          m_dist(detail::join_cross(x2, y2, m_dx, m_dy, x, y))
    {
        m_dx = shl_int32(m_dx, line_mr_subpixel_shift);
        m_dy = shl_int32(m_dy, line_mr_subpixel_shift);
    }
    void inc_x() { m_dist += m_dy; }
    int dist() const { return m_dist; }

private:
    int m_dx;
    int m_dy;
    int m_dist;
};

// The line distance alone (lines without joins).
class distance_interpolator1 : public detail::distance_steps<distance_interpolator1> {
public:
    distance_interpolator1(int x1, int y1, int x2, int y2, int x, int y)
        : m_dx(shl_int32(x2 - x1, line_subpixel_shift)), m_dy(shl_int32(y2 - y1, line_subpixel_shift)),
          m_dist(detail::line_cross(x1, y1, x2, y2, x, y))
    {
    }
    int dist() const { return m_dist; }
    int dx() const { return m_dx; }
    int dy() const { return m_dy; }

    template <class F>
    void each(F f)
    {
        f(m_dist, m_dx, m_dy);
    }

private:
    int m_dx;
    int m_dy;
    int m_dist;
};

// The line distance and one join: the start join, or (end form) the end join, answered by the
// same fields under both names.
class distance_interpolator2 : public detail::distance_steps<distance_interpolator2> {
public:
    struct end_form {};

    distance_interpolator2(int x1, int y1, int x2, int y2, int sx, int sy, int x, int y)
        : distance_interpolator2(x1, y1, x2, y2, x1, y1, sx, sy, x, y)
    {
    }
    distance_interpolator2(int x1, int y1, int x2, int y2, int ex, int ey, int x, int y, end_form)
        : distance_interpolator2(x1, y1, x2, y2, x2, y2, ex, ey, x, y)
    {
    }

    int dist() const { return m_dist; }
    int dist_start() const { return m_dist_join; }
    int dist_end() const { return m_dist_join; }
    int dx() const { return m_dx; }
    int dy() const { return m_dy; }
    int dx_start() const { return m_dx_join; }
    int dy_start() const { return m_dy_join; }
    int dx_end() const { return m_dx_join; }
    int dy_end() const { return m_dy_join; }

    template <class F>
    void each(F f)
    {
        f(m_dist, m_dx, m_dy);
        f(m_dist_join, m_dx_join, m_dy_join);
    }

private:
    // (px, py): the line's end the join belongs to; (jx, jy): its join point.
    distance_interpolator2(int x1, int y1, int x2, int y2, int px, int py, int jx, int jy, int x,
                           int y)
        : m_dx(shl_int32(x2 - x1, line_subpixel_shift)), m_dy(shl_int32(y2 - y1, line_subpixel_shift)),
          m_dx_join(line_mr(jx) - line_mr(px)), m_dy_join(line_mr(jy) - line_mr(py)),
          m_dist(detail::line_cross(x1, y1, x2, y2, x, y)),
          m_dist_join(detail::join_cross(jx, jy, m_dx_join, m_dy_join, x, y))
    {
        m_dx_join = shl_int32(m_dx_join, line_mr_subpixel_shift);
        m_dy_join = shl_int32(m_dy_join, line_mr_subpixel_shift);
    }

    int m_dx;
    int m_dy;
    int m_dx_join;
    int m_dy_join;
    int m_dist;
    int m_dist_join;
};

// The line distance and both joins.
class distance_interpolator3 : public detail::distance_steps<distance_interpolator3> {
public:
    distance_interpolator3(int x1, int y1, int x2, int y2, int sx, int sy, int ex, int ey, int x,
                           int y)
        : m_dx(shl_int32(x2 - x1, line_subpixel_shift)), m_dy(shl_int32(y2 - y1, line_subpixel_shift)),
          m_dx_start(line_mr(sx) - line_mr(x1)), m_dy_start(line_mr(sy) - line_mr(y1)),
          m_dx_end(line_mr(ex) - line_mr(x2)), m_dy_end(line_mr(ey) - line_mr(y2)),
          m_dist(detail::line_cross(x1, y1, x2, y2, x, y)),
          m_dist_start(detail::join_cross(sx, sy, m_dx_start, m_dy_start, x, y)),
          m_dist_end(detail::join_cross(ex, ey, m_dx_end, m_dy_end, x, y))
    {
        m_dx_start = shl_int32(m_dx_start, line_mr_subpixel_shift);
        m_dy_start = shl_int32(m_dy_start, line_mr_subpixel_shift);
        m_dx_end = shl_int32(m_dx_end, line_mr_subpixel_shift);
        m_dy_end = shl_int32(m_dy_end, line_mr_subpixel_shift);
    }

    int dist() const { return m_dist; }
    int dist_start() const { return m_dist_start; }
    int dist_end() const { return m_dist_end; }
    int dx() const { return m_dx; }
    int dy() const { return m_dy; }
    int dx_start() const { return m_dx_start; }
    int dy_start() const { return m_dy_start; }
    int dx_end() const { return m_dx_end; }
    int dy_end() const { return m_dy_end; }

    template <class F>
    void each(F f)
    {
        f(m_dist, m_dx, m_dy);
        f(m_dist_start, m_dx_start, m_dy_start);
        f(m_dist_end, m_dx_end, m_dy_end);
    }

private:
    int m_dx;
    int m_dy;
    int m_dx_start;
    int m_dy_start;
    int m_dx_end;
    int m_dy_end;
    int m_dist;
    int m_dist_start;
    int m_dist_end;
};

// ---------------------------------------------------------------------------------------------
// The width profile: cover by signed distance from the line's centre (1/256 pixel), a flat centre
// and a falling smoother edge, through a gamma table.
class line_profile_aa {
public:
    // The offset of distance 0 in the table: distances down to −511 have an entry.
    static constexpr int profile_center = line_subpixel_scale * 2;

    line_profile_aa() { gamma_identity(); }
    template <class Gamma>
    line_profile_aa(const Gamma& g, double w)
    {
        gamma(g);
        width(w);
    }
    ~line_profile_aa() { ras_free(m_profile); }
    line_profile_aa(const line_profile_aa&) = delete;
    line_profile_aa& operator=(const line_profile_aa&) = delete;

    // Any object with value(double) → double mapping 0..1 to 0..1 (results are held to 0..255).
    template <class Gamma>
    void gamma(const Gamma& g)
    {
        for (int i = 0; i < 256; ++i) {
            const int v = itrunc(g.value(i / 255.0) * 255.0 + 0.5);
            m_gamma[i] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }

    void min_width(double w) { m_min_width = w; }
    void smoother_width(double w) { m_smoother_width = w; }

    // The whole line width in pixels (the profile keeps half of it on either side).
    void width(double w);
    // Half widths in pixels: the flat centre and the falling edge beyond it. Their sum is held to
    // max_half_width.
    void set(double center_width, double smoother_width);

    // The half width in 1/256 pixel (0 when the profile could not be allocated).
    int subpixel_width() const { return m_subpixel_width; }
    unsigned profile_size() const { return m_profile_size; }
    bool ready() const { return m_profile != nullptr; }

    // d from −511 to subpixel_width.
    std::uint8_t value(int d) const { return m_profile[d + profile_center]; }

private:
    void gamma_identity()
    {
        for (int i = 0; i < 256; ++i) m_gamma[i] = std::uint8_t(i);
    }
    // Sizes the table for half width w (pixels); null when it could not be allocated.
    std::uint8_t* profile(double w);

    unsigned m_profile_size = 0;
    std::uint8_t* m_profile = nullptr;
    std::uint8_t m_gamma[256];
    int m_subpixel_width = 0;
    double m_min_width = 1.0;
    double m_smoother_width = 1.0;
};

// ---------------------------------------------------------------------------------------------
// Line steppers: one per combination of joins (none, start, end, both). Each step draws the run of
// pixels across the line at the next position on the major axis.

template <class Renderer>
class line_interpolator_aa_base {
public:
    // Entries of the distance table; the one after the last used holds this stop value.
    static constexpr int max_half_width_entries = max_half_width;
    static constexpr int dist_stop = 0x7FFF0000;
    static constexpr int covers_middle = max_half_width + 2;

    line_interpolator_aa_base(Renderer& ren, const line_parameters& lp)
        : m_lp(&lp),
          m_li(lp.vertical ? dda2_line_interpolator::backward(line_dbl_hr(lp.x2 - lp.x1),
                                                              abs_int(lp.y2 - lp.y1))
                           : dda2_line_interpolator::backward(line_dbl_hr(lp.y2 - lp.y1),
                                                              abs_int(lp.x2 - lp.x1) + 1)),
          m_ren(&ren), m_len((lp.vertical == (lp.inc > 0)) ? -lp.len : lp.len),
          m_x(shr_int32(lp.x1, line_subpixel_shift)), m_y(shr_int32(lp.y1, line_subpixel_shift)),
          m_old_x(m_x), m_old_y(m_y),
          m_count(lp.vertical ? abs_int(shr_int32(lp.y2, line_subpixel_shift) - m_y)
                              : abs_int(shr_int32(lp.x2, line_subpixel_shift) - m_x)),
          m_width(ren.subpixel_width()), m_max_extent(shr_int32(m_width, 6))
    {
        // Distance across the line of the pixels 0, 1, 2, ... away on the minor axis.
        dda2_line_interpolator li(0, lp.vertical ? shl_int32(lp.dy, line_subpixel_shift)
                                                 : shl_int32(lp.dx, line_subpixel_shift),
                                  lp.len);
        const int stop = m_width + line_subpixel_scale * 2;
        int i = 0;
        for (; i < max_half_width_entries; ++i) {
            m_dist[i] = li.y();
            if (m_dist[i] >= stop) break;
            li.inc();
        }
        m_dist[i] = dist_stop;
    }

    int count() const { return m_count; }
    bool vertical() const { return m_lp->vertical; }
    int width() const { return m_width; }

protected:
    static int abs_int(int v) { return v < 0 ? -v : v; }

    // One pixel on along the major axis; the minor axis and the distances follow.
    template <class DI>
    void move_hor(DI& di)
    {
        m_li.inc();
        m_x += m_lp->inc;
        m_y = shr_int32(m_lp->y1 + m_li.y(), line_subpixel_shift);
        if (m_lp->inc > 0) di.inc_x(m_y - m_old_y);
        else di.dec_x(m_y - m_old_y);
        m_old_y = m_y;
    }
    template <class DI>
    void move_ver(DI& di)
    {
        m_li.inc();
        m_y += m_lp->inc;
        m_x = shr_int32(m_lp->x1 + m_li.y(), line_subpixel_shift);
        if (m_lp->inc > 0) di.inc_y(m_x - m_old_x);
        else di.dec_y(m_x - m_old_x);
        m_old_x = m_x;
    }
    // The same, answering the centre pixel's distance to the line (1/256 pixel, signed).
    template <class DI>
    int step_hor_base(DI& di)
    {
        move_hor(di);
        return di.dist() / m_len;
    }
    template <class DI>
    int step_ver_base(DI& di)
    {
        move_ver(di);
        return di.dist() / m_len;
    }

    // The start join reaches back before the line's first pixel: steps back (at most max_extent
    // pixels) while some pixel across the line is still inside the join. count_stopping_step: the
    // start-join-only stepper also counts the step it stops on.
    template <class DI>
    void step_back_into_start_join(DI& di, bool count_stopping_step)
    {
        int npix = 1;
        do {
            m_li.dec();
            int d1, d2;
            if (m_lp->vertical) {
                m_y -= m_lp->inc;
                m_x = shr_int32(m_lp->x1 + m_li.y(), line_subpixel_shift);
                if (m_lp->inc > 0) di.dec_y(m_x - m_old_x);
                else di.inc_y(m_x - m_old_x);
                m_old_x = m_x;
                d1 = d2 = di.dist_start();
                if (d1 < 0) ++npix;
                for (int dx = 1; m_dist[dx] <= m_width; ++dx) {
                    d1 += di.dy_start();
                    d2 -= di.dy_start();
                    if (d1 < 0) ++npix;
                    if (d2 < 0) ++npix;
                }
            } else {
                m_x -= m_lp->inc;
                m_y = shr_int32(m_lp->y1 + m_li.y(), line_subpixel_shift);
                if (m_lp->inc > 0) di.dec_x(m_y - m_old_y);
                else di.inc_x(m_y - m_old_y);
                m_old_y = m_y;
                d1 = d2 = di.dist_start();
                if (d1 < 0) ++npix;
                for (int dy = 1; m_dist[dy] <= m_width; ++dy) {
                    d1 -= di.dx_start();
                    d2 += di.dx_start();
                    if (d1 < 0) ++npix;
                    if (d2 < 0) ++npix;
                }
            }
            if (count_stopping_step) {
                --m_step;
                if (npix == 0) break;
            } else {
                if (npix == 0) break;
                --m_step;
            }
            npix = 0;
        } while (m_step >= -m_max_extent);
        m_li.adjust_forward();
    }

    std::uint8_t cover(int d) const { return m_ren->cover(d); }

    const line_parameters* m_lp;
    dda2_line_interpolator m_li;
    Renderer* m_ren;
    int m_len;
    int m_x;
    int m_y;
    int m_old_x;
    int m_old_y;
    int m_count;
    int m_width;
    int m_max_extent;
    int m_step = 0;
    int m_dist[max_half_width_entries + 1];
    std::uint8_t m_covers[max_half_width * 2 + 4];
};

// The four steppers share one walk: Start and End say which join masks the pixels. A masked pixel
// gets cover 0 but stays in the run. Without joins the line's own ends cut it at its first and
// last pixel column (row). With an end join the walk may run max_extent steps past the last pixel
// column and stops at the first step with nothing inside the end join.
template <class Renderer, bool Start, bool End>
class line_interpolator_aa : public line_interpolator_aa_base<Renderer> {
    using base = line_interpolator_aa_base<Renderer>;
    using di_type = std::conditional_t<
        Start && End, distance_interpolator3,
        std::conditional_t<Start || End, distance_interpolator2, distance_interpolator1>>;

public:
    // Join points (sx, sy) and (ex, ey) in 1/256 pixel; those of a missing join are not read.
    line_interpolator_aa(Renderer& ren, const line_parameters& lp, int sx = 0, int sy = 0,
                         int ex = 0, int ey = 0)
        : base(ren, lp), m_di(make_di(lp, sx, sy, ex, ey))
    {
        if constexpr (Start) this->step_back_into_start_join(m_di, !End);
        else this->m_li.adjust_forward();
        if constexpr (End) this->m_step -= this->m_max_extent;
    }

    bool step_hor()
    {
        const int s1 = this->step_hor_base(m_di);
        return run(s1, -dx_start(), -dx_end(), false);
    }
    bool step_ver()
    {
        const int s1 = this->step_ver_base(m_di);
        return run(s1, dy_start(), dy_end(), true);
    }

private:
    static di_type make_di(const line_parameters& lp, int sx, int sy, int ex, int ey)
    {
        const int x = lp.x1 & ~line_subpixel_mask;
        const int y = lp.y1 & ~line_subpixel_mask;
        if constexpr (Start && End) {
            return di_type(lp.x1, lp.y1, lp.x2, lp.y2, sx, sy, ex, ey, x, y);
        } else if constexpr (!Start && !End) {
            return di_type(lp.x1, lp.y1, lp.x2, lp.y2, x, y);
        } else if constexpr (Start) {
            return di_type(lp.x1, lp.y1, lp.x2, lp.y2, sx, sy, x, y);
        } else {
            return di_type(lp.x1, lp.y1, lp.x2, lp.y2, ex, ey, x, y,
                           distance_interpolator2::end_form{});
        }
    }
    // The join terms of the joins this stepper has (0 for the others).
    int dx_start() const { if constexpr (Start) return m_di.dx_start(); else return 0; }
    int dy_start() const { if constexpr (Start) return m_di.dy_start(); else return 0; }
    int dx_end() const { if constexpr (End) return m_di.dx_end(); else return 0; }
    int dy_end() const { if constexpr (End) return m_di.dy_end(); else return 0; }
    int dist_start() const { if constexpr (Start) return m_di.dist_start(); else return 0; }
    int dist_end() const { if constexpr (End) return m_di.dist_end(); else return 0; }

    // A pixel is inside when it is on the inner side of each join the stepper has; it counts for
    // the end test when it is inside the end join.
    static bool inside(int ds, int de) { return (!Start || ds <= 0) && (!End || de > 0); }

    // s1: the centre pixel's distance; ks, ke: how the join distances move per pixel on the first
    // side (the other side moves the opposite way).
    bool run(int s1, int ks, int ke, bool ver)
    {
        const int width = this->m_width;
        const int* dist_tab = this->m_dist;
        std::uint8_t* p0 = this->m_covers + base::covers_middle;
        std::uint8_t* p1 = p0;
        int npix = 0;

        const int ds0 = dist_start();
        const int de0 = dist_end();
        *p1 = 0;
        if (!End || de0 > 0) {
            if (!Start || ds0 <= 0) *p1 = this->cover(s1);
            ++npix;
        }
        ++p1;

        int ds = ds0, de = de0;
        int n = 1;
        int dist;
        while ((dist = dist_tab[n] - s1) <= width) {
            ds += ks;
            de += ke;
            *p1 = 0;
            if (!End || de > 0) {
                if (!Start || ds <= 0) *p1 = this->cover(dist);
                ++npix;
            }
            ++p1;
            ++n;
        }
        ds = ds0;
        de = de0;
        n = 1;
        while ((dist = dist_tab[n] + s1) <= width) {
            ds -= ks;
            de -= ke;
            *--p0 = 0;
            if (!End || de > 0) {
                if (!Start || ds <= 0) *p0 = this->cover(dist);
                ++npix;
            }
            ++n;
        }
        if (ver) this->m_ren->blend_solid_hspan(this->m_x - n + 1, this->m_y, int(p1 - p0), p0);
        else this->m_ren->blend_solid_vspan(this->m_x, this->m_y - n + 1, int(p1 - p0), p0);
        ++this->m_step;
        if constexpr (End) return npix != 0 && this->m_step < this->m_count;
        return this->m_step < this->m_count;
    }

    di_type m_di;
};

template <class Renderer>
using line_interpolator_aa0 = line_interpolator_aa<Renderer, false, false>;
template <class Renderer>
using line_interpolator_aa1 = line_interpolator_aa<Renderer, true, false>;
template <class Renderer>
using line_interpolator_aa2 = line_interpolator_aa<Renderer, false, true>;
template <class Renderer>
using line_interpolator_aa3 = line_interpolator_aa<Renderer, true, true>;

// ---------------------------------------------------------------------------------------------
// Steps a line stepper along its major axis until it says the line is done.
template <class LI>
void step_line_to_end(LI& li)
{
    if (li.vertical()) {
        while (li.step_ver()) {
        }
    } else {
        while (li.step_hor()) {
        }
    }
}

template <class BaseRenderer>
class renderer_outline_aa {
public:
    using base_ren_type = BaseRenderer;

    renderer_outline_aa(BaseRenderer& ren, const line_profile_aa& prof)
        : m_ren(&ren), m_profile(&prof)
    {
    }
    void attach(BaseRenderer& ren) { m_ren = &ren; }
    void profile(const line_profile_aa& prof) { m_profile = &prof; }
    const line_profile_aa& profile() const { return *m_profile; }

    void color(const rgba8& c) { m_color = c; }
    const rgba8& get_color() const { return m_color; }

    int subpixel_width() const { return m_profile->subpixel_width(); }
    static constexpr bool accurate_join_only() { return false; }
    std::uint8_t cover(int d) const { return m_profile->value(d); }

    // A run from a stepper, without the pixels of cover 0 at its ends: the run reaches as far as
    // the profile's width, where covers are 0, and a premultiplied blend still takes a level off
    // a pixel at cover 0, which would leave a faint rim outside the line. It also saves blending.
    void blend_solid_hspan(int x, int y, int len, const std::uint8_t* covers)
    {
        if (trim_zero_ends(x, len, covers)) m_ren->blend_solid_hspan(x, y, len, m_color, covers);
    }
    void blend_solid_vspan(int x, int y, int len, const std::uint8_t* covers)
    {
        if (trim_zero_ends(y, len, covers)) m_ren->blend_solid_vspan(x, y, len, m_color, covers);
    }

    // The radius in pixels of the semidots: the half width rounded up, at least 1.
    int semidot_radius() const
    {
        const int r = shr_int32(subpixel_width() + line_subpixel_mask, line_subpixel_shift);
        return r < 1 ? 1 : r;
    }

    // A half disc of the line's width around (xc1, yc1), keeping the pixels for which cmp holds
    // of their side of the line through (xc1, yc1) and (xc2, yc2).
    template <class Cmp>
    void semidot(Cmp cmp, int xc1, int yc1, int xc2, int yc2)
    {
        if (!m_profile->ready()) return;
        const int r = semidot_radius();
        const int x = shr_int32(xc1, line_subpixel_shift);
        const int y = shr_int32(yc1, line_subpixel_shift);
        const rect_i& cb = m_ren->clip_box();
        if (x + r < cb.x1 || x - r > cb.x2 || y + r < cb.y1 || y - r > cb.y2) return;
        // The direction only matters: a far second point would overflow the side test.
        const line_end dir = detail::limited_join(xc1, yc1, xc2, yc2);
        xc2 = dir.x;
        yc2 = dir.y;

        ellipse_bresenham_interpolator ei(r, r);
        int dx = 0;
        int dy = -r;
        int dx0 = dx;
        int dy0 = dy;
        do {
            dx += ei.dx();
            dy += ei.dy();
            if (dy != dy0) {
                semidot_hline(cmp, xc1, yc1, xc2, yc2, x - dx0, y + dy0, x + dx0);
                semidot_hline(cmp, xc1, yc1, xc2, yc2, x - dx0, y - dy0, x + dx0);
            }
            dx0 = dx;
            dy0 = dy;
            ei.next();
        } while (dy < 0);
        semidot_hline(cmp, xc1, yc1, xc2, yc2, x - dx0, y + dy0, x + dx0);
    }

    // One line: without joins, with a start join point, with an end join point, with both (join
    // points in 1/256 pixel).
    void line0(const line_parameters& lp) { draw(lp, {}, {}); }
    void line1(const line_parameters& lp, int sx, int sy)
    {
        if (lp.len <= 0) return;
        fix_degenerate_bisectrix_start(lp, sx, sy);
        draw(lp, {true, sx, sy}, {});
    }
    void line2(const line_parameters& lp, int ex, int ey)
    {
        if (lp.len <= 0) return;
        fix_degenerate_bisectrix_end(lp, ex, ey);
        draw(lp, {}, {true, ex, ey});
    }
    void line3(const line_parameters& lp, int sx, int sy, int ex, int ey)
    {
        if (lp.len <= 0) return;
        fix_degenerate_bisectrix_start(lp, sx, sy);
        fix_degenerate_bisectrix_end(lp, ex, ey);
        draw(lp, {true, sx, sy}, {true, ex, ey});
    }

private:
    using self = renderer_outline_aa<BaseRenderer>;

    void draw(const line_parameters& lp, line_end start, line_end end)
    {
        if (!m_profile->ready()) return;
        cut_line_to_box(lp, start, end, m_ren->clip_box(), subpixel_width(),
                        [this](const line_parameters& p, const line_end& s, const line_end& e, int) {
                            walk(p, s, e);
                        });
    }

    void walk(const line_parameters& lp, const line_end& s, const line_end& e)
    {
        if (s.on && e.on) {
            line_interpolator_aa3<self> li(*this, lp, s.x, s.y, e.x, e.y);
            step_line_to_end(li);
        } else if (s.on) {
            line_interpolator_aa1<self> li(*this, lp, s.x, s.y);
            step_line_to_end(li);
        } else if (e.on) {
            line_interpolator_aa2<self> li(*this, lp, 0, 0, e.x, e.y);
            step_line_to_end(li);
        } else {
            line_interpolator_aa0<self> li(*this, lp);
            if (li.count()) step_line_to_end(li);
        }
    }

    template <class Cmp>
    void semidot_hline(Cmp cmp, int xc1, int yc1, int xc2, int yc2, int x1, int y1, int x2)
    {
        std::uint8_t covers[max_half_width * 2 + 4];
        std::uint8_t* p1 = covers;
        const int x0 = x1;
        int x = shl_int32(x1, line_subpixel_shift);
        int y = shl_int32(y1, line_subpixel_shift);
        const int w = subpixel_width();
        distance_interpolator0 di(xc1, yc1, xc2, yc2, x, y);
        x += line_subpixel_scale / 2;
        y += line_subpixel_scale / 2;
        int dx = x - xc1;
        const int dy = y - yc1;
        do {
            const int d = int(fast_sqrt(std::uint32_t(dx * dx + dy * dy)));
            *p1 = 0;
            if (cmp(di.dist()) && d <= w) *p1 = cover(d);
            ++p1;
            dx += line_subpixel_scale;
            di.inc_x();
        } while (++x1 <= x2);
        blend_solid_hspan(x0, y1, int(p1 - covers), covers);
    }

    // False when every cover is 0.
    static bool trim_zero_ends(int& pos, int& len, const std::uint8_t*& covers)
    {
        while (len > 0 && covers[len - 1] == 0) --len;
        int skip = 0;
        while (skip < len && covers[skip] == 0) ++skip;
        pos += skip;
        covers += skip;
        len -= skip;
        return len > 0;
    }

    BaseRenderer* m_ren;
    const line_profile_aa* m_profile;
    rgba8 m_color;
};

} // namespace ras
