// The clock's three layer scenes: the design's back layer (redrawn on a new date), its time layer
// (redrawn per shown second or frame) and the controls (the buttons and, while the 3-D tilt is edited,
// the 3-D frame with its handles). Each renders into its own cached bitmap only when the clock control
// invalidated it; the composite control blends the three, and the glass goes on top in the control's
// overlay. Every render starts transparent and, without a design, stays so.
#pragma once

#include <cstdint>

#include "gui/nrv_scenes.h"
#include "render/pmk_renderer_font.h"

namespace app {

class cClock;

enum class eClockLayer : uint8_t { back, hands, controls };

class cClockLayer final : public gui::TRenderingSceneDirect {
 public:
  cClockLayer(cClock& clock, eClockLayer kind);
  void Render(int32_t width, int32_t height) override;
  // Renders so far (the benchmark and the tests count them).
  uint32_t Renders() const { return mRenders; }

 private:
  void DrawFrame3D(int32_t width, int32_t height);

  cClock& mClock;
  eClockLayer mKind;
  rnd::cFontWinTT mFont;
  uint32_t mRenders = 0;
};

}  // namespace app
