// Compares rendered coverage with an ideal shape given as a point-inside test, for the geometry
// tests (strokes, arcs, rounded rectangles).
#pragma once

#include <cmath>

#include "tests/support/ras_test_fixtures.h"

namespace ras_test {

// Fraction of n × n sample points of the square [x0, x0 + size)² that lie inside.
template <class Inside>
double sampled_area(const Inside& inside, double x0, double y0, double size, int n)
{
    int in = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) in += inside(x0 + (i + 0.5) * size / n, y0 + (j + 0.5) * size / n);
    return double(in) / (n * n);
}

struct ideal_mismatch {
    int inside = 0;   // wholly inside, not fully covered
    int outside = 0;  // wholly outside, yet delivered
    int edge = 0;     // on the boundary, coverage off the sampled area by more than the tolerance
};

// Pixels that lie wholly inside or outside the shape (with a quarter pixel to spare) must be
// covered 255 or not delivered at all; boundary pixels must match the area of 16 × 16 samples
// within `tolerance` of 255.
template <class Inside>
ideal_mismatch compare_to_ideal(const coverage_recorder& rec, const Inside& inside, int tolerance)
{
    ideal_mismatch m;
    for (int y = 0; y < rec.h; ++y) {
        for (int x = 0; x < rec.w; ++x) {
            const double a = sampled_area(inside, x - 0.25, y - 0.25, 1.5, 12);
            const int got = rec.at(x, y) < 0 ? 0 : rec.at(x, y);
            if (a == 1.0) {
                m.inside += got != 255;
            } else if (a == 0.0) {
                m.outside += rec.at(x, y) != -1;
            } else {
                m.edge += std::fabs(got - sampled_area(inside, x, y, 1.0, 16) * 255) > tolerance;
            }
        }
    }
    return m;
}

} // namespace ras_test
