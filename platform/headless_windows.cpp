/*
 * Simulates a desktop in memory: windows are map entries, pictures are byte buffers, and time is a
 * virtual clock that moves when timers fire or a caller advances it. Posted work and pending
 * paints run in drain, timers run in fire, and run_loop and advance_milliseconds alternate the
 * two. Events, whether injected or caused by a state change, reach a window's handler through
 * deliver. Handlers may call back in and destroy windows, so state is updated before an event goes
 * out and windows are looked up again by id afterwards. Stacking, hit testing and screen
 * composition share one order, built from z_order_ and each window's layer.
 */
#include "platform/headless_windows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;

// The words from these name functions go into the lines passed to note, so changing a spelling
// changes that text. The "?" covers a value outside the enumeration.
const char* kind_name(window_kind kind) {
  switch (kind) {
    case window_kind::layered:
      return "layered";
    case window_kind::framed:
      return "framed";
    case window_kind::control:
      return "control";
  }
  return "?";
}

const char* stacking_name(stacking layer) {
  switch (layer) {
    case stacking::normal:
      return "normal";
    case stacking::keep_above:
      return "keep_above";
    case stacking::keep_below:
      return "keep_below";
  }
  return "?";
}

const char* cursor_name(cursor_kind cursor) {
  switch (cursor) {
    case cursor_kind::arrow:
      return "arrow";
    case cursor_kind::hand:
      return "hand";
    case cursor_kind::link:
      return "link";
  }
  return "?";
}

const char* button_name(mouse_button button) {
  switch (button) {
    case mouse_button::none:
      return "none";
    case mouse_button::left:
      return "left";
    case mouse_button::right:
      return "right";
    case mouse_button::middle:
      return "middle";
  }
  return "?";
}

// A button of none gives 0, so or-ing it in or masking it out leaves the held buttons unchanged.
std::uint32_t button_bit(mouse_button button) {
  switch (button) {
    case mouse_button::left:
      return mod_left_button;
    case mouse_button::right:
      return mod_right_button;
    case mouse_button::middle:
      return mod_middle_button;
    case mouse_button::none:
      break;
  }
  return 0;
}

// A higher rank lies nearer the viewer; stacking_order sorts by it.
int layer_rank(stacking layer) {
  switch (layer) {
    case stacking::keep_below:
      return 0;
    case stacking::normal:
      return 1;
    case stacking::keep_above:
      return 2;
  }
  return 1;
}

std::string id_text(window_id id) { return std::to_string(id); }

}  // namespace

headless_window_system::headless_window_system(virtual_clock& clock) : clock_(clock) {
  // Starts with a single 1920 by 1080 monitor at the origin, its two rectangles equal, until
  // set_monitors replaces the list.
  monitors_.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true});
}

headless_window_system::~headless_window_system() = default;

// --- Time and the loop.

timer_id headless_window_system::start_timer(std::uint32_t interval_ms, std::function<void()> callback) {
  // An interval of 0 marks a one-shot timer in fire, so a repeating timer gets at least 1 ms. This
  // also keeps advance_milliseconds from firing the same timer forever without time passing.
  const std::int64_t interval = std::max<std::int64_t>(interval_ms, 1) * ns_per_ms;
  const timer_id id = next_timer_id_++;
  // The order number breaks ties between timers due at the same instant: the one armed first fires
  // first.
  timers_[id] = {clock_.counter() + interval, interval, timer_order_++,
                 std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

// Refuses one-shot timers as well as unknown ids, because giving a one-shot an interval would turn
// it into a repeating timer.
bool headless_window_system::set_timer_interval(timer_id id, std::uint32_t interval_ms) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.interval == 0) return false;
  // The due time stays: the new interval counts from the next firing on.
  it->second.interval = std::max<std::int64_t>(interval_ms, 1) * ns_per_ms;
  return true;
}

// False when the id is no longer known, which includes a one-shot timer stopped from its own
// callback, since fire erases it before the call.
bool headless_window_system::stop_timer(timer_id id) { return timers_.erase(id) != 0; }

timer_id headless_window_system::call_once(std::uint32_t delay_ms, std::function<void()> callback) {
  const timer_id id = next_timer_id_++;
  // The stored interval of 0 makes fire drop the timer after one run. A delay of 0 is due at once
  // but still waits for the next timer step and never runs inside this call.
  timers_[id] = {clock_.counter() + std::int64_t{delay_ms} * ns_per_ms, 0, timer_order_++,
                 std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

// The mutex guards just the posted queue, so other threads may hand work over here. The callback
// itself runs later, on the thread that calls drain.
void headless_window_system::post(std::function<void()> callback) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(callback));
}

