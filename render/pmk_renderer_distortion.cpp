// Which distortion a painter's spans go through: the wave, the swirl, or both in the order they
// were turned on.
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

const periodic_distortion* rDistortionSet::Choose(const rGraphicState::rDistortion& d) {
  periodic_distortion* chosen = nullptr;
  if (d.mDistortionOn == 0) {
    return nullptr;
  } else if (d.mWaveOrder > 0 && d.mSwirlOrder <= 0) {
    chosen = &wave;
  } else if (d.mWaveOrder == 1 && d.mSwirlOrder > 0) {
    chosen = &wave_swirl;  // the wave was turned on first
  } else if (d.mWaveOrder > 1 && d.mSwirlOrder > 0) {
    chosen = &swirl_wave;
  } else if (d.mWaveOrder <= 0 && d.mSwirlOrder > 0) {
    chosen = &swirl;
  }
  if (chosen == nullptr) return nullptr;
  chosen->period(d.mDistortionPeriod);
  chosen->amplitude(d.mDistortionAmplitude);
  chosen->phase(d.mDistortionPhase);
  chosen->center(d.mDistortionCenterX, d.mDistortionCenterY);
  return chosen;
}

}  // namespace rnd
