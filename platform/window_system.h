// Windows, input, timers and the main loop as the kit and the clock application see them: borderless
// per-pixel-alpha top levels (the clock, its pop-ups), framed windows with drawable controls (the kit's
// dialogs), the desktop around them (cursors, pointer, monitors, compositor, foreground window) and the
// loop that runs timers, one-shot calls and work posted from other threads.
// One interface, two backends: headless_window_system (headless_windows.h) runs over the virtual clock
// for tests; the GTK one (gtk_window_system.h, library platform_gtk) is what the program installs.
// Nothing here names GTK or X11, so that every layer above compiles without their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A window or a control; 0 is none. Identifiers are never reused within a process run.
using window_id = std::uint64_t;
// A timer or a pending one-shot call; 0 is none.
using timer_id = std::uint64_t;

struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const point&, const point&) = default;
};

// Left, top, right, bottom; right and bottom are outside, so a width is right - left.
struct rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool contains(point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const rect&, const rect&) = default;
};

// Keys and buttons held, as bits.
enum modifier : std::uint32_t {
  mod_shift = 0x01,
  mod_ctrl = 0x02,
  mod_alt = 0x04,
  mod_left_button = 0x10,
  mod_right_button = 0x20,
  mod_middle_button = 0x40,
};

enum class mouse_button : std::uint8_t { none, left, right, middle };

// The keys the windows act on by name; every other key comes as `character` (its Unicode value, 0
// when it has none). Up and down step the kit's number edits.
enum class key_code : std::uint8_t { other, escape, enter, tab, keypad_plus, keypad_minus, up, down };

// Event kinds, written once: the enum and the names that logs and test messages print.
#define PLATFORM_WINDOW_EVENTS(X)                                                             \
  X(paint)      /* the window needs its picture: the handler presents one (present) */        \
  X(size)       /* the client area got width × height */                                     \
  X(mouse_move) /* pointer at (x, y) in client coordinates */                                 \
  X(mouse_down)                                                                               \
  X(mouse_up)                                                                                 \
  X(mouse_double) /* the second press of a double click, after its mouse_down */              \
  X(mouse_wheel)  /* wheel_delta: 120 a notch, positive away from the user */                 \
  X(capture_lost) /* the mouse capture ended: released, taken by another window, or broken */ \
  X(key_down)                                                                                 \
  X(key_up)                                                                                   \
  X(focus_in)                                                                                 \
  X(focus_out)                                                                                \
  X(close_request)    /* the user asked to close the window; it stays until destroyed */      \
  X(monitors_changed) /* delivered to the desktop listener only (window 0) */

enum class event_kind : std::uint8_t {
#define PLATFORM_EVENT_ENUM(name) name,
  PLATFORM_WINDOW_EVENTS(PLATFORM_EVENT_ENUM)
#undef PLATFORM_EVENT_ENUM
};

const char* event_name(event_kind kind);

struct window_event {
  event_kind kind = event_kind::paint;
  window_id window = 0;
  std::int32_t x = 0;  // mouse events: client coordinates
  std::int32_t y = 0;
  std::int32_t width = 0;  // size
  std::int32_t height = 0;
  mouse_button button = mouse_button::none;  // mouse_down, mouse_up, mouse_double
  std::int32_t wheel_delta = 0;
  std::uint32_t modifiers = 0;  // modifier bits held when the event happened
  key_code key = key_code::other;
  std::uint32_t character = 0;  // key events
  // A key event reaches its top-level window before the control with the focus (key preview); the
  // window's handler sets this to keep the key from the control and the window's standard widgets
  // (Enter and Esc of a dialog, for instance).
  mutable bool handled = false;
};

// Called on the loop's thread for each event of one window.
using window_handler = std::function<void(const window_event&)>;

enum class window_kind : std::uint8_t {
  layered,  // borderless, per-pixel alpha when the screen has an RGBA visual: the clock, pop-ups
  framed,   // an ordinary decorated window: dialogs
  control,  // a drawable area inside a window (parent), for the kit's controls
};

