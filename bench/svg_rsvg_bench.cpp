// SVG pictures of the kind a clock design carries (a face with gradients and 60 ticks, hands, a
// glass highlight), read and painted at 512 x 512 by our reader and drawing surface and by librsvg
// through cairo. Prints "rsvg-ratio parse <ours/rsvg>" (reading the documents) and "rsvg-ratio render
// <ours/rsvg> mad <mean absolute difference per channel>" (painting the pictures read before).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "bench/surface_peer.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_renderer.h"
#include "render/pmk_svg.h"
#include "render/rnd_startup.h"

#if __has_include(<librsvg/rsvg.h>)
#include <librsvg/rsvg.h>
// Decides at compile time whether the librsvg side exists: Theirs, its two benchmarks and the
// ratio lines. Without the header Ours is still measured, and main prints that there are no
// ratios.
#define DIALORA_HAVE_RSVG 1
#else
#define DIALORA_HAVE_RSVG 0
#endif

namespace {

// Equals the width and height that document() writes, so librsvg's kSize x kSize viewport draws
// the pictures at scale one. Change the two together.
constexpr int kSize = 512;

// Rounds to two decimals, so 10.0 / 3 gives 3.33. snprintf takes the decimal sign from the C
// locale, while an SVG number needs a point.
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Declares the SVG namespace alone. A body that uses another prefix has to declare it itself, as
// the second gradient in hands() does for xlink.
std::string document(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>" + body + "</svg>";
}

// The dial: a rim in a linear gradient, the face in a radial one, 60 ticks (every fifth longer and
// wider), and twelve hour marks as small diamonds.
std::string face() {
  // Both gradients give their coordinates in the picture's own units. The dial's focus (200, 180)
  // lies about 94 units from its centre, well inside the radius of 220, so the light falls from
  // the upper left without the focus leaving the circle.
  std::string s =
      "<defs>"
      "<linearGradient id='rim' gradientUnits='userSpaceOnUse' x1='56' y1='56' x2='456' y2='456'>"
      "<stop offset='0' stop-color='#f0f0f0'/><stop offset='0.5' stop-color='#606060'/>"
      "<stop offset='1' stop-color='#202020'/></linearGradient>"
      "<radialGradient id='dial' gradientUnits='userSpaceOnUse' cx='256' cy='256' r='220' fx='200' fy='180'>"
      "<stop offset='0' stop-color='#ffffff'/><stop offset='0.7' stop-color='#e8e4d8'/>"
      "<stop offset='1' stop-color='#b0a890'/></radialGradient>"
      "</defs>"
      "<circle cx='256' cy='256' r='240' fill='url(#rim)'/>"
      "<circle cx='256' cy='256' r='220' fill='url(#dial)' stroke='#403020' stroke-width='3'/>"
      "<g transform='translate(0,0)'>";
  // Each tick is drawn at twelve o'clock and turned about the centre by 6 degrees a step: i = 15
  // is an hour tick at 90 degrees, which is three o'clock. The square cap adds half the stroke
  // width at both ends, so an hour tick written from 48 to 84 covers 45 to 87.
  for (int i = 0; i < 60; ++i) {
    const bool hour = i % 5 == 0;
    // The std::string around the first choice is needed because two character pointers cannot be
    // added; the later choices join a string that already exists.
    s += "<line x1='256' y1='" + std::string(hour ? "48" : "52") + "' x2='256' y2='" + (hour ? "84" : "66") +
         "' stroke='#202020' stroke-width='" + (hour ? "6" : "2") + "' stroke-linecap='" + (hour ? "square" : "butt") +
         "' transform='rotate(" + std::to_string(i * 6) + ",256,256)'/>";
  }
  s += "</g>";
  // The added 15 degrees put each diamond halfway between two hour ticks: the first at 15, the
  // last at 345.
  for (int i = 0; i < 12; ++i) {
    s += "<path d='M256 96 L262 108 L256 120 L250 108 Z' fill='#802020' transform='rotate(" +
         std::to_string(i * 30 + 15) + ",256,256)'/>";
  }
  return document(s);
}

// The hands at 10:08:37, each a curved shape with a gradient and an outline, and the centre cap.
std::string hands() {
  // Draws a hand pointing straight up, then turns it clockwise about the centre. With length 120
  // and width 20 the base runs from x 246 to 266 at y 276, 20 units behind the centre, and the tip
  // is at (256, 136). The id must name a gradient in the defs below; its user space turns with the
  // hand, so the shading stays across the width.
  auto hand = [](const char* id, double angle, double length, double width) {
    const double w = width / 2;
    return "<path d='M" + num(256 - w) + " 276 C" + num(256 - w) + " 200 " + num(256 - w / 3) + " " +
           num(256 - length + 40) + " 256 " + num(256 - length) + " C" + num(256 + w / 3) + " " +
           num(256 - length + 40) + " " + num(256 + w) + " 200 " + num(256 + w) + " 276 Z' fill='url(#" + id +
           ")' stroke='#101010' stroke-width='1.5' stroke-linejoin='round' transform='rotate(" + num(angle) +
           ",256,256)'/>";
  };
  // Gradient m has no stops of its own and takes those of h through the link, so a reader that
  // does not follow links paints the minute hand wrongly. The order of attributes does not matter
  // in XML, so the xlink prefix may be declared after its use in the same tag.
  std::string s =
      "<defs>"
      "<linearGradient id='h' gradientUnits='userSpaceOnUse' x1='240' y1='0' x2='272' y2='0'>"
      "<stop offset='0' stop-color='#303030'/><stop offset='0.5' stop-color='#909090'/>"
      "<stop offset='1' stop-color='#202020'/></linearGradient>"
      "<linearGradient id='m' xlink:href='#h' gradientUnits='userSpaceOnUse' x1='244' y1='0' x2='268' y2='0' "
      "xmlns:xlink='http://www.w3.org/1999/xlink'/>"
      "<radialGradient id='cap' gradientUnits='userSpaceOnUse' cx='252' cy='252' r='14'>"
      "<stop offset='0' stop-color='#ffe080'/><stop offset='1' stop-color='#806000'/></radialGradient>"
      "</defs>";
  // The hour hand stands at 300 + 4 = 304 degrees and the minute hand at 48 + 3.7 = 51.7. Later
  // shapes cover earlier ones, so the order is hour, minute, second, cap.
  s += hand("h", 10 * 30 + 8 * 0.5, 120, 20);
  s += hand("m", 8 * 6 + 37 * 0.1, 180, 14);
  // 37 seconds at 6 degrees each make the 222 degrees of the rotation.
  s += "<g transform='rotate(222,256,256)'><line x1='256' y1='300' x2='256' y2='70' stroke='#c01010' "
       "stroke-width='2.5' stroke-linecap='round'/><circle cx='256' cy='90' r='7' fill='none' stroke='#c01010' "
       "stroke-width='2.5'/></g>";
  s += "<circle cx='256' cy='256' r='12' fill='url(#cap)' stroke='#403000' stroke-width='1'/>";
  return document(s);
}

// The glass: a highlight fading out and a soft rim shadow.
std::string glass() {
  // The shadow stays clear up to 0.85 of radius 222, about 189 units, and then darkens. The circle
  // ends at 220, just short of the last stop, so its edge reaches an opacity of about 0.33 and not
  // the full 0.35.
  return document(
      "<defs>"
      "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='256' y1='40' x2='256' y2='300'>"
      "<stop offset='0' stop-color='#ffffff' stop-opacity='0.75'/>"
      "<stop offset='1' stop-color='#ffffff' stop-opacity='0'/></linearGradient>"
      "<radialGradient id='s' gradientUnits='userSpaceOnUse' cx='256' cy='256' r='222' spreadMethod='pad'>"
      "<stop offset='0.85' stop-color='#000000' stop-opacity='0'/>"
      "<stop offset='1' stop-color='#000000' stop-opacity='0.35'/></radialGradient>"
      "</defs>"
      "<circle cx='256' cy='256' r='220' fill='url(#s)'/>"
      "<path d='M80 230 C90 120 170 50 256 48 C342 50 422 120 432 230 C360 190 152 190 80 230 Z' fill='url(#g)'/>");
}

// Built on the first call and kept until the program ends, so later parses do not pay for joining
// strings. The order is the painting order: the hands lie over the face, and the glass over both.
const std::vector<std::string>& pictures() {
  static const std::vector<std::string> all = {face(), hands(), glass()};
  return all;
}

// Each side reads the pictures with Parse and paints what it read onto its picture with Paint.
struct Ours {
  // The surface draws into the target and the target into the bitmap, through pointers to members
  // of this same object, so an Ours must stay where it was built. The members are declared in that
  // order and are destroyed in reverse, the surface first. The picture belongs to the caller and
  // must outlive this object.
  explicit Ours(bench_support::picture& pic) : pic(&pic), bitmap(pic.w, pic.h, img::kind32BGRA) {
    bitmap.Create(pic.w, pic.h);
    target.Attach(&bitmap);
    surface.Attach(&target);
  }
  void Parse() {
    // Freeing the pictures of the previous round counts as part of reading, as it does in
    // Theirs::Parse, so the ratio compares equal work.
    svgs.clear();
    for (const std::string& text : pictures()) {
      auto svg = std::make_unique<rnd::cImageSVG>();
      pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(text.data(), int64_t(text.size()));
      if (!flow.Open() || !svg->Open(&flow, nullptr)) std::printf("ours: a picture did not load\n");
      svgs.push_back(std::move(svg));
    }
  }
  void Paint() {
    // Starts from the same opaque white as Theirs::Paint. Without it the half-transparent glass
    // would build up from one pass to the next and spoil the comparison.
    surface.ClearBytes(255, 255, 255, 255);
    for (auto& svg : svgs) {
      pmk::rRectD b;
      svg->GetBounds(b);
      surface.DrawSVG(svg.get(), nullptr, b.left, b.top, nullptr);
    }
  }
  // The bitmap's rows into the picture (the same byte layout).
  void CopyOut() {
    // Copies row by row because the two row lengths may differ; the bitmap has the picture's width
    // and height, so each row holds enough bytes. It stands apart from Paint to keep the copy out
    // of the timing.
    for (int y = 0; y < pic->h; ++y) std::memcpy(&pic->px[size_t(y) * pic->stride()], bitmap.Row(y), size_t(pic->stride()));
  }

