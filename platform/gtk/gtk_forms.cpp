// Forms on GTK: the form's window is a window of the GTK window system (so that the kit's drawable
// controls lie in it beside GTK's own), and each control is a GTK widget in the window's GtkFixed. The
// view only mirrors the model: what the user does goes back through the model's user_* calls, and
// while the view copies a program change into a widget, the signals that causes are dropped.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.h"
#include "platform/gtk_dialogs.h"

namespace platform {

namespace {

// The control a widget shows, and its form, travel with the widget's signals.
struct binding {
  // Has to be set before get() is called, which dereferences it unchecked. The form must outlive
  // the binding.
  form* owner = nullptr;
  int control_id = 0;
  // Looks the control up by id on each call instead of holding a pointer, so callers test the
  // result for null.
  control* get() const { return owner->find(control_id); }
};

// Widgets are made lazily: the first update() of a control calls create(), and each update() then
// runs mirror() to copy the model's state in. Signals come back through the static handlers, which
// find their control through the binding and hand the change to the model.
class gtk_form_view final : public form_view {
 public:
  explicit gtk_form_view(form& f) : form_(f) {
    window_system& ws = current_window_system();
    const form_options& o = f.options();
    window_options wo;
    wo.kind = window_kind::framed;
    wo.caption = f.caption();
    wo.accepts_focus = o.style != form_style::popup;
    // Without a position of its own the form is centred on the primary monitor.
    point at = o.position.value_or(centred(o.width, o.height));
    wo.bounds = {at.x, at.y, at.x + o.width, at.y + o.height};
    // The callback captures this, so the window must not outlive the view. The destructor destroys
    // it for that reason.
    window_ = ws.create_window(wo, [this](const window_event& e) { on_event(e); });
    gtk_window_ = GTK_WIDGET(gtk_window_widget(ws, window_));
    fixed_ = GTK_WIDGET(gtk_window_container(ws, window_));
    // Both are null when the window system is not the GTK one. The rest of the setup is skipped,
    // update() then does nothing and focused() answers 0.
    if (gtk_window_ == nullptr || fixed_ == nullptr) return;
    GtkWindow* w = GTK_WINDOW(gtk_window_);
    gtk_style_context_add_class(gtk_widget_get_style_context(gtk_window_), "dialora-form");
    // With app-paintable off, GTK draws the window's themed background itself.
    gtk_widget_set_app_paintable(gtk_window_, FALSE);
    // A window that cannot be resized takes the size its content requests, so this request fixes
    // the size of dialogs and popups.
    gtk_widget_set_size_request(fixed_, o.width, o.height);
    switch (o.style) {
      case form_style::dialog:
        gtk_window_set_resizable(w, FALSE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
        break;
      case form_style::resizable: {
        // A size request is also the smallest size the user can shrink to, so here the minimum
        // replaces the full size set above and the full size becomes the default size. The lower
        // bound of 1 matters because GTK reads -1 as no request at all.
        gtk_widget_set_size_request(fixed_, std::max(o.min_width, 1), std::max(o.min_height, 1));
        gtk_window_set_default_size(w, o.width, o.height);
        break;
      }
      case form_style::popup:
        gtk_window_set_decorated(w, FALSE);
        gtk_window_set_resizable(w, FALSE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
        ws.set_stacking(window_, stacking::keep_above);
        ws.set_taskbar_hints(window_, true, true);
        break;
    }
  }

  ~gtk_form_view() override {
    // The widgets go first: their last signals still find their bindings.
    current_window_system().destroy_window(window_);
    // The view owns the bindings. They are attached to the widgets without a destroy function, and
    // one binding may serve several signals, so this is the only place that frees them.
    for (binding* b : bindings_) delete b;
  }

  void show(bool activate) override {
    window_system& ws = current_window_system();
    // The owner may have no view yet, and then there is no window to be placed above.
    if (form_.owner() != nullptr && form_.owner()->view() != nullptr)
      ws.set_owner(window_, form_.owner()->view()->window());
    gtk_widget_show_all(fixed_);
    // show_all has just made each child visible, including those the model hides. Their visibility
    // is put back before the window appears, so they do not flash up.
    for (const auto& c : form_.controls()) apply_visibility(*c);
    ws.show_window(window_, activate ? show_mode::activate : show_mode::no_activate);
    // Dialogs open from the tray or the clock's menu, while another program has the focus: the
    // desktop's focus-stealing prevention would keep them behind without the pager's request.
    if (activate) ws.force_foreground(window_);
  }
  void hide() override { current_window_system().hide_window(window_); }
  void update_caption() override { current_window_system().set_caption(window_, form_.caption()); }

  void focus(const control& c) override {
    if (GtkWidget* w = widget_of(c.id())) gtk_widget_grab_focus(focus_target(c, w));
  }

  // Returns the id of the control with the focus, or 0 for none. The focus may lie on an inner
  // widget, so the search climbs the parents until one carries a binding: from the spin button in
  // a tool bar it passes the tool item and ends at the tool bar.
  int focused() const override {
    if (gtk_window_ == nullptr) return 0;
    GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(gtk_window_));
    for (; f != nullptr; f = gtk_widget_get_parent(f)) {
      const auto* b = static_cast<binding*>(g_object_get_data(G_OBJECT(f), "dialora-control"));
      if (b != nullptr) return b->control_id;
    }
    return 0;
  }

  window_id window() const override { return window_; }

  void update(const control& c) override {
    if (fixed_ == nullptr) return;
    GtkWidget* w = widget_of(c.id());
    if (w == nullptr) w = create(c);
    // A drawable control can end up without a widget, and then there is nothing to mirror.
    if (w == nullptr) return;
    mirror(c, w);
    gtk_widget_set_sensitive(w, c.enabled());
    // Comes last because mirror() may show the widget again, as it does with a tool bar.
    apply_visibility(c);
  }

 private:
  static point centred(std::int32_t width, std::int32_t height) {
    // Centres within the work area, which leaves out desktop panels. With a work area from (0, 30)
    // of 1920 by 1050, a form of 400 by 300 lands at x = 1520 / 2 = 760 and y = 30 + 750 / 2 =
    // 405. Without a primary monitor the form goes to the origin.
    for (const monitor_info& m : current_window_system().monitors())
      if (m.primary)
        return {m.work_area.left + (m.work_area.width() - width) / 2,
                m.work_area.top + (m.work_area.height() - height) / 2};
    return {0, 0};
  }

  // Ids count from 1, so id 3 is at index 2. Null means that the id is out of range or that its
  // widget has not been made.
  GtkWidget* widget_of(int id) const {
    return id >= 1 && id <= static_cast<int>(widgets_.size()) ? widgets_[static_cast<std::size_t>(id - 1)]
                                                              : nullptr;
  }

  // The part of a composite control that takes the keyboard.
  static GtkWidget* focus_target(const control& c, GtkWidget* w) {
    if (c.kind() == control_kind::tool_bar) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      GtkWidget* first = children != nullptr ? GTK_WIDGET(children->data) : w;
      // The list belongs to the caller but the widgets in it do not, so only the list is freed.
      g_list_free(children);
      return first;
    }
    return w;
  }

