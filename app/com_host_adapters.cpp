/*
 * Connects the host's loading, waiting and design-reading seams to the real loader job, the wait
 * window and the design's elements. A load runs as a job whose progress goes through a callback to
 * the wait form's heading, and its result carries either a design or a failed state with a stored
 * message. The two readers at the end pull sound bytes and group numbers out of a loaded design.
 */
#include "app/com_host_adapters.h"

#include "design/com_load_skin.h"
#include "design/com_obj_events.h"
#include "framework/pmk_error_codes.h"
#include "gui/gui_dialogs.h"
#include "gui/nrv_heading.h"

namespace app {

// --- the loader

rDesignLoadResult cLoadSkinLoader::Run(const std::string* name, pmk::cFlow* stream, std::string_view header) {
  // Cleared first, so a successful run leaves no message from an earlier failure.
  mLastFailure.clear();
  // A given stream wins: the name is then replaced by an empty one.
  dsn::cLoadSkin job(stream == nullptr && name != nullptr ? *name : std::string(), header, stream);
  if (on_progress)
    job.OnStatus = [this](gui::cWorker* sender) {
      std::string status;
      sender->GetStatus(status);
      on_progress(sender->GetProgress(), status);
    };
  job.Start(false);
  job.Stop();
  rDesignLoadResult result;
  result.state = job.State();
  // The design is detached only from a finished job, so that it survives the job, which is local
  // to this call.
  if (result.state == gui::wsDone) result.design = job.DetachClock();
  if (result.state == gui::wsDone && result.design) return result;

  // A job that ends failed leaves one record; one that could not even start leaves none.
  const pmk::cExceptionLog* log = job.ExceptionLog();
  const pmk::rExceptionLog* record = log != nullptr ? log->LastRecord() : nullptr;
  mLastFailure =
      record != nullptr && record->message != nullptr ? record->message : "The design was not loaded.";
  // Also covers a job that finished without yielding a design: callers never see a done state with
  // an empty result.
  result.state = gui::wsFailed;
  pmk::log_warning(this, [&] { pmk::error_raise(pmk::errRunTime, mLastFailure); });
  if (show_failures) {
    gui::rMessageDialogRequest request;
    request.kind = 1;  // error
    request.heading = caption;
    request.body = mLastFailure;
    request.buttons = gui::mbOK;
    request.default_button = gui::mrOk;
    gui::message_dialog_open(request);
  }
  return result;
}

// --- the wait form

cKitWaitForm::cKitWaitForm() = default;
cKitWaitForm::~cKitWaitForm() = default;

void cKitWaitForm::Show(std::string_view text) {
  // Lets go of an earlier form first, so at most one is held.
  Release();
  // Kept because Progress builds each caption anew from it: "Loading ... " and 40 give "Loading
  // ... 40%".
  mText = std::string(text);
  mForm = gui::wait_window_show(text, mOwner);
}

void cKitWaitForm::Release() {
  if (!mForm) return;
  mForm->Hide();
  mForm.reset();
}

void cKitWaitForm::Progress(int32_t percent, const std::string& /*status*/) {
  // The heading exists once the form has a window to draw in (not on the headless backend).
  if (!mForm || mForm->Heading() == nullptr) return;
  mForm->Heading()->SetCaptionText(mText + std::to_string(percent) + "%");
}

cHostAdapters::cHostAdapters() {
  // The callback captures this object's address, so the object must stay in place while the loader
  // can report.
  loader.on_progress = [this](int32_t percent, const std::string& status) { wait.Progress(percent, status); };
}

// --- readers of a loaded design

bool read_embedded_sound(dsn::rSkinClock& design, std::string_view name, rDesignSound& out) {
  const dsn::rDrawEntry* entry = design.FindResource(name);
  if (entry == nullptr || entry->kind != dsn::kindEmbedded || !entry->element) return false;
  const auto* embedded = dynamic_cast<const dsn::rObjEmbedded*>(entry->element.get());
  const void* data = nullptr;
  int32_t size = 0;
  // A block without bytes counts as no sound. The output is written only after this check, so a
  // failure leaves it unchanged.
  if (embedded == nullptr || !embedded->Data(1, data, size) || size < 1) return false;
  out.file_name = embedded->file_name;
  out.data.assign(static_cast<const char*>(data), size_t(size));
  return true;
}

int32_t event_element_group(const dsn::rClockEvent& event) {
  // Group 0 stands for no group; events that do not come from an element get it, as do those whose
  // element is missing or of another type.
  if (event.from_element == 0 || event.owner_entry == nullptr || !event.owner_entry->element) return 0;
  const auto* element = dynamic_cast<const dsn::rObjEvent*>(event.owner_entry->element.get());
  return element != nullptr ? element->group_id : 0;
}

}  // namespace app
