// Helpers of the assets tests: the built-in files by name, pictures decoded from them, and where the
// build put the chimes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "images/pmk_png.h"
#include "render/pmk_svg.h"
#include "tests/support/test_output.h"

namespace assets_test {

// The bytes registered under a name, empty when it is not registered.
inline std::string_view registered(std::string_view name) {
  const pmk::rResourceEntry* e = pmk::resource_find(name);
  if (e == nullptr) return {};
  return {static_cast<const char*>(e->data), size_t(e->size)};
}

// A picture read from the registered bytes with its own reader, so what it logged can be asked.
inline std::unique_ptr<rnd::cImageSVG> open_svg(std::string_view name) {
  auto svg = std::make_unique<rnd::cImageSVG>();
  const std::string_view bytes = registered(name);
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  if (bytes.empty() || !flow.Open() || !svg->Open(&flow, nullptr)) return nullptr;
  return svg;
}

// The generated chimes live in the build tree's assets folder, beside the test output folder.
inline std::filesystem::path build_assets_dir() {
  return test_support::test_output_dir().parent_path() / "assets";
}

inline std::string digit_name(char family, int digit) {
  return std::string("..\\digit_") + family + (digit == 10 ? std::string("dot") : std::to_string(digit)) +
         ".svg";
}

}  // namespace assets_test
