#include "platform/screen.h"

#include <atomic>

namespace platform {

namespace {

class no_display final : public screen_service {
 public:
  screen_handle acquire() override { return 0; }
  void release(screen_handle) override {}
  screen_metrics metrics(screen_handle) override { return {}; }
};

no_display g_no_display;
std::atomic<screen_service*> g_installed{nullptr};

}  // namespace

screen_service& current_screen() {
  screen_service* s = g_installed.load();
  return s != nullptr ? *s : g_no_display;
}

screen_service* install_screen(screen_service* s) { return g_installed.exchange(s); }

screen_handle headless_screen::acquire() {
  std::lock_guard lock(mutex_);
  ++open_;
  return next_++;
}

void headless_screen::release(screen_handle handle) {
  std::lock_guard lock(mutex_);
  if (handle != 0) --open_;
}

screen_metrics headless_screen::metrics(screen_handle) {
  std::lock_guard lock(mutex_);
  return metrics_;
}

int headless_screen::open_handles() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace platform
