// The drawing surface: cRendererSurface holds one graphic state and draws onto one attached drawing
// target at a time. Every painter of the program (scenes, controls, the design engine, the rich text)
// creates one, attaches it to a target, sets state, draws and detaches. This header is the surface's
// face: its operations and the state they set. The scanline pipeline behind them (rasterizers,
// scanlines, renderer bases, the converter chain, the mask, layer, effect and shadow buffers) is one
// record, rSurfacePipeline, in render/pmk_renderer_pipeline.h, which only render/ includes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/pmk_encoding_feed.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_rect.h"
#include "images/pmk_bitmaps.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_rendering_buffer.h"
#include "raster/ras_trans_affine.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_state.h"
#include "render/pmk_renderer_surface.h"
#include "render/pmk_renderer_transformations.h"
#include "render/rnd_vertex_source.h"

namespace ras {
class image_filter_lut;
}  // namespace ras

namespace rnd {

class cImageSVG;
// The pipeline behind the face and the surface's renderer base (render/pmk_renderer_pipeline.h).
struct rSurfacePipeline;
class tRenBase;
struct rPathCall;
struct rTextCall;
struct rSVGGradient;
class tSVGTail;

class cRendererSurface : public pmk::cException {
 public:
  cRendererSurface();
  ~cRendererSurface() override;
  cRendererSurface(const cRendererSurface&) = delete;
  cRendererSurface& operator=(const cRendererSurface&) = delete;
  bool Identify(int32_t id) const override;

  // ---- construction and attachment ----

  // Binds the surface and resets the whole graphic state (the origin and a preset clip box stay). False,
  // detached, with 279 "{surface=NIL}", "{not surface.Identify(id_cSurface )}", "{not surface.IsAssigned}"
  // or a size beyond the bitmap limits in the exception log. Errors of the framework's exception family
  // are logged; anything else passes on.
  bool Attach(pmk::cBase* surface);
  // Clipping off (a pending layer merged), the target detached from its pixels, then this object.
  void Detach();
  bool DocRendering() const { return mAttached; }
  cSurface* GetSurface() const { return mSurface; }
  int32_t GetSurfaceWidth() const { return mSurface != nullptr ? mSurface->GetWidth() : 0; }
  int32_t GetSurfaceHeight() const { return mSurface != nullptr ? mSurface->GetHeight() : 0; }
  // Only while detached; a preset clip box holds for every later Attach.
  void PresetClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void PresetOrigin(int32_t x, int32_t y);
  void ClearOrigin();
  void GetOrigin(int32_t& x, int32_t& y) const {
    x = mOriginX;
    y = mOriginY;
  }
  bool HasOrigin() const { return mHasOrigin; }
  const pmk::rRectI& GetClipBox() const { return mClipBox; }
  // Every pixel of the target, whatever the clip box and clip mask; nothing while detached. The packed
  // colour holds the bytes r, g, b, a in memory order.
  void Clear(img::tPixelColor packed);
  void ClearARGB(img::tColor argb);
  void ClearBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // False for nil or an object that is not a cPathGroup.
  bool AttachPathGroup(pmk::cBase* group, bool record_only, bool snapshots);
  void DetachPathGroup() { mGroup = nullptr; }
  cPathGroup* GetPathGroup() const { return mGroup; }
  // Re-links the converter chain after a change of the pen kind or the transformation stack.
  void RebuildPipeline();
  // The curve and stroke approximation scales from the current scale.
  void UpdateApproximationScale();
  // Every part of the graphic state and the transformations back to their defaults, the base matrix
  // to the origin, clipping off without merging (a pending layer dropped); the pipeline is rebuilt.
  void ResetState();
  // The rasterizers' coverage tables from the gamma and the global opacity.
  void ApplyGamma();

  // ---- state operations ----
  // Colours: packed (bytes r, g, b, a in memory order), ARGB (0xAARRGGBB), RGB of an ARGB value with
  // a separate alpha, or four bytes. The global opacity never folds into them.

