// Fuzz target: any text read as a clock design document and, when it reads, painted as the clock
// paints it: a frame begun with a time and (sometimes) a 3-D tilt taken from the input's first bytes,
// then the back, time, glass and controls layers onto a small target, twice with the buttons hovered
// and pushed and the design ringing the second time. Nothing may crash, hang or leak, whatever groups,
// origins, paths, matrices, state entries and picture elements the document holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "design/com_draw_entries.h"
#include "design/com_obj_images.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_write_flow.h"
#include "fuzz/fuzz_support.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_surface.h"
#include "render/pmk_svg.h"
#include "render/rnd_startup.h"

namespace {

// Pictures for the image and SVG elements a document without a container names, so that their
// crops, clips, frames, angles and matrices are painted too: a 3 x 2 bitmap, a 10 x 20 drawing.
void give_pictures(dsn::cDrawEntries* list, int depth) {
  if (list == nullptr || depth > 64) return;
  for (dsn::rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    if (e->kind == dsn::kindGroup) give_pictures(e->list.get(), depth + 1);
    if (!e->element) continue;
    if (e->kind == dsn::kindImage) {
      auto* b = new img::cBitmap(3, 2, img::kind32RGBA);
      if (!b->Create(3, 2)) std::abort();
      static_cast<dsn::rObjImage&>(*e->element).picture.reset(b);
    } else if (e->kind == dsn::kindSvg) {
      static const char kDrawing[] =
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><rect width=\"10\" "
          "height=\"20\" fill=\"red\"/></svg>";
      auto flow = pmk::cMemoryFlow::CreateFrom(kDrawing, int64_t(sizeof kDrawing - 1));
      auto drawing = std::make_unique<rnd::cImageSVG>();
      if (!flow.Open() || !drawing->Open(&flow, nullptr)) std::abort();
      flow.Close();
      static_cast<dsn::rObjSVG&>(*e->element).picture = std::move(drawing);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::images_once(), rnd::render_startup(), true);
  (void)started;
  if (size < 4) return 0;
  const pmk::rTime time{uint16_t(data[0] % 24), uint16_t(data[1] % 60), uint16_t(data[2] % 60),
                        uint16_t(data[3] * 4)};
  const bool tilt = (data[3] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  dsn::rSkinClock d;
  pmk::cWriteFlow flow;
  if (!flow.CreateNew() || (!text.empty() && !flow.Write(text.data(), int32_t(text.size()))) || !flow.Seek(0))
    std::abort();
  if (!d.ReadFromFlow(&flow)) return 0;
  d.ResolveSpecialEntries();
  d.AfterLoad();
  for (char layer = '0'; layer <= '4'; ++layer) give_pictures(d.LayerByChar(layer), 0);

  img::cBitmap bitmap(48, 48, img::kind32RGBA);
  if (!bitmap.Create(48, 48)) std::abort();
  for (int32_t y = 0; y < 48; ++y) std::memset(bitmap.Row(y), 0, size_t(bitmap.RowBytes()));
  rnd::cSurfaceBitmap target;
  const double quad[8] = {6, -4, -3, 5, 4, 2, -7, 1};
  const uint8_t use_3d = tilt ? 1 : 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass as a layer scene paints: the target bound to its pixels, a surface attached afresh
    // (detaching the surface lets go of the pixels too).
    rnd::cRendererSurface surface;
    if (!target.Attach(&bitmap) || !surface.Attach(&target)) std::abort();
    const double k = d.scene_size > 0 ? 48.0 / d.scene_size : 1.0;
    surface.SetMatrix(rnd::rAffineMatrix{k, 0, 0, k, 0, 0}, true);
    if (pass == 1) {
      d.design_state = dsn::phaseAlarm;
      d.face_hovered = 1;
      for (uint8_t b = 0; b < dsn::cnButtonCount; ++b)
        d.button_hovered[b] = d.button_pushed[b] = uint8_t(b & 1);
      d.AdvanceAnimation(1500);
    }
    const pmk::rDate date{29, 2, 2028, 3};
    d.BeginFrame(&surface, nullptr, &date, &time, quad, &use_3d, true);
    d.DrawBack(true, pass == 1);
    d.DrawTime(true, pass == 1);
    d.DrawGlass(true, pass == 1);
    d.DrawControls(true, pass == 1);
    surface.Detach();
  }
  return 0;
}
