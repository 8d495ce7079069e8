// One frame of a clock face at 512 x 512, as the clock draws it every second: the picture cleared, a face
// with a radial gradient and a rim, 60 tick marks, 12 numerals as text, the hour, minute and second hands
// with drop shadows, a centre cap and a glass highlight with a linear gradient. Ours goes through the
// drawing surface; cairo draws the same geometry with the same paint, the numerals with cairo_show_glyphs
// from the same font file (cairo-ft) at our pen positions. Besides the whole frame, the numerals alone
// and everything but the numerals are timed, so that the share of the text is known, and the hands
// alone, whose shadows cairo makes the same way from a blurred 8-bit mask.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/skia_peer.h"
#include "bench/surface_peer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_gradient.h"
#include "tests/support/font_file.h"

namespace {

constexpr int kSide = 512;
constexpr double kPi = 3.14159265358979323846;
constexpr double kCentre = 256;
constexpr double kRadius = 236;  // the face; the rim is stroked on it
constexpr double kRim = 6;
constexpr double kFontSize = 34;
constexpr const char* kFace = "DejaVu Sans";
// Hands' shadows: moved down and right by kDrop, blurred by kBlur, black at this alpha.
constexpr double kDrop = 5;
constexpr int kBlur = 5;
constexpr uint8_t kShadowAlpha = 90;

// Colours as R, G, B, A.
struct rgba {
  uint8_t r, g, b, a;
};
constexpr rgba kFaceInner{255, 255, 255, 255};
constexpr rgba kFaceOuter{196, 206, 226, 255};
constexpr rgba kInk{44, 52, 72, 255};
constexpr rgba kSecond{206, 32, 38, 255};
constexpr rgba kGlassTop{255, 255, 255, 150};
constexpr rgba kGlassBottom{255, 255, 255, 0};

// Parts of the frame, to time the text apart from the rest.
enum : unsigned { kClear = 1, kDial = 2, kTicks = 4, kNumerals = 8, kHands = 16, kGlass = 32 };
constexpr unsigned kWhole = kClear | kDial | kTicks | kNumerals | kHands | kGlass;
constexpr unsigned kRest = kWhole & ~kNumerals;
constexpr const char* kPartNames[] = {"clear", "dial", "ticks", "numerals", "hands", "glass"};

struct point {
  double x, y;
};

point on_circle(double degrees_from_twelve, double radius) {
  const double a = degrees_from_twelve * kPi / 180.0;
  return {kCentre + radius * std::sin(a), kCentre - radius * std::cos(a)};
}

// A hand pointing at the angle (degrees clockwise from twelve): a tapered bar from the tail behind the
// centre to a pointed tip.
struct hand {
  std::vector<point> outline;
  rgba colour;
};

hand make_hand(double degrees, double length, double tail, double half_tail, double half_tip, double point_length,
               rgba colour) {
  const double a = degrees * kPi / 180.0;
  const double dx = std::sin(a), dy = -std::cos(a);  // along the hand
  const double nx = -dy, ny = dx;                    // across it
  auto at = [&](double along, double across) {
    return point{kCentre + along * dx + across * nx, kCentre + along * dy + across * ny};
  };
  return {{at(-tail, -half_tail), at(length, -half_tip), at(length + point_length, 0), at(length, half_tip),
           at(-tail, half_tail)},
          colour};
}

// Everything both painters place, worked out once: ten past ten and 37 seconds, the classic pose.
struct clock_layout {
  struct tick {
    point a, b;
    double width;
  };
  struct numeral {
    std::string text;
    double x, y;  // left end of the baseline
  };
  std::vector<tick> ticks;
  std::vector<numeral> numerals;
  std::vector<hand> hands;
  point glass_centre{kCentre, kCentre - kRadius * 0.45};
  double glass_rx = kRadius * 0.78, glass_ry = kRadius * 0.42;

