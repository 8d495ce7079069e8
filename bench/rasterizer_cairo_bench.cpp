// The anti-aliased fill road (cell rasterizer, packed scanline, solid renderer, premultiplied
// B,G,R,A format) measured side by side with cairo's image surface and Skia's raster backend on the
// same scenes, drawn in the same order with the same fill rule and colours. After the Google
// Benchmark table, one line per scene and peer: "cairo-ratio|skia-ratio <scene> <ours/peer time>
// mad <mean absolute difference per channel>", the time ratio taken from best-of-N runs made
// alternately.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "bench/skia_peer.h"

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

// Random colour with alpha 0.5..1.
void random_colour(std::mt19937& rng, Polygon& p)
{
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> alpha(128, 255);
    p.r = std::uint8_t(channel(rng));
    p.g = std::uint8_t(channel(rng));
    p.b = std::uint8_t(channel(rng));
    p.a = std::uint8_t(alpha(rng));
}

// 2,000 polygons: triangles, five-point stars (self-intersecting, so the fill rule matters) and
// 20-gons, random positions, radii 10..100 px, random colours with alpha 0.5..1. The scenes of this
// file are polygons only: nothing is flattened, so no tolerance setting enters the comparison.
Scene random_scene(bool even_odd)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> pos(0.0, kSize);
    std::uniform_real_distribution<double> radius(10.0, 100.0);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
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
        random_colour(rng, p);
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

// 10,000 small triangles, sides up to about 20 px, random positions and colours: the cost per
// shape (reset, a few cells, one short sweep) dominates.
Scene triangles_scene()
{
    std::mt19937 rng(20240613);
    std::uniform_real_distribution<double> pos(0.0, kSize);
    std::uniform_real_distribution<double> corner(-10.0, 10.0);
    Scene s;
    for (int i = 0; i < 10000; ++i) {
        Polygon p;
        const double cx = pos(rng), cy = pos(rng);
        for (int k = 0; k < 3; ++k) {
            p.xy.push_back(cx + corner(rng));
            p.xy.push_back(cy + corner(rng));
        }
        random_colour(rng, p);
        s.polygons.push_back(std::move(p));
    }
    return s;
}

// One star of 1,000 spikes (2,000 vertices, outer radius 500, inner 100) around the centre: many
// edges crossing every row near the middle, so the per-row sort and the sweep over many cells count.
Scene star_scene()
{
    Scene s;
    Polygon p;
    for (int k = 0; k < 2000; ++k) {
        const double t = k * 6.283185307179586 / 2000;
        const double r = (k & 1) ? 100.0 : 500.0;
        p.xy.push_back(kSize / 2.0 + r * std::cos(t));
        p.xy.push_back(kSize / 2.0 + r * std::sin(t));
    }
    p.r = 200;
    p.g = 60;
    p.b = 30;
    p.a = 230;
    s.polygons.push_back(std::move(p));
    return s;
}

const Scene& scene(int which)
{
    static const Scene scenes[5] = {random_scene(false), random_scene(true), large_scene(), triangles_scene(),
                                    star_scene()};
    return scenes[which];
}
constexpr int kScenes = 5;
const char* const kSceneNames[kScenes] = {"nonzero", "evenodd", "large", "triangles", "star"};

using bench_support::picture;

// Our road, as the drawing surface uses it for a plain fill.
class OurRenderer {
public:
    explicit OurRenderer(picture& pic) : m_target(pic) {}

    void draw(const Scene& s)
    {
        ras::rasterizer_scanline_aa& rasterizer = m_target.ras;
        rasterizer.filling_rule(s.even_odd ? ras::fill_even_odd : ras::fill_non_zero);
        for (const Polygon& p : s.polygons) {
            rasterizer.reset();
            rasterizer.move_to_d(p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) rasterizer.line_to_d(p.xy[i], p.xy[i + 1]);
            m_target.fill(p.r, p.g, p.b, p.a);
        }
    }

private:
    bench_support::our_target m_target;
};

#if DIALORA_HAVE_CAIRO
class CairoRenderer {
public:
    explicit CairoRenderer(picture& pic) : m_target(pic) {}

    void draw(const Scene& s)
    {
        cairo_t* cr = m_target.cr();
        cairo_set_fill_rule(cr, s.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        for (const Polygon& p : s.polygons) {
            cairo_new_path(cr);
            cairo_move_to(cr, p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) cairo_line_to(cr, p.xy[i], p.xy[i + 1]);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
            cairo_fill(cr);
        }
        m_target.flush();
    }

private:
    bench_support::cairo_target m_target;
};
#endif

// Skia's calls for the same scene, written for the node process (bench/skia_peer.h).
class SkiaRenderer {
public:
    explicit SkiaRenderer(bench_support::skia_script& script) : m_script(script) {}

    void draw(const Scene& s)
    {
        m_script.rule(s.even_odd);
        for (const Polygon& p : s.polygons) {
            m_script.colour(p.r, p.g, p.b, p.a);
            m_script.begin_path();
            m_script.move_to(p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) m_script.line_to(p.xy[i], p.xy[i + 1]);
            m_script.close();
            m_script.fill();
        }
    }

private:
    bench_support::skia_script& m_script;
};

// Draws scene `which` with any of the renderers.
constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(scene(which)); };

void BM_ours(benchmark::State& state)
{
    bench_support::time_scene<OurRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_ours)->DenseRange(0, kScenes - 1)->Unit(benchmark::kMillisecond);

#if DIALORA_HAVE_CAIRO
void BM_cairo(benchmark::State& state)
{
    bench_support::time_scene<CairoRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_cairo)->DenseRange(0, kScenes - 1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    bench_support::print_cairo_ratios<OurRenderer, CairoRenderer>(kSize, kSceneNames, kScenes, "rasterizer_",
                                                                  kDraw);
#else
    std::printf("cairo not found: no ratios\n");
#endif
    bench_support::print_skia_ratios<OurRenderer, SkiaRenderer>(kSize, kSceneNames, kScenes, "rasterizer_", kDraw);
    benchmark::Shutdown();
    return 0;
}
