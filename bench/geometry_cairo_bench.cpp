// The geometry roads (arcs, curve flattening, strokes with round joins and caps, thin strokes)
// and glyph-like shapes through the anti-aliased fill, measured side by side with cairo's image
// surface and Skia's raster backend on the same scenes, drawn in the same order with the same
// colours. After the Google Benchmark table, one line per scene and peer: "cairo-ratio|skia-ratio
// <scene> <ours/peer time> mad <mean absolute difference per channel>", the time ratio taken from
// best-of-N runs made alternately.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "bench/skia_peer.h"
#include "raster/ras_arc.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_stroke.h"
#include "raster/ras_path_storage.h"

namespace {

constexpr int kSize = 1024;
constexpr double kTwoPi = 6.283185307179586;

// Both sides flatten curves and arcs to within the same distance of the true shape: cairo's default
// tolerance, 0.1 px, set on cairo explicitly. Ours is an approximation scale: curve4_div stops
// subdividing within 0.5 / scale px, arcs (ellipses, round joins and caps) step within 0.125 / scale px.
constexpr double kTolerance = 0.1;
constexpr double kCurveScale = 0.5 / kTolerance;  // 5
constexpr double kArcScale = 0.125 / kTolerance;  // 1.25

struct Colour {
    std::uint8_t r, g, b, a;
};

// One shape of a scene: an ellipse (centre, radii), a cubic curve (four points) or a segment (two
// points), with its colour.
struct Shape {
    double p[8];
    Colour c;
};

enum SceneKind { ellipses = 0, curves = 1, lines = 2, glyphs = 3 };
constexpr int kScenes = 4;
const char* const kSceneNames[kScenes] = {"ellipses", "curves", "lines", "glyphs"};

// A glyph-like outline of height h around (x, y): a bowl of quadratic curves with its counter
// (wound the other way, so it stays a hole under the non-zero rule) and a stem that overlaps the
// bowl, like an "a" or "d" at text sizes. sink takes move(x, y), line(x, y), quad(x0, y0, cx, cy, x, y)
// (x0, y0: the current point) and close(). The sines and cosines are taken once, so that a draw
// times the rasterizer, not the maths library.
template <class Sink>
void glyph_outline(double x, double y, double h, Sink& sink)
{
    struct unit_circle {
        double c[17], s[17];  // at k * 2 pi / 16; odd k are the control points, scaled by k_ctrl
        unit_circle()
        {
            const double k_ctrl = 1.0 / std::cos(kTwoPi / 16);  // control points of eight quadratic arcs
            for (int k = 0; k <= 16; ++k) {
                const double f = (k & 1) ? k_ctrl : 1.0;
                c[k] = f * std::cos(k * kTwoPi / 16);
                s[k] = f * std::sin(k * kTwoPi / 16);
            }
        }
    };
    static const unit_circle u;
    auto ring = [&](double rx, double ry, int dir) {
        double px = x + rx, py = y;
        sink.move(px, py);
        for (int i = 1; i <= 8; ++i) {
            const int kc = 2 * i - 1, ke = 2 * i;
            const double ex = x + rx * u.c[ke], ey = y + dir * ry * u.s[ke];
            sink.quad(px, py, x + rx * u.c[kc], y + dir * ry * u.s[kc], ex, ey);
            px = ex;
            py = ey;
        }
        sink.close();
    };
    ring(0.4 * h, 0.5 * h, 1);
    ring(0.22 * h, 0.32 * h, -1);
    sink.move(x + 0.28 * h, y - 1.0 * h);
    sink.line(x + 0.28 * h, y + 0.5 * h);
    sink.line(x + 0.45 * h, y + 0.5 * h);
    sink.line(x + 0.45 * h, y - 1.0 * h);
    sink.close();
}

Colour random_colour(std::mt19937& rng)
{
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> alpha(128, 255);
    return {std::uint8_t(channel(rng)), std::uint8_t(channel(rng)), std::uint8_t(channel(rng)),
            std::uint8_t(alpha(rng))};
}

// (d) 1,000 ellipses, radii 5..100 px, filled, arcs within kTolerance; (e) 1,000 cubic curves whose
// control points and end lie within 200 px of the start, stroked 3 px wide with round caps and joins,
// curves and round parts within kTolerance; (f) 2,000 segments 10..200 px long, stroked 1 px wide
// with butt caps (nothing to flatten); (g) 3,000 glyph-like shapes 8..24 px high (see glyph_outline).
// All with the non-zero rule and random colours of alpha 128..255.
std::vector<Shape> make_scene(SceneKind kind)
{
    std::mt19937 rng(20240612 + int(kind));
    std::uniform_real_distribution<double> pos(0.0, kSize);
    std::uniform_real_distribution<double> radius(5.0, 100.0);
    std::uniform_real_distribution<double> offset(-200.0, 200.0);
    std::uniform_real_distribution<double> length(10.0, 200.0);
    std::uniform_real_distribution<double> angle(0.0, kTwoPi);
    std::vector<Shape> shapes;
    std::uniform_real_distribution<double> glyph_height(8.0, 24.0);
    const int count = (kind == lines) ? 2000 : (kind == glyphs) ? 3000 : 1000;
    for (int i = 0; i < count; ++i) {
        Shape s{};
        s.p[0] = pos(rng);
        s.p[1] = pos(rng);
        if (kind == ellipses) {
            s.p[2] = radius(rng);
            s.p[3] = radius(rng);
        } else if (kind == curves) {
            for (int k = 2; k < 8; ++k) s.p[k] = s.p[k & 1] + offset(rng);
        } else if (kind == glyphs) {
            s.p[2] = glyph_height(rng);
        } else {
            const double len = length(rng), a = angle(rng);
            s.p[2] = s.p[0] + len * std::cos(a);
            s.p[3] = s.p[1] + len * std::sin(a);
        }
        s.c = random_colour(rng);
        shapes.push_back(s);
    }
    return shapes;
}

const std::vector<Shape>& scene(int which)
{
    static const std::vector<Shape> scenes[kScenes] = {make_scene(ellipses), make_scene(curves), make_scene(lines),
                                                       make_scene(glyphs)};
    return scenes[which];
}

using bench_support::picture;

// Our road, as the drawing surface uses it: a path, curves flattened, stroked where asked,
// rasterized and filled with a solid colour. Everything is built once and reused per frame.
class OurRenderer {
public:
    explicit OurRenderer(picture& pic) : m_target(pic), m_curve(m_path), m_stroke(m_curve)
    {
        m_curve.approximation_scale(kCurveScale);
        m_stroke.approximation_scale(kArcScale);
        m_arc.approximation_scale(kArcScale);
    }

