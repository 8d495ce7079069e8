// Dialog forms and their standard controls as models: each form and control keeps its state here and
// fires its events here, whichever backend shows it. A backend's view (form_view) only mirrors the
// model on the screen and reports what the user did through the user_* calls, so the dialogs' logic is
// tested headless by calling those same user_* calls.
//
// Events fire once per change the user makes, never while the program fills the form: the program's
// setters (set_text, set_value, ...) change the state silently.
//
//   platform::form_options o;
//   o.caption = "Options";
//   platform::form f(o);
//   platform::control_options b;
//   b.caption = "OK";
//   b.bounds = {220, 160, 300, 190};
//   platform::control& ok = f.add(platform::control_kind::button, b);
//   ok.set_default(true);
//   ok.on_click([&f](platform::control&) { f.close(platform::modal_result::ok); });
//   f.run_modal();  // a nested loop of the current window system; timers keep running
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_system.h"

namespace platform {

// The translation hook every caption passes: the program installs one that asks its translation
// source; without one texts stay as they are. Answers the hook it replaces.
using caption_translator = std::function<std::string(std::string_view)>;
caption_translator set_caption_translator(caption_translator translator);
std::string translate_caption(std::string_view text);

// Control kinds, written once: the enum and the names logs print.
#define PLATFORM_CONTROL_KINDS(X)                                                            \
  X(button)    /* push button; default (Enter) or cancel (Esc) */                            \
  X(check_box) /* checked or not; a group number > 0 makes it one of an exclusive group */   \
  X(label)                                                                                   \
  X(edit)         /* one line of text with a key filter and paste / cut hooks */             \
  X(combo)        /* drop-down list: items, the selected index (-1 none), 12 rows dropped */ \
  X(time_picker)  /* a time of day */                                                        \
  X(date_picker)  /* a date, shown in the long format */                                     \
  X(tabs)         /* tab captions (items) and the selected page (value) */                   \
  X(panel)        /* a coloured area */                                                      \
  X(tool_bar)     /* buttons (items) with one spin item (value, minimum, maximum) */         \
  X(spin_button)  /* an integer between minimum and maximum */                               \
  X(track_bar)    /* a slider between minimum and maximum */                                 \
  X(speed_button) /* a flat button that stays down when it has a group (value 1 down) */     \
  X(drawable)     /* a window_system control the kit paints itself (Platform GUI I) */

enum class control_kind : std::uint8_t {
#define PLATFORM_CONTROL_ENUM(name) name,
  PLATFORM_CONTROL_KINDS(PLATFORM_CONTROL_ENUM)
#undef PLATFORM_CONTROL_ENUM
};
const char* control_kind_name(control_kind kind);

struct date_time_value {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const date_time_value&, const date_time_value&) = default;
};
// "Friday, 18 December 2026": the long date format the date picker shows.
std::string long_date_text(const date_time_value& d);
bool valid_date(const date_time_value& d);

class form;

struct control_options {
  std::string caption;             // passes the translation hook
  rect bounds;                     // in the form's client area
  std::vector<std::string> items;  // combo, tabs, tool_bar buttons; each passes the translation hook
  int minimum = 0;
  int maximum = 100;
  int group = 0;  // check_box, speed_button: an exclusive group within the form
  bool bold = false;
};

class control {
 public:
  using handler = std::function<void(control&)>;
  // Edit key filter: answers the character to insert, 0 to drop the key.
  using key_filter = std::function<std::uint32_t(std::uint32_t character)>;
  // Paste and cut hooks: answer false to refuse; a paste hook may change the text pasted.
  using paste_hook = std::function<bool(std::string& text)>;
  using cut_hook = std::function<bool()>;
  // Named keys other than Enter and Esc (up, down) while the control has the focus: answers whether
  // it used the key, which then goes no further.
  using key_hook = std::function<bool(key_code key)>;
  // Told when the control gains (true) or loses (false) the focus within its form.
  using focus_hook = std::function<void(control&, bool focused)>;

