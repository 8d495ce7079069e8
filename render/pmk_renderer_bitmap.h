// How the drawing surface samples a bitmap it draws through a transformation: the sampler chosen from
// the scale of the device-to-source map, the image filter and the downscaling switch. Used by the
// bitmap core of cRendererSurface (DrawBitmap family, pattern fills) and by its tests.
#pragma once

#include <cstdint>

namespace rnd {

enum class eImageSampler : uint8_t {
  nearest,    // pixels shown as blocks: the image is enlarged a lot and downscaling is on
  bilinear,   // the four pixels round the sample
  resample,   // the filter widened by the scale: the image is shrunk
  filter2x2,  // the filter's table, when its diameter is 2
  filter,     // the filter's table, any diameter
};

// Below this many source pixels per device pixel (the image enlarged about 2.86 times or more) the
// downscaling switch samples nearest neighbour.
inline constexpr double cnImageNearestBelow = 0.35;
// Above this many source pixels per device pixel a fixed kernel would skip source pixels: the
// resampler widens it by the scale.
inline constexpr double cnImageResampleAbove = 1.125;

// sx, sy: source pixels per device pixel along x and y; filter: the state's image filter number (0
// bilinear without a table, 1 bilinear, 2.. a table); downscaling: the state's switch (1 on);
// diameter: the filter table's diameter.
eImageSampler choose_image_sampler(double sx, double sy, uint8_t filter, uint8_t downscaling,
                                   unsigned diameter);

}  // namespace rnd
