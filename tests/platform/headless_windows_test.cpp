/*
 * Checks the headless window system on a virtual clock, so timers are tested without waiting in
 * real time. The fixture's recorders turn timer calls and window events into strings, which the
 * tests mostly compare as whole lists. Timers and posted work wait until a test runs the loop,
 * while injected input reaches its window during the call itself. Window ids count up from 1 in
 * order of creation, so the numbers in the expected strings depend on the order in which a test
 * makes its windows.
 */
#include "platform/headless_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::event_kind;
using platform::headless_window_system;
using platform::mouse_button;
using platform::point;
using platform::rect;
using platform::window_event;
using platform::window_id;
using platform::window_kind;
using platform::window_options;

// A fresh virtual clock and window system for each test.
class HeadlessWindows : public ::testing::Test {
 protected:
  // The clock counts nanoseconds; the division drops any part of a millisecond.
  std::int64_t now_ms() const { return clock_.counter() / 1'000'000; }

  // Records "<ms> <name>" each time it is called.
  std::function<void()> recorder(std::string name) {
    // name is captured by value because the callback runs after recorder has returned.
    return [this, name] { calls_.push_back(std::to_string(now_ms()) + " " + name); };
  }

  // A window whose events are recorded as "<window> <event> <x> <y>".
  window_id make_window(window_kind kind, rect bounds, window_id parent = 0) {
    window_options o;
    o.kind = kind;
    o.bounds = bounds;
    o.parent = parent;
    return ws_.create_window(o, [this](const window_event& e) {
      events_.push_back(std::to_string(e.window) + " " + platform::event_name(e.kind) + " " +
                        std::to_string(e.x) + " " + std::to_string(e.y));
    });
  }

  // Must stay ahead of ws_, which is built on it: members are destroyed in reverse order, so the
  // clock outlives the window system.
  platform::virtual_clock clock_;
  headless_window_system ws_{clock_};
  std::vector<std::string> calls_;
  std::vector<std::string> events_;
};

TEST_F(HeadlessWindows, TimersAndOneShotFireInTimeOrderOverASecond) {
  ws_.start_timer(40, recorder("a40"));
  ws_.start_timer(25, recorder("b25"));
  ws_.call_once(10, recorder("once10"));
  ws_.advance_milliseconds(1000);

  // The first hundred milliseconds worked out by hand: 10, then the multiples of 25 and of 40.
  const std::vector<std::string> head = {"10 once10", "25 b25", "40 a40", "50 b25",
                                         "75 b25",    "80 a40", "100 b25"};
  ASSERT_GE(calls_.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(calls_.begin(), calls_.begin() + head.size()), head);
  // 1000 / 40 = 25 and 1000 / 25 = 40 calls, the last ones at 1000 ms itself; one one-shot call.
  EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(), [](auto& c) { return c.ends_with("a40"); }), 25);
  EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(), [](auto& c) { return c.ends_with("b25"); }), 40);
  EXPECT_EQ(calls_.size(), 66u);
  // Both timers are due at 1000 ms, so only the time is checked and the order of the two calls is
  // left open.
  EXPECT_EQ(calls_.back().substr(0, 5), "1000 ");
  EXPECT_EQ(now_ms(), 1000);
  // Never out of time order.
  std::int64_t last = 0;
  for (const std::string& c : calls_) {
    // stoll stops at the space, so "40 a40" gives 40.
    const std::int64_t t = std::stoll(c);
    EXPECT_GE(t, last) << c;
    last = t;
  }
}

TEST_F(HeadlessWindows, ChangedIntervalAppliesFromTheNextPeriod) {
  const platform::timer_id t = ws_.start_timer(40, recorder("t"));
  // At 50 ms the call due at 80 ms keeps its time; after it the periods are 100 ms.
  ws_.call_once(50, [&] { EXPECT_TRUE(ws_.set_timer_interval(t, 100)); });
  ws_.advance_milliseconds(300);
  // After 80 ms come 80 + 100 = 180 and 280; the next call, at 380, lies beyond the 300 ms
  // advanced.
  EXPECT_EQ(calls_, (std::vector<std::string>{"40 t", "80 t", "180 t", "280 t"}));
}

