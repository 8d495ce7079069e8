#include "gui/nrv_scenes.h"

#include <array>
#include <utility>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"
#include "gui/nrv_composite.h"
#include "platform/clock.h"
#include "raster/ras_pixfmt_rgba.h"

namespace gui {

namespace {

// The system colours by index, as 0xRRGGBB of a light theme (the desktop here has no live system
// palette for them). Indexes are those of the desktop's colour constants; missing ones are black.
constexpr std::array<std::uint32_t, 31> kSystemColours = {
    0xC8C8C8,  // 0 scroll bar
    0x000000,  // 1 background (desktop)
    0x99B4D1,  // 2 active caption
    0xBFCDDB,  // 3 inactive caption
    0xF0F0F0,  // 4 menu
    0xFFFFFF,  // 5 window
    0x646464,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0x000000,  // 9 caption text
    0xB4B4B4,  // 10 active border
    0xF4F7FC,  // 11 inactive border
    0xABABAB,  // 12 application workspace
    0x0078D7,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x434E54,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 info text
    0xFFFFE1,  // 24 info background
    0x000000,  // 25 (none)
    0x0066CC,  // 26 hot light
    0xB9D1EA,  // 27 gradient active caption
    0xD7E4F2,  // 28 gradient inactive caption
    0x3399FF,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

// B, G, R, A: red at byte 2, green 1, blue 0, alpha 3.
constexpr std::uint32_t kOrderBGRA = 0x03000102u;

}  // namespace

std::uint32_t color_from_tcolor(TColor colour) {
  if ((colour & 0xFF000000u) == clSystemColor) {
    const std::uint32_t index = colour & 0x00FFFFFFu;
    return 0xFF000000u | (index < kSystemColours.size() ? kSystemColours[index] : 0u);
  }
  const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

TColor color_to_tcolor(std::uint32_t packed) {
  const std::uint32_t r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, b = packed & 0xFF;
  return b << 16 | g << 8 | r;
}

// ---- cSurfaceTBitmap ----

void cSurfaceTBitmap::SetLayerFormat(bool flag) {
  if (flag == mLayerFormat) return;
  mLayerFormat = flag;
  // The next Attach must set the blenders up again for the other plain format.
  mAssigned = 0;
}

bool cSurfaceTBitmap::Attach(TBitmap* bitmap, bool top_down) {
  const bool ok = pmk::guarded(this, [&] {
    if (bitmap == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{bitmap=NIL}");
    if (bitmap->Empty()) pmk::error_raise_check(pmk::errPreCondition, "{bitmap.Empty}");
    const tPixelFormat pf = bitmap->PixelFormat();
    if (pf != pf24bit && pf != pf32bit) pmk::error_raise_check(pmk::errPreCondition, "{bitmap.PixelFormat}");
    // The distance from scan line 0 to scan line 1 is negative for a bottom-up bitmap; the buffer starts
    // at the lowest address either way, and the rendering buffer takes a negative stride to mean that
    // row 0 is the last row in memory. With top_down, row 0 is the picture's top row whichever order
    // the bitmap keeps: for the bottom-up bitmaps of the desktop that is the negative stride; a top-down
    // bitmap keeps its positive one (a fixed negative stride would paint it upside down).
    // A one-row bitmap has no second scan line: its distance is its row length.
    const std::ptrdiff_t s =
        bitmap->Height() > 1 ? bitmap->ScanLine(1) - bitmap->ScanLine(0) : bitmap->RowBytes();
    std::uint8_t* lowest = s < 0 ? bitmap->ScanLine(bitmap->Height() - 1) : bitmap->ScanLine(0);
    const auto stride = static_cast<std::int32_t>(top_down ? s : -s);
    const std::uint8_t format = pf == pf32bit ? img::px32BGRA : img::px24BGR;
    if (mAssigned && mPixels == lowest && mWidth == bitmap->Width() && mHeight == bitmap->Height() &&
        mStride == stride && mFormat == format && mTopDown == std::uint8_t(top_down)) {
      return;
    }
    Unbind();
    mPixels = lowest;
    mWidth = bitmap->Width();
    mHeight = bitmap->Height();
    mStride = stride;
    mFormat = format;
    mTopDown = top_down ? 1 : 0;
    // The rendering buffer takes a negative stride to mean that row 0 is the last row in memory.
    mRows.attach(mPixels, unsigned(mWidth), unsigned(mHeight), mStride);
    SetUpBlenders(format, mRows, mBlenders[rnd::bkPlain], mBlenders[rnd::bkCompositing],
                  mBlenders[rnd::bkPremultiplied]);
    if (pf == pf32bit && mLayerFormat) {
      ras::pixfmt_alpha_blend_rgba(mBlenders[rnd::bkPlain], mRows, ras::pixel_order::from_packed(kOrderBGRA));
    }
    mAssigned = 1;
  });
  if (!ok) Unbind();
  return ok;
}

// ---- TRenderingScene ----

TRenderingScene::TRenderingScene() : mRenderStart(platform::current_clock().counter()) {}

TRenderingScene::~TRenderingScene() {
  // A host must stop painting a scene before it is freed; a host that outlives it anyway finds no
  // scene rather than a freed one.
  if (mHostControl != nullptr && mHostControl->mScene == this) mHostControl->mScene = nullptr;
  if (mLayer != nullptr && mLayer->scene == this) mLayer->scene = nullptr;
  if (mTimer != 0) platform::current_window_system().stop_timer(mTimer);
}

void TRenderingScene::StartTimer(std::uint32_t interval_ms) {
  platform::window_system& ws = platform::current_window_system();
  if (mTimer != 0 && ws.set_timer_interval(mTimer, interval_ms)) return;
  mTimer = ws.start_timer(interval_ms, [this] { Tick(); });
}

// ---- TRenderingSceneDirect ----

TRenderingSceneDirect::~TRenderingSceneDirect() { delete mBitmap; }

void TRenderingSceneDirect::Clear(std::uint32_t colour) { bitmap_fill_color(mBitmap, colour); }

void TRenderingSceneDirect::Invalidate(bool force, std::int32_t width, std::int32_t height) {
  if (!force && width == mCachedWidth && height == mCachedHeight) return;
  mCachedWidth = mCachedHeight = -1;
  if (mHostControl != nullptr) {
    mHostControl->Repaint();
  } else if (mLayer != nullptr && mLayer->host != nullptr) {
    mLayer->host->Repaint();
  }
}

TBitmap* TRenderingSceneDirect::GetBitmap() {
  if (mHostControl == nullptr && mLayer == nullptr) return mBitmap;
  const std::int32_t width = mHostControl != nullptr ? mHostControl->Width() : std::int32_t(mLayer->width);
  const std::int32_t height = mHostControl != nullptr ? mHostControl->Height() : std::int32_t(mLayer->height);
  bool render = false;
  if (mBitmap == nullptr) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* b = new TBitmap(mPixelFormat);
    if (!b->SetSize(width, height)) {
      delete b;
      return nullptr;
    }
    mBitmap = b;
    render = true;
  } else {
    if (width != mCachedWidth || height != mCachedHeight) render = true;
    if (width != mBitmap->Width() || height != mBitmap->Height()) mBitmap->SetSize(width, height);
  }
  if (!render) return mBitmap;

  platform::clock& clock = platform::current_clock();
  mRenderStart = clock.counter();
  bool ok = mSurface.Attach(mBitmap, true) && mRenderer.Attach(&mSurface);
  if (ok) {
    // A scene that fails half-way keeps what it drew: the render counts as done, and its failure is
    // logged in the surface's log and counted, never retried by itself.
    pmk::guarded_dropped(&mSurface, [&] { Render(width, height); });
    mRenderer.Detach();
  }
  mRenderTime = double(clock.counter() - mRenderStart) * 1000.0 / double(clock.counter_frequency());
  ok = ok && mBitmap->Width() == width && mBitmap->Height() == height;
  if (ok) {
    mCachedWidth = mBitmap->Width();
    mCachedHeight = mBitmap->Height();
  } else {
    delete mBitmap;
    mBitmap = nullptr;
    mCachedWidth = mCachedHeight = -1;
  }
  return mBitmap;
}

// ---- TNRVCustomControl ----

platform::window_id open_control_window(platform::window_id parent, platform::rect bounds,
                                        platform::window_handler handler) {
  platform::window_options o;
  o.kind = platform::window_kind::control;
  o.parent = parent;
  o.bounds = bounds;
  platform::window_system& ws = platform::current_window_system();
  const platform::window_id handle = ws.create_window(o, std::move(handler));
  if (handle != 0) ws.show_window(handle, platform::show_mode::no_activate);
  return handle;
}

TNRVCustomControl::TNRVCustomControl(platform::window_id parent, platform::rect bounds)
    : mWidth(bounds.width()), mHeight(bounds.height()) {
  mHandle = open_control_window(parent, bounds, [this](const platform::window_event& e) { HandleEvent(e); });
}

TNRVCustomControl::TNRVCustomControl(platform::control& drawable)
    : mHandle(drawable.drawable_window()),
      mWidth(drawable.bounds().width()),
      mHeight(drawable.bounds().height()),
      mDrawable(&drawable) {
  drawable.set_drawable_handler([this](const platform::window_event& e) { HandleEvent(e); });
}

TNRVCustomControl::~TNRVCustomControl() {
  if (mScene != nullptr && mScene->mHostControl == this) mScene->mHostControl = nullptr;
  if (mDrawable != nullptr) {
    mDrawable->set_drawable_handler(nullptr);
  } else if (mHandle != 0) {
    platform::current_window_system().destroy_window(mHandle);
  }
}

void TNRVCustomControl::SetScene(TRenderingSceneDirect* scene) {
  if (mScene != nullptr && mScene->mHostControl == this) mScene->mHostControl = nullptr;
  mScene = scene;
  if (scene == nullptr) return;
  scene->mHostControl = this;
  scene->Invalidate(true, 0, 0);
}

void TNRVCustomControl::SetBounds(platform::rect bounds) {
  platform::window_system& ws = platform::current_window_system();
  ws.move_window(mHandle, {bounds.left, bounds.top});
  ws.resize_window(mHandle, bounds.width(), bounds.height());
}

void TNRVCustomControl::Repaint() { platform::current_window_system().invalidate(mHandle); }

void TNRVCustomControl::Paint() {
  if (mScene != nullptr) {
    if (TBitmap* b = mScene->GetBitmap()) {
      present_bitmap(mHandle, *b);
    } else {
      // Left dirty for the next paint, without asking for one now: the reasons a scene has no picture
      // (an empty size, a bitmap the surface refuses) do not pass by themselves, and a request from
      // inside the paint would repaint without end.
      mScene->MarkDirty();
    }
    return;
  }
  // Without a scene: a red dashed outline of the full size, so that a control left without its scene
  // shows where it is.
  if (mWidth <= 0 || mHeight <= 0 || !mFrame.SetSize(mWidth, mHeight)) return;
  cSurfaceTBitmap surface;
  rnd::cRendererSurface r;
  if (surface.Attach(&mFrame, true) && r.Attach(&surface)) {
    bitmap_fill_color(&mFrame, 0xFFFFFFFFu);
    r.FillOff();
    r.SetPenColorARGB(0xFFFF0000u);
    r.SetPenWidth(1.0);
    r.AddPenDash(6.0, 3.0);
    r.Rectangle(nullptr, 0.5, 0.5, mWidth - 0.5, mHeight - 0.5);
    r.Detach();
  }
  present_bitmap(mHandle, mFrame);
}

void TNRVCustomControl::HandleEvent(const platform::window_event& e) {
  switch (e.kind) {
    case platform::event_kind::paint:
      Paint();
      break;
    case platform::event_kind::size:
      mWidth = e.width;
      mHeight = e.height;
      if (mScene != nullptr) mScene->Invalidate(true, e.width, e.height);
      break;
    default:
      break;
  }
}

}  // namespace gui
