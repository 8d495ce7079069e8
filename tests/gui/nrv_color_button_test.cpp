/*
 * Puts a colour button on a form in a headless window system and checks what it draws and which
 * events it raises. A test builds the button with make(), injects pointer or key events in screen
 * coordinates, then reads scene flags, the click counter or pixels of the button's frame. Input
 * takes effect during the inject call, while painting waits for run_pending(), so frames are read
 * only after that has run. Time moves only when a test advances the virtual clock.
 */
#include "gui/nrv_color_button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using platform::event_kind;
using platform::mouse_button;

// Channels in the order the checks name them; the frame stores blue first, and at() swaps them.
struct rgb {
  int r, g, b;
};

class ColorButton : public ::testing::Test {
 protected:
  ColorButton() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {100, 100, 500, 300};
    form_ = ws_.create_window(o, nullptr);
    ws_.show_window(form_, platform::show_mode::activate);
  }
  // The caption is emptied so that no text pixels disturb the colour checks. The click handler
  // captures the fixture, so the button must not outlive the test body.
  std::unique_ptr<gui::TNRVColorButton> make(platform::rect bounds) {
    auto b = std::make_unique<gui::TNRVColorButton>(form_, bounds);
    b->OnClick = [this](gui::TNRVColorButton&) { ++clicks_; };
    b->SetButtonText("");
    ws_.run_pending();
    return b;
  }
  // Pending paints run first, so a colour set just before is already in the frame. Rows are packed
  // at 4 bytes a pixel: in a 160 wide frame, (20, 33) starts at byte (33 × 160 + 20) × 4 = 21200.
  // The point is not range checked and must lie inside the frame.
  rgb at(const gui::TNRVColorButton& b, int x, int y) {
    ws_.run_pending();
    const auto* s = ws_.window(b.Handle());
    const std::uint8_t* p =
        s->frame.data() + (std::size_t(y) * std::size_t(s->frame_width) + std::size_t(x)) * 4;
    return {p[2], p[1], p[0]};
  }
  // Turns a point relative to the button into the screen point that inject_pointer takes. The
  // point may lie outside the button, as in the release tests.
  platform::point screen(const gui::TNRVColorButton& b, int x, int y) {
    const platform::point o = ws_.client_origin(b.Handle()).value();
    return {o.x + x, o.y + y};
  }
  // The picture is for viewing by eye; no check compares it.
  void save(const gui::TNRVColorButton& b, const char* file) {
    ws_.run_pending();
    const auto* s = ws_.window(b.Handle());
    gui_test::write_picture_png(test_support::test_output_dir() / file, s->frame_width, s->frame_height,
                                s->frame.data(), s->frame_width * 4);
  }

  // Declaration order matters: the window system is built on the clock, and the scope that
  // installs it needs both. Destruction runs the other way round.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::window_id form_ = 0;
  // Shared by the buttons from make() and never reset by the fixture; a test that loops over cases
  // sets it back itself.
  int clicks_ = 0;
};

// The argument is evaluated once, because at() runs pending work. As a macro it reports failures
// at the line of the test that uses it.
#define EXPECT_RGB(p, R, G, B, tolerance, why) \
  do {                                         \
    const rgb q_ = (p);                        \
    EXPECT_NEAR(q_.r, R, tolerance) << why;    \
    EXPECT_NEAR(q_.g, G, tolerance) << why;    \
    EXPECT_NEAR(q_.b, B, tolerance) << why;    \
  } while (0)

// The inset is 4: with c >= W − c (or H − c) nothing but the background (button face F0F0F0) is drawn.
TEST_F(ColorButton, EightPixelsOrLessDrawOnlyTheBackground) {
  // Both sides of the limit: at 8 pixels 4 >= 8 − 4 holds and nothing is drawn, at 9 pixels 4 >= 5
  // fails and the swatch appears.
  struct Case {
    int w, h;
    bool only_background;
  } const cases[] = {{8, 40, true}, {160, 8, true}, {5, 5, true}, {9, 40, false}, {160, 9, false}};
  for (const Case& c : cases) {
    auto b = make({0, 0, c.w, c.h});
    b->SetButtonAlpha(false);
    // Opaque black is far from F0F0F0, so a drawn swatch cannot pass for background.
    b->SetButtonColor(0xFF000000u);
    bool all_background = true;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const rgb p = at(*b, x, y);
        all_background = all_background && p.r == 0xF0 && p.g == 0xF0 && p.b == 0xF0;
      }
    EXPECT_EQ(all_background, c.only_background) << c.w << " x " << c.h;
  }
}

