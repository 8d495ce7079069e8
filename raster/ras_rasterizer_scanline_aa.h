// The anti-aliased polygon rasterizer: closed contours in pixel coordinates become coverage cells,
// which the sweep turns into one scanline per row, under the non-zero or even-odd rule. The
// drawing surface fills every shape through it; the glyph engine rasterizes glyph outlines with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_clip_liang_barsky.h"
#include "raster/ras_gamma_functions.h"
#include "raster/ras_rasterizer_cells_aa.h"
#include "raster/ras_vertex_source.h"

namespace ras {

enum filling_rule_e : std::uint8_t { fill_non_zero = 0, fill_even_odd = 1 };

// A scanline that only answers whether one column of the swept row is covered (hit_test).
class scanline_hit_test {
public:
    explicit scanline_hit_test(int x) : m_x(x) {}
    void reset_spans() {}
    void finalize(int) {}
    void add_cell(int x, unsigned) { m_hit |= x == m_x; }
    void add_span(int x, unsigned len, unsigned)
    {
        m_hit |= m_x >= x && std::int64_t(m_x) < std::int64_t(x) + len;
    }
    // Always one, so the sweep stops after exactly one row.
    unsigned num_spans() const { return 1; }
    bool hit() const { return m_hit; }

private:
    int m_x;
    bool m_hit = false;
};

// Every contour is closed automatically: a new move_to, and every read of the result
// (rewind_scanlines, navigate_scanline), first closes the open one.
//
// A pass is: reset (or construction), contours (add_path, add_vertex, move_to/line_to), then
// rewind_scanlines and sweep_scanline until it answers false. Sorting makes the cells read-only for
// the pass; the next move_to starts a new pass by itself.
//
// Vertices given in pixels (add_path, add_vertex, move_to_d, line_to_d) that are not finite are
// dropped, as the path storage drops them at the path entry: NaN made further down (a transform
// with NaN entries, a broken stroke parameter) would otherwise become a spike to the origin. When
// the dropped vertex was a move_to, the next vertex that is kept starts the contour in its place,
// and a close of the dropped contour is dropped with it.
//
// Cells. Coverage is summed per cell, winding times area, as the scanline design fixes: where two
// contours overlap inside one pixel their coverages add up (the same square twice gives full
// coverage where its area is half a pixel), which shows as bright knots where a stroke's outline
// folds over itself at sharp joins. Kept on purpose: it is what makes the sweep one pass.
//
// A pass holds at most 4,194,304 cells (one per pixel an edge crosses, about). Edges outside the
// clip box cost none beyond one cell per row of the box for all of them together (see side_runs),
// so every renderer sets one (clip_to_renderer); a shape that still needs more loses the excess and
// renders incompletely, and cell_limit_reached() tells the caller so.
class rasterizer_scanline_aa {
public:
    rasterizer_scanline_aa();

    void reset();
    void filling_rule(filling_rule_e rule) { m_filling_rule = rule; }
    filling_rule_e filling_rule() const { return m_filling_rule; }

    // Clip rectangle in pixels; from now on every contour is clipped to it. Starts a new pass.
    void clip_box(double x1, double y1, double x2, double y2);

    // Entry i becomes f.value(i / 255) × 255 rounded half up, limited to 0..255 so that the
    // coverage handed to a scanline is always a byte.
    template <class GammaF>
    void gamma(const GammaF& f)
    {
        for (int i = 0; i < aa_scale; ++i) {
            int v = itrunc(f.value(double(i) / aa_mask) * aa_mask + 0.5);
            m_gamma[i] = v < 0 ? 0 : (v > aa_mask ? aa_mask : v);
        }
        m_gamma_linear = true;
        for (int i = 0; i < aa_scale; ++i) m_gamma_linear = m_gamma_linear && m_gamma[i] == i;
    }
    unsigned apply_gamma(unsigned cover) const { return m_gamma[cover]; }

