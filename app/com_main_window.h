// cMainWindow: the program's one permanent window. It holds the host (com_host.h) and the clock
// control (com_clock_control.h) that covers its borderless client area, owns the tray icon and the
// clock's menu, places every dialog beside the clock or the tray, keeps the window order, the taskbar
// button and the in-window mode, opens the web pages, asks before the clock exits and saves the
// placement and the settings when it closes. The window system and the desktop's dialogs are the
// platform's current ones (headless and scripted in the tests); the forms it opens come through hooks
// the program sets, so the logic runs and is tested without GTK.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/com_app_commons.h"
#include "app/com_clock_control.h"
#include "app/com_host.h"
#include "app/form_settings.h"
#include "gui/gui_dialogs.h"
#include "gui/nrv_banner.h"
#include "platform/color_schemes.h"
#include "platform/desktop_ui.h"

namespace app {

// The version the tray tip and the About dialog show.
inline constexpr std::string_view cnProductVersion = "2.20";
// The client size the clock is made for; "Reset Size" returns to it.
inline constexpr int32_t cnClockSide = 309;
// The dialog skin that is never offered, and the one taken when the chosen skin is unknown.
inline constexpr std::string_view cnExcludedScheme = "Eos";
inline constexpr std::string_view cnDefaultScheme = "Office 2007 Blue";

// The clock's menu, in its order: item, caption (nullptr: a separator), image (-1: none).
// clang-format off
#define APP_MENU_ITEMS(X)                                                                         \
  X(About1, "About", -1) X(Settings1, "Settings", -1) X(N1, nullptr, -1)                            \
  X(Help1, "Help && Support", 112) X(MoreClocks1, "More Clocks ...", -1)                           \
  X(BuildYourownClock1, "Build Your Own Clock", -1) X(P1, nullptr, -1)                             \
  X(builtinPos, "Restore Clock on Screen", -1) X(reset3D, "Reset 3D", -1)                          \
  X(resetAngle, "Reset Rotation", -1) X(resetPos, "Reset Size", -1) X(resetAll, "Reset All", -1)   \
  X(P2, nullptr, -1) X(SetCountdown1, "Set Countdown", -1) X(SetAlarm1, "Set Alarm", -1)           \
  X(StopAlarm1, "Stop Alarm", -1) X(StopSound1, "Stop Sound", -1) X(N4, nullptr, -1)               \
  X(ShowClock1, "Show Clock", -1) X(Exit1, "Exit", 22)
// clang-format on

// Menu item ids: the popup answers them (1 and up, in the table's order).
#define APP_MENU_ID(item, caption, image) mi##item,
enum : int { miNone = 0, APP_MENU_ITEMS(APP_MENU_ID) miCount };
#undef APP_MENU_ID

// What the menu's visibility depends on.
struct rMenuFacts {
  int32_t client_width = cnClockSide, client_height = cnClockSide;
  double angle = 0;
  double corners[8] = {};
  const dsn::rClockState* design_placement = nullptr;  // the design's own, nil when it has none
  bool ringing = false;
  bool sound_playing = false;
  bool clock_visible = true;
  bool allow_custom_alarm = true;
  bool allow_custom_cdown = false;
};
// The menu's items with their visibility and captions (not yet through the translation hook).
std::vector<platform::menu_item> clock_menu_items(const rMenuFacts& facts);

// The tray tip: title, a blank and the version; with a design name, CR LF and the name with every "~)"
// turned into CR LF and every other "~" dropped with the character after it; cut to 63 characters.
std::string tray_tip_text(std::string_view product_title, std::string_view design_name);

// The dialogs opened from the clock, with their sizes.
enum class eDialog : uint8_t { about, settings, set_alarm, set_countdown, event_sound, exit_confirm };
platform::point dialog_size(eDialog dialog);

// Where a dialog opens: by the taskbar's edge when it was asked for from the tray, else beside the
// clock, then kept on the monitor holding that point.
struct rPlaceFacts {
  bool from_tray = false;
  std::optional<platform::rect> taskbar;  // the taskbar and its edge (0 right, 1 left, 2 top, 3 bottom)
  uint8_t taskbar_edge = 3;
  platform::point cursor;
  platform::rect clock;  // the clock window on the screen
  std::vector<platform::monitor_info> monitors;
};
platform::point dialog_position(eDialog dialog, const rPlaceFacts& facts);
// Where the "Cannot open" information box stands for the clock.
platform::point info_box_position(const rPlaceFacts& facts);

// The dialog skins on offer: the built-in schemes without "Eos", then every scheme file of the
// settings' list that is not loaded yet, exists and reads (marked loaded); the one named app_skin is
// chosen, or the default (and app_skin becomes its name). read_file answers a file's text, or nothing.
struct rSchemeChoice {
  std::vector<platform::color_scheme> offered;
  platform::color_scheme chosen;
};
rSchemeChoice choose_color_scheme(
    rAppCommons& commons, const std::function<std::optional<std::string>(const std::string&)>& read_file);

// The three web pages, kept enciphered in the program and deciphered with the link token.
enum class eWebPage : uint8_t { help, more_clocks, build_your_own };
std::string web_page_address(eWebPage page);

// The dialogs the menu opens; the program gives the real forms, a test records them. Open answers the
// window it showed (0: none); the main window brings an open one to the front instead of a second.
class cDialogOpener {
 public:
  virtual ~cDialogOpener() = default;
  virtual platform::window_id Open(eDialog dialog, bool simple, platform::point position,
                                   platform::point size) = 0;
  // The windows the host opens besides the menu's dialogs, and what it asks of the open ones. A
  // recording opener keeps these defaults: no window opens, the pop-up counts as open until closed.
  virtual void ShowInfoPopup(int32_t /*x*/, int32_t /*y*/, int32_t /*mode*/) { mInfoShown = true; }
  virtual bool InfoPopupOpen() const { return mInfoShown; }
  virtual void CloseInfoPopup() { mInfoShown = false; }
  virtual void OpenCalendar() {}
  virtual void RefreshCalendar() {}
  virtual bool StopAlarmTestSound() { return false; }
  virtual bool StopCountdownTestSound() { return false; }
  // A new dialog skin: every open dialog takes its colours.
  virtual void RefreshOpenDialogs() {}
  // The clock closes: every dialog goes.
  virtual void CloseAll() {}

