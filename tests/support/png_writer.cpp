// PNG output of test pictures through libpng: every layout is turned into 8-bit RGBA rows.
#include "tests/support/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace test_support {

namespace {

// Converts one row of w pixels; dst needs room for 4 × w bytes, and padding after the source
// pixels is not read.
void to_rgba(const std::uint8_t* src, unsigned w, png_layout layout, std::uint8_t* dst)
{
    for (unsigned x = 0; x < w; ++x, dst += 4) {
        switch (layout) {
        case png_layout::gray8:
            dst[0] = dst[1] = dst[2] = src[x];
            dst[3] = 255;
            break;
        case png_layout::rgba32:
            for (int i = 0; i < 4; ++i) dst[i] = src[x * 4 + i];
            break;
        case png_layout::bgra32_pre: {
            const std::uint8_t* p = src + x * 4;
            const unsigned a = p[3];
            // Undoes the premultiplication, rounding to nearest: c 64 with a 128 gives (16320 +
            // 64) / 128 = 128. Alpha 0 would divide by zero and yields 0; a colour above its alpha
            // is clamped to 255.
            auto straight = [a](unsigned c) {
                if (a == 0) return 0u;
                unsigned v = (c * 255 + a / 2) / a;
                return v > 255 ? 255u : v;
            };
            dst[0] = static_cast<std::uint8_t>(straight(p[2]));
            dst[1] = static_cast<std::uint8_t>(straight(p[1]));
            dst[2] = static_cast<std::uint8_t>(straight(p[0]));
            dst[3] = static_cast<std::uint8_t>(a);
            break;
        }
        }
    }
}

} // namespace

bool write_png(const std::filesystem::path& file, unsigned w, unsigned h,
               const std::uint8_t* pixels, int stride, png_layout layout)
{
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // Allocated before setjmp, so an error jump does not skip its construction or its destructor.
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    // libpng reports errors by jumping back here with a nonzero value, so every later failure is
    // cleaned up in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; ++y) {
        // The offset is signed and wide: a negative stride walks upwards in memory from the top
        // row.
        to_rgba(pixels + std::ptrdiff_t(y) * stride, w, layout, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a write error may first show here.
    return std::fclose(f) == 0;
}

} // namespace test_support