struct window_options {
  window_kind kind = window_kind::framed;
  window_id parent = 0;  // control: the window it lies in (required)
  rect bounds;           // on the screen; a control's relative to its parent's client area
  std::string caption;
  bool accepts_focus = true;  // false: a window that never takes the keyboard (information pop-ups)
};

enum class show_mode : std::uint8_t { activate, no_activate };
// Keep-above and keep-below are the desktop's stacking layers; raise/lower move within the layer.
enum class stacking : std::uint8_t { normal, keep_above, keep_below };
enum class restack : std::uint8_t { raise, lower };

enum class cursor_kind : std::uint8_t {
  arrow,
  hand,
  link,  // the cursor of hyperlinks and clickable design objects
};

// Pixels to show: premultiplied B, G, R, A bytes (cairo's ARGB32 on little-endian machines), row y at
// pixels + y × stride, top row first.
struct pixel_view {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;
};

struct monitor_info {
  rect geometry;   // the whole monitor on the virtual screen
  rect work_area;  // without panels, docks and taskbars
  bool primary = false;
  friend bool operator==(const monitor_info&, const monitor_info&) = default;
};

struct pointer_state {
  point position;               // on the virtual screen
  std::uint32_t modifiers = 0;  // modifier bits
};

class window_system {
 public:
  virtual ~window_system() = default;

  // --- The loop. Everything except post() belongs to the loop's thread.
  // A repeating timer: the first call one interval after the start, then every interval. 0 ms is
  // taken as 1 ms. The callback may stop or re-time its own timer.
  virtual timer_id start_timer(std::uint32_t interval_ms, std::function<void()> callback) = 0;
  // The firing already due keeps its time; the periods after it take the new interval.
  virtual bool set_timer_interval(timer_id timer, std::uint32_t interval_ms) = 0;
  // Stops a timer or cancels a pending one-shot call; false when it is not (any more) there.
  virtual bool stop_timer(timer_id timer) = 0;
  // Calls the callback once, delay_ms from now; stop_timer cancels it before that.
  virtual timer_id call_once(std::uint32_t delay_ms, std::function<void()> callback) = 0;
  // Runs the callback on the loop's thread soon, from any thread, in the order posted.
  virtual void post(std::function<void()> callback) = 0;
  // Runs a loop level until quit_loop() is called for it; loops nest (a modal window runs one inside
  // an event handler) and every level keeps timers, posted work and painting going. True when the
  // level was quit; false when it could not run or, headless, when nothing was left that could ever
  // quit it.
  virtual bool run_loop() = 0;
  // Ends the innermost running level once the current callback returns.
  virtual void quit_loop() = 0;
  virtual int loop_depth() const = 0;

