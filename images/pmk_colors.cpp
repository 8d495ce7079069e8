/*
 * Converts packed 32-bit colours to premultiplied, channel, text and HSL form, and manages the
 * memory block behind a palette. The colour functions keep no state and work on bytes laid out as
 * alpha, red, green, blue from the top down. A palette owns one block of 32-bit entries; Open and
 * Create replace it, Entry hands out addresses inside it, and Clone makes its copy through Open.
 * The startup routine sets up the class ids that Identify compares against.
 */
#include "images/pmk_colors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/pmk_errors.h"
#include "framework/pmk_startup.h"
#include "images/pmk_colors_names.h"

namespace img {

using namespace pmk;

int32_t id_cPalette = 0;
int32_t id_cColorNamesList = 0;

void pmk_colors_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  class_id_new(id_cPalette);
  class_id_new(id_cColorNamesList);
  color_names_free_register(color_names_destroy);
}

// Alpha 0 drops the colour altogether. Otherwise no channel ends above alpha, and 0 stays 0: 255
// at alpha 254 gives (64770 + 255) >> 8 = 254.
tColor color_premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return color_rgba(r, g, b, a);
  // + 255 before the shift rounds up, so that a channel of 255 at alpha 128 gives 128, not 127.
  auto pre = [a](uint8_t c) { return uint8_t((uint32_t(c) * a + 255) >> 8); };
  return color_rgba(pre(r), pre(g), pre(b), a);
}

void color_split_rgb(tColor color, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = uint8_t(color >> 16);
  g = uint8_t(color >> 8);
  b = uint8_t(color);
}

void color_split_rgba(tColor color, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
  color_split_rgb(color, r, g, b);
  a = uint8_t(color >> 24);
}

// The text lists red first and alpha last: 0x80FF0000 becomes "[255,0,0,128]".
void color_to_text(tColor color, std::string& text) {
  if (color == rgb_none) {
    text = "none";
    return;
  }
  uint8_t r, g, b, a;
  color_split_rgba(color, r, g, b, a);
  text = "[" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a) + "]";
}

void color_rgb_to_hsl(const rRGB* rgb, rHSL& hsl) {
  const int r = rgb->r, g = rgb->g, b = rgb->b;
  const int max = std::max(r, std::max(g, b));
  const int min = std::min(r, std::min(g, b));
  const int sum = max + min;
  const int delta = max - min;
  // The stored values are single precision; 0.0019607844 is 1/510 as a float.
  float h = 0, s = 0;
  const float l = float(sum) * 0.0019607844f;
  // A grey skips this and keeps hue and saturation 0. A positive delta also keeps both divisors
  // above zero. For (200,100,50), sum is 250 and delta 150, so saturation is 0.6 and hue 50 * 0.4
  // = 20.
  if (delta > 0) {
    s = l <= 0.5f ? float(delta) / float(sum) : float(delta) / float(510 - sum);
    const float f = 60.0f / float(delta);
    if (r == max) {
      h = float(g - b) * f;
    } else if (g == max) {
      h = float(b - r) * f + 120.0f;
    } else {
      h = float(r - g) * f + 240.0f;
    }
    // Only the red branch goes negative, when blue exceeds green: (200,50,100) gives -20, stored
    // as 340.
    if (h < 0) h += 360.0f;
  }
  if (h < 0 || h > 360) error_raise_check(errPostCondition, "{h<>0..360}");
  if (l < 0 || l > 1) error_raise_check(errPostCondition, "{l<>0..1}");
  if (s < 0 || s > 1) error_raise_check(errPostCondition, "{s<>0..1}");
  hsl.h = h;
  hsl.l = l;
  hsl.s = s;
}

