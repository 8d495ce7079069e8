// The path container of the rasterizer: the drawing surface records every path it draws here
// (absolute, relative and smooth commands), then reads it back as a vertex source.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// Vertices live in blocks of 256 (coordinates as double pairs, then one command byte each, flags
// included); blocks never move and are only released by the destructor, so remove_all makes the
// storage ready for the next path without touching memory. The block table is pointer sized and
// grows by 256 entries.
//
// Non-finite coordinates. Every later stage relies on finite input, so the entry points decide
// once: a vertex with a NaN or infinite coordinate is dropped. When the dropped vertex was a
// move_to, the next vertex that is kept starts the sub-path in its place (it is stored as a
// move_to), and an end_poly of the dropped sub-path is dropped with it. A curve whose end point is
// not finite is dropped whole; one whose control point is not finite degenerates to a line_to its
// end point. modify_vertex ignores non-finite values. transform_all and conv_transform do not
// check: a matrix that overflows finite input is the caller's business.
//
// Memory. A vertex that cannot be stored for lack of memory is not stored; add_vertex answers
// false, out_of_memory() stays true until remove_all, and the stored vertices stay valid. Curve
// commands reserve room for all their vertices first, so a curve is stored whole or not at all.
class path_storage {
public:
    static constexpr unsigned block_shift = 8;
    static constexpr unsigned block_size = 1u << block_shift;
    static constexpr unsigned block_mask = block_size - 1;
    static constexpr unsigned block_pool = 256;

    path_storage() = default;
    ~path_storage();
    path_storage(const path_storage&) = delete;
    path_storage& operator=(const path_storage&) = delete;
    path_storage(path_storage&& o) noexcept;
    path_storage& operator=(path_storage&& o) noexcept;

    // Empties the path, keeping its blocks.
    void remove_all()
    {
        m_total_vertices = 0;
        m_iterator = 0;
        m_pending_move = false;
        m_out_of_memory = false;
    }

    // Appends one vertex; false when it was not stored (not finite, or no memory).
    bool add_vertex(double x, double y, unsigned cmd)
    {
        if (is_vertex(cmd)) {
            if (!finite(x, y)) {
                if (is_move_to(cmd)) m_pending_move = true;
                return false;
            }
            if (m_pending_move) cmd = path_cmd_move_to;
        } else {
            if (m_pending_move && is_end_poly(cmd)) return false;
            if (!finite(x, y)) x = y = 0.0;
        }
        double* xy;
        std::uint8_t* c;
        if (!storage_ptrs(&xy, &c)) return false;
        xy[0] = x;
        xy[1] = y;
        *c = static_cast<std::uint8_t>(cmd);
        ++m_total_vertices;
        m_pending_move = false;
        return true;
    }

    // Ends the current path with a stop (unless empty or already ended) and returns the path_id of
    // the path that follows.
    unsigned start_new_path();

    void move_to(double x, double y) { add_vertex(x, y, path_cmd_move_to); }
    void move_rel(double dx, double dy);
    void line_to(double x, double y) { add_vertex(x, y, path_cmd_line_to); }
    void line_rel(double dx, double dy);
    void hline_to(double x) { line_to(x, last_y()); }
    void hline_rel(double dx);
    void vline_to(double y) { line_to(last_x(), y); }
    void vline_rel(double dy);

    void curve3(double x_ctrl, double y_ctrl, double x_to, double y_to);
    void curve3_rel(double dx_ctrl, double dy_ctrl, double dx_to, double dy_to);
    // The control point mirrors the previous curve's last control point through the current
    // vertex, or is the current vertex when the path does not end in a curve. Nothing is added
    // when the path does not end with a vertex.
    void curve3_smooth(double x_to, double y_to);
    void curve3_smooth_rel(double dx_to, double dy_to);

    void curve4(double x_ctrl1, double y_ctrl1, double x_ctrl2, double y_ctrl2, double x_to,
                double y_to);
    void curve4_rel(double dx_ctrl1, double dy_ctrl1, double dx_ctrl2, double dy_ctrl2,
                    double dx_to, double dy_to);
    void curve4_smooth(double x_ctrl2, double y_ctrl2, double x_to, double y_to);
    void curve4_smooth_rel(double dx_ctrl2, double dy_ctrl2, double dx_to, double dy_to);

    // Elliptic arc from the last vertex to (x, y), SVG semantics, angle in radians: a move_to
    // when the path does not end with a vertex, a line_to for a zero radius or for radii that
    // had to grow more than tenfold to reach, nothing when (x, y) is the last vertex; otherwise
    // a line_to onto the last vertex and up to four curve4 segments.
    void arc_to(double rx, double ry, double angle, bool large_arc_flag, bool sweep_flag, double x,
                double y);
    void arc_rel(double rx, double ry, double angle, bool large_arc_flag, bool sweep_flag, double dx,
                 double dy);

