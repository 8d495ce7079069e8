// Gradient definitions of a clock design: the record rGradient that a "~[gradient" structure of the
// design document describes (kind, geometry, colours, colour stops, an optional wave or swirl
// distortion), its text form, its realisation as a renderer gradient applied as the drawing surface's
// fill or pen, and rDistortionAnimator, which moves a distortion while the alarm rings. The element
// parser reads definitions, the gradient box element owns them and the draw-list interpreter applies
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_write_flow.h"
#include "images/pmk_bitmaps.h"
#include "markup/rnmk_token_list.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"

namespace dsn {

// Gradient kinds: (code name, document name). The renderer class each builds is chosen in
// BuildRendererGradient; CONTOUR and the two Gouraud kinds have none and paint nothing.
// clang-format off
#define DSN_GRADIENT_KINDS(X)                                                                          \
  X(gkindNone, "NONE") X(gkindLinearX, "LINEAR_X") X(gkindLinearY, "LINEAR_Y") X(gkindRadial, "RADIAL") \
  X(gkindConic, "CONIC") X(gkindConicAngle, "CONIC_ANGLE") X(gkindDiamond, "DIAMOND") X(gkindXY, "XY")  \
  X(gkindXYSqrt, "XY_SQRT") X(gkindRadialFocus, "RADIAL_FOCUS") X(gkindContour, "CONTOUR")              \
  X(gkindAutoContour, "AUTO_CONTOUR") X(gkindBitmap, "BITMAP")                                          \
  X(gkindGouraudTriangles, "GOURAUD_TRIANGLES") X(gkindGouraudRectangles, "GOURAUD_RECTANGLES")
#define DSN_GRADIENT_PATTERNS(X) X(gpatNone, "NONE") X(gpatRepeat, "REPEAT") X(gpatReflect, "REFLECT")
// WAVE_SWIRL switches the wave on first, SWIRL_WAVE the swirl; the one switched on first acts first.
#define DSN_GRADIENT_DISTORTIONS(X) \
  X(gdistWave, "WAVE") X(gdistSwirl, "SWIRL") X(gdistWaveSwirl, "WAVE_SWIRL") X(gdistSwirlWave, "SWIRL_WAVE")
// clang-format on

#define DSN_GRADIENT_ENUM_ENTRY(name, word) name,
enum : uint8_t { DSN_GRADIENT_KINDS(DSN_GRADIENT_ENUM_ENTRY) };
enum : uint8_t { DSN_GRADIENT_PATTERNS(DSN_GRADIENT_ENUM_ENTRY) };
enum : uint8_t { DSN_GRADIENT_DISTORTIONS(DSN_GRADIENT_ENUM_ENTRY) };
#undef DSN_GRADIENT_ENUM_ENTRY

// Names compared exactly, letter case included. A kind or pattern outside its table is written "NONE"
// and an unknown kind or pattern name reads as 0; any distortion number but 0..2 is written
// "SWIRL_WAVE" and an unknown distortion name reads as 3.
std::string_view gradient_kind_name(uint8_t kind);
uint8_t gradient_kind_from_name(std::string_view name);
std::string_view gradient_pattern_name(uint8_t pattern);
uint8_t gradient_pattern_from_name(std::string_view name);
std::string_view gradient_distortion_name(uint8_t distortion);
uint8_t gradient_distortion_from_name(std::string_view name);

// One colour stop: offset (0..1 once used), colour 0xAARRGGBB.
struct rColorEntry {
  rColorEntry* next;
  double offset;
  uint32_t color;
};

class cColorEntries : public pmk::cArray {
 public:
  cColorEntries() : cArray(sizeof(rColorEntry), 5, 1) {}
  rColorEntry* FirstEntry() const { return static_cast<rColorEntry*>(First()); }
  // A new zeroed stop at the end; raises 203 when memory runs out.
  rColorEntry* NewEntry();
};

// The document properties of a definition in the order they are written: (field, key, value form,
// value of a new record). The value forms are Bool ("yes"/"no"), Int (decimal), Real2 and Real4
// (fixed point, 2 or 4 decimals), Color ("[r,g,b,a]" or "none"), Text (in double quotes), and Kind,
// Pattern, Distortion (by name). Keys are matched without letter case when read.
#define DSN_GRADIENT_FIELDS(X)                 \
  X(kind, "kind", Kind, gkindLinearX)          \
  X(used, "used", Bool, 0)                     \
  X(pattern, "patt", Pattern, gpatNone)        \
  X(fit_to, "fitto", Bool, 1)                  \
  X(tie_to, "tieto", Bool, 1)                  \
  X(flip_stops, "flips", Bool, 0)              \
  X(alpha, "alpha", Int, 255)                  \
  X(steps, "steps", Int, 256)                  \
  X(d1, "d1", Real2, 0.0)                      \
  X(d2, "d2", Real2, 1000.0)                   \
  X(fx, "fx", Real2, 0.0)                      \
  X(fy, "fy", Real2, 0.0)                      \
  X(color1, "c1", Color, 0xFFFFFFFFu)          \
  X(color2, "c2", Color, 0xFF000000u)          \
  X(offset_x, "ofsx", Real2, 0.0)              \
  X(offset_y, "ofsy", Real2, 0.0)              \
  X(skew_x, "skwx", Real2, 0.0)                \
  X(skew_y, "skwy", Real2, 0.0)                \
  X(size_x, "szdx", Real2, 0.0)                \
  X(size_y, "szdy", Real2, 0.0)                \
  X(rotation, "rang", Real2, 0.0)              \
  X(picture_file, "bmpfn", Text, "")           \
  X(distortion_on, "duse", Bool, 0)            \
  X(distortion, "dist", Distortion, gdistWave) \
  X(distortion_cx, "dscx", Real2, 0.0)         \
  X(distortion_cy, "dscy", Real2, 0.0)         \
  X(step_interval, "dsms", Int, 10)            \
  X(period, "dspe", Real4, 1.0)                \
  X(period_increment, "dipe", Real4, 0.5)      \
  X(amplitude, "dsam", Real4, 100.0)           \
  X(amplitude_increment, "diam", Real4, 0.5)   \
  X(phase, "dsph", Real4, 0.0)                 \
  X(phase_increment, "diph", Real4, 0.1)       \
  X(animate_period, "dxpe", Bool, 0)           \
  X(animate_amplitude, "dxam", Bool, 0)        \
  X(animate_phase, "dxph", Bool, 1)            \
  X(reserved_flag, "stoo", Bool, 0)            \
  X(reserved_count, "maxs", Int, 5)            \
  X(picture_number, "refn", Int, 0)

// The C++ type of each value form.
using tGradientBool = uint8_t;
using tGradientKind = uint8_t;
using tGradientPattern = uint8_t;
using tGradientDistortion = uint8_t;
using tGradientInt = int32_t;
using tGradientReal2 = double;
using tGradientReal4 = double;
using tGradientColor = uint32_t;
using tGradientText = std::string;

struct rBitmapRelease {
  void operator()(img::cBitmap* b) const {
    if (b != nullptr) b->Release();
  }
};

// A gradient definition. "used", "stoo" and "maxs" are carried and written back without effect on
// drawing; "refn" is set by the owning element. The renderer gradient is built on first use and kept:
// changing the definition afterwards does not change it.
struct rGradient {
#define DSN_GRADIENT_MEMBER(field, key, form, initial) tGradient##form field;
  DSN_GRADIENT_FIELDS(DSN_GRADIENT_MEMBER)
#undef DSN_GRADIENT_MEMBER
  std::unique_ptr<cColorEntries> stops;  // nil until a stop is read
  std::unique_ptr<rnd::cGradient> renderer;
  std::unique_ptr<img::cBitmap, rBitmapRelease> picture;  // a BITMAP gradient's picture
  double step_values[3];  // start steps of period, amplitude and phase for an animator's reset

