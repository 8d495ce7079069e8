/*
 * Runs forms and their controls on a headless window system, with no desktop needed. Setters such
 * as set_value act for the program and stay silent, while the user_ calls act for the user, are
 * refused where a user could not act, and fire the change handlers. Keys enter either at the form
 * through user_key or at the window system through inject_key, and both ways reach the default
 * button, the cancel action and the focused control. Tests that need time or windows create a
 * virtual clock, a headless system on it and a scope that puts it in use, in that order and before
 * the form, so the form is destroyed first.
 */
#include "platform/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_windows.h"

namespace {

using platform::control;
using platform::control_kind;
using platform::control_options;
using platform::date_time_value;
using platform::form;
using platform::form_options;
using platform::key_code;
using platform::modal_result;

// Options built field by field (designated initializers that leave fields out warn here).
control_options opt(std::string caption = "", int group = 0, bool bold = false,
                    std::vector<std::string> items = {}) {
  control_options o;
  o.caption = std::move(caption);
  o.group = group;
  o.bold = bold;
  o.items = std::move(items);
  return o;
}
form_options fopt(std::string caption = "", std::int32_t width = 320, std::int32_t height = 200) {
  form_options o;
  o.caption = std::move(caption);
  o.width = width;
  o.height = height;
  return o;
}

// A form with one control of every kind, each recording its change events as "<kind>".
class ScriptedForm : public ::testing::Test {
 protected:
  // The handlers registered here capture this and append to events_, which is already constructed
  // when the body runs, though it is declared after form_.
  ScriptedForm() : ws_(clock_), use_(ws_), form_(fopt("Gallery", 400, 300)) {
    for (control_kind k : kinds) {
      control_options o = opt(platform::control_kind_name(k));
      o.bounds = {0, 0, 80, 24};
      // Three items make 0 to 2 the valid choices of the combo, which is why a later test can use
      // 17 as an item that does not exist.
      if (k == control_kind::combo || k == control_kind::tabs || k == control_kind::tool_bar)
        o.items = {"one", "two", "three"};
      // The range 1 to 60 is what the clamping checks rely on: 99 becomes 60 and -5 becomes 1.
      if (k == control_kind::spin_button || k == control_kind::track_bar || k == control_kind::tool_bar) {
        o.minimum = 1;
        o.maximum = 60;
      }
      control& c = form_.add(k, o);
      c.on_change([this](control& ch) { events_.push_back(platform::control_kind_name(ch.kind())); });
    }
  }
  // Finds the first control of the kind, which is the only one because the constructor adds each
  // kind once. A missing kind throws, as there is no reference to return.
  control& get(control_kind k) {
    for (const auto& c : form_.controls())
      if (c->kind() == k) return *c;
    throw std::logic_error("no such control");
  }

  static constexpr control_kind kinds[] = {
      control_kind::button,       control_kind::check_box,   control_kind::label,
      control_kind::edit,         control_kind::combo,       control_kind::time_picker,
      control_kind::date_picker,  control_kind::tabs,        control_kind::panel,
      control_kind::tool_bar,     control_kind::spin_button, control_kind::track_bar,
      control_kind::speed_button, control_kind::drawable};

