// rObjElement: what every element object of a draw list offers the lists, the design model and the
// painters (writing itself back, animating while the design rings, web pictures, a named number or
// text, path points). The element parser makes the concrete kinds; until a kind overrides an operation
// the neutral answer here stands. Two small kinds live here because the model itself reads them: the
// named value (a number or a text a design gives a name) and the event element (one dated countdown).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_events.h"
#include "framework/pmk_write_flow.h"

namespace img {
class cBitmap;
}
namespace mkp {
struct rRMToken;
}
namespace rnd {
class cHitTest;
class cRendererSurface;
}  // namespace rnd

namespace dsn {

class rSkinObject;
class rSkinClock;
class rAValue;
class rObjRefByName;
struct rDrawEntry;
class cDrawEntries;
class cXFile;
class cImageList;

struct rPathPoint {
  double x;
  double y;
};

class rObjElement {
 public:
  rObjElement() = default;
  rObjElement(const rObjElement&) = delete;
  rObjElement& operator=(const rObjElement&) = delete;
  virtual ~rObjElement() = default;

  // The element's lines inside a group, each indented by indent and ended by CR LF.
  virtual void Write(pmk::cWriteFlow& /*flow*/, const rDrawEntry& /*entry*/,
                     std::string_view /*indent*/) const {}
  // Paints the element with the surface's current state, in the coordinates the painter, the group or
  // an origin entry left; HitDraw records it in the hit test (nil: none) as well. Most elements' Draw
  // is their HitDraw without a hit test.
  virtual void Draw(rnd::cRendererSurface& surface, rSkinObject& design) {
    HitDraw(surface, design, nullptr);
  }
  virtual void HitDraw(rnd::cRendererSurface& /*surface*/, rSkinObject& /*design*/, rnd::cHitTest* /*hit*/) {}
  // An object element (kind 42) reached by the interpreter: it draws what its entry's role asks (the
  // hour number of the frame, a button's back into the frame's button hit test, the button's icon)
  // from the design's frame state.
  virtual void DrawForRole(rnd::cRendererSurface& /*surface*/, rSkinObject& /*design*/, uint8_t /*role*/) {}
  // An object element standing for the hour numbers: draws the number with its reference point at
  // (x, y).
  virtual void DrawNumber(rnd::cRendererSurface& /*surface*/, rSkinObject& /*design*/, int32_t /*number*/,
                          double /*x*/, double /*y*/) {}
  // An object element: the offsets its "x" and "y" give (a button's zone and look move by them).
  virtual void Offsets(double& x, double& y) const { x = y = 0.0; }
  // An object element: the design command its click runs (empty: none; the button's own action).
  virtual std::string Command() const { return {}; }
  // Something of the element moves while the design rings.
  virtual bool AnimatesInAlarm() const { return false; }
  // The element loads pictures from the web when allowed.
  virtual bool NeedsWebImages() const { return false; }
  virtual void AllowWebImages(bool /*allow*/, rSkinObject* /*design*/) {}
  // Takes the bitmap when the timer is the element's own; runs on the loader's thread under the
  // design lock.
  virtual bool DeliverWebImage(img::cBitmap* /*bitmap*/, const void* /*timer*/) { return false; }
  // A named value: true and its number when it holds one.
  virtual bool NumberValue(double& /*out*/) const { return false; }
  // A named value: true and its text when it holds one.
  virtual bool TextValue(std::string& /*out*/) const { return false; }
  // A path: makes its outline ready and hands out its points in order, curves flattened; false when
  // the element is no path or has no outline.
  virtual bool PathPoints(std::vector<rPathPoint>& /*points*/) { return false; }
  // An event element: its countdown record and the identifier ("TargetID") it gives its events.
  virtual rEventEntry* EventRecord() { return nullptr; }
  virtual std::string_view TargetId() const { return {}; }

  // An element that reads its own tag or block: the cursor stands on it and is left on its last token.
  // False only when the token is not the element's.
  virtual bool Read(const mkp::rRMToken*& /*cursor*/, rSkinClock& /*design*/, rDrawEntry& /*entry*/,
                    cDrawEntries* /*list*/) {
    return true;
  }
  // The pictures and data blocks the element holds (1-based), how it loads them from the design's
  // container and how it takes them over from the lists of a design being copied. Loading and taking
  // answer false when a block they need is missing or damaged; an element with nothing to load, true.
  virtual int32_t ImageCount() const { return 0; }
  virtual img::cBitmap* Image(int32_t /*index*/) const { return nullptr; }
  virtual bool LoadImages(cXFile* /*container*/) { return true; }
  virtual bool TakeImages(cImageList* /*list*/) { return true; }
  virtual int32_t DataCount() const { return 0; }
  virtual bool Data(int32_t /*index*/, const void*& /*data*/, int32_t& /*size*/) const { return false; }
  virtual bool LoadData(cXFile* /*container*/) { return true; }
  virtual bool TakeData(cImageList* /*list*/) { return true; }
};

// A named value ("~<#name=...>"): a number, an expression compiled against the names before it, a
// typed text, a reference to another named value, or the captured fill rule. Its number and text
// follow references and evaluate expressions; implemented in com_obj_shapes.cpp.
class rObjNamedValue : public rObjElement {
 public:
  enum : uint8_t { nvNone, nvNumber, nvText, nvReference, nvCapturedFlag };

  rObjNamedValue();
  // A plain number, or a typed text.
  rObjNamedValue(bool is_number, double number, std::string text);
  ~rObjNamedValue() override;

  // Each setter first drops the old value or reference. False when the value is refused: a number that
  // is not finite, a reference naming no named value of the list.
  bool SetNumber(double x);
  bool SetExpression(std::string_view text, rSkinObject* design, cDrawEntries* names);
  void SetText(std::string_view text);
  bool SetReference(std::string_view name, cDrawEntries* list);
  // The fill rule of the surface, taken each time the interpreter passes the entry.
  void SetCapturedFlag();

  // 1 number (or expression), 2 text, 3 captured flag; a reference answers for its target; else 0.
  uint8_t ValueKind() const;
  // The number (an expression evaluated in scene units) and the text, references followed; a value of
  // another kind gives 0 and "".
  double AsNumber() const;
  std::string AsText() const;
  bool NumberValue(double& out) const override;
  bool TextValue(std::string& out) const override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;

  uint8_t kind = nvNone;
  std::unique_ptr<rAValue> value;
  std::unique_ptr<rObjRefByName> reference;
  uint8_t captured = 0;

 private:
  // The named value a reference leads to; nil for none or a chain too long to follow.
  const rObjNamedValue* Target() const;
};

// An event element: the dated countdown it describes and the identifier of its events. Its tag is
// read and written in com_obj_events.cpp.
class rObjEvent : public rObjElement {
 public:
  // The record of a new event: today at 12:00:00, windows of one hour, a duration of one minute.
  rObjEvent();
  rEventEntry record;
  std::string target_id;  // "TargetID"
  std::string range_id;   // "RangeID"
  int32_t group_id = 0;   // "GroupID"
  rDrawEntry* owner = nullptr;

  rEventEntry* EventRecord() override { return &record; }
  std::string_view TargetId() const override { return target_id; }
  bool Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
};

}  // namespace dsn
