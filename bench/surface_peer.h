// What the benchmarks of the drawing surface against cairo share: a surface attached to a white 32-bit
// B, G, R, A bitmap (cairo's byte order), the closing line comparing one scene drawn by both, a cairo
// font face made from the surface's font file, and the program body.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/rnd_startup.h"

#if DIALORA_HAVE_CAIRO
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "render/pmk_renderer_font.h"
#include "tests/support/font_file.h"
#endif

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
// scene with cairo; both pictures drawn once on white are saved (save_picture). Returns the best times.
template <class Ours, class Theirs>
best_times print_surface_ratio(const char* scene, const surface_picture& pic, Ours ours, Theirs theirs) {
  picture other(pic.bmp->Width(), pic.bmp->Height());
  cairo_target cairo(other);
  ours();
  theirs(cairo.cr());
  cairo.flush();
  picture mine = pic.copy();
  save_picture(mine, std::string(scene) + "_ours");
  save_picture(other, std::string(scene) + "_cairo");
  const double mad = mean_abs_difference(mine, other);
  const best_times times = interleaved_times(ours, [&] {
    theirs(cairo.cr());
    cairo.flush();
  });
  std::printf("cairo-ratio %s %.3f mad %.4f\n", scene, times.ratio(), mad);
  return times;
}

// A face opened by FreeType from the file the glyph service uses for the name, as a cairo font face:
// cairo-ft draws the same outlines as the surface's font.
class cairo_font {
 public:
  explicit cairo_font(const char* face_name) {
    FT_Init_FreeType(&mLibrary);
    FT_New_Face(mLibrary, test_support::font_file(face_name).c_str(), 0, &mFace);
    mFont = cairo_ft_font_face_create_for_ft_face(mFace, 0);
  }
  ~cairo_font() {
    cairo_font_face_destroy(mFont);
    FT_Done_Face(mFace);
    FT_Done_FreeType(mLibrary);
  }
  cairo_font(const cairo_font&) = delete;
  cairo_font& operator=(const cairo_font&) = delete;

  cairo_font_face_t* face() const { return mFont; }
  // The glyphs of an 8-bit text with its first pen position at (x, y) (left end of the baseline),
  // advanced by our font's advances so that both draw each glyph at the same place.
  void append_glyphs(rnd::cFont& ours, const std::string& text, double x, double y,
                     std::vector<cairo_glyph_t>& glyphs) const {
    for (char c : text) {
      glyphs.push_back({FT_Get_Char_Index(mFace, FT_ULong(uint8_t(c))), x, y});
      const ras::glyph_cache* g = ours.GetCache()->glyph(uint8_t(c));
      if (g != nullptr) x += g->advance_x;
    }
  }

 private:
  FT_Library mLibrary = nullptr;
  FT_Face mFace = nullptr;
  cairo_font_face_t* mFont = nullptr;
};
#endif

// "surface-ratio <name> <a/b>": two scenes of ours timed alternately.
template <class A, class B>
double print_surface_ratio_between(const char* name, A a, B b) {
  const double ratio = interleaved_ratio(a, b);
  std::printf("surface-ratio %s %.3f\n", name, ratio);
  return ratio;
}

// The frame of a surface benchmark program: the layers started, the registered benchmarks run, then
// after() for the closing lines.
template <class After>
int surface_bench_run(int argc, char** argv, After after) {
  pmk::framework_startup();
  img::images_startup();
  rnd::render_startup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  after();
  benchmark::Shutdown();
  return 0;
}

// The body of a surface benchmark program with one scene: the closing line of Scene against Theirs (made
// from the scene, called with a cairo context; it need only be declared where cairo is missing).
template <class Scene, class Theirs>
int surface_bench_main(int argc, char** argv) {
  return surface_bench_run(argc, argv, [] {
#if DIALORA_HAVE_CAIRO
    Scene ours;
    Theirs theirs(ours);
    print_surface_ratio(Scene::kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
#endif
  });
}

}  // namespace bench_support
