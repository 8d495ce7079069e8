/*
 * Keeps the one process-wide pointer to the active window system and answers lookups with a
 * do-nothing object while that pointer is null. Installing swaps the pointer and hands back the
 * old one, which is how scoped_window_system restores what was there before. The pointer is not
 * owned: an installed object must outlive its installation and any reference a caller still holds.
 * Event names for logs come from the same macro list as the enum.
 */
#include "platform/window_system.h"

#include <atomic>

namespace platform {

namespace {

// Expanded in the order of event_kind, so an enumerator's value is its index here: paint is 0,
// monitors_changed is 13.
constexpr const char* event_names[] = {
#define PLATFORM_EVENT_NAME(name) #name,
    PLATFORM_WINDOW_EVENTS(PLATFORM_EVENT_NAME)
#undef PLATFORM_EVENT_NAME
};

// The state before a backend is installed: no display, no loop. Every call fails quietly, so that code
// run without a window system (tools, most tests) finds nothing rather than crashing.
class no_window_system final : public window_system {
 public:
  timer_id start_timer(std::uint32_t, std::function<void()>) override { return 0; }
  bool set_timer_interval(timer_id, std::uint32_t) override { return false; }
  bool stop_timer(timer_id) override { return false; }
  timer_id call_once(std::uint32_t, std::function<void()>) override { return 0; }
  // The callback is dropped without running, so code that waits for posted work to finish would
  // wait forever.
  void post(std::function<void()>) override {}
  // Returns at once instead of blocking, so a modal caller must take false as "never ran".
  bool run_loop() override { return false; }
  void quit_loop() override {}
  int loop_depth() const override { return 0; }
  window_id create_window(const window_options&, window_handler) override { return 0; }
  void destroy_window(window_id) override {}
  bool show_window(window_id, show_mode) override { return false; }
  bool hide_window(window_id) override { return false; }
  bool is_visible(window_id) const override { return false; }
  bool move_window(window_id, point) override { return false; }
  bool resize_window(window_id, std::int32_t, std::int32_t) override { return false; }
  std::optional<rect> window_rect(window_id) const override { return std::nullopt; }
  std::optional<point> client_origin(window_id) const override { return std::nullopt; }
  bool set_caption(window_id, std::string_view) override { return false; }
  bool set_owner(window_id, window_id) override { return false; }
  bool set_stacking(window_id, stacking) override { return false; }
  bool restack_window(window_id, restack) override { return false; }
  bool set_taskbar_hints(window_id, bool, bool) override { return false; }
  bool begin_move_drag(window_id, mouse_button, point) override { return false; }
  bool set_click_through(window_id, bool) override { return false; }
  bool present(window_id, const pixel_view&, std::uint8_t) override { return false; }
  bool invalidate(window_id) override { return false; }
  bool set_cursor(window_id, cursor_kind) override { return false; }
  bool focus_control(window_id) override { return false; }
  bool capture_mouse(window_id) override { return false; }
  void release_mouse() override {}
  window_id mouse_capture() const override { return 0; }
  bool is_minimized(window_id) const override { return false; }
  bool restore_window(window_id) override { return false; }
  // Position (0, 0) with no modifiers, which looks the same as a real pointer at the origin.
  pointer_state pointer() const override { return {}; }
  std::vector<monitor_info> monitors() const override { return {}; }
  void set_desktop_handler(window_handler) override {}
  bool compositor_present() const override { return false; }
  bool rgba_supported() const override { return false; }
  bool desktop_shown() const override { return false; }
  window_id foreground_window() const override { return 0; }
  bool force_foreground(window_id) override { return false; }
  bool cursor_available(cursor_kind) const override { return false; }
};

no_window_system g_none;
// Null, not &g_none, means none, so that install_window_system can report that nothing was
// installed.
std::atomic<window_system*> g_installed{nullptr};

}  // namespace

const char* event_name(event_kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // Guards against a value cast from outside the enum: 14 gives "?".
  return i < std::size(event_names) ? event_names[i] : "?";
}

window_system& current_window_system() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // installs in between.
  window_system* w = g_installed.load();
  return w != nullptr ? *w : g_none;
}

// Nested installs must be undone in reverse order, or an earlier pointer comes back after its
// object is gone.
window_system* install_window_system(window_system* w) { return g_installed.exchange(w); }

}  // namespace platform
