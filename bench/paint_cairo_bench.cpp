// Paint measured side by side with cairo's image surface: (g) random shapes each filled with a
// linear gradient, (h) the same with a radial gradient (both with the same three stops and the
// pad spread on either side), (i) a 512 × 512 image drawn rotated 30° and scaled 1.3 with
// bilinear filtering. After the Google Benchmark table, one line per scene:
// "cairo-ratio <scene> <ours/cairo time> mad <mean absolute difference per channel>"; then the
// stack blur of a 1024 × 1024 gray image at radius 10 against a memset of the same bytes:
// "memset-ratio stack_blur_r10 <blur/memset time>".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/cairo_peer.h"
#include "raster/ras_blur.h"
#include "raster/ras_gradient_lut.h"
#include "raster/ras_span_gradient.h"
#include "raster/ras_span_image_filter_rgba.h"
#include "raster/ras_span_interpolator_linear.h"

namespace {

// Both renderers draw from the same cached shapes, source picture and placement matrix, so each
// scene gives them identical input. Each is built on a picture and offers draw(which), where the
// scene number picks the branch and also indexes kSceneNames. kDraw forwards to that method and is
// handed to the shared helpers, once for the benchmark table and once for the closing ratios. The
// blur part stands apart from the renderers and times the blur and memset over equally sized gray
// buffers.
constexpr int kSize = 1024;
constexpr double kTau = 6.283185307179586;

// Colour without alpha, in 0..255. Our side adds an alpha of 255 when it fills its table and
// cairo's side divides by 255.0, so both treat the stop as opaque.
struct Stop {
    double offset;
    std::uint8_t r, g, b;
};

// The outline does not repeat its first point. The centre, radius and angle are kept beside the
// vertices because both renderers derive the gradient's geometry from them.
struct Shape {
    std::vector<double> xy;  // x0, y0, x1, y1, ...
    double cx, cy, radius, angle;
    Stop stops[3];
};

// 500 shapes: triangles, five-point stars and 20-gons at random places, radii 10..100 px, each
// with its own three opaque stops and (for the linear gradient) its own direction.
std::vector<Shape> random_shapes()
{
    // One seeded generator feeds every distribution, so adding, removing or reordering a draw
    // changes all the shapes after it.
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> pos(0.0, kSize);
    std::uniform_real_distribution<double> radius(10.0, 100.0);
    std::uniform_real_distribution<double> angle(0.0, kTau);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<Shape> shapes;
    for (int i = 0; i < 500; ++i) {
        Shape s;
        s.cx = pos(rng);
        s.cy = pos(rng);
        s.radius = radius(rng);
        s.angle = angle(rng);
        // The kinds take turns: 500 shapes make 167 triangles, 167 stars and 166 20-gons.
        const int kind = i % 3;
        const int n = kind == 0 ? 3 : kind == 1 ? 5 : 20;
        for (int k = 0; k < n; ++k) {
            // A star steps 2/5 of a turn, 144°, so its outline crosses itself and winds twice
            // round the middle; the pictures agree only if both sides fill by the same rule. A
            // 20-gon steps 18°. A triangle adds a random angle per vertex, so it can be a sliver
            // and can wind either way.
            const double t = kind == 0 ? s.angle + angle(rng) : s.angle + k * (kind == 1 ? 2.0 : 1.0) * kTau / n;
            s.xy.push_back(s.cx + s.radius * std::cos(t));
            s.xy.push_back(s.cy + s.radius * std::sin(t));
        }
        const double offsets[3] = {0.0, 0.5, 1.0};
        // Elements in braces are evaluated left to right, so the three channel draws reach r, g
        // and b in a fixed order. Arguments of an ordinary call would not promise that.
        for (int k = 0; k < 3; ++k)
            s.stops[k] = {offsets[k], std::uint8_t(channel(rng)), std::uint8_t(channel(rng)), std::uint8_t(channel(rng))};
        shapes.push_back(std::move(s));
    }
    return shapes;
}

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> s = random_shapes();
    return s;
}

