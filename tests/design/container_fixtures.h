// Containers for the design tests, made with the packer's writer: small PNG pictures written by
// libpng (an independent writer) and the program's header.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "tests/support/png_peer.h"
#include "tools/dlpack/dlpack_writer.h"

namespace design_test {

// A w x h RGBA picture whose every pixel is the colour.
inline std::string solid_png(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  png_test::rPngSpec s;
  s.w = w;
  s.h = h;
  s.color_type = 6;
  for (uint32_t i = 0; i < w * h; ++i) s.raw += std::string{char(r), char(g), char(b), char(a)};
  return png_test::libpng_write(s);
}

// A 3 x 2 picture of six different pixels, alpha included.
inline std::string six_pixel_png() {
  png_test::rPngSpec s;
  s.w = 3;
  s.h = 2;
  s.color_type = 6;
  s.raw =
      png_test::bytes({255, 0,  0,  255, 0,   255, 0,   255, 0, 0, 255, 255,    // red, green, blue
                       10,  20, 30, 40,  255, 255, 255, 0,   0, 0, 0,   255});  // translucent, clear, black
  return png_test::libpng_write(s);
}

// A container in a memory stream, opened with the program's header.
struct OpenedContainer {
  explicit OpenedContainer(const std::string& bytes)
      : content(bytes), flow(pmk::cMemoryFlow::CreateFrom(content.data(), int64_t(content.size()))) {
    EXPECT_TRUE(flow.Open());
    ok = x.Open(&flow, dsn::cnXFileHeader);
  }
  std::string content;
  pmk::cMemoryFlow flow;
  dsn::cXFile x;
  bool ok = false;
};

}  // namespace design_test
