// The main window without GTK, as the main window's and the dialog opener's tests drive it: the
// program's embedded design loaded through the loader job, the headless window system on a 1920 x 1080
// monitor at Friday 18 December 2026 10:08:37, the scripted desktop (tray, menus), autostart in memory
// and the settings kept in memory by the load and save hooks. `Dialogs` is the dialog opener: a
// recording one, or the real forms (attached to the window and released before it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/com_host_adapters.h"
#include "app/com_main_window.h"
#include "assets/app_embedded_files.h"
#include "framework/pmk_startup.h"
#include "platform/autostart.h"
#include "platform/headless_windows.h"
#include "tests/app/host_fakes.h"

namespace app_test {

template <class Dialogs>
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
    window = std::make_unique<app::cMainWindow>(
        app::cMainWindow::rParts{commons, tasks, loader, wait, sound, dialogs, id,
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
    if constexpr (requires { dialogs.Attach(*window); }) dialogs.Attach(*window);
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
  Dialogs dialogs;
  std::string stored;
  int loads = 0;
  std::vector<gui::rMessageDialogRequest> asked;
  int32_t answer = gui::mrNo;
  bool tick_dont_ask = false;
  std::unique_ptr<app::cMainWindow> window;

  ~MainRig() {
    // Real dialogs reach the window: they go first.
    if constexpr (requires { dialogs.Release(); }) dialogs.Release();
    window.reset();
    platform::install_autostart(old_autostart);
    platform::install_desktop_ui(old_ui);
  }
};

}  // namespace app_test