TEST_F(HeadlessWindows, ATimerMayRetimeOrStopItselfAndOneShotsCanBeCancelled) {
  // Declared ahead of start_timer because the callback captures it by reference; the real id is in
  // place before the loop runs the callback.
  platform::timer_id t = 0;
  int n = 0;
  t = ws_.start_timer(10, [&] {
    calls_.push_back(std::to_string(now_ms()) + " t");
    if (++n == 1) ws_.set_timer_interval(t, 30);  // next at 20 (already due), then every 30
    if (n == 3) {
      EXPECT_TRUE(ws_.stop_timer(t));
    }
  });
  const platform::timer_id cancelled = ws_.call_once(15, recorder("cancelled"));
  EXPECT_TRUE(ws_.stop_timer(cancelled));
  const platform::timer_id once = ws_.call_once(5, recorder("once"));
  ws_.advance_milliseconds(200);
  // Retiming at 10 ms leaves the call at 20 ms standing; then 20 + 30 = 50 is the third call,
  // which stops the timer.
  EXPECT_EQ(calls_, (std::vector<std::string>{"5 once", "10 t", "20 t", "50 t"}));
  EXPECT_FALSE(ws_.stop_timer(once));  // already fired
  EXPECT_FALSE(ws_.stop_timer(t));
  EXPECT_FALSE(ws_.set_timer_interval(once, 10));
}

