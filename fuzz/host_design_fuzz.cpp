// Fuzz target: a design container loaded by the host as the program loads its design (the loader job
// over a stream, the feature switches, the events and their groups), then the host's readers of the
// loaded design: every event group in turn with its current event and title, and the design's sounds
// written out as the alarm would play them. Any bytes must either load (a design, switches of 0 or 1)
// or leave the host without a design and the loader with its message; never read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/com_host.h"
#include "app/com_host_adapters.h"
#include "framework/pmk_file_system.h"
#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"
#include "render/rnd_startup.h"

namespace {

bool too_slow(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 16 <= size; ++at) {
    if (std::memcmp(data + at, "IHDR", 4) != 0) continue;
    if (fuzz::too_slow_to_decode(fuzz::be32(data + at + 4), fuzz::be32(data + at + 8))) return true;
  }
  return false;
}

// The clock control at a fixed moment.
class View final : public app::cClockView {
 public:
  pmk::rDate ShownDate() const override { return pmk::rDate{18, 12, 2026, 5}; }
  pmk::rTime ShownTime() const override { return pmk::rTime{8, 0, 0, 0}; }
  void SetDesign(dsn::rSkinClock*) override {}
  void InvalidateBack() override {}
  void InvalidateHands() override {}
  void InvalidateControls() override {}
  void SetTickInterval(uint32_t) override {}
};

class Windows final : public app::cHostWindows {
 public:
  void ShowClockWindow() override {}
  bool StopAlarmTestSound() override { return false; }
  bool StopCountdownTestSound() override { return false; }
  void ExitClock() override {}
  void ShowInfoPopup(int32_t, int32_t, int32_t) override {}
  void ShowContextMenu(int32_t, int32_t, bool, int32_t) override {}
  bool NothingOpen() override { return true; }
  void OpenSetAlarm() override {}
  void OpenSetCountdown() override {}
  void OpenCalendar() override {}
  void RefreshCalendar() override {}
  void RefreshOpenDialogs() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::images_once(), rnd::render_startup(), true);
  (void)started;
  if (too_slow(data, size)) return 0;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return 0;
  app::rAppCommons commons;
  commons.ask_down = 0;  // no question: web pictures stay off
  commons.yes_down = 0;
  app::cWorkTasks tasks;
  app::cHostAdapters adapters;
  adapters.loader.show_failures = false;
  Windows windows;
  View view;
  app::cHost host{
      app::cHost::rParts{commons, tasks, adapters.loader, adapters.wait, adapters.sound, windows}};
  host.SetClockView(&view);
  if (!host.LoadDesign(nullptr, &flow)) {
    FUZZ_CHECK(host.Design() == nullptr && !adapters.loader.LastFailure().empty());
    return 0;
  }
  FUZZ_CHECK(host.Design() != nullptr && adapters.loader.LastFailure().empty());
  const app::rDesignFeatures& f = host.Features();
  FUZZ_CHECK(f.allow_custom_alarm <= 1 && f.allow_custom_cdown <= 1 && f.allow_cdowndlg_cann <= 1);
  const uint32_t groups = host.Design()->event_groups.Count();
  for (uint32_t i = 0; i <= groups && i < 64; ++i) {
    host.NextEventGroup(false);
    FUZZ_CHECK((groups == 0) == (host.CurrentGroup() == nullptr));
    if (!host.CurrentEventTitle().empty()) FUZZ_CHECK(host.CurrentGroup() != nullptr);
  }
  for (const char* name : {"alarm_sound", "event_sound"}) {
    const std::string path = host.ExtractDesignSound(name, "x");
    if (!path.empty()) FUZZ_CHECK(pmk::file_erase(path));
  }
  return 0;
}
