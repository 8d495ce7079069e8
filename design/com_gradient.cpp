/*
 * Takes a gradient definition from markup tokens to the renderer and back to text: Read fills it,
 * Write puts it out, and ApplyAsFill and ApplyAsPen set it on a surface. The list
 * DSN_GRADIENT_FIELDS drives Init, Read and Write alike, the form of a field choosing its put and
 * get. BuildRendererGradient makes the renderer object on first use and keeps it, so later changes
 * to the fields show once Done or Init has dropped it. The distortion animator works on its own
 * copy of the distortion values: Reset copies them from a gradient, Step moves them and Apply
 * hands them to the surface.
 */
#include "design/com_gradient.h"

#include <cmath>
#include <numbers>

#include "design/dsn_quoted_text.h"
#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_numeric.h"
#include "images/pmk_colors.h"
#include "markup/rnmk_reading.h"
#include "render/pmk_image_load.h"

namespace dsn {

namespace {

// A word's position in its table is its code, as name_of and code_of use it, so the lists must
// stand in the order of their codes, counted from 0.
#define DSN_GRADIENT_WORD(name, word) std::string_view(word),
constexpr std::string_view kKindNames[] = {DSN_GRADIENT_KINDS(DSN_GRADIENT_WORD)};
constexpr std::string_view kPatternNames[] = {DSN_GRADIENT_PATTERNS(DSN_GRADIENT_WORD)};
constexpr std::string_view kDistortionNames[] = {DSN_GRADIENT_DISTORTIONS(DSN_GRADIENT_WORD)};
#undef DSN_GRADIENT_WORD

// A code beyond the table gives the name of other instead, so other itself must be inside the
// table.
template <size_t N>
std::string_view name_of(const std::string_view (&names)[N], uint8_t code, uint8_t other) {
  return names[code < N ? code : other];
}

// The match is exact, letter case and blanks included; an unknown word gives other.
template <size_t N>
uint8_t code_of(const std::string_view (&names)[N], std::string_view name, uint8_t other) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return uint8_t(i);
  return other;
}

// ---- one reader and one writer per value form ----

std::string fixed(double v, int32_t decimals) {
  std::string s;
  pmk::float_to_text(decimals, 0, 0, v, s);
  return s;
}

// Empty tags that choose an overload of put and get. The C++ type alone would not do: Real2 and
// Real4 are both double but are written with 2 and 4 decimals, and Bool, Kind, Pattern and
// Distortion are all uint8_t.
struct Bool {};
struct Int {};
struct Real2 {};
struct Real4 {};
struct Color {};
struct Text {};
struct Kind {};
struct Pattern {};
struct Distortion {};

void put(std::string& out, Bool, uint8_t v) { out += v != 0 ? "yes" : "no"; }
void put(std::string& out, Int, int32_t v) {
  std::string s;
  pmk::int_to_text(0, 0, s, v);
  out += s;
}
void put(std::string& out, Real2, double v) { out += fixed(v, 2); }
void put(std::string& out, Real4, double v) { out += fixed(v, 4); }
void put(std::string& out, Color, uint32_t v) {
  std::string s;
  img::color_to_text(v, s);
  out += s;
}
void put(std::string& out, Text, const std::string& v) { out += quoted_text(v); }
void put(std::string& out, Kind, uint8_t v) { out += gradient_kind_name(v); }
void put(std::string& out, Pattern, uint8_t v) { out += gradient_pattern_name(v); }
void put(std::string& out, Distortion, uint8_t v) { out += gradient_distortion_name(v); }

void get(const mkp::rRMProperty& p, Bool, uint8_t& v) { mkp::rnmk_property_bool(&p, v); }
void get(const mkp::rRMProperty& p, Int, int32_t& v) { mkp::rnmk_property_int(&p, v); }
void get(const mkp::rRMProperty& p, Real2, double& v) { mkp::rnmk_property_real(&p, v); }
void get(const mkp::rRMProperty& p, Real4, double& v) { mkp::rnmk_property_real(&p, v); }
void get(const mkp::rRMProperty& p, Color, uint32_t& v) { mkp::rnmk_property_color(&p, v); }
void get(const mkp::rRMProperty& p, Text, std::string& v) { mkp::rnmk_property_text(&p, v); }
// Without a readable text the field keeps its value; a text that is no known kind sets gkindNone.
void get(const mkp::rRMProperty& p, Kind, uint8_t& v) {
  std::string s;
  if (mkp::rnmk_property_text(&p, s)) v = gradient_kind_from_name(s);
}
void get(const mkp::rRMProperty& p, Pattern, uint8_t& v) {
  std::string s;
  if (mkp::rnmk_property_text(&p, s)) v = gradient_pattern_from_name(s);
}
void get(const mkp::rRMProperty& p, Distortion, uint8_t& v) {
  std::string s;
  if (mkp::rnmk_property_text(&p, s)) v = gradient_distortion_from_name(s);
}

// Keys are compared trimmed and in upper case on both sides; a property without a name matches no
// key.
bool same_key(const std::string* name, std::string_view key) {
  if (name == nullptr) return false;
  std::string a;
  std::string b;
  pmk::string_upper_trim(*name, a);
  pmk::string_upper_trim(key, b);
  return a == b;
}

// The field list unfolds into a chain of tests, one per field, which returns at the first matching
// key. An unknown key falls through and changes nothing.
void read_property(const mkp::rRMProperty& p, rGradient& g) {
#define DSN_GRADIENT_READ(field, key, form, initial) \
  if (same_key(p.name, key)) {                       \
    get(p, form{}, g.field);                         \
    return;                                          \
  }
  DSN_GRADIENT_FIELDS(DSN_GRADIENT_READ)
#undef DSN_GRADIENT_READ
}

// The token's kind is tested before its payload is read as metadata.
bool is_color_stop(const mkp::rRMToken* t) {
  if (t->kind != mkp::RMT_METADATA || t->payload.metadata == nullptr) return false;
  std::string name;
  pmk::string_upper_trim(t->payload.metadata->name, name);
  return name == "COLOR_STOP";
}

// Takes a token that is_color_stop has accepted, as the metadata pointer is used untested. The
// entry is appended before the properties are looked at, so a stop without them still counts, with
// the entry's default offset and color.
void read_color_stop(const mkp::rRMToken* t, rGradient& g) {
  if (!g.stops) g.stops = std::make_unique<cColorEntries>();
  rColorEntry* e = g.stops->NewEntry();
  const mkp::rRMT_METADATA* m = t->payload.metadata;
  if (m->kind != mkp::MD_PROPERTIES && m->kind != mkp::MD_RECORD) return;
  if (m->data.properties == nullptr) return;
  for (const mkp::rRMProperty* p = m->data.properties->FirstProperty(); p != nullptr; p = p->next) {
    if (same_key(p->name, "offs")) {
      mkp::rnmk_property_real(p, e->offset);
    } else if (same_key(p->name, "color")) {
      mkp::rnmk_property_color(p, e->color);
    }
  }
}

// The stop position: clamped to 0..1 (not a number gives 0), mirrored with flipped stops.
double stop_at(double x, bool flip) {
  // Written as a negated comparison because NaN fails x >= 0.0 and so becomes 0. A stop at 0.25
  // mirrors to 0.75, and one at 1.7 is clamped to 1 and mirrors to 0.
  if (!(x >= 0.0)) x = 0.0;  // also NaN
  if (x > 1.0) x = 1.0;
  return flip ? 1.0 - x : x;
}

// The caller owns the result. A kind without a renderer class, gkindNone among them, gives null,
// which BuildRendererGradient passes on as a failure.
rnd::cGradient* new_renderer_gradient(const rGradient& g) {
  // Inner and outer distance start at 0 and 100 and are set from d1 and d2 afterwards.
  switch (g.kind) {
    case gkindLinearX:
      return new rnd::cGradientLinearX(0.0, 100.0);
    case gkindLinearY:
      return new rnd::cGradientLinearY(0.0, 100.0);
    case gkindRadial:
      return new rnd::cGradientRadial(0.0, 100.0);
    case gkindConic:
      return new rnd::cGradientConic(0.0, 100.0);
    case gkindConicAngle:
      return new rnd::cGradientConicAngle(0.0, 100.0);
    case gkindDiamond:
      return new rnd::cGradientDiamond(0.0, 100.0);
    case gkindXY:
      return new rnd::cGradientXY(0.0, 100.0);
    case gkindXYSqrt:
      return new rnd::cGradientSqrtXY(0.0, 100.0);
    case gkindRadialFocus:
      return new rnd::cGradientRadialFocus(true, g.d2, g.fx, g.fy);
    case gkindAutoContour:
      return new rnd::cGradientAutoContour(0.0, 100.0);
    case gkindBitmap:
      return new rnd::cGradientBitmap();
    default:
      return nullptr;
  }
}

// One animated value: its step takes the increment's size in the step's current direction, and turns
// back once the value has left -bound..bound.
void step_value(uint8_t animate, double& value, double& step, double increment, double bound) {
  // A value that is not animated keeps both its value and its step, so its direction is still
  // there if animation is switched on later.
  if (animate == 0) return;
  // The sign is -1 when the step runs against the increment, that is, after a turn. An increment
  // changed from 0.5 to 0.2 during the way back thus gives a step of -0.2 and does not reverse the
  // movement.
  const double sign = step != 0.0 && increment != 0.0 && (step < 0.0) != (increment < 0.0) ? -1.0 : 1.0;
  if (!pmk::float_equal(std::fabs(step), std::fabs(increment))) step = increment * sign;
  value += step;
  // The value is not clamped: with bound 99.99 and step 0.5, 99.7 becomes 100.2, the step turns to
  // -0.5 and the next call brings it back to 99.7.
  if (value < -bound || value > bound) step = -step;
}

}  // namespace

