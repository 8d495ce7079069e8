// The anti-aliased fill road (cell rasterizer, packed scanline, solid renderer, premultiplied
// B,G,R,A format) measured side by side with cairo's image surface on the same scenes, drawn in
// the same order with the same fill rule and colours. After the Google Benchmark table, one line
// per scene: "cairo-ratio <scene> <ours/cairo time> mad <mean absolute difference per channel>",
// the time ratio taken from best-of-N runs made alternately.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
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

namespace {

constexpr int kSize = 1024;

struct Polygon {
    std::vector<double> xy;  // x0, y0, x1, y1, ...
    std::uint8_t r, g, b, a;
};

struct Scene {
    std::vector<Polygon> polygons;
    bool even_odd = false;
};

// 2,000 polygons: triangles, five-point stars (self-intersecting, so the fill rule matters) and
// 20-gons, random positions, radii 10..100 px, random colours with alpha 0.5..1.
Scene random_scene(bool even_odd)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> pos(0.0, kSize);
    std::uniform_real_distribution<double> radius(10.0, 100.0);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> alpha(128, 255);
    Scene s;
    s.even_odd = even_odd;
    for (int i = 0; i < 2000; ++i) {
        Polygon p;
        const double cx = pos(rng);
        const double cy = pos(rng);
        const double r = radius(rng);
        const double a0 = angle(rng);
        const int kind = i % 3;
        if (kind == 0) {
            for (int k = 0; k < 3; ++k) {
                const double t = a0 + angle(rng);
                p.xy.push_back(cx + r * std::cos(t));
                p.xy.push_back(cy + r * std::sin(t));
            }
        } else if (kind == 1) {
            for (int k = 0; k < 5; ++k) {  // pentagram: every second point of a pentagon
                const double t = a0 + k * 2 * 6.283185307179586 / 5;
                p.xy.push_back(cx + r * std::cos(t));
                p.xy.push_back(cy + r * std::sin(t));
            }
        } else {
            for (int k = 0; k < 20; ++k) {
                const double t = a0 + k * 6.283185307179586 / 20;
                p.xy.push_back(cx + r * std::cos(t));
                p.xy.push_back(cy + r * std::sin(t));
            }
        }
        p.r = std::uint8_t(channel(rng));
        p.g = std::uint8_t(channel(rng));
        p.b = std::uint8_t(channel(rng));
        p.a = std::uint8_t(alpha(rng));
        s.polygons.push_back(std::move(p));
    }
    return s;
}

// One translucent 20-gon of circumradius 620 around the centre: every row of the buffer has two
// edges and one long interior run, so this measures the sweep and the span fill.
Scene large_scene()
{
    Scene s;
    Polygon p;
    for (int k = 0; k < 20; ++k) {
        const double t = 0.1 + k * 6.283185307179586 / 20;
        p.xy.push_back(kSize / 2.0 + 620 * std::cos(t));
        p.xy.push_back(kSize / 2.0 + 620 * std::sin(t));
    }
    p.r = 40;
    p.g = 120;
    p.b = 200;
    p.a = 204;
    s.polygons.push_back(std::move(p));
    return s;
}

const Scene& scene(int which)
{
    static const Scene scenes[3] = {random_scene(false), random_scene(true), large_scene()};
    return scenes[which];
}
const char* const kSceneNames[3] = {"nonzero", "evenodd", "large"};

// Premultiplied B,G,R,A, the layout of cairo's ARGB32 on a little-endian machine.
struct Picture {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t(kSize) * kSize * 4, 255);
};

// Our road, as the drawing surface uses it for a plain fill.
class OurRenderer {
public:
    using pixfmt_type = ras::pixfmt_bgra32_pre_t;

    explicit OurRenderer(Picture& pic) : m_pf(m_rbuf), m_solid(m_ren)
    {
        m_rbuf.attach(pic.px.data(), kSize, kSize, kSize * 4);
        m_ren.attach(m_pf);
        m_ras.clip_box(0, 0, kSize, kSize);
    }