// Scans for the earliest due time, then the lowest order number. Returns 0 when there are no
// timers, which callers read as nothing scheduled.
timer_id headless_window_system::next_timer() const {
  timer_id best = 0;
  const timer* b = nullptr;
  for (const auto& [id, t] : timers_) {
    if (b == nullptr || t.due < b->due || (t.due == b->due && t.order < b->order)) {
      best = id;
      b = &t;
    }
  }
  return best;
}

void headless_window_system::fire(timer_id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  const std::int64_t now = clock_.counter();
  // Time jumps straight to the due moment. A timer that is already overdue runs at the current
  // time, as the clock is never turned back.
  if (it->second.due > now) clock_.advance_nanoseconds(it->second.due - now);
  // Keeps the callback alive while it runs, whatever it does to its own timer.
  const std::shared_ptr<std::function<void()>> callback = it->second.callback;
  if (it->second.interval == 0) {
    timers_.erase(it);
  } else {
    // Counts from the planned due time, not from now, so a late firing doesn't shift the rhythm: a
    // 10 ms timer due at 20 ms but fired at 23 ms is next due at 30 ms.
    it->second.due += it->second.interval;
    // Ties with timers started later keep their place: a re-armed timer goes behind them.
    it->second.order = timer_order_++;
  }
  (*callback)();
}

// Runs posted work and paints until neither is left, taking posted work first before every paint.
// Returns whether anything ran. No time passes here unless a callback advances the clock.
bool headless_window_system::drain() {
  bool any = false;
  for (;;) {
    std::function<void()> work;
    {
      // The lock covers just the removal from the queue. Holding it during the callback would
      // deadlock as soon as that callback posted more work.
      std::lock_guard lock(posted_mutex_);
      if (!posted_.empty()) {
        work = std::move(posted_.front());
        posted_.pop_front();
      }
    }
    if (work) {
      any = true;
      work();
      continue;
    }
    window_id painted = 0;
    for (auto& [id, w] : windows_) {
      if (w.paint_pending && w.state.visible) {
        // Cleared before the paint event goes out, so an invalidate from inside the handler asks
        // for another paint instead of being lost. A hidden window keeps its flag until it is
        // shown.
        w.paint_pending = false;
        painted = id;
        // Leaves the map before delivering, because the handler may create or destroy windows and
        // invalidate the iteration.
        break;
      }
    }
    if (painted == 0) return any;
    any = true;
    window_event e;
    e.kind = event_kind::paint;
    if (window_entry* w = find(painted)) ++w->state.paints;
    deliver(painted, e);
  }
}

void headless_window_system::run_pending() { drain(); }

void headless_window_system::advance_milliseconds(std::int64_t ms) {
  if (ms < 0) ms = 0;
  // The target is fixed up front, and timers due exactly then still fire. Advancing 25 ms with a
  // 10 ms timer fires it at 10 and 20, then moves the clock on to 25.
  const std::int64_t target = clock_.counter() + ms * ns_per_ms;
  for (;;) {
    drain();
    const timer_id next = next_timer();
    if (next == 0 || timers_[next].due > target) break;
    fire(next);
  }
  // Callbacks may have pushed the clock past the target themselves, so only a remaining gap is
  // added.
  const std::int64_t now = clock_.counter();
  if (now < target) clock_.advance_nanoseconds(target - now);
  drain();
}

// Runs one loop level until quit_loop marks it, giving true, or until no timer can move it forward
// within loop_limit_ns_ of virtual time, giving false. The second way out keeps a forgotten quit
// from hanging the caller.
bool headless_window_system::run_loop() {
  quits_.push_back(false);
  // The level is kept as an index, not a reference, because a callback may start a nested run_loop
  // whose push_back can move the elements. The nested level pops its own entry before control
  // comes back here.
  const std::size_t level = quits_.size() - 1;
  const std::int64_t limit = clock_.counter() + loop_limit_ns_;
  bool quit = false;
  for (;;) {
    drain();
    // Checked after drain and again after fire, so a quit from posted work, a paint or a timer
    // stops this level before another timer runs.
    if (quits_[level]) {
      quit = true;
      break;
    }
    const timer_id next = next_timer();
    // Nothing scheduled (or nothing before the limit) could ever end this level.
    if (next == 0 || timers_[next].due > limit) break;
    fire(next);
    if (quits_[level]) {
      quit = true;
      break;
    }
  }
  quits_.pop_back();
  note(quit ? "loop quit" : "loop stalled");
  return quit;
}

