/*
 * Drives app::cHost through its public calls, with the loader, wait form, sound, windows and
 * questions to the user played by fakes. Tests mostly build a design in memory, set the moment
 * with rig.At, hand the design over with rig.Load, call the host, then read back the design, the
 * settings and the fakes' notes. The host works from the date and time in the view, so rig.At
 * comes before the call under test, and BuildEvents comes before UpdateDesignState when the date
 * has moved. The sound tests share a fixture that loads a noon event and serves sound blocks from
 * a list. The last test leaves the fakes and runs the production sound over a scripted service.
 */
#include "app/com_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/pmk_file_system.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "platform/file_system.h"
#include "platform/headless_windows.h"
#include "platform/sound.h"
#include "tests/app/host_fakes.h"

namespace {

using design_test::add_entry;
using design_test::add_number;
using design_test::empty_design;
using namespace host_test;

// googletest builds a new fixture for each test, so settings, queued designs and logs never carry
// over from one test to the next. Within a test the rig keeps its state, which the tests with
// several loads rely on.
class Host : public ::testing::Test {
 protected:
  // Runs once per suite, and HostSound inherits it, so one process may call framework_startup
  // several times; it has to tolerate that.
  static void SetUpTestSuite() { pmk::framework_startup(); }
  HostRig rig;
};

// Returns the path in the platform's own form; only the stream gets the POSIX form. The caller
// owns the file and has to erase it.
std::string temporary_file_with(const std::string& bytes) {
  const std::string path = platform::create_temporary_file().value;
  // The stream is an unnamed temporary, destroyed at the end of this statement, so the bytes are
  // flushed and the file closed before the path is returned.
  std::ofstream(platform::to_posix_path(path).value, std::ios::binary) << bytes;
  return path;
}

// --- design state and current event

TEST_F(Host, DesignStateFollowsTheWindowsOfTheCurrentEvent) {
  auto design = empty_design();
  // The user's countdown: every 10 June at 12:00, 2 h before-window, 5 h after-window.
  design->own_countdown = event_at(10, 6, 2020, 12, true, 2, 5);
  rig.At(day(10, 6, 2024), hms(8));
  ASSERT_TRUE(rig.Load(std::move(design)));
  dsn::rSkinClock* d = rig.host.Design();
  // Noon less 2 h opens the before-window at 10:00, and noon plus 5 h closes the after-window at
  // 17:00; both limits belong to their windows. At 18:00 the target becomes 10 June 2025, so the
  // state goes back from 5 to 2 although the date has not changed.
  const struct {
    pmk::rTime time;
    uint8_t state;
    const char* why;
  } cases[] = {
      {hms(9, 59, 59), 2, "ahead"},
      {hms(10), 3, "the before-window starts at d - 2 h"},
      {hms(14), 5, "2 h past with a 5 h after-window: this year's, after it"},
      {hms(17), 5, "the window's last second"},
      {hms(18), 2, "6 h after: next year's is ahead"},
  };
  for (const auto& c : cases) {
    rig.At(day(10, 6, 2024), c.time);
    // The event list is rebuilt for the view's date before the state is worked out, so every row
    // starts from the same preparation and differs only in its time.
    d->BuildEvents(&rig.view.date);
    rig.host.UpdateDesignState(true);
    EXPECT_EQ(d->design_state, c.state) << c.why;
    EXPECT_EQ(d->current_event, &d->own_countdown) << c.why;
  }
}

// An event that is over but still within its hours after wins against a later one that is ahead.
// The three steps take the current event from "fair" to "feast" and then to the user's own
// countdown.
TEST_F(Host, AnEventInItsHoursAfterStaysCurrent) {
  auto design = empty_design();
  dsn::cDrawEntries& resources = *design->LayerByChar('0');
  add_event(resources, "fair", event_at(10, 6, 2024, 12, false, 0, 5));
  add_event(resources, "feast", event_at(20, 6, 2024, 12, false, 0, 0));
  rig.At(day(10, 6, 2024), hms(14));
  ASSERT_TRUE(rig.Load(std::move(design)));
  dsn::rSkinClock* d = rig.host.Design();
  // These records are looked up after the load, since the host then owns the design, and they are
  // compared only before the BuildEvents call further down.
  const dsn::rEventEntry* fair = d->events.FindElementEvent("fair")->record;
  const dsn::rEventEntry* feast = d->events.FindElementEvent("feast")->record;
  rig.host.UpdateDesignState(true);
  EXPECT_EQ(d->current_event, fair) << "2 h after it, within its 5 h";
  EXPECT_EQ(d->design_state, 5);
  // One second past 12:00 + 5 h. The day is the same, so no rebuild is needed for the choice to
  // move on to the next event.
  rig.At(day(10, 6, 2024), hms(17, 0, 1));
  rig.host.UpdateDesignState(true);
  EXPECT_EQ(d->current_event, feast) << "its window over, the next event";
  EXPECT_EQ(d->design_state, 2);
  rig.At(day(21, 6, 2024), hms(8));
  // The date has moved from 10 to 21 June, so the events are built again before the state is asked
  // for.
  d->BuildEvents(&rig.view.date);
  rig.host.UpdateDesignState(true);
  EXPECT_EQ(d->current_event, &d->own_countdown) << "nothing ahead and no window: the user's countdown";
  EXPECT_EQ(d->design_state, 0) << "which is not in use";
}

// --- the day's tasks

TEST_F(Host, DayTasksListWindowStartEndAndAlarmSorted) {
  auto design = empty_design();
  // The event starts at 12:00, opens its window 2 h earlier and lasts 1 h 30 min, which gives
  // tasks at 10:00, 12:00 and 13:30.
  add_event(*design->LayerByChar('0'), "talk", event_at(18, 12, 2026, 12, false, 2, 0, 1, 30, 0));
  rig.commons.alarm_is = 1;
  rig.commons.alarm_tm = hms(7, 15);
  // It is already 08:00, yet the 07:15 alarm is expected in the list: the list covers the whole
  // day, not just what remains of it.
  rig.At(day(18, 12, 2026), hms(8));
  ASSERT_TRUE(rig.Load(std::move(design)));
  rig.host.BuildDayTasks(18, 12, 0, true, 2026);
  const struct {
    double time;
    uint8_t kind;
  } expected[] = {
      {serial_at(2026, 12, 18, 7, 15), app::tkAlarm},
      {serial_at(2026, 12, 18, 10), app::tkEventWindow},
      {serial_at(2026, 12, 18, 12), app::tkEventStart},
      {serial_at(2026, 12, 18, 13, 30), app::tkEventEnd},
  };
  ASSERT_EQ(rig.tasks.Count(), std::size(expected));
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    // Tasks are numbered from 1, hence i + 1 against the table's index from 0. The times are
    // computed fractions, so they are compared with a tolerance.
    EXPECT_NEAR(rig.tasks.Task(i + 1)->time, expected[i].time, 1e-9) << i;
    EXPECT_EQ(rig.tasks.Task(i + 1)->kind, expected[i].kind) << i;
  }
  // Checks day and month in one number: 18 * 10000 + 12 * 100 = 181200.
  EXPECT_EQ(rig.tasks.mDay * 10000 + rig.tasks.mMonth * 100, 181200);
  EXPECT_EQ(rig.tasks.mYear, 2026);
}