    // Appends an end_poly with these flags when the path ends with a vertex; nothing otherwise.
    void end_poly(unsigned flags = path_flags_none);
    void close_polygon(unsigned flags = path_flags_none) { end_poly(flags | path_flags_close); }

    // Appends every vertex of vs from path_id up to its stop (not included). With solid_path, a
    // move_to that arrives while the path already holds vertices is stored as a line_to: the
    // paths are joined into one.
    template <vertex_source VS>
    void add_path(VS& vs, unsigned path_id = 0, bool solid_path = true)
    {
        double x = 0.0, y = 0.0;
        vs.rewind(path_id);
        for (;;) {
            unsigned cmd = vs.vertex(&x, &y);
            if (is_stop(cmd)) break;
            if (solid_path && is_move_to(cmd) && m_total_vertices) cmd = path_cmd_line_to;
            add_vertex(x, y, cmd);
        }
    }

    // Replaces the contents by a copy of other; false when memory ran out (the copy is then cut).
    bool copy_from(const path_storage& other);

    // Maps every vertex (not end_poly or stop entries) through trans.
    template <point_transformer Trans>
    void transform_all(const Trans& trans)
    {
        for (unsigned i = 0; i < m_total_vertices; ++i) {
            double* xy = coords(i);
            if (is_vertex(*cmd_ptr(i))) trans.transform(xy, xy + 1);
        }
    }

    // Vertex source: path_id is the index of the first vertex to return. A stored stop ends the
    // read like the end of the storage does.
    void rewind(unsigned path_id) { m_iterator = path_id; }
    unsigned vertex(double* x, double* y)
    {
        if (m_iterator >= m_total_vertices) return path_cmd_stop;
        return vertex_at(m_iterator++, x, y);
    }

    unsigned total_vertices() const { return m_total_vertices; }
    // i must be below total_vertices().
    unsigned vertex_at(unsigned i, double* x, double* y) const
    {
        const double* xy = coords(i);
        *x = xy[0];
        *y = xy[1];
        return *cmd_ptr(i);
    }
    unsigned command(unsigned i) const { return *cmd_ptr(i); }
    void modify_vertex(unsigned i, double x, double y);

    // Command of the last vertex (stop when empty) with its coordinates.
    unsigned last_vertex(double* x, double* y) const;
    // Command of the vertex before the last (stop when there are fewer than two).
    unsigned prev_vertex(double* x, double* y) const;
    unsigned last_command() const
    {
        return m_total_vertices ? command(m_total_vertices - 1) : path_cmd_stop;
    }
    double last_x() const;
    double last_y() const;
    // Adds the last vertex when the path ends with a vertex: a relative command on an empty path
    // (or after end_poly) is absolute.
    void rel_to_abs(double* dx, double* dy) const;

    bool out_of_memory() const { return m_out_of_memory; }
    unsigned total_blocks() const { return m_total_blocks; }

private:
    static bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

    double* coords(unsigned i) const
    {
        return m_blocks[i >> block_shift] + ((i & block_mask) << 1);
    }
    // The command bytes follow the block's 256 coordinate pairs.
    std::uint8_t* cmd_ptr(unsigned i) const
    {
        return reinterpret_cast<std::uint8_t*>(m_blocks[i >> block_shift] + block_size * 2) +
               (i & block_mask);
    }

    bool storage_ptrs(double** xy, std::uint8_t** cmd)
    {
        unsigned nb = m_total_vertices >> block_shift;
        if ((nb >= m_total_blocks && !allocate_block(nb)) || m_total_vertices == 0xFFFFFFFFu) {
            m_out_of_memory = true;
            return false;
        }
        *xy = coords(m_total_vertices);
        *cmd = cmd_ptr(m_total_vertices);
        return true;
    }
    // The first control point of a smooth curve: the last vertex, mirrored away from the control
    // point before it when the path ends in a curve. False when the path does not end with a vertex.
    bool smooth_control(double* x_ctrl, double* y_ctrl) const;
    // Makes sure the next n vertices have their blocks.
    bool reserve(unsigned n);
    bool allocate_block(unsigned nb);
    void free_all();

    unsigned m_total_vertices = 0;
    unsigned m_total_blocks = 0;
    unsigned m_max_blocks = 0;
    double** m_blocks = nullptr;
    unsigned m_iterator = 0;
    bool m_pending_move = false;  // a move_to was dropped; the next kept vertex takes its place
    bool m_out_of_memory = false;
};

} // namespace ras
