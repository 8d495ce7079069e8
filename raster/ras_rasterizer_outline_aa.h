// Turns the polylines of a vertex source into calls of an outline renderer (renderer_outline_aa,
// renderer_outline_image): drops vertices closer than 1.5 pixels, measures every line, computes the
// join points between consecutive lines and picks per line which joins it needs, with optional
// round caps. The drawing surface feeds its thin outlines and pattern strokes through it.
#pragma once

#include <cmath>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_line_aa_basics.h"
#include "raster/ras_vertex_sequence.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// A vertex in 1/256 pixel and the distance to the next one (set when the next one arrives).
struct line_aa_vertex {
    int x = 0;
    int y = 0;
    int len = 0;

    line_aa_vertex() = default;
    line_aa_vertex(int x_, int y_) : x(x_), y(y_), len(0) {}
};

// Two vertices 1.5 pixels apart or closer are one: the line between them would have no direction
// the steppers could follow.
struct line_aa_vertex_measure {
    bool operator()(line_aa_vertex& prev, const line_aa_vertex& next) const
    {
        const double dx = double(next.x) - prev.x;
        const double dy = double(next.y) - prev.y;
        prev.len = itrunc(std::sqrt(dx * dx + dy * dy));
        return prev.len > line_subpixel_scale + line_subpixel_scale / 2;
    }
};

// Renderer: color(rgba8), accurate_join_only(), semidot(cmp, xc1, yc1, xc2, yc2),
// line0(lp), line1(lp, sx, sy), line2(lp, ex, ey), line3(lp, sx, sy, ex, ey).
template <class Renderer>
class rasterizer_outline_aa {
public:
    using vertex_storage = vertex_sequence<line_aa_vertex, 6, line_aa_vertex_measure>;

    explicit rasterizer_outline_aa(Renderer& ren)
        : m_ren(&ren), m_accurate_join(ren.accurate_join_only())
    {
    }
    void attach(Renderer& ren)
    {
        m_ren = &ren;
        m_accurate_join = ren.accurate_join_only();
    }

    void round_cap(bool on) { m_round_cap = on; }
    bool round_cap() const { return m_round_cap; }
    bool accurate_join() const { return m_accurate_join; }

    // Coordinates in 1/256 pixel. A move_to replaces a lone start vertex instead of adding a
    // second one.
    void move_to(int x, int y)
    {
        m_start_x = x;
        m_start_y = y;
        m_src_vertices.modify_last(line_aa_vertex(x, y));
    }
    void line_to(int x, int y) { m_src_vertices.add(line_aa_vertex(x, y)); }
    void move_to_d(double x, double y) { move_to(line_coord(x), line_coord(y)); }
    void line_to_d(double x, double y) { line_to(line_coord(x), line_coord(y)); }

    void add_vertex(double x, double y, unsigned cmd)
    {
        if (is_move_to(cmd)) {
            render(false);
            move_to_d(x, y);
        } else if (is_end_poly(cmd)) {
            render(is_closed(cmd));
            if (is_closed(cmd)) move_to(m_start_x, m_start_y);
        } else {
            line_to_d(x, y);
        }
    }

    template <vertex_source VS>
    void add_path(VS& vs, unsigned path_id = 0)
    {
        add_path_to(*this, vs, path_id);
        render(false);
    }

    // Path path_ids[i] in colors[i], for i below num_paths.
    template <vertex_source VS>
    void render_all_paths(VS& vs, const rgba8* colors, const unsigned* path_ids, unsigned num_paths)
    {
        for (unsigned i = 0; i < num_paths; ++i) {
            m_ren->color(colors[i]);
            add_path(vs, path_ids[i]);
        }
    }

