// Edges to cells, the cell blocks, and the two roads to the sweep: the dense grid of a small
// bounding box, and the two-stage sort (counting sort by row, quick sort by x).
#include "raster/ras_rasterizer_cells_aa.h"

#include <cstring>
#include <limits>

namespace ras {

namespace {

// Cells sum the pieces of every edge that passes through them. A pathological path (tens of
// thousands of edges through one pixel) can exceed 32 bits; the sums then wrap as the machine
// does instead of overflowing a signed value.
inline void accumulate(cell_aa& c, int cover, int area)
{
    c.cover = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.cover) +
                                        static_cast<std::uint32_t>(cover));
    c.area = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.area) +
                                       static_cast<std::uint32_t>(area));
}

// Floor division with a positive divisor: the remainder comes out in 0..divisor − 1.
struct floor_div {
    int quot;
    int rem;
    floor_div(int p, int d) : quot(p / d), rem(p % d)
    {
        if (rem < 0) {
            --quot;
            rem += d;
        }
    }
};

// Quick sort of one row's cell pointers by x, with an explicit stack; ranges of nine cells or
// fewer are finished by insertion sort. Cells of equal x keep no particular order: the sweep sums
// them. The stack always takes the larger part, so 40 ranges are never exceeded (log2 of 2^32).
// The general quick_sort of the containers does the same walk; this one runs for every row of
// every shape, so it keeps the pivot's x in a register and moves cells instead of swapping them.
void qsort_cells(const cell_aa** start, unsigned num)
{
    const cell_aa** stack[80];
    const cell_aa*** top = stack;
    const cell_aa** base = start;
    const cell_aa** limit = start + num;
    auto swap = [](const cell_aa** a, const cell_aa** b) {
        const cell_aa* t = *a;
        *a = *b;
        *b = t;
    };

    for (;;) {
        std::ptrdiff_t len = limit - base;
        if (len > 9) {
            swap(base + len / 2, base);
            const cell_aa** i = base + 1;
            const cell_aa** j = limit - 1;
            // Median of three into base; *i ≤ pivot ≤ *j then stop both scans below.
            if ((*j)->x < (*i)->x) swap(i, j);
            if ((*base)->x < (*i)->x) swap(base, i);
            if ((*j)->x < (*base)->x) swap(base, j);
            const int pivot = (*base)->x;
            for (;;) {
                do ++i; while ((*i)->x < pivot);
                do --j; while (pivot < (*j)->x);
                if (i > j) break;
                swap(i, j);
            }
            swap(base, j);
            if (j - base > limit - i) {
                top[0] = base;
                top[1] = j;
                base = i;
            } else {
                top[0] = i;
                top[1] = limit;
                limit = j;
            }
            top += 2;
        } else {
            // Insertion sort holding the inserted cell and its x in registers: each step is one
            // load and one move instead of a swap.
            for (const cell_aa** i = base + 1; i < limit; ++i) {
                const cell_aa* cell = *i;
                const int x = cell->x;
                const cell_aa** j = i;
                while (j > base && x < j[-1]->x) {
                    *j = j[-1];
                    --j;
                }
                *j = cell;
            }
            if (top == stack) return;
            top -= 2;
            base = top[0];
            limit = top[1];
        }
    }
}

} // namespace

rasterizer_cells_aa::~rasterizer_cells_aa()
{
    while (m_num_blocks) {
        --m_num_blocks;
        ras_free(m_cells[m_num_blocks]);
    }
    ras_free(m_cells);
}

void rasterizer_cells_aa::reset()
{
    m_dense = false;
    m_grid_overflow = false;
    m_num_cells = 0;
    m_dropped_cells = 0;
    m_curr_block = 0;
    // 0x7FFF marks "no cell yet": a cell at that position would only be accumulated into, and an
    // empty current cell is never stored, so the marker needs no special case.
    m_curr_cell.x = 0x7FFF;
    m_curr_cell.y = 0x7FFF;
    m_curr_cell.cover = 0;
    m_curr_cell.area = 0;
    m_sorted = false;
    m_blocks_exhausted = false;
    m_min_x = 0x7FFFFFFF;
    m_min_y = 0x7FFFFFFF;
    m_max_x = -0x7FFFFFFF;
    m_max_y = -0x7FFFFFFF;
    m_recording = m_road != road::sorted;
    m_record_size = 0;
    m_rec_min_x = m_rec_min_y = 0x7FFFFFFF;
    m_rec_max_x = m_rec_max_y = -0x7FFFFFFF;
}

