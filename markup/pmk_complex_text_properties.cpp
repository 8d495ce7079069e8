// The rich text's properties: reading the keys of sections and spans (with variables), and what each
// property does to the font, the current style and the surface.
#include "markup/pmk_complex_text_properties.h"

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer.h"

namespace mkp {

namespace {

// Brings a name or word to the upper-case, trimmed form in which keys, variable names and
// alignment words are compared.
std::string key_of(std::string_view text) {
  std::string key;
  pmk::string_upper_trim(text, key);
  return key;
}

// The surface keeps colours packed with the bytes R, G, B, A in memory; the text speaks 0xAARRGGBB.
uint32_t argb_of_packed(uint32_t packed) {
  // Alpha and green stay in place while red and blue change sides: packed 0x80332211 becomes
  // 0x80112233. The same swap would also convert back.
  return (packed & 0xFF00FF00u) | ((packed & 0xFFu) << 16) | ((packed >> 16) & 0xFFu);
}

// Changes one bit and leaves the others alone: style 3 with bit 2 switched off gives 1, so ending
// italic keeps bold.
uint8_t with_bit(uint8_t style, uint8_t bit, uint8_t on) { return on != 0 ? uint8_t(style | bit) : uint8_t(style & ~bit); }

// Font sizes outside this range are no size: a negative size would turn the glyphs upside down and a
// huge one would make outlines the size of a house.
constexpr double kMaxFontSize = 1000.0;

}  // namespace

// The comparison is exact, so the key must already have gone through key_of. An unknown key gives
// 0, which falls into the default case of the callers' switches, and the property is passed over.
uint8_t text_property_id(const std::string& key) {
#define MKP_TEXT_PROPERTY_MATCH(id, name, text) \
  if (key == text) return id;
  MKP_TEXT_PROPERTY_KEYS(MKP_TEXT_PROPERTY_MATCH)
#undef MKP_TEXT_PROPERTY_MATCH
  return 0;
}

// ---- the property classes ----

bool cPropertyString::Preview(cComplexText& document) {
  if (Id() == lpFace) document.Painter().SetFace(mText);
  // The style points at this very property, so the property must stay alive while it is the
  // current link. An empty text means no link; SpanProperties relies on that for the restore value
  // of a link that starts in plain text.
  if (Id() == lpHref) document.Style().href = mText.empty() ? nullptr : this;
  return true;
}

// An href needs nothing at drawing time, because layout has already attached the link records to
// the bits.
void cPropertyString::Apply(cComplexText& document, bool captured) {
  if (Id() == lpFace) document.Painter().SetFace(mText);
}

bool cPropertyValue::Preview(cComplexText& document) {
  if (Id() == lpSpacing) document.Style().spacing = mValue;
  return true;
}

// Bold and italic go to the painter, because they belong to the font the text is measured with.
// Strike, underline and words-only are just noted in the style until Apply sets them on the
// surface.
bool cPropertyStatus::Preview(cComplexText& document) {
  cTextPainter& p = document.Painter();
  rTextStyle& st = document.Style();
  switch (Id()) {
    case lpBold: p.SetStyle(with_bit(p.GetStyle(), 1, mOn)); break;
    case lpItalic: p.SetStyle(with_bit(p.GetStyle(), 2, mOn)); break;
    // The current value follows the replay, so that the end of a span brings back the value before
    // it and a later span records that one as its restore value.
    case lpStrike: st.strike = mOn; break;
    case lpUnderline: st.underline = mOn; break;
    case lpWordsOnly: st.words_only = mOn; break;
    case lpFlat:
      // Flat and outline are opposite views of one setting: flat on is the same as outline off,
      // and both keep st.flat up to date.
      p.SetTextModeFull(mOn == 0);
      st.flat = mOn;
      break;
    case lpOutline:
      p.SetTextModeFull(mOn);
      st.flat = mOn == 0;
      break;
    default: break;
  }
  return true;
}

// Overwrites the value with the one in force now, which turns a restore property into a snapshot
// of the surface just before its span. Without a surface, the settings that live there keep the
// value they were built with.
void cPropertyStatus::Capture(cComplexText& document) {
  rnd::cRendererSurface* s = document.Surface();
  switch (Id()) {
    case lpBold: mOn = (document.Painter().GetStyle() & 1) != 0; break;
    case lpItalic: mOn = (document.Painter().GetStyle() & 2) != 0; break;
    case lpStrike: if (s) mOn = s->GetStrikeout(); break;
    case lpUnderline: if (s) mOn = s->GetUnderline(); break;
    case lpWordsOnly: if (s) mOn = s->GetUnderlineWordsOnly(); break;
    case lpFlat: if (s) mOn = s->GetTextModeFull() == 0; break;
    case lpOutline: if (s) mOn = s->GetTextModeFull(); break;
    default: break;
  }
}

void cPropertyStatus::Apply(cComplexText& document, bool captured) {
  rnd::cRendererSurface* s = document.Surface();
  switch (Id()) {
    case lpBold:
    case lpItalic:
    case lpFlat:
    // These four act through the painter, which is also what drawing needs, so Preview does the
    // whole job.
    case lpOutline: Preview(document); break;
    case lpStrike: if (s) s->SetStrikeout(mOn, 0); break;
    case lpUnderline: if (s) s->SetUnderline(mOn, 0); break;
    case lpWordsOnly:
      if (s) {
        // One property drives both flags, so struck and underlined text skip the blanks alike.
        s->SetStrikeoutWordsOnly(mOn);
        s->SetUnderlineWordsOnly(mOn);
      }
      break;
    default: break;
  }
}

bool cPropertyUnitValue::Preview(cComplexText& document) {
  cTextPainter& p = document.Painter();
  if (mUnit == unPixels) {
    p.SetSize(mSize);
  } else {
    p.SetSizePt(mSize);
  }
  // Has to follow the size change, since the painter answers for its current font.
  document.Style().line_height = p.GetTextHeight();
  return true;
}

// A snapshot is taken in pixels whatever unit the property had, so unit and size are replaced
// together.
void cPropertyUnitValue::Capture(cComplexText& document) {
  mUnit = unPixels;
  mSize = document.Painter().GetSize();
}

// Takes effect through the style alone: Stamp copies it onto the bits during layout.
bool cPropertyAlign::Preview(cComplexText& document) {
  if (Id() == lpAlignX) document.Style().alignx = mCode;
  if (Id() == lpAlignY) document.Style().aligny = mCode;
  return true;
}

// Records the colour in the style and leaves the surface alone. SpanProperties reads it from there
// as the value to return to after a span.
bool cPropertyColor::Preview(cComplexText& document) {
  rTextStyle& st = document.Style();
  switch (Id()) {
    case lpTextColor: st.ct = mColour; break;
    case lpBackColor: st.cb = mColour; break;
    case lpPenColor: st.cp = mColour; break;
    case lpFillColor: st.cf = mColour; break;
    default: break;
  }
  return true;
}

void cPropertyColor::Capture(cComplexText& document) {
  rnd::cRendererSurface* s = document.Surface();
  if (s == nullptr) return;
  switch (Id()) {
    case lpTextColor: mColour = argb_of_packed(s->GetTextColor()); break;
    // For background, pen and fill, 0 stands for switched off, and Apply turns it back into the
    // matching Off call. Text colour has no such state and is passed through as it is.
    case lpBackColor: mColour = s->IsTextBackOn() ? argb_of_packed(s->GetTextBackColor()) : 0; break;
    case lpPenColor: mColour = s->IsPenOn() && s->IsPenSolid() ? argb_of_packed(s->GetPenColor()) : 0; break;
    case lpFillColor: mColour = s->IsFillOn() && s->IsFillSolid() ? argb_of_packed(s->GetFillColor()) : 0; break;
    default: break;
  }
}

void cPropertyColor::Apply(cComplexText& document, bool captured) {
  rnd::cRendererSurface* s = document.Surface();
  if (s == nullptr) return;
  switch (Id()) {
    case lpTextColor: s->SetTextColorARGB(mColour); break;
    case lpBackColor:
      if (mColour == 0) {
        s->TextBackOff();
      } else {
        s->SetTextBackColorARGB(mColour);
      }
      break;
    case lpPenColor:
      if (mColour == 0) {
        s->PenOff();
      } else {
        // The pen may have been switched off by an earlier 0, so it is made solid again before it
        // gets its colour; the fill below works the same way.
        s->PenSolid();
        s->SetPenColorARGB(mColour);
      }
      break;
    case lpFillColor:
      if (mColour == 0) {
        s->FillOff();
      } else {
        s->FillSolid();
        s->SetFillColorARGB(mColour);
      }
      break;
    default: break;
  }
}

// Carries out a list on the surface while drawing, in list order.
void properties_apply(cComplexText& document, const cPropertyEntries* list) {
  if (list == nullptr) return;
  for (const rPropertyEntry& e : *list) {
    if (e.capture != 0 && e.partner != nullptr) {
      // The partner is the restore property of the same span. It must read the surface before the
      // new value is applied, or the end of the span would restore the span's own value. The
      // capture flag is left set, so every drawing takes a fresh snapshot.
      e.partner->Capture(document);
      e.prop->Apply(document, true);
    } else {
      e.prop->Apply(document, false);
    }
  }
}

// Replays a list on the painter and the style without drawing. Layout passes raise as false, so a
// property that reports failure there is passed over and the rest still run.
void properties_preview(cComplexText& document, const cPropertyEntries* list, bool raise) {
  if (list == nullptr) return;
  for (const rPropertyEntry& e : *list) {
    if (!e.prop->Preview(document) && raise) pmk::error_raise(pmk::errPMKCall, "{not pe.prop.Preview(Self)}");
  }
}

// ---- variables ----

const rVarDecl* cVarDecls::Find(const std::string& name) const {
  const std::string key = key_of(name);
  for (const rVarDecl& d : mDecls)
    if (d.name == key) return &d;
  return nullptr;
}

void cVarDecls::Declare(const std::string& name, const rRMProperty* property) {
  const std::string key = key_of(name);
  for (rVarDecl& d : mDecls) {
    if (d.name == key) {
      // A later declaration of the same name replaces the earlier one in place. Each name thus has
      // one entry, which keeps Count usable as the bound for chains in Resolve. The property is
      // borrowed, not copied.
      d.property = property;
      return;
    }
  }
  mDecls.push_back({key, property});
}

// ---- reading values ----

const rRMProperty* cComplexText::Resolve(const rRMProperty* property) const {
  // A chain of references ends within as many steps as there are declarations; one that does not
  // refers to itself somewhere and gives no value.
  size_t steps = 0;
  while (property != nullptr && property->value.kind == ET_DEREF) {
    // With two declarations three dereferences pass and the fourth gives up. An undeclared name
    // makes the property null, which ends the loop as well.
    if (steps++ > mDecls.Count()) return nullptr;
    const rVarDecl* d = mDecls.Find(*property->value.data.string);
    property = d != nullptr ? d->property : nullptr;
  }
  return property;
}

// This and the readers below follow variables first and then convert. They return false both for a
// broken chain and for a value of the wrong kind, and callers drop the property in either case.
bool cComplexText::ValueText(const rRMProperty* property, std::string& out) const {
  const rRMProperty* p = Resolve(property);
  return p != nullptr && rnmk_property_text(p, out);
}
bool cComplexText::ValueInt(const rRMProperty* property, int32_t& out) const {
  const rRMProperty* p = Resolve(property);
  return p != nullptr && rnmk_property_int(p, out);
}
bool cComplexText::ValueReal(const rRMProperty* property, double& out) const {
  const rRMProperty* p = Resolve(property);
  return p != nullptr && rnmk_property_real(p, out);
}
bool cComplexText::ValueFlag(const rRMProperty* property, uint8_t& out) const {
  const rRMProperty* p = Resolve(property);
  return p != nullptr && rnmk_property_flag(p, out);
}
bool cComplexText::ValueColor(const rRMProperty* property, uint32_t& out) const {
  const rRMProperty* p = Resolve(property);
  return p != nullptr && rnmk_property_color(p, out);
}

// Reads an absolute size, or one relative to the painter's current size such as "+2" or "-10%".
// The size is written just on success and is expressed in the unit handed back with it.
bool cComplexText::ReadFontSize(const rRMProperty* property, double& size, uint8_t& unit) {
  if (property == nullptr) return false;
  // The unit comes from the property as written, before any variable is followed; anything other
  // than PX counts as points.
  unit = property->type != nullptr && key_of(property->type->name) == "PX" ? unPixels : unPoints;
  double number = 0.0;
  if (ValueReal(property, number)) {
    // Written as a negated range so that a value that is not a number fails too.
    if (!(number > 0.0 && number <= kMaxFontSize)) return false;
    size = number;
    return true;
  }
  std::string text;
  if (!ValueText(property, text) || text.empty()) return false;
  // What did not read as a number must carry a sign to count as a relative size.
  if (text[0] != '+' && text[0] != '-') return false;
  const double sign = text[0] == '-' ? -1.0 : 1.0;
  std::string digits;
  bool percent = false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.') {
      digits += c;
    } else if (c == '%' && i + 1 == text.size()) {
      percent = true;
    } else {
      return false;
    }
  }
  const double amount = pmk::text_to_float(digits, 12, 0);
  if (!(amount > 0.0)) return false;
  const double base = unit == unPixels ? Painter().GetSize() : Painter().GetSizePt();
  // From a base of 12, "+50%" gives 12 + 0.12 * 50 = 18 and "-2" gives 10. "-100%" gives 0, which
  // the range check below refuses.
  const double result = percent ? base + base / 100.0 * sign * amount : base + sign * amount;
  if (!(result > 0.0 && result <= kMaxFontSize)) return false;
  size = result;
  return true;
}