TEST_F(HeadlessWindows, WorkPostedFromAnotherThreadRunsOnTheLoopInOrder) {
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    // The posted work captures i by value, since the loop variable is gone by the time it runs.
    for (int i = 1; i <= 3; ++i)
      ws_.post([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
  });
  // The join ensures that the three posts are queued before the loop runs. The vectors need no
  // lock, because only the loop's thread touches them.
  poster.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the loop does
  // Advancing by 0 ms still runs work that is already queued.
  ws_.advance_milliseconds(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (const auto& id : threads) EXPECT_EQ(id, loop_thread);
}

TEST_F(HeadlessWindows, NestedLoopKeepsTimersFiringUntilQuit) {
  ws_.start_timer(
      40, [&] { calls_.push_back(std::to_string(now_ms()) + " depth" + std::to_string(ws_.loop_depth())); });
  bool quit = false;
  ws_.call_once(100, [&] {
    // Has to be set up before run_loop, which holds up this callback until the nested level ends:
    // 100 + 200 = 300 ms.
    ws_.call_once(200, [&] { ws_.quit_loop(); });  // the modal window closes at 300 ms
    quit = ws_.run_loop();
  });
  ws_.advance_milliseconds(1000);
  EXPECT_TRUE(quit);
  // 120 .. 280 ran inside the nested level, the rest outside it; 25 calls over the second either way.
  EXPECT_EQ(calls_.size(), 25u);
  EXPECT_EQ(calls_[1], "80 depth0");
  // Indexes 0 and 1 are the calls at 40 and 80 ms; the five from 120 to 280 take indexes 2 to 6.
  EXPECT_EQ(calls_[2], "120 depth1");
  EXPECT_EQ(calls_[6], "280 depth1");
  EXPECT_EQ(calls_[7], "320 depth0");
}

TEST_F(HeadlessWindows, NestedLoopThatNothingCanEndGivesUp) {
  // With nothing scheduled, virtual time has no event to move on to, so the loop returns false
  // instead of hanging.
  EXPECT_FALSE(ws_.run_loop());  // no timer at all
  ws_.set_loop_limit_milliseconds(500);
  ws_.start_timer(100, [] {});
  EXPECT_FALSE(ws_.run_loop());  // timers, but nothing quits it: stops past the limit
  // The timer's period is 100 ms, so the clock may pass the 500 ms limit by up to one period
  // before the loop stops.
  EXPECT_LE(now_ms(), 600);
  EXPECT_EQ(ws_.loop_depth(), 0);
}

TEST_F(HeadlessWindows, ShowAndInvalidateBringOnePaintAndPresentKeepsThePixels) {
  // Bounds are left, top, right, bottom, so this window is 2 by 2 pixels.
  const window_id w = make_window(window_kind::layered, {10, 20, 12, 22});
  ws_.invalidate(w);
  ws_.run_pending();
  EXPECT_TRUE(events_.empty());  // hidden windows do not paint
  ws_.show_window(w, platform::show_mode::no_activate);
  ws_.invalidate(w);
  // Repeated requests before the loop runs merge into one paint.
  ws_.invalidate(w);
  ws_.run_pending();
  EXPECT_EQ(events_, (std::vector<std::string>{"1 paint 0 0"}));

  const std::uint8_t pixels[] = {1, 2,  3,  4,  5,  6,  7,  8,  99, 99,  // row 0 and padding
                                 9, 10, 11, 12, 13, 14, 15, 16, 99, 99};
  // The picture is given as pixels, width, height and bytes per row. A row has 2 * 4 = 8 bytes of
  // pixels and 2 of padding, which the kept frame leaves out.
  ASSERT_TRUE(ws_.present(w, {pixels, 2, 2, 10}, 128));
  const auto* s = ws_.window(w);
  EXPECT_EQ(s->frame, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(s->frame_alpha, 128);
  EXPECT_EQ(s->frames, 1);
  EXPECT_EQ(ws_.foreground_window(), 0u);  // shown without activation

  // Width 0 is enough to make the picture empty, and the kept height becomes 0 although 7 was
  // passed.
  ASSERT_TRUE(ws_.present(w, {nullptr, 0, 7, 0}, 255));  // empty: the picture is taken away
  EXPECT_TRUE(s->frame.empty());
  EXPECT_EQ(s->frame_height, 0);
  EXPECT_FALSE(ws_.present(w, {nullptr, 1, 1, 4}, 255));  // pixels missing
}

TEST_F(HeadlessWindows, ComposedScreenBlendsLayeredWindowsOverTheRootAsWorkedOut) {
  // The numbers of the same scene on a real X screen with a compositing manager (tests/gui/x11).
  const window_id disc = make_window(window_kind::layered, {0, 0, 2, 1});
  const window_id white = make_window(window_kind::layered, {1, 0, 3, 1});
  const window_id dialog = make_window(window_kind::framed, {0, 1, 3, 2});
  for (const window_id w : {dialog, disc, white}) ws_.show_window(w, platform::show_mode::no_activate);
  const std::uint8_t yellow_half[] = {0, 128, 128, 128, 0, 0, 0, 0};  // B, G, R, A premultiplied; then clear
  const std::uint8_t white_full[] = {255, 255, 255, 255, 255, 255, 255, 255};
  const std::uint8_t grey_half[] = {50, 50, 50, 128};
  ws_.present(disc, {yellow_half, 2, 1, 8}, 255);
  // The constant alpha is 51 / 255 = 0.2 and applies to the whole window, on top of the pixels'
  // own alpha.
  ws_.present(white, {white_full, 2, 1, 8}, 51);
  ws_.present(dialog, {grey_half, 1, 1, 4}, 255);
  const std::vector<std::uint8_t> screen = ws_.compose_screen({0, 0, 4, 2}, 0x2850A0);  // R 40, G 80, B 160
  auto at = [&](int x, int y) {
    // The screen is 4 pixels wide with 4 bytes each in B, G, R, A order, so (1, 1) starts at byte
    // (1 * 4 + 1) * 4 = 20.
    return std::vector<int>(&screen[(y * 4 + x) * 4], &screen[(y * 4 + x) * 4 + 4]);
  };
  // Yellow at alpha 128 over the root: 128 + 40 × 127 / 255 = 148, 128 + 80 × 127 / 255 = 168,
  // 160 × 127 / 255 = 80.
  EXPECT_EQ(at(0, 0), (std::vector<int>{80, 168, 148, 255}));
  // White at constant alpha 51 (over the clear half of the disc): 51 + 0.8 × root.
  EXPECT_EQ(at(1, 0), (std::vector<int>{179, 115, 83, 255}));
  EXPECT_EQ(at(2, 0), (std::vector<int>{179, 115, 83, 255}));
  EXPECT_EQ(at(3, 0), (std::vector<int>{160, 80, 40, 255}));  // the root
  // The framed window is opaque: its half-transparent grey shows as it is, the rest is the theme's grey.
  EXPECT_EQ(at(0, 1), (std::vector<int>{50, 50, 50, 255}));
  EXPECT_EQ(at(1, 1), (std::vector<int>{244, 245, 246, 255}));
}

TEST_F(HeadlessWindows, PointerGoesThroughClickThroughWindowsAndFollowsTheCapture) {
  const window_id below = make_window(window_kind::framed, {0, 0, 100, 100});
  const window_id above = make_window(window_kind::layered, {50, 50, 150, 150});
  ws_.show_window(below, platform::show_mode::activate);
  ws_.show_window(above, platform::show_mode::no_activate);
  events_.clear();

  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_down, {60, 70}, mouse_button::left), above);
  // (60, 70) lies in both windows. Click-through takes the upper one out of the search, so the
  // same point now reaches the one beneath.
  ws_.set_click_through(above, true);
  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_down, {60, 70}, mouse_button::left), below);
  // Only the click-through window covers this point, so no window is hit.
  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_down, {140, 140}, mouse_button::left), 0u);  // the desktop
  ws_.set_click_through(above, false);

  // While captured, every pointer event goes to the capturing window, in its own coordinates.
  ws_.capture_mouse(above);
  events_.clear();
  // The point is outside the window, whose corner is at (50, 50): 10 - 50 = -40 and 20 - 50 = -30.
  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_move, {10, 20}), above);
  ws_.capture_mouse(below);  // another window takes it: the first one hears of it
  ws_.release_mouse();       // releasing tells the window that had it
  EXPECT_EQ(events_,
            (std::vector<std::string>{"2 mouse_move -40 -30", "2 capture_lost 0 0", "1 capture_lost 0 0"}));
  EXPECT_EQ(ws_.mouse_capture(), 0u);
  ws_.release_mouse();  // nothing captured: no event
  EXPECT_EQ(events_.size(), 3u);
}