    // Pixel coordinates to subpixel units, truncated toward zero (upscale(-0.3) = -76), held within
    // ±subpixel_coord_limit so that the difference of any two fits the 32-bit cell arithmetic.
    // upscale maps NaN to 0; the pixel entry points never hand it one.
    static int upscale(double v)
    {
        if (!(v == v)) return 0;
        const double s = v * poly_subpixel_scale;
        if (s >= subpixel_coord_limit) return subpixel_coord_limit;
        if (s <= -subpixel_coord_limit) return -subpixel_coord_limit;
        return static_cast<int>(s);
    }

    template <vertex_source VS>
    void add_path(VS& vs, unsigned path_id = 0) { add_path_to(*this, vs, path_id); }
    // Inline for the edges of a contour inside the clip box, the vertices of nearly every path.
    void add_vertex(double x, double y, unsigned cmd)
    {
        if (!(is_vertex(cmd) && !is_move_to(cmd) && line_inside(x, y))) add_any_vertex(x, y, cmd);
    }
    void move_to_d(double x, double y);
    void line_to_d(double x, double y)
    {
        if (!line_inside(x, y)) any_line_to_d(x, y);
    }

    // Subpixel entry points (clipped when a clip box is set).
    void move_to(int x, int y);
    void line_to(int x, int y);
    void move_to_no_clip(int x, int y);
    void line_to_no_clip(int x, int y);
    void close_polygon_no_clip();
    void close_polygon();

    // Tests force the sorted or the dense road of the cells to compare them (see rasterizer_cells_aa).
    void cell_road(rasterizer_cells_aa::road r) { m_cells.choose_road(r); }

    void sort()
    {
        flush_sides();
        m_cells.sort_cells();
    }
    bool rewind_scanlines();
    bool navigate_scanline(int y);

    // Delivers the next row that has spans into sl; false when the rows are exhausted. sl must
    // have been reset for min_x()..max_x() of this pass (render_scanlines does it).
    template <class Scanline>
    bool sweep_scanline(Scanline& sl)
    {
        for (;;) {
            if (m_cur_y > m_cells.max_y()) return false;
            sl.reset_spans();
            with_alpha_rule([&]<bool EvenOdd, bool Gamma>() { sweep_row<EvenOdd, Gamma>(sl, m_cur_y); });
            if (sl.num_spans()) {
                sl.finalize(m_cur_y);
                ++m_cur_y;
                return true;
            }
            ++m_cur_y;
        }
    }

    // Sweeps every row of the pass straight into a one-colour blend, without a scanline between:
    // out.cells(x, y, len, covers) for pixels with a coverage each, out.run(x, y, len, cover) for
    // pixels sharing one, only for pixels inside box (inclusive). The pixels and coverages are
    // those sweep_scanline hands a scanline, so a renderer that blends both alike and clips to the
    // same box draws the same picture either way. Call after rewind_scanlines; false (nothing
    // swept) when the row buffer cannot be had. Defined with its helpers in
    // ras_rasterizer_solid_sweep.h.
    template <class Out>
    bool sweep_solid(Out& out, const rect_i& box);

    // True when pixel (tx, ty) receives a non-zero coverage after gamma.
    bool hit_test(int tx, int ty);

    // Coverage of a doubled area (2 × 256 × 256 for a full pixel) under the filling rule, then
    // through the gamma table. The magnitude is taken before the shift, so that a shape gives the
    // same coverage whichever way it is wound (shifting a negative area first would round it
    // away from zero and make the other winding one step darker).
    unsigned calculate_alpha(std::int64_t area) const
    {
        return m_filling_rule == fill_even_odd ? alpha_of<true, true>(area) : alpha_of<false, true>(area);
    }

    int min_x() const { return m_cells.min_x(); }
    int min_y() const { return m_cells.min_y(); }
    int max_x() const { return m_cells.max_x(); }
    int max_y() const { return m_cells.max_y(); }
    unsigned total_cells() const { return m_cells.total_cells(); }
    // Whether this pass lost cells to the limit (or to memory) and so renders incompletely, and
    // how many; read after rewind_scanlines. Reset with the pass.
    bool cell_limit_reached() const { return m_cells.dropped_cells() > 0; }
    std::uint64_t dropped_cells() const { return m_cells.dropped_cells(); }

private:
    static constexpr int aa_scale = 256;
    static constexpr int aa_mask = aa_scale - 1;
    static constexpr int aa_scale2 = aa_scale * 2;
    static constexpr int aa_mask2 = aa_scale2 - 1;

