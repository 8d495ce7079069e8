// The rich-text information view: a Runemark text (paragraphs, fonts, colours, hyperlinks) in a
// scrollable composite control, as the message dialog's body and the About dialogs show it. Two layers
// of one size: `TInfoScene` draws the text once per layout, `TInfoSceneHRefs` only the hyperlinks in
// their states, so hovering and pressing repaint the small link layer. A clicked link opens its address
// through the desktop's handler (platform/shell_open.h), never through a shell.
#pragma once

#include <cstdint>
#include <string>

#include "gui/nrv_composite.h"
#include "markup/pmk_complex_text.h"
#include "render/mutex_lock.h"
#include "render/pmk_renderer_font.h"

namespace mkp {
struct rHyperLink;
}

namespace gui {

class TInfoControl;

class TInfoScene : public TRenderingSceneDirect {
 public:
  // Arial, regular, at the size in pixels (the message dialog 15, the About dialogs 16).
  TInfoScene(TInfoControl* host, double font_size);
  ~TInfoScene() override;

  // Under the lock: parses and formats the text, then lays it out at the width. A text that does not
  // parse or format leaves the scene without a layout (it shows nothing); nothing is raised.
  bool SetText(const std::string& text, std::int32_t width);
  bool Layout(std::int32_t width, bool take_lock);
  // The width of the last layout rounded up (0 without one).
  std::int32_t LayoutWidth() const;
  std::int32_t ContentWidth() const;
  std::int32_t ContentHeight() const;
  bool HasLayout() const { return mText.HasLayout(); }

  void Render(std::int32_t width, std::int32_t height) override;

  void SetHost(TInfoControl* host) { mHost = host; }
  mkp::cComplexText& Text() { return mText; }
  rnd::cFontWinTT& Font() { return mFont; }
  rnd::TMutexLock& Lock() { return mLock; }

 private:
  mkp::cComplexText mText;
  rnd::cFontWinTT mFont;
  rnd::TMutexLock mLock;
  TInfoControl* mHost = nullptr;
};

class TInfoSceneHRefs : public TRenderingSceneDirect {
 public:
  TInfoSceneHRefs(TInfoScene* text, TInfoControl* host) : mTextScene(text), mHost(host) {}
  void Render(std::int32_t width, std::int32_t height) override;
  void SetHost(TInfoControl* host) { mHost = host; }

 private:
  TInfoScene* mTextScene;
  TInfoControl* mHost;
};

class TInfoControl : public TNRVCompositeCustomControl {
 public:
  // Layers start at this point of the content plane; the text is laid out this much narrower than
  // the control, leaving room for the margin and the vertical scrollbar.
  static constexpr std::int32_t cnLayerOrigin = 10;
  static constexpr std::int32_t cnWidthReserve = 50;

  TInfoControl(platform::window_id parent, platform::rect bounds);
  // In a drawable control of a shown form.
  explicit TInfoControl(platform::control& drawable);
  ~TInfoControl() override;

  // Not owned.
  void SetScenes(TInfoScene* text, TInfoSceneHRefs* links);
  void SetFrame(bool frame, std::int32_t text_offset);
  // Clears the layers (scroll reset), lays the text out at the control's width - 50 (the text width for
  // a narrower control; never below 0) and adds the two layers. False when the text did not lay out.
  bool ShowText(const std::string& text, std::int32_t text_width);

  // The link box under the client point, giving every box of its target the state; without one, every
  // box goes to 0. changed: any box took another state.
  mkp::rHyperLink* HitLink(std::uint8_t state, bool& changed, std::int32_t x, std::int32_t y);
  // True when any box was not 0.
  bool ClearLinkStates();

  std::int32_t TextOffset() const { return mTextOffset; }
  bool Pressed() const { return mPressed != 0; }
  bool Frame() const { return mFrame; }

  void PollPointer(std::int32_t x, std::int32_t y, bool& handled) override;
  void PaintOverlay(std::int32_t width, std::int32_t height) override;
  int MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                std::uint32_t modifiers) override;
  int MouseMove(std::int32_t x, std::int32_t y, std::uint32_t modifiers) override;
  int MouseUp(std::int32_t x, std::int32_t y, platform::mouse_button button,
              std::uint32_t modifiers) override;
  int CaptureChanged() override;
  void Resized(std::int32_t width, std::int32_t height) override;

 private:
  void AddTextLayers();
  void RedrawLinks();
  void ApplyCursor(bool over_link);

  TInfoScene* mTextScene = nullptr;
  TInfoSceneHRefs* mLinkScene = nullptr;
  std::uint8_t mPressed = 0;
  bool mFrame = true;
  std::int32_t mTextOffset = 0;
};

}  // namespace gui
