// The design model: rSkinObject fixes what any design kind answers (layers, state queries, info
// texts, geometry, events, web pictures) with neutral defaults; rSkinClock is the clock design, the
// only kind the program makes. It holds the five layers of draw lists, the settings of the
// document's "initialize" section, the design's own countdown with the events built from it, the
// scene geometry, the hover state the clock control writes, a lock and a change callback. The loader
// fills it, the host and the clock control ask it everything and the painters draw it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_draw_entries.h"
#include "design/com_events.h"
#include "design/com_skins_clock_state.h"
#include "design/com_skins_frame.h"
#include "design/com_skins_keywords.h"
#include "framework/pmk_datetime.h"
#include "framework/pmk_exception.h"
#include "render/mutex_lock.h"
#include "render/pmk_renderer_hit_test.h"

namespace img {
class cBitmap;
}
namespace mkp {
struct rRMToken;
}
namespace pmk {
class cFlow;
}

namespace dsn {

// The virtual second hand that drives animations while the design rings; the clock control advances
// it, the animated values read it.
struct rAnimationClock {
  uint8_t state = 0;      // 1 = restart with the next ringing frame, 2 = running
  double angle = 0;       // degrees, 0.006 per millisecond of ringing
  double normalised = 0;  // the angle within 0..360
  double elapsed = 0;     // milliseconds since the ringing started
};

// Part-library description.
struct rPartLibraryInfo {
  std::string header, suffix, list_name;
};

class rSkinObject : public pmk::cException {
 public:
  rSkinObject() = default;
  ~rSkinObject() override = default;

  virtual void Reset();
  virtual void ResolveSpecialEntries() {}
  virtual void AfterLoad() {}
  virtual void BuildEvents(const pmk::rDate* /*date*/) {}
  virtual bool NewDesign() { return false; }
  virtual std::unique_ptr<rSkinObject> NewInstance() const { return nullptr; }
  virtual bool DeliverWebImage(img::cBitmap* /*bitmap*/, const void* /*timer*/) { return false; }
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual bool StateQuery(int32_t /*n*/) const { return false; }
  virtual std::string InfoText(int32_t /*n*/) const { return {}; }
  virtual double NumberQuery(int32_t /*n*/) const { return 0.0; }
  virtual int32_t TitleInfoIndex() const { return 0; }
  virtual uint8_t DesignState() const { return 0; }
  virtual rDrawEntry* FindResource(std::string_view /*name*/) const { return nullptr; }
  virtual cDrawEntries* FirstLayer() { return nullptr; }
  virtual cDrawEntries* LastLayer() { return nullptr; }
  virtual cDrawEntries* NextLayer() { return nullptr; }
  virtual cDrawEntries* PrevLayer() { return nullptr; }
  virtual int32_t LayerCount() const { return 0; }
  virtual cDrawEntries* LayerByChar(char /*c*/) const { return nullptr; }
  virtual cDrawEntries* LayerByNumber(int32_t /*n*/) const { return nullptr; }
  virtual void BranchNames(char /*c*/, std::string& /*name*/, std::string& /*title*/,
                           std::string& /*hint*/) const {}
  virtual bool ReplaceLayer(char /*c*/, std::unique_ptr<cDrawEntries> /*list*/) { return true; }
  virtual bool NewLayer(char /*c*/) { return true; }
  // Part libraries: files of parts of one layer kind; no caller in this program uses them yet.
  virtual uint8_t FirstPartLibrary(rPartLibraryInfo& /*info*/) { return 0; }
  virtual uint8_t NextPartLibrary(rPartLibraryInfo& /*info*/) { return 0; }
  virtual uint8_t PartLibraryInfo(int32_t /*n*/, rPartLibraryInfo& /*info*/) const { return 0; }
  virtual int32_t PartLibraryCount() const { return 0; }
  // Enumeration of a kind's role sets: no design kind offers one yet, so every item is the empty set.
  // EnumFirst starts at item 1; EnumNext goes on while an enumeration runs and ends it (index -1) on
  // an empty set.
  virtual void EnumFirst(int32_t kind, rRoleSet& set);
  virtual void EnumNext(int32_t kind, rRoleSet& set);
  virtual void EnumItem(int32_t /*kind*/, int32_t /*index*/, rRoleSet& set) { set = rRoleSet{}; }
  virtual int32_t EnumCount(int32_t /*kind*/) const { return 0; }
  virtual double SceneLeft() const { return 0.0; }
  virtual double SceneTop() const { return 0.0; }
  virtual double SceneWidth() const { return 0.0; }
  virtual double SceneHeight() const { return 0.0; }
  virtual double ValueOffset() const { return 0.0; }
  virtual double FaceSize() const { return 0.0; }
  virtual double ControlsInnerRadius() const { return 0.0; }
  virtual double ControlsRadius() const { return 0.0; }
  virtual double DesignControlsRadius() const { return 0.0; }
  virtual const pmk::rDate* DateRecord() const { return nullptr; }
  virtual const pmk::rTime* TimeRecord() const { return nullptr; }
  virtual bool Use24View() const { return true; }
  virtual bool UseSecond() const { return false; }
  virtual std::string TimeZoneText() const { return {}; }
  virtual bool ControlCentre(uint8_t /*role*/, double& /*x*/, double& /*y*/) const { return false; }
  virtual rObjElement* ThumbBoxGroup() const { return nullptr; }
  virtual std::string_view TypeName() const { return "generic"; }
  virtual std::string_view KindName() const { return "skin"; }
  // The transform operations through which elements place themselves on the frame's surface; a kind
  // without a frame places nothing.
  virtual void TransformToScene() {}
  virtual void TransformTranslate(double /*x*/, double /*y*/) {}
  virtual void TransformRotateScale(double /*angle*/, double /*cx*/, double /*cy*/, double /*sx*/,
                                    double /*sy*/) {}
  virtual void TransformRestore() {}

