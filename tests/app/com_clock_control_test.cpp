#include "app/com_clock_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/clock_control_fixture.h"

namespace {

using clock_test::at;
using clock_test::ClockRig;

// A point at `radius` pixels from the centre of the 256-pixel clock, `degrees` clockwise from 12.
void polar(double degrees, double radius, int32_t& x, int32_t& y) {
  const double a = degrees * M_PI / 180;
  x = int32_t(std::lround(128 + radius * std::sin(a)));
  y = int32_t(std::lround(128 - radius * std::cos(a)));
}

bool near(const uint8_t* bgra, int r, int g, int b, int tolerance = 12) {
  return std::abs(bgra[2] - r) <= tolerance && std::abs(bgra[1] - g) <= tolerance &&
         std::abs(bgra[0] - b) <= tolerance && bgra[3] == 255;
}

// The frame at 10:08:37 with stepping hands: the second hand at 37 × 6 = 222 degrees, the minute hand
// at 8 × 6 = 48, the hour hand at 10 × 30 + 8 / 2 = 304 (the design's face is 268.7 of its 380 scene
// units, so at 256 pixels a face unit is 181.0 pixels), sampled below the glass highlight (which ends
// 0.4 face units from the face's top: pixel row 110). Away from the hands the dial shows. The second
// hand is 1.4 pixels wide: the pixel nearest its colour within one pixel of the point is taken.
TEST(ClockControlFrame, TenEightThirtySevenShowsItsHands) {
  ClockRig rig;
  rig.Run(200);
  rig.Keep("clock_10_08_37");
  ASSERT_EQ(rig.Top().frame_width, 256);
  const double face = 256.0 / 380.0 * 380.0 / std::sqrt(2.0);
  const struct {
    const char* what;
    double degrees, radius;
    int r, g, b;
  } cases[] = {
      {"second hand", 222, 0.38 * face, 210, 30, 30}, {"minute hand", 48, 0.08 * face, 30, 36, 52},
      {"hour hand", 304, 0.1 * face, 30, 36, 52},     {"dial between", 150, 0.2 * face, 230, 236, 245},
      {"number 3 dot", 90, 0.33 * face, 200, 60, 40},
  };
  for (const auto& c : cases) {
    int32_t x = 0, y = 0;
    polar(c.degrees, c.radius, x, y);
    const uint8_t* p = rig.Pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* q = rig.Pixel(x + dx, y + dy);
        auto distance = [&](const uint8_t* o) {
          return std::abs(o[2] - c.r) + std::abs(o[1] - c.g) + std::abs(o[0] - c.b);
        };
        if (distance(q) < distance(p)) p = q;
      }
    }
    EXPECT_TRUE(near(p, c.r, c.g, c.b)) << c.what << " at " << x << "," << y << ": " << int(p[2]) << ","
                                        << int(p[1]) << "," << int(p[0]) << "," << int(p[3]);
  }
}

}  // namespace
