// One frame of a small clock design at 512 x 512 through the design engine, as the clock control
// paints it each second: the time layer alone (what changes every second), and back, time, glass
// and controls together (a full repaint after a resize or a new design). One thread. Prints
// "frame-ms time_512 <ms>" and "frame-ms full_512 <ms>", each the median of its runs (target clear
// included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/design_layers.h"
#include "bench/surface_peer.h"
#include "tests/design/clock_test_design.h"

namespace {

constexpr int32_t kSide = 512;

struct Frame {
    Frame() : design(design_test::clock_test_design()), target(kSide) { design->face_hovered = 1; }
    // Each layer is painted as its scene does: on a cleared target through a surface attached
    // afresh.
    void Start(uint16_t second)
    {
        target.Clear();
        target.Restart();
        const pmk::rDate date{18, 12, 2026, 6};
        const pmk::rTime time{10, 8, second, 0};
        design->BeginFrame(&target.surface, &target.font, &date, &time, nullptr, nullptr, true);
    }
    void Time(uint16_t second)
    {
        Start(second);
        bench::draw_time_layer(*design);
    }
    void Full(uint16_t second)
    {
        Start(second);
        bench::draw_all_layers(*design);
    }
    std::unique_ptr<dsn::rSkinClock> design;
    design_test::FrameTarget target;
};

void BM_FrameTime512(benchmark::State& state)
{
    Frame f;
    uint16_t s = 0;
    for (auto _ : state) f.Time(uint16_t(s++ % 60));
}
BENCHMARK(BM_FrameTime512)->Unit(benchmark::kMillisecond);

void BM_FrameFull512(benchmark::State& state)
{
    Frame f;
    uint16_t s = 0;
    for (auto _ : state) f.Full(uint16_t(s++ % 60));
}
BENCHMARK(BM_FrameFull512)->Unit(benchmark::kMillisecond);

using bench::median_ms;

// Pixels a frame left not transparent: a frame that drew nothing would time nothing.
int32_t painted(Frame& f)
{
    int32_t n = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) n += f.target.Pixel(x, y)[3] != 0 ? 1 : 0;
    return n;
}

void print_lines()
{
    Frame f;
    f.Time(0);
    const int32_t time_pixels = painted(f);
    f.Full(0);
    const int32_t full_pixels = painted(f);
    if (time_pixels == 0 || full_pixels <= time_pixels) {
        std::printf("frame-ms: the frame drew nothing (%d, %d pixels)\n", time_pixels, full_pixels);
        return;
    }
    std::printf(
        "frame-ms time_512 %.3f\n", median_ms(61, [&](int i) { f.Time(uint16_t(i % 60)); }));
    std::printf(
        "frame-ms full_512 %.3f\n", median_ms(61, [&](int i) { f.Full(uint16_t(i % 60)); }));
}

} // namespace

int main(int argc, char** argv)
{
    return bench_support::surface_bench_run(argc, argv, print_lines);
}
