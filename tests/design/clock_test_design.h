// A small clock design written for the frame tests and the frame benchmark: a dial with minute and
// hour marks, four dots for the numbers 3, 6, 9 and 12, hour, minute and second hands, a centre spot,
// a glass highlight and the six control buttons. The button objects and their looks are built in code
// (their element kind reads no document yet); everything else is read from the document text.
// Also: a target bitmap with a surface whose base matrix maps the design's scene onto it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_surface.h"

namespace design_test {

// Face units: F = 380 / sqrt 2 = 268.70 scene units. The back and time layers place themselves at the
// dial centre with an origin entry; angles of the hands come from the frame's time.
inline constexpr const char* kClockDocument =
    "~\\dialora@clock\\\r\n"
    "~<minver = 1 >\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n"
    "~{spot <x=0.5;y=0.5>}\r\n"
    "~{initialize}\r\n"
    "~<UseSecond=yes>\r\n"
    "~[resources <group>]\r\n"
    "~]\r\n"
    "~[back <group>]\r\n"
    "  ~{draw_circle <name=area;type=MHIT;x=0.5;y=0.5;r=0.5>}\r\n"
    "  ~<pencolor=[40,50,70,255]>\r\n"
    "  ~<penwidth=4>\r\n"
    "  ~<fillcolor=[230,236,245,255]>\r\n"
    "  ~{draw_circle <name=dial;x=0.5;y=0.5;r=0.48>}\r\n"
    "  ~{origin <kind=SPOT>}\r\n"
    "  ~<penoff>\r\n"
    "  ~<fillcolor=[90,100,120,255]>\r\n"
    "  ~[foreach <group;type=M360;name=minutes>]\r\n"
    "    ~{draw_rectangle <x=-0.004;y=-0.47;dx=0.008;dy=0.03>}\r\n"
    "  ~]\r\n"
    "  ~<fillcolor=[40,50,70,255]>\r\n"
    "  ~[foreach <group;type=H360;name=hours>]\r\n"
    "    ~{draw_rectangle <x=-0.012;y=-0.47;dx=0.024;dy=0.08>}\r\n"
    "  ~]\r\n"
    "  ~<fillcolor=[200,60,40,255]>\r\n"
    "  ~[foreach <group;type=H360;name=numbers;include=[3,6,9,12]>]\r\n"
    "    ~{draw_circle <x=0;y=-0.33;r=0.03>}\r\n"
    "  ~]\r\n"
    "~]\r\n"
    "~[time <group>]\r\n"
    "  ~{origin <kind=SPOT>}\r\n"
    "  ~<penoff>\r\n"
    "  ~<fillcolor=[30,36,52,255]>\r\n"
    "  ~[foreach <group;type=HHR;name=hour>]\r\n"
    "    ~{draw_rectangle <x=-0.02;y=-0.25;dx=0.04;dy=0.3>}\r\n"
    "  ~]\r\n"
    "  ~[foreach <group;type=HMN;name=minute>]\r\n"
    "    ~{draw_rectangle <x=-0.012;y=-0.4;dx=0.024;dy=0.45>}\r\n"
    "  ~]\r\n"
    "  ~<fillcolor=[210,30,30,255]>\r\n"
    "  ~[foreach <group;type=HSC;name=second>]\r\n"
    "    ~{draw_rectangle <x=-0.004;y=-0.44;dx=0.008;dy=0.54>}\r\n"
    "  ~]\r\n"
    "  ~[foreach <group;type=SPOT;name=cap>]\r\n"
    "    ~{draw_circle <r=0.025>}\r\n"
    "  ~]\r\n"
    "~]\r\n"
    "~[glass <group>]\r\n"
    "  ~{origin <kind=DEFAULT>}\r\n"
    "  ~<penoff>\r\n"
    "  ~<fillcolor=[255,255,255,90]>\r\n"
    "  ~[draw_path <name=highlight>]\r\n"
    "    ~{moveto <x=0.1;y=0.4>}\r\n"
    "    ~{arcto <rx=0.4;ry=0.4;large=no;sweep=yes;x=0.9;y=0.4>}\r\n"
    "    ~{arcto <rx=0.5;ry=0.3;large=no;sweep=no;x=0.1;y=0.4>}\r\n"
    "    ~{close}\r\n"
    "  ~]\r\n"
    "~]\r\n"
    "~[controls <group>]\r\n"
    "~]\r\n"
    "~\\\\";

// A stand-in object element for the buttons: the back a disc of the controls radius at the current
// spot, recorded in the button's look hit test; the icon a small square on it.
class ButtonObject : public dsn::rObjElement {
 public:
  void DrawForRole(rnd::cRendererSurface& surface, dsn::rSkinObject& design, uint8_t role) override {
    auto& d = static_cast<dsn::rSkinClock&>(design);
    const double r = d.ControlsRadius();
    if (role == dsn::roleBUTTON_BACK) {
      surface.Circle(d.frame.button_hit, d.frame.spot_x, d.frame.spot_y, r);
    } else if (role == dsn::roleBUTTON_ICON) {
      surface.RectangleXYWH(nullptr, d.frame.spot_x - r / 3, d.frame.spot_y - r / 3, 2 * r / 3, 2 * r / 3);
    }
  }
  void Offsets(double& x, double& y) const override {
    x = offset_x;
    y = offset_y;
  }
  double offset_x = 0, offset_y = 0;
};

inline dsn::rDrawEntry* add_object(dsn::cDrawEntries& list, uint8_t role) {
  dsn::rDrawEntry* e = list.AppendEntry();
  e->kind = dsn::kindObject;
  e->role = role;
  e->element = std::make_unique<ButtonObject>();
  e->element_flag = 1;
  return e;
}

// One look group: a fill colour, the back and the icon in a second colour.
inline void add_look(dsn::cDrawEntries& layer, uint8_t role, uint32_t back, uint32_t icon) {
  dsn::rDrawEntry* g = layer.AppendEntry();
  g->kind = dsn::kindGroup;
  g->role = role;
  g->list = std::make_unique<dsn::cDrawEntries>(&layer, role, ')');
  dsn::rDrawEntry* fill = g->list->AppendEntry();
  fill->kind = dsn::kindFillColor;
  fill->color = back;
  add_object(*g->list, dsn::roleBUTTON_BACK);
  dsn::rDrawEntry* fill2 = g->list->AppendEntry();
  fill2->kind = dsn::kindFillColor;
  fill2->color = icon;
  add_object(*g->list, dsn::roleBUTTON_ICON);
}

// The document read, the six buttons and three looks added to the controls layer; nil when the
// document does not read.
inline std::unique_ptr<dsn::rSkinClock> clock_test_design(const std::string& text = kClockDocument) {
  auto d = std::make_unique<dsn::rSkinClock>();
  pmk::cWriteFlow flow;
  if (!flow.CreateNew() || !flow.Write(text.data(), int32_t(text.size())) || !flow.Seek(0)) return nullptr;
  if (!d->ReadFromFlow(&flow) || !d->layers[4]) return nullptr;
  dsn::cDrawEntries& controls = *d->layers[4];
  for (uint8_t role = dsn::roleBUTTON_CLOSE; role <= dsn::roleBUTTON_INFO; ++role) add_object(controls, role);
  add_look(controls, dsn::roleISSHOW, 0xC0FFFFFF, 0xFF404860);
  add_look(controls, dsn::roleISOVER, 0xFFFFD040, 0xFF404860);
  add_look(controls, dsn::roleISPUSH, 0xFFE07020, 0xFFFFFFFF);
  d->ResolveSpecialEntries();
  d->AfterLoad();
  return d;
}

// A design of the header and the given layers' contents (resources, back, time), read, its special
// entries resolved; nil when it does not read.
inline std::unique_ptr<dsn::rSkinClock> design_of(const std::string& resources, const std::string& back,
                                                  const std::string& time = "") {
  const std::string text = std::string("~\\dialora@clock\\~<minver = 1 >~<scdx = 380 >~<cofs = 0.12 >") +
                           "~<crad = 0.075 >~<zlen = 0.24 >~{spot <x=0.5;y=0.5>}~{initialize}" +
                           "~[resources <group>]" + resources + "~]~[back <group>]" + back +
                           "~]~[time <group>]" + time + "~]~\\\\";
  auto d = std::make_unique<dsn::rSkinClock>();
  pmk::cWriteFlow flow;
  if (!flow.CreateNew() || !flow.Write(text.data(), int32_t(text.size())) || !flow.Seek(0)) return nullptr;
  if (!d->ReadFromFlow(&flow)) return nullptr;
  d->ResolveSpecialEntries();
  d->AfterLoad();
  return d;
}

// A transparent RGBA bitmap of side pixels with a surface whose base matrix maps the scene onto it.
struct FrameTarget {
  explicit FrameTarget(int32_t side, double scene_size = 380.0)
      : bitmap(side, side, img::kind32RGBA), scene(scene_size) {
    bitmap.Create(side, side);
    Clear();
    target.Attach(&bitmap);
    Restart();
  }
  // As a layer scene does at each paint: the surface attached afresh (its whole state reset) and the
  // scene mapped onto the target.
  void Restart() {
    surface.Attach(&target);
    const double k = bitmap.Width() / scene;
    surface.SetMatrix(rnd::rAffineMatrix{k, 0, 0, k, 0, 0}, true);
  }
  void Clear() {
    for (int32_t y = 0; y < bitmap.Height(); ++y) std::memset(bitmap.Row(y), 0, size_t(bitmap.RowBytes()));
  }
  // R, G, B, A of the pixel.
  const uint8_t* Pixel(int32_t x, int32_t y) { return bitmap.Row(y) + 4 * x; }

  img::cBitmap bitmap;
  double scene;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  rnd::cFontWinTT font;
};

}  // namespace design_test