    void draw(const Scene& s)
    {
        m_ras.filling_rule(s.even_odd ? ras::fill_even_odd : ras::fill_non_zero);
        for (const Polygon& p : s.polygons) {
            m_ras.reset();
            m_ras.move_to_d(p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) m_ras.line_to_d(p.xy[i], p.xy[i + 1]);
            // The premultiplied format takes premultiplied colours.
            auto pre = [&](unsigned c) { return (c * p.a + 127) / 255; };
            m_solid.color(ras::rgba8::construct_rgba(pre(p.r), pre(p.g), pre(p.b), p.a));
            ras::render_scanlines(m_ras, m_sl, m_solid);
        }
    }

private:
    ras::rendering_buffer m_rbuf;
    pixfmt_type m_pf;
    ras::renderer_base<pixfmt_type> m_ren;
    ras::renderer_scanline_aa_solid<ras::renderer_base<pixfmt_type>> m_solid;
    ras::rasterizer_scanline_aa m_ras;
    ras::scanline_p8 m_sl;
};

#if DIALORA_HAVE_CAIRO
class CairoRenderer {
public:
    explicit CairoRenderer(Picture& pic)
    {
        m_surface = cairo_image_surface_create_for_data(pic.px.data(), CAIRO_FORMAT_ARGB32, kSize,
                                                        kSize, kSize * 4);
        m_cr = cairo_create(m_surface);
    }
    ~CairoRenderer()
    {
        cairo_destroy(m_cr);
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
    }
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    void draw(const Scene& s)
    {
        cairo_set_fill_rule(m_cr, s.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        for (const Polygon& p : s.polygons) {
            cairo_new_path(m_cr);
            cairo_move_to(m_cr, p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) cairo_line_to(m_cr, p.xy[i], p.xy[i + 1]);
            cairo_close_path(m_cr);
            cairo_set_source_rgba(m_cr, p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
            cairo_fill(m_cr);
        }
        cairo_surface_flush(m_surface);
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};
#endif

void BM_ours(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Picture pic;
    OurRenderer ours(pic);
    for (auto _ : state) {
        ours.draw(s);
        benchmark::DoNotOptimize(pic.px.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kSceneNames[state.range(0)]);
}
BENCHMARK(BM_ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if DIALORA_HAVE_CAIRO
void BM_cairo(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Picture pic;
    CairoRenderer cairo(pic);
    for (auto _ : state) {
        cairo.draw(s);
        benchmark::DoNotOptimize(pic.px.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kSceneNames[state.range(0)]);
}
BENCHMARK(BM_cairo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Both pictures drawn once on opaque white; the mean absolute difference of all channel bytes.
double mean_abs_difference(int which)
{
    Picture a, b;
    {
        OurRenderer ours(a);
        ours.draw(scene(which));
    }
    {
        CairoRenderer cairo(b);
        cairo.draw(scene(which));
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) sum += std::abs(int(a.px[i]) - int(b.px[i]));
    return sum / double(a.px.size());
}
#endif

#if DIALORA_HAVE_CAIRO
// The ratio of the best times of ours and cairo's, measured alternately (one of ours, one of
// cairo's, and again) so that a change in the machine's load hits both alike.
double interleaved_ratio(int which)
{
    Picture a, b;
    OurRenderer ours(a);
    CairoRenderer cairo(b);
    const Scene& s = scene(which);
    ours.draw(s);  // warm both up
    cairo.draw(s);
    using clock = std::chrono::steady_clock;
    double best_ours = 1e300;
    double best_cairo = 1e300;
    const auto start = clock::now();
    for (int round = 0; round < 400; ++round) {
        auto t0 = clock::now();
        ours.draw(s);
        auto t1 = clock::now();
        cairo.draw(s);
        auto t2 = clock::now();
        best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
        best_cairo = std::min(best_cairo, std::chrono::duration<double>(t2 - t1).count());
        if (round >= 10 && t2 - start > std::chrono::seconds(3)) break;
    }
    return best_ours / best_cairo;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    for (int i = 0; i < 3; ++i) {
        std::printf("cairo-ratio %s %.3f mad %.3f\n", kSceneNames[i], interleaved_ratio(i),
                    mean_abs_difference(i));
    }
#else
    std::printf("cairo not found: no ratios\n");
#endif
    benchmark::Shutdown();
    return 0;
}