  // The messages of the exception log with the code (all of them for 0), joined by ","; "" without a
  // log.
  std::string ErrorText(int32_t code) const;
  // Every element at any depth of groups is told whether it may load web pictures.
  void AllowWebImages(bool allow);
  bool NeedsWebImages() const;
  // Grows the virtual second hand by the milliseconds of ringing (the clock control's tick).
  void AdvanceAnimation(double milliseconds);

  uint8_t part_library_cursor = 0;
  int32_t enum_index = -1;
  uint8_t is_elements = 0;
  double spot_x = 0.5, spot_y = 0.5;
  char layer_cursor = 0;
  uint8_t transform_flags = 0;
  uint8_t ringing = 0, countdown_window = 0, state_code = 0;
  rAnimationClock animation;
  uint8_t ask_down = 1, yes_down = 0;
};

// The settings of a clock design's "initialize" section with their defaults.
struct rClockSettings {
  uint8_t is_in_window = 0, is_on_top = 0;
  uint8_t use_date = 1, use_tzone = 1, use_digits = 1, use_ampm = 1, use_second = 1;
  uint8_t use_smooth_hands = 0, use_smooth_alarm = 1, use_24_view = 1, use_1324_view = 0;
  uint8_t use_bt_view = 1, use_info_text = 1, use_info_button = 1, use_clock_image = 1;
  uint8_t clock_t_use = 0;
  pmk::rTime clock_time{};
  pmk::rDate clock_date{};
  uint8_t cdown_more = 0;
  std::string clock_name;
  uint8_t use_cd_custom_ok = 1;
  uint8_t cdown_ev_sound = 0;
  uint8_t use_cust_crad = 0;
  double val_cust_crad = 10.0;  // scene units
  uint8_t alarm_used = 0;
  std::string alarm_text;
  pmk::rTime alarm_time{};
};

// The names a design English-speaking users read: the long date format, its day and month names and
// the AM/PM texts. Fixed, not taken from the system's locale.
struct rDateLocale {
  std::string long_date_format = "dddd, d mmmm yyyy";
  std::string am = "AM", pm = "PM";
  bool weekday_in_date = true;  // the long date format names the weekday
};

// Button order of the hover and pushed flags.
enum : uint8_t { btnClose, btnRotate, btnResize, btnPersp, btnStop, btnInfo, cnButtonCount };

class rSkinClock : public rSkinObject {
 public:
  rSkinClock();
  ~rSkinClock() override;

