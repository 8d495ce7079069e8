/*
 * Puts a number editor together from three controls on an owner form: an edit, a panel with the
 * step pair and drop button, and a gauge bar under them. The edit's text is the one store of the
 * value: GetValue parses it and SetValue formats into it, so a value read back is as exact as the
 * shown precision. Steps, gauge drags and the popup track bar go through SetValue, while typed
 * keys change the text directly; both roads reach TextChanged, which repaints the gauge and raises
 * OnChange. The free functions at the top hold the number, gauge and track arithmetic without
 * state. The mouse arrives through the panel's and gauge's event handlers, which hold the capture
 * during a drag.
 */
#include "gui/bmd_spin_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace gui {

namespace {

// The edit's border: its children lie in the client area inside it.
constexpr std::int32_t cnEditBorder = 2;
// The up-down pair and the drop button are 13 pixels wide on a panel with 3 pixels to spare.
constexpr std::int32_t cnButtonWidth = 13;
// The edit's font and the system font: 8 points at 96 dots an inch.
constexpr std::int32_t cnFontHeight = 13;
// The bar's colour while the control is disabled, in place of the blend of the two gauge colours.
constexpr std::uint32_t cnSilver = 0xC0C0C0;

// Rounds half to even, as the gauge's and the track's arithmetic always has: 0.5 goes to 0, 1.5 to 2.
std::int32_t round_even(double v) {
  // Casting not-a-number, an infinity or an out-of-range double to an integer is undefined, so the
  // first two become 0 and the rest is clamped to a range that fits 32 bits.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -2.0e9, 2.0e9);
  // nearbyint follows the current rounding mode; the half-to-even result rests on that mode being
  // the default one.
  return static_cast<std::int32_t>(std::nearbyint(v));
}

// Compares ASCII codes directly, so the answer does not depend on the locale and a negative char
// is no problem, as it would be for std::isdigit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Step 1 of reading: the text without its unit.
std::string_view without_unit(std::string_view text, std::string_view unit) {
  // Without a unit the text stays whole, blanks included, and spin_parse_text drops them later: "1
  // 234" reads as 1234 instead of being cut to 1.
  if (unit.empty()) return text;
  const std::size_t at = text.find(unit);
  // Positions count from 1: "the third character or later" is index 2.
  if (at != std::string_view::npos && at >= 2) return trim(text.substr(0, at));
  // Reached when the unit is missing or stands at index 0 or 1. With unit "mm", "12 cm" is cut at
  // the blank to "12", while "5mm" has no blank and stays whole; spin_parse_text then drops its
  // letters. A blank at index 0 does not cut, since nothing would be left.
  const std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos && blank >= 1) return text.substr(0, blank);
  return text;
}

// The rectangle is half open: column x2 and row y2 are not painted. It is clipped to the bitmap
// first, so callers may pass coordinates that are negative or too large, as the gauge does for a
// value below its range.
void fill_rect(TBitmap& b, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               std::uint32_t rgb) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, b.Width());
  y2 = std::min(y2, b.Height());
  for (std::int32_t y = y1; y < y2; ++y) {
    std::uint8_t* p = b.ScanLine(y) + std::ptrdiff_t(x1) * 4;
    for (std::int32_t x = x1; x < x2; ++x, p += 4) {
      // Pixels are stored blue, green, red, alpha, so 0xFF8000 becomes the bytes 00 80 FF and then
      // 255 for opaque.
      p[0] = std::uint8_t(rgb);
      p[1] = std::uint8_t(rgb >> 8);
      p[2] = std::uint8_t(rgb >> 16);
      p[3] = 255;
    }
  }
}

void frame_rect(TBitmap& b, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::uint32_t rgb) {
  // The bottom and right lines lie one pixel inside y2 and x2, because those bounds are exclusive.
  fill_rect(b, x1, y1, x2, y1 + 1, rgb);
  fill_rect(b, x1, y2 - 1, x2, y2, rgb);
  fill_rect(b, x1, y1, x1 + 1, y2, rgb);
  fill_rect(b, x2 - 1, y1, x2, y2, rgb);
}

// A solid triangle of `size` rows (or columns) pointing up, down or left, its tip at (tx, ty).
enum class arrow : std::uint8_t { up, down, left };
void draw_arrow(TBitmap& b, std::int32_t tx, std::int32_t ty, std::int32_t size, arrow a, std::uint32_t rgb) {
  // Line i, counted from the tip, reaches i pixels to both sides and is 2 * i + 1 long, so size 3
  // gives lines of 1, 3 and 5 pixels.
  for (std::int32_t i = 0; i < size; ++i) {
    switch (a) {
      case arrow::up:
        fill_rect(b, tx - i, ty + i, tx + i + 1, ty + i + 1, rgb);
        break;
      case arrow::down:
        fill_rect(b, tx - i, ty - i, tx + i + 1, ty - i + 1, rgb);
        break;
      case arrow::left:
        fill_rect(b, tx + i, ty - i, tx + i + 1, ty + i + 1, rgb);
        break;
    }
  }
}

