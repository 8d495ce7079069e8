// The clock design document: the root section's header keys, the "initialize" settings, the window
// state block and the five layers; read from a Runemark stream and written back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "design/com_xfile.h"
#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "images/pmk_bitmaps.h"
#include "markup/rnmk_parser.h"
#include "markup/rnmk_reading.h"

namespace dsn {

namespace {

// Every settings key in the written order: (key, value type, the field in rSkinClock d).
// clang-format off
#define DSN_SETTINGS(X)                                                                                       \
  X("IsElements", Switch, d.is_elements) X("IsInWindow", Switch, d.settings.is_in_window)                  \
  X("IsOnTop", Switch, d.settings.is_on_top) X("UseDate", Switch, d.settings.use_date)                     \
  X("UseTZone", Switch, d.settings.use_tzone) X("UseDigits", Switch, d.settings.use_digits)                \
  X("UseAMPM", Switch, d.settings.use_ampm) X("UseSecond", Switch, d.settings.use_second)                  \
  X("UseSmoothHands", Switch, d.settings.use_smooth_hands)                                                 \
  X("UseSmoothAlarm", Switch, d.settings.use_smooth_alarm) X("Use24View", Switch, d.settings.use_24_view)  \
  X("Use1324View", Switch, d.settings.use_1324_view) X("UseBtView", Switch, d.settings.use_bt_view)        \
  X("UseInfoText", Switch, d.settings.use_info_text) X("UseInfoButton", Switch, d.settings.use_info_button) \
  X("UseClockImage", Switch, d.settings.use_clock_image) X("ClockState", Phase, d.design_state)            \
  X("ClockEvlID", Text, d.selected_event) X("ClockTUse", Switch, d.settings.clock_t_use)                   \
  X("ClockTime", Time, d.settings.clock_time) X("ClockDate", Date, d.settings.clock_date)                  \
  X("CDownMore", Switch, d.settings.cdown_more) X("CDownUsed", Switch, d.own_countdown.used)               \
  X("CDownCAnn", Switch, d.own_countdown.annual) X("CDownTime", Time, d.own_countdown.time)                \
  X("CDownDate", Date, d.own_countdown.date) X("CDownName", Text, d.own_countdown.name)                    \
  X("ClockName", Text, d.settings.clock_name) X("CDownBefore", Text, d.own_countdown.before_text)          \
  X("CDownHrBefore", Text, d.own_countdown.hours_before_text)                                              \
  X("CDownEvent", Text, d.own_countdown.event_text)                                                        \
  X("CDownHrAfter", Text, d.own_countdown.hours_after_text)                                                \
  X("CDownAfter", Text, d.own_countdown.after_text) X("UseCDBefore", Switch, d.own_countdown.show_before)  \
  X("UseCBHrBefore", Switch, d.own_countdown.show_hours_before)                                            \
  X("UseCDEvent", Switch, d.own_countdown.show_event)                                                      \
  X("UseCDEventDur", Switch, d.own_countdown.use_duration)                                                 \
  X("UseCDHrAfter", Switch, d.own_countdown.show_hours_after)                                              \
  X("UseCDAfter", Switch, d.own_countdown.show_after) X("UseCDCustomOK", Switch, d.settings.use_cd_custom_ok) \
  X("CDownHoursBf", Int, d.own_countdown.hours_before) X("CDownHoursAf", Int, d.own_countdown.hours_after) \
  X("CDownDuraHrs", Int, d.own_countdown.duration_hours)                                                   \
  X("CDownDuraMns", Int, d.own_countdown.duration_minutes)                                                 \
  X("CDownDuraScs", Int, d.own_countdown.duration_seconds)                                                 \
  X("CDownEvSound", Sound, d.settings.cdown_ev_sound) X("UseCustCRAD", Switch, d.settings.use_cust_crad)   \
  X("ValCustCRAD", Real2, d.settings.val_cust_crad) X("AlarmUsed", Switch, d.settings.alarm_used)          \
  X("AlarmText", Text, d.settings.alarm_text) X("AlarmTime", Time, d.settings.alarm_time)                  \
  X("ask_down", Switch, d.ask_down) X("yes_down", Switch, d.yes_down)
// clang-format on

constexpr std::string_view kLayerNames[5] = {"resources", "back", "time", "glass", "controls"};

// Numbers are refused here although they could be shown as text, so a bare 1 does not count as a
// value for a switch, time or date key.
bool text_of(const mkp::rRMProperty* p, std::string& out) {
  const uint8_t k = p->value.kind;
  if (k != mkp::ET_DATA && k != mkp::ET_ID && k != mkp::ET_LABEL && k != mkp::ET_IDLABEL) return false;
  return mkp::rnmk_property_text(p, out);
}

// Readers: a value of the wrong type leaves the field; a text key's non-text value empties it.
void read_Switch(const mkp::rRMProperty* p, uint8_t& f) {
  std::string t, k;
  if (!text_of(p, t)) return;
  pmk::string_upper_trim(t, k);
  // Any text other than these three words switches the field off: "Yes" gives 1, while "no" or a
  // misspelt word gives 0.
  f = k == "TRUE" || k == "ON" || k == "YES" ? 1 : 0;
}
void read_Text(const mkp::rRMProperty* p, std::string& f) {
  if (!text_of(p, f)) f.clear();
}
void read_Time(const mkp::rRMProperty* p, pmk::rTime& f) {
  std::string t;
  if (text_of(p, t)) time_from_text(t, f);
}
void read_Date(const mkp::rRMProperty* p, pmk::rDate& f) {
  std::string t;
  if (text_of(p, t)) date_from_text(t, f);
}
void read_Int(const mkp::rRMProperty* p, int32_t& f) {
  // A real number is refused rather than cut to an integer, so the field keeps its value.
  if (p->value.kind == mkp::ET_INT) mkp::rnmk_property_int(p, f);
}
void read_Phase(const mkp::rRMProperty* p, uint8_t& f) {
  std::string t;
  if (text_of(p, t)) f = TextToPhase(t);
}
void read_Sound(const mkp::rRMProperty* p, uint8_t& f) {
  std::string t;
  if (text_of(p, t)) f = TextToSound(t);
}
void read_Real2(const mkp::rRMProperty* p, double& f) {
  // Integers are welcome too: 3 is read as 3.0.
  if (p->value.kind == mkp::ET_INT || p->value.kind == mkp::ET_REAL) mkp::rnmk_property_real(p, f);
}

std::string write_Switch(uint8_t f) { return f != 0 ? "yes" : "no"; }
std::string write_Text(const std::string& f) { return quoted_text(f); }
std::string write_Time(const pmk::rTime& f) {
  std::string out;
  pmk::time_to_text(f, out);
  return quoted_text(out);
}
std::string write_Date(const pmk::rDate& f) {
  std::string out;
  pmk::date_to_text(f, out);
  return quoted_text(out);
}
std::string write_Int(int32_t f) {
  std::string out;
  pmk::int_to_text(0, 0, out, f);
  return out;
}
std::string write_Phase(uint8_t f) { return std::string(PhaseToText(f)); }
std::string write_Sound(uint8_t f) { return std::string(SoundToText(f)); }
// Two decimals are written, so finer digits of the value do not survive a write and a read.
std::string write_Real2(double f) {
  std::string out;
  pmk::float_to_text(2, 0, 0, f, out);
  return out;
}

// The settings table expands into one test per key, and the type column picks the reader by
// pasting its name onto read_. A new type in the table therefore needs both a read_ and a write_
// function. The result tells whether the key was known; a known key with a refused value still
// gives true.
bool read_setting(rSkinClock& d, const mkp::rRMProperty* p) {
#define DSN_SETTING_READ(key, type, field) \
  if (key_is(p->name, key)) {              \
    read_##type(p, field);                 \
    return true;                           \
  }
  DSN_SETTINGS(DSN_SETTING_READ)
#undef DSN_SETTING_READ
  return false;
}

// Takes the number from a link such as "img:12", which gives 12 for the prefix "img". The prefix
// must match exactly, including case and blanks. The number is left untouched when the result is
// false.
bool parse_link(std::string_view text, std::string_view prefix, int32_t& number) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(0, colon) != prefix) return false;
  std::string digits;
  for (char c : text.substr(colon + 1)) {
    // Other characters are dropped rather than refused, so "img:1 2" also gives 12. The minus sign
    // is kept so that "img:-5" becomes -5 and fails the range test below instead of passing as 5.
    if (c == '-' || (c >= '0' && c <= '9')) digits += c;
  }
  const int64_t n = pmk::text_to_int(digits, 0, 0);
  if (n <= 0 || n > INT32_MAX) return false;
  number = int32_t(n);
  return true;
}

}  // namespace