void headless_window_system::quit_loop() {
  // Marks the innermost level only; outer loops carry on once it returns. Without a running loop
  // the request is dropped and doesn't carry over to a later one.
  if (!quits_.empty()) quits_.back() = true;
}

// --- Windows.

headless_window_system::window_entry* headless_window_system::find(window_id id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

const headless_window_system::window_entry* headless_window_system::find(window_id id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

const headless_window_system::window_state* headless_window_system::window(window_id id) const {
  const window_entry* w = find(id);
  return w != nullptr ? &w->state : nullptr;
}

// Stamps the receiver's id on a copy of the event, so callers can reuse one event for several
// windows. Returns the handled flag the handler left, or false when the window is gone or has no
// handler.
bool headless_window_system::deliver(window_id id, const window_event& event) {
  window_entry* w = find(id);
  if (w == nullptr || !w->handler) return false;
  window_event e = event;
  e.window = id;
  // A copy: the handler may destroy its own window.
  const window_handler handler = w->handler;
  handler(e);
  return e.handled;
}

window_id headless_window_system::create_window(const window_options& options, window_handler handler) {
  if (options.kind == window_kind::control) {
    const window_entry* parent = find(options.parent);
    // A control needs an existing parent that is not itself a control. Nesting is therefore one
    // level deep, which destroy_window relies on when it gathers children in a single pass.
    if (parent == nullptr || parent->state.kind == window_kind::control) return 0;
  }
  const window_id id = next_window_id_++;
  window_entry& w = windows_[id];
  w.state.id = id;
  w.state.kind = options.kind;
  w.state.parent = options.kind == window_kind::control ? options.parent : 0;
  w.state.bounds = options.bounds;
  w.state.caption = options.caption;
  w.state.accepts_focus = options.accepts_focus;
  w.handler = std::move(handler);
  // Controls stay out of z_order_; they are hit and drawn as part of their parent. The back of the
  // list is the top, so a new window starts above the others in its layer.
  if (options.kind != window_kind::control) z_order_.push_back(id);
  note("create " + id_text(id) + " " + kind_name(options.kind));
  return id;
}

// Removes the window with its controls and clears any capture or foreground that pointed at them.
// No events are sent, neither focus_out nor capture_lost, and no other window takes over the
// focus.
void headless_window_system::destroy_window(window_id id) {
  if (find(id) == nullptr) return;
  // Ids are collected first because erasing while walking windows_ would invalidate the iterator.
  std::vector<window_id> doomed{id};
  for (const auto& [child, w] : windows_)
    if (w.state.parent == id) doomed.push_back(child);
  for (const window_id d : doomed) {
    if (capture_ == d) capture_ = 0;
    if (foreground_ == d) foreground_ = 0;
    windows_.erase(d);
    std::erase(z_order_, d);
  }
  // Owned windows outlive their owner and simply become unowned.
  for (auto& [other, w] : windows_)
    if (w.state.owner == id) w.state.owner = 0;
  note("destroy " + id_text(id));
}

void headless_window_system::raise_to_top(window_id id) {
  // Ids not in the list, such as controls, are ignored; appending them would make stacking_order
  // treat them as top-level windows.
  if (std::find(z_order_.begin(), z_order_.end(), id) == z_order_.end()) return;
  std::erase(z_order_, id);
  z_order_.push_back(id);
}

void headless_window_system::set_focus(window_id id) {
  if (foreground_ == id) return;
  const window_id old = foreground_;
  // Switched before either event goes out, so both handlers already see the new foreground window.
  // An id of 0 means that no window has the focus.
  foreground_ = id;
  window_event e;
  if (old != 0) {
    e.kind = event_kind::focus_out;
    deliver(old, e);
  }
  if (id != 0) {
    e.kind = event_kind::focus_in;
    deliver(id, e);
  }
}

// Raises the window even in no_activate mode; the mode decides only about the focus. The paint is
// just marked here and delivered by the next drain.
bool headless_window_system::show_window(window_id id, show_mode mode) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->state.visible = true;
  w->paint_pending = true;
  raise_to_top(id);
  note("show " + id_text(id) + (mode == show_mode::activate ? " activate" : " no_activate"));
  if (mode == show_mode::activate && w->state.accepts_focus && w->state.kind != window_kind::control)
    set_focus(id);
  return true;
}

bool headless_window_system::hide_window(window_id id) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->state.visible = false;
  note("hide " + id_text(id));
  // The focus goes to nobody; the next window down is not activated in its place.
  if (foreground_ == id) set_focus(0);
  return true;
}