    enum status_e : std::uint8_t { status_initial = 0, status_line_to = 1, status_closed = 2 };

    void clip_segment(int x, int y);
    void add_any_vertex(double x, double y, unsigned cmd);
    void any_line_to_d(double x, double y);
    // An edge from the pen to (x, y) when both lie inside the clip box and the contour has begun:
    // what line_to_d does for it, without the steps of clip_segment. False (nothing done) for any
    // other edge.
    bool line_inside(double dx, double dy)
    {
        if (!m_clipping || m_prev_flags != 0 || m_status != status_line_to || m_pending_move) return false;
        // The box is tested on the scaled doubles: a point in [x1, x2) × [y1, y2) there is finite,
        // and truncates to subpixels inside the box, as upscale would make them. Any other point
        // (one on the box's far sides too) takes the full road.
        const double sx = dx * poly_subpixel_scale, sy = dy * poly_subpixel_scale;
        if (!(sx >= m_clip_lo_x && sx < m_clip_hi_x && sy >= m_clip_lo_y && sy < m_clip_hi_y)) return false;
        const int x = static_cast<int>(sx), y = static_cast<int>(sy);
        // An edge along a side of the box is summed per row (along_side).
        if (x == m_pen_x && (x == m_clip_box.x1 || x == m_clip_box.x2)) return false;
        m_cells.line_to_held(x, y);  // inside the box, so within the coordinate limits
        m_pen_x = m_prev_x = x;
        m_pen_y = m_prev_y = y;
        return true;
    }

    // calculate_alpha with the rule and the gamma table fixed at compile time; Gamma false skips
    // the table, for the identity table every rasterizer starts with.
    template <bool EvenOdd, bool Gamma>
    unsigned alpha_of(std::int64_t area) const
    {
        std::int64_t cover = (area < 0 ? -area : area) >> (poly_subpixel_shift + 1);
        if constexpr (EvenOdd) {
            cover &= aa_mask2;
            if (cover > aa_scale) cover = aa_scale2 - cover;
        }
        if (cover > aa_mask) cover = aa_mask;
        if constexpr (Gamma) return unsigned(m_gamma[cover]);
        else return unsigned(cover);
    }
    // Calls f.template operator()<EvenOdd, Gamma>() for this pass's rule and table, so that the
    // sweep's loops are built once for each and test neither per pixel.
    template <class F>
    void with_alpha_rule(F&& f) const
    {
        const bool even_odd = m_filling_rule == fill_even_odd;
        if (m_gamma_linear) {
            if (even_odd) f.template operator()<true, false>();
            else f.template operator()<false, false>();
        } else {
            if (even_odd) f.template operator()<true, true>();
            else f.template operator()<false, true>();
        }
    }