bool ParseImageLink(std::string_view text, int32_t& number) { return parse_link(text, "img", number); }
bool ParseSvgLink(std::string_view text, int32_t& number) { return parse_link(text, "svg", number); }
bool ParseUidLink(std::string_view text, int32_t& number) { return parse_link(text, "uid", number); }

// Reads the whole section the cursor stands on into this design, replacing what it held. If the
// section does not match, nothing is changed and the result is false. Past that point the old
// content is gone, even when the reading fails later.
bool rSkinClock::ReadSettings(const mkp::rRMToken*& cursor) {
  mkp::rRMBlockMatch section;
  if (!mkp::rnmk_match_section(cursor, TypeName(), KindName(), &section)) return false;
  Reset();
  for (auto& layer : layers) layer.reset();
  // Each layer starts as an empty list, so a layer absent from the text is still there to be used.
  // The index ties together the layer's name in kLayerNames and its character, from '0' for
  // resources to '4' for controls.
  for (int i = 0; i < 5; ++i) layers[i] = std::make_unique<cDrawEntries>(nullptr, 0, char('0' + i));
  ResolveSpecialEntries();
  return pmk::guarded(this, [&] {
    uint32_t found = 0;
    const mkp::rRMToken* t = cursor;
    // The test looks one token ahead, so t stays on the last token before the section's end. The
    // block readers below move t to the end of their own block, and the next round steps on from
    // there.
    while (t->next != nullptr && !mkp::rnmk_is_block_end(t->next, &section)) {
      t = t->next;
      mkp::rRMBlockMatch m;
      if (t->kind == mkp::RMT_SPAN && t->payload.properties != nullptr) {
        for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
          if (p->reference != 0) continue;
          double x = 0;
          // A header key accepts an integer or a real, except minver, which must be an integer. A
          // value of another type leaves the key's bit in found clear, and the check after the
          // loop then fails the reading.
          const bool number = p->value.kind == mkp::ET_INT || p->value.kind == mkp::ET_REAL;
          if (key_is(p->name, "minver")) {
            if (p->value.kind == mkp::ET_INT && mkp::rnmk_property_int(p, minver)) found |= 2;
          } else if (key_is(p->name, "scdx")) {
            if (number && mkp::rnmk_property_real(p, x)) scene_size = x, found |= 4;
          } else if (key_is(p->name, "cofs")) {
            if (number && mkp::rnmk_property_real(p, x)) controls_offset = x, found |= 16;
          } else if (key_is(p->name, "crad")) {
            if (number && mkp::rnmk_property_real(p, x)) controls_radius = x, found |= 32;
          } else if (key_is(p->name, "zlen")) {
            if (number && mkp::rnmk_property_real(p, x)) zone_length = x, found |= 64;
          } else {
            // The result is ignored, so an unknown key is passed over without an error.
            read_setting(*this, p);
          }
        }
      } else if (mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PROPERTIES), "spot", "", &m)) {
        for (const mkp::rRMProperty* p = t->payload.metadata->data.properties
                                             ? t->payload.metadata->data.properties->FirstProperty()
                                             : nullptr;
             p != nullptr; p = p->next) {
          double x = 0;
          if (p->value.kind != mkp::ET_INT && p->value.kind != mkp::ET_REAL) continue;
          // The two coordinates have separate bits, so a spot that gives only x does not satisfy
          // the header check.
          if (key_is(p->name, "x") && mkp::rnmk_property_real(p, x)) spot_x = x, found |= 128;
          if (key_is(p->name, "y") && mkp::rnmk_property_real(p, x)) spot_y = x, found |= 256;
        }
      } else if (mkp::rnmk_match_metadata(t, mkp::rnmk_md_set(mkp::MD_PLAIN), "initialize", "", &m)) {
        // This runs where the tag stands in the text, so it can only build on keys already read.
        // Write puts the tag after the header keys and the spot; keep that order.
        ComputeGeometry();
        found |= 512;
      } else if (t->kind == mkp::RMT_STRUCTURE && t->payload.structure != nullptr &&
                 key_is(&t->payload.structure->name, "ClockState")) {
        // The state is filled apart and moved in only after a successful read. Init must come
        // first, because Read leaves a field alone when its property is absent.
        auto state = std::make_unique<rClockState>();
        state->Init();
        if (!state->Read(t)) pmk::error_raise(pmk::errRunTime, "{ClockState}");
        clock_state = std::move(state);
      } else if (t->kind == mkp::RMT_STRUCTURE) {
        for (int i = 0; i < 5; ++i) {
          if (!mkp::rnmk_match_structure(t, kLayerNames[i], "", &m)) continue;
          if (!layers[i]) layers[i] = std::make_unique<cDrawEntries>(nullptr, 0, char('0' + i));
          if (!ParseLayer(*this, t, kLayerNames[i], layers[i].get()))
            pmk::error_raise(pmk::errRunTime, "{layer}");
          // ParseLayer leaves the cursor on the layer's end token.
          break;
        }
      }
    }
    // Steps from the last inner token onto the section's end. If the end is missing, t stays on
    // the last token, so the cursor is never set to null.
    if (t->next != nullptr) t = t->next;
    cursor = t;
    // The bits of the required parts add up to 1014: 2 + 4 + 16 + 32 + 64 for the keys, 128 + 256
    // for the spot and 512 for initialize. Without zlen the sum is 950 and the reading fails. A
    // new required part needs its own bit and a new sum. The cursor has already moved by then.
    if (found != 1014) pmk::error_raise(pmk::errRunTime, "{header}");
    // Repeated because the call before the loop saw only empty layers.
    ResolveSpecialEntries();
  });
}