  // The order of these members matters: each one down to form_ depends on those above it, and
  // destruction runs in reverse, so the form goes while its window system is still in use.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_;
  platform::scoped_window_system use_;
  form form_;
  std::vector<std::string> events_;
};

TEST_F(ScriptedForm, ValuesSetByTheProgramReadBackAndFireNothing) {
  form_.show();
  get(control_kind::check_box).set_checked(true);
  get(control_kind::edit).set_text("hello");
  get(control_kind::combo).set_value(2);
  get(control_kind::tabs).set_value(1);
  get(control_kind::spin_button).set_value(30);
  get(control_kind::track_bar).set_value(99);  // clamped to the maximum
  get(control_kind::tool_bar).set_value(-5);   // clamped to the minimum
  get(control_kind::speed_button).set_value(1);
  get(control_kind::panel).set_colour(0x12345678);
  get(control_kind::label).set_caption("Label text");
  get(control_kind::time_picker).set_date_time({2026, 12, 18, 23, 59, 58});
  get(control_kind::date_picker).set_date_time({2024, 2, 29});
  get(control_kind::date_picker).set_date_time({2023, 2, 29});  // no such day: ignored

  EXPECT_TRUE(get(control_kind::check_box).checked());
  EXPECT_EQ(get(control_kind::edit).text(), "hello");
  EXPECT_EQ(get(control_kind::combo).value(), 2);
  EXPECT_EQ(get(control_kind::tabs).value(), 1);
  EXPECT_EQ(get(control_kind::spin_button).value(), 30);
  EXPECT_EQ(get(control_kind::track_bar).value(), 60);
  EXPECT_EQ(get(control_kind::tool_bar).value(), 1);
  EXPECT_EQ(get(control_kind::speed_button).value(), 1);
  // Only the low 24 bits of a colour are kept: 0x12345678 reads back as 0x345678.
  EXPECT_EQ(get(control_kind::panel).colour(), 0x345678u);
  EXPECT_EQ(get(control_kind::label).caption(), "Label text");
  EXPECT_EQ(get(control_kind::time_picker).date_time(), (date_time_value{2026, 12, 18, 23, 59, 58}));
  // The 2023 date was refused as a whole, so the earlier leap day is still there.
  EXPECT_EQ(get(control_kind::date_picker).date_time(), (date_time_value{2024, 2, 29}));
  EXPECT_EQ(platform::long_date_text(get(control_kind::date_picker).date_time()),
            "Thursday, 29 February 2024");
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(events_.empty()) << events_.front();
}

TEST_F(ScriptedForm, EachUserChangeFiresOnceAndARepeatFiresNothing) {
  form_.show();
  // Pairs a kind with one user action on it; act passes on whether the control accepted the
  // action.
  struct step {
    control_kind kind;
    std::function<bool(control&)> act;
  };
  const std::vector<step> steps = {
      {control_kind::check_box, [](control& c) { return c.user_click(); }},
      {control_kind::edit, [](control& c) { return c.user_set_text("abc"); }},
      {control_kind::combo, [](control& c) { return c.user_set_value(1); }},
      {control_kind::tabs, [](control& c) { return c.user_set_value(2); }},
      {control_kind::spin_button, [](control& c) { return c.user_set_value(7); }},
      {control_kind::track_bar, [](control& c) { return c.user_set_value(8); }},
      {control_kind::tool_bar, [](control& c) { return c.user_set_value(9); }},
      {control_kind::speed_button, [](control& c) { return c.user_click(); }},
      {control_kind::time_picker,
       [](control& c) {
         return c.user_set_date_time({2000, 1, 1, 12, 30, 0});
       }},
      {control_kind::date_picker,
       [](control& c) {
         return c.user_set_date_time({2027, 7, 4});
       }},
  };
  for (const step& s : steps) {
    events_.clear();
    // A change must be accepted and must fire exactly one event, named after the kind. Clearing
    // events_ beforehand keeps the steps independent.
    ASSERT_TRUE(s.act(get(s.kind))) << platform::control_kind_name(s.kind);
    EXPECT_EQ(events_, std::vector<std::string>{platform::control_kind_name(s.kind)});
    events_.clear();
    // The same value again is no change (a toggle flips back, so it is skipped).
    if (s.kind != control_kind::check_box && s.kind != control_kind::speed_button) {
      s.act(get(s.kind));
      EXPECT_TRUE(events_.empty()) << platform::control_kind_name(s.kind);
    }
  }
  events_.clear();
  get(control_kind::combo).user_set_value(17);  // no such item: none selected
  // The combo stood at 1 from the steps above, so falling back to -1 is itself a change and fires
  // once.
  EXPECT_EQ(get(control_kind::combo).value(), -1);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(ScriptedForm, DisabledAndHiddenControlsTakeNoInput) {
  control& check = get(control_kind::check_box);
  check.set_enabled(false);
  EXPECT_FALSE(check.user_click());
  // Enabling it again separates the two conditions: the second click is refused on a control that
  // is enabled but hidden.
  check.set_enabled(true);
  check.set_visible(false);
  EXPECT_FALSE(check.user_click());
  EXPECT_FALSE(check.checked());
  EXPECT_TRUE(events_.empty());
}

TEST_F(ScriptedForm, ButtonClicksReachTheirHandler) {
  int clicks = 0;
  get(control_kind::button).on_click([&](control&) { ++clicks; });
  form_.show();
  EXPECT_TRUE(get(control_kind::button).user_click());
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(events_.empty());  // a click is no change of value
}

TEST(Forms, ExclusiveCheckBoxesAndSpeedButtonsKeepOneDown) {
  form f(fopt());
  std::vector<control*> group;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    group.push_back(&f.add(control_kind::check_box, opt("c", 1, i == 0)));
    // i is captured by value because it is gone when the handler runs, while changes is shared by
    // reference so that the counts can be read here.
    group.back()->on_change([&changes, i](control&) { ++changes[static_cast<std::size_t>(i)]; });
  }
  control& free = f.add(control_kind::check_box, opt("free"));
  f.show();
  free.set_checked(true);
  group[0]->set_checked(true);  // filling: silent
  EXPECT_EQ(changes, (std::vector<int>{0, 0, 0}));
  // Checking the third box releases the first, but only the clicked box reports a change; the
  // released one stays silent, hence {0, 0, 1}.
  group[2]->user_click();
  EXPECT_FALSE(group[0]->checked());
  EXPECT_TRUE(group[2]->checked());
  EXPECT_TRUE(free.checked());  // other groups are left alone
  group[2]->user_click();       // a member that is down stays down
  EXPECT_TRUE(group[2]->checked());
  EXPECT_EQ(changes, (std::vector<int>{0, 0, 1}));
  // Bold was set on the first box alone and is independent of being checked, so losing the check
  // leaves it.
  EXPECT_TRUE(group[0]->bold());
}

TEST(Forms, EditKeyFilterPasteAndCutHooks) {
  form f(fopt());
  control& edit = f.add(control_kind::edit, opt());
  int changes = 0;
  edit.on_change([&](control&) { ++changes; });
  // Digits only; lower-case a becomes upper-case A.
  edit.set_key_filter([](std::uint32_t c) -> std::uint32_t {
    // What the filter returns is what gets typed, and 0 drops the key. The four keys '1', 'x',
    // 'a', '2' thus give "1A2" and three changes.
    if (c == 'a') return 'A';
    return c >= '0' && c <= '9' ? c : 0;
  });
  f.show();
  for (std::uint32_t c : {'1', 'x', 'a', '2'}) f.user_key(key_code::other, c);
  EXPECT_EQ(edit.text(), "1A2");
  EXPECT_EQ(changes, 3);

  // The hook may rewrite the text in place before it goes in, or return false to refuse the paste
  // altogether.
  edit.set_paste_hook([](std::string& text) {
    if (text.find('\n') != std::string::npos) return false;
    text += "!";
    return true;
  });
  EXPECT_FALSE(edit.user_paste("a\nb"));
  EXPECT_TRUE(edit.user_paste("34"));
  // "34" became "34!" in the hook. The '!' would not pass the key filter, so pasted text does not
  // go through it.
  EXPECT_EQ(edit.text(), "1A234!");
  bool allow_cut = false;
  // allow_cut is captured by reference, so setting it later changes the answer of the hook already
  // installed.
  edit.set_cut_hook([&] { return allow_cut; });
  EXPECT_FALSE(edit.user_cut());
  EXPECT_EQ(edit.text(), "1A234!");
  allow_cut = true;
  EXPECT_TRUE(edit.user_cut());
  EXPECT_EQ(edit.text(), "");
  // Three typed characters, one paste and one cut make five; the refused paste and the refused cut
  // count for nothing.
  EXPECT_EQ(changes, 5);

  // With the digit filter still in place the euro sign would be turned into 0 and dropped.
  edit.set_key_filter(nullptr);
  f.user_key(key_code::other, 0x20AC);  // the euro sign, three bytes of UTF-8
  EXPECT_EQ(edit.text(), "\xE2\x82\xAC");
}

TEST(Forms, EnterClicksTheDefaultButtonAndNeverReachesAnEdit) {
  form f(fopt());
  control& edit = f.add(control_kind::edit, opt());
  control& ok = f.add(control_kind::button, opt("OK"));
  ok.set_default(true);
  ok.on_click([&](control&) { f.close(modal_result::ok); });
  f.show();
  // The edit holds the focus, so Enter has to be taken by the form before it gets there for the
  // button to be clicked.
  ASSERT_EQ(f.focused(), edit.id());
  f.user_key(key_code::other, 'x');
  EXPECT_TRUE(f.user_key(key_code::enter, '\r'));
  EXPECT_EQ(edit.text(), "x");
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.result(), modal_result::ok);
  // Without a default button Enter is swallowed too, and a CR typed as a character is no text.
  form g(fopt());
  control& e2 = g.add(control_kind::edit, opt());
  g.show();
  EXPECT_TRUE(g.user_key(key_code::enter, '\r'));
  // This goes straight to the edit, past the form's key handling, so the edit itself must turn the
  // CR away.
  EXPECT_FALSE(e2.user_type('\r'));
  EXPECT_EQ(e2.text(), "");
  EXPECT_TRUE(g.is_open());
}

