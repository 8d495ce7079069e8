// The graphic state of a drawing surface: every current drawing setting (global, transformations, clip,
// pen, arrow heads, fill, distortion, shadow, image, text) in one record with a reset per part, and the
// pen, fill and shadow snapshots that the rich-text renderer and the surface's text decorations use to
// save and restore styles around nested drawing.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pmk_object.h"
#include "images/pmk_bitmaps.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_pixel_buffers.h"
#include "raster/ras_trans_affine.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_transformations.h"

namespace rnd {

// Held by pointer only: the fonts and gradients are the caller's.
class cFont;
class cGradient;

// The effect layer's filter: the layer bitmap, a keep flag (set it to take the bitmap over) and the
// pointer given with it.
using tBitmapEffect = void (*)(img::cBitmap* bitmap, bool& keep, void* user_data);

// Pen kinds, fill kinds and shadow kinds.
enum : uint8_t { pkNone = 0, pkSolid = 1, pkDashed = 2 };
enum : uint8_t { fkNone = 0, fkSolid = 1, fkPattern = 2, fkGradient = 3 };
enum : uint8_t { skNone = 0, skDrop = 1, skZoom = 3 };

// Colours are stored with the alpha the caller gave; the global opacity acts through the rasterizer's
// gamma, never on them. Booleans are bytes 0 or 1.
struct rGraphicState {
  rGraphicState();
  rGraphicState(const rGraphicState&) = delete;
  rGraphicState& operator=(const rGraphicState&) = delete;

  // Global part.
  uint8_t mClipCulling;
  uint8_t mComposition;  // 0 plain alpha blending, else compositing operation + 1
  uint8_t mOpacity;
  double mGamma;
  uint8_t mPixelSnap;
  double mSnapOffsetX, mSnapOffsetY;  // -1: none
  uint8_t mEffectOn;
  tBitmapEffect mEffectCallback;
  double mEffectBorder;
  void* mEffectUserData;
  ras::rgba8 mSVGColor;

  // Transformation part.
  cTransformationsStack mTransforms;
  ras::trans_affine mViewportMatrix;

  // Clip part.
  uint8_t mClipOn;
  uint8_t mClipDirty;
  cClipSegments mClips;

  // Pen part.
  uint8_t mPenSavedKind;
  uint8_t mPenKind;
  uint8_t mPenUseGradient;
  ras::rgba8 mPenColor;
  int32_t mLineCap;   // 0 butt, 1 square, 2 round
  int32_t mLineJoin;  // 0 miter, 2 round, 3 bevel
  double mPenWidth;
  double mArrowAutoScale;  // 0.7 to the power of the pen width
  uint8_t mPenDistortion;
  cDashSegments mDashes;
  uint8_t mPenGradientKind;
  cGradient* mPenGradient;  // not owned

  // Arrow part.
  uint8_t mArrowsOn;
  uint8_t mArrowBeginOn, mArrowEndOn;
  double mArrowScale;
  uint8_t mArrowScaleSet;
  double mArrowBeginSize, mArrowEndSize;
  cCustomPath mArrowBegin, mArrowEnd;

  // Fill part.
  uint8_t mFillSavedKind;
  uint8_t mFillKind;
  ras::rgba8 mFillColor;
  uint8_t mFillEvenOdd;
  std::unique_ptr<ras::rgba32_buffer> mFillPattern;
  uint8_t mFillPatternReady;
  uint8_t mFillGradientKind;
  cGradient* mFillGradient;  // not owned

  // Distortion part (travels with the fill snapshot).
  struct rDistortion {
    uint8_t mDistortionOn;
    int32_t mWaveOrder, mSwirlOrder;
    double mDistortionCenterX, mDistortionCenterY;
    double mDistortionPeriod;
    double mDistortionAmplitude;
    double mDistortionPhase;
  } mDistortion;

  // Shadow part.
  uint8_t mShadowKind;
  uint8_t mShadowSavedKind;
  uint8_t mShadowEffect;  // 1 blurred
  uint8_t mShadowTrack;   // direction 0..7
  ras::rgba8 mShadowColor;
  double mShadowBlur;
  double mShadowValue;
  uint8_t mShadowFromFill;
  cGradient* mShadowGradient;  // not owned

  // Image part.
  uint8_t mImageFilter;
  uint8_t mImageDownscaling;

