/*
 * Drives cActionPlay through its whole life (path, start, pause, loop, failure, destruction) and
 * checks its state, recorded message, device calls and leftover files. A scripted sound service
 * makes timing and failures predictable, while the GStreamer cases play real files into a
 * discarding output. The action works in the background, so the tests poll or call WaitDone before
 * they look at results. The service must outlive the action, and is therefore created first in
 * each test or held by the fixture.
 */
#include "app/com_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "framework/pmk_startup.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace {

using namespace std::chrono_literals;
using app::cActionPlay;

// Temporary files are named by framework paths, which the action takes as they are; the standard
// streams and the encoder need the POSIX form.
std::string posix(const std::string& framework_path) { return platform::to_posix_path(framework_path).value; }

// A WAV of our own: 16-bit mono at 8000 Hz, a 440 Hz tone of the given length.
std::string make_wav(int milliseconds) {
  const std::string path = platform::create_temporary_file().value;
  // 8000 Hz is 8 samples per millisecond, so 300 ms gives 2400 samples and 4800 data bytes.
  const uint32_t samples = uint32_t(8 * milliseconds);
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) {
    const auto v = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / 8000.0));
    // WAV samples are little-endian, so the low byte goes first whatever the host's byte order.
    data += char(v & 0xFF);
    data += char((v >> 8) & 0xFF);
  }
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes - 8 = 36, plus the data, or
  // 4836 for 300 ms. The byte rate 16000 is 8000 samples of 2 bytes, so changing the sample format
  // means changing rate, block size and bit count together.
  std::string wav = "RIFF" + le32(36 + uint32_t(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                    le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(uint32_t(data.size())) +
                    data;
  // The unnamed stream is closed at the end of this statement, so the file is complete on disk
  // before its path is returned.
  std::ofstream(posix(path), std::ios::binary) << wav;
  return path;
}

// Polls every 5 ms. The condition is tested before the deadline, so it gets one more chance after
// the last sleep, and one that already holds succeeds even with a limit of zero.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A missing log, record or message text gives an empty string, so a comparison fails with readable
// output instead of reading through null.
std::string last_message(const cActionPlay& a) {
  if (a.ExceptionLog() == nullptr || a.ExceptionLog()->LastRecord() == nullptr) return {};
  const char* m = a.ExceptionLog()->LastRecord()->message;
  return m != nullptr ? m : "";
}

// The set-up runs once per suite, and the derived GStreamer fixture inherits it, so one process
// may call framework_startup() more than once.
class SoundActions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pmk::framework_startup(); }
};

TEST_F(SoundActions, StateTextsAndTypeNames) {
  EXPECT_STREQ(app::ActionStateText(0), "Not Configured");
  EXPECT_STREQ(app::ActionStateText(5), "Action interrupted by user.");
  EXPECT_STREQ(app::ActionTypeName(3), "PLAY");
  EXPECT_STREQ(app::ActionTypeName(12), "NONE");
}

TEST_F(SoundActions, BlankPathIsNotConfiguredAndDoesNotStart) {
  platform::scripted_sound_service service({});
  cActionPlay play(service);
  EXPECT_EQ(play.State(), app::asNotConfigured);
  play.SetPath("   ");
  play.Validate();
  EXPECT_EQ(play.State(), app::asNotConfigured);
  EXPECT_FALSE(play.Start());
  // An empty call list shows that Start() refused before it touched the device.
  EXPECT_TRUE(service.calls().empty());
  // No Validate() follows here: setting a usable path is enough to leave asNotConfigured, even
  // with trailing blanks.
  play.SetPath("\\x.wav  ");
  EXPECT_EQ(play.State(), app::asReady);
  EXPECT_EQ(play.TypeCode(), 3);
}