bool rasterizer_cells_aa::allocate_block()
{
    if (m_curr_block >= m_num_blocks) {
        if (m_num_blocks >= m_max_blocks) {
            cell_aa** table = nullptr;
            if (!ras_alloc_array(table, m_max_blocks + cell_block_pool)) return false;
            if (m_num_blocks) std::memcpy(table, m_cells, m_num_blocks * sizeof(cell_aa*));
            ras_free(m_cells);
            m_cells = table;
            m_max_blocks += cell_block_pool;
        }
        cell_aa* block = nullptr;
        if (!ras_alloc_array(block, cell_block_size)) return false;
        m_cells[m_num_blocks++] = block;
    }
    m_curr_cell_ptr = m_cells[m_curr_block++];
    return true;
}

// A new block is due. Past the limit, or when memory ran out, the cell is dropped: the shape then
// renders incompletely, but nothing is written through a missing block.
bool rasterizer_cells_aa::start_block()
{
    if (m_blocks_exhausted || m_curr_block >= cell_block_limit || !allocate_block()) {
        m_blocks_exhausted = true;
        ++m_dropped_cells;
        return false;
    }
    return true;
}

// Appends to the record of the pass, or stops recording when the pass outgrows the grid or the
// record: the cells recorded so far are then made, and the pass goes on without a record.
bool rasterizer_cells_aa::record(std::uint8_t kind, int x, int y, int cover, int area)
{
    if (m_record_size == 0 && kind == rec_line) {
        // A pass that starts with a line starts from the pen of the pass before, outside the box.
        stop_recording();
        return false;
    }
    // The pixel a cell or a pen position lies in; edges between two recorded points stay within
    // their box.
    const std::int64_t px = kind == rec_cell ? x : x >> poly_subpixel_shift;
    const std::int64_t py = kind == rec_cell ? y : y >> poly_subpixel_shift;
    const std::int64_t min_x = px < m_rec_min_x ? px : m_rec_min_x;
    const std::int64_t max_x = px > m_rec_max_x ? px : m_rec_max_x;
    const std::int64_t min_y = py < m_rec_min_y ? py : m_rec_min_y;
    const std::int64_t max_y = py > m_rec_max_y ? py : m_rec_max_y;
    if ((max_x - min_x + 1) * (max_y - min_y + 1) > std::int64_t(dense_limit) || m_record_size >= record_limit) {
        stop_recording();
        return false;
    }
    if (m_record_size == m_record.size()) {
        // Grow by doubling, keeping what is recorded; without memory the pass stops recording.
        pod_array<recorded> bigger;
        const unsigned want = m_record_size ? m_record_size * 2 : 256;
        if (!bigger.allocate(want)) {
            stop_recording();
            return false;
        }
        if (m_record_size) std::memcpy(bigger.data(), m_record.data(), m_record_size * sizeof(recorded));
        m_record = std::move(bigger);
    }
    m_rec_min_x = min_x;
    m_rec_max_x = max_x;
    m_rec_min_y = min_y;
    m_rec_max_y = max_y;
    m_record.data()[m_record_size++] = recorded{x, y, cover, area, kind};
    return true;
}

// The record so far becomes cells in the blocks, exactly as if they had been made at once.
void rasterizer_cells_aa::stop_recording()
{
    m_recording = false;
    restart_cells();
    replay_record<store::blocks>();
    m_record_size = 0;
}

