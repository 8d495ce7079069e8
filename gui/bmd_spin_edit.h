// The spin edit of the settings dialogs: a one-line edit showing a number (with an optional unit), an
// up-down pair and a drop button on a panel at its right, a thin coloured gauge along its bottom that
// can be dragged, and a floating track bar the drop button opens for quick changes.
// Built on a platform form: the edit is the form's edit control (key filter, paste and cut hooks, key
// and focus hooks), the panel and the gauge are drawable controls the kit paints, and the floating
// track bar is a pop-up form (no frame, always on top, never activated) holding a track bar. The
// number rules (text, parsing, limits, steps, the gauge's bar and colour, the track's mapping) are free
// functions, so that tests and the fuzzer reach them without a form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/gui_bitmap.h"
#include "gui/nrv_scenes.h"
#include "platform/forms.h"

namespace gui {

enum class tTrackBarOrientation : std::uint8_t { horizontal, vertical };

// ---- The number rules.

// The value with `precision` decimals in fixed-point notation (precision -1: the general format with 4
// significant digits), the decimal point written as `separator`, then one blank and the unit when there
// is one.
std::string spin_value_text(double value, std::int32_t precision, std::string_view unit, char separator);

// Reads a spin edit's text: the unit cut away (when it stands at the third character or later, what
// stands before it; when it stands earlier or nowhere, what stands before a first blank found at the
// second character or later), then every character but "-", the digits and the separator removed,
// with a "0" added in front of a leading separator and behind a trailing one. An empty result or "-"
// alone reads as 0. Nothing for a text that still does not read as a number ("1-2", "1.2.3").
std::optional<double> spin_parse_text(std::string_view text, std::string_view unit, char separator);

// v held to min..max; equal limits leave v unchanged.
double spin_limit(double v, double min_value, double max_value);
// One step: up to max (when v is not below max − increment) or down to min likewise.
double spin_step_up(double v, double increment, double max_value);
double spin_step_down(double v, double increment, double min_value);

// The gauge's bar over a gauge `width` pixels wide for the value v between lo and hi (hi − lo not
// positive counts as 100), with centred mode when lo < centre < hi. Pixels from..to (to exclusive).
struct rGaugeBar {
  bool drawn = false;
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::int32_t weight = 0;  // 0..257: the share of the end colour, in 256ths
  bool centred = false;
  std::int32_t centre_x = 0;  // centred mode: the centre line's column
};
rGaugeBar spin_gauge_bar(double v, double lo, double hi, double centre, std::int32_t width);
// begin + weight × (end − begin) / 256 per channel, the division truncating toward zero; 0xRRGGBB.
std::uint32_t spin_gauge_colour(std::uint32_t begin_rgb, std::uint32_t end_rgb, std::int32_t weight);

// The floating track bar: the track control's range and the geometry of our track bar (a channel with
// a margin at either end and a thumb of cnTrackThumb pixels sliding over it).
inline constexpr std::int32_t cnTrackRange = 1000;
inline constexpr std::int32_t cnTrackThumb = 15;
inline constexpr std::int32_t cnTrackBorder = 4;      // the panel's border around the track bar
inline constexpr std::int32_t cnTrackMargin = 8;      // channel ends, inside the track bar
inline constexpr std::int32_t cnTrackThickness = 35;  // the form's short side
// The track position 0..1000 of v between min and max (max − min not positive counts as 100).
std::int32_t spin_track_position(double v, double min_value, double max_value);
// The pixel offset of the thumb's centre from the track bar's start for a position, on a track bar
// `length` pixels long.
std::int32_t spin_track_thumb_centre(std::int32_t position, std::int32_t length);
// The travel 0..(channel − thumb) that a pointer `offset` pixels from the track bar's start gives: the
// thumb's centre follows the pointer. Answers the travel and its end.
std::int32_t spin_track_travel(std::int32_t offset, std::int32_t length, std::int32_t& travel_end);

// ---- The control.

class TBMDSpinEdit {
 public:
  // Layout within the edit's client area (inside its 2-pixel border).
  struct rLayout {
    platform::rect panel;
    platform::rect up_down;  // in the panel
    platform::rect drop;     // in the panel; empty when the drop button is hidden
    platform::rect gauge;
  };

  // Adds the edit, the panel and the gauge to the form, at `bounds` of its client area. The form
  // outlives the spin edit.
  TBMDSpinEdit(platform::form& owner, platform::rect bounds);
  ~TBMDSpinEdit();
  TBMDSpinEdit(const TBMDSpinEdit&) = delete;
  TBMDSpinEdit& operator=(const TBMDSpinEdit&) = delete;

  // Parses the text; an empty text, or one that does not read, is replaced by MinValue's text and
  // MinValue answered.
  double GetValue();
  // Writes v held to the limits. The edit's change handling runs for the new text (OnChange once) and,
  // when v differs from the value before, the gauge and an open track bar follow and OnChange comes a
  // second time: listeners that count changes see two for one changing SetValue.
  void SetValue(double v);

