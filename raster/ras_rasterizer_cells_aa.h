// The cell storage of the anti-aliased rasterizer: edges in 1/256 pixel become cells carrying a
// coverage delta and an area, kept in reused blocks and sorted by row and column for the sweep.
// Used by rasterizer_scanline_aa only.
//
// Two roads lead from the cells to the sweep. A pass whose bounding box is small (at most
// dense_limit pixels) is summed into a grid of that box instead of being sorted: cover and area
// side by side in 32 bits each (the sums the sweep would form), and a bit per column and row that
// says a cell was stored there, whose set bits the sweep walks in order. Other passes are sorted: a
// counting sort by row, then each row by x. Both give the sweep the same columns with the same
// sums, so the spans and pixels are the same whichever road a pass takes: a pass with an entry
// whose sum leaves 32 bits (tens of thousands of edges through one pixel) is sorted instead, as
// the sorted road sums a column in 64 bits.
//
// A pass starts by recording its pen movements instead of making cells. While the box of the
// recorded points stays within dense_limit pixels and the record short, the grid is sized from
// that box at the sort and the recorded edges make their cells straight into it: no cell is
// stored twice. A pass that outgrows either limit makes its cells at once from then on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"

namespace ras {

// Subpixel units: coordinates inside the rasterizer are fixed point with 8 fraction bits.
inline constexpr int poly_subpixel_shift = 8;
inline constexpr int poly_subpixel_scale = 1 << poly_subpixel_shift;
inline constexpr int poly_subpixel_mask = poly_subpixel_scale - 1;

// Floor division by a positive divisor below 2^22 that serves many numerators: a multiplication by
// its rounded-up reciprocal, one too large at most, then corrected, so that quot and rem are
// exactly those of floor_div. Used for the rows of an edge, whose pieces have one of two widths.
struct cell_row_divider {
    int d = 1;
    std::uint64_t m = std::uint64_t(1) << 32;
    int step_quot = 0;  // floor_div(256 × dy of a whole row, d)
    int step_rem = 0;

    void set(int divisor, int row_dy = poly_subpixel_scale)
    {
        d = divisor;
        m = ((std::uint64_t(1) << 32) + unsigned(divisor) - 1) / unsigned(divisor);
        // A whole row's step, through the reciprocal too: one division per divisor, not two.
        divide(poly_subpixel_scale * row_dy, step_quot, step_rem);
    }
    // n within ±2^24 (the numerators of render_hline: a fraction of 256 times a row's height).
    void divide(int n, int& quot, int& rem) const
    {
        const std::uint32_t a = n < 0 ? std::uint32_t(-std::int64_t(n)) : std::uint32_t(n);
        std::uint32_t q = std::uint32_t((std::uint64_t(a) * m) >> 32);
        std::int64_t r = std::int64_t(a) - std::int64_t(q) * d;
        if (r < 0) {
            --q;
            r += d;
        }
        if (n >= 0) {
            quot = int(q);
            rem = int(r);
        } else if (r == 0) {
            quot = -int(q);
            rem = 0;
        } else {
            quot = -int(q) - 1;
            rem = d - int(r);
        }
    }
};

// One pixel's worth of edge pieces. cover is the signed vertical extent of the pieces (positive
// going down); area is the sum of (fx1 + fx2) × dy, twice the signed area left of the pieces.
struct cell_aa {
    std::int32_t x;
    std::int32_t y;
    std::int32_t cover;
    std::int32_t area;
};
static_assert(sizeof(cell_aa) == 16, "cells are 16 bytes: 4096 fill one 64 KiB block");

class rasterizer_cells_aa {
public:
    static constexpr unsigned cell_block_shift = 12;
    static constexpr unsigned cell_block_size = 1u << cell_block_shift;  // 4096 cells, 64 KiB
    static constexpr unsigned cell_block_mask = cell_block_size - 1;
    static constexpr unsigned cell_block_pool = 256;   // growth of the block table
    static constexpr unsigned cell_block_limit = 1024; // 4,194,304 cells per pass at most
    // Passes whose bounding box holds at most this many pixels take the dense road: its grid is
    // 8 bytes a pixel (512 KiB at most), and only the entries of stored cells are ever touched.
    static constexpr unsigned dense_limit = 1u << 16;

    // Which road sort_cells takes; tests force one to compare them. A box above dense_limit is
    // sorted whatever is asked.
    enum class road : std::uint8_t { automatic, sorted, dense };

    struct sorted_y {
        std::uint32_t start;
        std::uint32_t num;
    };

    rasterizer_cells_aa() { reset(); }
    ~rasterizer_cells_aa();
    rasterizer_cells_aa(const rasterizer_cells_aa&) = delete;
    rasterizer_cells_aa& operator=(const rasterizer_cells_aa&) = delete;

    // Starts a new pass; blocks, the block table and the sort arrays are kept for reuse.
    void reset();