  void Reset() override;
  void ResolveSpecialEntries() override;
  void AfterLoad() override;
  void BuildEvents(const pmk::rDate* date) override;
  bool NewDesign() override;
  std::unique_ptr<rSkinObject> NewInstance() const override { return std::make_unique<rSkinClock>(); }
  bool DeliverWebImage(img::cBitmap* bitmap, const void* timer) override;
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }
  bool StateQuery(int32_t n) const override;
  std::string InfoText(int32_t n) const override;
  int32_t TitleInfoIndex() const override { return design_state == phaseEvent ? 6 : 1; }
  uint8_t DesignState() const override { return design_state; }
  rDrawEntry* FindResource(std::string_view name) const override;
  cDrawEntries* FirstLayer() override;
  cDrawEntries* LastLayer() override;
  cDrawEntries* NextLayer() override;
  cDrawEntries* PrevLayer() override;
  int32_t LayerCount() const override { return 5; }
  cDrawEntries* LayerByChar(char c) const override;
  cDrawEntries* LayerByNumber(int32_t n) const override;
  void BranchNames(char c, std::string& name, std::string& title, std::string& hint) const override;
  bool ReplaceLayer(char c, std::unique_ptr<cDrawEntries> list) override;
  bool NewLayer(char c) override;
  uint8_t FirstPartLibrary(rPartLibraryInfo& info) override;
  uint8_t NextPartLibrary(rPartLibraryInfo& info) override;
  uint8_t PartLibraryInfo(int32_t n, rPartLibraryInfo& info) const override;
  int32_t PartLibraryCount() const override { return 4; }
  double SceneLeft() const override { return -face_left; }
  double SceneTop() const override { return -face_top; }
  double SceneWidth() const override { return scene_size; }
  double SceneHeight() const override { return scene_size; }
  double FaceSize() const override { return face_size; }
  double ControlsInnerRadius() const override { return controls_inner_radius; }
  double ControlsRadius() const override {
    return settings.use_cust_crad != 0 ? settings.val_cust_crad : controls_radius;
  }
  double DesignControlsRadius() const override { return controls_radius; }
  const pmk::rDate* DateRecord() const override { return &date_record; }
  const pmk::rTime* TimeRecord() const override { return &time_record; }
  bool Use24View() const override { return settings.use_24_view != 0; }
  bool UseSecond() const override { return settings.use_second != 0; }
  std::string TimeZoneText() const override { return time_zone_text; }
  bool ControlCentre(uint8_t role, double& x, double& y) const override;
  rObjElement* ThumbBoxGroup() const override;
  std::string_view TypeName() const override { return "dialora"; }
  std::string_view KindName() const override { return "clock"; }

  // --- the frame (com_skins_frame.cpp) ---
  // Starts a frame: the surface and font engine (not owned), the date and time records (nil: kept),
  // the caller's 3-D offsets (top-left, bottom-left, bottom-right, top-right as dx, dy pairs) used
  // when use_3d points to a non-zero byte; lock takes the design lock for the call. The design never
  // reads the clock: the caller's date and time are the frame's.
  void BeginFrame(rnd::cRendererSurface* surface, rnd::cFontWinTT* font_engine, const pmk::rDate* date,
                  const pmk::rTime* time, const double* quad, const uint8_t* use_3d, bool lock);
  void UpdateHandAngles();
  // The countdown spans for the frame's date and time (not again for the same second unless forced).
  void UpdateCountdown(bool force);
  void TransformToScene() override;
  void TransformTranslate(double x, double y) override;
  void TransformRotateScale(double angle, double cx, double cy, double sx, double sy) override;
  void TransformRestore() override;

  // --- the interpreter (com_skins_interpreter.cpp) ---
  // Interprets one draw list: the entries of the roles in the set, each handed group_hit when given;
  // include_hidden draws entries whose show flag is off.
  void DrawEntries(cDrawEntries* list, const rRoleSet& roles, rnd::cHitTest* group_hit, bool include_hidden);
  // The "iftrue_" condition of a group entry: the named number its name leads to is not 0.
  bool IfTrueHolds(rDrawEntry& entry);
  // The first entry of the kind and role in document order, searching each group where it stands.
  static rDrawEntry* FindEntryDeep(const cDrawEntries* list, uint8_t kind, uint8_t role);
  rDrawEntry* FindEntryByKind(uint8_t kind, uint8_t role);

  // --- the layer painters (com_skins_painters.cpp) ---
  void DrawBack(bool lock, bool include_hidden);
  void DrawTime(bool lock, bool include_hidden);
  void DrawGlass(bool lock, bool include_hidden);
  void DrawControls(bool lock, bool include_hidden);
  void ResetHover();
  void ResetPushed();
  // The design's hit tests (made on first need): the clock area, and each button's zone and look.
  rnd::cHitTest* HitTest(uint8_t index);
  rnd::cHitTest* ButtonZone(uint8_t button) { return HitTest(uint8_t(int(hitZoneFirst) + button)); }
  rnd::cHitTest* ButtonLook(uint8_t button) { return HitTest(uint8_t(int(hitLookFirst) + button)); }

