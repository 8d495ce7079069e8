/*
 * Holds the state of forms and their controls and keeps a view in step with it. Program setters
 * change a control and pass it to form::mirror, while the user_ functions take what the user did,
 * refuse it for a disabled or hidden control, and run the handlers. The counter filling_ is above
 * zero while the model writes to the view, which silences fire_change so that echoes from the view
 * do not pass for user input. form::show makes the view on first use, from the installed backend
 * or the headless one here. run_modal then turns the window system's loop until form::close clears
 * open_.
 */
#include "platform/forms.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// A static inside the function is built on first use, so code that runs during start-up can
// already translate. An empty slot leaves text unchanged.
caption_translator& translator_slot() {
  static caption_translator slot;
  return slot;
}

// Without a GUI backend installed, a form is a framed window of the current window system (none when
// no window system is installed) with its drawable controls as the window system's controls; the
// other controls live in the model only. The window's keys go through the form's key preview, so a
// test injects keys as the desktop delivers them.
class headless_form_view final : public form_view {
 public:
  explicit headless_form_view(form& f) : form_(f) {
    const form_options& o = f.options();
    window_options wo;
    wo.kind = window_kind::framed;
    wo.caption = f.caption();
    wo.accepts_focus = o.style != form_style::popup;
    const point at = o.position.value_or(point{0, 0});
    // Edges rather than a size: a 300 by 200 form at (10, 20) gets {10, 20, 310, 220}.
    wo.bounds = {at.x, at.y, at.x + o.width, at.y + o.height};
    // The callback holds this, so the view must stay at its address while the window lives; the
    // destructor destroys the window. An id of 0 means there is none, which the other methods test
    // for.
    window_ = current_window_system().create_window(wo, [this](const window_event& e) { on_event(e); });
    if (window_ != 0 && o.style == form_style::popup)
      current_window_system().set_stacking(window_, stacking::keep_above);
  }
  ~headless_form_view() override {
    if (window_ != 0) current_window_system().destroy_window(window_);
  }
  void show(bool activate) override {
    if (window_ == 0) return;
    window_system& ws = current_window_system();
    // The owner is set before the window appears. An owner form that was never shown has no view
    // and is passed over.
    if (form_.owner() != nullptr && form_.owner()->view() != nullptr)
      ws.set_owner(window_, form_.owner()->view()->window());
    for (const auto& c : form_.controls())
      if (c->drawable_window() != 0 && c->visible())
        ws.show_window(c->drawable_window(), show_mode::no_activate);
    ws.show_window(window_, activate ? show_mode::activate : show_mode::no_activate);
  }
  void hide() override {
    if (window_ != 0) current_window_system().hide_window(window_);
  }
  // Makes the window of a drawable control the first time the control is mirrored. Later calls
  // return early, so a change of the control does not reach a window that exists.
  void update(const control& c) override {
    if (c.kind() != control_kind::drawable || window_ == 0 || c.drawable_window() != 0) return;
    window_options o;
    o.kind = window_kind::control;
    o.parent = window_;
    o.bounds = c.bounds();
    form* owner = &form_;
    const int id = c.id();
    // Captures the form and the id rather than the control and looks the control up at each event;
    // an id that is not found is ignored.
    const window_id d = current_window_system().create_window(o, [owner, id](const window_event& e) {
      control* ctl = owner->find(id);
      if (ctl != nullptr && ctl->drawable_handler()) ctl->drawable_handler()(e);
    });
    // c is const here, so the id is stored through the form's own access to the same control.
    form_.find(id)->set_drawable_window(d);
  }
  void update_caption() override {
    if (window_ != 0) current_window_system().set_caption(window_, form_.caption());
  }
  // There is no widget to move the focus to, so the id is just remembered for focused().
  void focus(const control& c) override { focused_ = c.id(); }
  int focused() const override { return focused_; }
  window_id window() const override { return window_; }

 private:
  // Enter and Esc count as handled whatever user_key answers; arrows and typed characters only
  // when the form took them. A character with Ctrl or Alt held is not offered as text.
  void on_event(const window_event& e) {
    if (e.kind == event_kind::close_request) {
      form_.close(modal_result::cancel);
    } else if (e.kind == event_kind::key_down) {
      // Enter and Esc are the form's, and a typed character goes to the focused edit through the model.
      if (e.key == key_code::escape || e.key == key_code::enter) {
        e.handled = true;
        form_.user_key(e.key, e.character);
      } else if ((e.key == key_code::up || e.key == key_code::down) && form_.user_key(e.key, e.character)) {
        e.handled = true;
      } else if (e.key == key_code::other && (e.modifiers & (mod_ctrl | mod_alt)) == 0 &&
                 form_.user_key(e.key, e.character)) {
        e.handled = true;
      }
    }
  }

