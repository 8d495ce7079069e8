/*
 * Keeps the state of a clock skin: five layers of draw entries, settings, the current event and
 * the animation, and produces texts and state flags selected by number. The layers own their
 * entries, while the frame, the special-entry pointers and the group conditions merely point into
 * them. Replacing a layer therefore has a fixed order: forget the frame's pointers, swap the list,
 * look up the special entries again. Web pictures come in through a locked walk of the layers,
 * followed by the change callback.
 */
#include "design/com_skins_model.h"

#include <cmath>
#include <mutex>

#include "design/com_skins_keywords.h"
#include "framework/pmk_convert.h"

namespace dsn {

namespace {

constexpr std::string_view kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kLongMonths[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
constexpr std::string_view kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

struct rLayerInfo {
  std::string_view document_name, branch_name, title, hint;
};
// Indexed by layer character minus '0', so the order must match the layers array: resources,
// background, hands, glass, controls.
constexpr rLayerInfo kLayers[5] = {
    {"resources", "Resources", "Clock Resources", " Add to the end of Clock Resources Branch "},
    {"back", "Background", "Clock Background Branch", " Add to the end of Clock Background Branch "},
    {"time", "Hands", "Clock Hands Branch", " Add to the end of Clock Hands Branch "},
    {"glass", "Glass", "Clock Glass Branch", " Add to the end of Clock Glass Branch "},
    {"controls", "Controls", "Clock Controls Branch", " Add to the end of Clock Controls Branch "},
};

struct rLibraryInfo {
  std::string_view type, suffix, list_name;
};
constexpr rLibraryInfo kLibraries[4] = {
    {"Clock Background", ".Formbank-ClockBackground", "Backgrounds"},
    {"Clock Hands", ".Formbank-ClockHands", "Hands"},
    {"Clock Glass", ".Formbank-ClockGlass", "Glasses"},
    {"Clock Controls", ".Formbank-ClockControls", "Controls"},
};

std::string two_digits(int32_t v) {
  std::string out;
  pmk::int_to_text(pmk::cnConvZeroPad, 2, out, v);
  return out;
}

// Every entry at any depth of groups, in list order.
template <typename Visit>
bool walk_entries(const cDrawEntries* list, const Visit& visit) {
  // A null list counts as empty, which allows walks over layers that are not created yet, as in
  // the constructor's Reset.
  if (list == nullptr) return false;
  for (rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    if (visit(*e)) return true;
    // A group is visited before its content, and a true from visit ends the walk at every level.
    // Visitors that must see all entries return false.
    if (e->kind == kindGroup && walk_entries(e->list.get(), visit)) return true;
  }
  return false;
}

// 0 Sunday .. 6 Saturday; serial day 1 was Sunday 31 December 1899.
int32_t weekday_of(double serial) {
  const int64_t d = int64_t(std::floor(serial));
  // The second modulo keeps the result non-negative: serial 1 gives 0, and serial 0 gives (-1 + 7)
  // % 7 = 6, Saturday.
  return int32_t(((d - 1) % 7 + 7) % 7);
}

}  // namespace

// --- rSkinObject

void rSkinObject::Reset() {
  transform_flags = 0;
  spot_x = spot_y = 0;
  ringing = countdown_window = state_code = 0;
}

// Records are numbered from 1, and code 0 takes them all. The comma goes in only once there is
// text, so a leading record without a message leaves no stray comma.
std::string rSkinObject::ErrorText(int32_t code) const {
  const pmk::cExceptionLog* log = ExceptionLog();
  if (log == nullptr) return {};
  std::string out;
  for (uint32_t i = 1; i <= log->Count(); ++i) {
    const pmk::rExceptionLog* r = log->Record(i);
    if (r == nullptr || (code != 0 && r->code != code)) continue;
    if (!out.empty()) out += ",";
    if (r->message != nullptr) out += r->message;
  }
  return out;
}

void rSkinObject::AllowWebImages(bool allow) {
  for (int32_t n = 1; n <= LayerCount(); ++n) {
    walk_entries(LayerByNumber(n), [&](rDrawEntry& e) {
      if (e.element) e.element->AllowWebImages(allow, this);
      return false;
    });
  }
}

bool rSkinObject::NeedsWebImages() const {
  for (int32_t n = 1; n <= LayerCount(); ++n) {
    if (walk_entries(LayerByNumber(n),
                     [](rDrawEntry& e) { return e.element && e.element->NeedsWebImages(); }))
      return true;
  }
  return false;
}

void rSkinObject::EnumFirst(int32_t kind, rRoleSet& set) {
  enum_index = 1;
  EnumItem(kind, enum_index, set);
  if (set.Empty()) enum_index = -1;
}

// An empty set marks the end and turns enum_index to -1; later calls then skip EnumItem until
// EnumFirst starts again. The position lives in the object, so two enumerations cannot be
// interleaved.
void rSkinObject::EnumNext(int32_t kind, rRoleSet& set) {
  set = rRoleSet{};
  if (enum_index >= 1) EnumItem(kind, ++enum_index, set);
  if (set.Empty()) enum_index = -1;
}

void rSkinObject::AdvanceAnimation(double milliseconds) {
  // 0.006 degrees per millisecond is one turn a minute: 90000 ms after a restart angle is 540 and
  // normalised is 180. The angle itself is not wrapped.
  animation.angle += milliseconds * 0.006;
  animation.normalised = std::fmod(animation.angle, 360.0);
  animation.elapsed += milliseconds;
}

// --- rSkinClock

rSkinClock::rSkinClock() : current_event(&own_countdown) { Reset(); }

rSkinClock::~rSkinClock() {
  // Web pictures first: a loader may be delivering into the layers, which must not go away under it.
  // Every timer is stopped and its thread joined before any entry is freed.
  AllowWebImages(false);
}

void rSkinClock::Reset() {
  rSkinObject::Reset();
  ForgetFrameEntries();
  // Overrides the zero spot set by the base Reset, so the base call has to come first.
  spot_x = spot_y = 0.5;
  minver = 1;
  scene_size = face_size = 0;
  controls_offset = controls_radius = zone_length = controls_inner_radius = 0;
  face_left = face_top = face_right = face_bottom = 0;
  control_left = control_top = control_right = control_bottom = 0;
  inset_left = inset_top = inset_right = inset_bottom = 0;
  base_spot_x = base_spot_y = 0;
  geometry_computed_ = false;
  settings = rClockSettings{};
  pmk::date_today(settings.clock_date);
  pmk::time_now(settings.clock_time);
  design_state = phaseNone;
  own_countdown.Init();
  own_countdown.date = settings.clock_date;
  own_countdown.time = settings.clock_time;
  current_event = &own_countdown;
  selected_event.clear();
  pmk::date_today(date_record);
  // The design's time starts at a fixed 16:00:40, while its date is today's; InfoText measures
  // annual events against this pair.
  time_record = pmk::rTime{16, 0, 40, 0};
}

bool rSkinClock::NewDesign() {
  // Reset walks the old layers to clear pointers, so it runs before the loop below frees them. It
  // also zeroes the sizes, so they are set after it and before ComputeGeometry.
  Reset();
  for (int i = 0; i < 5; ++i) layers[i] = std::make_unique<cDrawEntries>(nullptr, 0, char('0' + i));
  scene_size = 380;
  controls_offset = 0.12;
  controls_radius = 0.075;
  zone_length = 0.24;
  ComputeGeometry();
  return true;
}

// Queries 1 to 4 test the phase: 3 is alarm or event, 4 is the time around an event but not the
// event itself. The rest report settings and ctrl_held; an unknown number is false.
bool rSkinClock::StateQuery(int32_t n) const {
  const rClockSettings& s = settings;
  switch (n) {
    case 1:
      return design_state == phaseAlarm;
    case 2:
      return design_state == phaseEvent;
    case 3:
      return design_state == phaseAlarm || design_state == phaseEvent;
    case 4:
      return design_state == phaseBefore || design_state == phaseHoursBefore ||
             design_state == phaseHoursAfter || design_state == phaseAfter;
    case 5:
      return s.use_date != 0;
    case 6:
      return s.use_tzone != 0;
    case 7:
      return s.use_digits != 0;
    case 8:
      return s.use_ampm != 0;
    case 9:
      return s.use_second != 0;
    case 10:
      return s.use_1324_view != 0;
    case 11:
      return s.use_clock_image != 0;
    case 12:
      return ctrl_held != 0;
    default:
      return false;
  }
}

std::string rSkinClock::HoverText() const {
  if (settings.use_info_text == 0) return {};
  if (object_hovered != 0) {
    return hovered_group != nullptr && hovered_group->info_flag != 0 ? hovered_group->info : std::string();
  }
  std::string_view name;
  if (face_hovered != 0) {
    name = "info_clock";
  } else if (button_hovered[btnClose] != 0) {
    name = "info_close";
  } else if (button_hovered[btnRotate] != 0) {
    name = "info_rotate";
  } else if (button_hovered[btnResize] != 0) {
    name = "info_resize";
  } else if (button_hovered[btnPersp] != 0) {
    name = "info_3d";
  } else if (button_hovered[btnStop] != 0) {
    name = "info_stop";
  } else if (button_hovered[btnInfo] == 0) {
    // Reached when neither the face nor one of the buttons is hovered, because the info button is
    // tested for not being hovered. A hovered info button falls through to the next branch and
    // gets a text only if there is an alarm or countdown group.
    name = "info_outof";
  } else if (has_alarm_group != 0 || has_countdown_group != 0) {
    name = "info_info";
  } else {
    return {};
  }
  rDrawEntry* entry = frame_list != nullptr ? frame_list->FindByNameFlat(name) : nullptr;
  if (entry == nullptr) entry = FindResource(name);
  std::string text;
  if (entry != nullptr && entry->kind == kindNamedValue && entry->element) entry->element->TextValue(text);
  return text;
}

std::string rSkinClock::InfoText(int32_t n) const {
  const rEventEntry& r = current_event != nullptr ? *current_event : own_countdown;
  switch (n) {
    case 1:
      return settings.alarm_text;
    case 2:
      return HoverText();
    case 3:
      return r.show_before != 0 ? r.before_text : std::string();
    case 4:
      return r.show_hours_before != 0 ? r.hours_before_text : std::string();
    case 5:
      return r.used != 0 ? r.name : std::string();
    case 6:
      return r.show_event != 0 ? r.event_text : std::string();
    case 7:
      return r.show_hours_after != 0 ? r.hours_after_text : std::string();
    case 8:
      return r.show_after != 0 ? r.after_text : std::string();
    case 9:
      return r.identifier;
    case 16:
      break;
    default:
      return {};
  }
  if (r.used == 0) return {};
  int32_t year = r.date.year;
  int32_t day = r.date.day;
  if (r.annual != 0) {
    // The occurrence moves on by years while it lies before the design's date and time. Comparing
    // (month, day, time) within a year is enough, so at most one year is added after the first.
    const auto key = [](int32_t m, int32_t d, const pmk::rTime& t) {
      // A sort key, not a day count: 32 exceeds the largest day, so 31 January (63) sorts before 1
      // February (65), and the time adds less than one day's 86400.
      return ((int64_t(m) * 32 + d) * 86400) + t.hour * 3600 + t.minute * 60 + t.second;
    };
    const pmk::rTime now{time_record.hour, time_record.minute, time_record.second, 0};
    day = event_day_in_year(r, year);
    // An event of 10 March 2020 seen on 5 June 2024 jumps to 2024, is still past, and ends at
    // 2025. An event year in the future is left as it is. The day is worked out anew for each year
    // tried.
    while (year < date_record.year ||
           (year == date_record.year &&
            key(r.date.month, day, r.time) < key(date_record.month, date_record.day, now))) {
      year = year < date_record.year ? date_record.year : year + 1;
      day = event_day_in_year(r, year);
    }
  }
  return FormatDate(year, r.date.month, day) + ", " +
         FormatTime(r.time.hour, r.time.minute, r.time.second, false);
}

rDrawEntry* rSkinClock::FindResource(std::string_view name) const {
  return layers[0] ? layers[0]->FindByNameFlat(name) : nullptr;
}

cDrawEntries* rSkinClock::FirstLayer() {
  layer_cursor = '0';
  return layers[0].get();
}

cDrawEntries* rSkinClock::LastLayer() {
  layer_cursor = '4';
  return layers[4].get();
}

cDrawEntries* rSkinClock::NextLayer() {
  // At the last layer this returns null and leaves the cursor on '4', so PrevLayer goes on to '3'.
  // A layer without a list also gives null, but there the cursor has moved.
  if (layer_cursor < '0' || layer_cursor >= '4') return nullptr;
  ++layer_cursor;
  return LayerByChar(layer_cursor);
}

cDrawEntries* rSkinClock::PrevLayer() {
  if (layer_cursor <= '0' || layer_cursor > '4') return nullptr;
  --layer_cursor;
  return LayerByChar(layer_cursor);
}

cDrawEntries* rSkinClock::LayerByChar(char c) const {
  return c >= '0' && c <= '4' ? layers[c - '0'].get() : nullptr;
}

cDrawEntries* rSkinClock::LayerByNumber(int32_t n) const {
  return n >= 1 && n <= 5 ? LayerByChar(char('0' + n - 1)) : nullptr;
}

void rSkinClock::BranchNames(char c, std::string& name, std::string& title, std::string& hint) const {
  if (c < '0' || c > '4') return;
  const rLayerInfo& l = kLayers[c - '0'];
  name = l.branch_name;
  title = l.title;
  hint = l.hint;
}

bool rSkinClock::ReplaceLayer(char c, std::unique_ptr<cDrawEntries> list) {
  // A null list is refused; NewLayer is the way to empty a layer. The list comes by value, so one
  // passed with a bad layer character is freed with the parameter.
  if (!list || c < '0' || c > '4') return false;
  // Has to run while the old list still exists, since it walks the entries; the assignment below
  // frees them.
  ForgetFrameEntries();
  layers[c - '0'] = std::move(list);
  // The clock area, the hour object and the buttons may have gone with the old list.
  ResolveSpecialEntries();
  return true;
}

// The list held before is freed here; nothing else owns it once the layer lets go.
bool rSkinClock::NewLayer(char c) {
  if (c < '0' || c > '4') return false;
  ForgetFrameEntries();
  layers[c - '0'] = std::make_unique<cDrawEntries>(nullptr, 0, c);
  ResolveSpecialEntries();
  return true;
}

uint8_t rSkinClock::PartLibraryInfo(int32_t n, rPartLibraryInfo& info) const {
  // Out of range returns 0 and leaves info untouched. Otherwise the result is the matching layer
  // character: n = 2 describes the Clock Hands library and returns '2', the hands layer.
  if (n < 1 || n > 4) return 0;
  const rLibraryInfo& l = kLibraries[n - 1];
  info.header = "~{Runemark <format=\"Formbank\";type=\"" + std::string(l.type) + "\";version=1.0>}";
  info.suffix = l.suffix;
  info.list_name = l.list_name;
  return uint8_t('0' + n);
}

uint8_t rSkinClock::FirstPartLibrary(rPartLibraryInfo& info) {
  part_library_cursor = PartLibraryInfo(1, info);
  return part_library_cursor;
}

uint8_t rSkinClock::NextPartLibrary(rPartLibraryInfo& info) {
  // After '4' the cursor falls to 0, so further calls keep returning 0 until FirstPartLibrary is
  // called.
  if (part_library_cursor < '1' || part_library_cursor >= '4') {
    part_library_cursor = 0;
    return 0;
  }
  part_library_cursor = PartLibraryInfo(part_library_cursor - '0' + 1, info);
  return part_library_cursor;
}

rObjElement* rSkinClock::ThumbBoxGroup() const {
  rDrawEntry* e = layers[1] ? layers[1]->FindObjectByRole(roleTHUMBBOX) : nullptr;
  return e != nullptr ? e->element.get() : nullptr;
}

rDrawEntry* rSkinClock::FindEntryByName(std::string_view name) const {
  for (const auto& layer : layers) {
    if (!layer) continue;
    if (rDrawEntry* e = layer->FindByName(name)) return e;
  }
  return nullptr;
}

// The frame keeps pointers into the layers (the clickable groups, the list being walked, the named
// numbers "iftrue_" groups found in the resources); a layer that goes frees what they point to.
void rSkinClock::ForgetFrameEntries() {
  frame.hit_list.clear();
  frame.button_entry = nullptr;
  frame_list = nullptr;
  // All layers are cleared, not just the one about to go, because a group in another layer can
  // hold a number from the resources.
  for (const auto& layer : layers) {
    walk_entries(layer.get(), [](rDrawEntry& e) {
      e.condition_value = nullptr;
      return false;
    });
  }
}

void rSkinClock::RestartAnimation() {
  animation.state = 1;
  animation.angle = 0;
  animation.normalised = 0;
  animation.elapsed = 0;
}

void rSkinClock::ResolveSpecialEntries() {
  // Cleared first so that a role absent from the present lists leaves null, not a pointer into a
  // freed one. If a role occurs more than once, the last entry found wins.
  mhit_entry = bimg_entry = hour_object = nullptr;
  isshow_group = isover_group = ispush_group = nullptr;
  for (rDrawEntry*& b : button_objects) b = nullptr;
  if (const cDrawEntries* back = layers[1].get()) {
    for (rDrawEntry* e = back->First(); e != nullptr; e = e->next) {
      if (e->role == roleMHIT) mhit_entry = e;
      if (e->role == roleBIMG) bimg_entry = e;
      if (e->kind == kindGroup && e->list) {
        for (rDrawEntry* g = e->list->First(); g != nullptr; g = g->next)
          if (g->kind == kindObject && g->role == roleHOUR) hour_object = g;
      }
    }
  }
  if (const cDrawEntries* controls = layers[4].get()) {
    for (rDrawEntry* e = controls->First(); e != nullptr; e = e->next) {
      if (e->role == roleISSHOW) isshow_group = e;
      if (e->role == roleISOVER) isover_group = e;
      if (e->role == roleISPUSH) ispush_group = e;
      // BUTTON_BACK and BUTTON_ICON lie just below this range and are left out. Codes 26 to 31 map
      // to slots 0 to 5, so BUTTON_RESIZE, 28, goes to slot 2.
      if (e->kind == kindObject && e->role >= roleBUTTON_CLOSE && e->role <= roleBUTTON_INFO) {
        // The button roles follow the flags' order: close, rotate, resize, perspective, stop, info.
        button_objects[e->role - roleBUTTON_CLOSE] = e;
      }
    }
  }
}

void rSkinClock::AfterLoad() {
  std::string trimmed;
  // Trimmed so that a text of blanks counts as none. The current event's text is consulted only if
  // there is no alarm text.
  pmk::string_trim_right(settings.alarm_text, trimmed);
  if (!trimmed.empty()) {
    ringing_animation = settings.use_smooth_alarm;
  } else {
    const rEventEntry& r = current_event != nullptr ? *current_event : own_countdown;
    pmk::string_trim_right(r.event_text, trimmed);
    ringing_animation = !trimmed.empty() ? settings.use_smooth_alarm : 0;
  }
  has_alarm_group = has_countdown_group = 0;
  for (const auto& layer : layers) {
    walk_entries(layer.get(), [&](rDrawEntry& e) {
      if (e.kind == kindGroup && e.role == roleALARM) has_alarm_group = 1;
      if (e.kind == kindGroup && e.role == roleCOUNTDOWN) has_countdown_group = 1;
      // Overrides the choice made above, so this walk has to follow it: an element that animates
      // in the alarm turns the animation on even without smooth alarm.
      if (e.kind == kindObject && e.element && e.element->AnimatesInAlarm()) ringing_animation = 1;
      return false;
    });
  }
}

bool rSkinClock::DeliverWebImage(img::cBitmap* bitmap, const void* timer) {
  bool taken = false;
  {
    std::lock_guard<rnd::TMutexLock> hold(lock_);
    for (const auto& layer : layers) {
      taken = walk_entries(layer.get(), [&](rDrawEntry& e) {
        return e.kind == kindImage && e.element && e.element->DeliverWebImage(bitmap, timer);
      });
      if (taken) break;
    }
  }
  // Called after the lock is released, so the callback does not run with lock_ held by this
  // method. A picture that no image entry takes causes no call.
  if (taken && on_change) on_change(nullptr);
  return taken;
}

std::string rSkinClock::FormatDate(int32_t year, int32_t month, int32_t day) const {
  double serial = 0;
  if (!date_serial(year, month, day, serial)) return {};
  const int32_t weekday = weekday_of(serial);
  const std::string& f = locale.long_date_format;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    const char c = char(pmk::char_upper(uint8_t(f[i])));
    // The format is read as runs of one letter, case ignored: for 5 March 2024, "dd.MM.yy" gives
    // "05.03.24" and "d MMMM yyyy" gives "5 March 2024".
    size_t run = 1;
    while (i + run < f.size() && char(pmk::char_upper(uint8_t(f[i + run]))) == c) ++run;
    if (c == 'D') {
      if (run >= 4)
        out += kLongDays[weekday];
      else if (run == 3)
        out += kShortDays[weekday];
      else if (run == 2)
        out += two_digits(day);
      else
        out += std::to_string(day);
    } else if (c == 'M') {
      if (run >= 4)
        out += kLongMonths[month - 1];
      else if (run == 3)
        out += kShortMonths[month - 1];
      else if (run == 2)
        out += two_digits(month);
      else
        out += std::to_string(month);
    } else if (c == 'Y') {
      out += run <= 2 ? two_digits(year % 100) : std::to_string(year);
    } else {
      out.append(f, i, run);
    }
    i += run;
  }
  // Without a weekday in the locale's format the long name is appended: "5 March 2024" becomes "5
  // March 2024, Tuesday".
  if (!locale.weekday_in_date) out += ", " + std::string(kLongDays[weekday]);
  return out;
}

std::string rSkinClock::FormatTime(int32_t hour, int32_t minute, int32_t second, bool no_suffix) const {
  const bool h12 = settings.use_24_view == 0;
  // In the 12-hour view 15:05:00 becomes "03:05" followed by the locale's pm text, and hour 12
  // stays 12. Seconds are shown only when they are not zero.
  const int32_t shown = h12 && hour > 12 ? hour - 12 : hour;
  std::string out = two_digits(shown) + ":" + two_digits(minute);
  if (second != 0) out += ":" + two_digits(second);
  if (h12 && !no_suffix) out += " " + (hour < 12 ? locale.am : locale.pm);
  return out;
}

}  // namespace dsn
