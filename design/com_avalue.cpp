/*
 * Holds the values of a design's properties, each a number, an expression or a text, and moves
 * them over time. An animation is read from its markup block, a path animation then has its path
 * looked up by PreparePath, and rAValue::Animate starts it and steps it on later calls. A step
 * reads the angles kept in the design's animation state and leaves its result in the animation's
 * current field, which rAValue::Current returns in place of the property's own value while
 * animating is set. References by name tie values and paths to drawing entries, and keep an
 * unknown name so that it can be written back.
 */
#include "design/com_avalue.h"

#include <algorithm>
#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "design/dsn_quoted_text.h"
#include "framework/pmk_convert.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

// With another quote character, one inside the text is doubled: it's in single quotes becomes
// 'it''s'.
std::string quoted(std::string_view text, char quote) {
  if (quote == '"') return quoted_text(text);  // control characters too, so that any text reads back
  std::string out(1, quote);
  for (const char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

void write_text(pmk::cWriteFlow& flow, std::string_view text) { flow.WriteText(text); }

// A number the reader took as infinite would write as nothing and leave "minv=" behind; it is
// written as 0 instead.
std::string six_decimals(double value) {
  std::string out;
  pmk::float_to_text(6, 0, 0, std::isfinite(value) ? value : 0.0, out);
  return out;
}

// Keeps an angle within 0..360.
double into_turn(double a) {
  // fmod keeps the sign of its first argument, so 750 gives 30, while -30 stays -30 and needs the
  // added turn to become 330.
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360.0 : a;
}

}  // namespace

// --- rObjRefByName

bool rObjRefByName::Resolve(std::string_view name, cDrawEntries* list) {
  // Just one of the two fields carries the name. A found entry is asked for its name when it is
  // written, so a renamed entry writes its new name; a name not found is kept here and written
  // back unchanged. A null list counts as not found. The entry is held by pointer and must outlive
  // the reference.
  entry_ = list != nullptr ? list->FindByNameFlat(name) : nullptr;
  name_ = entry_ != nullptr ? std::string() : std::string(name);
  return entry_ != nullptr;
}

rDrawEntry* rObjRefByName::Target() const {
  rDrawEntry* e = entry_;
  // A reference naming a reference is followed; the bound keeps a design whose references name each
  // other in a ring from looping.
  for (int hops = 0; e != nullptr && (e->kind == kindPenGradient || e->kind == kindFillGradient); ++hops) {
    // Up to 16 references are followed; an entry that is still a reference after that, or one with
    // nothing to refer to, gives null, as an unresolved name does.
    if (hops == 16 || !e->reference) return nullptr;
    e = e->reference->entry();
  }
  return e;
}

uint8_t rObjRefByName::TargetKind() const {
  const rDrawEntry* e = Target();
  return e != nullptr ? e->kind : 0;
}

std::string rObjRefByName::QuotedName(char quote) const {
  return quoted(entry_ != nullptr ? std::string_view(entry_->name) : std::string_view(name_), quote);
}

void rObjRefByName::WriteQuoted(pmk::cWriteFlow& flow, char quote) const {
  write_text(flow, QuotedName(quote));
}

void rObjRefByName::WriteLine(pmk::cWriteFlow& flow, std::string_view key, std::string_view indent) const {
  flow.WriteLine(std::string(indent) + "~<" + std::string(key) + "=" + QuotedName('"') + ">");
}

// --- cAnimation

cAnimation::cAnimation() : kind(animLinear), coordinate(coordX), loop(loopBounce), head(headForth) {}
cAnimation::~cAnimation() = default;

// False means that the token is not the block of this animation. A matching block gives true even
// without properties, and a key that is missing keeps the value the field had before, the
// constructor's default for a new object.
bool cAnimation::Read(const mkp::rRMToken* token, std::string_view animation_name) {
  mkp::rRMBlockMatch match;
  const uint8_t kinds = mkp::rnmk_md_set(mkp::MD_PROPERTIES) | mkp::rnmk_md_set(mkp::MD_PLAIN);
  if (!mkp::rnmk_match_metadata(token, kinds, "animation", animation_name, &match)) return false;
  const mkp::rRMT_METADATA* m = token->payload.metadata;
  if (m->kind != mkp::MD_PROPERTIES || m->data.properties == nullptr) return true;
  for (const mkp::rRMProperty* p = m->data.properties->FirstProperty(); p != nullptr; p = p->next) {
    if (p->reference != 0 || p->name == nullptr) continue;
    std::string key;
    // Keys are compared trimmed and in upper case, so minv as Write puts it matches MINV here.
    pmk::string_upper_trim(*p->name, key);
    std::string word;
    if (key == "USED") {
      mkp::rnmk_property_bool(p, used);
    } else if (key == "KIND") {
      // The word is converted only if the property could be read as text; otherwise the kind stays
      // as it was. The other three word keys work the same way.
      if (mkp::rnmk_property_text(p, word)) kind = TextToAnimKind(word);
    } else if (key == "MINV") {
      mkp::rnmk_property_real(p, min_value);
    } else if (key == "MAXV") {
      mkp::rnmk_property_real(p, max_value);
    } else if (key == "SHFT") {
      mkp::rnmk_property_real(p, shift);
    } else if (key == "PATH") {
      mkp::rnmk_property_text(p, path_name);
    } else if (key == "COOR") {
      if (mkp::rnmk_property_text(p, word)) coordinate = TextToCoord(word);
    } else if (key == "KOEF") {
      mkp::rnmk_property_real(p, factor);
    } else if (key == "LOOP") {
      if (mkp::rnmk_property_text(p, word)) loop = TextToLoop(word);
    } else if (key == "HEAD") {
      if (mkp::rnmk_property_text(p, word)) head = TextToHead(word);
    }
  }
  return true;
}

// The keys must match those in Read, which finds them by name, so their order is free but a new
// field needs a line in both. The indent goes before each property, and the whole block leaves in
// a single WriteLine.
void cAnimation::Write(pmk::cWriteFlow& flow, std::string_view indent,
                       std::string_view animation_name) const {
  const std::string in(indent);
  std::string line = in + "~{animation@" + std::string(animation_name) + " <";
  line += in + "used=" + (used != 0 ? "yes" : "no");
  line += in + ";kind=" + std::string(AnimKindToText(kind));
  line += in + ";minv=" + six_decimals(min_value);
  line += in + ";maxv=" + six_decimals(max_value);
  line += in + ";shft=" + six_decimals(shift);
  line += in + ";path=" + quoted(path_name, '"');
  line += in + ";coor=" + std::string(CoordToText(coordinate));
  line += in + ";koef=" + six_decimals(factor);
  line += in + ";loop=" + std::string(LoopToText(loop));
  line += in + ";head=" + std::string(HeadToText(head));
  line += ">}";
  flow.WriteLine(line);
}

bool cAnimation::PreparePath(cDrawEntries* list) {
  // The old path is dropped first, so after a failure StepPath finds no reference and stays idle.
  // A kind other than animPath needs no preparation and counts as success.
  path_ref.reset();
  path_ready = 0;
  if (kind != animPath) return true;
  auto ref = std::make_unique<rObjRefByName>();
  if (!ref->Resolve(path_name, list)) return false;
  rDrawEntry* target = ref->Target();
  if (target == nullptr || target->kind != kindPath || !target->element) return false;
  // The points are read just to learn whether the element can give them, and are then discarded;
  // StepPath reads them again when it starts.
  std::vector<rPathPoint> probe;
  if (!target->element->PathPoints(probe)) return false;
  path_ref = std::move(ref);
  return true;
}

// The index counts from 1 and is clamped to the path: with 600 points, 0 gives the first and 601
// the last. Without points the current value stays.
double cAnimation::Coordinate(int32_t index) const {
  if (points.empty()) return current;
  const size_t i = size_t(std::clamp<int32_t>(index, 1, int32_t(points.size())) - 1);
  return coordinate == coordY ? points[i].y : points[i].x;
}

void cAnimation::Step(rSkinObject* design, bool start, double base) {
  if (used == 0 || design == nullptr) return;
  if (kind == animPath) {
    StepPath(design, start);
  } else {
    StepLinear(design, start, base);
  }
}

void cAnimation::StepLinear(rSkinObject* design, bool start, double base) {
  const double angle = design->animation.angle;
  if (start) {
    last_angle = angle;
    // The bounds and the shift are taken as written while the base is in scene units: a design that
    // animates a number property gives its bounds in scene units, not in face units as the number.
    current = base + shift;
    // The whole range per millisecond over one minute: bounds of 0 and 120 give 0.002. The factor
    // comes in at each step, so a factor of 2 crosses the range in 30 seconds.
    step = (max_value - min_value) / 60000.0;
    direction = head == headBack ? -1 : 1;
  } else {
    // The change of angle since the last step is turned back into milliseconds, so the speed does
    // not depend on how often Step is called.
    const double elapsed = (angle - last_angle) / cnAnimationDegreesPerMs;
    last_angle = angle;
    current += elapsed * step * factor * direction;
  }
  // These checks also run at the start. With bounds 0 and 120, a starting value of 150 becomes 120
  // and turns round when bouncing, or becomes 0 when looping. The overshoot is dropped: 120.3
  // loops to 0, not to 0.3.
  if (current > max_value) {
    if (loop == loopBounce) {
      current = max_value;
      direction = -direction;
    } else {
      current = min_value;
    }
  }
  if (current < min_value) {
    if (loop == loopBounce) {
      current = min_value;
      direction = -direction;
    } else {
      current = max_value;
    }
  }
}

void cAnimation::StepPath(rSkinObject* design, bool start) {
  const double normalised = design->animation.normalised;
  if (start) {
    // Cleared before the checks, so an early return leaves the animation idle: later steps end at
    // the path_ready test and current keeps its value.
    path_ready = 0;
    rDrawEntry* target = path_ref ? path_ref->Target() : nullptr;
    if (target == nullptr || target->kind != kindPath || !target->element) return;
    points.clear();
    if (!target->element->PathPoints(points) || points.empty()) return;
    const int32_t count = int32_t(points.size());
    last_angle = normalised;
    path_ready = 1;
    // Points per millisecond, the whole path taking one minute: 600 points give 0.01.
    step = double(count) / 60000.0;
    if (head == headBack) {
      direction = -1;
      current_index = count;
    } else {
      direction = 1;
      current_index = 1;
    }
    current = Coordinate(current_index);
    previous_index = current_index;
    return;
  }
  if (path_ready == 0) return;
  const int32_t count = int32_t(points.size());
  // Going back, the angle is mirrored so that the index falls as time goes on: 90 becomes 270 at
  // factor 1. A larger factor goes round more often, so 200 at factor 2 gives 400 and then 40.
  const double a = into_turn(direction > 0 ? normalised * factor : (360.0 - normalised) * factor);
  // Unlike in StepLinear, last_angle stays at the starting angle, so the index is worked out
  // afresh from the start and rounding errors do not add up. With 600 points, an angle worth
  // 30,000 ms gives 300.
  const double raw = std::round((a - last_angle) / cnAnimationDegreesPerMs * step);
  // A factor far beyond any design's makes the index leave the integers; it is clamped first.
  int32_t index = int32_t(std::clamp(raw, -1.0, double(count) + 1.0));
  if (direction > 0) {
    const auto wrap = [&] {
      if (loop == loopLoop) {
        index = 1;
      } else {
        index = count;
        direction = -1;
      }
    };
    // An index smaller than the last one means that the angle has begun a new turn. Going from 598
    // to 3 on a path of 600 points, looping continues at 1, while bouncing stops at 600 and turns
    // back.
    if (index < previous_index) {
      wrap();
    } else {
      if (index < 1) index = 1;
      if (index >= count) wrap();
    }
  } else {
    const auto wrap = [&] {
      if (loop == loopLoop) {
        index = count;
      } else {
        index = 1;
        direction = 1;
      }
    };
    // The mirror of the forward branch: going back, an index that grew marks the new turn. Here
    // point 1 itself is still shown and the wrap comes below it.
    if (index > previous_index) {
      wrap();
    } else {
      if (index > count) index = count;
      if (index < 1) wrap();
    }
  }
  current_index = index;
  current = Coordinate(index);
  // Stored after any wrap, so the next step compares with the point really shown.
  previous_index = index;
}

double cAnimation::Override(double value, rSkinObject* design) const {
  // Animate tests the same three conditions, so both switch the animation on and off together.
  if (used != 0 && design != nullptr && design->StateQuery(3)) return current;
  return value;
}

// --- rAValue

rAValue::~rAValue() = default;

// Returns true even for an expression that does not parse; the ok field tells the difference. The
// failed text is kept so that TextForm can give it back, while a good expression produces its own.
bool rAValue::SetExpression(std::string_view t, rSkinObject* design, cDrawEntries* names) {
  expression = std::make_unique<cMathsOps>(design);
  kind = avExpression;
  ok = expression->SetText(t, names) ? 1 : 0;
  text = ok != 0 ? std::string() : std::string(t);
  return true;
}

bool rAValue::SetText(std::string_view t) {
  expression.reset();
  kind = avText;
  ok = 1;
  text = std::string(t);
  return true;
}

bool rAValue::SetScaled(rSkinObject* design, double x, bool with_offset) {
  expression.reset();
  text.clear();
  kind = avNumber;
  number = x;
  ok = 1;
  // number keeps the value as written and scaled holds it in scene units: 0.25 on a face of 400
  // with an offset of 10 gives 110, or 100 without the offset. It is worked out here and not when
  // read, so a changed face size needs the value set again. Without a design the result is 0.
  const double face = design != nullptr ? design->FaceSize() : 0.0;
  const double offset = with_offset && design != nullptr ? design->ValueOffset() : 0.0;
  const double s = x * face + offset;
  // The return value reports the overflow; number keeps x, and scaled becomes 0 so that nothing
  // infinite reaches the drawing.
  if (!std::isfinite(s)) {
    scaled = 0;
    return false;
  }
  scaled = s;
  return true;
}

bool rAValue::SetNumber(rSkinObject* design, double x) { return SetScaled(design, x, true); }
bool rAValue::SetNumberNoOffset(rSkinObject* design, double x) { return SetScaled(design, x, false); }

double rAValue::Current() {
  if (animating != 0 && animation != nullptr) return animation->current;
  switch (kind) {
    case avNumber:
      return scaled;
    case avExpression:
      return expression ? expression->ValueWithOffset() : 0.0;
    default:
      return 0.0;
  }
}

// Leaves out the animation, and for an expression the offset too. A number still includes the
// offset that SetScaled added.
double rAValue::Plain() {
  switch (kind) {
    case avNumber:
      return scaled;
    case avExpression:
      return expression ? expression->Value() : 0.0;
    default:
      return 0.0;
  }
}

// The result is not success but whether the form can stand without quotes, which is how
// PropertyText uses it. An empty form makes PropertyText return nothing, and the property is not
// written.
bool rAValue::TextForm(std::string& out) const {
  out.clear();
  switch (kind) {
    case avNumber:
      out = design_number_text(number);
      return true;
    case avExpression:
      out = ok != 0 && expression ? expression->ToText() : text;
      return false;
    default:
      return true;
  }
}

std::string rAValue::PropertyText(std::string_view key) const {
  std::string form;
  const bool is_number = TextForm(form);
  if (form.empty()) return {};
  return std::string(key) + "=" + (is_number ? form : quoted(form, '"'));
}

void rAValue::WriteProperty(pmk::cWriteFlow& flow, std::string_view key) const {
  const std::string t = PropertyText(key);
  if (!t.empty()) write_text(flow, t);
}

void rAValue::Animate(cAnimation* a, rSkinObject* design) {
  if (a == nullptr || a->used == 0 || design == nullptr || !design->StateQuery(3)) {
    animating = 0;
    return;
  }
  // Continues only if time has passed and this value is already animated; in other cases the
  // animation starts again from the property's own value.
  if (design->animation.elapsed != 0 && animating != 0) {
    a->Step(design, false, 0);
    return;
  }
  // Must be cleared before Current is called, or the base would be the animation's last value
  // instead of the property's, and the shift would be added again at each restart.
  animating = 0;
  const double base = Current();
  animation = a;
  a->Step(design, true, base);
  animating = 1;
}

// Gives 1 for data, 2 for a number and 0 for the rest. The bit is added to found without touching
// the others, so a caller can collect several properties in one mask.
uint8_t ReadValueForm(const mkp::rRMProperty* property, uint32_t bit, uint32_t& found) {
  if (property == nullptr) return 0;
  uint8_t form = 0;
  switch (property->value.kind) {
    case mkp::ET_DATA:
      form = 1;
      break;
    case mkp::ET_INT:
    case mkp::ET_REAL:
      form = 2;
      break;
    default:
      break;
  }
  if (form != 0) found |= bit;
  return form;
}

}  // namespace dsn
