// The polygon clipper: union and intersection of two 1,000-vertex random stars, and 200
// overlapping circles merged one by one (union) or cut down one by one (intersection). After the
// Google Benchmark table, one line per scene "pclip <scene> <ms per operation>" (the circle
// scenes are one operation of 200 clips), then the unions filled through the scanline road
// (clip, then fill the result) against cairo filling both operands with the non-zero rule, which
// looks the same: "cairo-ratio union_fill_<scene> <ours/cairo time> mad <difference>".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/cairo_peer.h"
#include "raster/ras_conv_pclip.h"
#include "raster/ras_pclip.h"

namespace {

constexpr int kSize = 1024;
constexpr double kTwoPi = 6.283185307179586;

struct pt {
    double x, y;
};
using contour = std::vector<pt>;

// A star of n vertices around the picture's centre: angles in order, radii at random.
contour random_star(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(80.0, 480.0);
    std::uniform_real_distribution<double> jitter(0.0, 0.9);
    contour c;
    for (int i = 0; i < n; ++i) {
        double a = kTwoPi * (i + jitter(rng)) / n;
        double r = radius(rng);
        c.push_back({512 + r * std::cos(a), 512 + r * std::sin(a)});
    }
    return c;
}

// 200 circles of 128 vertices whose centres lie within 120 px of the picture's centre and whose
// radii are 150..250 px: they overlap each other and all cover the centre.
std::vector<contour> random_circles()
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> offset(-120.0, 120.0);
    std::uniform_real_distribution<double> radius(150.0, 250.0);
    std::vector<contour> circles;
    for (int k = 0; k < 200; ++k) {
        double cx = 512 + offset(rng), cy = 512 + offset(rng), r = radius(rng);
        contour c;
        for (int i = 0; i < 128; ++i) c.push_back({cx + r * std::cos(kTwoPi * i / 128), cy + r * std::sin(kTwoPi * i / 128)});
        circles.push_back(c);
    }
    return circles;
}

const contour& star_a()
{
    static const contour c = random_star(1, 1000);
    return c;
}
const contour& star_b()
{
    static const contour c = random_star(2, 1000);
    return c;
}
const std::vector<contour>& circles()
{
    static const std::vector<contour> c = random_circles();
    return c;
}

ras::pclip_polygon to_polygon(const contour& c)
{
    ras::pclip_polygon p;
    ras::ras_alloc_array(p.contour, 1);
    p.num_contours = 1;
    p.contour[0].num_vertices = int(c.size());
    p.contour[0].vertex = nullptr;
    ras::ras_alloc_array(p.contour[0].vertex, c.size());
    for (std::size_t i = 0; i < c.size(); ++i) p.contour[0].vertex[i] = {c[i].x, c[i].y};
    return p;
}

// A contour list as a vertex source (closed polygons).
struct contour_source {
    const std::vector<contour>* contours;
    std::size_t c = 0, i = 0;
    void rewind(unsigned)
    {
        c = 0;
        i = 0;
    }
    unsigned vertex(double* x, double* y)
    {
        while (c < contours->size()) {
            const contour& k = (*contours)[c];
            if (i < k.size()) {
                *x = k[i].x;
                *y = k[i].y;
                return i++ == 0 ? ras::path_cmd_move_to : ras::path_cmd_line_to;
            }
            ++c;
            i = 0;
            return ras::path_cmd_end_poly | ras::path_flags_close;
        }
        return ras::path_cmd_stop;
    }
};

// A clip result as a vertex source.
struct polygon_source {
    const ras::pclip_polygon* p;
    int c = 0, i = 0;
    void rewind(unsigned)
    {
        c = 0;
        i = 0;
    }
    unsigned vertex(double* x, double* y)
    {
        while (c < p->num_contours) {
            const ras::pclip_vertex_list& k = p->contour[c];
            if (i < k.num_vertices) {
                *x = k.vertex[i].x;
                *y = k.vertex[i].y;
                return i++ == 0 ? ras::path_cmd_move_to : ras::path_cmd_line_to;
            }
            ++c;
            i = 0;
            return ras::path_cmd_end_poly | ras::path_flags_close;
        }
        return ras::path_cmd_stop;
    }
};