// A raised or sunken button face.
void draw_button(TBitmap& b, const platform::rect& r, bool down) {
  const std::uint32_t face = color_from_tcolor(clBtnFace) & 0xFFFFFF;
  const std::uint32_t light = 0xFFFFFF;
  const std::uint32_t shade = 0xA0A0A0;
  fill_rect(b, r.left, r.top, r.right, r.bottom, down ? 0xD8D8D8 : face);
  // The bottom and right edges are drawn after the top and left ones and so own the two corners
  // they share. A pressed button swaps the two colours, which makes it look sunken.
  fill_rect(b, r.left, r.top, r.right, r.top + 1, down ? shade : light);
  fill_rect(b, r.left, r.top, r.left + 1, r.bottom, down ? shade : light);
  fill_rect(b, r.left, r.bottom - 1, r.right, r.bottom, down ? light : shade);
  fill_rect(b, r.right - 1, r.top, r.right, r.bottom, down ? light : shade);
}

// Window id 0 means that the drawable has no window yet; there is nothing to present then.
bool present(platform::window_id w, TBitmap& b) { return w != 0 && present_bitmap(w, b); }

}  // namespace

// ---- The number rules.

std::string spin_value_text(double value, std::int32_t precision, std::string_view unit, char separator) {
  // Large enough for the longest fixed text of a double: 309 digits, a sign, a point, six decimals
  // and the ending zero.
  char buffer[400];
  if (precision < 0) {
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(precision, 6), value);
  }
  std::string text(buffer);
  // Done before the unit is added, so a point inside the unit, as in "in.", is kept.
  std::replace(text.begin(), text.end(), '.', separator);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

// Returns no value for text that does not convert, but 0 for an empty text or a lone minus, so a
// number just begun is no failure. With ',' as separator and unit "mm", "12,5 mm" is cut to
// "12,5", rewritten to "12.5" and read as 12.5.
std::optional<double> spin_parse_text(std::string_view text, std::string_view unit, char separator) {
  const std::string_view number = without_unit(text, unit);
  if (number.empty() || number == "-") return 0.0;
  std::string kept;
  // Other characters are dropped, not rejected: "+5" reads as 5, and with ',' as separator
  // "1.234,5" reads as 1234.5.
  for (char c : number)
    if (c == '-' || is_digit(c) || c == separator) kept += c;
  // A separator at either end gets a zero beside it, so ".5" becomes "0.5" and "5." becomes "5.0".
  if (!kept.empty() && kept.front() == separator) kept.insert(kept.begin(), '0');
  if (!kept.empty() && kept.back() == separator) kept += '0';
  // What is left must read as [-]digits[separator digits]; anything else does not convert.
  std::size_t i = 0;
  if (i < kept.size() && kept[i] == '-') ++i;
  const std::size_t digits_from = i;
  while (i < kept.size() && is_digit(kept[i])) ++i;
  bool any_digit = i > digits_from;
  if (i < kept.size() && kept[i] == separator) {
    // strtod expects a point in the C locale. The walk passes a single separator, so "1.2.3" stops
    // at index 3 of 5 and is refused below, as is a minus after the first character in "1-2".
    kept[i] = '.';
    const std::size_t fraction_from = ++i;
    while (i < kept.size() && is_digit(kept[i])) ++i;
    any_digit = any_digit || i > fraction_from;
  }
  if (!any_digit || i != kept.size()) return std::nullopt;
  const double v = std::strtod(kept.c_str(), nullptr);
  // A run of digits beyond the double's range reads as infinity: no number.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Equal limits mean no limit at all. The maximum is applied last, so it wins when the limits are
// crossed: 7 held between 10 and 5 gives 5.
double spin_limit(double v, double min_value, double max_value) {
  if (min_value == max_value) return v;
  if (v < min_value) v = min_value;
  if (v > max_value) v = max_value;
  return v;
}

// Compares before it adds, so the last step lands exactly on the maximum: 95 with a step of 10 and
// a maximum of 100 goes to 100, not 105. A value already above the maximum is brought down to it.
double spin_step_up(double v, double increment, double max_value) {
  return v < max_value - increment ? v + increment : max_value;
}

double spin_step_down(double v, double increment, double min_value) {
  return v > min_value + increment ? v - increment : min_value;
}

// Turns a value into the columns to fill, from `from` up to but not including `to`, and a colour
// weight. For 50 in 0..100 and a width of 201 the bar covers 0 to 101 with weight 129. In
// -100..100 around a centre of 0, the same value fills 101 to 151, again with weight 129.
rGaugeBar spin_gauge_bar(double v, double lo, double hi, double centre, std::int32_t width) {
  rGaugeBar bar;
  double range = hi - lo;
  // Written as a negation so that not-a-number is caught together with empty and reversed ranges;
  // the divisions below need a positive range.
  if (!(range > 0.0)) range = 100.0;
  const std::int32_t c = width - 1;
  const std::int32_t m = std::min(c, round_even((v - lo) * c / range + 1));
  // The centre must lie strictly inside the range. That also keeps hi - centre and centre - lo
  // above zero, and both are divisors below.
  bar.centred = lo < centre && centre < hi;
  // The weight uses the held value, so it stays between 1 and 257 for a proper range however far v
  // lies outside. min and max order the bounds because std::clamp requires it.
  const double held = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  if (bar.centred) {
    const std::int32_t r = std::min(c, round_even(c * (centre - lo) / range + 1));
    bar.centre_x = r;
    bar.drawn = v != centre;
    bar.from = std::min(r, m);
    bar.to = std::max(r, m);
    bar.weight = held >= centre ? round_even((held - centre) * 256 / (hi - centre) + 1)
                                : round_even((centre - held) * 256 / (centre - lo) + 1);
  } else {
    bar.drawn = m > 0;
    bar.from = 0;
    bar.to = m;
    bar.weight = round_even((held - lo) * 256 / range + 1);
  }
  return bar;
}

std::uint32_t spin_gauge_colour(std::uint32_t begin_rgb, std::uint32_t end_rgb, std::int32_t weight) {
  std::uint32_t out = 0;
  // Blends the three channels separately. No difference exceeds 255, so after truncation weight 1
  // gives exactly the first colour and weight 257 exactly the second. Halfway, at 129, a channel
  // rising from 0 to 255 becomes 128.
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t b = std::int32_t((begin_rgb >> shift) & 0xFF);
    const std::int32_t e = std::int32_t((end_rgb >> shift) & 0xFF);
    // C++ division truncates toward zero, as the colour's arithmetic asks for a falling channel.
    const std::int32_t v = std::clamp(b + weight * (e - b) / 256, 0, 255);
    out |= std::uint32_t(v) << shift;
  }
  return out;
}

