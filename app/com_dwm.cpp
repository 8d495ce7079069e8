/*
 * Keeps one process-wide record of binding references and attribute requests, guarded by a single
 * lock. The two setters translate their argument to an attribute value and go through one helper,
 * which holds a reference, asks the window system for a compositor and appends the request. Tests
 * read and clear that list; the answers never depend on it.
 */
#include "app/com_dwm.h"

#include <mutex>

#include "app/com_app_commons.h"
#include "platform/window_system.h"

namespace app {

namespace {

constexpr int32_t DWMWA_FLIP3D_POLICY = 8;
constexpr int32_t DWMWA_EXCLUDED_FROM_PEEK = 12;

// The mutex guards both the count and the list, so every access below takes it first.
struct rBinding {
  std::recursive_mutex lock;
  int32_t count = 0;
  std::vector<rDwmAttributeCall> calls;
};

rBinding& binding() {
  static rBinding b;
  return b;
}

// Acquires for the length of one call and releases also when the body raises.
class scoped_binding {
 public:
  scoped_binding() { dwm_acquire(); }
  ~scoped_binding() { dwm_release(); }
};

bool set_attribute(gui::tWindow window, int32_t attribute, int32_t value) {
  scoped_binding hold;
  // Nothing is recorded without a compositor, so an empty list can also mean that composition was
  // off.
  if (!dwm_composition_enabled()) return false;
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  b.calls.push_back({attribute, window, value});
  return false;
}

}  // namespace

bool dwm_acquire() {
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  ++b.count;
  return true;
}

void dwm_release() {
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  // A release without a matching acquire leaves the count at 0 instead of going negative.
  if (b.count > 0) --b.count;
}

int32_t dwm_reference_count() {
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  return b.count;
}

bool dwm_composition_enabled() {
  scoped_binding hold;
  return platform::current_window_system().compositor_present();
}

int32_t dwm_flip3d_value(int mode) { return mode == 2 ? 1 : mode == 3 ? 2 : 0; }

int dwm_flip3d_mode(bool in_flip, uint8_t clockpos) {
  if (!in_flip) return 1;
  // For example, cpKeepTop gives mode 3, which dwm_flip3d_value turns into policy value 2.
  return clockpos == cpKeepTop || clockpos == cpForceFront ? 3 : 2;
}

bool dwm_set_flip3d_policy(gui::tWindow window, int mode) {
  return set_attribute(window, DWMWA_FLIP3D_POLICY, dwm_flip3d_value(mode));
}

bool dwm_set_excluded_from_peek(gui::tWindow window, bool exclude) {
  return set_attribute(window, DWMWA_EXCLUDED_FROM_PEEK, exclude ? 1 : 0);
}

std::vector<rDwmAttributeCall> dwm_recorded_calls() {
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  return b.calls;
}

void dwm_clear_recorded_calls() {
  rBinding& b = binding();
  std::lock_guard guard(b.lock);
  b.calls.clear();
}

}  // namespace app