std::string_view gradient_kind_name(uint8_t kind) { return name_of(kKindNames, kind, gkindNone); }
uint8_t gradient_kind_from_name(std::string_view name) { return code_of(kKindNames, name, gkindNone); }
std::string_view gradient_pattern_name(uint8_t pattern) { return name_of(kPatternNames, pattern, gpatNone); }
uint8_t gradient_pattern_from_name(std::string_view name) { return code_of(kPatternNames, name, gpatNone); }
// An unknown distortion falls back to the combined swirl and wave, not to a "none" as kinds and
// patterns do.
std::string_view gradient_distortion_name(uint8_t distortion) {
  return name_of(kDistortionNames, distortion, gdistSwirlWave);
}
uint8_t gradient_distortion_from_name(std::string_view name) {
  return code_of(kDistortionNames, name, gdistSwirlWave);
}

// Appending goes through the base list; a null result raises errNEnoughMem here, so
// read_color_stop uses the entry untested.
rColorEntry* cColorEntries::NewEntry() {
  auto* e = static_cast<rColorEntry*>(Append());
  if (e == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cColorEntries.Append}");
  return e;
}

// Done comes first so that stops, picture and a renderer gradient built from the old values do not
// outlive them.
void rGradient::Init() {
  Done();
#define DSN_GRADIENT_INIT(field, key, form, initial) field = initial;
  DSN_GRADIENT_FIELDS(DSN_GRADIENT_INIT)
#undef DSN_GRADIENT_INIT
  step_values[0] = step_values[1] = step_values[2] = 0.0;
}

