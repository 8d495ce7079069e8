// JPEG streams made with libjpeg directly, as fixtures and as the oracle of the JPEG codec's tests: the
// library is the reference for what a stream decodes to, so the codec must give the same pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace img_test {

// pixel(x, y, out) fills `components` samples of one pixel.
using jpeg_pixel_fn = std::function<void(int x, int y, uint8_t* out)>;

struct jpeg_spec {
  int width = 16;
  int height = 16;
  int components = 3;                  // 1 grey, 3 RGB, 4 CMYK
  J_COLOR_SPACE input = JCS_RGB;
  int quality = 90;
  bool progressive = false;
};

inline std::vector<uint8_t> make_jpeg(const jpeg_spec& spec, const jpeg_pixel_fn& pixel) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // fixtures are valid: the library's own exit is fine here
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = JDIMENSION(spec.width);
  c.image_height = JDIMENSION(spec.height);
  c.input_components = spec.components;
  c.in_color_space = spec.input;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(spec.width) * size_t(spec.components));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < spec.width; ++x) pixel(x, int(c.next_scanline), &row[size_t(x) * size_t(spec.components)]);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + out_size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// The stream decoded by libjpeg with its defaults (accurate integer DCT): RGB or grey samples, top row first.
inline std::vector<uint8_t> decode_jpeg(const std::vector<uint8_t>& bytes, int& width, int& height, int& components) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), (unsigned long)bytes.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  width = int(d.output_width);
  height = int(d.output_height);
  components = d.output_components;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(components));
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = &pixels[size_t(d.output_scanline) * size_t(width) * size_t(components)];
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

// A smooth colour picture: JPEG keeps it within a few levels at good qualities.
inline void smooth_rgb(int x, int y, uint8_t* out) {
  out[0] = uint8_t(x * 255 / 63);
  out[1] = uint8_t(y * 255 / 47);
  out[2] = uint8_t(128 + (x - y) / 2);
}

}  // namespace img_test
