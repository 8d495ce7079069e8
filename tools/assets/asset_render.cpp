// Renders one of the program's SVG drawings to a PNG or JPEG file with our own drawing surface, at the
// size the dialogs show it (build time only):
//   asset_render <drawing.svg> <out.png|out.jpg> <width> <height> [jpeg quality]
// The document's frame (its width and height, or its view box) is stretched onto width x height. PNG
// keeps the transparency: the drawing is painted once on opaque black and once on opaque white, and
// each pixel's alpha and straight colour follow from the two (a = 1 - (white - black), c = black / a),
// which holds whatever the surface's blending does with a transparent target.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_exception.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_bitmaps_image.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_png.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_surface.h"
#include "render/pmk_svg.h"
#include "render/rnd_startup.h"

namespace {

// An image that holds a picture made here, for the codecs' SaveFrom.
class cMadeImage : public img::cImage {
 public:
  cMadeImage(int32_t width, int32_t height, uint8_t kind) : img::cImage(0, 0, 0) {
    pmk::guarded(this, [&] {
      mWidth = width;
      mHeight = height;
      NewPicture(kind);
    });
  }
  img::cBitmap* Picture() const { return mCommonImageSpace; }
};

int fail(const std::string& what) {
  std::fprintf(stderr, "asset_render: %s\n", what.c_str());
  return 1;
}

// The drawing painted over an opaque background of one grey level; R, G, B bytes per pixel.
bool paint(rnd::cImageSVG& svg, int w, int h, uint8_t background, std::vector<uint8_t>& rgb) {
  img::cBitmap bitmap(w, h, img::kind32RGBA);
  bitmap.SetBackgroundColor(0);
  if (!bitmap.Create(0, 0)) return false;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  if (!target.Attach(&bitmap) || !surface.Attach(&target)) return false;
  surface.ClearBytes(background, background, background, 255);
  // Document frame onto the output: the view box's mapping when there is one, then a stretch of the
  // document's size (or the view box's) onto width x height.
  ras::trans_affine view;
  const rnd::rSVGView& v = svg.View();
  const double doc_w = v.width > 0 ? v.width : v.box_width, doc_h = v.height > 0 ? v.height : v.box_height;
  if (!svg.ViewMatrix(view)) view = ras::trans_affine();
  if (!(doc_w > 0) || !(doc_h > 0)) return false;
  view *= ras::trans_affine_scaling(w / doc_w, h / doc_h);
  const rnd::rAffineMatrix m = rnd::rAffineMatrix::From(view);
  pmk::rRectD box;
  svg.GetBounds(box);
  // At the box's own top-left corner the placement moves nothing: the matrix alone places the drawing.
  surface.DrawSVG(&svg, &m, box.left, box.top, nullptr);
  surface.Detach();
  const img::rChannelOrder& o = *bitmap.Order();
  rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      uint8_t* q = &rgb[(size_t(y) * w + x) * 3];
      q[0] = p[o.r], q[1] = p[o.g], q[2] = p[o.b];
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return fail("usage: asset_render <drawing.svg> <out.png|out.jpg> <width> <height> [quality]");
  const std::string in = argv[1], out = argv[2];
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const int quality = argc > 5 ? std::atoi(argv[5]) : 90;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return fail("bad size");
  const bool jpeg = out.size() > 4 && out.compare(out.size() - 4, 4, ".jpg") == 0;

  pmk::framework_startup();
  img::images_startup();
  rnd::render_startup();

  rnd::cImageSVG svg;
  {
    pmk::cFileFlow flow(in, pmk::cnFileFlowRead);
    if (!flow.Open() || !svg.Open(&flow, nullptr)) return fail("cannot read " + in);
  }
  // The drawings are ours: anything the reader had to drop or repair is a mistake in the source.
  if (svg.ExceptionLog() != nullptr && svg.ExceptionLog()->Record(1) != nullptr) {
    const pmk::rExceptionLog* r = svg.ExceptionLog()->Record(1);
    return fail(in + ": " + std::to_string(r->code) + " " + (r->message != nullptr ? r->message : ""));
  }

  std::vector<uint8_t> on_black, on_white;
  if (!paint(svg, w, h, 0, on_black) || (!jpeg && !paint(svg, w, h, 255, on_white))) {
    return fail("cannot paint " + in);
  }
  cMadeImage picture(w, h, jpeg ? img::kind24BGR : img::kind32BGRA);
  img::cBitmap* b = picture.Picture();
  if (b == nullptr) return fail("no picture");
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* k = &on_black[(size_t(y) * w + x) * 3];
      if (jpeg) {
        b->SetPixel(uint32_t(x), uint32_t(y), img::color_rgb(k[0], k[1], k[2]));
        continue;
      }
      const uint8_t* wh = &on_white[(size_t(y) * w + x) * 3];
      // The channel that spread the most between the two backgrounds gives the least coverage.
      int spread = 0;
      for (int c = 0; c < 3; ++c) spread = std::max(spread, int(wh[c]) - int(k[c]));
      const int a = std::clamp(255 - spread, 0, 255);
      uint8_t col[3] = {0, 0, 0};
      for (int c = 0; c < 3 && a > 0; ++c) col[c] = uint8_t(std::min(255, (int(k[c]) * 255 + a / 2) / a));
      b->SetPixel(uint32_t(x), uint32_t(y), img::color_rgb(col[0], col[1], col[2]));
      b->SetAlpha(uint32_t(x), uint32_t(y), uint8_t(a));
    }
  }
  pmk::cFileFlow file(out, pmk::cnFileFlowReadWrite);
  if (!file.CreateNew()) return fail("cannot write " + out);
  bool saved = false;
  if (jpeg) {
    img::cImageJPEG codec(0, quality);
    saved = codec.SaveFrom(&file, &picture);
  } else {
    img::cImagePNG codec;
    saved = codec.SaveFrom(&file, &picture);
  }
  file.Close();
  if (!saved) {
    std::remove(out.c_str());
    return fail("cannot encode " + out);
  }
  return 0;
}
