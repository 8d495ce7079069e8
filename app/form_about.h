// The About dialogs: rich-text pages with the product's description and the licence page with the
// credits of the components and of the pictures and sounds the loaded design uses. cFormAbout is the
// dialog's logic over a platform::form with one rich-text information control per page; the reduced
// form (kind simple) has only the licence page. The pages re-flow when the window is resized.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

namespace dsn {
class rSkinClock;
}
namespace gui {
class TInfoScene;
class TInfoSceneHRefs;
class TInfoControl;
class TDelayed;
class TNorvaneBanner;
class TNorvaneControl;
}  // namespace gui

namespace app {

// Reads a credit "[title] http://address": a title in brackets, blanks, and an address whose scheme is
// "http"; either part may be missing. False for a text that starts with neither "[" nor "h" (or whose
// bracket is never closed). state, when given, receives the state the reading ended in (1..5): an
// address of another scheme ("https:") ends in state 4 with the title alone.
bool ParseCredit(std::string_view text, std::string& title, std::string& address, int* state = nullptr);

// The design's credits: text values of the resources layer's named values whose name, cut to its
// first 15 characters and trimmed at the right, is "image_copyright" or "sound_copyright" in any case.
struct rDesignCredits {
  std::vector<std::string> images;
  std::vector<std::string> sounds;
};
rDesignCredits DesignCredits(const dsn::rSkinClock* design);

// One credit as a line of the licence page ("" for a credit that does not read).
std::string CreditLine(std::string_view credit);
// The licence page: our components, the sounds and photos we use, then the design's credits.
std::string LicenceText(const rDesignCredits& credits);
// The About page: the product's description.
std::string AboutText();
// The pages' scrollbar colour: the heading's bottom colour with its HSL lightness 0.2 lower (not below
// 0); hue, saturation and alpha kept.
std::uint32_t AboutScrollbarColour(std::uint32_t heading_bottom);

enum class eAboutKind : std::uint8_t { full, simple };

class cFormAbout {
 public:
  static constexpr std::int32_t cnWidth = 542, cnHeight = 528, cnMinSize = 280;
  static constexpr std::int32_t cnBannerHeight = 69, cnBottomBar = 44;
  // Told after the form closed; the owner frees the dialog.
  std::function<void()> on_closed;

  // design: read for its credits, not owned (nil: no design credits).
  cFormAbout(eAboutKind kind, std::int32_t left, std::int32_t top, const dsn::rSkinClock* design);
  ~cFormAbout();
  cFormAbout(const cFormAbout&) = delete;
  cFormAbout& operator=(const cFormAbout&) = delete;

  // Builds the page texts, lays them out at the first page's width and shows the form; 10 ms later the
  // window is widened by one pixel so that the pages lay out for their final size.
  void Show();
  void Close();

  platform::form& Form() { return *mForm; }
  eAboutKind Kind() const { return mKind; }
  int PageCount() const { return int(mPages.size()); }
  const std::string& PageText(int page) const { return mPages[size_t(page)].text; }
  gui::TInfoScene& TextScene(int page) const { return *mPages[size_t(page)].scene; }
  gui::TInfoControl* InfoControl(int page) const { return mPages[size_t(page)].control.get(); }
  platform::control& Tabs() const { return *mTabs; }
  platform::control& CloseButton() const { return *mClose; }
  std::uint32_t ScrollbarColour() const { return mScrollbarColour; }
  // Places the controls for a client area of this size (the form's resize event calls it).
  void Arrange(std::int32_t width, std::int32_t height);
  void ShowPage(int page);

 private:
  struct rPage {
    std::string text;
    platform::control* panel = nullptr;
    std::unique_ptr<gui::TInfoScene> scene;
    std::unique_ptr<gui::TInfoSceneHRefs> links;
    std::unique_ptr<gui::TInfoControl> control;
  };
  platform::rect PageBounds(std::int32_t width, std::int32_t height) const;

  eAboutKind mKind;
  const dsn::rSkinClock* mDesign;
  std::unique_ptr<platform::form> mForm;
  platform::control* mTabs = nullptr;
  platform::control* mClose = nullptr;
  std::vector<rPage> mPages;
  std::uint32_t mScrollbarColour = 0;
  std::int32_t mClientWidth = cnWidth, mClientHeight = cnHeight;
  gui::TDelayed* mWiden = nullptr;
  std::unique_ptr<gui::TNorvaneBanner> mBanner;
  std::unique_ptr<gui::TNorvaneControl> mBannerControl;
};

}  // namespace app
