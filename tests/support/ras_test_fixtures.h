// Small fixtures shared by the rasterizer tests: a polygon vertex source, a renderer that records
// the exact coverage of every pixel, and a 32-bit picture that can be saved as PNG to look at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster/ras_basics.h"
#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_u.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace ras_test {

// A closed polygon (or an open one: close = false) through the given points, in pixels.
struct polygon_source {
    std::vector<std::pair<double, double>> pts;
    bool close = true;
    unsigned i = 0;

    void rewind(unsigned) { i = 0; }
    unsigned vertex(double* x, double* y)
    {
        if (i < pts.size()) {
            *x = pts[i].first;
            *y = pts[i].second;
            return i++ == 0 ? ras::path_cmd_move_to : ras::path_cmd_line_to;
        }
        if (i == pts.size() && close) {
            ++i;
            *x = *y = 0;
            return ras::path_cmd_end_poly | ras::path_flags_close;
        }
        return ras::path_cmd_stop;
    }
};

// Clockwise on screen (y down); reversed = true gives the other winding.
inline polygon_source rect_poly(double x1, double y1, double x2, double y2, bool reversed = false)
{
    polygon_source p;
    p.pts = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    if (reversed) p.pts = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    return p;
}

// Records the coverage of every pixel that a sweep delivers into a w × h grid (−1 = never
// delivered); pixels delivered outside the grid are counted.
struct coverage_recorder {
    int w;
    int h;
    std::vector<int> cov;
    int outside = 0;
    int rows = 0;

    coverage_recorder(int w_, int h_) : w(w_), h(h_), cov(std::size_t(w_) * h_, -1) {}

    void prepare(unsigned) {}
    template <class Scanline>
    void render(const Scanline& sl)
    {
        ++rows;
        const int y = sl.y();
        unsigned n = sl.num_spans();
        auto span = sl.begin();
        for (;;) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) set(span->x + i, y, span->len < 0 ? span->covers[0] : span->covers[i]);
            if (--n == 0) break;
            ++span;
        }
    }
    void set(int x, int y, int c)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            ++outside;
            return;
        }
        cov[std::size_t(y) * w + x] = c;
    }
    int at(int x, int y) const { return cov[std::size_t(y) * w + x]; }
    // Coverage as a gray picture (never delivered = 0) for looking at.
    void save(const std::string& name) const
    {
        std::vector<std::uint8_t> g(cov.size());
        for (std::size_t i = 0; i < cov.size(); ++i) g[i] = std::uint8_t(cov[i] < 0 ? 0 : cov[i]);
        test_support::write_png(test_support::test_output_dir() / name, unsigned(w), unsigned(h),
                                g.data(), w, test_support::png_layout::gray8);
    }
};

template <class Rasterizer>
coverage_recorder coverage_of(Rasterizer& ras, int w, int h)
{
    ras::scanline_u8 sl;
    coverage_recorder rec(w, h);
    ras::render_scanlines(ras, sl, rec);
    return rec;
}

// A premultiplied B,G,R,A picture with its renderer.
struct picture {
    using pixfmt_type = ras::pixfmt_bgra32_pre_t;
    unsigned w;
    unsigned h;
    std::vector<std::uint8_t> px;
    ras::rendering_buffer rbuf;
    pixfmt_type pf;
    ras::renderer_base<pixfmt_type> ren;

    picture(unsigned w_, unsigned h_, ras::rgba8 background = ras::rgba8::construct_rgba(255, 255, 255, 255))
        : w(w_), h(h_), px(std::size_t(w_) * h_ * 4), pf(rbuf)
    {
        rbuf.attach(px.data(), w, h, int(w * 4));
        ren.attach(pf);
        ren.clear(background);
    }
    picture(const picture&) = delete;
    picture& operator=(const picture&) = delete;

    const std::uint8_t* pixel(unsigned x, unsigned y) const { return &px[(std::size_t(y) * w + x) * 4]; }

    // Fills a vertex source (non-zero rule) in a straight colour.
    template <class VertexSource>
    void fill(VertexSource& vs, ras::rgba8 c)
    {
        ras::rasterizer_scanline_aa r;
        r.add_path(vs);
        ras::scanline_u8 sl;
        ras::renderer_scanline_aa_solid<ras::renderer_base<pixfmt_type>> solid(ren);
        solid.color(c);
        ras::render_scanlines(r, sl, solid);
    }
    bool save(const std::string& name) const
    {
        return test_support::write_png(test_support::test_output_dir() / name, w, h, px.data(),
                                       int(w * 4), test_support::png_layout::bgra32_pre);
    }
};

} // namespace ras_test