  // Also paints with the colour instead of a gradient, and turns a pen that is off back on.
  void SetPenColor(img::tPixelColor packed);
  void SetPenColorARGB(img::tColor argb);
  void SetPenColorRGB(img::tColor rgb, uint8_t alpha);
  void SetPenColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // Makes any fill (off, pattern, gradient) solid; the gradient and the tile stay for later.
  void SetFillColor(img::tPixelColor packed);
  void SetFillColorARGB(img::tColor argb);
  void SetFillColorRGB(img::tColor rgb, uint8_t alpha);
  void SetFillColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void SetShadowColor(img::tPixelColor packed);
  void SetShadowColorARGB(img::tColor argb);
  void SetShadowColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void SetTextColor(img::tPixelColor packed);
  void SetTextColorARGB(img::tColor argb);
  void SetTextColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // Also turns the text background on.
  void SetTextBackColor(img::tPixelColor packed);
  void SetTextBackColorARGB(img::tColor argb);
  void SetSVGColor(img::tPixelColor packed);
  void SetSVGColorARGB(img::tColor argb);
  img::tPixelColor GetPenColor() const { return packed(mState.mPenColor); }
  img::tPixelColor GetFillColor() const { return packed(mState.mFillColor); }
  img::tPixelColor GetTextColor() const { return packed(mState.mTextColor); }
  img::tPixelColor GetTextBackColor() const { return packed(mState.mTextBackColor); }
  static img::tPixelColor packed(const ras::rgba8& c) {
    return img::tPixelColor(c.r) | img::tPixelColor(c.g) << 8 | img::tPixelColor(c.b) << 16 |
           img::tPixelColor(c.a) << 24;
  }

  // The global opacity scales the coverage of everything the main and shadow rasterizers draw.
  void SetOpacity(uint32_t opacity);
  // 0..1; below 0 (and NaN) is transparent, above 1 opaque.
  void SetOpacityF(double opacity);
  void SetGamma(double gamma);
  // Mode m of 1..28 composes with operation m - 1, 0 blends plainly; a target without compositing
  // blenders stays at 0. Modes above 28 are refused (279 in the log) and the current one stays.
  void SetComposition(uint8_t mode);
  void SetClipCulling(uint8_t flag) { mState.mClipCulling = flag; }
  void SetPixelSnap(double ox, double oy);
  void PixelSnapOff();
  // The effect layer's filter, with a border of at least 0; returns whether the layer is on.
  bool SetBitmapEffect(tBitmapEffect callback, int32_t border, void* user_data);
  void BitmapEffectOff() { mState.mEffectOn = 0; }
  // The bitmap kernel: 2 hanning ... 16 sinc; any other number bilinear.
  void SetImageFilter(uint8_t number);
  void SetImageDownscaling(uint8_t flag) { mState.mImageDownscaling = flag; }
  const ras::image_filter_lut& GetFilterLut() const;

  void PenSolid();
  bool IsPenSolid() const { return mState.mPenKind == pkSolid; }
  bool IsPenOn() const { return mState.mPenKind != pkNone; }
  void PenOff();
  void PenOn() { mState.mPenKind = mState.mPenSavedKind; }
  // 1 square, 2 round, else butt.
  void SetPenCap(uint8_t cap);
  // 1 round, 2 bevel, else miter.
  void SetPenJoin(uint8_t join);
  void SetPenWidth(double width);
  double GetPenWidth() const { return mState.mPenWidth; }
  double GetPenArrowAutoScale() const { return mState.mArrowAutoScale; }
  void SetPenDistortion(uint8_t flag) { mState.mPenDistortion = flag; }
  uint8_t GetPenDistortion() const { return mState.mPenDistortion; }
  void SetPenDashStart(double start);
  void AddPenDash(double dash, double gap);
  // Solid again; the dash pairs stay.
  void PenDashOff();
  void ResetPenDash(bool make_solid);
  // Nil or a gradient that is not ready clears the gradient kind and changes nothing else.
  void SetPenGradient(pmk::cBase* gradient);
  void ResetPen();

  // Kind 0 move, 1 line, 2 and 3 curve, 4 close: end point, then two control points.
  void AddPenArrowBeginSegment(uint8_t kind, double x, double y, double c1x, double c1y, double c2x,
                               double c2y);
  void AddPenArrowEndSegment(uint8_t kind, double x, double y, double c1x, double c1y, double c2x,
                             double c2y);
  void SetPenArrowBeginDefault();
  void SetPenArrowEndDefault();
  void ClearPenArrowBegin() { mState.ClearArrowBegin(); }
  void ClearPenArrowEnd() { mState.ClearArrowEnd(); }
  // Kept for callers that shorten their lines; the surface does not use it.
  void SetPenArrowBeginSize(double size) { mState.mArrowBeginSize = size; }
  double GetPenArrowBeginSize() const { return mState.mArrowBeginSize; }
  void SetPenArrowEndSize(double size) { mState.mArrowEndSize = size; }
  double GetPenArrowEndSize() const { return mState.mArrowEndSize; }
  bool IsPenArrowBeginOn() const { return mState.mArrowBeginOn != 0; }
  bool IsPenArrowEndOn() const { return mState.mArrowEndOn != 0; }
  void PenArrowsOn();
  // Both heads off, their shapes kept.
  void PenArrowsOff();
  bool HasPenArrows() const { return mState.mArrowBeginOn != 0 || mState.mArrowEndOn != 0; }
  // 0 scales the heads by the pen width's auto-scale.
  void SetPenArrowScale(double scale);
  void ResetPenArrows();