 private:
  bool mInfoShown = false;
};

class cMainWindow;

// The settings dialogs' host: the host's own answers (cHostSettings) and the main window's operations
// on its window, tray, skins and placement.
class cMainSettingsHost final : public cHostSettings {
 public:
  explicit cMainSettingsHost(cMainWindow& window);
  bool ClockShowsZone() override;
  void UpdateCountdown(bool forced) override;
  void SetWindowOrder(std::uint8_t order) override;
  void ApplyFlip3DPolicy() override;
  void SetTaskbarButton(bool on) override;
  void SetInWindowMode(bool on) override;
  platform::point HostPosition() override;
  void SetHostPosition(platform::point at) override;
  void SetAppliedWindowOrder(std::uint8_t order) override;
  void RepaintClock() override;
  void RefreshZoneShift(bool lock) override;
  void SyncAutostart() override;
  void TrayRemove() override;
  void TrayAdd() override;
  void HelpAndSupport() override;
  std::vector<std::string> SkinNames() override;
  void SwitchSkin(const std::string& name) override;
  void RefreshUiColours() override;
  void SavePlacement() override;
  // Through the main window's save, the one its close uses.
  bool SaveSettings() override;
  // The opener frees the dialog after its close; nothing is held here.
  void DialogGone() override {}

 private:
  cMainWindow& mWindow;
};

class cMainWindow final : public cHostWindows, public cClockOwner {
 public:
  struct rParts {
    rAppCommons& commons;
    cWorkTasks& tasks;
    cDesignLoader& loader;
    cWaitForm& wait_form;
    cHostSound& sound;
    cDialogOpener& dialogs;
    const rAppIdentity& identity;
    // The settings document's load and save (at the identity's place).
    std::function<bool(rAppCommons&)> load_settings;
    std::function<bool(const rAppCommons&)> save_settings;
    // The exit question; the message dialog by default.
    std::function<int32_t(const gui::rMessageDialogRequest&)> ask = nullptr;
    // Reads a scheme file; the disk by default.
    std::function<std::optional<std::string>(const std::string&)> read_file = nullptr;
  };
  explicit cMainWindow(rParts parts);
  ~cMainWindow() override;

  // Creation: settings, the embedded design, the clock control; what the first frame needs.
  void Create();
  // The rest of the start, once the first frame is out: the skins, the menu pictures, the tray icon
  // and autostart.
  void FinishStart();
  // Placement from the settings, the layers, the window order; the window appears.
  void Show();
  // The close: asked for by Exit or the window's close button (the question unless dont_asq), or
  // without asking (the session's end, SIGTERM). Saves and ends the loop; true when it closed.
  bool ExitClockAsked();
  void CloseNow();
  bool Closed() const { return mClosed; }
  // Called once the window closed (the program ends its loop).
  std::function<void()> on_closed;

  // The menu's handlers by item id.
  void RunMenuItem(int id);
  // The tray icon's clicks.
  void TrayEvent(platform::tray_event event, platform::point screen);
  // The current menu's facts.
  rMenuFacts MenuFacts() const;