// Reads the first matching section of the stream and stops there, whether or not that section
// could be read. Events are built only after a successful reading, since they come from the
// finished design.
bool rSkinClock::ReadFromFlow(pmk::cFlow* flow) {
  mkp::cParserRunemark parser;
  if (flow == nullptr || !parser.Open(flow)) return false;
  bool read = false;
  for (const mkp::rRMToken* t = parser.FirstToken(); t != nullptr; t = t->next) {
    mkp::rRMBlockMatch m;
    if (!mkp::rnmk_match_section(t, TypeName(), KindName(), &m)) continue;
    read = ReadSettings(t);
    break;
  }
  if (read) BuildEvents(nullptr);
  return read;
}

namespace {

// Every entry of the list and of its groups, depth first.
template <class F>
void each_entry(const cDrawEntries* list, F&& f) {
  if (list == nullptr) return;
  for (rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    f(*e);
    if (e->kind == kindGroup) each_entry(e->list.get(), f);
  }
}

// Decides which of two numberings an entry belongs to. Clone uses these tests both when it
// collects and when it hands out, and the two passes must agree, or an entry's number would be
// looked up in the wrong list.
bool carries_pictures(uint8_t kind) { return kind == kindImage || kind == kindGradient; }
// Embedded sounds are carried too, so that a copy keeps its alarm sounds.
bool carries_data(uint8_t kind) { return kind == kindSvg || kind == kindEmbedded; }

}  // namespace