TEST_F(Host, DayTasksSkipDaysThatDoNotExistAndOtherDays) {
  auto design = empty_design();
  dsn::cDrawEntries& resources = *design->LayerByChar('0');
  add_event(resources, "leap", event_at(29, 2, 2024, 12, true, 0, 0));  // 2025 has no 29 February
  add_event(resources, "later", event_at(19, 12, 2026, 12, false, 0, 0, 0, 30, 0));
  // Starts at 23:00 and lasts 2 h, so it ends at 01:00 on the 19th. Its start belongs to the list
  // of the 18th and its end does not, which leaves the single task expected below.
  add_event(resources, "late", event_at(18, 12, 2026, 23, false, 0, 0, 2, 0, 0));  // ends tomorrow
  rig.At(day(28, 2, 2025), hms(8));
  ASSERT_TRUE(rig.Load(std::move(design)));
  rig.host.BuildDayTasks(28, 2, 0, true, 2025);
  EXPECT_EQ(rig.tasks.Count(), 0u) << "29 February in a common year gives no task";
  rig.At(day(18, 12, 2026), hms(8));
  // The view jumped from February 2025 to December 2026, so the events are built for the new date
  // before the day's tasks are taken from them.
  rig.host.Design()->BuildEvents(&rig.view.date);
  rig.host.BuildDayTasks(18, 12, 0, true, 2026);
  ASSERT_EQ(rig.tasks.Count(), 1u) << "only what falls on the list's day";
  EXPECT_EQ(rig.tasks.Task(1)->kind, app::tkEventStart);
  rig.commons.alarm_is = 1;
  // Hour 25 is no time of day. The alarm is switched on, so only the check of its time can keep it
  // out of the list.
  rig.commons.alarm_tm = hms(25);
  rig.host.BuildDayTasks(18, 12, 0, true, 2026);
  EXPECT_EQ(rig.tasks.Count(), 1u) << "an alarm at no real time gives no task";
}

