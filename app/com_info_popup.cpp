/*
 * Turns a snapshot of the clock's facts into the styles and entries of a pop-up, then shows it.
 * info_popup_fill touches no window: it composes the texts first and appends the entries
 * afterwards. cInfoPopup::Show asks the facts callback, fills new lists and lends them to the
 * window while this object keeps owning them. When a pop-up is still up, Show just stores the
 * request and closes it, and Retry polls until the window pointer is nil, so the latest request
 * wins.
 */
#include "app/com_info_popup.h"

#include <cmath>
#include <cstdlib>

#include "design/com_events.h"
#include "framework/pmk_datetime_span.h"

namespace app {

namespace {

constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}
constexpr std::uint32_t cnWhite = 0xFFFFFFFFu, cnBlack = 0xFF000000u;
constexpr std::uint32_t cnLinkHoverTop = rgb(254, 230, 175), cnLinkHoverBottom = rgb(249, 139, 14);

// The nine styles: name, normal pair, hover pair, pressed pair, text colour, gloss.
struct rStyleRow {
  const char* name;
  // Same order as the colour arguments of AddStyleGradient. The zero pairs belong to the rows
  // whose entries are added as plain text; the rows used for links carry hover and pressed
  // colours, the pressed pair being the hover pair swapped.
  std::uint32_t colours[7];
  bool gloss;
};
constexpr rStyleRow cnStyles[] = {
    {"caption", {rgb(197, 197, 197), rgb(255, 255, 255), 0, 0, 0, 0, cnWhite}, false},
    {"tip", {rgb(197, 197, 197), rgb(255, 255, 255), 0, 0, 0, 0, cnBlack}, false},
    {"addon",
     {rgb(197, 197, 197), rgb(255, 255, 255), cnLinkHoverTop, cnLinkHoverBottom, cnLinkHoverBottom,
      cnLinkHoverTop, cnBlack},
     true},
    {"countdown-past", {rgb(221, 222, 233), rgb(158, 156, 183), 0, 0, 0, 0, cnBlack}, true},
    {"countdown-ahead-dyn",
     {rgb(199, 222, 250), rgb(132, 170, 226), cnLinkHoverTop, cnLinkHoverBottom, cnLinkHoverBottom,
      cnLinkHoverTop, cnBlack},
     true},
    {"countdown-ahead", {rgb(199, 222, 250), rgb(132, 170, 226), 0, 0, 0, 0, cnBlack}, true},
    {"alarm-past",
     {rgb(126, 142, 145), rgb(190, 199, 201), cnLinkHoverTop, cnLinkHoverBottom, cnLinkHoverBottom,
      cnLinkHoverTop, cnBlack},
     true},
    {"alarm-ahead",
     {rgb(58, 112, 41), rgb(171, 228, 76), cnLinkHoverTop, cnLinkHoverBottom, cnLinkHoverBottom,
      cnLinkHoverTop, cnBlack},
     true},
    {"now", {rgb(238, 189, 34), rgb(248, 226, 53), 0, 0, 0, 0, cnBlack}, true},
};

// A date that date_serial rejects gives 0 and drops the time; the yearly search below skips such a
// year by testing X != 0.
double serial_of(std::int32_t year, std::int32_t month, std::int32_t day, double time) {
  double d = 0;
  if (!dsn::date_serial(year, month, day, d)) return 0;
  return d + time;
}

}  // namespace

