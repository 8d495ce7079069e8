// The colour table of a gradient fill: colour stops at offsets 0..1 turned into a fixed number of
// colours that span_gradient picks from. The drawing surface builds one per gradient fill.
#pragma once

#include "raster/ras_array.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_dda_line.h"

namespace ras {

// One colour stop.
struct color_point {
    double offset = 0.0;
    rgba8 color;

    color_point() = default;
    // Offsets are held to 0..1; one below 0 or not comparable (NaN) becomes 0.
    color_point(double off, const rgba8& c) : offset(off > 0.0 ? (off > 1.0 ? 1.0 : off) : 0.0), color(c) {}
};

// Steps from c1 to c2 over len steps, each channel with its own 14-bit fixed-point ramp:
// channel k steps = c1 + floor(k × inc / 16384), inc = ((c2 − c1) × 16384) / len toward zero.
class color_interpolator {
public:
    color_interpolator(const rgba8& c1, const rgba8& c2, unsigned len)
        : m_r(c1.r, c2.r, len), m_g(c1.g, c2.g, len), m_b(c1.b, c2.b, len), m_a(c1.a, c2.a, len)
    {
    }
    void inc()
    {
        m_r.inc();
        m_g.inc();
        m_b.inc();
        m_a.inc();
    }
    rgba8 color() const
    {
        return rgba8::construct_rgba(unsigned(m_r.y()), unsigned(m_g.y()), unsigned(m_b.y()), unsigned(m_a.y()));
    }

private:
    dda_line_interpolator<14> m_r, m_g, m_b, m_a;
};

// Calling order: add_color per stop, build_lut, then hand the table to span_gradient. The table is
// transparent black until built (and stays so when it is built from no stop at all); one stop
// fills it with that stop's colour. Stops added after build_lut count only at the next build.
class gradient_lut final : public array_base<rgba8> {
public:
    explicit gradient_lut(unsigned lut_size = 256);

    // False when the stop could not be stored (no memory).
    bool add_color(double offset, const rgba8& color) { return m_color_profile.add(color_point(offset, color)); }
    void remove_all() { m_color_profile.remove_all(); }
    void build_lut();

    unsigned stops() const { return m_color_profile.size(); }
    // The number of colours; 0 when the table could not be allocated.
    unsigned size() const override { return m_color_lut.size(); }
    static constexpr unsigned entry_size() { return sizeof(rgba8); }
    rgba8& at(unsigned i) override { return m_color_lut[i]; }
    const rgba8& at(unsigned i) const override { return m_color_lut[i]; }
    // Not through the table, so span_gradient<…, gradient_lut> reads the colours directly.
    const rgba8& operator[](unsigned i) const { return m_color_lut[i]; }
    const rgba8* data() const { return m_color_lut.data(); }

private:
    pod_bvector<color_point, 4> m_color_profile;
    pod_array<rgba8> m_color_lut;
};

// The colour array of the image gradient: one colour whatever the index. The image gradient
// writes the colour of each pixel into it and the generator then picks it.
class one_color_function final : public array_base<rgba8> {
public:
    unsigned size() const override { return 1; }
    static constexpr unsigned entry_size() { return sizeof(rgba8); }
    rgba8& at(unsigned) override { return m_color; }
    const rgba8& at(unsigned) const override { return m_color; }
    const rgba8& operator[](unsigned) const { return m_color; }
    rgba8& color() { return m_color; }

private:
    rgba8 m_color;
};

} // namespace ras