  form& form_;
  window_id window_ = 0;
  int focused_ = 0;
};

class headless_form_backend final : public form_backend {
 public:
  std::unique_ptr<form_view> create_view(form& f) override { return std::make_unique<headless_form_view>(f); }
};

headless_form_backend g_headless_backend;
// Null selects the headless backend. The pointer is not owned, so an installed backend must
// outlive its use here.
form_backend* g_backend = nullptr;

// This and the next two tests decide what value_ means: a number between minimum and maximum, 0 or
// 1, or an item index with -1 for none.
bool has_value_range(control_kind k) {
  return k == control_kind::spin_button || k == control_kind::track_bar || k == control_kind::tool_bar;
}
bool is_toggle(control_kind k) { return k == control_kind::check_box || k == control_kind::speed_button; }
bool is_indexed(control_kind k) { return k == control_kind::combo || k == control_kind::tabs; }

}  // namespace

// Returns the previous translator so that a caller can put it back. Captions and items are stored
// translated, so texts already set keep their old wording.
caption_translator set_caption_translator(caption_translator translator) {
  return std::exchange(translator_slot(), std::move(translator));
}

std::string translate_caption(std::string_view text) {
  const caption_translator& t = translator_slot();
  return t ? t(text) : std::string(text);
}

const char* control_kind_name(control_kind kind) {
  switch (kind) {
// Expands to one case for each kind in PLATFORM_CONTROL_KINDS, so a kind added to that list gets
// its name without a change here.
#define PLATFORM_CONTROL_NAME(name) \
  case control_kind::name:          \
    return #name;
    PLATFORM_CONTROL_KINDS(PLATFORM_CONTROL_NAME)
#undef PLATFORM_CONTROL_NAME
  }
  return "?";
}

bool valid_date(const date_time_value& d) {
  // The month must be checked before it is used as an index into the table below.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1 || d.year > 9999) return false;
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int limit = days[static_cast<std::size_t>(d.month - 1)] + (d.month == 2 && leap ? 1 : 0);
  return d.day <= limit && d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 &&
         d.second < 60;
}

// Gives text such as "Thursday, 29 February 2024", with the day and month names translated, or an
// empty string for an invalid date.
std::string long_date_text(const date_time_value& d) {
  static constexpr std::array<const char*, 7> weekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                          "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                                         "May",       "June",     "July",     "August",
                                                         "September", "October",  "November", "December"};
  if (!valid_date(d)) return {};
  // Zeller's congruence, Gregorian calendar; h = 0 is Saturday.
  int m = d.month;
  int y = d.year;
  // The formula counts January and February as months 13 and 14 of the year before.
  if (m < 3) {
    m += 12;
    --y;
  }
  // For 29 February 2024, m is 14 and y is 2023: 29 + 39 + 23 + 5 + 5 + 100 = 201, and 201 % 7 =
  // 5.
  const int h = (d.day + 13 * (m + 1) / 5 + y % 100 + (y % 100) / 4 + (y / 100) / 4 + 5 * (y / 100)) % 7;
  // Shifts the count so that Sunday is 0, as the weekdays table needs: 5 becomes 4, Thursday.
  const int weekday = (h + 6) % 7;
  return translate_caption(weekdays[static_cast<std::size_t>(weekday)]) + ", " + std::to_string(d.day) + " " +
         translate_caption(months[static_cast<std::size_t>(d.month - 1)]) + " " + std::to_string(d.year);
}

form_backend& current_form_backend() { return g_backend ? *g_backend : g_headless_backend; }
// Returns the previous backend so it can be restored. Forms that already have a view keep it.
form_backend* install_form_backend(form_backend* b) { return std::exchange(g_backend, b); }

// --- control