void color_hsl_to_rgb(const rHSL* hsl, rRGB& rgb) {
  float h = hsl->h;
  // Brought into range by remainder rather than by repeated subtraction, so that a huge or infinite
  // hue cannot keep the loop running; for ordinary values the result is the same.
  if (h > 360) {
    h = std::fmod(h, 360.0f);
    if (h == 0) h = 360;  // 720 works as 360, as repeated subtraction leaves it
  }
  // fmod keeps the sign, so -30 becomes 330.
  if (h < 0) h = std::fmod(h, 360.0f) + 360.0f;
  const float s = std::clamp(hsl->s, 0.0f, 1.0f);
  const float l = std::clamp(hsl->l, 0.0f, 1.0f);
  // q is the highest channel level, p the lowest, and k the climb per degree between them. Hue
  // 120, saturation 0.5, lightness 0.75 give q 0.875 and p 0.625, hence (159,223,159).
  const float q = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const float k = (q - p) / 60.0f;
  auto channel = [&](float t) -> float {
    if (t < 60) return p + k * t;
    if (t < 180) return q;
    if (t < 240) return p + k * (240 - t);
    return p;
  };
  // Halves round to even, as the default rounding mode does.
  auto to_byte = [](float v, const char* phase) -> uint8_t {
    const float x = std::nearbyint(v * 255.0f);
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(x >= 0 && x <= 255)) error_raise_check(errPostCondition, phase);
    return uint8_t(x);
  };
  float tr = h + 120;
  if (tr > 360) tr -= 360;
  float tb = h - 120;
  if (tb < 0) tb += 360;
  rgb.r = to_byte(channel(tr), "{r<>0..255}");
  rgb.g = to_byte(channel(h), "{r,g,b<>0..255}");
  rgb.b = to_byte(channel(tb), "{r,g,b<>0..255}");
}

// ---- cPalette ----

cPalette::~cPalette() { mem_free(mEntries); }

bool cPalette::Identify(int32_t id) const { return id == id_cPalette || cBase::Identify(id); }

// Copies the entries, which must not lie in this palette's own block, as that is freed first. The
// returned address lasts until the next Open or Create.
uint32_t* cPalette::Open(const uint32_t* entries, int32_t count) {
  return guarded(mLastError, static_cast<uint32_t*>(nullptr), [&] {
    if (entries == nullptr) error_raise_check(errPreCondition, "{map_palette=NIL}");
    if (count <= 0) error_raise_check(errPreCondition, "{map_entries<1}");
    // The old block goes first; a failed allocation then leaves an empty palette (count 0), never a
    // count without a block.
    mem_free(mEntries);
    mCount = 0;
    // Widened before multiplying, so that a large count cannot overflow 32 bits.
    if (!mem_alloc(mEntries, int64_t(count) * 4)) error_raise(errNEnoughMem, "{mem_alloc}");
    std::memcpy(mEntries, entries, size_t(count) * 4);
    mCount = count;
    return mEntries;
  });
}

// A count of 0 is refused before the old block is freed, so the present entries survive; new
// entries start as 0.
uint32_t* cPalette::Create(int32_t count) {
  return guarded(mLastError, static_cast<uint32_t*>(nullptr), [&] {
    if (count == 0) error_raise_check(errPreCondition, "{entries<1}");
    mem_free(mEntries);
    mCount = 0;
    if (!mem_alloc(mEntries, int64_t(count) * 4)) error_raise(errNEnoughMem, "{mem_alloc}");
    std::memset(mEntries, 0, size_t(count) * 4);
    mCount = count;
    return mEntries;
  });
}

// Indexes start at 1.
uint32_t* cPalette::Entry(int32_t index) const {
  if (mEntries == nullptr || index < 1 || index > mCount) return nullptr;
  return mEntries + (index - 1);
}

cPalette* cPalette::Clone() const {
  return guarded(mLastError, static_cast<cPalette*>(nullptr), [&] {
    auto* copy = new cPalette();
    // Open answers nil instead of raising, so the copy, which nobody else owns yet, is deleted
    // here. An empty palette ends here too, since Open refuses nil entries.
    if (copy->Open(mEntries, mCount) == nullptr) {
      delete copy;
      error_raise(errNEnoughMem, "{clone_palette.Open}");
    }
    return copy;
  });
}

}  // namespace img
