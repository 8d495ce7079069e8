// Fuzz target: a stored colour-name block ("CNL1.0") read by cColorNamesList::Open, then looked up.
// Open must refuse any damaged block cleanly; a block it accepts must answer lookups without reading
// outside its image.
#include <cstddef>
#include <cstdint>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "images/img_startup.h"
#include "images/pmk_colors_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    pmk::framework_startup();
    img::images_startup();
    return true;
  }();
  (void)started;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, int64_t(size));
  if (!flow.Open()) return 0;
  img::cColorNamesList list;
  if (!list.Open(&flow)) return 0;
  img::rColorFind found;
  for (const char* name : {"red", "enum_by_name", "enum_by_color", "Gray", "zz"}) {
    list.Find(&found, name, "");
    for (uint32_t i = 1; i <= list.FamilyCount(); ++i) list.Find(&found, name, list.Family(i)->name);
  }
  return 0;
}