std::int32_t spin_track_position(double v, double min_value, double max_value) {
  double range = max_value - min_value;
  // With equal limits there is no range to measure by, so the track spans 100 units from the
  // minimum: with both limits 0, the value 25 stands at a quarter of it.
  if (!(range > 0.0)) range = 100.0;
  return std::clamp(round_even((v - min_value) * cnTrackRange / range), 0, cnTrackRange);
}

// Maps a track position to the pixel of the thumb's centre. The centre can travel the length less
// both margins and one thumb width, and it starts half a thumb inside the margin.
std::int32_t spin_track_thumb_centre(std::int32_t position, std::int32_t length) {
  const std::int32_t travel_end = std::max(0, length - 2 * cnTrackMargin - cnTrackThumb);
  return cnTrackMargin + cnTrackThumb / 2 + round_even(double(position) * travel_end / cnTrackRange);
}

// The way back from spin_track_thumb_centre: a pixel offset along the bar becomes the distance
// travelled, held at both ends. The full distance goes out through travel_end, so that TrackValue
// can form the ratio.
std::int32_t spin_track_travel(std::int32_t offset, std::int32_t length, std::int32_t& travel_end) {
  travel_end = std::max(0, length - 2 * cnTrackMargin - cnTrackThumb);
  return std::clamp(offset - cnTrackMargin - cnTrackThumb / 2, 0, travel_end);
}

// ---- TBMDSpinEdit

TBMDSpinEdit::TBMDSpinEdit(platform::form& owner, platform::rect bounds) : mOwner(owner), mBounds(bounds) {
  // A height that is too small grows downward; the top edge stays where the caller put it.
  if (mBounds.height() < MinimumHeight()) mBounds.bottom = mBounds.top + MinimumHeight();
  const rLayout l = Layout();
  auto place = [this](const platform::rect& r) {
    // Layout counts from the client area, while the form places controls by its own coordinates,
    // so the edit's corner and border are added.
    const std::int32_t x = mBounds.left + cnEditBorder;
    const std::int32_t y = mBounds.top + cnEditBorder;
    return platform::rect{x + r.left, y + r.top, x + r.right, y + r.bottom};
  };
  platform::control_options e;
  e.bounds = mBounds;
  mEdit = &owner.add(platform::control_kind::edit, e);
  // The hooks capture this object's address; the destructor has to clear them because the controls
  // outlive it.
  mEdit->set_key_filter([this](std::uint32_t c) { return FilterKey(c); });
  mEdit->set_paste_hook([this](std::string&) {
    if (!mEditorEnabled || mReadOnly) return false;
    // The form's edit appends a paste; a selected text goes first, as a desktop edit replaces it.
    if (mAllSelected) mEdit->set_text("");
    mAllSelected = false;
    return true;
  });
  mEdit->set_cut_hook([this] { return mEditorEnabled && !mReadOnly; });
  mEdit->set_key_hook([this](platform::key_code k) { return Key(k); });
  mEdit->set_focus_hook([this](platform::control&, bool focused) { Focused(focused); });
  mEdit->on_change([this](platform::control&) { TextChanged(); });
  platform::control_options p;
  p.bounds = place(l.panel);
  mPanel = &owner.add(platform::control_kind::drawable, p);
  mPanel->set_drawable_handler([this](const platform::window_event& ev) { PanelEvent(ev); });
  platform::control_options g;
  g.bounds = place(l.gauge);
  mGauge = &owner.add(platform::control_kind::drawable, g);
  mGauge->set_drawable_handler([this](const platform::window_event& ev) { GaugeEvent(ev); });
  // The text is the value, so a readable number must be in place before the first GetValue, which
  // would otherwise write the minimum and raise a change.
  mEdit->set_text(spin_value_text(0.0, mPrecision, mValueUnit, mSeparator));
}