  double GetMinValue() const { return mMinValue; }
  double GetMaxValue() const { return mMaxValue; }
  void SetMinValue(double v);
  void SetMaxValue(double v);
  double GetIncrement() const { return mIncrement; }
  void SetIncrement(double v) { mIncrement = v; }
  std::int32_t GetPrecision() const { return mPrecision; }
  // Held to -1..6; the text is written again.
  void SetPrecision(std::int32_t precision);
  const std::string& GetValueUnit() const { return mValueUnit; }
  void SetValueUnit(std::string_view unit);
  bool GetEditorEnabled() const { return mEditorEnabled; }
  void SetEditorEnabled(bool on) { mEditorEnabled = on; }
  bool GetReadOnly() const { return mReadOnly; }
  void SetReadOnly(bool on) { mReadOnly = on; }
  bool GetAutoSelect() const { return mAutoSelect; }
  void SetAutoSelect(bool on) { mAutoSelect = on; }
  double GetGaugeMinValue() const { return mGaugeMin; }
  double GetGaugeMaxValue() const { return mGaugeMax; }
  void SetGaugeMinValue(double v);
  void SetGaugeMaxValue(double v);
  double GetGaugeAroundCenter() const { return mGaugeCentre; }
  void SetGaugeAroundCenter(double v);
  double GetIncrementGauge() const { return mIncrementGauge; }
  void SetIncrementGauge(double v) { mIncrementGauge = v; }
  TColor GetGuageBeginColor() const { return mBeginColour; }
  TColor GetGuageEndColor() const { return mEndColour; }
  void SetGuageBeginColor(TColor c);
  void SetGuageEndColor(TColor c);
  std::int32_t GetGuageHeight() const { return mGaugeHeight; }
  void SetGuageHeight(std::int32_t h);
  std::int32_t GetTrackBarWidth() const { return mTrackBarWidth; }
  // Held to 50..300.
  void SetTrackBarWidth(std::int32_t w);
  tTrackBarOrientation GetTrackBarOrientation() const { return mOrientation; }
  void SetTrackBarOrientation(tTrackBarOrientation o);
  bool GetTrackBarEnabled() const { return mTrackBarEnabled; }
  void SetTrackBarEnabled(bool on);
  bool GetEnabled() const { return mEnabled; }
  void SetEnabled(bool on);
  // The decimal separator the text is written and read with ('.' on this desktop's C locale).
  char GetDecimalSeparator() const { return mSeparator; }
  void SetDecimalSeparator(char c);
  void SetBounds(platform::rect bounds);
  // The lowest height the control keeps: min(system font height, own font height) div 4 + own font
  // height + 4 × the border height (1) + GuageHeight + 3.
  std::int32_t MinimumHeight() const;

  std::function<void(TBMDSpinEdit&)> OnChange;

  // Stepping as the up-down pair and the Up and Down keys do.
  void StepUp();
  void StepDown();

  rLayout Layout() const;
  platform::control& Edit() { return *mEdit; }
  platform::control& Panel() { return *mPanel; }
  platform::control& Gauge() { return *mGauge; }
  const std::string& Text() const { return mEdit->text(); }
  // Whether the whole text is selected (AutoSelect after a step, a gauge drag or the track bar).
  bool AllSelected() const { return mAllSelected; }
  // The up-down control's own position: 50 again after every step, so that it never reaches an end.
  std::int32_t UpDownPosition() const { return mUpDownPosition; }

  // Paints the gauge and the panel into bitmaps of their sizes (what their controls show).
  void PaintGauge(TBitmap& bitmap);
  void PaintPanel(TBitmap& bitmap);

  // The floating track bar: nil while hidden.
  platform::form* TrackForm() { return mTrackForm.get(); }
  bool DropDown() const { return mTrackForm != nullptr; }
  // The press on the drop button at a screen point, the pointer's moves with the button held, and the
  // release (what the panel's mouse events call).
  void DropPress(platform::point screen);
  void DropMove(platform::point screen);
  void DropRelease();
  // The gauge's press, moves while captured, and release, at x in the gauge's pixels.
  void GaugePress(std::int32_t x);
  void GaugeMove(std::int32_t x);
  void GaugeRelease(std::int32_t x);

 private:
  void WriteText(const std::string& text);
  // The edit's change handling: the unit written back, the gauge repainted, OnChange.
  void TextChanged();
  void RaiseChange();
  void Relayout();
  void RepaintGauge();
  void RepaintPanel();
  void UpdateTrackBar();
  void ApplyGauge(std::int32_t x);
  std::uint32_t FilterKey(std::uint32_t character);
  bool Key(platform::key_code key);
  void Focused(bool focused);
  void PanelEvent(const platform::window_event& e);
  void GaugeEvent(const platform::window_event& e);
  void FocusEdit();
  void SelectAll();
  double GaugeLo() const;
  double GaugeHi() const;
  double TrackValue(std::int32_t travel, std::int32_t travel_end) const;

  platform::form& mOwner;
  platform::rect mBounds;
  platform::control* mEdit = nullptr;
  platform::control* mPanel = nullptr;
  platform::control* mGauge = nullptr;
  std::unique_ptr<platform::form> mTrackForm;
  platform::control* mTrack = nullptr;
  platform::point mTrackOrigin;  // the track form's top-left on the screen

  double mMinValue = 0.0;
  double mMaxValue = 100.0;
  double mIncrement = 1.0;
  std::int32_t mPrecision = 2;
  std::string mValueUnit;
  bool mEditorEnabled = true;
  bool mReadOnly = false;
  bool mAutoSelect = true;
  double mGaugeMin = 0.0;
  double mGaugeMax = 0.0;
  double mGaugeCentre = 0.0;
  double mIncrementGauge = 0.0;
  TColor mBeginColour = clHighlight;
  TColor mEndColour = 255;
  std::int32_t mGaugeHeight = 5;
  std::int32_t mTrackBarWidth = 150;
  tTrackBarOrientation mOrientation = tTrackBarOrientation::horizontal;
  bool mTrackBarEnabled = true;
  bool mEnabled = true;
  char mSeparator = '.';

  bool mAllSelected = false;
  bool mInTextChange = false;
  std::int32_t mUpDownPosition = 50;
  std::int32_t mPressedPart = 0;  // panel: 1 up, 2 down, 3 drop
  bool mGaugeCaptured = false;
  // Work posted to the loop (the up-down's reset) checks that the control still lives.
  std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
  TBitmap mGaugeBitmap;
  TBitmap mPanelBitmap;
};

}  // namespace gui
