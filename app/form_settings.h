// The settings dialog and its reduced form: the display, desktop-integration and miscellaneous options
// of the settings record, each applied at once. A control writes its key, then asks the host
// (cSettingsHost) to carry the change into the clock. Options the loaded design cannot show are
// disabled or hidden; while the alarm colours, the smooth-alarm switch or the CPU endurance have the
// focus the clock previews its alarm state; hiding the dialog saves the settings.
//
// cFormSettings is the dialog's logic over a platform::form (forms.h): the same object runs headless in
// the tests (the user_* calls of the form's controls) and on the desktop (the GTK form view). The
// reduced dialog (kind simple) has no "Clock Options" tab and no colour buttons, and offers "Show
// Current Time" and "Preview Clock Buttons" on its desktop tab.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/com_app_commons.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/window_system.h"

namespace dsn {
class rSkinClock;
}
namespace gui {
class TBMDSpinEdit;
class TNorvaneBanner;
class TNorvaneControl;
}  // namespace gui
namespace platform {
class desktop_ui;
}

namespace app {

// Everything the dialogs reach outside themselves: the host window's operations on the clock, the
// main window's tray icon and help, the skin manager and the settings store. The main window gives the
// production one; the tests record the calls.
class cSettingsHost {
 public:
  virtual ~cSettingsHost() = default;
  virtual rAppCommons& Commons() = 0;
  // The loaded design; nil for none.
  virtual dsn::rSkinClock* Design() = 0;
  // The clock control shows a time zone (its zone flag).
  virtual bool ClockShowsZone() = 0;
  // The colours the design gave before any setting replaced them.
  virtual std::uint32_t DesignTextColour() = 0;
  virtual std::uint32_t DesignShadowColour() = 0;
  // The display options into the design; true when anything changed.
  virtual bool PushOptionsToDesign() = 0;
  virtual void RedrawClock() = 0;
  virtual void UpdateDesignState(bool lock) = 0;
  virtual void UpdateCountdown(bool forced) = 0;
  virtual void SetWindowOrder(std::uint8_t order) = 0;
  virtual void ApplyFlip3DPolicy() = 0;
  virtual void SetTaskbarButton(bool on) = 0;
  virtual void SetInWindowMode(bool on) = 0;
  virtual platform::point HostPosition() = 0;
  virtual void SetHostPosition(platform::point at) = 0;
  // The order the host believes it applied last (the next SetWindowOrder applies anew when it differs).
  virtual void SetAppliedWindowOrder(std::uint8_t order) = 0;
  // The clock control repaints (transparency changes).
  virtual void RepaintClock() = 0;
  virtual void RefreshZoneShift(bool lock) = 0;
  virtual void SetTickInterval(std::int32_t value) = 0;
  virtual void SyncAutostart() = 0;
  virtual void TrayRemove() = 0;
  virtual void TrayAdd() = 0;
  // The main window's "Help && Support" command.
  virtual void HelpAndSupport() = 0;
  virtual std::vector<std::string> SkinNames() = 0;
  virtual void SwitchSkin(const std::string& name) = 0;
  // The UI colours derived from the skin again, and every open dialog told.
  virtual void RefreshUiColours() = 0;
  virtual void SavePlacement() = 0;
  virtual bool SaveSettings() = 0;
  virtual platform::zone_info SystemZone() = 0;
  virtual bool CompositionEnabled() = 0;
  // The dialog is going: the host drops its reference.
  virtual void DialogGone() = 0;
};

class cHost;

// The part of cSettingsHost that the host's logic answers itself (settings, design, push, redraw,
// design state, tick, saving, the system's zone, the compositor); the main window derives from it and
// adds its window operations.
class cHostSettings : public cSettingsHost {
 public:
  explicit cHostSettings(cHost& host) : mClockHost(host) {}
  rAppCommons& Commons() override;
  dsn::rSkinClock* Design() override;
  std::uint32_t DesignTextColour() override;
  std::uint32_t DesignShadowColour() override;
  bool PushOptionsToDesign() override;
  void RedrawClock() override;
  void UpdateDesignState(bool lock) override;
  void SetTickInterval(std::int32_t value) override;
  bool SaveSettings() override;
  platform::zone_info SystemZone() override;
  bool CompositionEnabled() override;

