// Contour entry points of the anti-aliased rasterizer: clipping, auto-close and the pass state.
#include "raster/ras_rasterizer_scanline_aa.h"

#include <cmath>

namespace ras {

rasterizer_scanline_aa::rasterizer_scanline_aa()
{
    for (int i = 0; i < aa_scale; ++i) m_gamma[i] = i;
}

void rasterizer_scanline_aa::reset()
{
    m_cells.reset();
    m_status = status_initial;
    m_pending_move = false;
    m_left_side.used = false;
    m_right_side.used = false;
}

void rasterizer_scanline_aa::clip_box(double x1, double y1, double x2, double y2)
{
    reset();
    m_clip_box = rect_i(upscale(x1), upscale(y1), upscale(x2), upscale(y2));
    m_clip_box.normalize();
    m_clip_lo_x = m_clip_box.x1;
    m_clip_hi_x = m_clip_box.x2;
    m_clip_lo_y = m_clip_box.y1;
    m_clip_hi_y = m_clip_box.y2;
    m_clipping = true;
}

void rasterizer_scanline_aa::add_any_vertex(double x, double y, unsigned cmd)
{
    if (is_close(cmd)) {
        if (!m_pending_move) close_polygon();
    } else if (is_move_to(cmd)) {
        move_to_d(x, y);
    } else if (is_vertex(cmd)) {
        any_line_to_d(x, y);
    }
}

void rasterizer_scanline_aa::move_to_d(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        m_pending_move = true;
        return;
    }
    m_pending_move = false;
    move_to(upscale(x), upscale(y));
}

void rasterizer_scanline_aa::any_line_to_d(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (m_pending_move) {
        move_to_d(x, y);
        return;
    }
    line_to(upscale(x), upscale(y));
}

void rasterizer_scanline_aa::move_to_no_clip(int x, int y)
{
    if (m_status == status_line_to) close_polygon_no_clip();
    m_cells.move_to(x, y);
    m_pen_x = x;
    m_pen_y = y;
    m_start_x = x;
    m_start_y = y;
    m_status = status_line_to;
}

void rasterizer_scanline_aa::line_to_no_clip(int x, int y)
{
    // Lines before the first move are ignored.
    if (m_status != status_initial) {
        m_cells.line_to(x, y);
        m_pen_x = x;
        m_pen_y = y;
        m_status = status_line_to;
    }
}

void rasterizer_scanline_aa::close_polygon_no_clip()
{
    if (m_status == status_line_to) {
        if (!m_clipping || !along_side(m_start_x, m_start_y)) m_cells.line_to(m_start_x, m_start_y);
        m_pen_x = m_start_x;
        m_pen_y = m_start_y;
        m_status = status_closed;
    }
}

void rasterizer_scanline_aa::close_polygon()
{
    if (m_clipping) clip_segment(m_clip_start_x, m_clip_start_y);
    close_polygon_no_clip();
}

void rasterizer_scanline_aa::move_to(int x, int y)
{
    if (!m_clipping) {
        move_to_no_clip(x, y);
        return;
    }
    if (m_cells.sorted()) reset();
    if (m_status == status_line_to) close_polygon();
    m_prev_x = m_clip_start_x = x;
    m_prev_y = m_clip_start_y = y;
    m_status = status_initial;
    m_prev_flags = clipping_flags(x, y, m_clip_box);
    if (m_prev_flags == 0) move_to_no_clip(x, y);
}

void rasterizer_scanline_aa::line_to(int x, int y)
{
    if (m_clipping) clip_segment(x, y);
    else line_to_no_clip(x, y);
}