  void FillSolid() { mState.mFillKind = mState.mFillSavedKind = fkSolid; }
  bool IsFillSolid() const { return mState.mFillKind == fkSolid; }
  bool IsFillOn() const { return mState.mFillKind != fkNone; }
  void FillOff();
  void FillOn() { mState.mFillKind = mState.mFillSavedKind; }
  // 1 even-odd, else non-zero.
  void SetFillRule(uint8_t rule);
  bool IsFillRuleEvenOdd() const { return mState.mFillEvenOdd == 1; }
  // The callback paints a width x height tile through a nested surface; without the tile the fill
  // stays off.
  using tPatternPainter = void (*)(cRendererSurface* surface, void* user_data);
  void SetFillPattern(int32_t width, int32_t height, tPatternPainter callback, void* user_data);
  void SetFillGradient(pmk::cBase* gradient);
  cGradient* GetFillGradient() const { return mState.mFillGradient; }
  void EnableWave();
  void EnableSwirl();
  void SetDistortionCenter(double x, double y);
  // 0 becomes 0.01.
  void SetDistortionPeriod(double period);
  void SetDistortionAmplitude(double amplitude);
  void SetDistortionPhase(double phase) { mState.mDistortion.mDistortionPhase = phase; }
  void DistortionOff() { mState.mDistortion.mDistortionOn = 0; }
  bool IsDistortionOn() const { return mState.mDistortion.mDistortionOn != 0; }
  void ResetDistortion() { mState.ResetDistortion(); }
  void ResetFill();

  void SetShadowDrop(double distance);
  void SetShadowZoom(double factor);
  void SetShadowValue(double value) { mState.mShadowValue = value; }
  double GetShadowValue() const { return mState.mShadowValue; }
  void SetShadowTrack(uint8_t direction) { mState.mShadowTrack = direction; }
  void SetShadowEffect(uint8_t effect) { mState.mShadowEffect = effect; }
  void SetShadowBlur(double size);
  double GetShadowBlur() const { return mState.mShadowBlur; }
  void SetShadowFromFill(uint8_t flag) { mState.mShadowFromFill = flag; }
  void ShadowOff();
  void ShadowOn() { mState.mShadowKind = mState.mShadowSavedKind; }
  // A LinearY gradient of at least 256 colours colours the shadow by its alpha; anything else none.
  void SetShadowGradient(pmk::cBase* gradient);
  // 256 colours, alpha ramping 0, 4 ... 252 then 255; nil until a gradient made it.
  const ras::rgba8* GetShadowTable() const { return mShadowTable.get(); }
  void ResetShadow();

  void SetTextModeFull(uint8_t flag) { mState.mTextModeFull = flag; }
  uint8_t GetTextModeFull() const { return mState.mTextModeFull; }
  void SetTextAlign(uint8_t horizontal, uint8_t vertical);
  uint8_t GetTextAlignH() const { return mState.mTextAlignH; }
  uint8_t GetTextAlignV() const { return mState.mTextAlignV; }
  void SetTextAngle(double degrees);
  double GetTextAngle() const { return mState.mTextAngle; }
  void SetTextScale(double sx, double sy);
  double GetTextScaleX() const { return mState.mTextScaleX; }
  double GetTextScaleY() const { return mState.mTextScaleY; }
  void SetTextSpacing(double spacing) { mState.mTextSpacing = spacing; }
  double GetTextSpacing() const { return mState.mTextSpacing; }
  void SetTextModeLetter(uint8_t flag) { mState.mTextModeLetter = flag; }
  uint8_t GetTextModeLetter() const { return mState.mTextModeLetter; }
  void TextBackOff() { mState.mTextBackOn = 0; }
  bool IsTextBackOn() const { return mState.mTextBackOn != 0; }
  // Not owned; nil and other classes are ignored. The font is brought to the text's hinting (off).
  void SetFont(pmk::cBase* font);
  cFont* GetFont() const { return mState.mFont; }
  void SetUnderline(uint8_t kind, uint8_t words_only);
  uint8_t GetUnderline() const { return mState.mUnderline; }
  void SetUnderlineWordsOnly(uint8_t flag) { mState.mUnderlineWordsOnly = flag; }
  uint8_t GetUnderlineWordsOnly() const { return mState.mUnderlineWordsOnly; }
  void SetStrikeout(uint8_t kind, uint8_t words_only);
  uint8_t GetStrikeout() const { return mState.mStrikeout; }
  void SetStrikeoutWordsOnly(uint8_t flag) { mState.mStrikeoutWordsOnly = flag; }

