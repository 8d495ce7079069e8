// The start of a frame (BeginFrame), the hand angles, the countdown spans and the four transform
// operations through which groups and elements place themselves on the frame's surface.
#include <cmath>
#include <mutex>

#include "design/com_skins_model.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"

namespace dsn {

void rSkinClock::BeginFrame(rnd::cRendererSurface* surface, rnd::cFontWinTT* font_engine,
                            const pmk::rDate* date, const pmk::rTime* time, const double* quad,
                            const uint8_t* use_3d, bool lock) {
  std::unique_lock<rnd::TMutexLock> hold(lock_, std::defer_lock);
  if (lock) hold.lock();
  guarded_dropped(this, [&] {
    frame.surface = surface;
    frame.font_engine = font_engine;
    transform_flags = 0;
    frame.spot_x = base_spot_x;
    frame.spot_y = base_spot_y;
    if (font_engine != nullptr) font_engine->SetFont("Arial", 0, 20.0);
    if (date != nullptr) date_record = *date;
    if (time != nullptr) {
      time_record = *time;
      UpdateHandAngles();
    }
    if (design_state >= 1 && design_state <= 6) {
      if (current_event != nullptr) {
        UpdateCountdown(false);
      } else {
        pmk::datetime_span_init(frame.countdown_span);
        pmk::datetime_span_init(frame.occurrence_span);
      }
    }
    frame_list = nullptr;
    if (quad != nullptr && use_3d != nullptr && *use_3d != 0) {
      // The caller counts the corners top-left, bottom-left, bottom-right, top-right; the frame keeps
      // them clockwise from the top-left, as the perspective maps the inset square's corners.
      const double l = inset_left, t = inset_top, r = inset_right, b = inset_bottom;
      const double corners[8] = {l + quad[0], t + quad[1], r + quad[6], t + quad[7],
                                 r + quad[4], b + quad[5], l + quad[2], b + quad[3]};
      for (int i = 0; i < 8; ++i) frame.quad[i] = corners[i];
      frame.use_3d = 1;
    } else {
      frame.use_3d = 0;
    }
    ringing = StateQuery(3) ? 1 : 0;
    countdown_window = StateQuery(4) ? 1 : 0;
    state_code = design_state;
  });
}

void rSkinClock::UpdateHandAngles() {
  const pmk::rTime& t = time_record;
  const bool smooth = settings.use_smooth_hands != 0;
  frame.second_angle = rnd::angle_normalize(-6.0 * t.second);
  if (smooth) frame.second_angle -= 0.006 * t.millisecond;
  frame.minute_angle = rnd::angle_normalize(-6.0 * t.minute);
  if (smooth) frame.minute_angle -= 0.1 * t.second;
  const int32_t h = t.hour > 12 ? t.hour - 12 : t.hour;
  frame.hour_angle = rnd::angle_normalize(-30.0 * h) - 0.5 * t.minute;
}

void rSkinClock::UpdateCountdown(bool force) {
  if (current_event == nullptr) return;
  const rEventEntry& ev = *current_event;
  double now = 0;
  if (!date_time_serial(date_record, time_record, now)) return;
  if (!force && now == frame.countdown_instant) return;
  frame.countdown_instant = now;
  double target = 0;
  if (!date_time_serial(ev.date, ev.time, target)) {
    pmk::datetime_span_init(frame.countdown_span);
    pmk::datetime_span_init(frame.occurrence_span);
    return;
  }
  // The spans run from now to the target (the framework's span is end - start), so the time left
  // counts positive; the texts negate them after the event (HOURS_AFTER, AFTER) so that the time since
  // it counts up too.
  pmk::datetime_span(frame.countdown_span, now, target);
  // The occurrence that counts is the one the design's state and the day's tasks also take.
  const rEventPlace place =
      event_place(ev, date_record, pmk::rTime{time_record.hour, time_record.minute, time_record.second, 0});
  if (place.valid)
    pmk::datetime_span(frame.occurrence_span, now, place.when);
  else
    pmk::datetime_span_init(frame.occurrence_span);
}

// Every operation starts from a clean stack once the frame has placed something, and ends with the
// perspective so that the tilt applies to everything placed.
void rSkinClock::TransformToScene() {
  rnd::cRendererSurface* s = frame.surface;
  if (s == nullptr) return;
  if (transform_flags != 0) s->ResetTransformations(true);
  s->Translate(face_left, face_top);
  frame.group_rotation = 0;
  frame.tx = face_left;
  frame.ty = face_top;
  transform_flags = cnTransformScene;
  if (frame.use_3d != 0) s->AddPerspective(frame.quad, inset_left, inset_top, inset_right, inset_bottom);
}

void rSkinClock::TransformTranslate(double x, double y) {
  rnd::cRendererSurface* s = frame.surface;
  if (s == nullptr) return;
  if (transform_flags != 0) s->ResetTransformations(true);
  s->Translate(x, y);
  frame.group_rotation = 0;
  frame.tx = x;
  frame.ty = y;
  transform_flags = cnTransformMoved;
  if (frame.use_3d != 0) s->AddPerspective(frame.quad, inset_left, inset_top, inset_right, inset_bottom);
}

void rSkinClock::TransformRotateScale(double angle, double cx, double cy, double sx, double sy) {
  rnd::cRendererSurface* s = frame.surface;
  if (s == nullptr) return;
  if (transform_flags != 0) s->ResetTransformations(true);
  s->Translate(-cx, -cy);
  s->Scale(sx, sy);
  s->Rotate(angle);
  if (std::fabs(frame.group_rotation) < 1e-14) {
    s->Translate(frame.tx + cx, frame.ty + cy);
  } else {
    s->Translate(cx, cy);
    s->Rotate(frame.group_rotation);
    s->Translate(frame.tx, frame.ty);
  }
  transform_flags = cnTransformMoved;
  if (frame.use_3d != 0) s->AddPerspective(frame.quad, inset_left, inset_top, inset_right, inset_bottom);
}

void rSkinClock::TransformRestore() {
  rnd::cRendererSurface* s = frame.surface;
  if (s == nullptr) return;
  if (transform_flags != 0) s->ResetTransformations(true);
  s->Rotate(frame.group_rotation);
  s->Translate(frame.tx, frame.ty);
  transform_flags = cnTransformMoved;
  if (frame.use_3d != 0) s->AddPerspective(frame.quad, inset_left, inset_top, inset_right, inset_bottom);
}

}  // namespace dsn
