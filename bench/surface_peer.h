// What the benchmarks of the drawing surface against cairo share: a surface attached to a white 32-bit
// B, G, R, A bitmap (cairo's byte order), and the closing line comparing one scene drawn by both.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/cairo_peer.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/rnd_startup.h"

namespace bench_support {

// A side x side surface on opaque white.
struct surface_picture {
  explicit surface_picture(int side) : bmp(std::make_unique<img::cBitmap>(side, side, img::kind32BGRA)) {
    bmp->Create(0, 0);
    for (int y = 0; y < side; ++y) std::memset(bmp->Row(y), 255, size_t(bmp->RowBytes()));
    target.Attach(bmp.get());
    surface.Attach(&target);
  }
  picture copy() const {
    picture p(bmp->Width(), bmp->Height());
    for (int y = 0; y < p.h; ++y) std::memcpy(&p.px[size_t(y) * p.stride()], bmp->Row(y), size_t(p.stride()));
    return p;
  }
  std::unique_ptr<img::cBitmap> bmp;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
};

// Google Benchmark body: the scene (a surface_picture with Draw() and a kName) made once, drawn again and
// again.
template <class Scene>
void time_surface_scene(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Draw();
    benchmark::ClobberMemory();
  }
  state.SetLabel(Scene::kName);
}

#if DIALORA_HAVE_CAIRO
// "cairo-ratio <scene> <ours/cairo time> mad <difference>": ours() draws on pic, theirs(cr) the same
// scene with cairo; both pictures are saved when asked.
template <class Ours, class Theirs>
void print_surface_ratio(const char* scene, const surface_picture& pic, Ours ours, Theirs theirs) {
  picture other(pic.bmp->Width(), pic.bmp->Height());
  cairo_target cairo(other);
  ours();
  theirs(cairo.cr());
  cairo.flush();
  picture mine = pic.copy();
  save_if_asked(mine, std::string(scene) + "_ours");
  save_if_asked(other, std::string(scene) + "_cairo");
  const double mad = mean_abs_difference(mine, other);
  const double ratio = interleaved_ratio(ours, [&] {
    theirs(cairo.cr());
    cairo.flush();
  });
  std::printf("cairo-ratio %s %.3f mad %.4f\n", scene, ratio, mad);
}
#endif

// The body of a surface benchmark program: the layers started, the registered benchmarks run, then the
// closing line of Scene against Theirs (made from the scene, called with a cairo context; it need only be
// declared where cairo is missing).
template <class Scene, class Theirs>
int surface_bench_main(int argc, char** argv) {
  pmk::framework_startup();
  img::images_startup();
  rnd::render_startup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
#if DIALORA_HAVE_CAIRO
  {
    Scene ours;
    Theirs theirs(ours);
    print_surface_ratio(Scene::kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
  }
#endif
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