  control(form& owner, int id, control_kind kind, control_options options);
  control(const control&) = delete;
  control& operator=(const control&) = delete;

  int id() const { return id_; }
  control_kind kind() const { return kind_; }
  form& owner() const { return owner_; }
  const rect& bounds() const { return options_.bounds; }
  const std::string& caption() const { return caption_; }
  const std::vector<std::string>& items() const { return items_; }
  int minimum() const { return options_.minimum; }
  int maximum() const { return options_.maximum; }
  int group() const { return options_.group; }
  bool bold() const { return options_.bold; }

  // --- The program sets: silent.
  void set_caption(std::string_view text);
  void set_items(std::vector<std::string> items);
  void set_text(std::string_view text);
  // check_box, speed_button: 0 / 1; combo, tabs: index (-1 none); spin, track, tool bar spin: clamped
  // to minimum..maximum. Checking one member of a group unchecks the others.
  void set_value(int value);
  void set_checked(bool on) { set_value(on ? 1 : 0); }
  void set_date_time(const date_time_value& value);
  void set_colour(std::uint32_t rgb);
  void set_range(int minimum, int maximum);
  void set_enabled(bool on);
  void set_visible(bool on);
  void set_default(bool on);
  void set_cancel(bool on);
  // A drawable control: the window_system control it shows (created by the view, 0 headless).
  void set_drawable_window(window_id w) { drawable_ = w; }

  const std::string& text() const { return text_; }
  int value() const { return value_; }
  bool checked() const { return value_ != 0; }
  const date_time_value& date_time() const { return date_time_; }
  std::uint32_t colour() const { return colour_; }
  bool enabled() const { return enabled_; }
  bool visible() const { return visible_; }
  bool is_default() const { return default_; }
  bool is_cancel() const { return cancel_; }
  window_id drawable_window() const { return drawable_; }

  // --- Events.
  void on_change(handler h) { on_change_ = std::move(h); }
  void on_click(handler h) { on_click_ = std::move(h); }
  void set_key_filter(key_filter f) { key_filter_ = std::move(f); }
  void set_paste_hook(paste_hook h) { paste_hook_ = std::move(h); }
  void set_cut_hook(cut_hook h) { cut_hook_ = std::move(h); }
  void set_key_hook(key_hook h) { key_hook_ = std::move(h); }
  void set_focus_hook(focus_hook h) { focus_hook_ = std::move(h); }
  bool has_key_hook() const { return static_cast<bool>(key_hook_); }
  // Whether the cut hook lets a cut happen (a view whose own widget cuts the selection asks first).
  bool cut_allowed() const { return !cut_hook_ || cut_hook_(); }
  // A drawable control: its window's events (paint, mouse, keys) go here.
  void set_drawable_handler(window_handler h) { drawable_handler_ = std::move(h); }
  const window_handler& drawable_handler() const { return drawable_handler_; }

  // --- What the user did (the view calls these; tests script them). Each fires its event once when
  // the state changed; a disabled or hidden control takes nothing. Answers whether it was taken.
  bool user_click();
  bool user_set_value(int value);
  bool user_set_text(std::string_view text);
  // A typed character into an edit: through the key filter, appended.
  bool user_type(std::uint32_t character);
  bool user_paste(std::string text);
  bool user_cut();
  bool user_set_date_time(const date_time_value& value);

 private:
  friend class form;
  void changed_by_program();
  void fire_change();
  int clamp(int v) const;
  void uncheck_group_members();

  form& owner_;
  int id_;
  control_kind kind_;
  control_options options_;
  std::string caption_;
  std::vector<std::string> items_;
  std::string text_;
  int value_ = 0;
  date_time_value date_time_;
  std::uint32_t colour_ = 0xF0F0F0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  bool cancel_ = false;
  window_id drawable_ = 0;
  handler on_change_;
  handler on_click_;
  key_filter key_filter_;
  paste_hook paste_hook_;
  cut_hook cut_hook_;
  key_hook key_hook_;
  focus_hook focus_hook_;
  window_handler drawable_handler_;
};