TEST_F(HeadlessWindows, ControlsGetPointerEventsInTheirOwnCoordinatesAndDieWithTheirWindow) {
  const window_id dialog = make_window(window_kind::framed, {100, 100, 400, 300});
  // A control's bounds are relative to its parent: (100 + 20, 100 + 30) puts its corner at (120,
  // 130) on the screen, so a pointer at (125, 135) is (5, 5) to the control.
  const window_id control = make_window(window_kind::control, {20, 30, 120, 80}, dialog);
  ASSERT_NE(control, 0u);
  EXPECT_EQ(make_window(window_kind::control, {0, 0, 1, 1}, control), 0u);  // controls hold no controls
  ws_.show_window(dialog, platform::show_mode::activate);
  ws_.show_window(control, platform::show_mode::no_activate);
  events_.clear();
  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_move, {125, 135}), control);
  EXPECT_EQ(ws_.inject_pointer(event_kind::mouse_move, {110, 110}), dialog);
  EXPECT_EQ(events_, (std::vector<std::string>{"2 mouse_move 5 5", "1 mouse_move 10 10"}));
  EXPECT_EQ(ws_.pointer().position, (point{110, 110}));
  EXPECT_EQ(ws_.client_origin(control), (point{120, 130}));
  EXPECT_EQ(ws_.client_origin(dialog), (point{100, 100}));
  // Destroying a window takes its controls along. Looking up an id that is gone gives an empty
  // optional or null.
  ws_.destroy_window(dialog);
  EXPECT_FALSE(ws_.client_origin(dialog).has_value());
  EXPECT_EQ(ws_.window(control), nullptr);
}

