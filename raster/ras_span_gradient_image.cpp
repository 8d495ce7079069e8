/*
 * Two shapes that look each pixel up in a stored raster, which repeats endlessly in both
 * directions. The image shape passes its colour sideways: calculate stores it in the colour
 * function and answers 0, so it must be read before the next pixel is calculated. The contour
 * shape returns a real gradient distance taken from a byte map. distance_map rewrites a byte map
 * in place as scaled distances to the nearest zero byte.
 */
#include "raster/ras_span_gradient_image.h"

#include <algorithm>
#include <cmath>

#include "raster/ras_array.h"

namespace ras {

// ---------------------------------------------------------------------------------------------
// gradient_image

std::uint8_t* gradient_image::image_create(int width, int height, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                           std::uint8_t b3)
{
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // The buffer is reused only when both sides fit: after 100 × 50, a 60 × 40 image keeps it and
    // 60 × 80 reallocates.
    if (m_alloc_dx < width || m_alloc_dy < height) {
        ras_free(m_buffer);
        m_alloc_dx = m_alloc_dy = 0;
        // Rows are addressed as int strides: a row beyond 2^31 bytes is not attempted.
        if (std::int64_t(width) * 4 <= 0x7FFFFFFF &&
            ras_alloc_array(m_buffer, std::size_t(width) * std::size_t(height) * 4)) {
            m_alloc_dx = width;
            m_alloc_dy = height;
        }
    }
    if (!m_buffer) {
        m_width = m_height = 0;
        return nullptr;
    }
    m_width = width;
    m_height = height;
    // Rows lie m_alloc_dx pixels apart, not width, so code writing through the returned pointer
    // must step by the allocated width.
    const std::size_t stride = std::size_t(m_alloc_dx) * 4;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = m_buffer + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = b0;
            p[1] = b1;
            p[2] = b2;
            p[3] = b3;
        }
    }
    return m_buffer;
}

namespace {
// A pixel coordinate repeated into 0 .. size − 1 (size > 0), also for negative values.
int wrap_into(int v, int size)
{
    int r = v % size;
    return r < 0 ? r + size : r;
}
} // namespace

int gradient_image::calculate(int x, int y, int) const
{
    rgba8& c = m_color_function.color();
    // No image, or an empty one: transparent, and nothing to divide by.
    if (!m_buffer || m_width <= 0 || m_height <= 0) {
        c.r = c.g = c.b = c.a = 0;
        return 0;
    }
    // The shift rounds down, so x = −1 falls in pixel −1, which wraps to the last column; division
    // would put it in pixel 0.
    const int px = wrap_into(x >> gradient_subpixel_shift, m_width);
    const int py = wrap_into(y >> gradient_subpixel_shift, m_height);
    const std::uint8_t* p = m_buffer + std::size_t(py) * std::size_t(m_alloc_dx) * 4 + std::size_t(px) * 4;
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    // Rounded to nearest: 200 under an m_alpha of 128 is 100.39, stored as 100.
    c.a = m_alpha >= 255 ? p[3] : std::uint8_t(itrunc((p[3] / 255.0) * (m_alpha / 255.0) * 255.0 + 0.5));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// gradient_contour

namespace {

// Above any squared distance between int coordinates, yet finite: two such heights subtract to 0,
// where true infinities would give NaN.
constexpr float kInfinity = 1e20f;

// The one-dimensional squared distance transform over the lower envelope of parabolas: d[q] is
// the least (q − p)² + f[p] over all p. v and z are work arrays of n and n + 1 entries.
void distance_transform(const float* f, float* z, float* d, int* v, int n)
{
    auto sq = [](int a) { return float(std::int64_t(a) * a); };
    int k = 0;
    v[0] = 0;
    z[0] = -kInfinity;
    z[1] = kInfinity;
    for (int q = 1; q < n; ++q) {
        // From s onward parabola q lies below parabola v[k]. With f = 0 at 0 and 2, s = 4 / 4 = 1.
        float s = ((f[q] + sq(q)) - (f[v[k]] + sq(v[k]))) / float(2 * q - 2 * v[k]);
        // A crossing at or before z[k] leaves parabola k lowest nowhere, so it is dropped and q is
        // tried against the one before.
        while (s <= z[k] && k > 0) {
            --k;
            s = ((f[q] + sq(q)) - (f[v[k]] + sq(v[k]))) / float(2 * q - 2 * v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kInfinity;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < float(q)) ++k;
        d[q] = sq(q - v[k]) + f[v[k]];
    }
}

} // namespace

bool gradient_contour::distance_map(std::uint8_t* map, int width, int height)
{
    const std::size_t count = std::size_t(width) * std::size_t(height);
    pod_array<float> image, f, d, z;
    pod_array<int> v;
    const unsigned n = unsigned(std::max(width, height));
    if (!image.allocate(unsigned(count)) || !f.allocate(n) || !d.allocate(n) || !z.allocate(n + 1) ||
        !v.allocate(n))
        return false;
    for (std::size_t i = 0; i < count; ++i) image[unsigned(i)] = map[i] == 0 ? 0.0f : kInfinity;

    // Squared distances add up by axis: columns give the vertical part, then the row pass adds the
    // horizontal one. Roots must wait until both are done.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) f[unsigned(y)] = image[unsigned(y * width + x)];
        distance_transform(f.data(), z.data(), d.data(), v.data(), height);
        for (int y = 0; y < height; ++y) image[unsigned(y * width + x)] = d[unsigned(y)];
    }
    for (int y = 0; y < height; ++y) {
        float* row = image.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) f[unsigned(x)] = row[x];
        distance_transform(f.data(), z.data(), d.data(), v.data(), width);
        for (int x = 0; x < width; ++x) row[x] = d[unsigned(x)];
    }

    float lo = std::sqrt(image[0]), hi = lo;
    for (std::size_t i = 0; i < count; ++i) {
        const float s = std::sqrt(image[unsigned(i)]);
        image[unsigned(i)] = s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // Equal distances, as in a map of zeros, would make the scale divide by zero.
    if (lo == hi) {
        std::fill_n(map, count, std::uint8_t(0));
    } else {
        // A 3 × 1 map 0, 9, 9 has distances 0, 1, 2, so the scale is 127.5 and the bytes become 0,
        // 127, 255.
        const float scale = 255.0f / (hi - lo);
        for (std::size_t i = 0; i < count; ++i)
            map[i] = std::uint8_t(itrunc(double((image[unsigned(i)] - lo) * scale)));
    }
    return true;
}

int gradient_contour::calculate(int x, int y, int) const
{
    if (!m_buffer || m_width <= 0 || m_height <= 0) return 0;
    const int px = wrap_into(x >> gradient_subpixel_shift, m_width);
    const int py = wrap_into(y >> gradient_subpixel_shift, m_height);
    const int m = m_buffer[std::size_t(py) * std::size_t(m_width) + std::size_t(px)];
    // Byte 128 with m_d1 = 10 and m_d2 = 100 gives 50 + 10 = 60 pixels, returned as 960.
    return saturate_int32(std::int64_t(iround_even(m * (m_d2 / 256.0) + m_d1)) * gradient_subpixel_scale);
}

} // namespace ras