  bench_support::picture* pic;
  std::vector<std::unique_ptr<rnd::cImageSVG>> svgs;
  img::cBitmap bitmap;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
};

#if DIALORA_HAVE_RSVG
struct Theirs {
  explicit Theirs(bench_support::picture& pic) : target(pic) {}
  ~Theirs() { Clear(); }
  // Each handle in the list holds one reference, which is given up here, both before a new reading
  // and at destruction. For that reason a Theirs must not be copied.
  void Clear() {
    for (RsvgHandle* h : handles) g_object_unref(h);
    handles.clear();
  }
  void Parse() {
    Clear();
    for (const std::string& text : pictures()) {
      GError* error = nullptr;
      // On failure librsvg returns null and sets the error, which the caller has to free. Such a
      // picture is left out of the list, so Paint never meets a null handle.
      RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
      if (error != nullptr) g_error_free(error);
      if (h == nullptr) {
        std::printf("rsvg: a picture did not load\n");
        continue;
      }
      handles.push_back(h);
    }
  }
  void Paint() {
    cairo_t* cr = target.cr();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const RsvgRectangle viewport{0, 0, double(kSize), double(kSize)};
    // Rendering errors are not asked for (the last argument is null); a picture that failed would
    // show as a larger mad.
    for (RsvgHandle* h : handles) rsvg_handle_render_document(h, cr, &viewport, nullptr);
    target.flush();
  }

