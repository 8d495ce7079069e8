#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/markup/complex_text_support.h"

namespace {

using namespace rt_test;

// The x of every visible string or wide bit of run 0, in order.
std::vector<double> xs(const Doc& d) {
  std::vector<double> out;
  for (const rTextBit& b : d.bits())
    if (is_text_bit(b.kind) && b.visible) out.push_back(b.x);
  return out;
}

// "a€ — “x” Ωλ": every code point 10 wide and each blank 5 in the fixed painter, so the line lays out
// as the Latin "aa b ccc dd" does.
const char* const kWideLine = "a~($20AC) ~($2014) ~($201C)x~($201D) ~($3A9)~($3BB)";

TEST(RichTextLines, WideTextIsMeasuredAndPlacedLikeLatin) {
  Doc wide(kWideLine, 0);
  Doc latin("aa b ccc dd", 0);
  ASSERT_TRUE(wide.ok && latin.ok);
  EXPECT_EQ(xs(wide), (std::vector<double>{0.0, 25.0, 40.0, 75.0}));
  EXPECT_EQ(xs(wide), xs(latin));
  EXPECT_DOUBLE_EQ(wide->TextWidth(), 95.0);
  EXPECT_DOUBLE_EQ(wide->Height(), latin->Height());
  // Broken at 60 like the Latin line: "a€ —" (35), then "“x” Ωλ" (55).
  ASSERT_TRUE(wide->Layout(60) && latin->Layout(60));
  EXPECT_EQ(xs(wide), (std::vector<double>{0.0, 25.0, 0.0, 35.0}));
  EXPECT_DOUBLE_EQ(wide->TextWidth(), 55.0);
  EXPECT_DOUBLE_EQ(wide->Height(), latin->Height());
}

// Each text goes to the painter as the surface reads it: a code point of 256 or more is one
// character, and characters that look like a character expression are drawn as written.
TEST(RichTextLines, TextWidthCountsEveryCharacterOnce) {
  struct Row {
    const char* text;
    double width;
  } rows[] = {
      {"x", 10.0},
      {"~($201C)x~($201D)", 30.0},
      {kWideLine, 95.0},
      {"~($10000)", 10.0},          // beyond 16 bits
      {"~(~)($48)", 60.0},          // the text "~($48)", not "H"
      {"~($20AC)~(~)($48)", 70.0},  // the same in a wide bit
      {"~~($48)", 70.0},            // "~~" stays two tildes in the text, so this is "~~($48)"
  };
  for (const Row& r : rows) {
    Doc d(r.text, 0);
    ASSERT_TRUE(d.ok) << r.text;
    EXPECT_DOUBLE_EQ(d->TextWidth(), r.width) << r.text;
  }
}

TEST(RichTextLines, WidthZeroBreaksOnlyAtLineBreaksAndAlignsRightInTheWidest) {
  Doc d("abcd ab~)a", 0, caRight);
  ASSERT_TRUE(d.ok);
  // Line 1 "abcd ab" is 65 wide; "a" is right-aligned inside it.
  EXPECT_EQ(xs(d), (std::vector<double>{0.0, 45.0, 55.0}));
  EXPECT_DOUBLE_EQ(d->TextWidth(), 65.0);
  EXPECT_DOUBLE_EQ(d->Width(), 65.0);
}

TEST(RichTextLines, OverWideWordWidensTheBox) {
  Doc d("abcdef ab", 25, caRight);
  ASSERT_TRUE(d.ok);
  // "abcdef" (60) sits alone; "ab" right-aligns inside 60, not 25.
  EXPECT_EQ(xs(d), (std::vector<double>{0.0, 40.0}));
  EXPECT_DOUBLE_EQ(d.run(0)->width, 60.0);
  EXPECT_DOUBLE_EQ(d->Width(), 60.0);
}

TEST(RichTextLines, JustifyLeavesTheLastLineWidthStretchesIt) {
  // Lines "aa bb" and "cc dd" (45 each) in 55: the gap 5 goes after "aa" and after the space.
  Doc justify("aa bb cc dd", 55, caJustify);
  ASSERT_TRUE(justify.ok);
  EXPECT_EQ(xs(justify), (std::vector<double>{0.0, 35.0, 0.0, 25.0}));
  Doc width("aa bb cc dd", 55, caWidth);
  ASSERT_TRUE(width.ok);
  EXPECT_EQ(xs(width), (std::vector<double>{0.0, 35.0, 0.0, 35.0}));
}

TEST(RichTextLines, JustifyLeavesLinesBeforeALineBreak) {
  Doc d("aa bb~)cc dd ee", 55, caJustify);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(xs(d), (std::vector<double>{0.0, 25.0, 0.0, 35.0, 0.0}));
}

TEST(RichTextLines, SingleWordIsNotStretched) {
  Doc d("abc", 100, caWidth);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(xs(d), (std::vector<double>{0.0}));
}

TEST(RichTextLines, CenterSplitsTheRest) {
  Doc d("ab", 100, caCenter);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(xs(d), (std::vector<double>{40.0}));
}

// Lines are as high as the ink of their words' first bits: "a" 7, "b" 10.
TEST(RichTextLines, TwoLineBreaksGiveNoEmptyLine) {
  Doc d("a~)~)b", 100);
  ASSERT_TRUE(d.ok);
  EXPECT_DOUBLE_EQ(d->Height(), 17.0);
  EXPECT_DOUBLE_EQ(d.bit("a")->y, 7.0);   // BOTTOM anchors at the line's bottom
  EXPECT_DOUBLE_EQ(d.bit("b")->y, 17.0);
  EXPECT_EQ(d.bit("a")->line_end, 1);
}

TEST(RichTextLines, OverflowingSpaceIsHiddenAndTrailingSpacesDoNotCount) {
  Doc d("ab  cd", 22, caRight);
  ASSERT_TRUE(d.ok);
  const auto& bits = d.bits();
  ASSERT_EQ(bits.size(), 3u);
  EXPECT_EQ(bits[1].visible, 0);  // "ab" 20 + blank 5 > 22
  EXPECT_DOUBLE_EQ(bits[0].x, 2.0);
  EXPECT_DOUBLE_EQ(bits[2].x, 2.0);
  EXPECT_DOUBLE_EQ(d->TextWidth(), 20.0);
}

TEST(RichTextLines, SpanEnlargesTheLineItStartsAWordIn) {
  Doc d("a ~<fs:px=20>b~> a~)a", 0);
  ASSERT_TRUE(d.ok);
  // Line 1 is as high as the 20-pixel "b" (20), line 2 as "a" (7).
  EXPECT_DOUBLE_EQ(d->Height(), 27.0);
}

TEST(RichTextLines, SpacingOfALineIsThatOfItsFirstBit) {
  Doc d("a ~{text <spacing=4>}a~)a", 0, caLeft, caBottom, 1.0);
  ASSERT_TRUE(d.ok);
  EXPECT_DOUBLE_EQ(d->Height(), 7.0 + 1.0 + 7.0 + 4.0);
}

TEST(RichTextLines, PropertyBitInsideAWordIsHiddenAndStillActs) {
  Doc d("a~<fs:px=20>b~>", 0);
  ASSERT_TRUE(d.ok);
  const auto& bits = d.bits();
  ASSERT_EQ(bits.size(), 4u);
  EXPECT_EQ(bits[1].visible, 0);
  EXPECT_DOUBLE_EQ(bits[2].width, 20.0);
  EXPECT_DOUBLE_EQ(bits[2].x, 10.0);
}

}  // namespace
