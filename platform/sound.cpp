/*
 * Simulates a sound player without audio: a script sets the length and the failing operation, and
 * the steady clock moves the position. Players keep a reference to the service that made them, so
 * it must outlive them. They log operations there and read the script from it.
 */
#include "platform/sound.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

using steady = std::chrono::steady_clock;

class scripted_player final : public sound_player {
 public:
  explicit scripted_player(scripted_sound_service& service) : service_(service) {}

  status open(std::string_view path) override {
    if (!step("open")) return {fault::io_error, 0};
    // Polls every 5 ms until interrupt() sets the flag from another thread. An interrupt made
    // before open ends it with wrong_state too, even without block_open.
    while (service_.script().block_open && !interrupted_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (interrupted_) return {fault::wrong_state, 0};
    open_ = true;
    return {};
  }
  result<std::int64_t> length() override {
    if (!step("length")) return result<std::int64_t>::failure({fault::io_error, 0});
    return {service_.script().length_ms, {}};
  }
  status play() override {
    if (!step("play")) return {fault::io_error, 0};
    playing_ = true;
    started_ = steady::now();
    return {};
  }
  result<std::int64_t> position() override {
    // Checks fail_at directly instead of through step, so asking for the position adds no log
    // entry.
    if (!service_.script().fail_at.empty() && service_.script().fail_at == "position")
      return result<std::int64_t>::failure({fault::io_error, 0});
    return {now_ms(), {}};
  }
  status pause() override {
    if (!step("pause")) return {fault::io_error, 0};
    // Must come before playing_ is cleared, because now_ms ignores the running time once it is
    // false. After 80 ms of play base_ becomes 80; 50 ms after a resume the position is 130.
    base_ = now_ms();
    playing_ = false;
    return {};
  }
  status resume() override {
    if (!step("resume")) return {fault::io_error, 0};
    // Restarts the measurement so that the time spent paused is not counted.
    started_ = steady::now();
    playing_ = true;
    return {};
  }
  status stop() override {
    if (!step("stop")) return {fault::io_error, 0};
    base_ = now_ms();
    playing_ = false;
    return {};
  }
  status rewind() override {
    if (!step("rewind")) return {fault::io_error, 0};
    // playing_ stays as it was: a playing sound runs on from 0, a stopped one waits there.
    base_ = 0;
    started_ = steady::now();
    return {};
  }
  status close() override {
    if (!open_) return {};
    // Cleared before the step, so after a failed close a second one returns success and logs
    // nothing.
    open_ = false;
    if (!step("close")) return {fault::io_error, 0};
    return {};
  }
  void interrupt() override { interrupted_ = true; }

 private:
  bool step(const char* name) {
    // Logged before the check, so a failing operation appears in the log as well.
    service_.record(name);
    return service_.script().fail_at != name;
  }
  std::int64_t now_ms() const {
    if (!playing_) return base_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - started_).count();
    const std::int64_t p = base_ + ms;
    // Capped at the length: with 200 ms, a base of 150 and 80 ms of play give 200, not 230.
    return p < service_.script().length_ms ? p : service_.script().length_ms;
  }

  scripted_sound_service& service_;
  std::atomic<bool> interrupted_{false};
  bool open_ = false;
  bool playing_ = false;
  std::int64_t base_ = 0;
  steady::time_point started_{};
};

}  // namespace

std::unique_ptr<sound_player> scripted_sound_service::make_player() {
  return std::make_unique<scripted_player>(*this);
}

std::vector<std::string> scripted_sound_service::calls() const {
  std::lock_guard lock(mutex_);
  // Copies under the lock, so the caller's list stays unchanged while players go on recording.
  return calls_;
}

void scripted_sound_service::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace platform