  bench_support::cairo_target target;
  std::vector<RsvgHandle*> handles;
};
#endif

// Side is Ours or Theirs; both must offer a constructor from a picture, Parse and Paint. The
// picture is declared before the side that refers to it, so it is destroyed after it.
template <class Side>
void BM_parse(benchmark::State& state) {
  bench_support::picture pic(kSize, kSize);
  Side side(pic);
  for (auto _ : state) side.Parse();
}

template <class Side>
void BM_render(benchmark::State& state) {
  bench_support::picture pic(kSize, kSize);
  Side side(pic);
  // Read once before the loop, so the time is that of painting alone.
  side.Parse();
  for (auto _ : state) side.Paint();
}

// Hostile input: 20 arcs of radius 1e15 (a few hundred bytes) whose curves cross a small target,
// and one path of 8.9 MB in a single attribute. Both once read whole through expat, once painted.
std::string huge_arcs()
{
    // The flags 1 1 ask for the large arc, so each curve goes nearly all the way round its huge
    // circle between two points a few units apart: (1, 1) to (2, 1), then to (3, 2), (4, 3) and
    // (5, 1). As x grows each time, no arc has equal ends, which SVG would leave out.
    std::string d = "M1 1";
    for (int i = 0; i < 20; ++i)
        d += " A1e15 1e15 0 1 1 " + std::to_string(2 + i) + " " + std::to_string(1 + i % 3);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><path d='" + d +
        "' fill='#345' stroke='#000' stroke-width='2'/></svg>";
}

std::string long_path()
{
    std::string d = "M0 0L";
    // 9 MiB is 9,437,184 bytes, more than the limit of 8,900,000 and one last pair of at most 8
    // characters, so the string does not grow again.
    d.reserve(9u << 20);
    // Number pairs after a single L are further line ends. The remainders keep them inside the 512
    // x 512 picture: i = 600 gives 89 128.
    for (unsigned i = 0; d.size() < 8900000; ++i) {
        d += std::to_string(i % 511);
        d += ' ';
        d += std::to_string((i * 7) % 509);
        d += ' ';
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'><path d='" + d +
        "' fill='none' stroke='#000'/></svg>";
}

// A failure is printed and the benchmark goes on, so a time that stands beside this message is not
// that of a loaded picture.
void open_text(rnd::cImageSVG& svg, const std::string& text)
{
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(text.data(), int64_t(text.size()));
    if (!flow.Open() || !svg.Open(&flow, nullptr))
        std::printf("ours: a hostile picture did not load\n");
}

void BM_hostile_open(benchmark::State& state)
{
    const std::string text = state.range(0) == 0 ? huge_arcs() : long_path();
    state.SetLabel(std::to_string(text.size()) + " bytes");
    for (auto _ : state) {
        // A new object on each pass, so each one opens from empty and its destruction is timed as
        // well.
        rnd::cImageSVG svg;
        open_text(svg, text);
    }
}

void BM_hostile_paint(benchmark::State& state)
{
    const std::string text = state.range(0) == 0 ? huge_arcs() : long_path();
    rnd::cImageSVG svg;
    open_text(svg, text);
    // The sizes are those written in the two documents, 64 for the arcs and 512 for the path.
    const int size = state.range(0) == 0 ? 64 : 512;
    img::cBitmap bitmap(size, size, img::kind32BGRA);
    bitmap.Create(size, size);
    rnd::cSurfaceBitmap target;
    target.Attach(&bitmap);
    rnd::cRendererSurface surface;
    surface.Attach(&target);
    // The bitmap is not cleared between passes, unlike in Ours::Paint: only the drawing is timed,
    // and the pixels are compared with nothing.
    for (auto _ : state) {
        pmk::rRectD b;
        svg.GetBounds(b);
        surface.DrawSVG(&svg, nullptr, b.left, b.top, nullptr);
    }
}

// 0: the huge arcs, 1: the long path.
BENCHMARK(BM_hostile_open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hostile_paint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_parse, Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_render, Ours)->Unit(benchmark::kMillisecond);
#if DIALORA_HAVE_RSVG
BENCHMARK_TEMPLATE(BM_parse, Theirs)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_render, Theirs)->Unit(benchmark::kMillisecond);

// The two ratio lines; the pictures each side painted are compared (and saved when asked).
void print_ratios() {
  bench_support::picture a(kSize, kSize), b(kSize, kSize);
  Ours ours(a);
  Theirs theirs(b);
  // This line must come before the painting: its last parse on each side leaves the pictures that
  // Paint then draws.
  std::printf("rsvg-ratio parse %.3f\n",
              bench_support::interleaved_ratio([&] { ours.Parse(); }, [&] { theirs.Parse(); }));
  const double ratio = bench_support::interleaved_ratio([&] { ours.Paint(); }, [&] { theirs.Paint(); });
  // Our side paints into its own bitmap, so until this copy picture a holds nothing of it. The
  // saving and the difference below depend on it.
  ours.CopyOut();
  bench_support::save_if_asked(a, "svg_clock_ours");
  bench_support::save_if_asked(b, "svg_clock_rsvg");
  std::printf("rsvg-ratio render %.3f mad %.3f\n", ratio, bench_support::mean_abs_difference(a, b));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  return bench_support::surface_bench_run(argc, argv, [] {
#if DIALORA_HAVE_RSVG
    print_ratios();
#else
    std::printf("librsvg not found: no ratios\n");
#endif
  });
}