  rGradient() { Init(); }
  rGradient(const rGradient&) = delete;
  rGradient& operator=(const rGradient&) = delete;

  // The values of a new record; releases what the record held.
  void Init();
  // Releases the stops, the renderer gradient and the picture.
  void Done();

  // Writes the definition: the structure's begin line (indent, "~[gradient", "@label" when given,
  // " <", extra unchanged (the owner's own properties, ending in ";"), the 39 properties, ">]"), one
  // "~{color_stop" line per stop after two more blanks, and the end line "~]"; lines end in CR LF.
  // Raises 287 when the flow cannot take the text.
  void Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view extra,
             std::string_view label) const;
  // Reads a definition whose "gradient" structure with that label (compared without letter case and
  // trailing blanks; an empty label matches only an unlabelled structure) begins at the cursor, and
  // leaves the cursor on the token that ends it (on the last token when the end is missing). Fields
  // whose key is absent or whose value has another form keep their values; the stops are replaced.
  // False, nothing read, when the cursor is nil or not at such a structure.
  bool Read(const mkp::rRMToken*& cursor, std::string_view label);

  // The renderer gradient, built on the first call and kept; nil for a kind without one and for a
  // BITMAP whose picture cannot be had (the picture taken from the container, or loaded by bmpfn).
  rnd::cGradient* BuildRendererGradient();
  // Make the gradient the surface's fill or pen (the pen solid and on, its strokes bent by the
  // distortion too), after resetting the surface's distortion. False, the surface untouched, when no
  // renderer gradient can be built.
  bool ApplyAsFill(rnd::cRendererSurface& surface);
  bool ApplyAsPen(rnd::cRendererSurface& surface);
  // Nothing unless the distortion is on: wave and/or swirl in the kind's order, then centre, period,
  // amplitude and phase.
  void ApplyDistortion(rnd::cRendererSurface& surface) const;
};

// Moves a definition's distortion period, amplitude and phase step by step while the alarm rings.
struct rDistortionAnimator {
  uint8_t distortion_on;
  int32_t step_interval;  // ms
  double period, period_increment;
  double amplitude, amplitude_increment;
  double phase, phase_increment;
  uint8_t animate_period, animate_amplitude, animate_phase;
  double period_step, amplitude_step, phase_step;
  double last_step_time;  // ms

  // The values of a new rGradient, zero steps and time.
  void Init();
  // The definition's distortion values, increments and animate flags; steps from its step values,
  // last step at 0.
  void Reset(const rGradient& definition);
  // At most one step per step interval: each animated value moves by its step, which takes the
  // increment's size and keeps its current direction, and turns back once the value is beyond
  // +-99.99 (period), +-999.9 (amplitude) or +-499.9 (phase).
  void Step(double now_ms);
  // With the distortion on, the surface's period, amplitude and phase become the animator's.
  void Apply(rnd::cRendererSurface& surface) const;
};

}  // namespace dsn
