// A block vector of vertices that drops coincident ones as they arrive, and the vertex-with-distance
// record it usually holds. Strokes, dashes, path warps and outline rasterizers collect sub-paths here.
#pragma once

#include "raster/ras_array.h"
#include "raster/ras_math.h"

namespace ras {

// A vertex and the distance to the next one (valid once the sequence has validated the pair).
struct vertex_dist {
    double x = 0.0;
    double y = 0.0;
    double dist = 0.0;

    vertex_dist() = default;
    vertex_dist(double x_, double y_) : x(x_), y(y_), dist(0.0) {}
};

// Two vertices closer than this are one point to every converter that measures segments.
inline constexpr double vertex_dist_epsilon = 1e-14;

// The default rule: measures prev → next into prev.dist; a pair that is too close fails and gets
// the huge distance 1 / epsilon, so a later division by it yields almost nothing instead of a fault.
struct vertex_dist_validate {
    template <class V>
    bool operator()(V& prev, const V& next) const
    {
        prev.dist = calc_distance(prev.x, prev.y, next.x, next.y);
        if (prev.dist > vertex_dist_epsilon) return true;
        prev.dist = 1.0 / vertex_dist_epsilon;
        return false;
    }
};

// Validate(prev, next) → true when the pair is far enough apart; it may write into prev.
// Storage is the container underneath: a block vector by default (its elements never move), or a
// pod_vector where the sequence is filled and then read by index, as the stroke and dash
// generators do, and a flat index is cheaper than a block's.
template <pod_element T, unsigned S = 6, class Validate = vertex_dist_validate, class Storage = pod_bvector<T, S>>
class vertex_sequence : public Storage {
    using base = Storage;

public:
    explicit vertex_sequence(Validate validate = Validate()) : m_validate(validate) {}

    // Drops the last vertex when it is too close to the one before it, then appends v.
    bool add(const T& v)
    {
        if (base::size() > 1 && !m_validate((*this)[base::size() - 2], (*this)[base::size() - 1]))
            base::remove_last();
        return base::add(v);
    }

    bool modify_last(const T& v)
    {
        base::remove_last();
        return add(v);
    }

    // Merges trailing vertices that are too close; when closed, also drops last vertices that
    // coincide with the first.
    void close(bool closed)
    {
        while (base::size() > 1) {
            if (m_validate((*this)[base::size() - 2], (*this)[base::size() - 1])) break;
            T t = (*this)[base::size() - 1];
            base::remove_last();
            modify_last(t);
        }
        if (closed) {
            while (base::size() > 1) {
                if (m_validate((*this)[base::size() - 1], (*this)[0])) break;
                base::remove_last();
            }
        }
    }

    const Validate& validator() const { return m_validate; }

private:
    [[no_unique_address]] Validate m_validate;
};

} // namespace ras