// A 512 × 512 premultiplied B,G,R,A picture: a colour checker with soft translucent discs.
const bench_support::picture& source_image()
{
    // Built on the first call and kept until the process ends, which lets the cairo surface point
    // at these pixels without owning them.
    static const bench_support::picture img = [] {
        bench_support::picture p(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                std::uint8_t* q = &p.px[(std::size_t(y) * 512 + x) * 4];
                const bool check = ((x / 32) + (y / 32)) % 2;
                const double d = std::hypot(x - 256.0, y - 256.0);
                // Opaque up to 200 px from the centre, then falling by 4 per pixel: 225 px gives
                // 255 - 100 = 155. The ramp reaches 55 at 250 px, where the constant outer value
                // takes over without a step.
                const unsigned a = d < 200 ? 255 : d < 250 ? unsigned(255 - (d - 200) * 4) : 55;
                const unsigned r = check ? 230 : unsigned(x / 2), g = unsigned(y / 2), b = check ? 40 : 200;
                // Multiplying by alpha keeps each colour byte at or below the alpha byte, as
                // premultiplied pixels require: a blue of 200 at alpha 55 is stored as 43.
                q[0] = std::uint8_t(b * a / 255);
                q[1] = std::uint8_t(g * a / 255);
                q[2] = std::uint8_t(r * a / 255);
                q[3] = std::uint8_t(a);
            }
        return p;
    }();
    return img;
}

// The image's placement: rotated 30° and scaled 1.3 about its centre, centred in the picture.
ras::trans_affine image_matrix()
{
    // The steps apply in the order written: the image's centre (256, 256) moves to the origin, is
    // turned and scaled there, and lands on (512, 512). A corner ends up about 471 px from that
    // point, so the whole rotated image fits in the 1024 px picture.
    ras::trans_affine m = ras::trans_affine_translation(-256, -256);
    m *= ras::trans_affine_rotation(ras::deg2rad(30));
    m *= ras::trans_affine_scaling(1.3);
    m *= ras::trans_affine_translation(kSize / 2.0, kSize / 2.0);
    return m;
}

// The values are indices into kSceneNames and the arguments of the DenseRange(0, 2) registrations.
// A new scene also needs a name, a wider range and a higher count in main.
enum Scene { linear = 0, radial = 1, image = 2 };
const char* const kSceneNames[3] = {"linear_gradient", "radial_gradient", "image_bilinear"};

using bench_support::picture;
using interpolator = ras::span_interpolator_linear<>;

// The allocator and the gradient functions are members so that successive fills can share them;
// the colour table and the interpolator differ per shape and are made inside draw.
class OurRenderer {
public:
    explicit OurRenderer(picture& pic) : m_target(pic) {}

