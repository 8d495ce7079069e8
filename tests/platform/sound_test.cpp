/*
 * Plays small generated sounds through the GStreamer service and checks the times it reports in
 * milliseconds. wav_bytes and midi_bytes build the files in memory, and the fixture writes them to
 * a temporary folder and returns framework paths for open. A player is driven in order: open,
 * length, play, then pause, resume or rewind, and close at the end. The last test checks a
 * scripted player, which records such calls and fails where it is told to.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// 16-bit mono PCM at 8000 Hz: a 440 Hz tone of the given length, written by hand.
std::string wav_bytes(int milliseconds) {
  std::string data;
  // 8000 samples a second are 8 a millisecond, so 600 ms give 4800 samples or 9600 bytes of data.
  for (int i = 0; i < 8 * milliseconds; ++i) {
    const auto v = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / 8000.0));
    // WAV files store samples with the low byte first.
    data += char(v & 0xFF);
    data += char((v >> 8) & 0xFF);
  }
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The 36 counts what follows the first size field besides the samples: 4 bytes for WAVE, 24 for
  // the format chunk and 8 for the head of the data chunk. 16000 is the bytes per second, 8000
  // samples of 2 bytes.
  return "RIFF" + le32(36 + uint32_t(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
         le32(16000) + le16(2) + le16(16) + "data" + le32(uint32_t(data.size())) + data;
}

// A format-0 MIDI file: middle C for one beat (96 ticks at the default 120 beats a minute: 500 ms).
std::string midi_bytes() {
  // Each event starts with its delay in ticks: note on at 0, note off after 0x60, which is 96, and
  // the end-of-track event at once. A player needs that last event to find the end of the track.
  const std::string track{'\x00', '\x90', 60, 100, '\x60', '\x80', 60, 0, '\x00', '\xFF', '\x2F', '\x00'};
  std::string out = "MThd";
  // Built from a list of characters because a string made from a literal would end at the first
  // zero byte. MIDI numbers are stored high byte first, so the 6 comes last in its four bytes.
  out += std::string{0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  out += "MTrk";
  // Only the lowest byte of the length is filled in, enough for the 12 bytes of this track; one
  // above 255 bytes would need the higher bytes too.
  out += std::string{0, 0, 0, char(track.size())};
  return out + track;
}

class GStreamerPlayer : public ::testing::Test {
 protected:
  std::string framework_path(const std::string& name, const std::string& bytes) {
    return platform::to_framework_path(folder_.write(name, bytes)).value;
  }
  test_support::temp_folder folder_;
  std::unique_ptr<platform::sound_service> service_ =
      platform::make_gstreamer_sound_service(platform::sound_output::discard);
};

TEST_F(GStreamerPlayer, LengthPositionPauseAndEnd) {
  auto p = service_->make_player();
  ASSERT_TRUE(p->open(framework_path("tone.wav", wav_bytes(600))).ok());
  const auto length = p->length();
  ASSERT_TRUE(length.ok());
  EXPECT_NEAR(double(length.value), 600.0, 5.0);
  ASSERT_TRUE(p->play().ok());
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(p->pause().ok());
  const int64_t paused_at = p->position().value;
  EXPECT_GT(paused_at, 0);
  EXPECT_LT(paused_at, 600);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(p->position().value, paused_at) << "a paused sound does not move";
  ASSERT_TRUE(p->resume().ok());
  int64_t position = 0;
  // Polls for at least 4 seconds, 200 times 20 ms, if the end is not reached: ample for the rest
  // of a 600 ms tone, while a player that is stuck still ends the loop.
  for (int i = 0; i < 200 && position < length.value; ++i) {
    std::this_thread::sleep_for(20ms);
    position = p->position().value;
  }
  EXPECT_EQ(position, length.value) << "the end reads as the length";
  ASSERT_TRUE(p->rewind().ok());
  EXPECT_LT(p->position().value, 100);
  EXPECT_TRUE(p->close().ok());
}

TEST_F(GStreamerPlayer, MidiThroughTheSynthesizer) {
  if (!platform::gstreamer_has_element("fluiddec")) GTEST_SKIP() << "no fluidsynth plugin";
  auto p = service_->make_player();
  ASSERT_TRUE(p->open(framework_path("note.mid", midi_bytes())).ok());
  const auto length = p->length();
  ASSERT_TRUE(length.ok());
  // The note lasts 500 ms, so the bound leaves 100 ms of slack below and sets no upper limit.
  EXPECT_GE(length.value, 400);
  EXPECT_TRUE(p->close().ok());
}

TEST_F(GStreamerPlayer, FilesThatAreNoSoundDoNotOpen) {
  auto p = service_->make_player();
  // The file begins like a WAV file, so neither its extension nor its first bytes may be enough
  // for open to succeed.
  EXPECT_FALSE(p->open(framework_path("bad.wav", "RIFF1234WAVEjunk")).ok());
  EXPECT_FALSE(p->open("\\no\\such\\file.mp3").ok());
  EXPECT_FALSE(p->open("C:\\x.wav").ok()) << "a drive letter has no meaning here";
}

TEST(ScriptedPlayer, RecordsCallsAndFailsWhereAsked) {
  platform::scripted_sound_service service({.length_ms = 50, .fail_at = "pause", .block_open = false});
  auto p = service.make_player();
  EXPECT_TRUE(p->open("\\a.wav").ok());
  EXPECT_EQ(p->length().value, 50);
  EXPECT_TRUE(p->play().ok());
  EXPECT_FALSE(p->pause().ok());
  EXPECT_TRUE(p->close().ok());
  // The pause that failed is in the list too, so a call is recorded whatever its outcome, and
  // close still works after the failure.
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"open", "length", "play", "pause", "close"}));
}

}  // namespace
