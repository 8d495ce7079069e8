/*
 * Checks a numeric spin edit on two levels. Tables first exercise the plain functions that read
 * and write the number, hold it to limits and work out the gauge and track bar geometry. The
 * fixture then puts a real control on a form inside a headless window system, injects keys and
 * pointer events, and compares the text, the value, the layout and the painted pixels. Queued
 * work, such as painting or recentring the up-down, takes effect when run_pending is called, so
 * tests call it before they look at those results.
 */
#include "gui/bmd_spin_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless_windows.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using gui::TBMDSpinEdit;
using platform::event_kind;
using platform::mouse_button;

// ---- The number rules, as tables.

struct ParseCase {
  const char* text;
  const char* unit;
  char separator;
  // Without a value the text must be refused, which differs from reading as 0: "-" gives 0, "1-2"
  // gives nothing.
  std::optional<double> value;
  const char* why;
};

TEST(SpinEditText, ReadsTheNumberAsTheEditShowsIt) {
  // About 1e400, beyond the largest double of about 1.8e308. The string is static and outlives the
  // pointer the table takes from it.
  static const std::string nines(400, '9');
  const ParseCase cases[] = {
      {"12 3", "", '.', 123.0, "blanks are removed"},
      {"1,5", "", '.', 15.0, "a comma is no separator when the point is: dropped"},
      {"1,5", "", ',', 1.5, "the comma is the separator"},
      {".5", "", '.', 0.5, "a leading separator gets a 0 in front"},
      {"5.", "", '.', 5.0, "a trailing separator gets a 0 behind"},
      {"-", "", '.', 0.0, "a minus alone is 0"},
      {"-2.25", "", '.', -2.25, "negative numbers read"},
      {"12.50 %", "%", '.', 12.5, "the unit at the third character or later is cut with what follows"},
      {"7 kg", "kg", '.', 7.0, "the unit at the third character"},
      {"5%", "%", '.', 5.0, "a unit at the second character: no blank either, the % is dropped"},
      {"40 x 2", "%", '.', 40.0, "unit nowhere: what stands before the first blank"},
      {"1-2", "", '.', std::nullopt, "a minus inside the number does not convert"},
      {"1.2.3", "", '.', std::nullopt, "two separators do not convert"},
      {"abc", "", '.', std::nullopt, "letters are dropped, leaving nothing that converts"},
      {nines.c_str(), "", '.', std::nullopt, "beyond the double's range: no number"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<double> v = gui::spin_parse_text(c.text, c.unit, c.separator);
    // Stops the test when just one side has a value, so the dereference of c.value below cannot
    // hit an empty optional.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
    }
  }
}