// --- loading

TEST_F(Host, FirstRunNewYearTargetsTheNextFirstOfJanuary) {
  auto design = empty_design();
  add_number(*design->LayerByChar('0'), "allow_cdown_newyear_1strun", 1);
  // The year 2000 must not survive the load: on the first run only the time of day, 00:00:05, is
  // taken from the design, and the date becomes the first of January after the view's date.
  design->own_countdown.date = day(1, 1, 2000);
  design->own_countdown.time = hms(0, 0, 5);
  rig.At(day(31, 12, 2026), hms(23));
  ASSERT_TRUE(rig.Load(std::move(design)));
  const dsn::rEventEntry& own = rig.host.Design()->own_countdown;
  EXPECT_EQ(own.date.year, 2027);
  EXPECT_EQ(own.date.month * 100 + own.date.day, 101);
  EXPECT_EQ(own.time.second, 5) << "at the design's countdown time";
  EXPECT_EQ(own.name, "Happy New Year 2027");
  EXPECT_EQ(own.used, 1);
  EXPECT_EQ(own.annual, 0);
  // This setting records that the first run has happened. The second load below uses the same rig,
  // so it finds the mark and leaves the countdown alone.
  EXPECT_EQ(rig.commons.str_nwyr, 1);

  auto again = empty_design();
  add_number(*again->LayerByChar('0'), "allow_cdown_newyear_1strun", 1);
  ASSERT_TRUE(rig.Load(std::move(again)));
  EXPECT_EQ(rig.host.Design()->own_countdown.used, 0) << "only on the first run";
}

TEST_F(Host, FeatureSwitchesComeFromTheDesignsNumbers) {
  // The order of the rows matters: the absent switch comes right after one that was on, so it also
  // shows that a new design starts from the initial values and not from the previous design's.
  // Truncation is toward zero, so 0.7 becomes 0 and -2.5 becomes -2, which is not 0 and counts as
  // on.
  const struct {
    bool defined;
    double value;
    uint8_t expected;
    const char* why;
  } cases[] = {
      {true, 1, 1, "1 shows Set Countdown"},
      {false, 0, 0, "absent: the initial value, off"},
      {true, 0.7, 0, "a number truncated to 0 is off"},
      {true, -2.5, 1, "any other whole part is on"},
  };
  for (const auto& c : cases) {
    auto design = empty_design();
    if (c.defined) add_number(*design->LayerByChar('0'), "allow_custom_cdown", c.value);
    ASSERT_TRUE(rig.Load(std::move(design)));
    EXPECT_EQ(rig.host.Features().allow_custom_cdown, c.expected) << c.why;
    EXPECT_EQ(rig.host.Features().allow_custom_alarm, 1) << "untouched switches keep their initial value";
  }
}

// The limit is exclusive: exactly 3000000 bytes load without the form, and one byte more shows it.
// The fake loader hands out the queued design whatever the bytes are, so the stream's size alone
// decides.
TEST_F(Host, LargeDesignsShowTheWaitForm) {
  const struct {
    int64_t size;
    bool shown;
  } cases[] = {{3000000, false}, {3000001, true}};
  for (const auto& c : cases) {
    rig.wait.log.clear();
    rig.loader.queue.push_back(empty_design());
    // Declared before the flow that is made from its memory, so it is destroyed after it.
    std::string bytes(size_t(c.size), 'x');
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), c.size);
    ASSERT_TRUE(flow.Open());
    ASSERT_TRUE(rig.host.LoadDesign(nullptr, &flow));
    if (c.shown) {
      EXPECT_EQ(rig.wait.log, (std::vector<std::string>{"show     Loading Dialora ... ", "release"}));
    } else {
      EXPECT_TRUE(rig.wait.log.empty()) << c.size;
    }
  }
  EXPECT_EQ(rig.loader.headers.back(), "~{Runemark <format=\"Dialora\";version=1.0>}");
}

