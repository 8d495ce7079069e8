// The clock's settings: the one record `rAppCommons` with every user setting and its default, the
// settings document it is stored as (section "~\config@app_commons\"), the store it lives in (the
// per-user settings store, or "<base>.config" beside the program in portable mode), the program's
// identity fixed at start-up, and the name and date/time formatting helpers of the same module.
// Everything here is used on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_skins_clock_state.h"
#include "framework/pmk_datetime.h"
#include "framework/pmk_write_flow.h"
#include "gui/nrv_commons.h"
#include "markup/rnmk_token_list.h"

namespace platform {
class settings_store;
}

namespace app {

// The 81 keys of the settings document in their written order: key, kind, default. Kinds: Bool is
// written yes/no; Int decimal; Text quoted with inner quotes doubled; Time "hh:mm:ss"; Date
// "dd.mm.yyyy"; Colour "[r,g,b,a]" or none; ClockPos and NowPlus a bare word. The record's fields are
// made from the same list, so a key cannot be read without being written or the other way round.
// clang-format off
#define APP_COMMONS_KEYS_HEAD(X)                                                                         \
  X(clockpos, ClockPos, 1) X(dont_asq, Bool, 0) X(clk_thru, Bool, 0) X(isin_win, Bool, 0)              \
  X(isinflip, Bool, 0) X(isontask, Bool, 0) X(usectran, Bool, 0) X(hid_onmo, Bool, 0)                  \
  X(use_acck, Bool, 0) X(is_visib, Bool, 1) X(use_cann, Bool, 0) X(use_3dsw, Bool, 0)                  \
  X(use_csnd, Bool, 1) X(use_eval, Bool, 0) X(trnclock, Int, 125) X(trn_hide, Int, 10)                 \
  X(int_anim, Int, 85) X(ask_down, Bool, 1) X(yes_down, Bool, 0) X(start_ww, Bool, 0)                  \
  X(prevbtns, Bool, 1) X(smoothsh, Bool, 1) X(smoothal, Bool, 1) X(info_btn, Bool, 1)                  \
  X(info_clk, Bool, 1) X(sh_date, Bool, 1) X(sh_shand, Bool, 1) X(sh_ampm, Bool, 1)                    \
  X(sh_d1324, Bool, 0) X(sh_dtime, Bool, 1) X(sh_24hrs, Bool, 1) X(sh_binfo, Bool, 1)                  \
  X(sh_glass, Bool, 1) X(sh_climg, Bool, 1) X(sh_curtm, Bool, 0)
#define APP_COMMONS_KEYS_TAIL(X)                                                                         \
  X(alarm_is, Bool, 0) X(alarm_tx, Text, "") X(alarm_tm, Time, {}) X(alarm_sf, Text, "")               \
  X(alarm_af, Bool, 0) X(alarm_sl, Bool, 0) X(alarm_cd, Int, 0) X(alarm_mn, NowPlus, 1)                \
  X(alarm_go, Bool, 0) X(cdown_is, Bool, 0) X(cdown_tx, Text, "") X(cdown_dt, Date, {})                \
  X(cdown_tm, Time, {}) X(event_sf, Text, "") X(event_af, Bool, 0) X(event_sl, Bool, 0)                \
  X(path_snd, Text, "") X(color_tx, Colour, 0) X(color_sh, Colour, 0) X(tz_using, Bool, 0)             \
  X(tz_index, Int, -1) X(tz_label, Text, "") X(tz_usetz, Bool, 1) X(evl_vcal, Bool, 1)                 \
  X(evl_ltrw, Int, -1) X(evl_lcrw, Int, -1) X(cal_frmo, Int, -1) X(cal_fryr, Int, -1)                  \
  X(cal_tomo, Int, -1) X(cal_toyr, Int, -1) X(cal_ssun, Bool, 1) X(cal_inro, Bool, 0)                  \
  X(cal_cols, Int, 3) X(cal_seas, Bool, 0) X(cal_curm, Bool, 0) X(cal_xadv, Bool, 0)                   \
  X(cal_prev, Bool, 1) X(cal_city, Text, "New York") X(str_cdok, Bool, 0) X(str_auto, Bool, 0)         \
  X(str_nwyr, Bool, 0)
#define APP_COMMONS_KEYS_LAST(X)                                                                         \
  X(help_tab, Int, -1) X(app_skin, Text, "Office 2007 Blue") X(sshow_hc, Bool, 0) X(donts_dw, Bool, 0) \
  X(help_lid, Int, 0)
#define APP_COMMONS_KEYS(X) APP_COMMONS_KEYS_HEAD(X) APP_COMMONS_KEYS_TAIL(X) APP_COMMONS_KEYS_LAST(X)
// clang-format on

using tAppBool = uint8_t;
using tAppInt = int32_t;
using tAppText = std::string;
using tAppTime = pmk::rTime;
using tAppDate = pmk::rDate;
using tAppColour = uint32_t;  // 0xAARRGGBB, 0 = none
using tAppClockPos = uint8_t;
using tAppNowPlus = uint8_t;

// Window orders of `clockpos` and "Now Plus" units of `alarm_mn`.
enum : uint8_t { cpPinDesk = 0, cpNormal = 1, cpKeepTop = 2, cpForceFront = 3 };
enum : uint8_t { npHours = 0, npMinutes = 1, npSeconds = 2 };

struct rSkinFile {
  std::string name;
  std::string srcf;  // the skin file's path
  uint8_t loaded = 0;
};

// The extra dialog skin files named by the settings document.
class cSkinFiles {
 public:
  std::vector<rSkinFile> entries;
  // "~[skin_files]", one "  ~{skin <name="..";srcf="..">}" per entry, "~]", each after the indent.
  void Write(pmk::cWriteFlow& flow, std::string_view indent) const;
  // The cursor stands on the structure "skin_files": the list is emptied and refilled from its "skin"
  // tags; the cursor is left on the structure's end. False when the cursor is not on that structure.
  bool Read(const mkp::rRMToken*& cursor);
};

// The locale texts the dialogs and the calendar format with: fixed English on this system.
struct rFormatSettings {
  std::string am = "AM";
  std::string pm = "PM";
  std::string short_months[12];
  std::string long_months[12];
  std::string short_days[7];  // Sunday first
  std::string long_days[7];
};

class rAppCommons {
 public:
#define APP_FIELD(key, kind, def) tApp##kind key = def;
  APP_COMMONS_KEYS_HEAD(APP_FIELD)
  dsn::rClockState clock_state;
  APP_COMMONS_KEYS_TAIL(APP_FIELD)
  gui::rFormConfig form_evli;
  gui::rFormConfig form_cals;
  rFormatSettings mFormatSettings;
  // The long date form "dddd, d MMMM yyyy" already names the weekday on this system.
  uint8_t mLongDateHasWeekday = 1;
  APP_COMMONS_KEYS_LAST(APP_FIELD)
#undef APP_FIELD
  cSkinFiles skin_files;
  gui::rFormConfig form_help;

