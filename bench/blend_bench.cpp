// Solid blending into a 1024 x 1024 32-bit buffer, plain and premultiplied, measured against a
// memset of the same bytes (the physical limit). Prints each figure as a ratio to that memset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "raster/ras_pixfmt_rgba.h"

namespace {

constexpr int side = 1024;

struct image {
    std::vector<uint8_t> mem = std::vector<uint8_t>(size_t(side) * side * 4, 0x40);
    ras::rendering_buffer rb;
    image() { rb.attach(mem.data(), side, side, side * 4); }
};

// Partial coverage that changes along the row, as an anti-aliased edge would (1..254, never 255).
std::vector<uint8_t> partial_covers()
{
    std::vector<uint8_t> c(side);
    for (int i = 0; i < side; ++i) c[size_t(i)] = uint8_t(1 + (i * 37) % 254);
    return c;
}

void finish(benchmark::State& st)
{
    st.SetBytesProcessed(int64_t(st.iterations()) * side * side * 4);
}

void BM_memset(benchmark::State& st)
{
    image im;
    for (auto _ : st) {
        for (int y = 0; y < side; ++y) std::memset(im.rb.row(y), 0x7F, side * 4);
        benchmark::ClobberMemory();
    }
    finish(st);
}

template <class PF>
void BM_blend_hline(benchmark::State& st)
{
    image im;
    PF pf(im.rb);
    const ras::rgba8 c = ras::rgba8::construct_rgba(200, 100, 50, 255);
    const uint8_t cover = uint8_t(st.range(0));
    for (auto _ : st) {
        for (int y = 0; y < side; ++y) pf.blend_hline(0, y, side, c, cover);
        benchmark::ClobberMemory();
    }
    finish(st);
}

template <class PF>
void BM_blend_solid_hspan(benchmark::State& st)
{
    image im;
    PF pf(im.rb);
    const ras::rgba8 c = ras::rgba8::construct_rgba(200, 100, 50, 255);
    const std::vector<uint8_t> covers =
        st.range(0) == 255 ? std::vector<uint8_t>(side, 255) : partial_covers();
    for (auto _ : st) {
        for (int y = 0; y < side; ++y) pf.blend_solid_hspan(0, y, side, c, covers.data());
        benchmark::ClobberMemory();
    }
    finish(st);
}

// The same through the run-time record, which dispatches once per call.
void BM_record_blend_hline(benchmark::State& st)
{
    image im;
    ras::pixfmt pf;
    ras::pixfmt_bgra32(pf, im.rb);
    const ras::rgba8 c = ras::rgba8::construct_rgba(200, 100, 50, 255);
    const uint8_t cover = uint8_t(st.range(0));
    for (auto _ : st) {
        for (int y = 0; y < side; ++y) pf.blend_hline(0, y, side, c, cover);
        benchmark::ClobberMemory();
    }
    finish(st);
}

BENCHMARK(BM_memset);
BENCHMARK_TEMPLATE(BM_blend_hline, ras::pixfmt_bgra32_t)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_blend_hline, ras::pixfmt_bgra32_pre_t)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_blend_solid_hspan, ras::pixfmt_bgra32_t)->Arg(255)->Arg(0);
BENCHMARK_TEMPLATE(BM_blend_solid_hspan, ras::pixfmt_bgra32_pre_t)->Arg(255)->Arg(0);
BENCHMARK(BM_record_blend_hline)->Arg(255)->Arg(128);

// Console output as usual, then one line per benchmark with its time as a multiple of memset's.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // Plain text: a reporter built here does not see --benchmark_color, and escape codes would
    // garble the ratio lines when the output goes to a file.
    ratio_reporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_times[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !m_medians.count(name))
                m_times[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_medians.insert(name);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_times.find("BM_memset");
        if (base == m_times.end() || base->second <= 0) return;
        for (const auto& [name, t] : m_times)
            if (name != "BM_memset")
                std::printf("memset-ratio %-52s %6.2f\n", name.c_str(), t / base->second);
    }

private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
