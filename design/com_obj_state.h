// The drawing-state elements that own an object: the pen's dash pattern and arrow heads, the shadow,
// the gradient box (a gradient definition with its box and distortion animator), the end point that
// fills two named numbers, and the shape merge. Each reads its own tag's properties (raising the
// parser's phases) and writes its tag back; com_obj_state_draw.cpp holds what each does to the
// surface when the interpreter reaches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_avalue.h"
#include "design/com_gradient.h"
#include "design/com_skins_element.h"
#include "design/com_skins_keywords.h"
#include "markup/rnmk_token_list.h"

namespace rnd {
class cPath;
class cPathGroup;
}  // namespace rnd

namespace dsn {

struct rParseContext;
class cDrawEntries;

// "~{pendash <dash="4-2";start=0.1>}": dash and gap lengths in turn, and where the pattern starts.
class rObjPenDash : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The pairs in order after a solid reset, then the start.
  void Draw(rnd::cRendererSurface& surface, rSkinObject& design) override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);
  // Keeps the text and reads it as numbers separated by "-", paired as (dash, gap); blanks anywhere
  // are skipped, a lone last dash is dropped. Any other character leaves no pairs and valid 0.
  void SetDash(std::string_view text);

  struct rDash {
    double dash, gap;
  };
  rAValue start;
  std::string dash;  // as written
  uint8_t valid = 1;
  std::vector<rDash> dashes;
};

// "~{penarrows <usebeg=yes;usefin=no;begin=200;final=200>}": arrow heads at the two ends of a stroke,
// their sizes in percent.
class rObjPenArrows : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // Both heads reset; each used head a dart of 8 x 6 units scaled by its percent, tip at the end.
  void Draw(rnd::cRendererSurface& surface, rSkinObject& design) override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);

  uint8_t use_begin = 0;
  uint8_t use_final = 0;
  int32_t begin_size = 200;
  int32_t final_size = 200;
};

// "~{shadow <drop=2;effect=BLUR;blur=2;track=SE;fromfill=yes>}": a drop (mode 1) or zoom (mode 3)
// shadow of the shapes that follow.
class rObjShadow : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void Draw(rnd::cRendererSurface& surface, rSkinObject& design) override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);

  enum : uint8_t { modeNone = 0, modeDrop = 1, modeZoom = 3 };
  uint8_t mode = modeNone;
  double amount = 2.0;
  double blur = 2.0;
  uint8_t effect = shadowBlur;
  uint8_t track = compassSE;
  uint8_t from_fill = 1;
};

// A "~[gradient" block: the definition the pen and fill gradient spans name, the box it is drawn in
// ("gbox" with x, y, dx, dy) and the animator that moves its distortion while the alarm rings.
class rObjGradient : public rObjElement {
 public:
  rObjGradient();
  ~rObjGradient() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // With "gbox": the definition's renderer gradient gets the box, or none when all four are 0.
  void Draw(rnd::cRendererSurface& surface, rSkinObject& design) override;
  // The cursor stands on the block's begin; it is left on the block's end. The entry takes the
  // definition's picture number as its container link.
  void ReadBlock(const rParseContext& c, const mkp::rRMToken*& cursor, rDrawEntry& entry);
  // The list is the alarm's and the box animates.
  bool IsAlarmAnimated(const cDrawEntries& list) const;
  // A picture gradient's picture: loaded from the container by the definition's picture number (a
  // number <= 0 needs none), or taken over from a copy's list.
  int32_t ImageCount() const override;
  img::cBitmap* Image(int32_t index) const override;
  bool LoadImages(cXFile* container) override;
  bool TakeImages(cImageList* list) override;

  std::unique_ptr<rGradient> definition;
  rDistortionAnimator animator;
  uint8_t gbox = 0;
  uint8_t animate = 0;
  rAValue x, y, dx, dy;
};

// "~{endpoint <x=..;y=..;angle=..;dist=..;ex=#px;ey=#py>}": the point at dist from (x, y) in the
// direction angle, stored once into the two named numbers ex and ey.
class rObjEndpoint : public rObjElement {
 public:
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // Once: the point stored into the two named numbers; tried again while they are not both numbers.
  void Update();
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);

  rAValue x, y, angle, dist;
  std::unique_ptr<rObjRefByName> ex, ey;
  uint8_t computed = 0;
};

// "~{shapemerge <kind=TEXTTOOL;parts=[SHAPE]>}": the union of the shapes of the roles in parts, drawn
// as one path; kind MAGNLENS (entry kind 47) with its zoom.
class rObjShapeMerge : public rObjElement {
 public:
  rObjShapeMerge();
  ~rObjShapeMerge() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The recorded shapes merged once (a union), then painted with the current state.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties);

  uint8_t kind = mergeNone;
  rRoleSet roles;  // TEXTTOOL: TEXTSHAPE, NUMBERING and ROUTER
  rRoleSet parts;  // never role 0
  int32_t dzoom = 100;
  uint8_t onlyp = 0;
  uint8_t fzoom = 0;
  std::unique_ptr<rnd::cPathGroup> recorded;
  std::unique_ptr<rnd::cPath> merged;
  cDrawEntries* owner = nullptr;
};

}  // namespace dsn
