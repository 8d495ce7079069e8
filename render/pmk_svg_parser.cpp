/*
 * Turns attribute text into the records a picture is painted with. PushAttributes copies the top
 * record of a stack, which is how a child inherits; the readers in kAttrReaders then change that
 * copy, one attribute at a time. For a path, BeginPath pushes and opens a record in the picture,
 * and PathClose writes the finished attributes into it and pops, so the two calls must pair around
 * the attribute reads. The inner methods raise on text they cannot read, and the outer ones run
 * them through guarded and answer with its result. Parsed colours share the member mColor.
 */
#include "render/pmk_svg_parser.h"

#include <algorithm>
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

// The parser owns the stack and the argument list made here and frees them in its destructor;
// picture and xml are only stored, and the destructor leaves them alone.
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
    // An empty stack starts from the default record. Otherwise the copy carries the parent's
    // values, and changes to it do not reach the parent.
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

// Never answers null, so the readers use the result without a test; it has to run inside guarded,
// which turns the raise into an answer.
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
    // From here the picture holds a record for the new path, but the readers keep writing to the
    // stack's record; the two meet in PathClose.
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
    // The stack's record goes over whole except for next and mIndex, which belong to the picture's
    // record: its place in the list and the path it describes. Losing them would cut the list or
    // measure another path.
    rSVGAttr copy = *own;
    copy.next = target->next;
    copy.mIndex = target->mIndex;
    // The element's colours as painters take them: currentColor is the element's own color
    // property, and the opacities multiply the colours' own alpha.
    if (copy.mFillCurrent != 0) copy.mFillColor = copy.mColor;
    // Both colours are resolved only now, at the close, so a color attribute counts even when it
    // is read after fill or stroke.
    if (copy.mStrokeCurrent != 0) copy.mStrokeColor = copy.mColor;
    // This follows the currentColor step, as the substituted colour needs the opacity too. An
    // alpha of 255 at opacity 0.5 gives 127.5, rounded to 128; opacity_or_raise holds the factor
    // within 0..1, so the product fits the byte.
    copy.mFillColor.a = uint8_t(std::lround(copy.mFillColor.a * copy.mFillOpacity));
    copy.mStrokeColor.a = uint8_t(std::lround(copy.mStrokeColor.a * copy.mStrokeOpacity));
    copy.mBox = pmk::rRectD{};
    bool first = true;
    // The default trans_affine is the identity, so the box is in the path's own coordinates,
    // without mTransform.
    svg_outline_box(mSVG->mPath, copy.mIndex, ras::trans_affine(), copy.mBox, first);
    *target = copy;
  });
  return copied && PopAttributes();
}

// Presentation attributes ----------------------------------------------------------------------

bool cSVGParser::ParseAttributes(tSVGAttrList attrs) {
  // Each attribute stands alone: one that cannot be read is logged and dropped, the others still count.
  bool all = true;
  svg_each_attribute(attrs, [&](const char* name, const char* value) {
    // The read is done before it is combined with all: in one expression, all && ParseAttr(...),
    // the first failure would keep the later attributes from being read.
    const bool read =
        svg_key(name) == "STYLE" ? ParseStyle(value, &cSVGParser::ParseAttr) : ParseAttr(name, value);
    all = all && read;
    return true;
  });
  return all;
}

bool cSVGParser::ParseAttr(std::string_view name, std::string_view value) {
  return guarded(mSVG, [&] { attr_or_raise(name, value); });
}

namespace {

// "url(#id)" at the start of text: the id and what follows the ")" (a paint's fallback); false for
// text of another form.
bool url_reference(std::string_view text, std::string_view& id, std::string_view& rest) {
  // For "url(#a) red" the id is "a" and rest is "red". Blanks are allowed inside the brackets but
  // not ahead of the word, so the text must come in trimmed at the front.
  std::size_t i = 0;
  while (i < text.size() && is_letter(text[i])) ++i;
  if (i >= text.size() || text[i] != '(' || svg_key(text.substr(0, i)) != "URL") return false;
  i = svg_skip_space(text, i + 1);
  if (i >= text.size() || text[i] != '#') return false;
  const std::size_t id_start = ++i;
  while (i < text.size() && !svg_is_space(text[i]) && text[i] != ')') ++i;
  id = text.substr(id_start, i - id_start);
  i = svg_skip_space(text, i);
  if (i >= text.size() || text[i] != ')') return false;
  rest = svg_trim(text.substr(i + 1));
  return true;
}

[[noreturn]] void invalid_value(std::string_view name, std::string_view value) {
  svg_error_raise(errSVG, "{cSVGParser.ParseAttr," + std::string(name) + "=\"", value, "\"}");
}

}  // namespace

