// The pin pop-up: a borderless, topmost speech bubble with per-pixel alpha whose pointer tip touches an
// anchor on the screen, a caption band and a column of Runemark entries in named colour styles, some of
// them clickable. The caller fills a style list and an entry list, keeps both and calls PinPopupShow,
// which measures the entries, fits the bubble on the anchor's monitor (flipping the pointer once),
// builds the bubble's shapes and opens the window. The clock's information pop-up and the calendar's
// pop-ups are built on it. Main thread only; the style list's lock serialises measuring, painting and
// the mouse with the caller's updates of the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/nrv_banner.h"
#include "gui/nrv_composite.h"
#include "markup/pmk_complex_text.h"
#include "render/mutex_lock.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_path.h"

namespace app {

struct rPopupStyle {
  std::string name;
  std::uint32_t normal_top = 0, normal_bottom = 0;
  std::uint32_t hover_top = 0, hover_bottom = 0;
  std::uint32_t pressed_top = 0, pressed_bottom = 0;
  std::uint32_t text = 0;
  bool gloss = false;
  // A text entry is clickable only with both a hover and a pressed top colour.
  bool Reacts() const { return hover_top != 0 && pressed_top != 0; }
};

class cPopupStyles {
 public:
  cPopupStyles();
  cPopupStyles(const cPopupStyles&) = delete;
  cPopupStyles& operator=(const cPopupStyles&) = delete;

  void AddStyle(std::string name, std::uint32_t normal_top, std::uint32_t normal_bottom, std::uint32_t text,
                bool gloss);
  void AddStyleGradient(std::string name, std::uint32_t normal_top, std::uint32_t normal_bottom,
                        std::uint32_t hover_top, std::uint32_t hover_bottom, std::uint32_t pressed_top,
                        std::uint32_t pressed_bottom, std::uint32_t text, bool gloss);
  // Without case and trailing blanks; nil when unknown.
  const rPopupStyle* FindStyle(std::string_view name) const;
  const std::vector<rPopupStyle>& Styles() const { return mStyles; }

  std::uint32_t frame_top = 0xF05885D4u;
  std::uint32_t frame_bottom = 0xF0002D96u;
  double frame_angle = 0.0;
  double text_spacing = 5.0;
  std::uint32_t frame_shadow = 0x85000000u;
  double pointer_half_width = 10.0;
  double pointer_length = 20.0;
  double corner_radius = 10.0;
  bool caption = true;

  rnd::TMutexLock& Lock() { return mLock; }
  gui::cCustomDraw& CustomDraw() { return mCustomDraw; }
  rnd::cFontWinTT& Font() { return mCustomDraw.Font(); }

  // Built by PinPopupShow.
  rnd::cPath outline, frame, caption_gloss;
  double content_top = 0, content_left = 0, content_right = 0, content_bottom = 0;

 private:
  std::vector<rPopupStyle> mStyles;
  rnd::TMutexLock mLock;
  gui::cCustomDraw mCustomDraw{nullptr};
};

struct rPopupEntry {
  std::uint8_t kind = 0;  // 0 text (pictures are not used by the clock)
  std::string text, style_name, language, country, base;
  std::function<void()> click;
  bool close_after_click = false;
  std::uint8_t alignment = 3;  // 2 right, 3 centred, else left
  double margin_top = 17, margin_left = 30, margin_right = 30, margin_bottom = 20;
  // Layout, filled by PinPopupShow.
  const rPopupStyle* style = nullptr;
  bool visible = false;
  double origin_x = 0, origin_y = 0, width = 0, height = 0, extra = 0;
  double band_left = 0, band_top = 0, band_right = 0, band_bottom = 0;
  rnd::cPath band_path, gloss_path;
  std::unique_ptr<rnd::cHitTest> hit_test;  // only clickable entries
  std::unique_ptr<mkp::cComplexText> layout;
  std::uint32_t layout_crc = 0;
};

class cPopupEntries {
 public:
  cPopupEntries() = default;
  cPopupEntries(const cPopupEntries&) = delete;
  cPopupEntries& operator=(const cPopupEntries&) = delete;
  rPopupEntry& AddText(std::string style, std::string text, std::string language, std::string country,
                       std::string base, std::uint8_t alignment);
  rPopupEntry& AddTextAction(std::string style, std::string text, std::function<void()> click,
                             std::string language, std::string country, std::string base,
                             std::uint8_t alignment, double extra);
  std::vector<std::unique_ptr<rPopupEntry>>& Items() { return mItems; }
  rnd::TMutexLock& Lock() { return mLock; }