    void draw(int which)
    {
        const SceneKind kind = SceneKind(which);
        if (kind == curves) {
            m_stroke.width(3.0);
            m_stroke.line_cap(ras::round_cap);
            m_stroke.line_join(ras::round_join);
        } else {
            m_stroke.width(1.0);
            m_stroke.line_cap(ras::butt_cap);
            m_stroke.line_join(ras::miter_join);
        }
        ras::rasterizer_scanline_aa& rasterizer = m_target.ras;
        for (const Shape& s : scene(which)) {
            rasterizer.reset();
            if (kind == ellipses) {
                m_arc.init(s.p[0], s.p[1], s.p[2], s.p[3], 0.0, kTwoPi);
                rasterizer.add_path(m_arc);
            } else if (kind == glyphs) {
                m_path.remove_all();
                struct {
                    ras::path_storage& path;
                    void move(double x, double y) { path.move_to(x, y); }
                    void line(double x, double y) { path.line_to(x, y); }
                    void quad(double, double, double cx, double cy, double x, double y) { path.curve3(cx, cy, x, y); }
                    void close() { path.close_polygon(); }
                } sink{m_path};
                glyph_outline(s.p[0], s.p[1], s.p[2], sink);
                rasterizer.add_path(m_curve);
            } else {
                m_path.remove_all();
                m_path.move_to(s.p[0], s.p[1]);
                if (kind == curves)
                    m_path.curve4(s.p[2], s.p[3], s.p[4], s.p[5], s.p[6], s.p[7]);
                else
                    m_path.line_to(s.p[2], s.p[3]);
                rasterizer.add_path(m_stroke);
            }
            m_target.fill(s.c.r, s.c.g, s.c.b, s.c.a);
        }
    }

private:
    bench_support::our_target m_target;
    ras::path_storage m_path;
    ras::conv_curve<ras::path_storage> m_curve;
    ras::conv_stroke<ras::conv_curve<ras::path_storage>> m_stroke;
    ras::arc m_arc;
};

#if DIALORA_HAVE_CAIRO
class CairoRenderer {
public:
    explicit CairoRenderer(picture& pic) : m_target(pic) {}