// Fill and stroke share this code; paint points at the four fields of the one being set. A colour
// is parsed before any field is written, so text that cannot be read leaves the paint as it was.
void cSVGParser::paint_or_raise(std::string_view value, rPaint paint) {
  // An explicit paint replaces the inherited one whole: a colour or none on an element inside a
  // group filled with a gradient must not keep painting that gradient.
  std::string_view v = svg_trim(value);
  std::string key = svg_key(v);
  // The record already holds the parent's paint from the push, so there is nothing to write.
  if (key == "INHERIT") return;
  std::string_view id, fallback;
  if (url_reference(v, id, fallback)) {
    if (rSVGGradient* found = gradient_find_by_ref(mSVG->mGradients, id)) {
      *paint.gradient = found;
      *paint.flag = 1;
      *paint.current = 0;
      return;
    }
    // A reference to nothing paints with its fallback, or not at all, as SVG renderers do.
    log_warning(mSVG, [&] { svg_error_raise(errSVGColor, "{not gradient_find_by_ref(\"", id, "\")}"); });
    // The fallback goes on through the keyword and colour tests below: "url(#x) red" paints red
    // when x is missing.
    v = fallback.empty() ? std::string_view("none") : fallback;
    key = svg_key(v);
  }
  if (key == "NONE") {
    *paint.flag = 0;
    *paint.gradient = nullptr;
    *paint.current = 0;
    return;
  }
  // Only the flag is stored, so a child that inherits this paint takes its own color in PathClose,
  // not the parent's.
  if (key == "CURRENTCOLOR") {
    *paint.flag = 1;
    *paint.gradient = nullptr;
    *paint.current = 1;
    return;
  }
  *paint.color = color_or_raise(v);
  *paint.gradient = nullptr;
  *paint.flag = 1;
  *paint.current = 0;
}

void cSVGParser::read_fill(rSVGAttr& a, std::string_view v) {
  paint_or_raise(v, {&a.mFillFlag, &a.mFillGradient, &a.mFillColor, &a.mFillCurrent});
}

void cSVGParser::read_stroke(rSVGAttr& a, std::string_view v) {
  paint_or_raise(v, {&a.mStrokeFlag, &a.mStrokeGradient, &a.mStrokeColor, &a.mStrokeCurrent});
}

void cSVGParser::opacity_or_raise(std::string_view name, std::string_view value, double& target) {
  if (svg_key(svg_trim(value)) == "INHERIT") return;
  double v = 0;
  if (!svg_number_or_percent(value, v)) invalid_value(name, value);
  // Values outside the range are clamped, not refused: "150%" becomes 1 and "-0.2" becomes 0.
  target = std::clamp(v, 0.0, 1.0);
}

void cSVGParser::read_fill_opacity(rSVGAttr& a, std::string_view v) {
  opacity_or_raise("fill-opacity", v, a.mFillOpacity);
}

void cSVGParser::read_stroke_opacity(rSVGAttr& a, std::string_view v) {
  opacity_or_raise("stroke-opacity", v, a.mStrokeOpacity);
}

void cSVGParser::read_fill_rule(rSVGAttr& a, std::string_view v) {
  const std::string k = svg_key(svg_trim(v));
  if (k == "NONZERO") {
    a.mEvenOdd = 0;
  } else if (k == "EVENODD") {
    a.mEvenOdd = 1;
  } else if (k != "INHERIT") {
    invalid_value("fill-rule", v);
  }
}

void cSVGParser::read_stroke_width(rSVGAttr& a, std::string_view v) {
  if (svg_key(svg_trim(v)) == "INHERIT") return;
  double w = 0;
  // A percentage is taken of the box's normalised diagonal: in a 100 by 100 box, 5% is 5. A width
  // of 0 is accepted, a negative one is not.
  if (!svg_length_in(v, mMeasure, eSVGAxis::other, w) || w < 0) invalid_value("stroke-width", v);
  a.mStrokeWidth = w;
}

