// How the picture elements paint themselves: an image into its box (cropped, clipped to a named path,
// framed with the pen), the clock image through the replacement the current event names, and an SVG
// drawing into its box or through a named matrix. Values are read at the time of drawing; the clip is
// fitted to the box once, at its first use.
#include <cmath>

#include "design/com_draw_entries.h"
#include "design/com_obj_images.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_svg.h"

namespace dsn {

namespace {

bool turns(double angle) { return std::fabs(angle) >= 1e-14; }

}  // namespace

// --- image

rnd::cPath* rObjImage::ClipPath() {
  if (clip_path) return clip_path.get();
  const rDrawEntry* target = clip ? clip->entry() : nullptr;
  auto* path = target != nullptr && target->kind == kindPath ? dynamic_cast<rObjPath*>(target->element.get())
                                                             : nullptr;
  if (path == nullptr) return nullptr;
  clip_path = std::make_unique<rnd::cPath>();
  path->AppendTo(*clip_path);
  // The path's box is stretched onto the image's box. A side of no extent keeps its scale, so that a
  // flat path does not turn into infinite coordinates.
  const pmk::rRectD bounds = clip_path->GetBounds();
  const double extent_x = bounds.right - bounds.left, extent_y = bounds.bottom - bounds.top;
  rnd::rAffineMatrix m;
  rnd::affine_identity(m);
  rnd::affine_translate(m, -bounds.left, -bounds.top);
  rnd::affine_scale(m, extent_x > 0 ? width.Current() / extent_x : 1.0,
                    extent_y > 0 ? height.Current() / extent_y : 1.0);
  rnd::affine_translate(m, x.Current(), y.Current());
  clip_path->Transform(m);
  return clip_path.get();
}

void rObjImage::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  if (clock_image != 0) {
    if (!design.StateQuery(11)) return;
    const std::string identifier = design.InfoText(9);
    if (!identifier.empty()) {
      const rDrawEntry* e = design.FindResource(identifier + "_image");
      if (e != nullptr && e->kind == kindImage && e->element) {
        // The replacement is followed one level only: it draws its own picture, never a replacement
        // of its own. A replacement that is this very element (the clock image standing in the
        // resources layer under that name) would lead back here, so the element is skipped.
        auto* replacement = static_cast<rObjImage*>(e->element.get());
        if (replacement != this) replacement->DrawPicture(surface, design, hit);
        return;
      }
    }
  }
  DrawPicture(surface, design, hit);
}

void rObjImage::DrawPicture(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  img::cBitmap* bitmap = picture.get();
  if (bitmap == nullptr || !bitmap->IsOpened()) return;
  const double bx = x.Current(), by = y.Current(), bw = width.Current(), bh = height.Current();
  const double turn = angle.Current();
  if (turns(turn)) design.TransformRotateScale(turn, bx + bw / 2, by + bh / 2, 1, 1);
  // The frame is drawn with the pen alone; pen and fill are put back as they were. Each switch is
  // touched only when it has to change, so that the surface's remembered kinds stay as they were.
  const bool pen_was_on = surface.IsPenOn(), fill_was_on = surface.IsFillOn();
  if (border != 0) {
    if (fill_was_on) surface.FillOff();
    if (!pen_was_on) surface.PenOn();
  }
  surface.SetImageFilter(0);
  const bool cropped = crop_left > 0 || crop_top > 0 || crop_right > 0 || crop_bottom > 0;
  const int32_t sx = crop_left, sy = crop_top;
  // The crop values are the document's: summed wide, so that huge ones cannot overflow; crops that
  // leave nothing of the picture draw no picture (the frame still shows).
  const int64_t part_w = int64_t(bitmap->Width()) - crop_left - crop_right;
  const int64_t part_h = int64_t(bitmap->Height()) - crop_top - crop_bottom;
  const bool empty = cropped && (part_w <= 0 || part_h <= 0);
  const int32_t sw = empty ? 0 : int32_t(part_w), sh = empty ? 0 : int32_t(part_h);
  const bool prem = premultiplied != 0;
  if (rnd::cPath* path = ClipPath(); path != nullptr) {
    surface.SetFillRule(1);
    if (cropped && !empty)
      surface.DrawBitmapInPathXYWH(bitmap, path, sx, sy, sw, sh, prem, hit);
    else if (!cropped)
      surface.DrawBitmapInPath(bitmap, path, prem, hit);
    if (border != 0) surface.PaintPath(path, hit);
  } else {
    if (cropped && !empty)
      surface.DrawBitmapPartXYWH(bitmap, sx, sy, sw, sh, bx, by, bw, bh, prem, hit);
    else if (!cropped)
      surface.DrawBitmapXYWH(bitmap, bx, by, bw, bh, prem, hit);
    if (border != 0) surface.RectangleXYWH(hit, bx, by, bw, bh);
  }
  if (turns(turn)) design.TransformRestore();
  if (border != 0) {
    if (!pen_was_on) surface.PenOff();
    if (fill_was_on) surface.FillOn();
  }
}

// --- SVG

void rObjSVG::HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) {
  rnd::cImageSVG* drawing = picture.get();
  if (resource_flag != 0 && resource) {
    const rDrawEntry* e = resource->entry();
    drawing = e != nullptr && e->kind == kindSvg && e->element
                  ? static_cast<rObjSVG*>(e->element.get())->picture.get()
                  : nullptr;
  }
  if (drawing == nullptr) return;
  rObjMatrix* matrix_element = nullptr;
  if (use_transform != 0 && transform) {
    const rDrawEntry* e = transform->entry();
    if (e != nullptr && e->kind == kindMatrix) matrix_element = dynamic_cast<rObjMatrix*>(e->element.get());
  }
  const double bx = x.Current(), by = y.Current();
  if (matrix_element != nullptr) {
    rnd::rAffineMatrix m;
    matrix_element->Compute(m);
    surface.DrawSVG(drawing, &m, bx, by, hit);
    return;
  }
  const double bw = width.Current(), bh = height.Current(), turn = angle.Current();
  if (turns(turn)) design.TransformRotateScale(turn, bx + bw / 2, by + bh / 2, 1, 1);
  surface.DrawSVGBox(drawing, hit, bx, by, bw, bh);
  if (turns(turn)) design.TransformRestore();
}

}  // namespace dsn