    void draw(int which)
    {
        if (which == image) return draw_image();
        ras::rasterizer_scanline_aa& rasterizer = m_target.ras;
        for (const Shape& s : shapes()) {
            // Clears the previous outline; without it, earlier shapes would be filled again with
            // this shape's gradient. The edge back to the first vertex is not issued here but left
            // to the rasterizer.
            rasterizer.reset();
            rasterizer.move_to_d(s.xy[0], s.xy[1]);
            for (std::size_t i = 2; i < s.xy.size(); i += 2) rasterizer.line_to_d(s.xy[i], s.xy[i + 1]);
            // The table is rebuilt for each shape, so its cost counts in the timing, as pattern
            // creation does on cairo's side. build_lut comes after the last stop because it works
            // from the stops added so far.
            ras::gradient_lut lut(256);
            for (const Stop& st : s.stops) lut.add_color(st.offset, ras::rgba8::construct_rgba(st.r, st.g, st.b, 255));
            lut.build_lut();
            if (which == linear) {
                // Gradient space: the x axis along the shape's direction, from one side to the other.
                ras::trans_affine m = ras::trans_affine_translation(-(s.cx - s.radius * std::cos(s.angle)),
                                                                    -(s.cy - s.radius * std::sin(s.angle)));
                // The matrix maps picture to gradient space. The near side of the shape is already
                // at the origin, and turning by -angle lays its direction along +x. With a radius
                // of 50 the centre falls at x = 50 and the far side at 100, so the range 0..2 *
                // radius puts the middle stop on the centre.
                m *= ras::trans_affine_rotation(-s.angle);
                interpolator inter(m);
                ras::span_gradient<interpolator, ras::gradient_x> gen(m_alloc, inter, m_x, lut, 0, 2 * s.radius);
                m_target.fill_spans(gen);
            } else {
                // Moving the centre to the origin is enough here, since the distance from it does
                // not depend on direction; the stops spread over 0..radius.
                ras::trans_affine m = ras::trans_affine_translation(-s.cx, -s.cy);
                interpolator inter(m);
                ras::span_gradient<interpolator, ras::gradient_radial> gen(m_alloc, inter, m_radial, lut, 0, s.radius);
                m_target.fill_spans(gen);
            }
        }
    }

private:
    void draw_image()
    {
        const picture& src = source_image();
        ras::rendering_buffer rbuf;
        // The cast only satisfies the buffer's non-const parameter; the shared picture serves as a
        // source and is not written.
        rbuf.attach(const_cast<std::uint8_t*>(src.px.data()), unsigned(src.w), unsigned(src.h), src.stride());
        const ras::trans_affine m = image_matrix();
        ras::trans_affine inv = m;
        // The outline needs the forward matrix to place the image's corners, while the span
        // generator needs the inverse to find the source position for each picture pixel.
        inv.invert();
        ras::rasterizer_scanline_aa& rasterizer = m_target.ras;
        rasterizer.reset();
        double pts[4][2] = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
        for (int i = 0; i < 4; ++i) {
            m.transform(&pts[i][0], &pts[i][1]);
            if (i == 0) rasterizer.move_to_d(pts[i][0], pts[i][1]);
            else rasterizer.line_to_d(pts[i][0], pts[i][1]);
        }
        interpolator inter(inv);
        // The pixel order gives the byte positions of red, green, blue and alpha, so 2, 1, 0, 3
        // matches the B,G,R,A bytes that source_image writes.
        ras::span_image_filter_rgba_bilinear<interpolator> gen(m_alloc, rbuf, ras::rgba8(), inter,
                                                               ras::pixel_order(2, 1, 0, 3));
        m_target.fill_spans(gen);
    }

    bench_support::our_target m_target;
    ras::span_allocator<ras::rgba8> m_alloc;
    ras::gradient_x m_x;
    ras::gradient_radial m_radial;
};

