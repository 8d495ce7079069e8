// Animated values: rAValue is a geometric property of a design element (a number in face units, an
// expression in scene units, or a text), optionally driven by a cAnimation while the design rings;
// rObjRefByName is how an element names another entry (a path, a gradient, a named value). Elements
// hold them; the interpreter reads Current() each frame after Animate().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_maths_ops.h"
#include "design/com_skins_element.h"
#include "framework/pmk_write_flow.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

class cDrawEntries;
struct rDrawEntry;
class rSkinObject;

// The angle of the virtual second hand grows by this many degrees per millisecond: a turn a minute.
inline constexpr double cnAnimationDegreesPerMs = 0.006;

class rObjRefByName {
 public:
  // The entry of that name in the list (this list only); when there is none the name is kept.
  bool Resolve(std::string_view name, cDrawEntries* list);
  // The referenced entry, following pen and fill gradient references to the entry they name.
  rDrawEntry* Target() const;
  uint8_t TargetKind() const;
  rDrawEntry* entry() const { return entry_; }
  const std::string& name() const { return name_; }
  // The referenced entry's name, or the kept one, between quote characters (inner quotes doubled).
  void WriteQuoted(pmk::cWriteFlow& flow, char quote) const;
  std::string QuotedName(char quote) const;
  // indent + "~<" + key + "=" + quoted name + ">" and CR LF.
  void WriteLine(pmk::cWriteFlow& flow, std::string_view key, std::string_view indent) const;

 private:
  rDrawEntry* entry_ = nullptr;
  std::string name_;
};

class cAnimation {
 public:
  cAnimation();
  ~cAnimation();

  // False unless the token is the metadata tag "animation" of the type; then reads its properties
  // (wrong types and "#" properties are passed over) and answers true.
  bool Read(const mkp::rRMToken* token, std::string_view animation_name);
  void Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view animation_name) const;
  // PATH: resolves the path by name in the list; false, without a path, when it names no path element
  // with an outline. LINEAR: true.
  bool PreparePath(cDrawEntries* list);
  // One step of the animation (start: the first frame of a ringing, from base).
  void Step(rSkinObject* design, bool start, double base);
  // The current value instead of value while the animation is used and the design rings.
  double Override(double value, rSkinObject* design) const;

  uint8_t used = 0;
  uint8_t kind;  // animLinear / animPath
  double min_value = 0, max_value = 0, shift = 0;
  std::string path_name;
  uint8_t coordinate;  // coordX / coordY
  double factor = 1.0;
  uint8_t loop;  // loopLoop / loopBounce
  uint8_t head;  // headForth / headBack
  double last_angle = 0;
  double current = 0;
  double step = 0;  // value (LINEAR) or points (PATH) per millisecond
  int32_t direction = 1;
  std::unique_ptr<rObjRefByName> path_ref;
  uint8_t path_ready = 0;
  int32_t previous_index = 0, current_index = 0;
  std::vector<rPathPoint> points;

 private:
  double Coordinate(int32_t index) const;
  void StepLinear(rSkinObject* design, bool start, double base);
  void StepPath(rSkinObject* design, bool start);
};

enum : uint8_t { avEmpty, avNumber, avExpression, avText };

class rAValue {
 public:
  rAValue() = default;
  ~rAValue();
  rAValue(const rAValue&) = delete;
  rAValue& operator=(const rAValue&) = delete;

  // Always true; ok tells whether the text parsed (when not, the text is kept as written).
  bool SetExpression(std::string_view text, rSkinObject* design, cDrawEntries* names);
  bool SetText(std::string_view text);
  // Face units: scaled := x * F + the design's value offset. False when that is no finite number.
  bool SetNumber(rSkinObject* design, double x);
  bool SetNumberNoOffset(rSkinObject* design, double x);

  double Current();
  double Plain();
  std::string AsText() const { return kind == avText ? text : std::string(); }
  // kind 1: true and the number as written; kind 2: false and the expression (or the unparsed text);
  // else true and "".
  bool TextForm(std::string& out) const;
  // key=number or key="expression"; nothing for an empty text form.
  void WriteProperty(pmk::cWriteFlow& flow, std::string_view key) const;
  std::string PropertyText(std::string_view key) const;
  void Animate(cAnimation* animation, rSkinObject* design);

  uint8_t kind = avEmpty;
  std::unique_ptr<cMathsOps> expression;
  double number = 0;
  double scaled = 0;
  uint8_t ok = 0;
  std::string text;
  uint8_t animating = 0;
  cAnimation* animation = nullptr;  // owned by the element

 private:
  bool SetScaled(rSkinObject* design, double x, bool with_offset);
};

// The form of an element property's value: 1 a text (the caller sets an expression), 2 a number (the
// caller sets a number), 0 anything else. On 1 or 2 the bit is set in found.
uint8_t ReadValueForm(const mkp::rRMProperty* property, uint32_t bit, uint32_t& found);

}  // namespace dsn
