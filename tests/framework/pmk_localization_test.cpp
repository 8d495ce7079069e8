/*
 * Checks that localize_text gives back the default text unless an installed callback supplies a
 * translation. The callback stays installed between calls, so the fixture removes it after each
 * test.
 */
#include "framework/pmk_localization.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace pmk;

namespace {

void translate_known(int32_t id, int32_t& status, int32_t param1, int32_t param2, std::string& out) {
  if (id == 7) {
    out = "sieben " + std::to_string(param1 + param2);
  } else {
    // A non-zero status marks the text as not translated; the output set here must then be dropped
    // in favour of the default.
    status = 1;
    out = "unused";
  }
}

void translate_throwing(int32_t, int32_t&, int32_t, int32_t, std::string& out) {
  // Partial output written before the throw must not reach the caller.
  out = "half";
  throw std::runtime_error("source gone");
}

// Installs a translation source for one test.
class Localization : public ::testing::Test {
 protected:
  void TearDown() override { localize_callback_set(nullptr); }
};

TEST_F(Localization, WithoutASourceEveryTextComesBack) {
  std::string out = "stale";
  localize_text(0, "File not found.", 0, 0, out);
  EXPECT_EQ(out, "File not found.");
  localize_text(42, "Disk read error.", 1, 2, out);
  EXPECT_EQ(out, "Disk read error.");
}

TEST_F(Localization, SourceAnswersOnlyForNonZeroIdentifiersItKnows) {
  EXPECT_EQ(localize_callback_set(translate_known), nullptr);
  struct Case {
    int32_t id;
    std::string expected;
  };
  // The source knows 7 alone and adds the parameters, so 2 + 3 gives "sieben 5"; 0 and 8 come back
  // as the default.
  const Case cases[] = {{0, "seven"}, {7, "sieben 5"}, {8, "seven"}};
  for (const Case& c : cases) {
    std::string out;
    localize_text(c.id, "seven", 2, 3, out);
    EXPECT_EQ(out, c.expected) << c.id;
  }
}

TEST_F(Localization, ThrowingSourceGivesTheDefault) {
  localize_callback_set(translate_throwing);
  std::string out;
  localize_text(3, "default", 0, 0, out);
  EXPECT_EQ(out, "default");
}

TEST_F(Localization, DefaultMayBeTheOutputItself) {
  std::string out = "same text";
  localize_text(0, out, 0, 0, out);
  EXPECT_EQ(out, "same text");
}

}  // namespace
