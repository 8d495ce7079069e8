// The dialog heading: the coloured band every dialog opens with (a vertical gradient in one of eight
// themes or two colours the dialog chooses, a glossy upper half, an optional picture at the left and
// the title in white with a soft shadow, shrunk to fit). `TNRVHeading` is the control a dialog puts at
// its top; `THeadingScene` draws the band. The message dialog picks theme and picture by its kind; the
// wait form and the application's dialogs set the title or two custom colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/nrv_scenes.h"
#include "images/pmk_bitmaps_image.h"
#include "render/pmk_renderer_font.h"

namespace gui {

// Band themes, written once: name, top colour, bottom colour (0xRRGGBB, opaque).
#define GUI_HEADING_THEMES(X)      \
  X(CT_BLUE, 0x103969, 0x1795CE)   \
  X(CT_GREEN, 0x215E43, 0x72985C)  \
  X(CT_RED, 0x981515, 0xD82D2D)    \
  X(CT_ORANGE, 0xA24800, 0xF7984D) \
  X(CT_YELLOW, 0xFF9615, 0xFEE179) \
  X(CT_VIOLET, 0x58008B, 0x9B39D8) \
  X(CT_GRAY, 0x292929, 0x494949)   \
  X(CT_BLUEGRAY, 0xB6BECB, 0xE5EFF1)

enum TColorTheme : std::uint8_t {
#define GUI_HEADING_THEME_ENUM(name, top, bottom) name,
  GUI_HEADING_THEMES(GUI_HEADING_THEME_ENUM)
#undef GUI_HEADING_THEME_ENUM
};
struct rThemeColors {
  std::uint32_t top, bottom;  // 0xAARRGGBB
};
// The band colours of a theme; an out-of-range value is CT_GRAY's.
rThemeColors heading_theme_colors(TColorTheme theme);

enum TButtonType : std::uint8_t { BTN_ROUND, BTN_BOX, BTN_GLASS, BTN_GEL, BTN_CANDY };
enum TColorIndex : std::uint8_t { CLR_BLUE, CLR_GREEN, CLR_RED, CLR_ORANGE, CLR_YELLOW, CLR_GRAY };
enum eBtnTipType : std::uint8_t { BTT_TIP, BTT_TAB, BTT_WINDOW };
// Title style bits.
enum : std::uint8_t { TEXT_BOLD = 0x01, TEXT_ITALIC = 0x02 };

class TNRVHeading;

class THeadingScene : public TRenderingSceneDirect {
 public:
  THeadingScene();
  ~THeadingScene() override;

  void Render(std::int32_t width, std::int32_t height) override;

  // What the last render measured: the picture's width (0 without one) and the title's scale (1 when
  // it fits).
  double PictureWidth() const { return mPictureWidth; }
  double TitleScale() const { return mTitleScale; }

 private:
  friend class TNRVHeading;
  std::uint32_t Background() const;

  TNRVHeading* mHeading = nullptr;
  bool mMasterColor = true;
  std::string mFontFace = "Verdana";
  double mFontSize = 13.0;
  std::uint8_t mFontStyle = TEXT_BOLD;
  std::string mCaption = "Dialog Title";
  std::uint32_t mCaptionColor = 0xFFFFFFFFu;
  TColorTheme mTheme = CT_GRAY;
  bool mFullHeight = false;
  bool mCustom = false;
  std::uint32_t mCustomTop = 0xFFFFFFFFu;
  std::uint32_t mCustomBottom = 0xFF000000u;
  std::unique_ptr<img::cImage> mPicture;
  rnd::cFontWinTT mFont;
  double mPictureWidth = 0;
  double mTitleScale = 1;
};

// The heading control: 400 × 42 when made without a size. Owns its scene.
class TNRVHeading : public TNRVCustomControl {
 public:
  TNRVHeading(platform::window_id parent, platform::rect bounds = {0, 0, 400, 42});
  // In a drawable control of a shown form.
  explicit TNRVHeading(platform::control& drawable);
  ~TNRVHeading() override;

  // Setters store in the scene and redraw it.
  void SetMasterColor(bool on);
  void SetFontFace(std::string_view face);
  void SetFontSize(double points);
  void SetFontStyle(std::uint8_t style);
  void SetCaptionText(std::string_view text);
  void SetCaptionColor(std::uint32_t colour);
  void SetColorHeading(TColorTheme theme);
  void SetFullHeight(bool on);
  void SetEnabled(bool on) { mEnabled = on; }
  // The colour of what the heading stands on (the form's or the panel's), taken while MasterColor is on.
  void SetParentColor(std::uint32_t colour);
  // The control's own colour (clBtnFace for a new one), taken while MasterColor is off.
  void SetColor(TColor colour);
  void SetOnClick(std::function<void()> handler) { mOnClick = std::move(handler); }

  // The button properties: stored, never drawn (this desktop's headings have no help button).
  void SetAnimate(bool on) { mAnimate = on; }
  void SetButtonType(TButtonType t) { mButtonType = t; }
  void SetButtonText(std::string_view text) { mButtonText = text; }
  void SetButtonTip(std::string_view text) { mButtonTip = text; }
  // Also sets the tip: "Get Help about this Tab", "Get Help about this Window" or empty.
  void SetButtonTipType(eBtnTipType t);
  void SetButtonColor(std::uint32_t colour) { mButtonColor = colour; }
  void SetButtonFace(std::string_view face) { mButtonFace = face; }
  void SetButtonSize(double size) { mButtonSize = size; }
  void SetButtonStyle(std::uint8_t style) { mButtonStyle = style; }
  void SetColorButton(TColorIndex c) { mColorButton = c; }
  void SetAHelpFile(std::string_view file) { mHelpFile = file; }
  const std::string& ButtonTip() const { return mButtonTip; }
  eBtnTipType ButtonTipType() const { return mButtonTipType; }

  // Loads the picture by name (embedded files first, then the disk); false, with the old picture kept,
  // when nothing could be loaded.
  bool SetPicture(std::string_view name);
  bool HasPicture() const { return mHeadingScene.mPicture != nullptr; }
  // Custom colours replace the theme while on; redraws only when asked.
  void SetCustomColors(bool on, std::uint32_t top, std::uint32_t bottom, bool redraw);
  void Redraw();

  const THeadingScene& HeadingScene() const { return mHeadingScene; }
  const std::string& CaptionText() const { return mHeadingScene.mCaption; }
  TColorTheme ColorHeading() const { return mHeadingScene.mTheme; }
  bool Enabled() const { return mEnabled; }

 protected:
  void HandleEvent(const platform::window_event& e) override;

 private:
  friend class THeadingScene;
  THeadingScene mHeadingScene;
  bool mEnabled = true;
  std::uint32_t mParentColor = 0xFFFFFFFFu;
  TColor mColor = clBtnFace;
  std::function<void()> mOnClick;
  bool mAnimate = true;
  TButtonType mButtonType = BTN_CANDY;
  std::string mButtonText;
  std::string mButtonTip;
  eBtnTipType mButtonTipType = BTT_TIP;
  std::uint32_t mButtonColor = 0xFFFFFFFFu;
  std::string mButtonFace = "Verdana";
  double mButtonSize = 8.0;
  std::uint8_t mButtonStyle = TEXT_BOLD;
  TColorIndex mColorButton = CLR_ORANGE;
  std::string mHelpFile;
};

}  // namespace gui