  // --- Host operations.
  void SetWindowOrderNow(uint8_t order);
  void ShowClockWindowNow(bool show);
  void SetTaskbarButton(bool show);
  void SetInWindowMode(bool on);
  void SavePlacement();
  // The client area: width and height, the control and every layer take it.
  void SetClientSize(int32_t width, int32_t height);

  // The tray icon (a desktop without a tray is no error: the clock runs on without it).
  void TrayAdd();
  void TrayRemove();
  // The dialog skin by name (the offered ones only); the UI colours follow. False for an unknown name.
  bool SwitchSkin(const std::string& name);
  // The UI colours from the chosen skin again, and every open dialog told.
  void RefreshUiColours();
  // The settings dialogs' host.
  cSettingsHost& SettingsHost() { return mSettingsHost; }
  // The settings document saved through the program's hook; false without one or when it failed.
  bool SaveSettings() { return mParts.save_settings && mParts.save_settings(mParts.commons); }
  const rAppIdentity& Identity() const { return mParts.identity; }

  // --- cHostWindows.
  void ShowClockWindow() override { ShowClockWindowNow(true); }
  bool StopAlarmTestSound() override { return mParts.dialogs.StopAlarmTestSound(); }
  bool StopCountdownTestSound() override { return mParts.dialogs.StopCountdownTestSound(); }
  void ExitClock() override { ExitClockAsked(); }
  void ShowInfoPopup(int32_t x, int32_t y, int32_t mode) override;
  void ShowContextMenu(int32_t x, int32_t y, bool from_tray, int32_t alignment) override;
  bool NothingOpen() override;
  void OpenSetAlarm() override { OpenDialog(eDialog::set_alarm); }
  void OpenSetCountdown() override { OpenDialog(eDialog::set_countdown); }
  // The event sound dialog, as the menu's dialogs open (the information pop-up's dynamic countdown).
  void OpenEventSound() { OpenDialog(eDialog::event_sound); }
  void OpenCalendar() override;
  void RefreshCalendar() override { mParts.dialogs.RefreshCalendar(); }
  void RefreshOpenDialogs() override { mParts.dialogs.RefreshOpenDialogs(); }

  // --- cClockOwner.
  uint8_t WindowOrder() const override { return mStacking ? mStacking->WindowOrder() : mOrder; }
  void SetWindowOrder(uint8_t order) override { SetWindowOrderNow(order); }
  void KeepOnTop(bool on) override;
  void PushToBottom() override;
  bool InfoPopupOpen() const override { return mParts.dialogs.InfoPopupOpen(); }
  void CloseInfoPopup() override;
  void SetFromTray(bool from_tray) override { mFromTray = from_tray; }

  // --- State the program and the tests read.
  platform::window_id Window() const { return mWindow; }
  cHost& Host() { return *mHost; }
  cClock* Control() { return mControl.get(); }
  bool FromTray() const { return mFromTray; }
  bool TrayAdded() const { return mTrayAdded; }
  bool ClockShown() const { return mShown; }
  bool TaskbarShown() const { return mTaskbar; }
  const rSchemeChoice& Schemes() const { return mSchemes; }
  std::string TrayTip() const;
  platform::rect ClockRect() const;
  // The calendar and information pop-up requests, as the opener was asked for them (the tests read it).
  std::vector<std::string> calls;

 private:
  void OpenDialog(eDialog dialog);
  void OpenWebPage(eWebPage page);
  rPlaceFacts PlaceFacts() const;
  void ResetSize();
  void Reset3D();
  void OnWindowEvent(const platform::window_event& e);

  rParts mParts;
  platform::desktop_ui& mUi;
  std::unique_ptr<cHost> mHost;
  cMainSettingsHost mSettingsHost{*this};
  platform::window_id mWindow = 0;
  std::unique_ptr<cStackingOwner> mStacking;
  std::unique_ptr<cClock> mControl;
  rSchemeChoice mSchemes;
  // The menu's pictures (image index 112: "Help & Support") and their painter.
  std::unique_ptr<gui::cMenuImages> mMenuImages;
  std::unique_ptr<gui::cCustomDraw> mMenuPainter;
  std::optional<int32_t> mHelpTab;
  uint8_t mOrder = woNormal;
  bool mShown = true;
  bool mTaskbar = true;
  bool mInWindow = false;
  bool mFromTray = false;
  bool mMenuUp = false;
  bool mModalUp = false;
  bool mTrayAdded = false;
  bool mClosed = false;
  platform::point mCursor;
  // One window per dialog kind: a second request brings it to the front.
  platform::window_id mDialogs[6] = {};
};

}  // namespace app
