/*
 * Builds the contents of the day and poster pop-ups as plain data and draws nothing. The helpers
 * append an entry and return it, so the caller can set its margins or make it clickable. Entries
 * refer to styles by name, so each name used must be in the pop-up's own style list. In the day
 * pop-up, the distance from now is worked out before the events, as its direction picks their
 * style.
 */
#include "app/com_calendar_popups.h"

#include "app/com_app_commons.h"
#include "app/com_distance_text.h"
#include "design/com_events.h"
#include "framework/pmk_convert.h"

namespace app {

namespace {

std::string caption(std::string_view text) {
  std::string out;
  pmk::localize_caption(text, 0, out);
  return out;
}

// The returned reference is good only until the next entry is added, which may move the vector's
// elements.
rCalPopupEntry& add_text(rCalPopup& p, std::string style, std::string text) {
  rCalPopupEntry& e = p.entries.emplace_back();
  e.style = std::move(style);
  e.text = std::move(text);
  return e;
}

rCalPopupEntry& add_image(rCalPopup& p, std::string style, img::cBitmap* bitmap) {
  rCalPopupEntry& e = p.entries.emplace_back();
  e.image = true;
  e.style = std::move(style);
  e.bitmap = bitmap;
  for (int32_t& m : e.margins) m = 0;
  return e;
}

void set_margins(rCalPopupEntry& e, int32_t top, int32_t left, int32_t right, int32_t bottom) {
  e.margins[0] = top;
  e.margins[1] = left;
  e.margins[2] = right;
  e.margins[3] = bottom;
}

// Expanded from the list in the header, with hover and pressed colours 0. The order matters:
// calendar_poster_popup takes its tip style by index 1.
constexpr rCalPopupStyle cnDayStyles[] = {
#define APP_CAL_DAY_STYLE_ROW(name, top, bottom, text, gloss) {name, top, bottom, 0, 0, 0, 0, text, gloss},
    APP_CAL_DAY_STYLES(APP_CAL_DAY_STYLE_ROW)
#undef APP_CAL_DAY_STYLE_ROW
};

const char* const cnTip = "~<fs:pt=\"-1.8\">Click Day again to Hide~>";
const char* const cnPosterTip = "~<fs:pt=\"-1.8\">Click on the Poster to find out More ...~>";

}  // namespace

std::string event_image_name(int32_t group_id) { return "event_image_group_" + std::to_string(group_id); }

rCalPopup calendar_day_popup(const rAppCommons& commons, const rCalDayCell& cell, const rCalNow& now,
                             dsn::cClockEvents* events, const tCalEventPicture& picture) {
  rCalPopup p;
  p.styles.assign(std::begin(cnDayStyles), std::end(cnDayStyles));
  p.caption = true;
  add_text(p, "caption", "~<b>" + commons.FormatLongDate(cell.year, cell.month, cell.day) + "~>");

  // Stays false for today, so today's events use the past style.
  bool ahead = false;
  if (cell.year == now.year && cell.month == now.month && cell.day == now.day) {
    add_text(p, "now", caption("Today"));
  } else {
    double from = 0, to = 0;
    dsn::date_serial(now.year, now.month, now.day, from);
    // Adds the time of day as a fraction: 06:00:00 is 21600 / 86400 = 0.25. The cell's date has no
    // such part, so the distance runs to the start of that day.
    from += (now.hour * 3600 + now.minute * 60 + now.second) / 86400.0;
    dsn::date_serial(cell.year, cell.month, cell.day, to);
    const rDistanceText distance = day_distance_text(from, to);
    ahead = distance.ahead;
    add_text(p, ahead ? "countdown-ahead" : "countdown-past", distance.text);
  }

  if (events != nullptr) {
    const auto same_day = [&](const dsn::rClockEvent& e) {
      return e.year == cell.year && e.month == cell.month && e.day == cell.day;
    };
    if (picture) {
      for (const dsn::rClockEvent& e : *events) {
        // At most one picture is shown. An event without one is passed over and the next event of
        // the day is tried.
        if (!same_day(e) || e.from_element == 0) continue;
        img::cBitmap* bitmap = picture(e);
        if (bitmap != nullptr) {
          set_margins(add_image(p, "countdown-ahead", bitmap), 0, 8, 8, 0);
          break;
        }
      }
    }
    for (const dsn::rClockEvent& e : *events) {
      if (same_day(e)) add_text(p, ahead ? "cd-ahead" : "cd-past", e.name);
    }
  }
  set_margins(add_text(p, "tip", caption(cnTip)), 10, 15, 15, 14);
  return p;
}

rCalPopup calendar_poster_popup(const rCalBanner& banner) {
  rCalPopup p;
  p.styles.push_back({"img", 0xFFC5C5C5u, 0xFFFFFFFFu, 0xFFFEE6AFu, 0xFFF98B0Eu, 0xFFF98B0Eu, 0xFFFEE6AFu,
                      0xFF008000u, false});
  p.styles.push_back(cnDayStyles[1]);
  p.caption = false;
  // Without a poster the pop-up holds the tip alone.
  if (banner.poster != nullptr) {
    rCalPopupEntry& image = add_image(p, "img", banner.poster);
    image.clickable = true;
    set_margins(image, 4, 8, 8, 3);
  }
  set_margins(add_text(p, "tip", caption(cnPosterTip)), 10, 15, 15, 14);
  return p;
}

}  // namespace app
