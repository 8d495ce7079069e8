// The polygon boolean converter: reads two vertex sources, combines them with the polygon clipper
// (or, and, xor, a minus b, b minus a) and yields the result as closed polygons. The drawing
// surface combines two recorded paths with it.
#pragma once

#include <cstdint>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_pclip.h"
#include "raster/ras_vertex_source.h"

namespace ras {

enum pclip_bool_op : std::uint8_t {
    pclip_op_or = 0,
    pclip_op_and = 1,
    pclip_op_xor = 2,
    pclip_op_a_minus_b = 3,
    pclip_op_b_minus_a = 4,
};

// The non-template part: collecting a source into a polygon, the clip, and the read-out. Every
// result contour comes out as move_to, line_to …, end_poly | close, in the clipper's order; hole
// flags are not passed on (fill the output with the non-zero or even-odd rule alike).
class conv_pclip_base {
public:
    explicit conv_pclip_base(unsigned operation) : m_operation(static_cast<std::uint8_t>(operation)) {}
    conv_pclip_base(const conv_pclip_base&) = delete;
    conv_pclip_base& operator=(const conv_pclip_base&) = delete;

    void operation(unsigned op) { m_operation = static_cast<std::uint8_t>(op); }
    unsigned operation() const { return m_operation; }

    unsigned vertex(double* x, double* y);

    // The last clip's result, and whether it failed (the clipper ran out of memory, or the
    // operands could not be stored): a failed clip yields nothing.
    const pclip_polygon& result() const { return m_result; }
    bool failed() const { return m_failed; }

protected:
    ~conv_pclip_base() { free_contours(); }

    // Empties the result; the start of every rewind.
    void begin();
    // Operand polygons are built from every vertex command of the source: move_to starts a
    // contour, curve control points count as vertices, an end_poly with the close flag repeats
    // the contour's start.
    template <vertex_source VS>
    void add(VS& source, pclip_polygon& polygon)
    {
        start_contours();
        double x = 0.0, y = 0.0;
        unsigned cmd;
        while (!is_stop(cmd = source.vertex(&x, &y))) add_command(x, y, cmd);
        finish_contours(polygon);
    }
    // Runs the clip of poly_a and poly_b and starts the read-out.
    void combine();

    pclip_polygon m_poly_a;
    pclip_polygon m_poly_b;

private:
    struct contour_header {
        int num_vertices;
        int hole;
        pclip_vertex* vertices;
    };

    void start_contours();
    void add_command(double x, double y, unsigned cmd);
    void end_contour();
    void finish_contours(pclip_polygon& polygon);
    void free_contours();

    enum status_e : std::uint8_t { status_move_to, status_line_to, status_stop };

    pod_bvector<pclip_vertex, 8> m_vertex_accumulator;
    pod_bvector<contour_header, 6> m_contour_accumulator;
    bool m_started = false;
    double m_start_x = 0.0;
    double m_start_y = 0.0;
    bool m_out_of_memory = false;
    bool m_failed = false;

    pclip_polygon m_result;
    std::uint8_t m_operation;
    status_e m_status = status_move_to;
    int m_vertex = -1;
    int m_contour = -1;
};

// Borrows both sources; they must outlive the converter. Rewinding reads both sources afresh
// and computes the clip again.
template <vertex_source SourceA, vertex_source SourceB>
class conv_pclip : public conv_pclip_base {
public:
    conv_pclip(SourceA& a, SourceB& b, unsigned operation = pclip_op_or)
        : conv_pclip_base(operation), m_src_a(&a), m_src_b(&b)
    {
    }

    void attach1(SourceA& a) { m_src_a = &a; }
    void attach2(SourceB& b) { m_src_b = &b; }

    void rewind(unsigned path_id)
    {
        begin();
        m_src_a->rewind(path_id);
        m_src_b->rewind(path_id);
        add(*m_src_a, m_poly_a);
        add(*m_src_b, m_poly_b);
        combine();
    }

private:
    SourceA* m_src_a;
    SourceB* m_src_b;
};

} // namespace ras