// The owner form must still exist here, since the three controls belong to it and are used below.
TBMDSpinEdit::~TBMDSpinEdit() {
  *mLife = false;
  if (mTrackForm) mTrackForm.reset();
  // The controls stay in the form (a form never removes controls); they are told nothing more.
  mEdit->set_key_filter({});
  mEdit->set_paste_hook({});
  mEdit->set_cut_hook({});
  mEdit->set_key_hook({});
  mEdit->set_focus_hook({});
  mEdit->on_change({});
  mPanel->set_drawable_handler({});
  mGauge->set_drawable_handler({});
}

std::int32_t TBMDSpinEdit::MinimumHeight() const {
  // Comes to 23 pixels plus the gauge's height (13 / 4 is 3 in whole numbers), so a gauge of 4
  // needs at least 27.
  return cnFontHeight / 4 + cnFontHeight + 4 + mGaugeHeight + 3;
}

TBMDSpinEdit::rLayout TBMDSpinEdit::Layout() const {
  const std::int32_t w = mBounds.width();
  const std::int32_t h = mBounds.height();
  const std::int32_t drop = mTrackBarEnabled ? cnButtonWidth : 0;
  rLayout l;
  const std::int32_t px = w - cnButtonWidth - drop - 7;
  const std::int32_t ph = h - mGaugeHeight - 4;
  // The panel and the gauge both end at w - 4, the client width between the two borders. For a
  // width of 100 with the drop button, the panel runs from 67 to 96.
  l.panel = {px, 0, px + drop + cnButtonWidth + 3, ph};
  // The two button areas count from the panel's own corner, unlike the panel and the gauge,
  // because PanelEvent and PaintPanel use them in panel coordinates.
  l.up_down = {1, 1, 1 + cnButtonWidth, ph - 1};
  if (mTrackBarEnabled) l.drop = {15, 1, 15 + cnButtonWidth, ph - 1};
  const std::int32_t gy = h - mGaugeHeight - 5;
  l.gauge = {0, gy, w - 4, gy + mGaugeHeight + 2};
  return l;
}

// Reading can write: an empty or unreadable text is replaced by the minimum, which raises OnChange
// through WriteText. An empty text therefore gives the minimum here, although spin_parse_text
// alone would give 0.
double TBMDSpinEdit::GetValue() {
  const std::string text = mEdit->text();
  const std::optional<double> v = text.empty() ? std::nullopt : spin_parse_text(text, mValueUnit, mSeparator);
  if (!v) {
    WriteText(spin_value_text(mMinValue, mPrecision, mValueUnit, mSeparator));
    return mMinValue;
  }
  return *v;
}

void TBMDSpinEdit::SetValue(double v) {
  // Not-a-number and infinities have no text to show; such a value changes nothing.
  if (!std::isfinite(v)) return;
  // Read before the text is replaced, as the old value exists nowhere else.
  const double old = GetValue();
  WriteText(spin_value_text(spin_limit(v, mMinValue, mMaxValue), mPrecision, mValueUnit, mSeparator));
  if (v != old) {
    RepaintGauge();
    UpdateTrackBar();
    RaiseChange();
  }
}

void TBMDSpinEdit::WriteText(const std::string& text) {
  // As the edit does: writing the text it already shows is no change.
  if (text == mEdit->text()) return;
  mEdit->set_text(text);
  TextChanged();
}

void TBMDSpinEdit::TextChanged() {
  if (!mValueUnit.empty() && !mInTextChange) {
    const std::string text = mEdit->text();
    const std::string_view number = without_unit(text, mValueUnit);
    // Only a number ending in a digit is rewritten. "5. mm" keeps its separator, so that the
    // decimals can still be typed, while "5" becomes "5 mm" at precision 0.
    if (!number.empty() && is_digit(number.back())) {
      const std::optional<double> v = spin_parse_text(text, mValueUnit, mSeparator);
      // The number is not held to the limits here: with a minimum of 10, the 1 of 15 must be
      // allowed to stand. Focused applies the limits when the edit is left.
      const std::string again = spin_value_text(v.value_or(mMinValue), mPrecision, mValueUnit, mSeparator);
      // Written silently and only when it differs: a rewrite that told again would never end.
      mInTextChange = true;
      if (again != text) mEdit->set_text(again);
      mInTextChange = false;
    }
  }
  RepaintGauge();
  RaiseChange();
}

void TBMDSpinEdit::RaiseChange() {
  if (OnChange) OnChange(*this);
}

void TBMDSpinEdit::SetMinValue(double v) {
  if (v == mMinValue) return;
  mMinValue = v;
  // Applies the new limit to the text at once, against the maximum as it stands, so the limits
  // should not cross between two calls. From 0..0 with value 50, setting the minimum to 10 first
  // gives 0 and a maximum of 100 then gives 10; setting the maximum first keeps 50.
  SetValue(GetValue());
}

void TBMDSpinEdit::SetMaxValue(double v) {
  if (v == mMaxValue) return;
  mMaxValue = v;
  SetValue(GetValue());
}

void TBMDSpinEdit::SetPrecision(std::int32_t precision) {
  precision = std::clamp(precision, -1, 6);
  // The value is read in the old format first. Fewer decimals round it for good: 2.75 shown
  // without decimals becomes 3, and a later precision of 2 shows 3.00.
  const double v = GetValue();
  mPrecision = precision;
  WriteText(spin_value_text(v, mPrecision, mValueUnit, mSeparator));
}

