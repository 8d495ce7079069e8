// The four layer painters of a clock design (back, time, glass, controls), the button zones and looks
// of the controls layer and the hover flags they read.
#include <initializer_list>

#include "design/com_skins_model.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"

namespace dsn {

namespace {

rRoleSet role_set(std::initializer_list<uint8_t> roles) {
  rRoleSet set;
  for (uint8_t r : roles) set.Add(r);
  return set;
}

// What each painter draws of its layer's top level.
const rRoleSet kBackRoles =
    role_set({roleNone, roleBIMG, roleH360, roleN360, roleM360, roleDATE, roleTZONE, roleCONTENT});
const rRoleSet kTimeRoles = role_set({roleNone, roleDIGITS, roleAMPM, roleHHR, roleHMN, roleHSC, roleSPOT,
                                      roleALARM, roleCOUNTDOWN, roleCONTENT});
const rRoleSet kGlassRoles = role_set({roleNone});
const rRoleSet kButtonRoles = role_set({roleNone, roleBUTTON_BACK, roleBUTTON_ICON});

// The kinds whose element can stand for the clock area.
bool is_area_kind(uint8_t kind) {
  return kind == kindCircle || kind == kindRectangle || kind == kindPath || kind == kindString ||
         kind == kindImage || kind == kindSvg;
}

// The common frame of the painters: nothing without the layer (or with it hidden), the lock when asked,
// every failure swallowed and the lock always given back.
template <typename Body>
void paint_layer(rSkinClock& d, cDrawEntries* layer, bool lock, bool include_hidden, Body&& body) {
  if (layer == nullptr || d.frame.surface == nullptr) return;
  if (!include_hidden && layer->write_flag == 0) return;
  struct rHold {
    rSkinClock& design;
    bool held;
    ~rHold() {
      if (held) design.Unlock();
    }
  } hold{d, lock};
  if (lock) d.Lock();
  pmk::guarded_dropped(&d, body);
}

void start_styles(rSkinClock& d) {
  rnd::cRendererSurface& s = *d.frame.surface;
  s.ResetStyles();
  s.SetImageDownscaling(1);
  s.SetFont(d.frame.font_engine);
}

}  // namespace

rnd::cHitTest* rSkinClock::HitTest(uint8_t index) {
  if (index >= cnHitTestCount) return nullptr;
  if (!hit_tests[index]) hit_tests[index] = std::make_unique<rnd::cHitTest>();
  return hit_tests[index].get();
}

void rSkinClock::DrawBack(bool lock, bool include_hidden) {
  paint_layer(*this, layers[1].get(), lock, include_hidden, [&] {
    rnd::cRendererSurface& s = *frame.surface;
    TransformToScene();
    rnd::cHitTest* area = HitTest(hitMHIT);
    area->Reset();
    if (mhit_entry != nullptr && is_area_kind(mhit_entry->kind) && mhit_entry->element) {
      // The clock area is painted all but invisibly (alpha 1 of 255) so that its outline reaches the
      // hit test the clock control asks where the pointer is.
      s.ShadowOff();
      s.PenOff();
      s.SetFillColorARGB(0x01FFFFFF);
      mhit_entry->element->HitDraw(s, *this, area);
    }
    start_styles(*this);
    DrawEntries(layers[1].get(), kBackRoles, nullptr, include_hidden);
  });
}

// The time and glass layers do not start in face coordinates: until a group or an origin entry places
// them, their elements draw in the surface's own units.
void rSkinClock::DrawTime(bool lock, bool include_hidden) {
  paint_layer(*this, layers[2].get(), lock, include_hidden, [&] {
    start_styles(*this);
    DrawEntries(layers[2].get(), kTimeRoles, nullptr, include_hidden);
  });
}

void rSkinClock::DrawGlass(bool lock, bool include_hidden) {
  paint_layer(*this, layers[3].get(), lock, include_hidden, [&] {
    start_styles(*this);
    DrawEntries(layers[3].get(), kGlassRoles, nullptr, include_hidden);
  });
}

void rSkinClock::DrawControls(bool lock, bool include_hidden) {
  paint_layer(*this, layers[4].get(), lock, include_hidden, [&] {
    rnd::cRendererSurface& s = *frame.surface;
    for (uint8_t i = 0; i < cnButtonCount; ++i) {
      ButtonLook(i)->Reset();
      ButtonZone(i)->Reset();
    }
    start_styles(*this);
    TransformToScene();
    s.PenOff();
    s.SetFillColorARGB(0x01FFFFFF);
    const bool info_offered =
        ringing == 0 && (has_alarm_group != 0 || has_countdown_group != 0) && settings.use_info_button != 0;
    // Which buttons exist now, in the order of the flags: close, rotate, resize, perspective, stop, info.
    const bool offered[cnButtonCount] = {true,         ringing == 0, ringing == 0,
                                         ringing == 0, ringing != 0, info_offered};
    const double z = zone_length;
    for (uint8_t i = 0; i < cnButtonCount; ++i) {
      rDrawEntry* b = button_objects[i];
      if (b == nullptr || !offered[i]) continue;
      double cx = 0, cy = 0, ox = 0, oy = 0;
      ControlCentre(uint8_t(roleBUTTON_CLOSE + i), cx, cy);
      if (b->element) b->element->Offsets(ox, oy);
      s.RectangleXYWH(ButtonZone(i), cx + ox - z / 2, cy + oy - z / 2, z, z);
    }
    s.ResetPen();
    s.ResetFill();
    static constexpr uint8_t kLookOrder[cnButtonCount] = {btnRotate, btnClose, btnPersp,
                                                          btnResize, btnStop,  btnInfo};
    for (uint8_t i : kLookOrder) {
      rDrawEntry* b = button_objects[i];
      if (b == nullptr || !offered[i]) continue;
      const bool hovered = button_hovered[i] != 0;
      if (!hovered && !(face_hovered != 0 && settings.use_bt_view != 0)) continue;
      double cx = 0, cy = 0, ox = 0, oy = 0;
      ControlCentre(uint8_t(roleBUTTON_CLOSE + i), cx, cy);
      if (b->element) b->element->Offsets(ox, oy);
      frame.button_hit = ButtonLook(i);
      frame.button_entry = b;
      frame.spot_x = cx + ox;
      frame.spot_y = cy + oy;
      rDrawEntry* look = !hovered ? isshow_group : button_pushed[i] != 0 ? ispush_group : isover_group;
      if (look != nullptr && look->list) DrawEntries(look->list.get(), kButtonRoles, nullptr, include_hidden);
    }
    frame.button_hit = nullptr;
    frame.button_entry = nullptr;
  });
}

void rSkinClock::ResetHover() {
  object_hovered = 0;
  hovered_group = nullptr;
  face_hovered = 0;
  for (uint8_t& h : button_hovered) h = 0;
}

void rSkinClock::ResetPushed() {
  for (uint8_t& p : button_pushed) p = 0;
}

}  // namespace dsn
