// Recording fakes of what the host reaches outside itself (com_host_seams.h), and a small clock design
// to load: the host and tick tests build their scene from these.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/com_host.h"
#include "design/com_load_skin.h"
#include "platform/desktop_ui.h"
#include "platform/paths.h"
#include "tests/design/design_model_fixtures.h"

namespace host_test {

// Fakes that stand in for the host's loader, wait form, sound, windows, view and message boxes,
// plus helpers that build dates, times and event records for a test design. HostRig wires them
// into one real host: Load queues a design and asks the host to load it, and At moves the moment
// the view reports. The fakes keep what they were told in public logs, lists and counters, and
// answer from public fields, so a test sets those fields first, calls the host, then reads the
// records.
inline pmk::rDate day(int d, int m, int y) { return pmk::rDate{uint8_t(d), uint8_t(m), uint16_t(y), 0}; }
inline pmk::rTime hms(int h, int m = 0, int s = 0) {
  return pmk::rTime{uint16_t(h), uint16_t(m), uint16_t(s), 0};
}
// The clock time is added as a fraction of a day, so hour 6 adds 21600 / 86400.0 = 0.25. The
// divisor has to stay floating point, since an integer division would drop the whole time of day.
// The result of date_serial is not checked, and out starts at 0 in case it writes nothing.
inline double serial_at(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  double out = 0;
  dsn::date_serial(y, mo, d, out);
  return out + (h * 3600 + mi * 60 + s) / 86400.0;
}

// Hands out the designs the test queued, one per run; none left: the job fails, or with run_job set
// the program's loader job reads the stream it is given.
class FakeLoader final : public app::cDesignLoader {
 public:
  std::vector<std::unique_ptr<dsn::rSkinClock>> queue;
  std::vector<std::string> headers;
  bool run_job = false;
  app::rDesignLoadResult Run(const std::string*, pmk::cFlow* stream, std::string_view header) override {
    // Recorded before any branch, so failed runs leave their header here too.
    headers.emplace_back(header);
    app::rDesignLoadResult r;
    // A queued design wins over run_job; the real job runs only with an empty queue and a stream.
    // With run_job set but no stream, the run falls through to the empty result below.
    if (queue.empty() && run_job && stream != nullptr) {
      dsn::cLoadSkin job("", header, stream);
      job.Start(false);
      r.state = job.State();
      // The design must be detached while job still lives, because job is a local that ends with
      // this block.
      r.design = job.DetachClock();
      return r;
    }
    if (queue.empty()) return r;
    r.state = 3;
    // Designs leave from the front, in the order queued. A null pointer in the queue still counts
    // as a run and yields state 3 with no design.
    r.design = std::move(queue.front());
    queue.erase(queue.begin());
    return r;
  }
};

class FakeWait final : public app::cWaitForm {
 public:
  std::vector<std::string> log;
  void Show(std::string_view text) override { log.push_back("show " + std::string(text)); }
  void Release() override { log.push_back("release"); }
};

// A sound that ends in the state the test scripts.
class FakeSound final : public app::cHostSound {
 public:
  // Copied when Start runs, so changing it later affects the next sound and not the one already
  // started.
  uint8_t state_after_start = app::asRunning;
  struct Started {
    std::string path;
    bool delete_after;
    bool loop;
    // Read at the start, so a test can still check the content after the file is gone. It is empty
    // when the file could not be opened.
    std::string bytes;  // the file's content when it started
  };
  std::vector<Started> started;
  int stops = 0;
  uint8_t Start(const std::string& path, bool delete_after, bool loop) override;
  // Reads 0 before the first Start and after Stop, whatever state was scripted.
  uint8_t State() const override { return exists_ ? state_ : 0; }
  bool Exists() const override { return exists_; }
  void Stop() override {
    // Only a stop that ends an existing sound is counted: Start, Stop, Stop leaves stops at 1.
    if (!exists_) return;
    exists_ = false;
    ++stops;
  }

