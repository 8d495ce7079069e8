// Path commands, block management and queries of path_storage (see ras_path_storage.h).
#include "raster/ras_path_storage.h"

#include <cstring>
#include <utility>

namespace ras {

// Writes drawing commands into the block storage of path_storage and reads back its tail to
// resolve relative and smooth forms. The relative methods first turn offsets into absolute points,
// the smooth ones derive a missing control point, and both then go through the absolute command,
// which stores its entries with add_vertex. That order matters, because the last stored entry is
// the current point and changes with each append. Blocks are filled in index order, so the vertex
// count alone tells where the next entry goes.
path_storage::~path_storage()
{
    free_all();
}

// The source is left with zero counts and a null table, so its destructor has no blocks to release
// and it can record a new path.
path_storage::path_storage(path_storage&& o) noexcept
    : m_total_vertices(std::exchange(o.m_total_vertices, 0)),
      m_total_blocks(std::exchange(o.m_total_blocks, 0)),
      m_max_blocks(std::exchange(o.m_max_blocks, 0)),
      m_blocks(std::exchange(o.m_blocks, nullptr)),
      m_iterator(std::exchange(o.m_iterator, 0)),
      m_pending_move(std::exchange(o.m_pending_move, false)),
      m_out_of_memory(std::exchange(o.m_out_of_memory, false))
{
}

path_storage& path_storage::operator=(path_storage&& o) noexcept
{
    // Without this test a self-assignment would release the very blocks it is about to take over.
    if (this != &o) {
        free_all();
        m_total_vertices = std::exchange(o.m_total_vertices, 0);
        m_total_blocks = std::exchange(o.m_total_blocks, 0);
        m_max_blocks = std::exchange(o.m_max_blocks, 0);
        m_blocks = std::exchange(o.m_blocks, nullptr);
        m_iterator = std::exchange(o.m_iterator, 0);
        m_pending_move = std::exchange(o.m_pending_move, false);
        m_out_of_memory = std::exchange(o.m_out_of_memory, false);
    }
    return *this;
}

// Blocks go before the table, which holds the only pointers to them. The two flags are left alone;
// move assignment overwrites them afterwards.
void path_storage::free_all()
{
    while (m_total_blocks) {
        --m_total_blocks;
        ras_free(m_blocks[m_total_blocks]);
    }
    ras_free(m_blocks);
    m_max_blocks = 0;
    m_total_vertices = 0;
    m_iterator = 0;
}

// nb must equal m_total_blocks: that count is also the number of filled table entries, which
// free_all relies on.
bool path_storage::allocate_block(unsigned nb)
{
    // The larger table is allocated before the old one is released, so a failure leaves the stored
    // path readable. Only block pointers are copied.
    if (nb >= m_max_blocks) {
        double** table = nullptr;
        if (!ras_alloc_array(table, m_max_blocks + block_pool)) return false;
        if (m_total_blocks) std::memcpy(table, m_blocks, m_total_blocks * sizeof(double*));
        ras_free(m_blocks);
        m_blocks = table;
        m_max_blocks += block_pool;
    }
    // One allocation per block: 256 coordinate pairs, then 256 command bytes.
    void* raw = nullptr;
    if (!ras_alloc(raw, block_size * 2 * sizeof(double) + block_size)) return false;
    m_blocks[nb] = static_cast<double*>(raw);
    // Counted only once the entry is filled, so a failed allocation never leaves an unset pointer
    // within the count.
    ++m_total_blocks;
    return true;
}

bool path_storage::reserve(unsigned n)
{
    for (unsigned k = 0; k < n; ++k) {
        // With 255 vertices stored, reserve(2) checks index 255 in block 0 and index 256 in block
        // 1. Blocks obtained before a failure stay for later use.
        unsigned nb = (m_total_vertices + k) >> block_shift;
        if (nb >= m_total_blocks && !allocate_block(nb)) {
            m_out_of_memory = true;
            return false;
        }
    }
    return true;
}

// A path of 5 vertices gets its stop at index 5 and the call returns 6, the index to pass to
// rewind.
unsigned path_storage::start_new_path()
{
    if (m_total_vertices && !is_stop(last_command())) add_vertex(0.0, 0.0, path_cmd_stop);
    return m_total_vertices;
}

void path_storage::rel_to_abs(double* dx, double* dy) const
{
    // On an empty path the index below would wrap around, and vertex_at does not check it.
    if (m_total_vertices == 0) return;
    double x, y;
    if (is_vertex(vertex_at(m_total_vertices - 1, &x, &y))) {
        *dx += x;
        *dy += y;
    }
}

void path_storage::move_rel(double dx, double dy)
{
    rel_to_abs(&dx, &dy);
    move_to(dx, dy);
}

void path_storage::line_rel(double dx, double dy)
{
    rel_to_abs(&dx, &dy);
    line_to(dx, dy);
}

void path_storage::hline_rel(double dx)
{
    // The zero offset becomes the last vertex's y, which keeps the line horizontal; when there is
    // no vertex to add, the line goes to y = 0.
    double dy = 0.0;
    rel_to_abs(&dx, &dy);
    line_to(dx, dy);
}

void path_storage::vline_rel(double dy)
{
    double dx = 0.0;
    rel_to_abs(&dx, &dy);
    line_to(dx, dy);
}

void path_storage::curve3(double x_ctrl, double y_ctrl, double x_to, double y_to)
{
    if (!finite(x_to, y_to)) return;
    // The curve has lost its starting point, so only its end is kept, as the start of the
    // sub-path.
    if (m_pending_move) {
        add_vertex(x_to, y_to, path_cmd_move_to);
        return;
    }
    if (!finite(x_ctrl, y_ctrl)) {
        add_vertex(x_to, y_to, path_cmd_line_to);
        return;
    }
    // Checked before the first append, since a failure between the two would leave a control point
    // without its end.
    if (!reserve(2)) return;
    add_vertex(x_ctrl, y_ctrl, path_cmd_curve3);
    add_vertex(x_to, y_to, path_cmd_curve3);
}

void path_storage::curve3_rel(double dx_ctrl, double dy_ctrl, double dx_to, double dy_to)
{
    // Both points are offsets from the same current point, so they are converted before curve3
    // appends anything.
    rel_to_abs(&dx_ctrl, &dy_ctrl);
    rel_to_abs(&dx_to, &dy_to);
    curve3(dx_ctrl, dy_ctrl, dx_to, dy_to);
}

bool path_storage::smooth_control(double* x_ctrl, double* y_ctrl) const
{
    double x0, y0;
    if (!is_vertex(last_vertex(&x0, &y0))) return false;
    // Right after a curve, the entry before the last is its final control point: control (7, 12)
    // and vertex (10, 10) give (13, 8).
    if (is_curve(prev_vertex(x_ctrl, y_ctrl))) {
        *x_ctrl = x0 + x0 - *x_ctrl;
        *y_ctrl = y0 + y0 - *y_ctrl;
    } else {
        *x_ctrl = x0;
        *y_ctrl = y0;
    }
    return true;
}

void path_storage::curve3_smooth(double x_to, double y_to)
{
    // After a dropped move_to there is nothing to mirror: curve3 then starts the sub-path.
    double x_ctrl = 0.0, y_ctrl = 0.0;
    // While a move is pending the zeros are mere fillers: curve3 returns before it looks at the
    // control point.
    if (!m_pending_move && !smooth_control(&x_ctrl, &y_ctrl)) return;
    curve3(x_ctrl, y_ctrl, x_to, y_to);
}

void path_storage::curve3_smooth_rel(double dx_to, double dy_to)
{
    rel_to_abs(&dx_to, &dy_to);
    curve3_smooth(dx_to, dy_to);
}

void path_storage::curve4(double x_ctrl1, double y_ctrl1, double x_ctrl2, double y_ctrl2,
                          double x_to, double y_to)
{
    if (!finite(x_to, y_to)) return;
    if (m_pending_move) {
        add_vertex(x_to, y_to, path_cmd_move_to);
        return;
    }
    // One bad control point discards both, even if the other is finite.
    if (!finite(x_ctrl1, y_ctrl1) || !finite(x_ctrl2, y_ctrl2)) {
        add_vertex(x_to, y_to, path_cmd_line_to);
        return;
    }
    if (!reserve(3)) return;
    add_vertex(x_ctrl1, y_ctrl1, path_cmd_curve4);
    add_vertex(x_ctrl2, y_ctrl2, path_cmd_curve4);
    add_vertex(x_to, y_to, path_cmd_curve4);
}

void path_storage::curve4_rel(double dx_ctrl1, double dy_ctrl1, double dx_ctrl2, double dy_ctrl2,
                              double dx_to, double dy_to)
{
    rel_to_abs(&dx_ctrl1, &dy_ctrl1);
    rel_to_abs(&dx_ctrl2, &dy_ctrl2);
    rel_to_abs(&dx_to, &dy_to);
    curve4(dx_ctrl1, dy_ctrl1, dx_ctrl2, dy_ctrl2, dx_to, dy_to);
}

void path_storage::curve4_smooth(double x_ctrl2, double y_ctrl2, double x_to, double y_to)
{
    double x_ctrl1 = 0.0, y_ctrl1 = 0.0;
    if (!m_pending_move && !smooth_control(&x_ctrl1, &y_ctrl1)) return;
    curve4(x_ctrl1, y_ctrl1, x_ctrl2, y_ctrl2, x_to, y_to);
}

void path_storage::curve4_smooth_rel(double dx_ctrl2, double dy_ctrl2, double dx_to, double dy_to)
{
    rel_to_abs(&dx_ctrl2, &dy_ctrl2);
    rel_to_abs(&dx_to, &dy_to);
    curve4_smooth(dx_ctrl2, dy_ctrl2, dx_to, dy_to);
}

void path_storage::end_poly(unsigned flags)
{
    // A second call in a row adds nothing, because the last command is then an end_poly and no
    // longer a vertex.
    if (m_total_vertices && is_vertex(last_command()))
        add_vertex(0.0, 0.0, path_cmd_end_poly | flags);
}

bool path_storage::copy_from(const path_storage& other)
{
    // remove_all would otherwise empty the source before it is read.
    if (&other == this) return true;
    remove_all();
    for (unsigned i = 0; i < other.m_total_vertices; ++i) {
        double x, y;
        unsigned cmd = other.vertex_at(i, &x, &y);
        // add_vertex also answers false for a non-finite vertex; that one is skipped and copying
        // continues. remove_all cleared the flag, so it can only report this copy.
        if (!add_vertex(x, y, cmd) && m_out_of_memory) return false;
    }
    return true;
}

// The command byte stays as it is. i must be below total_vertices(), as coords does not check it.
void path_storage::modify_vertex(unsigned i, double x, double y)
{
    if (!finite(x, y)) return;
    double* xy = coords(i);
    xy[0] = x;
    xy[1] = y;
}

unsigned path_storage::last_vertex(double* x, double* y) const
{
    if (m_total_vertices == 0) {
        *x = *y = 0.0;
        return path_cmd_stop;
    }
    return vertex_at(m_total_vertices - 1, x, y);
}

unsigned path_storage::prev_vertex(double* x, double* y) const
{
    if (m_total_vertices < 2) {
        *x = *y = 0.0;
        return path_cmd_stop;
    }
    return vertex_at(m_total_vertices - 2, x, y);
}

// Reads the last entry whatever its command, so the zeros stored by end_poly() count as the
// position for vline_to.
double path_storage::last_x() const
{
    return m_total_vertices ? coords(m_total_vertices - 1)[0] : 0.0;
}

double path_storage::last_y() const
{
    return m_total_vertices ? coords(m_total_vertices - 1)[1] : 0.0;
}

} // namespace ras
