// The composite layered control: scenes stacked as layers on a scrollable content plane, composited
// with per-pixel alpha into one premultiplied B, G, R, A back buffer, with an overlay on top (the
// built-in scrollbars, or what a subclass draws) and a 25 ms poll timer for hover, held scroll arrows
// and subclasses' ticks. The clock control, the pop-up, the information text, the message body and the
// calendar are composite controls; the clock and the pop-up hand the back buffer to a layered window.
// Mouse handlers answer 0 when the scrollbars consumed the event and 1 otherwise; a subclass calls the
// base handler first and acts only on 1. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/gui_bitmap.h"
#include "gui/nrv_scenes.h"
#include "platform/window_system.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_hit_test.h"

namespace gui {

class TNRVCompositeCustomControl;

// One layer: its top-left on the content plane and its size (the scene renders at this size).
struct rCompositeLayer {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TRenderingSceneDirect* scene = nullptr;  // not owned
  TNRVCompositeCustomControl* host = nullptr;
};

// Scroll elements, as the hot element names them.
enum : std::uint8_t {
  seNone = 0,
  seUpArrow = 2,
  seVerticalThumb = 3,
  seDownArrow = 4,
  seLeftArrow = 5,
  seHorizontalThumb = 6,
  seRightArrow = 7,
};

class TNRVCompositeCustomControl {
 public:
  // A drawable control in `parent` at `bounds` (parent's client coordinates), shown at once.
  TNRVCompositeCustomControl(platform::window_id parent, platform::rect bounds);
  // In a drawable control of a shown form (see TNRVCustomControl): the window stays the form's.
  explicit TNRVCompositeCustomControl(platform::control& drawable);
  virtual ~TNRVCompositeCustomControl();
  TNRVCompositeCustomControl(const TNRVCompositeCustomControl&) = delete;
  TNRVCompositeCustomControl& operator=(const TNRVCompositeCustomControl&) = delete;

  // Virtual operations of the class, in its order.
  virtual void PollPointer(std::int32_t x, std::int32_t y, bool& handled);
  virtual void PollTick(bool&) {}
  virtual void PollHidden(bool&) {}
  // A subclass that follows the pointer or the modifier keys while the pointer is away from it (a
  // press it tracks, keys that act anywhere) answers true; the poll then asks the desktop each tick.
  virtual bool PointerWantedAway() const { return false; }
  // The client point a poll reports while the pointer is known to be outside the control.
  static constexpr std::int32_t kPointerAway = -1000000;
  virtual void PaintOverlay(std::int32_t width, std::int32_t height);

  // Nil for a nil scene. The first layer added is the bottom one.
  rCompositeLayer* AddLayer(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            TRenderingSceneDirect* scene);
  // The size of the scene's layer, or of every layer for nil; true when any layer matched.
  bool SetLayerSize(TRenderingSceneDirect* scene, std::int32_t width, std::int32_t height);
  // Removes every layer (the scenes stay); content size 0, 0; scroll 0, 0 with reset_scroll. No repaint.
  void ClearLayers(bool reset_scroll);
  void InvalidateLayers();
  // Marks the back buffer dirty and, unless updates are deferred, asks for a paint.
  void Repaint();
  void BeginUpdate() { mDeferred = true; }
  void EndUpdate();
  void SetBackgroundColor(std::uint32_t colour) { mBackgroundColor = colour; }
  void SetScrollbarColor(std::uint32_t colour) { mScrollbarColor = colour; }
  void SetScrollbars(std::uint8_t flags) { mScrollbars = flags; }
  void SetTimerInterval(std::uint32_t ms);
  void ScrollBy(std::int32_t dx, std::int32_t dy);
  void StartDragScroll(std::int32_t x, std::int32_t y);

