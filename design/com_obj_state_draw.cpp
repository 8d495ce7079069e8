// What the drawing-state elements do to the surface when the interpreter reaches them: the pen's
// dash pattern and arrow heads, the shadow, a gradient's box, the end point's named numbers and the
// merged shape.
#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_obj_state.h"
#include "design/com_skins_model.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

void rObjPenDash::Draw(rnd::cRendererSurface& surface, rSkinObject& /*design*/) {
  surface.ResetPenDash(true);
  for (const rDash& d : dashes) surface.AddPenDash(d.dash, d.gap);
  surface.SetPenDashStart(start.Current());
}

void rObjPenArrows::Draw(rnd::cRendererSurface& surface, rSkinObject& /*design*/) {
  surface.ResetPenArrows();
  surface.SetPenArrowScale(1.0);
  // The dart: its tip at the line's end (0, 0), its back 6 units behind it, its barbs 2 units ahead
  // of the tip and 3 to each side; s scales it by the size in percent.
  const auto dart = [](double s, auto add) {
    add(rnd::cpMoveTo, -6 * s, 0.0);
    add(rnd::cpLineTo, 2 * s, -3 * s);
    add(rnd::cpLineTo, 0.0, 0.0);
    add(rnd::cpLineTo, 2 * s, 3 * s);
    add(rnd::cpClose, 0.0, 0.0);
  };
  if (use_begin != 0) {
    const double s = begin_size / 100.0;
    surface.SetPenArrowBeginSize(s);
    dart(s,
         [&](uint8_t kind, double x, double y) { surface.AddPenArrowBeginSegment(kind, x, y, 0, 0, 0, 0); });
  }
  if (use_final != 0) {
    const double s = final_size / 100.0;
    surface.SetPenArrowEndSize(s);
    dart(s, [&](uint8_t kind, double x, double y) { surface.AddPenArrowEndSegment(kind, x, y, 0, 0, 0, 0); });
  }
}

void rObjShadow::Draw(rnd::cRendererSurface& surface, rSkinObject& /*design*/) {
  if (mode == modeDrop)
    surface.SetShadowDrop(amount);
  else if (mode == modeZoom)
    surface.SetShadowZoom(amount);
  surface.SetShadowEffect(effect);
  surface.SetShadowBlur(blur);
  surface.SetShadowTrack(track);
  surface.SetShadowFromFill(from_fill);
}

// The box is set on the shared renderer gradient, so the gradient entry must stand before the shapes
// that use it.
void rObjGradient::Draw(rnd::cRendererSurface& /*surface*/, rSkinObject& /*design*/) {
  if (gbox == 0 || !definition) return;
  rnd::cGradient* g = definition->BuildRendererGradient();
  if (g == nullptr) return;
  const double bx = x.Current(), by = y.Current(), bw = dx.Current(), bh = dy.Current();
  if (bx == 0 && by == 0 && bw == 0 && bh == 0)
    g->SetBox(false, 0, 0, 0, 0);
  else
    g->SetBox(true, bx, by, bw, bh);
}

void rObjEndpoint::Update() {
  if (computed != 0 || !ex || !ey) return;
  const rDrawEntry* a = ex->entry();
  const rDrawEntry* b = ey->entry();
  if (a == nullptr || b == nullptr || a->kind != kindNamedValue || b->kind != kindNamedValue) return;
  auto* na = dynamic_cast<rObjNamedValue*>(a->element.get());
  auto* nb = dynamic_cast<rObjNamedValue*>(b->element.get());
  double unused = 0;
  if (na == nullptr || nb == nullptr || !na->NumberValue(unused) || !nb->NumberValue(unused)) return;
  double px = 0, py = 0;
  rnd::polar_to_point(px, py, x.Current(), y.Current(), angle.Current(), dist.Current());
  na->SetNumber(px);
  nb->SetNumber(py);
  computed = 1;
}

void rObjShapeMerge::HitDraw(rnd::cRendererSurface& surface, rSkinObject& /*design*/, rnd::cHitTest* hit) {
  if (!merged && recorded) merged.reset(recorded->Merge(0));
  if (merged) surface.PaintPath(merged.get(), hit);
}

}  // namespace dsn
