// How the object element paints itself by its entry's role: the date and the time through their masks,
// the time as digit glyphs, the time-zone label, AM and PM, the alarm text running around its circle,
// the hour numbers, the control buttons' backs and icons, rich-text and numbered boxes, and the router.
#include <cmath>
#include <string>

#include "design/com_digit_set.h"
#include "design/com_draw_entries.h"
#include "design/com_events.h"
#include "design/com_obj_images.h"
#include "design/com_obj_object.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_model.h"
#include "design/com_text_templates.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_path.h"

namespace dsn {

namespace {

std::string decimal(int64_t n) {
  std::string out;
  pmk::int_to_text(0, 0, out, n);
  return out;
}

// 1 for Sunday .. 7 for Saturday: the record's own weekday when it has one, else from the date
// (serial day 0, 30 December 1899, was a Saturday).
int32_t weekday_of(const pmk::rDate& d) {
  if (d.weekday >= 1 && d.weekday <= 7) return d.weekday;
  double serial = 0;
  // A date that has no serial day gives 0, which lies outside the range 1 to 7.
  if (!date_serial(d.year, d.month, d.day, serial)) return 0;
  // The remainder of a negative day is negative in C++, so 7 is added before the second remainder
  // is taken; the 6 shifts the count to the right weekday. Day 0 gives 13 % 7 = 6, then 7 for
  // Saturday; day 1 gives 14 % 7 = 0, then 1 for Sunday; day -1 gives 12 % 7 = 5, then 6 for
  // Friday.
  return int32_t((int64_t(serial) % 7 + 7 + 6) % 7) + 1;
}

// Null when there is no reference, when it leads to no entry or when the entry's element is not a
// path. DrawText then falls back to drawing at x and y.
rnd::cPath* referenced_path(const std::unique_ptr<rObjRefByName>& ref) {
  rDrawEntry* target = ref ? ref->Target() : nullptr;
  auto* path = target != nullptr ? dynamic_cast<rObjPath*>(target->element.get()) : nullptr;
  return path != nullptr ? path->Build() : nullptr;
}

// Leaves m untouched when it returns false, so the caller must look at the result before using the
// matrix.
bool referenced_matrix(const std::unique_ptr<rObjRefByName>& ref, rnd::rAffineMatrix& m) {
  rDrawEntry* target = ref ? ref->Target() : nullptr;
  auto* matrix = target != nullptr ? dynamic_cast<rObjMatrix*>(target->element.get()) : nullptr;
  if (matrix == nullptr) return false;
  matrix->Compute(m);
  return true;
}

// An absent size counts as 0 here. Where absence means something else, the caller tests the
// pointer itself, as the digit gap and the hit test along a path do.
double current(const std::unique_ptr<rAValue>& value) { return value ? value->Current() : 0.0; }

}  // namespace

void rObject::Offsets(double& ox, double& oy) const {
  // Reading a value evaluates its expression, which updates the value's own cache: not a change of
  // the element.
  ox = const_cast<rAValue&>(x).Current();
  oy = const_cast<rAValue&>(y).Current();
}

void rObject::DrawText(rnd::cRendererSurface& surface, const std::string& shown, rnd::cHitTest* hit) {
  if (shown.empty()) return;
  if (onpath != 0 && path) {
    if (rnd::cPath* p = referenced_path(path); p != nullptr) {
      // Along a path the hit test takes part only when the text's length is given.
      surface.DrawTextOnPath(p, shown, fixed != 0, current(length), lcut != 0, xscale != 0,
                             length ? hit : nullptr);
      return;
    }
  }
  // Text angle and scale are settings of the surface that outlast this call, so they are put back
  // after drawing; otherwise text painted later would be turned and scaled too.
  const double saved_angle = surface.GetTextAngle();
  const double saved_sx = surface.GetTextScaleX(), saved_sy = surface.GetTextScaleY();
  surface.SetTextAngle(angle.Current());
  surface.SetTextScale(scx, scy);
  surface.DrawText(shown, hit, x.Current(), y.Current());
  surface.SetTextAngle(saved_angle);
  surface.SetTextScale(saved_sx, saved_sy);
}

void rObject::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  const uint8_t role = owner != nullptr ? owner->role : 0;
  // The mask is compiled for the role it serves, again only when the text or the role changes.
  const auto compiled = [&]() -> const cStrMask& {
    // DrawBox keeps its numbering mask in the same member under roleNUMBBOX, so the role test also
    // stops a numbering mask from being used for a date or a time.
    if (!mask || mask_source != text || mask_role != role) {
      mask = std::make_unique<cStrMask>();
      if (role == roleDATE)
        mask->CompileDateMask(text);
      else
        mask->CompileTimeMask(text);
      mask_source = text;
      mask_role = role;
    }
    return *mask;
  };
  const pmk::rTime* time = design.TimeRecord();
  switch (role) {
    case roleDATE:
      if (const pmk::rDate* d = design.DateRecord(); d != nullptr)
        DrawText(surface, compiled().RenderDateMask(d->day, d->month, d->year, weekday_of(*d)), hit);
      break;
    case roleDIGITS: {
      if (time == nullptr) break;
      int32_t hour = time->hour;
      // In the 12-hour view 15 becomes 3, while 12 stays 12.
      if (!design.Use24View() && hour > 12) hour -= 12;
      const std::string shown =
          compiled().RenderTimeMask(hour, time->minute, time->second, true, style != fontFont);
      // Only fontFont goes through DrawText, with its path, angle and scales. The other styles
      // draw glyphs of a digit set, placed by x, y, the gap and the matrix.
      if (style == fontFont) {
        DrawText(surface, shown, hit);
        break;
      }
      const rDigitSet* set = digit_set(style);
      if (set == nullptr) break;
      rnd::rAffineMatrix m;
      const bool has_matrix = referenced_matrix(transform, m);
      // The gap goes on by address only when "space" was given, so that a given gap of 0 stays
      // distinct from no gap.
      const double gap = current(space);
      draw_digit_glyphs(surface, *set, style == fontNDigit, shown, x.Current(), y.Current(),
                        space ? &gap : nullptr, has_matrix ? &m : nullptr, hit);
      break;
    }
    case roleTZONE: {
      // The design's own label comes first, then the element's mask text, then the fixed words.
      std::string label = design.TimeZoneText();
      if (label.empty()) label = text;
      if (label.empty()) label = "Local Time";
      DrawText(surface, label, hit);
      break;
    }
    case roleAM:
    case rolePM:
      // Both sides are tested for equality so that one line serves both roles: hour 11 draws only
      // the AM element, hour 12 only the PM element.
      if (time != nullptr && (time->hour < 12) == (role == roleAM)) DrawText(surface, text, hit);
      break;
    case roleALARM: {
      const std::string shown = template_output(frame_template_input(design), chunks, text);
      // Without "space" there is no radius, hence no circle to run the text around.
      if (shown.empty() || !space) break;
      // For this role scx is a speed factor, not a text scale. With an animation angle of 30, scx
      // 2 and angle 0 the turn is 60 + 90 = 150, or -60 + 90 = 30 with "onpath".
      const double cx = x.Current(), cy = y.Current(), r = space->Current();
      // The circle turns with the virtual second hand while the design rings, backwards with "onpath".
      const double turn = (onpath != 0 ? -1.0 : 1.0) * design.animation.angle * scx + angle.Current() + 90;
      rnd::cPath circle;
      alarm_circle_path(circle, cx, cy, r, turn);
      surface.DrawTextOnPath(&circle, shown, fixed != 0, current(length), lcut != 0, xscale != 0, hit);
      break;
    }
    default:
      break;
  }
}