TEST_F(Host, AFailedLoadKeepsThePreviousDesign) {
  ASSERT_TRUE(rig.Load(empty_design()));
  dsn::rSkinClock* first = rig.host.Design();
  EXPECT_FALSE(rig.host.LoadDesign(nullptr, nullptr)) << "the fake job fails with nothing queued";
  EXPECT_EQ(rig.host.Design(), first);
  EXPECT_EQ(rig.view.design, first);
}

TEST_F(Host, WebPicturesAreAskedForOnceAndTheAnswerKept) {
  WebElement* element = nullptr;
  // The design owns the element; the raw pointer is kept only to read its answer. Each call points
  // it at the newest element, and it is good only while the design that holds it is loaded.
  auto web_design = [&element] {
    auto design = empty_design();
    dsn::rDrawEntry* e = add_entry(*design->LayerByChar('1'), dsn::kindImage, "photo");
    auto made = std::make_unique<WebElement>();
    element = made.get();
    e->element = std::move(made);
    e->element_flag = 1;
    return design;
  };
  dsn::rSkinClock* old_design = nullptr;
  ASSERT_TRUE(rig.Load(empty_design()));
  old_design = rig.host.Design();
  // Starts as the old design, so the check after the load can pass only if the question was really
  // asked and the control had the new design by then.
  dsn::rSkinClock* shown_while_asked = old_design;
  rig.ui.answer = [&](const platform::message_request&) {
    shown_while_asked = rig.view.design;
    // The reply holds the answer and whether the "don't ask" box was checked. Yes with the box
    // checked stores yes_down = 1 and ask_down = 0.
    return platform::message_reply{platform::message_answer::yes, true};
  };
  ASSERT_TRUE(rig.Load(web_design()));
  ASSERT_EQ(rig.ui.asked.size(), 1u);
  EXPECT_EQ(rig.ui.asked[0].buttons, platform::message_buttons::yes_no);
  EXPECT_TRUE(rig.ui.asked[0].dont_ask_box);
  EXPECT_NE(rig.ui.asked[0].text.find("Will you allow internet connection"), std::string::npos);
  EXPECT_EQ(shown_while_asked, rig.host.Design()) << "the control never points at the freed design";
  EXPECT_EQ(rig.commons.yes_down, 1);
  EXPECT_EQ(rig.commons.ask_down, 0) << "the box was checked";
  EXPECT_TRUE(element->allowed);

  ASSERT_TRUE(rig.Load(web_design()));
  EXPECT_EQ(rig.ui.asked.size(), 1u) << "not asked again";
  EXPECT_TRUE(element->allowed) << "the kept answer allows it";

  // Turns asking on again, as the checked box above had switched it off; without this the next
  // answer function would not be called.
  rig.commons.ask_down = 1;
  rig.ui.answer = [](const platform::message_request&) {
    return platform::message_reply{platform::message_answer::no, false};
  };
  ASSERT_TRUE(rig.Load(web_design()));
  EXPECT_EQ(rig.commons.yes_down, 0);
  EXPECT_EQ(rig.commons.ask_down, 1) << "not checked: asked next time";
  EXPECT_FALSE(element->allowed);

  // Preset to 1 so that the 0 expected below can come only from this load. The box is checked
  // here, but without an answer it must not silence the question.
  rig.commons.yes_down = 1;
  rig.ui.answer = [](const platform::message_request&) {
    return platform::message_reply{platform::message_answer::none, true};
  };
  ASSERT_TRUE(rig.Load(web_design()));
  EXPECT_EQ(rig.commons.ask_down, 1) << "a box closed without an answer is asked again";
  EXPECT_EQ(rig.commons.yes_down, 0) << "and allows nothing";
  EXPECT_FALSE(element->allowed);
}

