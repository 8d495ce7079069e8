/*
 * Resolves the named texts of a template and expands it into the string to draw. Resolver and
 * Expander walk the same tree of chunk lists: the first attaches a nested list to a reference, the
 * second adds up literals, info texts, countdown numbers and those nested lists. Resolving must
 * come first, since expansion skips a reference without a nested list. template_output keeps that
 * order and reuses the resolved tree while the text's key stays the same. Both sides read the
 * design through one rTemplateInput.
 */
#include "design/com_text_templates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_skins_element.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"

namespace dsn {

namespace {

// A double as a whole number, cut to the 64-bit range (NaN gives 0), so that no conversion overflows.
int64_t whole(double v) {
  // NaN is the one value unequal to itself. It has to leave here, as clamp would let it through to
  // a cast that is undefined for it.
  if (!(v == v)) return 0;
  // Just below 2^63, about 9.223e18, so the clamped value fits the cast.
  constexpr double kLimit = 9.2e18;
  return int64_t(std::clamp(std::trunc(v), -kLimit, kLimit));
}

int64_t add_saturated(int64_t a, int64_t b) {
  int64_t r = 0;
  // A sum overflows only when both terms have the same sign, so the sign of b tells which limit
  // was passed.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// visited_ lasts over all passes, while count_ starts again with each. A list compiled in one pass
// is first walked in the next, so names are taken level by level: if A refers to B, pass one
// expands A, pass two B, and pass three returns 0.
class Resolver {
 public:
  explicit Resolver(const rTemplateInput& input) : input_(input) {}

  // One pass; the number of names it expanded.
  int32_t Pass(cStringChunks& list) {
    count_ = 0;
    Walk(list, 0);
    return count_;
  }

 private:
  void Walk(cStringChunks& list, int32_t depth) {
    for (rStringChunk& c : list.chunks) {
      if (c.kind == chkNamed) Reference(c.name, c.nested, depth);
      if (!c.params) continue;
      for (rChunkParam& p : c.params->items)
        if (p.kind == cpkReference) Reference(p.text, p.nested, depth);
    }
  }

  void Reference(const std::string& name, std::unique_ptr<cStringChunks>& nested, int32_t depth) {
    if (nested) {
      if (depth + 1 < cnMaxTemplateDepth) Walk(*nested, depth + 1);
      return;
    }
    // An unknown or repeated name gets an empty list too, which marks the reference as handled, so
    // later passes do not look it up again.
    nested = std::make_unique<cStringChunks>();
    std::string key;
    pmk::string_upper_trim(name, key);
    if (std::find(visited_.begin(), visited_.end(), key) != visited_.end()) return;
    // Entered before the text is compiled, so a reference to A inside A's own text finds the name
    // here and stays empty.
    visited_.push_back(key);
    std::string text;
    if (input_.named_text && input_.named_text(name, text) && !text.empty()) {
      // Key 0 will do for a nested list, as template_output compares the key of the outermost list
      // alone.
      nested->Compile(text, 0);
      ++count_;
    }
  }

  const rTemplateInput& input_;
  std::vector<std::string> visited_;
  int32_t count_ = 0;
};

class Expander {
 public:
  explicit Expander(const rTemplateInput& input) : input_(input) {}

  void List(const cStringChunks& list, int32_t depth, std::string& out) const {
    // The same limit as in Resolver: lists at depths 0 to 31 are expanded.
    if (depth >= cnMaxTemplateDepth) return;
    for (const rStringChunk& c : list.chunks) {
      if (c.kind == chkLiteral) {
        out += c.name;
      } else if (c.kind == chkNamed) {
        if (c.nested) List(*c.nested, depth + 1, out);
      } else if (c.kind <= chkLocaleDatetimeCdown) {
        Info(c, depth, out);
      } else {
        Number(c, depth, out);
      }
    }
  }

 private:
  // Calling an empty std::function would throw, so a missing callback counts as empty text.
  std::string InfoText(int32_t n) const { return input_.info_text ? input_.info_text(n) : std::string(); }

  // A parameter's text: a quoted text as it is, a reference expanded; other forms add nothing when
  // quoted_only, else their text as written.
  void ParamText(const rChunkParam& p, int32_t depth, bool quoted_only, std::string& out) const {
    if (p.kind == cpkReference) {
      if (p.nested) List(*p.nested, depth + 1, out);
    } else if (p.kind == cpkQuoted || !quoted_only) {
      out += p.text;
    }
  }

  void Info(const rStringChunk& c, int32_t depth, std::string& out) const {
    std::string text;
    switch (c.kind) {
      case chkText:
        text = InfoText(input_.title_info_index);
        break;
      case chkEvent:
        text = InfoText(5);
        break;
      case chkMsg:
        // States without a case leave the text empty, which lets the "empty" parameter below take
        // over.
        switch (input_.design_state) {
          case 2:
            text = InfoText(3);
            break;
          case 3:
            text = InfoText(4);
            break;
          case 5:
            text = InfoText(7);
            break;
          case 6:
            text = InfoText(8);
            break;
          default:
            break;
        }
        break;
      case chkInfo:
        text = InfoText(2);
        break;
      case chkLocaleDatetimeCdown:
        text = InfoText(16);
        break;
      default:
        break;
    }
    if (text.empty() && c.params) {
      if (const rChunkParam* empty = c.params->Find("empty"); empty != nullptr)
        ParamText(*empty, depth, false, text);
    }
    out += text;
  }

  void Number(const rStringChunk& c, int32_t depth, std::string& out) const {
    const bool coming = c.kind >= chkAYears;
    const pmk::rDateTimeSpan& s = input_.countdown[coming ? 1 : 0];
    // Maps a kind of the coming occurrence to its plain counterpart, which needs both groups of
    // kinds in the same order.
    const int32_t base = coming ? c.kind - (chkAYears - chkYears) : c.kind;
    int64_t part = 0;
    double total = 0;
    switch (base) {
      case chkYears:
        part = s.calendar_years, total = s.years;
        break;
      case chkMonths:
        part = s.calendar_months, total = s.months;
        break;
      case chkWeeks:
        part = s.calendar_weeks, total = s.weeks;
        break;
      case chkDays:
        part = s.days_after_months, total = s.days;
        break;
      case chkWeekDays:
        part = s.calendar_days, total = s.calendar_days;
        break;  // no total of its own
      case chkHours:
        part = s.hour, total = s.hours;
        break;
      case chkMinutes:
        part = s.minute, total = s.minutes;
        break;
      default:
        part = s.second, total = s.seconds;
        break;
    }
    // After the event the span is negative; the time since it counts up.
    if (input_.design_state == 5 || input_.design_state == 6) {
      part = -part;
      total = -total;
    }
    // The length of the chunk's name is the minimum width: with a two-character name a part of 5
    // prints as "05". Week days and the coming kinds start from width 1.
    int32_t digits = c.kind == chkWeekDays || coming ? 1 : int32_t(c.name.size());
    if (!c.params || c.params->items.empty()) {
      std::string text;
      pmk::int_to_text(digits > 1 ? pmk::cnConvZeroPad : 0, digits, text, part);
      out += text;
      return;
    }
    const cChunkParams& params = *c.params;
    auto has = [&](std::string_view name) { return params.Find(name) != nullptr; };
    // A parameter of the right name that holds no number counts as absent.
    auto numeric = [&](std::string_view name) {
      const rChunkParam* p = params.Find(name);
      return p != nullptr && p->kind == cpkNumber ? p : nullptr;
    };
    bool is_double = false;
    double real = 0;
    int64_t integer = part;
    int32_t decimals = 2;
    // "round", "trunc" and "frac" matter only together with "total". A total of 1.75 gives 2 with
    // "round", 1 with "trunc", and otherwise stays a real number with 2 decimals unless "frac"
    // says how many.
    if (has("total")) {
      if (has("round")) {
        integer = whole(std::round(total));
      } else if (has("trunc")) {
        integer = whole(total);
      } else {
        is_double = true;
        real = total;
        if (const rChunkParam* frac = numeric("frac"))
          decimals = int32_t(std::clamp(whole(frac->number), int64_t(0), int64_t(64)));
      }
    }
    if (has("abs")) {
      real = std::fabs(real);
      // The lowest 64-bit value has no positive counterpart, so it becomes the highest one.
      integer = integer == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                               : std::llabs(integer);
    }
    // Added after "abs": a part of -3 with "abs" and inc=1 gives 4, not 2.
    if (const rChunkParam* inc = numeric("inc")) {
      if (is_double)
        real += inc->number;
      else
        integer = add_saturated(integer, whole(inc->number));
    }
    if (const rChunkParam* min = numeric("min")) {
      // Below the minimum the whole chunk vanishes, suffix included, whereas "hide" leaves out the
      // digits alone.
      if (is_double ? real < min->number : integer < whole(min->number)) return;
    }
    if (!has("hide")) {
      bool zero_fill = digits > 1;
      if (const rChunkParam* d = numeric("digits")) {
        digits = int32_t(std::clamp(whole(d->number), int64_t(0), int64_t(cnMaxTemplateDigits)));
        // An explicit width always fills with zeros: digits=3 prints 7 as "007".
        zero_fill = true;
      }
      const uint16_t flags =
          uint16_t((zero_fill ? pmk::cnConvZeroPad : 0) | (has("digest") ? pmk::cnConvGroup : 0));
      std::string text;
      if (is_double)
        pmk::float_to_text(decimals, flags, digits, real, text);
      else
        pmk::int_to_text(flags, digits, text, integer);
      out += text;
    }
    // "s1" is the suffix for a whole 1 or -1. A real number takes "sx" even at 1.0.
    const rChunkParam* suffix = params.Find(!is_double && (integer == 1 || integer == -1) ? "s1" : "sx");
    if (suffix != nullptr) ParamText(*suffix, depth, true, out);
  }

  const rTemplateInput& input_;
};

}  // namespace

// The spans are copied, but both callbacks keep hold of the design, and named_text of the current
// list as well, so the record must not outlive them.
rTemplateInput design_template_input(const rSkinObject& design, const cDrawEntries* current,
                                     const pmk::rDateTimeSpan& stored, const pmk::rDateTimeSpan& coming) {
  rTemplateInput in;
  in.design_state = design.DesignState();
  in.title_info_index = design.TitleInfoIndex();
  in.countdown[0] = stored;
  in.countdown[1] = coming;
  in.info_text = [&design](int32_t n) { return design.InfoText(n); };
  in.named_text = [&design, current](std::string_view name, std::string& text) {
    const rDrawEntry* entry = current != nullptr ? current->FindByNameFlat(name) : nullptr;
    // The resources are asked only when the current list has no entry of that name. An entry found
    // there that is no named value ends the search with false.
    if (entry == nullptr) entry = design.FindResource(name);
    return entry != nullptr && entry->kind == kindNamedValue && entry->element &&
           entry->element->TextValue(text);
  };
  return in;
}

rTemplateInput frame_template_input(const rSkinObject& design) {
  if (const auto* clock = dynamic_cast<const rSkinClock*>(&design))
    return design_template_input(design, clock->frame_list, clock->frame.countdown_span,
                                 clock->frame.occurrence_span);
  const pmk::rDateTimeSpan none{};
  return design_template_input(design, nullptr, none, none);
}

void countdown_span(pmk::rDateTimeSpan& span, double now, double target) {
  pmk::datetime_span(span, now, target);
}

void PrepareTemplate(const rTemplateInput& input, cStringChunks& chunks, uint32_t key,
                     std::string_view text) {
  chunks.Compile(text, key);
  // Every pass expands names not seen before, so the passes end once the design's names run out.
  Resolver resolver(input);
  while (resolver.Pass(chunks) > 0) {
  }
}

std::string ExpandTemplate(const rTemplateInput& input, const cStringChunks& chunks) {
  std::string out;
  Expander(input).List(chunks, 0, out);
  return out;
}

std::string template_output(const rTemplateInput& input, std::unique_ptr<cStringChunks>& chunks,
                            std::string_view text) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  const uint32_t key = text_crc32(text);
  // Named texts are resolved only when this compiles, so a change to one is not seen while the
  // outer text keeps its key. Info texts and countdown spans are read anew at each expansion.
  if (!chunks || chunks->key != key) {
    chunks = std::make_unique<cStringChunks>();
    PrepareTemplate(input, *chunks, key, text);
  }
  return ExpandTemplate(input, *chunks);
}

}  // namespace dsn