// The edges are walked here rather than through render_line, with the current cell and the pen in
// locals from one edge to the next: most edges of a small shape span a row or two, and the call
// and the trip of the current cell through memory would cost more than their cells.
template <rasterizer_cells_aa::store To>
void rasterizer_cells_aa::replay_record()
{
    cell_aa cur = m_curr_cell;
    int pen_x = m_cur_x, pen_y = m_cur_y;
    const recorded* r = m_record.data();
    for (unsigned i = 0; i < m_record_size; ++i, ++r) {
        if (r->kind == rec_move) {
            set_cell<To>(cur, r->x >> poly_subpixel_shift, r->y >> poly_subpixel_shift);
        } else if (r->kind == rec_line) {
            const int dx = r->x - pen_x;
            if (dx < edge_dx_limit && dx > -edge_dx_limit) {
                render_edge<To>(cur, pen_x, pen_y, r->x, r->y);
            } else {
                m_curr_cell = cur;
                render_line<To>(pen_x, pen_y, r->x, r->y);
                cur = m_curr_cell;
            }
        } else {
            set_cell<To>(cur, r->x, r->y);
            accumulate(cur, r->cover, r->area);
            continue;
        }
        pen_x = r->x;
        pen_y = r->y;
    }
    m_curr_cell = cur;
    m_cur_x = pen_x;
    m_cur_y = pen_y;
}

void rasterizer_cells_aa::move_to(int x, int y)
{
    x = hold_subpixel_coord(x);
    y = hold_subpixel_coord(y);
    if (m_sorted) reset();
    if (!(m_recording && record(rec_move, x, y)))
        set_curr_cell<store::blocks>(x >> poly_subpixel_shift, y >> poly_subpixel_shift);
    m_cur_x = x;
    m_cur_y = y;
}

// line_to past the inline case; x and y are held.
void rasterizer_cells_aa::line_to_any(int x, int y)
{
    m_sorted = false;
    if (!(m_recording && record(rec_line, x, y))) render_line<store::blocks>(m_cur_x, m_cur_y, x, y);
    m_cur_x = x;
    m_cur_y = y;
}

void rasterizer_cells_aa::add_cell(int x, int y, int cover, int area)
{
    if (m_sorted) reset();
    if (m_recording && record(rec_cell, x, y, cover, area)) return;
    set_curr_cell<store::blocks>(x, y);
    accumulate(m_curr_cell, cover, area);
}

// One row's piece of an edge, from (x1, y1) to (x2, y2) where y1 and y2 are fractions 0..256
// within row ey. On entry the current cell cur is the one of x1; on exit the one of x2.
template <rasterizer_cells_aa::store To>
[[gnu::always_inline]] inline void rasterizer_cells_aa::render_hline(cell_aa& cur, int ey, int x1, int y1, int x2, int y2,
                                                                     const cell_row_divider* div)
{
    int ex1 = x1 >> poly_subpixel_shift;
    const int ex2 = x2 >> poly_subpixel_shift;
    const int fx1 = x1 & poly_subpixel_mask;
    const int fx2 = x2 & poly_subpixel_mask;

    if (y1 == y2) {  // horizontal piece: no coverage, only the position moves
        set_cell<To>(cur, ex2, ey);
        return;
    }
    if (ex1 == ex2) {  // inside one cell
        const int delta = y2 - y1;
        accumulate(cur, delta, (fx1 + fx2) * delta);
        return;
    }

    // Several cells: walk them with an exact integer DDA on the vertical extent.
    int p = (poly_subpixel_scale - fx1) * (y2 - y1);
    int first = poly_subpixel_scale;
    int incr = 1;
    int dx = x2 - x1;
    if (dx < 0) {
        p = fx1 * (y2 - y1);
        first = 0;
        incr = -1;
        dx = -dx;
    }
    int delta, mod;
    if (div) {
        div->divide(p, delta, mod);
    } else {
        const floor_div d(p, dx);
        delta = d.quot;
        mod = d.rem;
    }
    accumulate(cur, delta, (fx1 + first) * delta);
    ex1 += incr;
    set_cell<To>(cur, ex1, ey);
    y1 += delta;

    if (ex1 != ex2) {
        int lift, rem;
        if (div) {
            lift = div->step_quot;
            rem = div->step_rem;
        } else {
            const floor_div step(poly_subpixel_scale * (y2 - y1 + delta), dx);
            lift = step.quot;
            rem = step.rem;
        }
        mod -= dx;
        while (ex1 != ex2) {
            // The carry of the DDA without a branch: it comes at no pattern the processor can learn.
            mod += rem;
            const int carry = -int(mod >= 0);
            mod -= dx & carry;
            delta = lift - carry;
            accumulate(cur, delta, poly_subpixel_scale * delta);
            y1 += delta;
            ex1 += incr;
            set_cell<To>(cur, ex1, ey);
        }
    }
    delta = y2 - y1;
    accumulate(cur, delta, (fx2 + poly_subpixel_scale - first) * delta);
}

