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
#include "tests/app/main_window_rig.h"

namespace {

using app::cMainWindow;

using MainRig = app_test::MainRig<app::cFormDialogs>;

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
