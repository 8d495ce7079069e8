// The composite control's paint: three 512 x 512 premultiplied layers composited into the back
// buffer over its background, against cairo's OVER of the same image surfaces (pixman's
// compositing). Prints "cairo-ratio composite_3x512 <ours/cairo time> mad <mean absolute difference
// per channel>"; the two differ by at most a unit per step, ours scaling by (256 − a) >> 8 and
// pixman by (255 − a) / 255.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/cairo_peer.h"
#include "gui/gui_bitmap.h"

namespace {

constexpr int side = 512;

// Premultiplied B, G, R, A of a straight colour.
void put(std::uint8_t* p, int r, int g, int b, int a)
{
    p[0] = std::uint8_t((b * a + 127) / 255);
    p[1] = std::uint8_t((g * a + 127) / 255);
    p[2] = std::uint8_t((r * a + 127) / 255);
    p[3] = std::uint8_t(a);
}

// Layers as a clock's are: an opaque face with a gradient, a layer of soft-edged discs (transparent
// between them, anti-aliased rims), and a glass layer of low alpha over the upper half.
struct layers {
    gui::TBitmap bitmap[3] = {gui::TBitmap(gui::pf32bit, false), gui::TBitmap(gui::pf32bit, false),
        gui::TBitmap(gui::pf32bit, false)};
    layers()
    {
        for (auto& b : bitmap) b.SetSize(side, side);
        for (int y = 0; y < side; ++y) {
            std::uint8_t* face = bitmap[0].ScanLine(y);
            std::uint8_t* discs = bitmap[1].ScanLine(y);
            std::uint8_t* glass = bitmap[2].ScanLine(y);
            for (int x = 0; x < side; ++x) {
                put(face + 4 * x, x / 2, y / 2, 128, 255);
                const double dx = (x % 128) - 64, dy = (y % 128) - 64;
                const double edge = 40 - std::sqrt(dx * dx + dy * dy);
                const int a = edge >= 1 ? 200 : edge <= 0 ? 0 : int(200 * edge);
                put(discs + 4 * x, 250, 200, 40, a);
                put(glass + 4 * x, 255, 255, 255, y < side / 2 ? 40 + (y * 60) / side : 0);
            }
        }
    }
};

void ours(gui::TBitmap& back, const layers& l)
{
    gui::bitmap_fill_color(&back, 0xFFFFFFFFu);
    for (const auto& b : l.bitmap) gui::bitmap_blend_over(&back, 0, 0, &b, 0, 0);
}

void BM_composite_3x512(benchmark::State& st)
{
    const layers l;
    gui::TBitmap back(gui::pf32bit, false);
    back.SetSize(side, side);
    for (auto _ : st) {
        ours(back, l);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * side * side * 3);
}
BENCHMARK(BM_composite_3x512);

#if DIALORA_HAVE_CAIRO
void print_ratio()
{
    const layers l;
    gui::TBitmap back(gui::pf32bit, false);
    back.SetSize(side, side);
    const int stride = side * 4;
    std::vector<std::uint8_t> theirs(std::size_t(stride) * side);
    std::vector<std::vector<std::uint8_t>> pixels;
    std::vector<cairo_surface_t*> surfaces;
    for (const auto& b : l.bitmap) {
        pixels.emplace_back(b.ScanLine(0), b.ScanLine(0) + std::size_t(stride) * side);
        surfaces.push_back(cairo_image_surface_create_for_data(
            pixels.back().data(), CAIRO_FORMAT_ARGB32, side, side, stride));
    }
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(theirs.data(), CAIRO_FORMAT_ARGB32, side, side, stride);
    cairo_t* cr = cairo_create(target);
    auto cairo = [&] {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (cairo_surface_t* s : surfaces) {
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
        }
        cairo_surface_flush(target);
    };
    const double ratio = bench_support::interleaved_ratio([&] { ours(back, l); }, cairo);
    double sum = 0;
    for (int y = 0; y < side; ++y) {
        const std::uint8_t* a = back.ScanLine(y);
        const std::uint8_t* b = theirs.data() + std::size_t(y) * stride;
        for (int i = 0; i < stride; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    }
    std::printf(
        "cairo-ratio composite_3x512 %.3f mad %.3f\n", ratio, sum / (double(stride) * side));
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // DIALORA_BLEND_KERNEL=0, 1 or 2 measures the scalar, SSE2 or AVX2 kernel instead of the best
    // one.
    if (const char* level = std::getenv("DIALORA_BLEND_KERNEL"))
        gui::bitmap_blend_kernel(std::atoi(level));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
    print_ratio();
#endif
    benchmark::Shutdown();
    return 0;
}
