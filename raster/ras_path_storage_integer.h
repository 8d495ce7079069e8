// Compact glyph outlines: paths with integer coordinates in 1/64 pixel, two bits of each vertex
// holding its command. The glyph engine fills one per glyph, the glyph cache keeps its serialized
// bytes, and serialized_integer_path_adaptor replays them at any pen position as a vertex source.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/ras_array.h"
#include "raster/ras_basics.h"
#include "raster/ras_vertex_source.h"

namespace ras {

// One stored point: x and y in 1/64 pixel shifted left by one; bit 0 of x is the low bit of the
// command code, bit 0 of y the high bit (0 move_to, 1 line_to, 2 curve3 point, 3 curve4 point).
// T is std::int16_t (±256 pixels) or std::int32_t; coordinates beyond the range lose their top bits.
template <std::signed_integral T>
struct vertex_integer {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "16- or 32-bit coordinates");
    using coord_type = T;
    using unsigned_type = std::make_unsigned_t<T>;

    enum code_e : unsigned { cmd_move_to = 0, cmd_line_to = 1, cmd_curve3 = 2, cmd_curve4 = 3 };

    T x;
    T y;

    vertex_integer() = default;
    // The shift wraps in the stored width instead of overflowing.
    constexpr vertex_integer(T x_, T y_, unsigned flag)
        : x(T(unsigned_type((unsigned_type(x_) << 1) & ~1u) | unsigned_type(flag & 1))),
          y(T(unsigned_type((unsigned_type(y_) << 1) & ~1u) | unsigned_type(flag >> 1 & 1)))
    {
    }

    constexpr unsigned code() const { return unsigned(y & 1) << 1 | unsigned(x & 1); }
    // Arithmetic shifts: the coordinates in 1/64 pixel.
    constexpr T raw_x() const { return T(x >> 1); }
    constexpr T raw_y() const { return T(y >> 1); }

    // The point in pixels, scaled and then moved by (dx, dy), and its path command.
    unsigned vertex(double* x_, double* y_, double dx = 0.0, double dy = 0.0,
                    double scale = 1.0) const
    {
        *x_ = dx + double(raw_x()) / 64.0 * scale;
        *y_ = dy + double(raw_y()) / 64.0 * scale;
        switch (code()) {
        case cmd_move_to: return path_cmd_move_to;
        case cmd_line_to: return path_cmd_line_to;
        case cmd_curve3: return path_cmd_curve3;
        default: return path_cmd_curve4;
        }
    }
};

// Serialized form: the vertices in order, x then y, little-endian, 4 or 8 bytes each, nothing else.
template <std::signed_integral T>
inline void store_vertex_integer(std::uint8_t* dst, const vertex_integer<T>& v)
{
    using U = std::make_unsigned_t<T>;
    const U ux = U(v.x);
    const U uy = U(v.y);
    for (unsigned i = 0; i < sizeof(T); ++i) {
        dst[i] = std::uint8_t(ux >> (8 * i));
        dst[sizeof(T) + i] = std::uint8_t(uy >> (8 * i));
    }
}

template <std::signed_integral T>
inline vertex_integer<T> load_vertex_integer(const std::uint8_t* src)
{
    using U = std::make_unsigned_t<T>;
    U ux = 0;
    U uy = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        ux = U(ux | U(src[i]) << (8 * i));
        uy = U(uy | U(src[sizeof(T) + i]) << (8 * i));
    }
    vertex_integer<T> v;
    v.x = T(ux);
    v.y = T(uy);
    return v;
}

// Read back as a vertex source, every contour is closed: a close comes before each move_to that
// follows other vertices, and after the last vertex. There is no stored close.
//
// Memory: a vertex that cannot be stored is dropped and out_of_memory() stays true until
// remove_all, so the glyph engine can refuse a glyph it could not record whole.
template <std::signed_integral T>
class path_storage_integer {
public:
    using coord_type = T;
    using vertex_type = vertex_integer<T>;
    static constexpr unsigned vertex_size = 2 * sizeof(T);

    path_storage_integer() = default;
    path_storage_integer(const path_storage_integer&) = delete;
    path_storage_integer& operator=(const path_storage_integer&) = delete;

    // Keeps the blocks for the next glyph; the reading position stays where it was.
    void remove_all()
    {
        m_storage.remove_all();
        m_out_of_memory = false;
    }

    void move_to(T x, T y) { add(vertex_type(x, y, vertex_type::cmd_move_to)); }
    void line_to(T x, T y) { add(vertex_type(x, y, vertex_type::cmd_line_to)); }
    void curve3(T x_ctrl, T y_ctrl, T x_to, T y_to)
    {
        add(vertex_type(x_ctrl, y_ctrl, vertex_type::cmd_curve3));
        add(vertex_type(x_to, y_to, vertex_type::cmd_curve3));
    }
    void curve4(T x_ctrl1, T y_ctrl1, T x_ctrl2, T y_ctrl2, T x_to, T y_to)
    {
        add(vertex_type(x_ctrl1, y_ctrl1, vertex_type::cmd_curve4));
        add(vertex_type(x_ctrl2, y_ctrl2, vertex_type::cmd_curve4));
        add(vertex_type(x_to, y_to, vertex_type::cmd_curve4));
    }
    // The format has no close: readers close every contour.
    void close_polygon() {}