control::control(form& owner, int id, control_kind kind, control_options options)
    : owner_(owner), id_(id), kind_(kind), options_(std::move(options)) {
  caption_ = translate_caption(options_.caption);
  for (const std::string& item : options_.items) items_.push_back(translate_caption(item));
  // std::clamp requires minimum <= maximum, so a reversed range shrinks to the minimum.
  if (options_.maximum < options_.minimum) options_.maximum = options_.minimum;
  if (has_value_range(kind_)) value_ = options_.minimum;
  // The first item starts selected; a list without items has no selection.
  if (is_indexed(kind_)) value_ = items_.empty() ? -1 : 0;
}

// Brings a value into what the kind allows. With a range of 0 to 10, 15 becomes 10; a check box
// turns 7 into 1; a combo with three items turns 3 into -1. Other kinds take the value as it is.
int control::clamp(int v) const {
  if (has_value_range(kind_)) return std::clamp(v, options_.minimum, options_.maximum);
  if (is_toggle(kind_)) return v != 0 ? 1 : 0;
  if (is_indexed(kind_)) return v >= 0 && v < static_cast<int>(items_.size()) ? v : -1;
  return v;
}

// Shows a program change in the view without running on_change_, which is kept for user input.
void control::changed_by_program() { owner_.mirror(*this); }

void control::fire_change() {
  if (owner_.filling()) return;
  if (on_change_) on_change_(*this);
}

// Call after value_ is set: a control that is on switches off the others of its group. A group of
// 0 or less means ungrouped. The members switched off are mirrored but get no on_change_.
void control::uncheck_group_members() {
  if (options_.group <= 0 || value_ == 0) return;
  for (const auto& other : owner_.controls()) {
    if (other.get() == this || other->options_.group != options_.group || other->value_ == 0) continue;
    other->value_ = 0;
    other->changed_by_program();
  }
}

void control::set_caption(std::string_view text) {
  caption_ = translate_caption(text);
  changed_by_program();
}

void control::set_items(std::vector<std::string> items) {
  items_.clear();
  for (const std::string& item : items) items_.push_back(translate_caption(item));
  // The selection stays at its index if that still exists: index 4 becomes -1 when the new list
  // has three items.
  if (is_indexed(kind_)) value_ = clamp(value_);
  changed_by_program();
}

void control::set_text(std::string_view text) {
  text_ = std::string(text);
  changed_by_program();
}

void control::set_value(int value) {
  value_ = clamp(value);
  uncheck_group_members();
  changed_by_program();
}

void control::set_date_time(const date_time_value& value) {
  // An invalid date is dropped silently and the old one stays.
  if (!valid_date(value)) return;
  date_time_ = value;
  changed_by_program();
}

void control::set_colour(std::uint32_t rgb) {
  colour_ = rgb & 0xFFFFFF;
  changed_by_program();
}

void control::set_range(int minimum, int maximum) {
  options_.minimum = minimum;
  // The minimum wins over a smaller maximum: (10, 5) gives the range 10 to 10.
  options_.maximum = std::max(minimum, maximum);
  value_ = clamp(value_);
  changed_by_program();
}

void control::set_enabled(bool on) {
  enabled_ = on;
  changed_by_program();
}

void control::set_visible(bool on) {
  visible_ = on;
  changed_by_program();
}

// Setting it clears the flag on the other controls, which leaves one default control per form for
// Enter. The others are not mirrored.
void control::set_default(bool on) {
  if (on)
    for (const auto& other : owner_.controls())
      if (other.get() != this) other->default_ = false;
  default_ = on;
  changed_by_program();
}

// Several controls may carry this flag; form::user_key takes the first usable one in order of
// adding.
void control::set_cancel(bool on) {
  cancel_ = on;
  changed_by_program();
}

// False means the click was refused. The value and its group are settled before the handlers run,
// so these read the final state, and on_change_ comes before on_click_.
bool control::user_click() {
  if (!enabled_ || !visible_ || owner_.filling()) return false;
  if (is_toggle(kind_)) {
    // A grouped member stays down when clicked again, as radio items do.
    const int next = options_.group > 0 ? 1 : (value_ != 0 ? 0 : 1);
    // Clicking a grouped member that is already down skips on_change_, but on_click_ still runs.
    if (next != value_) {
      value_ = next;
      uncheck_group_members();
      owner_.mirror(*this);
      fire_change();
    }
  }
  if (on_click_) on_click_(*this);
  return true;
}

bool control::user_set_value(int value) {
  if (!enabled_ || !visible_ || owner_.filling()) return false;
  const int v = clamp(value);
  // Compared after clamping, so a step past the maximum while already there fires nothing and
  // still counts as accepted.
  if (v == value_) return true;
  value_ = v;
  uncheck_group_members();
  owner_.mirror(*this);
  fire_change();
  return true;
}

