// The full-string registry under load: 100,000 blocks added in random order (each Add bisects to its
// place and inserts there) and then each one found again by bisection. Every bisection step is an
// indexed cArray::Get, so these figures follow the cost of Get. The closing line compares Get with the
// walk over the chunk directory that Get used to do for every index (old-road-ratio get/walk).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_full_strings.h"

namespace {

constexpr uint32_t entries = 100'000;

// Distinct addresses in a shuffled order; the registry only compares and stores them.
struct blocks {
    std::vector<int32_t> memory = std::vector<int32_t>(entries);
    std::vector<int32_t*> order;
    blocks()
    {
        for (auto& m : memory) order.push_back(&m);
        std::shuffle(order.begin(), order.end(), std::mt19937(13));
    }
};

const blocks& shuffled()
{
    static const blocks b;
    return b;
}

void BM_registry_sorted_inserts(benchmark::State& st)
{
    for (auto _ : st) {
        pmk::cFullStringEntry reg;
        for (int32_t* b : shuffled().order) benchmark::DoNotOptimize(reg.Add(b, 0));
        if (reg.Count() != entries) st.SkipWithError("an Add failed");
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * entries);
}
BENCHMARK(BM_registry_sorted_inserts)->Unit(benchmark::kMillisecond);

void BM_registry_lookups(benchmark::State& st)
{
    pmk::cFullStringEntry reg;
    for (int32_t* b : shuffled().order) reg.Add(b, 0);
    for (auto _ : st) {
        uint32_t index = 0;
        for (int32_t* b : shuffled().order) benchmark::DoNotOptimize(reg.Find(b, index));
        if (index == 0) st.SkipWithError("a Find failed");
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * entries);
}
BENCHMARK(BM_registry_lookups)->Unit(benchmark::kMillisecond);

// The lookup Get did before it kept its chunk starts: count through the directory from the first
// chunk on.
void* walk_get(const pmk::cArray& a, uint32_t index)
{
    const pmk::rArrayChunk* dir = a.Directory();
    uint32_t base = 0;
    for (uint32_t k = 0; k < a.ChunkEntries(); ++k) {
        if (index - base <= dir[k].used) return dir[k].refs[index - base - 1];
        base += dir[k].used;
    }
    return nullptr;
}

// Random indexes into the registry's array after the shuffled inserts (chunks about half full).
template <class Get>
double seconds_per_lookup(const pmk::cFullStringEntry& reg, Get get)
{
    std::mt19937 rng(5);
    std::vector<uint32_t> idx(entries);
    for (auto& i : idx) i = 1 + rng() % entries;
    const auto t0 = std::chrono::steady_clock::now();
    uintptr_t sum = 0;
    for (int rep = 0; rep < 5; ++rep)
        for (uint32_t i : idx) sum += reinterpret_cast<uintptr_t>(get(reg, i));
    benchmark::DoNotOptimize(sum);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return d.count() / (5.0 * entries);
}

void BM_array_get_vs_walk(benchmark::State& st)
{
    pmk::cFullStringEntry reg;
    for (int32_t* b : shuffled().order) reg.Add(b, 0);
    double get = 0, walk = 0;
    for (auto _ : st) {
        get = seconds_per_lookup(reg, [](const pmk::cArray& a, uint32_t i) { return a.Get(i); });
        walk = seconds_per_lookup(reg, walk_get);
    }
    st.counters["get_ns"] = get * 1e9;
    st.counters["walk_ns"] = walk * 1e9;
    unsigned chunks = 0;
    for (uint32_t k = 0; k < reg.ChunkEntries(); ++k) chunks += reg.Directory()[k].used > 0;
    std::printf("old-road-ratio array-get %.4f (%u chunks in use)\n", get / walk, chunks);
}
BENCHMARK(BM_array_get_vs_walk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
