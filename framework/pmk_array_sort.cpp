// Sorting of cArray: the references of a range are sorted in a buffer and written back, so entries
// keep their addresses and only the order of the directory (and the links) changes.
#include <algorithm>
#include <cmath>

#include "framework/pmk_array.h"

namespace pmk {

namespace {
// Frees its block also when an error leaves the scope.
struct BlockHolder {
  void* p = nullptr;
  ~BlockHolder() { mem_free(p); }
};

// The four algorithms over a buffer of entry references. Each checks the abort flag (which a compare
// may set through cArray::SortAbort) before every step and answers false when it stopped.
class Sorter {
 public:
  Sorter(tArrayCompare compare, const uint8_t& abort) : mCompare(compare), mAbort(abort) {}

  bool insertion(void** a, ptrdiff_t m) { return gap_pass(a, m, 1); }
  bool shell(void** a, ptrdiff_t m) { return gap_pass(a, m, 3) && gap_pass(a, m, 1); }

  bool heap(void** a, ptrdiff_t m) {
    for (ptrdiff_t pos = m / 2; pos >= 1; --pos) {
      if (stopped()) return false;
      sift_down(a, pos, m);
    }
    for (ptrdiff_t n = m; n > 1; --n) {
      if (stopped()) return false;
      std::swap(a[0], a[n - 1]);
      sift_down(a, 1, n - 1);
    }
    return true;
  }

  // Quicksort with the first element as pivot and a hole partition. Two guards keep it from the
  // quadratic depth and time of sorted or uniform input: the median of first, middle and last is
  // moved to the front before partitioning, and the recursion goes into the smaller side while the
  // larger one is handled by the loop, so the stack stays within log2(m) frames. A range that still
  // partitions badly more than 2 log2(m) times is finished by heap sort.
  bool quick(void** a, ptrdiff_t m) {
    const int depth = 2 * static_cast<int>(std::log2(static_cast<double>(m))) + 2;
    return quick_range(a, 0, m - 1, depth);
  }

 private:
  bool stopped() const { return mAbort != 0; }

  bool gap_pass(void** a, ptrdiff_t m, ptrdiff_t gap) {
    for (ptrdiff_t i = gap; i < m; ++i) {
      if (stopped()) return false;
      void* v = a[i];
      ptrdiff_t j = i;
      while (j >= gap && mCompare(a[j - gap], v) > 0) {
        a[j] = a[j - gap];
        j -= gap;
      }
      a[j] = v;
    }
    return true;
  }

  // Positions are 1-based within a heap of m elements.
  void sift_down(void** a, ptrdiff_t pos, ptrdiff_t m) {
    void* v = a[pos - 1];
    while (2 * pos <= m) {
      ptrdiff_t child = 2 * pos;
      if (child < m && mCompare(a[child - 1], a[child]) < 0) ++child;
      if (mCompare(v, a[child - 1]) >= 0) break;
      a[pos - 1] = a[child - 1];
      pos = child;
    }
    a[pos - 1] = v;
  }

  void median_to_front(void** a, ptrdiff_t lo, ptrdiff_t hi) {
    const ptrdiff_t mid = lo + (hi - lo) / 2;
    ptrdiff_t m;
    if (mCompare(a[lo], a[mid]) < 0) {
      if (mCompare(a[mid], a[hi]) < 0) m = mid;
      else if (mCompare(a[lo], a[hi]) < 0) m = hi;
      else m = lo;
    } else {
      if (mCompare(a[lo], a[hi]) < 0) m = lo;
      else if (mCompare(a[mid], a[hi]) < 0) m = hi;
      else m = mid;
    }
    std::swap(a[lo], a[m]);
  }

  // Partition with a hole around the pivot a[lo]; answers the pivot's final place, -1 when stopped.
  ptrdiff_t partition(void** a, ptrdiff_t lo, ptrdiff_t hi) {
    void* pivot = a[lo];
    ptrdiff_t i = lo, j = hi;
    while (i < j) {
      if (stopped()) return -1;
      while (i < j && mCompare(a[j], pivot) >= 0) --j;
      a[i] = a[j];
      while (i < j && mCompare(a[i], pivot) <= 0) ++i;
      a[j] = a[i];
    }
    a[i] = pivot;
    return i;
  }

