// Fuzz target: whole SVG documents read through cImageSVG.Open, as pictures from disk, the web or
// a design container arrive. No input may crash, hang, leak, or grow memory beyond a multiple of
// its size (entity expansion included); a picture, opened or not, must stay consistent enough to
// walk every outline from every record's path id, and a loaded one has ordered bounds. A loaded
// picture is then painted onto a small surface as it comes, through its view box, and fitted into
// the surface's width with a hit test and through an effect layer, so the painter meets whatever the
// reader accepts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "raster/ras_basics.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/pmk_svg.h"
#include "render/rnd_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    pmk::framework_startup();
    img::images_startup();
    rnd::render_startup();
    return true;
  }();
  (void)started;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return 0;
  rnd::cImageSVG svg;
  const bool opened = svg.Open(&flow, nullptr);

  ras::path_storage& path = *svg.GetPath();
  rnd::cSVGAttributes* attrs = svg.GetAttributes();
  for (void* e = attrs->First(); e != nullptr; e = attrs->Next(e)) {
    const auto* a = static_cast<const rnd::rSVGAttr*>(e);
    if (a->mIndex > path.total_vertices()) std::abort();
    path.rewind(a->mIndex);
    double x, y;
    while (!ras::is_stop(path.vertex(&x, &y))) {
    }
  }
  if (opened) {
    pmk::rRectD b;
    svg.GetBounds(b);
    // NaN compares false both ways; an ordered box holds for every finite outline.
    if (b.left > b.right || b.top > b.bottom) std::abort();

    img::cBitmap bitmap(48, 48, img::kind32RGBA);
    rnd::cSurfaceBitmap target;
    rnd::cRendererSurface surface;
    if (bitmap.Create(48, 48) && target.Attach(&bitmap) && surface.Attach(&target)) {
      surface.DrawSVG(&svg, nullptr, 0.0, 0.0, nullptr);
      // Through the root's view box as a caller maps it.
      ras::trans_affine view;
      if (svg.ViewMatrix(view)) {
        const rnd::rAffineMatrix m = rnd::rAffineMatrix::From(view);
        surface.DrawSVG(&svg, &m, b.left, b.top, nullptr);
      }
      rnd::cHitTest hit;
      surface.SetBitmapEffect([](img::cBitmap*, bool&, void*) {}, 2, nullptr);
      surface.DrawSVGBox(&svg, &hit, 1.0, 1.0, 46.0, 0.0);
      surface.Detach();
    }
  }
  return 0;
}
