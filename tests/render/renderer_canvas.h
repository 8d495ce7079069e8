// A drawing surface attached to a bitmap of its own, for the tests of the drawing surface's parts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/pmk_renderer.h"
#include "tests/render/render_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace render_test {

using rnd::cPath;
using rnd::cRendererSurface;
using rnd::cSurfaceBitmap;

inline void rect_path(cPath& p, double x1, double y1, double x2, double y2) {
  p.Clear();
  p.MoveTo(x1, y1);
  p.LineTo(x2, y1);
  p.LineTo(x2, y2);
  p.LineTo(x1, y2);
  p.ClosePolygon();
}

// A drawing surface attached to a bitmap of its own.
struct Canvas {
  Canvas(int32_t w, int32_t h, uint8_t kind = img::kind32RGBA) : bmp(render_test::bitmap(w, h, kind)) {
    Attach();
  }
  bool Attach() { return target.Attach(bmp.get()) && surface.Attach(&target); }
  // Fills a polygon (x, y pairs) through the pipeline in the colour.
  void Fill(std::vector<double> xy, ras::rgba8 colour) {
    path.Clear();
    path.MoveTo(xy[0], xy[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) path.LineTo(xy[i], xy[i + 1]);
    path.ClosePolygon();
    surface.SetCurrentPath(&path);
    surface.RenderSolid(surface.FillSource(), true, colour, 0);
  }
  void FillRect(double x1, double y1, double x2, double y2, ras::rgba8 colour) {
    Fill({x1, y1, x2, y1, x2, y2, x1, y2}, colour);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bmp->Height(); ++y)
      out.insert(out.end(), bmp->Row(y), bmp->Row(y) + bmp->RowBytes());
    return out;
  }
  // Every pixel its own bytes, alpha opaque, so a changed pixel cannot go unseen.
  void Pattern() {
    for (int32_t y = 0; y < bmp->Height(); ++y) {
      for (int32_t x = 0; x < bmp->Width(); ++x)
        render_test::put(*bmp, x, y, uint8_t(x * 7), uint8_t(y * 11), 100, 255);
    }
  }
  void Save(const char* name) {
    test_support::write_png(test_support::test_output_dir() / name, unsigned(bmp->Width()),
                            unsigned(bmp->Height()), Bytes().data(), int(bmp->RowBytes()),
                            test_support::png_layout::rgba32);
  }

  std::unique_ptr<img::cBitmap> bmp;
  cSurfaceBitmap target;
  cRendererSurface surface;
  cPath path;
};

}  // namespace render_test