TEST(Forms, EscapeClosesThroughTheCancelButtonOrDirectly) {
  for (bool with_cancel : {false, true}) {
    form f(fopt());
    control& edit = f.add(control_kind::edit, opt());
    int cancel_clicks = 0;
    if (with_cancel) {
      control& cancel = f.add(control_kind::button, opt("Cancel"));
      cancel.set_cancel(true);
      // The handler only counts and does not close the form, so the close and the cancel result
      // below come from the form's own handling of Escape.
      cancel.on_click([&](control&) { ++cancel_clicks; });
    }
    int closes = 0;
    f.on_close([&](form&) { ++closes; });
    f.show();
    EXPECT_TRUE(f.user_key(key_code::escape, 0x1B));
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.result(), modal_result::cancel);
    EXPECT_EQ(cancel_clicks, with_cancel ? 1 : 0);
    // Both routes must run the close handler exactly once, with or without a button click on the
    // way.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(edit.text(), "");
  }
}

TEST(Forms, AModalRunKeepsA40MillisecondTimerFiring) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form f(fopt("Wait"));
  f.add(control_kind::label, opt("Please wait"));
  int ticks = 0;
  const platform::timer_id t = ws.start_timer(40, [&] { ++ticks; });
  // The Escape is delivered from inside the modal loop; it is what makes run_modal return.
  ws.call_once(1010, [&] { f.user_key(key_code::escape, 0); });
  EXPECT_EQ(f.run_modal(), modal_result::cancel);
  // Ticks fall at 40, 80 and so on up to 1000 ms, which makes 25; the next would come at 1040,
  // after the Escape at 1010.
  EXPECT_EQ(ticks, 25);
  EXPECT_EQ(ws.loop_depth(), 0);
  ws.stop_timer(t);
}

