// A recording host for the settings dialogs and a design that can show every option: the dialogs'
// headless tests and their real-window program build their scene from these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/form_settings.h"
#include "design/com_skins_model.h"
#include "tests/design/design_model_fixtures.h"

namespace settings_test {

using design_test::add_entry;
using design_test::add_group;

// Records every call as a line; PushOptionsToDesign answers `push_changes`.
class FakeSettingsHost final : public app::cSettingsHost {
 public:
  // Commons hands out this object by reference, so whatever a dialog writes through it can be read
  // here directly.
  app::rAppCommons commons;
  // Empty until a test sets it, and Design then returns null. The fake keeps ownership and hands
  // out a bare pointer.
  std::unique_ptr<dsn::rSkinClock> design;
  bool shows_zone = true;
  bool push_changes = true;
  bool composition = true;
  std::vector<std::string> skins = {"Office 2007 Blue", "Office 2007 Black"};
  platform::zone_info zone;
  std::vector<std::string> log;

  app::rAppCommons& Commons() override { return commons; }
  dsn::rSkinClock* Design() override { return design.get(); }
  // Plain questions like this one, the colours or the skin names add no line to log, so a test
  // comparing the whole log need not list them.
  bool ClockShowsZone() override { return shows_zone; }
  uint32_t DesignTextColour() override { return 0xFF102030; }
  uint32_t DesignShadowColour() override { return 0x80405060; }
  bool PushOptionsToDesign() override {
    // Logged whichever answer is scripted, so a refused push shows up as well.
    log.push_back("push");
    return push_changes;
  }
  void RedrawClock() override { log.push_back("redraw"); }
  void UpdateDesignState(bool lock) override {
    log.push_back(lock ? "state lock" : "state");
    // Besides logging, this resets the state in the design itself, so a test can tell the call by
    // a nonzero value turning 0. The check allows for a scene without a design.
    if (design) design->design_state = 0;
  }
  void UpdateCountdown(bool forced) override { log.push_back(forced ? "countdown forced" : "countdown"); }
  // to_string widens the byte to an int, so order 2 is logged as "order 2" and not as a raw
  // character.
  void SetWindowOrder(uint8_t order) override { log.push_back("order " + std::to_string(order)); }
  void ApplyFlip3DPolicy() override { log.push_back("flip3d"); }
  void SetTaskbarButton(bool on) override { log.push_back(on ? "taskbar 1" : "taskbar 0"); }
  void SetInWindowMode(bool on) override { log.push_back(on ? "in window 1" : "in window 0"); }
  platform::point HostPosition() override {
    // Unlike the other getters this one is logged, so its place among the setters can be checked.
    // The answer stays 30, 40 even after SetHostPosition, which only logs.
    log.push_back("get position");
    return {30, 40};
  }
  void SetHostPosition(platform::point at) override {
    log.push_back("set position " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  // Worded differently from SetWindowOrder so that the two calls can be told apart in the log.
  void SetAppliedWindowOrder(uint8_t order) override { log.push_back("applied " + std::to_string(order)); }
  void RepaintClock() override { log.push_back("repaint"); }
  void RefreshZoneShift(bool lock) override { log.push_back(lock ? "zone shift lock" : "zone shift"); }
  void SetTickInterval(int32_t value) override { log.push_back("tick " + std::to_string(value)); }
  void SyncAutostart() override { log.push_back("autostart"); }
  void TrayRemove() override { log.push_back("tray remove"); }
  void TrayAdd() override { log.push_back("tray add"); }
  void HelpAndSupport() override { log.push_back("help"); }
  std::vector<std::string> SkinNames() override { return skins; }
  // Only the name is logged: it is not checked against skins, and design stays as it was.
  void SwitchSkin(const std::string& name) override { log.push_back("skin " + name); }
  void RefreshUiColours() override { log.push_back("ui colours"); }
  void SavePlacement() override { log.push_back("save placement"); }
  bool SaveSettings() override {
    log.push_back("save");
    // Reports success without writing anything; a test looks for the "save" line instead.
    return true;
  }
  platform::zone_info SystemZone() override { return zone; }
  bool CompositionEnabled() override { return composition; }
  void DialogGone() override { log.push_back("gone"); }
};

// A design that can show every option: each role the dialogs look for, the colour variables, the
// glass, the clock image, a sound, the "Show Current Time" switch and the alarm's preview entry.
inline std::unique_ptr<dsn::rSkinClock> full_design() {
  auto d = design_test::empty_design();
  // A reference into the design, which stays valid when the owning pointer is returned, since the
  // design itself does not move.
  dsn::cDrawEntries& res = *d->layers[0];
  design_test::add_number(res, "iftrue_Show_Clock", 1);
  add_entry(res, dsn::kindEmbedded, "alarm_sound");
  add_entry(*d->layers[1], dsn::kindImage, "clock_image");
  dsn::cDrawEntries& time = *d->layers[2];
  for (uint8_t role :
       {dsn::roleDATE, dsn::roleHSC, dsn::roleAMPM, dsn::roleDIGITS, dsn::roleALARM, dsn::roleCOUNTDOWN})
    add_group(time, "g", role);
  // Built from the outside in: "face" goes into the layer, "inner" into "face" and "hour" into
  // "inner". A search for the hour role must therefore go down two groups and not stop at the top
  // level.
  add_entry(add_group(add_group(time, "face", dsn::roleH360), "inner"), dsn::kindObject, "hour",
            dsn::roleHOUR);
  add_entry(time, dsn::kindTextColor, "alarm_text_color")->color = 0xFFC00000;
  add_entry(time, dsn::kindShadowColor, "alarm_shadow_color")->color = 0x80000000;
  add_entry(time, dsn::kindGroup, "clock_alarm");
  add_entry(*d->layers[3], dsn::kindFillColor, "glare");
  add_entry(*d->layers[4], dsn::kindObject, "close", dsn::roleBUTTON_CLOSE);
  add_entry(*d->layers[4], dsn::kindObject, "info", dsn::roleBUTTON_INFO);
  // Set by hand, because the groups above were added through their layer alone, with no access to
  // the design's own fields.
  d->has_alarm_group = 1;
  d->has_countdown_group = 1;
  return d;
}

}  // namespace settings_test