 protected:
  cHost& mClockHost;
};

// The design entries the dialogs look for by name.
inline constexpr const char* cnAlarmPreviewEntry = "clock_alarm";
inline constexpr const char* cnEventPreviewEntry = "event_alarm";

// The checkable options: member, caption, settings key, tab (0 clock options, 1 desktop integration,
// 2 miscellaneous), effect. Effects: push (push, redraw when it changed), push_only (push, no redraw),
// none, redraw, and the named ones the dialog handles itself.
// clang-format off
#define APP_SETTINGS_CHECKS(X)                                                                         \
  X(showDate, "Show Date", sh_date, 0, push) X(showSecHand, "Show Second Hand", sh_shand, 0, push)     \
  X(showAMPM, "Show AM/PM", sh_ampm, 0, push)                                                          \
  X(showFDig1324, "Show Face Numbers in PM as 13-24", sh_d1324, 0, push)                               \
  X(showTimeDig, "Show Time Digits", sh_dtime, 0, time_digits)                                         \
  X(showTimeDig24, "Show Time Digits in PM as 13-24", sh_24hrs, 0, push)                               \
  X(showGlass, "Show Glass", sh_glass, 0, redraw) X(showImage, "Show Clock Image", sh_climg, 0, push)  \
  X(showAnnAnn, "Show Annual Anniversary", use_cann, 0, anniversary)                                   \
  X(prevClBtns, "Preview Clock Buttons", prevbtns, 0, push_only)                                       \
  X(useInfoBtn, "Use Info Button on Clock", info_btn, 0, push_only)                                    \
  X(useInfoClk, "Use Info Left Click on Tray", info_clk, 0, none)                                      \
  X(showCT, "Show Current Time", sh_curtm, 1, push)                                                    \
  X(useAccK, "Use Access Key (Ctrl+Shift+Alt)", use_acck, 1, none)                                     \
  X(onTaskBar, "Show Clock on Windows Taskbar", isontask, 1, taskbar)                                  \
  X(inFlip3D, "Show Clock in Windows Flip 3D", isinflip, 1, flip3d)                                    \
  X(inWindow, "Show Clock in Window", isin_win, 1, in_window)                                          \
  X(clickThrough, "Click-Through", clk_thru, 1, click_through)                                         \
  X(useClockTr, "Clock Transparency", usectran, 1, clock_transparency)                                 \
  X(useHideTr, "Hide on Mouse Over", hid_onmo, 1, hide_transparency)                                   \
  X(startWWin, "Start Clock with Windows", start_ww, 2, autostart)                                     \
  X(useEmbSnd, "Use Embedded Sounds", use_csnd, 2, push) X(showTZ, "Show Time Zone Label", tz_usetz, 2, push) \
  X(useTZ, "Use Different Time Zone", tz_using, 2, use_zone)                                           \
  X(useSmoothSH, "Use Smooth Second Hand", smoothsh, 2, push)                                          \
  X(useSmoothAl, "Use Smooth Alarm", smoothal, 2, push_only)
// The window order boxes: member, caption, clockpos value.
#define APP_SETTINGS_ORDERS(X)                                                                  \
  X(clposPinDesk, "Pin to Desktop", 0) X(clposNormal, "Normal Window Position", 1)              \
  X(clposKeepTop, "Keep On Top", 2) X(clposFFront, "Force to Front (on Click-Through)", 3)
// clang-format on

enum class eSettingsEffect : std::uint8_t {
  push,
  push_only,
  none,
  redraw,
  time_digits,
  anniversary,
  taskbar,
  flip3d,
  in_window,
  click_through,
  clock_transparency,
  hide_transparency,
  autostart,
  use_zone
};

enum class eSettingsKind : std::uint8_t { full, simple };

class cFormSettings {
 public:
  // Told after the form closed (the settings are saved by then); the owner frees the dialog.
  std::function<void()> on_closed;

  // The checkable options as an enum, in the list's order.
  enum eCheck : std::uint8_t {
#define APP_SETTINGS_CHECK_ENUM(member, caption, key, tab, effect) member,
    APP_SETTINGS_CHECKS(APP_SETTINGS_CHECK_ENUM)
#undef APP_SETTINGS_CHECK_ENUM
        cnCheckCount
  };
  enum eOrder : std::uint8_t {
#define APP_SETTINGS_ORDER_ENUM(member, caption, value) member,
    APP_SETTINGS_ORDERS(APP_SETTINGS_ORDER_ENUM)
#undef APP_SETTINGS_ORDER_ENUM
        cnOrderCount
  };
  // Client size of both dialogs.
  static constexpr std::int32_t cnWidth = 462, cnHeight = 375;
  // The alarm preview's poll.
  static constexpr std::uint32_t cnPreviewMs = 100;

  // The dialog at (left, top) of the screen; ui: the desktop's dialogs (nil: the current ones).
  cFormSettings(eSettingsKind kind, cSettingsHost& host, std::int32_t left, std::int32_t top,
                platform::desktop_ui* ui = nullptr);
  ~cFormSettings();
  cFormSettings(const cFormSettings&) = delete;
  cFormSettings& operator=(const cFormSettings&) = delete;

  // Fills every control from the settings and the design, then shows the form (modeless).
  void Show();
  // Ends the preview, saves the placement and the settings, hides the form.
  void Hide();
  // Esc and the Close button: hides, then the form closes.
  void Close();
  // The tab panels' colour from the UI panel colour (at show and after a skin change).
  void ApplyColors();