void cSVGParser::read_line_cap(rSVGAttr& a, std::string_view v) {
  static constexpr struct {
    std::string_view key;
    ras::line_cap_e cap;
  } kCaps[] = {{"BUTT", ras::butt_cap}, {"ROUND", ras::round_cap}, {"SQUARE", ras::square_cap}};
  const std::string k = svg_key(svg_trim(v));
  if (k == "INHERIT") return;
  for (const auto& c : kCaps) {
    if (k == c.key) {
      a.mLineCap = c.cap;
      return;
    }
  }
  invalid_value("stroke-linecap", v);
}

void cSVGParser::read_line_join(rSVGAttr& a, std::string_view v) {
  // SVG's miter turns into a bevel past the miter limit. miter-clip and arcs fall back to miter, as
  // SVG asks of a renderer without them: the rasterizer's clipped miter cuts along the two segments,
  // not across the corner's bisector as SVG's miter-clip does.
  static constexpr struct {
    std::string_view key;
    ras::line_join_e join;
  } kJoins[] = {{"MITER", ras::miter_join_revert},
                {"MITER-CLIP", ras::miter_join_revert},
                {"ARCS", ras::miter_join_revert},
                {"ROUND", ras::round_join},
                {"BEVEL", ras::bevel_join}};
  const std::string k = svg_key(svg_trim(v));
  if (k == "INHERIT") return;
  for (const auto& j : kJoins) {
    if (k == j.key) {
      a.mLineJoin = j.join;
      return;
    }
  }
  invalid_value("stroke-linejoin", v);
}

void cSVGParser::read_miter_limit(rSVGAttr& a, std::string_view v) {
  if (svg_key(svg_trim(v)) == "INHERIT") return;
  double m = 0;
  // A miter is never shorter than the stroke is wide, so a limit below 1 has no meaning.
  if (!svg_length(v, m) || m < 1) invalid_value("stroke-miterlimit", v);
  a.mMiterLimit = m;
}

// The record's transform is both start and target, so an element's list is added inside its
// parent's. With translate(10,0) on the group and scale(2) on the element, the point (1,0) goes to
// (2,0) and then to (12,0).
void cSVGParser::read_transform(rSVGAttr& a, std::string_view v) { transform_or_raise(v, a.mTransform); }

void cSVGParser::read_color(rSVGAttr& a, std::string_view v) {
  const std::string k = svg_key(svg_trim(v));
  if (k == "INHERIT" || k == "CURRENTCOLOR") return;
  a.mColor = color_or_raise(v);
}

// The presentation attributes read, each with its reader; any other name is passed over.
const cSVGParser::rAttrReader cSVGParser::kAttrReaders[] = {
    {"FILL", &cSVGParser::read_fill},
    {"FILL-OPACITY", &cSVGParser::read_fill_opacity},
    {"FILL-RULE", &cSVGParser::read_fill_rule},
    {"STROKE", &cSVGParser::read_stroke},
    {"STROKE-WIDTH", &cSVGParser::read_stroke_width},
    {"STROKE-LINECAP", &cSVGParser::read_line_cap},
    {"STROKE-LINEJOIN", &cSVGParser::read_line_join},
    {"STROKE-MITERLIMIT", &cSVGParser::read_miter_limit},
    {"STROKE-OPACITY", &cSVGParser::read_stroke_opacity},
    {"TRANSFORM", &cSVGParser::read_transform},
    {"COLOR", &cSVGParser::read_color},
};

void cSVGParser::attr_or_raise(std::string_view name, std::string_view value) {
  const std::string key = svg_key(name);
  if (key == "STYLE") {
    style_or_raise(value, &cSVGParser::ParseAttr);
    return;
  }
  // A name that is not in the table falls out of the loop without an error, so ParseAttr counts
  // attributes such as id as read.
  for (const rAttrReader& r : kAttrReaders) {
    if (key == r.key) {
      (this->*r.read)(*current_or_raise(), value);
      return;
    }
  }
}

bool cSVGParser::ParseStyle(std::string_view text, tPairReader reader) {
  return guarded(mSVG, [&] { style_or_raise(text, reader); });
}