void TBMDSpinEdit::SetValueUnit(std::string_view unit) {
  const double v = GetValue();
  mValueUnit = std::string(unit);
  WriteText(spin_value_text(v, mPrecision, mValueUnit, mSeparator));
}

void TBMDSpinEdit::SetDecimalSeparator(char c) {
  // Must come before the separator changes: "2.5" read with ',' would lose its point and give 25.
  const double v = GetValue();
  mSeparator = c;
  WriteText(spin_value_text(v, mPrecision, mValueUnit, mSeparator));
}

void TBMDSpinEdit::SetGaugeMinValue(double v) {
  if (v == mGaugeMin) return;
  mGaugeMin = v;
  RepaintGauge();
}

void TBMDSpinEdit::SetGaugeMaxValue(double v) {
  if (v == mGaugeMax) return;
  mGaugeMax = v;
  RepaintGauge();
}

void TBMDSpinEdit::SetGaugeAroundCenter(double v) {
  if (v == mGaugeCentre) return;
  mGaugeCentre = v;
  RepaintGauge();
}

void TBMDSpinEdit::SetGuageBeginColor(TColor c) {
  if (c == mBeginColour) return;
  mBeginColour = c;
  RepaintGauge();
}

void TBMDSpinEdit::SetGuageEndColor(TColor c) {
  if (c == mEndColour) return;
  mEndColour = c;
  RepaintGauge();
}

void TBMDSpinEdit::SetGuageHeight(std::int32_t h) {
  mGaugeHeight = std::max(h, 0);
  Relayout();
}

void TBMDSpinEdit::SetTrackBarWidth(std::int32_t w) { mTrackBarWidth = std::clamp(w, 50, 300); }

void TBMDSpinEdit::SetTrackBarOrientation(tTrackBarOrientation o) {
  mOrientation = o;
  RepaintPanel();
}

void TBMDSpinEdit::SetTrackBarEnabled(bool on) {
  mTrackBarEnabled = on;
  Relayout();
}

void TBMDSpinEdit::SetEnabled(bool on) {
  mEnabled = on;
  mEdit->set_enabled(on);
  RepaintGauge();
  RepaintPanel();
}

void TBMDSpinEdit::SetBounds(platform::rect bounds) {
  mBounds = bounds;
  if (mBounds.height() < MinimumHeight()) mBounds.bottom = mBounds.top + MinimumHeight();
  Relayout();
}

void TBMDSpinEdit::Relayout() {
  // Forms place their controls once; the panel and the gauge move as windows of the window system.
  const rLayout l = Layout();
  platform::window_system& ws = platform::current_window_system();
  auto apply = [&](platform::control* c, const platform::rect& r) {
    const platform::window_id w = c->drawable_window();
    if (w == 0) return;
    ws.move_window(w, {mBounds.left + cnEditBorder + r.left, mBounds.top + cnEditBorder + r.top});
    ws.resize_window(w, r.width(), r.height());
    ws.invalidate(w);
  };
  apply(mPanel, l.panel);
  apply(mGauge, l.gauge);
}

void TBMDSpinEdit::RepaintGauge() {
  if (mGauge->drawable_window() != 0) platform::current_window_system().invalidate(mGauge->drawable_window());
}

void TBMDSpinEdit::RepaintPanel() {
  if (mPanel->drawable_window() != 0) platform::current_window_system().invalidate(mPanel->drawable_window());
}

void TBMDSpinEdit::UpdateTrackBar() {
  if (mTrack == nullptr) return;
  const std::int32_t p = spin_track_position(GetValue(), mMinValue, mMaxValue);
  // An upright bar has its maximum at the top, so the position is mirrored.
  mTrack->set_value(mOrientation == tTrackBarOrientation::horizontal ? p : cnTrackRange - p);
}

// Returns 0 to swallow the key, or the key itself to let the form's edit append it. Keys placed by
// this method also return 0, or they would appear twice.
std::uint32_t TBMDSpinEdit::FilterKey(std::uint32_t c) {
  if (!mEditorEnabled || mReadOnly) return 0;
  const bool allowed =
      (c >= '0' && c <= '9') || c == '-' || c == '+' || c == std::uint32_t(std::uint8_t(mSeparator));
  if (c >= '!' && !allowed) return 0;
  // The form's edit appends what is typed. Where the caret of a desktop edit would stand elsewhere the
  // character is placed here: a selected text is replaced, and a number goes before its unit (which the
  // rewrite after each change keeps behind it).
  const std::string suffix = mValueUnit.empty() ? std::string() : " " + mValueUnit;
  std::string text = mAllSelected ? std::string() : mEdit->text();
  const bool before_unit = !suffix.empty() && text.size() >= suffix.size() && text.ends_with(suffix);
  if (!mAllSelected && !before_unit) return c;
  // With precision 0, typing 3 into "12 mm" takes off " mm", adds the digit and puts the unit
  // back: "123 mm". A selected text starts out empty instead, and TextChanged adds the unit after
  // the new digit.
  if (before_unit) text.resize(text.size() - suffix.size());
  // Only ASCII passes the filter above: the blank, the digits, the signs and the separator.
  text += static_cast<char>(c);
  if (before_unit) text += suffix;
  mAllSelected = false;
  if (text != mEdit->text()) {
    mEdit->set_text(text);
    TextChanged();
  }
  return 0;
}