  eSettingsKind Kind() const { return mKind; }
  platform::form& Form() { return *mForm; }
  // A control of the dialog; nil when this kind of dialog does not have it.
  platform::control* Check(eCheck which) const { return mChecks[which]; }
  platform::control* Order(eOrder which) const { return mOrders[which]; }
  platform::control& Tabs() const { return *mTabs; }
  platform::control* ColorText() const { return mColorText; }
  platform::control* ColorShadow() const { return mColorShadow; }
  platform::control* ColorReset() const { return mColorReset; }
  platform::control& ZoneList() const { return *mZoneList; }
  platform::control& ZoneCity() const { return *mZoneCity; }
  platform::control& CityLabel() const { return *mCityLabel; }
  platform::control& HideLabel() const { return *mHideLabel; }
  platform::control& Skin() const { return *mSkin; }
  platform::control& HelpButton() const { return *mHelp; }
  platform::control& CloseButton() const { return *mClose; }
  gui::TBMDSpinEdit& ClockTransp() const { return *mClockTransp; }
  gui::TBMDSpinEdit& HideTransp() const { return *mHideTransp; }
  gui::TBMDSpinEdit& CpuUsage() const { return *mCpuUsage; }

  // The colours the two buttons show (0xAARRGGBB).
  std::uint32_t TextColour() const { return mTextColour; }
  std::uint32_t ShadowColour() const { return mShadowColour; }
  bool PreviewOn() const { return mPreviewOn; }
  bool DesignHasDigits() const { return mDesignHasDigits; }
  bool Updating() const { return mUpdating; }
  // The preview timer's work, once (the 100 ms timer calls it).
  void PollPreview();
  // The tab page shown (0-based index into the dialog's tabs); the page's controls become visible.
  void ShowPage(int page);

 private:
  void Build();
  void AddCheck(eCheck which, platform::rect bounds);
  void CheckChanged(eCheck which, bool on);
  void Push(bool redraw);
  void ShowOrder();
  void OrderClicked(std::uint8_t value);
  void ApplyTransparencyGroup();
  void EnableByDesign();
  void FillZone();
  void FillColours();
  void FillSkins();
  void InWindowClicked();
  void ChooseColour(bool text);
  void ResetColours();
  // The button and its swatch show the dialog's colour.
  void ShowColour(bool text);
  void SpinChanged(gui::TBMDSpinEdit& spin);
  void ZoneChosen(int index);
  bool PreviewFocus() const;
  void StartPreview();
  void EndPreview();
  void SetVisible(platform::control* c, bool on);

  eSettingsKind mKind;
  cSettingsHost& mHost;
  platform::desktop_ui* mUi;
  std::int32_t mLeft, mTop;
  bool mUpdating = false;
  bool mDesignHasDigits = false;
  bool mPreviewOn = false;
  bool mShown = false;
  std::string mSavedAlarmText;
  std::uint32_t mTextColour = 0xFF808080u, mShadowColour = 0xFF808080u;
  std::unique_ptr<platform::form> mForm;
  platform::control* mTabs = nullptr;
  platform::control* mChecks[cnCheckCount] = {};
  platform::control* mOrders[cnOrderCount] = {};
  platform::control* mColorText = nullptr;
  platform::control* mColorShadow = nullptr;
  platform::control* mColorReset = nullptr;
  platform::control* mTextSwatch = nullptr;
  platform::control* mShadowSwatch = nullptr;
  platform::control* mHideLabel = nullptr;
  platform::control* mCpuLabel = nullptr;
  platform::control* mZoneList = nullptr;
  platform::control* mCityLabel = nullptr;
  platform::control* mZoneCity = nullptr;
  platform::control* mSkin = nullptr;
  platform::control* mHelp = nullptr;
  platform::control* mClose = nullptr;
  platform::control* mPanels[3] = {};
  std::unique_ptr<gui::TBMDSpinEdit> mClockTransp, mHideTransp, mCpuUsage;
  std::unique_ptr<gui::TNorvaneBanner> mBanner;
  std::unique_ptr<gui::TNorvaneControl> mBannerControl;
  // Per control id - 1: the tab page it belongs to (-1: every page) and whether the dialog hid it.
  std::vector<int> mPageOf;
  std::vector<bool> mHidden;
  int mPage = 0;
  platform::timer_id mTimer = 0;
};

// The table of the checkable options as the dialogs apply it: caption, the settings field, effect.
const char* settings_check_caption(cFormSettings::eCheck which);
tAppBool rAppCommons::*settings_check_key(cFormSettings::eCheck which);
eSettingsEffect settings_check_effect(cFormSettings::eCheck which);

}  // namespace app