    // Pen movements in subpixel units, held within ±subpixel_coord_limit so that the difference of
    // two of them fits in 32 bits.
    void move_to(int x, int y);
    void line_to(int x, int y)
    {
        // Inline while the pass records and its record has room, as for the edges of most shapes.
        line_to_held(hold_subpixel_coord(x), hold_subpixel_coord(y));
    }
    // line_to for a point already within ±subpixel_coord_limit.
    void line_to_held(int x, int y)
    {
        if (!(m_recording && record_line_in_room(x, y))) line_to_any(x, y);
    }
    // Adds cover and area to the cell of column x, row y, as an edge piece inside it would; the
    // pen stays where it is.
    void add_cell(int x, int y, int cover, int area);

    void sort_cells();
    void choose_road(road r)
    {
        m_road = r;
        if (r == road::sorted && m_recording) stop_recording();
    }

    unsigned total_cells() const { return m_num_cells; }
    // Cells of this pass that were lost: past the block limit, for lack of memory, or all of them
    // when the sort arrays could not be had. Above 0 the pass renders incompletely.
    std::uint64_t dropped_cells() const { return m_dropped_cells; }
    bool sorted() const { return m_sorted; }
    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }

    // After sort_cells: whether the pass took the dense road. Its rows are read with dense_scanline,
    // the sorted road's with scanline_num_cells and scanline_cells.
    bool dense() const { return m_dense; }

    // One row of the dense grid: bit i of the words marks column x0 + i, whose summed cover and
    // area are sums[2i] and sums[2i + 1].
    struct dense_row {
        const std::uint64_t* bits;
        unsigned words;
        int x0;
        const std::int32_t* sums;
    };
    dense_row dense_scanline(int y) const
    {
        const unsigned r = unsigned(y - m_grid_y0);
        return {m_dense_bits.data() + std::size_t(r) * m_dense_words, m_dense_words, m_grid_x0,
                m_dense_sums.data() + 2 * std::size_t(r) * m_dense_width};
    }

    // Valid after sort_cells on the sorted road, for rows min_y..max_y.
    unsigned scanline_num_cells(int y) const { return m_sorted_y[unsigned(y - m_min_y)].num; }
    const cell_aa* const* scanline_cells(int y) const
    {
        return m_sorted_cells.data() + m_sorted_y[unsigned(y - m_min_y)].start;
    }

private:
    // Where the cells of the pass go: the blocks, or the grid of a recorded pass.
    enum class store : std::uint8_t { blocks, grid };

