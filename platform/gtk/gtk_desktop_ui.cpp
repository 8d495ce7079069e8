// The desktop's dialogs, menus and tray icon on GTK 3. Dialogs and menus run modally in a nested loop
// of the GLib main context, so the clock's timers keep firing while they are open.
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.h"
#include "platform/gtk_dialogs.h"

namespace platform {

namespace {

// An owner of 0, an unknown widget or one that is not a GtkWindow gives null, and the dialog then
// opens without a parent.
GtkWindow* parent_of(window_id owner) {
  if (owner == 0) return nullptr;
  void* w = gtk_window_widget(current_window_system(), owner);
  return w != nullptr && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

// Premultiplied B, G, R, A to the straight R, G, B, A of a GdkPixbuf.
GdkPixbuf* pixbuf_from(const std::vector<std::uint8_t>& bgra, int size) {
  // Expects at least size * size * 4 bytes in bgra and checks nothing itself; tray_add and
  // tray_set_icon test the length first. The caller owns the returned reference.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  guchar* out = gdk_pixbuf_get_pixels(pixbuf);
  // GdkPixbuf may pad its rows, so output rows are stepped by the rowstride, while the input is
  // tightly packed at size * 4 bytes a row.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = &bgra[static_cast<std::size_t>((y * size + x) * 4)];
      guchar* q = out + y * stride + x * 4;
      const int a = p[3];
      // Undoes the alpha multiplication with rounding: c = 64 at a = 128 gives (16320 + 64) / 128
      // = 128. A fully transparent pixel becomes 0 instead of dividing by zero, and a colour
      // larger than its alpha is capped at 255.
      auto straight = [a](int c) {
        return static_cast<guchar>(a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a));
      };
      q[0] = straight(p[2]);
      q[1] = straight(p[1]);
      q[2] = straight(p[0]);
      q[3] = static_cast<guchar>(a);
    }
  }
  return pixbuf;
}

// Adding 0.5 before the cast rounds to nearest, so a byte that choose_colour divided by 255 comes
// back unchanged: 128 / 255.0 gives 128.5, cut to 128.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

class gtk_desktop_ui final : public desktop_ui {
 public:
  // The signal handlers hold this object as a raw pointer, so they must be disconnected before it
  // goes.
  ~gtk_desktop_ui() override { tray_remove(); }

