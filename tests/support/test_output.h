// Where tests put what they render (PNG pictures to look at): $DIALORA_TEST_OUTPUT, set by CTest,
// or ./test-output when a test binary is run by hand.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

inline std::filesystem::path test_output_dir() {
  const char* env = std::getenv("DIALORA_TEST_OUTPUT");
  std::filesystem::path dir = (env && *env) ? env : "test-output";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace test_support