bool TBMDSpinEdit::Key(platform::key_code key) {
  if (!mEnabled) return false;
  if (key == platform::key_code::up) {
    StepUp();
    return true;
  }
  if (key == platform::key_code::down) {
    StepDown();
    return true;
  }
  return false;
}

void TBMDSpinEdit::Focused(bool focused) {
  if (focused) {
    if (mAutoSelect) SelectAll();
    return;
  }
  mAllSelected = false;
  const double v = GetValue();
  const double held = spin_limit(v, mMinValue, mMaxValue);
  // Written only when the limits moved the value, so leaving an edit whose number is in range does
  // not reformat it. GetValue above has already replaced unreadable text.
  if (held != v) SetValue(held);
}

void TBMDSpinEdit::FocusEdit() {
  if (mOwner.focused() != mEdit->id()) mOwner.focus(*mEdit);
}

// Selection is just this flag: the next typed key or paste replaces the whole text, and the flag
// is cleared by that input, by losing the focus or by a press on the gauge or drop button.
void TBMDSpinEdit::SelectAll() { mAllSelected = true; }

void TBMDSpinEdit::StepUp() {
  FocusEdit();
  const double v = GetValue();
  // Equal limits mean none: the step is not pulled onto them.
  SetValue(mMinValue == mMaxValue ? v + mIncrement : spin_step_up(v, mIncrement, mMaxValue));
  // 51 marks a step up and 49 a step down; the posted call sets the position back to its middle,
  // 50, afterwards.
  mUpDownPosition = 51;
  // The posted call may run after this object is gone. It holds a weak pointer, so lock fails then
  // and the member is not touched.
  std::weak_ptr<bool> life = mLife;
  platform::current_window_system().post([this, life] {
    if (life.lock()) mUpDownPosition = 50;
  });
  if (mAutoSelect &&
      (platform::current_window_system().pointer().modifiers &
       (platform::mod_left_button | platform::mod_right_button | platform::mod_middle_button)) == 0)
    SelectAll();
  RepaintGauge();
}

void TBMDSpinEdit::StepDown() {
  FocusEdit();
  const double v = GetValue();
  SetValue(mMinValue == mMaxValue ? v - mIncrement : spin_step_down(v, mIncrement, mMinValue));
  mUpDownPosition = 49;
  std::weak_ptr<bool> life = mLife;
  platform::current_window_system().post([this, life] {
    if (life.lock()) mUpDownPosition = 50;
  });
  if (mAutoSelect &&
      (platform::current_window_system().pointer().modifiers &
       (platform::mod_left_button | platform::mod_right_button | platform::mod_middle_button)) == 0)
    SelectAll();
  RepaintGauge();
}

double TBMDSpinEdit::GaugeLo() const { return mGaugeMin == 0.0 && mGaugeMax == 0.0 ? mMinValue : mGaugeMin; }
double TBMDSpinEdit::GaugeHi() const { return mGaugeMin == 0.0 && mGaugeMax == 0.0 ? mMaxValue : mGaugeMax; }

void TBMDSpinEdit::PaintGauge(TBitmap& b) {
  const std::int32_t w = b.Width();
  const std::int32_t h = b.Height();
  if (w <= 0 || h <= 0) return;
  fill_rect(b, 0, 0, w, h, color_from_tcolor(clWindow) & 0xFFFFFF);
  const double lo = GaugeLo();
  const double hi = GaugeHi();
  // Parses the text itself instead of calling GetValue, which could rewrite the text and raise
  // OnChange in the middle of painting.
  const std::optional<double> parsed = spin_parse_text(mEdit->text(), mValueUnit, mSeparator);
  const double v = parsed.value_or(mMinValue);
  const rGaugeBar bar = spin_gauge_bar(v, lo, hi, mGaugeCentre, w);
  const std::uint32_t colour = mEnabled
                                   ? spin_gauge_colour(color_from_tcolor(mBeginColour) & 0xFFFFFF,
                                                       color_from_tcolor(mEndColour) & 0xFFFFFF, bar.weight)
                                   : cnSilver;
  // Painted in layers: the bar, the centre line over it, then the frame, which covers the bar's
  // outermost pixels.
  if (bar.drawn) fill_rect(b, bar.from, 0, bar.to, h, colour);
  if (bar.centred)
    fill_rect(b, bar.centre_x, 0, bar.centre_x + 1, h, color_from_tcolor(clSystemColor | 6u) & 0xFFFFFF);
  frame_rect(b, 0, 0, w, h, color_from_tcolor(clBtnFace) & 0xFFFFFF);
}

