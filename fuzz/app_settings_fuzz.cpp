// Fuzz target: the settings document, which a user may edit by hand, read into the settings record from
// any text. The record is written back, and the written document must read into a record that writes
// the same document again (the time of saving aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/com_app_commons.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string body(const std::string& document) {
  const size_t at = document.find("~\\config@app_commons\\");
  if (at == std::string::npos) std::abort();
  return document.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  app::rAppCommons first;
  if (!app::ReadAppCommonsText(first, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string written = app::AppCommonsText(first);
  app::rAppCommons second;
  if (!app::ReadAppCommonsText(second, written)) std::abort();
  if (body(app::AppCommonsText(second)) != body(written)) std::abort();
  return 0;
}
