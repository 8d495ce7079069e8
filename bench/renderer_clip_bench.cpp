// Clipped drawing on the drawing surface against cairo: two rectangles and an ellipse clip a star, the
// clip is reset (our layer merged under the mask), and again. Ours pays for the mask, the layer copy and
// the merge on every round, as a painter that clips each element does.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/skia_peer.h"
#include "bench/surface_peer.h"

namespace {

constexpr int kSide = 512;

// The star's points, centred, 12 spikes.
void star(double* xy) {
  for (int i = 0; i < 24; ++i) {
    const double a = i * M_PI / 12, r = (i & 1) ? 90.0 : 240.0;
    xy[2 * i] = 256 + r * std::cos(a);
    xy[2 * i + 1] = 256 + r * std::sin(a);
  }
}

struct Ours : bench_support::surface_picture {
  static constexpr const char* kName = "clip_star_512";
  Ours() : surface_picture(kSide) {
    double xy[48];
    star(xy);
    path.MoveTo(xy[0], xy[1]);
    for (int i = 1; i < 24; ++i) path.LineTo(xy[2 * i], xy[2 * i + 1]);
    path.ClosePolygon();
  }
  void Draw() {
    surface.AddClipRect(40, 40, 240, 240);
    surface.AddClipRect(272, 272, 472, 472);
    surface.AddClipEllipse(380, 130, 100, 80);
    surface.SetCurrentPath(&path);
    surface.RenderSolid(surface.FillSource(), true, ras::rgba8::construct_rgba(200, 30, 60, 255), 0);
    surface.ResetClip(true);
  }
  rnd::cPath path;
};

BENCHMARK(bench_support::time_surface_scene<Ours>)->Name(Ours::kName);

struct Theirs;

#if DIALORA_HAVE_CAIRO
void cairo_draw(cairo_t* cr) {
  double xy[48];
  star(xy);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 40, 40, 200, 200);
  cairo_rectangle(cr, 272, 272, 200, 200);
  cairo_save(cr);
  cairo_translate(cr, 380, 130);
  cairo_scale(cr, 100, 80);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_clip(cr);
  cairo_move_to(cr, xy[0], xy[1]);
  for (int i = 1; i < 24; ++i) cairo_line_to(cr, xy[2 * i], xy[2 * i + 1]);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 200 / 255.0, 30 / 255.0, 60 / 255.0, 1.0);
  cairo_fill(cr);
  cairo_restore(cr);
}


struct Theirs {
  explicit Theirs(Ours&) {}
  void operator()(cairo_t* cr) const { cairo_draw(cr); }
};
#endif

// Skia clips the same star by the same two rectangles and ellipse; both sides clear first.
void skia_line()
{
    Ours ours;
    bench_support::print_skia_scene(
        Ours::kName, kSide,
        [](bench_support::skia_script& s) {
            double xy[48];
            star(xy);
            s.rule(false);
            s.begin_path();
            const double rects[2][4] = {{40, 40, 240, 240}, {272, 272, 472, 472}};
            for (const auto& r : rects) {
                s.move_to(r[0], r[1]);
                s.line_to(r[2], r[1]);
                s.line_to(r[2], r[3]);
                s.line_to(r[0], r[3]);
                s.close();
            }
            s.ellipse(380, 130, 100, 80);
            s.clip();
            s.colour(200, 30, 60, 255);
            s.begin_path();
            s.move_to(xy[0], xy[1]);
            for (int i = 1; i < 24; ++i) s.line_to(xy[2 * i], xy[2 * i + 1]);
            s.close();
            s.fill();
            s.unclip();
        },
        [&] {
            ours.surface.ClearBytes(255, 255, 255, 255);
            ours.Draw();
        },
        [&] { return ours.copy(); });
}

}  // namespace

int main(int argc, char** argv)
{
    return bench_support::surface_bench_run(argc, argv, [] {
        skia_line();
#if DIALORA_HAVE_CAIRO
        Ours ours;
        Theirs theirs(ours);
        bench_support::print_surface_ratio(
            Ours::kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
#endif
    });
}
