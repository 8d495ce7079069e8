// The draw-list interpreter: walks a list in order, paints its elements, hands the state entries to
// the surface and draws each group once or many times by its role (hour and minute marks, numbers,
// hands, date, alarm and countdown parts, clickable content).
#include <cmath>
#include <initializer_list>

#include "design/com_avalue.h"
#include "design/com_obj_shapes.h"
#include "design/com_obj_state.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"

namespace dsn {

namespace {

// DrawEntries skips an entry whose role is not in the set it is given, so these sets decide what
// part of a list one walk can reach.
rRoleSet role_set(std::initializer_list<uint8_t> roles) {
  rRoleSet set;
  for (uint8_t r : roles) set.Add(r);
  return set;
}

// Built on the first call and kept for the whole run, so callers may hold the reference.
const rRoleSet& none_set() {
  static const rRoleSet set = role_set({roleNone});
  return set;
}

// What a group hands its own list, by the group's role.
rRoleSet inner_set(uint8_t role) {
  // roleNone is in each of these sets: without it the group's own pen, fill and font entries and
  // its plain shapes would be filtered out along with the foreign roles. A nested group passes the
  // same filter, so a hand group inside a DATE group is not drawn.
  switch (role) {
    case roleH360:
      return role_set({roleNone, roleHOUR});
    case roleDATE:
    case roleTZONE:
    case roleDIGITS:
      return role_set({roleNone, role});
    // Both halves of the day pass; this filter does not choose between them.
    case roleAMPM:
      return role_set({roleNone, roleAM, rolePM});
    case roleALARM:
      return role_set({roleNone, roleALARM});
    case roleTEXTSHAPE:
      return role_set({roleNone, roleSHAPE, roleSHAPEBOX, roleTEXTBOX});
    default:
      return none_set();
  }
}

// Compares trimmed copies byte by byte without regard to case, so " Lunch" equals "LUNCH" and two
// blank texts are equal. The length test comes first because the loop indexes both copies by the
// size of one.
bool trimmed_upper_equal(std::string_view a, std::string_view b) {
  std::string ta, tb;
  pmk::string_trim(std::string(a), ta);
  pmk::string_trim(std::string(b), tb);
  if (ta.size() != tb.size()) return false;
  for (size_t i = 0; i < ta.size(); ++i)
    if (pmk::char_upper(uint8_t(ta[i])) != pmk::char_upper(uint8_t(tb[i]))) return false;
  return true;
}

}  // namespace

// Tells whether a group's condition lets it draw. The condition is a numeric named value whose
// name is the entry's own name up to the last underscore: "night_2" asks "night". An entry without
// a condition holds, and so does one whose value cannot be found, so an unresolved name shows the
// group rather than hiding it.
bool rSkinClock::IfTrueHolds(rDrawEntry& entry) {
  if (entry.condition_flag == 0) return true;
  // The lookup runs again on each call until it succeeds; then the pointer is kept in the entry
  // and used without another check, so the named value must live as long as the entry is drawn. A
  // named text is not kept, since NumberValue must answer true.
  if (entry.condition_value == nullptr) {
    const size_t last = entry.name.rfind('_');
    const std::string_view lookup =
        std::string_view(entry.name).substr(0, last == std::string::npos ? 0 : last);
    const rDrawEntry* found = FindResource(lookup);
    double v = 0;
    if (found != nullptr && found->kind == kindNamedValue && found->element && found->element->NumberValue(v))
      entry.condition_value = found;
  }
  if (entry.condition_value == nullptr) return true;
  double v = 0;
  entry.condition_value->element->NumberValue(v);
  // Negative numbers count as true: -1 holds, while 0 and a rounding remainder such as 1e-15 do
  // not.
  return std::fabs(v) >= 1e-14;
}

// Searches depth first in list order and tests a group itself before its contents, so the first
// match in reading order wins. Show flags, hidden flags and conditions are ignored: an entry that
// is not being painted is found too.
rDrawEntry* rSkinClock::FindEntryDeep(const cDrawEntries* list, uint8_t kind, uint8_t role) {
  if (list == nullptr) return nullptr;
  for (rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    if (e->kind == kind && e->role == role) return e;
    if (e->kind == kindGroup) {
      if (rDrawEntry* inner = FindEntryDeep(e->list.get(), kind, role)) return inner;
    }
  }
  return nullptr;
}

// NextLayer takes no argument, so the walk's position is kept outside this method; a caller that
// is itself between FirstLayer and NextLayer would lose its place.
rDrawEntry* rSkinClock::FindEntryByKind(uint8_t kind, uint8_t role) {
  for (cDrawEntries* layer = FirstLayer(); layer != nullptr; layer = NextLayer()) {
    if (rDrawEntry* e = FindEntryDeep(layer, kind, role)) return e;
  }
  return nullptr;
}

namespace {

// The marks of an H360 or M360 group: the list drawn once per position whose bit is in the set, turned
// to it about the current translation.
void draw_marks(rSkinClock& d, rDrawEntry& group, bool hours) {
  rnd::cRendererSurface& s = *d.frame.surface;
  cDrawEntries& list = *group.list;
  d.frame.group_rotation = 0;
  // With the setting on, the second half of the day starts at 12:00 and adds 12 to each number: at
  // 15:20 position 3 reads 15 and position 12 reads 24, at 9:00 they stay 3 and 12.
  const bool hour_flag = d.settings.use_1324_view != 0 && d.time_record.hour >= 12;
  const int32_t count = hours ? 12 : 60;
  const double step = hours ? 30.0 : 6.0;
  const rRoleSet roles = hours ? inner_set(roleH360) : none_set();
  for (int32_t k = count; k >= 1; --k) {
    // Bit k stands for position k, so bit 0 is unused and the minute set needs bits up to 60.
    const bool in_set = hours ? (list.hour_set >> k & 1) != 0 : (list.minute_set >> k & 1) != 0;
    if (!in_set) continue;
    d.frame.hour_counter = k;
    s.ResetTransformations(true);
    // Position 12 (or minute 60) is unturned. Position 3 gives -30 * (12 - 3) = -270 degrees, the
    // same as 90 clockwise. The turn must come before the translation, or the mark would swing
    // about the surface's origin instead of its own centre.
    s.Rotate(-step * (count - k));
    s.Translate(d.frame.tx, d.frame.ty);
    if (d.frame.use_3d != 0)
      s.AddPerspective(d.frame.quad, d.inset_left, d.inset_top, d.inset_right, d.inset_bottom);
    // The surface was placed here directly, not through a transform operation; the flag makes the
    // next operation reset the stack instead of adding to this mark's turn.
    d.transform_flags = cnTransformMoved;
    if (hours) d.frame.current_number = hour_flag ? k + 12 : k;
    d.DrawEntries(&list, roles, nullptr, true);
  }
  // With the rotation at zero, TransformRestore puts back the translation alone, so entries after
  // the group do not inherit the last mark's turn.
  d.frame.group_rotation = 0;
  d.TransformRestore();
}

// The hour numbers of an N360 group through the design's HOUR object, on the circle of the group's
// radius about the current translation.
void draw_numbers(rSkinClock& d, rDrawEntry& group) {
  cDrawEntries& list = *group.list;
  // draw_numbers needs the HOUR object to draw with and a radius to place by; without either the
  // group paints nothing.
  if (d.hour_object == nullptr || !d.hour_object->element || !list.radius) return;
  // Saved before TransformToScene, which overwrites both with the face's corner. The last line of
  // the function hands them back to the entries after the group.
  const double tx = d.frame.tx, ty = d.frame.ty;
  d.TransformToScene();
  const double r = list.radius->Current();
  const bool hour_flag = d.settings.use_1324_view != 0 && d.time_record.hour >= 12;
  static constexpr double kPi = 3.14159265358979323846;
  for (int32_t i = 0; i < 12; ++i) {
    // i = 0 gives 3, i = 9 gives 12 at 270 degrees, which is the top because y grows downwards,
    // and i = 10 gives 1.
    const int32_t number = (i + 2) % 12 + 1;  // 3 at 0 degrees, then clockwise on the screen
    if ((list.hour_set >> number & 1) == 0) continue;
    const double a = i * 30.0 * kPi / 180.0;
    // The surface now stands at the face's corner, so that corner is taken off again: with tx =
    // face_left + 100 and a radius of 80, the 3 lands at x = 180.
    d.hour_object->element->DrawNumber(*d.frame.surface, d, hour_flag ? number + 12 : number,
                                       std::cos(a) * r + tx - d.face_left, std::sin(a) * r + ty - d.face_top);
  }
  d.TransformTranslate(tx, ty);
}

// A hand: the list turned by the hand's angle about the current translation.
void draw_hand(rSkinClock& d, rDrawEntry& group, double angle) {
  rnd::cRendererSurface& s = *d.frame.surface;
  // The hand angles count counter-clockwise and the surface turns the other way, hence the sign.
  // The rotation stays in the frame while the list is drawn, so TransformRotateScale and
  // TransformRestore called by an element still follow the hand.
  d.frame.group_rotation = -angle;
  s.ResetTransformations(true);
  s.Rotate(d.frame.group_rotation);
  s.Translate(d.frame.tx, d.frame.ty);
  if (d.frame.use_3d != 0)
    s.AddPerspective(d.frame.quad, d.inset_left, d.inset_top, d.inset_right, d.inset_bottom);
  d.transform_flags = cnTransformMoved;
  d.DrawEntries(group.list.get(), none_set(), nullptr, true);
  // Also sets the group rotation back to zero. An origin entry in the hand's list has changed tx
  // and ty by now, and that newer translation is the one kept.
  d.TransformTranslate(d.frame.tx, d.frame.ty);
}

// An alarm group shows only while the design rings. Without a phase it shows for any ringing,
// otherwise only when its phase equals the state BeginFrame recorded for this frame.
bool alarm_group_draws(const rSkinClock& d, const cDrawEntries& list) {
  if (d.ringing == 0) return false;
  switch (list.event_phase) {
    case phaseNone:
      return true;
    case phaseAlarm:
    case phaseEvent:
      return list.event_phase == d.state_code;
    default:
      return false;
  }
}

bool countdown_group_draws(const rSkinClock& d, const cDrawEntries& list) {
  // Outside the countdown window the phase and event name are not looked at; only groups flagged
  // for all times or for the rest of the time show.
  if (d.countdown_window == 0) return list.all_flag != 0 || list.rest_flag != 0;
  if (list.rest_flag != 0) return false;
  switch (list.event_phase) {
    case phaseNone:
      return true;
    case phaseBefore:
    case phaseHoursBefore:
    case phaseHoursAfter:
    case phaseAfter:
      if (list.event_phase != d.state_code) return false;
      // A group that names no event serves whichever one is current.
      return list.event_name.empty() || trimmed_upper_equal(list.event_name, d.InfoText(9));
    default:
      return false;
  }
}

void draw_content(rSkinClock& d, rDrawEntry& group) {
  cDrawEntries& list = *group.list;
  if (list.link_flag == 0) {
    d.DrawEntries(&list, none_set(), nullptr, true);
    return;
  }
  // The hit test is kept between paints and emptied before each, so zones of the previous paint do
  // not linger. The group joins hit_list only when its hit test is first made, which keeps it
  // there once; the list holds a bare pointer to the entry.
  if (group.hit_test) {
    group.hit_test->Reset();
  } else {
    group.hit_test = std::make_unique<rnd::cHitTest>();
    group.hit_test->SetTolerance(6.0, 6.0);
    d.frame.hit_list.push_back(&group);
  }
  // Only the elements directly in this list record into the hit test; draw_group does not receive
  // it, so nested groups do not.
  d.DrawEntries(&list, none_set(), group.hit_test.get(), true);
}

// The drawing functions below dereference the group's list without a test of their own and rely on
// the check made here.
void draw_group(rSkinClock& d, rDrawEntry& group) {
  if (!group.list) return;
  cDrawEntries& list = *group.list;
  switch (group.role) {
    case roleH360:
      draw_marks(d, group, true);
      break;
    case roleM360:
      draw_marks(d, group, false);
      break;
    case roleN360:
      draw_numbers(d, group);
      break;
    case roleHHR:
      draw_hand(d, group, d.frame.hour_angle);
      break;
    case roleHMN:
      draw_hand(d, group, d.frame.minute_angle);
      break;
    case roleHSC:
      if (d.UseSecond()) draw_hand(d, group, d.frame.second_angle);
      break;
    case roleDATE:
    case roleTZONE:
    case roleDIGITS:
    case roleAMPM: {
      const int32_t query = group.role == roleDATE     ? 5
                            : group.role == roleTZONE  ? 6
                            : group.role == roleDIGITS ? 7
                                                       : 8;
      // The role picks the state query that switches the group: 5 to 8 for DATE, TZONE, DIGITS and
      // AMPM.
      if (d.StateQuery(query)) d.DrawEntries(&list, inner_set(group.role), nullptr, true);
      break;
    }
    case roleALARM:
      if (alarm_group_draws(d, list)) d.DrawEntries(&list, inner_set(roleALARM), nullptr, true);
      break;
    case roleCOUNTDOWN:
      if (countdown_group_draws(d, list)) d.DrawEntries(&list, none_set(), nullptr, true);
      break;
    case roleCONTENT:
      draw_content(d, group);
      break;
    case roleSPOT:
    case roleSAMPLER:
    case roleDISPLAY:
    case roleSKIPSECTION:
      d.DrawEntries(&list, none_set(), nullptr, true);
      break;
    case roleTEXTSHAPE:
      d.DrawEntries(&list, inner_set(roleTEXTSHAPE), nullptr, true);
      break;
    default:
      // ROUTER and NUMBERING groups wait for switches nobody defines yet (their state queries answer
      // false), so they draw nothing, like any other role.
      break;
  }
}

// Each kind of origin handled here also ends a group rotation, because the transform operations it
// calls set it to zero. The default origin moves the surface but leaves the current spot as it
// was.
void draw_origin(rSkinClock& d, rObjOrigin& o) {
  switch (o.kind) {
    case originDefault:
      d.TransformToScene();
      break;
    case originSpot:
      d.frame.spot_x = d.base_spot_x;
      d.frame.spot_y = d.base_spot_y;
      d.TransformTranslate(d.frame.spot_x, d.frame.spot_y);
      break;
    case originCustom: {
      // Custom coordinates count from the face's corner, so 100 with face_left at 50 becomes 150.
      // A missing coordinate falls back to the base spot, which is used without that shift.
      const double x = o.sx ? o.sx->Current() + d.face_left : d.base_spot_x;
      const double y = o.sy ? o.sy->Current() + d.face_top : d.base_spot_y;
      d.frame.spot_x = x;
      d.frame.spot_y = y;
      d.TransformTranslate(x, y);
      break;
    }
    default:
      break;
  }
}

void draw_element(rDrawEntry& e, rSkinClock& d, rnd::cHitTest* group_hit) {
  if (!e.element) return;
  if (group_hit != nullptr)
    e.element->HitDraw(*d.frame.surface, d, group_hit);
  else
    e.element->Draw(*d.frame.surface, d);
}

// Objects with content of their own are drawn like shapes and can be clickable; the second set of
// roles goes through DrawForRole, which takes no hit test, so those add nothing to a content
// group's clickable zone.
void draw_object(rDrawEntry& e, rSkinClock& d, rnd::cHitTest* group_hit) {
  if (!e.element) return;
  switch (e.role) {
    case roleDATE:
    case roleDIGITS:
    case roleTZONE:
    case roleAM:
    case rolePM:
    case roleALARM:
      draw_element(e, d, group_hit);
      break;
    case roleHOUR:
    case roleBUTTON_BACK:
    case roleBUTTON_ICON:
    case roleTEXTBOX:
    case roleNUMBBOX:
    case roleROUTER:
      e.element->DrawForRole(*d.frame.surface, d, e.role);
      break;
    default:
      break;
  }
}

// A pen or fill gradient span: the gradient entry it names, when that has a definition; inside a
// ringing alarm group its distortion moves with the ringing time.
void apply_gradient(rDrawEntry& e, rSkinClock& d, const cDrawEntries& list) {
  // When the name leads to no gradient with a definition, the pen or fill set earlier stays in
  // force.
  const rDrawEntry* target = e.reference ? e.reference->entry() : nullptr;
  if (target == nullptr || target->kind != kindGradient) return;
  auto* g = dynamic_cast<rObjGradient*>(target->element.get());
  if (g == nullptr || !g->definition) return;
  rnd::cRendererSurface& s = *d.frame.surface;
  if (e.kind == kindPenGradient)
    g->definition->ApplyAsPen(s);
  else
    g->definition->ApplyAsFill(s);
  // The role asked is that of the list holding the span, so a span in a group nested inside the
  // alarm group does not move.
  if (d.ringing != 0 && list.role == roleALARM) {
    // Zero elapsed time starts the movement again from the definition. The animator belongs to the
    // gradient, not to the span, so spans naming the same gradient share it and each one steps it.
    if (d.animation.elapsed == 0)
      g->animator.Reset(*g->definition);
    else
      g->animator.Step(d.animation.elapsed);
    g->animator.Apply(s);
  }
}

}  // namespace

// Walks the list once, in order. State entries act on whatever is painted after them, and nothing
// here saves or restores pen, fill or font, so a nested group's settings carry on past its end and
// reordering entries changes the picture.
void rSkinClock::DrawEntries(cDrawEntries* list, const rRoleSet& roles, rnd::cHitTest* group_hit,
                             bool include_hidden) {
  if (list == nullptr || frame.surface == nullptr) return;
  rnd::cRendererSurface& s = *frame.surface;
  frame_list = list;
  for (rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    // include_hidden lifts only the show test; hidden_flag and the role filter still apply. The
    // group functions pass true, so show matters only for a list whose caller passes false.
    if (e->show == 0 && !include_hidden) continue;
    if (!roles.Has(e->role) || e->hidden_flag != 0) continue;
    switch (e->kind) {
      case kindLine:
      case kindCircle:
      case kindRectangle:
      case kindPolygon:
      case kindPath:
      case kindString:
      case kindImage:
      case kindSvg:
      case kindSvgDigits:
        draw_element(*e, *this, group_hit);
        break;
      case kindPenColor:
        s.SetPenColorARGB(e->color);
        break;
      case kindPenOff:
        s.PenOff();
        break;
      case kindPenGradient:
      case kindFillGradient:
        apply_gradient(*e, *this, *list);
        break;
      case kindPenWidth:
        s.SetPenWidth(e->number);
        break;
      case kindPenJoin:
        s.SetPenJoin(e->codes[0]);
        break;
      case kindPenCap:
        s.SetPenCap(e->codes[0]);
        break;
      case kindPenDash:
      case kindPenArrows:
      case kindGradient:
      case kindMatrix:
      case kindShapeMerge:
      case kindShadow:
        // These kinds keep their settings in an element and are handed to the surface by its Draw;
        // the group's hit test is not passed to them.
        if (e->element) e->element->Draw(s, *this);
        break;
      case kindPenDashOff:
        s.PenDashOff();
        break;
      case kindPenArrowOff:
        s.PenArrowsOff();
        break;
      case kindFillRule:
        s.SetFillRule(e->codes[0]);
        break;
      case kindFillColor:
        s.SetFillColorARGB(e->color);
        break;
      case kindFillOff:
        s.FillOff();
        break;
      case kindShadowOn:
        s.ShadowOn();
        break;
      case kindShadowOff:
        s.ShadowOff();
        break;
      case kindShadowColor:
        s.SetShadowColorARGB(e->color);
        break;
      case kindTextColor:
        s.SetTextColorARGB(e->color);
        break;
      case kindTextAlign:
        s.SetTextAlign(e->codes[0], e->codes[1]);
        break;
      case kindTextSpacing:
        s.SetTextSpacing(e->number);
        break;
      case kindTextMode:
        s.SetTextModeFull(e->codes[0]);
        s.SetTextModeLetter(e->codes[1]);
        break;
      case kindSvgColor:
        s.SetSVGColorARGB(e->color);
        break;
      case kindMasterComposition:
        s.SetComposition(e->codes[0]);
        break;
      case kindMasterAlpha:
        s.SetOpacityF(e->number);
        break;
      case kindDistortionOff:
        s.ResetDistortion();
        break;
      case kindFont:
        // Without a font engine, or with an element of another type, the font chosen before stays.
        if (auto* f = dynamic_cast<rObjFont*>(e->element.get()); f != nullptr && frame.font_engine != nullptr)
          frame.font_engine->SetFont(f->face, f->style, f->size);
        break;
      case kindOrigin:
        if (auto* o = dynamic_cast<rObjOrigin*>(e->element.get())) draw_origin(*this, *o);
        break;
      case kindEndpoint:
        if (auto* p = dynamic_cast<rObjEndpoint*>(e->element.get())) p->Update();
        break;
      case kindGroup:
        // Conditions are asked here for groups only; an entry of another kind is painted without
        // regard to its condition flag.
        if (IfTrueHolds(*e)) draw_group(*this, *e);
        // A nested list made itself the current one; the entries after the group belong to this one.
        frame_list = list;
        break;
      case kindObject:
        draw_object(*e, *this, group_hit);
        break;
      default:
        break;
    }
  }
}

}  // namespace dsn