// The renderer gradient goes before the picture, whose bare pointer a bitmap gradient was given.
void rGradient::Done() {
  stops.reset();
  renderer.reset();
  picture.reset();
  picture_file.clear();
}

// Writes the head line with every listed field, also those at their initial value, then one line
// per stop and the closing "~]". Stops go out as stored, neither clamped nor mirrored.
void rGradient::Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view extra,
                      std::string_view label) const {
  std::string line(indent);
  line += "~[gradient";
  if (!label.empty()) {
    line += '@';
    line += label;
  }
  line += " <";
  // No separator follows extra, as first covers just the fields; a non-empty extra has to bring
  // its own trailing ";".
  line += extra;
  bool first = true;
#define DSN_GRADIENT_WRITE(field, key, form, initial) \
  if (!first) line += ';';                            \
  first = false;                                      \
  line += key;                                        \
  line += '=';                                        \
  put(line, form{}, field);
  DSN_GRADIENT_FIELDS(DSN_GRADIENT_WRITE)
#undef DSN_GRADIENT_WRITE
  line += ">]";
  flow.WriteLine(line);
  if (stops) {
    for (const rColorEntry* e = stops->FirstEntry(); e != nullptr; e = e->next) {
      std::string stop(indent);
      stop += "  ~{color_stop <offs=" + fixed(e->offset, 6) + ";color=";
      put(stop, Color{}, e->color);
      stop += ">}";
      flow.WriteLine(stop);
    }
  }
  flow.WriteLine(std::string(indent) + "~]");
}

