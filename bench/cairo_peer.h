// What every benchmark against cairo shares: the picture both sides draw into (premultiplied
// B,G,R,A, cairo's ARGB32 on a little-endian machine), a cairo context on it, the difference of
// two pictures, and the time ratio for the closing line per scene:
// "cairo-ratio <scene> <ours/cairo time> mad <mean absolute difference per channel>".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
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
        ras::clip_to_renderer(ras, m_ren);
    }
    our_target(const our_target&) = delete;
    our_target& operator=(const our_target&) = delete;

    // Sweeps what was added to ras in a straight colour (alpha a), premultiplied for the format.
    void fill(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        color(r, g, b, a);
        ras::render_scanlines(ras, m_sl, m_solid);
    }
    void color(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
        m_solid.color(ras::rgba8::construct_rgba(pre(r), pre(g), pre(b), a));
    }
    // Sweeps any other scanline source (stored or serialized scanlines) through sl in the colour
    // last set.
    template <class Source, class Scanline>
    void render(Source& source, Scanline& sl)
    {
        ras::render_scanlines(source, sl, m_solid);
    }
    // Sweeps ras in the colour last set.
    void render() { ras::render_scanlines(ras, m_sl, m_solid); }

    // Sweeps what was added to ras through a span generator (gradients, images), whose colours
    // must be premultiplied for the format.
    template <class SpanGenerator>
    void fill_spans(SpanGenerator& gen)
    {
        ras::renderer_scanline_aa<ras::renderer_base<pixfmt_type>, SpanGenerator> ren(m_ren, gen);
        ras::render_scanlines(ras, m_sl, ren);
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

inline void write_png(picture& pic, const std::string& file)
{
    cairo_surface_t* sf =
        cairo_image_surface_create_for_data(pic.px.data(), CAIRO_FORMAT_ARGB32, pic.w, pic.h, pic.stride());
    cairo_surface_write_to_png(sf, file.c_str());
    cairo_surface_destroy(sf);
}

// When DIALORA_BENCH_PICTURES names a folder, the picture goes there as <name>.png, to look at.
inline void save_if_asked(picture& pic, const std::string& name)
{
    const char* dir = std::getenv("DIALORA_BENCH_PICTURES");
    if (!dir || !*dir) return;
    write_png(pic, std::string(dir) + "/" + name + ".png");
}

// The picture as <name>.png in DIALORA_BENCH_PICTURES when set, else in the benchmarks' build folder
// (pictures/), for the few scenes whose pictures are worth a look after every run.
inline void save_picture(picture& pic, const std::string& name)
{
    const char* dir = std::getenv("DIALORA_BENCH_PICTURES");
    std::string folder = dir && *dir ? dir : DIALORA_BENCH_PICTURE_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    write_png(pic, folder + "/" + name + ".png");
}
#endif

// The best times, in seconds, of ours and a peer measured alternately (one of ours, one of the
// peer's, and again) so that a change in the machine's load hits both alike. Both are drawn once
// before, to warm up; at most 400 rounds, and no more than about 3 seconds after the first 10. A peer
// that times itself (in another process) returns its time in seconds from theirs().
struct best_times {
    double ours;
    double theirs;
    double ours_median = 0;
    double theirs_median = 0;
    double ratio() const { return ours / theirs; }
    double median_ratio() const { return ours_median / theirs_median; }
};

template <class Ours, class Theirs>
best_times interleaved_times(Ours&& ours, Theirs&& theirs)
{
    using clock = std::chrono::steady_clock;
    ours();
    theirs();
    double best_ours = 1e300;
    double best_theirs = 1e300;
    std::vector<double> all_ours, all_theirs;
    const auto start = clock::now();
    for (int round = 0; round < 400; ++round) {
        auto t0 = clock::now();
        ours();
        auto t1 = clock::now();
        double theirs_time = 0;
        if constexpr (std::is_same_v<decltype(theirs()), double>)
            theirs_time = theirs();
        else
            theirs();
        auto t2 = clock::now();
        if constexpr (!std::is_same_v<decltype(theirs()), double>)
            theirs_time = std::chrono::duration<double>(t2 - t1).count();
        best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
        best_theirs = std::min(best_theirs, theirs_time);
        all_ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        all_theirs.push_back(theirs_time);
        if (round >= 10 && t2 - start > std::chrono::seconds(3)) break;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {best_ours, best_theirs, median(all_ours), median(all_theirs)};
}

// The ratio of the best times of ours and the peer (cairo, or another scene of ours), measured as
// interleaved_times does.
template <class Ours, class Theirs>
double interleaved_ratio(Ours&& ours, Theirs&& theirs)
{
    return interleaved_times(ours, theirs).ratio();
}

// Google Benchmark body: a renderer built on a size×size picture draws scene state.range(0) again and
// again. draw(renderer, which) draws one scene; it runs once before timing so that scenes built on
// first use are not timed.
template <class Renderer, class Draw>
void time_scene(benchmark::State& state, int size, const char* const* names, Draw draw)
{
    const int which = int(state.range(0));
    picture pic(size, size);
    Renderer renderer(pic);
    draw(renderer, which);
    for (auto _ : state) {
        draw(renderer, which);
        benchmark::DoNotOptimize(pic.px.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(names[which]);
}

#if DIALORA_HAVE_CAIRO
// One line per scene, "cairo-ratio <scene> <ours/cairo time> mad <mean absolute difference per
// channel>": the difference of the two pictures each drawn once on white (saved as
// <prefix><scene>_ours / _cairo when asked), the time ratio from interleaved_ratio.
template <class Ours, class Cairo, class Draw>
void print_cairo_ratios(int size, const char* const* names, int count, const char* prefix, Draw draw)
{
    if (std::getenv("DIALORA_BENCH_OURS_ONLY")) return;  // A/B runs of our own road
    for (int which = 0; which < count; ++which) {
        picture a(size, size), b(size, size);
        {
            Ours ours(a);
            Cairo cairo(b);
            draw(ours, which);
            draw(cairo, which);
        }
        save_if_asked(a, std::string(prefix) + names[which] + "_ours");
        save_if_asked(b, std::string(prefix) + names[which] + "_cairo");
        const double mad = mean_abs_difference(a, b);

        Ours ours(a);
        Cairo cairo(b);
        const double ratio =
            interleaved_ratio([&] { draw(ours, which); }, [&] { draw(cairo, which); });
        std::printf("cairo-ratio %s %.3f mad %.3f\n", names[which], ratio, mad);
    }
}
#endif

// The whole program of a comparison with cairo: Google Benchmark entries BM_ours/<n> and
// BM_cairo/<n> for each scene, then the ratio lines (pictures prefixed with prefix), then after()
// for anything the program adds.
template <class Ours, class Cairo, class Draw, class After>
int run_cairo_comparison(int argc, char** argv, int size, const char* const* names, int count,
                         const char* prefix, Draw draw, After after)
{
    benchmark::Initialize(&argc, argv);
    auto ours = [=](benchmark::State& state) { time_scene<Ours>(state, size, names, draw); };
    benchmark::RegisterBenchmark("BM_ours", ours)->DenseRange(0, count - 1)->Unit(benchmark::kMillisecond);
#if DIALORA_HAVE_CAIRO
    auto theirs = [=](benchmark::State& state) { time_scene<Cairo>(state, size, names, draw); };
    benchmark::RegisterBenchmark("BM_cairo", theirs)->DenseRange(0, count - 1)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    print_cairo_ratios<Ours, Cairo>(size, names, count, prefix, draw);
#else
    std::printf("cairo not found: no ratios\n");
#endif
    after();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
