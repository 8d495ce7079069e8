/*
 * A scrollable control that stacks the bitmaps of several scenes into one back buffer and draws
 * its own translucent scroll bars over them. Window events arrive in HandleEvent, which passes
 * them to the paint, size and mouse methods; a poll timer started by the first paint adds hover
 * and the repeat of held arrows. Changes do not draw at once: they set mDirty and invalidate the
 * window, and the next Paint composes the layers, draws the bars and presents the result. DrawBar
 * also records the clickable areas and the thumb geometry that the mouse methods and the poll
 * read, so input works on what was last drawn. While mDeferred is set, invalidation waits, which
 * lets a method make several changes for one repaint.
 */
#include "gui/nrv_composite.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/pmk_exception.h"

namespace gui {

namespace {

// The gap in pixels between a scroll bar and the control's edges.
constexpr std::int32_t kMargin = 5;

// Test slots: left arrow, right arrow, horizontal thumb, up arrow, down arrow, vertical thumb.
constexpr int slot_of(std::uint8_t element) {
  // Slots 0 to 2 belong to the horizontal bar and 3 to 5 to the vertical one. The result indexes
  // mTests, so -1 has to be caught before use, as ElementTest does.
  switch (element) {
    case seLeftArrow:
      return 0;
    case seRightArrow:
      return 1;
    case seHorizontalThumb:
      return 2;
    case seUpArrow:
      return 3;
    case seDownArrow:
      return 4;
    case seVerticalThumb:
      return 5;
    default:
      return -1;
  }
}

// The order in which a press finds its element, and the order in which hover does.
constexpr std::uint8_t kPressOrder[] = {seVerticalThumb,   seUpArrow,   seDownArrow,
                                        seHorizontalThumb, seLeftArrow, seRightArrow};
// Both searches stop at the first hit and try the vertical bar's elements before the horizontal
// ones, so the vertical bar wins where areas overlap.
constexpr std::uint8_t kHoverOrder[] = {seUpArrow,   seVerticalThumb,   seDownArrow,
                                        seLeftArrow, seHorizontalThumb, seRightArrow};

// Scroll sums are made in 64 bits and brought back here, so 2147483647 + 16 stays at 2147483647
// instead of wrapping to a negative position.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TNRVCompositeCustomControl::TNRVCompositeCustomControl(platform::window_id parent, platform::rect bounds)
    : mTopLevel(parent), mWidth(bounds.width()), mHeight(bounds.height()) {
  // The handler keeps a pointer to this object, so the control must stay at its address while the
  // window exists. This constructor's window belongs to the control and is destroyed with it.
  mHandle = open_control_window(parent, bounds, [this](const platform::window_event& e) { HandleEvent(e); });
}

// Here the control lives inside a form's drawable and borrows its window. When the owner has no
// view yet, mTopLevel is 0, and the poll then never regards the control as being in the
// foreground.
TNRVCompositeCustomControl::TNRVCompositeCustomControl(platform::control& drawable)
    : mHandle(drawable.drawable_window()),
      mTopLevel(drawable.owner().view() != nullptr ? drawable.owner().view()->window() : 0),
      mWidth(drawable.bounds().width()),
      mHeight(drawable.bounds().height()),
      mDrawable(&drawable) {
  drawable.set_drawable_handler([this](const platform::window_event& e) { HandleEvent(e); });
}

TNRVCompositeCustomControl::~TNRVCompositeCustomControl() {
  platform::window_system& ws = platform::current_window_system();
  // The timer's callback uses this object, so it is stopped before anything is taken apart.
  if (mPollTimer != 0) ws.stop_timer(mPollTimer);
  // Unlinks the scenes, which live on after this control and would otherwise point at freed
  // entries.
  ClearLayers(true);
  // A borrowed window only loses its handler; destroying it is left to the drawable. Only a window
  // opened by the first constructor is destroyed here.
  if (mDrawable != nullptr) {
    mDrawable->set_drawable_handler(nullptr);
  } else if (mHandle != 0) {
    ws.destroy_window(mHandle);
  }
}

// Gives nullptr for a value that is no bar element, such as seNone. Callers that use the result
// unchecked pass one of the six elements.
rnd::cHitTest* TNRVCompositeCustomControl::ElementTest(std::uint8_t element) {
  const int slot = slot_of(element);
  return slot < 0 ? nullptr : &mTests[slot];
}

// ---- layers ----

rCompositeLayer* TNRVCompositeCustomControl::AddLayer(std::int32_t x, std::int32_t y, std::int32_t width,
                                                      std::int32_t height, TRenderingSceneDirect* scene) {
  if (scene == nullptr) return nullptr;
  auto layer = std::make_unique<rCompositeLayer>();
  layer->x = x;
  layer->y = y;
  // A negative size counts as 0, since the fields are unsigned and a plain cast would make it
  // huge.
  layer->width = static_cast<std::uint32_t>(std::max(width, 0));
  layer->height = static_cast<std::uint32_t>(std::max(height, 0));
  layer->scene = scene;
  layer->host = this;
  rCompositeLayer* entry = layer.get();
  // The list holds pointers, so an entry keeps its address when the list grows. The scene's link
  // and the returned pointer depend on that; both end with ClearLayers.
  mLayers.push_back(std::move(layer));
  scene->mLayer = entry;
  scene->SetLayerFormat(true);
  scene->Invalidate(true, 0, 0);
  return entry;
}

bool TNRVCompositeCustomControl::SetLayerSize(TRenderingSceneDirect* scene, std::int32_t width,
                                              std::int32_t height) {
  // The earlier state is restored afterwards, so inside a caller's own deferred section the
  // repaint is left to that caller's EndUpdate.
  const bool was_deferred = mDeferred;
  mDeferred = true;
  bool matched = false;
  const auto w = static_cast<std::uint32_t>(std::max(width, 0));
  const auto h = static_cast<std::uint32_t>(std::max(height, 0));
  for (auto& layer : mLayers) {
    // A null scene selects all layers. A layer that already has the size counts as matched, so
    // true means the scene was found, not that something changed.
    if (scene != nullptr && layer->scene != scene) continue;
    matched = true;
    if (layer->width == w && layer->height == h) continue;
    layer->width = w;
    layer->height = h;
    if (layer->scene != nullptr) layer->scene->Invalidate(true, 0, 0);
  }
  mDeferred = was_deferred;
  // One request covers the layers changed above. mDirty stays set, since only Paint clears it.
  if (!was_deferred && mDirty) platform::current_window_system().invalidate(mHandle);
  return matched;
}

void TNRVCompositeCustomControl::ClearLayers(bool reset_scroll) {
  // The scenes stay, but they no longer point at entries that are gone.
  for (auto& layer : mLayers) {
    // A scene whose link has since moved to another entry keeps that newer link.
    if (layer->scene != nullptr && layer->scene->mLayer == layer.get()) layer->scene->mLayer = nullptr;
  }
  mLayers.clear();
  mContentWidth = mContentHeight = 0;
  // With reset_scroll false the position survives, so a caller can rebuild the layers and stay at
  // the same place; the next UpdateContent limits it to the new content.
  if (reset_scroll) mScrollX = mScrollY = 0;
  // Only marks the composition as outdated. The window is not invalidated here, so a caller that
  // wants the change shown must cause a repaint.
  mDirty = true;
}

void TNRVCompositeCustomControl::InvalidateLayers() {
  // Deferred for the length of the loop, so that many layers lead to one invalidation at the end.
  const bool was_deferred = mDeferred;
  mDeferred = true;
  for (auto& layer : mLayers) {
    if (layer->scene != nullptr) layer->scene->Invalidate(true, 0, 0);
  }
  mDeferred = was_deferred;
  if (!was_deferred && mDirty) platform::current_window_system().invalidate(mHandle);
}

void TNRVCompositeCustomControl::Repaint() {
  // The flag is set even while deferred; that is how EndUpdate knows that a repaint is owed.
  mDirty = true;
  if (!mDeferred) platform::current_window_system().invalidate(mHandle);
}

void TNRVCompositeCustomControl::EndUpdate() {
  // Ends deferral outright, with no nesting count. Methods that may run inside another deferred
  // section therefore call it only if they were the ones to switch deferral on.
  mDeferred = false;
  if (mDirty) platform::current_window_system().invalidate(mHandle);
}

void TNRVCompositeCustomControl::SetTimerInterval(std::uint32_t ms) {
  // Has no effect before the first paint has started the timer, which begins with cnPollInterval.
  if (mPollTimer != 0) platform::current_window_system().set_timer_interval(mPollTimer, ms);
}

// ---- scrolling ----

std::int32_t TNRVCompositeCustomControl::Clamp(std::int32_t scroll, std::int32_t content,
                                               std::int32_t view) const {
  // The upper limit is applied before the lower one, so content smaller than the view ends at 0.
  // Content 1000 in a view of 400 limits 700 to 600; content 300 in a view of 500 gives a limit of
  // -200, which then becomes 0.
  const std::int64_t most = std::int64_t{content} - view;
  std::int64_t s = scroll;
  if (s > most) s = most;
  if (s < 0) s = 0;
  return static_cast<std::int32_t>(s);
}

void TNRVCompositeCustomControl::UpdateContent() {
  // The content reaches from 0 to the farthest right and bottom edge: a layer at x 20 with width
  // 300 makes it 320 wide. Layers left of or above 0 do not extend it that way.
  std::int64_t w = 0, h = 0;
  for (const auto& layer : mLayers) {
    w = std::max(w, std::int64_t{layer->x} + layer->width);
    h = std::max(h, std::int64_t{layer->y} + layer->height);
  }
  mContentWidth = saturate(w);
  mContentHeight = saturate(h);
  // Shrunken content or a larger view can leave the old position past the end, so it is limited
  // again each time.
  mScrollX = Clamp(mScrollX, mContentWidth, mWidth);
  mScrollY = Clamp(mScrollY, mContentHeight, mHeight);
}

void TNRVCompositeCustomControl::ScrollBy(std::int32_t dx, std::int32_t dy) {
  // Works with the content size found by the last UpdateContent. A step past the end is shortened,
  // and one that changes nothing causes no repaint.
  const std::int32_t x = Clamp(saturate(std::int64_t{mScrollX} + dx), mContentWidth, mWidth);
  const std::int32_t y = Clamp(saturate(std::int64_t{mScrollY} + dy), mContentHeight, mHeight);
  if (x == mScrollX && y == mScrollY) return;
  mScrollX = x;
  mScrollY = y;
  Repaint();
}

void TNRVCompositeCustomControl::StartDragScroll(std::int32_t x, std::int32_t y) {
  // A start outside the back buffer is refused, and neither drag state nor mouse capture is set.
  if (x < 0 || y < 0 || x > mBackBuffer.Width() || y > mBackBuffer.Height()) return;
  mDragScroll = true;
  mDragX = x;
  mDragY = y;
  // MouseMove computes from this fixed starting point rather than from the previous move, so the
  // limits at the ends do not add up to a drift.
  mDragScrollX = mScrollX;
  mDragScrollY = mScrollY;
  // Keeps moves coming when the pointer leaves the control. Losing the capture is also what ends
  // the drag, in CaptureChanged.
  platform::current_window_system().capture_mouse(mHandle);
}

// ---- paint ----

void TNRVCompositeCustomControl::Paint() {
  // A resized buffer no longer holds a usable picture, so it has to be composed again even if
  // nothing else changed.
  if (mBackBuffer.Width() != mWidth || mBackBuffer.Height() != mHeight) {
    mBackBuffer.SetSize(mWidth, mHeight);
    mDirty = true;
  }
  // Stand-in for the first background erase: the poll timer starts with the first paint.
  if (mPollTimer == 0 && (mScrollbars & 3) != 0) {
    mPollTimer = platform::current_window_system().start_timer(cnPollInterval, [this] { OnPollTimer(); });
  }
  if (mDirty) {
    // Cleared before the work, so that a change reported while the layers are composed marks the
    // control dirty again instead of being lost.
    mDirty = false;
    ++mCompositions;
    bitmap_fill_color(&mBackBuffer, mBackgroundColor);
    // Comes before the blending, which uses the scroll position that this may still correct.
    UpdateContent();
    for (auto& layer : mLayers) {
      if (layer->scene == nullptr) continue;
      if (const TBitmap* b = layer->scene->GetBitmap()) {
        bitmap_blend_over(&mBackBuffer, mScrollX, mScrollY, b, layer->x, layer->y);
      }
      // Layers are blended in the order they were added. A covering scene ends the loop, so those
      // added after it are neither asked for a bitmap nor drawn.
      if (layer->scene->IsCovering()) break;
    }
    if (!mBackBuffer.Empty() && mOverlaySurface.Attach(&mBackBuffer, true) &&
        mOverlay.Attach(&mOverlaySurface)) {
      // A failing overlay leaves the composited layers to be shown; the failure is logged and counted.
      pmk::guarded_dropped(&mOverlaySurface,
                           [&] { PaintOverlay(mBackBuffer.Width(), mBackBuffer.Height()); });
      mOverlay.Detach();
    }
  }
  // Reached on each paint: when nothing is dirty, the kept back buffer is shown again without
  // composing.
  PresentBackBuffer();
}

void TNRVCompositeCustomControl::PaintOverlay(std::int32_t width, std::int32_t height) {
  // Cleared first, so that a bar that is switched off or not needed does not still count as shown
  // in the poll. In mScrollbars, bit 1 stands for the horizontal bar and bit 2 for the vertical
  // one.
  mBar[0] = {};
  mBar[1] = {};
  if ((mScrollbars & 2) != 0) DrawBar(true, width, height);
  if ((mScrollbars & 1) != 0) DrawBar(false, width, height);
}

void TNRVCompositeCustomControl::DrawBar(bool vertical, std::int32_t w, std::int32_t h) {
  constexpr double s = cnBarSize;
  constexpr double m = kMargin;
  // A bar's elements: its first arrow, thumb and second arrow.
  const std::uint8_t first = vertical ? seUpArrow : seLeftArrow;
  const std::uint8_t thumb = vertical ? seVerticalThumb : seHorizontalThumb;
  const std::uint8_t second = vertical ? seDownArrow : seRightArrow;
  // A bar that is not drawn must not keep the clickable areas of its last drawing.
  for (std::uint8_t e : {first, thumb, second}) ElementTest(e)->Reset();
  const double view = vertical ? h : w;
  const double content = vertical ? mContentHeight : mContentWidth;
  const double scroll = vertical ? mScrollY : mScrollX;
  // No bar is needed when the content fits. Past this point the hidden part is greater than 0, so
  // the divisions below are defined.
  if (!(view < content)) return;
  rBarGeometry& g = mBar[vertical ? 1 : 0];
  // The track lies between the arrows: two margins and three bar sizes come off, two for the
  // arrows and one for the corner kept free for the other bar.
  g.track = view - 2 * m - 3 * s;
  // The thumb takes the visible share of the track, but at least two thirds of the bar size so
  // that it can still be grabbed. A track of 300 with view 400 and content 1000 gives a thumb of
  // 120 and a travel of 180.
  g.thumb = std::max(g.track * view / content, 2 * s / 3);
  g.travel = g.track - g.thumb;
  const double hidden = content - view;
  const double ratio = std::min(scroll, hidden) / hidden;
  // Continuing the example, 600 pixels are hidden, so a scroll position of 200 is a third of the
  // way and puts the thumb at 60. One thumb pixel then stands for 600 / 180, about 3.33 content
  // pixels, the factor MouseMove uses.
  g.offset = ratio > 0 ? g.travel * ratio : 0.0;
  g.pixels_per_thumb_pixel = g.travel > 0 ? hidden / g.travel : 0.0;
  // The thumb would have no room to move, so the bar is left out; its areas were already reset
  // above.
  if (!(g.travel > 0)) return;
  g.shown = true;

  rnd::cRendererSurface& r = mOverlay;
  const std::uint32_t rgb = mScrollbarColor;
  const auto cr = std::uint8_t(rgb >> 16), cg = std::uint8_t(rgb >> 8), cb = std::uint8_t(rgb);
  auto state = [&](std::uint8_t element) {
    // Being pressed outranks hover. A hovered element has the factor 0.5, which gives a pen alpha
    // of 128 and a fill alpha of 83 after rounding.
    const double k = mPressed == ElementTest(element) ? 0.7 : mHot == element ? 0.5 : 0.3;
    r.SetPenColorBytes(cr, cg, cb, std::uint8_t(std::lround(255 * k)));
    r.SetFillColorBytes(cr, cg, cb, std::uint8_t(std::lround(165 * k)));
  };
  auto chevron = [&](std::uint8_t element, double x1, double y1, double x2, double y2, double x3, double y3) {
    // This replaces the pen colour set by state, so state has to be called again before the next
    // element is drawn. The strokes also belong to the element's clickable area.
    r.SetPenColorBytes(cr, cg, cb, std::uint8_t(std::lround(255 * 0.8)));
    r.Line(ElementTest(element), x1, y1, x2, y2);
    r.Line(ElementTest(element), x2, y2, x3, y3);
  };
  r.SetPenWidth(1.5);
  r.FillSolid();
  if (vertical) {
    const double X = w - m - s, cx = X + s / 2;
    state(first);
    r.Circle(ElementTest(first), cx, m + s / 2, s / 2);
    chevron(first, X + 5, m + s - 7, cx, m + 7, X + s - 5, m + s - 7);
    // The second arrow stops one bar size short of the bottom margin, leaving the corner to the
    // horizontal bar.
    const double D = h - m - 2 * s;
    state(second);
    r.Circle(ElementTest(second), cx, D + s / 2, s / 2);
    chevron(second, X + 5, D + 7, cx, D + s - 7, X + s - 5, D + 7);
    const double t = m + s + g.offset;
    state(thumb);
    // The dashed track is not part of the thumb's clickable area.
    r.AddPenDash(5, 5);
    // At offset 0 the thumb touches the first arrow's end and there is no track to draw before it.
    if (g.offset > 0) r.Line(nullptr, cx, t, cx, m + s + 0.5);
    r.Line(nullptr, cx, t + g.thumb + 0.5, cx, h - m - 2 * s - 0.5);
    // Dashing must be off again before the thumb, whose outline is solid.
    r.ResetPenDash(true);
    r.RoundRectRadiusXYWH(ElementTest(thumb), X + 2, t + 1, s - 4, g.thumb - 2, 2 * (cnBarSize / 3));
  } else {
    // The same layout turned sideways: Y is the bar's top edge and the lengths run along x.
    const double Y = h - m - s, cy = Y + s / 2;
    state(first);
    r.Circle(ElementTest(first), m + s / 2, cy, s / 2);
    chevron(first, m + s - 8, Y + 5, m + 6, cy, m + s - 8, Y + s - 5);
    const double G = w - m - 2 * s;
    state(second);
    r.Circle(ElementTest(second), G + s / 2, cy, s / 2);
    chevron(second, G + 8, Y + 5, G + s - 6, cy, G + 8, Y + s - 5);
    const double l = m + s + g.offset;
    state(thumb);
    r.AddPenDash(5, 5);
    if (g.offset > 0) r.Line(nullptr, l, cy, m + s + 0.5, cy);
    r.Line(nullptr, l + g.thumb + 0.5, cy, w - m - 2 * s - 0.5, cy);
    r.ResetPenDash(true);
    // The drawn thumb is a little smaller than its computed length, one pixel at each end and two
    // across. The drag arithmetic uses the full length.
    r.RoundRectRadiusXYWH(ElementTest(thumb), l + 1, Y + 2, g.thumb - 2, s - 4, 2 * (cnBarSize / 3));
  }
}

// ---- poll ----

void TNRVCompositeCustomControl::OnPollTimer() {
  platform::window_system& ws = platform::current_window_system();
  bool handled = false;
  PollTick(handled);
  // What PollTick reports is not carried over, so the control's own poll below runs whatever it
  // answered.
  handled = false;
  if (ws.is_visible(mHandle)) {
    // The shortcut is not taken during a press or a drag, because those must go on when the
    // pointer is outside the window.
    if (mPressed == nullptr && !mDragScroll && !PointerWantedAway() && !ws.pointer_may_be_over(mHandle)) {
      // The pointer is elsewhere: nothing here is under it, and the desktop is not asked (two round
      // trips each tick) while it stays away.
      mPolledModifiers = 0;
      // Still called with the away position, so that a highlighted element is found to be no
      // longer under the pointer and loses its highlight.
      PollPointer(kPointerAway, kPointerAway, handled);
      return;
    }
    // The pointer is reported in screen coordinates while the test areas are in client
    // coordinates, hence the subtraction.
    const platform::point origin = ws.client_origin(mHandle).value_or(platform::point{});
    // One question to the desktop a tick: the position and the modifier keys come together.
    const platform::pointer_state p = ws.pointer();
    mPolledModifiers = p.modifiers;
    PollPointer(p.position.x - origin.x, p.position.y - origin.y, handled);
  } else {
    PollHidden(handled);
  }
}

void TNRVCompositeCustomControl::PollPointer(std::int32_t x, std::int32_t y, bool& handled) {
  // Only a shown scroll bar has hover to follow; the foreground question is a round trip to the
  // desktop, not to be asked each tick of a control without one.
  const bool bars = mBar[0].shown || mBar[1].shown;
  mForeground = bars && mTopLevel != 0 && platform::current_window_system().foreground_window() == mTopLevel;
  // mForeground is brought up to date even if the tick was already handled. A drag of the content
  // needs neither arrow repeat nor hover.
  if (handled || mDragScroll) return;
  if (mPressed != nullptr) {
    // A held arrow repeats at the poll's pace.
    const std::pair<std::uint8_t, std::pair<int, int>> arrows[] = {{seUpArrow, {0, -cnScrollStep}},
                                                                   {seDownArrow, {0, cnScrollStep}},
                                                                   {seLeftArrow, {-cnScrollStep, 0}},
                                                                   {seRightArrow, {cnScrollStep, 0}}};
    for (const auto& [element, step] : arrows) {
      // The pointer's position is not looked at, so a held arrow goes on scrolling when the
      // pointer slides off it. At the end of the range ScrollBy changes nothing, but the tick
      // still counts as handled. A pressed thumb matches none of these and goes on to hover.
      if (mPressed == ElementTest(element)) {
        ScrollBy(step.first, step.second);
        handled = true;
        return;
      }
    }
  }
  // Hover is followed only while the top-level window is in the foreground.
  if (!mForeground) return;
  std::uint8_t hot = seNone;
  for (std::uint8_t e : kHoverOrder) {
    if (ElementTest(e)->TestInt(x, y)) {
      hot = e;
      break;
    }
  }
  // Repainting only on a change keeps a resting pointer from composing the control at each tick.
  if (hot != mHot) {
    mHot = hot;
    handled = true;
    Repaint();
  }
}

// ---- input ----

int TNRVCompositeCustomControl::MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                                          std::uint32_t) {
  // A result of 0 means that a bar element took the press, 1 that it is left to others.
  if (button != platform::mouse_button::left) return 1;
  platform::window_system& ws = platform::current_window_system();
  // A left press gives the control the focus even when it hits no bar element.
  ws.focus_control(mHandle);
  for (std::uint8_t e : kPressOrder) {
    rnd::cHitTest* test = ElementTest(e);
    if (!test->PressInt(x, y, nullptr)) continue;
    mPressed = test;
    switch (e) {
      case seVerticalThumb:
        // MouseMove adds the drag distance to this starting offset, so the thumb does not jump to
        // the pointer when it is grabbed away from its start.
        mThumbAtPress[1] = mBar[1].offset;
        break;
      case seHorizontalThumb:
        mThumbAtPress[0] = mBar[0].offset;
        break;
      case seUpArrow:
        ScrollBy(0, -cnScrollStep);
        break;
      case seDownArrow:
        ScrollBy(0, cnScrollStep);
        break;
      case seLeftArrow:
        ScrollBy(-cnScrollStep, 0);
        break;
      // The right arrow is the one element of kPressOrder without a case of its own above; a new
      // element would end up here too.
      default:
        ScrollBy(cnScrollStep, 0);
        break;
    }
    // With the capture held, the release is noticed even outside the control.
    ws.capture_mouse(mHandle);
    // Needed for the pressed shade, also when ScrollBy found nothing to move.
    Repaint();
    return 0;
  }
  return 1;
}

int TNRVCompositeCustomControl::MouseMove(std::int32_t x, std::int32_t y, std::uint32_t) {
  int result = 1;
  if (mDragScroll) {
    // The content follows the pointer, so the position moves the opposite way: a drag begun at x
    // 50 with scroll 100 gives 100 + 50 - 30 = 120 when the pointer reaches 30.
    const std::int32_t sx = Clamp(saturate(std::int64_t{mDragScrollX} + mDragX - x), mContentWidth, mWidth);
    const std::int32_t sy = Clamp(saturate(std::int64_t{mDragScrollY} + mDragY - y), mContentHeight, mHeight);
    if (sx != mScrollX || sy != mScrollY) {
      mScrollX = sx;
      mScrollY = sy;
      Repaint();
    }
  } else {
    for (int bar = 1; bar >= 0; --bar) {
      rnd::cHitTest* test = ElementTest(bar == 1 ? seVerticalThumb : seHorizontalThumb);
      if (mPressed != test) continue;
      // The test has to take in the new pointer position before its offset is read below.
      test->DragInt(x, y, nullptr);
      const rBarGeometry& g = mBar[bar];
      // A thumb grabbed at offset 60 and dragged 30 pixels stands at 90; with 600 / 180 content
      // pixels for each thumb pixel the target is 300. Limiting to the travel keeps the thumb
      // between the arrows.
      const double p = std::clamp(mThumbAtPress[bar] + (bar == 1 ? test->GetOffsetY() : test->GetOffsetX()),
                                  0.0, std::max(g.travel, 0.0));
      const auto target = saturate(std::llround(p * g.pixels_per_thumb_pixel));
      std::int32_t& scroll = bar == 1 ? mScrollY : mScrollX;
      const std::int32_t clamped =
          bar == 1 ? Clamp(target, mContentHeight, mHeight) : Clamp(target, mContentWidth, mWidth);
      if (clamped != scroll) {
        scroll = clamped;
        Repaint();
      }
      result = 0;
    }
  }
  // Being over an element also gives 0, even with no button held.
  for (const rnd::cHitTest& test : mTests) {
    if (test.TestInt(x, y)) result = 0;
  }
  return result;
}

int TNRVCompositeCustomControl::MouseUp(std::int32_t, std::int32_t, platform::mouse_button, std::uint32_t) {
  platform::window_system& ws = platform::current_window_system();
  // Only the capture is released here. The pressed element and the drag are dropped in
  // CaptureChanged, reached through the capture_lost event, so a capture lost in some other way
  // ends them by the same path.
  if (ws.mouse_capture() == mHandle) ws.release_mouse();
  return 1;
}

int TNRVCompositeCustomControl::CaptureChanged() {
  int result = 1;
  // Repaint only marks the control during this block; EndUpdate then sends the request, unless an
  // outer section is still deferring.
  const bool was_deferred = mDeferred;
  mDeferred = true;
  if (mPressed != nullptr) {
    mPressed->Release(0);
    mPressed = nullptr;
    // A press ends the content drag as well, so that neither state outlives the capture.
    mDragScroll = false;
    result = 0;
    Repaint();
  } else if (mDragScroll) {
    mDragScroll = false;
    result = 0;
  }
  if (!was_deferred) EndUpdate();
  return result;
}

void TNRVCompositeCustomControl::MouseWheel(std::uint32_t modifiers, std::int32_t wheel_delta,
                                            bool& handled) {
  // The wheel scrolls sideways when the pointer rests on the horizontal bar or when Shift, Alt or
  // Ctrl is held.
  const bool sideways = mHot == seLeftArrow || mHot == seHorizontalThumb || mHot == seRightArrow ||
                        (modifiers & (platform::mod_shift | platform::mod_alt | platform::mod_ctrl)) != 0;
  std::int32_t x = mScrollX, y = mScrollY;
  if (sideways) {
    x = Clamp(saturate(std::int64_t{x} - wheel_delta), mContentWidth, mWidth);
  } else {
    // A positive delta moves toward the start: 120 takes position 300 to 180, and position 50 to
    // 0.
    y = Clamp(saturate(std::int64_t{y} - wheel_delta), mContentHeight, mHeight);
  }
  if (x != mScrollX || y != mScrollY) {
    mScrollX = x;
    mScrollY = y;
    Repaint();
  }
  // Set even when the position is already at its limit, so the wheel is reported as taken there
  // too.
  handled = true;
}

void TNRVCompositeCustomControl::Resized(std::int32_t width, std::int32_t height) {
  const bool was_deferred = mDeferred;
  mDeferred = true;
  mWidth = width;
  mHeight = height;
  // A larger view can pull the position back: content 1000 at scroll 600 in a view of 400 goes to
  // 300 when the view grows to 700. The back buffer itself is resized by the next Paint.
  UpdateContent();
  Repaint();
  if (!was_deferred) EndUpdate();
}

// The 0 or 1 from the mouse methods is not used here; the wheel alone reports back. It does so
// through a const event, so the handled field must remain writable there.
void TNRVCompositeCustomControl::HandleEvent(const platform::window_event& e) {
  switch (e.kind) {
    case platform::event_kind::paint:
      Paint();
      break;
    case platform::event_kind::size:
      Resized(e.width, e.height);
      break;
    case platform::event_kind::mouse_down:
      MouseDown(e.x, e.y, e.button, e.modifiers);
      break;
    case platform::event_kind::mouse_move:
      MouseMove(e.x, e.y, e.modifiers);
      break;
    case platform::event_kind::mouse_up:
      MouseUp(e.x, e.y, e.button, e.modifiers);
      break;
    case platform::event_kind::capture_lost:
      CaptureChanged();
      break;
    case platform::event_kind::mouse_wheel: {
      bool handled = false;
      MouseWheel(e.modifiers, e.wheel_delta, handled);
      e.handled = handled;
      break;
    }
    default:
      break;
  }
}

}  // namespace gui
