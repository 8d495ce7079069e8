// Shapes on the drawing surface against cairo: circles, ellipses, pies and rounded rectangles, each filled
// and outlined with a pen of 3, as a clock face's marks and buttons are drawn. Ours goes through the whole
// surface (default path, draw core, pipeline); cairo through its path and fill/stroke calls.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/surface_peer.h"

namespace {

constexpr int kSide = 512;
constexpr int kGrid = 6;  // kGrid x kGrid cells of 80 pixels, one shape each

// The cell's centre and the kind of shape in it (0 circle, 1 ellipse, 2 pie, 3 rounded rectangle).
void cell(int i, double& cx, double& cy, int& kind) {
  cx = 40 + 16 + 80 * (i % kGrid);
  cy = 40 + 16 + 80 * (i / kGrid);
  kind = i % 4;
}

struct Ours : bench_support::surface_picture {
  static constexpr const char* kName = "shapes_512";
  Ours() : surface_picture(kSide) {
    surface.SetFillColorBytes(40, 110, 200, 255);
    surface.SetPenColorBytes(20, 20, 20, 255);
    surface.SetPenWidth(3);
  }
  void Draw() {
    for (int i = 0; i < kGrid * kGrid; ++i) {
      double cx, cy;
      int kind;
      cell(i, cx, cy, kind);
      switch (kind) {
        case 0:
          surface.Circle(nullptr, cx, cy, 32);
          break;
        case 1:
          surface.Ellipse(nullptr, cx, cy, 34, 20);
          break;
        case 2:
          surface.Pie(nullptr, cx, cy, 32, 32, 30, 300);
          break;
        default:
          surface.RoundRectRadius(nullptr, cx - 32, cy - 24, cx + 32, cy + 24, 10);
          break;
      }
    }
  }
};

BENCHMARK(bench_support::time_surface_scene<Ours>)->Name(Ours::kName);

struct Theirs;

#if DIALORA_HAVE_CAIRO
void cairo_ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double a1, double a2) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, a1, a2);
  cairo_restore(cr);
}

void cairo_draw(cairo_t* cr) {
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < kGrid * kGrid; ++i) {
    double cx, cy;
    int kind;
    cell(i, cx, cy, kind);
    cairo_new_path(cr);
    switch (kind) {
      case 0:
        cairo_arc(cr, cx, cy, 32, 0, 2 * M_PI);
        break;
      case 1:
        cairo_ellipse(cr, cx, cy, 34, 20, 0, 2 * M_PI);
        break;
      case 2:
        cairo_arc(cr, cx, cy, 32, 30 * M_PI / 180, 300 * M_PI / 180);
        cairo_line_to(cr, cx, cy);
        break;
      default: {
        const double x1 = cx - 32, y1 = cy - 24, x2 = cx + 32, y2 = cy + 24, r = 10;
        cairo_arc(cr, x1 + r, y1 + r, r, M_PI, 1.5 * M_PI);
        cairo_arc(cr, x2 - r, y1 + r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_arc(cr, x2 - r, y2 - r, r, 0, 0.5 * M_PI);
        cairo_arc(cr, x1 + r, y2 - r, r, 0.5 * M_PI, M_PI);
        break;
      }
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 40 / 255.0, 110 / 255.0, 200 / 255.0, 1.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 20 / 255.0, 1.0);
    cairo_stroke(cr);
  }
}


struct Theirs {
  explicit Theirs(Ours&) {}
  void operator()(cairo_t* cr) const { cairo_draw(cr); }
};
#endif

}  // namespace

int main(int argc, char** argv) { return bench_support::surface_bench_main<Ours, Theirs>(argc, argv); }
