// Playing sound files (mp3, wav, mid) for the clock's sound actions: a player per sound with the media
// operations the action steps through (open, length, play, position, pause, resume, stop, rewind,
// close). The production player is GStreamer's playbin; tests use it with a sink that discards the
// sound, or the scripted player, which fails where a test asks it to.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// One sound. Calls come from one thread, the action's; interrupt() alone may come from any thread.
// Lengths and positions are milliseconds.
class sound_player {
 public:
  virtual ~sound_player() = default;
  // path: a framework path. Waits until the media is ready to play or has failed.
  virtual status open(std::string_view path) = 0;
  virtual result<std::int64_t> length() = 0;
  // Starts playing and returns at once.
  virtual status play() = 0;
  // The position; the length once the end of the sound was reached.
  virtual result<std::int64_t> position() = 0;
  virtual status pause() = 0;
  virtual status resume() = 0;
  virtual status stop() = 0;
  virtual status rewind() = 0;
  virtual status close() = 0;
  // Makes a call that waits (open, pause) give up soon with wrong_state, and every later waiting call
  // fail at once: the owner wants the thread to end.
  virtual void interrupt() = 0;
};

class sound_service {
 public:
  virtual ~sound_service() = default;
  virtual std::unique_ptr<sound_player> make_player() = 0;
};

enum class sound_output : std::uint8_t {
  speakers,  // the desktop's audio output
  discard,   // a sink that takes the sound at its real pace and drops it (tests, machines without audio)
};

// playbin; MIDI goes through the fluidsynth plugin with the General MIDI sound font. The master volume
// (volume.h) is applied to every sound as it starts.
std::unique_ptr<sound_service> make_gstreamer_sound_service(sound_output output);
// Whether GStreamer has an element of that name (a decoder or encoder a test needs).
bool gstreamer_has_element(std::string_view factory);
// Encodes a WAV file as mp3 with lamemp3enc (tests make their mp3 this way). Both paths are POSIX paths.
status gstreamer_encode_mp3(std::string_view wav_path, std::string_view mp3_path);

// The scripted player: a sound of `length_ms` that advances with the steady clock while it plays.
// fail_at names an operation ("open", "length", "play", "position", "pause", "resume", "stop",
// "rewind", "close") that fails; calls records the operations in order.
struct scripted_sound {
  std::int64_t length_ms = 200;
  std::string fail_at;
  bool block_open = false;  // open waits until interrupted, like a device that hangs
};

class scripted_sound_service final : public sound_service {
 public:
  explicit scripted_sound_service(scripted_sound script) : script_(std::move(script)) {}
  std::unique_ptr<sound_player> make_player() override;
  // Every operation of every player made here, in order ("open", "play", ...).
  std::vector<std::string> calls() const;
  void record(std::string call);
  const scripted_sound& script() const { return script_; }

 private:
  scripted_sound script_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The sound service every part of the program asks: GStreamer playing to the speakers unless a test installed
// another.
sound_service& current_sound_service();
// Installs s (nullptr: the production one again) and returns the one it replaces (nullptr for the
// production one). The caller keeps s alive while it is installed.
sound_service* install_sound_service(sound_service* s);
class scoped_sound_service {
 public:
  explicit scoped_sound_service(sound_service& s) : previous_(install_sound_service(&s)) {}
  ~scoped_sound_service() { install_sound_service(previous_); }
  scoped_sound_service(const scoped_sound_service&) = delete;
  scoped_sound_service& operator=(const scoped_sound_service&) = delete;

 private:
  sound_service* previous_;
};

}  // namespace platform