// On no match it returns false with cursor and fields untouched. Otherwise cursor ends on the
// block's end token, or on the last token when the end is missing. Fields the block does not name
// keep their values, so call Init first to get the defaults for them.
bool rGradient::Read(const mkp::rRMToken*& cursor, std::string_view label) {
  const mkp::rRMToken* t = cursor;
  mkp::rRMBlockMatch block;
  if (!mkp::rnmk_match_structure(t, "gradient", label, &block)) return false;
  const mkp::cRMProperties* properties = t->payload.structure->properties;
  if (properties != nullptr) {
    for (const mkp::rRMProperty* p = properties->FirstProperty(); p != nullptr; p = p->next) {
      // A property written "#name" declares a variable; it is not one of the definition's values.
      if (p->reference != 0) continue;
      read_property(*p, *this);
    }
  }
  // The stops are replaced, not added to, so reading into a used gradient does not mix old stops
  // with new ones.
  stops.reset();
  for (t = t->next; t != nullptr; t = t->next) {
    cursor = t;
    if (mkp::rnmk_is_block_end(t, &block)) break;
    if (is_color_stop(t)) read_color_stop(t, *this);
  }
  return true;
}

// The result stays owned by this object, so callers must not delete it. Null means there is no
// gradient to draw with: a kind without a renderer class, or a bitmap that could not be had.
rnd::cGradient* rGradient::BuildRendererGradient() {
  // A gradient already built is returned as it is; the fields are not compared with those it was
  // made from.
  if (renderer) return renderer.get();
  std::unique_ptr<rnd::cGradient> g(new_renderer_gradient(*this));
  if (!g) return nullptr;
  g->SetFitTo(fit_to);
  g->SetTieTo(tie_to);
  g->SetOpacity(uint8_t(alpha & 0xFF));
  g->SetPattern(pattern);
  g->SetD1(d1);
  g->SetD2(d2);
  g->SetMaxColors(steps);
  // A size of 0 keeps the scale, 2500 doubles it and -2500 flattens the gradient.
  g->Scale((size_x + 2500.0) / 2500.0, (size_y + 2500.0) / 2500.0);
  // The document gives the skew in degrees; the renderer gradient takes radians.
  g->Skew(skew_x * std::numbers::pi / 180.0, skew_y * std::numbers::pi / 180.0);
  g->Rotate(rotation);
  g->Translate(offset_x, offset_y);
  if (kind == gkindBitmap) {
    // The file is loaded once and its bitmap kept in picture; DetachBitmap takes it out of the
    // image, which is destroyed at the end of this block.
    if (!picture && !picture_file.empty()) {
      std::unique_ptr<img::cImage> image(rnd::image_load_file(picture_file.c_str()));
      if (image && image->IsOpened()) picture.reset(image->DetachBitmap());
    }
    // The half-made gradient is freed here and renderer stays empty, so the next call tries the
    // file again.
    if (!picture) return nullptr;
    if (!static_cast<rnd::cGradientBitmap*>(g.get())->SetBitmap(picture.get(), pattern)) return nullptr;
  } else if (auto* ramp = dynamic_cast<rnd::cGradientColorRamp*>(g.get())) {
    const bool flip = flip_stops != 0;
    // color1 and color2 are the ends and the stored stops lie between them. Flipped, color1 goes
    // to 1, color2 to 0 and a stop at 0.3 to 0.7.
    ramp->AddStopARGB(color1, stop_at(0.0, flip));
    if (stops) {
      for (const rColorEntry* e = stops->FirstEntry(); e != nullptr; e = e->next)
        ramp->AddStopARGB(e->color, stop_at(e->offset, flip));
    }
    ramp->AddStopARGB(color2, stop_at(1.0, flip));
  }
  // The gradient is kept only once it is complete, so the early returns above leave nothing half
  // set up for a later call.
  renderer = std::move(g);
  return renderer.get();
}

