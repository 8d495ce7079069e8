// A test seam that makes chosen calls of a fallible primitive fail (allocations, block writes), so that
// tests can walk every failure path. Production code only asks it; only tests arm it.
#pragma once

#include <atomic>
#include <cstdint>

namespace pmk {

class fault_seam {
 public:
  // The next `skip` calls pass, then `count` calls fail; negative values count as 0.
  void arm(int64_t skip, int64_t count) {
    skip_.store(skip > 0 ? skip : 0, std::memory_order_relaxed);
    count_.store(count > 0 ? count : 0, std::memory_order_relaxed);
  }

  // True when this call must fail.
  bool fail_now() {
    if (count_.load(std::memory_order_relaxed) <= 0) return false;
    if (skip_.load(std::memory_order_relaxed) > 0) {
      skip_.fetch_sub(1, std::memory_order_relaxed);
      return false;
    }
    count_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }

 private:
  std::atomic<int64_t> skip_{0};
  std::atomic<int64_t> count_{0};
};

}  // namespace pmk