void TBMDSpinEdit::PaintPanel(TBitmap& b) {
  const std::int32_t w = b.Width();
  const std::int32_t h = b.Height();
  if (w <= 0 || h <= 0) return;
  fill_rect(b, 0, 0, w, h, color_from_tcolor(clBtnFace) & 0xFFFFFF);
  const rLayout l = Layout();
  const std::uint32_t ink = mEnabled ? 0x000000 : 0xA0A0A0;
  const platform::rect& ud = l.up_down;
  const std::int32_t mid = (ud.top + ud.bottom) / 2;
  // The pressed part is 0 for none, 1 for up, 2 for down and 3 for the drop button. PanelEvent
  // splits the pair at the same middle row, so the two must change together.
  draw_button(b, {ud.left, ud.top, ud.right, mid}, mPressedPart == 1);
  draw_button(b, {ud.left, mid, ud.right, ud.bottom}, mPressedPart == 2);
  const std::int32_t cx = (ud.left + ud.right) / 2;
  draw_arrow(b, cx, ud.top + (mid - ud.top) / 2 - 1, 3, arrow::up, ink);
  draw_arrow(b, cx, mid + (ud.bottom - mid) / 2 + 1, 3, arrow::down, ink);
  if (mTrackBarEnabled) {
    const platform::rect& d = l.drop;
    draw_button(b, d, mPressedPart == 3);
    const std::int32_t dx = (d.left + d.right) / 2;
    const std::int32_t dy = (d.top + d.bottom) / 2;
    // Our drawings of the two drop glyphs: a 9 × 8 arrow down over a line, a 9 × 9 arrow left.
    if (mOrientation == tTrackBarOrientation::horizontal) {
      fill_rect(b, dx - 4, dy - 4, dx + 5, dy - 3, ink);
      draw_arrow(b, dx, dy + 3, 5, arrow::down, ink);
    } else {
      draw_arrow(b, dx - 3, dy, 5, arrow::left, ink);
      fill_rect(b, dx + 3, dy - 4, dx + 4, dy + 5, ink);
    }
  }
}

void TBMDSpinEdit::PanelEvent(const platform::window_event& e) {
  platform::window_system& ws = platform::current_window_system();
  const platform::window_id self = mPanel->drawable_window();
  const rLayout l = Layout();
  switch (e.kind) {
    case platform::event_kind::paint:
      // The bitmap takes its size from the current layout at each paint, so a relayout has no need
      // to resize it.
      if (mPanelBitmap.SetSize(l.panel.width(), l.panel.height())) {
        PaintPanel(mPanelBitmap);
        present(self, mPanelBitmap);
      }
      break;
    case platform::event_kind::mouse_down: {
      if (e.button != platform::mouse_button::left || !mEnabled) break;
      const platform::point at{e.x, e.y};
      if (l.up_down.contains(at)) {
        const bool up = e.y < (l.up_down.top + l.up_down.bottom) / 2;
        mPressedPart = up ? 1 : 2;
        if (up) {
          StepUp();
        } else {
          StepDown();
        }
        ws.capture_mouse(self);
      } else if (mTrackBarEnabled && l.drop.contains(at)) {
        // The popup is placed and followed in screen coordinates, while events count from the
        // panel's corner, so the corner's screen position is added.
        const platform::point origin = ws.client_origin(self).value_or(platform::point{});
        mPressedPart = 3;
        ws.capture_mouse(self);
        DropPress({origin.x + e.x, origin.y + e.y});
      }
      RepaintPanel();
      break;
    }
    case platform::event_kind::mouse_move:
      if (DropDown()) {
        const platform::point origin = ws.client_origin(self).value_or(platform::point{});
        DropMove({origin.x + e.x, origin.y + e.y});
      }
      break;
    case platform::event_kind::mouse_up:
      if (e.button != platform::mouse_button::left) break;
      if (ws.mouse_capture() == self) ws.release_mouse();
      if (DropDown()) DropRelease();
      mPressedPart = 0;
      RepaintPanel();
      break;
    case platform::event_kind::capture_lost:
      // Losing the capture closes the popup as a release does; the value set by the drag so far
      // stays.
      if (DropDown()) DropRelease();
      mPressedPart = 0;
      RepaintPanel();
      break;
    default:
      break;
  }
}

void TBMDSpinEdit::GaugeEvent(const platform::window_event& e) {
  platform::window_system& ws = platform::current_window_system();
  const platform::window_id self = mGauge->drawable_window();
  switch (e.kind) {
    case platform::event_kind::paint: {
      const rLayout l = Layout();
      if (mGaugeBitmap.SetSize(l.gauge.width(), l.gauge.height())) {
        PaintGauge(mGaugeBitmap);
        present(self, mGaugeBitmap);
      }
      break;
    }
    case platform::event_kind::mouse_down:
      if (e.button != platform::mouse_button::left || !mEnabled) break;
      ws.capture_mouse(self);
      mGaugeCaptured = true;
      GaugePress(e.x);
      break;
    case platform::event_kind::mouse_move:
      if (mGaugeCaptured) GaugeMove(e.x);
      break;
    case platform::event_kind::mouse_up:
      if (e.button != platform::mouse_button::left || !mGaugeCaptured) break;
      // Cleared before the capture is given back, so moves that follow are no longer taken for a
      // drag.
      mGaugeCaptured = false;
      GaugeRelease(e.x);
      if (ws.mouse_capture() == self) ws.release_mouse();
      break;
    case platform::event_kind::capture_lost:
      mGaugeCaptured = false;
      break;
    default:
      break;
  }
}