bool info_popup_fill(const rInfoPopupFacts& f, const rInfoPopupActions& a, cPopupStyles& styles,
                     cPopupEntries& entries) {
  if (!f.has_design) return false;
  for (const rStyleRow& s : cnStyles) {
    const std::string name = s.name;
    // One of the two styles for a countdown ahead is added, by the same flags that choose the
    // entry further down, so an entry does not name a style that was left out.
    if (name == "countdown-ahead-dyn" && !(f.countdown_enabled && f.countdown_dynamic)) continue;
    if (name == "countdown-ahead" && f.countdown_enabled && f.countdown_dynamic) continue;
    const std::uint32_t* c = s.colours;
    styles.AddStyleGradient(name, c[0], c[1], c[2], c[3], c[4], c[5], c[6], s.gloss);
  }
  styles.Font().SetFont("Verdana", 0, 14);
  styles.text_spacing = 6.0;

  const double t = f.shown;
  const double time_of_day = t - std::floor(t);
  std::string now_text = f.now_text + " ~<b>Now~>";
  if (!f.zone_label.empty()) now_text += "~)" + f.zone_label;

  std::string alarm_text;
  if (f.alarm_is) {
    alarm_text = f.alarm_time_text + " ~<b>Alarm~>";
    if (!f.alarm_tx.empty()) alarm_text += "~)" + f.alarm_tx;
    // Today's alarm, or tomorrow's when today's is over: shown 45000.75 with alarm 0.25 gives
    // 45000.25, which is past, so 45001.25, half a day ahead.
    double next = std::floor(t) + f.alarm_time;
    if (next < t) next += 1;
    alarm_text += "~)" + distance_span_text(t, next, next > t);
  }

  std::string past_text, count_text;
  double X = 0;
  const auto date_text = [&](std::int32_t y, std::int32_t m, std::int32_t d) {
    return f.format_date ? f.format_date(y, m, d) : std::string();
  };
  if (f.countdown_enabled) {
    std::int32_t year = f.countdown_year;
    X = serial_of(year, f.countdown_month, f.countdown_day, f.countdown_time);
    // With fewer than two events use_cann decides whether the countdown repeats yearly; with more,
    // the record's own flag does.
    const bool annual = f.event_count < 2 ? f.use_cann : f.countdown_annual;
    if (annual && X < t) {
      // The first occurrence from the shown year on that is not before the shown moment.
      const std::int32_t shown_year = [&] {
        pmk::rDateTimeSpan s;
        pmk::datetime_span(s, serial_of(1, 1, 1, 0), t);
        return std::int32_t(1 + s.calendar_years);
      }();
      // Nine years are enough for 29 February: after that day in 2096 the next one is in 2104, the
      // last year tried. The year found is also the one printed in the count text.
      for (year = shown_year; year < shown_year + 9; ++year) {
        X = serial_of(year, f.countdown_month, f.countdown_day, f.countdown_time);
        if (X != 0 && X >= t) break;
      }
      past_text = "Past ~<b>Clock Event~>";
      if (!f.countdown_title.empty()) past_text += "~)" + f.countdown_title;
      past_text += "~)" + date_text(f.countdown_year, f.countdown_month, f.countdown_day);
    }
    count_text = t < X ? "~<b>Countdown~> Ahead" : "Past Event ~<b>Countup~>";
    if (!f.countdown_title.empty()) count_text += "~)" + f.countdown_title;
    count_text += "~)" + date_text(year, f.countdown_month, f.countdown_day);
    count_text += "~)" + distance_span_text(t, X, X > t);
  }

  const std::string lang = "en", country = "US", base = "3";
  const auto plain = [&](const char* style, std::string text) {
    entries.AddText(style, std::move(text), lang, country, base, 3);
  };
  const auto action = [&](const char* style, std::string text, const std::function<void()>& call,
                          double extra) {
    rPopupEntry& e = entries.AddTextAction(style, std::move(text), call, lang, country, base, 3, extra);
    return &e;
  };
  // Link margins 9, 30, 30, 12: the extra is -8.
  std::string caption = "~<b>" + f.product_caption + "~>";
  if (!f.design_name.empty()) caption += "~)~<b>" + f.design_name + "~>";
  plain("caption", caption);
  if (f.countdown_enabled) action("addon", "Play ~<b>Event~>", a.start_event, -8);
  const bool annual_test = f.event_count < 2 ? f.use_cann : f.countdown_annual;
  if (!past_text.empty() && !annual_test) plain("countdown-past", past_text);
  // The exact opposite of the t < X test further down, so an enabled countdown is listed once,
  // before or after "now". At X == t it counts as past.
  if (f.countdown_enabled && !(X > t)) plain("countdown-past", count_text);
  // The tolerance is about 0.09 ms, so an alarm due at this very moment counts as past despite
  // rounding and is placed before "now".
  const bool alarm_past = f.alarm_time <= time_of_day + 1e-9;
  if (f.alarm_is && f.allow_custom_alarm && alarm_past) action("alarm-past", alarm_text, a.open_set_alarm, 0);
  plain("now", now_text);
  if (f.alarm_is && f.allow_custom_alarm && !alarm_past)
    action("alarm-ahead", alarm_text, a.open_set_alarm, 0);
  if (f.countdown_enabled && t < X) {
    if (f.countdown_dynamic)
      action("countdown-ahead-dyn", count_text, a.open_event_sound, 0);
    else
      plain("countdown-ahead", count_text);
  }
  if (f.event_count > 1) action("addon", "~<b>Calendar~>", a.open_calendar, -8);
  if (f.allow_custom_countdown) action("addon", "Set ~<b>Countdown~>", a.open_set_countdown, -8);
  if (f.allow_custom_alarm && !f.alarm_is) action("addon", "Set ~<b>Alarm~>", a.open_set_alarm, -8);
  if (f.rings) action("addon", "~<b>Stop Alarm~>", a.stop_alarm, -8);
  if (f.sound_playing) action("addon", "~<b>Stop Sound~>", a.stop_sound, -8);
  rPopupEntry& tip =
      entries.AddText("tip", "~<fs:pt=\"-1.8\">Right Click on Clock for Menu~>", lang, country, base, 3);
  tip.margin_top = 10, tip.margin_left = 15, tip.margin_right = 15, tip.margin_bottom = 14;
  return true;
}