template <rasterizer_cells_aa::store To>
void rasterizer_cells_aa::render_line(int x1, int y1, int x2, int y2)
{
    // Coordinates are within ±subpixel_coord_limit (2^29), so dx and the sums below fit in 32 bits.
    // Wide edges are halved until dx stays under 2^22: the products (256 × dx) of the DDA then fit
    // as well.
    const int dx = x2 - x1;
    if (dx >= edge_dx_limit || dx <= -edge_dx_limit) {
        const int cx = (x1 + x2) >> 1;
        const int cy = (y1 + y2) >> 1;
        render_line<To>(x1, y1, cx, cy);
        render_line<To>(cx, cy, x2, y2);
        return;
    }
    // The current cell is walked in a local, which the compiler keeps in registers: as a member
    // it would be written back to memory at every step.
    cell_aa cur = m_curr_cell;
    render_edge<To>(cur, x1, y1, x2, y2);
    m_curr_cell = cur;
}

// An edge whose dx is under 2^22, from the current cell cur (see render_line).
template <rasterizer_cells_aa::store To>
[[gnu::always_inline]] inline void rasterizer_cells_aa::render_edge(cell_aa& cur, int x1, int y1, int x2, int y2)
{
    int dx = x2 - x1;
    int dy = y2 - y1;
    int ey1 = y1 >> poly_subpixel_shift;
    const int ey2 = y2 >> poly_subpixel_shift;
    const int fy1 = y1 & poly_subpixel_mask;
    const int fy2 = y2 & poly_subpixel_mask;

    if (ey1 == ey2) {
        render_hline<To>(cur, ey1, x1, fy1, x2, fy2);
        return;
    }

    int incr = 1;
    if (dx == 0) {
        // Vertical edge: one cell per row, all with the same x fraction.
        const int ex = x1 >> poly_subpixel_shift;
        const int two_fx = (x1 - (ex << poly_subpixel_shift)) << 1;
        int first = poly_subpixel_scale;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }
        int delta = first - fy1;
        accumulate(cur, delta, two_fx * delta);
        ey1 += incr;
        set_cell<To>(cur, ex, ey1);

        delta = first + first - poly_subpixel_scale;
        const int area = two_fx * delta;
        while (ey1 != ey2) {
            cur.cover = delta;
            cur.area = area;
            ey1 += incr;
            set_cell<To>(cur, ex, ey1);
        }
        delta = fy2 - poly_subpixel_scale + first;
        accumulate(cur, delta, two_fx * delta);
        return;
    }

    // General edge: one render_hline per row, the x where the edge crosses each row boundary
    // found by an exact integer DDA.
    int p = (poly_subpixel_scale - fy1) * dx;
    int first = poly_subpixel_scale;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    floor_div d(p, dy);
    int mod = d.rem;
    int x_from = x1 + d.quot;
    render_hline<To>(cur, ey1, x1, fy1, x_from, first);
    ey1 += incr;
    set_cell<To>(cur, x_from >> poly_subpixel_shift, ey1);

    if (ey1 != ey2) {
        floor_div step(poly_subpixel_scale * dx, dy);
        const int lift = step.quot;
        const int rem = step.rem;
        mod -= dy;
        // Every whole row's piece is lift or lift + 1 wide and a row high: the divisions of its
        // cells are set up once for each width, when a piece of that width first crosses cells
        // (most rows of a steep edge stay in one cell and need none; a short edge has few rows).
        const int row_dy = first + first - poly_subpixel_scale;
        // Indexed, not chosen by a branch: which width a row gets follows the DDA's carry, which
        // no predictor learns.
        cell_row_divider divs[2];
        bool divs_set[2] = {false, false};
        const int w0 = lift < 0 ? -lift : lift;
        while (ey1 != ey2) {
            mod += rem;
            const int carry = -int(mod >= 0);
            mod -= dy & carry;
            const int delta = lift - carry;
            const int x_to = x_from + delta;
            if ((x_from >> poly_subpixel_shift) == (x_to >> poly_subpixel_shift)) {
                // The row's piece stays in one cell, as for most rows of a steep edge: render_hline's
                // one-cell step, without the call. It spans the whole row (from 256 - first to first).
                const int dy_row = first + first - poly_subpixel_scale;
                accumulate(cur, dy_row,
                           ((x_from & poly_subpixel_mask) + (x_to & poly_subpixel_mask)) * dy_row);
            } else {
                // A piece that crosses cells is never 0 wide, so its divisor is positive.
                const int w = delta < 0 ? -delta : delta;
                const unsigned k = unsigned(w != w0);
                if (!divs_set[k]) {
                    divs[k].set(w, row_dy);
                    divs_set[k] = true;
                }
                render_hline<To>(cur, ey1, x_from, poly_subpixel_scale - first, x_to, first, &divs[k]);
            }
            x_from = x_to;
            ey1 += incr;
            set_cell<To>(cur, x_from >> poly_subpixel_shift, ey1);
        }
    }
    render_hline<To>(cur, ey1, x_from, poly_subpixel_scale - first, x2, fy2);
}

