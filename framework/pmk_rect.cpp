/*
 * Sets, orders and intersects rectangles by plain assignments and comparisons of their edges, with
 * no shared state.
 */
#include "framework/pmk_rect.h"

#include <algorithm>
#include <utility>

namespace pmk {

void rRectI::Init(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  top = y1;
  left = x1;
  right = x2;
  bottom = y2;
}

void rRectI::Normalize(rRectI& out) const {
  out = *this;
  if (out.top > out.bottom) std::swap(out.top, out.bottom);
  if (out.left > out.right) std::swap(out.left, out.right);
}

void rRectD::Init() { *this = rRectD{}; }

bool rRectD::IsValid() const { return left < right && top < bottom; }

// Edges that merely touch fail: 0..10 with 10..20 leaves 10..10. The rectangle stays changed even
// when the answer is false.
bool rRectD::Intersect(const rRectD& other) {
  top = std::max(top, other.top);
  left = std::max(left, other.left);
  right = std::min(right, other.right);
  bottom = std::min(bottom, other.bottom);
  return IsValid();
}

}  // namespace pmk