  // The document: the stream parsed as Runemark, its root section read (then the events built for
  // the design's own date); false, the causes in the exception log, when any step fails.
  bool ReadFromFlow(pmk::cFlow* flow);
  // The cursor stands on the root section's begin; reads it up to its end and leaves the cursor there.
  bool ReadSettings(const mkp::rRMToken*& cursor);
  // The section's content: the header, the settings, (write_all: the window state) and the layers.
  void Write(pmk::cWriteFlow& flow, std::string_view indent, bool write_all) const;
  // A copy through the written text (every entry, the window state); nil, and the copy's 294 texts
  // in error, when the text does not read back. Pictures and data blocks are not carried yet: the
  // kinds that hold them have no element objects.
  std::unique_ptr<rSkinClock> Clone(std::string& error) const;

  // Turns the header's fractions into scene units (once per design) and lays out the face, the
  // control box and the 3-D inset square.
  void ComputeGeometry();
  void BuildEventGroups();
  // Searches the layers '0'..'4' in order, descending into groups.
  rDrawEntry* FindEntryByName(std::string_view name) const;
  void RestartAnimation();
  // Drops the frame's pointers into the layers before a layer is replaced.
  void ForgetFrameEntries();
  rClockState* ClockState() const { return clock_state.get(); }
  std::string FormatDate(int32_t year, int32_t month, int32_t day) const;
  std::string FormatTime(int32_t hour, int32_t minute, int32_t second, bool no_suffix) const;

  std::unique_ptr<cDrawEntries> layers[5];
  int32_t minver = 1;
  // Geometry, scene units once computed; the header gives controls_offset, controls_radius and
  // zone_length ("cofs", "crad", "zlen") as fractions of the face, ComputeGeometry scales them.
  double scene_size = 0, face_size = 0;
  double controls_offset = 0, controls_radius = 0, zone_length = 0, controls_inner_radius = 0;
  double face_left = 0, face_top = 0, face_right = 0, face_bottom = 0;
  double control_left = 0, control_top = 0, control_right = 0, control_bottom = 0;
  double inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  double base_spot_x = 0, base_spot_y = 0;
  rClockSettings settings;
  uint8_t design_state = 0;
  rEventEntry own_countdown;
  rEventEntry* current_event;  // the record whose countdown is shown
  std::string selected_event;  // "ClockEvlID"
  cClockEvents events;
  cEventGroups event_groups;
  std::unique_ptr<rClockState> clock_state;
  pmk::rDate date_record{};
  pmk::rTime time_record{};
  // Set by the host to its redraw request. It may be called on a web-picture loader's thread (from
  // DeliverWebImage), so it must only hand the redraw over to the main loop.
  std::function<void(void* sender)> on_change;
  rDateLocale locale;
  // Hover state the clock control writes and the painters read.
  uint8_t face_hovered = 0;
  uint8_t button_hovered[cnButtonCount] = {};
  uint8_t button_pushed[cnButtonCount] = {};
  uint8_t object_hovered = 0;
  cDrawEntries* hovered_group = nullptr;
  uint8_t ctrl_held = 0;
  // Derived by AfterLoad.
  uint8_t ringing_animation = 0, has_alarm_group = 0, has_countdown_group = 0;
  // Resolved by ResolveSpecialEntries; references into the layers.
  rDrawEntry* mhit_entry = nullptr;
  rDrawEntry* bimg_entry = nullptr;
  rDrawEntry* hour_object = nullptr;
  rDrawEntry* isshow_group = nullptr;
  rDrawEntry* isover_group = nullptr;
  rDrawEntry* ispush_group = nullptr;
  rDrawEntry* button_objects[cnButtonCount] = {};
  std::unique_ptr<rnd::cHitTest> hit_tests[13];
  std::string time_zone_text;
  // The list the frame interpreter is walking; the hover text looks there first.
  cDrawEntries* frame_list = nullptr;
  rFrameState frame;

 private:
  std::string HoverText() const;
  rnd::TMutexLock lock_;
  bool geometry_computed_ = false;
};

// Links to the container's objects: "img:12", "svg:3", "uid:7". The prefix must match exactly; the
// number is the text after the first ":" with all but "-" and the digits dropped, and must be above 0.
bool ParseImageLink(std::string_view text, int32_t& number);
bool ParseSvgLink(std::string_view text, int32_t& number);
bool ParseUidLink(std::string_view text, int32_t& number);

}  // namespace dsn