  // --- Windows. A window is created hidden; its handler gets its events until it is destroyed.
  virtual window_id create_window(const window_options& options, window_handler handler) = 0;
  // Destroys a window together with its controls; no event is delivered for it afterwards.
  virtual void destroy_window(window_id window) = 0;
  virtual bool show_window(window_id window, show_mode mode) = 0;
  virtual bool hide_window(window_id window) = 0;
  virtual bool is_visible(window_id window) const = 0;
  virtual bool move_window(window_id window, point position) = 0;
  virtual bool resize_window(window_id window, std::int32_t width, std::int32_t height) = 0;
  // A window's place on the screen (a control's in its parent); empty for an unknown window.
  virtual std::optional<rect> window_rect(window_id window) const = 0;
  // Where the window's client point (0, 0) lies on the screen (below a frame's title bar; a control's
  // through its parent), for turning pointer positions into client coordinates and back.
  virtual std::optional<point> client_origin(window_id window) const = 0;
  virtual bool set_caption(window_id window, std::string_view caption) = 0;
  // The owner window stays below it and takes it along when minimised; 0 for none.
  virtual bool set_owner(window_id window, window_id owner) = 0;
  virtual bool set_stacking(window_id window, stacking layer) = 0;
  virtual bool restack_window(window_id window, restack where) = 0;
  virtual bool set_taskbar_hints(window_id window, bool skip_taskbar, bool skip_pager) = 0;
  // Lets the desktop move the window with the pointer from a press of `button` at the screen point.
  virtual bool begin_move_drag(window_id window, mouse_button button, point screen) = 0;
  // On: the mouse passes through the window to whatever lies below it (an empty input shape).
  virtual bool set_click_through(window_id window, bool on) = 0;
  // Shows a picture in the window, never stretched: the window's top-left shows pixel (0, 0), and
  // what the picture does not cover is transparent (layered) or black. constant_alpha scales the
  // whole picture (255 unchanged). An empty picture (0 × 0) takes the window's picture away; a framed
  // window without one shows the theme's background. Called inside a paint event or at any other time.
  virtual bool present(window_id window, const pixel_view& picture, std::uint8_t constant_alpha) = 0;
  // Asks for a paint event soon; several requests make one.
  virtual bool invalidate(window_id window) = 0;
  virtual bool set_cursor(window_id window, cursor_kind cursor) = 0;
  // Gives a control the keyboard focus within its window (the keys reach it while the window has the
  // focus, after the window's own handler).
  virtual bool focus_control(window_id control) = 0;
  // Mouse events go to this window, wherever the pointer is, until release_mouse() or until another
  // window takes the capture; the window losing the capture gets capture_lost either way.
  virtual bool capture_mouse(window_id window) = 0;
  virtual void release_mouse() = 0;
  virtual window_id mouse_capture() const = 0;
  virtual bool is_minimized(window_id window) const = 0;
  virtual bool restore_window(window_id window) = 0;

  // --- The desktop.
  virtual pointer_state pointer() const = 0;
  // False only when the desktop told that the pointer left the window (or its top level) and no
  // window holds the capture: a poller then need not ask where the pointer is. Backends that are not
  // told answer true.
  virtual bool pointer_may_be_over(window_id window) const {
    (void)window;
    return true;
  }
  virtual std::vector<monitor_info> monitors() const = 0;
  // Called with a monitors_changed event when monitors or their work areas change; nullptr removes it.
  virtual void set_desktop_handler(window_handler handler) = 0;
  // A compositing manager blends per-pixel alpha with what lies below; without one the pixels of a
  // layered window show unblended.
  virtual bool compositor_present() const = 0;
  // The screen has a visual with an alpha channel: layered windows can carry per-pixel alpha.
  virtual bool rgba_supported() const = 0;
  // The desktop is being shown (the user hid the windows to see it).
  virtual bool desktop_shown() const = 0;
  // The window of this process that has the keyboard focus; 0 when another program's window or none.
  virtual window_id foreground_window() const = 0;
  // Brings the window to the front and gives it the focus as a pager or taskbar would (so that the
  // desktop's focus-stealing prevention lets it through). True when the window has the focus after
  // the call; where a window manager grants the focus later, true when the request was sent to it.
  virtual bool force_foreground(window_id window) = 0;
  virtual bool cursor_available(cursor_kind cursor) const = 0;
};

// The window system every caller asks: none (every call fails, nothing runs) until the program or a
// test installs one.
window_system& current_window_system();
// Installs w (nullptr: none again) and returns the one it replaces (nullptr when there was none).
window_system* install_window_system(window_system* w);

class scoped_window_system {
 public:
  explicit scoped_window_system(window_system& w) : previous_(install_window_system(&w)) {}
  ~scoped_window_system() { install_window_system(previous_); }
  scoped_window_system(const scoped_window_system&) = delete;
  scoped_window_system& operator=(const scoped_window_system&) = delete;

 private:
  window_system* previous_;
};

}  // namespace platform
