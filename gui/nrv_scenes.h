// Rendering scenes: objects that draw one picture (the face of a control, one layer of a composite
// control) into their own bitmap through the drawing surface, lazily: only when marked dirty or when the
// size their host asks for changed. Also the surface binding to the kit's bitmap, the control that shows
// one scene, and the conversions between the desktop's colour value and the framework's packed colour.
// Every picture of the clock's windows that is not a stock widget is a subclass of TRenderingSceneDirect.
// Main thread only: scenes draw inside their host's paint; other code asks for a redraw with Invalidate.
#pragma once

#include <cstdint>

#include "gui/gui_bitmap.h"
#include "platform/forms.h"
#include "platform/window_system.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_surface.h"

namespace gui {

class TNRVCustomControl;
class TNRVCompositeCustomControl;
struct rCompositeLayer;

// The desktop's colour value: 0x00BBGGRR, or a system colour (high byte 0x80, an index into the fixed
// table of system colours below).
using TColor = std::uint32_t;
inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clBtnFace = clSystemColor | 15u;
inline constexpr TColor clWindow = clSystemColor | 5u;
inline constexpr TColor clWindowText = clSystemColor | 8u;
inline constexpr TColor clHighlight = clSystemColor | 13u;

// The packed colour 0xFF000000 | R << 16 | G << 8 | B; system colours resolve through a fixed table
// (this desktop has no live system palette; the values are the light theme's), an unknown one to black.
std::uint32_t color_from_tcolor(TColor colour);
// 0x00BBGGRR; alpha is dropped.
TColor color_to_tcolor(std::uint32_t packed);

// The drawing-surface binding to a kit bitmap (pf24bit or pf32bit).
class cSurfaceTBitmap : public rnd::cSurface {
 public:
  cSurfaceTBitmap() = default;

  // Binds the bitmap's rows; row 0 is the top row when top_down is true (every caller passes true).
  // Fails (false, the binding detached) with 279 "{bitmap=NIL}", "{bitmap.Empty}" or
  // "{bitmap.PixelFormat}" in the exception log. Re-attaching to the same rows with the same geometry
  // sets nothing up again.
  bool Attach(TBitmap* bitmap, bool top_down);
  // Layer format: the plain 32-bit blender is the run-time-ordered one in B, G, R, A order (the
  // composite control's layers); otherwise the fixed B, G, R, A format. Both blend alike.
  void SetLayerFormat(bool flag);
  bool GetLayerFormat() const { return mLayerFormat; }
  // Keeps the binding, so that the next Attach to the same bitmap finds it set up; the renderer's
  // Detach calls this after every render.
  void Detach() override {}

 private:
  bool mLayerFormat = false;
};

// The base of every scene. Virtual operations in the order the kit defines them; the unnamed slots of
// the design have no caller and are left out.
class TRenderingScene {
 public:
  TRenderingScene();
  virtual ~TRenderingScene();
  TRenderingScene(const TRenderingScene&) = delete;
  TRenderingScene& operator=(const TRenderingScene&) = delete;

  virtual void* CreateTileScene(std::int32_t) { return nullptr; }
  virtual void Clear(std::uint32_t) {}
  virtual void Invalidate(bool, std::int32_t width, std::int32_t height) { Render(width, height); }
  virtual TBitmap* GetBitmap() { return nullptr; }
  virtual double GetRenderTime() { return 0.0; }
  virtual bool IsCovering() { return false; }
  virtual bool RealignsOnPaint() { return false; }
  virtual void Render(std::int32_t, std::int32_t) {}
  virtual void Tick() {}

  // A repeating timer calling Tick every interval ms; a second call re-times the running one.
  void StartTimer(std::uint32_t interval_ms);
  void SetLayerFormat(bool flag) { mSurface.SetLayerFormat(flag); }

  cSurfaceTBitmap& Surface() { return mSurface; }
  rnd::cRendererSurface& Renderer() { return mRenderer; }
  TNRVCustomControl* HostControl() const { return mHostControl; }
  rCompositeLayer* Layer() const { return mLayer; }

 protected:
  friend class TNRVCustomControl;
  friend class TNRVCompositeCustomControl;

  cSurfaceTBitmap mSurface;
  rnd::cRendererSurface mRenderer;
  platform::timer_id mTimer = 0;
  TNRVCustomControl* mHostControl = nullptr;
  rCompositeLayer* mLayer = nullptr;
  tPixelFormat mPixelFormat = pf32bit;
  std::int64_t mRenderStart = 0;  // platform clock counter
};

// A scene with its own bitmap, rendered on demand by GetBitmap.
class TRenderingSceneDirect : public TRenderingScene {
 public:
  TRenderingSceneDirect() = default;
  ~TRenderingSceneDirect() override;

  // Fills the bitmap with the 0xAARRGGBB colour.
  void Clear(std::uint32_t colour) override;
  // Nothing when not forced and (width, height) is the cached size; otherwise dirty, and the host asked
  // to repaint.
  void Invalidate(bool force, std::int32_t width, std::int32_t height) override;
  // Sizes the bitmap to the host, renders when dirty or resized, and answers it (nil without a host, for
  // an empty size, or when the surface or renderer could not be attached; the scene then stays dirty).
  TBitmap* GetBitmap() override;
  double GetRenderTime() override { return mRenderTime; }

  bool IsDirty() const { return mCachedWidth < 0; }
  // Dirty without asking the host to repaint (the host's own paint found no picture).
  void MarkDirty() { mCachedWidth = mCachedHeight = -1; }

 protected:
  TBitmap* mBitmap = nullptr;
  std::int32_t mCachedWidth = -1;
  std::int32_t mCachedHeight = -1;
  double mRenderTime = 0.0;
};

// Creates a drawable control window, a child of `parent` at `bounds`, shown without taking the focus;
// 0 when the window system refuses it. The kit's controls are all made this way.
platform::window_id open_control_window(platform::window_id parent, platform::rect bounds,
                                        platform::window_handler handler);

// A drawable control that shows one scene as a plain copy. The control is a child of `parent` at
// `bounds` (its parent's client coordinates); it is shown at once.
class TNRVCustomControl {
 public:
  TNRVCustomControl(platform::window_id parent, platform::rect bounds);
  // Shows the scene in a drawable control of a form, whose view has made its window (the form was
  // shown): the control's events come here, and the window stays the form's.
  explicit TNRVCustomControl(platform::control& drawable);
  virtual ~TNRVCustomControl();
  TNRVCustomControl(const TNRVCustomControl&) = delete;
  TNRVCustomControl& operator=(const TNRVCustomControl&) = delete;

  // Not owned; links the scene's host to this control and invalidates it.
  void SetScene(TRenderingSceneDirect* scene);
  TRenderingSceneDirect* Scene() const { return mScene; }
  platform::window_id Handle() const { return mHandle; }
  std::int32_t Width() const { return mWidth; }
  std::int32_t Height() const { return mHeight; }
  void SetBounds(platform::rect bounds);
  // Asks for a paint (the desktop paints soon; several requests make one).
  void Repaint();

 protected:
  virtual void Paint();
  virtual void HandleEvent(const platform::window_event& e);

 private:
  friend class TRenderingScene;

  platform::window_id mHandle = 0;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  TRenderingSceneDirect* mScene = nullptr;
  TBitmap mFrame;  // the red dashed frame shown without a scene
  platform::control* mDrawable = nullptr;  // the form's control whose window this is
};

}  // namespace gui
