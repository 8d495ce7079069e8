// Gradient shapes whose values come from raster data: gradient_image paints with the pixels of an
// RGBA image tiled over gradient space (the drawing surface's bitmap gradients); gradient_contour
// turns a path's outline into an 8-bit distance map so that a colour ramp follows the shape's
// contour (the drawing surface's contour gradients). Both plug into span_gradient.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_bounding_rect.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_transform.h"
#include "raster/ras_gradient_lut.h"
#include "raster/ras_pixfmt_gray.h"
#include "raster/ras_rasterizer_outline.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_primitives.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_trans_affine.h"

namespace ras {

// Writes the colour of the image pixel under each position into its one-colour array and returns
// 0; span_gradient built over it with color_function() as the colour array then paints that
// colour. The image repeats in every direction, also left of and above the origin.
class gradient_image final : public gradient_function {
public:
    explicit gradient_image(int alpha = 255) : m_alpha(alpha) {}
    ~gradient_image() override { ras_free(m_buffer); }
    gradient_image(const gradient_image&) = delete;
    gradient_image& operator=(const gradient_image&) = delete;

    void alpha(int a) { m_alpha = a; }
    int alpha() const { return m_alpha; }

    // A width × height image with every pixel the bytes b0..b3 (memory order R, G, B, A). The
    // buffer is kept and reused while large enough. Null when it could not be had: the image is
    // then empty.
    std::uint8_t* image_create(int width, int height, std::uint8_t b0 = 0, std::uint8_t b1 = 0, std::uint8_t b2 = 0,
                               std::uint8_t b3 = 0);
    std::uint8_t* image_buffer() const { return m_buffer; }
    int image_stride() const { return m_alloc_dx * 4; }
    int image_width() const { return m_width; }
    int image_height() const { return m_height; }

    one_color_function& color_function() const { return m_color_function; }

    int calculate(int x, int y, int d) const override;

private:
    std::uint8_t* m_buffer = nullptr;
    int m_alloc_dx = 0;
    int m_alloc_dy = 0;
    int m_width = 0;
    int m_height = 0;
    int m_alpha;
    // calculate is a lookup as far as the generator is concerned; the colour it leaves behind is
    // the one output channel of the shape.
    mutable one_color_function m_color_function;
};

// A byte per pixel of distance to the path's outline (0 on it, 255 farthest away), the path's box
// plus `frame` pixels all round; the value at byte m is m × d2 / 256 + d1 pixels.
class gradient_contour final : public gradient_function {
public:
    // Maps beyond this many pixels are not attempted (their work arrays would take gigabytes).
    static constexpr std::int64_t max_map_pixels = std::int64_t(1) << 26;

    explicit gradient_contour(double d1 = 0.0, double d2 = 100.0) : m_d1(d1), m_d2(d2) {}
    ~gradient_contour() override { ras_free(m_buffer); }
    gradient_contour(const gradient_contour&) = delete;
    gradient_contour& operator=(const gradient_contour&) = delete;

    void d1(double v) { m_d1 = v; }
    void d2(double v) { m_d2 = v; }
    void frame(int f) { m_frame = f < 0 ? 0 : f; }
    int frame() const { return m_frame; }

    // Builds the map of path 0 of vs (curves flattened). Returns the map, or null when nothing was
    // built (no vertex, or no memory); the previous map then stays.
    template <vertex_source VS>
    std::uint8_t* contour_create(VS& vs);

    const std::uint8_t* contour_map() const { return m_buffer; }
    int contour_width() const { return m_width; }
    int contour_height() const { return m_height; }

    int calculate(int x, int y, int d) const override;

private:
    // From an outline drawn as 0 into a map of 255: squared distances, square roots, scaled.
    bool distance_map(std::uint8_t* map, int width, int height);

    std::uint8_t* m_buffer = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_frame = 10;
    double m_d1;
    double m_d2;
};

template <vertex_source VS>
std::uint8_t* gradient_contour::contour_create(VS& vs)
{
    conv_curve<VS> curve(vs);
    double x1, y1, x2, y2;
    if (!bounding_rect_single(curve, 0, &x1, &y1, &x2, &y2)) return nullptr;
    const double dw = std::ceil(x2 - x1) + 2.0 * m_frame + 1.0;
    const double dh = std::ceil(y2 - y1) + 2.0 * m_frame + 1.0;
    if (!(dw >= 1.0 && dh >= 1.0) || dw * dh > double(max_map_pixels)) return nullptr;
    const int width = int(dw), height = int(dh);
    std::uint8_t* map = nullptr;
    if (!ras_alloc_array(map, std::size_t(width) * std::size_t(height))) return nullptr;
    std::fill_n(map, std::size_t(width) * std::size_t(height), std::uint8_t(255));

    rendering_buffer rbuf;
    rbuf.attach(map, unsigned(width), unsigned(height), width);
    pixfmt_gray8_t pixf(rbuf);
    renderer_base<pixfmt_gray8_t> rb(pixf);
    renderer_primitives<renderer_base<pixfmt_gray8_t>> prim(rb);
    rasterizer_outline<renderer_primitives<renderer_base<pixfmt_gray8_t>>> outline(prim);
    const trans_affine mtx = trans_affine_translation(m_frame - x1, m_frame - y1);
    conv_transform<conv_curve<VS>> trans(curve, mtx);
    prim.line_color(rgba8::construct_rgba(0, 0, 0, 255));
    outline.add_path(trans, 0);

    if (!distance_map(map, width, height)) {
        ras_free(map);
        return nullptr;
    }
    ras_free(m_buffer);
    m_buffer = map;
    m_width = width;
    m_height = height;
    return m_buffer;
}

} // namespace ras
