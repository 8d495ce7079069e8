// Test helper for the platform and framework tests: the framework form of a POSIX path built in a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace platform_test {

inline std::string framework_form(const std::string& posix) {
  const auto p = platform::to_framework_path(posix);
  EXPECT_TRUE(p.ok()) << posix;
  return p.value;
}

}  // namespace platform_test