  // advance(text) is the width of the numeral in our font: both painters centre it with the same number.
  clock_layout() = default;
  template <class Advance>
  explicit clock_layout(Advance advance) {
    for (int i = 0; i < 60; ++i) {
      const bool hour = i % 5 == 0;
      ticks.push_back({on_circle(i * 6.0, kRadius - (hour ? 32 : 18)), on_circle(i * 6.0, kRadius - 8),
                       hour ? 6.0 : 2.0});
    }
    for (int h = 1; h <= 12; ++h) {
      const std::string text = std::to_string(h);
      const point c = on_circle(h * 30.0, kRadius - 64);
      // The digits' height is about 0.73 of the size: half of it puts their middle on the circle.
      numerals.push_back({text, c.x - advance(text) / 2, c.y + 0.365 * kFontSize});
    }
    const double seconds = 37, minutes = 8 + seconds / 60, hours = 10 + minutes / 60;
    hands.push_back(make_hand(hours * 30, 118, 22, 8, 5.5, 12, kInk));
    hands.push_back(make_hand(minutes * 6, 178, 26, 6, 3.5, 12, kInk));
    hands.push_back(make_hand(seconds * 6, 196, 44, 2, 1.2, 0, kSecond));
  }
};

struct Ours : bench_support::surface_picture {
  explicit Ours(unsigned parts_ = kWhole) : surface_picture(kSide), parts(parts_) {
    font.SetFont(kFace, 0, kFontSize);
    surface.SetFont(&font);
    layout = clock_layout([this](const std::string& text) { return surface.TextWidth(text); });
    face.AddStopBytes(kFaceInner.r, kFaceInner.g, 0.0, kFaceInner.b, kFaceInner.a);
    face.AddStopBytes(kFaceOuter.r, kFaceOuter.g, 1.0, kFaceOuter.b, kFaceOuter.a);
    glass.AddStopBytes(kGlassTop.r, kGlassTop.g, 0.0, kGlassTop.b, kGlassTop.a);
    glass.AddStopBytes(kGlassBottom.r, kGlassBottom.g, 1.0, kGlassBottom.b, kGlassBottom.a);
  }

  void Draw() {
    rnd::cRendererSurface& s = surface;
    if (parts & kClear) s.ClearBytes(255, 255, 255, 255);
    if (parts & kDial) {
      s.SetFillGradient(&face);
      s.SetPenColorBytes(kInk.r, kInk.g, kInk.b, kInk.a);
      s.SetPenWidth(kRim);
      s.Circle(nullptr, kCentre, kCentre, kRadius);
    }
    if (parts & kTicks) {
      s.SetPenCap(0);
      for (const auto& t : layout.ticks) {
        s.SetPenWidth(t.width);
        s.Line(nullptr, t.a.x, t.a.y, t.b.x, t.b.y);
      }
    }
    if (parts & kNumerals) {
      s.SetTextColorBytes(kInk.r, kInk.g, kInk.b, kInk.a);
      for (const auto& n : layout.numerals) s.DrawText(n.text, nullptr, n.x, n.y);
    }
    if (parts & kHands) {
      s.PenOff();
      s.SetShadowDrop(kDrop);
      s.SetShadowTrack(3);  // down and to the right
      s.SetShadowBlur(kBlur);
      s.SetShadowColorBytes(0, 0, 0, kShadowAlpha);
      for (const auto& h : layout.hands) {
        s.SetFillColorBytes(h.colour.r, h.colour.g, h.colour.b, h.colour.a);
        s.Polygon(&h.outline[0].x, int32_t(h.outline.size()), nullptr);
      }
      s.ShadowOff();
      s.SetFillColorBytes(kSecond.r, kSecond.g, kSecond.b, kSecond.a);
      s.Circle(nullptr, kCentre, kCentre, 8);
      s.PenOn();
    }
    if (parts & kGlass) {
      s.PenOff();
      s.SetFillGradient(&glass);
      s.Ellipse(nullptr, layout.glass_centre.x, layout.glass_centre.y, layout.glass_rx, layout.glass_ry);
      s.PenOn();
    }
  }