// Pixels below the gloss (its ellipse ends at y = 16 + 11.5) and inside the swatch (4..36): the tile
// starts at the swatch's box corner (4, 4), so (20, 33) falls on tile pixel (0, 13), white, and (28, 33)
// on (8, 13), a grey square.
TEST_F(ColorButton, AlphaShowsTheCheckerboardOnlyWithButtonAlpha) {
  auto b = make({0, 0, 160, 40});
  b->SetButtonColor(0x00FF0000u);
  // The tile repeats every 16 pixels: (20 − 4, 33 − 4) = (16, 29), which wraps to (0, 13).
  EXPECT_RGB(at(*b, 20, 33), 255, 255, 255, 0, "alpha 0: the white tile square");
  EXPECT_RGB(at(*b, 28, 33), 192, 192, 192, 0, "alpha 0: the grey tile square");
  // x = 4 is the swatch's left edge. Only darkness is asked for, well below the tile's 192 and
  // 255.
  EXPECT_LT(at(*b, 4, 20).r, 90) << "the black outline around it";
  // Red at alpha 128 over white: green and blue 255 × (1 − 128/255) = 127.
  b->SetButtonColor(0x80FF0000u);
  EXPECT_RGB(at(*b, 20, 33), 255, 127, 127, 2, "half red over the white square");
  b->SetButtonAlpha(false);
  // The same value that left only the checkerboard above: with ButtonAlpha off its alpha byte of 0
  // no longer counts.
  b->SetButtonColor(0x00FF0000u);
  EXPECT_RGB(at(*b, 20, 33), 255, 0, 0, 0, "without ButtonAlpha the colour is opaque");
  EXPECT_RGB(at(*b, 28, 33), 255, 0, 0, 0, "no checkerboard");
  EXPECT_RGB(at(*b, 1, 1), 0xF0, 0xF0, 0xF0, 0, "the rounded corner shows the background");
}

TEST_F(ColorButton, FillModeCoversTheControlAndAPressShrinksTheSwatch) {
  auto b = make({0, 0, 160, 40});
  b->SetFillControl(true);
  b->SetButtonAlpha(false);
  b->SetButtonColor(0xFF0000FFu);
  EXPECT_RGB(at(*b, 2, 2), 0, 0, 255, 0, "no rounding: the corner is the colour");
  // Without fill mode both points would lie outside the inset of 4.
  EXPECT_RGB(at(*b, 2, 20), 0, 0, 255, 0, "no gloss, no inset");
  ws_.inject_pointer(event_kind::mouse_down, screen(*b, 80, 20), mouse_button::left);
  EXPECT_TRUE(b->ButtonScene().mPressed);
  // Pressed offset -3: the swatch is (3, 3)-(157, 37), its outline centred on those edges.
  // Where the swatch shrank away the press's focus glow shows: warm (red well above blue), not blue.
  for (const int x : {1, 158}) {
    // These columns lie just outside 3..157. A swatch still at full size would give red 0 and blue
    // 255 here and fail the comparison.
    const rgb p = at(*b, x, 20);
    EXPECT_GT(p.r, p.b + 50) << x;
  }
  EXPECT_RGB(at(*b, 5, 20), 0, 0, 255, 0, "the swatch inside");
  ws_.inject_pointer(event_kind::mouse_up, screen(*b, 80, 20), mouse_button::left);
  EXPECT_FALSE(b->ButtonScene().mPressed) << "the capture's end lets the button up";
  EXPECT_EQ(clicks_, 1);
  EXPECT_RGB(at(*b, 2, 20), 0, 0, 255, 0, "full size again");
}

TEST_F(ColorButton, ReleaseOutsideTheSwatchRaisesNoClick) {
  // Placed away from the form's corner, so the button's origin differs from the form's.
  auto b = make({10, 10, 170, 50});
  struct Case {
    int up_x, up_y, clicks;
    const char* why;
  } const cases[] = {
      {80, 20, 1, "released where it was pressed"},
      {80, 60, 0, "released below the control (the capture brings the release)"},
      {1, 1, 0, "released in the rounded corner, outside the hit shape"},
  };
  for (const Case& c : cases) {
    // One button serves all the cases, so the count starts afresh for each.
    clicks_ = 0;
    ws_.inject_pointer(event_kind::mouse_down, screen(*b, 80, 20), mouse_button::left);
    // Without the capture the release below the control would not reach the button.
    EXPECT_EQ(ws_.mouse_capture(), b->Handle());
    // No button changes during a move, so the held left button is passed in the modifiers.
    ws_.inject_pointer(event_kind::mouse_move, screen(*b, c.up_x, c.up_y), mouse_button::none,
                       platform::mod_left_button);
    ws_.inject_pointer(event_kind::mouse_up, screen(*b, c.up_x, c.up_y), mouse_button::left);
    EXPECT_EQ(clicks_, c.clicks) << c.why;
    // The capture must be released whether or not a click was raised; 0 means no window holds it.
    EXPECT_EQ(ws_.mouse_capture(), 0u) << c.why;
  }
}