cInfoPopup::cInfoPopup(std::function<rInfoPopupFacts()> facts, rInfoPopupActions actions)
    : mFacts(std::move(facts)), mActions(std::move(actions)) {}

cInfoPopup::~cInfoPopup() {
  // The timer's callback holds this object, so it is cancelled first. The window goes next, while
  // the lists it was given still exist; they are freed after this body.
  if (mDelayed != nullptr) mDelayed->Cancel();
  delete mWindow;
}

void cInfoPopup::Show(std::int32_t x, std::int32_t y, std::int32_t mode) {
  mX = x, mY = y, mMode = mode;
  if (mWindow != nullptr || mDelayed != nullptr) {
    if (mWindow != nullptr) mWindow->Close();
    // A timer already pending is enough: it will use the position and mode stored above.
    if (mDelayed == nullptr)
      mDelayed = gui::TDelayed::Create(
          50, [this](void*) { Retry(); }, &mDelayed);
    return;
  }
  // The facts are read at the moment of opening, so a request that had to wait shows current
  // values.
  const rInfoPopupFacts facts = mFacts ? mFacts() : rInfoPopupFacts{};
  if (!facts.has_design) return;
  auto styles = std::make_unique<cPopupStyles>();
  auto entries = std::make_unique<cPopupEntries>();
  info_popup_fill(facts, mActions, *styles, *entries);
  // Replacing the lists frees the old ones, which is possible because no window is up at this
  // point.
  mStyles = std::move(styles);
  mEntries = std::move(entries);
  // mode & 3 keeps the value in 0..3. Nothing else in this class sets mWindow to a window, so the
  // tests above depend on the pop-up keeping that pointer up to date through &mWindow.
  PinPopupShow(x, y, static_cast<std::uint8_t>(mode & 3), mEntries.get(), mStyles.get(), &mWindow, 0);
}

void cInfoPopup::Retry() {
  // The firing timer frees itself after this call; it must not stand for a pending retry any more.
  mDelayed = nullptr;
  if (mWindow != nullptr) {
    mDelayed = gui::TDelayed::Create(
        50, [this](void*) { Retry(); }, &mDelayed);
    return;
  }
  Show(mX, mY, mMode);
}

}  // namespace app