  void apply_visibility(const control& c) {
    if (GtkWidget* w = widget_of(c.id())) gtk_widget_set_visible(w, c.visible());
  }

  // Call this once per widget. It makes the binding that the signal handlers receive and also
  // attaches it to the widget, where focused() and mirror() look it up.
  binding* bind(GtkWidget* w, const control& c) {
    auto* b = new binding{&form_, c.id()};
    bindings_.push_back(b);
    g_object_set_data(G_OBJECT(w), "dialora-control", b);
    return b;
  }

  // Call this after gtk_button_set_label(), which builds a new label and so loses the markup.
  static void set_bold_label(GtkWidget* button, const control& c) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
    if (child == nullptr || !GTK_IS_LABEL(child)) return;
    if (c.bold()) {
      // The caption is plain text. Unescaped, an ampersand or an angle bracket in it would be read
      // as markup: "Cut & Paste" has to become "Cut &amp; Paste".
      char* escaped = g_markup_escape_text(c.caption().c_str(), -1);
      gtk_label_set_markup(GTK_LABEL(child), (std::string("<b>") + escaped + "</b>").c_str());
      g_free(escaped);
    } else {
      gtk_label_set_text(GTK_LABEL(child), c.caption().c_str());
    }
  }

  // Makes the widget, connects its signals, places it and records it under the control's id. Most
  // of the content is left to mirror(), which update() calls right after. Position and size are
  // taken from the bounds here, and mirror() does not touch them.
  GtkWidget* create(const control& c) {
    GtkWidget* w = nullptr;
    const rect& r = c.bounds();
    switch (c.kind()) {
      case control_kind::button:
        w = gtk_button_new_with_label(c.caption().c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), bind(w, c));
        break;
      case control_kind::check_box:
        w = gtk_check_button_new_with_label(c.caption().c_str());
        g_signal_connect(w, "toggled", G_CALLBACK(on_toggled), bind(w, c));
        break;
      case control_kind::speed_button:
        w = gtk_toggle_button_new_with_label(c.caption().c_str());
        gtk_button_set_relief(GTK_BUTTON(w), GTK_RELIEF_NONE);
        g_signal_connect(w, "toggled", G_CALLBACK(on_toggled), bind(w, c));
        break;
      case control_kind::label:
        w = gtk_label_new(c.caption().c_str());
        // The label is given the full width of its bounds, in which GTK would centre the text by
        // default.
        gtk_label_set_xalign(GTK_LABEL(w), 0.0F);
        bind(w, c);
        break;
      case control_kind::edit:
        w = gtk_entry_new();
        g_signal_connect(w, "changed", G_CALLBACK(on_entry_changed), bind(w, c));
        // The connection above has already called bind(), so the binding is read back from the
        // widget. Another bind() would attach a second one.
        g_signal_connect(w, "paste-clipboard", G_CALLBACK(on_paste),
                         g_object_get_data(G_OBJECT(w), "dialora-control"));
        g_signal_connect(w, "cut-clipboard", G_CALLBACK(on_cut),
                         g_object_get_data(G_OBJECT(w), "dialora-control"));
        // A click into the field moves the focus without a key: the model's focus hooks hear of it.
        g_signal_connect(w, "focus-in-event", G_CALLBACK(on_focus_in),
                         g_object_get_data(G_OBJECT(w), "dialora-control"));
        break;
      case control_kind::combo:
        w = gtk_combo_box_text_new();
        g_signal_connect(w, "changed", G_CALLBACK(on_combo_changed), bind(w, c));
        break;
      case control_kind::time_picker:
        // One field "HH:MM:SS": three spin buttons with their arrows would not fit a dialog's row.
        w = gtk_entry_new();
        gtk_entry_set_max_length(GTK_ENTRY(w), 8);
        gtk_entry_set_width_chars(GTK_ENTRY(w), 8);
        g_signal_connect(w, "changed", G_CALLBACK(on_time_changed), bind(w, c));
        break;
      case control_kind::date_picker: {
        w = gtk_menu_button_new();
        GtkWidget* label = gtk_label_new("");
        gtk_container_add(GTK_CONTAINER(w), label);
        GtkWidget* popover = gtk_popover_new(w);
        GtkWidget* calendar = gtk_calendar_new();
        gtk_container_add(GTK_CONTAINER(popover), calendar);
        // The popover is not a child of the button, so the show_all in show() does not reach the
        // calendar.
        gtk_widget_show(calendar);
        gtk_menu_button_set_popover(GTK_MENU_BUTTON(w), popover);
        // mirror() is given only the button, so the calendar is kept on it under this key.
        g_object_set_data(G_OBJECT(w), "dialora-calendar", calendar);
        // The signal comes from the calendar while the binding sits on the button, so the
        // handler's widget argument is the calendar.
        g_signal_connect(calendar, "day-selected", G_CALLBACK(on_day_selected), bind(w, c));
        break;
      }
      case control_kind::tabs:
        w = gtk_notebook_new();
        // Connected after the default handler, which does the switching, so the notebook already
        // shows the new page when the model hears of it.
        g_signal_connect_after(w, "switch-page", G_CALLBACK(on_switch_page), bind(w, c));
        break;
      case control_kind::panel:
        w = gtk_drawing_area_new();
        g_signal_connect(w, "draw", G_CALLBACK(on_panel_draw), bind(w, c));
        break;
      case control_kind::tool_bar: {
        w = gtk_toolbar_new();
        gtk_toolbar_set_style(GTK_TOOLBAR(w), GTK_TOOLBAR_TEXT);
        // No signal is connected here. mirror() builds the tool bar's items and connects them with
        // this binding.
        bind(w, c);
        break;
      }
      case control_kind::spin_button:
        // The range is only a start, and mirror() sets the control's own. The same holds for the
        // track bar below.
        w = gtk_spin_button_new_with_range(0, 1, 1);
        g_signal_connect(w, "value-changed", G_CALLBACK(on_range_changed), bind(w, c));
        break;
      case control_kind::track_bar:
        // A bar higher than wide stands upright, its minimum at the top.
        w = gtk_scale_new_with_range(
            r.height() > r.width() ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0, 1, 1);
        gtk_scale_set_digits(GTK_SCALE(w), 0);
        g_signal_connect(w, "value-changed", G_CALLBACK(on_range_changed), bind(w, c));
        break;
      case control_kind::drawable: {
        // A window system control: painted by the kit, its events to the control's handler.
        window_options o;
        o.kind = window_kind::control;
        o.parent = window_;
        o.bounds = r;
        // The callback captures the form and the id, not the control, and looks the control up
        // again for each event.
        form* owner = &form_;
        const int id = c.id();
        const window_id d = current_window_system().create_window(o, [owner, id](const window_event& e) {
          control* ctl = owner->find(id);
          if (ctl != nullptr && ctl->drawable_handler()) ctl->drawable_handler()(e);
        });
        w = GTK_WIDGET(gtk_window_widget(current_window_system(), d));
        if (w != nullptr) bind(w, c);
        widgets_.resize(std::max<std::size_t>(widgets_.size(), static_cast<std::size_t>(c.id())));
        widgets_[static_cast<std::size_t>(c.id() - 1)] = w;
        // The widget is recorded before this call. An update() arriving from within it would
        // otherwise find no widget and create a second one.
        form_.find(id)->set_drawable_window(d);
        // Leaves early because the window system has already placed this control through its
        // parent and bounds. The common code below would put it into the container again.
        return w;
      }
    }
    gtk_widget_set_size_request(w, std::max(r.width(), 1), std::max(r.height(), 1));
    gtk_fixed_put(GTK_FIXED(fixed_), w, r.left, r.top);
    // Grows the list but does not shrink it, as controls may be created in any order. With two
    // entries, id 5 makes five, and the slots for 3 and 4 stay null until their turn.
    widgets_.resize(std::max<std::size_t>(widgets_.size(), static_cast<std::size_t>(c.id())));
    widgets_[static_cast<std::size_t>(c.id() - 1)] = w;
    return w;
  }