bool headless_window_system::is_visible(window_id id) const {
  const window_entry* w = find(id);
  return w != nullptr && w->state.visible;
}

bool headless_window_system::move_window(window_id id, point position) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  rect& r = w->state.bounds;
  // The right-hand side is computed from the old rectangle before the assignment. Bounds 10, 10,
  // 110, 60 moved to 50, 20 become 50, 20, 150, 70. No event or repaint follows, as the size is
  // unchanged.
  r = {position.x, position.y, position.x + r.width(), position.y + r.height()};
  note("move " + id_text(id) + " " + std::to_string(position.x) + " " + std::to_string(position.y));
  return true;
}

bool headless_window_system::resize_window(window_id id, std::int32_t width, std::int32_t height) {
  window_entry* w = find(id);
  if (w == nullptr || width < 0 || height < 0) return false;
  rect& r = w->state.bounds;
  const bool changed = r.width() != width || r.height() != height;
  r.right = r.left + width;
  r.bottom = r.top + height;
  note("size " + id_text(id) + " " + std::to_string(width) + " " + std::to_string(height));
  // The size event and the repaint follow a real change only, so a handler that sets the same size
  // again doesn't recurse.
  if (changed) {
    window_event e;
    e.kind = event_kind::size;
    e.width = width;
    e.height = height;
    deliver(id, e);
    // Looked up anew because the size handler may have destroyed the window, leaving w and r
    // dangling.
    if (window_entry* again = find(id)) again->paint_pending = true;
  }
  return true;
}

std::optional<rect> headless_window_system::window_rect(window_id id) const {
  const window_entry* w = find(id);
  if (w == nullptr) return std::nullopt;
  // For a control these bounds are relative to its parent; client_origin gives the screen position
  // instead.
  return w->state.bounds;
}

std::optional<point> headless_window_system::client_origin(window_id id) const {
  if (find(id) == nullptr) return std::nullopt;
  return screen_origin(id);
}

bool headless_window_system::set_caption(window_id id, std::string_view caption) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->state.caption = std::string(caption);
  note("caption " + id_text(id) + " " + w->state.caption);
  return true;
}

bool headless_window_system::set_owner(window_id id, window_id owner) {
  window_entry* w = find(id);
  // An owner of 0 takes the owner away. A window can't own itself, and a nonzero owner must exist.
  if (w == nullptr || owner == id || (owner != 0 && find(owner) == nullptr)) return false;
  w->state.owner = owner;
  note("owner " + id_text(id) + " " + id_text(owner));
  return true;
}

bool headless_window_system::set_stacking(window_id id, stacking layer) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control) return false;
  // The layer is stored apart from z_order_, so a window that changes layer and back keeps its
  // place among its neighbours.
  w->state.layer = layer;
  note("stacking " + id_text(id) + " " + stacking_name(layer));
  return true;
}

// Moves the window within its own layer only: a raised normal window still lies below every
// keep_above window. The focus doesn't change.
bool headless_window_system::restack_window(window_id id, restack where) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control) return false;
  if (where == restack::raise) {
    raise_to_top(id);
  } else {
    std::erase(z_order_, id);
    z_order_.insert(z_order_.begin(), id);
  }
  note(std::string(where == restack::raise ? "raise " : "lower ") + id_text(id));
  return true;
}

bool headless_window_system::set_taskbar_hints(window_id id, bool skip_taskbar, bool skip_pager) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control) return false;
  w->state.skip_taskbar = skip_taskbar;
  w->state.skip_pager = skip_pager;
  note("taskbar " + id_text(id) + (skip_taskbar ? " skip_taskbar" : "") + (skip_pager ? " skip_pager" : ""));
  return true;
}

