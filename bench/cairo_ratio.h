// What every benchmark against cairo shares: a console reporter that remembers each run's time,
// and the closing line per scene, "cairo-ratio <scene> <ours/cairo time> mad <difference>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

// Keeps the console table and remembers each run's time per iteration, by benchmark name.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints the closing line of one scene when both of its runs were measured (a filter may
    // have skipped them). mad is called only then.
    template <class Mad>
    void print_ratio(const std::string& ours, const std::string& theirs, const char* scene, Mad mad) const
    {
        auto a = times.find(ours);
        auto b = times.find(theirs);
        if (a == times.end() || b == times.end()) return;
        std::printf("cairo-ratio %s %.3f mad %.3f\n", scene, a->second / b->second, mad());
    }
};

} // namespace bench_support
