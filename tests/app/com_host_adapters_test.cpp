#include "app/com_host_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "gui/gui_dialogs.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/headless_windows.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "tests/app/host_fakes.h"
#include "tests/design/container_fixtures.h"
#include "tools/dlpack/dlpack_writer.h"

namespace {

// A WAV of a few silent 8-bit samples: the bytes the design carries and the host must hand on intact.
std::string small_wav() {
  const std::string samples(16, char(0x80));
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(uint32_t(36 + samples.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
         u32(8000) + u16(1) + u16(8) + "data" + u32(uint32_t(samples.size())) + samples;
}

constexpr const char* kHeader =
    "~\\dialora@clock\\\r\n~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n"
    "~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n~{initialize}\r\n";

// Two event groups, an event in each (the later one in the first group), a switch, the design's
// alarm sound and a birthday sound.
std::string clock_document() {
  return std::string(kHeader) +
         "~[resources <group>]\r\n"
         "~<#allow_custom_cdown=1>\r\n"
         "~<#event_group_1:text=\"Family\">\r\n~<#event_group_2:text=\"Work\">\r\n"
         "~{embedded <name=alarm_sound;filename=\"ring.wav\";link=\"uid:4\">}\r\n"
         "~{embedded <name=Birthday_sound;filename=\"song.wav\";link=\"uid:5\">}\r\n"
         "~{event <name=birthday;GroupID=1;CDownUsed=yes;CDownTime=\"8:00\";CDownDate=\"20.12.2026\";"
         "CDownName=\"Birthday\">}\r\n"
         "~{event <name=meeting;GroupID=2;CDownUsed=yes;CDownTime=\"9:00\";CDownDate=\"19.12.2026\";"
         "CDownName=\"Meeting\">}\r\n"
         "~]\r\n"
         "~[back <group>]~{draw_image <name=face;x=0;y=0;width=1;height=1;link=\"img:1\">}~]\r\n~\\\\";
}

std::string packed_clock(const std::string& alarm, const std::string& song, const std::string& padding = {}) {
  dlpack::Writer w;
  w.Image(1, design_test::solid_png(4, 4, 200, 30, 30));
  w.Data(4, alarm).Data(5, song);
  if (!padding.empty()) w.Data(6, padding);
  w.Document(clock_document());
  return w.Finish();
}

// A cHostSound that notes what the host starts (the file's bytes at that moment) and plays it through
// the production sound over the scripted service.
class NotingSound final : public app::cHostSound {
 public:
  explicit NotingSound(app::cHostSound& inner) : inner_(inner) {}
  struct Started {
    std::string path, bytes;
    bool delete_after;
  };
  std::vector<Started> started;
  uint8_t Start(const std::string& path, bool delete_after, bool loop) override {
    std::ifstream file(platform::to_posix_path(path).value, std::ios::binary);
    started.push_back({path, std::string(std::istreambuf_iterator<char>(file), {}), delete_after});
    return inner_.Start(path, delete_after, loop);
  }
  uint8_t State() const override { return inner_.State(); }
  bool Exists() const override { return inner_.Exists(); }
  void Stop() override { inner_.Stop(); }

 private:
  app::cHostSound& inner_;
};

// The host with the production loader, wait form and sound; only the clock control and the windows
// are stand-ins. The clock shows 18 December 2026, 08:00.
class HostAdapters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
  HostAdapters() {
    ws.set_monitors({platform::monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    host.SetClockView(&view);
  }
  ~HostAdapters() override { gui::set_dialog_shown_hook(nullptr); }

  bool LoadBytes(const std::string& bytes) {
    content = bytes;
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(content.data(), int64_t(content.size()));
    flow.Open();  // an empty stream may not open: the loader reports it
    return host.LoadDesign(nullptr, &flow);
  }

  platform::virtual_clock clock;
  platform::headless_window_system ws{clock};
  platform::scoped_window_system use{ws};
  platform::scripted_sound_service service{{.length_ms = 30, .fail_at = {}, .block_open = false}};
  platform::scoped_sound_service use_sound{service};
  app::rAppCommons commons;
  app::cWorkTasks tasks;
  app::cHostAdapters adapters;
  NotingSound sound{adapters.sound};
  host_test::FakeWindows windows;
  host_test::FakeView view;
  host_test::AskingUi ui;
  app::cHost host{
      app::cHost::rParts{commons, tasks, adapters.loader, adapters.wait, sound, windows, &ui, "Dialora"}};
  std::string content;
};

TEST_F(HostAdapters, APackedDesignLoadsEndToEndWithItsGroupsAndSwitches) {
  std::vector<int32_t> percents;
  adapters.loader.on_progress = [&](int32_t percent, const std::string&) { percents.push_back(percent); };
  ASSERT_TRUE(LoadBytes(packed_clock(small_wav(), "song"))) << adapters.loader.LastFailure();
  EXPECT_EQ(percents, (std::vector<int32_t>{0, 50})) << "one step for the picture, one for the document";
  EXPECT_EQ(adapters.loader.LastFailure(), "");
  dsn::rSkinClock* d = host.Design();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(view.design, d);
  EXPECT_EQ(host.Features().allow_custom_cdown, 1);
  EXPECT_EQ(host.Features().allow_custom_alarm, 1) << "not defined: its initial value";
  ASSERT_EQ(d->events.Count(), 2u);
  ASSERT_EQ(d->event_groups.Count(), 2u);

  // The frame's moment, as the clock control's frame would have set it.
  d->date_record = view.date;
  d->time_record = view.time;
  // Each row: the group NextEventGroup moves to, the event then current, its title, the hours to it.
  const struct {
    const char* group;
    const char* event;
    double hours;
  } rows[] = {
      {"Family", "Birthday", 48},  // after the load: the first group; its event is the later one
      {"Work", "Meeting", 25},
      {"Family", "Birthday", 48},  // after the last group: the first again
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) host.NextEventGroup(false);
    if (i == 0) host.UpdateDesignState(true);
    ASSERT_NE(host.CurrentGroup(), nullptr);
    EXPECT_EQ(host.CurrentGroup()->text, rows[i].group);
    ASSERT_NE(d->current_event, nullptr);
    EXPECT_EQ(d->current_event->name, rows[i].event);
    EXPECT_EQ(host.CurrentEventTitle(), rows[i].group);
    EXPECT_EQ(d->design_state, dsn::phaseBefore);
    // NextEventGroup works the countdown out again at once, for the same second too.
    if (i > 0) {
      EXPECT_DOUBLE_EQ(d->frame.countdown_span.hours, rows[i].hours);
    }
  }
}

TEST_F(HostAdapters, UseEmbeddedSoundsPlaysTheDesignsWavFromATemporaryFile) {
  const std::string ring = small_wav();
  const std::string song = small_wav() + "song";
  ASSERT_TRUE(LoadBytes(packed_clock(ring, song))) << adapters.loader.LastFailure();
  commons.use_csnd = 1;
  commons.alarm_sf = "";
  commons.event_sf = "";
  host.UpdateDesignState(true);
  // Each row: what rings, the bytes it must play.
  const struct {
    const char* what;
    const std::string* bytes;
  } rows[] = {{"alarm", &ring}, {"event", &song}};  // the event plays "<its name>_sound"
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    sound.started.clear();
    if (std::string(r.what) == "alarm")
      host.StartAlarm();
    else
      host.StartEvent();
    ASSERT_EQ(sound.started.size(), 1u);
    const auto& s = sound.started[0];
    EXPECT_EQ(s.bytes, *r.bytes);
    EXPECT_TRUE(s.delete_after);
    EXPECT_EQ(s.path.substr(s.path.size() - 4), ".wav");
    EXPECT_TRUE(host.SoundPlaying());
    // The scripted sound lasts 30 ms of the steady clock; the action erases its file at the end.
    for (int n = 0; n < 400 && platform::file_exists(s.path); ++n)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(platform::file_exists(s.path)) << "the temporary sound is erased after playing";
    host.StopAlarm();
  }
  const std::vector<std::string> calls = service.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "play"), 2);
}