  bool quick_range(void** a, ptrdiff_t lo, ptrdiff_t hi, int depth) {
    while (lo < hi) {
      if (stopped()) return false;
      if (depth-- <= 0) return heap(a + lo, hi - lo + 1);
      if (hi - lo >= 2) median_to_front(a, lo, hi);
      const ptrdiff_t p = partition(a, lo, hi);
      if (p < 0) return false;
      if (p - lo < hi - p) {
        if (!quick_range(a, lo, p - 1, depth)) return false;
        lo = p + 1;
      } else {
        if (!quick_range(a, p + 1, hi, depth)) return false;
        hi = p - 1;
      }
    }
    return true;
  }

  tArrayCompare mCompare;
  const uint8_t& mAbort;
};
}  // namespace

bool cArray::Sort(tArrayCompare compare, uint32_t first, uint32_t last) {
  SortKind kind = SortKind::quick;
  if (mCount < 10) kind = SortKind::insertion;
  else if (mCount < 100) kind = SortKind::shell;
  else if (mCount >= 1000000) kind = SortKind::heap;
  return sort_run(compare, first, last, kind);
}

bool cArray::SortInsertion(tArrayCompare compare, uint32_t first, uint32_t last) {
  return sort_run(compare, first, last, SortKind::insertion);
}
bool cArray::SortShell(tArrayCompare compare, uint32_t first, uint32_t last) {
  return sort_run(compare, first, last, SortKind::shell);
}
bool cArray::SortQuick(tArrayCompare compare, uint32_t first, uint32_t last) {
  return sort_run(compare, first, last, SortKind::quick);
}
bool cArray::SortHeap(tArrayCompare compare, uint32_t first, uint32_t last) {
  return sort_run(compare, first, last, SortKind::heap);
}

bool cArray::sort_run(tArrayCompare compare, uint32_t first, uint32_t last, SortKind kind) {
  return guarded(mLastError, false, [&] {
    if (!compare) return false;
    if (mCount == 0) return true;
    if (first == 0) first = 1;
    if (last == 0) last = mCount;
    if (first > mCount || last < first) return false;
    last = std::min(last, mCount);
    if (first == last) return true;

    const ptrdiff_t m = static_cast<ptrdiff_t>(last - first) + 1;
    BlockHolder buffer;
    if (!mem_alloc(buffer.p, static_cast<int64_t>(m * sizeof(void*)))) error_raise(errNEnoughMem, "{mem_alloc}");
    void** refs = static_cast<void**>(buffer.p);
    uint32_t k = 0, s = 0;
    locate(first, k, s);
    auto walk_range = [&](auto&& visit) {
      uint32_t chunk = k, slot = s;
      for (ptrdiff_t i = 0; i < m;) {
        if (slot >= mDirectory[chunk].used) {
          ++chunk;
          slot = 0;
          continue;
        }
        visit(mDirectory[chunk].refs[slot++], i++);
      }
    };
    walk_range([&](void*& ref, ptrdiff_t i) { refs[i] = ref; });

    mAbort = 0;
    Sorter sorter(compare, mAbort);
    bool done = false;
    switch (kind) {
      case SortKind::insertion: done = sorter.insertion(refs, m); break;
      case SortKind::shell: done = sorter.shell(refs, m); break;
      case SortKind::quick: done = sorter.quick(refs, m); break;
      case SortKind::heap: done = sorter.heap(refs, m); break;
    }
    // A stopped sort leaves the array as it was.
    if (!done) error_raise(errProgressBreak, "{SortAbort}");

    walk_range([&](void*& ref, ptrdiff_t i) { ref = refs[i]; });
    void* prev = first > 1 ? Get(first - 1) : nullptr;
    for (ptrdiff_t i = 0; i < m; ++i) {
      link_pair(prev, refs[i]);
      prev = refs[i];
    }
    link_pair(prev, last < mCount ? Get(last + 1) : nullptr);
    return true;
  });
}

}  // namespace pmk