 private:
  bool exists_ = false;
  uint8_t state_ = 0;
};

class FakeView final : public app::cClockView {
 public:
  // These stand still until a test changes them; no clock drives them.
  pmk::rDate date = day(18, 12, 2026);
  pmk::rTime time = hms(8);
  dsn::rSkinClock* design = nullptr;
  // Every pointer passed in, null included, in call order. The view owns none of them.
  std::vector<dsn::rSkinClock*> designs_set;
  int back = 0, hands = 0, controls = 0;
  uint32_t interval = 0;
  pmk::rDate ShownDate() const override { return date; }
  pmk::rTime ShownTime() const override { return time; }
  void SetDesign(dsn::rSkinClock* d) override {
    design = d;
    designs_set.push_back(d);
  }
  void InvalidateBack() override { ++back; }
  void InvalidateHands() override { ++hands; }
  void InvalidateControls() override { ++controls; }
  void SetTickInterval(uint32_t ms) override { interval = ms; }
};

class FakeWindows final : public app::cHostWindows {
 public:
  std::vector<std::string> log;
  bool alarm_test_playing = false, countdown_test_playing = false;
  void ShowClockWindow() override { log.push_back("show"); }
  // The flag is cleared as it is read, so a playing test sound reports true once and false on the
  // next call.
  bool StopAlarmTestSound() override { return std::exchange(alarm_test_playing, false); }
  bool StopCountdownTestSound() override { return std::exchange(countdown_test_playing, false); }
  void ExitClock() override { log.push_back("exit"); }
  // The log line leaves out the arguments, so a test sees that the popup was asked for but not
  // where.
  void ShowInfoPopup(int32_t, int32_t, int32_t) override { log.push_back("info"); }
  void ShowContextMenu(int32_t, int32_t, bool, int32_t) override { log.push_back("menu"); }
  bool NothingOpen() override { return true; }
  void OpenSetAlarm() override { log.push_back("set alarm"); }
  void OpenSetCountdown() override { log.push_back("set countdown"); }
  void OpenCalendar() override { log.push_back("calendar"); }
  void RefreshCalendar() override { log.push_back("refresh calendar"); }
  void RefreshOpenDialogs() override { log.push_back("refresh dialogs"); }
};

// Answers message boxes through a function the test gives; everything else is not asked here.
class AskingUi final : public platform::desktop_ui {
 public:
  std::function<platform::message_reply(const platform::message_request&)> answer;
  std::vector<platform::message_request> asked;
  std::optional<std::string> open_file(const platform::open_file_request&) override { return {}; }
  std::optional<std::uint32_t> choose_colour(std::uint32_t, platform::window_id) override { return {}; }
  platform::message_reply message_box(const platform::message_request& r) override {
    // The request is stored before the answer function runs, so that function already finds it as
    // the last entry of asked.
    asked.push_back(r);
    // Without an answer function the caller gets a default-built reply.
    return answer ? answer(r) : platform::message_reply{};
  }
  void info_box(const std::string&, platform::point) override {}
  int popup_menu(const std::vector<platform::menu_item>&, platform::point, platform::menu_align) override {
    return 0;
  }
  // The tray calls report failure and keep no state, so tray_present stays false even after an
  // add.
  bool tray_add(const std::vector<std::uint8_t>&, int, std::string_view, platform::tray_handler) override {
    return false;
  }
  void tray_remove() override {}
  bool tray_set_icon(const std::vector<std::uint8_t>&, int) override { return false; }
  bool tray_set_tip(std::string_view) override { return false; }
  bool tray_present() const override { return false; }
  std::string tray_tip() const override { return {}; }
  std::optional<platform::rect> tray_icon_area() const override { return {}; }
};

// An element that asks for web pictures and remembers whether it may load them.
class WebElement final : public dsn::rObjElement {
 public:
  bool NeedsWebImages() const override { return true; }
  void AllowWebImages(bool allow, dsn::rSkinObject*) override { allowed = allow; }
  // Holds the value of the latest call; false can mean refused or never asked.
  bool allowed = false;
};

inline dsn::rDrawEntry* add_event(dsn::cDrawEntries& list, std::string name, const dsn::rEventEntry& record) {
  dsn::rDrawEntry* e = design_test::add_entry(list, dsn::kindEvent, std::move(name));
  auto element = std::make_unique<dsn::rObjEvent>();
  // The record is copied in before the element is moved into the entry, as the local pointer is
  // empty afterwards.
  element->record = record;
  e->element = std::move(element);
  e->element_flag = 1;
  return e;
}

// An event record in use: the date at the hour, the windows in hours, a duration when given.
inline dsn::rEventEntry event_at(int d, int m, int y, int h, bool annual, int before, int after,
                                 int dur_h = 0, int dur_m = 0, int dur_s = 0) {
  dsn::rEventEntry r;
  // Init comes first so that it cannot overwrite the fields set below.
  r.Init();
  r.used = 1;
  r.annual = annual ? 1 : 0;
  r.date = day(d, m, y);
  r.time = hms(h);
  r.hours_before = before;
  r.hours_after = after;
  // One positive part is enough: dur_m = 30 alone gives 1, while the three defaults give 0.
  r.use_duration = dur_h + dur_m + dur_s > 0 ? 1 : 0;
  r.duration_hours = dur_h;
  r.duration_minutes = dur_m;
  r.duration_seconds = dur_s;
  return r;
}

// Reads the whole file as bytes and records the call. It never deletes the file, whatever
// delete_after says, and starting over an existing sound replaces its state without raising stops.
inline uint8_t FakeSound::Start(const std::string& path, bool delete_after, bool loop) {
  std::ifstream file(platform::to_posix_path(path).value, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  started.push_back({path, delete_after, loop, bytes});
  exists_ = true;
  state_ = state_after_start;
  return state_after_start;
}

// The host with every fake, the view standing at the given moment.
struct HostRig {
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  FakeLoader loader;
  FakeWait wait;
  FakeSound sound;
  FakeWindows windows;
  FakeView view;
  AskingUi ui;
  // Declared last because it is built from the members above: they exist before it and are
  // destroyed after it.
  app::cHost host{app::cHost::rParts{commons, tasks, loader, wait, sound, windows, &ui, "Dialora"}};

  HostRig() { host.SetClockView(&view); }
  // Loads the design through the fake loader.
  bool Load(std::unique_ptr<dsn::rSkinClock> design) {
    // Added at the back, so a design a test queued earlier would be served first.
    loader.queue.push_back(std::move(design));
    return host.LoadDesign(nullptr, nullptr);
  }
  // Changes only what the view answers; the host is not told, so the test must make the host call
  // that reads the new moment.
  void At(const pmk::rDate& d, const pmk::rTime& t) {
    view.date = d;
    view.time = t;
  }
};

}  // namespace host_test
