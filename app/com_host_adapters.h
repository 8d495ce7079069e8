// The production forms of the host's seams (com_host_seams.h): the design loader over the design
// engine's loader job, the wait form over the kit's, and the readers the host asks about a loaded
// design (its embedded sounds, the group of each of its events). The program owns one cHostAdapters
// beside its cHost and hands its parts to the host:
//   app::cHostAdapters adapters;
//   app::cHost host({commons, tasks, adapters.loader, adapters.wait, adapters.sound, main_window});
//   adapters.wait.SetOwner(main_window_id);   // once the main window has its id
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/com_host.h"
#include "app/com_host_seams.h"
#include "framework/pmk_exception.h"
#include "platform/forms.h"

namespace gui {
class TFormWait;
}

namespace app {

// The loader job (dsn::cLoadSkin) run on the calling thread. Its progress goes to on_progress (the
// percentage and the job's status text); a failure's message (the job's 294 record) is kept, recorded
// in this object's exception log and, when show_failures is on, shown in the kit's error dialog. A
// failed load shows nothing by default: the previous design stays and the caller hears false.
class cLoadSkinLoader final : public cDesignLoader, public pmk::cException {
 public:
  rDesignLoadResult Run(const std::string* name, pmk::cFlow* stream, std::string_view header) override;

  // The last failure's message ("" after a load that succeeded), its "~)" line breaks kept.
  const std::string& LastFailure() const { return mLastFailure; }

  std::function<void(int32_t percent, const std::string& status)> on_progress;
  bool show_failures = false;
  // The heading of the failure dialog (the program's caption).
  std::string caption = "Dialora";

 private:
  std::string mLastFailure;
};

// The kit's wait form (gui::wait_window_show), centred on the owner window when one is set. Progress
// shows the loader's percentage after the text while the form is up.
class cKitWaitForm final : public cWaitForm {
 public:
  cKitWaitForm();
  ~cKitWaitForm() override;
  void SetOwner(platform::window_id owner) { mOwner = owner; }
  void Show(std::string_view text) override;
  void Release() override;
  void Progress(int32_t percent, const std::string& status);
  // The form while it shows (nil otherwise), for a test to look at.
  gui::TFormWait* Form() const { return mForm.get(); }

 private:
  platform::window_id mOwner = 0;
  std::string mText;
  std::unique_ptr<gui::TFormWait> mForm;
};

// What the program hands to its cHost: the loader and the wait form joined (the loading's progress
// shows in the wait form), and the sound over the current sound service.
struct cHostAdapters {
  cHostAdapters();
  cHostAdapters(const cHostAdapters&) = delete;
  cHostAdapters& operator=(const cHostAdapters&) = delete;

  cLoadSkinLoader loader;
  cKitWaitForm wait;
  cActionSound sound;
};

// The design's sound block called name: a data entry ("embedded" element) of the resources layer with
// data loaded by the loader; its file name gives the extension. False when there is none or it is empty.
bool read_embedded_sound(dsn::rSkinClock& design, std::string_view name, rDesignSound& out);
// The group of a design event: its event element's GroupID; the design's own countdown belongs to none
// (0).
int32_t event_element_group(const dsn::rClockEvent& event);

}  // namespace app
