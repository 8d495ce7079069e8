// The scene the alarm, countdown and event sound dialogs are tested in: the host with recording fakes,
// a headless window system over a virtual clock, a scripted desktop and a recording shell opener. The
// host's window slots answer Stop Alarm's questions through the open dialogs, as the main window does.
#pragma once

#include <gtest/gtest.h>

#include "app/form_alarm_dialogs.h"
#include "framework/pmk_startup.h"
#include "platform/headless_windows.h"
#include "platform/shell_open.h"
#include "tests/app/host_fakes.h"

namespace dialog_test {

using namespace host_test;

// The main window's part: its sound dialogs, which Stop Alarm asks about their tests.
class DialogWindows final : public app::cHostWindows {
 public:
  app::cSoundDialogs dialogs;
  void ShowClockWindow() override {}
  bool StopAlarmTestSound() override { return dialogs.StopAlarmTestSound(); }
  bool StopCountdownTestSound() override { return dialogs.StopCountdownTestSound(); }
  void ExitClock() override {}
  void ShowInfoPopup(int32_t, int32_t, int32_t) override {}
  void ShowContextMenu(int32_t, int32_t, bool, int32_t) override {}
  bool NothingOpen() override { return dialogs.NothingOpen(); }
  void OpenSetAlarm() override {}
  void OpenSetCountdown() override {}
  void OpenCalendar() override {}
  void RefreshCalendar() override {}
  void RefreshOpenDialogs() override { dialogs.ApplySkinColours(); }
};

// A shell that cannot open anything.
class FailingShell final : public platform::shell_opener {
 public:
  std::vector<std::string> asked;
  platform::status open(std::string_view address) override {
    asked.emplace_back(address);
    return platform::status{platform::fault::io_error};
  }
};

// The scripted desktop, keeping the file chooser's requests whole.
class DialogUi final : public platform::desktop_ui {
 public:
  platform::scripted_desktop_ui script;
  std::vector<platform::open_file_request> file_requests;
  std::optional<std::string> open_file(const platform::open_file_request& r) override {
    file_requests.push_back(r);
    return script.open_file(r);
  }
  std::optional<std::uint32_t> choose_colour(std::uint32_t c, platform::window_id w) override {
    return script.choose_colour(c, w);
  }
  platform::message_reply message_box(const platform::message_request& r) override {
    return script.message_box(r);
  }
  void info_box(const std::string& text, platform::point at) override { script.info_box(text, at); }
  int popup_menu(const std::vector<platform::menu_item>& items, platform::point at,
                 platform::menu_align a) override {
    return script.popup_menu(items, at, a);
  }
  bool tray_add(const std::vector<std::uint8_t>& icon, int size, std::string_view tip,
                platform::tray_handler h) override {
    return script.tray_add(icon, size, tip, std::move(h));
  }
  void tray_remove() override { script.tray_remove(); }
  bool tray_set_icon(const std::vector<std::uint8_t>& icon, int size) override {
    return script.tray_set_icon(icon, size);
  }
  bool tray_set_tip(std::string_view tip) override { return script.tray_set_tip(tip); }
  bool tray_present() const override { return script.tray_present(); }
  std::string tray_tip() const override { return script.tray_tip(); }
  std::optional<platform::rect> tray_icon_area() const override { return script.tray_icon_area(); }
};

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  DialogTest() { host.SetClockView(&view); }
  ~DialogTest() override {
    // Dialogs still open are closed and freed as the program's exit would.
    windows.dialogs.CloseAll();
    ws.run_pending();
    host.SetClockView(nullptr);
  }
  app::rSoundDialogParts Parts() {
    return app::rSoundDialogParts{host, "\\opt\\dialora\\", &ui, 100, 80, "Dialora 2.20"};
  }
  app::TFormAlarm& OpenAlarm() { return windows.dialogs.OpenAlarm(Parts()); }
  app::TFormCDown& OpenCountdown() { return windows.dialogs.OpenCountdown(Parts()); }
  app::TFormEvent& OpenEvent() { return windows.dialogs.OpenEvent(Parts()); }
  bool Load(std::unique_ptr<dsn::rSkinClock> design) {
    loader.queue.push_back(std::move(design));
    return host.LoadDesign(nullptr, nullptr);
  }
  void At(const pmk::rDate& d, const pmk::rTime& t) {
    view.date = d;
    view.time = t;
  }
  // Frees what closed (the dialogs free themselves once the loop runs).
  void Settle() { ws.run_pending(); }

  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use_ws{ws};
  platform::recording_shell_opener opener;
  platform::scoped_shell_opener use_opener{opener};
  DialogUi ui;
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  FakeLoader loader;
  FakeWait wait;
  FakeSound sound;
  DialogWindows windows;
  FakeView view;
  AskingUi host_ui;
  app::cHost host{app::cHost::rParts{commons, tasks, loader, wait, sound, windows, &host_ui, "Dialora"}};
};

inline platform::date_time_value hms_value(int h, int m, int s) {
  platform::date_time_value v;
  v.hour = h;
  v.minute = m;
  v.second = s;
  return v;
}

}  // namespace dialog_test
