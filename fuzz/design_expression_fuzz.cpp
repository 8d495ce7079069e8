// Fuzz target: a design expression parsed from any text against the empty clock design and a list
// holding a named number "hand" and a named text "label", then evaluated and written back. Nothing
// may crash or hang; a text that parsed writes a text form that parses again and writes itself
// unchanged, and a successful evaluation is a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "design/com_draw_entries.h"
#include "design/com_maths_ops.h"
#include "design/com_skins_model.h"
#include "fuzz/fuzz_support.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  static Scene* scene = new Scene;
  const std::string text(reinterpret_cast<const char*>(data), size);
  dsn::cMathsOps ops(&scene->design);
  const bool parsed = ops.SetText(text, scene->names);
  const double value = ops.Value();
  FUZZ_CHECK(!ops.Evaluated() || std::isfinite(value));
  FUZZ_CHECK(ops.Evaluated() || value == 0.0);
  if (!parsed) return 0;
  const std::string form = ops.ToText();
  dsn::cMathsOps again(&scene->design);
  FUZZ_CHECK(again.SetText(form, scene->names));
  FUZZ_CHECK(again.ToText() == form);
  return 0;
}
