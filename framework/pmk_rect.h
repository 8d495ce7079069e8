// Rectangles of integers and doubles: the clip box of the drawing surface, the bounds of paths,
// pictures and gradients, and the areas that the bitmaps clamp to their size.
#pragma once

#include <cstdint>

namespace pmk {

// Memory order top (y1), left (x1), right (x2), bottom (y2).
struct rRectI {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  void Init(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  // A copy with top <= bottom and left <= right.
  void Normalize(rRectI& out) const;
};

struct rRectD {
  double top = 0;
  double left = 0;
  double right = 0;
  double bottom = 0;

  void Init();
  bool IsValid() const;
  // In place: top and left take the larger, right and bottom the smaller value; answers IsValid.
  bool Intersect(const rRectD& other);
};

}  // namespace pmk