// Only records the request. The bounds stay as they are, so a caller that wants the drag's result
// moves the window itself.
bool headless_window_system::begin_move_drag(window_id id, mouse_button button, point screen) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control || !w->state.visible) return false;
  note("move_drag " + id_text(id) + " " + button_name(button) + " " + std::to_string(screen.x) + " " +
       std::to_string(screen.y));
  return true;
}

bool headless_window_system::set_click_through(window_id id, bool on) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->state.click_through = on;
  note("click_through " + id_text(id) + (on ? " on" : " off"));
  return true;
}

bool headless_window_system::present(window_id id, const pixel_view& picture, std::uint8_t constant_alpha) {
  window_entry* w = find(id);
  // Null pixels are accepted only for a picture without area, which clears the stored frame.
  if (w == nullptr || picture.width < 0 || picture.height < 0 ||
      (picture.pixels == nullptr && picture.width > 0 && picture.height > 0))
    return false;
  window_state& s = w->state;
  const bool empty = picture.width == 0 || picture.height == 0;
  const std::size_t row = empty ? 0 : static_cast<std::size_t>(picture.width) * 4;
  s.frame.resize(row * static_cast<std::size_t>(picture.height));
  // Copied row by row to drop padding: at width 3 and stride 16, 12 bytes of each row are kept and
  // 4 skipped. compose_screen indexes the frame by its width and depends on these tight rows.
  for (std::int32_t y = 0; y < picture.height && !empty; ++y)
    std::memcpy(s.frame.data() + row * y, picture.pixels + picture.stride * y, row);
  s.frame_width = empty ? 0 : picture.width;
  s.frame_height = empty ? 0 : picture.height;
  // Stored beside the pixels, not multiplied in; compose_screen applies it when it blends.
  s.frame_alpha = constant_alpha;
  ++s.frames;
  return true;
}

bool headless_window_system::invalidate(window_id id) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->paint_pending = true;
  return true;
}

bool headless_window_system::set_cursor(window_id id, cursor_kind cursor) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  // Logged on a change only, so setting the same cursor on every mouse move adds no lines.
  if (w->state.cursor != cursor) note("cursor " + id_text(id) + " " + cursor_name(cursor));
  w->state.cursor = cursor;
  return true;
}

bool headless_window_system::capture_mouse(window_id id) {
  if (find(id) == nullptr) return false;
  const window_id old = capture_;
  // The new capture is in place before the old holder hears of its loss. A window that captures
  // again while holding the mouse gets no capture_lost.
  capture_ = id;
  note("capture " + id_text(id));
  if (old != 0 && old != id) {
    window_event e;
    e.kind = event_kind::capture_lost;
    deliver(old, e);
  }
  return true;
}

void headless_window_system::release_mouse() {
  const window_id old = capture_;
  if (old == 0) return;
  // Cleared before the event, so a handler that answers capture_lost with another release finds
  // nothing to do and the calls can't recurse.
  capture_ = 0;
  note("release " + id_text(old));
  window_event e;
  e.kind = event_kind::capture_lost;
  deliver(old, e);
}

bool headless_window_system::is_minimized(window_id id) const {
  const window_entry* w = find(id);
  return w != nullptr && w->state.minimized;
}

bool headless_window_system::restore_window(window_id id) {
  window_entry* w = find(id);
  if (w == nullptr) return false;
  w->state.minimized = false;
  note("restore " + id_text(id));
  return true;
}

// The window stays marked visible, but stacking_order leaves it out, so it gets no pointer hits
// and isn't composed until restore_window.
void headless_window_system::minimize(window_id id) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control) return;
  w->state.minimized = true;
  if (foreground_ == id) set_focus(0);
}

// Only asks: the window stays until its handler or another caller destroys it.
void headless_window_system::request_close(window_id id) {
  window_event e;
  e.kind = event_kind::close_request;
  deliver(id, e);
}

// --- Input.

point headless_window_system::screen_origin(window_id id) const {
  const window_entry* w = find(id);
  if (w == nullptr) return {};
  point p{w->state.bounds.left, w->state.bounds.top};
  if (w->state.kind == window_kind::control) {
    // Control bounds are relative to the parent, so its origin is added. A parent is never a
    // control, so the recursion ends after one step.
    const point parent = screen_origin(w->state.parent);
    p.x += parent.x;
    p.y += parent.y;
  }
  return p;
}