  // Text part.
  uint8_t mTextModeFull;
  ras::rgba8 mTextColor;
  cFont* mFont;  // not owned
  uint8_t mTextAlignH, mTextAlignV;
  double mTextAngle;
  double mTextScaleX, mTextScaleY;
  double mTextSpacing;
  uint8_t mTextModeLetter;
  uint8_t mTextBackOn;
  ras::rgba8 mTextBackColor;
  uint8_t mUnderline, mUnderlineWordsOnly;
  uint8_t mStrikeout, mStrikeoutWordsOnly;

  // Part resets: each puts exactly its part's fields back to their defaults.
  void ResetGlobals();
  void ResetSVGColor();
  void ResetTransformations();
  void ResetClip();
  void ResetPen();
  void ResetPenColor();
  void ResetPenGradient();
  void ResetDashes();
  void ResetArrowSettings();
  void ClearArrowBegin();
  void ClearArrowEnd();
  void ResetImage();
  void ResetFill();
  void ResetFillColor();
  void ResetFillGradient();
  void ResetFillPattern();  // the tile image itself is kept
  void ResetDistortion();
  void ResetShadow();
  void ResetShadowColor();
  void ResetText();  // without the two text colours
  void ResetTextColor();
  void ResetTextBackColor();
  // Every part, transformations and SVG colour included, in the order of creation.
  void ResetAll();
  // The pen width and with it the arrow auto-scale.
  void SetPenWidth(double width);
};

// Snapshots: free-standing copies of one part, made from a state and put back by the surface.
class cPen : public pmk::cBase {
 public:
  // With defaults the snapshot holds the default pen part; otherwise it is empty until Assign.
  explicit cPen(bool take_defaults = false);
  bool Identify(int32_t id) const override;
  void Assign(const rGraphicState& state);
  // Copies the part back into a state (the surface then re-applies it to its pipeline).
  void AssignTo(rGraphicState& state) const;

  uint8_t mPenKind = 0, mPenSavedKind = 0, mPenUseGradient = 0;
  ras::rgba8 mPenColor;
  int32_t mLineCap = 0, mLineJoin = 0;
  double mPenWidth = 0.0, mArrowAutoScale = 0.0;
  uint8_t mPenDistortion = 0;
  cDashSegments mDashes;
  uint8_t mArrowsOn = 0, mArrowBeginOn = 0, mArrowEndOn = 0;
  double mArrowScale = 0.0;
  uint8_t mArrowScaleSet = 0;
  double mArrowBeginSize = 0.0, mArrowEndSize = 0.0;
  cCustomPath mArrowBegin, mArrowEnd;
  uint8_t mPenGradientKind = 0;
  cGradient* mPenGradient = nullptr;
};

class cFill : public pmk::cBase {
 public:
  explicit cFill(bool take_defaults = false);
  bool Identify(int32_t id) const override;
  // The pattern image is cloned; a clone that cannot be made leaves the snapshot without one.
  void Assign(const rGraphicState& state);
  // Without a pattern image of its own the state keeps its tile image (an empty tile stays usable) and
  // the pattern is marked not ready.
  void AssignTo(rGraphicState& state) const;

  uint8_t mFillKind = 0, mFillSavedKind = 0;
  ras::rgba8 mFillColor;
  uint8_t mFillEvenOdd = 0;
  std::unique_ptr<ras::rgba32_buffer> mFillPattern;
  uint8_t mFillPatternReady = 0;
  uint8_t mFillGradientKind = 0;
  cGradient* mFillGradient = nullptr;
  rGraphicState::rDistortion mDistortion{};
};

class cShadow : public pmk::cBase {
 public:
  explicit cShadow(bool take_defaults = false);
  bool Identify(int32_t id) const override;
  void Assign(const rGraphicState& state);
  void AssignTo(rGraphicState& state) const;

  uint8_t mShadowKind = 0, mShadowSavedKind = 0, mShadowEffect = 0, mShadowTrack = 0;
  ras::rgba8 mShadowColor;
  double mShadowBlur = 0.0, mShadowValue = 0.0;
  uint8_t mShadowFromFill = 0;
  cGradient* mShadowGradient = nullptr;
};

extern int32_t id_cPen;
extern int32_t id_cFill;
extern int32_t id_cShadow;

}  // namespace rnd
