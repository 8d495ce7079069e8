// The colour button of the settings dialogs: a rounded swatch showing the chosen colour (over a
// checkerboard when its alpha is to be seen) with a glossy highlight and a caption, a warm glow while
// it has the focus and a red-shadowed yellow caption while the pointer is over it. TNRVColorButton is
// the control; TColorButtonScene draws it and keeps its look (each setter stores there and redraws).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/nrv_scenes.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"

namespace gui {

// The caption's style bits.
inline constexpr std::uint8_t TEXT_BOLD = 0x01;
inline constexpr std::uint8_t TEXT_ITALIC = 0x02;

class TColorButtonScene : public TRenderingSceneDirect {
 public:
  TColorButtonScene();

  void Render(std::int32_t width, std::int32_t height) override;
  // Every 80 ms: a pointer that left the hit shape without a move message clears the hover.
  void Tick() override;

  // The look. The control's setters write here and redraw.
  bool mMasterColor = true;
  TColor mParentColor = clBtnFace;  // what the parent (a form or panel) paints with
  TColor mColor = clBtnFace;        // the control's own colour
  std::string mButtonText = "Color Button";
  std::uint32_t mButtonColor = 0xFF808080u;
  bool mButtonAlpha = true;
  bool mEnabled = true;
  bool mFillControl = false;
  // The state the mouse and the focus set.
  bool mHover = false;
  bool mPressed = false;
  bool mFocused = false;

  rnd::cFontWinTT& Font() { return mFont; }
  rnd::cHitTest& HitTest() { return mHit; }
  // Whether the control-relative point lies in the hit shape of the last render.
  bool Hits(std::int32_t x, std::int32_t y) const;

  // The geometry of a mode: inset, corner radius, gloss size and pressed offset.
  struct rGeometry {
    double inset, radius, gloss, pressed;
  };
  static rGeometry Geometry(bool fill_control);

 private:
  rnd::cFontWinTT mFont;
  rnd::cHitTest mHit;
};

class TNRVColorButton : public TNRVCustomControl {
 public:
  // A new control is 160 × 40 at (x, y) of its parent.
  TNRVColorButton(platform::window_id parent, platform::point at);
  TNRVColorButton(platform::window_id parent, platform::rect bounds);
  ~TNRVColorButton() override;

  void SetMasterColor(bool on);
  void SetParentColor(TColor c);
  void SetColor(TColor c);
  void SetButtonText(const std::string& text);
  const std::string& GetButtonText() const { return mButton.mButtonText; }
  void SetButtonColor(std::uint32_t argb);
  std::uint32_t GetButtonColor() const { return mButton.mButtonColor; }
  void SetButtonAlpha(bool on);
  void SetFontFace(const std::string& face);
  void SetFontSize(double size);
  void SetFontStyle(std::uint8_t style);
  void SetEnabled(bool on);
  bool GetEnabled() const { return mButton.mEnabled; }
  // Only stores: the dialogs set it before the first paint.
  void SetFillControl(bool on) { mButton.mFillControl = on; }

  std::function<void(TNRVColorButton&)> OnClick;
  std::function<void(TNRVColorButton&)> OnRClick;

  TColorButtonScene& ButtonScene() { return mButton; }

 protected:
  void HandleEvent(const platform::window_event& e) override;

 private:
  void Redraw();
  void UpdateHover(std::int32_t x, std::int32_t y);
  void TakeFocus();

  TColorButtonScene mButton;
  std::string mFace = "Verdana";
  double mSize = 9.0;
  std::uint8_t mStyle = TEXT_BOLD;
};

}  // namespace gui