template <class F>
void rasterizer_cells_aa::for_each_cell(F&& f) const
{
    const unsigned full = m_num_cells >> cell_block_shift;
    for (unsigned b = 0; b < full; ++b) {
        const cell_aa* c = m_cells[b];
        for (unsigned i = 0; i < cell_block_size; ++i) f(c + i);
    }
    const unsigned tail = m_num_cells & cell_block_mask;
    if (tail) {
        const cell_aa* c = m_cells[m_num_cells >> cell_block_shift];
        for (unsigned i = 0; i < tail; ++i) f(c + i);
    }
}

namespace {
// Grows a grid array to at least n entries; a new block starts zeroed, so that no entry is ever
// read before it was written (see add_to_grid). Growth goes in steps of at least `step`, so that
// a run of passes of growing size does not allocate for each.
template <class T>
bool grid_capacity(pod_array<T>& a, std::size_t n, std::size_t step)
{
    if (n <= a.capacity()) return true;
    const std::size_t want = n > a.capacity() + step ? n : a.capacity() + step;
    if (!a.allocate(unsigned(want))) return false;
    a.zero();
    return true;
}
} // namespace

// Makes the grid the box's size, with its bits cleared. Its sums are those the sorted road's sweep
// forms for a column, since integer addition does not depend on the order, as long as none leaves
// 32 bits (m_grid_overflow then says so). False when the box is too large or the grid cannot be
// had.
bool rasterizer_cells_aa::grid_for_box(int min_x, int min_y, int max_x, int max_y)
{
    const std::int64_t width = std::int64_t(max_x) - min_x + 1;
    const std::int64_t rows = std::int64_t(max_y) - min_y + 1;
    if (width <= 0 || rows <= 0 || width * rows > std::int64_t(dense_limit)) return false;
    const unsigned w = unsigned(width);
    const unsigned words = (w + 63) >> 6;
    const std::size_t entries = std::size_t(w) * std::size_t(rows);
    const std::size_t bit_words = std::size_t(words) * std::size_t(rows);
    constexpr std::size_t step = dense_limit / 16;
    if (!grid_capacity(m_dense_sums, 2 * entries, 2 * step) || !grid_capacity(m_dense_bits, bit_words, step / 64))
        return false;
    std::memset(m_dense_bits.data(), 0, bit_words * sizeof(std::uint64_t));
    m_grid_overflow = false;
    m_grid_x0 = min_x;
    m_grid_y0 = min_y;
    m_dense_width = w;
    m_dense_words = words;
    return true;
}

// The cells of a pass made at once, summed into the grid of their bounding box; false when the
// box does not fit or a sum left 32 bits.
bool rasterizer_cells_aa::sum_into_grid()
{
    if (!grid_for_box(m_min_x, m_min_y, m_max_x, m_max_y)) return false;
    for_each_cell([&](const cell_aa* c) { add_to_grid(*c); });
    return !m_grid_overflow;
}

