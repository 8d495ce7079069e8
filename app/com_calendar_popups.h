// What the calendar's day and poster pop-ups show, as lists of styles and entries for the pop-up
// window: the day's date, its distance from now (or "Today"), the design's picture of the day's event,
// the events' names and the tip; the month's poster with its tip. The pop-up window draws them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/com_calendar_pages.h"

namespace img {
class cBitmap;
}  // namespace img
namespace dsn {
class cClockEvents;
struct rClockEvent;
}  // namespace dsn

namespace app {

class rAppCommons;

// A style: its name, the top and bottom colours of its normal state (and of hover and pressed for the
// poster's picture; 0 none), the text colour (0xAARRGGBB) and whether it has the gloss.
struct rCalPopupStyle {
  const char* name;
  uint32_t top, bottom;
  uint32_t hover_top, hover_bottom, pressed_top, pressed_bottom;
  uint32_t text;
  bool gloss;
};

// clang-format off
#define APP_CAL_DAY_STYLES(X)                                                              \
  X("caption",         0xFFC5C5C5u, 0xFFFFFFFFu, 0xFFFFFFFFu, false)                       \
  X("tip",             0xFFC5C5C5u, 0xFFFFFFFFu, 0xFF000000u, false)                       \
  X("countdown-past",  0xFFDDDEE9u, 0xFF9E9CB7u, 0xFF000000u, true)                        \
  X("countdown-ahead", 0xFFC7DEFAu, 0xFF84AAE2u, 0xFF000000u, true)                        \
  X("now",             0xFFEEBD22u, 0xFFF8E235u, 0xFF000000u, true)                        \
  X("cd-past",         0xFFE1001Au, 0xFFF20028u, 0xFF000000u, true)                        \
  X("cd-ahead",        0xFF3A7029u, 0xFFABE44Cu, 0xFF000000u, true)                        \
  X("candle",          0xFFE7EDCCu, 0xFFB5C391u, 0xFF000000u, true)
// clang-format on

struct rCalPopupEntry {
  bool image = false;
  std::string style;
  std::string text;                       // Runemark; empty for a picture
  img::cBitmap* bitmap = nullptr;         // the picture (not owned)
  bool clickable = false;                 // the poster: opens the banner's link
  int32_t margins[4] = {17, 30, 30, 20};  // top, left, right, bottom
};

struct rCalPopup {
  std::vector<rCalPopupStyle> styles;
  std::vector<rCalPopupEntry> entries;
  std::string font = "Verdana";
  double font_size = 14;
  double spacing = 6.0;
  bool caption = false;  // the first entry is the caption
};

// Now, as the clock shows it (the shown date and time; milliseconds are not counted).
struct rCalNow {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The picture of a design event (an "event_image_group_<GroupID>" image of the design), or nil.
using tCalEventPicture = std::function<img::cBitmap*(const dsn::rClockEvent& event)>;
std::string event_image_name(int32_t group_id);

rCalPopup calendar_day_popup(const rAppCommons& commons, const rCalDayCell& cell, const rCalNow& now,
                             dsn::cClockEvents* events, const tCalEventPicture& picture);
rCalPopup calendar_poster_popup(const rCalBanner& banner);

}  // namespace app