void rasterizer_scanline_aa::clip_segment(int x, int y)
{
    const unsigned flags = clipping_flags(x, y, m_clip_box);
    auto emit = [this](int px, int py) {
        if (m_status == status_initial) {
            move_to_no_clip(px, py);
            return;
        }
        if (along_side(px, py)) {
            m_status = status_line_to;
            return;
        }
        line_to_no_clip(px, py);
    };
    if (m_prev_flags == flags) {
        // Both ends inside: the segment as it is. Both outside on the same sides: nothing of it
        // can be visible, and its ends are joined through the box boundary by the next segments.
        if (flags == 0) emit(x, y);
    } else {
        int xs[4];
        int ys[4];
        const unsigned n = clip_liang_barsky(m_prev_x, m_prev_y, x, y, m_clip_box, xs, ys);
        for (unsigned i = 0; i < n; ++i) emit(xs[i], ys[i]);
    }
    m_prev_flags = flags;
    m_prev_x = x;
    m_prev_y = y;
}

// An edge from the pen to (x, y) along a side of the clip box is summed per row instead of becoming
// cells now; the pen moves to its end. False for any other edge.
bool rasterizer_scanline_aa::along_side(int x, int y)
{
    if (x != m_pen_x || (x != m_clip_box.x1 && x != m_clip_box.x2)) return false;
    if (!side_run(x == m_clip_box.x1 ? m_left_side : m_right_side, m_pen_y, y)) return false;
    m_cells.move_to(x, y);
    m_pen_y = y;
    return true;
}

// The rows of the box a side run can touch are held in one array per side, allocated (and cleared)
// at the first run of a pass. A box too tall for that, or no memory, leaves the run to the cells.
bool rasterizer_scanline_aa::side_run(side_runs& side, int y_from, int y_to)
{
    constexpr unsigned max_rows = 1u << 16;
    const int first_row = m_clip_box.y1 >> poly_subpixel_shift;
    const unsigned rows = unsigned((m_clip_box.y2 >> poly_subpixel_shift) - first_row) + 1;
    if (!side.used) {
        if (rows > max_rows || !side.cover.allocate(rows)) return false;
        side.cover.zero();
        side.used = true;
    }
    const int sign = y_to < y_from ? -1 : 1;
    const int lo = y_to < y_from ? y_to : y_from;
    const int hi = y_to < y_from ? y_from : y_to;
    for (int row = lo >> poly_subpixel_shift; row << poly_subpixel_shift < hi; ++row) {
        const int top = row << poly_subpixel_shift > lo ? row << poly_subpixel_shift : lo;
        const int bottom = (row + 1) << poly_subpixel_shift < hi ? (row + 1) << poly_subpixel_shift : hi;
        std::int32_t& c = side.cover[unsigned(row - first_row)];
        c = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(sign * (bottom - top)));
    }
    return true;
}

void rasterizer_scanline_aa::flush_side(side_runs& side, int x)
{
    if (!side.used) return;
    side.used = false;
    const int first_row = m_clip_box.y1 >> poly_subpixel_shift;
    const int column = x >> poly_subpixel_shift;
    const std::uint32_t two_fx = std::uint32_t(x & poly_subpixel_mask) << 1;
    for (unsigned i = 0; i < side.cover.size(); ++i) {
        const std::int32_t c = side.cover[i];
        if (c != 0) m_cells.add_cell(column, first_row + int(i), c, std::int32_t(std::uint32_t(c) * two_fx));
    }
}

void rasterizer_scanline_aa::flush_sides()
{
    flush_side(m_left_side, m_clip_box.x1);
    flush_side(m_right_side, m_clip_box.x2);
}

bool rasterizer_scanline_aa::rewind_scanlines()
{
    close_polygon();
    flush_sides();
    m_cells.sort_cells();
    if (m_cells.total_cells() == 0) return false;
    m_cur_y = m_cells.min_y();
    return true;
}

bool rasterizer_scanline_aa::navigate_scanline(int y)
{
    close_polygon();
    flush_sides();
    m_cells.sort_cells();
    if (m_cells.total_cells() == 0 || y < m_cells.min_y() || y > m_cells.max_y()) return false;
    m_cur_y = y;
    return true;
}

bool rasterizer_scanline_aa::hit_test(int tx, int ty)
{
    if (!navigate_scanline(ty)) return false;
    scanline_hit_test sl(tx);
    sweep_scanline(sl);
    return sl.hit();
}

} // namespace ras
