// cClock: the control that shows the clock. It fills the borderless main window, stacks the design's
// back, time and controls layers (com_clock_layers.h) on a composite control, draws the glass layer in
// its overlay and hands the composited picture to its layered top-level window with one constant
// alpha; click-through is the window's empty input shape. Its poll timer is the program's heartbeat:
// the tick (cClockTick) reads the clock and fires the day's tasks, the pointer poll hit-tests the
// buttons, the 3-D frame and the design's zones, keeps the window's stacking and marks the layers that
// must be redrawn: the back on a new date, the time layer per shown second (per frame with smooth
// hands or a smooth ringing animation), the controls on hover changes. The mouse handlers
// (com_clock_mouse.cpp) move, resize, rotate and tilt the clock and press its buttons.
// Main thread only. Locks: gClockLock before the design's own lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/com_clock_tick.h"
#include "app/com_host.h"
#include "gui/nrv_composite.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_transformations.h"

namespace app {

class cClockLayer;

// The window orders of "clockpos".
enum : uint8_t { woPinDesk = 0, woNormal = 1, woKeepTop = 2, woForceFront = 3 };

// What is under the pointer (mHover) and what the left button pressed (mPressed).
enum : uint8_t {
  hcNone = 0,
  hcRotateZone = 1,  // 1..6: the button zones, in the order rotate, perspective, resize, close, stop, info
  hcInfoZone = 6,
  hcRotate = 7,  // 7..12: the drawn buttons, same order
  hcPersp = 8,
  hcResize = 9,
  hcClose = 10,
  hcStop = 11,
  hcInfo = 12,
  hcBody = 13,     // the design's MHIT region
  hcCorner1 = 14,  // 14..17: 3-D corner handles 1..4
  hcEdge12 = 18,   // 18..21: the edges 1-2, 2-3, 3-4, 4-1
  hcEdge41 = 21,
  hcQuad = 22,    // inside the 3-D quad
  hcObject = 23,  // a clickable design object
};

// The smallest side a resize leaves the square clock window (a drag far left would give it none).
inline constexpr int32_t cnClockMinSide = 50;

// The design's button (dsn::btn...) of a hover code 1..12.
uint8_t button_of_code(uint8_t code);
// The clock angle of p seen from c, in 0..360: 0 straight up, clockwise, from atan2 (also straight above
// and below the centre, where a special case would flip the clock by 180 degrees).
double clock_angle(double px, double py, double cx, double cy);
// Whether the 3-D corner offsets (top-left, bottom-left, bottom-right, top-right as dx, dy) over the
// inset square form an acceptable quad: every side at least 55 units, and the quad still convex with
// any one corner moved 13 units inwards.
bool quad_is_valid(const double corners[8], double left, double top, double right, double bottom);
// Where the information pop-up opens for a click at the screen point p: beside it to the right (mode 3,
// x + 10) when 500 pixels fit before the right edge of the monitor holding p, else to the left (mode 2,
// x - 10). Without monitors the right edge counts as 0.
struct rInfoPlace {
  int32_t x = 0, y = 0, mode = 0;
};
rInfoPlace info_popup_place(platform::point p, const std::vector<platform::monitor_info>& monitors);
// The matrix of every layer: the scene square onto width × height keeping the aspect, centred, then
// turned by angle degrees about the bitmap's centre.
rnd::rAffineMatrix clock_layer_matrix(double scene, int32_t width, int32_t height, double angle);

// The main window as the control needs it beyond the host: its window order (Part of the main window;
// a test records it) and the information pop-up.
class cClockOwner {
 public:
  virtual ~cClockOwner() = default;
  virtual uint8_t WindowOrder() const = 0;
  virtual void SetWindowOrder(uint8_t order) = 0;
  // The clock above every normal window (ringing, the access key, the desktop shown); off: back to
  // the window order's own layer.
  virtual void KeepOnTop(bool on) = 0;
  // Below every normal window (a clock pinned to the desktop).
  virtual void PushToBottom() = 0;
  virtual bool InfoPopupOpen() const = 0;
  virtual void CloseInfoPopup() = 0;
  virtual void SetFromTray(bool from_tray) = 0;
};

// cClockOwner over the window system's stacking layers: PINDESK keeps below, KEEPTOP keeps above,
// NORMAL and FFRONT stay in the normal layer. Asks the desktop only when something changes.
class cStackingOwner : public cClockOwner {
 public:
  explicit cStackingOwner(platform::window_id window) : mWindow(window) {}
  uint8_t WindowOrder() const override { return mOrder; }
  void SetWindowOrder(uint8_t order) override;
  void KeepOnTop(bool on) override;
  void PushToBottom() override;
  bool InfoPopupOpen() const override { return false; }
  void CloseInfoPopup() override {}
  void SetFromTray(bool) override {}

 private:
  void Apply();
  platform::window_id mWindow;
  uint8_t mOrder = woNormal;
  bool mOnTop = false;
  bool mLowered = false;
  int mApplied = -1;
};

class cClock : public gui::TNRVCompositeCustomControl, public cClockView {
 public:
  // A control over the whole client area of the layered top-level window, with its three layers.
  cClock(cHost& host, cClockOwner& owner, platform::window_id top_level, int32_t width, int32_t height);
  ~cClock() override;

  // --- cClockView (the host's side).
  pmk::rDate ShownDate() const override { return mTick.shown_date; }
  pmk::rTime ShownTime() const override { return mTick.shown_time; }
  void SetDesign(dsn::rSkinClock* design) override;
  void InvalidateBack() override;
  void InvalidateHands() override;
  void InvalidateControls() override;
  void SetTickInterval(uint32_t ms) override { SetTimerInterval(ms); }

