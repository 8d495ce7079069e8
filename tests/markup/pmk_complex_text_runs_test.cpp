#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/markup/complex_text_support.h"

namespace {

using namespace rt_test;

// Kinds and counts of the bits of run 0, written "s:text", "sp:n", "nb:n", "br:n", "w", "p".
std::string describe(const Doc& d, size_t run = 0) {
  std::string out;
  for (const rTextBit& b : d.bits(run)) {
    if (!out.empty()) out += ' ';
    switch (b.kind) {
      case tbString: out += "s:" + b.ring; break;
      case tbWide: out += "w"; break;
      case tbSpaces: out += "sp:" + std::to_string(b.count); break;
      case tbNoBreak: out += "nb:" + std::to_string(b.count); break;
      case tbLineBreaks: out += "br:" + std::to_string(b.count); break;
      default: out += "p"; break;
    }
  }
  return out;
}

TEST(RichTextRuns, BitsOfTexts) {
  struct Row {
    const char* text;
    const char* bits;
  } rows[] = {
      {"a b", "s:a sp:1 s:b"},
      {"a~(sp3)", "s:a sp:1"},           // a new space bit counts one whatever the insertable asks
      {"a ~(sp3)", "s:a sp:4"},          // added to the space bit before it
      {"a ~(sp2 <count=2>)", "s:a sp:5"},
      {"x ~(nbsp)y", "s:x sp:1 s: y"},   // the no-break bit becomes a blank glued to y
      {"x~(nbsp <count=2>)", "s:x\xA0\xA0"},
      {"a~)~)b", "s:a br:2 s:b"},
      {"a~(~~)", "s:a~~"},
      {"a\r\nb", "s:a sp:1 s:b"},         // a line end between texts separates them
      {" ~)\r\n  a", "s:a"},              // nothing before the first text
      {"a~($100)", "w"},                  // a code point of 256 or more makes the bit wide
  };
  for (const Row& r : rows) {
    Doc d(r.text, 0);
    ASSERT_TRUE(d.ok) << r.text;
    EXPECT_EQ(describe(d), r.bits) << r.text;
  }
}

TEST(RichTextRuns, WordsGroupStringAndNoBreakBits) {
  Doc d("x ~(nbsp)y", 0);
  ASSERT_TRUE(d.ok);
  const auto& bits = d.bits();
  EXPECT_EQ(bits[0].word_end, 0);
  EXPECT_EQ(bits[1].word_end, 1);
  EXPECT_EQ(bits[2].word_end, 2);
  EXPECT_DOUBLE_EQ(bits[2].width, 15.0);  // blank 5 + "y" 10
}

TEST(RichTextRuns, ParagraphSplitsRuns) {
  Doc d("a~(p)b", 100);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d->Entries().size(), 3u);
  EXPECT_EQ(d.entry(0).kind, leBox);
  EXPECT_EQ(d.entry(1).kind, leSpace);
  EXPECT_DOUBLE_EQ(d.entry(1).box->height, 13.0);  // one text height
  EXPECT_EQ(d.entry(2).kind, leBox);
  EXPECT_EQ(describe(d, 1), "s:b");
  EXPECT_DOUBLE_EQ(d.entry(1).box->y, 7.0);        // under "a" (7 high)
  EXPECT_DOUBLE_EQ(d.entry(2).box->y, 20.0);
  EXPECT_DOUBLE_EQ(d->Height(), 30.0);
}

TEST(RichTextRuns, RepeatCountsAreHeld) {
  Doc big("a~(nbsp <count=100000000>)", 0);
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.bits()[0].ring.size(), 1u + size_t(cnMaxRepeat));
  Doc neg("~(p <count=-5>)a", 0);
  ASSERT_TRUE(neg.ok);
  EXPECT_DOUBLE_EQ(neg.entry(0).box->height, 0.0);
  Doc tall("~(p3 <count=100000000>)a", 0);
  ASSERT_TRUE(tall.ok);
  EXPECT_DOUBLE_EQ(tall.entry(0).box->height, 13.0 * cnMaxRepeat);
}

TEST(RichTextRuns, EmptySpanLeavesNoProperties) {
  Doc d("~<b>~>a", 0);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d->Entries().size(), 1u);
  EXPECT_EQ(describe(d), "s:a");
}

TEST(RichTextRuns, SpanAcrossParagraphReplaysInDocumentOrder) {
  Doc d("~<b>a~(p)b~>", 0);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d->Entries().size(), 3u);
  EXPECT_EQ(describe(d, 0), "p s:a");  // the span's apply list went into the first run
  EXPECT_EQ(describe(d, 1), "s:b p");  // the second carries only the restore list
}

TEST(RichTextRuns, BuildersKeepTheirQuirks) {
  cTextBits bits;
  bits.AddSpaces(5);
  ASSERT_EQ(bits.bits.size(), 1u);
  EXPECT_EQ(bits.bits[0].count, 1);
  bits.AddSeparator();  // only after text
  EXPECT_EQ(bits.bits.size(), 1u);
  bits.AddText(U"a\u0100");
  EXPECT_EQ(bits.bits.back().kind, tbWide);
  bits.AddString("b");
  EXPECT_EQ(bits.bits.back().text, U"a\u0100b");
  EXPECT_EQ(cTextBits::TextClass(U""), 1);
  EXPECT_EQ(cTextBits::TextClass(U"\u00FF"), 1);
  EXPECT_EQ(cTextBits::TextClass(U"\uFFFF"), 2);
  EXPECT_EQ(cTextBits::TextClass(U"\U00010000"), 4);
}

}  // namespace
