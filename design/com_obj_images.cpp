/*
 * Reads, writes and fills the two picture elements of a design: bitmaps and compressed SVG
 * drawings. Reading a tag yields the geometry and a link; the content follows separately, from a
 * container through the Load methods or from an image list through the Take methods, which move
 * ownership out of the list. A bitmap marked as a web image skips both and is delivered by a
 * timer, whose field is guarded by the design lock. An SVG can also show another SVG of the
 * resources layer instead of a drawing of its own. Write chooses the link from what is loaded at
 * that moment.
 */
#include "design/com_obj_images.h"

#include <string>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"
#include "design/com_skins_parser.h"
#include "design/com_skins_parser_values.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_zlib.h"
#include "gui/nrv_web_images.h"
#include "images/pmk_bitmaps.h"
#include "markup/rnmk_reading.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_svg.h"

namespace dsn {

namespace {

// A stored drawing inflates to at most this much, as the design document does.
constexpr int32_t cnMaxDrawingSize = 64 << 20;

// The value of an N property: raised when strict, passed over otherwise.
void set_n(const rParseContext& c, const mkp::rRMProperty* p, uint32_t bit, uint32_t& found, rAValue& value,
           ePhase text_phase, bool strict) {
  // The second phase is taken as the enumerator right after text_phase, so the two must stay
  // neighbours in ePhase.
  if (strict)
    set_value(c, p, bit, found, value, text_phase, ePhase(text_phase + 1));
  else
    set_quietly(c, p, bit, found, value);
}

}  // namespace

// --- image

rObjImage::rObjImage() = default;
rObjImage::~rObjImage() = default;

void rObjImage::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry) {
  if (draw_names_equal(entry.name, "clock_image")) clock_image = 1;
  // The four required values collect their bits in found, while the angle has a counter of its own
  // and so stays optional.
  uint32_t found = 0, other = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string text;
    if (key_is(p->name, "x")) {
      set_value(c, p, 1, found, x, pe76, pe77);
    } else if (key_is(p->name, "y")) {
      set_value(c, p, 2, found, y, pe78, pe79);
    } else if (key_is(p->name, "width")) {
      set_size(c, p, 4, found, width, pe80, pe81);
    } else if (key_is(p->name, "height")) {
      set_size(c, p, 8, found, height, pe82, pe83);
    } else if (key_is(p->name, "angle")) {
      set_size(c, p, 1, other, angle, pe84, pe85);
    } else if (key_is(p->name, "clip")) {
      // A clip that names no path with commands is dropped without failing.
      clip.reset();
      clip_path.reset();
      if (read_text(p, text)) clip = resolve_reference(c, text, kindPath);
    } else if (key_is(p->name, "cx1")) {
      read_int(p, crop_left);
    } else if (key_is(p->name, "cy1")) {
      read_int(p, crop_top);
    } else if (key_is(p->name, "cx2")) {
      read_int(p, crop_right);
    } else if (key_is(p->name, "cy2")) {
      read_int(p, crop_bottom);
    } else if (key_is(p->name, "isprem")) {
      read_switch(p, premultiplied);
    } else if (key_is(p->name, "border")) {
      read_switch(p, border);
    } else if (key_is(p->name, "dowimg")) {
      read_switch(p, download);
    } else if (key_is(p->name, "webimg")) {
      read_switch(p, web);
    } else if (key_is(p->name, "dorefr")) {
      read_switch(p, refresh);
    } else if (key_is(p->name, "link")) {
      read_text(p, link);
    } else if (key_is(p->name, "href")) {
      read_text(p, href);
    } else if (key_is(p->name, "refr")) {
      read_int(p, refresh_interval);
    }
  }
  // 15 is 1 + 2 + 4 + 8, for x, y, width and height. A tag without a height reaches only 7 and
  // fails.
  if (found != 15) parse_fail(pe86);
  int32_t number = 0;
  // Done after the loop because webimg may stand behind link in the tag. The link of a web image
  // is an address and gives no container number.
  if (web == 0 && ParseImageLink(link, number)) entry.container_link = number;
}

