/*
 * Turns the settings record into a text document and back, keeps that document in the settings
 * store or in a portable file, and formats dates and clock times. One table, kKeys, ties each key
 * to the functions that read and write its field: WriteDocument walks it in order, ReadDocument
 * looks keys up by name. Loading fetches the text, parses it and applies it to the record; saving
 * renders the whole text before it touches the old one. app_startup has to run before the load and
 * save calls that take no place, because gAppIdentity names the place they use.
 */
#include "app/com_app_commons.h"

#include <iterator>
#include <string>
#include <unordered_map>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_file_name.h"
#include "markup/rnmk_parser.h"
#include "markup/rnmk_reading.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings_store.h"

namespace app {

namespace {

constexpr const char* kMonthsShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthsLong[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
constexpr const char* kDaysShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDaysLong[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// Values that are not texts (a number, a list) leave a switch as it was; any other text reads false.
void read_Bool(const mkp::rRMProperty& p, tAppBool& f) { mkp::rnmk_property_bool(&p, f); }
void read_Int(const mkp::rRMProperty& p, tAppInt& f) { mkp::rnmk_property_int(&p, f); }
// A value without text (a number) empties the field.
void read_Text(const mkp::rRMProperty& p, tAppText& f) {
  if (!mkp::rnmk_property_text(&p, f)) f.clear();
}
// The document keeps whole seconds, so the milliseconds are set to zero and do not keep an earlier
// value.
void read_Time(const mkp::rRMProperty& p, tAppTime& f) {
  std::string text;
  mkp::rnmk_property_text(&p, text);
  pmk::text_to_time(text, f);
  f.millisecond = 0;
}
// The weekday is not derived from the date read; it is set to zero.
void read_Date(const mkp::rRMProperty& p, tAppDate& f) {
  std::string text;
  mkp::rnmk_property_text(&p, text);
  pmk::text_to_date(text, f);
  f.weekday = 0;
}
void read_Colour(const mkp::rRMProperty& p, tAppColour& f) { mkp::rnmk_property_color(&p, f); }
void read_ClockPos(const mkp::rRMProperty& p, tAppClockPos& f) {
  std::string text;
  mkp::rnmk_property_text(&p, text);
  f = ClockPosFromName(text);
}
void read_NowPlus(const mkp::rRMProperty& p, tAppNowPlus& f) {
  std::string text;
  mkp::rnmk_property_text(&p, text);
  f = NowPlusUnitFromName(text);
}

// An inner quote is doubled: 5" disc becomes "5"" disc".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string integer(int64_t v) {
  std::string out;
  pmk::int_to_text(0, 0, out, v);
  return out;
}

std::string write_Bool(tAppBool v) { return v != 0 ? "yes" : "no"; }
std::string write_Int(tAppInt v) { return integer(v); }
std::string write_Text(const tAppText& v) { return quoted(v); }
std::string write_Time(const tAppTime& v) {
  std::string t;
  pmk::time_to_text(v, t);
  return quoted(t);
}
std::string write_Date(const tAppDate& v) {
  std::string t;
  pmk::date_to_text(v, t);
  return quoted(t);
}
// The bytes of 0xAARRGGBB are written with alpha last: 0x80FF0010 gives [255,0,16,128]. Only the
// value 0 as a whole is none, so 0x00FF0000 still gives [255,0,0,0].
std::string write_Colour(tAppColour v) {
  if (v == 0) return "none";
  return "[" + integer((v >> 16) & 0xFF) + "," + integer((v >> 8) & 0xFF) + "," + integer(v & 0xFF) + "," +
         integer(v >> 24) + "]";
}
std::string write_ClockPos(tAppClockPos v) { return ClockPosName(v); }
std::string write_NowPlus(tAppNowPlus v) { return NowPlusUnitName(v); }

struct rKeyEntry {
  const char* key;
  void (*read)(rAppCommons&, const mkp::rRMProperty&);
  std::string (*write)(const rAppCommons&);
};

// X(trnclock, Int, 125) gives an entry with the key "trnclock" whose two functions call read_Int
// and write_Int on c.trnclock. The default is unused here; it initialises the field in the record.
// A new kind therefore needs a tApp type, a read_ and a write_ function of the same suffix.
#define APP_ENTRY(k, kind, def)                                                         \
  rKeyEntry{#k, [](rAppCommons& c, const mkp::rRMProperty& p) { read_##kind(p, c.k); }, \
            [](const rAppCommons& c) { return write_##kind(c.k); }},
constexpr rKeyEntry kKeys[] = {APP_COMMONS_KEYS(APP_ENTRY)};
#undef APP_ENTRY
static_assert(std::size(kKeys) == 81, "the settings document holds 81 keys");

// Names are compared trimmed and in upper case, so a literal compared with the result must be
// upper case as well.
std::string key_form(std::string_view text) {
  std::string k;
  pmk::string_upper_trim(text, k);
  return k;
}

// The index is built on the first call and points into the constant table, so a returned entry
// stays valid. An unknown name gives nullptr.
const rKeyEntry* find_key(std::string_view name) {
  static const std::unordered_map<std::string, const rKeyEntry*> index = [] {
    std::unordered_map<std::string, const rKeyEntry*> m;
    for (const rKeyEntry& e : kKeys) m.emplace(key_form(e.key), &e);
    return m;
  }();
  auto it = index.find(key_form(name));
  return it == index.end() ? nullptr : it->second;
}

std::string two_digits(int v) {
  std::string out;
  pmk::int_to_text(pmk::cnConvZeroPad, 2, out, v);
  return out;
}

// 0 = Sunday, for the proleptic Gregorian calendar (Sakamoto's method).
int weekday_of(int y, int m, int d) {
  // For 18 December 2026 the sum is 2026 + 506 - 20 + 5 + 4 + 18 = 2539, and 2539 % 7 = 5, a
  // Friday.
  static constexpr int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day affects only the dates
  // after it.
  if (m < 3) y -= 1;
  return ((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7 + 7) % 7;
}

// Writes the record to a flow, rewinds it and reads back exactly the bytes written. A failure
// raises instead of returning a shortened text; SaveAppCommons turns that into false,
// AppCommonsText passes it on.
std::string document_text(const rAppCommons& c) {
  pmk::cWriteFlow flow;
  if (!flow.CreateNew()) pmk::error_raise(pmk::errRunTime, "{cWriteFlow.CreateNew}");
  c.WriteDocument(flow);
  std::string out(size_t(flow.Written()), '\0');
  if (!flow.Seek(0) || (!out.empty() && !flow.Read(out.data(), int32_t(out.size()))))
    pmk::error_raise(pmk::errRunTime, "{cWriteFlow.Read}");
  return out;
}

}  // namespace

// ---- names ----

const char* ClockPosName(int value) {
  // A value outside the enumeration is written as NORMAL, which ClockPosFromName reads back as
  // cpNormal.
  switch (value) {
    case cpPinDesk:
      return "PINDESK";
    case cpKeepTop:
      return "KEEPTOP";
    case cpForceFront:
      return "FFRONT";
    default:
      return "NORMAL";
  }
}

// The comparison is exact, unlike that of keys: "keeptop" or an empty text gives cpNormal.
uint8_t ClockPosFromName(std::string_view name) {
  if (name == "PINDESK") return cpPinDesk;
  if (name == "KEEPTOP") return cpKeepTop;
  if (name == "FFRONT") return cpForceFront;
  return cpNormal;
}

const char* NowPlusUnitName(int value) {
  if (value == npHours) return "HRS";
  if (value == npMinutes) return "MIN";
  return "SEC";
}

uint8_t NowPlusUnitFromName(std::string_view name) {
  if (name == "HRS") return npHours;
  if (name == "MIN") return npMinutes;
  return npSeconds;
}

// ---- skin files ----

void cSkinFiles::Write(pmk::cWriteFlow& flow, std::string_view indent) const {
  const std::string in(indent);
  flow.WriteLine(in + "~[skin_files]");
  for (const rSkinFile& e : entries)
    flow.WriteLine(in + "  ~{skin <name=" + quoted(e.name) + ";srcf=" + quoted(e.srcf) + ">}");
  flow.WriteLine(in + "~]");
}

bool cSkinFiles::Read(const mkp::rRMToken*& cursor) {
  mkp::rRMBlockMatch block;
  // The checks come before the list is emptied, so a cursor on another structure leaves both the
  // entries and the cursor alone.
  if (cursor == nullptr || cursor->kind != mkp::RMT_STRUCTURE || cursor->payload.structure == nullptr ||
      !mkp::rnmk_match_structure(cursor, "skin_files", cursor->payload.structure->label, &block))
    return false;
  entries.clear();
  for (const mkp::rRMToken* t = cursor->next; t != nullptr; t = t->next) {
    // The cursor follows each token, so it rests on the block's end, or on the last token when the
    // list runs out first.
    cursor = t;
    if (mkp::rnmk_is_block_end(t, &block)) break;
    if (t->kind != mkp::RMT_METADATA || t->payload.metadata == nullptr) continue;
    const mkp::rRMT_METADATA* m = t->payload.metadata;
    if (key_form(m->name) != "SKIN") continue;
    rSkinFile e;
    const bool has_properties = m->kind == mkp::MD_PROPERTIES || m->kind == mkp::MD_RECORD;
    if (has_properties && m->data.properties != nullptr) {
      for (const mkp::rRMProperty* p = m->data.properties->FirstProperty(); p != nullptr; p = p->next) {
        if (p->name == nullptr) continue;
        const std::string k = key_form(*p->name);
        if (k == "NAME")
          mkp::rnmk_property_text(p, e.name);
        else if (k == "SRCF")
          mkp::rnmk_property_text(p, e.srcf);
      }
    }
    entries.push_back(std::move(e));
  }
  return true;
}

// ---- the record ----

rAppCommons::rAppCommons() {
  clock_state.Init();
  form_evli.Init();
  form_cals.Init();
  form_help.Init();
  for (int i = 0; i < 12; ++i) {
    pmk::localize_caption(kMonthsShort[i], 0, mFormatSettings.short_months[i]);
    pmk::localize_caption(kMonthsLong[i], 0, mFormatSettings.long_months[i]);
  }
  for (int i = 0; i < 7; ++i) {
    pmk::localize_caption(kDaysShort[i], 0, mFormatSettings.short_days[i]);
    pmk::localize_caption(kDaysLong[i], 0, mFormatSettings.long_days[i]);
  }
}

void rAppCommons::WriteDocument(pmk::cWriteFlow& flow) const {
  pmk::rDate d{};
  pmk::rTime t{};
  pmk::date_today(d);
  pmk::time_now(t);
  std::string date, time;
  pmk::date_to_text(d, date);
  pmk::time_to_text(t, time);
  flow.WriteLine("~}");
  flow.WriteLine("~{#Runemark = 1.00 }");
  flow.WriteLine("~{#Content  = \"Dialora application settings\" }");
  flow.WriteLine("~{#Author   = \"Norvane\" }");
  flow.WriteLine("~{#HTTP     = [\"Dialora desktop clock\",\"settings of one clock program\"] }");
  // The stamp is the time of writing, so the texts of an unchanged record can differ from one save
  // to the next.
  flow.WriteLine("~{#LastSave = \"" + date + ";" + time + "\" }");
  flow.WriteLine("");
  flow.WriteLine("~\\config@app_commons\\");
  flow.WriteLine("");
  for (const rKeyEntry& e : kKeys) {
    std::string key = e.key;
    // Padding to eight characters lines up the equals signs; key_form trims the blanks again on
    // reading.
    if (key.size() < 8) key.append(8 - key.size(), ' ');
    flow.WriteLine("  ~<" + key + " = " + e.write(*this) + " >");
  }
  form_help.Write(flow, "  ", "form_help");
  form_evli.Write(flow, "  ", "form_evli");
  form_cals.Write(flow, "  ", "form_cals");
  clock_state.Write(flow, "  ");
  if (!skin_files.entries.empty()) skin_files.Write(flow, "  ");
  flow.WriteLine("");
  flow.WriteLine("~\\\\");
}

// Keys the document lacks keep their value in the record, unknown ones are ignored, and a repeated
// key is applied again over the earlier one.
void rAppCommons::ReadDocument(const mkp::rRMToken* first) {
  clock_state.Init();
  const mkp::rRMToken* t = first;
  mkp::rRMBlockMatch section;
  while (t != nullptr && !mkp::rnmk_match_section(t, "config", "app_commons", &section)) t = t->next;
  if (t == nullptr) return;
  for (t = t->next; t != nullptr; t = t->next) {
    if (mkp::rnmk_is_block_end(t, &section)) break;
    if (t->kind == mkp::RMT_SPAN && t->payload.properties != nullptr) {
      for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
        if (p->name == nullptr) continue;
        if (const rKeyEntry* e = find_key(*p->name)) e->read(*this, *p);
      }
      continue;
    }
    if (t->kind != mkp::RMT_STRUCTURE || t->payload.structure == nullptr) continue;
    // A reader moves this cursor to the end of its structure, and the loop then goes on from
    // there.
    const mkp::rRMToken* cursor = t;
    const std::string name = key_form(t->payload.structure->name);
    bool read = false;
    if (name == "FORMCONFIG") {
      // The three form blocks share one structure name and differ in the label, so the readers are
      // tried in turn until one accepts.
      read = form_help.Read(cursor, "form_help") || form_evli.Read(cursor, "form_evli") ||
             form_cals.Read(cursor, "form_cals");
    } else if (name == "CLOCKSTATE") {
      read = clock_state.Read(cursor);
    } else if (name == "SKIN_FILES") {
      read = skin_files.Read(cursor);
    }
    // A structure nobody reads is stepped over whole, so that its content is not taken for keys.
    if (!read && t->partner != nullptr) cursor = t->partner;
    t = cursor;
    if (t == nullptr) break;
  }
}

std::string rAppCommons::FormatLongDate(int year, int month, int day) const {
  // This guards both month lookups, here and in weekday_of; the day is not checked and is printed
  // as given.
  if (month < 1 || month > 12) return {};
  const std::string& weekday = mFormatSettings.long_days[weekday_of(year, month, day)];
  const std::string date = mFormatSettings.long_months[month - 1] + " " + integer(day) + ", " + integer(year);
  // The English long date form "dddd, MMMM d, yyyy" names the weekday itself; a form without it gets
  // the weekday appended.
  if (mLongDateHasWeekday != 0) return weekday + ", " + date;
  return date + ", " + weekday;
}

std::string rAppCommons::FormatClockTime(int hour, int minute, int second, bool noSuffix) const {
  std::string suffix;
  if (sh_24hrs == 0) {
    // The suffix is chosen before 12 is taken off, or 13:05 would become "01:05 AM" instead of
    // "01:05 PM".
    if (!noSuffix) suffix = " " + (hour < 12 ? mFormatSettings.am : mFormatSettings.pm);
    if (hour > 12) hour -= 12;
  }
  std::string out = two_digits(hour) + ":" + two_digits(minute);
  if (second != 0) out += ":" + two_digits(second);
  return out + suffix;
}

// ---- identity ----

rAppIdentity app_identity_from(std::string_view program_path) {
  rAppIdentity id;
  pmk::cFileName name(program_path);
  id.app_folder = name.Directory();
  id.base_name = name.Name();
  id.last_folder_slash = name.LastFolder();
  id.last_folder = id.last_folder_slash;
  if (!id.last_folder.empty() && id.last_folder.back() == '\\') id.last_folder.pop_back();
  // For a program C:\Clock\dial.exe the markers are C:\Clock\dial.portable and
  // C:\Clock\dial.autostart. Only their presence counts; the content is not read.
  id.registry_mode = !platform::file_exists(id.app_folder + id.base_name + ".portable");
  id.autostart_marker = platform::file_exists(id.app_folder + id.base_name + ".autostart");
  // The key follows the file name, so a renamed program starts with settings of its own, and
  // copies of one name share key and mutex name.
  id.key_name = "Dialora_" + id.base_name;
  id.mutex_name = id.key_name;
  pmk::localize_caption(id.product_title, 0, id.product_caption);
  id.product_title_version = id.product_caption + " 2.20";
  return id;
}

// ---- load and save ----

bool ReadAppCommonsText(rAppCommons& commons, std::string_view text) {
  return pmk::guarded_answer(false, [&] {
    // The encoding reads the text in place: it must outlive the parse.
    const std::string source(text);
    mkp::cParserRunemark parser;
    pmk::cEncoding encoding;
    encoding.AttachCharString(source, 0);
    // The parse is complete before the record is touched, so a text that does not parse changes
    // nothing.
    if (!parser.OpenEncoding(&encoding)) return false;
    commons.ReadDocument(parser.FirstToken());
    return true;
  });
}

bool LoadAppCommons(rAppCommons& commons, const rSettingsPlace& place) {
  std::string document;
  if (place.identity->registry_mode) {
    if (place.store == nullptr) return false;
    const auto size = place.store->read(place.identity->key_name, "ConfigSize");
    const auto config = place.store->read(place.identity->key_name, "Config");
    if (!size.ok() || !config.ok()) return false;
    // The byte count only shows whether a document was stored; zero or less counts as none.
    if (pmk::text_to_int(size.value, 0, 0) <= 0) return false;
    // The two values are replaced one after the other; the document itself is what counts, so a
    // stale byte count cannot cut it short.
    document = config.value;
  } else {
    const auto file = platform::read_whole_file(place.identity->PortableFile());
    if (!file.ok()) return false;
    document = file.value;
  }
  return ReadAppCommonsText(commons, document);
}

std::string AppCommonsText(const rAppCommons& commons) { return document_text(commons); }

bool SaveAppCommons(const rAppCommons& commons, const rSettingsPlace& place) {
  return pmk::guarded_answer(false, [&] {
    // Rendered first, so an error raised while writing the text leaves the stored document
    // untouched.
    const std::string document = document_text(commons);
    if (place.identity->registry_mode) {
      if (place.store == nullptr) return false;
      const platform::status s =
          place.store->write(place.identity->key_name,
                             {{"Config", document}, {"ConfigSize", integer(int64_t(document.size()))}});
      return s.ok();
    }
    return platform::replace_file(place.identity->PortableFile(), document).ok();
  });
}

// Until app_startup fills it, this holds the defaults: registry mode with an empty key name.
rAppIdentity gAppIdentity;

void app_startup() {
  const auto path = platform::to_framework_path(platform::program_path());
  // Without a program path the identity is built from an empty string, and the current folder is
  // left as it is when that yields no folder.
  gAppIdentity = app_identity_from(path.ok() ? path.value : std::string());
  if (!gAppIdentity.app_folder.empty()) platform::set_current_folder(gAppIdentity.app_folder);
}

bool LoadAppCommons(rAppCommons& commons) {
  return LoadAppCommons(commons, {&gAppIdentity, &platform::current_settings_store()});
}

bool SaveAppCommons(const rAppCommons& commons) {
  return SaveAppCommons(commons, {&gAppIdentity, &platform::current_settings_store()});
}

}  // namespace app
