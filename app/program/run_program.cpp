// The program body (the executable's only unit besides main): links the GTK backends.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/com_app_commons.h"
#include "app/com_dialog_opener.h"
#include "app/com_host_adapters.h"
#include "app/com_main_window.h"
#include "app/com_program.h"
#include "app/com_work_tasks.h"
#include "assets/app_embedded_files.h"
#include "design/com_digit_set.h"
#include "framework/pmk_startup.h"
#include "gui/gui_dialogs.h"
#include "images/img_startup.h"
#include "platform/gtk_dialogs.h"
#include "platform/gtk_window_system.h"
#include "platform/screen.h"
#include "render/rnd_startup.h"

namespace app {

namespace {

std::atomic<bool> gTerminate{false};

extern "C" void on_terminate(int) { gTerminate = true; }

}  // namespace

int run_program() {
  pmk::framework_startup();
  img::images_startup();
  rnd::render_startup();
  app_startup();
  const rAppIdentity& id = gAppIdentity;
  cInstanceLock lock(id.mutex_name);
  if (!lock.First()) {
    pmk::framework_shutdown();
    return 0;
  }

  app_register_embedded_drawings();
  dsn::rDigitSet i_set, n_set;
  i_set.Init(false);
  n_set.Init(true);
  dsn::set_digit_sets(&i_set, &n_set);
  app_register_embedded_pictures();

  int code = 0;
  {
    std::string error;
    std::unique_ptr<platform::window_system> ws = platform::start_gtk_window_system(error);
    if (!ws) {
      std::fprintf(stderr, "dialora: %s\n", error.c_str());
      dsn::set_digit_sets(nullptr, nullptr);
      pmk::framework_shutdown();
      return 1;
    }
    platform::scoped_window_system use_ws(*ws);
    std::unique_ptr<platform::screen_service> screen = platform::make_gtk_screen_service();
    platform::scoped_screen use_screen(*screen);
    std::unique_ptr<platform::form_backend> forms = platform::make_gtk_form_backend();
    platform::form_backend* old_forms = platform::install_form_backend(forms.get());
    std::unique_ptr<platform::desktop_ui> ui = platform::make_gtk_desktop_ui();
    platform::desktop_ui* old_ui = platform::install_desktop_ui(ui.get());

    rAppCommons commons;
    cWorkTasks tasks;
    cHostAdapters adapters;
    cFormDialogs dialogs;
    {
      cMainWindow window(cMainWindow::rParts{commons, tasks, adapters.loader, adapters.wait, adapters.sound,
                                             dialogs, id, [](rAppCommons& c) { return LoadAppCommons(c); },
                                             [](const rAppCommons& c) { return SaveAppCommons(c); }});
      dialogs.Attach(window);
      window.on_closed = [&ws] { ws->quit_loop(); };
      window.Create();
      // The session's end (and the window manager's close of a program without a window) is SIGTERM:
      // the clock saves as when it is closed, without asking.
      std::signal(SIGTERM, on_terminate);
      std::signal(SIGINT, on_terminate);
      ws->start_timer(200, [&window] {
        if (gTerminate.exchange(false)) window.CloseNow();
      });
      window.Show();
      // For the start-up benchmark: the moment the first frame went to the desktop (after the paint
      // Show made), on the monotonic clock.
      if (std::getenv("DIALORA_REPORT_FIRST_FRAME") != nullptr)
        ws->post([] {
          timespec t{};
          clock_gettime(CLOCK_MONOTONIC, &t);
          std::fprintf(stderr, "dialora: first-frame %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        });
      // The clock shows before the rest of the start is done.
      ws->post([&window] { window.FinishStart(); });
      ws->run_loop();
      window.CloseNow();
      // The dialogs reach the window: they go first.
      dialogs.Release();
    }
    platform::install_desktop_ui(old_ui);
    platform::install_form_backend(old_forms);
  }
  dsn::set_digit_sets(nullptr, nullptr);
  pmk::framework_shutdown();
  return code;
}

}  // namespace app
