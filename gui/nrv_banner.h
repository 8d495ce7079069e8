// Three small pieces of the kit's look. The banner (TNorvaneBanner in a TNorvaneControl) is the
// 69-pixel strip at the top of the About and Settings dialogs: a page picture, the SDK and maker logos,
// a pulsing glow under the logo the pointer is over, and a click on a logo opens its web page.
// cMenuImages maps menu commands to pictures loaded on first use; cCustomDraw paints them (scaled, with
// a glow when highlighted) into the pop-up menu's item images and lends painters a cached 32-bit
// buffer of a given size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/nrv_scenes.h"
#include "images/pmk_bitmaps_image.h"
#include "platform/desktop_ui.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_transformations.h"
#include "render/pmk_svg.h"

namespace gui {

// The pages the banner's logos open: ours.
inline constexpr const char* cnBannerSdkPage = "https://dialora.org/design-editor/";
inline constexpr const char* cnBannerMakerPage = "https://dialora.org/";

// Where the banner's pictures come from: the embedded files first, then the disk.
struct rBannerPictures {
  std::string sdk_logo = "..\\nrv-beta.svg";
  std::string background_logo = "..\\qaback.svg";
  std::string maker_logo = "..\\qa-logo-co+slog.svg";
  std::string page = "..\\page-back-nrv.jpg";
};

class TNorvaneBanner : public TRenderingSceneDirect {
 public:
  explicit TNorvaneBanner(const rBannerPictures& pictures = rBannerPictures());
  ~TNorvaneBanner() override;

  void Render(std::int32_t width, std::int32_t height) override;
  // Every 10 ms: the hover from the cursor (when hosted by a TNorvaneControl), the pulse's step, and a
  // repaint while a logo is hovered.
  void Tick() override;
  void SetBorder(bool framed);

  // The SDK logo's width on a banner W wide: 564 from 830 on, else W − 30 − 236.
  static double SdkLogoWidth(std::int32_t width);

  // Hover from a control point; false when the form holding the control is not the foreground window.
  void UpdateHover(std::int32_t x, std::int32_t y);
  // Mouse of the hosting control.
  void MousePress(std::int32_t x, std::int32_t y);
  void MouseRelease();
  void CaptureLost() { mPressed = false; }

  bool OverSdk() const { return mOverSdk; }
  bool OverMaker() const { return mOverMaker; }
  bool Pressed() const { return mPressed; }
  std::int32_t Pulse() const { return mPulse; }
  std::int32_t PulseStep() const { return mStep; }
  const rnd::cHitTest& SdkHitTest() const { return mSdkHit; }
  const rnd::cHitTest& MakerHitTest() const { return mMakerHit; }
  bool HasSdkLogo() const { return mSdkLogo != nullptr; }

 private:
  static void GlowEffect(img::cBitmap* bitmap, bool& keep, void* user_data);
  platform::window_id HostWindow() const;
  void DrawLogo(rnd::cImageSVG* logo, rnd::cHitTest& hit, bool glowing, std::int32_t border, double x,
                double y, double width);

  std::unique_ptr<rnd::cImageSVG> mSdkLogo;
  std::unique_ptr<rnd::cImageSVG> mBackgroundLogo;
  std::unique_ptr<rnd::cImageSVG> mMakerLogo;
  std::unique_ptr<img::cImage> mPage;
  std::unique_ptr<rnd::cTransformations> mTransformations;
  rnd::cHitTest mSdkHit;
  rnd::cHitTest mMakerHit;
  bool mPressed = false;
  bool mOverSdk = false;
  bool mOverMaker = false;
  bool mFramed = false;
  std::int32_t mPulse = 0;
  std::int32_t mStep = 10;
  std::int32_t mRightMargin = 30;
};

// The control that hosts a banner; double clicks are plain presses. The dialogs give it the whole
// width at a height of 69.
class TNorvaneControl : public TNRVCustomControl {
 public:
  TNorvaneControl(platform::window_id parent, platform::rect bounds);
  ~TNorvaneControl() override;
  platform::window_id ParentWindow() const { return mParent; }

 protected:
  void HandleEvent(const platform::window_event& e) override;

 private:
  platform::window_id mParent;
};

// ---- Menu images.

struct rMenuImage {
  std::int32_t command = 0;
  std::string name;
  std::uint8_t kind = 0;  // 0 a raster image (all that Add makes), otherwise SVG
  std::uint8_t variant = 0;
  std::unique_ptr<rnd::cImageSVG> svg;
  std::unique_ptr<img::cImage> image;
  bool tried = false;  // loading was attempted (a picture that failed is not asked for again)
};

class cMenuImages {
 public:
  rMenuImage* Add(std::int32_t command, const std::string& name, std::uint8_t variant);
  // The first entry of the command with the variant, else the command's first entry; its picture
  // loaded on first use (by the name's extension: ".svg" an SVG drawing, else a raster image). Nil
  // when the command has no entry or its picture cannot be loaded.
  rMenuImage* Find(std::int32_t command, std::uint8_t variant);
  std::size_t Count() const { return mEntries.size(); }

 private:
  // Entries are held by pointer: what Find answers stays valid while entries are added.
  std::vector<std::unique_ptr<rMenuImage>> mEntries;
};

// ---- Custom drawing.

class cCustomDraw {
 public:
  explicit cCustomDraw(cMenuImages* images);
  ~cCustomDraw();
  cCustomDraw(const cCustomDraw&) = delete;
  cCustomDraw& operator=(const cCustomDraw&) = delete;

  // The cached 32-bit bitmap of exactly this size, made on first use; every size used is kept.
  TBitmap* GetBuffer(std::int32_t width, std::int32_t height);
  // The buffer of that size with the surface and renderer attached to it; nil (and renderer nil) when
  // either attach fails. The caller detaches the renderer when done.
  TBitmap* PrepareSurface(std::int32_t width, std::int32_t height, rnd::cRendererSurface*& renderer);
  // Paints the command's picture (variant 0) into the menu item's image: the image's own pixels stay
  // behind it, highlighted draws it lightened through a glow layer. A picture that cannot be loaded
  // draws nothing.
  void DrawItemImage(std::int32_t command, platform::menu_image& canvas, bool highlighted);
  std::size_t BufferCount() const { return mBuffers.size(); }
  rnd::cFontWinTT& Font() { return mFont; }

 private:
  std::vector<std::unique_ptr<TBitmap>> mBuffers;
  cSurfaceTBitmap mSurface;
  rnd::cRendererSurface mRenderer;
  rnd::cFontWinTT mFont;
  cMenuImages* mImages;
};

}  // namespace gui