// The box of the cells a recorded pass made in the grid (at least one): the grid's box is that of
// the recorded points, which is the cells' box but for a point with no cell of its own (a contour
// of one point, or a vertex on a pixel's top side). So the outer rows are looked at from the
// outside in; the sides are settled by the bits of the outermost recorded points, or failing that
// by the outer word columns, from the outside in.
void rasterizer_cells_aa::bounds_from_grid()
{
    const std::uint64_t* const bits = m_dense_bits.data();
    const unsigned words = m_dense_words;
    const unsigned rows = unsigned(m_rec_max_y - m_rec_min_y) + 1;
    auto row_empty = [&](unsigned r) {
        const std::uint64_t* w = bits + std::size_t(r) * words;
        for (unsigned i = 0; i < words; ++i)
            if (w[i]) return false;
        return true;
    };
    unsigned top = 0, bottom = rows - 1;
    while (top < bottom && row_empty(top)) ++top;
    while (bottom > top && row_empty(bottom)) --bottom;
    m_min_y = m_grid_y0 + int(top);
    m_max_y = m_grid_y0 + int(bottom);
    // The record's leftmost and rightmost points nearly always have a cell in their pixel, which
    // settles that side at once; only failing that are the columns looked at.
    const unsigned last_col = m_dense_width - 1;
    auto cell_at = [&](unsigned col, std::int64_t y) {
        if (y < m_min_y || y > m_max_y) return false;
        return ((bits[std::size_t(y - m_grid_y0) * words + (col >> 6)] >> (col & 63)) & 1) != 0;
    };
    // The record is read from both ends at once: a shape's outermost points on the two sides
    // often lie far apart in it (a glyph's bowl and stem).
    bool left = false, right = false;
    auto look = [&](const recorded& r) {
        const bool cell = r.kind == rec_cell;
        const std::int64_t px = cell ? r.x : r.x >> poly_subpixel_shift;
        const std::int64_t py = cell ? r.y : r.y >> poly_subpixel_shift;
        if (px == m_rec_min_x && !left) left = cell_at(0, py);
        if (px == m_rec_max_x && !right) right = cell_at(last_col, py);
    };
    for (unsigned i = 0, j = m_record_size; i < j && !(left && right); ++i) {
        look(m_record.data()[i]);
        if (i < --j) look(m_record.data()[j]);
    }
    if (left && right) {
        m_min_x = m_grid_x0;
        m_max_x = m_grid_x0 + int(last_col);
        return;
    }
    auto column_bits = [&](unsigned i) {
        std::uint64_t any = 0;
        for (unsigned r = top; r <= bottom; ++r) any |= bits[std::size_t(r) * words + i];
        return any;
    };
    unsigned lo = 0, hi = words - 1;
    std::uint64_t lo_bits = column_bits(lo);
    while (!lo_bits && lo < hi) lo_bits = column_bits(++lo);
    std::uint64_t hi_bits = hi == lo ? lo_bits : column_bits(hi);
    while (!hi_bits && hi > lo) hi_bits = column_bits(--hi);
    m_min_x = m_grid_x0 + int(lo << 6) + __builtin_ctzll(lo_bits);
    m_max_x = m_grid_x0 + int(hi << 6) + 63 - __builtin_clzll(hi_bits);
}

// Forgets the cells made so far in this pass (not the record), for the record to make them anew.
void rasterizer_cells_aa::restart_cells()
{
    m_num_cells = 0;
    m_dropped_cells = 0;
    m_curr_block = 0;
    m_blocks_exhausted = false;
    m_curr_cell.x = 0x7FFF;
    m_curr_cell.y = 0x7FFF;
    m_curr_cell.cover = 0;
    m_curr_cell.area = 0;
    m_min_x = 0x7FFFFFFF;
    m_min_y = 0x7FFFFFFF;
    m_max_x = -0x7FFFFFFF;
    m_max_y = -0x7FFFFFFF;
}