void cSVGParser::style_or_raise(std::string_view text, tPairReader reader) {
  enum State { start, in_name, after_name, before_value, in_value, value_blanks };
  // In "fill: red ; stroke:blue" the first ";" hands over fill and red, with the blank before it
  // dropped, and the end of the text hands over stroke and blue. A raise for a malformed list
  // keeps the declarations already handed over.
  State state = start;
  std::string name, value;
  std::size_t pending = 0;  // blanks held back inside a value
  auto pass = [&] {
    // A declaration that cannot be read is dropped, as CSS drops it; its reader logged why.
    (this->*reader)(name, value);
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
          // More of the value follows, so the held blanks belong to it. They come back as plain
          // spaces, one for each, tabs and line feeds included.
          value.append(pending, ' ');
          value += c;
          pending = 0;
          state = in_value;
        }
        break;
    }
  }
  // The last declaration needs no ";". Text that ends inside a name or right after its colon is
  // incomplete and raises.
  if (state == in_value || state == value_blanks) {
    pass();
  } else if (state != start) {
    svg_error_raise(errSVG, "{cSVGParser.ParseStyle}");
  }
}

// The pointer leads to the member mColor, so the next colour parsed overwrites what it shows; a
// caller that needs the colour for longer has to copy it.
const ras::rgba8* cSVGParser::ParseColor(std::string_view text) {
  return guarded(mSVG, static_cast<const ras::rgba8*>(nullptr), [&] { return &color_or_raise(text); });
}

