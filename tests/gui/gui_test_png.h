// Writes pictures the kit's tests get back from windows (premultiplied B, G, R, A) as PNG files with the
// image layer's own writer, so that a person can look at them. The file holds straight alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace gui_test {

// Starts the framework and the image layer once per process (the writer needs both).
void start_layers();

// False when the picture is empty or the file could not be written.
bool write_picture_png(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
                       const std::uint8_t* bgra_premultiplied, std::ptrdiff_t stride);

}  // namespace gui_test