// Each row: the media step that fails, and the text the action records before the path.
TEST_F(SoundActions, FailuresEndInStateFourWithTheirTexts) {
  struct Row {
    const char* step;
    const char* text;
  } rows[] = {
      {"open", "Can't open multimedia device."},
      {"length", "Can't retrieve media length."},
      {"play", "Can't start playing."},
      {"position", "Can't read now playing position."},
      {"close", "Can't close multimedia device."},
  };
  for (const Row& r : rows) {
    // The 30 ms length lets the action soon reach the late steps, position and close, so every row
    // ends well inside the 2000 ms wait.
    platform::scripted_sound_service service({.length_ms = 30, .fail_at = r.step, .block_open = false});
    const std::string temp = platform::create_temporary_file().value;
    {
      cActionPlay play(service);
      play.SetPath(temp);
      play.mDeleteAfterPlaying = true;
      ASSERT_TRUE(play.Start());
      ASSERT_TRUE(play.WaitDone(2000)) << r.step;
      EXPECT_EQ(play.State(), app::asFailed) << r.step;
      EXPECT_STREQ(play.StateText(), "Failed to finish Action");
      EXPECT_EQ(last_message(play), std::string(r.text) + " \"" + temp + "\"") << r.step;
    }
    // Also when the device never opened: the temporary sound does not stay behind.
    EXPECT_FALSE(platform::file_exists(temp)) << r.step;
  }
}

TEST_F(SoundActions, UnopenableFileThroughGStreamer) {
  auto service = platform::make_gstreamer_sound_service(platform::sound_output::discard);
  const std::string temp = platform::create_temporary_file().value;
  // The file exists but holds no media, so the failure comes from its content and not from a
  // missing path.
  std::ofstream(posix(temp), std::ios::binary) << "not a sound at all";
  cActionPlay play(*service);
  play.SetPath(temp);
  ASSERT_TRUE(play.Start());
  // A real pipeline may take long to give up on a file, hence a much longer limit than with the
  // scripted service.
  ASSERT_TRUE(play.WaitDone(12000));
  EXPECT_EQ(play.State(), app::asFailed);
  EXPECT_EQ(last_message(play), "Can't open multimedia device. \"" + temp + "\"");
  platform::erase_file(temp);
}

TEST_F(SoundActions, LoopRestartsUntilDestroyed) {
  platform::scripted_sound_service service({.length_ms = 40, .fail_at = {}, .block_open = false});
  {
    cActionPlay play(service);
    play.SetPath("\\loop.wav");
    play.mLoop = true;
    ASSERT_TRUE(play.Start());
    // Each restart of the loop shows up as one "rewind" call; three of them rule out a single
    // accidental repeat.
    auto rewinds = [&] {
      int n = 0;
      for (const std::string& c : service.calls()) n += c == "rewind";
      return n;
    };
    EXPECT_TRUE(wait_for([&] { return rewinds() >= 3; }, 3000ms));
    EXPECT_EQ(play.State(), app::asRunning);
  }
  const auto calls = service.calls();
  // Guards the unsigned size() - 2 below, which would wrap on a shorter list.
  ASSERT_GE(calls.size(), 2u);
  // Destroying a running loop must stop the sound before closing the device.
  EXPECT_EQ(calls[calls.size() - 2], "stop");
  EXPECT_EQ(calls.back(), "close");
}

TEST_F(SoundActions, PauseThenResumeContinuesFromThePausedPosition) {
  platform::scripted_sound_service service({.length_ms = 300, .fail_at = {}, .block_open = false});
  cActionPlay play(service);
  play.SetPath("\\tune.wav");
  ASSERT_TRUE(play.Start());
  std::this_thread::sleep_for(60ms);
  play.RequestPause();
  // RequestPause() only asks; the pause takes effect later, so the test waits for it before
  // reading the status text.
  ASSERT_TRUE(wait_for([&] { return play.Paused(); }, 1000ms));
  EXPECT_EQ(play.StatusText(), "\"tune.wav\" paused ...");
  // Paused far longer than the sound: it must still be running afterwards, not finished.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(play.State(), app::asRunning);
  play.RequestResume();
  ASSERT_TRUE(wait_for([&] { return !play.Paused(); }, 1000ms));
  EXPECT_EQ(play.StatusText(), "Playing \"tune.wav\" ...");
  ASSERT_TRUE(play.WaitDone(2000));
  EXPECT_EQ(play.State(), app::asFinished);
  const auto calls = service.calls();
  // Exactly one call each: a pause that lasts many polls must not be sent to the device again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pause"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "resume"), 1);
}