  unsigned parts;
  rnd::cFontWinTT font;
  clock_layout layout;
  rnd::cGradientRadial face;
  rnd::cGradientLinearY glass;
};

template <unsigned Parts>
struct OursPart : Ours {
    static constexpr const char* kName = Parts == kWhole ? "clock_frame"
        : (Parts & ~kClear) == kNumerals                 ? "clock_text"
        : (Parts & ~kClear) == kHands                    ? "clock_hands"
                                                         : "clock_rest";
    OursPart() : Ours(Parts) { }
};

BENCHMARK(bench_support::time_surface_scene<OursPart<kWhole>>)->Name("clock_frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_support::time_surface_scene<OursPart<kNumerals>>)->Name("clock_text")->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_support::time_surface_scene<OursPart<kRest>>)->Name("clock_rest")->Unit(benchmark::kMicrosecond);

// Each part alone (Arg: its bit), to see where a frame's time goes.
void time_part(benchmark::State& state) {
  Ours scene(unsigned(state.range(0)));
  for (auto _ : state) {
    scene.Draw();
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPartNames[std::countr_zero(unsigned(state.range(0)))]);
}
BENCHMARK(time_part)->Name("clock_part")->RangeMultiplier(2)->Range(kClear, kGlass)->Unit(benchmark::kMicrosecond);

#if DIALORA_HAVE_CAIRO
void set_source(cairo_t* cr, rgba c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }
void add_stop(cairo_pattern_t* p, double offset, rgba c) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Two box blurs of width r + 1, the second shifted by one against the first where the width is even,
// make the triangle of width 2r + 1 that the surface's stack blur of radius r applies: both sides do
// the same blur, each in its simplest form. One direction of one pass over a line of n values step
// apart.
void box_pass(uint8_t* line, int n, int step, int r, int left, std::vector<uint8_t>& scratch) {
  const int width = r + 1;
  scratch.resize(size_t(n));
  for (int i = 0; i < n; ++i) scratch[size_t(i)] = line[i * step];
  int sum = 0;
  // The window of pixel i covers i - left .. i - left + width - 1; outside the mask is 0.
  for (int k = -left; k < -left + width; ++k) sum += k >= 0 && k < n ? scratch[size_t(k)] : 0;
  for (int i = 0; i < n; ++i) {
    line[i * step] = uint8_t((sum + width / 2) / width);
    const int out = i - left, in = i - left + width;
    if (out >= 0 && out < n) sum -= scratch[size_t(out)];
    if (in >= 0 && in < n) sum += scratch[size_t(in)];
  }
}

void box_blur(uint8_t* data, int w, int h, int stride, int r, std::vector<uint8_t>& scratch) {
  for (int pass = 0; pass < 2; ++pass) {
    const int left = pass == 0 ? (r + 1) / 2 : r / 2;
    for (int y = 0; y < h; ++y) box_pass(data + size_t(y) * stride, w, 1, r, left, scratch);
    for (int x = 0; x < w; ++x) box_pass(data + x, h, stride, r, left, scratch);
  }
}

struct Theirs {
  explicit Theirs(Ours& ours) : layout(ours.layout), font(kFace) {
    for (const auto& n : layout.numerals) font.append_glyphs(ours.font, n.text, n.x, n.y, glyphs);
    options = cairo_font_options_create();
    // Our glyphs are unhinted outlines: cairo is asked for the same.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    mask.resize(size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, kSide + 64)) * (kSide + 64));
  }
  explicit Theirs(Ours& ours, unsigned parts_) : Theirs(ours) { parts = parts_; }
  ~Theirs() { cairo_font_options_destroy(options); }
  Theirs(const Theirs&) = delete;
  Theirs& operator=(const Theirs&) = delete;

  static void polygon(cairo_t* cr, const std::vector<point>& pts) {
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
  }

  // The shadow as the surface makes it: the shape moved by the drop, filled into an 8-bit mask over its
  // box grown by the blur, blurred (box_blur), and the mask painted in the shadow colour.
  void shadow(cairo_t* cr, const hand& h) {
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (const point& p : h.outline) {
      x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    }
    const int mx = int(std::floor(x1 + kDrop - kBlur)), my = int(std::floor(y1 + kDrop - kBlur));
    const int w = int(std::ceil(x2 + kDrop + kBlur)) - mx, hgt = int(std::ceil(y2 + kDrop + kBlur)) - my;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    std::fill(mask.begin(), mask.begin() + ptrdiff_t(stride) * hgt, uint8_t(0));
    cairo_surface_t* m = cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, w, hgt, stride);
    cairo_t* mc = cairo_create(m);
    cairo_translate(mc, kDrop - mx, kDrop - my);
    polygon(mc, h.outline);
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_flush(m);
    box_blur(mask.data(), w, hgt, stride, kBlur, scratch);
    cairo_surface_mark_dirty(m);
    cairo_set_source_rgba(cr, 0, 0, 0, kShadowAlpha / 255.0);
    cairo_mask_surface(cr, m, mx, my);
    cairo_surface_destroy(m);
  }

  void operator()(cairo_t* cr) {
    if (parts & kClear) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (parts & kDial) {
      cairo_new_path(cr);
      cairo_arc(cr, kCentre, kCentre, kRadius, 0, 2 * kPi);
      cairo_pattern_t* g = cairo_pattern_create_radial(kCentre, kCentre, 0, kCentre, kCentre, kRadius);
      add_stop(g, 0, kFaceInner);
      add_stop(g, 1, kFaceOuter);
      cairo_set_source(cr, g);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(g);
      set_source(cr, kInk);
      cairo_set_line_width(cr, kRim);
      cairo_stroke(cr);
    }
    if (parts & kTicks) {
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      set_source(cr, kInk);
      for (const auto& t : layout.ticks) {
        cairo_set_line_width(cr, t.width);
        cairo_move_to(cr, t.a.x, t.a.y);
        cairo_line_to(cr, t.b.x, t.b.y);
        cairo_stroke(cr);
      }
    }
    if (parts & kNumerals) {
      cairo_set_font_face(cr, font.face());
      cairo_set_font_size(cr, kFontSize);
      cairo_set_font_options(cr, options);
      set_source(cr, kInk);
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
    if (parts & kHands) {
      for (const auto& h : layout.hands) {
        shadow(cr, h);
        polygon(cr, h.outline);
        set_source(cr, h.colour);
        cairo_fill(cr);
      }
      cairo_arc(cr, kCentre, kCentre, 8, 0, 2 * kPi);
      set_source(cr, kSecond);
      cairo_fill(cr);
    }
    if (parts & kGlass) {
      const point c = layout.glass_centre;
      cairo_save(cr);
      cairo_translate(cr, c.x, c.y);
      cairo_scale(cr, layout.glass_rx, layout.glass_ry);
      cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr);
      cairo_pattern_t* g = cairo_pattern_create_linear(0, c.y - layout.glass_ry, 0, c.y + layout.glass_ry);
      add_stop(g, 0, kGlassTop);
      add_stop(g, 1, kGlassBottom);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
    }
  }

  unsigned parts = kWhole;
  const clock_layout& layout;
  bench_support::cairo_font font;
  cairo_font_options_t* options = nullptr;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<uint8_t> mask;
  std::vector<uint8_t> scratch;
};

// Each part alone drawn by cairo, beside clock_part.
void time_cairo_part(benchmark::State& state) {
  Ours ours(unsigned(state.range(0)));
  bench_support::picture pic(kSide, kSide);
  bench_support::cairo_target cairo(pic);
  Theirs theirs(ours, unsigned(state.range(0)));
  for (auto _ : state) {
    theirs(cairo.cr());
    cairo.flush();
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPartNames[std::countr_zero(unsigned(state.range(0)))]);
}
BENCHMARK(time_cairo_part)->Name("clock_part_cairo")->RangeMultiplier(2)->Range(kClear, kGlass)->Unit(benchmark::kMicrosecond);

template <unsigned Parts>
bench_support::best_times compare() {
  OursPart<Parts> ours;
  Theirs theirs(ours, Parts);
  return bench_support::print_surface_ratio(ours.kName, ours, [&] { ours.Draw(); }, [&](cairo_t* cr) { theirs(cr); });
}
#endif

// The same frame for Skia (through the canvas of skia_peer.js): the same geometry, gradients and
// font file; the hands' shadows by the canvas's own shadow, whose Gaussian of the same spread (a
// stack blur of radius r spreads like a Gaussian of deviation sqrt(r (r + 2) / 6)) stands for ours.
void skia_clock(bench_support::skia_script& s, const clock_layout& layout, unsigned parts)
{
    using stop = bench_support::skia_script::stop;
    auto colour = [&](rgba c) { s.colour(c.r, c.g, c.b, c.a); };
    auto polygon = [&](const std::vector<point>& pts) {
        s.begin_path();
        s.move_to(pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) s.line_to(pts[i].x, pts[i].y);
        s.close();
    };
    // Every draw starts from the cleared picture, as ours does.
    if (parts & kClear) s.clear(255, 255, 255, 255);
    if (parts & kDial) {
        s.radial(kCentre, kCentre, 0, kCentre, kCentre, kRadius,
            {stop{0, kFaceInner.r, kFaceInner.g, kFaceInner.b, kFaceInner.a},
                stop{1, kFaceOuter.r, kFaceOuter.g, kFaceOuter.b, kFaceOuter.a}});
        s.begin_path();
        s.ellipse(kCentre, kCentre, kRadius, kRadius);
        s.fill();
        colour(kInk);
        s.pen(kRim, "butt", "miter");
        s.stroke();
    }
    if (parts & kTicks) {
        colour(kInk);
        for (const auto& t : layout.ticks) {
            s.pen(t.width, "butt", "miter");
            s.begin_path();
            s.move_to(t.a.x, t.a.y);
            s.line_to(t.b.x, t.b.y);
            s.stroke();
        }
    }
    if (parts & kNumerals) {
        colour(kInk);
        s.font(kFontSize, test_support::font_file(kFace));
        for (const auto& n : layout.numerals) s.text(n.x, n.y, n.text);
    }
    if (parts & kHands) {
        s.shadow(kDrop, kDrop, 2 * std::sqrt(kBlur * (kBlur + 2) / 6.0), 0, 0, 0, kShadowAlpha);
        for (const auto& h : layout.hands) {
            colour(h.colour);
            polygon(h.outline);
            s.fill();
        }
        s.shadow_off();
        colour(kSecond);
        s.begin_path();
        s.ellipse(kCentre, kCentre, 8, 8);
        s.fill();
    }
    if (parts & kGlass) {
        const point c = layout.glass_centre;
        s.linear(0, c.y - layout.glass_ry, 0, c.y + layout.glass_ry,
            {stop{0, kGlassTop.r, kGlassTop.g, kGlassTop.b, kGlassTop.a},
                stop{1, kGlassBottom.r, kGlassBottom.g, kGlassBottom.b, kGlassBottom.a}});
        s.begin_path();
        s.ellipse(c.x, c.y, layout.glass_rx, layout.glass_ry);
        s.fill();
    }
}

// Every scene timed against Skia clears the picture first on both sides: what an earlier draw left
// in the picture changes what blending costs.
template <unsigned Parts>
void skia_compare(bench_support::skia_process& skia)
{
    static_assert((Parts & kClear) != 0);
    OursPart<Parts> ours;
    ours.Draw();
    bench_support::picture pic = ours.copy();
    bench_support::print_skia_scene_ratio(skia, ours.kName, pic, [&] { ours.Draw(); });
}

void skia_lines()
{
    if (std::getenv("DIALORA_BENCH_OURS_ONLY")) return; // A/B runs of our own road
    bench_support::skia_script script(kSide, kSide);
    const Ours sizes; // the layout, with our advances
    const std::pair<const char*, unsigned> scenes[] = {{"clock_frame", kWhole},
        {"clock_text", kNumerals | kClear}, {"clock_rest", kRest},
        {"clock_hands", kHands | kClear}};
    for (const auto& [name, parts] : scenes) {
        script.scene(name);
        skia_clock(script, sizes.layout, parts);
    }
    bench_support::pinned_here pinned;
    bench_support::skia_process skia(script.text());
    if (!skia.ok()) {
        std::printf("skia not available: %s\n", skia.why().c_str());
        return;
    }
    skia_compare<kWhole>(skia);
    skia_compare<kNumerals | kClear>(skia);
    skia_compare<kRest>(skia);
    skia_compare<kHands | kClear>(skia);
}

void closing_lines() {
    skia_lines();
#if DIALORA_HAVE_CAIRO
  const bench_support::best_times whole = compare<kWhole>();
  std::printf("frame-us clock_frame %.1f\n", whole.ours * 1e6);
  const bench_support::best_times text = compare<kNumerals>();
  const bench_support::best_times rest = compare<kRest>();
  std::printf("frame-us clock_text %.1f cairo %.1f\n", text.ours * 1e6, text.theirs * 1e6);
  std::printf("frame-us clock_rest %.1f cairo %.1f\n", rest.ours * 1e6, rest.theirs * 1e6);
  // The hands alone: the shadows, which cairo draws through a blurred mask of its own.
  compare<kHands>();
#else
  OursPart<kWhole> ours;
  const bench_support::best_times whole = bench_support::interleaved_times([&] { ours.Draw(); }, [] {});
  std::printf("frame-us clock_frame %.1f\n", whole.ours * 1e6);
#endif
}

}  // namespace

int main(int argc, char** argv) { return bench_support::surface_bench_run(argc, argv, closing_lines); }
