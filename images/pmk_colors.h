// The system's one colour convention (0xAARRGGBB, 0 = no colour), the packed pixel-order form that
// bitmaps and the drawing surface use, the small routines that build, split and convert colours, and
// cPalette, the palette of indexed and grey pictures. Every layer above passes colours in these forms.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_object.h"

namespace img {

// A framework colour: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
using tColor = uint32_t;
// A packed pixel-order colour: bytes R, G, B, A in memory, that is R | G<<8 | B<<16 | A<<24.
using tPixelColor = uint32_t;

// No colour (not transparent black): operations that need a colour substitute a default or refuse it.
inline constexpr tColor rgb_none = 0;
inline constexpr tColor rgb_black = 0xFF000000;

constexpr tColor color_rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr tColor color_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr tColor color_set_alpha(tColor color, uint8_t a) { return (color & 0x00FFFFFFu) | uint32_t(a) << 24; }
// Exchanges bytes 0 and 2: 0xAARRGGBB <-> 0xAABBGGRR. The same exchange turns a framework colour into
// the pixel order and back.
constexpr uint32_t color_swap_rb(uint32_t color) {
  return (color & 0xFF00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
}
constexpr tPixelColor color_to_pixel_order(tColor color) { return color_swap_rb(color); }

// Each of r, g, b becomes (c × a + 255) >> 8; alpha 255 keeps them and alpha 0 zeroes them. The alpha
// byte of the result is a.
tColor color_premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

void color_split_rgb(tColor color, uint8_t& r, uint8_t& g, uint8_t& b);
void color_split_rgba(tColor color, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a);

// The stored text form: "[r,g,b,a]" in decimal, or "none" for rgb_none. Settings and gradient
// definitions persist colours so.
void color_to_text(tColor color, std::string& text);

// Three bytes r, g, b in memory order: the first three bytes of a packed pixel-order colour.
struct rRGB {
  uint8_t r, g, b;
};
// Hue in degrees 0..360, lightness and saturation 0..1, in this memory order.
struct rHSL {
  float h, l, s;
};

// Callers pass a pixel-order colour's address as the rRGB (red first). Raises errPostCondition (280)
// with "{h<>0..360}", "{l<>0..1}" or "{s<>0..1}" when a result leaves its range; does not catch.
void color_rgb_to_hsl(const rRGB* rgb, rHSL& hsl);
// Hue is brought into 0..360 (h −30 works as 330, 720 as 360), s and l are clamped to 0..1. Raises 280
// with "{r<>0..255}" or "{r,g,b<>0..255}" when a channel does not convert.
void color_hsl_to_rgb(const rHSL* hsl, rRGB& rgb);

// The palette of an indexed or grey picture: mCount entries, addressed 1-based, each a pixel-order
// colour with alpha 0 (bytes red, green, blue, 0). Owns its block. Failures are not logged: the
// operations answer nil and keep the code in LastError.
class cPalette : public pmk::cBase {
 public:
  cPalette() = default;
  ~cPalette() override;
  bool Identify(int32_t id) const override;

  // A new block holding a copy of count entries; nil on failure (279 "{map_palette=NIL}",
  // "{map_entries<1}", 203 "{mem_alloc}").
  uint32_t* Open(const uint32_t* entries, int32_t count);
  // A new block of count zeroed entries; nil on failure (279 "{entries<1}", 203 "{mem_alloc}").
  uint32_t* Create(int32_t count);
  // Entry index (1-based); nil without a block or outside 1..Count.
  uint32_t* Entry(int32_t index) const;
  // A copy owned by the caller; nil on failure (203 "{clone_palette.Open}").
  cPalette* Clone() const;

  uint32_t* Entries() const { return mEntries; }
  int32_t Count() const { return mCount; }
  int32_t LastError() const { return mLastError; }

 private:
  uint32_t* mEntries = nullptr;
  int32_t mCount = 0;
  mutable int32_t mLastError = 0;
};

extern int32_t id_cPalette;
extern int32_t id_cColorNamesList;

// Start-up of the colour module: takes the class identifiers of cPalette and cColorNamesList and
// registers the release of the colour-name list with the framework's shut-down. Runs once.
void pmk_colors_startup();

}  // namespace img
