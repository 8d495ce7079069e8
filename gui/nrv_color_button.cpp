/*
 * Draws a colour button and turns its mouse, key and focus events into callbacks. HandleEvent
 * changes the flags kept in the scene and asks for a repaint; Render reads them and rebuilds the
 * hit shape, so Hits judges a point against the button as last painted. The layers go from back to
 * front: focus glow, checkerboard, colour, gloss, caption. A press is ended by the capture_lost
 * event rather than by mouse_up itself.
 */
#include "gui/nrv_color_button.h"

#include <memory>

#include "render/pmk_bitmap_filters.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"

namespace gui {

namespace {

constexpr std::uint8_t cnCompositionScreen = 16;
constexpr std::uint8_t cnAlignCentre = 3;
constexpr std::int32_t cnNewWidth = 160;
constexpr std::int32_t cnNewHeight = 40;

// A disabled button: every part is drawn through this, lightened by 190/256 toward white.
void lighten_effect(img::cBitmap* bitmap, bool&, void*) { rnd::bf_lightness(bitmap, 190, 0, {}); }

// The checkerboard tile: white with light grey squares at (0, 0)-(8, 8) and (8, 8)-(16, 16).
void checker_tile(rnd::cRendererSurface* s, void*) {
  s->ClearARGB(0xFFFFFFFFu);
  s->PenOff();
  s->FillSolid();
  s->SetFillColorARGB(0xFFC0C0C0u);
  s->Rectangle(nullptr, 0, 0, 8, 8);
  s->Rectangle(nullptr, 8, 8, 16, 16);
}

}  // namespace

// ---- TColorButtonScene

TColorButtonScene::TColorButtonScene() {
  mFont.SetFont("Verdana", TEXT_BOLD, 12.0);
  mFont.SetSizePt(9.0);
  StartTimer(80);
}

// A positive pressed offset moves each edge outward, a negative one inward. A 160 × 40 button
// normally spans (4, 4)-(156, 36) and grows to (3, 3)-(157, 37) when pressed; one that fills its
// control has no room to grow, so it shrinks by 3 on each side.
TColorButtonScene::rGeometry TColorButtonScene::Geometry(bool fill_control) {
  return fill_control ? rGeometry{0, 0, 0, -3} : rGeometry{4, 12, 5, 1};
}

bool TColorButtonScene::Hits(std::int32_t x, std::int32_t y) const {
  return !mHit.IsEmpty() && mHit.TestInt(x, y);
}

void TColorButtonScene::Render(std::int32_t width, std::int32_t height) {
  rnd::cRendererSurface& r = Renderer();
  const double w = width;
  const double h = height;
  const std::uint32_t back =
      mMasterColor ? color_from_tcolor(mParentColor) : color_from_tcolor(mColor) | 0xFF000000u;
  Clear(back);
  mHit.Reset();
  r.SetFont(&mFont);
  r.SetTextColorARGB(0xFFFFFFFFu);

  const rGeometry g = Geometry(mFillControl);
  const double c = g.inset;
  const double radius = g.radius;
  const double e = g.gloss;
  const double d = mEnabled && mPressed ? g.pressed : 0.0;
  // A control no wider or higher than twice the inset, 8 pixels in the normal mode, shows just its
  // background. Leaving here keeps the hit shape empty, so Hits answers false, and happens before
  // the bitmap effect is turned on.
  if (c >= w - c || c >= h - c) return;
  if (!mEnabled) r.SetBitmapEffect(lighten_effect, 10, nullptr);

  // The hit shape: invisible (alpha 1), recorded.
  r.PenOff();
  r.FillSolid();
  r.SetFillColorARGB(0x01FFFFFFu);
  // The pressed offset is left out, so the area that reacts stays the same while the button is
  // down.
  r.RoundRectRadius(&mHit, c, c, w - c, h - c, radius);

  const double x1 = c - d, y1 = c - d, x2 = w - c + d, y2 = h - c + d;
  if (mEnabled && mFocused) {
    rnd::cGradientLinearY glow;
    glow.AddStopBytes(255, 251, 0.0, 152, 255);
    glow.AddStopBytes(178, 34, 1.0, 34, 255);
    r.SetFillColorARGB(0x01FFFFFFu);
    r.PenOff();
    r.SetShadowFromFill(1);
    r.SetShadowGradient(&glow);
    r.SetShadowZoom(1.0);
    r.SetShadowEffect(1);
    r.SetShadowBlur(2.5);
    r.RoundRectRadius(nullptr, x1, y1, x2, y2, radius);
    r.ShadowOff();
    // The gradient is a local, so the renderer's pointer to it is cleared before the block ends.
    r.SetShadowGradient(nullptr);
  }
  if (mButtonAlpha) {
    r.PenOff();
    r.SetFillPattern(16, 16, checker_tile, nullptr);
    r.RoundRectRadius(nullptr, x1, y1, x2, y2, radius);
  }
  r.SetPenColorARGB(0xFF000000u);
  r.SetPenWidth(1.5);
  // Without button alpha the colour is forced opaque: 0x80FF0000 is painted as 0xFFFF0000.
  r.SetFillColorARGB(mButtonAlpha ? mButtonColor : (mButtonColor | 0xFF000000u));
  r.RoundRectRadius(nullptr, x1, y1, x2, y2, radius);

  if (e > 0) {
    rnd::cGradientLinearY gloss;
    gloss.AddStopARGB(0xFFFFFFFFu, 0.0);
    gloss.AddStopARGB(0xDCFFFFFFu, 0.1);
    gloss.AddStopARGB(0xC8696969u, 1.0);
    gloss.SetFitTo(1);
    gloss.SetTieTo(1);
    r.SetComposition(cnCompositionScreen);
    r.PenOff();
    r.SetFillGradient(&gloss);
    // On an unpressed 160 × 40 button the centre is (80, 16) and the radii are 71.5 and 11.5, so
    // the highlight runs from 4.5 to 27.5 vertically, inside the swatch. The pressed offset
    // enlarges both together.
    r.Ellipse(nullptr, w / 2, h / 5 * 2, ((w - 2 * c) - 1.8 * e) / 2 + d, ((h - 2 * c) - 1.8 * e) / 2 + d);
    r.SetComposition(0);
    r.FillSolid();
  }

  const double room = w - 2 * c - 2 * e;
  if (room > 10) {
    r.SetTextAlign(cnAlignCentre, cnAlignCentre);
    r.PenOn();
    r.ResetShadow();
    r.SetShadowZoom(1.0);
    r.SetShadowEffect(1);
    r.SetShadowBlur(5.0);
    if (mEnabled && (mHover || mPressed)) {
      r.SetShadowColorARGB(0xFFFF0000u);
      r.SetTextColorARGB(0xFFFFFF00u);
    } else {
      r.SetShadowColorBytes(0, 0, 50, 200);
      r.SetTextColorARGB(0xFFFFFFFFu);
    }
    const double x = double(width / 2);
    const double y = double(height / 2 - 1);
    const double advance = r.TextWidth(mButtonText);
    if (advance > room - 2 * e && advance > 0) {
      // At a width of 160 the room is 142 and the limit 132, so a caption 198 wide is scaled by
      // 2/3 on both axes. Requiring room above 10 keeps the factor positive, since 2e is at most
      // 10.
      const double k = (room - 2 * e) / advance;
      r.SetTextScale(k, k);
    }
    r.DrawText(mButtonText, nullptr, x, y);
    r.SetTextScale(1, 1);
    r.ShadowOff();
  }
  r.BitmapEffectOff();
}

void TColorButtonScene::Tick() {
  // This can end a hover but not start one; starting is left to the mouse events.
  if (!mHover || mHostControl == nullptr) return;
  platform::window_system& ws = platform::current_window_system();
  const std::optional<platform::point> origin = ws.client_origin(mHostControl->Handle());
  if (!origin) return;
  const platform::point p = ws.pointer().position;
  if (Hits(p.x - origin->x, p.y - origin->y)) return;
  mHover = false;
  Invalidate(true, 0, 0);
}

// ---- TNRVColorButton

TNRVColorButton::TNRVColorButton(platform::window_id parent, platform::point at)
    : TNRVColorButton(parent, platform::rect{at.x, at.y, at.x + cnNewWidth, at.y + cnNewHeight}) {}

TNRVColorButton::TNRVColorButton(platform::window_id parent, platform::rect bounds)
    : TNRVCustomControl(parent, bounds) {
  SetScene(&mButton);
}

// The scene is a member and is destroyed before the base class part, so the base has to let go of
// it first.
TNRVColorButton::~TNRVColorButton() { SetScene(nullptr); }

void TNRVColorButton::Redraw() { mButton.Invalidate(true, 0, 0); }

void TNRVColorButton::SetMasterColor(bool on) {
  mButton.mMasterColor = on;
  Redraw();
}

void TNRVColorButton::SetParentColor(TColor c) {
  mButton.mParentColor = c;
  Redraw();
}

void TNRVColorButton::SetColor(TColor c) {
  mButton.mColor = c;
  Redraw();
}

void TNRVColorButton::SetButtonText(const std::string& text) {
  mButton.mButtonText = text;
  Redraw();
}

void TNRVColorButton::SetButtonColor(std::uint32_t argb) {
  mButton.mButtonColor = argb;
  Redraw();
}

void TNRVColorButton::SetButtonAlpha(bool on) {
  mButton.mButtonAlpha = on;
  Redraw();
}

void TNRVColorButton::SetFontFace(const std::string& face) {
  mFace = face;
  mButton.Font().SetFace(face);
  Redraw();
}

void TNRVColorButton::SetFontSize(double size) {
  mSize = size;
  mButton.Font().SetSizePt(size);
  Redraw();
}

void TNRVColorButton::SetFontStyle(std::uint8_t style) {
  mStyle = style;
  mButton.Font().SetStyle(style);
  Redraw();
}

// The hover, press and focus flags stay as they are: Render ignores them while the button is
// disabled, and they show again once it is enabled.
void TNRVColorButton::SetEnabled(bool on) {
  mButton.mEnabled = on;
  Redraw();
}

void TNRVColorButton::TakeFocus() {
  platform::current_window_system().focus_control(Handle());
  // If focus_control has already raised focus_in, the flag is set and a second repaint is saved.
  if (!mButton.mFocused) {
    mButton.mFocused = true;
    Redraw();
  }
}

void TNRVColorButton::UpdateHover(std::int32_t x, std::int32_t y) {
  const bool hover = mButton.Hits(x, y);
  if (hover == mButton.mHover) return;
  mButton.mHover = hover;
  Redraw();
}

void TNRVColorButton::HandleEvent(const platform::window_event& e) {
  TNRVCustomControl::HandleEvent(e);
  platform::window_system& ws = platform::current_window_system();
  const bool enabled = mButton.mEnabled;
  switch (e.kind) {
    case platform::event_kind::mouse_move:
      UpdateHover(e.x, e.y);
      break;
    case platform::event_kind::mouse_down:
      if (e.button == platform::mouse_button::left) {
        // A disabled button still takes the focus, as every control of a dialog does on a click.
        TakeFocus();
        UpdateHover(e.x, e.y);
        if (mButton.mHover) {
          mButton.mPressed = true;
          Redraw();
          ws.capture_mouse(Handle());
        }
      } else if (e.button == platform::mouse_button::right && OnRClick) {
        // Without an OnRClick handler the right button takes neither the focus nor the press.
        TakeFocus();
        UpdateHover(e.x, e.y);
        if (mButton.mHover) {
          mButton.mPressed = true;
          Redraw();
          ws.capture_mouse(Handle());
        }
      }
      break;
    case platform::event_kind::mouse_up:
      if (e.button == platform::mouse_button::left) {
        UpdateHover(e.x, e.y);
        // The hover at release decides, so sliding off the shape before letting go cancels the
        // click. Handle() is used after the callback, which therefore must not destroy the
        // control.
        if (mButton.mHover && enabled && OnClick) OnClick(*this);
        if (ws.mouse_capture() == Handle()) ws.release_mouse();
      } else if (e.button == platform::mouse_button::right) {
        UpdateHover(e.x, e.y);
        if (mButton.mHover && enabled && OnRClick) OnRClick(*this);
        if (ws.mouse_capture() == Handle()) ws.release_mouse();
      }
      break;
    case platform::event_kind::capture_lost:
      // This is the one place in the class that clears mPressed, so the pressed look lasts until
      // this event arrives, including after an ordinary release.
      if (mButton.mPressed) {
        mButton.mPressed = false;
        Redraw();
      }
      break;
    case platform::event_kind::focus_in:
      if (!mButton.mFocused) {
        mButton.mFocused = true;
        Redraw();
      }
      break;
    case platform::event_kind::focus_out:
      if (mButton.mFocused) {
        mButton.mFocused = false;
        Redraw();
      }
      break;
    case platform::event_kind::key_down:
      if (e.key == platform::key_code::enter && enabled && OnClick) OnClick(*this);
      break;
    default:
      break;
  }
}

}  // namespace gui