namespace {

// Translates an alignment word for one axis. LEFT, RIGHT, JUSTIFY and WIDTH are known
// horizontally, TOP and BOTTOM vertically, and CENTER on both. For any other word it returns false
// and leaves the code alone.
bool align_word(uint8_t id, const std::string& word, uint8_t& code) {
  const std::string key = key_of(word);
  if (id == lpAlignX) {
    if (key == "LEFT") code = caLeft;
    else if (key == "RIGHT") code = caRight;
    else if (key == "CENTER") code = caCenter;
    else if (key == "JUSTIFY") code = caJustify;
    else if (key == "WIDTH") code = caWidth;
    else return false;
    return true;
  }
  if (key == "TOP") code = caTop;
  else if (key == "CENTER") code = caCenter;
  else if (key == "BOTTOM") code = caBottom;
  else return false;
  return true;
}

// Maps a property to its entry in rTextStyle::inherit. Flat and outline share one because they
// share the style's flat field. Properties without an entry, such as face and size, give -1, which
// must be checked before it is used as an index.
int inherit_slot(uint8_t id) {
  switch (id) {
    case lpStrike: return rTextStyle::inStrike;
    case lpUnderline: return rTextStyle::inUnderline;
    case lpWordsOnly: return rTextStyle::inWordsOnly;
    case lpFlat:
    case lpOutline: return rTextStyle::inFlat;
    case lpTextColor: return rTextStyle::inText;
    case lpBackColor: return rTextStyle::inBack;
    case lpPenColor: return rTextStyle::inPen;
    case lpFillColor: return rTextStyle::inFill;
    default: return -1;
  }
}

// Every id other than text, background and pen ends at the fill colour, so this is to be called
// with the four colour ids alone.
uint32_t& colour_field(rTextStyle& st, uint8_t id) {
  switch (id) {
    case lpTextColor: return st.ct;
    case lpBackColor: return st.cb;
    case lpPenColor: return st.cp;
    default: return st.cf;
  }
}

}  // namespace