// A web picture is not counted even when it has been delivered, so Image does not hand it out and
// Write does not treat it as stored.
int32_t rObjImage::ImageCount() const { return web == 0 && picture && picture->IsOpened() ? 1 : 0; }

img::cBitmap* rObjImage::Image(int32_t index) const {
  // Indexes start at 1; index 0 gives null.
  return index == 1 && ImageCount() == 1 ? picture.get() : nullptr;
}

bool rObjImage::LoadImages(cXFile* container) {
  int32_t number = 0;
  if (web != 0 || container == nullptr || !container->IsOpened() || !ParseImageLink(link, number))
    return true;
  // The old picture goes before the fetch, so after a failure the element has none, but it still
  // has its link and Write can name the picture again.
  picture.reset();
  picture.reset(container->GetImage(uint32_t(number), true));
  if (!picture) return false;
  // The container link has served its purpose and gives way to href. Write names the loaded
  // picture through the entry's container_link from now on.
  link = href;
  return true;
}

void rObjImage::AllowWebImages(bool allow, rSkinObject* design) {
  // The timer field is read by deliveries on the loader's thread under the design lock, so it changes
  // only under that lock. The old timer is destroyed outside it: its loader may be waiting for the
  // lock to deliver, and destroying the timer waits for the loader.
  std::unique_ptr<gui::TURLImageTimer> old;
  if (design != nullptr) design->Lock();
  old = std::move(web_timer);
  if (design != nullptr) design->Unlock();
  old.reset();
  // The running timer is gone by now in every case, so allow = false simply stops here, and a
  // repeated allow = true starts afresh with the current link and interval.
  if (!allow || design == nullptr || !NeedsWebImages()) return;
  // Made under the lock: its first download starts at once and must find the field set.
  design->Lock();
  // The callback holds a bare pointer to the design, so the timer must be destroyed before the
  // design is.
  web_timer =
      std::make_unique<gui::TURLImageTimer>(link, "", "", refresh_interval, refresh != 0,
                                            [design](img::cBitmap* bitmap, gui::TURLImageTimer* timer) {
                                              return design->DeliverWebImage(bitmap, timer);
                                            });
  design->Unlock();
}

bool rObjImage::DeliverWebImage(img::cBitmap* bitmap, const void* timer) {
  // A late delivery from a timer that has been replaced or removed is refused. On false the bitmap
  // still belongs to the caller; on true the element owns it.
  if (timer == nullptr || timer != web_timer.get()) return false;
  picture.reset(bitmap);
  return true;
}

bool rObjImage::TakeImages(cImageList* list) {
  int32_t number = 0;
  if (web != 0 || list == nullptr || !ParseImageLink(link, number)) return true;
  // Dropped before the lookup, so a number missing from the list leaves the element without a
  // picture.
  picture.reset();
  rImageListEntry* e = list->Find(number);
  if (e == nullptr || e->picture == nullptr) return false;
  picture.reset(e->picture);
  // The picture now has its owner here; left in the entry, it could be deleted a second time.
  e->picture = nullptr;
  link.clear();
  return true;
}

void rObjImage::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  std::string line = std::string(indent) + "~{draw_image <" + EntryPropertiesText(entry);
  add_value(line, x, "x");
  add_value(line, y, "y");
  add_value(line, width, "width");
  add_value(line, height, "height");
  add_value(line, angle, "angle");
  if (clip) line += ";clip=" + clip->QuotedName('"');
  const int32_t crops[4] = {crop_left, crop_top, crop_right, crop_bottom};
  static constexpr std::string_view kCropKeys[4] = {"cx1", "cy1", "cx2", "cy2"};
  for (int i = 0; i < 4; ++i) {
    // Crops of zero or less are left out of the text.
    if (crops[i] > 0) line += ";" + std::string(kCropKeys[i]) + "=" + int_text(crops[i]);
  }
  line += ";isprem=" + yes_no(premultiplied) + ";border=" + yes_no(border) + ";dowimg=" + yes_no(download) +
          ";webimg=" + yes_no(web);
  if (web != 0) {
    line +=
        ";dorefr=" + yes_no(refresh) + ";refr=" + int_text(refresh_interval) + ";link=" + quoted_text(link);
  } else {
    // With container_link 7 and an open picture the text gets link="img:7". An open picture whose
    // number is 0 gets no link at all.
    if (entry.container_link > 0 && ImageCount() == 1) {
      line += ";link=\"img:" + int_text(entry.container_link) + "\"";
    } else if (ImageCount() == 0 && !link.empty() && entry.container_link >= 0) {
      // A picture not loaded yet keeps its link, so that the text read again still names it.
      line += ";link=" + quoted_text(link);
    }
    if (!href.empty()) line += ";href=" + quoted_text(href);
  }
  flow.WriteLine(line + ">}");
}

