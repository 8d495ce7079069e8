// The rich text in DejaVu Sans: a 2,000-word Runemark document with spans, links and a tag block,
// set, formatted and laid out at width 600 and rendered on a 600 x 4000 target; a re-layout at another
// width; and a dialog-sized text of 200 words. Prints "richtext-ms <scene> <median ms>" for each, and
// "drawtext-ratio render <ours/DrawText>": the document's Render against drawing the same strings at
// the same places with DrawText alone (the physical limit of the surface's text).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"
#include "bench/surface_peer.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/rnd_startup.h"

namespace {

const char* const kWords[] = {"clock", "alarm", "hand", "minute", "design", "window", "layer", "glass",
                              "digit", "face", "quiet", "ring", "tray", "second", "date", "shadow"};

// words words of running text: every 10th bold, every 17th italic, every 25th a link, a paragraph
// space every 150 words and, with tags, a bulleted block of five rows after the first paragraph.
std::string document(int words, bool tags) {
  std::string text = "~{text <alignx=justify; spacing=2>}";
  for (int i = 0; i < words; ++i) {
    const std::string w = kWords[i % 16];
    if (i % 25 == 0) {
      text += "~<href=\"https://example.org/" + w + "\">" + w + "~>";
    } else if (i % 10 == 0) {
      text += "~<b>" + w + "~>";
    } else if (i % 17 == 0) {
      text += "~<i; ct=[40,40,160]>" + w + "~>";
    } else {
      text += w;
    }
    text += (i % 150 == 149) ? "~(p)" : " ";
    if (tags && i == 149) {
      text += "~[tags <twidth:ch=3>]";
      for (int r = 0; r < 5; ++r) text += "~{tag}~<b>+~>~}row " + std::to_string(r) + " of the tag block with some words~(p)";
      text += "~]";
    }
  }
  return text;
}

struct Target {
  Target(int w, int h) : bmp(std::make_unique<img::cBitmap>(w, h, img::kind32BGRA)) {
    bmp->Create(0, 0);
    Clear();
    target.Attach(bmp.get());
    surface.Attach(&target);
    font.SetFont("DejaVu Sans", 0, 15);
    surface.SetFont(&font);
    surface.SetTextColorARGB(0xFF000000u);
  }
  void Clear() {
    for (int y = 0; y < bmp->Height(); ++y) std::memset(bmp->Row(y), 255, size_t(bmp->RowBytes()));
  }
  std::unique_ptr<img::cBitmap> bmp;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  rnd::cFontWinTT font;
};

bool prepare(Target& t, mkp::cComplexText& doc, const std::string& text, double width) {
  return doc.SetText(text) && doc.Format(&t.surface, &t.font, mkp::caLeft, mkp::caBottom, 0, 1) &&
         doc.Layout(width);
}

void BM_RichTextLayout(benchmark::State& state) {
  Target t(600, 100);
  const std::string text = document(int(state.range(0)), true);
  for (auto _ : state) {
    mkp::cComplexText doc;
    benchmark::DoNotOptimize(prepare(t, doc, text, 600));
  }
}
BENCHMARK(BM_RichTextLayout)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RichTextRelayout(benchmark::State& state) {
  Target t(600, 100);
  mkp::cComplexText doc;
  prepare(t, doc, document(2000, true), 600);
  double width = 500;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.Layout(width));
    width = width == 500 ? 600 : 500;
  }
}
BENCHMARK(BM_RichTextRelayout)->Unit(benchmark::kMillisecond);

void BM_RichTextRender(benchmark::State& state) {
  Target t(600, 4000);
  mkp::cComplexText doc;
  prepare(t, doc, document(2000, true), 600);
  for (auto _ : state) benchmark::DoNotOptimize(doc.Render(&t.surface, 6, 0, 0, nullptr));
}
BENCHMARK(BM_RichTextRender)->Unit(benchmark::kMillisecond);

template <class Body>
double median_ms(int runs, Body&& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The strings of every visible bit of the document's top-level runs, with their pen positions.
struct Placed {
  std::string text;
  double x, y;
  uint8_t align_y;
};
std::vector<Placed> placed_strings(const mkp::cComplexText& doc) {
  std::vector<Placed> out;
  for (const mkp::rLayoutEntry& e : doc.Entries()) {
    const auto* run = dynamic_cast<const mkp::cBoxComplex*>(e.box.get());
    if (run == nullptr) continue;
    for (const mkp::rTextBit& b : run->Bits().bits)
      if (b.kind == mkp::tbString && b.visible) out.push_back({b.ring, run->x + b.x, run->y + b.y, b.aligny});
  }
  return out;
}

void print_lines() {
  Target t(600, 4000);
  const std::string big = document(2000, true);
  const std::string dialog = document(200, false);
  const double layout = median_ms(15, [&] {
    mkp::cComplexText doc;
    prepare(t, doc, big, 600);
  });
  mkp::cComplexText doc;
  prepare(t, doc, big, 600);
  double width = 500;
  const double relayout = median_ms(15, [&] {
    doc.Layout(width);
    width = width == 500 ? 600 : 500;
  });
  doc.Layout(600);
  const double render = median_ms(9, [&] { doc.Render(&t.surface, 6, 0, 0, nullptr); });
  const double dialog_ms = median_ms(51, [&] {
    mkp::cComplexText d;
    prepare(t, d, dialog, 400);
  });
  std::printf("richtext-ms layout %.3f\n", layout);
  std::printf("richtext-ms relayout %.3f\n", relayout);
  std::printf("richtext-ms render %.3f\n", render);
  std::printf("richtext-ms dialog %.3f\n", dialog_ms);

  // The same strings drawn plainly (links as plain text, no glow), timed alternately with Render.
  const std::vector<Placed> strings = placed_strings(doc);
  const double ratio = bench_support::interleaved_ratio([&] { doc.Render(&t.surface, 6, 0, 0, nullptr); },
                                                        [&] {
                                                          for (const Placed& p : strings) {
                                                            t.surface.SetTextAlign(1, p.align_y);
                                                            t.surface.DrawText(p.text, nullptr, p.x, p.y);
                                                          }
                                                        });
  std::printf("drawtext-ratio render %.3f\n", ratio);
}

}  // namespace

int main(int argc, char** argv) { return bench_support::surface_bench_run(argc, argv, print_lines); }
