// Gradients and colour stops of the SVG reader: linearGradient and radialGradient elements become
// gradient records of the picture, with what they inherit through xlink:href, their defaults and the
// length and direction of a linear gradient's vector; stop elements become their colour stops.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "raster/ras_basics.h"
#include "render/pmk_svg_grammar.h"
#include "render/pmk_svg_parser.h"

namespace rnd {

using namespace pmk;

namespace {

constexpr uint16_t kLinearBits = cnGradX1 | cnGradY1 | cnGradX2 | cnGradY2;
constexpr uint16_t kRadialBits = cnGradCX | cnGradCY | cnGradR | cnGradFX | cnGradFY;

// The nine coordinates by bit, in the order of their bits.
double* coordinate(rSVGGradient& g, int i) {
  double* const fields[9] = {&g.mX1, &g.mY1, &g.mX2, &g.mY2, &g.mCX, &g.mCY, &g.mR, &g.mFX, &g.mFY};
  return fields[i];
}

// A record's string from a value, replacing what it held.
void text_set(char*& field, std::string_view value) {
  if (field != nullptr) mem_free(field);
  field = nullptr;
  const std::string copy(value);
  if (!pchar_duplicate_to(copy.c_str(), field)) error_raise(errNEnoughMem, "{mem_alloc}");
}

// A number, or a percentage when the value ends in "%" (then the number before it); raises on other
// text.
double number_or_percent(std::string_view value, bool& percent) {
  const std::string_view v = svg_trim(value);
  percent = !v.empty() && v.back() == '%';
  double n = 0;
  if (!svg_length(percent ? v.substr(0, v.size() - 1) : v, n)) {
    svg_error_raise(errSVG, "{cSVGParser.ParseGradientAttr,number=\"", value, "\"}");
  }
  return n;
}

bool is_identity(const ras::trans_affine& t) { return t.is_identity(1e-14); }

}  // namespace

bool cSVGParser::ParseGradient(tSVGAttrList attrs) {
  return guarded(mSVG, [&] {
    mGrad = mSVG->new_gradient(mInGrad);
    if (mGrad == nullptr) error_raise(errNEnoughMem, "{mSVG.new_gradient=NIL}");
    rSVGGradient& g = *mGrad;
    // A style attribute is one of the pairs the reader takes: it reads the list itself. An attribute
    // that cannot be read is logged and dropped.
    svg_each_attribute(attrs, [&](const char* name, const char* value) {
      ParseGradientAttr(name, value);
      return true;
    });
    if (g.mUnits == 0) g.mUnits = 2;
    if (g.mSpread == 0) g.mSpread = 1;
    const bool linear = g.mKind == GR_LINEAR;
    const uint16_t bits = linear ? kLinearBits : kRadialBits;
    static constexpr double kLinearDefault[4] = {0, 0, 100, 0};
    for (int i = 0; i < 9; ++i) {
      const uint16_t bit = uint16_t(1u << i);
      if ((bits & bit) == 0 || (g.mGiven & bit) != 0) continue;
      if (bit == cnGradFX || bit == cnGradFY) {
        // The focus defaults to the centre, wherever that is.
        const int centre = bit == cnGradFX ? 4 : 5;
        *coordinate(g, i) = *coordinate(g, centre);
        g.mPercent |= (g.mPercent & (1u << centre)) != 0 ? bit : 0;
      } else {
        *coordinate(g, i) = linear ? kLinearDefault[i] : 50;
        g.mPercent |= bit;
      }
      g.mGiven |= bit;
    }
    // The coordinates the painter takes: in the element's box a fraction (a percentage over 100), in
    // user space a number of user units (a percentage of the view box's width, height or normalised
    // diagonal).
    const double w = mSVG->ViewWidth(), h = mSVG->ViewHeight(), diagonal = std::sqrt((w * w + h * h) / 2);
    static constexpr int kAxis[9] = {0, 1, 0, 1, 0, 1, 2, 0, 1};  // x, y, other
    for (int i = 0; i < 9; ++i) {
      const double v = *coordinate(g, i);
      if ((g.mPercent & (1u << i)) == 0) {
        g.mResolved[i] = v;
      } else if (g.mUnits == 2) {
        g.mResolved[i] = v / 100;
      } else {
        g.mResolved[i] = v / 100 * (kAxis[i] == 0 ? w : kAxis[i] == 1 ? h : diagonal);
      }
    }
    if (linear) {
      const double dx = g.mResolved[2] - g.mResolved[0], dy = g.mResolved[3] - g.mResolved[1];
      g.mLength = std::fabs(std::sqrt(dx * dx + dy * dy));
      // The direction of the vector whatever its quadrant: one pointing up (dy < 0) is 270, not 90.
      double angle = std::atan2(dy, dx) * 180.0 / ras::pi;
      while (angle < 0) angle += 360;
      while (angle > 360) angle -= 360;
      g.mAngle = angle;
    }
  });
}

bool cSVGParser::ParseGradientAttr(std::string_view name, std::string_view value) {
  return guarded(mSVG, [&] { gradient_attr_or_raise(name, value); });
}

void cSVGParser::gradient_coordinate(std::string_view value, uint16_t bit, double& target) {
  bool percent = false;
  target = number_or_percent(value, percent);
  mGrad->mGiven |= bit;
  if (percent) {
    mGrad->mPercent |= bit;
  } else {
    mGrad->mPercent &= uint16_t(~bit);
  }
}

void cSVGParser::gradient_attr_or_raise(std::string_view name, std::string_view value) {
  if (mGrad == nullptr) svg_error_raise(errSVG, "{mGrad=NIL}");
  rSVGGradient& g = *mGrad;
  const std::string key = svg_key(name);
  if (key == "STYLE") {
    style_or_raise(value, &cSVGParser::ParseGradientAttr);
  } else if (key == "ID") {
    text_set(g.mId, value);
  } else if (key == "GRADIENTUNITS") {
    const std::string v = svg_key(svg_trim(value));
    if (v == "USERSPACEONUSE") g.mUnits = 1;
    if (v == "OBJECTBOUNDINGBOX") g.mUnits = 2;
  } else if (key == "GRADIENTTRANSFORM") {
    g.mTransform = ras::trans_affine();
    g.mHasTransform = 1;
    transform_or_raise(value, g.mTransform);
  } else if (key == "SPREADMETHOD") {
    const std::string v = svg_key(svg_trim(value));
    if (v == "PAD") g.mSpread = 1;
    if (v == "REFLECT") g.mSpread = 2;
    if (v == "REPEAT") g.mSpread = 3;
  } else if (key == "XLINK:HREF") {
    gradient_href_or_raise(value);
  } else {
    static constexpr std::string_view kNames[9] = {"X1", "Y1", "X2", "Y2", "CX", "CY", "R", "FX", "FY"};
    for (int i = 0; i < 9; ++i) {
      if (key != kNames[i]) continue;
      const uint16_t bit = uint16_t(1u << i);
      // Each kind reads only its own coordinates.
      if ((bit & (g.mKind == GR_LINEAR ? kLinearBits : kRadialBits)) != 0) gradient_coordinate(value, bit, *coordinate(g, i));
      return;
    }
  }
}

void cSVGParser::gradient_href_or_raise(std::string_view value) {
  if (value.empty()) return;
  rSVGGradient& g = *mGrad;
  text_set(g.mHref, value.front() == '#' ? value.substr(1) : value);
  g.mRef = gradient_find_by_ref(mSVG->mGradients, g.mHref);
  // The chain ends at a gradient already met, so one that names itself, or a ring of references,
  // hands down what it has once. It also ends after kMaxChain references: a referenced gradient
  // read earlier already carries what its own chain handed down, and a document of long chains
  // must not cost the square of its gradients.
  constexpr int kMaxChain = 32;
  const rSVGGradient* visited[kMaxChain + 1] = {&g};
  int met = 1;
  for (rSVGGradient* r = g.mRef; r != nullptr && met <= kMaxChain; r = r->mRef) {
    if (std::find(visited, visited + met, r) != visited + met) break;
    visited[met++] = r;
    if (g.mUnits == 0) g.mUnits = r->mUnits;
    if (g.mSpread == 0) g.mSpread = r->mSpread;
    if (g.mHasTransform == 0 && !is_identity(r->mTransform)) {
      g.mTransform = r->mTransform;
      g.mHasTransform = 1;
    }
    if (g.mStops == nullptr) g.mStops = r->mStops;  // shared; r keeps owning it
    if (r->mKind != g.mKind) continue;
    for (int i = 0; i < 9; ++i) {
      const uint16_t bit = uint16_t(1u << i);
      if ((g.mGiven & bit) != 0 || (r->mGiven & bit) == 0) continue;
      *coordinate(g, i) = *coordinate(*r, i);
      g.mGiven |= bit;
      g.mPercent |= uint16_t(r->mPercent & bit);
    }
  }
}

bool cSVGParser::ParseStop(tSVGAttrList attrs) {
  const bool read = guarded(mSVG, [&] {
    if (mGrad == nullptr) svg_error_raise(errSVG, "{cSVGParser.ParseStop,mGrad=NIL}");
    rSVGGradient& g = *mGrad;
    // A list taken from a referenced gradient is left to it: the first stop of this gradient's own
    // replaces the inherited ones, as SVG has it, and the other gradient keeps its colours.
    if (g.mStops == nullptr || g.mOwnsStops == 0) {
      g.mStops = new cSVGColorStops();
      g.mOwnsStops = 1;
    }
    mStop = g.mStops->AppendStop();
    if (mStop == nullptr) error_raise(errNEnoughMem, "{mStops.AppendStop=NIL}");
    // A style attribute is one of the pairs the reader takes: it reads the list itself. An attribute
    // that cannot be read is logged and dropped; currentColor takes the stop's color property.
    mStopCurrent = false;
    mStopOpacity = 1;
    mStopColorProperty = ras::rgba8::construct_rgba(0, 0, 0, 255);
    svg_each_attribute(attrs, [&](const char* name, const char* value) {
      ParseStopAttr(name, value);
      return true;
    });
    if (mStopCurrent) mStop->mColor = mStopColorProperty;
    mStop->mColor.a = uint8_t(std::lround(mStop->mColor.a * mStopOpacity));
  });
  mStop = nullptr;
  return read;
}

bool cSVGParser::ParseStopAttr(std::string_view name, std::string_view value) {
  return guarded(mSVG, [&] { stop_attr_or_raise(name, value); });
}

void cSVGParser::stop_attr_or_raise(std::string_view name, std::string_view value) {
  if (mStop == nullptr) svg_error_raise(errSVG, "{mStop=NIL}");
  rSVGColorStop& s = *mStop;
  const std::string key = svg_key(name);
  if (key == "STYLE") {
    style_or_raise(value, &cSVGParser::ParseStopAttr);
  } else if (key == "ID") {
    text_set(s.mId, value);
  } else if (key == "OFFSET") {
    double v = 0;
    if (!svg_number_or_percent(value, v))
      svg_error_raise(errSVG, "{cSVGParser.ParseStopAttr,offset=\"", value, "\"}");
    s.mOffset = std::clamp(v, 0.0, 1.0);
  } else if (key == "STOP-COLOR") {
    const std::string k = svg_key(svg_trim(value));
    if (k == "CURRENTCOLOR") {
      mStopCurrent = true;
    } else if (k != "INHERIT") {
      s.mColor = color_or_raise(value);
      mStopCurrent = false;
    }
  } else if (key == "STOP-OPACITY") {
    double v = 0;
    if (!svg_number_or_percent(value, v))
      svg_error_raise(errSVG, "{cSVGParser.ParseStopAttr,stop-opacity=\"", value, "\"}");
    mStopOpacity = std::clamp(v, 0.0, 1.0);
  } else if (key == "COLOR") {
    mStopColorProperty = color_or_raise(value);
  }
}

}  // namespace rnd