bool headless_window_system::inject(window_id id, window_event event) { return deliver(id, event); }

// Offers the key to the foreground window first and passes it to that window's focused control
// only if it was left unhandled. Returns the last window it was offered to, or 0 without a
// foreground window.
window_id headless_window_system::inject_key(event_kind kind, key_code key, std::uint32_t character,
                                             std::uint32_t modifiers) {
  const window_id top = foreground_;
  if (top == 0) return 0;
  window_event e;
  e.kind = kind;
  e.key = key;
  e.character = character;
  e.modifiers = modifiers;
  if (deliver(top, e)) return top;
  const window_entry* w = find(top);
  const window_id focus = w != nullptr ? w->state.focused_control : 0;
  // The handler may have destroyed the window, or the remembered control may be long gone, since
  // destroying a control doesn't clear focused_control.
  if (focus == 0 || find(focus) == nullptr) return top;
  deliver(focus, e);
  return focus;
}

bool headless_window_system::focus_control(window_id id) {
  window_entry* c = find(id);
  if (c == nullptr || c->state.kind != window_kind::control) return false;
  // The parent is certain to exist, because destroy_window takes the controls along with their
  // window.
  find(c->state.parent)->state.focused_control = id;
  note("focus " + id_text(id));
  return true;
}

window_id headless_window_system::inject_pointer(event_kind kind, point screen, mouse_button button,
                                                 std::uint32_t modifiers, std::int32_t wheel_delta) {
  // Held buttons are remembered between calls, and button bits in the caller's modifiers are
  // ignored. After a left press the bit stays set in pointer_ through later moves until a left
  // release clears it.
  std::uint32_t held = pointer_.modifiers & (mod_left_button | mod_right_button | mod_middle_button);
  if (kind == event_kind::mouse_down || kind == event_kind::mouse_double) held |= button_bit(button);
  if (kind == event_kind::mouse_up) held &= ~button_bit(button);
  pointer_.position = screen;
  pointer_.modifiers = (modifiers & (mod_shift | mod_ctrl | mod_alt)) | held;

  // A captured mouse goes to its holder wherever the pointer is, so the coordinates it gets can be
  // negative or beyond its size.
  window_id target = capture_;
  if (target == 0) {
    for (const window_id top : stacking_order()) {
      const window_entry* w = find(top);
      // A click-through window is passed over, so the search goes on to the window below. A
      // click-through control lets its own parent take the hit.
      if (w->state.click_through || !w->state.bounds.contains(screen)) continue;
      target = top;
      // The control that lies under the point, the one created last on top.
      const point origin = screen_origin(top);
      for (const auto& [child, c] : windows_) {
        if (c.state.parent != top || !c.state.visible) continue;
        const point local{screen.x - origin.x, screen.y - origin.y};
        if (!c.state.click_through && c.state.bounds.contains(local)) target = child;
      }
      break;
    }
  }
  if (target == 0) return 0;
  // Coordinates are relative to the receiver: with a window at 100, 50 and its control at 10, 20,
  // the screen point 130, 90 reaches the control as 20, 20.
  const point origin = screen_origin(target);
  window_event e;
  e.kind = kind;
  e.x = screen.x - origin.x;
  e.y = screen.y - origin.y;
  e.button = button;
  e.wheel_delta = wheel_delta;
  // As the desktop reports it: the button state before this event changed it.
  e.modifiers = pointer_.modifiers;
  deliver(target, e);
  return target;
}

// Visible, unminimized top-level windows, topmost first.
std::vector<window_id> headless_window_system::stacking_order() const {
  std::vector<window_id> order;
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    const window_entry* w = find(*it);
    if (w != nullptr && w->state.visible && !w->state.minimized) order.push_back(*it);
  }
  // The sort must be stable to keep the z order inside each layer. With z_order_ 1, 2, 3 and
  // window 1 keep_above, the reverse walk gives 3, 2, 1 and the sort 1, 3, 2.
  std::stable_sort(order.begin(), order.end(), [this](window_id a, window_id b) {
    return layer_rank(find(a)->state.layer) > layer_rank(find(b)->state.layer);
  });
  return order;
}