// --- SVG

rObjSVG::rObjSVG() = default;
rObjSVG::~rObjSVG() = default;

rAValue& rObjSVG::Animated(int index) {
  // The order is x, y, angle, width, height, unlike the order in Write. It has to agree with
  // kAnimationLabels, because Read hands both to read_animations. The index is not checked.
  rAValue* values[cnAnimations] = {&x, &y, &angle, &width, &height};
  return *values[index];
}

// Serves two kinds of tag. With strict set, values of the wrong form raise a parse failure;
// otherwise they are passed over, and the resource property is read too.
void rObjSVG::ReadProperties(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry,
                             bool strict) {
  // Collected but not tested at the end: unlike an image, a drawing may leave out any of its
  // values.
  uint32_t given = 0;
  for (const mkp::rRMProperty* p = first_property(properties); p != nullptr; p = p->next) {
    if (p->reference != 0) continue;
    std::string text;
    if (key_is(p->name, "x")) {
      set_n(c, p, 1, given, x, pe76s, strict);
    } else if (key_is(p->name, "y")) {
      set_n(c, p, 1, given, y, pe78s, strict);
    } else if (key_is(p->name, "width")) {
      set_n(c, p, 1, given, width, pe80s, strict);
    } else if (key_is(p->name, "height")) {
      set_n(c, p, 1, given, height, pe82s, strict);
    } else if (key_is(p->name, "angle")) {
      set_n(c, p, 1, given, angle, pe84s, strict);
    } else if (key_is(p->name, "transform")) {
      if (!read_text(p, text)) {
        if (strict) parse_fail(pe85s2);
      } else if (text.empty()) {
        // An empty text removes the transform, whereas a name that cannot be resolved, when not
        // strict, leaves the earlier one in place.
        transform.reset();
      } else {
        auto ref = resolve_reference(c, text, kindMatrix);
        if (!ref && strict) parse_fail(pe85s1);
        if (ref) transform = std::move(ref);
      }
    } else if (key_is(p->name, "usetransf")) {
      if (!read_switch(p, use_transform) && strict) parse_fail(pe85s3);
    } else if (key_is(p->name, "link")) {
      int32_t number = 0;
      if (!read_text(p, text)) {
        if (strict) parse_fail(pe85s4);
      } else if (ParseSvgLink(text, number)) {
        link_number = uint32_t(number);
        entry.container_link = number;
      }
    } else if (!strict && key_is(p->name, "resource") && read_text(p, text)) {
      SetResource(c.design, text);
    }
  }
}

void rObjSVG::ReadTag(const rParseContext& c, const mkp::cRMProperties* properties, rDrawEntry& entry) {
  ReadProperties(c, properties, entry, true);
}

bool rObjSVG::Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) {
  mkp::rRMBlockMatch block;
  if (cursor == nullptr || !mkp::rnmk_match_structure(cursor, "draw_svg", "", &block)) return false;
  const rParseContext c{design, list, 0};
  ReadProperties(c, cursor->payload.structure->properties, entry, false);
  rAValue* values[cnAnimations];
  for (int i = 0; i < cnAnimations; ++i) values[i] = &Animated(i);
  // The values go in as pointers, in the order of Animated. The cursor moves on to where
  // read_animations stopped.
  cursor = read_animations(cursor, block, list, kAnimationLabels, animations, values);
  return true;
}

