#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/markup/complex_text_support.h"

namespace {

using namespace rt_test;

TEST(RichTextProperties, UnknownAlignWordAddsNothing) {
  Doc d("~{text <alignx=middle>}a", 100, caRight);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d->Entries().size(), 1u);  // no property list, only the run
  EXPECT_EQ(d.bit("a")->alignx, caRight);
  EXPECT_DOUBLE_EQ(d.bit("a")->x, 90.0);
}

TEST(RichTextProperties, SectionWordsSetAlignment) {
  Doc d("~{text <alignx=center; aligny=top>}ab", 100);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.bit("ab")->alignx, caCenter);
  EXPECT_DOUBLE_EQ(d.bit("ab")->x, 40.0);
  EXPECT_DOUBLE_EQ(d.bit("ab")->y, 0.0);  // TOP anchors at the line's top
}

// Spacing through variables: the value comes from the declaration; an unknown or self-referring name
// leaves the default (3) in place.
TEST(RichTextProperties, SpacingThroughVariables) {
  struct Row {
    const char* text;
    double spacing;
  } rows[] = {
      {"~{text <#w=20; spacing=#w>}a", 20.0},
      {"~{text <spacing=#v>}a", 3.0},
      {"~{text <#w=20>}~{text <spacing=#w>}a", 20.0},  // a declaration serves later sections
      {"~{text <#w=5; #w=9; spacing=#w>}a", 9.0},        // the later declaration wins
      {"~{text <#u=#w; #w=7; spacing=#u>}a", 7.0},       // references chain
      {"~{text <#w=#w; spacing=#w>}a", 3.0},             // refers to itself: no value, no hang
      {"~{text <#a=#b; #b=#a; spacing=#a>}a", 3.0},      // a loop of two
  };
  for (const Row& r : rows) {
    Doc d(r.text, 100, caLeft, caBottom, 3.0);
    ASSERT_TRUE(d.ok) << r.text;
    EXPECT_DOUBLE_EQ(d.bit("a")->spacing, r.spacing) << r.text;
  }
}

// Sizes at 96 dpi: a letter is as wide as the size in pixels.
TEST(RichTextProperties, FontSizeForms) {
  struct Row {
    const char* text;
    double width_of_a;
  } rows[] = {
      {"~<fs=13>a~>", 13.0 * 96.0 / 72.0},             // points without a type
      {"~<fs:pt=13>a~>", 13.0 * 96.0 / 72.0},
      {"~<fs:px=14.4>a~>", 14.4},
      {"~<fs:pt=11.5>a~>", 11.5 * 96.0 / 72.0},
      {"~<fs:pt=\"+1\">a~>", 10.0 + 96.0 / 72.0},      // 7.5 pt + 1 pt
      {"~<fs:px=\"-10%\">a~>", 9.0},
      {"~<fs:px=\"+50%\">a~>", 15.0},
      {"~<fs:px=\"+0\">a~>", 10.0},                    // no size: the amount must be above 0
      {"~<fs:px=\"12\">a~>", 10.0},                    // no size: no sign
      {"~<fs:px=\"+1x\">a~>", 10.0},
      {"~<fs:px=\"+1%2\">a~>", 10.0},                  // "%" must end the text
      {"~<fs:px=\"-200%\">a~>", 10.0},                 // would be negative
      {"~<fs:px=-12>a~>", 10.0},                       // a negative size would flip the glyphs
      {"~<fs:px=100000>a~>", 10.0},
  };
  for (const Row& r : rows) {
    Doc d(r.text, 0);
    ASSERT_TRUE(d.ok) << r.text;
    EXPECT_NEAR(d.bit("a")->width, r.width_of_a, 1e-9) << r.text;
  }
}

TEST(RichTextProperties, SpanSizeComesBackAtItsEnd) {
  Doc d("~<fs:px=20>a~>a", 0);
  ASSERT_TRUE(d.ok);
  // One word "aa" in two bits: the first measured at 20, the second at 10 again.
  const auto& bits = d.bits();
  std::vector<double> widths;
  for (const rTextBit& b : bits)
    if (b.kind == tbString) widths.push_back(b.width);
  EXPECT_EQ(widths, (std::vector<double>{20.0, 10.0}));
}