    // Moves the current cell cur to column x, row y, storing it first unless it is there already.
    template <store To>
    void set_cell(cell_aa& cur, int x, int y)
    {
        if (cur.x != x || cur.y != y) {
            store_cell<To>(cur);
            cur.x = x;
            cur.y = y;
            cur.cover = 0;
            cur.area = 0;
        }
    }
    template <store To>
    void set_curr_cell(int x, int y) { set_cell<To>(m_curr_cell, x, y); }
    // Stores a cell unless it is empty. Inline: it runs for nearly every cell an edge crosses;
    // only the start of a new block goes out of line.
    template <store To>
    void store_cell(const cell_aa& c)
    {
        if ((c.area | c.cover) == 0) return;
        if constexpr (To == store::blocks) {
            if ((m_num_cells & cell_block_mask) == 0 && !start_block()) return;
            *m_curr_cell_ptr++ = c;
        } else {
            // The grid's cells lie in the record's box; the pass's box is made from its bits.
            add_to_grid(c);
            ++m_num_cells;
            return;
        }
        ++m_num_cells;
        if (c.x < m_min_x) m_min_x = c.x;
        if (c.x > m_max_x) m_max_x = c.x;
        if (c.y < m_min_y) m_min_y = c.y;
        if (c.y > m_max_y) m_max_y = c.y;
    }
    template <store To>
    void add_curr_cell() { store_cell<To>(m_curr_cell); }
    // Adds a cell to the grid's entry of its column and row. Only the bits were cleared for the
    // pass: an entry whose bit is still clear is overwritten rather than added to, so what earlier
    // passes left there never counts. Most cells are the first of their entry, which is then
    // written without being read: the entry is seldom in the nearest cache, and a read would hold
    // up the edge walk.
    void add_to_grid(const cell_aa& c)
    {
        const unsigned col = unsigned(c.x - m_grid_x0);
        const unsigned row = unsigned(c.y - m_grid_y0);
        std::int32_t* sums = m_dense_sums.data() + 2 * (std::size_t(row) * m_dense_width + col);
        std::uint64_t& word = m_dense_bits.data()[std::size_t(row) * m_dense_words + (col >> 6)];
        const std::uint64_t bit = std::uint64_t(1) << (col & 63);
        if (word & bit) [[unlikely]] {
            // A sum that leaves 32 bits sends the pass to the sorted road (see sort_cells).
            m_grid_overflow |= __builtin_add_overflow(sums[0], c.cover, &sums[0]);
            m_grid_overflow |= __builtin_add_overflow(sums[1], c.area, &sums[1]);
        } else {
            sums[0] = c.cover;
            sums[1] = c.area;
            word |= bit;
        }
    }
    bool start_block();
    bool allocate_block();
    template <class F>
    void for_each_cell(F&& f) const;
    bool grid_for_box(int min_x, int min_y, int max_x, int max_y);
    bool sum_into_grid();
    void bounds_from_grid();
    template <store To>
    void render_hline(cell_aa& cur, int ey, int x1, int y1, int x2, int y2, const cell_row_divider* div = nullptr);
    template <store To>
    void render_line(int x1, int y1, int x2, int y2);
    // The widest edge render_edge takes; render_line halves wider ones.
    static constexpr int edge_dx_limit = 16384 << poly_subpixel_shift;
    template <store To>
    void render_edge(cell_aa& cur, int x1, int y1, int x2, int y2);
    template <store To>
    void replay_record();
    // Appends to the pass's record; false when the pass stopped recording instead (its cells are
    // then made at once, this one by the caller).
    bool record(std::uint8_t kind, int x, int y, int cover = 0, int area = 0);
    // record(rec_line, x, y) with the pen moved, when the record has room and its box stays within
    // the grid; false (nothing done) otherwise.
    bool record_line_in_room(int x, int y)
    {
        if (m_record_size == 0 || m_record_size >= m_record.size() || m_record_size >= record_limit) return false;
        const std::int64_t px = x >> poly_subpixel_shift, py = y >> poly_subpixel_shift;
        const std::int64_t min_x = px < m_rec_min_x ? px : m_rec_min_x;
        const std::int64_t max_x = px > m_rec_max_x ? px : m_rec_max_x;
        const std::int64_t min_y = py < m_rec_min_y ? py : m_rec_min_y;
        const std::int64_t max_y = py > m_rec_max_y ? py : m_rec_max_y;
        if ((max_x - min_x + 1) * (max_y - min_y + 1) > std::int64_t(dense_limit)) return false;
        m_rec_min_x = min_x;
        m_rec_max_x = max_x;
        m_rec_min_y = min_y;
        m_rec_max_y = max_y;
        m_record.data()[m_record_size++] = recorded{x, y, 0, 0, rec_line};
        m_sorted = false;
        m_cur_x = x;
        m_cur_y = y;
        return true;
    }
    void line_to_any(int x, int y);
    void stop_recording();
    void restart_cells();

    unsigned m_num_blocks = 0;
    unsigned m_max_blocks = 0;
    unsigned m_curr_block = 0;
    unsigned m_num_cells = 0;
    std::uint64_t m_dropped_cells = 0;
    int m_cur_x = 0;
    int m_cur_y = 0;
    int m_min_x, m_min_y, m_max_x, m_max_y;
    bool m_sorted = false;
    // False when the block for the next cell could not be had: cells are then dropped until the
    // next pass, exactly as past the block limit.
    bool m_blocks_exhausted = false;
    cell_aa** m_cells = nullptr;
    cell_aa* m_curr_cell_ptr = nullptr;
    cell_aa m_curr_cell;
    pod_array<const cell_aa*> m_sorted_cells;
    pod_array<sorted_y> m_sorted_y;
    // The counting sort of long rows: a count per column of the pass, and the row being placed.
    static constexpr unsigned count_sort_min = 256;
    void count_sort_cells(const cell_aa** row, unsigned num);
    pod_array<std::uint32_t> m_column_counts;
    pod_array<const cell_aa*> m_row_scratch;

    // The dense road. A pass clears only the bits (a word per 64 columns of a row); the entries it
    // reads are those it wrote, so the grid is never cleared as a whole.
    road m_road = road::automatic;
    bool m_dense = false;
    int m_grid_x0 = 0;           // column and row of the grid's first entry
    int m_grid_y0 = 0;
    unsigned m_dense_width = 0;  // columns of the grid, its row stride in entries
    unsigned m_dense_words = 0;  // 64-bit words of bits per row
    pod_array<std::int32_t> m_dense_sums;  // cover and area of each entry
    bool m_grid_overflow = false;          // an entry's sum left 32 bits
    pod_array<std::uint64_t> m_dense_bits;

    // The record of a pass that may still take the grid (see the top of this file): its pen
    // movements and added cells in order, and the box of their pixels.
    struct recorded {
        std::int32_t x, y, cover, area;
        std::uint8_t kind;  // rec_move, rec_line or rec_cell
    };
    static constexpr std::uint8_t rec_move = 0, rec_line = 1, rec_cell = 2;
    static constexpr unsigned record_limit = 1u << 13;
    bool m_recording = true;
    pod_array<recorded> m_record;
    unsigned m_record_size = 0;
    std::int64_t m_rec_min_x, m_rec_min_y, m_rec_max_x, m_rec_max_y;
};

} // namespace ras