enum Scene { stars_union, stars_intersection, circles_union, circles_intersection };
const char* const kSceneNames[4] = {"stars_union", "stars_intersection", "circles200_union",
                                    "circles200_intersection"};

// One operation of a scene; the result's vertex count keeps the optimiser honest.
int run_scene(int which, ras::pclip_polygon& result)
{
    if (which == stars_union || which == stars_intersection) {
        ras::pclip_polygon a = to_polygon(star_a()), b = to_polygon(star_b());
        ras::pclip_polygon_clip(which == stars_union ? ras::pclip_union : ras::pclip_int, a, b, result);
    } else {
        const ras::pclip_op op = which == circles_union ? ras::pclip_union : ras::pclip_int;
        result = to_polygon(circles()[0]);
        for (std::size_t k = 1; k < circles().size(); ++k) {
            ras::pclip_polygon c = to_polygon(circles()[k]);
            ras::pclip_polygon_clip(op, result, c, result);
        }
    }
    int n = 0;
    for (int c = 0; c < result.num_contours; ++c) n += result.contour[c].num_vertices;
    return n;
}

void BM_pclip(benchmark::State& state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        ras::pclip_polygon r;
        benchmark::DoNotOptimize(run_scene(which, r));
    }
    state.SetLabel(kSceneNames[which]);
}
BENCHMARK(BM_pclip)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Best of several runs, in milliseconds.
void print_pclip_times()
{
    for (int which = 0; which < 4; ++which) {
        double best = 1e300;
        for (int round = 0; round < 7; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            ras::pclip_polygon r;
            benchmark::DoNotOptimize(run_scene(which, r));
            auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::printf("pclip %s %.3f\n", kSceneNames[which], best);
    }
}

const char* const kFillNames[2] = {"union_fill_stars", "union_fill_circles"};

// Ours: the union computed, then filled.
class OurUnion {
public:
    explicit OurUnion(bench_support::picture& pic) : m_target(pic) {}
    void draw(int which)
    {
        ras::rasterizer_scanline_aa& r = m_target.ras;
        r.reset();
        if (which == 0) {
            std::vector<contour> a = {star_a()}, b = {star_b()};
            contour_source sa{&a}, sb{&b};
            ras::conv_pclip<contour_source, contour_source> u(sa, sb, ras::pclip_op_or);
            r.add_path(u);
        } else {
            ras::pclip_polygon result;
            run_scene(circles_union, result);
            polygon_source ps{&result};
            r.add_path(ps);
        }
        m_target.fill(40, 90, 200, 255);
    }

private:
    bench_support::our_target m_target;
};

#if DIALORA_HAVE_CAIRO
// cairo: both operands (or all circles) in one path, filled with the non-zero rule.
class CairoUnion {
public:
    explicit CairoUnion(bench_support::picture& pic) : m_target(pic) {}
    void draw(int which)
    {
        cairo_t* cr = m_target.cr();
        cairo_new_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(cr, 40 / 255.0, 90 / 255.0, 200 / 255.0, 1.0);
        auto add = [cr](const contour& c) {
            cairo_move_to(cr, c[0].x, c[0].y);
            for (std::size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i].x, c[i].y);
            cairo_close_path(cr);
        };
        if (which == 0) {
            add(star_a());
            add(star_b());
        } else {
            for (const contour& c : circles()) add(c);
        }
        cairo_fill(cr);
        m_target.flush();
    }

private:
    bench_support::cairo_target m_target;
};
#endif

constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(which); };

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    print_pclip_times();
#if DIALORA_HAVE_CAIRO
    bench_support::print_cairo_ratios<OurUnion, CairoUnion>(kSize, kFillNames, 2, "pclip_", kDraw);
#else
    std::printf("cairo not found: no ratios\n");
#endif
    benchmark::Shutdown();
    return 0;
}
