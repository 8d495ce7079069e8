// Text on the drawing surface against cairo: twenty lines of DejaVu Sans at 18 pixels. Ours blends every
// glyph from the font's glyph coverage (plain text); cairo shows the same glyphs at the same pen positions
// (our advances) from its own glyph cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/skia_peer.h"
#include "bench/surface_peer.h"
#include "render/pmk_renderer_font.h"
#include "tests/support/font_file.h"

namespace {

constexpr int kSide = 512;
constexpr int kLines = 20;
constexpr double kSize = 18;
const std::string kLine = "The quick brown fox jumps over 13 lazy dogs.";

double line_y(int i) { return 30.0 + 24.0 * i; }

struct Ours : bench_support::surface_picture {
  static constexpr const char* kName = "text_512";
  Ours() : surface_picture(kSide) {
    font.SetFont("DejaVu Sans", 0, kSize);
    surface.SetFont(&font);
    surface.SetTextColorBytes(0, 0, 0, 255);
  }
  void Draw() {
    for (int i = 0; i < kLines; ++i) surface.DrawText(kLine, nullptr, 10, line_y(i));
  }
  rnd::cFontWinTT font;
};

BENCHMARK(bench_support::time_surface_scene<Ours>)->Name(Ours::kName);

struct Theirs;

#if DIALORA_HAVE_CAIRO
// The glyphs of every line at our pen positions, shown from cairo's glyph cache.
struct Theirs {
  explicit Theirs(Ours& ours) : mFont("DejaVu Sans") {
    for (int i = 0; i < kLines; ++i) mFont.append_glyphs(ours.font, kLine, 10, line_y(i), mGlyphs);
  }

  void operator()(cairo_t* cr) const {
    cairo_set_font_face(cr, mFont.face());
    cairo_set_font_size(cr, kSize);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_show_glyphs(cr, mGlyphs.data(), int(mGlyphs.size()));
    cairo_set_font_face(cr, nullptr);
  }

  bench_support::cairo_font mFont;
  std::vector<cairo_glyph_t> mGlyphs;
};
#endif

// Skia fills the same lines from the same font file with its own advances; both sides clear first.
void skia_line()
{
    Ours ours;
    bench_support::print_skia_scene(
        Ours::kName, kSide,
        [](bench_support::skia_script& s) {
            s.colour(0, 0, 0, 255);
            s.font(kSize, test_support::font_file("DejaVu Sans"));
            for (int i = 0; i < kLines; ++i) s.text(10, line_y(i), kLine);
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