std::vector<std::uint8_t> headless_window_system::compose_screen(rect area, std::uint32_t root_bgr) const {
  // A rectangle with negative width or height yields an empty picture instead of a huge
  // allocation.
  const std::int32_t w = std::max(area.width(), 0);
  const std::int32_t h = std::max(area.height(), 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // Bytes are written blue, green, red, alpha. Alpha stays 255 from here on, because the
    // blending below touches the first three only.
    out[i] = std::uint8_t(root_bgr);
    out[i + 1] = std::uint8_t(root_bgr >> 8);
    out[i + 2] = std::uint8_t(root_bgr >> 16);
    out[i + 3] = 255;
  }
  // x × y / 255 rounded to the nearest, exact for bytes.
  auto mul = [](unsigned x, unsigned y) {
    const unsigned t = x * y + 128;
    return (t + (t >> 8)) >> 8;
  };
  // Lays one window's picture (or, for a framed window, its background) over the screen.
  auto lay = [&](const window_entry& win, point origin, bool opaque) {
    const window_state& s = win.state;
    // The window's bounds, not its frame size, limit what is drawn, so a frame larger than the
    // window is cut off.
    const rect r{origin.x, origin.y, origin.x + s.bounds.width(), origin.y + s.bounds.height()};
    for (std::int32_t y = std::max(r.top, area.top); y < std::min(r.bottom, area.bottom); ++y) {
      for (std::int32_t x = std::max(r.left, area.left); x < std::min(r.right, area.right); ++x) {
        std::uint8_t* d = &out[(static_cast<std::size_t>(y - area.top) * w + (x - area.left)) * 4];
        const std::int32_t fx = x - r.left;
        const std::int32_t fy = y - r.top;
        const bool covered = fx < s.frame_width && fy < s.frame_height;
        if (!covered) {
          // Without a frame pixel here, a framed window shows its plain background, while a
          // layered one lets whatever lies below show through.
          if (opaque) d[0] = 244, d[1] = 245, d[2] = 246;
          continue;
        }
        const std::uint8_t* p = &s.frame[(static_cast<std::size_t>(fy) * s.frame_width + fx) * 4];
        const unsigned a = mul(p[3], s.frame_alpha);
        for (int c = 0; c < 3; ++c) {
          const unsigned src = mul(p[c], s.frame_alpha);
          // Colours count as already multiplied by their alpha, so only the part below is scaled.
          // Colour 128 at alpha 128 over 255 gives 128 + 127 = 255. The minimum stops a colour
          // larger than its alpha from wrapping around.
          d[c] = std::uint8_t(opaque ? src : std::min(255u, src + mul(d[c], 255 - a)));
        }
      }
    }
  };
  const std::vector<window_id> order = stacking_order();
  // Walks the order backwards, from bottom to top, since each layer blends over what is already
  // there.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const window_entry* top = find(*it);
    lay(*top, screen_origin(*it), top->state.kind == window_kind::framed);
    // Controls share their window's visual: opaque in a framed window.
    for (const auto& [child, c] : windows_)
      if (c.state.parent == *it && c.state.visible)
        lay(c, screen_origin(child), top->state.kind == window_kind::framed);
  }
  return out;
}

// --- The desktop.

void headless_window_system::set_monitors(std::vector<monitor_info> monitors) {
  monitors_ = std::move(monitors);
  if (desktop_handler_) {
    window_event e;
    e.kind = event_kind::monitors_changed;
    // Called through a copy, so the handler may replace desktop_handler_ while it runs. The new
    // monitor list is already stored by then.
    const window_handler handler = desktop_handler_;
    handler(e);
  }
}

bool headless_window_system::rgba_supported() const {
  // Counts how often callers ask, even though the method is const.
  ++rgba_queries_;
  return rgba_;
}

bool headless_window_system::force_foreground(window_id id) {
  window_entry* w = find(id);
  if (w == nullptr || w->state.kind == window_kind::control) return false;
  // A refusal leaves both the stacking and the focus untouched, so callers can be run against a
  // desktop that denies activation.
  if (refuse_focus_) {
    note("foreground " + id_text(id) + " refused");
    return false;
  }
  raise_to_top(id);
  note("foreground " + id_text(id));
  // Unlike show_window, this doesn't look at accepts_focus.
  set_focus(id);
  return true;
}

bool headless_window_system::cursor_available(cursor_kind cursor) const {
  // Only the link cursor can be missing, depending on link_cursor_; the others are always reported
  // as available.
  return cursor != cursor_kind::link || link_cursor_;
}

}  // namespace platform