TEST_F(ColorButton, HoverColoursTheCaptionAndTheTimerClearsItWhenThePointerLeaves) {
  auto b = make({0, 0, 160, 40});
  ws_.inject_pointer(event_kind::mouse_move, screen(*b, 80, 20));
  EXPECT_TRUE(b->ButtonScene().mHover);
  // The pointer leaves for another window without a move reaching the button.
  ws_.inject_pointer(event_kind::mouse_move, {50, 50});
  EXPECT_TRUE(b->ButtonScene().mHover);
  // Advancing the clock lets the button's timer notice that the pointer has gone; the check before
  // it shows that leaving alone does not clear the flag.
  ws_.advance_milliseconds(80);
  EXPECT_FALSE(b->ButtonScene().mHover);
  int rclicks = 0;
  b->OnRClick = [&](gui::TNRVColorButton&) { ++rclicks; };
  ws_.inject_pointer(event_kind::mouse_down, screen(*b, 80, 20), mouse_button::right);
  ws_.inject_pointer(event_kind::mouse_up, screen(*b, 80, 20), mouse_button::right);
  EXPECT_EQ(rclicks, 1);
  // A right click goes to its own handler and leaves the left click count alone.
  EXPECT_EQ(clicks_, 0);
}

// Counts pixels of the caption's hover yellow (red and green high, blue low).
int yellow_pixels(const platform::headless_window_system::window_state& s) {
  int n = 0;
  // Bytes go blue, green, red, alpha, and the comparison adds 0 or 1. White fails on its blue of
  // 255.
  for (std::size_t i = 0; i + 3 < s.frame.size(); i += 4)
    n += s.frame[i + 2] > 200 && s.frame[i + 1] > 200 && s.frame[i] < 80;
  return n;
}

TEST_F(ColorButton, CaptionTurnsYellowUnderThePointer) {
  auto b = make({0, 0, 160, 40});
  b->SetButtonText("Colour");
  // Red is only 0x2E = 46 here, so the face colour itself never counts as yellow.
  b->SetButtonColor(0xFF2E6DB5u);
  ws_.run_pending();
  save(*b, "gui_color_button_normal.png");
  EXPECT_EQ(yellow_pixels(*ws_.window(b->Handle())), 0);
  ws_.inject_pointer(event_kind::mouse_move, screen(*b, 80, 20));
  ws_.run_pending();
  save(*b, "gui_color_button_hover.png");
  EXPECT_GT(yellow_pixels(*ws_.window(b->Handle())), 20) << "the caption in yellow";
  // The pointer still rests on the button, so this shows that the disabled state overrides the
  // hover.
  b->SetEnabled(false);
  ws_.run_pending();
  save(*b, "gui_color_button_disabled.png");
  EXPECT_EQ(yellow_pixels(*ws_.window(b->Handle())), 0) << "disabled: no hover colours";
}

TEST_F(ColorButton, DisabledShowsNoGlowNoHoverAndRaisesNothingButTakesTheFocus) {
  auto b = make({0, 0, 160, 40});
  b->SetButtonAlpha(false);
  b->SetButtonColor(0xFFFF0000u);
  // Enabled and focused: the glow's shadow reaches outside the swatch.
  ws_.inject_pointer(event_kind::mouse_down, screen(*b, 80, 20), mouse_button::left);
  ws_.inject_pointer(event_kind::mouse_up, screen(*b, 80, 20), mouse_button::left);
  EXPECT_EQ(clicks_, 1);
  EXPECT_TRUE(b->ButtonScene().mFocused);
  // x = 2 lies outside the inset of 4, where only a glow can change the background.
  const rgb glow = at(*b, 2, 20);
  EXPECT_FALSE(glow.r == 0xF0 && glow.g == 0xF0 && glow.b == 0xF0) << "the focus glow beside the swatch";
  // The key has no position; it reaches the button through the focus that the click gave it.
  ws_.inject_key(event_kind::key_down, platform::key_code::enter);
  EXPECT_EQ(clicks_, 2) << "Enter clicks";

  b->SetEnabled(false);
  EXPECT_RGB(at(*b, 2, 20), 0xF0, 0xF0, 0xF0, 0, "focused but disabled: no glow");
  // Opaque red lightened by 190/256: 0 + (255 × 190 >> 8) = 189.
  EXPECT_RGB(at(*b, 20, 33), 255, 189, 189, 1, "drawn lightened");
  ws_.inject_key(event_kind::key_down, platform::key_code::enter);
  ws_.inject_pointer(event_kind::mouse_down, screen(*b, 80, 20), mouse_button::left);
  // The pressed flag alone may be set on a disabled button; only pressed and enabled together is
  // ruled out.
  EXPECT_FALSE(b->ButtonScene().mPressed && b->ButtonScene().mEnabled);
  ws_.inject_pointer(event_kind::mouse_up, screen(*b, 80, 20), mouse_button::left);
  EXPECT_EQ(clicks_, 2) << "no events";
  EXPECT_EQ(ws_.window(form_)->focused_control, b->Handle()) << "the click still focused it";
}

}  // namespace
