// How "draw_string" paints itself: its text expanded as a template (compiled again only when the text
// changes), then drawn along its path, between its two paths, or at its point turned and scaled with
// the values its animations drive while the design rings.
#include "design/com_draw_entries.h"
#include "design/com_obj_shapes.h"
#include "design/com_obj_text.h"
#include "design/com_skins_model.h"
#include "design/com_text_templates.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

// The outline of the path entry a reference names; nil when it names none.
rnd::cPath* referenced_path(const std::unique_ptr<rObjRefByName>& ref) {
  rDrawEntry* target = ref ? ref->Target() : nullptr;
  auto* path = target != nullptr ? dynamic_cast<rObjPath*>(target->element.get()) : nullptr;
  return path != nullptr ? path->Build() : nullptr;
}

// A scale driven by its animation while the design rings, from the static scale at the ringing's
// first frame; the static scale otherwise.
double animated_scale(cAnimation* animation, double scale, rSkinObject& design) {
  if (animation == nullptr || animation->used == 0 || !design.StateQuery(3)) return scale;
  animation->Step(&design, design.animation.elapsed == 0, scale);
  return animation->Override(scale, &design);
}

}  // namespace

void rObjString::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  const std::string output = template_output(frame_template_input(design), chunks, text);
  if (output.empty()) return;
  if (on_path != 0 && path1) {
    rnd::cPath* first = referenced_path(path1);
    if (first == nullptr) return;
    const double base = length ? length->Current() : 0.0;
    if (rnd::cPath* second = referenced_path(path2); second != nullptr)
      surface.DrawTextBetweenPaths(first, second, output, fixed != 0, base, lcut != 0, xscale != 0, hit);
    else
      surface.DrawTextOnPath(first, output, fixed != 0, base, lcut != 0, xscale != 0, hit);
    return;
  }
  const double saved_angle = surface.GetTextAngle();
  const double saved_sx = surface.GetTextScaleX(), saved_sy = surface.GetTextScaleY();
  x.Animate(animations[anX].get(), &design);
  y.Animate(animations[anY].get(), &design);
  angle.Animate(animations[anAngle].get(), &design);
  const double sx = animated_scale(animations[anScaleX].get(), scx, design);
  const double sy = animated_scale(animations[anScaleY].get(), scy, design);
  surface.SetTextAngle(angle.Current());
  surface.SetTextScale(sx, sy);
  surface.DrawText(output, hit, x.Current(), y.Current());
  surface.SetTextAngle(saved_angle);
  surface.SetTextScale(saved_sx, saved_sy);
}

}  // namespace dsn