    unsigned size() const { return m_storage.size(); }
    bool out_of_memory() const { return m_out_of_memory; }

    // The coordinates of vertex i in 1/64 pixel and its raw code 0..3. i must be below size().
    unsigned vertex_at(unsigned i, T* x, T* y) const
    {
        const vertex_type& v = m_storage[i];
        *x = v.raw_x();
        *y = v.raw_y();
        return v.code();
    }

    std::size_t byte_size() const { return std::size_t(m_storage.size()) * vertex_size; }

    // data must hold byte_size() bytes.
    void serialize(std::uint8_t* data) const
    {
        for (unsigned i = 0; i < m_storage.size(); ++i, data += vertex_size)
            store_vertex_integer(data, m_storage[i]);
    }

    void rewind(unsigned /*path_id*/)
    {
        m_vertex_idx = 0;
        m_closed = true;
    }

    unsigned vertex(double* x, double* y)
    {
        const unsigned n = m_storage.size();
        if (n < 2 || m_vertex_idx > n) {
            *x = *y = 0.0;
            return path_cmd_stop;
        }
        if (m_vertex_idx == n) {
            *x = *y = 0.0;
            ++m_vertex_idx;
            return path_cmd_end_poly | path_flags_close;
        }
        const unsigned cmd = m_storage[m_vertex_idx].vertex(x, y);
        if (is_move_to(cmd) && !m_closed) {
            *x = *y = 0.0;
            m_closed = true;
            return path_cmd_end_poly | path_flags_close;
        }
        m_closed = false;
        ++m_vertex_idx;
        return cmd;
    }

    // Bounds in pixels of every stored point, control points included; (0, 0, 0, 0) when empty.
    rect_d bounding_rect() const
    {
        const unsigned n = m_storage.size();
        if (n == 0) return rect_d(0.0, 0.0, 0.0, 0.0);
        rect_d r(1e100, 1e100, -1e100, -1e100);
        for (unsigned i = 0; i < n; ++i) {
            double x, y;
            m_storage[i].vertex(&x, &y);
            if (x < r.x1) r.x1 = x;
            if (y < r.y1) r.y1 = y;
            if (x > r.x2) r.x2 = x;
            if (y > r.y2) r.y2 = y;
        }
        return r;
    }

private:
    void add(const vertex_type& v)
    {
        if (!m_storage.add(v)) m_out_of_memory = true;
    }

    pod_bvector<vertex_type, 6> m_storage;
    unsigned m_vertex_idx = 0;
    bool m_closed = true;
    bool m_out_of_memory = false;
};

using path_storage_integer16 = path_storage_integer<std::int16_t>;
using path_storage_integer32 = path_storage_integer<std::int32_t>;

// Replays a serialized integer path, every point scaled and moved by (dx, dy). The block is the
// caller's (for glyphs: the glyph cache's) and must stay alive and unchanged while it is read; it
// need not be aligned. A trailing piece shorter than one vertex is not read.
template <std::signed_integral T>
class serialized_integer_path_adaptor {
public:
    using vertex_type = vertex_integer<T>;
    static constexpr unsigned vertex_size = 2 * sizeof(T);

    serialized_integer_path_adaptor() = default;
    serialized_integer_path_adaptor(const std::uint8_t* data, std::size_t size, double dx,
                                    double dy, double scale = 1.0)
    {
        init(data, size, dx, dy, scale);
    }

    void init(const std::uint8_t* data, std::size_t size, double dx, double dy, double scale = 1.0)
    {
        m_data = data;
        m_end = data ? size / vertex_size : 0;
        m_pos = 0;
        m_dx = dx;
        m_dy = dy;
        m_scale = scale;
        m_vertices = 0;
    }

    void rewind(unsigned /*path_id*/)
    {
        m_pos = 0;
        m_vertices = 0;
    }

    // Positions count whole vertices; one past the end is the final close, beyond it the stop.
    unsigned vertex(double* x, double* y)
    {
        if (!m_data || m_pos > m_end) {
            *x = *y = 0.0;
            return path_cmd_stop;
        }
        if (m_pos == m_end) {
            *x = *y = 0.0;
            ++m_pos;
            return path_cmd_end_poly | path_flags_close;
        }
        const vertex_type v = load_vertex_integer<T>(m_data + m_pos * vertex_size);
        const unsigned cmd = v.vertex(x, y, m_dx, m_dy, m_scale);
        if (is_move_to(cmd) && m_vertices > 2) {
            *x = *y = 0.0;
            m_vertices = 0;
            return path_cmd_end_poly | path_flags_close;
        }
        ++m_vertices;
        ++m_pos;
        return cmd;
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_end = 0;
    std::size_t m_pos = 0;
    double m_dx = 0.0;
    double m_dy = 0.0;
    double m_scale = 1.0;
    unsigned m_vertices = 0;
};

using serialized_integer_path_adaptor16 = serialized_integer_path_adaptor<std::int16_t>;
using serialized_integer_path_adaptor32 = serialized_integer_path_adaptor<std::int32_t>;

} // namespace ras
