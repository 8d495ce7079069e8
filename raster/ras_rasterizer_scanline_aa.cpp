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
}

void rasterizer_scanline_aa::clip_box(double x1, double y1, double x2, double y2)
{
    reset();
    m_clip_box = rect_i(upscale(x1), upscale(y1), upscale(x2), upscale(y2));
    m_clip_box.normalize();
    m_clipping = true;
}

void rasterizer_scanline_aa::add_vertex(double x, double y, unsigned cmd)
{
    if (is_close(cmd)) {
        if (!m_pending_move) close_polygon();
    } else if (is_move_to(cmd)) {
        move_to_d(x, y);
    } else if (is_vertex(cmd)) {
        line_to_d(x, y);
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

void rasterizer_scanline_aa::line_to_d(double x, double y)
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
    m_start_x = x;
    m_start_y = y;
    m_status = status_line_to;
}

void rasterizer_scanline_aa::line_to_no_clip(int x, int y)
{
    // Lines before the first move are ignored.
    if (m_status != status_initial) {
        m_cells.line_to(x, y);
        m_status = status_line_to;
    }
}

void rasterizer_scanline_aa::close_polygon_no_clip()
{
    if (m_status == status_line_to) {
        m_cells.line_to(m_start_x, m_start_y);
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
        if (m_status == status_initial) move_to_no_clip(px, py);
        else line_to_no_clip(px, py);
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

bool rasterizer_scanline_aa::rewind_scanlines()
{
    close_polygon();
    m_cells.sort_cells();
    if (m_cells.total_cells() == 0) return false;
    m_cur_y = m_cells.min_y();
    return true;
}

bool rasterizer_scanline_aa::navigate_scanline(int y)
{
    close_polygon();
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