TEST_F(Host, TheDesignsChangeCallbackRedrawsOnTheMainLoop) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  ASSERT_TRUE(rig.Load(empty_design()));
  const int before = rig.view.back;
  // Calls the design's callback from a second thread, as a loader would. The join comes before the
  // check, so an unchanged count means that the redraw was posted and not merely late.
  std::thread loader([&] { rig.host.Design()->on_change(nullptr); });
  loader.join();
  EXPECT_EQ(rig.view.back, before) << "nothing drawn on the loader's thread";
  // Advancing the virtual clock runs the work posted to the main loop. One change gives one
  // redraw, with hands and controls drawn equally often.
  ws.advance_milliseconds(1);
  EXPECT_EQ(rig.view.back, before + 1);
  EXPECT_EQ(rig.view.hands, rig.view.controls);
}

TEST_F(Host, ARedrawPostedForAHostThatIsGoneDoesNothing) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  // Belongs to the test, not to the host, so its count can still be read after the host is gone.
  FakeView view;
  {
    // The host lives only in this block and is destroyed with its redraw still waiting. The loop
    // runs afterwards, so the posted work has to notice by itself that its host no longer exists.
    app::cHost host(
        app::cHost::rParts{rig.commons, rig.tasks, rig.loader, rig.wait, rig.sound, rig.windows, &rig.ui});
    host.SetClockView(&view);
    rig.loader.queue.push_back(empty_design());
    ASSERT_TRUE(host.LoadDesign(nullptr, nullptr));
    std::thread loader([&] { host.Design()->on_change(nullptr); });
    loader.join();
    host.SetClockView(nullptr);
  }
  ws.advance_milliseconds(1);
  EXPECT_EQ(view.back, 0);
}

// --- sounds

class HostSound : public Host {
 protected:
  // Leaves every sound test at 08:00 with the user's countdown due at 12:00 the same day, so the
  // state is "before" until a test moves the time past noon.
  void SetUp() override {
    auto design = empty_design();
    design->own_countdown = event_at(18, 12, 2026, 12, false, 0, 0);
    design->own_countdown.event_text = "Lunch";
    rig.At(day(18, 12, 2026), hms(8));
    ASSERT_TRUE(rig.Load(std::move(design)));
    // Stands in for the lookup of embedded sounds. It reads the list at the time of the call, so a
    // test may add blocks after SetUp; a name that is not found leaves the data empty and answers
    // false.
    rig.host.design_sound = [this](dsn::rSkinClock&, std::string_view name, app::rDesignSound& out) {
      for (const auto& [n, s] : blocks)
        if (n == name) out = s;
      return !out.data.empty();
    };
  }
  std::vector<std::pair<std::string, app::rDesignSound>> blocks;
};

TEST_F(HostSound, StartSoundAnswersByTheStateRightAfterTheStart) {
  const std::string file = temporary_file_with("sound");
  // In the first row the fake would report a running sound, so the false result comes from the
  // missing file and not from the state. A sound done at once counts as played but is not kept;
  // only a running one stays.
  const struct {
    std::string path;
    uint8_t state;
    bool result;
    bool kept;
    const char* why;
  } cases[] = {
      {"\\no\\such\\file.wav", app::asRunning, false, false, "a missing file"},
      {file, app::asFailed, false, false, "failed at once"},
      {file, app::asFinished, true, false, "done at once: played"},
      {file, app::asRunning, true, true, "playing"},
  };
  for (const auto& c : cases) {
    rig.sound.state_after_start = c.state;
    EXPECT_EQ(rig.host.StartSound(c.path, false, true), c.result) << c.why;
    EXPECT_EQ(rig.sound.Exists(), c.kept) << c.why;
    EXPECT_EQ(rig.host.SoundPlaying(), c.kept) << c.why;
  }
  pmk::file_erase(file);
}

TEST_F(HostSound, AlarmPlaysTheDesignsSoundFromATemporaryFile) {
  blocks.push_back({"alarm_sound", {"bell.wav", "RIFF-bell"}});
  // A file that does not exist makes the host fall back to the design's own block.
  rig.commons.alarm_sf = "\\no\\such\\file.wav";
  rig.commons.alarm_sl = 1;
  rig.commons.alarm_tx = "Wake up";
  rig.host.StartAlarm();
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAlarm);
  EXPECT_EQ(rig.host.Design()->settings.alarm_text, "Wake up");
  ASSERT_EQ(rig.sound.started.size(), 1u);
  const auto& s = rig.sound.started[0];
  EXPECT_EQ(s.bytes, "RIFF-bell");
  EXPECT_TRUE(s.delete_after) << "the action erases it after playing";
  EXPECT_TRUE(s.loop);
  EXPECT_EQ(s.path.substr(s.path.size() - 4), ".wav") << "the block's extension";
  // The fake sound plays nothing and erases nothing, so the test removes the extracted file
  // itself.
  pmk::file_erase(s.path);

  // The alarm file is still missing, so with embedded sounds off nothing is left to play and the
  // count stays at 1.
  rig.commons.use_csnd = 0;
  rig.host.StartAlarm();
  EXPECT_EQ(rig.sound.started.size(), 1u) << "embedded sounds off: silence";
}

