// Fuzz target: the design's value texts. With an even first byte the rest is a design expression,
// parsed against the empty clock design and a list holding a named number "hand" and a named text
// "label", evaluated and written back: a text that parsed writes a text form that parses again and
// writes itself unchanged, and a successful evaluation is a finite number. With an odd first byte the
// rest is a Runemark text whose "animation" tags are read (each by its own type), written, read back
// and written again to the same text. Nothing may crash or hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "design/com_avalue.h"
#include "design/com_draw_entries.h"
#include "design/com_maths_ops.h"
#include "design/com_skins_model.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_write_flow.h"
#include "fuzz/fuzz_support.h"
#include "markup/rnmk_parser.h"

namespace {

struct Scene {
  dsn::rSkinClock design;
  dsn::cDrawEntries* names = nullptr;
  Scene() {
    design.NewDesign();
    names = design.LayerByChar('0');
    dsn::rDrawEntry* hand = names->AppendEntry();
    hand->kind = dsn::kindNamedValue;
    hand->name = "hand";
    hand->element = std::make_unique<dsn::rObjNamedValue>(true, 4.5, std::string());
    dsn::rDrawEntry* label = names->AppendEntry();
    label->kind = dsn::kindNamedValue;
    label->name = "label";
    label->element = std::make_unique<dsn::rObjNamedValue>(false, 0, "text");
  }
};

void expression(Scene& scene, const std::string& text) {
  dsn::cMathsOps ops(&scene.design);
  const bool parsed = ops.SetText(text, scene.names);
  const double value = ops.Value();
  FUZZ_CHECK(!ops.Evaluated() || std::isfinite(value));
  FUZZ_CHECK(ops.Evaluated() || value == 0.0);
  if (!parsed) return;
  const std::string form = ops.ToText();
  dsn::cMathsOps again(&scene.design);
  FUZZ_CHECK(again.SetText(form, scene.names));
  FUZZ_CHECK(again.ToText() == form);
}

std::unique_ptr<mkp::cParserRunemark> parse(const std::string& text) {
  auto parser = std::make_unique<mkp::cParserRunemark>();
  pmk::cEncoding en;
  en.AttachCharString(text, 0);
  if (!parser->OpenEncoding(&en)) return nullptr;
  return parser;
}

std::string written(pmk::cWriteFlow& flow) {
  std::string out(size_t(flow.Written()), '\0');
  if (!flow.Seek(0) || (!out.empty() && !flow.Read(out.data(), int32_t(out.size())))) std::abort();
  return out;
}

// The animation's text form, or "" when the first animation tag of the text is not one.
std::string animation_text(const mkp::cParserRunemark& parser, std::string& type) {
  for (const mkp::rRMToken* t = parser.FirstToken(); t != nullptr; t = t->next) {
    if (t->kind != mkp::RMT_METADATA || t->payload.metadata == nullptr) continue;
    if (type.empty()) type = t->payload.metadata->label;
    dsn::cAnimation a;
    if (!a.Read(t, type)) continue;
    pmk::cWriteFlow flow;
    if (!flow.CreateNew()) std::abort();
    a.Write(flow, "  ", type);
    return written(flow);
  }
  return {};
}

void animations(const std::string& text) {
  const auto parser = parse(text);
  if (!parser) return;
  std::string type;
  const std::string form = animation_text(*parser, type);
  // A type holding what a label cannot (a blank, a "<") makes a tag that reads as something else.
  if (form.empty() || type.empty() ||
      type.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
          std::string::npos)
    return;
  const auto again = parse(form);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(animation_text(*again, type) == form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  static Scene* scene = new Scene;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    expression(*scene, text);
  } else {
    animations(text);
  }
  return 0;
}