  // Copies the control's state into its widget. Many of these setters emit the same signals as the
  // user's actions, and dropped() discards them while the form is filling.
  void mirror(const control& c, GtkWidget* w) {
    switch (c.kind()) {
      case control_kind::button:
        gtk_button_set_label(GTK_BUTTON(w), c.caption().c_str());
        set_bold_label(w, c);
        // This gives the button the look of a default. The Enter key itself goes to the model
        // through on_event().
        if (c.is_default()) {
          gtk_widget_set_can_default(w, TRUE);
          gtk_style_context_add_class(gtk_widget_get_style_context(w), "suggested-action");
        }
        break;
      case control_kind::check_box:
      case control_kind::speed_button:
        gtk_button_set_label(GTK_BUTTON(w), c.caption().c_str());
        set_bold_label(w, c);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.checked());
        break;
      case control_kind::label:
        gtk_label_set_text(GTK_LABEL(w), c.caption().c_str());
        break;
      case control_kind::edit:
        // Text that already matches is left alone. Setting it anyway would move the cursor to the
        // end in the middle of the user's typing.
        if (c.text() != gtk_entry_get_text(GTK_ENTRY(w))) {
          gtk_entry_set_text(GTK_ENTRY(w), c.text().c_str());
          gtk_editable_set_position(GTK_EDITABLE(w), -1);
        }
        break;
      case control_kind::combo: {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(w);
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& item : c.items()) gtk_combo_box_text_append_text(combo, item.c_str());
        // Emptying the list has cleared the selection, so the value goes in after the items. A
        // value of -1 selects nothing.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), c.value());
        break;
      }
      case control_kind::time_picker: {
        const std::string text = time_text(c.date_time());
        if (text != gtk_entry_get_text(GTK_ENTRY(w))) gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
        break;
      }
      case control_kind::date_picker: {
        const date_time_value& d = c.date_time();
        gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w))), long_date_text(d).c_str());
        auto* calendar = GTK_CALENDAR(g_object_get_data(G_OBJECT(w), "dialora-calendar"));
        // GTK counts months from 0, so March goes in as 2, and on_day_selected() adds the 1 back.
        // The month is set before the day because its length decides which days exist.
        gtk_calendar_select_month(calendar, static_cast<guint>(d.month - 1), static_cast<guint>(d.year));
        gtk_calendar_select_day(calendar, static_cast<guint>(d.day));
        break;
      }
      case control_kind::tabs: {
        GtkNotebook* book = GTK_NOTEBOOK(w);
        while (gtk_notebook_get_n_pages(book) > 0) gtk_notebook_remove_page(book, -1);
        for (const std::string& item : c.items()) {
          // The pages are empty boxes that only give the notebook its tabs. The form's controls
          // lie in the GtkFixed, not in the pages.
          GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
          // A notebook does not switch to a page whose child is hidden, so this must come before
          // the current page is set.
          gtk_widget_show(page);
          gtk_notebook_append_page(book, page, gtk_label_new(item.c_str()));
        }
        // GTK reads a negative page number as the last page, so a control without a selection must
        // not pass its value on.
        if (c.value() >= 0) gtk_notebook_set_current_page(book, c.value());
        break;
      }
      case control_kind::panel:
        gtk_widget_queue_draw(w);
        break;
      case control_kind::tool_bar: {
        GtkToolbar* bar = GTK_TOOLBAR(w);
        while (gtk_toolbar_get_n_items(bar) > 0)
          gtk_container_remove(GTK_CONTAINER(bar), GTK_WIDGET(gtk_toolbar_get_nth_item(bar, 0)));
        // The items have no binding of their own and share the tool bar's, so their signals reach
        // the tool bar's control.
        auto* b = static_cast<binding*>(g_object_get_data(G_OBJECT(w), "dialora-control"));
        int index = 0;
        for (const std::string& item : c.items()) {
          GtkToolItem* button = gtk_tool_button_new(nullptr, item.c_str());
          g_object_set_data(G_OBJECT(button), "dialora-part", GINT_TO_POINTER(index++));
          g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), b);
          gtk_toolbar_insert(bar, button, -1);
        }
        GtkToolItem* holder = gtk_tool_item_new();
        GtkWidget* spin = gtk_spin_button_new_with_range(c.minimum(), c.maximum(), 1);
        gtk_entry_set_width_chars(GTK_ENTRY(spin), 3);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), c.value());
        // Connected after the value is set, so filling in the start value does not reach the
        // handler.
        g_signal_connect(spin, "value-changed", G_CALLBACK(on_range_changed), b);
        gtk_container_add(GTK_CONTAINER(holder), spin);
        gtk_toolbar_insert(bar, holder, -1);
        // The new items start out hidden. This also shows the tool bar itself, and update() then
        // applies the control's own visibility.
        gtk_widget_show_all(w);
        break;
      }
      case control_kind::spin_button:
        // The range goes first because the value is clamped to it. In the initial range of 0 to 1,
        // a value of 30 would end up as 1.
        gtk_spin_button_set_range(GTK_SPIN_BUTTON(w), c.minimum(), c.maximum());
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), c.value());
        break;
      case control_kind::track_bar:
        // Keeps the range from being empty: a minimum and maximum of 5 give a bar from 5 to 6.
        gtk_range_set_range(GTK_RANGE(w), c.minimum(), std::max(c.maximum(), c.minimum() + 1));
        gtk_range_set_value(GTK_RANGE(w), c.value());
        break;
      case control_kind::drawable:
        break;
    }
  }

  // Key preview: Enter and Esc are the form's; typed characters of an edit go through the model (its
  // key filter) and come back into the widget.
  void on_event(const window_event& e) {
    // Closing the window counts as cancelling. The model is told, and the window is not destroyed
    // here.
    if (e.kind == event_kind::close_request) {
      form_.close(modal_result::cancel);
      return;
    }
    if (e.kind != event_kind::key_down) return;
    if (e.key == key_code::escape || e.key == key_code::enter) {
      form_.user_key(e.key, e.character);
      // Marked as handled whatever the model answers, so the focused widget does not act on the
      // key as well.
      e.handled = true;
      return;
    }
    control* c = form_.find(focused());
    if (c != nullptr && (e.key == key_code::up || e.key == key_code::down) && c->has_key_hook()) {
      // user_key() names no control, so the model is first told which one has the focus. An arrow
      // key the model does not take stays unhandled and goes on to the widget.
      form_.user_focus(c->id());
      e.handled = form_.user_key(e.key, e.character);
      return;
    }
    // Only printable characters go this way: 'a' (0x61) does, while Backspace (0x08) and Delete
    // (0x7F) stay with the entry. Combinations with Ctrl or Alt stay with GTK too, so Ctrl+V still
    // arrives as the paste signal.
    if (c != nullptr && c->kind() == control_kind::edit && e.key == key_code::other && e.character >= 0x20 &&
        e.character != 0x7F && (e.modifiers & (mod_ctrl | mod_alt)) == 0) {
      form_.user_focus(c->id());
      form_.user_key(key_code::other, e.character);
      // Without this the entry would insert the character a second time.
      e.handled = true;
    }
  }

  // True when a signal must not reach the model: there is no binding, the form is being filled by
  // the program, or the control is gone. The null test has to come first, as the other two use the
  // binding.
  static bool dropped(binding* b) { return b == nullptr || b->owner->filling() || b->get() == nullptr; }

  static void on_clicked(GtkWidget*, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (!dropped(b)) b->get()->user_click();
  }
  static void on_toggled(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (dropped(b)) return;
    control* c = b->get();
    // GTK has already flipped the button at this point. The model settles its own state from the
    // click, and the two are compared afterwards.
    c->user_click();
    // A grouped member clicked again stays down: the widget follows the model.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != c->checked()) c->set_value(c->value());
  }
  // Receives the edits on_event() leaves to the entry, such as deletions.
  static void on_entry_changed(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (!dropped(b)) b->get()->user_set_text(gtk_entry_get_text(GTK_ENTRY(w)));
  }
  static void on_paste(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    // Stopped before any test, so the entry does not insert the clipboard's text itself. The text
    // gets in only through the model's user_paste().
    g_signal_stop_emission_by_name(w, "paste-clipboard");
    if (dropped(b)) return;
    gchar* text = gtk_clipboard_wait_for_text(gtk_widget_get_clipboard(w, GDK_SELECTION_CLIPBOARD));
    // Null means the clipboard holds no text. Otherwise the string is a copy, which this handler
    // has to free.
    if (text == nullptr) return;
    b->get()->user_paste(text);
    g_free(text);
  }
  static void on_cut(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    // Stopping the signal keeps the entry's default handler from running, so nothing is copied or
    // removed.
    if (dropped(b) || !b->get()->cut_allowed()) g_signal_stop_emission_by_name(w, "cut-clipboard");
  }
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (!dropped(b)) b->owner->user_focus(b->control_id);
    // FALSE lets the entry's own focus handling go on.
    return FALSE;
  }
  static void on_combo_changed(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (!dropped(b)) b->get()->user_set_value(gtk_combo_box_get_active(GTK_COMBO_BOX(w)));
  }
  static void on_range_changed(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (dropped(b)) return;
    // Serves spin buttons, including the one in a tool bar, and track bars. A spin button is not a
    // GtkRange, so the two need different getters.
    const double v = GTK_IS_SPIN_BUTTON(w) ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w))
                                           : gtk_range_get_value(GTK_RANGE(w));
    // The cast cuts towards zero, so half a unit is added away from zero first: 2.6 becomes 3.1
    // and then 3, and -2.6 becomes -3.1 and then -3.
    b->get()->user_set_value(static_cast<int>(v + (v < 0 ? -0.5 : 0.5)));
  }
  static std::string time_text(const date_time_value& d) {
    char text[16];
    g_snprintf(text, sizeof text, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    return text;
  }
  // Takes the field's time once it reads as one; a half-typed time changes nothing.
  static void on_time_changed(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (dropped(b)) return;
    control* c = b->get();
    // Starts from a copy of the control's value, so the date part is kept.
    date_time_value d = c->date_time();
    const std::string text = gtk_entry_get_text(GTK_ENTRY(w));
    int h = -1, m = -1, s = -1;
    char tail = 0;
    // The trailing %c must find nothing, so exactly three fields may be read. "12:30" yields 2 and
    // "12:30:45x" yields 4, and both are ignored. A single digit is enough, so "12:30:4" already
    // counts as 4 seconds.
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return;
    d.hour = h;
    d.minute = m;
    d.second = s;
    c->user_set_date_time(d);
  }
  static void on_day_selected(GtkWidget* w, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (dropped(b)) return;
    guint year = 0;
    guint month = 0;
    guint day = 0;
    gtk_calendar_get_date(GTK_CALENDAR(w), &year, &month, &day);
    control* c = b->get();
    date_time_value d = c->date_time();
    d.year = static_cast<int>(year);
    d.month = static_cast<int>(month) + 1;
    d.day = static_cast<int>(day);
    // Only a date the model accepts is written back. The time of day is unchanged, as d began as a
    // copy of the control's value.
    if (c->user_set_date_time(d)) c->set_date_time(d);  // the button's text follows
  }
  static void on_switch_page(GtkWidget*, GtkWidget*, guint page, gpointer data) {
    auto* b = static_cast<binding*>(data);
    if (!dropped(b)) b->get()->user_set_value(static_cast<int>(page));
  }
  static gboolean on_panel_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* b = static_cast<binding*>(data);
    // Does not use dropped(), because the panel has to be painted even while the form is being
    // filled.
    if (b == nullptr || b->get() == nullptr) return FALSE;
    // The colour is packed as 0xRRGGBB and cairo wants each part from 0 to 1: 0xFF8000 gives 1.0,
    // about 0.502 and 0.
    const std::uint32_t rgb = b->get()->colour();
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    return TRUE;
  }

  // Held by reference, so the form must outlive its view.
  form& form_;
  window_id window_ = 0;
  GtkWidget* gtk_window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  std::vector<GtkWidget*> widgets_;  // by control id - 1
  // Owned here and freed in the destructor, once the window is destroyed.
  std::vector<binding*> bindings_;
};

class gtk_form_backend final : public form_backend {
 public:
  std::unique_ptr<form_view> create_view(form& f) override { return std::make_unique<gtk_form_view>(f); }
};

}  // namespace

std::unique_ptr<form_backend> make_gtk_form_backend() { return std::make_unique<gtk_form_backend>(); }

// May be called again for each new scheme. One provider is kept for the life of the program and
// only its style sheet changes.
void apply_gtk_color_scheme(const color_scheme& scheme) {
  static GtkCssProvider* provider = nullptr;
  GdkScreen* screen = gdk_screen_get_default();
  // Without a display there is no screen. Leaving before the provider is made lets a later call
  // still set it up.
  if (screen == nullptr) return;
  // The provider is registered with the screen only once. A new one for each scheme would leave
  // the rules of the earlier schemes in force beside it.
  if (provider == nullptr) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const std::string css = color_scheme_css(scheme);
  // Loading replaces what the provider held before, and the widgets on the screen are restyled.
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
}

}  // namespace platform