// Turns a section's keys into a property list and makes them current at once. Nothing is recorded
// to undo them. The result is null when no key gave a property.
tPropertyList cComplexText::SectionProperties(rRMProperty* first) {
  auto list = std::make_unique<cPropertyEntries>();
  for (rRMProperty* p = first; p != nullptr; p = p->next) {
    if (p->name == nullptr) continue;
    if (p->reference != 0) {
      // A reference declares a variable and produces no property. Values are resolved during this
      // same walk, so a variable has to be declared before the key that uses it.
      mDecls.Declare(*p->name, p);
      continue;
    }
    const uint8_t id = text_property_id(key_of(*p->name));
    std::unique_ptr<cLayoutProperty> prop;
    switch (id) {
      case lpAlignX:
      case lpAlignY: {
        std::string word;
        uint8_t code = 0;
        // A value that cannot be read leaves prop empty: the key is dropped and the current style
        // stays as it was.
        if (!ValueText(p, word) || !align_word(id, word, code)) break;
        (id == lpAlignX ? mStyle.alignx : mStyle.aligny) = code;
        prop = std::make_unique<cPropertyAlign>(id, code);
        break;
      }
      case lpSpacing: {
        double v = 0.0;
        if (!ValueReal(p, v)) break;
        mStyle.spacing = v;
        prop = std::make_unique<cPropertyValue>(id, v);
        break;
      }
      case lpFace: {
        std::string face;
        if (!ValueText(p, face)) break;
        prop = std::make_unique<cPropertyString>(id, face);
        // The face is set on the painter right away, so text measured after this has the new font.
        prop->Preview(*this);
        break;
      }
      case lpSize: {
        double size = 0.0;
        uint8_t unit = unPoints;
        if (!ReadFontSize(p, size, unit)) break;
        prop = std::make_unique<cPropertyUnitValue>(id, size, unit);
        // Previewing now also matters for a relative size that follows: it starts from this one.
        prop->Preview(*this);
        break;
      }
      case lpBold:
      case lpItalic:
      case lpStrike:
      case lpUnderline:
      case lpWordsOnly:
      case lpFlat:
      case lpOutline: {
        uint8_t on = 0;
        if (!ValueFlag(p, on)) break;
        prop = std::make_unique<cPropertyStatus>(id, on);
        if (id == lpBold || id == lpItalic) {
          prop->Preview(*this);
        } else {
          if (id == lpStrike) mStyle.strike = on;
          if (id == lpUnderline) mStyle.underline = on;
          if (id == lpWordsOnly) mStyle.words_only = on;
          if (id == lpFlat) mStyle.flat = on;
          if (id == lpOutline) mStyle.flat = on == 0;
          // From here on the style holds a value given by the text, so a span need not capture the
          // surface's value for this setting.
          mStyle.inherit[inherit_slot(id)] = 0;
        }
        break;
      }
      case lpTextColor:
      case lpBackColor:
      case lpPenColor:
      case lpFillColor: {
        uint32_t colour = 0;
        if (!ValueColor(p, colour)) break;
        prop = std::make_unique<cPropertyColor>(id, colour);
        colour_field(mStyle, id) = colour;
        mStyle.inherit[inherit_slot(id)] = 0;
        break;
      }
      default: break;
    }
    // Section entries have no partner and no capture flag, so properties_apply simply applies
    // them.
    if (prop) list->push_back({std::move(prop), nullptr, 0});
  }
  if (list->empty()) return nullptr;
  return list;
}

