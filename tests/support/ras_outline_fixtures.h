// Fixtures of the outline renderer tests: a base renderer that records the cover (or colour) every
// pixel receives instead of blending it, so covers can be compared exactly, and counts its calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/ras_basics.h"
#include "raster/ras_color_rgba.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace ras_test {

// Clip box (0, 0, w − 1, h − 1) unless set. Each pixel keeps the largest cover written to it
// (−1 = never written); colour runs record their alpha. Writes the base renderer would clip away
// are not recorded: like renderer_base, the spans are clipped to the box first.
struct cover_canvas {
    int w;
    int h;
    ras::rect_i box;
    std::vector<int> cov;
    std::vector<int> hits;  // writes with a cover above 0
    std::vector<ras::rgba8> colors;
    long calls = 0;
    long pixels = 0;  // pixels handed in before clipping

    cover_canvas(int w_, int h_)
        : w(w_), h(h_), box(0, 0, w_ - 1, h_ - 1), cov(std::size_t(w_) * h_, -1),
          hits(std::size_t(w_) * h_, 0), colors(std::size_t(w_) * h_)
    {
    }

    const ras::rect_i& clip_box() const { return box; }
    int at(int x, int y) const { return cov[std::size_t(y) * w + x]; }
    int hits_at(int x, int y) const { return hits[std::size_t(y) * w + x]; }
    const ras::rgba8& color_at(int x, int y) const { return colors[std::size_t(y) * w + x]; }

    void put(int x, int y, int c)
    {
        if (!box.hit_test(x, y)) return;
        int& v = cov[std::size_t(y) * w + x];
        if (c > v) v = c;
        if (c > 0) ++hits[std::size_t(y) * w + x];
    }
    void blend_solid_hspan(int x, int y, int len, const ras::rgba8&, const std::uint8_t* covers)
    {
        ++calls;
        pixels += len;
        for (int i = 0; i < len; ++i) put(x + i, y, covers[i]);
    }
    void blend_solid_vspan(int x, int y, int len, const ras::rgba8&, const std::uint8_t* covers)
    {
        ++calls;
        pixels += len;
        for (int i = 0; i < len; ++i) put(x, y + i, covers[i]);
    }
    void blend_color_hspan(int x, int y, int len, const ras::rgba8* c, const std::uint8_t*,
                           std::uint8_t)
    {
        ++calls;
        pixels += len;
        for (int i = 0; i < len; ++i) put_color(x + i, y, c[i]);
    }
    void blend_color_vspan(int x, int y, int len, const ras::rgba8* c, const std::uint8_t*,
                           std::uint8_t)
    {
        ++calls;
        pixels += len;
        for (int i = 0; i < len; ++i) put_color(x, y + i, c[i]);
    }
    void put_color(int x, int y, const ras::rgba8& c)
    {
        if (!box.hit_test(x, y)) return;
        put(x, y, c.a);
        if (c.a) colors[std::size_t(y) * w + x] = c;
    }

    // Pixels with a cover above 0.
    long inked() const
    {
        long n = 0;
        for (int v : cov) n += v > 0;
        return n;
    }
    // Rows as text: '.' never written or 0, '#' 255, digits for tenths of full cover.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y) {
            std::string s;
            for (int x = 0; x < w; ++x) {
                const int v = at(x, y);
                s += v <= 0 ? '.' : v == 255 ? '#' : char('0' + v * 10 / 256);
            }
            out.push_back(s);
        }
        return out;
    }
    void save(const std::string& name) const
    {
        std::vector<std::uint8_t> g(cov.size());
        for (std::size_t i = 0; i < cov.size(); ++i) g[i] = std::uint8_t(cov[i] < 0 ? 0 : cov[i]);
        test_support::write_png(test_support::test_output_dir() / name, unsigned(w), unsigned(h),
                                g.data(), w, test_support::png_layout::gray8);
    }
};

// A pattern source of w × h pixels (w, h may be fractional): px holds ceil(w) × ceil(h) packed
// colours row by row; without them the pixels are a checker of two opaque colours.
struct pattern_source {
    double w, h;
    std::vector<std::uint32_t> px;

    double width() const { return w; }
    double height() const { return h; }
    std::uint32_t pixel(int x, int y) const
    {
        if (px.empty()) return ((x + y) & 1) ? 0xFFC04020u : 0xFFE0E0E0u;
        return px[std::size_t(y) * std::size_t(std::ceil(w)) + std::size_t(x)];
    }
};

} // namespace ras_test
