/*
 * Turns the numbers behind a digit read-out into drawn pictures. For each used group, HitDraw
 * takes a value from the event span, date or time, lets DigitGroupText format it to the group's
 * width, and maps each character to a glyph index. The glyph's picture entry is looked up by name
 * once found and then kept in glyphs, which all groups of the object share. The slot at that
 * position is pointed at the picture and does the actual drawing and hit testing.
 */
#include "design/com_digit_groups.h"

#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_obj_images.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"

namespace dsn {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A source that is nil gives 0, as does an unknown code, so the group still shows digits. The
// first test relies on the span codes from dvCTY to dvCDS forming one unbroken range.
double DigitValue(uint8_t code, const rDigitSources& s) {
  if (code >= dvCTY && code <= dvCDS) {
    if (s.span == nullptr) return 0;
    const pmk::rDateTimeSpan& p = *s.span;
    switch (code) {
      case dvCTY:
        return p.years;
      case dvCTN:
        return p.months;
      case dvCTW:
        return p.weeks;
      case dvCTD:
        return p.days;
      case dvCTH:
        return p.hours;
      case dvCTM:
        return p.minutes;
      case dvCTS:
        return p.seconds;
      case dvCDY:
        return p.calendar_years;
      case dvCDN:
        return p.calendar_months;
      case dvCDW:
        return p.calendar_weeks;
      case dvCDD:
        return p.days_after_months;
      case dvCDA:
        return p.calendar_days;
      case dvCDH:
        return p.hour;
      case dvCDM:
        return p.minute;
      case dvCDS:
        return p.second;
      default:
        return 0;
    }
  }
  switch (code) {
    case dvDYY:
      return s.date != nullptr ? s.date->year : 0;
    case dvDMM:
      return s.date != nullptr ? s.date->month : 0;
    case dvDDD:
      return s.date != nullptr ? s.date->day : 0;
    case dvTHR:
      return s.time != nullptr ? s.time->hour : 0;
    case dvTMN:
      return s.time != nullptr ? s.time->minute : 0;
    case dvTSC:
      return s.time != nullptr ? s.time->second : 0;
    default:
      return 0;
  }
}

// The sign goes before the fraction: -2.7 with both flags becomes 2.7 and then 2, while truncate
// alone gives -2.
double DigitGroupValue(const rDigitGroup& group, const rDigitSources& sources) {
  double v = DigitValue(group.value, sources);
  if (group.absolute != 0) v = std::fabs(v);
  if (group.truncate != 0) v = std::trunc(v);
  return v;
}

std::string DigitGroupText(const rDigitGroup& group, double value) {
  std::string text;
  pmk::float_to_text(0, pmk::cnConvZeroPad | pmk::cnConvAutoDecimals, group.digits, value, text);
  // A number too wide is replaced entirely rather than cut, since a cut number would read as a
  // wrong one: 123 in two digits shows "..".
  if (group.digits >= 0 && text.size() > size_t(group.digits)) text.assign(size_t(group.digits), '.');
  return text;
}

uint8_t DigitGlyphIndex(char c) {
  if (is_digit(c)) return uint8_t(c - '0');
  if (c == '.') return rObjDigits::glyphDot;
  if (c == ':') return rObjDigits::glyphColon;
  return rObjDigits::glyphOther;
}

std::string_view DigitGlyphSuffix(uint8_t index) {
  // The order must match the glyph constants of rObjDigits, because the index from DigitGlyphIndex
  // is used here directly.
  static constexpr std::string_view kSuffixes[rObjDigits::cnGlyphs] = {"0", "1", "2", "3", "4", "5", "6",
                                                                       "7", "8", "9", "x", "d", "c"};
  return index < rObjDigits::cnGlyphs ? kSuffixes[index] : kSuffixes[rObjDigits::glyphOther];
}

void rObjDigits::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  rDigitSources sources;
  sources.date = design.DateRecord();
  sources.time = design.TimeRecord();
  // The span to the relevant occurrence of the current event, which the frame keeps for the clock.
  auto* clock = dynamic_cast<rSkinClock*>(&design);
  if (clock != nullptr) sources.span = &clock->frame.occurrence_span;
  const std::string owner_name = owner != nullptr ? owner->name : std::string();
  for (rDigitGroup& group : groups) {
    if (group.used == 0) continue;
    const std::string text = DigitGroupText(group, DigitGroupValue(group, sources));
    for (int32_t p = 1; p <= group.digits && size_t(p) <= text.size(); ++p) {
      const uint8_t index = DigitGlyphIndex(text[size_t(p) - 1]);
      if (glyphs[index] == nullptr) {
        // A missing picture is looked up again at the next draw.
        const rDrawEntry* glyph =
            design.FindResource(owner_name + "_digit" + std::string(DigitGlyphSuffix(index)));
        // Only an SVG entry that has its element is kept; anything else leaves the cache empty.
        if (glyph != nullptr && glyph->kind == kindSvg && glyph->element) glyphs[index] = glyph;
      }
      rObjSVG* slot = group.slots[p - 1];
      const rDrawEntry* glyph = glyphs[index];
      // A position without a slot or picture stays blank, and the remaining positions are still
      // drawn.
      if (slot == nullptr || glyph == nullptr) continue;
      if (!slot->resource) slot->resource = std::make_unique<rObjRefByName>();
      // The lookup by name is skipped while the slot already refers to this glyph, so it is
      // normally needed only when the character changes.
      if (slot->resource->entry() != glyph) slot->resource->Resolve(glyph->name, design.LayerByNumber(1));
      slot->resource_flag = 1;
      slot->HitDraw(surface, design, hit);
    }
  }
}

}  // namespace dsn
