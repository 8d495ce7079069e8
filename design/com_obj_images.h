// The picture elements: "draw_image" (a raster picture of the design container or of the web, drawn
// into a box, cropped, clipped to a path, framed; maybe the clock image that events replace) and
// "draw_svg" (an SVG drawing from a data block of the container, or the drawing of another SVG entry
// of the resources layer, drawn into a box or through a named matrix). Each reads its tag, writes it
// back, loads or takes over its picture and draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_avalue.h"
#include "design/com_gradient.h"
#include "design/com_obj_events.h"
#include "design/com_skins_element.h"
#include "markup/rnmk_token_list.h"

namespace rnd {
class cImageSVG;
class cPath;
}  // namespace rnd
namespace gui {
class TURLImageTimer;
}

namespace dsn {

struct rParseContext;

class rObjImage : public rObjElement {
 public:
  rObjImage();
  ~rObjImage() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The tag's properties; an "img:" link also becomes the entry's link number.
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry);
  int32_t ImageCount() const override;
  img::cBitmap* Image(int32_t index) const override;
  bool LoadImages(cXFile* container) override;
  bool TakeImages(cImageList* list) override;
  bool NeedsWebImages() const override { return web != 0 && download != 0; }
  // Destroys the element's web timer; with the host's permission a web image that may download gets
  // a new one for its address, refreshing as the element says and reporting to the design's
  // DeliverWebImage. Without the permission no timer is made: nothing is fetched.
  void AllowWebImages(bool allow, rSkinObject* design) override;
  // Takes the bitmap when the timer is the element's own (on the loader's thread, under the design lock).
  bool DeliverWebImage(img::cBitmap* bitmap, const void* timer) override;
  // The picture into its box (com_obj_images_draw.cpp). The clock image draws the replacement the
  // current event names in the resources layer instead, when the design uses it.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  rAValue x, y, width, height, angle;
  std::unique_ptr<rObjRefByName> clip;  // a path entry with commands
  int32_t crop_left = 0, crop_top = 0, crop_right = 0, crop_bottom = 0;
  uint8_t premultiplied = 1;
  uint8_t border = 0;
  uint8_t download = 1;
  uint8_t web = 0;  // the link text is a web address
  uint8_t refresh = 0;
  std::string link;  // "img:N", or the web address
  std::string href;
  int32_t refresh_interval = 0;  // seconds
  std::unique_ptr<rnd::cPath> clip_path;
  std::unique_ptr<img::cBitmap, rBitmapRelease> picture;
  uint8_t clock_image = 0;  // the entry is named "clock_image"
  // Last, so that it goes first: its loader is stopped before the picture it delivers to.
  std::unique_ptr<gui::TURLImageTimer> web_timer;

 private:
  // The element's own picture, cropped, clipped and framed; no replacement is looked up.
  void DrawPicture(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit);
  // The clip path's commands fitted to the box as it is now; nil without a clip path with commands.
  rnd::cPath* ClipPath();
};

class rObjSVG : public rObjElement {
 public:
  rObjSVG();
  ~rObjSVG() override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The tag form: refused values raise the parser's phases.
  void ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry);
  // The block form, its "resource" and animation tags: refused values are passed over.
  bool Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) override;
  // Names an SVG entry of the resources layer that has its own drawing; "" removes the resource. False
  // (no resource) when the name leads to no such entry.
  bool SetResource(rSkinClock& design, std::string_view name);
  int32_t DataCount() const override;
  bool Data(int32_t index, const void*& data, int32_t& size) const override;
  // The container's data block of the link number, inflated and read as a drawing; the block is kept
  // as stored. Nothing changes on failure.
  bool LoadData(cXFile* container) override;
  bool TakeData(cImageList* list) override;
  // The resource's drawing or the element's own, into its box or through its matrix
  // (com_obj_images_draw.cpp).
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  enum : uint8_t { anX, anY, anAngle, anWidth, anHeight, cnAnimations };
  static constexpr std::string_view kAnimationLabels[cnAnimations] = {"anCX", "anCY", "anAn", "anDX", "anDY"};

  rAValue x, y, width, height, angle;
  std::unique_ptr<rnd::cImageSVG> picture;
  std::unique_ptr<rObjRefByName> transform;  // a matrix entry
  uint8_t resource_flag = 0;
  std::unique_ptr<rObjRefByName> resource;  // an SVG entry of the resources layer
  uint8_t use_transform = 0;
  uint32_t link_number = 0;
  rDataBlock data;  // as stored in the container: compressed
  std::unique_ptr<cAnimation> animations[cnAnimations];

 private:
  void ReadProperties(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry,
                      bool strict);
  // Inflates a stored block and reads it as a drawing; nil when either fails.
  static std::unique_ptr<rnd::cImageSVG> OpenDrawing(const void* block, int32_t size);
  rAValue& Animated(int index);
};

}  // namespace dsn