// Copies a design by way of its text: pictures and data blocks are duplicated into two lists, the
// design is written to a flow, a new design reads that text, and its entries then take their
// objects from the lists. Although const, this changes the links of its own entries for a while,
// so nothing else may use the design until it returns. On failure the result is null and error
// holds the reason.
std::unique_ptr<rSkinClock> rSkinClock::Clone(std::string& error) const {
  // The copy's text names its pictures and data blocks by their numbers in these lists: each entry's
  // link field is set to its number while the text is written, and set back afterwards, so that the
  // design copied still names its container's objects.
  cImageList pictures, blocks;
  std::vector<std::pair<rDrawEntry*, int32_t>> links;
  bool collected = pmk::guarded(const_cast<rSkinClock*>(this), [&] {
    // Pictures and blocks are counted apart, each from 1, so the same number can occur once in
    // each list. An image entry with two pictures followed by a gradient with one gives the
    // numbers 1, 2 and 3, and the links 1 and 3.
    int32_t next_picture = 1, next_block = 1;
    for (const auto& layer : layers) {
      each_entry(layer.get(), [&](rDrawEntry& e) {
        if (!e.element || (!carries_pictures(e.kind) && !carries_data(e.kind))) return;
        // The old link is saved before it is changed, so even if a later entry raises, each entry
        // altered so far can be set back.
        links.emplace_back(&e, e.container_link);
        e.container_link = 0;
        const bool picture_kind = carries_pictures(e.kind);
        const int32_t count = picture_kind ? e.element->ImageCount() : e.element->DataCount();
        for (int32_t i = 1; i <= count; ++i) {
          // The new slot gets its number and null pointers before anything below can raise, so the
          // list never holds an entry with unset fields.
          auto* item = static_cast<rImageListEntry*>((picture_kind ? pictures : blocks).Append());
          *item = rImageListEntry{nullptr, picture_kind ? next_picture++ : next_block++, nullptr, nullptr, 0};
          if (picture_kind) {
            img::cBitmap* b = e.element->Image(i);
            item->picture = b != nullptr ? b->Clone(0, 0, img::bmResize) : nullptr;
            if (item->picture == nullptr) pmk::error_raise(pmk::errRunTime, "{Clone picture}");
          } else {
            const void* data = nullptr;
            int32_t size = 0;
            // The block gets its own memory, so the copy does not depend on the source's data
            // staying alive.
            if (!e.element->Data(i, data, size) || !pmk::mem_alloc(item->data, size))
              pmk::error_raise(pmk::errRunTime, "{Clone data}");
            std::memcpy(item->data, data, size_t(size));
            item->size = size;
          }
          // Only the first number is stored in the entry; the others of the same entry follow it
          // without a gap.
          if (i == 1) e.container_link = item->number;
        }
        // An element without its picture or block (never loaded) names nothing in the copy: its
        // container number would name another item of the lists, or none.
        if (count == 0) e.container_link = -1;
      });
    }
  });
  pmk::cWriteFlow flow;
  const bool written =
      collected && flow.CreateNew() && pmk::guarded(const_cast<rSkinClock*>(this), [&] {
        // Write gives only the section's content, so its opening and closing lines are added here.
        // The names must be those the match below looks for.
        flow.WriteLine("~\\" + std::string(TypeName()) + "@" + std::string(KindName()) + "\\");
        // With write_all on, layers whose write_flag is 0 and the window state are written too,
        // which a full copy needs.
        Write(flow, "  ", true);
        flow.WriteLine("~\\\\");
      });
  // Stands before the first return, so the links are restored whether the writing worked or not.
  for (const auto& [entry, link] : links) entry->container_link = link;
  // The parser reads from the flow's current position, which is at the end after writing, so it is
  // moved back to the start.
  if (!written || !flow.Seek(0)) {
    error = ErrorText(294);
    return nullptr;
  }
  auto copy = std::make_unique<rSkinClock>();
  mkp::cParserRunemark parser;
  bool read = false;
  if (parser.Open(&flow)) {
    for (const mkp::rRMToken* t = parser.FirstToken(); t != nullptr && !read; t = t->next) {
      mkp::rRMBlockMatch m;
      if (mkp::rnmk_match_section(t, TypeName(), KindName(), &m)) read = copy->ReadSettings(t);
    }
  }
  if (!read) {
    error = copy->ErrorText(294);
    return nullptr;
  }
  bool taken = true;
  for (const auto& layer : copy->layers) {
    each_entry(layer.get(), [&](rDrawEntry& e) {
      if (!e.element) return;
      // The call stands to the left of && so that each entry is still asked after one has failed;
      // the other way round, the first failure would skip the rest. With an empty list there is
      // nothing to hand out and the call is left out.
      if (pictures.Count() > 0 && carries_pictures(e.kind)) taken = e.element->TakeImages(&pictures) && taken;
      if (blocks.Count() > 0 && carries_data(e.kind)) taken = e.element->TakeData(&blocks) && taken;
    });
  }
  if (!taken) {
    error = "{Clone pictures}";
    return nullptr;
  }
  // Taken straight from this design, so the copy agrees with it whatever the reading made of these
  // two.
  copy->settings.is_in_window = settings.is_in_window;
  copy->settings.is_on_top = settings.is_on_top;
  return copy;
}