  // Snapshots the caller frees; the restores ignore nil.
  cPen* SavePen() const;
  cFill* SaveFill() const;
  cShadow* SaveShadow() const;
  void RestorePen(const cPen* pen, bool rebuild);
  void RestoreFill(const cFill* fill, bool rebuild);
  void RestoreShadow(const cShadow* shadow);
  // The blenders keep a compositing mode set before until SetComposition or Attach.
  void ResetGlobals();
  void ResetImage();
  void ResetText();
  // ResetState without the transformations, the base matrix and the SVG colour.
  void ResetStyles();

  rGraphicState& State() { return mState; }
  const rGraphicState& State() const { return mState; }

  // ---- transformations ----

  void Translate(double dx, double dy);
  void Rotate(double degrees);
  void Scale(double sx, double sy);
  // Maps the world rectangle onto the device rectangle; mode 0 stretches, 1..9 keep the aspect with
  // the alignment ((mode-1) mod 3, (mode-1) div 3) halves.
  void SetViewport(uint8_t mode, double wx1, double wy1, double wx2, double wy2, double dx1, double dy1,
                   double dx2, double dy2);
  // The rectangle mapped onto the quadrilateral (x, y of four points), as a new entry.
  void AddPerspective(const double quad[8], double x1, double y1, double x2, double y2);
  void ResetTransformations(bool rebuild);
  void SetMatrix(const rAffineMatrix& matrix, bool update_scale);
  void ResetMatrix(bool rebuild);
  const ras::trans_affine& GetBaseMatrix() const { return mBaseMatrix; }
  // A copy of the stack and the base matrix; the caller frees it.
  cTransformations* GetTransformations() const;
  // User to device (perspective entries only with all) and back.
  void TransformPoint(double& x, double& y, bool all) const;
  void InverseTransformPoint(double& x, double& y, bool all) const;
  void MatrixTransformPoint(double& x, double& y) const { mBaseMatrix.transform(&x, &y); }
  void MatrixInverseTransformPoint(double& x, double& y) const { mBaseMatrix.inverse_transform(&x, &y); }
  // The linear scale of the affine part applied to a length, and its inverse.
  double ScaledLength(double v) const;
  double InverseScaledLength(double v) const;
  // Through the viewport and base matrices only (the clip shapes' mapping).
  void ViewTransformPoint(double& x, double& y) const;
  double ViewScaledLength(double v) const;
  bool IsNonAffine() const { return mNonAffine; }

  // ---- clipping ----

  void AddClipRect(double x1, double y1, double x2, double y2);
  void AddClipEllipse(double cx, double cy, double rx, double ry);
  // Every recorded path of the group; nil and other classes are ignored.
  void AddClipPathGroup(pmk::cBase* group, double x, double y);
  // The layer merged, clipping off; the shapes stay for the next add-clip operation.
  void ClipOff();
  // With flush the layer is merged, without it clipped drawing still in the layer is dropped; the
  // clip list is emptied.
  void ResetClip(bool flush);
  // Allocates mask and layer for the target, copies the target into the layer and rasterises the clip
  // shapes into the mask. Without memory clipping stays off.
  void BuildClipMask();
  void FlushClipLayer();
  // Binds the clip layer's bases to the target and the layer through the mask.
  void BindClipLayers();
  // Puts a rectangle clip into the mask directly when it lies on whole device pixels; false otherwise.
  bool FillMaskRectangle(const ras::trans_affine& view, const double* v);
  bool IsLayerPending() const;

  // ---- the current path and solid painting ----

  // Makes the storage the current path, its bounding box's top-left corner placed at (x, y) unless
  // both are exactly 0.
  void SetCurrentPath(ras::path_storage* storage, double x, double y);
  // The storage form forgets the cPath (the auto-contour gradient's map source), so a path freed
  // since cannot be read.
  void SetCurrentPath(cPath* path) {
    SetCurrentPath(path != nullptr ? path->GetStorage() : nullptr, 0.0, 0.0);
    mCurrentPath = path;
  }
  // The final sources of the pipeline: the path, the pen outline, the arrow heads.
  tVertexSource& FillSource();
  tVertexSource& StrokeSource();
  tVertexSource& MarkerSource();
  // Routes the marker feeder's input vertices (the dash generator for a dashed pen, else the stroke)
  // into the arrow heads' locations, or stops doing so.
  void BindMarkers(bool on);
  // Rasterises the source and paints it in the colour onto the clip layer while clipping is on (the
  // mask built first when dirty), else onto the target. Outlines (not is_fill) are always non-zero.
  void RenderSolid(tVertexSource& source, bool is_fill, const ras::rgba8& colour, unsigned path_id);

