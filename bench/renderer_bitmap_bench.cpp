// A bitmap drawn through the drawing surface against cairo: a 256 x 256 opaque picture scaled 1.6
// times, turned 20 degrees and sampled bilinearly onto a 512 x 512 target, as a clock face's dial
// picture is drawn. Ours goes through the whole bitmap road (32-bit copy, placement, clip shape,
// span sampler); cairo through a surface pattern with its bilinear filter filling the same
// rectangle. A second closing line times two pictures drawn in turn at their own size against one
// of them drawn twice: the design engine draws several bitmaps a frame, so any cost paid when the
// drawn bitmap changes shows there
// ("surface-ratio bitmaps_alternating", 1 when there is none).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>

#include "bench/surface_peer.h"

namespace {

constexpr int kSide = 512;
constexpr int kImage = 256;
constexpr double kScale = 1.6, kAngle = 20.0, kMoveX = 180.0, kMoveY = 20.0;

// A smooth picture with a checker in it, B, G, R, A opaque (cairo's byte order, so both read the same
// bytes).
std::unique_ptr<img::cBitmap> source_bitmap() {
  auto b = std::make_unique<img::cBitmap>(kImage, kImage, img::kind32BGRA);
  b->Create(0, 0);
  for (int y = 0; y < kImage; ++y) {
    uint8_t* row = b->Row(y);
    for (int x = 0; x < kImage; ++x) {
      row[4 * x + 0] = uint8_t(x);
      row[4 * x + 1] = uint8_t(y);
      row[4 * x + 2] = uint8_t(((x / 16 + y / 16) % 2) * 200);
      row[4 * x + 3] = 255;
    }
  }
  return b;
}

struct Ours : bench_support::surface_picture {
  static constexpr const char* kName = "bitmap_turned_512";
  Ours() : surface_picture(kSide), image(source_bitmap()) {
    surface.Scale(kScale, kScale);
    surface.Rotate(kAngle);
    surface.Translate(kMoveX, kMoveY);
  }
  void Draw() { surface.DrawBitmap(image.get(), false, 0, 0, kImage, kImage, nullptr); }
  std::unique_ptr<img::cBitmap> image;
};

BENCHMARK(bench_support::time_surface_scene<Ours>)->Name(Ours::kName);

struct Theirs;

#if DIALORA_HAVE_CAIRO
struct Theirs {
  explicit Theirs(Ours& ours)
      : image(cairo_image_surface_create_for_data(ours.image->Data(), CAIRO_FORMAT_ARGB32, kImage, kImage,
                                                  int(ours.image->RowBytes()))) {}
  ~Theirs() { cairo_surface_destroy(image); }
  Theirs(const Theirs&) = delete;
  Theirs& operator=(const Theirs&) = delete;
  void operator()(cairo_t* cr) const {
    cairo_save(cr);
    cairo_translate(cr, kMoveX, kMoveY);
    cairo_rotate(cr, kAngle * M_PI / 180.0);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, kImage, kImage);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_surface_t* image;
};
#endif

// Two pictures at their own size, as a design's dial and hand pictures are drawn, the second one
// with its colours exchanged; Draw() draws them in turn, each in its own place.
struct Alternating : bench_support::surface_picture {
    static constexpr const char* kName = "bitmaps_alternating";
    Alternating() : surface_picture(kSide), image(source_bitmap()), other(source_bitmap())
    {
        for (int y = 0; y < kImage; ++y) {
            uint8_t* row = other->Row(y);
            for (int x = 0; x < kImage; ++x) std::swap(row[4 * x], row[4 * x + 2]);
        }
    }
    void Draw() { DrawPair(image.get(), other.get()); }
    void DrawPair(img::cBitmap* first, img::cBitmap* second)
    {
        surface.DrawBitmap(first, false, 10, 10, 10 + kImage, 10 + kImage, nullptr);
        surface.DrawBitmap(second, false, 200, 200, 200 + kImage, 200 + kImage, nullptr);
    }
    std::unique_ptr<img::cBitmap> image, other;
};

// The first of them drawn twice in the same two places.
struct Twice : Alternating {
    static constexpr const char* kName = "bitmap_twice";
    void Draw() { DrawPair(image.get(), image.get()); }
};

BENCHMARK(bench_support::time_surface_scene<Alternating>)->Name(Alternating::kName);
BENCHMARK(bench_support::time_surface_scene<Twice>)->Name(Twice::kName);

}  // namespace

int main(int argc, char** argv)
{
    return bench_support::surface_bench_run(argc, argv, [] {
#if DIALORA_HAVE_CAIRO
        Ours ours;
        Theirs theirs(ours);
        bench_support::print_surface_ratio(
            Ours::kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
#endif
        Alternating alternating;
        Twice twice;
        bench_support::print_surface_ratio_between(
            "bitmaps_alternating", [&] { alternating.Draw(); }, [&] { twice.Draw(); });
    });
}