  // Answers the chosen path, or nothing when the dialog is cancelled, closed or yields no file
  // name. The path is in GLib's file name encoding, which need not be UTF-8.
  std::optional<std::string> open_file(const open_file_request& request) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        translate_caption(request.title).c_str(), parent_of(request.owner), GTK_FILE_CHOOSER_ACTION_OPEN,
        translate_caption("_Cancel").c_str(), GTK_RESPONSE_CANCEL, translate_caption("_Open").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Only local files can be given as a plain path, which is what the caller gets.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request.initial_folder.empty())
      gtk_file_chooser_set_current_folder(chooser, request.initial_folder.c_str());
    for (const auto& [name, patterns] : request.filters) {
      // The new filter has a floating reference that the chooser takes over in add_filter, so it
      // is not released here.
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, translate_caption(name).c_str());
      // Splits the pattern list at semicolons: "*.png;*.jpg" adds two patterns. Empty pieces from
      // a doubled or trailing semicolon are skipped.
      std::string_view rest = patterns;
      while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string pattern(rest.substr(0, semi));
        if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
        // The last piece has no semicolon; npos + 1 would wrap to 0, remove nothing and loop
        // forever, so the whole rest is dropped instead.
        rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    std::optional<std::string> answer;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        // The name is copied into the string before GLib's buffer is freed.
        answer = name;
        g_free(name);
      }
    }
    // GTK keeps its own reference to a toplevel window, so the dialog stays until it is destroyed
    // explicitly. That comes last because the chooser is the dialog itself.
    gtk_widget_destroy(dialog);
    return answer;
  }

  // Colours are 0xRRGGBB both ways. Bits above the low 24 are ignored on the way in and are zero
  // in the answer.
  std::optional<std::uint32_t> choose_colour(std::uint32_t initial, window_id owner) override {
    GtkWidget* dialog = gtk_color_chooser_dialog_new(translate_caption("Colour").c_str(), parent_of(owner));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    const GdkRGBA start = {((initial >> 16) & 0xFF) / 255.0, ((initial >> 8) & 0xFF) / 255.0,
                           (initial & 0xFF) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(chooser, &start);
    // The full chooser: any colour, not only the palette.
    g_object_set(dialog, "show-editor", TRUE, nullptr);
    std::optional<std::uint32_t> answer;
    // The colour dialog's confirm button answers OK, not ACCEPT as the buttons set up in open_file
    // do.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
      GdkRGBA c;
      gtk_color_chooser_get_rgba(chooser, &c);
      answer =
          (std::uint32_t{channel(c.red)} << 16) | (std::uint32_t{channel(c.green)} << 8) | channel(c.blue);
    }
    gtk_widget_destroy(dialog);
    return answer;
  }

  message_reply message_box(const message_request& request) override {
    // Indexed directly by the request's kind, as the next table is by its buttons, so the order of
    // the entries must follow those enums and a new enumerator needs an entry here.
    static constexpr GtkMessageType types[] = {GTK_MESSAGE_INFO, GTK_MESSAGE_WARNING, GTK_MESSAGE_ERROR,
                                               GTK_MESSAGE_QUESTION};
    static constexpr GtkButtonsType buttons[] = {GTK_BUTTONS_OK, GTK_BUTTONS_OK_CANCEL, GTK_BUTTONS_YES_NO};
    // The text goes through "%s" because the argument is a printf format; a percent sign in a
    // message would otherwise be read as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, types[static_cast<int>(request.kind)],
        buttons[static_cast<int>(request.buttons)], "%s", translate_caption(request.text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), translate_caption(request.title).c_str());
    // The box has no parent window to stay in front of, so it is kept above the others instead.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Stays null when no check box was asked for, which later makes dont_ask false.
    GtkWidget* box = nullptr;
    if (request.dont_ask_box) {
      box = gtk_check_button_new_with_label(translate_caption("Don't ask next time").c_str());
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), request.dont_ask_checked ? TRUE : FALSE);
      gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), box, FALSE,
                       FALSE, 4);
      gtk_widget_show(box);
    }
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    message_reply reply;
    switch (response) {
      case GTK_RESPONSE_OK:
        reply.answer = message_answer::ok;
        break;
      case GTK_RESPONSE_YES:
        reply.answer = message_answer::yes;
        break;
      case GTK_RESPONSE_NO:
        reply.answer = message_answer::no;
        break;
      default:
        // Reached by the Cancel button and by closing the box without pressing any. Closing counts
        // as no for yes/no, as ok when OK is the sole button, and as cancel otherwise.
        reply.answer = request.buttons == message_buttons::yes_no ? message_answer::no
                       : request.buttons == message_buttons::ok   ? message_answer::ok
                                                                  : message_answer::cancel;
    }
    // Read before the dialog is destroyed, since the check box goes with it. The tick is reported
    // whatever the answer was.
    reply.dont_ask = box != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
    gtk_widget_destroy(dialog);
    return reply;
  }

  // Does not wait: it shows the window and returns, and a click or the timeout closes it later
  // from the main loop.
  void info_box(const std::string& text, point screen) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "dialora-form");
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* label = gtk_label_new(translate_caption(text).c_str());
    g_object_set(label, "margin", 8, nullptr);
    gtk_container_add(GTK_CONTAINER(frame), label);
    gtk_container_add(GTK_CONTAINER(window), frame);
    gtk_window_move(GTK_WINDOW(window), screen.x, screen.y);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "button-press-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                       gtk_widget_destroy(w);
                       return TRUE;
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    // Closes by itself after a while; the reference keeps the timeout from touching a destroyed window.
    g_object_ref(window);
    g_timeout_add(
        5000,
        +[](gpointer data) -> gboolean {
          auto* w = GTK_WIDGET(data);
          // After a click the window is already destroyed and no longer visible, so the timeout
          // just gives back its reference.
          if (gtk_widget_get_parent(w) == nullptr && gtk_widget_get_visible(w)) gtk_widget_destroy(w);
          g_object_unref(w);
          return G_SOURCE_REMOVE;
        },
        window);
  }

  // Blocks in a nested loop until the menu closes and answers the chosen item's id, or 0 when
  // nothing was chosen. An item with id 0 could not be told from a dismissed menu.
  int popup_menu(const std::vector<menu_item>& items, point screen, menu_align align) override {
    GtkWidget* menu = gtk_menu_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(menu), "dialora-menu");
    // Lives on this stack frame while the signal and idle callbacks hold its address, so the
    // function must not return while one of them can still run.
    struct state {
      int chosen = 0;
      bool done = false;
    } st;
    for (const menu_item& item : items) {
      if (!item.visible) continue;
      GtkWidget* entry = nullptr;
      if (item.separator) {
        entry = gtk_separator_menu_item_new();
      } else {
        entry = gtk_menu_item_new();
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        if (item.paint_image) {
          menu_image picture;
          item.paint_image(picture);
          GdkPixbuf* pixbuf = pixbuf_from(picture.pixels, menu_image::size);
          gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
          g_object_unref(pixbuf);
        } else {
          // An empty label of the picture's size keeps captions without a picture in line with the
          // others.
          GtkWidget* space = gtk_label_new("");
          gtk_widget_set_size_request(space, menu_image::size, menu_image::size);
          gtk_box_pack_start(GTK_BOX(row), space, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(translate_caption(item.caption).c_str()), FALSE, FALSE,
                           0);
        gtk_container_add(GTK_CONTAINER(entry), row);
        gtk_widget_set_sensitive(entry, item.enabled);
        // The id is stored in the pointer value itself, so there is nothing to allocate or free.
        g_object_set_data(G_OBJECT(entry), "dialora-item", GINT_TO_POINTER(item.id));
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                           static_cast<state*>(data)->chosen =
                               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "dialora-item"));
                         }),
                         &st);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    // The menu is taken down before its item's "activate" comes; the loop ends one turn later.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       g_idle_add(
                           +[](gpointer d) -> gboolean {
                             auto* s = static_cast<state*>(d);
                             // Makes sure the loop is ended once at most; a second quit_loop could
                             // end an outer loop that this menu did not start.
                             if (!s->done) {
                               s->done = true;
                               current_window_system().quit_loop();
                             }
                             return G_SOURCE_REMOVE;
                           },
                           data);
                     }),
                     &st);
    // The position is in screen coordinates, so the rectangle is given relative to the root
    // window.
    GdkWindow* root = gdk_get_default_root_window();
    const GdkRectangle at = {screen.x, screen.y, 1, 1};
    // Names the point of the menu laid on the given position: the middle of its top edge for
    // centre, otherwise its top left corner.
    const GdkGravity anchor = align == menu_align::centre ? GDK_GRAVITY_NORTH : GDK_GRAVITY_NORTH_WEST;
    gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST, anchor, nullptr);
    // A menu that did not open sends no "deactivate", and the loop below would wait for it in
    // vain.
    if (!gtk_widget_get_visible(menu)) {
      gtk_widget_destroy(menu);
      return 0;
    }
    // Goes back into the loop if it ended before the menu closed, and gives up when run_loop
    // answers false.
    while (!st.done)
      if (!current_window_system().run_loop()) break;
    // Any idle call still pending must not find a dead state.
    st.done = true;
    // Runs whatever is pending, including a leftover idle call, which now sees done set and leaves
    // the outer loops alone.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_widget_destroy(menu);
    return st.chosen;
  }

  bool tray_add(const std::vector<std::uint8_t>& icon, int size, std::string_view tip,
                tray_handler handler) override {
    // Multiplied as size_t so a large size cannot overflow int; a 32 pixel icon needs 4096 bytes.
    // The test precedes tray_remove, so a refused icon leaves the present one in place.
    if (size <= 0 || icon.size() < static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)
      return false;
    tray_remove();
    handler_ = std::move(handler);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pixbuf = pixbuf_from(icon, size);
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    tip_ = cut_tray_tip(tip);
    gtk_status_icon_set_tooltip_text(icon_, tip_.c_str());
    gtk_status_icon_set_has_tooltip(icon_, TRUE);
    g_signal_connect(icon_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
    g_signal_connect(icon_, "query-tooltip", G_CALLBACK(on_query_tooltip), this);
    gtk_status_icon_set_visible(icon_, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
  }

  // Does nothing without an icon, so the destructor and tray_add can call it unconditionally.
  void tray_remove() override {
    if (icon_ == nullptr) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_handlers_disconnect_by_data(icon_, this);
    g_object_unref(icon_);
    icon_ = nullptr;
    handler_ = nullptr;
  }

  bool tray_set_icon(const std::vector<std::uint8_t>& icon, int size) override {
    if (icon_ == nullptr || size <= 0 ||
        icon.size() < static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)
      return false;
    GdkPixbuf* pixbuf = pixbuf_from(icon, size);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(pixbuf);
    return true;
  }

  bool tray_set_tip(std::string_view tip) override {
    if (icon_ == nullptr) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    tip_ = cut_tray_tip(tip);
    gtk_status_icon_set_tooltip_text(icon_, tip_.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
  }

  // Shown when a tray embeds the icon; a desktop without a tray never does, and the program goes on.
  std::string tray_tip() const override { return icon_ != nullptr ? tip_ : std::string(); }

  std::optional<rect> tray_icon_area() const override {
    // An icon that exists but is not embedded in a tray has no area to report.
    if (!tray_present()) return std::nullopt;
    GdkRectangle area{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool known = gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!known) return std::nullopt;
    // Turns position and size into edges: x = 100 with width 24 gives a right edge of 124.
    return rect{area.x, area.y, area.x + area.width, area.y + area.height};
  }

  bool tray_present() const override {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return icon_ != nullptr && gtk_status_icon_is_embedded(icon_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  // Passes an event on with the pointer position asked from the window system. tray_remove empties
  // handler_, so calling the member directly could destroy the function while it runs.
  void tell(tray_event e) {
    if (!handler_) return;
    const tray_handler copy = handler_;  // the handler may remove the icon
    copy(e, current_window_system().pointer().position);
  }
  static void on_activate(GtkStatusIcon*, gpointer self) {
    static_cast<gtk_desktop_ui*>(self)->tell(tray_event::left_click);
  }
  static void on_popup(GtkStatusIcon*, guint, guint, gpointer self) {
    static_cast<gtk_desktop_ui*>(self)->tell(tray_event::right_click);
  }
  // GtkStatusIcon reports no motion of its own; the tooltip query comes as the pointer moves over it.
  static gboolean on_query_tooltip(GtkStatusIcon*, gint, gint, gboolean, GtkTooltip* tooltip, gpointer self) {
    auto* ui = static_cast<gtk_desktop_ui*>(self);
    // Set before the handler is told, because the handler may remove the icon; nothing of the
    // object is touched after that call.
    gtk_tooltip_set_text(tooltip, ui->tip_.c_str());
    ui->tell(tray_event::mouse_move);
    // TRUE lets GTK show the tooltip that was just filled.
    return TRUE;
  }

  // Null means no icon, and the other tray methods decide by it. tip_ keeps its old text after
  // removal, which tray_tip hides by testing this pointer.
  GtkStatusIcon* icon_ = nullptr;
  tray_handler handler_;
  std::string tip_;
};

}  // namespace

std::unique_ptr<desktop_ui> make_gtk_desktop_ui() { return std::make_unique<gtk_desktop_ui>(); }

}  // namespace platform