    // Draws the collected polyline (closed: back to its first vertex) and empties the storage.
    void render(bool close_polygon)
    {
        m_src_vertices.close(close_polygon);
        const unsigned n = m_src_vertices.size();
        if (close_polygon) {
            if (n >= 3) render_closed(n);
        } else if (n == 2) {
            render_two();
        } else if (n == 3) {
            render_three();
        } else if (n >= 4) {
            render_open(n);
        }
        m_src_vertices.remove_all();
    }

private:
    // What draw() carries from line to line.
    struct draw_vars {
        unsigned idx = 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        line_parameters curr, next;
        int lnext = 0;
        int xb1 = 0, yb1 = 0, xb2 = 0, yb2 = 0;
        unsigned flags = 0;
    };

    const line_aa_vertex& vtx(unsigned i) const { return m_src_vertices[i]; }

    // Bit 1: a and b run in the same diagonal quadrant, so no join between them is needed.
    unsigned same_quadrant(const line_parameters& a, const line_parameters& b) const
    {
        return a.diagonal_quadrant() == b.diagonal_quadrant() ? 1u : 0u;
    }

    // The perpendicular join point at (x, y) of a line running from (x1, y1) to (x2, y2).
    static int perp_x(int x, int y1, int y2) { return x + (y2 - y1); }
    static int perp_y(int y, int x1, int x2) { return y - (x2 - x1); }

    void draw(draw_vars& dv, unsigned start, unsigned end)
    {
        const unsigned n = m_src_vertices.size();
        for (unsigned i = start; i < end; ++i) {
            switch (dv.flags) {
            case 0: m_ren->line3(dv.curr, dv.xb1, dv.yb1, dv.xb2, dv.yb2); break;
            case 1: m_ren->line2(dv.curr, dv.xb2, dv.yb2); break;
            case 2: m_ren->line1(dv.curr, dv.xb1, dv.yb1); break;
            case 3: m_ren->line0(dv.curr); break;
            }

            dv.x1 = dv.x2;
            dv.y1 = dv.y2;
            dv.lnext = vtx(dv.idx).len;
            ++dv.idx;
            if (dv.idx >= n) dv.idx = 0;
            dv.x2 = vtx(dv.idx).x;
            dv.y2 = vtx(dv.idx).y;
            dv.curr = dv.next;
            dv.next = line_parameters(dv.x1, dv.y1, dv.x2, dv.y2, dv.lnext);
            dv.xb1 = dv.xb2;
            dv.yb1 = dv.yb2;

            if (m_accurate_join) dv.flags = 0;
            else dv.flags = (dv.flags >> 1) | (same_quadrant(dv.curr, dv.next) << 1);
            if (!(dv.flags & 2)) bisectrix(dv.curr, dv.next, dv.xb2, dv.yb2);
        }
    }

    void render_closed(unsigned n)
    {
        draw_vars dv;
        dv.idx = 2;
        const line_aa_vertex& v_last = vtx(n - 1);
        const line_aa_vertex& v0 = vtx(0);
        const line_aa_vertex& v1 = vtx(1);
        const line_aa_vertex& v2 = vtx(2);
        const line_parameters prev(v_last.x, v_last.y, v0.x, v0.y, v_last.len);
        dv.curr = line_parameters(v0.x, v0.y, v1.x, v1.y, v0.len);
        dv.x1 = v1.x;
        dv.y1 = v1.y;
        dv.x2 = v2.x;
        dv.y2 = v2.y;
        dv.lnext = v1.len;
        dv.next = line_parameters(v1.x, v1.y, v2.x, v2.y, v1.len);
        dv.flags = m_accurate_join
                       ? 0
                       : same_quadrant(prev, dv.curr) | (same_quadrant(dv.curr, dv.next) << 1);
        if (!(dv.flags & 1)) bisectrix(prev, dv.curr, dv.xb1, dv.yb1);
        if (!(dv.flags & 2)) bisectrix(dv.curr, dv.next, dv.xb2, dv.yb2);
        draw(dv, 0, n);
    }