namespace {

// Clamping comes before the cast, since a byte would wrap: 300 gives 255 and -5 gives 0.
uint8_t channel(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// The numbers of a functional colour, "rgb(10, 20 30 / 50%)": numbers or percentages between
// commas, blanks or a slash. Answers the count read, at most four; -1 for text of another form.
int colour_arguments(std::string_view text, double value[4], bool percent[4]) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return -1;
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  int n = 0;
  std::size_t pos = 0;
  while (true) {
    pos = svg_skip_space(inner, pos);
    if (pos >= inner.size()) break;
    if (n == 4) return -1;
    const rSVGNumber num = svg_number_at(inner, pos);
    if (num.length == 0 || !num.in_range) return -1;
    pos += num.length;
    value[n] = num.value;
    percent[n] = pos < inner.size() && inner[pos] == '%';
    if (percent[n]) ++pos;
    ++n;
    pos = svg_skip_space(inner, pos);
    if (pos < inner.size() && (inner[pos] == ',' || inner[pos] == '/')) ++pos;
  }
  return n;
}

// hue in degrees, saturation and lightness as fractions; channels 0..255.
void hsl_to_rgb(double h, double s, double l, double rgb[3]) {
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360;
  s = std::clamp(s, 0.0, 1.0);
  l = std::clamp(l, 0.0, 1.0);
  // c is the spread between the strongest and the weakest channel, x the middle channel's height
  // above the weakest, and m lifts all three to the lightness. Hue 120 at saturation 1 and
  // lightness 0.5 gives c 1, x 0, m 0 and sector 2, so green gets 255 and the others 0.
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
  const double m = l - c / 2;
  // A tiny negative hue plus 360 can round to 360 itself; the remainder turns sector 6 into 0,
  // inside the table.
  const int sector = int(h / 60) % 6;
  static constexpr int kOrder[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
  const double parts[3] = {c, x, 0};
  for (int i = 0; i < 3; ++i) rgb[i] = (parts[kOrder[sector][i]] + m) * 255;
}

}  // namespace

// Tries a hex form, then a function, then the transparent words, then the name list. The result is
// kept in mColor, which a raise leaves unchanged.
const ras::rgba8& cSVGParser::color_or_raise(std::string_view text) {
  const std::string_view v = svg_trim(text);
  if (v.empty()) svg_error_raise(errSVGColor, "{empty}");
  if (v.front() == '#') {
    // #rgb, #rgba, #rrggbb, #rrggbbaa.
    const std::string_view digits = v.substr(1);
    for (const char c : digits) {
      if (hex_value(c) < 0) svg_error_raise(errSVGColor, "{not hex \"", v, "\"}");
    }
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) svg_error_raise(errSVGColor, "{hex length \"", v, "\"}");
    const bool shorthand = n <= 4;
    // Multiplying by 17 doubles the digit: "8" gives 136, the same as "88", so "#f80" equals
    // "#ff8800".
    auto part = [&](std::size_t i) {
      return shorthand ? unsigned(hex_value(digits[i]) * 17)
                       : unsigned(hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]));
    };
    const bool alpha = n == 4 || n == 8;
    mColor = ras::rgba8::construct_rgba(part(0), part(1), part(2), alpha ? part(3) : 255);
    return mColor;
  }
  // The name ends at the first character that is neither letter nor dash. What follows decides:
  // nothing leaves a colour name, a bracket makes it a function, and anything else, as in
  // "gray50", is refused.
  std::size_t name_end = 0;
  while (name_end < v.size() && (is_letter(v[name_end]) || v[name_end] == '-')) ++name_end;
  const std::string name = svg_key(v.substr(0, name_end));
  const std::string_view rest = svg_trim(v.substr(name_end));
  if (!rest.empty() && rest.front() == '(') {
    double a[4] = {};
    bool pc[4] = {};
    const int n = colour_arguments(rest, a, pc);
    const bool rgb = name == "RGB" || name == "RGBA", hsl = name == "HSL" || name == "HSLA";
    if ((!rgb && !hsl) || (n != 3 && n != 4)) svg_error_raise(errSVGColor, "{function \"", v, "\"}");
    double ch[3];
    if (rgb) {
      for (int i = 0; i < 3; ++i) ch[i] = pc[i] ? a[i] * 2.55 : a[i];
    } else {
      // The percent marks are not looked at here: 50 and 50% both mean a saturation of 0.5.
      hsl_to_rgb(a[0], a[1] / 100, a[2] / 100, ch);
    }
    // A plain alpha runs from 0 to 1: "0.5" and "50%" both end as 128.
    const double alpha = n == 4 ? (pc[3] ? a[3] / 100 : a[3]) : 1.0;
    mColor = ras::rgba8::construct_rgba(channel(ch[0]), channel(ch[1]), channel(ch[2]), channel(alpha * 255));
    return mColor;
  }
  if (name.empty() || !rest.empty()) svg_error_raise(errSVGColor, "{case ph of else}");
  // Eleven z: the transparent colour of the design tools, taken without a lookup.
  if (name == "TRANSPARENT" || name == "ZZZZZZZZZZZ") {
    mColor = ras::rgba8::construct_rgba(0, 0, 0, 0);
    return mColor;
  }
  const std::string_view written = v.substr(0, name_end);
  img::rColorFind found{};
  // A name longer than any colour name is not looked up: the colour list would log the refusal in
  // its own exception log, which lives as long as the program.
  if (written.size() > std::size_t(img::cnColorNameMax) || !img::color_find_by_name(&found, written, "svg")) {
    svg_error_raise(errSVGColor, "{not color_find_by_name(\"", written, "\")}");
  }
  // Red sits in the third byte and blue in the lowest: 0xFF8000 unpacks to 255, 128, 0.
  mColor = ras::rgba8::construct_rgba((found.color >> 16) & 0xFF, (found.color >> 8) & 0xFF, found.color & 0xFF, 255);
  return mColor;
}

bool cSVGParser::ParseGradientRef(std::string_view text, rSVGGradient*& gradient) {
  gradient = nullptr;
  return guarded(mSVG, false, [&] { return gradient_ref_or_raise(text, gradient); });
}

bool cSVGParser::gradient_ref_or_raise(std::string_view text, rSVGGradient*& gradient) {
  std::string_view id, rest;
  // Text of another form is a plain false, while a well-formed reference to an unknown id is an
  // error.
  if (!url_reference(text, id, rest)) return false;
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

    // Missing arguments read as 0: "translate(5)" moves by 5 and 0.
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
        // Products here act left to right on a point: the centre moves to the origin, the rotation
        // follows, and the centre moves back. With rotate(90 10 0) the point (11,0) goes to (1,0),
        // (0,1) and at last (10,1).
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
    // One comma between two transforms is taken as well as blanks.
    pos = svg_skip_comma_space(text, pos);
  }
  transform = t;
}

}  // namespace rnd
