// Timing outside Google Benchmark's loop, for the figures a bench prints beside it: the median of
// several runs, so that one run the machine slowed does not set the figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// The median, in milliseconds, of `runs` calls of body(i), i the run's number from 0.
template <class Body>
double median_ms(int runs, Body&& body)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body(i);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace bench
