#include "render/pmk_svg_parser.h"

#include <cmath>
#include <string>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "images/pmk_colors_names.h"
#include "raster/ras_basics.h"
#include "render/pmk_svg_grammar.h"

namespace rnd {

using namespace pmk;

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

cSVGParser::cSVGParser(cImageSVG* picture, void* xml)
    : mSVG(picture), mXML(xml), mAttrStack(new cSVGAttributes()), mArgs(new cDouble()) {}

cSVGParser::~cSVGParser() {
  delete mAttrStack;
  delete mArgs;
}

bool cSVGParser::Identify(int32_t id) const { return id == id_cSVGParser || cBase::Identify(id); }

// Attribute stack ------------------------------------------------------------------------------

bool cSVGParser::PushAttributes() {
  return guarded(mSVG, [&] {
    const rSVGAttr* top = mAttrStack->LastRecord();
    rSVGAttr* r = top != nullptr ? mAttrStack->AppendCopy(top) : mAttrStack->AppendDefault();
    if (r == nullptr) error_raise(errNEnoughMem, "{mAttrStack.Append=NIL}");
  });
}

bool cSVGParser::PopAttributes() {
  return guarded(mSVG, [&] {
    if (mAttrStack->Count() == 0) svg_error_raise(errSVG, "{mAttrStack.Count=0}");
    mAttrStack->DeleteLast();
  });
}

rSVGAttr* cSVGParser::current_or_raise() {
  rSVGAttr* r = mAttrStack->LastRecord();
  if (r == nullptr) svg_error_raise(errSVG, "{mAttrStack.Last=NIL}");
  return r;
}

rSVGAttr* cSVGParser::CurrentAttributes() {
  return guarded(mSVG, static_cast<rSVGAttr*>(nullptr), [&] { return current_or_raise(); });
}

bool cSVGParser::BeginPath() {
  if (!PushAttributes()) return false;
  return guarded(mSVG, [&] {
    const unsigned id = mSVG->mPath.start_new_path();
    if (mSVG->new_attributes(mAttrStack->LastRecord(), id) == nullptr) svg_error_raise(errSVG, "{mSVG.new_attributes=NIL}");
  });
}

bool cSVGParser::PathClose() {
  const bool copied = guarded(mSVG, [&] {
    const rSVGAttr* own = mAttrStack->LastRecord();
    if (own == nullptr) svg_error_raise(errSVG, "{cSVGParser.PathClose,AttrCurrent=NIL}");
    rSVGAttr* target = mSVG->top_attributes();
    if (target == nullptr) svg_error_raise(errSVG, "{mSVG.top_attributes=NIL}");
    rSVGAttr copy = *own;
    copy.next = target->next;
    copy.mIndex = target->mIndex;
    *target = copy;
  });
  return copied && PopAttributes();
}

// Presentation attributes ----------------------------------------------------------------------

bool cSVGParser::ParseAttributes(tSVGAttrList attrs) {
  return svg_each_attribute(attrs, [&](const char* name, const char* value) {
    return svg_key(name) == "STYLE" ? ParseStyle(value, &cSVGParser::ParseAttr) : ParseAttr(name, value);
  });
}

bool cSVGParser::ParseAttr(std::string_view name, std::string_view value) {
  return guarded(mSVG, [&] { attr_or_raise(name, value); });
}

void cSVGParser::paint_or_raise(std::string_view value, uint8_t& flag, rSVGGradient*& gradient,
                                ras::rgba8& color) {
  // An explicit paint replaces the inherited one whole: a colour or none on an element inside a
  // group filled with a gradient must not keep painting that gradient.
  const std::string_view v = svg_trim(value);
  if (svg_key(v) == "NONE") {
    flag = 0;
    gradient = nullptr;
    return;
  }
  rSVGGradient* found = nullptr;
  if (ParseGradientRef(v, found)) {
    gradient = found;
    flag = 1;
    return;
  }
  color = color_or_raise(v);
  gradient = nullptr;
  flag = 1;
}

void cSVGParser::attr_or_raise(std::string_view name, std::string_view value) {
  const std::string key = svg_key(name);
  if (key == "STYLE") {
    style_or_raise(value, &cSVGParser::ParseAttr);
    return;
  }
  // Names the reader does not paint with (fill-rule, opacity, display, id, class, ...) are passed
  // over without touching the record.
  static constexpr std::string_view kRead[] = {"FILL",           "FILL-OPACITY",    "STROKE",
                                                "STROKE-WIDTH",   "STROKE-LINECAP",  "STROKE-LINEJOIN",
                                                "STROKE-MITERLIMIT", "STROKE-OPACITY", "TRANSFORM"};
  bool known = false;
  for (std::string_view k : kRead) known = known || key == k;
  if (!known) return;

  rSVGAttr* a = current_or_raise();
  if (key == "FILL") {
    paint_or_raise(value, a->mFillFlag, a->mFillGradient, a->mFillColor);
  } else if (key == "FILL-OPACITY") {
    a->mFillColor.set_opacity(svg_length_or_zero(value));
  } else if (key == "STROKE") {
    paint_or_raise(value, a->mStrokeFlag, a->mStrokeGradient, a->mStrokeColor);
  } else if (key == "STROKE-WIDTH") {
    a->mStrokeWidth = svg_length_or_zero(value);
    a->mStrokeFlag = 1;
  } else if (key == "STROKE-LINECAP") {
    const std::string v = svg_key(svg_trim(value));
    if (v == "BUTT") a->mLineCap = 0;
    if (v == "ROUND") a->mLineCap = 2;
    if (v == "SQUARE") a->mLineCap = 1;
  } else if (key == "STROKE-LINEJOIN") {
    const std::string v = svg_key(svg_trim(value));
    if (v == "MITER") a->mLineJoin = 0;
    if (v == "ROUND") a->mLineJoin = 2;
    if (v == "BEVEL") a->mLineJoin = 3;
  } else if (key == "STROKE-MITERLIMIT") {
    a->mMiterLimit = svg_length_or_zero(value);
  } else if (key == "STROKE-OPACITY") {
    a->mStrokeColor.set_opacity(svg_length_or_zero(value));
  } else {  // TRANSFORM
    transform_or_raise(value, a->mTransform);
  }
}

bool cSVGParser::ParseStyle(std::string_view text, tPairReader reader) {
  return guarded(mSVG, [&] { style_or_raise(text, reader); });
}

void cSVGParser::style_or_raise(std::string_view text, tPairReader reader) {
  enum State { start, in_name, after_name, before_value, in_value, value_blanks };
  State state = start;
  std::string name, value;
  std::size_t pending = 0;  // blanks held back inside a value
  auto pass = [&] {
    if (!(this->*reader)(name, value)) svg_error_raise(errSVG, "{cSVGParser.paircall}");
    name.clear();
    value.clear();
    pending = 0;
    state = start;
  };
  for (const char c : text) {
    const bool blank = svg_is_space(c);
    switch (state) {
      case start:
        // An empty declaration (";;") is passed over, as CSS reads it.
        if (!blank && c != ';') {
          name.assign(1, c);
          state = in_name;
        }
        break;
      case in_name:
        if (blank) {
          state = after_name;
        } else if (c == ':') {
          state = before_value;
        } else {
          name += c;
        }
        break;
      case after_name:
        if (c == ':') state = before_value;
        break;
      case before_value:
        if (!blank) {
          if (c == ';') {
            // A declaration without a value ("fill:;") is as incomplete as one at the end.
            svg_error_raise(errSVG, "{cSVGParser.ParseStyle}");
          }
          value.assign(1, c);
          state = in_value;
        }
        break;
      case in_value:
        if (blank) {
          pending = 1;
          state = value_blanks;
        } else if (c == ';') {
          pass();
        } else {
          value += c;
        }
        break;
      case value_blanks:
        if (blank) {
          ++pending;
        } else if (c == ';') {
          pass();
        } else {
          value.append(pending, ' ');
          value += c;
          pending = 0;
          state = in_value;
        }
        break;
    }
  }
  if (state == in_value || state == value_blanks) {
    pass();
  } else if (state != start) {
    svg_error_raise(errSVG, "{cSVGParser.ParseStyle}");
  }
}

const ras::rgba8* cSVGParser::ParseColor(std::string_view text) {
  return guarded(mSVG, static_cast<const ras::rgba8*>(nullptr), [&] { return &color_or_raise(text); });
}

const ras::rgba8& cSVGParser::color_or_raise(std::string_view text) {
  enum State { seeking, hex, name };
  State state = seeking;
  std::string cv;
  for (const char c : text) {
    if (state == seeking) {
      if (c == '#') {
        state = hex;
        cv.clear();
      } else if (is_letter(c)) {
        state = name;
        cv.assign(1, c);
      }
      continue;
    }
    if (state == hex ? hex_value(c) < 0 : !is_letter(c)) break;
    cv += c;
  }
  if (state == seeking) svg_error_raise(errSVGColor, "{case ph of else}");
  if (state == hex) {
    // Only the six-digit form: "#abc" and "#aabbccdd" are refused, as the colour reader always did.
    if (cv.size() != 6) svg_error_raise(errSVGColor, "{Length(cv)<>6}");
    auto pair = [&](int i) { return unsigned(hex_value(cv[i]) * 16 + hex_value(cv[i + 1])); };
    mColor = ras::rgba8::construct_rgba(pair(0), pair(2), pair(4), 255);
    return mColor;
  }
  // Eleven z: the transparent colour of the design tools, taken without a lookup.
  if (svg_key(cv) == "ZZZZZZZZZZZ") {
    mColor = ras::rgba8::construct_rgba(0, 0, 0, 0);
    return mColor;
  }
  img::rColorFind found{};
  // A name longer than any colour name is not looked up: the colour list would log the refusal in
  // its own exception log, which lives as long as the program.
  if (cv.size() > std::size_t(img::cnColorNameMax) || !img::color_find_by_name(&found, cv, "svg")) {
    svg_error_raise(errSVGColor, "{not color_find_by_name(\"", cv, "\")}");
  }
  mColor = ras::rgba8::construct_rgba((found.color >> 16) & 0xFF, (found.color >> 8) & 0xFF, found.color & 0xFF, 255);
  return mColor;
}

bool cSVGParser::ParseGradientRef(std::string_view text, rSVGGradient*& gradient) {
  gradient = nullptr;
  return guarded(mSVG, false, [&] { return gradient_ref_or_raise(text, gradient); });
}

bool cSVGParser::gradient_ref_or_raise(std::string_view text, rSVGGradient*& gradient) {
  std::size_t i = 0;
  while (i < text.size() && is_letter(text[i])) ++i;
  if (i >= text.size() || text[i] != '(' || svg_key(text.substr(0, i)) != "URL") return false;
  i = svg_skip_space(text, i + 1);
  if (i >= text.size() || text[i] != '#') return false;
  const std::size_t id_start = ++i;
  while (i < text.size() && !svg_is_space(text[i]) && text[i] != ')') ++i;
  const std::string_view id = text.substr(id_start, i - id_start);
  i = svg_skip_space(text, i);
  if (i >= text.size() || text[i] != ')') return false;
  gradient = gradient_find_by_ref(mSVG->mGradients, id);
  if (gradient == nullptr) svg_error_raise(errSVGColor, "{not gradient_find_by_ref(\"", id, "\")}");
  return true;
}

bool cSVGParser::ParseTransform(std::string_view text, ras::trans_affine& transform) {
  return guarded(mSVG, [&] { transform_or_raise(text, transform); });
}

void cSVGParser::transform_or_raise(std::string_view text, ras::trans_affine& transform) {
  // The list is read whole into a copy, so that a failure anywhere leaves the transform as it was.
  ras::trans_affine t = transform;
  std::size_t pos = svg_skip_space(text, 0);
  while (pos < text.size()) {
    const std::size_t name_start = pos;
    while (pos < text.size() && !svg_is_space(text[pos]) && text[pos] != '(') ++pos;
    const std::string_view name = text.substr(name_start, pos - name_start);
    pos = svg_skip_space(text, pos);

    double a[6] = {};
    int n = 0;
    bool closed = false;
    if (pos < text.size() && text[pos] == '(') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == ')') {
          closed = true;
          ++pos;
          break;
        }
        if (!svg_number_starts(text, pos)) {
          ++pos;  // separators, and what a unit or a stray character leaves, are passed over
          continue;
        }
        const rSVGNumber num = svg_number_at(text, pos);
        if (!num.in_range) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,number out of range}");
        if (n == 6) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count>6}");
        a[n++] = num.value;
        pos += num.length;
      }
    }
    // A transform cut off before its ")" has no numbers: "scale(2" fails like "scale()".
    if (!closed) n = 0;

    const std::string key = svg_key(name);
    ras::trans_affine m;
    if (key == "MATRIX") {
      if (n != 6) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count<>6}");
      m = ras::trans_affine(a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (key == "TRANSLATE") {
      m = ras::trans_affine_translation(a[0], a[1]);
    } else if (key == "ROTATE") {
      if (n != 1 && n != 3) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count<>1 or 3}");
      m = ras::trans_affine_rotation(ras::deg2rad(a[0]));
      if (n == 3) {
        m = ras::trans_affine_translation(-a[1], -a[2]) * m * ras::trans_affine_translation(a[1], a[2]);
      }
    } else if (key == "SCALE") {
      if (n == 0) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count=0}");
      m = ras::trans_affine_scaling(a[0], n == 1 ? a[0] : a[1]);
    } else if (key == "SKEWX") {
      if (n == 0) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count=0}");
      m = ras::trans_affine_skewing(ras::deg2rad(a[0]), 0.0);
    } else if (key == "SKEWY") {
      if (n == 0) svg_error_raise(errSVG, "{cSVGParser.ParseTransform,count=0}");
      m = ras::trans_affine_skewing(0.0, ras::deg2rad(a[0]));
    } else {
      svg_error_raise(errSVG, "{cSVGParser.ParseTransform,trid=\"", name, "\"}");
    }
    // The list reads left to right as nesting: the rightmost transform acts on the point first.
    t.premultiply(m);
    if (!closed) break;
    pos = svg_skip_comma_space(text, pos);
  }
  transform = t;
}

}  // namespace rnd