  // Paints the source with the fill gradient (is_fill) or the pen gradient over its box (tied) or the
  // target (untied), into the effect layer, the clip layer or the target as RenderSolid does.
  void RenderGradient(tVertexSource& source, bool is_fill, unsigned path_id);
  // The gradient's box in user units: its own, the part's (fill or pen outline) when tied, else the
  // target's; a side of no length becomes one unit. False when the target's box was taken.
  bool GradientBox(const cGradient& g, bool is_fill, pmk::rRectD& box);
  // The box's corners (top-left, top-right, bottom-right, bottom-left) through every stage, in the open
  // effect layer's coordinates while there is one.
  void DeviceCorners(const pmk::rRectD& box, double corners[8]);
  // Adds the source's coverage (grey = global opacity) to the hit test's mask in target pixels, even
  // while an effect layer is open; cut by the clip mask while clipping is on.
  void RenderHitMask(tVertexSource& source, unsigned path_id, bool is_fill, cHitTest& hit_test);
  // Opens the hit test's mask over the box (x1, y1)-(x2, y2) in target pixels and points the main
  // rasterizer's clip box at it; nil when the box is not finite or the test keeps no mask there.
  ras::pixfmt* OpenHitMask(cHitTest& hit_test, double x1, double y1, double x2, double y2);
  // Gives the main rasterizer back its clip box (the target, or the open effect layer) and cuts the mask
  // by the clip shapes while clipping is on: nothing can be hit where they cut it away.
  void CloseHitMask(cHitTest& hit_test);

  // ---- shapes ----
  // Each builds the default path (or takes the caller's) and draws it with the graphic state: lines,
  // polylines and arcs are stroked, everything else filled, then stroked. test: a cHitTest that also
  // records the shape, anything else is ignored. Angles in degrees, brought into 0..360.

  static cHitTest* CheckHitTest(pmk::cBase* object);
  void Line(pmk::cBase* test, double x1, double y1, double x2, double y2);
  // points: count (x, y) pairs; nothing for nil or fewer than two.
  void Polyline(const double* points, int32_t count, pmk::cBase* test);
  void Polygon(const double* points, int32_t count, pmk::cBase* test);
  void Triangle(pmk::cBase* test, double x1, double y1, double x2, double y2, double x3, double y3);
  void Rectangle(pmk::cBase* test, double x1, double y1, double x2, double y2);
  void RectangleXYWH(pmk::cBase* test, double x, double y, double w, double h);
  // left, top, right, bottom as x1, y1, x2, y2; nothing for nil.
  void RectangleRect(const pmk::rRectD* rect, pmk::cBase* test);
  // Corner 1 at (x1, y1), 2 at (x2, y1), 3 at (x2, y2), 4 at (x1, y2) of the ordered rectangle; radii
  // that do not fit shrink together.
  void RoundRectCorners(pmk::cBase* test, double x1, double y1, double x2, double y2, double rx1, double ry1,
                        double rx2, double ry2, double rx3, double ry3, double rx4, double ry4);
  void RoundRectCornersXYWH(pmk::cBase* test, double x, double y, double w, double h, double rx1, double ry1,
                            double rx2, double ry2, double rx3, double ry3, double rx4, double ry4);
  void RoundRectRadius(pmk::cBase* test, double x1, double y1, double x2, double y2, double r);
  void RoundRectRadiusXYWH(pmk::cBase* test, double x, double y, double w, double h, double r);
  void RoundRectRxRy(pmk::cBase* test, double x1, double y1, double x2, double y2, double rx, double ry);
  // (rxB, ryB) for the corners on the y1 edge, (rxA, ryA) for those on the y2 edge.
  void RoundRectPairs(pmk::cBase* test, double x1, double y1, double x2, double y2, double rxA, double ryA,
                      double rxB, double ryB);
  void Circle(pmk::cBase* test, double cx, double cy, double r);
  void Ellipse(pmk::cBase* test, double cx, double cy, double rx, double ry);
  // The angles from start up to end (end + 360 when end < start).
  void Arc(pmk::cBase* test, double cx, double cy, double rx, double ry, double start, double end);
  void Chord(pmk::cBase* test, double cx, double cy, double rx, double ry, double start, double end);
  void Pie(pmk::cBase* test, double cx, double cy, double rx, double ry, double start, double end);
  // The caller's cPath, its box's top-left corner at (x, y) unless both are 0; anything else is ignored.
  void PaintPathOffset(pmk::cBase* path, pmk::cBase* test, double x, double y);
  void PaintPath(pmk::cBase* path, pmk::cBase* test) { PaintPathOffset(path, test, 0.0, 0.0); }