  // Every layer and the tick act again at the next poll.
  void ForgetShownState();
  void RefreshZoneShift(bool lock);
  // A design command: "calendar", "cswitch", "setalarm", "setcdown", or "href=<address>".
  void RunCommand(std::string_view text);
  // The numeric keypad's + (grow) and - (shrink) while the 3-D frame is edited: every corner 2 units
  // out or in, kept only when the quad stays valid. True when the quad changed.
  bool GrowQuad(bool grow);
  bool QuadIsValid(const double corners[8]) const;

  // --- Composite control overrides.
  void PollTick(bool& handled) override;
  void PollPointer(int32_t x, int32_t y, bool& handled) override;
  bool PointerWantedAway() const override;
  void PaintOverlay(int32_t width, int32_t height) override;
  void Paint() override;
  int MouseDown(int32_t x, int32_t y, platform::mouse_button button, uint32_t modifiers) override;
  int MouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
  int MouseUp(int32_t x, int32_t y, platform::mouse_button button, uint32_t modifiers) override;
  int CaptureChanged() override;

  // --- State the host, the layers and the tests read.
  dsn::rSkinClock* Design() const { return mDesign; }
  cHost& Host() const { return mHost; }
  cClockTick& Tick() { return mTick; }
  platform::window_id TopLevel() const { return mTopLevel; }
  uint8_t Hover() const { return mHover; }
  uint8_t Pressed() const { return mPressedCode; }
  uint8_t AlphaState() const { return mAlphaState; }
  bool AccessMode() const { return mAccessMode; }
  // The constant alpha of the last paint, and whether the window let the mouse through.
  uint8_t ConstantAlpha() const { return mConstantAlpha; }
  bool ClickThrough() const { return mClickThrough == 1; }
  // True while the design rings (alarm or event) or the access keys are held.
  bool RingingOrAccess() const;
  rnd::cHitTest& FrameTest(int i) { return mFrameTests[size_t(i)]; }
  const rnd::cTransformations* Transformations() const { return mTransforms.get(); }
  dsn::rDrawEntry* HoveredObject() const { return mHoveredObject; }
  cClockLayer& BackLayer() { return *mBack; }
  cClockLayer& HandsLayer() { return *mHands; }
  cClockLayer& ControlsLayer() { return *mControls; }

  double mAngle = 0;        // degrees, the clock's rotation
  double mCorners[8] = {};  // 3-D corner offsets: top-left, bottom-left, bottom-right, top-right (x, y)
  bool m3DEdit = false;
  bool mUse3D = false;

 protected:
  void PresentBackBuffer() override;
  // The keypad's + and - grow and shrink the 3-D quad when the keys reach the control (the main
  // window's key handler calls GrowQuad as well).
  void HandleEvent(const platform::window_event& e) override;

 private:
  friend class cClockLayer;
  void HitTestPointer(int32_t x, int32_t y);
  void SetDesignHover();
  void RingingClock();
  void KeepStacking();
  // The window is put on top (ring, access, force-front), pushed to the bottom (pinned) or left alone.
  void Stack(int want);
  rnd::cHitTest* TestOfCode(uint8_t code);
  void MapBack(double& x, double& y) const;
  void CommitCorners(const double candidate[8]);
  void ReleaseAction(uint8_t code, int32_t x, int32_t y);

  cHost& mHost;
  cClockOwner& mOwner;
  cClockTick mTick;
  dsn::rSkinClock* mDesign = nullptr;
  std::unique_ptr<cClockLayer> mBack, mHands, mControls;
  rnd::cFontWinTT mFont;

  pmk::rTime mPaintedTime{};
  pmk::rDate mPaintedDate{};
  double mRingNow = 0, mRingPrev = 0, mRingStart = 0;
  uint8_t mHover = hcNone;
  uint8_t mPressedCode = hcNone;
  uint8_t mAlphaState = 0;
  bool mAccessMode = false;
  uint8_t mLastCtrl = 0;
  rnd::cHitTest* mPressedTest = nullptr;
  std::unique_ptr<rnd::cTransformations> mTransforms;
  dsn::rDrawEntry* mHoveredObject = nullptr;
  std::array<rnd::cHitTest, 9> mFrameTests;  // 0 the quad's inside, 1..4 the corners, 5..8 the edges
  uint8_t mKeeperState = 1;
  uint8_t mGroupTimer = 1;
  int64_t mGroupStartMs = 0;
  uint32_t mGroupRestarts = 0;
  int mStacked = -1;  // what Stack last did: 0 nothing, 1 on top, 2 bottom
  int mClickThrough = -1;
  uint8_t mConstantAlpha = 255;
  // What the top-level window shows: the composition, its constant alpha and the way it went out
  // (0 nothing yet, 1 layered, 2 in a window). The clock's paint also comes with each paint of its top
  // level, which a present asks for: an unchanged picture is not handed out again.
  uint64_t mShownComposition = 0;
  uint8_t mShownAlpha = 0;
  uint8_t mShownWay = 0;

  // The press (com_clock_mouse.cpp).
  bool mRotating = false;
  double mPressX = 0, mPressY = 0, mCentreX = 0, mCentreY = 0;
  double mPressAngle = 0;
  double mCornersAtPress[8] = {};
  int32_t mPressWidth = 0, mPressHeight = 0, mPressClientX = 0;
};

}  // namespace app