#if DIALORA_HAVE_CAIRO
class CairoRenderer {
public:
    explicit CairoRenderer(picture& pic) : m_target(pic)
    {
        const picture& src = source_image();
        // cairo uses these pixels in place, so they must outlive the surface. ARGB32 is a
        // premultiplied native-endian 32-bit word, which is B,G,R,A in memory on a little-endian
        // machine.
        m_image = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(src.px.data()), CAIRO_FORMAT_ARGB32,
                                                      src.w, src.h, src.stride());
    }
    ~CairoRenderer() { cairo_surface_destroy(m_image); }
    // The destructor releases m_image, so a copied renderer would release the same surface twice.
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    void draw(int which)
    {
        cairo_t* cr = m_target.cr();
        if (which == image) {
            // Save and restore keep the image's matrix from leaking into later draws on the same
            // context.
            cairo_save(cr);
            const ras::trans_affine m = image_matrix();
            cairo_matrix_t cm;
            // cairo expects xx, yx, xy, yy, so shy goes before shx; swapping them would turn the
            // image the other way.
            cairo_matrix_init(&cm, m.sx, m.shy, m.shx, m.sy, m.tx, m.ty);
            cairo_set_matrix(cr, &cm);
            cairo_set_source_surface(cr, m_image, 0, 0);
            // The filter belongs to the pattern that cairo_set_source_surface has just created, so
            // it has to be set after that call.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, 0, 512, 512);
            cairo_fill(cr);
            cairo_restore(cr);
            m_target.flush();
            return;
        }
        for (const Shape& s : shapes()) {
            cairo_new_path(cr);
            cairo_move_to(cr, s.xy[0], s.xy[1]);
            for (std::size_t i = 2; i < s.xy.size(); i += 2) cairo_line_to(cr, s.xy[i], s.xy[i + 1]);
            cairo_close_path(cr);
            cairo_pattern_t* pat;
            if (which == linear) {
                // The end points lie one radius either side of the centre, the same 2 * radius
                // span our gradient covers.
                const double dx = s.radius * std::cos(s.angle), dy = s.radius * std::sin(s.angle);
                pat = cairo_pattern_create_linear(s.cx - dx, s.cy - dy, s.cx + dx, s.cy + dy);
            } else {
                pat = cairo_pattern_create_radial(s.cx, s.cy, 0, s.cx, s.cy, s.radius);
            }
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            for (const Stop& st : s.stops)
                cairo_pattern_add_color_stop_rgb(pat, st.offset, st.r / 255.0, st.g / 255.0, st.b / 255.0);
            cairo_set_source(cr, pat);
            cairo_fill(cr);
            // cairo_set_source holds its own reference, so this gives up only ours.
            cairo_pattern_destroy(pat);
        }
        m_target.flush();
    }

private:
    bench_support::cairo_target m_target;
    cairo_surface_t* m_image;
};
#endif

constexpr auto kDraw = [](auto& renderer, int which) { renderer.draw(which); };

void BM_ours(benchmark::State& state)
{
    bench_support::time_scene<OurRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if DIALORA_HAVE_CAIRO
void BM_cairo(benchmark::State& state)
{
    bench_support::time_scene<CairoRenderer>(state, kSize, kSceneNames, kDraw);
}
BENCHMARK(BM_cairo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

// ---------------------------------------------------------------------------------------------
// Stack blur against memset of the same bytes.

std::vector<std::uint8_t> blur_input()
{
    // The fixed seed gives every caller the same starting bytes.
    std::vector<std::uint8_t> img(std::size_t(kSize) * kSize);
    std::mt19937 rng(5);
    for (auto& p : img) p = std::uint8_t(rng());
    return img;
}

void BM_stack_blur_r10(benchmark::State& state)
{
    std::vector<std::uint8_t> img = blur_input();
    for (auto _ : state) {
        // The blur works in place, so each pass takes the previous pass's output as input. The
        // stride equals the width because a gray pixel is one byte.
        ras::stack_blur_gray8(img.data(), kSize, kSize, kSize, 10, 10);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stack_blur_r10)->Unit(benchmark::kMicrosecond);

void BM_memset_1m(benchmark::State& state)
{
    std::vector<std::uint8_t> img = blur_input();
    int v = 0;
    for (auto _ : state) {
        // The value changes on every pass, and memset keeps only its low byte.
        std::memset(img.data(), ++v, img.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memset_1m)->Unit(benchmark::kMicrosecond);

void print_blur_ratio()
{
    // Both callables write to this one buffer of 1,048,576 bytes, so they are compared on the same
    // memory.
    std::vector<std::uint8_t> img = blur_input();
    int v = 0;
    const double ratio = bench_support::interleaved_ratio(
        [&] {
            ras::stack_blur_gray8(img.data(), kSize, kSize, kSize, 10, 10);
            benchmark::ClobberMemory();
        },
        [&] {
            std::memset(img.data(), ++v, img.size());
            benchmark::ClobberMemory();
        });
    std::printf("memset-ratio stack_blur_r10 %.3f\n", ratio);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    bench_support::print_cairo_ratios<OurRenderer, CairoRenderer>(kSize, kSceneNames, 3, "paint_", kDraw);
#else
    std::printf("cairo not found: no ratios\n");
#endif
    print_blur_ratio();
    benchmark::Shutdown();
    return 0;
}