void rSkinClock::Write(pmk::cWriteFlow& flow, std::string_view indent, bool write_all) const {
  const std::string in(indent);
  // These fixed lines contain each part ReadSettings requires, from minver to initialize, so
  // written text passes its header check. Removing one would make the output unreadable to it.
  static constexpr std::string_view kHeader[] = {"~<minver = 1 >    2010 (R1)",
                                                 "~<scdx = 380 >    Base Scene Width",
                                                 "~<cofs = 0.12 >   Controls Offset",
                                                 "~<crad = 0.075 >  Controls Radius",
                                                 "~<zlen = 0.24 >   Controls HitZone Width",
                                                 "~{spot <x=0.5;y=0.5>} Hands Rotation Center",
                                                 "~{initialize}"};
  for (std::string_view line : kHeader) flow.WriteLine(in + std::string(line));
  // The table's field expressions are spelt with d, so this name must exist wherever the table is
  // expanded.
  const rSkinClock& d = *this;
// The key is joined with its neighbours as a string literal, giving lines such as ~<IsOnTop =
// yes>. It must therefore stay a literal in the table.
#define DSN_SETTING_WRITE(key, type, field) flow.WriteLine(in + "~<" key " = " + write_##type(field) + ">");
  DSN_SETTINGS(DSN_SETTING_WRITE)
#undef DSN_SETTING_WRITE
  if (write_all && clock_state) clock_state->Write(flow, indent);
  for (int i = 0; i < 5; ++i) {
    // A partial write keeps only the layers marked by write_flag; a reader gets the others as
    // empty lists.
    if (layers[i] && (write_all || layers[i]->write_flag != 0)) {
      layers[i]->WriteGroup(flow, "", kLayerNames[i], indent, 0, write_all);
    }
  }
}

}  // namespace dsn