TEST_F(HostSound, EventSoundIsTheEventsOwnElseTheCommonOne) {
  blocks.push_back({"event_sound", {"common.mp3", "common"}});
  rig.host.StartEvent();
  ASSERT_EQ(rig.sound.started.size(), 1u);
  EXPECT_EQ(rig.sound.started[0].bytes, "common") << "no \"Default_sound\"";
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseEvent);
  EXPECT_EQ(rig.host.Design()->settings.alarm_text, "Lunch");
  // The common block stays in the list, so playing "own" shows that the event's own sound is
  // looked for first.
  blocks.push_back({"Default_sound", {"own.ogg", "own"}});
  rig.host.StartEvent();
  ASSERT_EQ(rig.sound.started.size(), 2u);
  EXPECT_EQ(rig.sound.started[1].bytes, "own");
  EXPECT_EQ(rig.sound.started[1].path.substr(rig.sound.started[1].path.size() - 4), ".ogg");
  for (const auto& s : rig.sound.started) pmk::file_erase(s.path);
}

TEST_F(HostSound, ExtractedSoundLeavesNoOtherFileBehind) {
  blocks.push_back({"alarm_sound", {"bell.wav", "RIFF"}});
  const std::string path = rig.host.ExtractDesignSound("alarm_sound", {});
  ASSERT_FALSE(path.empty());
  // The extracted path is a unique name with the block's extension added, so dropping the four
  // characters of ".wav" gives the name of the file that reserved it.
  const std::string placeholder = path.substr(0, path.size() - 4);
  EXPECT_FALSE(pmk::file_exists(placeholder)) << "the empty file the unique name was made with";
  EXPECT_TRUE(pmk::file_erase(path));
  EXPECT_TRUE(rig.host.ExtractDesignSound("nothing", {}).empty());
}

TEST_F(HostSound, StopAlarmDuringADialogsTestStopsOnlyTheTestSound) {
  const std::string file = temporary_file_with("sound");
  rig.commons.alarm_sf = file;
  rig.host.StartSound(file, false, true);
  // With a dialog's test sound playing, StopAlarm ends that sound and returns before touching the
  // host's own. The flag is then false, so the later StopAlarm reaches the alarm itself.
  rig.windows.alarm_test_playing = true;
  rig.host.Design()->design_state = dsn::phaseBefore;
  rig.host.StopAlarm();
  EXPECT_FALSE(rig.windows.alarm_test_playing) << "the test sound stopped";
  EXPECT_TRUE(rig.host.SoundPlaying()) << "the host's sound plays on";
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseBefore) << "nothing more";

  rig.host.StartAlarm();
  rig.host.StopAlarm();
  EXPECT_FALSE(rig.host.SoundPlaying()) << "no test playing: the alarm stops";
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseBefore) << "and the state is worked out again";
  pmk::file_erase(file);
}

TEST_F(HostSound, EventSoundAfterTheEndFollowsEventAf) {
  const std::string file = temporary_file_with("sound");
  rig.commons.event_sf = file;
  for (const uint8_t keep : {uint8_t(1), uint8_t(0)}) {
    rig.commons.event_af = keep;
    rig.host.StartEvent();
    ASSERT_TRUE(rig.host.SoundPlaying());
    // One minute past the event, which has no hours after it and does not repeat, so the state
    // worked out by EndEvent is "after".
    rig.At(day(18, 12, 2026), hms(12, 1));
    rig.host.EndEvent();
    EXPECT_EQ(rig.host.SoundPlaying(), keep == 1) << int(keep);
    EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAfter);
    // Back to 08:00, so the second pass starts ahead of the event like the first.
    rig.At(day(18, 12, 2026), hms(8));
  }
  pmk::file_erase(file);
}

