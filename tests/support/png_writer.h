// Writes pictures that tests render to PNG files, so that a person can look at them. Test-only
// (libpng); nothing here is compared against.
#pragma once

#include <cstdint>
#include <filesystem>

namespace test_support {

// Byte layouts of the pixel rows handed in.
enum class png_layout {
    gray8,         // one byte per pixel
    rgba32,        // R, G, B, A straight alpha
    bgra32_pre,    // B, G, R, A premultiplied (the layout of the 32-bit screen surfaces)
};

// Writes a w × h picture whose row y starts at pixels + y × stride. False when the file could not
// be written.
bool write_png(const std::filesystem::path& file, unsigned w, unsigned h,
               const std::uint8_t* pixels, int stride, png_layout layout);

} // namespace test_support