bool rObjSVG::SetResource(rSkinClock& design, std::string_view name) {
  // The old reference is cleared first, so a name that fails below leaves the element without a
  // resource, while its own drawing and data stay.
  resource.reset();
  resource_flag = 0;
  if (name.empty()) return true;
  cDrawEntries* resources = design.layers[0].get();
  auto ref = std::make_unique<rObjRefByName>();
  if (resources == nullptr || !ref->Resolve(name, resources)) return false;
  const rDrawEntry* target = ref->entry();
  if (target->kind != kindSvg || !target->element) return false;
  // A target that itself shows a resource is refused, so that references do not form a chain.
  if (static_cast<const rObjSVG&>(*target->element).resource_flag != 0) return false;
  resource = std::move(ref);
  resource_flag = 1;
  // The element's own drawing is given up once the reference is accepted, and its block with it.
  picture.reset();
  data.Clear();
  return true;
}

int32_t rObjSVG::DataCount() const { return data.data != nullptr && data.size > 0 ? 1 : 0; }

bool rObjSVG::Data(int32_t /*index*/, const void*& block, int32_t& size) const {
  if (DataCount() == 0) return false;
  block = data.data;
  size = data.size;
  return true;
}

// Inflates the block and parses the result, returning null if either step fails. The block itself
// is only read and stays with the caller.
std::unique_ptr<rnd::cImageSVG> rObjSVG::OpenDrawing(const void* block, int32_t size) {
  void* plain = nullptr;
  int32_t plain_size = 0;
  // The limit is 67,108,864 bytes, which keeps a small block from inflating without bound.
  if (!pmk::zlib_decompress(block, size, plain, plain_size, cnMaxDrawingSize)) return nullptr;
  auto flow = pmk::cMemoryFlow::CreateFrom(plain, plain_size);
  auto drawing = std::make_unique<rnd::cImageSVG>();
  const bool ok = flow.Open() && drawing->Open(&flow, nullptr);
  // The flow reads from plain, so it is closed before that memory is freed.
  flow.Close();
  pmk::mem_free(plain);
  // The move must be spelled out: a conditional expression does not move a local by itself, and a
  // unique_ptr cannot be copied.
  return ok ? std::move(drawing) : nullptr;
}

bool rObjSVG::LoadData(cXFile* container) {
  if (container == nullptr || !container->IsOpened() || link_number == 0) return true;
  void* block = nullptr;
  int32_t size = 0;
  if (!container->GetData(link_number, true, block, size)) return false;
  // Holds the fetched block while it is tried, so that the return on a bad drawing frees it. The
  // element's former data and picture survive such a failure.
  rDataBlock read;
  read.Take(block, size);
  auto drawing = OpenDrawing(read.data, read.size);
  if (!drawing) return false;
  data.Take(read.data, read.size);
  // data owns the block now; without this line the destructor of read would free it as well.
  read.data = nullptr;
  picture = std::move(drawing);
  return true;
}

bool rObjSVG::TakeData(cImageList* list) {
  if (list == nullptr || link_number == 0) return true;
  rImageListEntry* e = list->Find(int32_t(link_number));
  if (e == nullptr || e->data == nullptr) return false;
  // Tried before anything is taken: if the drawing does not open, the block stays with the list
  // entry and the element is unchanged.
  auto drawing = OpenDrawing(e->data, e->size);
  if (!drawing) return false;
  // The block is kept in its compressed form next to the opened drawing, and that form is what
  // Data returns.
  data.Take(e->data, e->size);
  e->data = nullptr;
  e->size = 0;
  picture = std::move(drawing);
  return true;
}

void rObjSVG::Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const {
  const std::string in(indent);
  std::string line = in + "~[draw_svg <" + EntryPropertiesText(entry);
  add_value(line, x, "x");
  add_value(line, y, "y");
  add_value(line, width, "width");
  add_value(line, height, "height");
  add_value(line, angle, "angle");
  if (transform) line += ";transform=" + transform->QuotedName('"');
  line += ";usetransf=" + yes_no(use_transform);
  if (resource_flag != 0 && resource) line += ";resource=" + resource->QuotedName('"');
  if (entry.container_link > 0) line += ";link=\"svg:" + int_text(entry.container_link) + "\"";
  flow.WriteLine(line + ">]");
  // The tag opened with "~[" is a block, so its animations follow on their own and the closing
  // part is written after them.
  write_animations_and_close(flow, in, kAnimationLabels, animations);
}

}  // namespace dsn
