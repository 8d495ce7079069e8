// The clock control on the headless window backend with the frame tests' clock design (the
// program's own design is not in the tree yet).
//   frame-ms tick_512 <ms>: one tick that moves the second hand at 512 × 512 pixels: the tick and
//   the
//     pointer poll, the time layer drawn again, the three cached layers and the glass composited,
//     the picture presented; the median of 61 ticks.
//   idle-cpu headless_60s <% of a core> (only with --idle-seconds=N, N seconds of real time; 60 for
//   the
//     figure): the clock left alone with the default tick (40 ms), the loop sleeping between timer
//     firings and the virtual clock moved by the real time slept; the process's CPU time over the
//     wall time. Printed for stepping hands and, as headless_60s_smooth, for smooth hands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "images/img_startup.h"
#include "render/rnd_startup.h"
#include "tests/app/clock_control_fixture.h"

namespace {

using clock_test::at;
using clock_test::ClockRig;

// One tick one second after the last: the tick, the poll with the pointer away from the clock, the
// paint.
void tick(ClockRig& rig)
{
    rig.clock.advance_milliseconds(1000);
    bool handled = false;
    rig.control->PollTick(handled);
    rig.control->PollPointer(-100, -100, handled);
    rig.control->Paint();
}

void BM_Tick512(benchmark::State& state)
{
    ClockRig rig(at(10, 8, 0), nullptr, 512);
    for (auto _ : state) tick(rig);
}
BENCHMARK(BM_Tick512)->Unit(benchmark::kMillisecond);

// A poll within the same shown second: the tick finds nothing to do, the pointer is away from the
// clock, nothing is drawn.
void BM_IdlePoll(benchmark::State& state)
{
    ClockRig rig(at(10, 8, 0), nullptr, 256);
    tick(rig);
    bool handled = false;
    for (auto _ : state) {
        rig.control->PollTick(handled);
        rig.control->PollPointer(-100, -100, handled);
    }
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kMicrosecond);

double median_tick_ms()
{
    ClockRig rig(at(10, 8, 0), nullptr, 512);
    tick(rig);
    const uint32_t before = rig.control->HandsLayer().Renders();
    std::vector<double> ms;
    for (int i = 0; i < 61; ++i) {
        const auto start = std::chrono::steady_clock::now();
        tick(rig);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Every tick must have drawn the time layer, and only it, or there was nothing to time.
    if (rig.control->HandsLayer().Renders() - before != 61) return -1;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Percent of one core the clock takes left alone for `seconds` of real time; with `empty` the loop
// only sleeps and wakes at the same pace, the floor any 40 ms timer costs on this machine.
double idle_cpu(int seconds, bool smooth, double& frames_per_second, bool empty = false)
{
    ClockRig rig(at(10, 8, 0), nullptr, 256);
    rig.design->settings.use_smooth_hands = smooth ? 1 : 0;
    const uint32_t interval = app::tick_interval_ms(rig.commons.int_anim);
    rig.Run(interval);
    const int frames0 = rig.Top().frames;
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    auto next = wall0;
    const auto end = wall0 + std::chrono::seconds(seconds);
    while (next < end) {
        next += std::chrono::milliseconds(interval);
        std::this_thread::sleep_until(next);
        if (!empty) rig.Run(interval);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    frames_per_second = (rig.Top().frames - frames0) / wall;
    return 100.0 * (cpu_seconds() - cpu0) / wall;
}

} // namespace

int main(int argc, char** argv)
{
    int idle_seconds = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0)
            idle_seconds = std::atoi(argv[i] + 15);
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    std::printf("frame-ms tick_512 %.3f\n", median_tick_ms());
    if (idle_seconds > 0) {
        for (bool smooth : {false, true}) {
            double fps = 0;
            const double cpu = idle_cpu(idle_seconds, smooth, fps);
            std::printf("idle-cpu headless_%ds%s %.3f (%.1f frames a second)\n", idle_seconds,
                smooth ? "_smooth" : "", cpu, fps);
        }
        double fps = 0;
        std::printf("idle-cpu sleep_loop_%ds %.3f\n", idle_seconds,
            idle_cpu(idle_seconds, false, fps, true));
    }
    benchmark::Shutdown();
    return 0;
}