void TBMDSpinEdit::ApplyGauge(std::int32_t x) {
  const double lo = GaugeLo();
  const double range = GaugeHi() - lo;
  const std::int32_t span = Layout().gauge.width() - 2;
  // An empty or reversed range gives no value to a press, even though the bar is drawn with a
  // range of 100 in that case.
  if (!(range > 0.0) || span <= 0) return;
  double v = lo + range * x / span;
  // Snaps to multiples counted from zero, halves going to the even one. In 0..100 over a span of
  // 100 pixels, x = 25 gives 25, and a gauge increment of 10 makes it 20.
  if (mIncrementGauge > 0.0) v = std::nearbyint(v / mIncrementGauge) * mIncrementGauge;
  SetValue(v);
}

void TBMDSpinEdit::GaugePress(std::int32_t x) {
  ApplyGauge(x);
  FocusEdit();
  // Must follow FocusEdit: gaining the focus may set the flag through Focused, and the drag is to
  // run without a selection until GaugeRelease.
  mAllSelected = false;
}

void TBMDSpinEdit::GaugeMove(std::int32_t x) { ApplyGauge(x); }

void TBMDSpinEdit::GaugeRelease(std::int32_t x) {
  ApplyGauge(x);
  if (mAutoSelect) SelectAll();
}

void TBMDSpinEdit::DropPress(platform::point screen) {
  if (!mEnabled || !mTrackBarEnabled) return;
  // The track bar belongs to the popup form, so its pointer is cleared together with the form.
  mTrackForm.reset();
  mTrack = nullptr;
  const bool horizontal = mOrientation == tTrackBarOrientation::horizontal;
  const std::int32_t pos = spin_track_position(GetValue(), mMinValue, mMaxValue);
  const std::int32_t length = mTrackBarWidth - 2 * cnTrackBorder;
  const std::int32_t centre = spin_track_thumb_centre(pos, length);
  const std::int32_t fw = horizontal ? mTrackBarWidth : cnTrackThickness;
  const std::int32_t fh = horizontal ? cnTrackThickness : mTrackBarWidth;
  // Placed at once where the form would be moved to: the thumb's centre under the press point. Across
  // the bar it starts at the drop button's lower edge (lower-right corner for an upright bar).
  platform::window_system& ws = platform::current_window_system();
  const platform::point panel = ws.client_origin(mPanel->drawable_window()).value_or(screen);
  const rLayout l = Layout();
  if (horizontal) {
    // Chosen so that DropMove, which takes the same origin and border off again, gets the thumb's
    // centre as its offset while the pointer rests. The thumb then stays in place when the drag
    // begins.
    mTrackOrigin = {screen.x - cnTrackBorder - centre, panel.y + l.drop.bottom};
  } else {
    // An upright bar counts from its bottom end.
    mTrackOrigin = {panel.x + l.drop.right, screen.y - cnTrackBorder - (length - centre)};
  }
  platform::form_options o;
  o.style = platform::form_style::popup;
  o.width = fw;
  o.height = fh;
  o.position = mTrackOrigin;
  mTrackForm = std::make_unique<platform::form>(o);
  platform::control_options t;
  t.bounds = {cnTrackBorder, cnTrackBorder, fw - cnTrackBorder, fh - cnTrackBorder};
  t.minimum = 0;
  t.maximum = cnTrackRange;
  mTrack = &mTrackForm->add(platform::control_kind::track_bar, t);
  mTrack->set_value(horizontal ? pos : cnTrackRange - pos);
  FocusEdit();
  mAllSelected = false;
  mTrackForm->show(false);
  mPressedPart = 3;
  RepaintPanel();
}

double TBMDSpinEdit::TrackValue(std::int32_t travel, std::int32_t travel_end) const {
  // A bar too short for its thumb to travel would divide by zero; it yields the minimum.
  if (travel_end <= 0) return mMinValue;
  double v = mMinValue + (mMaxValue - mMinValue) * travel / travel_end;
  // Multiples count from zero, not from the minimum. In 0..50, a travel of 33 out of 100 gives
  // 16.5, which an increment of 1 rounds to the even 16.
  if (mIncrementGauge > 0.0) v = std::nearbyint(v / mIncrementGauge) * mIncrementGauge;
  return v;
}

void TBMDSpinEdit::DropMove(platform::point screen) {
  if (!mTrackForm) return;
  const std::int32_t length = mTrackBarWidth - 2 * cnTrackBorder;
  const std::int32_t offset = mOrientation == tTrackBarOrientation::horizontal
                                  ? screen.x - (mTrackOrigin.x + cnTrackBorder)
                                  : (mTrackOrigin.y + cnTrackBorder + length) - screen.y;
  std::int32_t travel_end = 0;
  const std::int32_t travel = spin_track_travel(offset, length, travel_end);
  SetValue(TrackValue(travel, travel_end));
  UpdateTrackBar();
}

// Nothing is left to commit here, as DropMove has already written the value during the drag; this
// closes the popup and restores the button.
void TBMDSpinEdit::DropRelease() {
  mTrack = nullptr;
  mTrackForm.reset();
  mPressedPart = 0;
  if (mAutoSelect) SelectAll();
  RepaintPanel();
}

}  // namespace gui