    // One row's coverage into t (a scanline, or solid_row): add_cell(x, alpha) for a column with
    // an edge in it, add_span(x, len, alpha) for the run up to the next such column; nothing
    // where the coverage is 0. Columns come in increasing x.
    template <bool EvenOdd, bool Gamma, class Target>
    void sweep_row(Target& t, int y) const
    {
        if (m_cells.dense()) {
            sweep_dense_row<EvenOdd, Gamma>(t, m_cells.dense_scanline(y));
            return;
        }
        unsigned num_cells = m_cells.scanline_num_cells(y);
        const cell_aa* const* cells = m_cells.scanline_cells(y);
        // The running cover is the winding number × 256; it and the summed area are kept in
        // 64 bits so that no overlap count can overflow them.
        std::int64_t cover = 0;
        while (num_cells) {
            const cell_aa* cur = *cells;
            int x = cur->x;
            std::int64_t area = cur->area;
            cover += cur->cover;
            // Cells of the same column are summed.
            while (--num_cells) {
                cur = *++cells;
                if (cur->x != x) break;
                area += cur->area;
                cover += cur->cover;
            }
            if (area) {
                const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512 - area);
                if (alpha) t.add_cell(x, alpha);
                ++x;
            }
            if (num_cells && cur->x > x) {
                const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512);
                if (alpha) t.add_span(x, unsigned(cur->x - x), alpha);
            }
        }
    }

    // One row of the dense road: the columns whose bits are set, in order, with the same steps as
    // the sorted road takes for the cells of a column (their sums are the grid's entries).
    template <bool EvenOdd, bool Gamma, class Target>
    void sweep_dense_row(Target& t, const rasterizer_cells_aa::dense_row& row) const
    {
        std::int64_t cover = 0;
        int from = 0;  // where the run after the previous column starts
        bool any = false;
        for (unsigned i = 0; i < row.words; ++i) {
            for (std::uint64_t b = row.bits[i]; b; b &= b - 1) {
                const unsigned col = (i << 6) + unsigned(__builtin_ctzll(b));
                const int x = row.x0 + int(col);
                if (any && x > from) {
                    const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512);
                    if (alpha) t.add_span(from, unsigned(x - from), alpha);
                }
                any = true;
                cover += row.sums[2 * col];
                const std::int64_t area = row.sums[2 * col + 1];
                from = x;
                if (area) {
                    const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512 - area);
                    if (alpha) t.add_cell(x, alpha);
                    ++from;
                }
            }
        }
    }

    // The solid sweeps of a dense pass (ras_rasterizer_solid_sweep.h): a narrow one column by
    // column, a wide one inside the box by clusters of neighbouring cells.
    template <bool EvenOdd, bool Gamma, class Out>
    void sweep_narrow(Out& out, const rect_i& box, int first, int last);
    template <bool EvenOdd, bool Gamma, class Out>
    void sweep_clusters(Out& out, int first, int last);
    // The target of sweep_solid's rows (ras_rasterizer_solid_sweep.h).
    template <class Out>
    struct solid_row;

    // Runs of contours along the left or right side of the clip box. Every edge outside the box on
    // that side is clipped to such a run, so they are summed per row of the box and become at most
    // one cell per row when the pass is sorted, however many edges lie out there and however long.
    // (A run on the side's line gives exactly these cells: its pieces have the side's x fraction,
    // and cells of one column and row are summed by the sweep anyway.)
    struct side_runs {
        pod_array<std::int32_t> cover;  // per row of the box, from its first row
        bool used = false;
    };
    bool along_side(int x, int y);
    bool side_run(side_runs& side, int y_from, int y_to);
    void flush_side(side_runs& side, int x);
    void flush_sides();

    rasterizer_cells_aa m_cells;
    int m_gamma[aa_scale];
    bool m_gamma_linear = true;  // the table is the identity
    pod_array<std::uint8_t> m_row_covers;  // sweep_solid's gathered columns
    filling_rule_e m_filling_rule = fill_non_zero;
    int m_start_x = 0;
    int m_start_y = 0;
    int m_clip_start_x = 0;
    int m_clip_start_y = 0;
    int m_prev_x = 0;
    int m_prev_y = 0;
    unsigned m_prev_flags = 0;
    status_e m_status = status_initial;
    int m_pen_x = 0;  // where the contour's last emitted edge ended
    int m_pen_y = 0;
    side_runs m_left_side;
    side_runs m_right_side;
    bool m_pending_move = false;  // a move_to was dropped: the next kept vertex starts the contour
    rect_i m_clip_box;
    double m_clip_lo_x = 0, m_clip_hi_x = 0, m_clip_lo_y = 0, m_clip_hi_y = 0;  // the box as doubles
    bool m_clipping = false;
    int m_cur_y = 0;
};

} // namespace ras

// The member templates of the solid sweeps, in a file of their own.
#include "raster/ras_rasterizer_solid_sweep.h"