void rObject::DrawNumber(rnd::cRendererSurface& surface, rSkinObject& /*design*/, int32_t number, double px,
                         double py) {
  // The caller gives the position; the element's own x, y, angle and scales play no part, and no
  // hit test is made.
  surface.DrawText(decimal(number), nullptr, px, py);
}

void rObject::DrawForRole(rnd::cRendererSurface& surface, rSkinObject& design, uint8_t role) {
  // The hour number and the button roles need the clock's frame record, which holds the current
  // number, spot and button. For a design that is not a clock the cast gives null and those roles
  // draw nothing.
  auto* clock = dynamic_cast<rSkinClock*>(&design);
  switch (role) {
    case roleHOUR:
      if (clock != nullptr) DrawText(surface, decimal(clock->frame.current_number), nullptr);
      break;
    case roleBUTTON_BACK:
      if (clock != nullptr)
        surface.Circle(clock->frame.button_hit, clock->frame.spot_x, clock->frame.spot_y,
                       clock->ControlsRadius());
      break;
    case roleBUTTON_ICON:
      if (clock != nullptr) DrawButtonIcon(surface, *clock);
      break;
    case roleTEXTBOX:
    case roleNUMBBOX:
      DrawBox(surface, design, role);
      break;
    case roleROUTER:
      DrawRouter(surface);
      break;
    default:
      break;
  }
}

