// rObjElement: what every element object of a draw list offers the lists, the design model and the
// painters (writing itself back, animating while the design rings, web pictures, a named number or
// text, path points). The element parser makes the concrete kinds; until a kind overrides an operation
// the neutral answer here stands. Two small kinds live here because the model itself reads them: the
// named value (a number or a text a design gives a name) and the event element (one dated countdown).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_events.h"
#include "framework/pmk_write_flow.h"

namespace img {
class cBitmap;
}
namespace rnd {
class cHitTest;
class cRendererSurface;
}  // namespace rnd

namespace dsn {

class rSkinObject;
struct rDrawEntry;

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
};

// A named value: a number or a text.
class rObjNamedValue : public rObjElement {
 public:
  rObjNamedValue(bool is_number, double number, std::string text)
      : is_number_(is_number), number_(number), text_(std::move(text)) {}

  bool NumberValue(double& out) const override {
    if (is_number_) out = number_;
    return is_number_;
  }
  bool TextValue(std::string& out) const override {
    if (!is_number_) out = text_;
    return !is_number_;
  }
  // A number takes the new value (an end point stores its result so); a text stays. False for a text.
  bool SetNumber(double number) {
    if (is_number_) number_ = number;
    return is_number_;
  }
  // "~<#name=number>", "~<#name:text="text">" for a text typed as such, else the text quoted.
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;

  uint8_t typed_text = 0;  // the document declared the text with the type "text"

 private:
  bool is_number_;
  double number_;
  std::string text_;
};

// An event element: the dated countdown it describes and the identifier of its events.
class rObjEvent : public rObjElement {
 public:
  rObjEvent() { record.Init(); }
  rEventEntry record;
  std::string target_id;

  rEventEntry* EventRecord() override { return &record; }
  std::string_view TargetId() const override { return target_id; }
};

}  // namespace dsn