TEST_F(HostAdapters, AFailedLoadKeepsTheDesignAndShowsTheJobsMessage) {
  ASSERT_TRUE(LoadBytes(packed_clock("ring", "song")));
  dsn::rSkinClock* kept = host.Design();
  const std::string good = packed_clock("ring", "song");
  std::string wrong_header = good;
  wrong_header[3] = 'r';
  std::string bad_picture = good;
  bad_picture[bad_picture.find("IHDR") + 6] ^= 0x10;
  // Each row: the container, the code its message ends with.
  const struct {
    std::string bytes;
    const char* code;
  } rows[] = {
      {wrong_header, "(code 2b)"},
      {bad_picture, "(code 4)"},
      {good.substr(0, good.size() / 2), "(code"},
      {std::string(), "(code"},
  };
  adapters.loader.show_failures = true;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    std::vector<std::string> shown;
    gui::set_dialog_shown_hook([&](gui::TFormDlg& dialog) {
      shown.push_back(dialog.Heading() != nullptr ? "heading" : "no heading");
      dialog.Close(gui::mrOk);
    });
    EXPECT_FALSE(LoadBytes(r.bytes));
    EXPECT_EQ(host.Design(), kept) << "the previous design stays";
    EXPECT_NE(adapters.loader.LastFailure().find(r.code), std::string::npos) << adapters.loader.LastFailure();
    EXPECT_EQ(shown.size(), 1u) << "one error dialog";
  }
  adapters.loader.show_failures = false;
  gui::set_dialog_shown_hook(
      [](gui::TFormDlg&) { ADD_FAILURE() << "no dialog when failures are not shown"; });
  EXPECT_FALSE(LoadBytes(wrong_header));
  ASSERT_NE(adapters.loader.ExceptionLog(), nullptr);
  EXPECT_EQ(adapters.loader.ExceptionLog()->Count(), 5u) << "every failure is logged";
}

TEST_F(HostAdapters, OnlyALargeDesignShowsTheWaitForm) {
  const struct {
    size_t padding;
    bool waits;
  } rows[] = {{10, false}, {3000001, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.padding);
    std::vector<bool> form_up;
    adapters.loader.on_progress = [&](int32_t percent, const std::string& status) {
      form_up.push_back(adapters.wait.Form() != nullptr);
      adapters.wait.Progress(percent, status);
    };
    ASSERT_TRUE(LoadBytes(packed_clock("ring", "song", std::string(r.padding, 'x'))));
    ASSERT_FALSE(form_up.empty());
    for (bool up : form_up) EXPECT_EQ(up, r.waits);
    EXPECT_EQ(adapters.wait.Form(), nullptr) << "released after the load";
  }
}

}  // namespace
