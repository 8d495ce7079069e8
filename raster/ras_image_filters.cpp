#include "raster/ras_image_filters.h"

#include "raster/ras_math.h"

namespace ras {

double bessel_i0(double x, double epsilon)
{
    double sum = 1.0;
    const double y = x * x / 4.0;
    double t = y;
    // The terms shrink once i exceeds x; the cap only matters for a NaN or infinite argument.
    for (int i = 2; t > epsilon && i < 1000; ++i) {
        sum += t;
        t *= y / (double(i) * i);
    }
    return sum;
}

double image_filter_bessel::calc_weight(double x) const
{
    return x == 0.0 ? pi / 4.0 : besj(pi * x, 1) / (2.0 * x);
}

namespace {
std::int16_t to_weight(double w)
{
    const int v = itrunc(w);
    return std::int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
} // namespace

bool image_filter_lut::realloc_lut(double radius)
{
    m_radius = radius;
    const double d = 2.0 * std::ceil(radius);
    // The widest kernel here spans a few pixels; a wild radius must not ask for gigabytes.
    m_diameter = d > 0.0 && d <= 1024.0 ? unsigned(d) : 2u;
    m_start = 1 - int(m_diameter / 2);
    if (!m_weights.allocate(m_diameter * 256)) {
        m_diameter = 0;
        m_start = 0;
        return false;
    }
    return true;
}

bool image_filter_lut::calculate(const image_filter& filter, bool normalization)
{
    if (!realloc_lut(filter.radius())) return false;
    const unsigned pivot = m_diameter << 7;
    std::int16_t* w = m_weights.data();
    for (unsigned i = 0; i < pivot; ++i) {
        const double x = double(i) / double(image_subpixel_scale);
        const std::int16_t v = to_weight(filter.calc_weight(x) * image_filter_scale + 0.5);
        w[pivot + i] = v;
        w[pivot - i] = v;
    }
    w[0] = w[m_diameter * 256 - 1];
    if (normalization) normalize();
    return true;
}

void image_filter_lut::normalize()
{
    if (m_diameter == 0) return;
    std::int16_t* w = m_weights.data();
    const unsigned d = m_diameter;
    int flip = 1;
    for (unsigned i = 0; i < image_subpixel_scale; ++i) {
        // Each pass brings the phase closer; a handful settle every kernel here. A phase whose
        // taps sum to 0 (or which will not settle) is left as it is rather than looping forever.
        for (int pass = 0; pass < 32; ++pass) {
            int sum = 0;
            for (unsigned j = 0; j < d; ++j) sum += w[j * 256 + i];
            if (sum == image_filter_scale || sum == 0) break;
            const double k = double(image_filter_scale) / double(sum);
            sum = 0;
            for (unsigned j = 0; j < d; ++j) {
                std::int16_t& tap = w[j * 256 + i];
                tap = to_weight(tap * k + 0.5);
                sum += tap;
            }
            int e = sum - image_filter_scale;
            const int inc = e > 0 ? -1 : 1;
            for (unsigned j = 0; j < d && e; ++j) {
                flip ^= 1;
                const unsigned idx = flip ? d / 2 + j / 2 : d / 2 - j / 2;
                std::int16_t& tap = w[idx * 256 + i];
                if (tap < image_filter_scale) {
                    tap = std::int16_t(tap + inc);
                    e += inc;
                }
            }
        }
    }
    const unsigned pivot = d << 7;
    for (unsigned i = 0; i < pivot; ++i) w[pivot + i] = w[pivot - i];
    w[0] = w[d * 256 - 1];
}

} // namespace ras