  rAppCommons();
  // The whole document (header lines, the section and its blocks), every line ended by CR LF. Raises
  // 287 when the flow cannot take it.
  void WriteDocument(pmk::cWriteFlow& flow) const;
  // Applies a parsed document: from the section "config@app_commons" on, every known key and block.
  // The clock state is reset first. False only for a nil token list... the caller parsed it already.
  void ReadDocument(const mkp::rRMToken* first);

  // The long date with the English names ("Friday, 18 December 2026").
  std::string FormatLongDate(int year, int month, int day) const;
  // "hh:mm" and ":ss" when the second is not 0; with sh_24hrs off hours above 12 drop 12 and, unless
  // noSuffix, " AM" or " PM" follows.
  std::string FormatClockTime(int hour, int minute, int second, bool noSuffix) const;
};

// The identity of the running program, fixed once at start-up from its own path (a framework path).
struct rAppIdentity {
  std::string app_folder;         // with the trailing "\"
  std::string base_name;          // file name without extension
  std::string last_folder;        // the last folder level without "\"
  std::string last_folder_slash;  // the same with "\"
  bool registry_mode = true;      // no "<base>.portable" beside the program
  bool autostart_marker = false;  // "<base>.autostart" beside the program
  std::string key_name;           // "Dialora_" + base name: the settings key and the mutex name
  std::string mutex_name;
  std::string product_title = "Dialora";
  std::string product_caption;
  std::string product_title_version;

  // The portable settings file "<folder><base>.config".
  std::string PortableFile() const { return app_folder + base_name + ".config"; }
};

// Looks at the marker files beside the program.
rAppIdentity app_identity_from(std::string_view program_path);

// Where the settings document lives: the store under the identity's key, or the portable file.
struct rSettingsPlace {
  const rAppIdentity* identity;
  platform::settings_store* store;  // used in registry mode
};

const char* ClockPosName(int value);
uint8_t ClockPosFromName(std::string_view name);
const char* NowPlusUnitName(int value);
uint8_t NowPlusUnitFromName(std::string_view name);

// Reads the document from its place into the record: false without a store, an empty one, or a
// document that does not parse (the record keeps what it had). A document without the section reads
// true and changes nothing but the clock state, which is reset.
bool LoadAppCommons(rAppCommons& commons, const rSettingsPlace& place);
// The identity of this run and the program start's part of it: fixes gAppIdentity from the program's
// own path and makes the program's folder the current folder.
extern rAppIdentity gAppIdentity;
void app_startup();
// The same at gAppIdentity's place, through the current settings store of the platform.
bool LoadAppCommons(rAppCommons& commons);
bool SaveAppCommons(const rAppCommons& commons);

// Parses a document from bytes and applies it: the reader both the load and the fuzz target use.
bool ReadAppCommonsText(rAppCommons& commons, std::string_view text);
// Writes the record. The old document stays in place unless the new one was stored completely. False
// on any failure, including a store that cannot be written.
bool SaveAppCommons(const rAppCommons& commons, const rSettingsPlace& place);
// The document's bytes.
std::string AppCommonsText(const rAppCommons& commons);

}  // namespace app