// Sorts one row's cell pointers by x through a count per column of the pass.
void rasterizer_cells_aa::count_sort_cells(const cell_aa** row, unsigned num)
{
    std::uint32_t* const count = m_column_counts.data();
    const unsigned columns = m_column_counts.size() - 1;
    std::memset(count, 0, (columns + 1) * sizeof(std::uint32_t));
    const int min_x = m_min_x;
    for (unsigned i = 0; i < num; ++i) ++count[unsigned(row[i]->x - min_x) + 1];
    for (unsigned c = 1; c <= columns; ++c) count[c] += count[c - 1];
    const cell_aa** const out = m_row_scratch.data();
    for (unsigned i = 0; i < num; ++i) out[count[unsigned(row[i]->x - min_x)]++] = row[i];
    std::memcpy(row, out, num * sizeof(const cell_aa*));
}

void rasterizer_cells_aa::sort_cells()
{
    if (m_sorted) return;
    m_dense = false;
    if (m_recording) {
        if (m_record_size == 0) return;
        if (m_road != road::sorted && grid_for_box(int(m_rec_min_x), int(m_rec_min_y), int(m_rec_max_x), int(m_rec_max_y))) {
            // The whole record is made again: a pass swept before and then continued has its
            // earlier part in the record too.
            restart_cells();
            replay_record<store::grid>();
            add_curr_cell<store::grid>();
            m_curr_cell.cover = 0;
            m_curr_cell.area = 0;
            if (!m_grid_overflow) {
                if (m_num_cells == 0) return;
                bounds_from_grid();
                m_dense = true;
                m_sorted = true;
                return;
            }
            // Made again into the blocks below, and sorted.
        }
        stop_recording();
    }
    add_curr_cell<store::blocks>();
    // The current cell is stored now. Emptying it keeps a later line_to in this pass (without a
    // move_to) from storing the same cell a second time.
    m_curr_cell.cover = 0;
    m_curr_cell.area = 0;
    if (m_num_cells == 0) return;

    if (m_road != road::sorted && !m_grid_overflow && sum_into_grid()) {
        m_dense = true;
        m_sorted = true;
        return;
    }

    // Rows span at most 2^22 + 1 (coordinates are within ±subpixel_coord_limit).
    const unsigned rows = static_cast<unsigned>(m_max_y - m_min_y) + 1;
    if (!m_sorted_cells.allocate(m_num_cells, 16) || !m_sorted_y.allocate(rows, 16)) {
        // Without the sort arrays the pass cannot be swept: it is treated as empty.
        m_dropped_cells += m_num_cells;
        m_num_cells = 0;
        return;
    }
    m_sorted_y.zero();
    sorted_y* const rows_of = m_sorted_y.data();
    const cell_aa** const sorted = m_sorted_cells.data();
    const int min_y = m_min_y;

    // Count the cells of each row (in the start field), turn the counts into start indexes,
    // then place every cell pointer in its row.
    for_each_cell([&](const cell_aa* c) { ++rows_of[c->y - min_y].start; });
    std::uint32_t start = 0;
    for (unsigned i = 0; i < rows; ++i) {
        const std::uint32_t count = rows_of[i].start;
        rows_of[i].start = start;
        start += count;
    }
    for_each_cell([&](const cell_aa* c) {
        sorted_y& r = rows_of[c->y - min_y];
        sorted[r.start + r.num] = c;
        ++r.num;
    });

    // Rows with many cells (a shape with many edges across the row) are sorted by counting their
    // columns, which costs a step per cell and per column instead of a quick sort's n log n; the
    // others by quick sort. Cells of one column keep no particular order either way.
    const unsigned columns = unsigned(m_max_x - m_min_x) + 1;
    unsigned longest = 0;
    for (unsigned i = 0; i < rows; ++i) longest = rows_of[i].num > longest ? rows_of[i].num : longest;
    const bool counting = longest >= count_sort_min && columns <= 4 * longest &&
                          m_column_counts.allocate(columns + 1) && m_row_scratch.allocate(longest);
    for (unsigned i = 0; i < rows; ++i) {
        const unsigned num = rows_of[i].num;
        if (num < 2) continue;
        const cell_aa** row = sorted + rows_of[i].start;
        if (counting && num >= count_sort_min) count_sort_cells(row, num);
        else qsort_cells(row, num);
    }
    m_sorted = true;
}

} // namespace ras
