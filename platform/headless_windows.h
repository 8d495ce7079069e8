// The window system without a display, for tests: timers run over a virtual clock as the test moves
// it, input is injected, window operations are written to a log, and each window keeps the last picture
// it presented as pixels. It behaves as the desktop would where the callers depend on it: the capture
// and its loss, focus changes, stacking layers and click-through decide where injected input goes.
//   platform::virtual_clock clock;
//   platform::headless_window_system ws(clock);
//   platform::scoped_window_system use(ws);
//   ws.advance_milliseconds(1000);   // every timer due in that second fires, in time order
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window_system.h"

namespace platform {

class headless_window_system final : public window_system {
 public:
  // What the test can read of a window.
  struct window_state {
    window_id id = 0;
    window_kind kind = window_kind::framed;
    window_id parent = 0;
    rect bounds;  // on the screen; a control's in its parent
    std::string caption;
    bool visible = false;
    bool minimized = false;
    bool accepts_focus = true;
    window_id owner = 0;
    stacking layer = stacking::normal;
    bool skip_taskbar = false;
    bool skip_pager = false;
    bool click_through = false;
    cursor_kind cursor = cursor_kind::arrow;
    window_id focused_control = 0;  // top levels: the control that gets the keys
    // The last picture presented: tightly packed premultiplied B, G, R, A rows.
    std::vector<std::uint8_t> frame;
    std::int32_t frame_width = 0;
    std::int32_t frame_height = 0;
    std::uint8_t frame_alpha = 0;
    int frames = 0;  // pictures presented so far
    int paints = 0;  // paint events delivered so far
  };

  explicit headless_window_system(virtual_clock& clock);
  ~headless_window_system() override;

  // --- Driving time. Runs posted work and paints, then every timer due up to now + ms in the order of
  // their due times (ties in the order the timers were started), moving the clock to each due time
  // before its callback and to now + ms at the end.
  void advance_milliseconds(std::int64_t ms);
  // Posted work and pending paints, without moving the clock.
  void run_pending();
  // A run_loop level gives up (answers false) when its next timer lies further ahead than this
  // (default one hour of virtual time), so a test whose modal loop is never quit ends.
  void set_loop_limit_milliseconds(std::int64_t ms) { loop_limit_ns_ = ms * 1'000'000; }

  // --- Input. Delivers the event to the window as it is (window and coordinates as given); answers
  // whether the handler marked it handled.
  bool inject(window_id window, window_event event);
  // A key as the desktop delivers it: to the foreground window first, then, unless its handler marked
  // the key handled, to that window's focused control. Answers the window that took it last, 0 when
  // no window of ours has the focus.
  window_id inject_key(event_kind kind, key_code key, std::uint32_t character = 0,
                       std::uint32_t modifiers = 0);
  // A pointer event at a screen point, routed as the desktop routes it: to the capturing window, else
  // to the topmost visible window under the point that is not click-through (to its control under the
  // point, if any), in that window's client coordinates. Moves the pointer and keeps the held buttons
  // and keys in the pointer state. Answers the window that got it, 0 when none did.
  window_id inject_pointer(event_kind kind, point screen, mouse_button button = mouse_button::none,
                           std::uint32_t modifiers = 0, std::int32_t wheel_delta = 0);
  // The user minimises a window.
  void minimize(window_id window);
  // The user (or the desktop) closes a window: a close_request event.
  void request_close(window_id window);

  // --- The desktop the test sets up. set_monitors tells the desktop handler.
  void set_monitors(std::vector<monitor_info> monitors);
  void set_compositor(bool on) { compositor_ = on; }
  void set_rgba(bool on) { rgba_ = on; }
  void set_desktop_shown(bool on) { desktop_shown_ = on; }
  // A desktop that refuses to hand the focus over (force_foreground fails).
  void set_refuse_focus(bool on) { refuse_focus_ = on; }
  void set_link_cursor(bool available) { link_cursor_ = available; }
  // How often rgba_supported() was asked.
  int rgba_queries() const { return rgba_queries_; }

  // --- Inspection.
  const window_state* window(window_id id) const;
  // Visible top-level windows from the top of the stack down.
  std::vector<window_id> stacking_order() const;
  // What a screen with a compositing manager shows of `area`: the root colour (B, G, R bytes of
  // root_bgr, 0xRRGGBB), then every visible window from the bottom of the stack up with its controls,
  // each picture scaled by its constant alpha and laid over what is below (premultiplied "over",
  // rounded to the nearest). A framed window and its controls are opaque: their pictures show over
  // black, and where a framed window has none, the theme's light grey (246, 245, 244). Answers tightly
  // packed B, G, R, A rows (A 255).
  std::vector<std::uint8_t> compose_screen(rect area, std::uint32_t root_bgr) const;
  // One line per window operation, e.g. "show 1 no_activate", "stacking 1 keep_above".
  const std::vector<std::string>& log() const { return log_; }
  void clear_log() { log_.clear(); }

