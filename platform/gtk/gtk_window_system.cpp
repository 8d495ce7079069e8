// The GTK 3 / X11 window system. Thin: each operation is the GTK, GDK or Xlib call that does it; the
// logic of the windows lives above, in classes that also run on the headless backend.
#include "platform/gtk_window_system.h"
#include "platform/gtk/gtk_internal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

class gtk_window_system;
// GTK runs once per process, so there is one of these; the C callbacks find it here.
gtk_window_system* g_system = nullptr;

gpointer to_data(std::uint64_t id) { return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id)); }
std::uint64_t from_data(gpointer data) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

std::uint32_t modifiers_of(guint state) {
  std::uint32_t m = 0;
  if (state & GDK_SHIFT_MASK) m |= mod_shift;
  if (state & GDK_CONTROL_MASK) m |= mod_ctrl;
  if (state & GDK_MOD1_MASK) m |= mod_alt;
  if (state & GDK_BUTTON1_MASK) m |= mod_left_button;
  if (state & GDK_BUTTON2_MASK) m |= mod_middle_button;
  if (state & GDK_BUTTON3_MASK) m |= mod_right_button;
  return m;
}

mouse_button button_of(guint button) {
  switch (button) {
    case 1:
      return mouse_button::left;
    case 2:
      return mouse_button::middle;
    case 3:
      return mouse_button::right;
    default:
      return mouse_button::none;
  }
}

guint button_number(mouse_button button) {
  switch (button) {
    case mouse_button::left:
      return 1;
    case mouse_button::middle:
      return 2;
    case mouse_button::right:
      return 3;
    case mouse_button::none:
      break;
  }
  return 1;
}

key_code key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Escape:
      return key_code::escape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return key_code::enter;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return key_code::tab;
    case GDK_KEY_KP_Add:
      return key_code::keypad_plus;
    case GDK_KEY_KP_Subtract:
      return key_code::keypad_minus;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return key_code::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return key_code::down;
    default:
      return key_code::other;
  }
}

const char* cursor_name(cursor_kind cursor) {
  // The theme's names (the CSS cursor names). There is no cursor file of our own: a link shows the
  // pointing hand, as links do everywhere on this desktop.
  switch (cursor) {
    case cursor_kind::arrow:
      return "default";
    case cursor_kind::hand:
      return "pointer";
    case cursor_kind::link:
      return "pointer";
  }
  return "default";
}

rect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// Runs a handler, timer callback or posted work called from GLib. The callers' code follows the
// framework's idiom and does not throw; should something still escape, it stops here, is logged through
// GLib and the loop goes on, since an exception must not unwind through GLib's C frames.
template <class Call>
void call_from_glib(Call&& call) {
  try {  // the GLib boundary: nothing may unwind through its C frames
    call();
  } catch (const std::exception& e) {
    g_warning("Dialora: an exception left a window handler or timer: %s", e.what());
  } catch (...) {
    g_warning("Dialora: an exception left a window handler or timer");
  }
}

