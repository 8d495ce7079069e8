/*
 * Checks how blocks written "~[tags ...]~{tag}label~}text~]" are numbered, measured and nested.
 * Tests build such a string, hand it to Doc with a layout width, and after checking ok read the
 * rows, label boxes and column widths of the resulting cBoxTags. A "{tag}" without its own "~}"
 * takes its label from the style, one with it brings its own. The expected numbers rest on letters
 * 10 wide and blanks 5 wide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/markup/complex_text_support.h"

namespace {

using namespace rt_test;

// A row without a label box is listed as "-", so a missing label shows up in the comparison.
std::vector<std::string> labels(const Doc& d, size_t entry = 0) {
  std::vector<std::string> out;
  for (const rTagRow& row : d.tags(entry)->rows) out.push_back(row.label_box ? row.label_box->Text() : "-");
  return out;
}

// Rows with no label of their own, so that tstyle supplies it.
std::string rows(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "~{tag}x";
  return out;
}

// The text around the braces is copied; inside stand the start, the direction and an optional
// step: "{10-2}" gives 10, 8, 6.
TEST(RichTextTags, NumberingStyles) {
  struct Row {
    const char* style;
    int rows;
    std::vector<std::string> labels;
  } table[] = {
      {"{1}.", 4, {"1.", "2.", "3.", "4."}},
      {"({a})", 3, {"(a)", "(b)", "(c)"}},
      {"{10-2}", 3, {"10", "8", "6"}},
      {"{9+}", 3, {"9", "10", "11"}},
      {"{Y+}", 3, {"Y", "Z", "["}},  // letters run on into the characters after "Z"
      {"{A-}", 2, {"A", "@"}},
      {"{1+3}", 2, {"1", "4"}},
  };
  for (const Row& r : table) {
    const std::string text = std::string("~[tags <tstyle=\"") + r.style + "\">]" + rows(r.rows) + "~]";
    Doc d(text, 200);
    ASSERT_TRUE(d.ok) << r.style;
    EXPECT_EQ(labels(d), r.labels) << r.style;
  }
}

// A style that cannot be read leaves tstyle at tsAuto without failing the document.
TEST(RichTextTags, BrokenStylesChangeNothing) {
  for (const char* style : {"{}", "{1", "{1x}", "{+}", "1."}) {
    const std::string text = std::string("~[tags <tstyle=\"") + style + "\">]~{tag}t~}x~]";
    Doc d(text, 200);
    ASSERT_TRUE(d.ok) << style;
    EXPECT_EQ(d.tags(0)->tstyle, tsAuto) << style;
  }
}

TEST(RichTextTags, OwnTagsAndTextColumns) {
  // Tags "[+]" (30 wide) right-aligned in a column of 3 blanks (15) that widens to 30; pitch 2 blanks.
  Doc d("~[tags <twidth:ch=3>]~{tag}[+]~}ab~{tag}+~}cd~]", 200);
  ASSERT_TRUE(d.ok);
  cBoxTags* t = d.tags(0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_DOUBLE_EQ(t->mWTags, 30.0);
  EXPECT_DOUBLE_EQ(t->pitch, 10.0);
  // The texts get what remains: 200 - 30 - 10.
  EXPECT_DOUBLE_EQ(t->mWText, 160.0);
  // "+" is 10 wide, so right-aligned in 30 it starts at 20.
  EXPECT_DOUBLE_EQ(t->rows[1].label_x, 20.0);
  EXPECT_DOUBLE_EQ(t->rows[0].text_x, 40.0);
  EXPECT_DOUBLE_EQ(t->rows[1].label_y, t->rows[0].row_height);
}

// Lengths count 96 pixels to the inch: 36 pt is 36 / 72 * 96 = 48. Percentages refer to the layout
// width.
TEST(RichTextTags, ColumnWidthForms) {
  struct Row {
    const char* measure;
    double width;
    double tags;
  } table[] = {
      {"twidth:ch=3", 200, 15.0},
      {"twidth:mm=10", 200, 96.0 * 10.0 / 25.4},
      {"twidth:pt=36", 200, 48.0},
      {"twidth=25", 200, 25.0},
      {"twidth=\"25%\"", 200, 50.0},
      {"twidth=\"25%\"", 0, 10.0},  // laid out at width 0: the widest tag
      {"twidth=\"auto\"", 200, 10.0},
      {"twidth=\"25\"", 200, 10.0},  // no "%": unchanged (auto)
  };
  for (const Row& r : table) {
    const std::string text = std::string("~[tags <") + r.measure + ">]~{tag}+~}ab~]";
    Doc d(text, r.width);
    ASSERT_TRUE(d.ok) << r.measure;
    EXPECT_NEAR(d.tags(0)->mWTags, r.tags, 1e-9) << r.measure << " at " << r.width;
  }
}

TEST(RichTextTags, NoRoomForTextsLeavesRowsAsHighAsTheirTags) {
  Doc d("~[tags <twidth=50; tpitch=50>]~{tag}b~}~<href=\"x\">aaa aaa~>~]", 200);
  ASSERT_TRUE(d.ok);
  EXPECT_GT(d.links(), 0u);
  // Column and pitch use up 50 + 50, leaving nothing for the text.
  ASSERT_TRUE(d->Layout(100));
  EXPECT_DOUBLE_EQ(d.tags(0)->mWText, 0.0);
  EXPECT_DOUBLE_EQ(d.tags(0)->rows[0].row_height, 10.0);  // the tag "b"
  EXPECT_EQ(d.links(), 0u);
  // Nothing of the wide layout stays visible or linked.
  const cBoxComplex* text = dynamic_cast<cBoxComplex*>(d.tags(0)->rows[0].texts->at(0).box.get());
  for (const rTextBit& b : text->Bits().bits) {
    EXPECT_EQ(b.link, nullptr);
    EXPECT_EQ(b.visible, 0);
  }
}

// Only "a" and "b" count; the "{tag}" inside "~[other]" belongs to that structure.
TEST(RichTextTags, TagInsideANestedStructureStartsNoRow) {
  Doc d("~[tags]~{tag}a~}x~[other]~{tag}y~]z~{tag}b~}w~]", 200);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.tags(0)->rows.size(), 2u);
}

TEST(RichTextTags, BlockWithoutContentAddsNothing) {
  Doc d("a~[tags <tstyle=\"{1}\">]~]", 200);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d->Entries().size(), 1u);
}

// Wraps from the inside out: depth 1 is "~[tags]~{tag}+~}a~]".
std::string nested(int depth) {
  std::string text = "a";
  for (int i = 0; i < depth; ++i) text = "~[tags]~{tag}+~}" + text + "~]";
  return text;
}

// The limit itself is still accepted; one level more fails.
TEST(RichTextTags, NestingIsLimited) {
  Doc ok(nested(cnMaxTagNesting), 300);
  EXPECT_TRUE(ok.ok);
  Doc deep(nested(cnMaxTagNesting + 1), 300);
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(last_error(*deep.doc), (std::pair<int32_t, std::string>{287, "{tags nested too deep}"}));
}

}  // namespace
