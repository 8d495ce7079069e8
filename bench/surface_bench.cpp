// The drawing surface on many paths: 1,000 random polygons and closed curves of mixed size (fixed seed)
// on a 512 x 512 B, G, R, A picture, filled solid, with a linear gradient over each path's box, and solid
// with a drop shadow of blur 5. Ours goes through the whole surface (PaintPath, draw core, pipeline);
// cairo appends the same paths (copied once) and fills them with the same paint. The other lines compare
// ours with ours: the surface against the rasterizer fed the same paths directly (what the surface
// costs on top; then split into its pipeline and its pixel road), and the shadow scene against the solid
// one (the shadow has no cairo peer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/skia_peer.h"
#include "bench/surface_peer.h"
#include "raster/ras_bounding_rect.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_scanline_u.h"
#include "render/pmk_renderer_gradient.h"

namespace {

constexpr int kSide = 512;
constexpr int kPaths = 1000;
constexpr double kPi = 3.14159265358979323846;

// A fixed sequence (64-bit LCG, top bits), the same on every machine and library.
class random_source {
 public:
  double next() {
    mState = mState * 6364136223846793005ull + 1442695040888963407ull;
    return double(mState >> 11) * (1.0 / 9007199254740992.0);
  }
  double between(double a, double b) { return a + (b - a) * next(); }
  int below(int n) { return int(next() * n); }