class gtk_window_system final : public window_system {
 public:
  gtk_window_system() {
    g_system = this;
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_display_get_default_screen(display);
    g_signal_connect(display, "monitor-added", G_CALLBACK(on_monitors), nullptr);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(on_monitors), nullptr);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_screen_changed), nullptr);
    // The work areas change with panels and docks, which no GDK signal reports: watch the root
    // window's _NET_WORKAREA.
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_root_event, nullptr);
  }

  ~gtk_window_system() override {
    for (auto& [id, t] : timers_)
      if (t.source != 0 && firing_ != id) g_source_remove(t.source);
    std::vector<window_id> tops;
    for (const auto& [id, w] : windows_)
      if (w.kind != window_kind::control) tops.push_back(id);
    for (const window_id id : tops) destroy_window(id);
    GdkScreen* screen = gdk_screen_get_default();
    gdk_window_remove_filter(gdk_screen_get_root_window(screen), on_root_event, nullptr);
    g_signal_handlers_disconnect_by_func(gdk_display_get_default(), gpointer(on_monitors), nullptr);
    g_signal_handlers_disconnect_by_func(screen, gpointer(on_screen_changed), nullptr);
    g_system = nullptr;
  }

  // --- The loop.

  timer_id start_timer(std::uint32_t interval_ms, std::function<void()> callback) override {
    return add_timer(std::max<std::uint32_t>(interval_ms, 1), true, std::move(callback));
  }

  bool set_timer_interval(timer_id id, std::uint32_t interval_ms) override {
    auto it = timers_.find(id);
    if (it == timers_.end() || !it->second.repeating) return false;
    // The GLib source keeps its period until it fires next; on_timer then starts one with the new one.
    it->second.interval = std::max<std::uint32_t>(interval_ms, 1);
    return true;
  }

  bool stop_timer(timer_id id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    // A timer stopping itself: its source is ended by the callback's answer instead.
    if (firing_ != id) g_source_remove(it->second.source);
    timers_.erase(it);
    return true;
  }

  timer_id call_once(std::uint32_t delay_ms, std::function<void()> callback) override {
    return add_timer(delay_ms, false, std::move(callback));
  }

  void post(std::function<void()> callback) override {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(callback));
    if (!idle_scheduled_) {
      idle_scheduled_ = true;
      // g_idle_add_full is safe from any thread; one idle source drains the queue in order.
      g_idle_add_full(G_PRIORITY_DEFAULT, on_posted, nullptr, nullptr);
    }
  }

  bool run_loop() override {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loops_.push_back(loop);
    g_main_loop_run(loop);
    loops_.pop_back();
    g_main_loop_unref(loop);
    return true;
  }

  void quit_loop() override {
    if (!loops_.empty()) g_main_loop_quit(loops_.back());
  }

  int loop_depth() const override { return static_cast<int>(loops_.size()); }

  // --- Windows.

  window_id create_window(const window_options& options, window_handler handler) override {
    GtkWidget* widget = nullptr;
    GtkWidget* fixed = nullptr;
    if (options.kind == window_kind::control) {
      entry* parent = find(options.parent);
      if (parent == nullptr || parent->fixed == nullptr) return 0;
      widget = gtk_drawing_area_new();
      gtk_widget_set_can_focus(widget, TRUE);
      gtk_widget_set_size_request(widget, std::max(options.bounds.width(), 0),
                                  std::max(options.bounds.height(), 0));
      gtk_fixed_put(GTK_FIXED(parent->fixed), widget, options.bounds.left, options.bounds.top);
    } else {
      widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWindow* window = GTK_WINDOW(widget);
      gtk_window_set_title(window, options.caption.c_str());
      gtk_window_set_accept_focus(window, options.accepts_focus);
      gtk_widget_set_app_paintable(widget, TRUE);
      if (options.kind == window_kind::layered) {
        gtk_window_set_decorated(window, FALSE);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
          gtk_widget_set_visual(widget, rgba);
      }
      gtk_window_move(window, options.bounds.left, options.bounds.top);
      gtk_window_set_default_size(window, std::max(options.bounds.width(), 1),
                                  std::max(options.bounds.height(), 1));
      fixed = gtk_fixed_new();
      gtk_container_add(GTK_CONTAINER(widget), fixed);
      gtk_widget_show(fixed);
      g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), nullptr);
      g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), nullptr);
      g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), nullptr);
      g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), nullptr);
      g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    }
    gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                      GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    const window_id id = next_window_++;
    // The signals carry the identifier, not the entry: an event arriving after destroy_window finds
    // nothing and is dropped.
    g_object_set_data(G_OBJECT(widget), "dialora-window", to_data(id));
    g_signal_connect(widget, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(widget, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(widget, "grab-broken-event", G_CALLBACK(on_grab_broken), nullptr);
    if (options.kind == window_kind::layered) {
      // Only the layered windows (the clock, pop-ups) poll the pointer; their controls fill them.
      gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
      g_signal_connect(widget, "enter-notify-event", G_CALLBACK(on_crossing), nullptr);
      g_signal_connect(widget, "leave-notify-event", G_CALLBACK(on_crossing), nullptr);
    }
    if (options.kind == window_kind::control)
      g_signal_connect(widget, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);

    entry& e = windows_[id];
    e.kind = options.kind;
    e.parent = options.kind == window_kind::control ? options.parent : 0;
    e.widget = widget;
    e.fixed = fixed;
    e.bounds = options.bounds;
    e.handler = std::move(handler);
    return id;
  }

  void destroy_window(window_id id) override {
    entry* e = find(id);
    if (e == nullptr) return;
    GtkWidget* widget = e->widget;
    std::vector<window_id> doomed{id};
    for (const auto& [child, c] : windows_)
      if (c.parent == id) doomed.push_back(child);
    for (const window_id d : doomed) {
      if (capture_ == d) {
        capture_ = 0;
        gdk_seat_ungrab(seat());
      }
      entry& gone = windows_[d];
      if (gone.frame != nullptr) cairo_surface_destroy(gone.frame);
      windows_.erase(d);
    }
    gtk_widget_destroy(widget);
  }

  bool show_window(window_id id, show_mode mode) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    if (e->kind == window_kind::control) {
      gtk_widget_show(e->widget);
      return true;
    }
    GtkWindow* window = GTK_WINDOW(e->widget);
    gtk_window_set_focus_on_map(window, mode == show_mode::activate);
    if (mode == show_mode::activate)
      gtk_window_present(window);
    else
      gtk_widget_show(e->widget);
    return true;
  }

  bool hide_window(window_id id) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    gtk_widget_hide(e->widget);
    return true;
  }

  bool is_visible(window_id id) const override {
    const entry* e = find(id);
    return e != nullptr && gtk_widget_get_visible(e->widget);
  }

  bool move_window(window_id id, point p) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    e->bounds = {p.x, p.y, p.x + e->bounds.width(), p.y + e->bounds.height()};
    if (e->kind == window_kind::control)
      gtk_fixed_move(GTK_FIXED(find(e->parent)->fixed), e->widget, p.x, p.y);
    else
      apply_geometry(*e);
    return true;
  }

  bool resize_window(window_id id, std::int32_t width, std::int32_t height) override {
    entry* e = find(id);
    if (e == nullptr || width < 0 || height < 0) return false;
    const bool changed = width != e->bounds.width() || height != e->bounds.height();
    e->bounds.right = e->bounds.left + width;
    e->bounds.bottom = e->bounds.top + height;
    if (e->kind == window_kind::control)
      gtk_widget_set_size_request(e->widget, width, height);
    else
      apply_geometry(*e);
    // Told at once, as the callers expect of a window they size themselves; the desktop's own
    // configure notice that follows then finds the size unchanged.
    if (changed) {
      window_event ev;
      ev.kind = event_kind::size;
      ev.width = width;
      ev.height = height;
      deliver(id, ev);
    }
    return true;
  }

  std::optional<rect> window_rect(window_id id) const override {
    const entry* e = find(id);
    if (e == nullptr) return std::nullopt;
    return e->bounds;
  }

  std::optional<point> client_origin(window_id id) const override {
    const entry* e = find(id);
    if (e == nullptr) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(e->widget);
    if (gw == nullptr) return std::nullopt;
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gw, &x, &y);
    return point{x, y};
  }

  bool set_caption(window_id id, std::string_view caption) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    gtk_window_set_title(GTK_WINDOW(e->widget), std::string(caption).c_str());
    return true;
  }

  bool set_owner(window_id id, window_id owner) override {
    entry* e = top(id);
    entry* o = owner != 0 ? top(owner) : nullptr;
    if (e == nullptr || owner == id || (owner != 0 && o == nullptr)) return false;
    gtk_window_set_transient_for(GTK_WINDOW(e->widget), o != nullptr ? GTK_WINDOW(o->widget) : nullptr);
    return true;
  }

  bool set_stacking(window_id id, stacking layer) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    gtk_window_set_keep_above(GTK_WINDOW(e->widget), layer == stacking::keep_above);
    gtk_window_set_keep_below(GTK_WINDOW(e->widget), layer == stacking::keep_below);
    return true;
  }

  bool restack_window(window_id id, restack where) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    GdkWindow* gw = gtk_widget_get_window(e->widget);
    if (gw == nullptr) return false;
    if (where == restack::raise)
      gdk_window_raise(gw);
    else
      gdk_window_lower(gw);
    return true;
  }

  bool set_taskbar_hints(window_id id, bool skip_taskbar, bool skip_pager) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(e->widget), skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(e->widget), skip_pager);
    return true;
  }

  bool begin_move_drag(window_id id, mouse_button button, point screen) override {
    entry* e = top(id);
    if (e == nullptr || !gtk_widget_get_visible(e->widget)) return false;
    gtk_window_begin_move_drag(GTK_WINDOW(e->widget), gint(button_number(button)), screen.x, screen.y,
                               gtk_get_current_event_time());
    return true;
  }

  bool set_click_through(window_id id, bool on) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    // An empty input region lets every click through; none (nullptr) is the whole window again.
    cairo_region_t* empty = on ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(e->widget, empty);
    if (empty != nullptr) cairo_region_destroy(empty);
    return true;
  }

  bool present(window_id id, const pixel_view& picture, std::uint8_t constant_alpha) override {
    entry* e = find(id);
    if (e == nullptr || picture.width < 0 || picture.height < 0 ||
        (picture.pixels == nullptr && picture.width > 0 && picture.height > 0))
      return false;
    if (picture.width == 0 || picture.height == 0) {
      if (e->frame != nullptr) cairo_surface_destroy(e->frame);
      e->frame = nullptr;
      if (painting_ != id) gtk_widget_queue_draw(e->widget);
      return true;
    }
    if (e->frame == nullptr || cairo_image_surface_get_width(e->frame) != picture.width ||
        cairo_image_surface_get_height(e->frame) != picture.height) {
      if (e->frame != nullptr) cairo_surface_destroy(e->frame);
      e->frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
      if (cairo_surface_status(e->frame) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(e->frame);
        e->frame = nullptr;
        return false;
      }
    }
    cairo_surface_flush(e->frame);
    std::uint8_t* out = cairo_image_surface_get_data(e->frame);
    const int out_stride = cairo_image_surface_get_stride(e->frame);
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    for (std::int32_t y = 0; y < picture.height; ++y)
      std::memcpy(out + std::ptrdiff_t{out_stride} * y, picture.pixels + picture.stride * y, row);
    cairo_surface_mark_dirty(e->frame);
    e->alpha = constant_alpha;
    // Inside this window's own paint the picture is drawn when the handler returns.
    if (painting_ != id) gtk_widget_queue_draw(e->widget);
    return true;
  }

  bool invalidate(window_id id) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    gtk_widget_queue_draw(e->widget);
    return true;
  }

  bool set_cursor(window_id id, cursor_kind cursor) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    e->cursor = cursor;
    apply_cursor(*e);
    return true;
  }

  bool focus_control(window_id id) override {
    entry* e = find(id);
    if (e == nullptr || e->kind != window_kind::control) return false;
    gtk_widget_grab_focus(e->widget);
    return true;
  }

  bool capture_mouse(window_id id) override {
    entry* e = find(id);
    if (e == nullptr) return false;
    GdkWindow* gw = gtk_widget_get_window(e->widget);
    if (gw == nullptr) return false;
    const window_id old = capture_;
    // Our own grab replaces the old one without a grab-broken notice: tell the old window here.
    capture_ = 0;
    if (old != 0 && old != id) lost_capture(old);
    if (gdk_seat_grab(seat(), gw, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                      nullptr) != GDK_GRAB_SUCCESS)
      return false;
    capture_ = id;
    return true;
  }

  void release_mouse() override {
    const window_id old = capture_;
    if (old == 0) return;
    capture_ = 0;
    gdk_seat_ungrab(seat());
    lost_capture(old);
  }

  window_id mouse_capture() const override { return capture_; }

  bool is_minimized(window_id id) const override {
    const entry* e = find(id);
    return e != nullptr && e->minimized;
  }

  bool restore_window(window_id id) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    gtk_window_deiconify(GTK_WINDOW(e->widget));
    return true;
  }

  // --- The desktop.

  bool pointer_may_be_over(window_id id) const override {
    const entry* e = find(id);
    if (e == nullptr) return false;
    // A captured pointer reports wherever it is.
    if (capture_ != 0 || button_held_) return true;
    const entry* t = e->kind == window_kind::control ? find(e->parent) : e;
    // Only layered windows follow the crossings; of the others nothing is known.
    return t == nullptr || t->kind != window_kind::layered || t->pointer_inside;
  }

  pointer_state pointer() const override {
    pointer_state p;
    GdkDevice* device = gdk_seat_get_pointer(seat());
    GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
    GdkModifierType mask{};
    gint x = 0;
    gint y = 0;
    gdk_window_get_device_position(root, device, &x, &y, &mask);
    p.position = {x, y};
    p.modifiers = modifiers_of(mask);
    return p;
  }

  std::vector<monitor_info> monitors() const override {
    std::vector<monitor_info> out;
    GdkDisplay* display = gdk_display_get_default();
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle g{};
      GdkRectangle w{};
      gdk_monitor_get_geometry(m, &g);
      gdk_monitor_get_workarea(m, &w);
      out.push_back({rect_of(g), rect_of(w), gdk_monitor_is_primary(m) != FALSE});
    }
    return out;
  }

  void set_desktop_handler(window_handler handler) override { desktop_handler_ = std::move(handler); }

  bool compositor_present() const override {
    return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE;
  }

  bool rgba_supported() const override {
    return gdk_screen_get_rgba_visual(gdk_screen_get_default()) != nullptr;
  }

  bool desktop_shown() const override {
    GdkDisplay* display = gdk_display_get_default();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_screen_get_default()));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool shown = false;
    gdk_x11_display_error_trap_push(display);
    if (XGetWindowProperty(x, root, XInternAtom(x, "_NET_SHOWING_DESKTOP", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count >= 1 && data != nullptr)
      shown = reinterpret_cast<const long*>(data)[0] != 0;  // format 32 comes as longs
    if (data != nullptr) XFree(data);
    gdk_x11_display_error_trap_pop_ignored(display);
    return shown;
  }

  window_id foreground_window() const override {
    for (const auto& [id, e] : windows_)
      if (e.kind != window_kind::control && e.focused) return id;
    // Without a window manager the X focus is the truth, and FocusIn may not have arrived yet.
    GdkDisplay* display = gdk_display_get_default();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
    for (const auto& [id, e] : windows_) {
      GdkWindow* gw = gtk_widget_get_window(e.widget);
      if (e.kind != window_kind::control && gw != nullptr && GDK_WINDOW_XID(gw) == focus) return id;
    }
    return 0;
  }

  bool force_foreground(window_id id) override {
    entry* e = top(id);
    if (e == nullptr) return false;
    GdkWindow* gw = gtk_widget_get_window(e->widget);
    if (gw == nullptr || !gtk_widget_get_visible(e->widget)) return false;
    GdkDisplay* display = gtk_widget_get_display(e->widget);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window xid = GDK_WINDOW_XID(gw);
    const guint32 now = gdk_x11_get_server_time(gw);
    GdkScreen* screen = gtk_widget_get_screen(e->widget);
    if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
      // A request from a pager (source 2): window managers grant it even when they would refuse an
      // application's own activation as focus stealing.
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = xid;
      ev.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 2;
      ev.xclient.data.l[1] = long(now);
      ev.xclient.data.l[2] = 0;
      XSendEvent(x, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      XFlush(x);
      return true;
    }
    // No window manager: raise and focus the window ourselves; the answer is known at once.
    gdk_x11_display_error_trap_push(display);
    XRaiseWindow(x, xid);
    XSetInputFocus(x, xid, RevertToParent, now);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus == xid;
  }

  bool cursor_available(cursor_kind cursor) const override {
    GdkCursor* c = gdk_cursor_new_from_name(gdk_display_get_default(), cursor_name(cursor));
    if (c == nullptr) return false;
    g_object_unref(c);
    return true;
  }

  // The GtkFixed a top level's controls lie in, and the widget of a window or control.
  GtkWidget* container(window_id id) const {
    const entry* e = find(id);
    return e != nullptr ? e->fixed : nullptr;
  }
  GtkWidget* widget(window_id id) const {
    const entry* e = find(id);
    return e != nullptr ? e->widget : nullptr;
  }

  std::uint64_t x11_window(window_id id) const {
    const entry* e = find(id);
    if (e == nullptr) return 0;
    GdkWindow* gw = gtk_widget_get_window(e->widget);
    return gw != nullptr ? GDK_WINDOW_XID(gw) : 0;
  }

 private:
  struct timer {
    guint source = 0;
    std::uint32_t interval = 0;         // asked for
    std::uint32_t source_interval = 0;  // the GLib source's
    bool repeating = false;
    std::shared_ptr<std::function<void()>> callback;
  };
  bool button_held_ = false;
  struct entry {
    window_kind kind = window_kind::framed;
    window_id parent = 0;
    GtkWidget* widget = nullptr;
    GtkWidget* fixed = nullptr;  // top levels: the container of their controls
    rect bounds;
    window_handler handler;
    cairo_surface_t* frame = nullptr;
    std::uint8_t alpha = 255;
    cursor_kind cursor = cursor_kind::arrow;
    bool minimized = false;
    bool focused = false;
    // Layered top levels: the pointer is over the window or one of its controls, by the crossing
    // notices (mapping a window under the pointer brings one).
    bool pointer_inside = false;
    // Places and sizes asked of the X server that it has not confirmed yet, oldest first. Until the
    // last one is confirmed, bounds keeps what was asked: a caller that moves a window step by step
    // with the pointer reads its own last step, not a stale notice of an earlier one.
    std::deque<rect> requested;
  };

  entry* find(window_id id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
  }
  const entry* find(window_id id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
  }
  entry* top(window_id id) {
    entry* e = find(id);
    return e != nullptr && e->kind != window_kind::control ? e : nullptr;
  }
  static GdkSeat* seat() { return gdk_display_get_default_seat(gdk_display_get_default()); }

  static window_id id_of(GtkWidget* widget) {
    return from_data(g_object_get_data(G_OBJECT(widget), "dialora-window"));
  }

  // Answers whether the handler marked the event handled.
  bool deliver(window_id id, window_event ev) {
    entry* e = find(id);
    if (e == nullptr || !e->handler) return false;
    ev.window = id;
    // A copy: the handler may destroy its own window.
    const window_handler handler = e->handler;
    call_from_glib([&] { handler(ev); });
    return ev.handled;
  }

  // Asks for the place and size in bounds at once. GTK alone sends a move at once and the size at its
  // next layout, so a window moved and sized step by step would pass through places and sizes nobody
  // asked for; one request of both to the server, with GTK told the same, keeps the steps whole.
  static void apply_geometry(entry& e) {
    GtkWindow* window = GTK_WINDOW(e.widget);
    const rect& b = e.bounds;
    gtk_window_move(window, b.left, b.top);
    gtk_window_resize(window, std::max(b.width(), 1), std::max(b.height(), 1));
    GdkWindow* gw = gtk_widget_get_window(e.widget);
    if (gw != nullptr && gtk_widget_get_mapped(e.widget))
      gdk_window_move_resize(gw, b.left, b.top, std::max(b.width(), 1), std::max(b.height(), 1));
    remember_request(e);
  }

  static void remember_request(entry& e) {
    // A window that is never shown confirms nothing; its oldest requests are dropped.
    if (e.requested.size() >= 64) e.requested.pop_front();
    e.requested.push_back(e.bounds);
  }

  void lost_capture(window_id id) {
    window_event ev;
    ev.kind = event_kind::capture_lost;
    deliver(id, ev);
  }

  void apply_cursor(entry& e) {
    GdkWindow* gw = gtk_widget_get_window(e.widget);
    if (gw == nullptr) return;
    GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(e.widget), cursor_name(e.cursor));
    gdk_window_set_cursor(gw, c);
    if (c != nullptr) g_object_unref(c);
  }

  timer_id add_timer(std::uint32_t ms, bool repeating, std::function<void()> callback) {
    const timer_id id = next_timer_++;
    timer& t = timers_[id];
    t.interval = t.source_interval = ms;
    t.repeating = repeating;
    t.callback = std::make_shared<std::function<void()>>(std::move(callback));
    t.source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, on_timer, to_data(id), nullptr);
    return id;
  }

  // --- C callbacks; GTK does not let exceptions pass, and nothing here throws.

  static gboolean on_timer(gpointer data) {
    gtk_window_system& self = *g_system;
    const timer_id id = from_data(data);
    auto it = self.timers_.find(id);
    if (it == self.timers_.end()) return G_SOURCE_REMOVE;
    const std::shared_ptr<std::function<void()>> callback = it->second.callback;
    const bool repeating = it->second.repeating;
    if (!repeating) self.timers_.erase(it);
    self.firing_ = id;
    call_from_glib(*callback);
    self.firing_ = 0;
    if (!repeating) return G_SOURCE_REMOVE;
    it = self.timers_.find(id);
    if (it == self.timers_.end()) return G_SOURCE_REMOVE;  // stopped by its own callback
    if (it->second.interval != it->second.source_interval) {
      it->second.source_interval = it->second.interval;
      it->second.source =
          g_timeout_add_full(G_PRIORITY_DEFAULT, it->second.interval, on_timer, data, nullptr);
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_posted(gpointer) {
    // Work posted while the system was being taken down finds nobody to run it.
    if (g_system == nullptr) return G_SOURCE_REMOVE;
    gtk_window_system& self = *g_system;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(self.posted_mutex_);
        if (self.posted_.empty()) {
          self.idle_scheduled_ = false;
          return G_SOURCE_REMOVE;
        }
        work = std::move(self.posted_.front());
        self.posted_.pop_front();
      }
      call_from_glib(work);
    }
  }

  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    gtk_window_system& self = *g_system;
    const window_id id = id_of(widget);
    if (self.find(id) == nullptr) return FALSE;
    const window_id outer = self.painting_;
    self.painting_ = id;
    window_event ev;
    ev.kind = event_kind::paint;
    self.deliver(id, ev);
    self.painting_ = outer;
    entry* e = self.find(id);
    if (e == nullptr) return TRUE;
    if (e->frame == nullptr && e->kind == window_kind::framed) {
      // A dialog that shows no picture of its own has the theme's background behind its controls.
      gtk_render_background(gtk_widget_get_style_context(widget), cr, 0, 0,
                            gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
      return FALSE;
    }
    // A control that presents through its top level (the clock control) has no picture of its own and
    // must leave the top level's picture under it as it is.
    if (e->frame == nullptr && e->kind == window_kind::control) return FALSE;
    // Cleared first, so that the constant alpha scales the picture against nothing: transparent on an
    // RGBA visual, black elsewhere.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (e->frame != nullptr) {
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_set_source_surface(cr, e->frame, 0, 0);
      cairo_paint_with_alpha(cr, e->alpha / 255.0);
    }
    cairo_restore(cr);
    // Top levels go on to draw their controls.
    return FALSE;
  }

  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    window_event ev;
    ev.kind = event_kind::mouse_move;
    ev.x = gint(event->x);
    ev.y = gint(event->y);
    ev.modifiers = modifiers_of(event->state);
    g_system->deliver(id_of(widget), ev);
    return TRUE;
  }

  static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // While a button is held the press's window has the pointer, and crossings of others are not told.
    if (event->type == GDK_BUTTON_PRESS) g_system->button_held_ = true;
    if (event->type == GDK_BUTTON_RELEASE) g_system->button_held_ = false;
    window_event ev;
    switch (event->type) {
      case GDK_BUTTON_PRESS:
        ev.kind = event_kind::mouse_down;
        break;
      case GDK_2BUTTON_PRESS:
        ev.kind = event_kind::mouse_double;
        break;
      case GDK_BUTTON_RELEASE:
        ev.kind = event_kind::mouse_up;
        break;
      default:
        return TRUE;  // the third press of a triple click: already told as a press
    }
    ev.x = gint(event->x);
    ev.y = gint(event->y);
    ev.button = button_of(event->button);
    ev.modifiers = modifiers_of(event->state);
    if (ev.button == mouse_button::none) return FALSE;
    g_system->deliver(id_of(widget), ev);
    return TRUE;
  }

  static gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    window_event ev;
    ev.kind = event_kind::mouse_wheel;
    ev.x = gint(event->x);
    ev.y = gint(event->y);
    ev.modifiers = modifiers_of(event->state);
    if (event->direction == GDK_SCROLL_UP)
      ev.wheel_delta = 120;
    else if (event->direction == GDK_SCROLL_DOWN)
      ev.wheel_delta = -120;
    else if (event->direction == GDK_SCROLL_SMOOTH)
      ev.wheel_delta = gint(-event->delta_y * 120);
    if (ev.wheel_delta == 0) return FALSE;
    g_system->deliver(id_of(widget), ev);
    return TRUE;
  }

  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    window_event ev;
    ev.kind = event->type == GDK_KEY_PRESS ? event_kind::key_down : event_kind::key_up;
    ev.key = key_of(event->keyval);
    ev.character = gdk_keyval_to_unicode(event->keyval);
    ev.modifiers = modifiers_of(event->state);
    // Not handled: the key goes on to the focused control and the standard widgets of a dialog.
    return g_system->deliver(id_of(widget), ev) ? TRUE : FALSE;
  }

  static gboolean on_grab_broken(GtkWidget* widget, GdkEventGrabBroken* event, gpointer) {
    gtk_window_system& self = *g_system;
    const window_id id = id_of(widget);
    // Our own grab taking over from the implicit one of a held button is no loss.
    if (self.capture_ == id && !event->implicit && event->grab_window != gtk_widget_get_window(widget)) {
      self.capture_ = 0;
      self.lost_capture(id);
    }
    return FALSE;
  }

  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
    window_event ev;
    ev.kind = event_kind::close_request;
    g_system->deliver(id_of(widget), ev);
    return TRUE;  // the window stays until its owner destroys it
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
    gtk_window_system& self = *g_system;
    const window_id id = id_of(widget);
    entry* e = self.find(id);
    if (e == nullptr) return FALSE;
    // The first notice comes once the window exists on the server: the cursor can be set now.
    self.apply_cursor(*e);
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    const rect now{x, y, x + event->width, y + event->height};
    auto asked = std::find(e->requested.begin(), e->requested.end(), now);
    if (asked != e->requested.end()) {
      // The server confirms one of our own requests (already told to the handler); later ones follow.
      e->requested.erase(e->requested.begin(), asked + 1);
      if (e->requested.empty()) e->bounds = now;
      return FALSE;
    }
    // Not ours: the window manager or the user placed or sized the window.
    e->requested.clear();
    const bool resized = now.width() != e->bounds.width() || now.height() != e->bounds.height();
    e->bounds = now;
    if (resized) {
      window_event ev;
      ev.kind = event_kind::size;
      ev.width = event->width;
      ev.height = event->height;
      self.deliver(id, ev);
    }
    return FALSE;
  }

  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer) {
    gtk_window_system& self = *g_system;
    const window_id id = id_of(widget);
    entry* e = self.find(id);
    if (e == nullptr) return;
    const bool resized = allocation->width != e->bounds.width() || allocation->height != e->bounds.height();
    e->bounds = {allocation->x, allocation->y, allocation->x + allocation->width,
                 allocation->y + allocation->height};
    self.apply_cursor(*e);
    if (!resized) return;
    window_event ev;
    ev.kind = event_kind::size;
    ev.width = allocation->width;
    ev.height = allocation->height;
    self.deliver(id, ev);
  }

  static gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer) {
    gtk_window_system& self = *g_system;
    const window_id id = id_of(widget);
    entry* e = self.find(id);
    if (e == nullptr) return FALSE;
    e->focused = event->in != 0;
    window_event ev;
    ev.kind = event->in != 0 ? event_kind::focus_in : event_kind::focus_out;
    self.deliver(id, ev);
    return FALSE;
  }

  static gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
    entry* e = g_system->find(id_of(widget));
    if (e == nullptr) return FALSE;
    // Into one of its own controls is still over the window.
    if (event->type == GDK_ENTER_NOTIFY)
      e->pointer_inside = true;
    else if (event->detail != GDK_NOTIFY_INFERIOR)
      e->pointer_inside = false;
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    if (entry* e = g_system->find(id_of(widget)))
      e->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }

  static void on_monitors(GdkDisplay*, GdkMonitor*, gpointer) { g_system->monitors_changed(); }
  static void on_screen_changed(GdkScreen*, gpointer) { g_system->monitors_changed(); }

  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
    const XEvent* x = static_cast<const XEvent*>(xevent);
    if (x->type == PropertyNotify && g_system != nullptr &&
        x->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_WORKAREA"))
      g_system->monitors_changed();
    return GDK_FILTER_CONTINUE;
  }

  void monitors_changed() {
    if (!desktop_handler_) return;
    window_event ev;
    ev.kind = event_kind::monitors_changed;
    const window_handler handler = desktop_handler_;
    call_from_glib([&] { handler(ev); });
  }

  std::map<timer_id, timer> timers_;
  timer_id next_timer_ = 1;
  timer_id firing_ = 0;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool idle_scheduled_ = false;
  std::vector<GMainLoop*> loops_;
  std::map<window_id, entry> windows_;
  window_id next_window_ = 1;
  window_id capture_ = 0;
  window_id painting_ = 0;
  window_handler desktop_handler_;
};