  // --- window_system
  timer_id start_timer(std::uint32_t interval_ms, std::function<void()> callback) override;
  bool set_timer_interval(timer_id timer, std::uint32_t interval_ms) override;
  bool stop_timer(timer_id timer) override;
  timer_id call_once(std::uint32_t delay_ms, std::function<void()> callback) override;
  void post(std::function<void()> callback) override;
  bool run_loop() override;
  void quit_loop() override;
  int loop_depth() const override { return static_cast<int>(quits_.size()); }
  window_id create_window(const window_options& options, window_handler handler) override;
  void destroy_window(window_id window) override;
  bool show_window(window_id window, show_mode mode) override;
  bool hide_window(window_id window) override;
  bool is_visible(window_id window) const override;
  bool move_window(window_id window, point position) override;
  bool resize_window(window_id window, std::int32_t width, std::int32_t height) override;
  std::optional<rect> window_rect(window_id window) const override;
  std::optional<point> client_origin(window_id window) const override;
  bool set_caption(window_id window, std::string_view caption) override;
  bool set_owner(window_id window, window_id owner) override;
  bool set_stacking(window_id window, stacking layer) override;
  bool restack_window(window_id window, restack where) override;
  bool set_taskbar_hints(window_id window, bool skip_taskbar, bool skip_pager) override;
  bool begin_move_drag(window_id window, mouse_button button, point screen) override;
  bool set_click_through(window_id window, bool on) override;
  bool present(window_id window, const pixel_view& picture, std::uint8_t constant_alpha) override;
  bool invalidate(window_id window) override;
  bool set_cursor(window_id window, cursor_kind cursor) override;
  bool focus_control(window_id control) override;
  bool capture_mouse(window_id window) override;
  void release_mouse() override;
  window_id mouse_capture() const override { return capture_; }
  bool is_minimized(window_id window) const override;
  bool restore_window(window_id window) override;
  pointer_state pointer() const override { return pointer_; }
  std::vector<monitor_info> monitors() const override { return monitors_; }
  void set_desktop_handler(window_handler handler) override { desktop_handler_ = std::move(handler); }
  bool compositor_present() const override { return compositor_; }
  bool rgba_supported() const override;
  bool desktop_shown() const override { return desktop_shown_; }
  window_id foreground_window() const override { return foreground_; }
  bool force_foreground(window_id window) override;
  bool cursor_available(cursor_kind cursor) const override;

 private:
  struct timer {
    std::int64_t due = 0;       // counter value (ns) of the next call
    std::int64_t interval = 0;  // ns; 0 for a one-shot call
    std::uint64_t order = 0;    // start order, for ties
    std::shared_ptr<std::function<void()>> callback;
  };
  struct window_entry {
    window_state state;
    window_handler handler;
    bool paint_pending = false;
  };

  window_entry* find(window_id id);
  const window_entry* find(window_id id) const;
  void note(std::string line) { log_.push_back(std::move(line)); }
  bool deliver(window_id id, const window_event& event);
  void set_focus(window_id id);
  void raise_to_top(window_id id);
  point screen_origin(window_id id) const;
  // Runs posted work and paints until none is left; answers whether anything ran.
  bool drain();
  // The timer due first, 0 when there is none.
  timer_id next_timer() const;
  void fire(timer_id id);

  virtual_clock& clock_;
  std::map<timer_id, timer> timers_;
  timer_id next_timer_id_ = 1;
  std::uint64_t timer_order_ = 0;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<bool> quits_;  // one entry per running loop level: quit asked
  std::int64_t loop_limit_ns_ = 3'600'000'000'000;

  std::map<window_id, window_entry> windows_;
  std::vector<window_id> z_order_;  // top-level windows, bottom first within their layer's rank
  window_id next_window_id_ = 1;
  window_id capture_ = 0;
  window_id foreground_ = 0;
  pointer_state pointer_;
  std::vector<monitor_info> monitors_;
  window_handler desktop_handler_;
  bool compositor_ = true;
  bool rgba_ = true;
  bool desktop_shown_ = false;
  bool refuse_focus_ = false;
  bool link_cursor_ = true;
  mutable int rgba_queries_ = 0;
  std::vector<std::string> log_;
};

}  // namespace platform
