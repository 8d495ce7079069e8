/*
 * Copies the caller's pixels into an image of the image layer, undoing the premultiplication on
 * the way. The layer's PNG writer encodes that image into memory, and the bytes then go to disk in
 * one piece. Writing starts the layers itself, so a test need not do so first.
 */
#include "tests/gui/gui_test_png.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_png.h"

namespace gui_test {

namespace {

// An opened image whose picture the caller fills.
class cPicture : public img::cImage {
 public:
  // The size is set first, because NewPicture is told only the pixel kind.
  cPicture(std::int32_t w, std::int32_t h) : cImage(0, 0, 0) {
    mWidth = w;
    mHeight = h;
    pmk::guarded(this, [&] { NewPicture(img::kind32RGBA); });
  }
  img::cBitmap* Picture() const { return mCommonImageSpace; }
};

}  // namespace

void start_layers() {
  static const bool started = [] {
    pmk::framework_startup();
    img::images_startup();
    return true;
  }();
  (void)started;
}

bool write_picture_png(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
                       const std::uint8_t* bgra, std::ptrdiff_t stride) {
  if (width <= 0 || height <= 0 || bgra == nullptr) return false;
  start_layers();
  cPicture picture(width, height);
  img::cBitmap* b = picture.Picture();
  if (b == nullptr) return false;
  const img::rChannelOrder& o = *b->Order();
  for (std::int32_t y = 0; y < height; ++y) {
    // The stride is signed, so a bottom-up picture can be passed as its top row with a negative
    // stride.
    const std::uint8_t* in = bgra + stride * y;
    std::uint8_t* out = b->Data() + std::ptrdiff_t{y} * b->RowBytes();
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
      // For a = 128 a stored 64 gives (64 × 255 + 64) / 128 = 128. Zero alpha gives 0 instead of a
      // division by zero, and a colour above its alpha stops at 255.
      const unsigned a = in[3];
      // Back to straight alpha, rounded to the nearest: c × 255 / a.
      auto straight = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      out[o.r] = std::uint8_t(straight(in[2]));
      out[o.g] = std::uint8_t(straight(in[1]));
      out[o.b] = std::uint8_t(straight(in[0]));
      out[o.a] = std::uint8_t(a);
    }
  }
  img::cImagePNG writer;
  pmk::cMemoryFlow flow;
  if (!flow.CreateNew() || !writer.SaveFrom(&flow, &picture)) return false;
  std::string bytes(static_cast<std::size_t>(flow.Size()), '\0');
  // Back to the start, so that the read begins at the first encoded byte.
  flow.Seek(0);
  flow.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  std::ofstream f(file, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bool(f);
}

}  // namespace gui_test