TEST(SpinEditText, WritesFixedDecimalsTheGeneralFormatAndTheUnit) {
  struct Case {
    double v;
    // -1 selects the general format, here four significant digits: 3.14159 gives 3.142. With 0
    // decimals 12.5 is a tie and goes to the even 12.
    int precision;
    const char* unit;
    char separator;
    const char* text;
  } const cases[] = {
      {12.5, 2, "", '.', "12.50"}, {12.5, 0, "", '.', "12"},    {3.14159, -1, "", '.', "3.142"},
      {255, 0, "%", '.', "255 %"}, {0.5, 1, "s", ',', "0,5 s"}, {-1.25, 3, "", '.', "-1.250"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::spin_value_text(c.v, c.precision, c.unit, c.separator), c.text)
        << c.v << " " << c.precision;
}

// Steps take the value, the increment and the end they move toward: 99.5 + 1 would be 100.5 and is
// held at 100.
TEST(SpinEditText, LimitsAndStepsNeverPassTheEnds) {
  EXPECT_EQ(gui::spin_limit(150, 0, 100), 100);
  EXPECT_EQ(gui::spin_limit(-3, 0, 100), 0);
  EXPECT_EQ(gui::spin_limit(500, 0, 0), 500) << "equal limits are no limits";
  EXPECT_EQ(gui::spin_step_up(99.5, 1, 100), 100) << "not 100.5";
  EXPECT_EQ(gui::spin_step_up(98, 1, 100), 99);
  EXPECT_EQ(gui::spin_step_down(0.5, 1, 0), 0);
  EXPECT_EQ(gui::spin_step_down(2, 1, 0), 1);
}

// Gauge bars over a 100-pixel gauge (c = 99). Rounding is half to even: 50.5 gives 50.
TEST(SpinEditGauge, BarEndsAndWeightsAsWorkedOut) {
  struct Case {
    double v, lo, hi, centre;
    bool drawn;
    // The bar covers the pixels from "from" up to but not including "to". The weight runs from 1
    // to 257. In the centred rows it grows with the distance from the centre: 5 and -5 are both
    // half way to a limit and both give 129, while 0 gives 1.
    int from, to, weight;
    bool centred;
    const char* why;
  } const cases[] = {
      {50, 0, 100, 0, true, 0, 50, 129, false,
       "m = round(50 × 99 / 100 + 1) = round(50.5) = 50; w = 128 + 1"},
      {0, 0, 100, 0, true, 0, 1, 1, false, "m = round(0 + 1) = 1: a one-pixel bar at the low end"},
      {100, 0, 100, 0, true, 0, 99, 257, false, "m held to c = 99; w = 256 + 1"},
      {-20, 0, 100, 0, false, 0, 0, 1, false,
       "m = round(-19.8 + 1) = -19: nothing; the weight of the held value"},
      {5, -10, 10, 0, true, 50, 75, 129, true,
       "centre r = round(99 × 10 / 20 + 1) = 50, m = round(75.25) = 75"},
      {-5, -10, 10, 0, true, 26, 50, 129, true, "m = round(25.75) = 26, drawn from m up to the centre"},
      {0, -10, 10, 0, false, 50, 50, 1, true, "the value on the centre draws no bar, only the line"},
      {50, 0, 0, 0, true, 0, 50, 1, false, "no range counts as 100; the colour's value is held to 0..0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const gui::rGaugeBar bar = gui::spin_gauge_bar(c.v, c.lo, c.hi, c.centre, 100);
    EXPECT_EQ(bar.drawn, c.drawn);
    // When nothing is drawn the ends carry no expectation, so the table's values for them are not
    // compared.
    if (c.drawn) {
      EXPECT_EQ(bar.from, c.from);
      EXPECT_EQ(bar.to, c.to);
    }
    EXPECT_EQ(bar.weight, c.weight);
    EXPECT_EQ(bar.centred, c.centred);
  }
}

TEST(SpinEditGauge, ColourMovesFromBeginToEndTruncatingTowardZero) {
  // Highlight (0, 120, 215) toward red (255, 0, 0) at weight 129: R 129 × 255 / 256 = 128.49 → 128;
  // G 120 − 15480 / 256 (60.47 → 60) = 60; B 215 − 27735 / 256 (108.3 → 108) = 107.
  EXPECT_EQ(gui::spin_gauge_colour(0x0078D7, 0xFF0000, 129), 0x803C6Bu);
  // 1 is the lowest weight, and it must leave the begin colour unchanged in all three channels.
  EXPECT_EQ(gui::spin_gauge_colour(0x0078D7, 0xFF0000, 1), 0x0078D7u)
      << "215 − 215 / 256: −0.84 truncates to 0";
  // The highest weight is above 256, yet red falls by the same truncated 255 and lands on 0
  // instead of going below it.
  EXPECT_EQ(gui::spin_gauge_colour(0xFF0000, 0x00FF00, 257), 0x00FF00u) << "257 × 255 / 256 = 255.99 → 255";
}

TEST(SpinEditTrack, ThumbFollowsThePointerOverTheChannel) {
  // A bar 142 pixels long: the channel 142 − 2 × 8 = 126, the thumb's travel 126 − 15 = 111.
  std::int32_t end = 0;
  // The pointer sits on the thumb's centre, which at zero travel is 8 + 7 = 15 pixels from the
  // bar's start. Pointers beyond the channel are held to 0 and 111.
  EXPECT_EQ(gui::spin_track_travel(15, 142, end), 0);
  EXPECT_EQ(end, 111);
  EXPECT_EQ(gui::spin_track_travel(15 + 37, 142, end), 37);
  EXPECT_EQ(gui::spin_track_travel(500, 142, end), 111);
  EXPECT_EQ(gui::spin_track_travel(-5, 142, end), 0);
  EXPECT_EQ(gui::spin_track_thumb_centre(0, 142), 15);
  // The inverse direction: position 1000 is the full travel, 15 + 111 = 126.
  EXPECT_EQ(gui::spin_track_thumb_centre(1000, 142), 126);
  // Positions are thousandths of the range: 33 of 0..100 gives 330, and 250 is held to 1000.
  EXPECT_EQ(gui::spin_track_position(33, 0, 100), 330);
  EXPECT_EQ(gui::spin_track_position(250, 0, 100), 1000);
  EXPECT_EQ(gui::spin_track_position(5, 0, 0), 50) << "no range counts as 100";
}

// ---- The control on a headless form.

class SpinEdit : public ::testing::Test {
 protected:
  // Form and control are created in the body, once the window system below is in place. The
  // control is 104 × 28 pixels, which the layout and gauge tests rely on.
  SpinEdit() {
    platform::form_options o;
    o.width = 300;
    o.height = 120;
    o.position = platform::point{100, 100};
    form_ = std::make_unique<platform::form>(o);
    spin_ = std::make_unique<TBMDSpinEdit>(*form_, platform::rect{20, 20, 124, 48});
    // Attached after construction, so changes_ does not count anything raised while the control
    // was being built.
    spin_->OnChange = [this](TBMDSpinEdit&) { ++changes_; };
    form_->show(true);
    ws_.run_pending();
  }
  // The control goes before the form it was built on, and both go before the window system.
  ~SpinEdit() override {
    spin_.reset();
    form_.reset();
  }
  // Pointer events are injected in screen coordinates, so a point inside a window is shifted by
  // the origin of its client area.
  platform::point screen_of(platform::window_id w, int x, int y) {
    const platform::point o = ws_.client_origin(w).value();
    return {o.x + x, o.y + y};
  }
  // B, G, R of a pixel of what a drawable control last presented, as 0xRRGGBB.
  std::uint32_t shown(platform::window_id w, int x, int y) {
    const auto* s = ws_.window(w);
    // Rows follow each other without padding, four bytes a pixel: (49, 3) in a frame 100 wide
    // starts at byte (3 × 100 + 49) × 4 = 1396.
    const std::uint8_t* p =
        s->frame.data() + (std::size_t(y) * std::size_t(s->frame_width) + std::size_t(x)) * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
  // The keys carry no target window, so a test has to focus the edit first.
  void type(const std::string& keys) {
    for (char c : keys) ws_.inject_key(event_kind::key_down, platform::key_code::other, std::uint8_t(c));
  }

  // The order of these members matters: the window system uses the clock, and form_ and spin_ come
  // after both, so they are destroyed first.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  std::unique_ptr<platform::form> form_;
  std::unique_ptr<TBMDSpinEdit> spin_;
  int changes_ = 0;
};

TEST_F(SpinEdit, EmptyTextReadsAsTheMinimumAndShowsIt) {
  spin_->SetMinValue(10);
  EXPECT_EQ(spin_->Text(), "10.00");
  spin_->Edit().user_cut();
  EXPECT_EQ(spin_->Text(), "");
  // Reading has a side effect: GetValue on an empty edit also writes the minimum back into it, as
  // the next line shows.
  EXPECT_EQ(spin_->GetValue(), 10);
  EXPECT_EQ(spin_->Text(), "10.00");
}

TEST_F(SpinEdit, EqualLimitsLeaveValuesFreeAndStepsUnpinned) {
  // The minimum is 0 at this point, so this makes both limits equal.
  spin_->SetMaxValue(0);
  spin_->SetValue(500);
  EXPECT_EQ(spin_->Text(), "500.00");
  spin_->StepUp();
  // Equal limits mean no limits; pulling the step onto MaxValue (0) would throw the value away.
  EXPECT_EQ(spin_->GetValue(), 501);
  spin_->SetMaxValue(100);
  EXPECT_EQ(spin_->Text(), "100.00") << "a new limit pulls the value inside";
  spin_->SetValue(-4);
  EXPECT_EQ(spin_->Text(), "0.00");
}

TEST_F(SpinEdit, StepUpFromJustBelowTheMaximumStopsOnIt) {
  spin_->SetValue(99.5);
  spin_->StepUp();
  EXPECT_EQ(spin_->GetValue(), 100);
  // A step moves the up-down one off its middle of 50; queued work puts it back, hence the
  // run_pending before the next check.
  EXPECT_EQ(spin_->UpDownPosition(), 51);
  ws_.run_pending();
  EXPECT_EQ(spin_->UpDownPosition(), 50) << "the up-down goes back to its middle, so it never reaches an end";
  EXPECT_TRUE(spin_->AllSelected());
}

TEST_F(SpinEdit, PropertiesAreHeldToTheirRanges) {
  struct Case {
    int set, stored;
  };
  // Precision is held to -1..6, where -1 is the general format, and the track bar width to 50..300
  // pixels.
  for (const Case c : {Case{9, 6}, Case{-5, -1}, Case{3, 3}}) {
    spin_->SetPrecision(c.set);
    EXPECT_EQ(spin_->GetPrecision(), c.stored) << c.set;
  }
  for (const Case c : {Case{20, 50}, Case{400, 300}, Case{180, 180}}) {
    spin_->SetTrackBarWidth(c.set);
    EXPECT_EQ(spin_->GetTrackBarWidth(), c.stored) << c.set;
  }
  spin_->SetPrecision(1);
  spin_->SetValueUnit("%");
  // 12.25 has an exact binary form, so this is a true tie and not a rounding accident.
  spin_->SetValue(12.25);
  EXPECT_EQ(spin_->Text(), "12.2 %") << "one decimal (half to even in printf), the unit after a blank";
}

// One changing SetValue tells OnChange twice: once from the edit's change handling when the new text
// is written (typing goes the same way, so listeners hear of every text change), once more because
// the value changed. A value that leaves the text as it is tells nothing.
TEST_F(SpinEdit, AChangingSetValueRaisesOnChangeTwice) {
  spin_->SetValue(5);
  EXPECT_EQ(changes_, 2);
  // Reset, so that the second identical SetValue is counted on its own.
  changes_ = 0;
  spin_->SetValue(5);
  EXPECT_EQ(changes_, 0);
  spin_->Edit().user_cut();
  EXPECT_EQ(changes_, 1) << "an edit by the user: the change handling alone";
}

TEST_F(SpinEdit, KeysAreFilteredAndTheEditorCanBeLocked) {
  form_->focus(spin_->Edit());
  // Clears the edit, so the text below consists of the typed keys alone.
  spin_->Edit().user_cut();
  type("1a2,x.5!");
  EXPECT_EQ(spin_->Text(), "12.5") << "letters, the comma and '!' are swallowed";
  // Up adds the increment of 1 to 12.5 and rewrites the text with two decimals; the two Down keys
  // then lead from 13.50 to 11.50.
  ws_.inject_key(event_kind::key_down, platform::key_code::up);
  EXPECT_EQ(spin_->Text(), "13.50");
  ws_.inject_key(event_kind::key_down, platform::key_code::down);
  ws_.inject_key(event_kind::key_down, platform::key_code::down);
  EXPECT_EQ(spin_->Text(), "11.50");

  // The lock covers typing, cutting and pasting by the user, and the refused actions report false.
  // Stepping is not an edit of the text and still works.
  spin_->SetEditorEnabled(false);
  type("7");
  EXPECT_FALSE(spin_->Edit().user_paste("9"));
  EXPECT_FALSE(spin_->Edit().user_cut());
  EXPECT_EQ(spin_->Text(), "11.50");
  ws_.inject_key(event_kind::key_down, platform::key_code::up);
  EXPECT_EQ(spin_->Text(), "12.50") << "the Up key still steps";
}

// The form's edit appends typed characters; the spin edit places them where a caret would be.
TEST_F(SpinEdit, TypingReplacesASelectedTextAndGoesBeforeTheUnit) {
  spin_->SetPrecision(0);
  spin_->SetValueUnit("%");
  spin_->SetValue(50);
  form_->focus(spin_->Edit());
  EXPECT_TRUE(spin_->AllSelected()) << "entering selects all";
  struct Step {
    const char* keys;
    const char* text;
  } const steps[] = {
      {"7", "7 %"},   // the selection replaced; the number ends in a digit, so the unit comes back
      {"5", "75 %"},  // before the unit
      {"x", "75 %"},  // swallowed
  };
  for (const Step& s : steps) {
    type(s.keys);
    EXPECT_EQ(spin_->Text(), s.text) << s.keys;
  }
  EXPECT_EQ(spin_->GetValue(), 75);
  form_->user_focus(spin_->Edit().id());
  // The step selects the whole text, which is what makes the paste below replace it instead of
  // adding to it.
  spin_->StepUp();
  EXPECT_TRUE(spin_->AllSelected());
  EXPECT_TRUE(spin_->Edit().user_paste("12"));
  EXPECT_EQ(spin_->Text(), "12 %") << "a paste replaces the selection too";
}

TEST_F(SpinEdit, LeavingTheEditPullsATypedValueInsideTheLimits) {
  form_->focus(spin_->Edit());
  spin_->Edit().user_cut();
  type("250");
  // While typing, a value above the maximum stays as it is; correcting it on each key would get in
  // the way of entering a number.
  EXPECT_EQ(spin_->Text(), "250");
  platform::control_options b;
  b.bounds = {200, 80, 280, 110};
  // A second control is needed, since the limits are applied when the focus moves away from the
  // edit.
  platform::control& ok = form_->add(platform::control_kind::button, b);
  form_->user_focus(ok.id());
  EXPECT_EQ(spin_->Text(), "100.00");
}

TEST_F(SpinEdit, GaugePaintsTheValueBetweenTheEditsLimits) {
  // The control is 104 wide: the gauge 100 × 7 pixels; frame in button face, the bar under it.
  spin_->SetValue(50);
  ws_.run_pending();
  const platform::window_id g = spin_->Gauge().drawable_window();
  // Checked with ASSERT because the window is dereferenced right below.
  ASSERT_NE(g, 0u);
  EXPECT_EQ(ws_.window(g)->frame_width, 100);
  EXPECT_EQ(ws_.window(g)->frame_height, 7);
  EXPECT_EQ(shown(g, 10, 3), 0x803C6Bu) << "weight 129 of highlight toward red";
  EXPECT_EQ(shown(g, 49, 3), 0x803C6Bu) << "the bar ends at m = 50";
  // The first pixel behind the bar shows the background, so the bar's end is exclusive.
  EXPECT_EQ(shown(g, 50, 3), 0xFFFFFFu);
  EXPECT_EQ(shown(g, 10, 0), 0xF0F0F0u) << "the frame";

  // Centred mode over -10..10 (gauge limits both 0: the edit's limits): from the middle to the value.
  spin_->SetMinValue(-10);
  spin_->SetMaxValue(10);
  // The bar now runs from 50 to 75. The centre line is painted on pixel 50, so the bar's colour
  // first shows at 51 and ends at 74.
  spin_->SetValue(5);
  ws_.run_pending();
  EXPECT_EQ(shown(g, 49, 3), 0xFFFFFFu);
  EXPECT_EQ(shown(g, 50, 3), 0x646464u) << "the centre line in the window frame colour";
  EXPECT_EQ(shown(g, 51, 3), 0x803C6Bu);
  EXPECT_EQ(shown(g, 74, 3), 0x803C6Bu);
  EXPECT_EQ(shown(g, 75, 3), 0xFFFFFFu);

  spin_->SetEnabled(false);
  ws_.run_pending();
  EXPECT_EQ(shown(g, 60, 3), 0xC0C0C0u) << "disabled: silver";
  const std::vector<std::uint8_t>& f = ws_.window(g)->frame;
  // Leaves a picture for looking at; 400 is the row length in bytes, 100 pixels of 4 bytes.
  EXPECT_TRUE(gui_test::write_picture_png(test_support::test_output_dir() / "gui_spin_gauge_disabled.png",
                                          100, 7, f.data(), 400));
}

TEST_F(SpinEdit, DraggingTheGaugeSetsTheValue) {
  const platform::window_id g = spin_->Gauge().drawable_window();
  // v = lo + range × x / (gauge width − 2): 100 × 49 / 98 = 50, then 100 × 24.5 / 98 snapped to 5s.
  ws_.inject_pointer(event_kind::mouse_down, screen_of(g, 49, 3), mouse_button::left);
  EXPECT_EQ(spin_->GetValue(), 50);
  // The selection stays off during the drag and comes back when the button is released.
  EXPECT_FALSE(spin_->AllSelected());
  spin_->SetIncrementGauge(5);
  // A move names no button of its own; the held left button travels as a modifier, and that makes
  // the move a drag.
  ws_.inject_pointer(event_kind::mouse_move, screen_of(g, 26, 3), mouse_button::none,
                     platform::mod_left_button);
  // 100 × 26 / 98 = 26.53, and the nearest multiple of 5 is 25.
  EXPECT_EQ(spin_->GetValue(), 25) << "26.53 snapped to 25";
  ws_.inject_pointer(event_kind::mouse_move, screen_of(g, 400, 3), mouse_button::none,
                     platform::mod_left_button);
  EXPECT_EQ(spin_->GetValue(), 100) << "captured: beyond the gauge, held to the maximum";
  ws_.inject_pointer(event_kind::mouse_up, screen_of(g, 400, 3), mouse_button::left);
  EXPECT_TRUE(spin_->AllSelected());
  // 0 stands for no capture: the release must give the pointer back to other windows.
  EXPECT_EQ(ws_.mouse_capture(), 0u);
}

TEST_F(SpinEdit, UpDownButtonsStepAndTheDropButtonOpensAFloatingTrackBar) {
  const platform::window_id panel = spin_->Panel().drawable_window();
  const gui::TBMDSpinEdit::rLayout l = spin_->Layout();
  // The layout is in the panel's own coordinates. Two pixels below the top hits the up half, two
  // above the bottom the down half; each press and release makes one step.
  const platform::point up = screen_of(panel, l.up_down.left + 5, l.up_down.top + 2);
  ws_.inject_pointer(event_kind::mouse_down, up, mouse_button::left);
  ws_.inject_pointer(event_kind::mouse_up, up, mouse_button::left);
  EXPECT_EQ(spin_->GetValue(), 1);
  const platform::point down = screen_of(panel, l.up_down.left + 5, l.up_down.bottom - 2);
  ws_.inject_pointer(event_kind::mouse_down, down, mouse_button::left);
  ws_.inject_pointer(event_kind::mouse_up, down, mouse_button::left);
  EXPECT_EQ(spin_->GetValue(), 0);

  const platform::window_id owner = form_->view()->window();
  const platform::point press = screen_of(panel, l.drop.left + 6, l.drop.top + 6);
  ws_.inject_pointer(event_kind::mouse_down, press, mouse_button::left);
  // The bar opens on the press, before any release. ASSERT, because TrackForm is dereferenced
  // next.
  ASSERT_TRUE(spin_->DropDown());
  const platform::window_id pop = spin_->TrackForm()->view()->window();
  const auto* s = ws_.window(pop);
  EXPECT_TRUE(s->visible);
  EXPECT_FALSE(s->accepts_focus);
  EXPECT_EQ(s->layer, platform::stacking::keep_above);
  EXPECT_EQ(ws_.foreground_window(), owner) << "the floating bar never takes the focus";
  // Value 0: the thumb's centre 4 + 15 pixels from the form's left lies under the press point.
  EXPECT_EQ(s->bounds.left, press.x - 19);
  EXPECT_EQ(s->bounds.width(), 150);
  EXPECT_EQ(s->bounds.height(), gui::cnTrackThickness);

  // 37 of the 111 pixels of travel: a third of 0..100.
  ws_.inject_pointer(event_kind::mouse_move, {press.x + 37, press.y + 20}, mouse_button::none,
                     platform::mod_left_button);
  // A third of 100 is 33.3333, which is 0.0033 away and outside the tolerance, so the value has to
  // arrive rounded to the two decimals of the text. The track bar itself holds the whole position
  // 333.
  EXPECT_NEAR(spin_->GetValue(), 33.33, 0.001);
  EXPECT_EQ(spin_->TrackForm()->controls()[0]->value(), 333);
  ws_.inject_pointer(event_kind::mouse_move, {press.x + 300, press.y}, mouse_button::none,
                     platform::mod_left_button);
  // The pointer is far past the bar, so the travel is held at 111 and the value at the maximum.
  EXPECT_EQ(spin_->GetValue(), 100);
  ws_.inject_pointer(event_kind::mouse_up, {press.x + 300, press.y}, mouse_button::left);
  // The release ends the whole interaction: the bar closes, the text is selected again and the
  // capture is given up.
  EXPECT_FALSE(spin_->DropDown());
  EXPECT_TRUE(spin_->AllSelected());
  EXPECT_EQ(ws_.mouse_capture(), 0u);
}

TEST_F(SpinEdit, UprightTrackBarCountsFromItsBottom) {
  spin_->SetTrackBarOrientation(gui::tTrackBarOrientation::vertical);
  spin_->SetValue(25);
  const platform::window_id panel = spin_->Panel().drawable_window();
  const gui::TBMDSpinEdit::rLayout l = spin_->Layout();
  const platform::point press = screen_of(panel, l.drop.left + 6, l.drop.top + 6);
  // Drives the drop handling directly through its press, move and release methods, in that order,
  // without injected events.
  spin_->DropPress(press);
  ASSERT_TRUE(spin_->DropDown());
  const auto* s = ws_.window(spin_->TrackForm()->view()->window());
  EXPECT_EQ(s->bounds.width(), gui::cnTrackThickness);
  EXPECT_EQ(s->bounds.height(), 150);
  // The track bar counts from the top, so the value's position 250 appears there as 1000 - 250 =
  // 750.
  EXPECT_EQ(spin_->TrackForm()->controls()[0]->value(), 750) << "position 250 from the bottom";
  // Moving up by 111 × 0.75 ≈ 83 pixels from the thumb's place reaches the top: 100.
  spin_->DropMove({press.x, press.y - 84});
  // The way left is 111 × 0.75 = 83.25 pixels; moving 84 goes past the end and is held there, so
  // the result is exactly 100.
  EXPECT_EQ(spin_->GetValue(), 100);
  spin_->DropRelease();
  EXPECT_FALSE(spin_->DropDown());
}

TEST_F(SpinEdit, DisabledTrackBarHidesTheDropButtonAndNarrowsThePanel) {
  // With the drop button the panel is 29 wide: 13 more than the 16 that remain once the track bar
  // is disabled.
  EXPECT_EQ(spin_->Layout().panel.width(), 29);
  spin_->SetTrackBarEnabled(false);
  const gui::TBMDSpinEdit::rLayout l = spin_->Layout();
  EXPECT_EQ(l.panel.width(), 16);
  // 104 is the control's width, so the narrow panel starts at 84 and ends at 100.
  EXPECT_EQ(l.panel.left, 104 - 13 - 7);
  EXPECT_EQ(l.drop.width(), 0);
  // 13 div 4 is 3, so the sum is 3 + 13 + 4 + 5 + 3 = 28, exactly the height the fixture gives the
  // control.
  EXPECT_EQ(spin_->MinimumHeight(), 28) << "13 div 4 + 13 + 4 + 5 + 3";
}

}  // namespace