void rObject::DrawButtonIcon(rnd::cRendererSurface& surface, rSkinClock& design) {
  rDrawEntry* button = design.frame.button_entry;
  if (button == nullptr) return;
  const double cx = design.frame.spot_x, cy = design.frame.spot_y;
  const double r = design.DesignControlsRadius(), now = design.ControlsRadius();
  // The test for r > 0 also guards the division below. Everything after it is laid out for the
  // design radius r and scaled about the spot: with r = 20 and a current radius of 30 the factor
  // is 1.5.
  const bool scaled = r > 0 && now != r;
  if (scaled) design.TransformRotateScale(0, cx, cy, now / r, now / r);
  rnd::cHitTest* hit = design.frame.button_hit;
  // The settings of the picture come from the button's own element, not from this one, which only
  // does the painting.
  auto* source = dynamic_cast<rObject*>(button->element.get());
  bool drawn = false;
  // With "onpath" the button shows a picture of the resources (by "lang") unless Ctrl is held.
  if (source != nullptr && source->onpath != 0 && !design.StateQuery(12)) {
    // The lookup is made once, and a failed one is remembered too, so that a missing picture does
    // not cost a search at each painting.
    if (source->icon_looked_up == 0) {
      source->icon_entry = design.FindResource(source->lang);
      source->icon_looked_up = 1;
    }
    rDrawEntry* icon = source->icon_entry;
    auto* image = icon != nullptr ? dynamic_cast<rObjImage*>(icon->element.get()) : nullptr;
    if (img::cBitmap* bitmap = image != nullptr ? image->Image(0) : nullptr; bitmap != nullptr) {
      // Here scx is a margin added on each side of the circle's box: with r = 20 and scx 1 the
      // picture spans 42 units.
      const double m = source->scx;
      surface.DrawBitmap(bitmap, image->premultiplied != 0, cx - r - m, cy - r - m, cx + r + m, cy + r + m,
                         hit);
      drawn = true;
    }
  }
  // Reached without "onpath", with Ctrl held, or when the named entry yields no bitmap, so the
  // button still gets its glyph.
  if (!drawn) draw_button_glyph(surface, button->role, cx, cy, r, hit);
  if (scaled) design.TransformRestore();
}

void rObject::DrawBox(rnd::cRendererSurface& surface, rSkinObject& design, uint8_t role) {
  std::string shown = text;
  double x_offset = 0;
  if (role == roleNUMBBOX) {
    // The rendered text and its x offset are kept with the mask, so an unchanged source is not
    // compiled and rendered again. The role is tested as well, because HitDraw may have put a date
    // or time mask in the same member.
    if (!mask || mask_role != roleNUMBBOX || numbering_source != text) {
      mask = std::make_unique<cStrMask>();
      mask->CompileNumbering(text);
      mask_role = roleNUMBBOX;
      mask_source = numbering_source = text;
      numbered_text = mask->RenderNumbering(-1, box_x_offset);
    }
    shown = numbered_text;
    x_offset = box_x_offset;
  }
  if (!box) box = std::make_unique<rTextBoxLayout>();
  box->Prepare(surface, shown, align);
  // This return has to stay ahead of the transform below, or TransformRotateScale would be left
  // without its TransformRestore.
  if (box->Layout() == nullptr) return;
  const double bx = x.Current(), by = y.Current(), w = current(dx), h = current(dy);
  const double turn = angle.Current();
  const bool transformed = turn != 0 || scx != 1 || scy != 1;
  // Turning and scaling are done about the middle of the box: one at (10, 20) sized 100 by 40
  // turns about (60, 40).
  if (transformed) design.TransformRotateScale(turn, bx + w / 2, by + h / 2, scx, scy);
  box->Draw(surface, bx, by, w, h, x_offset, nullptr);
  if (transformed) design.TransformRestore();
}

void rObject::DrawRouter(rnd::cRendererSurface& surface) {
  rnd::cPath wedge;
  if (router_path(wedge, x.Current(), y.Current(), current(dx), current(dy), current(length), current(space),
                  angle.Current(), scx))
    surface.PaintPath(&wedge, nullptr);
}

}  // namespace dsn