  // ---- bitmaps and pixels ----
  // A bitmap (one of the six working formats) stretched onto a rectangle or onto a path's box and
  // drawn inside the rectangle or the path, through the transformations, with the image filter and
  // the distortion of the state. Source parts are whole source pixels, x2 and y2 exclusive, cut to the
  // bitmap. premultiplied: the bitmap holds premultiplied colours. test: a cHitTest also receives each
  // pixel's grey value weighted by its alpha. A nil bitmap or path draws nothing.

  void DrawBitmap(img::cBitmap* bitmap, bool premultiplied, double x1, double y1, double x2, double y2,
                  pmk::cBase* test);
  void DrawBitmapXYWH(img::cBitmap* bitmap, double x, double y, double w, double h, bool premultiplied,
                      pmk::cBase* test);
  void DrawBitmapPart(img::cBitmap* bitmap, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, double x1,
                      double y1, double x2, double y2, bool premultiplied, pmk::cBase* test);
  void DrawBitmapPartXYWH(img::cBitmap* bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh, double x,
                          double y, double w, double h, bool premultiplied, pmk::cBase* test);
  void DrawBitmapInPath(img::cBitmap* bitmap, pmk::cBase* path, bool premultiplied, pmk::cBase* test);
  void DrawBitmapPartInPath(img::cBitmap* bitmap, pmk::cBase* path, int32_t sx1, int32_t sy1, int32_t sx2,
                            int32_t sy2, bool premultiplied, pmk::cBase* test);
  void DrawBitmapInPathXYWH(img::cBitmap* bitmap, pmk::cBase* path, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, bool premultiplied, pmk::cBase* test);
  // The pixel shortcuts write target pixels directly: no transformation, clipping or graphic state.
  // The colour (0xAARRGGBB) wherever the hit test's mask is not 0; with blend it goes over the pixel
  // (premultiplied source over), without it replaces it. Pixels outside the mask stay as they are.
  void FillHitMask(cHitTest* test, img::tColor colour, bool blend);
  // w x h pixels of the bitmap from its pixel (0, 0) to the target at (x, y), cut to both. With blend
  // and 32-bit pixels on both sides the bitmap is taken as premultiplied and goes over the target;
  // fully transparent source pixels leave the target as it is.
  void BlitBitmap(img::cBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, bool blend);
  // The bitmap core: the source rectangle of the bitmap (nil: of the pattern work image) onto the
  // parallelogram parl (x, y of the image's top-left, top-right and bottom-right corners, user
  // units), cut to the current path.
  void RenderBitmap(img::cBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const double parl[6], bool premultiplied, cHitTest* hit_test);
  // The fill pattern repeated from the top-left corner of bounds (the path's box, user units), one
  // tile pixel a user unit, drawn inside the source. Only the part that can reach the target is tiled.
  void RenderPattern(tVertexSource& source, const pmk::rRectD& bounds, unsigned path_id, cHitTest* hit_test);

  // ---- text ----
  // Texts are 8-bit strings decoded through the framework's feeds (character expressions included), drawn
  // glyph by glyph as outlines of the current font with the alignment point at (x, y) (plain text from the
  // font's glyph coverage, within 1/32 pixel of the outline's place). Without a font, or
  // for an undecodable text, nothing is drawn and every measure is 0. Boxes: left, top, right, bottom.

  void DrawText(const std::string& text, pmk::cBase* test, double x, double y);
  void DrawTextPChar(const char* text, pmk::cBase* test, double x, double y);
  // The sum of the glyphs' advances.
  double TextWidth(const std::string& text);
  // The glyph box of the text at the origin: right and bottom grown by the size of left and top, which
  // become 0 (a left bearing counts on both sides).
  void TextExtent(const std::string& text, pmk::rRectD& box);
  void TextExtentPChar(const char* text, pmk::rRectD& box);
  // The box DrawText(text, x, y) covers; untransformed leaves out the text angle and scale.
  void MeasureText(const std::string& text, bool untransformed, double x, double y, pmk::rRectD& box);
  // Along a cPath (x along it, y across); with base_length the path counts as that long; with stop_at_end
  // glyphs starting beyond its end are left out.
  void DrawTextOnPath(pmk::cBase* path, const std::string& text, bool use_base_length, double base_length,
                      bool stop_at_end, bool preserve_x_scale, pmk::cBase* test);
  // The baseline on path1, the ascent line on path2.
  void DrawTextBetweenPaths(pmk::cBase* path1, pmk::cBase* path2, const std::string& text, bool use_base_length,
                            double base_length, bool stop_at_end, bool preserve_x_scale, pmk::cBase* test);
  // The common painter of the forms above: the path forms pass x = y = 0 and one or two path storages.
  void DrawTextCore(pmk::rDataFeed& feed, cHitTest* test, double x, double y, ras::path_storage* path_a,
                    ras::path_storage* path_b, bool use_base_length, double base_length, bool stop_at_end,
                    bool preserve_x_scale);
  double TextAdvance(pmk::rDataFeed& feed);
  // The glyph box at the origin, unaligned and untransformed.
  void TextBounds(pmk::rDataFeed& feed, pmk::rRectD& box);
  void TextMetrics(pmk::rDataFeed& feed, bool untransformed, double x, double y, pmk::rRectD& box);