// Builds two lists for a span: the returned one starts it and restore ends it. Each key is read
// and made current before the next one is looked at, so the value to go back to is the one just
// before that key, even when a span names the same key twice.
tPropertyList cComplexText::SpanProperties(rRMProperty* first, tPropertyList& restore) {
  auto apply = std::make_unique<cPropertyEntries>();
  auto back = std::make_unique<cPropertyEntries>();
  cTextPainter& painter = Painter();
  for (rRMProperty* p = first; p != nullptr; p = p->next) {
    // Unlike in a section, a reference is skipped here: spans do not declare variables.
    if (p->name == nullptr || p->reference != 0) continue;
    const uint8_t id = text_property_id(key_of(*p->name));
    std::unique_ptr<cLayoutProperty> now, before;
    switch (id) {
      case lpFace: {
        std::string face;
        if (!ValueText(p, face)) break;
        std::string current;
        painter.GetFace(current);
        now = std::make_unique<cPropertyString>(id, face);
        before = std::make_unique<cPropertyString>(id, current);
        break;
      }
      case lpSize: {
        double size = 0.0;
        uint8_t unit = unPoints;
        if (!ReadFontSize(p, size, unit)) break;
        now = std::make_unique<cPropertyUnitValue>(id, size, unit);
        // The old size is kept in the unit of the new one, read from the painter before Preview
        // changes it.
        before = std::make_unique<cPropertyUnitValue>(id, unit == unPixels ? painter.GetSize() : painter.GetSizePt(),
                                                      unit);
        break;
      }
      case lpBold:
      case lpItalic:
      case lpStrike:
      case lpUnderline:
      case lpWordsOnly:
      case lpFlat:
      case lpOutline: {
        uint8_t on = 0;
        if (!ValueFlag(p, on)) break;
        uint8_t old = 0;
        switch (id) {
          case lpBold: old = (painter.GetStyle() & 1) != 0; break;
          case lpItalic: old = (painter.GetStyle() & 2) != 0; break;
          case lpStrike: old = mStyle.strike; break;
          case lpUnderline: old = mStyle.underline; break;
          case lpWordsOnly: old = mStyle.words_only; break;
          case lpFlat: old = mStyle.flat; break;
          // The remaining id is outline, whose value is the opposite of the stored flat setting.
          default: old = mStyle.flat == 0; break;
        }
        now = std::make_unique<cPropertyStatus>(id, on);
        before = std::make_unique<cPropertyStatus>(id, old);
        break;
      }
      case lpTextColor:
      case lpBackColor:
      case lpPenColor:
      case lpFillColor: {
        uint32_t colour = 0;
        if (!ValueColor(p, colour)) break;
        now = std::make_unique<cPropertyColor>(id, colour);
        before = std::make_unique<cPropertyColor>(id, colour_field(mStyle, id));
        break;
      }
      case lpHref: {
        std::string target;
        if (!ValueText(p, target)) break;
        now = std::make_unique<cPropertyString>(id, target);
        // A missing link is kept as an empty text, which Preview turns back into no link.
        before = std::make_unique<cPropertyString>(id, mStyle.href != nullptr ? mStyle.href->Text() : std::string());
        break;
      }
      default: break;
    }
    if (!now) continue;
    // The bare pointers are taken before the owners move into the lists; the objects themselves
    // stay where they are. Each entry points at its partner in the other list, so both lists have
    // to live equally long. For a span that sets size 12 and then 14 from 10, the restore list
    // holds 12 and then 10, and its replay ends at 10.
    cLayoutProperty* now_raw = now.get();
    cLayoutProperty* before_raw = before.get();
    // Restore entries go to the front: replayed, they undo the span in the reverse order.
    back->insert(back->begin(), rPropertyEntry{std::move(before), now_raw, 0});
    apply->push_back({std::move(now), before_raw, 0});
    rPropertyEntry& entry = apply->back();
    const int slot = inherit_slot(id);
    if (slot >= 0) {
      // A set inherit mark means that the text has not yet given this setting, so the old value
      // recorded above is not the surface's. The entry then asks properties_apply to capture the
      // real one when drawing. The mark is cleared so that a nested span restores this span's
      // value instead.
      entry.capture = mStyle.inherit[slot];
      mStyle.inherit[slot] = 0;
      // The style is brought up to date here for all settings that have an inherit slot, so that
      // the next key or a nested span finds the right old value.
      switch (id) {
        case lpStrike: mStyle.strike = static_cast<cPropertyStatus*>(now_raw)->On(); break;
        case lpUnderline: mStyle.underline = static_cast<cPropertyStatus*>(now_raw)->On(); break;
        case lpWordsOnly: mStyle.words_only = static_cast<cPropertyStatus*>(now_raw)->On(); break;
        case lpFlat: mStyle.flat = static_cast<cPropertyStatus*>(now_raw)->On(); break;
        case lpOutline: mStyle.flat = static_cast<cPropertyStatus*>(now_raw)->On() == 0; break;
        default: colour_field(mStyle, id) = static_cast<cPropertyColor*>(now_raw)->Colour(); break;
      }
    }
    // The five settings excluded here got their style value in the switch above. The others run
    // Preview now, because the next key and the text of the span depend on the new font, colour or
    // link.
    if (id != lpStrike && id != lpUnderline && id != lpWordsOnly && id != lpFlat && id != lpOutline) {
      if (!now_raw->Preview(*this)) pmk::error_raise(pmk::errPMKCall, "{not pe.prop.Preview(Self)}");
    }
  }
  // When no key gave a usable value there is nothing to undo either, so both lists are null and
  // never just one of them.
  if (apply->empty()) {
    restore.reset();
    return nullptr;
  }
  restore = std::move(back);
  return apply;
}

}  // namespace mkp