TEST_F(HeadlessWindows, KeysReachTheWindowFirstAndItsFocusedControlUnlessHandled) {
  std::vector<std::string> keys;
  window_options o;
  const window_id dialog = ws_.create_window(o, [&](const window_event& e) {
    if (e.kind != event_kind::key_down) return;
    keys.push_back("dialog " + std::to_string(e.character));
    // handled is the callback's answer, written through a const reference, so the member has to be
    // mutable. When it is true, the focused control does not see the key.
    e.handled = e.key == platform::key_code::escape;  // a dialog keeps Esc from its controls
  });
  o.kind = window_kind::control;
  o.parent = dialog;
  o.bounds = {0, 0, 10, 10};
  const window_id edit = ws_.create_window(o, [&](const window_event& e) {
    if (e.kind == event_kind::key_down) keys.push_back("edit " + std::to_string(e.character));
  });
  EXPECT_EQ(ws_.inject_key(event_kind::key_down, platform::key_code::other, 'a'),
            0u);  // nothing has the focus
  ws_.show_window(dialog, platform::show_mode::activate);
  EXPECT_EQ(ws_.inject_key(event_kind::key_down, platform::key_code::other, 'a'),
            dialog);  // no focused control
  ASSERT_TRUE(ws_.focus_control(edit));
  EXPECT_FALSE(ws_.focus_control(dialog));  // only controls take it this way
  // The result is the window that saw the key last: both callbacks ran for 'b', while Esc stops at
  // the dialog.
  EXPECT_EQ(ws_.inject_key(event_kind::key_down, platform::key_code::other, 'b'), edit);
  EXPECT_EQ(ws_.inject_key(event_kind::key_down, platform::key_code::escape, 27), dialog);
  // 'a' is 97 and appears once, because the first press found no window with the focus.
  EXPECT_EQ(keys, (std::vector<std::string>{"dialog 97", "dialog 98", "edit 98", "dialog 27"}));
}

TEST_F(HeadlessWindows, PointerStateKeepsHeldButtonsAndKeys) {
  const window_id w = make_window(window_kind::framed, {0, 0, 100, 100});
  ws_.show_window(w, platform::show_mode::activate);
  ws_.inject_pointer(event_kind::mouse_down, {5, 5}, mouse_button::left, platform::mod_shift);
  EXPECT_EQ(ws_.pointer().modifiers, platform::mod_shift | platform::mod_left_button);
  ws_.inject_pointer(event_kind::mouse_up, {6, 6}, mouse_button::left,
                     platform::mod_ctrl | platform::mod_alt);
  // The release drops the left button, and the keys are replaced by those of the latest event, so
  // shift is gone without a key event of its own.
  EXPECT_EQ(ws_.pointer().modifiers, platform::mod_ctrl | platform::mod_alt);
}

TEST_F(HeadlessWindows, KeepAboveStaysOverRaisedWindowsAndKeepBelowUnderThem) {
  const window_id clock = make_window(window_kind::layered, {0, 0, 10, 10});
  const window_id a = make_window(window_kind::framed, {0, 0, 10, 10});
  const window_id pinned = make_window(window_kind::layered, {0, 0, 10, 10});
  for (const window_id w : {clock, a, pinned}) ws_.show_window(w, platform::show_mode::no_activate);
  ws_.set_stacking(clock, platform::stacking::keep_above);
  ws_.set_stacking(pinned, platform::stacking::keep_below);
  ws_.restack_window(pinned, platform::restack::raise);
  ws_.restack_window(a, platform::restack::raise);
  // Listed from top to bottom. Raising pinned moves it only within the lowest layer, and raising a
  // does not lift it over clock.
  EXPECT_EQ(ws_.stacking_order(), (std::vector<window_id>{clock, a, pinned}));
  ws_.restack_window(clock, platform::restack::lower);  // lowered within its layer only
  EXPECT_EQ(ws_.stacking_order(), (std::vector<window_id>{clock, a, pinned}));
  const auto& log = ws_.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "stacking 1 keep_above"), log.end());
}

