// The scan-beam polygon clipper: difference, intersection, exclusive-or and union of two sets of
// closed contours. conv_pclip is its one user; the drawing surface combines paths through it.
#pragma once

#include <exception>

namespace ras {

struct pclip_vertex {
    double x;
    double y;
};

struct pclip_vertex_list {
    int num_vertices = 0;
    pclip_vertex* vertex = nullptr;  // owned
};

// A set of contours, each closed implicitly (the last vertex joins the first). hole marks the
// contours of a result that are holes; inputs need none. Owns its arrays; an empty polygon has
// none.
struct pclip_polygon {
    int num_contours = 0;
    int* hole = nullptr;
    pclip_vertex_list* contour = nullptr;

    pclip_polygon() = default;
    ~pclip_polygon();
    pclip_polygon(const pclip_polygon&) = delete;
    pclip_polygon& operator=(const pclip_polygon&) = delete;
    pclip_polygon(pclip_polygon&& o) noexcept;
    pclip_polygon& operator=(pclip_polygon&& o) noexcept;
};

enum pclip_op { pclip_diff = 0, pclip_int = 1, pclip_xor = 2, pclip_union = 3 };

// The clipper's only failure: memory it could not get. what() names what was being built, one of
// "LMT insertion", "scanbeam tree insertion", "edge table creation", "IT insertion",
// "ST insertion", "vertex node creation", "polygon node creation", "Bounding box creation",
// "overlap table creation", "sbt creation", "hole flag table creation", "contour creation",
// "vertex creation". These are the rasterizer's only exceptions.
class pclip_error : public std::exception {
public:
    explicit pclip_error(const char* text) noexcept : m_text(text) {}
    const char* what() const noexcept override { return m_text; }

private:
    const char* m_text;
};

// result = subject op clip (difference is subject minus clip). result may be the subject or the
// clip record; it is replaced. Contours with fewer than three distinct heights contribute
// nothing; result contours with fewer than three vertices are dropped. The inputs are never
// changed, not even on failure; on failure result is left as it was and pclip_error is thrown.
void pclip_polygon_clip(pclip_op op, const pclip_polygon& subject, const pclip_polygon& clip,
                        pclip_polygon& result);

// Frees every array of the polygon and leaves it empty.
void pclip_free_polygon(pclip_polygon& polygon);

} // namespace ras
