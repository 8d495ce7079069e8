/*
 * Paints a dialog's heading band and wraps it in a control. The control's setters write into the
 * scene's fields and then call Redraw, which invalidates the scene at the control's current size;
 * Render reads those fields afresh on each run. Render works back to front: background, gradient,
 * gloss, picture, then the title, whose position and scale depend on the picture width measured
 * just before. The scene reaches back to its control only for the background colour, through a
 * pointer the constructors set and the destructor clears.
 */
#include "gui/nrv_heading.h"

#include <string>

#include "raster/ras_pixfmt.h"
#include "render/pmk_image_load.h"
#include "render/pmk_renderer_gradient.h"

namespace gui {

namespace {

// Indexed by TColorTheme: enum and table expand from the same list, so their order can't drift
// apart. The OR makes each colour opaque, 0x103969 becoming 0xFF103969.
constexpr rThemeColors cnThemes[] = {
#define GUI_HEADING_THEME_ROW(name, top, bottom) {0xFF000000u | (top), 0xFF000000u | (bottom)},
    GUI_HEADING_THEMES(GUI_HEADING_THEME_ROW)
#undef GUI_HEADING_THEME_ROW
};

// Composition modes count the compositing operations from 1; 0 blends plainly.
constexpr std::uint8_t cnCompositionScreen = ras::comp_op_screen + 1;
constexpr std::uint8_t cnFilterHermite = 3;
constexpr std::uint8_t cnAlignLeft = 1, cnAlignMiddle = 3;

std::uint8_t font_style_bits(std::uint8_t style) {
  return std::uint8_t(((style & TEXT_BOLD) != 0 ? rnd::fsBold : 0) |
                      ((style & TEXT_ITALIC) != 0 ? rnd::fsItalic : 0));
}

}  // namespace

rThemeColors heading_theme_colors(TColorTheme theme) {
  // The bound relies on CT_BLUEGRAY being the last theme in the list; one appended after it would
  // come out grey until this test names the new last entry.
  return theme <= CT_BLUEGRAY ? cnThemes[theme] : cnThemes[CT_GRAY];
}

// ---- THeadingScene

THeadingScene::THeadingScene() {
  mFont.SetFont(mFontFace, font_style_bits(mFontStyle), 0);
  mFont.SetSizePt(mFontSize);
}

THeadingScene::~THeadingScene() = default;

std::uint32_t THeadingScene::Background() const {
  // Without a control there is no colour to ask for, so the background falls back to opaque white.
  if (mHeading == nullptr) return 0xFFFFFFFFu;
  return mMasterColor ? mHeading->mParentColor : color_from_tcolor(mHeading->mColor);
}

void THeadingScene::Render(std::int32_t width, std::int32_t height) {
  rnd::cRendererSurface& r = mRenderer;
  r.ClearARGB(Background());
  const double W = width, H = height;
  // At the default height of 42 the band is 34 high, and the 8 rows below it keep the background
  // colour.
  const double band = mFullHeight ? H : H - 8;

  // Band: the gradient spans the painted rectangle from its top to its bottom (tie-to and fit-to on).
  const rThemeColors theme = heading_theme_colors(mTheme);
  rnd::cGradientLinearY gradient(0, 100);
  gradient.AddStopARGB(mCustom ? mCustomTop : theme.top, 0);
  gradient.AddStopARGB(mCustom ? mCustomBottom : theme.bottom, 1);
  r.PenOff();
  r.SetFillGradient(&gradient);
  r.Rectangle(nullptr, 0, 0, W, band);

  // Gloss over the upper half, screened at 80 %.
  rnd::cGradientLinearY gloss(0, 100);
  gloss.AddStopARGB(0xFFFFFFFFu, 0);
  gloss.AddStopARGB(0xDCFFFFFFu, 0.2);
  gloss.AddStopARGB(0xC8696969u, 1);
  r.SetFillGradient(&gloss);
  r.SetComposition(cnCompositionScreen);
  r.SetOpacityF(0.8);
  r.Rectangle(nullptr, 0, 0, W, band / 2);
  // Mode, opacity and fill go back to plain values here, or the picture and title would be drawn
  // with the gloss settings.
  r.SetComposition(0);
  r.SetOpacityF(1.0);
  r.ResetFill();

  // Cleared first, so that a missing or zero-height picture leaves the title starting at 15.
  mPictureWidth = 0;
  if (mPicture != nullptr) {
    img::cBitmap* bitmap = mPicture->Bitmap(1);
    if (bitmap == nullptr) bitmap = mPicture->Bitmap(0);
    if (bitmap != nullptr && bitmap->Height() > 0) {
      // Without full height the picture reaches the control's bottom edge, 8 pixels below the band.
      const double ph = mFullHeight ? H - 10 : H - 5;
      // Keeps the aspect ratio: at height 42 without full height ph is 37, so a 64 × 64 picture is
      // drawn 37 wide.
      mPictureWidth = ph * bitmap->Width() / bitmap->Height();
      r.SetImageFilter(cnFilterHermite);
      r.DrawBitmapXYWH(bitmap, 5, 5, mPictureWidth, ph, false, nullptr);
    }
  }

  // Title with a soft dark-blue shadow, shrunk uniformly around its start when it is too wide.
  r.ResetShadow();
  r.SetShadowZoom(1.0);
  r.SetShadowEffect(1);
  r.SetShadowBlur(5.0);
  r.SetShadowColorBytes(0, 0, 50, 200);
  mFont.SetFont(mFontFace, font_style_bits(mFontStyle), 0);
  mFont.SetSizePt(mFontSize);
  r.SetFont(&mFont);
  r.SetTextColorARGB(mCaptionColor);
  r.SetTextAlign(cnAlignLeft, cnAlignMiddle);
  const double x = mPictureWidth + 15;
  const double y = band / 2;
  // The 30 is a 15 pixel margin on each side of the title: 400 wide with a 37 wide picture leaves
  // 333.
  const double room = W - mPictureWidth - 30;
  const double advance = r.TextWidth(mCaption);
  mTitleScale = 1;
  if (advance > room && advance > 0) {
    // A title 666 wide in a room of 333 gets scale 0.5; with no room left the scale is 0 and the
    // title is skipped.
    mTitleScale = room > 0 ? room / advance : 0;
    // Moving the title's start to the origin before scaling, and back after, keeps that point
    // fixed.
    r.Translate(-x, -y);
    r.Scale(mTitleScale, mTitleScale);
    r.Translate(x, y);
  }
  if (mTitleScale > 0) r.DrawText(mCaption, nullptr, x, y);
  r.ResetTransformations(true);
  r.ShadowOff();
}

// ---- TNRVHeading

TNRVHeading::TNRVHeading(platform::window_id parent, platform::rect bounds)
    : TNRVCustomControl(parent, bounds) {
  mHeadingScene.mHeading = this;
  SetScene(&mHeadingScene);
}

TNRVHeading::TNRVHeading(platform::control& drawable) : TNRVCustomControl(drawable) {
  mHeadingScene.mHeading = this;
  SetScene(&mHeadingScene);
}

TNRVHeading::~TNRVHeading() {
  // The scene is a member and is destroyed before the base class destructor runs, so it is
  // detached while it still exists.
  SetScene(nullptr);
  mHeadingScene.mHeading = nullptr;
}

void TNRVHeading::Redraw() { mHeadingScene.Invalidate(true, Width(), Height()); }

void TNRVHeading::SetMasterColor(bool on) {
  mHeadingScene.mMasterColor = on;
  Redraw();
}

void TNRVHeading::SetFontFace(std::string_view face) {
  mHeadingScene.mFontFace = face;
  mHeadingScene.mFont.SetFace(face);
  Redraw();
}

void TNRVHeading::SetFontSize(double points) {
  mHeadingScene.mFontSize = points;
  mHeadingScene.mFont.SetSizePt(points);
  Redraw();
}

void TNRVHeading::SetFontStyle(std::uint8_t style) {
  mHeadingScene.mFontStyle = style;
  mHeadingScene.mFont.SetStyle(font_style_bits(style));
  Redraw();
}

void TNRVHeading::SetCaptionText(std::string_view text) {
  mHeadingScene.mCaption = text;
  Redraw();
}

void TNRVHeading::SetCaptionColor(std::uint32_t colour) {
  mHeadingScene.mCaptionColor = colour;
  Redraw();
}

void TNRVHeading::SetColorHeading(TColorTheme theme) {
  mHeadingScene.mTheme = theme;
  Redraw();
}

void TNRVHeading::SetFullHeight(bool on) {
  mHeadingScene.mFullHeight = on;
  Redraw();
}

void TNRVHeading::SetParentColor(std::uint32_t colour) {
  mParentColor = colour;
  Redraw();
}

void TNRVHeading::SetColor(TColor colour) {
  mColor = colour;
  Redraw();
}

void TNRVHeading::SetButtonTipType(eBtnTipType t) {
  mButtonTipType = t;
  mButtonTip = t == BTT_TAB ? "Get Help about this Tab" : t == BTT_WINDOW ? "Get Help about this Window" : "";
}

bool TNRVHeading::SetPicture(std::string_view name) {
  // The loader takes a C string and a string_view need not end in a null, hence the copy.
  const std::string file(name);
  std::unique_ptr<img::cImage> picture(rnd::image_load_file(file.c_str()));
  if (picture == nullptr) return false;
  mHeadingScene.mPicture = std::move(picture);
  Redraw();
  return true;
}

// The colours are stored even when `on` is false; without `redraw` the change shows at the next
// render.
void TNRVHeading::SetCustomColors(bool on, std::uint32_t top, std::uint32_t bottom, bool redraw) {
  mHeadingScene.mCustom = on;
  mHeadingScene.mCustomTop = top;
  mHeadingScene.mCustomBottom = bottom;
  if (redraw) Redraw();
}

void TNRVHeading::HandleEvent(const platform::window_event& e) {
  if (e.kind == platform::event_kind::key_down && e.key == platform::key_code::enter) {
    // Enter stops here even when disabled or without a handler: the base class doesn't see it, and
    // `handled` is set only when the click runs.
    if (mEnabled && mOnClick) {
      e.handled = true;
      mOnClick();
    }
    return;
  }
  TNRVCustomControl::HandleEvent(e);
}

}  // namespace gui
