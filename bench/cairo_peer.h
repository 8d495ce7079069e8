// What every benchmark against cairo shares: the picture both sides draw into (premultiplied
// B,G,R,A, cairo's ARGB32 on a little-endian machine), a cairo context on it, the difference of
// two pictures, and a console reporter that ends with one line per scene:
// "cairo-ratio <scene> <ours/cairo time> mad <mean absolute difference per channel>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_rasterizer_scanline_aa.h"
#include "raster/ras_renderer_base.h"
#include "raster/ras_renderer_scanline.h"
#include "raster/ras_scanline_p.h"

#if __has_include(<cairo.h>)
#include <cairo.h>
#define DIALORA_HAVE_CAIRO 1
#else
#define DIALORA_HAVE_CAIRO 0
#endif

namespace bench_support {

// Opaque white to start with.
struct picture {
    int w;
    int h;
    std::vector<std::uint8_t> px;

    picture(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_) * h_ * 4, 255) {}
    int stride() const { return w * 4; }
};

// Mean absolute difference of all channel bytes of two pictures of the same size.
inline double mean_abs_difference(const picture& a, const picture& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) sum += std::abs(int(a.px[i]) - int(b.px[i]));
    return sum / double(a.px.size());
}

// Our road for a plain fill into a picture, as the drawing surface uses it: the rasterizer clipped
// to the picture, the packed scanline, the solid renderer on the premultiplied format.
class our_target {
public:
    using pixfmt_type = ras::pixfmt_bgra32_pre_t;

    explicit our_target(picture& pic) : m_pf(m_rbuf), m_solid(m_ren)
    {
        m_rbuf.attach(pic.px.data(), unsigned(pic.w), unsigned(pic.h), pic.stride());
        m_ren.attach(m_pf);
        ras.clip_box(0, 0, pic.w, pic.h);
    }
    our_target(const our_target&) = delete;
    our_target& operator=(const our_target&) = delete;

    // Sweeps what was added to ras in a straight colour (alpha a), premultiplied for the format.
    void fill(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
        m_solid.color(ras::rgba8::construct_rgba(pre(r), pre(g), pre(b), a));
        ras::render_scanlines(ras, m_sl, m_solid);
    }

    ras::rasterizer_scanline_aa ras;

private:
    ras::rendering_buffer m_rbuf;
    pixfmt_type m_pf;
    ras::renderer_base<pixfmt_type> m_ren;
    ras::renderer_scanline_aa_solid<ras::renderer_base<pixfmt_type>> m_solid;
    ras::scanline_p8 m_sl;
};

#if DIALORA_HAVE_CAIRO
// A cairo context drawing into a picture.
class cairo_target {
public:
    explicit cairo_target(picture& pic)
    {
        m_surface = cairo_image_surface_create_for_data(pic.px.data(), CAIRO_FORMAT_ARGB32, pic.w, pic.h,
                                                        pic.stride());
        m_cr = cairo_create(m_surface);
    }
    ~cairo_target()
    {
        cairo_destroy(m_cr);
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
    }
    cairo_target(const cairo_target&) = delete;
    cairo_target& operator=(const cairo_target&) = delete;

    cairo_t* cr() const { return m_cr; }
    void flush() const { cairo_surface_flush(m_surface); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// When DIALORA_BENCH_PICTURES names a folder, the picture goes there as <name>.png, to look at.
inline void save_if_asked(picture& pic, const std::string& name)
{
    const char* dir = std::getenv("DIALORA_BENCH_PICTURES");
    if (!dir || !*dir) return;
    cairo_surface_t* sf =
        cairo_image_surface_create_for_data(pic.px.data(), CAIRO_FORMAT_ARGB32, pic.w, pic.h, pic.stride());
    cairo_surface_write_to_png(sf, (std::string(dir) + "/" + name + ".png").c_str());
    cairo_surface_destroy(sf);
}
#endif

// Keeps the console table and remembers each run's time per iteration, by benchmark name.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints the closing line of one scene when both of its runs were measured (a filter may
    // have skipped them). mad is called only then.
    template <class Mad>
    void print_ratio(const std::string& ours, const std::string& theirs, const char* scene, Mad mad) const
    {
        auto a = times.find(ours);
        auto b = times.find(theirs);
        if (a == times.end() || b == times.end()) return;
        std::printf("cairo-ratio %s %.3f mad %.3f\n", scene, a->second / b->second, mad());
    }
};

} // namespace bench_support