TEST(Forms, AModalRunThatNothingCanEndGivesUp) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form f(fopt());
  // No timer is pending and no input will come, so waiting would never end. The run returns none
  // and leaves the form closed.
  EXPECT_EQ(f.run_modal(), modal_result::none);
  EXPECT_FALSE(f.is_open());
}

TEST(Forms, ASelfFreeingModelessFormGoesAfterItsClose) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form owner(fopt("Owner"));
  owner.show();
  bool closed = false;
  auto* child = new form(fopt("Child"));  // freed by itself once closed
  child->on_close([&](form&) { closed = true; });
  control& b = child->add(control_kind::button, opt("Close"));
  b.on_click([child](control&) { child->close(modal_result::ok); });
  // The true argument hands the form's lifetime to itself, so the test must not delete it.
  child->show_modeless(&owner, true);
  EXPECT_EQ(child->owner(), &owner);
  // The child and its button have to outlive this call, because the click handler is still running
  // when close() is called. The freeing therefore waits for run_pending below, after which neither
  // may be touched.
  b.user_click();  // closes from inside its own handler
  EXPECT_TRUE(closed);
  ws.run_pending();  // the leak checker fails the test if it was not freed
}

TEST(Forms, CaptionsPassTheTranslationHook) {
  auto previous =
      platform::set_caption_translator([](std::string_view s) { return "[" + std::string(s) + "]"; });
  form f(fopt("Title"));
  control& c = f.add(control_kind::combo, opt("Pick", 0, false, {"a", "b"}));
  EXPECT_EQ(f.caption(), "[Title]");
  EXPECT_EQ(c.caption(), "[Pick]");
  EXPECT_EQ(c.items(), (std::vector<std::string>{"[a]", "[b]"}));
  // The weekday and the month name go through the hook one by one; the numbers and the punctuation
  // do not.
  EXPECT_EQ(platform::long_date_text({2026, 12, 18}), "[Friday], 18 [December] 2026");
  // The translator is shared by the whole process, so leaving it in place would put brackets into
  // the texts that later tests compare.
  platform::set_caption_translator(previous);
}

TEST(Forms, LongDatesOfKnownWeekdays) {
  struct row {
    date_time_value d;
    const char* text;
  };
  // The dates sit around the century rule: 2000 is a leap year, 1900 and 2100 are not. A date that
  // does not exist gives an empty text.
  const row rows[] = {
      {{2000, 1, 1}, "Saturday, 1 January 2000"},
      {{1900, 3, 1}, "Thursday, 1 March 1900"},
      {{2026, 12, 18}, "Friday, 18 December 2026"},
      {{2100, 2, 29}, ""},  // 2100 is no leap year
      {{2026, 13, 1}, ""},
  };
  for (const row& r : rows) EXPECT_EQ(platform::long_date_text(r.d), r.text) << r.d.year;
}

