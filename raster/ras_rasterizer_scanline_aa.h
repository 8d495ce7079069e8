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
    // swept) when the row buffer cannot be had.
    template <class Out>
    bool sweep_solid(Out& out, const rect_i& box)
    {
        // A grid of one word a row is swept by column (sweep_narrow), its coverages indexed by
        // the grid's 64 columns.
        const bool narrow = m_cells.dense() && m_cells.dense_scanline(m_cells.min_y()).words == 1;
        std::int64_t width = std::int64_t(m_cells.max_x()) - m_cells.min_x() + 2;
        if (narrow) width = 64;
        if (width <= 0 || width > 0x7FFFFFF0 || !m_row_covers.capacity(unsigned(width))) return false;
        const int first = m_cur_y > box.y1 ? m_cur_y : box.y1;
        const int last = m_cells.max_y() < box.y2 ? m_cells.max_y() : box.y2;
        with_alpha_rule([&]<bool EvenOdd, bool Gamma>() {
            if (narrow) {
                sweep_narrow<EvenOdd, Gamma>(out, box, first, last);
                return;
            }
            if (m_cells.dense() && m_cells.min_x() >= box.x1 && m_cells.max_x() <= box.x2) {
                sweep_clusters<EvenOdd, Gamma>(out, first, last);
                return;
            }
            for (int y = first; y <= last; ++y) {
                solid_row<Out> row{out, m_row_covers.data(), y, box.x1, box.x2};
                sweep_row<EvenOdd, Gamma>(row, y);
                row.flush();
                // A shape's next rows begin and end about where this one did: their pixels are
                // fetched while the cells of the next row are swept (a fresh row's first pixel is
                // otherwise a cache miss that costs more than blending a short span).
                if (row.first_x <= row.last_x && y < last) {
                    out.prefetch(row.first_x, y + 1);
                    out.prefetch(row.last_x, y + 1);
                }
            }
        });
        m_cur_y = m_cells.max_y() + 1;
        return true;
    }

    // True when pixel (tx, ty) receives a non-zero coverage after gamma.    // True when pixel (tx, ty) receives a non-zero coverage after gamma.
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

    // The set bits of v. (The builtin is a library call on the x86-64 baseline, which has no
    // instruction for it.)
    static unsigned bit_count(std::uint64_t v)
    {
        v = v - ((v >> 1) & 0x5555555555555555u);
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return unsigned((v * 0x0101010101010101u) >> 56);
    }
    // The lowest run of set bits of b (not 0): returns where it starts, sets its length, and
    // clears it from b.
    static unsigned take_bit_run(std::uint64_t& b, unsigned& len)
    {
        const unsigned start = unsigned(__builtin_ctzll(b));
        const std::uint64_t rest = ~(b >> start);
        len = rest ? unsigned(__builtin_ctzll(rest)) : 64u - start;
        b = start + len >= 64 ? 0 : b & (~std::uint64_t(0) << (start + len));
        return start;
    }

    // sweep_solid for a dense pass at most 64 columns wide (a glyph, a small shape). A row with
    // cells in at least a quarter of its columns has its coverage worked out for every column
    // between its first and last cell without a branch, a column without a cell counting as an
    // empty one, and the pixels of non-zero coverage are blended as runs of cells. The coverages
    // are those of sweep_dense_row (a column's depends only on the sums up to it and its own
    // area), and a pixel blends alike as a cell or in a run, so the picture is the same; but the
    // many cells of a glyph's row cost no mispredicted branch each. Rows of few cells (the sides
    // of a round shape, with a run between) are walked cell by cell as in wider grids.
    template <bool EvenOdd, bool Gamma, class Out>
    void sweep_narrow(Out& out, const rect_i& box, int first, int last)
    {
        std::uint8_t* const covers = m_row_covers.data();
        const int x0 = m_cells.dense_scanline(m_cells.min_y()).x0;
        // The columns inside the box, as a mask of the row's 64.
        const std::int64_t lo_col = std::int64_t(box.x1) - x0, hi_col = std::int64_t(box.x2) - x0;
        if (hi_col < 0 || lo_col > 63) return;
        const unsigned from_col = lo_col < 0 ? 0 : unsigned(lo_col);
        const unsigned to_col = hi_col > 63 ? 63 : unsigned(hi_col);
        const std::uint64_t inside = (~std::uint64_t(0) >> (63 - to_col)) & (~std::uint64_t(0) << from_col);
        for (int y = first; y <= last; ++y) {
            const rasterizer_cells_aa::dense_row row = m_cells.dense_scanline(y);
            const std::uint64_t word = row.bits[0];
            if (!word) continue;
            const unsigned lo = unsigned(__builtin_ctzll(word));
            const unsigned hi = 63u - unsigned(__builtin_clzll(word));
            if (bit_count(word) * 4 < hi - lo + 1) {
                solid_row<Out> sparse{out, covers, y, box.x1, box.x2};
                sweep_dense_row<EvenOdd, Gamma>(sparse, row);
                sparse.flush();
            } else {
                std::int64_t cover = 0;
                std::uint64_t drawn = 0;  // columns of non-zero coverage
                for (unsigned c = lo; c <= hi; ++c) {
                    const std::int64_t keep = -std::int64_t((word >> c) & 1);
                    cover += row.sums[2 * c] & keep;
                    const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512 - (row.sums[2 * c + 1] & keep));
                    covers[c] = std::uint8_t(alpha);
                    drawn |= std::uint64_t(alpha != 0) << c;
                }
                drawn &= inside;
                while (drawn) {
                    unsigned len;
                    const unsigned start = take_bit_run(drawn, len);
                    out.cells(x0 + int(start), y, len, covers + start);
                }
            }
            if (y < last) {
                out.prefetch(x0 + int(lo), y + 1);
                out.prefetch(x0 + int(hi), y + 1);
            }
        }
    }

    // sweep_solid for a dense pass wider than 64 columns whose cells all lie inside the box. A
    // row's set bits are taken as clusters of neighbouring columns (the cells of one edge, or of
    // two edges that meet): the coverage of every column of a cluster is worked out without a
    // branch, and the cluster goes to out.cells as one piece, the run up to the next cluster to
    // out.run. The coverages are those of sweep_dense_row, a column without area counting as a
    // cell of its own coverage (which blends as the run would), and columns of coverage 0 are
    // left out as there; but the branches the processor cannot foresee come per cluster, not per
    // cell.
    template <bool EvenOdd, bool Gamma, class Out>
    void sweep_clusters(Out& out, int first, int last)
    {
        std::uint8_t* const covers = m_row_covers.data();
        for (int y = first; y <= last; ++y) {
            const rasterizer_cells_aa::dense_row row = m_cells.dense_scanline(y);
            std::int64_t cover = 0;
            int pend_x = 0;    // covers[0, n) are the pending cells from column pend_x
            unsigned n = 0;
            int from = 0;      // where the run after the previous cluster starts
            int first_x = 0x7FFFFFFF;
            bool any = false;
            auto flush = [&] {
                if (n) out.cells(pend_x, y, n, covers);
                n = 0;
            };
            for (unsigned i = 0; i < row.words; ++i) {
                for (std::uint64_t b = row.bits[i]; b;) {
                    unsigned len;
                    const unsigned col = (i << 6) + take_bit_run(b, len);
                    const int x = row.x0 + int(col);
                    if (any) {
                        if (x > from) {
                            const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512);
                            const unsigned gap = unsigned(x - from);
                            if (alpha) {
                                if (gap < 4 && n && from == pend_x + int(n)) {
                                    for (unsigned k = 0; k < gap; ++k) covers[n + k] = std::uint8_t(alpha);
                                    n += gap;
                                } else {
                                    flush();
                                    out.run(from, y, gap, alpha);
                                }
                            }
                        }
                    } else {
                        first_x = x;
                        any = true;
                    }
                    if (n && x != pend_x + int(n)) flush();
                    if (!n) pend_x = x;
                    std::uint8_t* const a = covers + n;
                    unsigned zero = 0;
                    const std::int32_t* const sums = row.sums + 2 * col;
                    for (unsigned k = 0; k < len; ++k) {
                        cover += sums[2 * k];
                        const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512 - sums[2 * k + 1]);
                        a[k] = std::uint8_t(alpha);
                        zero |= unsigned(alpha == 0);
                    }
                    if (!zero) [[likely]] {
                        n += len;
                    } else {
                        // Columns of coverage 0 split the cluster.
                        std::uint8_t cluster[64];
                        for (unsigned k = 0; k < len; ++k) cluster[k] = a[k];
                        for (unsigned k = 0; k < len; ++k) {
                            if (!cluster[k]) continue;
                            if (n && x + int(k) == pend_x + int(n)) {
                                covers[n++] = cluster[k];
                                continue;
                            }
                            flush();
                            pend_x = x + int(k);
                            covers[0] = cluster[k];
                            n = 1;
                        }
                    }
                    from = x + int(len);
                }
            }
            flush();
            if (any && y < last) {
                out.prefetch(first_x, y + 1);
                out.prefetch(from - 1, y + 1);
            }
        }
    }

    // The target of sweep_solid's rows: neighbouring columns with a coverage each are gathered
    // into one call of out.cells; a run of one coverage goes to out.run, unless it is short and
    // continues the gathered columns, where it joins them (the pixels blend alike either way).
    template <class Out>
    struct solid_row {
        Out& out;
        std::uint8_t* covers;
        int y;
        int lo, hi;  // the columns that may be drawn
        int x0 = 0;
        unsigned n = 0;
        int first_x = 0x7FFFFFFF;  // the first and last pixel drawn
        int last_x = -0x7FFFFFFF;

        void add_cell(int x, unsigned alpha)
        {
            if (x < lo || x > hi) [[unlikely]]
                return;
            if (n && x == x0 + int(n)) {
                covers[n++] = std::uint8_t(alpha);
                return;
            }
            flush();
            x0 = x;
            covers[0] = std::uint8_t(alpha);
            n = 1;
        }
        void add_span(int x, unsigned len, unsigned alpha)
        {
            if (x < lo || std::int64_t(x) + len - 1 > hi) [[unlikely]] {
                const std::int64_t from = x < lo ? lo : x;
                const std::int64_t to = std::int64_t(x) + len - 1 > hi ? hi : std::int64_t(x) + len - 1;
                if (from > to) return;
                x = int(from);
                len = unsigned(to - from + 1);
            }
            if (len < 4 && n && x == x0 + int(n)) {
                for (unsigned i = 0; i < len; ++i) covers[n + i] = std::uint8_t(alpha);
                n += len;
                return;
            }
            flush();
            out.run(x, y, len, alpha);
            if (x < first_x) first_x = x;
            last_x = x + int(len) - 1;
        }
        void flush()
        {
            if (n) {
                out.cells(x0, y, n, covers);
                if (x0 < first_x) first_x = x0;
                last_x = x0 + int(n) - 1;
            }
            n = 0;
        }
    };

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
