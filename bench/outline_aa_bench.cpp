// Thin anti-aliased polylines through the outline renderer (rasterizer_outline_aa over
// renderer_outline_aa, 1-pixel profile), measured against the same lines stroked by cairo (width 1,
// butt caps, mitre joins) and stroked by our own road (conv_stroke, cell rasterizer, scanline
// renderer), which shows when the outline renderer pays. After the Google Benchmark table:
// "cairo-ratio aa_outline <ours/cairo> mad <...>" and "stroke-ratio aa_outline <outline/stroke> mad
// <...>", the time ratios taken from best-of-N runs made alternately.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_gamma_functions.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_rasterizer_outline_aa.h"
#include "raster/ras_renderer_outline_aa.h"

namespace {

constexpr int kSize = 1024;

struct Polyline {
    std::vector<double> xy;  // x0, y0, x1, y1, ...
    std::uint8_t r, g, b, a;
};

// 2,000 open polylines of 8 vertices each: a random walk from a random start with steps of 5 to
// 60 pixels in random directions, kept inside the picture; random colours with alpha 0.5..1.
const std::vector<Polyline>& scene()
{
    static const std::vector<Polyline> lines = [] {
        std::mt19937 rng(20261217);
        std::uniform_real_distribution<double> pos(20.0, kSize - 20.0);
        std::uniform_real_distribution<double> step(5.0, 60.0);
        std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
        std::uniform_int_distribution<int> channel(0, 255);
        std::uniform_int_distribution<int> alpha(128, 255);
        std::vector<Polyline> out;
        for (int i = 0; i < 2000; ++i) {
            Polyline p;
            double x = pos(rng), y = pos(rng);
            for (int k = 0; k < 8; ++k) {
                p.xy.push_back(x);
                p.xy.push_back(y);
                const double s = step(rng), t = angle(rng);
                x = std::min(std::max(x + s * std::cos(t), 2.0), kSize - 2.0);
                y = std::min(std::max(y + s * std::sin(t), 2.0), kSize - 2.0);
            }
            p.r = std::uint8_t(channel(rng));
            p.g = std::uint8_t(channel(rng));
            p.b = std::uint8_t(channel(rng));
            p.a = std::uint8_t(alpha(rng));
            out.push_back(std::move(p));
        }
        return out;
    }();
    return lines;
}
const char* const kSceneNames[1] = {"aa_outline"};

using bench_support::picture;
using pixfmt_type = ras::pixfmt_bgra32_pre_t;

ras::rgba8 premultiplied(const Polyline& p)
{
    auto pre = [a = unsigned(p.a)](unsigned v) { return (v * a + 127) / 255; };
    return ras::rgba8::construct_rgba(pre(p.r), pre(p.g), pre(p.b), p.a);
}

// The outline renderer, as the drawing surface draws its thin outlines.
class OutlineRenderer {
public:
    explicit OutlineRenderer(picture& pic)
        : m_pf(m_rbuf), m_profile(ras::gamma_none(), 1.0), m_outline(m_ren, m_profile),
          m_ras(m_outline)
    {
        m_rbuf.attach(pic.px.data(), unsigned(pic.w), unsigned(pic.h), pic.stride());
        m_ren.attach(m_pf);
    }

    void draw(int)
    {
        for (const Polyline& p : scene()) {
            m_outline.color(premultiplied(p));
            m_ras.move_to_d(p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) m_ras.line_to_d(p.xy[i], p.xy[i + 1]);
            m_ras.render(false);
        }
    }

private:
    ras::rendering_buffer m_rbuf;
    pixfmt_type m_pf;
    ras::renderer_base<pixfmt_type> m_ren;
    ras::line_profile_aa m_profile;
    ras::renderer_outline_aa<ras::renderer_base<pixfmt_type>> m_outline;
    ras::rasterizer_outline_aa<ras::renderer_outline_aa<ras::renderer_base<pixfmt_type>>> m_ras;
};

// Our general road: the stroke converter's outline filled by the scanline rasterizer.
class StrokeRenderer {
public:
    explicit StrokeRenderer(picture& pic) : m_target(pic), m_stroke(m_path)
    {
        m_stroke.width(1.0);
        m_stroke.line_cap(ras::butt_cap);
        m_stroke.line_join(ras::miter_join);
    }

    void draw(int)
    {
        ras::rasterizer_scanline_aa& rasterizer = m_target.ras;
        for (const Polyline& p : scene()) {
            m_path.remove_all();
            m_path.move_to(p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) m_path.line_to(p.xy[i], p.xy[i + 1]);
            rasterizer.reset();
            rasterizer.add_path(m_stroke);
            m_target.fill(p.r, p.g, p.b, p.a);
        }
    }

private:
    bench_support::our_target m_target;
    ras::path_storage m_path;
    ras::conv_stroke<ras::path_storage> m_stroke;
};

#if DIALORA_HAVE_CAIRO
class CairoRenderer {
public:
    explicit CairoRenderer(picture& pic) : m_target(pic)
    {
        cairo_t* cr = m_target.cr();
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    }

    void draw(int)
    {
        cairo_t* cr = m_target.cr();
        for (const Polyline& p : scene()) {
            cairo_new_path(cr);
            cairo_set_source_rgba(cr, p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
            cairo_move_to(cr, p.xy[0], p.xy[1]);
            for (std::size_t i = 2; i < p.xy.size(); i += 2) cairo_line_to(cr, p.xy[i], p.xy[i + 1]);
            cairo_stroke(cr);
        }
        m_target.flush();
    }

private:
    bench_support::cairo_target m_target;
};
#endif

constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(which); };

void BM_outline(benchmark::State& state)
{
    bench_support::time_scene<OutlineRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_outline)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_stroke(benchmark::State& state)
{
    bench_support::time_scene<StrokeRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_stroke)->Arg(0)->Unit(benchmark::kMillisecond);

#if DIALORA_HAVE_CAIRO
void BM_cairo(benchmark::State& state)
{
    bench_support::time_scene<CairoRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_cairo)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

// "stroke-ratio aa_outline <outline/stroke> mad <...>": both of ours on the same lines.
void print_stroke_ratio()
{
    picture a(kSize, kSize), b(kSize, kSize);
    {
        OutlineRenderer outline(a);
        StrokeRenderer stroke(b);
        outline.draw(0);
        stroke.draw(0);
    }
    const double mad = bench_support::mean_abs_difference(a, b);
    OutlineRenderer outline(a);
    StrokeRenderer stroke(b);
    const double ratio =
        bench_support::interleaved_ratio([&] { outline.draw(0); }, [&] { stroke.draw(0); });
    std::printf("stroke-ratio %s %.3f mad %.3f\n", kSceneNames[0], ratio, mad);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    bench_support::print_cairo_ratios<OutlineRenderer, CairoRenderer>(kSize, kSceneNames, 1,
                                                                      "outline_", kDraw);
#else
    std::printf("cairo not found: no cairo ratios\n");
#endif
    print_stroke_ratio();
    benchmark::Shutdown();
    return 0;
}
