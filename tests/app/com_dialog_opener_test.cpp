// The program's dialog opener without GTK: the main window of com_main_window_test.cpp with the real
// forms on the headless window system; the forms have no view, so their logic runs as on the desktop.
#include "app/com_dialog_opener.h"

#include <gtest/gtest.h>

#include "app/com_host_adapters.h"
#include "app/com_program.h"
#include "app/form_about.h"
#include "app/form_settings.h"
#include "assets/app_embedded_files.h"
#include "framework/pmk_startup.h"
#include "platform/autostart.h"
#include "platform/headless_windows.h"
#include "tests/app/host_fakes.h"

namespace {

using app::cMainWindow;

struct MainRig {
  MainRig() {
    pmk::framework_startup();
    app::app_register_embedded_files();
    clock.set_local_time(platform::calendar_time{2026, 12, 18, 5, 10, 8, 37, 0});
    ws.set_monitors({platform::monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    id.product_caption = "Dialora";
    id.product_title_version = "Dialora 2.20";
    id.base_name = "dialora";
    id.key_name = id.mutex_name = "Dialora_dialora";
  }
  void Start() {
    window = std::make_unique<cMainWindow>(
        cMainWindow::rParts{commons, tasks, loader, wait, sound, dialogs, id,
                            [this](app::rAppCommons& c) {
                              ++loads;
                              if (stored.empty()) return false;
                              return app::ReadAppCommonsText(c, stored);
                            },
                            [this](const app::rAppCommons& c) {
                              stored = app::AppCommonsText(c);
                              return true;
                            },
                            [this](const gui::rMessageDialogRequest& r) {
                              asked.push_back(r);
                              if (r.dont_show != nullptr) *r.dont_show = tick_dont_ask;
                              return answer;
                            },
                            [](const std::string&) { return std::optional<std::string>(); }});
    dialogs.Attach(*window);
    window->Create();
    window->Show();
    window->FinishStart();
  }

  platform::virtual_clock clock;
  platform::scoped_clock use_clock{clock};
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use_ws{ws};
  platform::scripted_desktop_ui ui;
  platform::desktop_ui* old_ui = platform::install_desktop_ui(&ui);
  platform::memory_autostart autostart;
  platform::autostart_service* old_autostart = platform::install_autostart(&autostart);
  app::rAppIdentity id;
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  app::cLoadSkinLoader loader;
  host_test::FakeWait wait;
  host_test::FakeSound sound;
  app::cFormDialogs dialogs;
  std::string stored;
  int loads = 0;
  std::vector<gui::rMessageDialogRequest> asked;
  int32_t answer = gui::mrNo;
  bool tick_dont_ask = false;
  std::unique_ptr<cMainWindow> window;

  ~MainRig() {
    dialogs.Release();
    window.reset();
    platform::install_autostart(old_autostart);
    platform::install_desktop_ui(old_ui);
  }
};

TEST(DialogOpener, SettingsOpenOnceAndGoAfterTheirClose) {
  MainRig rig;
  rig.Start();
  rig.window->RunMenuItem(app::miSettings1);
  app::cFormSettings* first = rig.dialogs.Settings();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind(), app::eSettingsKind::full);
  rig.window->RunMenuItem(app::miSettings1);
  EXPECT_EQ(rig.dialogs.Settings(), first);
  // Closing saves and lets go of the dialog; a new request opens a new one.
  rig.stored.clear();
  first->Close();
  EXPECT_EQ(rig.dialogs.Settings(), nullptr);
  EXPECT_FALSE(rig.stored.empty());
  rig.ws.run_pending();
  rig.window->RunMenuItem(app::miSettings1);
  EXPECT_NE(rig.dialogs.Settings(), nullptr);
}

TEST(DialogOpener, AboutAndTheSoundDialogsOpenFromTheMenuAndTheHost) {
  MainRig rig;
  rig.Start();
  rig.window->RunMenuItem(app::miAbout1);
  ASSERT_NE(rig.dialogs.About(), nullptr);
  EXPECT_GE(rig.dialogs.About()->PageCount(), 1);
  rig.window->RunMenuItem(app::miSetAlarm1);
  EXPECT_NE(rig.dialogs.Sound().Alarm(), nullptr);
  rig.window->OpenSetCountdown();
  EXPECT_NE(rig.dialogs.Sound().Countdown(), nullptr);
  // The clock's close takes every dialog with it.
  rig.window->CloseNow();
  rig.ws.run_pending();
  EXPECT_EQ(rig.dialogs.About(), nullptr);
  EXPECT_TRUE(rig.dialogs.Sound().NothingOpen());
}

TEST(DialogOpener, TrayClicksOpenAndCloseTheInformationPopup) {
  MainRig rig;
  rig.Start();
  const app::rInfoPopupFacts f =
      app::info_popup_facts(rig.window->Host(), rig.window->Control(), rig.id.product_caption);
  EXPECT_TRUE(f.has_design);
  EXPECT_EQ(f.product_caption, "Dialora");
  EXPECT_FALSE(f.now_text.empty());
  EXPECT_TRUE(f.format_date != nullptr);
  rig.ui.tray_user(platform::tray_event::left_click, {1500, 1060});
  ASSERT_NE(rig.dialogs.Info(), nullptr);
  EXPECT_NE(rig.dialogs.Info()->Window(), nullptr);
  EXPECT_TRUE(rig.window->InfoPopupOpen());
  rig.ui.tray_user(platform::tray_event::left_click, {1500, 1060});
  rig.ws.run_pending();
  EXPECT_FALSE(rig.window->InfoPopupOpen());
}

TEST(DialogOpener, SettingsHostMovesTheClockAndSwitchesSkins) {
  MainRig rig;
  rig.Start();
  app::cSettingsHost& host = rig.window->SettingsHost();
  host.SetHostPosition({200, 150});
  EXPECT_EQ(host.HostPosition().x, 200);
  EXPECT_EQ(host.HostPosition().y, 150);
  const std::vector<std::string> skins = host.SkinNames();
  ASSERT_GE(skins.size(), 2u);
  host.SwitchSkin(skins.back());
  EXPECT_EQ(rig.commons.app_skin, skins.back());
  // An unknown name changes nothing.
  host.SwitchSkin("no such skin");
  EXPECT_EQ(rig.commons.app_skin, skins.back());
  host.TrayRemove();
  EXPECT_FALSE(rig.window->TrayAdded());
  host.TrayAdd();
  EXPECT_TRUE(rig.window->TrayAdded());
}

}  // namespace