 private:
  uint64_t mState = 0x5eedu;
};

struct random_path {
  rnd::cPath path;
  uint8_t r, g, b, a;
  // The box of the flattened path, as the surface places a gradient on it.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Polygons of 3..12 corners, closed cubic and closed quadratic curves of 3..6 pieces, about a random
// centre with a size from 5 to 150 pixels (more small ones than large ones); corners in angle order so
// most shapes are simple, radii varying so many are not convex.
std::vector<std::unique_ptr<random_path>> make_paths() {
  random_source rnd;
  std::vector<std::unique_ptr<random_path>> paths;
  for (int i = 0; i < kPaths; ++i) {
    auto p = std::make_unique<random_path>();
    const double cx = rnd.between(0, kSide), cy = rnd.between(0, kSide);
    const double size = 5.0 * std::pow(30.0, rnd.next());
    const int kind = rnd.below(3);
    const int n = kind == 0 ? 3 + rnd.below(10) : 3 + rnd.below(4);
    const double a0 = rnd.between(0, 2 * kPi);
    auto point = [&](double t, double& x, double& y) {
      const double rad = size * rnd.between(0.4, 1.0);
      const double ang = a0 + 2 * kPi * t / n;
      x = cx + rad * std::cos(ang);
      y = cy + rad * std::sin(ang);
    };
    double fx, fy;
    point(0, fx, fy);
    p->path.MoveTo(fx, fy);
    for (int k = 1; k <= n; ++k) {
      double ex = fx, ey = fy, c1x, c1y, c2x, c2y;
      if (k < n) point(k, ex, ey);  // the last piece returns to the first corner
      switch (kind) {
        case 0:
          p->path.LineTo(ex, ey);
          break;
        case 1:
          point(k - 0.67, c1x, c1y);
          point(k - 0.33, c2x, c2y);
          p->path.Curve4To(c1x, c1y, c2x, c2y, ex, ey);
          break;
        default:
          point(k - 0.5, c1x, c1y);
          p->path.Curve3To(c1x, c1y, ex, ey);
          break;
      }
    }
    p->path.ClosePolygon();
    p->r = uint8_t(rnd.below(256));
    p->g = uint8_t(rnd.below(256));
    p->b = uint8_t(rnd.below(256));
    p->a = uint8_t(128 + rnd.below(128));
    ras::conv_curve<ras::path_storage> curve(*p->path.GetStorage());
    ras::bounding_rect_single(curve, 0, &p->x1, &p->y1, &p->x2, &p->y2);
    paths.push_back(std::move(p));
  }
  return paths;
}

const std::vector<std::unique_ptr<random_path>>& paths() {
  static const auto all = make_paths();
  return all;
}

// Both ends of the linear gradient (R, G, B, A); one alpha for both, so that interpolating straight or
// premultiplied colours gives the same.
constexpr uint8_t kFrom[4] = {250, 200, 40, 200};
constexpr uint8_t kTo[4] = {30, 60, 200, 200};

enum class paint { solid, linear, shadow };

template <paint P>
struct Surface : bench_support::surface_picture {
  static constexpr const char* kName = P == paint::solid    ? "surface_solid"
                                       : P == paint::linear ? "surface_linear"
                                                            : "surface_shadow";
  Surface() : surface_picture(kSide) {
    surface.PenOff();
    surface.SetFillRule(0);
    gradient.AddStopBytes(kFrom[0], kFrom[1], 0.0, kFrom[2], kFrom[3]);
    gradient.AddStopBytes(kTo[0], kTo[1], 1.0, kTo[2], kTo[3]);
    if (P == paint::linear) surface.SetFillGradient(&gradient);
    if (P == paint::shadow) {
      surface.SetShadowDrop(4);
      surface.SetShadowBlur(5);
      surface.SetShadowColorBytes(0, 0, 0, 110);
    }
  }
  void Draw() {
    for (const auto& p : paths()) {
      if (P != paint::linear) surface.SetFillColorBytes(p->r, p->g, p->b, p->a);
      surface.PaintPath(&p->path, nullptr);
    }
  }
  rnd::cGradientLinearX gradient;
};

// The same paths straight into the rasterizer and the solid renderer, without the surface.
struct Rasterizer {
  static constexpr const char* kName = "rasterizer_solid";
  Rasterizer() : pic(kSide, kSide), target(pic) {}
  void Draw() {
    for (const auto& p : paths()) {
      ras::conv_curve<ras::path_storage> curve(*p->path.GetStorage());
      target.ras.reset();
      target.ras.add_path(curve);
      target.fill(p->r, p->g, p->b, p->a);
    }
  }
  bench_support::picture pic;
  bench_support::our_target target;
};

// The same again on the surface's own pixel road: the format record chosen at run time with the plain
// (not premultiplied) blender and the unpacked scanline, which is what the surface binds for this
// bitmap. Between this and Rasterizer lies the pixel road, between this and the surface its pipeline.
struct RasterizerSurfaceRoad {
  static constexpr const char* kName = "rasterizer_surface_road";
  RasterizerSurfaceRoad() : pic(kSide, kSide) {
    rows.attach(pic.px.data(), unsigned(kSide), unsigned(kSide), pic.stride());
    ras::pixfmt_bgra32(pf, rows);
    base.attach(pf);
    ras::clip_to_renderer(rasterizer, base);
  }
  void Draw() {
    for (const auto& p : paths()) {
      ras::conv_curve<ras::path_storage> curve(*p->path.GetStorage());
      rasterizer.reset();
      rasterizer.add_path(curve);
      solid.color(ras::rgba8::construct_rgba(p->r, p->g, p->b, p->a));
      ras::render_scanlines(rasterizer, sl, solid);
    }
  }
  bench_support::picture pic;
  ras::rendering_buffer rows;
  ras::pixfmt pf;
  ras::renderer_base<ras::pixfmt> base;
  ras::renderer_scanline_aa_solid<ras::renderer_base<ras::pixfmt>> solid{base};
  ras::rasterizer_scanline_aa rasterizer;
  ras::scanline_u8 sl;
};

BENCHMARK(bench_support::time_surface_scene<Surface<paint::solid>>)->Name("surface_solid")->Unit(benchmark::kMillisecond);
BENCHMARK(bench_support::time_surface_scene<Surface<paint::linear>>)->Name("surface_linear")->Unit(benchmark::kMillisecond);
BENCHMARK(bench_support::time_surface_scene<Surface<paint::shadow>>)->Name("surface_shadow")->Unit(benchmark::kMillisecond);
BENCHMARK(bench_support::time_surface_scene<Rasterizer>)->Name("rasterizer_solid")->Unit(benchmark::kMillisecond);
BENCHMARK(bench_support::time_surface_scene<RasterizerSurfaceRoad>)
    ->Name("rasterizer_surface_road")
    ->Unit(benchmark::kMillisecond);

#if DIALORA_HAVE_CAIRO
// The paths as cairo paths, made once; each draw appends them as a cairo program would replay stored
// paths.
class cairo_paths {
 public:
  cairo_paths() {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    for (const auto& p : paths()) {
      cairo_new_path(cr);
      ras::path_storage& s = *p->path.GetStorage();
      double x0 = 0, y0 = 0;  // the current point, for raising quadratic pieces to cubic ones
      for (unsigned i = 0; i < s.total_vertices();) {
        double x, y;
        const unsigned cmd = s.vertex_at(i, &x, &y);
        if (ras::is_move_to(cmd)) {
          cairo_move_to(cr, x, y);
          x0 = x, y0 = y, ++i;
        } else if (cmd == ras::path_cmd_line_to) {
          cairo_line_to(cr, x, y);
          x0 = x, y0 = y, ++i;
        } else if (cmd == ras::path_cmd_curve3) {
          double ex, ey;
          s.vertex_at(i + 1, &ex, &ey);
          cairo_curve_to(cr, x0 + 2.0 / 3.0 * (x - x0), y0 + 2.0 / 3.0 * (y - y0), ex + 2.0 / 3.0 * (x - ex),
                         ey + 2.0 / 3.0 * (y - ey), ex, ey);
          x0 = ex, y0 = ey, i += 2;
        } else if (cmd == ras::path_cmd_curve4) {
          double c2x, c2y, ex, ey;
          s.vertex_at(i + 1, &c2x, &c2y);
          s.vertex_at(i + 2, &ex, &ey);
          cairo_curve_to(cr, x, y, c2x, c2y, ex, ey);
          x0 = ex, y0 = ey, i += 3;
        } else {
          if (ras::is_close(cmd)) cairo_close_path(cr);
          ++i;
        }
      }
      mPaths.push_back(cairo_copy_path(cr));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }
  ~cairo_paths() {
    for (cairo_path_t* p : mPaths) cairo_path_destroy(p);
  }
  cairo_paths(const cairo_paths&) = delete;
  cairo_paths& operator=(const cairo_paths&) = delete;

  cairo_path_t* operator[](std::size_t i) const { return mPaths[i]; }

 private:
  std::vector<cairo_path_t*> mPaths;
};

template <paint P>
struct Cairo {
  void operator()(cairo_t* cr) const {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    const auto& all = paths();
    for (std::size_t i = 0; i < all.size(); ++i) {
      const random_path& p = *all[i];
      cairo_new_path(cr);
      cairo_append_path(cr, cairo_path[i]);
      if (P == paint::linear) {
        // The gradient runs across the path's box, as the surface places it.
        cairo_pattern_t* g = cairo_pattern_create_linear(p.x1, 0, p.x2, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, kFrom[0] / 255.0, kFrom[1] / 255.0, kFrom[2] / 255.0,
                                          kFrom[3] / 255.0);
        cairo_pattern_add_color_stop_rgba(g, 1, kTo[0] / 255.0, kTo[1] / 255.0, kTo[2] / 255.0, kTo[3] / 255.0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
      } else {
        cairo_set_source_rgba(cr, p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
        cairo_fill(cr);
      }
    }
  }
  cairo_paths cairo_path;
};
#endif

// The scenes for Skia through the canvas of skia_peer.js: the same paths (quadratic and cubic
// pieces as they are), colours, gradient boxes; the shadow by the canvas's own, its Gaussian of the
// spread of our stack blur of radius 5 (deviation sqrt(5 × 7 / 6)). Every draw clears the picture
// first.
void skia_scene(bench_support::skia_script& s, paint p)
{
    s.clear(255, 255, 255, 255);
    s.rule(false);
    if (p == paint::shadow) s.shadow(4, 4, 2 * std::sqrt(5 * 7 / 6.0), 0, 0, 0, 110);
    for (const auto& rp : paths()) {
        if (p == paint::linear) {
            s.linear(rp->x1, 0, rp->x2, 0,
                {{0, kFrom[0], kFrom[1], kFrom[2], kFrom[3]}, {1, kTo[0], kTo[1], kTo[2], kTo[3]}});
        } else {
            s.colour(rp->r, rp->g, rp->b, rp->a);
        }
        ras::path_storage& st = *rp->path.GetStorage();
        s.begin_path();
        for (unsigned i = 0; i < st.total_vertices();) {
            double x, y;
            const unsigned cmd = st.vertex_at(i, &x, &y);
            if (ras::is_move_to(cmd)) {
                s.move_to(x, y), ++i;
            } else if (cmd == ras::path_cmd_line_to) {
                s.line_to(x, y), ++i;
            } else if (cmd == ras::path_cmd_curve3) {
                double ex, ey;
                st.vertex_at(i + 1, &ex, &ey);
                s.quad_to(x, y, ex, ey), i += 2;
            } else if (cmd == ras::path_cmd_curve4) {
                double c2x, c2y, ex, ey;
                st.vertex_at(i + 1, &c2x, &c2y);
                st.vertex_at(i + 2, &ex, &ey);
                s.cubic_to(x, y, c2x, c2y, ex, ey), i += 3;
            } else {
                if (ras::is_close(cmd)) s.close();
                ++i;
            }
        }
        s.fill();
    }
}

template <paint P>
void skia_compare(bench_support::skia_process& skia)
{
    Surface<P> ours;
    auto draw = [&] {
        ours.surface.ClearBytes(255, 255, 255, 255);
        ours.Draw();
    };
    draw();
    bench_support::picture pic = ours.copy();
    bench_support::print_skia_scene_ratio(skia, ours.kName, pic, draw);
}

void skia_lines()
{
    if (std::getenv("DIALORA_BENCH_OURS_ONLY")) return; // A/B runs of our own road
    bench_support::skia_script script(kSide, kSide);
    script.scene(Surface<paint::solid>::kName);
    skia_scene(script, paint::solid);
    script.scene(Surface<paint::linear>::kName);
    skia_scene(script, paint::linear);
    script.scene(Surface<paint::shadow>::kName);
    skia_scene(script, paint::shadow);
    bench_support::pinned_here pinned;
    bench_support::skia_process skia(script.text());
    if (!skia.ok()) {
        std::printf("skia not available: %s\n", skia.why().c_str());
        return;
    }
    skia_compare<paint::solid>(skia);
    skia_compare<paint::linear>(skia);
    skia_compare<paint::shadow>(skia);
}

void closing_lines() {
  paths();
  skia_lines();
#if DIALORA_HAVE_CAIRO
  {
    Surface<paint::solid> ours;
    Cairo<paint::solid> theirs;
    bench_support::print_surface_ratio(ours.kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
  }
  {
    Surface<paint::linear> ours;
    Cairo<paint::linear> theirs;
    bench_support::print_surface_ratio(ours.kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
  }
#endif
  {
    Surface<paint::solid> surface;
    Rasterizer direct;
    bench_support::print_surface_ratio_between("overhead", [&] { surface.Draw(); }, [&] { direct.Draw(); });
    // Both drew on white first: the same paths in the same colours should give the same picture.
    Surface<paint::solid> once;
    Rasterizer direct_once;
    once.Draw();
    direct_once.Draw();
    bench_support::picture mine = once.copy();
    std::printf("surface-mad overhead %.4f\n", bench_support::mean_abs_difference(mine, direct_once.pic));
  }
  {
    // The overhead split: the pipeline (surface against the rasterizer on its road) and the pixel road.
    Surface<paint::solid> surface;
    RasterizerSurfaceRoad road;
    Rasterizer direct;
    bench_support::print_surface_ratio_between("overhead_pipeline", [&] { surface.Draw(); }, [&] { road.Draw(); });
    bench_support::print_surface_ratio_between("overhead_pixel_road", [&] { road.Draw(); }, [&] { direct.Draw(); });
  }
  {
    Surface<paint::shadow> shadow;
    Surface<paint::solid> solid;
#if DIALORA_HAVE_CAIRO
    Surface<paint::shadow> once;
    once.Draw();
    bench_support::picture pic = once.copy();
    bench_support::save_picture(pic, "surface_shadow_ours");
#endif
    bench_support::print_surface_ratio_between("shadow", [&] { shadow.Draw(); }, [&] { solid.Draw(); });
  }
}

}  // namespace

int main(int argc, char** argv) { return bench_support::surface_bench_run(argc, argv, closing_lines); }
