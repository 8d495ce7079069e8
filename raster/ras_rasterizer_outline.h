// Feeds the vertices of a path to renderer_primitives as aliased lines: a path's outline without
// anti-aliasing. The drawing surface and the contour gradient use it.
#pragma once

#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

template <class Renderer>
class rasterizer_outline {
public:
    explicit rasterizer_outline(Renderer& ren) : m_ren(&ren) {}
    void attach(Renderer& ren) { m_ren = &ren; }

    // Coordinates in 1/256 pixel.
    void move_to(int x, int y)
    {
        m_vertices = 1;
        m_start_x = x;
        m_start_y = y;
        m_ren->move_to(x, y);
    }
    void line_to(int x, int y)
    {
        ++m_vertices;
        m_ren->line_to(x, y, false);
    }
    void move_to_d(double x, double y) { move_to(Renderer::coord(x), Renderer::coord(y)); }
    void line_to_d(double x, double y) { line_to(Renderer::coord(x), Renderer::coord(y)); }

    // The closing segment is drawn only for contours of three vertices or more.
    void close()
    {
        if (m_vertices > 2) line_to(m_start_x, m_start_y);
        m_vertices = 0;
    }

    void add_vertex(double x, double y, unsigned cmd)
    {
        if (is_move_to(cmd)) {
            move_to_d(x, y);
        } else if (is_end_poly(cmd)) {
            if (is_closed(cmd)) close();
        } else {
            line_to_d(x, y);
        }
    }

    template <vertex_source VS>
    void add_path(VS& vs, unsigned path_id = 0) { add_path_to(*this, vs, path_id); }

private:
    Renderer* m_ren;
    int m_start_x = 0;
    int m_start_y = 0;
    int m_vertices = 0;
};

} // namespace ras