    void start_cap(const line_aa_vertex& a, const line_aa_vertex& b)
    {
        if (m_round_cap)
            m_ren->semidot(cmp_dist_start(), a.x, a.y, perp_x(a.x, a.y, b.y), perp_y(a.y, a.x, b.x));
    }
    void end_cap(int x1, int y1, int x2, int y2)
    {
        if (m_round_cap)
            m_ren->semidot(cmp_dist_end(), x2, y2, perp_x(x2, y1, y2), perp_y(y2, x1, x2));
    }

    void render_two()
    {
        const line_aa_vertex& a = vtx(0);
        const line_aa_vertex& b = vtx(1);
        const line_parameters lp(a.x, a.y, b.x, b.y, a.len);
        start_cap(a, b);
        m_ren->line3(lp, perp_x(a.x, a.y, b.y), perp_y(a.y, a.x, b.x), perp_x(b.x, a.y, b.y),
                     perp_y(b.y, a.x, b.x));
        end_cap(a.x, a.y, b.x, b.y);
    }

    void render_three()
    {
        const line_aa_vertex& a = vtx(0);
        const line_aa_vertex& b = vtx(1);
        const line_aa_vertex& c = vtx(2);
        const line_parameters lp1(a.x, a.y, b.x, b.y, a.len);
        const line_parameters lp2(b.x, b.y, c.x, c.y, b.len);
        int xb, yb;
        bisectrix(lp1, lp2, xb, yb);
        start_cap(a, b);
        m_ren->line3(lp1, perp_x(a.x, a.y, b.y), perp_y(a.y, a.x, b.x), xb, yb);
        m_ren->line3(lp2, xb, yb, perp_x(c.x, b.y, c.y), perp_y(c.y, b.x, c.x));
        end_cap(b.x, b.y, c.x, c.y);
    }

    void render_open(unsigned n)
    {
        draw_vars dv;
        const line_aa_vertex& v0 = vtx(0);
        const line_aa_vertex& v1 = vtx(1);
        const line_aa_vertex& v2 = vtx(2);
        const line_aa_vertex& v3 = vtx(3);
        const line_parameters prev(v0.x, v0.y, v1.x, v1.y, v0.len);
        dv.curr = line_parameters(v1.x, v1.y, v2.x, v2.y, v1.len);
        dv.next = line_parameters(v2.x, v2.y, v3.x, v3.y, v2.len);
        dv.idx = 3;
        dv.x1 = v2.x;
        dv.y1 = v2.y;
        dv.x2 = v3.x;
        dv.y2 = v3.y;
        dv.lnext = v2.len;
        dv.flags = m_accurate_join
                       ? 0
                       : same_quadrant(prev, dv.curr) | (same_quadrant(dv.curr, dv.next) << 1);

        const int sx = perp_x(v0.x, v0.y, v1.y);
        const int sy = perp_y(v0.y, v0.x, v1.x);
        if (!(dv.flags & 1)) {
            bisectrix(prev, dv.curr, dv.xb1, dv.yb1);
            m_ren->line3(prev, sx, sy, dv.xb1, dv.yb1);
        } else {
            m_ren->line1(prev, sx, sy);
        }
        start_cap(v0, v1);
        if (!(dv.flags & 2)) bisectrix(dv.curr, dv.next, dv.xb2, dv.yb2);

        draw(dv, 1, n - 2);

        const line_parameters& c = dv.curr;
        const int ex = perp_x(c.x2, c.y1, c.y2);
        const int ey = perp_y(c.y2, c.x1, c.x2);
        if (!(dv.flags & 1)) m_ren->line3(c, dv.xb1, dv.yb1, ex, ey);
        else m_ren->line2(c, ex, ey);
        end_cap(c.x1, c.y1, c.x2, c.y2);
    }

    Renderer* m_ren;
    vertex_storage m_src_vertices;
    bool m_accurate_join;
    bool m_round_cap = false;
    int m_start_x = 0;
    int m_start_y = 0;
};

} // namespace ras