 private:
  std::vector<std::unique_ptr<rPopupEntry>> mItems;
  rnd::TMutexLock mLock;
};

// ---- geometry, without windows

// One visible entry to stack: its content size and margins.
struct rPopupItem {
  double width = 0, height = 0;
  double top = 0, left = 0, right = 0, bottom = 0;
};
struct rPopupBand {
  double left = 0, top = 0, right = 0, bottom = 0;
  double origin_x = 0, origin_y = 0, extra = 0;
};
struct rPopupLayout {
  std::uint8_t side = 0;                                  // 0 pointer at the bottom, 1 top, 2 right, 3 left
  std::int32_t left = 0, top = 0, width = 0, height = 0;  // the window on the screen
  double content_left = 0, content_top = 0, content_right = 0, content_bottom = 0;
  double triangle[6] = {0, 0, 0, 0, 0, 0};  // base, base, tip (window pixels)
  std::vector<rPopupBand> bands;
};
struct rPopupPointer {
  double half_width = 10, length = 20, radius = 10;
};
// Stacks the items, sizes the window and places it for the anchor (x, y), keeping 10 pixels inside the
// monitor: a window crossing the edge its pointer faces away from flips once to the other side with the
// offset added; a second failure only clamps, and the pointer slides back towards the anchor as far as
// the content lets it.
rPopupLayout popup_layout(const std::vector<rPopupItem>& items, std::uint8_t side, std::int32_t x,
                          std::int32_t y, std::int32_t offset, platform::rect monitor, rPopupPointer pointer);

// ---- the window

class TFormPinPopup;

class TPinPopupView : public gui::TRenderingSceneDirect {
 public:
  explicit TPinPopupView(TFormPinPopup* form) : mForm(form) {}
  void Render(std::int32_t width, std::int32_t height) override;

 private:
  TFormPinPopup* mForm;
};

class TPinPopupControl : public gui::TNRVCompositeCustomControl {
 public:
  enum : std::uint8_t { heNone = 0, heBubble = 1, heClose = 2, heEntry = 3 };
  TPinPopupControl(TFormPinPopup* form, platform::window_id parent, platform::rect bounds);
  void PollPointer(std::int32_t x, std::int32_t y, bool& handled) override;
  int MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                std::uint32_t modifiers) override;
  int MouseMove(std::int32_t x, std::int32_t y, std::uint32_t modifiers) override;
  int MouseUp(std::int32_t x, std::int32_t y, platform::mouse_button button,
              std::uint32_t modifiers) override;
  int CaptureChanged() override;
  void Paint() override;

  std::uint8_t Hot() const { return mHotElement; }
  std::uint8_t Pressed() const { return mPressedElement; }
  bool PressedInside() const { return mPressedInside; }
  const rPopupEntry* HotEntry() const { return mHotEntry; }
  rnd::cHitTest& OutlineTest() { return mOutlineTest; }
  rnd::cHitTest& CloseTest() { return mCloseTest; }

 private:
  rnd::cHitTest* TestOf(std::uint8_t element);
  void Changed();

  TFormPinPopup* mForm;
  rnd::cHitTest mOutlineTest, mCloseTest;
  std::uint8_t mHotElement = heNone, mPressedElement = heNone;
  rPopupEntry* mHotEntry = nullptr;
  bool mPressedInside = false;
  bool mClosing = false;
};

class TFormPinPopup {
 public:
  TFormPinPopup(const rPopupLayout& layout, cPopupStyles* styles, cPopupEntries* entries,
                TFormPinPopup** reference);
  ~TFormPinPopup();
  TFormPinPopup(const TFormPinPopup&) = delete;
  TFormPinPopup& operator=(const TFormPinPopup&) = delete;

  // Hides the window at once and frees it when the loop runs again; the reference is cleared then.
  void Close();
  platform::window_id Handle() const { return mHandle; }
  TPinPopupControl& Control() { return *mControl; }
  cPopupStyles& Styles() { return *mStyles; }
  cPopupEntries& Entries() { return *mEntries; }
  const rPopupLayout& Layout() const { return mLayout; }
  bool Closing() const { return mClosing; }

 private:
  void OnEvent(const platform::window_event& e);

  rPopupLayout mLayout;
  cPopupStyles* mStyles;
  cPopupEntries* mEntries;
  TFormPinPopup** mReference;
  platform::window_id mHandle = 0;
  std::unique_ptr<TPinPopupView> mView;
  std::unique_ptr<TPinPopupControl> mControl;
  bool mClosing = false;
  // Cleared by the destructor: a pop-up freed by its caller while its own close was pending is not
  // freed a second time.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// Measures, places and opens the pop-up without activating it; the reference is nil first and names
// the window once it exists. Nothing without both lists; a failure shows nothing and leaves it nil.
void PinPopupShow(std::int32_t x, std::int32_t y, std::uint8_t side, cPopupEntries* entries,
                  cPopupStyles* styles, TFormPinPopup** reference, std::int32_t offset);

}  // namespace app
