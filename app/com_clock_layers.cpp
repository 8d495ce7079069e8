#include "app/com_clock_layers.h"

#include <cmath>
#include <mutex>

#include "app/com_clock_control.h"
#include "app/com_clock_lock.h"
#include "design/com_skins_model.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_gradient.h"

namespace app {

namespace {

// Which hover or pressed codes light up each corner handle's shadow: its own handle, its two edges and
// the quad's inside.
constexpr uint8_t kCornerCodes[4][4] = {
    {14, 18, 21, 22}, {15, 18, 19, 22}, {16, 19, 20, 22}, {17, 20, 21, 22}};

bool touches(uint8_t code, int corner) {
  for (uint8_t c : kCornerCodes[corner]) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

cClockLayer::cClockLayer(cClock& clock, eClockLayer kind) : mClock(clock), mKind(kind) {
  mFont.SetFont("Arial", 0, 16);
}

void cClockLayer::Render(int32_t width, int32_t height) {
  ++mRenders;
  Clear(0);
  rnd::cRendererSurface& r = Renderer();
  if (mKind != eClockLayer::controls) r.SetFont(&mFont);
  std::lock_guard<rnd::TMutexLock> hold(gClockLock);
  dsn::rSkinClock* d = mClock.Design();
  if (d == nullptr) return;
  const rAppCommons& c = mClock.Host().Commons();
  if (mKind == eClockLayer::controls && !mClock.RingingOrAccess() && c.clk_thru != 0) {
    // No buttons in click-through mode, and nothing left to hit.
    for (rnd::cHitTest& t : mClock.mFrameTests) t.Reset();
    return;
  }
  const rnd::rAffineMatrix m = clock_layer_matrix(d->SceneWidth(), width, height, mClock.mAngle);
  r.SetMatrix(m, true);
  const uint8_t use_3d = mClock.mUse3D ? 1 : 0;
  const pmk::rDate date = mClock.ShownDate();
  const pmk::rTime time = mClock.ShownTime();
  switch (mKind) {
    case eClockLayer::back:
      d->BeginFrame(&r, &mFont, &date, nullptr, mClock.mCorners, &use_3d, true);
      d->DrawBack(true, false);
      break;
    case eClockLayer::hands:
      d->BeginFrame(&r, &mFont, nullptr, &time, mClock.mCorners, &use_3d, true);
      d->DrawTime(true, false);
      break;
    case eClockLayer::controls:
      // The pointer is mapped back into design units through what this render set up.
      mClock.mTransforms.reset(r.GetTransformations());
      for (rnd::cHitTest& t : mClock.mFrameTests) t.Reset();
      d->BeginFrame(&r, &mFont, nullptr, nullptr, mClock.mCorners, &use_3d, true);
      d->DrawControls(true, false);
      if (mClock.m3DEdit) {
        r.ResetTransformations(true);
        r.ResetMatrix(true);
        DrawFrame3D(width, height);
      }
      break;
  }
}

void cClockLayer::DrawFrame3D(int32_t width, int32_t height) {
  rnd::cRendererSurface& r = Renderer();
  dsn::rSkinClock& d = *mClock.Design();
  const rnd::rAffineMatrix m = clock_layer_matrix(d.SceneWidth(), width, height, mClock.mAngle);
  // The frame of the whole bitmap, in pixels.
  r.ShadowOff();
  r.SetPenWidth(1.2);
  r.SetPenColorARGB(0xFF000000u);
  r.FillOff();
  r.Rectangle(nullptr, 0, 0, width, height);
  r.SetMatrix(m, true);

  const double* k = mClock.mCorners;
  const double L = d.inset_left, T = d.inset_top, R = d.inset_right, B = d.inset_bottom;
  const double p[8] = {L + k[0], T + k[1], L + k[2], B + k[3], R + k[4], B + k[5], R + k[6], T + k[7]};
  // The quad's inside catches the mouse without being seen (alpha 1 of 255).
  r.PenOff();
  r.FillOn();
  r.SetFillColorARGB(0x01FFFFFFu);
  r.Polygon(p, 4, &mClock.mFrameTests[0]);
  r.FillOff();

  rnd::cGradientLinearX edge(0, 100);
  edge.SetFitTo(1);
  edge.SetTieTo(1);
  edge.AddStopARGB(0xFFFFFFFFu, 0);
  edge.AddStopARGB(0xFF000000u, 0.5);
  edge.AddStopARGB(0xFFFFFFFFu, 1);
  r.PenOn();
  r.SetPenGradient(&edge);
  r.SetPenWidth(3.5);
  r.Line(&mClock.mFrameTests[6], p[2], p[3], p[4], p[5]);  // bottom: corner 2 to 3
  r.Line(&mClock.mFrameTests[8], p[6], p[7], p[0], p[1]);  // top: corner 4 to 1
  edge.Rotate(90);
  r.Line(&mClock.mFrameTests[5], p[0], p[1], p[2], p[3]);  // left: corner 1 to 2
  r.Line(&mClock.mFrameTests[7], p[4], p[5], p[6], p[7]);  // right: corner 3 to 4

  rnd::cGradientLinearX knob(0, 100);
  knob.SetFitTo(1);
  knob.SetTieTo(1);
  knob.Rotate(45);
  knob.AddStopBytes(250, 250, 0, 250, 255);
  knob.AddStopBytes(220, 220, 1, 220, 255);
  r.SetShadowZoom(2.0);
  r.SetShadowEffect(1);
  r.SetShadowBlur(7);
  const uint8_t pressed = mClock.Pressed();
  r.SetShadowColorARGB(pressed >= hcCorner1 && pressed <= hcQuad ? 0xFF008000u : 0xFFFF0000u);
  r.ResetPen();
  r.SetPenColorARGB(0xFF000000u);
  r.SetPenWidth(1);
  r.SetFillGradient(&knob);
  r.FillOn();
  const double radius = d.ControlsInnerRadius();
  for (int i = 0; i < 4; ++i) {
    if (touches(pressed, i) || touches(mClock.Hover(), i))
      r.ShadowOn();
    else
      r.ShadowOff();
    r.Circle(&mClock.mFrameTests[size_t(1 + i)], p[2 * i], p[2 * i + 1], radius);
  }
  // The gradients live on this stack only.
  r.ShadowOff();
  r.ResetPen();
  r.ResetFill();
}

}  // namespace app