enum class form_style : std::uint8_t {
  dialog,     // fixed size, framed
  resizable,  // framed, resizable down to the minimum size
  popup,      // no frame, always on top, never takes the focus (information pop-ups)
};

struct form_options {
  std::string caption;  // passes the translation hook
  form_style style = form_style::dialog;
  std::int32_t width = 320;
  std::int32_t height = 200;
  std::int32_t min_width = 0;  // resizable
  std::int32_t min_height = 0;
  std::optional<point> position;  // on the screen; centred when empty
};

enum class modal_result : std::uint8_t { none, ok, cancel, yes, no };

// How a backend shows a form. The view mirrors the model (update after every program change) and
// calls the model's user_* functions for what the user does.
class form_view {
 public:
  virtual ~form_view() = default;
  virtual void show(bool activate) = 0;
  virtual void hide() = 0;
  virtual void update(const control& c) = 0;
  virtual void update_caption() = 0;
  virtual void focus(const control& c) = 0;
  // The control with the keyboard focus; 0 none.
  virtual int focused() const = 0;
  // The form's window in the window system, 0 when the view has none of its own.
  virtual window_id window() const = 0;
};

// Makes views; the headless one keeps the focus only, the GTK one builds widgets.
class form_backend {
 public:
  virtual ~form_backend() = default;
  virtual std::unique_ptr<form_view> create_view(form& f) = 0;
};

// The backend forms are made with: a headless one until the program installs another.
form_backend& current_form_backend();
form_backend* install_form_backend(form_backend* b);

class form {
 public:
  using close_handler = std::function<void(form&)>;

  explicit form(form_options options);
  ~form();
  form(const form&) = delete;
  form& operator=(const form&) = delete;

  // Controls are created in tab order; their ids count from 1.
  control& add(control_kind kind, control_options options);
  control* find(int id);
  const std::vector<std::unique_ptr<control>>& controls() const { return controls_; }
  const form_options& options() const { return options_; }
  const std::string& caption() const { return caption_; }
  void set_caption(std::string_view text);

  // Shows without a loop. An owner keeps it above; a self-freeing form deletes itself once closed
  // (give up any pointer to it then).
  void show(bool activate = true);
  void show_modeless(form* owner, bool free_on_close);
  form* owner() const { return owner_; }
  // Runs a nested loop of the current window system until the form closes; answers its result.
  modal_result run_modal();
  // Closes with a result: hides, ends the modal loop, tells the close handler.
  void close(modal_result result);
  bool is_open() const { return open_; }
  modal_result result() const { return result_; }
  void on_close(close_handler h) { on_close_ = std::move(h); }

  // Key preview: every key reaches the form before its focused control. Esc closes (the cancel
  // button's click when there is one, else a cancel close); Enter clicks the default button. Neither
  // ever reaches a control as a character. Other characters go to the focused edit, other named keys
  // to the focused control's key hook. Answers whether the key was used.
  bool user_key(key_code key, std::uint32_t character);
  // The user moved the focus (a click, Tab).
  void user_focus(int control_id);
  void focus(control& c);
  // The focused control: 0 when none.
  int focused() const;
  form_view* view() const { return view_.get(); }

  // The view reports changes that would come back as user events while it mirrors a program change;
  // the model drops them during filling.
  bool filling() const { return filling_ > 0; }

 private:
  friend class control;
  void mirror(const control& c);
  void ensure_view();
  // Moves the focus to the control (0: none), telling the focus hooks of both when it changes.
  void set_focused(int control_id);

  form_options options_;
  std::string caption_;
  std::vector<std::unique_ptr<control>> controls_;
  std::unique_ptr<form_view> view_;
  form* owner_ = nullptr;
  bool free_on_close_ = false;
  bool open_ = false;
  int modal_depth_ = 0;
  int focused_ = 0;
  int hooked_focus_ = 0;  // the control the focus hooks were last told of
  int filling_ = 0;
  modal_result result_ = modal_result::none;
  close_handler on_close_;
};

}  // namespace platform
