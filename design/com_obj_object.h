// "object": the element whose drawing depends on its entry's role (date, time digits, time zone,
// AM/PM, the alarm text around a circle, button backgrounds and icons, text and numbered boxes, the
// router wedge, single numbers). This module holds its record, reads its tag and writes it back; the
// mask is kept as written (its compilation and the drawing come with the painters).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_avalue.h"
#include "design/com_skins_element.h"
#include "design/com_skins_keywords.h"
#include "design/com_text_chunks.h"
#include "design/com_text_masks.h"
#include "design/dsn_object_drawing.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

struct rParseContext;

class rObject : public rObjElement {
 public:
  rObject();
  ~rObject() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry);
  // The alarm text turns while the design rings.
  bool AnimatesInAlarm() const override;
  // Drawing by the entry's role (com_obj_object_draw.cpp): HitDraw for the date, time digits, time
  // zone, AM, PM and the alarm text; DrawForRole for the hour number, the button back and icon, the
  // text and numbered boxes and the router; DrawNumber for the dial's numbers.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;
  void DrawForRole(rnd::cRendererSurface& surface, rSkinObject& design, uint8_t role) override;
  void DrawNumber(rnd::cRendererSurface& surface, rSkinObject& design, int32_t number, double x,
                  double y) override;
  void Offsets(double& ox, double& oy) const override;

  rDrawEntry* owner = nullptr;
  std::unique_ptr<rObjRefByName> transform;  // a matrix entry
  std::unique_ptr<rObjRefByName> path;       // a path entry with commands
  std::string text;                          // "mask" as written
  uint8_t style = fontIDigit;
  rAValue x, y;   // positions
  rAValue angle;  // a size: no value offset
  double scx = 1.0, scy = 1.0;
  uint8_t onpath = 0, solid = 0, noth = 0;
  std::string lang, cntr, vrnt;
  uint8_t fixed = 1, lcut = 1, xscale = 1;
  std::unique_ptr<rAValue> length, space, dx, dy;  // sizes, absent until set
  uint8_t align = 0;

  // Caches filled while drawing: the mask compiled from text (for the role it was compiled for), the
  // text box's layout and the numbering source with its x offset, the alarm text's chunks and the
  // button icon's picture entry.
  std::unique_ptr<cStrMask> mask;
  std::string mask_source;
  uint8_t mask_role = 0;
  std::unique_ptr<rTextBoxLayout> box;
  std::string numbering_source, numbered_text;
  double box_x_offset = 0;
  std::unique_ptr<cStringChunks> chunks;
  rDrawEntry* icon_entry = nullptr;
  uint8_t icon_looked_up = 0;

 private:
  // The object's way of drawing a text: along its path when asked, else at (x, y) turned and scaled.
  void DrawText(rnd::cRendererSurface& surface, const std::string& text, rnd::cHitTest* hit);
  void DrawButtonIcon(rnd::cRendererSurface& surface, rSkinClock& design);
  void DrawBox(rnd::cRendererSurface& surface, rSkinObject& design, uint8_t role);
  void DrawRouter(rnd::cRendererSurface& surface);
};

}  // namespace dsn