// A device that hangs in its open call gives way to the stop request: the destructor returns well
// within its 1000 ms and the temporary file is gone.
TEST_F(SoundActions, DestroyingAHangingActionEndsItAndErasesItsFile) {
  platform::scripted_sound_service service({.length_ms = 200, .fail_at = {}, .block_open = true});
  const std::string temp = platform::create_temporary_file().value;
  auto play = std::make_unique<cActionPlay>(service);
  play->SetPath(temp);
  play->mDeleteAfterPlaying = true;
  ASSERT_TRUE(play->Start());
  // Gives the action time to get into the blocked open call, so that the destructor meets the hang
  // and not an action that has yet to begin.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  play.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_FALSE(platform::file_exists(temp));
}

class GStreamerSounds : public SoundActions {
 protected:
  void SetUp() override {
    service_ = platform::make_gstreamer_sound_service(platform::sound_output::discard);
  }
  // Made anew for each test and destroyed after the test body's locals, so it outlives the action
  // that refers to it.
  std::unique_ptr<platform::sound_service> service_;
};

TEST_F(GStreamerSounds, OurWavPlaysToTheEnd) {
  const std::string wav = make_wav(300);
  cActionPlay play(*service_);
  play.SetPath(wav);
  play.mDeleteAfterPlaying = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(play.Start());
  ASSERT_TRUE(play.WaitDone(10000));
  EXPECT_EQ(play.State(), app::asFinished) << last_message(play);
  // The fake sink keeps the sound's own pace: a 300 ms sound cannot be over sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  // The action is still alive here, so the file must be gone by the time WaitDone() returns, not
  // only after destruction.
  EXPECT_FALSE(platform::file_exists(wav));
}

TEST_F(GStreamerSounds, OurMp3PlaysToTheEnd) {
  if (!platform::gstreamer_has_element("lamemp3enc")) GTEST_SKIP() << "no lamemp3enc: cannot make the mp3";
  const std::string wav = make_wav(400);
  const std::string mp3 = wav + ".mp3";
  ASSERT_TRUE(platform::gstreamer_encode_mp3(posix(wav), posix(mp3)).ok());
  // The action erases only the file it plays, so the source WAV is removed here.
  platform::erase_file(wav);
  cActionPlay play(*service_);
  play.SetPath(mp3);
  play.mDeleteAfterPlaying = true;
  ASSERT_TRUE(play.Start());
  ASSERT_TRUE(play.WaitDone(10000));
  EXPECT_EQ(play.State(), app::asFinished) << last_message(play);
  EXPECT_FALSE(platform::file_exists(mp3));
}

TEST_F(GStreamerSounds, DestroyingAPlayingActionStopsItWithinASecond) {
  // Five seconds is far beyond all the waits below, so the sound cannot end by itself and hide a
  // destructor that fails to stop it.
  const std::string wav = make_wav(5000);
  auto play = std::make_unique<cActionPlay>(*service_);
  play->SetPath(wav);
  play->mDeleteAfterPlaying = true;
  ASSERT_TRUE(play->Start());
  ASSERT_TRUE(wait_for([&] { return play->StatusText().find("Playing") == 0; }, 2000ms));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(play->State(), app::asRunning);
  // The pause is left pending on purpose: destruction must get through even when the action is
  // pausing or paused.
  play->RequestPause();
  const auto start = std::chrono::steady_clock::now();
  play.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_FALSE(platform::file_exists(wav));
}

TEST_F(GStreamerSounds, LoopingWavRestarts) {
  const std::string wav = make_wav(150);
  {
    cActionPlay play(*service_);
    play.SetPath(wav);
    play.mLoop = true;
    ASSERT_TRUE(play.Start());
    // 700 ms is more than four lengths of the 150 ms sound, so an action still running must have
    // started it again.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(play.State(), app::asRunning) << last_message(play);
  }
  // mDeleteAfterPlaying was not set, so the test erases the file itself, after the action has let
  // go of it.
  platform::erase_file(wav);
}

}  // namespace