TEST_F(HostSound, ARingingAlarmIsLeftOnlyByStopAlarm) {
  const std::string file = temporary_file_with("sound");
  rig.commons.alarm_sf = file;
  rig.host.StartAlarm();
  // The alarm began before noon; now the event is past too. Both calls below would normally leave
  // the alarm phase, and both must hold back while it rings.
  rig.At(day(18, 12, 2026), hms(12, 1));
  rig.host.UpdateDesignState(true);  // a window boundary, a new day
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAlarm);
  rig.host.EndEvent();  // an event ends while the alarm rings
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAlarm);
  EXPECT_TRUE(rig.host.SoundPlaying()) << "the alarm's sound is not the event's";
  rig.host.StopAlarm();
  EXPECT_FALSE(rig.host.SoundPlaying()) << "Stop Alarm still sees the alarm and stops its sound";
  // The state is worked out for the present moment and not restored: the alarm began in the
  // "before" phase, but at 12:01 the event is over.
  EXPECT_EQ(rig.host.Design()->design_state, dsn::phaseAfter);
  pmk::file_erase(file);
}

// --- options and colours

TEST_F(Host, PushThenPullIsAFixedPoint) {
  auto design = empty_design();
  dsn::cDrawEntries& resources = *design->LayerByChar('0');
  add_number(resources, "iftrue_Show_Clock", 0);
  add_entry(resources, dsn::kindTextColor, "alarm_text_color")->color = 0xFF102030;
  add_entry(resources, dsn::kindShadowColor, "event_shadow_color")->color = 0xFF405060;
  ASSERT_TRUE(rig.Load(std::move(design)));
  app::rAppCommons& c = rig.commons;
  c.prevbtns = 0;
  c.sh_ampm = 0;
  c.sh_d1324 = 1;
  c.alarm_is = 1;
  c.alarm_tx = "Tea";
  c.alarm_tm = hms(16, 30, 15);
  c.cdown_is = 1;
  c.cdown_tx = "Trip";
  c.cdown_dt = day(3, 4, 2027);
  c.cdown_tm = hms(6, 45);
  c.use_cann = 1;
  c.tz_using = 1;
  c.tz_label = "Tokyo";
  c.sh_curtm = 1;
  c.color_tx = 0xFFAA0000;
  c.color_sh = 0xFF00AA00;
  // The text form of all settings serves as a snapshot, so one comparison shows whether the way to
  // the design and back lost or altered a value.
  const std::string before = app::AppCommonsText(c);
  // The result tells whether the design was changed, hence true on the first push and false on a
  // repeat with the same settings.
  EXPECT_TRUE(rig.host.PushOptionsToDesign());
  EXPECT_FALSE(rig.host.PushOptionsToDesign()) << "nothing left to change";
  rig.host.PullOptionsFromDesign();
  EXPECT_EQ(app::AppCommonsText(c), before);
  double shown = 0;
  // The design set this number to 0; the push must have turned it to 1 for the running clock.
  ASSERT_TRUE(rig.host.Design()->FindResource("iftrue_Show_Clock")->element->NumberValue(shown));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rig.host.Design()->time_zone_text, "Tokyo");
}

TEST_F(Host, DesignColoursAreRememberedOnce) {
  // Colours go on layer '2' and the mode number on layer '0', so the host has to find entries by
  // name wherever they lie.
  auto make = [](uint32_t text, uint32_t shadow) {
    auto design = empty_design();
    dsn::cDrawEntries& time_layer = *design->LayerByChar('2');
    add_entry(time_layer, dsn::kindTextColor, "alarm_text_color")->color = text;
    add_entry(time_layer, dsn::kindShadowColor, "alarm_shadow_color")->color = shadow;
    add_number(*design->LayerByChar('0'), "alarm_text_mode", 0);
    return design;
  };
  ASSERT_TRUE(rig.Load(make(0xFF111111, 0xFF222222)));
  rig.host.ApplyDesignColours();
  EXPECT_EQ(rig.host.DesignTextColour(), 0xFF111111u);
  EXPECT_EQ(rig.host.DesignShadowColour(), 0xFF222222u);
  ASSERT_TRUE(rig.Load(make(0xFF333333, 0xFF444444)));
  // Set to the first design's remembered text colour. That is why the mode below changes from 0 to
  // 1, although the design now loaded came with 0xFF333333.
  rig.commons.color_tx = 0xFF111111;
  rig.host.ApplyDesignColours();
  EXPECT_EQ(rig.host.DesignTextColour(), 0xFF111111u) << "the first design's, for the whole run";
  dsn::rSkinClock* d = rig.host.Design();
  EXPECT_EQ(d->FindEntryByName("alarm_text_color")->color, 0xFF111111u) << "the setting replaces it";
  double mode = 0;
  ASSERT_TRUE(d->FindResource("alarm_text_mode")->element->NumberValue(mode));
  EXPECT_EQ(mode, 1) << "the colour is the design's own";
  EXPECT_EQ(d->FindEntryByName("alarm_shadow_color")->color, 0xFF444444u) << "no shadow setting: kept";
}

