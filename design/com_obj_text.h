// "draw_string": a line of text at a point (turned, scaled, animated), along a path or between two
// paths. Its text is a template whose placeholders ("#hh") are compiled and expanded when drawn; this
// module keeps the text as written, reads both tag forms and writes the block form back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_avalue.h"
#include "design/com_skins_element.h"
#include "design/com_text_chunks.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

struct rParseContext;

class rObjString : public rObjElement {
 public:
  rObjString();
  ~rObjString() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The tag form: refused values raise the parser's phases.
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);
  // The block form with "UseHRef", "href" and the animation tags; refused values are passed over.
  bool Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) override;
  // The expanded text at its point, along path1 or between path1 and path2 (com_obj_text_draw.cpp).
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  enum : uint8_t { anX, anY, anAngle, anScaleX, anScaleY, cnAnimations };
  static constexpr std::string_view kAnimationLabels[cnAnimations] = {"anCX", "anCY", "anAn", "anSX", "anSY"};

  std::string text;  // the template as written
  rAValue x, y, angle;
  double scx = 1.0, scy = 1.0;
  uint8_t align = 0;
  std::string lang, cntr, vrnt;
  uint8_t on_path = 0;
  std::unique_ptr<rObjRefByName> path1, path2;  // path entries with commands
  uint8_t fixed = 1, lcut = 1, xscale = 1;
  std::unique_ptr<rAValue> length;
  uint8_t use_href = 0;
  std::string href;
  std::unique_ptr<cAnimation> animations[cnAnimations];
  std::unique_ptr<cStringChunks> chunks;  // the template compiled, keyed by the text's CRC-32

 private:
  void ReadProperties(const rParseContext& c, const mkp::cRMProperties* properties, bool strict);
};

}  // namespace dsn