    void draw(int which)
    {
        cairo_t* cr = m_target.cr();
        const SceneKind kind = SceneKind(which);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_tolerance(cr, kTolerance);
        if (kind == curves) {
            cairo_set_line_width(cr, 3.0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        } else {
            cairo_set_line_width(cr, 1.0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        }
        for (const Shape& s : scene(which)) {
            cairo_new_path(cr);
            cairo_set_source_rgba(cr, s.c.r / 255.0, s.c.g / 255.0, s.c.b / 255.0, s.c.a / 255.0);
            if (kind == ellipses) {
                cairo_save(cr);
                cairo_translate(cr, s.p[0], s.p[1]);
                cairo_scale(cr, s.p[2], s.p[3]);
                cairo_arc(cr, 0, 0, 1, 0, kTwoPi);
                cairo_restore(cr);
                cairo_fill(cr);
            } else if (kind == glyphs) {
                struct {
                    cairo_t* cr;
                    void move(double x, double y) { cairo_move_to(cr, x, y); }
                    void line(double x, double y) { cairo_line_to(cr, x, y); }
                    void quad(double x0, double y0, double cx, double cy, double x, double y)
                    {
                        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                                       y + 2.0 / 3 * (cy - y), x, y);
                    }
                    void close() { cairo_close_path(cr); }
                } sink{cr};
                glyph_outline(s.p[0], s.p[1], s.p[2], sink);
                cairo_fill(cr);
            } else {
                cairo_move_to(cr, s.p[0], s.p[1]);
                if (kind == curves)
                    cairo_curve_to(cr, s.p[2], s.p[3], s.p[4], s.p[5], s.p[6], s.p[7]);
                else
                    cairo_line_to(cr, s.p[2], s.p[3]);
                cairo_stroke(cr);
            }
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

    void draw(int which)
    {
        const SceneKind kind = SceneKind(which);
        m_script.rule(false);
        if (kind == curves)
            m_script.pen(3.0, "round", "round");
        else  // Skia draws strokes up to 1 px wide as hairlines of scaled coverage, another road with
              // other pictures: 1.001 keeps it on the path road that ours and cairo take.
            m_script.pen(1.001, "butt", "miter");
        for (const Shape& s : scene(which)) {
            m_script.colour(s.c.r, s.c.g, s.c.b, s.c.a);
            m_script.begin_path();
            if (kind == ellipses) {
                m_script.ellipse(s.p[0], s.p[1], s.p[2], s.p[3]);
                m_script.fill();
            } else if (kind == glyphs) {
                struct {
                    bench_support::skia_script& script;
                    void move(double x, double y) { script.move_to(x, y); }
                    void line(double x, double y) { script.line_to(x, y); }
                    void quad(double, double, double cx, double cy, double x, double y) { script.quad_to(cx, cy, x, y); }
                    void close() { script.close(); }
                } sink{m_script};
                glyph_outline(s.p[0], s.p[1], s.p[2], sink);
                m_script.fill();
            } else {
                m_script.move_to(s.p[0], s.p[1]);
                if (kind == curves)
                    m_script.cubic_to(s.p[2], s.p[3], s.p[4], s.p[5], s.p[6], s.p[7]);
                else
                    m_script.line_to(s.p[2], s.p[3]);
                m_script.stroke();
            }
        }
    }

private:
    bench_support::skia_script& m_script;
};

// Draws scene `which` with any of the renderers.
constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(which); };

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
    bench_support::print_cairo_ratios<OurRenderer, CairoRenderer>(kSize, kSceneNames, kScenes, "geometry_", kDraw);
#else
    std::printf("cairo not found: no ratios\n");
#endif
    bench_support::print_skia_ratios<OurRenderer, SkiaRenderer>(kSize, kSceneNames, kScenes, "geometry_", kDraw);
    benchmark::Shutdown();
    return 0;
}