TEST_F(Host, SlotsReachTheWindowsAndTheClock) {
  rig.commons.is_visib = 0;
  rig.host.ShowClock();
  // The second call finds is_visib already 1 and does nothing, so the windows are told to show
  // once.
  rig.host.ShowClock();
  EXPECT_EQ(rig.windows.log, (std::vector<std::string>{"show"}));
  EXPECT_EQ(rig.commons.is_visib, 1);
  // The value is held within 0 to 100 and the interval is 125 less that value: 85 gives 40 ms, 150
  // counts as 100 and gives 25 ms, -5 counts as 0 and gives 125 ms.
  const struct {
    int32_t value;
    uint32_t ms;
  } intervals[] = {{85, 40}, {100, 25}, {0, 125}, {150, 25}, {-5, 125}};
  for (const auto& i : intervals) {
    rig.host.SetTickInterval(i.value);
    EXPECT_EQ(rig.view.interval, i.ms) << i.value;
  }
}

TEST_F(Host, FreeingThePartsLeavesTheControlWithoutADesign) {
  ASSERT_TRUE(rig.Load(empty_design()));
  const std::string file = temporary_file_with("sound");
  // Gives FreeClockParts a sound to drop along with the design.
  rig.host.StartSound(file, false, false);
  rig.host.FreeClockParts();
  EXPECT_EQ(rig.host.Design(), nullptr);
  EXPECT_EQ(rig.view.design, nullptr);
  EXPECT_FALSE(rig.sound.Exists());
  pmk::file_erase(file);
}

TEST_F(Host, EventGroupsTakeTurns) {
  auto design = empty_design();
  dsn::cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_text(resources, "event_group_1", "Holidays");
  design_test::add_text(resources, "event_group_2", "Birthdays");
  ASSERT_TRUE(rig.Load(std::move(design)));
  ASSERT_NE(rig.host.CurrentGroup(), nullptr);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1) << "the first group after loading";
  rig.host.NextEventGroup(false);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 2);
  rig.host.NextEventGroup(false);
  EXPECT_EQ(rig.host.CurrentGroup()->id, 1) << "round again";
  EXPECT_EQ(rig.host.GroupRotationRestarts(), 2u);
}

}  // namespace

namespace {

// The production sound: a real action over the scripted sound service erases its temporary file.
TEST(HostActionSound, ATemporarySoundIsErasedAfterPlaying) {
  // This test has no fixture, so it starts the framework itself.
  pmk::framework_startup();
  platform::scripted_sound_service service({50, "", false});
  // Declared before the sound and so destroyed after it: the scripted service stays in place for
  // as long as the action may use it.
  platform::scoped_sound_service use(service);
  app::cActionSound sound;
  const std::string path = temporary_file_with("RIFF");
  EXPECT_NE(sound.Start(path, true, false), 0);
  // The sound plays in real time, 50 ms long, so its state is polled. 400 waits of 5 ms allow at
  // least 2 s, and a sound that never ends fails the next check instead of hanging the test.
  for (int i = 0; i < 400 && sound.State() == app::asRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sound.State(), app::asFinished);
  EXPECT_FALSE(pmk::file_exists(path));
  // A finished sound still exists until Stop releases it.
  sound.Stop();
  EXPECT_FALSE(sound.Exists());
  EXPECT_EQ(sound.Start("", true, false), 0) << "no path: no action runs";
}

}  // namespace