TEST(Forms, KeysTheDesktopDeliversGoThroughTheKeyPreview) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form f(fopt("Keys"));
  control& edit = f.add(control_kind::edit, opt());
  control& ok = f.add(control_kind::button, opt("OK"));
  ok.set_default(true);
  int ok_clicks = 0;
  ok.on_click([&](control&) { ++ok_clicks; });
  f.show();
  ASSERT_NE(f.view()->window(), 0u);
  // An injected key names no target window, so the form must be in the foreground to receive it.
  ASSERT_EQ(ws.foreground_window(), f.view()->window());
  ws.inject_key(platform::event_kind::key_down, key_code::other, 'q');
  // The OK handler only counts, which keeps the form open for the Escape that follows.
  ws.inject_key(platform::event_kind::key_down, key_code::enter, '\r');
  EXPECT_EQ(edit.text(), "q");
  EXPECT_EQ(ok_clicks, 1);
  ws.inject_key(platform::event_kind::key_down, key_code::escape, 0x1B);
  EXPECT_FALSE(f.is_open());
  // The view and its window can still be queried after the close; the window is hidden.
  EXPECT_FALSE(ws.is_visible(f.view()->window()));
}

TEST(Forms, NamedKeysReachTheFocusedControlsHookAndFocusMovesAreTold) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form f(fopt("Hooks"));
  control& edit = f.add(control_kind::edit, opt());
  control& other = f.add(control_kind::edit, opt());
  std::vector<std::string> told;
  // Returning true marks the key as handled. Only up and down are sent to this edit, so anything
  // other than up is recorded as "down".
  edit.set_key_hook([&](key_code k) {
    told.push_back(k == key_code::up ? "up" : "down");
    return true;
  });
  auto hook = [&](control& c, bool in) { told.push_back(std::to_string(c.id()) + (in ? " in" : " out")); };
  edit.set_focus_hook(hook);
  other.set_focus_hook(hook);
  f.show();
  ws.inject_key(platform::event_kind::key_down, key_code::up);
  ws.inject_key(platform::event_kind::key_down, key_code::down);
  f.user_focus(other.id());
  // The control already has the focus, so this repeat must add no entry to the list.
  f.user_focus(other.id());
  EXPECT_FALSE(f.user_key(key_code::up, 0)) << "a control without a key hook leaves the key";
  // Unlike a value set by the program, a focus move made by the program is told to the hooks too.
  f.focus(edit);
  // Ids follow the order of adding, so the edits are 1 and 2. The first "1 in" comes from show(),
  // and on each move the control losing focus is told before the one gaining it.
  EXPECT_EQ(told, (std::vector<std::string>{"1 in", "up", "down", "1 out", "2 in", "2 out", "1 in"}));
}

TEST(Forms, ADrawableControlIsAWindowSystemControlInTheForm) {
  platform::virtual_clock clock;
  platform::headless_window_system ws(clock);
  platform::scoped_window_system use(ws);
  form_options o = fopt("Kit", 200, 100);
  o.position = platform::point{100, 50};
  form f(o);
  control_options co = opt();
  co.bounds = {10, 20, 60, 70};
  control& d = f.add(control_kind::drawable, co);
  std::vector<platform::point> downs;
  d.set_drawable_handler([&](const platform::window_event& e) {
    if (e.kind == platform::event_kind::mouse_down) downs.push_back({e.x, e.y});
  });
  f.show();
  ASSERT_NE(d.drawable_window(), 0u);
  EXPECT_EQ(ws.window(d.drawable_window())->parent, f.view()->window());
  // The pointer is injected in screen coordinates, and the handler gets them relative to the
  // control: 115 - 100 - 10 = 5 across and 75 - 50 - 20 = 5 down.
  EXPECT_EQ(
      ws.inject_pointer(platform::event_kind::mouse_down, {100 + 15, 50 + 25}, platform::mouse_button::left),
      d.drawable_window());
  EXPECT_EQ(downs, (std::vector<platform::point>{{5, 5}}));
}

TEST(Forms, FocusGoesToTheFirstControlThatTakesIt) {
  form f(fopt());
  f.add(control_kind::label, opt());
  control& disabled = f.add(control_kind::edit, opt());
  disabled.set_enabled(false);
  control& second = f.add(control_kind::edit, opt());
  f.show();
  // The label takes no focus and the first edit is disabled, so the third control added is the
  // first one that qualifies.
  EXPECT_EQ(f.focused(), second.id());
  // Asking for a disabled control moves nothing; the focus stays where it was instead of being
  // lost.
  f.user_focus(disabled.id());
  EXPECT_EQ(f.focused(), second.id());
}

}  // namespace
