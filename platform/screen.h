// The screen as the callers of the screen device context see it: a context handle that can be had or
// not, the vertical resolution and the size in pixels. Without a display (the state until the
// application installs its GTK service, and in every headless run) there is no context and the
// callers fall back to 96 dpi.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// A screen device context; 0 is none.
using screen_handle = std::uintptr_t;

struct screen_metrics {
  std::int32_t dpi_y = 96;  // pixels per logical inch, vertically
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class screen_service {
 public:
  virtual ~screen_service() = default;
  // 0 when there is no display. Every handle got is released once.
  virtual screen_handle acquire() = 0;
  virtual void release(screen_handle handle) = 0;
  virtual screen_metrics metrics(screen_handle handle) = 0;
};

// The service every caller asks: no display, unless another was installed.
screen_service& current_screen();
// Installs s (nullptr: the default again) and returns the one it replaces (nullptr for the default).
screen_service* install_screen(screen_service* s);

class scoped_screen {
 public:
  explicit scoped_screen(screen_service& s) : previous_(install_screen(&s)) {}
  ~scoped_screen() { install_screen(previous_); }
  scoped_screen(const scoped_screen&) = delete;
  scoped_screen& operator=(const scoped_screen&) = delete;

 private:
  screen_service* previous_;
};

// A display of fixed size for tests (96 dpi, 1920 × 1080 unless set) that counts its open handles.
class headless_screen final : public screen_service {
 public:
  explicit headless_screen(screen_metrics m = {96, 1920, 1080}) : metrics_(m) {}
  screen_handle acquire() override;
  void release(screen_handle handle) override;
  screen_metrics metrics(screen_handle handle) override;
  int open_handles() const;

 private:
  mutable std::mutex mutex_;
  screen_metrics metrics_;
  int open_ = 0;
  screen_handle next_ = 1;
};

}  // namespace platform
