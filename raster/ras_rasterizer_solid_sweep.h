// The solid sweeps of the anti-aliased rasterizer: rasterizer_scanline_aa::sweep_solid hands the
// rows of a pass straight to a one-colour blend, without a scanline between, for the anti-aliased
// solid renderer (renderer_scanline_aa_solid::render_direct). Kept apart from the contour entry
// points and the scanline sweep whose cells they share; ras_rasterizer_scanline_aa.h includes this
// file at its end, so every user of the rasterizer has them.
#pragma once

#include <cstdint>

#include "raster/ras_rasterizer_scanline_aa.h"

namespace ras {

namespace detail {
// The set bits of v. (The builtin is a library call on the x86-64 baseline, which has no
// instruction for it.)
inline unsigned bit_count(std::uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return unsigned((v * 0x0101010101010101u) >> 56);
}
// The lowest run of set bits of b (not 0): returns where it starts, sets its length, and
// clears it from b.
inline unsigned take_bit_run(std::uint64_t& b, unsigned& len)
{
    const unsigned start = unsigned(__builtin_ctzll(b));
    const std::uint64_t rest = ~(b >> start);
    len = rest ? unsigned(__builtin_ctzll(rest)) : 64u - start;
    b = start + len >= 64 ? 0 : b & (~std::uint64_t(0) << (start + len));
    return start;
}
} // namespace detail

// The target of sweep_solid's rows: neighbouring columns with a coverage each are gathered
// into one call of out.cells; a run of one coverage goes to out.run, unless it is short and
// continues the gathered columns, where it joins them (the pixels blend alike either way).
template <class Out>
struct rasterizer_scanline_aa::solid_row {
    Out& out;
    std::uint8_t* covers;
    int y;
    int lo, hi; // the columns that may be drawn
    int x0 = 0;
    unsigned n = 0;
    int first_x = 0x7FFFFFFF; // the first and last pixel drawn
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

template <class Out>
inline bool rasterizer_scanline_aa::sweep_solid(Out& out, const rect_i& box)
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

// sweep_solid for a dense pass at most 64 columns wide (a glyph, a small shape). A row with
// cells in at least a quarter of its columns has its coverage worked out for every column
// between its first and last cell without a branch, a column without a cell counting as an
// empty one, and the pixels of non-zero coverage are blended as runs of cells. The coverages
// are those of sweep_dense_row (a column's depends only on the sums up to it and its own
// area), and a pixel blends alike as a cell or in a run, so the picture is the same; but the
// many cells of a glyph's row cost no mispredicted branch each. Rows of few cells (the sides
// of a round shape, with a run between) are walked cell by cell as in wider grids.
template <bool EvenOdd, bool Gamma, class Out>
inline void rasterizer_scanline_aa::sweep_narrow(Out& out, const rect_i& box, int first, int last)
{
    std::uint8_t* const covers = m_row_covers.data();
    const int x0 = m_cells.dense_scanline(m_cells.min_y()).x0;
    // The columns inside the box, as a mask of the row's 64.
    const std::int64_t lo_col = std::int64_t(box.x1) - x0, hi_col = std::int64_t(box.x2) - x0;
    if (hi_col < 0 || lo_col > 63) return;
    const unsigned from_col = lo_col < 0 ? 0 : unsigned(lo_col);
    const unsigned to_col = hi_col > 63 ? 63 : unsigned(hi_col);
    const std::uint64_t inside =
        (~std::uint64_t(0) >> (63 - to_col)) & (~std::uint64_t(0) << from_col);
    for (int y = first; y <= last; ++y) {
        const rasterizer_cells_aa::dense_row row = m_cells.dense_scanline(y);
        const std::uint64_t word = row.bits[0];
        if (!word) continue;
        const unsigned lo = unsigned(__builtin_ctzll(word));
        const unsigned hi = 63u - unsigned(__builtin_clzll(word));
        if (detail::bit_count(word) * 4 < hi - lo + 1) {
            solid_row<Out> sparse{out, covers, y, box.x1, box.x2};
            sweep_dense_row<EvenOdd, Gamma>(sparse, row);
            sparse.flush();
        } else {
            std::int64_t cover = 0;
            std::uint64_t drawn = 0; // columns of non-zero coverage
            for (unsigned c = lo; c <= hi; ++c) {
                const std::int64_t keep = -std::int64_t((word >> c) & 1);
                cover += row.sums[2 * c] & keep;
                const unsigned alpha =
                    alpha_of<EvenOdd, Gamma>(cover * 512 - (row.sums[2 * c + 1] & keep));
                covers[c] = std::uint8_t(alpha);
                drawn |= std::uint64_t(alpha != 0) << c;
            }
            drawn &= inside;
            while (drawn) {
                unsigned len;
                const unsigned start = detail::take_bit_run(drawn, len);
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
inline void rasterizer_scanline_aa::sweep_clusters(Out& out, int first, int last)
{
    std::uint8_t* const covers = m_row_covers.data();
    for (int y = first; y <= last; ++y) {
        const rasterizer_cells_aa::dense_row row = m_cells.dense_scanline(y);
        std::int64_t cover = 0;
        int pend_x = 0; // covers[0, n) are the pending cells from column pend_x
        unsigned n = 0;
        int from = 0; // where the run after the previous cluster starts
        int first_x = 0x7FFFFFFF;
        bool any = false;
        auto flush = [&] {
            if (n) out.cells(pend_x, y, n, covers);
            n = 0;
        };
        for (unsigned i = 0; i < row.words; ++i) {
            for (std::uint64_t b = row.bits[i]; b;) {
                unsigned len;
                const unsigned col = (i << 6) + detail::take_bit_run(b, len);
                const int x = row.x0 + int(col);
                if (any) {
                    if (x > from) {
                        const unsigned alpha = alpha_of<EvenOdd, Gamma>(cover * 512);
                        const unsigned gap = unsigned(x - from);
                        if (alpha) {
                            if (gap < 4 && n && from == pend_x + int(n)) {
                                for (unsigned k = 0; k < gap; ++k)
                                    covers[n + k] = std::uint8_t(alpha);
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

} // namespace ras
