// Fuzz target: the design document's definition blocks read from any Runemark text. Every "ClockState"
// structure is read into a clock state record and every "gradient" structure into a gradient
// definition (by its own label); each record is written back, and the written text must read back into
// a record that writes the same text again. Each gradient is also built and painted as fill and pen on
// a small surface, so that values no design would hold (flattened scales, huge distances, any step
// count) reach the renderer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "design/com_gradient.h"
#include "design/com_skins_clock_state.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_write_flow.h"
#include "fuzz/fuzz_support.h"
#include "images/pmk_bitmaps.h"
#include "markup/rnmk_parser.h"
#include "render/pmk_renderer_surface.h"
#include "render/rnd_startup.h"

namespace {

std::string written(pmk::cWriteFlow& flow) {
  std::string out(size_t(flow.Written()), '\0');
  if (!flow.Seek(0) || (!out.empty() && !flow.Read(out.data(), int32_t(out.size())))) std::abort();
  return out;
}

std::unique_ptr<mkp::cParserRunemark> parse(const std::string& text) {
  auto parser = std::make_unique<mkp::cParserRunemark>();
  pmk::cEncoding en;
  en.AttachCharString(text, 0);
  if (!parser->OpenEncoding(&en)) return nullptr;
  return parser;
}

const mkp::rRMToken* first_structure(const mkp::cParserRunemark& parser) {
  for (const mkp::rRMToken* t = parser.FirstToken(); t != nullptr; t = t->next)
    if (t->kind == mkp::RMT_STRUCTURE) return t;
  return nullptr;
}

std::string write_state(const dsn::rClockState& s) {
  pmk::cWriteFlow flow;
  if (!flow.CreateNew()) std::abort();
  s.Write(flow, "");
  return written(flow);
}

std::string write_gradient(const dsn::rGradient& g, const std::string& label) {
  pmk::cWriteFlow flow;
  if (!flow.CreateNew()) std::abort();
  g.Write(flow, "", "", label);
  return written(flow);
}

void clock_state(const mkp::rRMToken* t) {
  dsn::rClockState s;
  s.Init();
  const mkp::rRMToken* cursor = t;
  if (!s.Read(cursor)) return;
  FUZZ_CHECK(cursor != nullptr);
  const std::string text = write_state(s);
  auto again = parse(text);
  FUZZ_CHECK(again != nullptr);
  dsn::rClockState back;
  back.Init();
  cursor = first_structure(*again);
  FUZZ_CHECK(back.Read(cursor));
  FUZZ_CHECK(write_state(back) == text);
}

void paint(dsn::rGradient& g) {
  static img::cBitmap* bitmap = [] {
    auto* b = new img::cBitmap(12, 12, img::kind32RGBA);
    b->Create(0, 0);
    return b;
  }();
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  if (!target.Attach(bitmap) || !surface.Attach(&target)) std::abort();
  if (g.ApplyAsFill(surface)) surface.Rectangle(nullptr, 1, 1, 11, 11);
  surface.SetPenWidth(3);
  if (g.ApplyAsPen(surface)) surface.Line(nullptr, 0, 0, 12, 12);
  dsn::rDistortionAnimator a;
  a.Init();
  a.Reset(g);
  for (double now = 0; now < 50; now += 10) a.Step(now);
  a.Apply(surface);
  surface.Detach();
}

void gradient(const mkp::rRMToken* t) {
  const std::string label = t->payload.structure->label;
  dsn::rGradient g;
  const mkp::rRMToken* cursor = t;
  if (!g.Read(cursor, label)) return;
  FUZZ_CHECK(cursor != nullptr);
  const std::string text = write_gradient(g, label);
  auto again = parse(text);
  FUZZ_CHECK(again != nullptr);
  dsn::rGradient back;
  cursor = first_structure(*again);
  FUZZ_CHECK(back.Read(cursor, label));
  FUZZ_CHECK(write_gradient(back, label) == text);
  paint(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::images_once(), rnd::render_startup(), true);
  (void)started;
  auto parser = parse(std::string(reinterpret_cast<const char*>(data), size));
  if (parser == nullptr) return 0;
  int structures = 0;
  for (const mkp::rRMToken* t = parser->FirstToken(); t != nullptr && structures < 16; t = t->next) {
    if (t->kind != mkp::RMT_STRUCTURE || t->payload.structure == nullptr) continue;
    ++structures;
    clock_state(t);
    gradient(t);
  }
  return 0;
}
