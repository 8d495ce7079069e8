// Fuzz target: any text read as a clock design document (header, settings, window state and layers
// through the element parser). A document that reads is written back with every entry, and the written
// text must read again into a design that writes the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "fuzz/fuzz_support.h"
#include "render/rnd_startup.h"

namespace {

std::string written(pmk::cWriteFlow& flow) {
  std::string out(size_t(flow.Written()), '\0');
  if (!flow.Seek(0) || (!out.empty() && !flow.Read(out.data(), int32_t(out.size())))) std::abort();
  return out;
}

bool read(dsn::rSkinClock& d, const std::string& text) {
  pmk::cWriteFlow flow;
  if (!flow.CreateNew() || (!text.empty() && !flow.Write(text.data(), int32_t(text.size()))) || !flow.Seek(0))
    std::abort();
  return d.ReadFromFlow(&flow);
}

std::string write(const dsn::rSkinClock& d) {
  pmk::cWriteFlow flow;
  if (!flow.CreateNew()) std::abort();
  flow.WriteLine("~\\dialora@clock\\");
  d.Write(flow, "  ", true);
  flow.WriteLine("~\\\\");
  return written(flow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::images_once(), rnd::render_startup(), true);
  (void)started;
  dsn::rSkinClock d;
  if (!read(d, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  // Texts holding control characters (the markup makes them from "%" pieces) are written back as such
  // pieces, so every text written reads again.
  const std::string text = write(d);
  dsn::rSkinClock again;
  if (!read(again, text)) std::abort();
  if (write(again) != text) std::abort();
  return 0;
}
