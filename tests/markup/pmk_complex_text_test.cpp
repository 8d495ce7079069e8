/*
 * Checks the life of a cComplexText document: SetText, then FormatWith or Format, then Layout,
 * then Render, where a step taken too early fails and leaves a code and message in the error log.
 * Doc runs the first steps with a fixed-width painter, so sizes are exact. Other tests lay the
 * same document out again to see that links and sizes are rebuilt.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/markup/complex_text_support.h"

namespace {

using namespace rt_test;
using Error = std::pair<int32_t, std::string>;

// A negative width succeeds only if a layout exists, and then changes nothing: four letters of 10
// and a blank of 5 stay 45.
TEST(RichText, LayoutWithNegativeWidthKeepsWhatIsThere) {
  cComplexText fresh;
  EXPECT_FALSE(fresh.Layout(-1));
  Doc d("ab cd", 300);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d->Layout(-1));
  EXPECT_DOUBLE_EQ(d->TextWidth(), 45.0);
  EXPECT_DOUBLE_EQ(d->LayoutWidth(), 300.0);
}

// Width is the width asked for, TextWidth what the twelve letters take.
TEST(RichText, SizesAfterLayout) {
  Doc d("abcdefhiklmn", 300);  // no letter below the baseline
  ASSERT_TRUE(d.ok);
  EXPECT_DOUBLE_EQ(d->Width(), 300.0);
  EXPECT_DOUBLE_EQ(d->TextWidth(), 120.0);
  EXPECT_DOUBLE_EQ(d->LayoutWidth(), 300.0);
  EXPECT_DOUBLE_EQ(d->Height(), 10.0);
  EXPECT_DOUBLE_EQ(d->TextHeight(), 10.0);
}

// The refused Format leaves the document unformatted, which is why Layout fails next. Render looks
// for a layout before it looks at the surface, so the same null surface gives two different
// messages.
TEST(RichText, Preconditions) {
  cComplexText doc;
  cFixedPainter painter;
  EXPECT_FALSE(doc.FormatWith(&painter, caLeft, caBottom, 0, 1));
  EXPECT_EQ(last_error(doc), (Error{279, "{not mHasText}"}));
  ASSERT_TRUE(doc.SetText("a"));
  EXPECT_FALSE(doc.Format(nullptr, nullptr, caLeft, caBottom, 0, 1));
  EXPECT_EQ(last_error(doc), (Error{279, "{nrv = NIL}"}));
  EXPECT_FALSE(doc.Layout(10));
  EXPECT_EQ(last_error(doc), (Error{279, "{not mHasFormat}"}));
  ASSERT_TRUE(doc.FormatWith(&painter, caLeft, caBottom, 0, 1));
  EXPECT_FALSE(doc.Render(nullptr, 6, 0, 0, nullptr));
  EXPECT_EQ(last_error(doc), (Error{279, "{not mHasLayout}"}));
  ASSERT_TRUE(doc.Layout(10));
  EXPECT_FALSE(doc.Render(nullptr, 6, 0, 0, nullptr));
  EXPECT_EQ(last_error(doc), (Error{279, "{not nrv.DocRendering}"}));
}

TEST(RichText, RejectedTextKeepsThePreviousOne) {
  Doc d("abc", 100);
  ASSERT_TRUE(d.ok);
  EXPECT_FALSE(d->SetText("x~<b"));
  EXPECT_EQ(last_error(*d.doc).first, 287);
  EXPECT_TRUE(d->HasLayout());
  // Formatting again proves that "abc" itself survived, not just its old layout.
  ASSERT_TRUE(d->FormatWith(&d.painter, caLeft, caBottom, 0, 1));
  ASSERT_TRUE(d->Layout(100));
  EXPECT_DOUBLE_EQ(d->TextWidth(), 30.0);
}

// Width -1 leaves the document formatted but without a layout.
TEST(RichText, LinksOnlyAfterLayout) {
  Doc d("~<href=\"x\">ab cd~>", -1);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d->FirstLink(), nullptr);
  ASSERT_TRUE(d->Layout(100));
  EXPECT_EQ(d.links(), 3u);  // "ab", the blank, "cd"
  // "ab" alone is 20 wide, so 15 forces a different layout.
  ASSERT_TRUE(d->Layout(15));
  EXPECT_EQ(d.links(), 3u);  // rebuilt, not added to
}

// A link span that ends inside a tag row with no room for its text: the span's end is still
// replayed, and the next layout does not begin inside the link.
TEST(RichText, EachLayoutStartsWithoutALink) {
  Doc d("b ~<href=\"x\">a~[tags <twidth=50; tpitch=50>]~{tag}+~}c~>~]d", 100);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.links(), 2u);  // the blank and "a"
  EXPECT_EQ(d.bit("d", 1)->link, nullptr);
  ASSERT_TRUE(d->Layout(100));
  EXPECT_EQ(d.links(), 2u);
  EXPECT_EQ(d.bit("b")->link, nullptr);
}

TEST(RichText, FormatModeIsStored) {
  Doc d("a", 0);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d->Mode(), 1);
  ASSERT_TRUE(d->FormatWith(&d.painter, caLeft, caBottom, 0, 3));
  EXPECT_EQ(d->Mode(), 3);
}

}  // namespace
