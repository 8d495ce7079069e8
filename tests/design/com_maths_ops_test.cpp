/*
 * Checks the design expression evaluator from text to number: SetText parses a text and looks
 * names up in a resource list, Evaluate computes the result, and ToText writes the parsed form
 * back. The table-driven expression tests build a fresh cMathsOps for each row, so no parse state
 * passes between rows. The remaining tests cover number formatting and the nesting limit at its
 * exact boundary.
 */
#include "design/com_maths_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/design/design_model_fixtures.h"

namespace dsn {
namespace {

using design_test::empty_design;

// Scene 380: F = 380 / sqrt 2 = 268.7006; the face's left edge (380 - F) / 2 = 55.6497.
constexpr double kFace = 268.70057685088806;

// Parsing and evaluating are judged apart, because a text such as 5/0 parses and fails only when
// computed. Rows that fail at either step carry the value 0, which Evaluate must then return.
struct Case {
  const char* text;
  bool parses;
  double value;  // when it parses
  bool evaluates;
  const char* why;
};

TEST(DesignExpressions, ParseAndEvaluateStrictlyLeftToRight) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_number(resources, "hand_len", 4);
  // A name of the wrong kind shows up only at evaluation: label*2 parses because the entry exists,
  // while unknown+1 is already refused by SetText.
  design_test::add_text(resources, "label", "twelve");
  // scfx and scfy are negative offsets of about -55.65, so scdy-scfy grows: 380 + 55.6497 =
  // 435.6497.
  const Case cases[] = {
      {"scdx/2", true, 190, true, "the scene size 380 halved"},
      {"1+2*3", true, 9, true, "no precedence: (1+2)*3"},
      {"2+3*4", true, 20, true, "(2+3)*4"},
      {"10-2-3", true, 5, true, "(10-2)-3"},
      {"(1+(2*3))/7", true, 1, true, "nested parentheses first: 7/7"},
      {"5/0", true, 0, false, "a division by zero fails"},
      {"scdx+", true, 380, true, "a trailing operator is kept and ignored"},
      {"1 + 2", true, 3, true, "blanks are dropped"},
      {"-blen", true, -kFace, true, "a leading minus is 0 - blen"},
      {"scfx", true, -(380 - kFace) / 2, true, "minus the face's left edge"},
      {"scdy-scfy", true, 380 + (380 - kFace) / 2, true, "scene height minus scene top"},
      {"(hand_len+4)*2", true, 16, true, "a named number"},
      {"label*2", true, 0, false, "a named text is no number"},
      {"1.2.3+1", true, 1, true, "two dots read as 0"},
      {"(-3)*2", true, -6, true, "a minus may open a parenthesis"},
      {"SCDX/2", false, 0, false, "upper case is no name"},
      {"2*-3", false, 0, false, "a minus after an operator"},
      {"((1+2)", false, 0, false, "an unclosed parenthesis"},
      {"", false, 0, false, "empty"},
      {"   ", false, 0, false, "only blanks"},
      {"unknown+1", false, 0, false, "a name the list does not hold"},
      {"(1)2", false, 0, false, "only an operator may follow ')'"},
      {"2x", false, 0, false, "a letter inside a number"},
      {"1+()", false, 0, false, "an empty parenthesis"},
  };
  for (const Case& c : cases) {
    cMathsOps ops(design.get());
    EXPECT_EQ(ops.SetText(c.text, &resources), c.parses) << c.text << ": " << c.why;
    EXPECT_EQ(ops.ParseFailed(), !c.parses) << c.text;
    EXPECT_NEAR(ops.Evaluate(), c.value, 1e-9) << c.text << ": " << c.why;
    // Evaluated is read after Evaluate because it reports how that computation ended.
    EXPECT_EQ(ops.Evaluated(), c.evaluates) << c.text << ": " << c.why;
  }
}

TEST(DesignExpressions, NamesNeedAList) {
  auto design = empty_design();
  cMathsOps ops(design.get());
  // scdx is built in and parses without a list; hand_len can come only from one, so a null list
  // makes the parse fail.
  EXPECT_TRUE(ops.SetText("scdx", nullptr));
  EXPECT_FALSE(ops.SetText("hand_len", nullptr));
}

TEST(DesignExpressions, TextFormWritesOperandsAndSpacedOperators) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  // Added in mixed case but named in lower case below, so the hand_len row also shows that the
  // entry's case does not hinder the lookup.
  design_test::add_number(resources, "Hand_Len", 4);
  // A leading minus is held as 0 - operand and written without that zero, so a typed 0-1 also
  // comes back as -1.
  const struct {
    const char* text;
    const char* form;
  } cases[] = {
      {"-scdx/2.50", "-scdx / 2.5"},
      {"(hand_len+4)*2", "(hand_len + 4) * 2"},
      {"scfx+scfy*blen-scdy", "scfx + scfy * blen - scdy"},
      {"0.12345", "0.1235"},
      {"scdx+", "scdx + "},
      {"0-1", "-1"},
  };
  for (const auto& c : cases) {
    cMathsOps ops(design.get());
    ASSERT_TRUE(ops.SetText(c.text, &resources)) << c.text;
    EXPECT_EQ(ops.ToText(), c.form) << c.text;
  }
}

// A value that rounds to zero must lose its sign too: -0.00001 gives 0, not -0.
TEST(DesignExpressions, NumbersWriteAtMostFourDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {3, "3"},
      {0.12345, "0.1235"},  // 0.12345 is stored a little above, so it rounds up
      {-0.00001, "0"},
      {-1.25, "-1.25"},
      {88888888888888.203125, "88888888888888.2031"},  // a fraction beyond 2^53 / 10000 is kept
      {888888888888888832.0, "888888888888888832"},    // no bare "." after a whole number
  };
  for (const auto& c : cases) EXPECT_EQ(design_number_text(c.value), c.text) << c.value;
}

TEST(DesignExpressions, DeepNestingIsRefusedNotRecursedInto) {
  auto design = empty_design();
  std::string text(cMathsOps::cnMaxDepth + 1, '(');
  text += "1" + std::string(cMathsOps::cnMaxDepth + 1, ')');
  cMathsOps ops(design.get());
  EXPECT_FALSE(ops.SetText(text, nullptr));
  // Exactly cnMaxDepth parentheses must still parse, and on the same object that has just refused
  // one more.
  std::string ok(cMathsOps::cnMaxDepth, '(');
  ok += "1" + std::string(cMathsOps::cnMaxDepth, ')');
  EXPECT_TRUE(ops.SetText(ok, nullptr));
  EXPECT_EQ(ops.Value(), 1);
}

}  // namespace
}  // namespace dsn