bool control::user_set_text(std::string_view text) {
  if (!enabled_ || !visible_ || owner_.filling()) return false;
  if (text == text_) return true;
  // Not mirrored back to the view, unlike text that user_type or user_paste builds up here.
  text_ = std::string(text);
  fire_change();
  return true;
}

bool control::user_type(std::uint32_t character) {
  if (kind_ != control_kind::edit || !enabled_ || !visible_ || character == 0) return false;
  // Control characters (Enter's CR, Esc, Tab) never become text.
  if (character < 0x20 || character == 0x7F) return false;
  // The filter may replace the character or return 0 to drop it, which is why its result is
  // checked again.
  const std::uint32_t c = key_filter_ ? key_filter_(character) : character;
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
  if (c == 0 || c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  std::string add;
  // Encodes the character as one to four UTF-8 bytes: U+00E9 gives C3 A9, U+20AC gives E2 82 AC
  // and U+1F600 gives F0 9F 98 80.
  if (c < 0x80) {
    add += static_cast<char>(c);
  } else if (c < 0x800) {
    add += static_cast<char>(0xC0 | (c >> 6));
    add += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    add += static_cast<char>(0xE0 | (c >> 12));
    add += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    add += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    add += static_cast<char>(0xF0 | (c >> 18));
    add += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    add += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    add += static_cast<char>(0x80 | (c & 0x3F));
  }
  // The model has no caret, so typed text goes to the end.
  text_ += add;
  owner_.mirror(*this);
  fire_change();
  return true;
}

bool control::user_paste(std::string text) {
  if (kind_ != control_kind::edit || !enabled_ || !visible_) return false;
  // The hook sees the text first and can refuse it. key_filter_ is not applied to pasted
  // characters.
  if (paste_hook_ && !paste_hook_(text)) return false;
  if (text.empty()) return true;
  text_ += text;
  owner_.mirror(*this);
  fire_change();
  return true;
}

// Takes the whole text, since the model knows no selection. An empty edit answers true without a
// change event.
bool control::user_cut() {
  if (kind_ != control_kind::edit || !enabled_ || !visible_) return false;
  if (!cut_allowed()) return false;
  if (text_.empty()) return true;
  text_.clear();
  owner_.mirror(*this);
  fire_change();
  return true;
}

bool control::user_set_date_time(const date_time_value& value) {
  if (!enabled_ || !visible_ || owner_.filling() || !valid_date(value)) return false;
  if (value == date_time_) return true;
  date_time_ = value;
  fire_change();
  return true;
}

// --- form

form::form(form_options options) : options_(std::move(options)) {
  caption_ = translate_caption(options_.caption);
}

form::~form() {
  // The view goes first: its widgets may still report to the controls while they are torn down.
  ++filling_;
  // Reset by hand while the controls and filling_ still exist, rather than left to the order in
  // which members are destroyed.
  view_.reset();
}

// The backend installed at the first show is the one the form keeps.
void form::ensure_view() {
  if (view_) return;
  view_ = current_form_backend().create_view(*this);
}

control& form::add(control_kind kind, control_options options) {
  // Ids are positions counted from 1, which find relies on, so controls must not be removed or
  // reordered. Each is held by pointer, so the returned reference survives growth of the vector.
  controls_.push_back(
      std::make_unique<control>(*this, static_cast<int>(controls_.size()) + 1, kind, std::move(options)));
  control& c = *controls_.back();
  mirror(c);
  return c;
}

control* form::find(int id) {
  // 0 stands for no control, so find(0) gives null and callers can pass an empty focus.
  if (id < 1 || id > static_cast<int>(controls_.size())) return nullptr;
  return controls_[static_cast<std::size_t>(id - 1)].get();
}

void form::set_caption(std::string_view text) {
  caption_ = translate_caption(text);
  if (view_) view_->update_caption();
}

void form::mirror(const control& c) {
  if (!view_) return;
  // A counter instead of a flag, so that a mirror nested in another does not end the outer one's
  // protection.
  ++filling_;
  view_->update(c);
  --filling_;
}

void form::show(bool activate) {
  ensure_view();
  open_ = true;
  result_ = modal_result::none;
  ++filling_;
  // Controls changed before the view existed were not mirrored, so the whole set is sent now.
  for (const auto& c : controls_) view_->update(*c);
  --filling_;
  view_->show(activate && options_.style != form_style::popup);
  // With no focus yet, it goes to the first enabled, visible control that is not a label or panel.
  // A form shown again keeps the focus it had.
  if (focused() == 0 && options_.style != form_style::popup) {
    for (const auto& c : controls_) {
      const bool takes_focus = c->kind() != control_kind::label && c->kind() != control_kind::panel;
      if (takes_focus && c->enabled() && c->visible()) {
        focus(*c);
        break;
      }
    }
  }
}

// With free_on_close the form must have been created with new, because close deletes it. The owner
// is stored first, since the view may read it while showing.
void form::show_modeless(form* owner, bool free_on_close) {
  owner_ = owner;
  free_on_close_ = free_on_close;
  show(true);
}

modal_result form::run_modal() {
  show(true);
  window_system& ws = current_window_system();
  // Tells close that a loop has to be ended. A form closed during show above skips the loop, and
  // its result is returned.
  ++modal_depth_;
  // open_ is tested again after each run, as the loop can return while this form is still open.
  while (open_) {
    if (!ws.run_loop()) {
      // Nothing could ever close it (no window system, or a headless run out of work).
      close(modal_result::none);
      break;
    }
  }
  --modal_depth_;
  return result_;
}

void form::close(modal_result result) {
  // A second close does nothing, so the first result stands.
  if (!open_) return;
  open_ = false;
  result_ = result;
  if (view_) view_->hide();
  if (modal_depth_ > 0) current_window_system().quit_loop();
  // Runs after the state is final, so the handler sees the form closed with its result set.
  if (on_close_) on_close_(*this);
  if (free_on_close_) {
    // Cleared first so that a later close cannot post a second delete.
    free_on_close_ = false;
    form* self = this;
    // Freed once the current event is over: the close may come from one of its own handlers.
    current_window_system().post([self] { delete self; });
  }
}

// True means the key was used up. Esc and Enter are decided by the form before the focused control
// is asked.
bool form::user_key(key_code key, std::uint32_t character) {
  if (!open_) return false;
  if (key == key_code::escape) {
    for (const auto& c : controls_)
      if (c->is_cancel() && c->enabled() && c->visible()) {
        c->user_click();
        // The click's handler may have closed the form with its own result; cancel applies only if
        // it is still open.
        if (open_) close(modal_result::cancel);
        return true;
      }
    close(modal_result::cancel);
    return true;
  }
  if (key == key_code::enter) {
    for (const auto& c : controls_)
      if (c->is_default() && c->enabled() && c->visible()) {
        c->user_click();
        return true;
      }
    return true;  // swallowed either way: an edit never gets a line break
  }
  control* target = find(focused());
  if (target && target->kind() == control_kind::edit && key == key_code::other)
    return target->user_type(character);
  // Keys other than typed characters go to the hook of the focused control, whatever its kind, and
  // the hook's answer decides whether the key was used.
  if (target && key != key_code::other && target->key_hook_ && target->enabled() && target->visible())
    return target->key_hook_(key);
  return false;
}

void form::user_focus(int control_id) {
  control* c = find(control_id);
  if (c == nullptr || !c->enabled() || !c->visible()) return;
  focused_ = control_id;
  // A view that already shows this focus is not told again.
  if (view_ && view_->focused() != control_id) view_->focus(*c);
  set_focused(control_id);
}

// The program's way to move the focus; a disabled or hidden control is refused without a message.
void form::focus(control& c) {
  if (!c.enabled() || !c.visible()) return;
  focused_ = c.id();
  if (view_) view_->focus(c);
  set_focused(c.id());
}

void form::set_focused(int control_id) {
  // Kept apart from the view's focus: a desktop view may already show the new focus when it tells.
  const int before = std::exchange(hooked_focus_, control_id);
  if (before == control_id) return;
  // The control losing the focus is told before the one gaining it.
  if (control* old = find(before); old != nullptr && old->focus_hook_) old->focus_hook_(*old, false);
  if (control* now = find(control_id); now != nullptr && now->focus_hook_) now->focus_hook_(*now, true);
}

int form::focused() const {
  // A view with a real window knows the focus best; otherwise the form's own record answers.
  if (view_ && view_->window() != 0) return view_->focused();
  return focused_;
}

}  // namespace platform