// The gradient is built before the surface is touched, so on failure the surface keeps its state
// and the caller can draw some other way.
bool rGradient::ApplyAsFill(rnd::cRendererSurface& surface) {
  rnd::cGradient* g = BuildRendererGradient();
  if (g == nullptr) return false;
  // Needed even for a gradient without distortion: ApplyDistortion returns at once when
  // distortion_on is 0 and would leave the previous one in force.
  surface.ResetDistortion();
  surface.FillOn();
  surface.SetFillGradient(g);
  ApplyDistortion(surface);
  return true;
}

// Follows the same order as ApplyAsFill, but also makes the pen solid and switches the pen's own
// distortion on at the end, after the reset.
bool rGradient::ApplyAsPen(rnd::cRendererSurface& surface) {
  rnd::cGradient* g = BuildRendererGradient();
  if (g == nullptr) return false;
  surface.ResetDistortion();
  surface.PenSolid();
  surface.PenOn();
  surface.SetPenGradient(g);
  ApplyDistortion(surface);
  surface.SetPenDistortion(1);
  return true;
}

void rGradient::ApplyDistortion(rnd::cRendererSurface& surface) const {
  if (distortion_on == 0) return;
  // The last two cases enable the same pair and differ just in the order of the calls. An unlisted
  // code enables neither, though the parameters below are still set.
  switch (distortion) {
    case gdistWave:
      surface.EnableWave();
      break;
    case gdistSwirl:
      surface.EnableSwirl();
      break;
    case gdistWaveSwirl:
      surface.EnableWave();
      surface.EnableSwirl();
      break;
    case gdistSwirlWave:
      surface.EnableSwirl();
      surface.EnableWave();
      break;
    default:
      break;
  }
  surface.SetDistortionCenter(distortion_cx, distortion_cy);
  surface.SetDistortionPeriod(period);
  surface.SetDistortionAmplitude(amplitude);
  surface.SetDistortionPhase(phase);
}

// The defaults animate the phase alone, with distortion off until Reset takes it from a gradient.
void rDistortionAnimator::Init() {
  distortion_on = 0;
  step_interval = 10;
  period = 1.0;
  period_increment = 0.5;
  amplitude = 100.0;
  amplitude_increment = 0.5;
  phase = 0.0;
  phase_increment = 0.1;
  animate_period = 0;
  animate_amplitude = 0;
  animate_phase = 1;
  period_step = amplitude_step = phase_step = 0.0;
  last_step_time = 0.0;
}

// The three step values come in the order period, amplitude, phase and carry the directions to
// start with. A last_step_time of 0 lets the first Step move at once when now_ms is at least
// step_interval.
void rDistortionAnimator::Reset(const rGradient& d) {
  distortion_on = d.distortion_on;
  step_interval = d.step_interval;
  period = d.period;
  period_increment = d.period_increment;
  amplitude = d.amplitude;
  amplitude_increment = d.amplitude_increment;
  phase = d.phase;
  phase_increment = d.phase_increment;
  animate_period = d.animate_period;
  animate_amplitude = d.animate_amplitude;
  animate_phase = d.animate_phase;
  period_step = d.step_values[0];
  amplitude_step = d.step_values[1];
  phase_step = d.step_values[2];
  last_step_time = 0.0;
}

// A call makes at most one step, however much time has gone by, and the interval then counts from
// that call. With an interval of 10, calls at 100, 105 and 135 step at 100 and 135, once each.
void rDistortionAnimator::Step(double now_ms) {
  if (distortion_on == 0 || now_ms - last_step_time < double(step_interval)) return;
  last_step_time = now_ms;
  step_value(animate_period, period, period_step, period_increment, 99.99);
  step_value(animate_amplitude, amplitude, amplitude_step, amplitude_increment, 999.9);
  step_value(animate_phase, phase, phase_step, phase_increment, 499.9);
}

// Sets just the three moving values; the wave or swirl and its center come from
// rGradient::ApplyDistortion, which therefore has to run first, as it would overwrite these
// values.
void rDistortionAnimator::Apply(rnd::cRendererSurface& surface) const {
  if (distortion_on == 0) return;
  surface.SetDistortionPeriod(period);
  surface.SetDistortionAmplitude(amplitude);
  surface.SetDistortionPhase(phase);
}

}  // namespace dsn