  // ---- shadows ----

  // Paints the shadow of the chosen parts of the current path (those that paint something) under it:
  // onto the clip layer while clipping is on, else onto the target, never into an effect layer. The
  // mask covers the shadow's box grown by the blur, held to the target grown by the blur. The arrow
  // heads' marker feed is left unbound.
  void RenderShadow(bool with_stroke, bool with_fill, bool with_arrows);

  // ---- the draw core ----

  // Paints the current path by the graphic state: mode 1 fill, 2 stroke, 3 fill then stroke (anything
  // else paints nothing). The shadow goes first, once, under every part; arrow heads go last. Without
  // paint only the shadow is drawn; fill_colour (mode 1 only) replaces the fill, whatever its kind.
  // Recorded into an attached path group first (and nothing more when record-only). Shapes whose
  // stroke box (grown by a drop shadow) misses the target are skipped when clip culling is on.
  void RenderPath(int32_t mode, cHitTest* hit_test, bool paint, bool shadow, const ras::rgba8* fill_colour);
  // Opens the effect layer over rect, the source's box, or (both nil) the stroke and arrow heads' box,
  // grown by the effect border and held to the target grown by it. False (painting goes to the target)
  // when there is nothing to cover or the layer cannot be allocated.
  bool BeginEffectLayer(tVertexSource* source, const pmk::rRectD* rect);
  // Hands the layer to the effect callback, blends it onto the clip layer or the target and frees it
  // unless the callback kept it.
  void EndEffectLayer();
  bool IsEffectLayerOpen() const;
  const pmk::rRectD& GetEffectRect() const;

  // ---- SVG pictures ----

  // Paints every element of a loaded picture with its own colours, gradients, line settings and
  // transform, the top-left corner of the picture's box placed at (x, y). The matrix (nil: none) acts
  // after each element's transform and before the placement; the stack and base matrix follow. An SVG
  // colour of non-zero alpha paints every part in that colour. Nil or an unloaded picture: nothing.
  void DrawSVG(cImageSVG* svg, const rAffineMatrix* matrix, double x, double y, cHitTest* hit_test);
  // The picture with its box scaled to width x height at (x, y); one side 0 keeps the aspect, both 0
  // paint it at its natural size.
  void DrawSVGBox(cImageSVG* svg, cHitTest* hit_test, double x, double y, double width, double height);
  // The device box of the picture's vertices as DrawSVG would place them (stroke widths left out);
  // without full, before the stack and base matrix. All zero for nil or an unloaded picture.
  void GetSVGBounds(const cImageSVG* svg, const rAffineMatrix* matrix, double x, double y, bool full,
                    pmk::rRectD& rect) const;
  // The box DrawSVGBox would cover, before the stack and base matrix; all zero when the picture would
  // be painted at its natural size. The flag is kept for callers and not read.
  void GetSVGBoxBounds(const cImageSVG* svg, bool flag, double x, double y, double width, double height,
                       pmk::rRectD& rect) const;

  // The pipeline record, for render/'s own modules and tests (an incomplete type anywhere else).
  rSurfacePipeline& Pipeline() { return *mPipe; }
  const rSurfacePipeline& Pipeline() const { return *mPipe; }

 protected:
  uint8_t mPenKind() const { return mState.mPenKind; }
  void ApplyAffine(const ras::trans_affine& m, bool update_scale);
  // The rasterizers' clip boxes: the main and clip rasterizers to the clip box, the shadow rasterizer
  // to the target grown by the widest blur it can draw.
  void UpdateClipBox();