  // The desktop's messages, as the control receives them; each answers the message result.
  virtual int MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                        std::uint32_t modifiers);
  virtual int MouseMove(std::int32_t x, std::int32_t y, std::uint32_t modifiers);
  virtual int MouseUp(std::int32_t x, std::int32_t y, platform::mouse_button button, std::uint32_t modifiers);
  virtual int CaptureChanged();
  // Wheel: 120 a notch; sideways with Shift, Alt or Ctrl or while a horizontal element is hot.
  virtual void MouseWheel(std::uint32_t modifiers, std::int32_t wheel_delta, bool& handled);
  virtual void Resized(std::int32_t width, std::int32_t height);
  // Brings the back buffer up to date (recomposited when dirty) and shows it.
  virtual void Paint();

  platform::window_id Handle() const { return mHandle; }
  std::int32_t Width() const { return mWidth; }
  std::int32_t Height() const { return mHeight; }
  std::int32_t ScrollX() const { return mScrollX; }
  std::int32_t ScrollY() const { return mScrollY; }
  std::int32_t ContentWidth() const { return mContentWidth; }
  std::int32_t ContentHeight() const { return mContentHeight; }
  std::uint8_t HotElement() const { return mHot; }
  bool IsDirty() const { return mDirty; }
  const TBitmap& BackBuffer() const { return mBackBuffer; }
  const std::vector<std::unique_ptr<rCompositeLayer>>& Layers() const { return mLayers; }
  // The scrollbar geometry of the last overlay: track length, thumb length and travel per bar.
  struct rBarGeometry {
    double track = 0;
    double thumb = 0;
    double travel = 0;
    double offset = 0;
    double pixels_per_thumb_pixel = 0;
    bool shown = false;
  };
  const rBarGeometry& VerticalBar() const { return mBar[1]; }
  const rBarGeometry& HorizontalBar() const { return mBar[0]; }
  static constexpr std::int32_t cnBarSize = 20;
  static constexpr std::int32_t cnScrollStep = 20;
  static constexpr std::uint32_t cnPollInterval = 25;

 protected:
  virtual void HandleEvent(const platform::window_event& e);
  // Shows the back buffer once Paint has brought it up to date: in the control's own window here; the
  // clock hands it to its layered top-level window instead.
  virtual void PresentBackBuffer() { present_bitmap(mHandle, mBackBuffer); }
  void OnPollTimer();
  std::int32_t Clamp(std::int32_t scroll, std::int32_t content, std::int32_t view) const;
  // Recomputes the content size from the layers and clamps the scroll position.
  void UpdateContent();
  void DrawBar(bool vertical, std::int32_t w, std::int32_t h);
  rnd::cHitTest* ElementTest(std::uint8_t element);

  platform::window_id mHandle = 0;
  platform::window_id mTopLevel = 0;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  cSurfaceTBitmap mOverlaySurface;
  rnd::cRendererSurface mOverlay;
  std::uint8_t mScrollbars = 3;  // bit 0 horizontal, bit 1 vertical
  std::uint32_t mBackgroundColor = 0xFFFFFFFFu;
  std::uint32_t mScrollbarColor = 0xFFC0C0C0u;
  std::vector<std::unique_ptr<rCompositeLayer>> mLayers;
  TBitmap mBackBuffer{pf32bit, false};
  bool mDirty = true;
  bool mDeferred = false;
  std::int32_t mScrollX = 0;
  std::int32_t mScrollY = 0;
  std::int32_t mContentWidth = 0;
  std::int32_t mContentHeight = 0;
  std::uint8_t mHot = seNone;
  platform::timer_id mPollTimer = 0;
  // Left arrow, right arrow, horizontal thumb, up arrow, down arrow, vertical thumb.
  rnd::cHitTest mTests[6];
  rnd::cHitTest* mPressed = nullptr;
  rBarGeometry mBar[2];  // 0 horizontal, 1 vertical
  double mThumbAtPress[2] = {0, 0};
  bool mDragScroll = false;
  std::int32_t mDragX = 0, mDragY = 0, mDragScrollX = 0, mDragScrollY = 0;
  bool mForeground = false;
  // Counts the back buffer's compositions: a presenter that compares it with the count it last showed
  // knows whether the picture changed since.
  std::uint64_t mCompositions = 0;
  // The modifier keys held at the last poll (read with the pointer's position).
  std::uint32_t mPolledModifiers = 0;
  platform::control* mDrawable = nullptr;
};

}  // namespace gui