TEST_F(HeadlessWindows, FocusFollowsActivationAndForcing) {
  const window_id main = make_window(window_kind::framed, {0, 0, 10, 10});
  const window_id popup = make_window(window_kind::layered, {0, 0, 10, 10});
  ws_.show_window(main, platform::show_mode::activate);
  ws_.show_window(popup, platform::show_mode::no_activate);
  EXPECT_EQ(ws_.foreground_window(), main);
  ws_.set_refuse_focus(true);
  // A refusal leaves the focus where it is and adds no event to the list checked below.
  EXPECT_FALSE(ws_.force_foreground(popup));
  EXPECT_EQ(ws_.foreground_window(), main);
  ws_.set_refuse_focus(false);
  EXPECT_TRUE(ws_.force_foreground(popup));
  EXPECT_EQ(ws_.foreground_window(), popup);
  EXPECT_EQ(events_, (std::vector<std::string>{"1 focus_in 0 0", "1 focus_out 0 0", "2 focus_in 0 0"}));
  ws_.hide_window(popup);
  // Hiding the foreground window leaves none in front; the focus does not go back to main.
  EXPECT_EQ(ws_.foreground_window(), 0u);
}

TEST_F(HeadlessWindows, ResizeReportsTheNewSizeOnlyWhenItChanged) {
  const window_id w = make_window(window_kind::layered, {0, 0, 100, 100});
  ws_.resize_window(w, 100, 100);
  ws_.resize_window(w, 130, 130);
  // The first call asks for the size the window already has, so it sends no event.
  EXPECT_EQ(events_, (std::vector<std::string>{"1 size 0 0"}));
  EXPECT_EQ(ws_.window_rect(w), (rect{0, 0, 130, 130}));
  ws_.move_window(w, {-20, 5});
  // Moving keeps the size: -20 + 130 = 110 and 5 + 130 = 135. Negative coordinates are kept as
  // given.
  EXPECT_EQ(ws_.window_rect(w), (rect{-20, 5, 110, 135}));
}

TEST_F(HeadlessWindows, MonitorChangesReachTheDesktopHandler) {
  int changes = 0;
  ws_.set_desktop_handler([&](const window_event& e) {
    EXPECT_EQ(e.kind, event_kind::monitors_changed);
    ++changes;
  });
  ws_.set_monitors(
      {{{0, 0, 1280, 800}, {0, 0, 1280, 760}, true}, {{1280, 0, 2560, 800}, {1280, 0, 2560, 800}, false}});
  // The handler hears once of the whole new set, not once for each monitor.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ws_.monitors().size(), 2u);
}

TEST(WindowSystem, NothingInstalledMeansEveryCallFails) {
  // Taken before anything is installed, this is the fallback object. Its calls answer with 0 or
  // false, and its address is kept to recognise it later.
  platform::window_system& none = platform::current_window_system();
  EXPECT_EQ(none.create_window({}, nullptr), 0u);
  EXPECT_EQ(none.start_timer(10, [] {}), 0u);
  EXPECT_FALSE(none.run_loop());
  platform::virtual_clock clock;
  headless_window_system ws(clock);
  {
    // Installs ws for this block only; when use goes out of scope, the fallback is current again.
    platform::scoped_window_system use(ws);
    EXPECT_EQ(&platform::current_window_system(), &ws);
  }
  EXPECT_EQ(&platform::current_window_system(), &none);
  EXPECT_STREQ(platform::event_name(event_kind::capture_lost), "capture_lost");
}

}  // namespace