// A painter that records the font style and text mode each measured string saw.
class RecordingPainter final : public cTextPainter {
 public:
  void SetFace(std::string_view face) override { inner.SetFace(face); }
  void GetFace(std::string& face) const override { inner.GetFace(face); }
  void SetSize(double size) override { inner.SetSize(size); }
  double GetSize() const override { return inner.GetSize(); }
  void SetSizePt(double points) override { inner.SetSizePt(points); }
  double GetSizePt() const override { return inner.GetSizePt(); }
  void SetStyle(uint8_t bits) override { inner.SetStyle(bits); }
  uint8_t GetStyle() const override { return inner.GetStyle(); }
  double GetTextHeight() const override { return inner.GetTextHeight(); }
  void TextExtent(const std::string& text, pmk::rRectD& box) override {
    if (text != " ") seen.push_back(text + ":" + std::to_string(inner.GetStyle()) + ":" +
                                    std::to_string(inner.GetTextModeFull()));
    inner.TextExtent(text, box);
  }
  void SetTextModeFull(uint8_t flag) override { inner.SetTextModeFull(flag); }
  double ScreenDpi() const override { return 96.0; }

  cFixedPainter inner;
  std::vector<std::string> seen;
};

TEST(RichTextProperties, NestedSpansSetAndClearStyleBits) {
  cComplexText doc;
  RecordingPainter p;
  ASSERT_TRUE(doc.SetText("~<b>a ~<i>b ~>c ~>d"));
  ASSERT_TRUE(doc.FormatWith(&p, caLeft, caBottom, 0, 1));
  // style: 1 bold, 3 bold italic; c is bold and not italic; after the outer end neither is set.
  EXPECT_EQ(p.seen, (std::vector<std::string>{"a:1:0", "b:3:0", "c:1:0", "d:0:0"}));
}

TEST(RichTextProperties, OutlineAndFlatSwitchTheTextMode) {
  cComplexText doc;
  RecordingPainter p;
  p.inner.SetTextModeFull(0);
  ASSERT_TRUE(doc.SetText("~<outln>a ~<flat>b ~>c ~>d"));
  ASSERT_TRUE(doc.FormatWith(&p, caLeft, caBottom, 0, 1));
  EXPECT_EQ(p.seen, (std::vector<std::string>{"a:0:1", "b:0:0", "c:0:1", "d:0:0"}));
  EXPECT_EQ(doc.Style().flat, 1);
}

// The end of a span brings the earlier strike-out, underline and words-only values back into the
// current style, so a later span records them (not the first span's values) as its restore values.
TEST(RichTextProperties, DecorationSpanEndRestoresTheEarlierValue) {
  for (const char* key : {"s", "u", "jw"}) {
    const std::string text = std::string("~<") + key + ">a~>b";
    Doc d(text, 0);
    ASSERT_TRUE(d.ok);
    const rTextStyle& st = d->Style();
    EXPECT_EQ(st.strike + st.underline + st.words_only, 0) << key;
  }
}

TEST(RichTextProperties, HrefSpansSetAndClearTheCurrentLink) {
  Doc d("~<href=\"x\">a~> b ~<href=\"\">c~>", 100);
  ASSERT_TRUE(d.ok);
  EXPECT_NE(d.bit("a")->link, nullptr);
  EXPECT_EQ(d.bit("b")->link, nullptr);
  EXPECT_EQ(d.bit("c")->link, nullptr);
  ASSERT_EQ(d.links(), 1u);
  std::string target;
  hyperlink_target(d->FirstLink()->href, target);
  EXPECT_EQ(target, "x");
}

TEST(RichTextProperties, SpanCaptureFollowsTheInheritFlag) {
  // After a section that set s but not u, the u span's entry captures; the s span's does not.
  Doc d("~{text <s>}x ~<u>a~> ~<s=!>b~>", 0);
  ASSERT_TRUE(d.ok);
  std::vector<int> captures;
  for (const rTextBit& b : d.bits()) {
    if (b.kind != tbProperties) continue;
    for (const rPropertyEntry& e : *b.props)
      if (e.prop->Id() == lpUnderline || e.prop->Id() == lpStrike) captures.push_back(e.capture * 10 + e.prop->Id());
  }
  // The apply entries come first in each span: u with capture, its restore without; then s.
  EXPECT_EQ(captures, (std::vector<int>{10 + lpUnderline, lpUnderline, lpStrike, lpStrike}));
}

}  // namespace