  bool mAttached = false;
  cSurface* mSurface = nullptr;
  pmk::rRectI mClipBox;
  bool mClipBoxPreset = false;
  int32_t mOriginX = 0, mOriginY = 0;
  bool mHasOrigin = false;
  rGraphicState mState;
  pmk::rRectD mSurfaceRect;
  cPath mDefaultPath;
  cPath* mCurrentPath = nullptr;
  ras::trans_affine mBaseMatrix;
  bool mNonAffine = false;
  // 256 shadow colours from the shadow gradient (nil without one).
  std::unique_ptr<ras::rgba8[]> mShadowTable;
  // Everything that turns the state into pixels; made with the surface, never nil.
  std::unique_ptr<rSurfacePipeline> mPipe;

  void StrokeRasterizer();
  // Where a painter draws: the effect layer (the source moved into it), else the clip layer while
  // clipping is on (the mask built first when dirty; layer set), else the target.
  tVertexSource& ChooseTarget(tVertexSource& source, tRenBase*& base, bool& layer);
  void FreeEffectLayer();
  // The draw core's steps: recording into an attached group (false: record only), culling by the
  // stroke's box, and the parts of one call (rPathCall, in pmk_renderer_draw.cpp) in their order.
  bool RecordPath(int32_t mode);
  bool PathMissesTarget();
  void PathHit(rPathCall& call, tVertexSource& part, bool is_fill);
  void PathHitFillArea(rPathCall& call);
  void PathShadow(rPathCall& call, bool with_stroke, bool with_fill, bool with_arrows);
  // Before a fill paints: its own shadow, or (whole_shape) once the shadow of fill, outline and heads.
  void PathShadowUnderFill(rPathCall& call, bool whole_shape);
  void PaintPathFill(rPathCall& call, bool whole_shape_shadow);
  // shadow_all: the stroke's shadow, when it comes first, covers the fill too.
  void PaintPathStroke(rPathCall& call, bool shadow_all);
  void PaintPathArrows(rPathCall& call);
  // Bitmaps: the image (4 bytes a pixel with alpha, channels where order says) onto the parallelogram,
  // cut to clip (a final source of the pipeline, path path_id).
  void DrawImage(const ras::rendering_buffer& image, const ras::pixel_order& order, const double parl[6],
                 bool premultiplied, cHitTest* hit_test, tVertexSource& clip, unsigned path_id);
  // Bitmaps: the common steps of the DrawBitmap family; path nil for the rectangle forms.
  void BitmapOperation(img::cBitmap* bitmap, cPath* path, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2,
                       double x1, double y1, double x2, double y2, bool premultiplied, pmk::cBase* test);
  // Shapes: the default path made current and drawn in the mode.
  void DrawDefaultPath(int32_t mode, pmk::cBase* test);
  // Shapes: the default path made the arc of the ellipse over the angles start up to end (degrees).
  void ArcPath(double cx, double cy, double rx, double ry, double start, double end);
  // Text: the alignment offsets of a text whose glyph box is box, and the text matrix about (x, y) when
  // the text angle or scale applies (false otherwise).
  void TextAlignment(const pmk::rRectD& box, double& dx, double& dy) const;
  bool TextMatrix(double x, double y, ras::trans_affine& m) const;
  // Text: whether glyphs in the text colour can be blended from the font's coverage instead of going
  // through the draw core (nothing recorded, no effect layer, no snapping, the pipeline a translation,
  // which is (tx, ty)).
  bool GlyphBlendable(double& tx, double& ty);
  // Text: the steps of DrawTextCore over one call's record (rTextCall, in pmk_renderer_text.cpp): the
  // outlines' mapping (false: paths too short to bend along), the run's alignment and length, the
  // background box, the decoration lines, and one pass over the glyphs and lines.
  bool TextMappingFor(rTextCall& call, ras::path_storage* path_a, ras::path_storage* path_b,
                      bool use_base_length, double base_length, bool preserve_x_scale);
  void MeasureTextRun(rTextCall& call, bool stop_at_end);
  void PaintTextBackground(rTextCall& call);
  void BuildTextDecorations(rTextCall& call);
  void StrokeTextDecoration(cPath& line, cHitTest* hit, bool paint, bool shadow);
  void TextPass(rTextCall& call, cHitTest* hit, bool paint, bool shadow);

  // SVG painting: one element part in its gradient, its colours' alpha times opacity; false when the
  // gradient gives no colours.
  bool RenderSVGGradient(rSVGGradient& gradient, const ras::trans_affine& element, const tSVGTail& tail,
                         tVertexSource& source, unsigned path_id, double opacity = 1.0);

  cPathGroup* mGroup = nullptr;
  bool mGroupRecordOnly = false;
  bool mGroupSnapshots = false;
  double mGroupOffsetX = 0.0, mGroupOffsetY = 0.0;
};

extern int32_t id_cRendererSurface;

}  // namespace rnd