class gtk_screen final : public screen_service {
 public:
  screen_handle acquire() override {
    std::lock_guard lock(mutex_);
    return next_++;
  }
  void release(screen_handle) override {}
  screen_metrics metrics(screen_handle handle) override {
    if (handle == 0) return {};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (m == nullptr && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (m == nullptr) return {};
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    return {96, g.width, g.height};
  }

 private:
  std::mutex mutex_;
  screen_handle next_ = 1;
};

}  // namespace

std::unique_ptr<screen_service> make_gtk_screen_service() { return std::make_unique<gtk_screen>(); }

std::unique_ptr<window_system> start_gtk_window_system(std::string& error) {
  if (g_system != nullptr) {
    error = "the GTK window system is already running";
    return nullptr;
  }
  // Before GTK starts: only its X11 backend offers what the clock's windows need.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    error = std::string("cannot open the X display") +
            (display != nullptr ? std::string(" \"") + display + "\"" : "") +
            ": Dialora needs an X server (on Wayland, XWayland)";
    return nullptr;
  }
  return std::make_unique<gtk_window_system>();
}

void* gtk_window_container(const window_system& ws, window_id window) {
  const auto* gtk = dynamic_cast<const gtk_window_system*>(&ws);
  return gtk != nullptr ? gtk->container(window) : nullptr;
}

void* gtk_window_widget(const window_system& ws, window_id window) {
  const auto* gtk = dynamic_cast<const gtk_window_system*>(&ws);
  return gtk != nullptr ? gtk->widget(window) : nullptr;
}

std::uint64_t gtk_x11_window(const window_system& ws, window_id window) {
  const auto* gtk = dynamic_cast<const gtk_window_system*>(&ws);
  return gtk != nullptr ? gtk->x11_window(window) : 0;
}

}  // namespace platform
