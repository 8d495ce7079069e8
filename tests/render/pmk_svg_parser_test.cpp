/*
 * Feeds attribute, style, colour, gradient and transform texts straight to the parser and compares
 * the values and failure texts they leave. A Reader holds a parser together with the picture it
 * writes to. Values gather in the record on top of the parser's attribute stack, and PathClose
 * moves them, with opacity and currentColor worked in, to the record that BeginPath opened in the
 * picture. Tests of final colours therefore run push, BeginPath, ParseStyle, PathClose and then
 * read the picture, while the others look at the stack's top record. Loops build a fresh reader
 * per row, so that log counts and inherited values start anew.
 */
#include "render/pmk_svg_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/pmk_convert.h"
#include "images/pmk_colors_names.h"
#include "tests/render/svg_test_support.h"

using namespace rnd;
using svg_test::last_failure;
using svg_test::log_count;
using svg_test::Reader;

namespace {

ras::rgba8 rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return ras::rgba8::construct_rgba(r, g, b, a); }

// A reader with one record on its stack, as between BeginPath and PathClose.
struct Element : Reader {
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  Element() { EXPECT_TRUE(parser.PushAttributes()); }
  // Asks for the top record on each call, so after a further PushAttributes it answers the child's
  // record and no longer the one it gave before.
  rSVGAttr* attr() { return parser.CurrentAttributes(); }
};

// The copy is independent of the entry below it: 5 is inherited, 7 is written to the copy only,
// and popping brings the 5 back. Popping the last entry still succeeds; only a pop from an empty
// stack is a failure.
TEST(SvgAttributeStack, PushCopiesTheTopAndPopRemovesIt) {
  Reader r;
  ASSERT_TRUE(r.parser.PushAttributes());
  r.parser.CurrentAttributes()->mStrokeWidth = 5;
  ASSERT_TRUE(r.parser.PushAttributes());
  EXPECT_EQ(r.parser.AttrStack()->Count(), 2u);
  EXPECT_EQ(r.parser.CurrentAttributes()->mStrokeWidth, 5) << "inherited";
  r.parser.CurrentAttributes()->mStrokeWidth = 7;
  ASSERT_TRUE(r.parser.PopAttributes());
  EXPECT_EQ(r.parser.CurrentAttributes()->mStrokeWidth, 5);
  ASSERT_TRUE(r.parser.PopAttributes());
  EXPECT_EQ(log_count(r.svg), 0);
}

// A failure text is the error number followed by the phase in braces, which tells where the call
// gave up. PathClose needs two records, the parser's current one and the picture's. The first half
// lacks the former; after the push only the latter is missing, so the phase changes.
TEST(SvgAttributeStack, EmptyStackFailsWithItsPhases) {
  Reader r;
  EXPECT_FALSE(r.parser.PopAttributes());
  EXPECT_EQ(last_failure(r.svg), "299 {mAttrStack.Count=0}");
  EXPECT_EQ(r.parser.CurrentAttributes(), nullptr);
  EXPECT_EQ(last_failure(r.svg), "299 {mAttrStack.Last=NIL}");
  EXPECT_FALSE(r.parser.PathClose());
  EXPECT_EQ(last_failure(r.svg), "299 {cSVGParser.PathClose,AttrCurrent=NIL}");
  ASSERT_TRUE(r.parser.PushAttributes());
  EXPECT_FALSE(r.parser.PathClose());
  EXPECT_EQ(last_failure(r.svg), "299 {mSVG.top_attributes=NIL}");
}

// Follows one element through both stores. The group's blue stroke reaches the picture by way of
// the copied record, the element's red fill replaces the group's green one, and the group's own
// record is still green afterwards.
TEST(SvgAttributeStack, ElementRecordGetsInheritedValuesOverriddenByItsOwn) {
  Reader r;
  ASSERT_TRUE(r.parser.PushAttributes());  // a group
  ASSERT_TRUE(r.parser.ParseAttr("stroke", "#0000ff"));
  ASSERT_TRUE(r.parser.ParseAttr("fill", "#00ff00"));
  // Puts a vertex in the store so that the element's path does not start at index 0. The vertex
  // takes index 0 and the stop takes 1, which leaves 2 for the element. With a start at 0, an
  // index that PathClose had reset would go unnoticed.
  r.svg.GetPath()->move_to(0, 0);
  ASSERT_TRUE(r.parser.BeginPath());
  ASSERT_EQ(r.svg.GetAttributes()->Count(), 1u);
  EXPECT_EQ(r.svg.top_attributes()->mIndex, 2u) << "after the vertex and the stop that ends it";
  ASSERT_TRUE(r.parser.ParseAttr("fill", "#ff0000"));
  ASSERT_TRUE(r.parser.ParseAttr("transform", "translate(3,4)"));
  ASSERT_TRUE(r.parser.PathClose());
  const rSVGAttr* a = r.svg.top_attributes();
  // PathClose fills in the paint and the transform but must keep the start index set by BeginPath,
  // since that index is what ties the record to its outline.
  EXPECT_EQ(a->mIndex, 2u);
  EXPECT_EQ(a->mFillColor, rgba(255, 0, 0, 255));
  EXPECT_EQ(a->mStrokeColor, rgba(0, 0, 255, 255));
  EXPECT_EQ(a->mStrokeFlag, 1);
  EXPECT_EQ(a->mTransform.tx, 3);
  EXPECT_EQ(r.parser.AttrStack()->Count(), 1u) << "the element's entry is popped, the group's stays";
  EXPECT_EQ(r.parser.CurrentAttributes()->mFillColor, rgba(0, 255, 0, 255));
}

TEST(SvgAttributes, NamesAndKeywordsMatchInAnyLetterCase) {
  Element e;
  ASSERT_TRUE(e.parser.ParseAttr("FILL", "NONE"));
  EXPECT_EQ(e.attr()->mFillFlag, 0);
  ASSERT_TRUE(e.parser.ParseAttr("Stroke-Width", "3"));
  EXPECT_EQ(e.attr()->mStrokeWidth, 3);
  ASSERT_TRUE(e.parser.ParseAttr("stroke-linecap", "Round"));
  EXPECT_EQ(e.attr()->mLineCap, ras::round_cap);
  ASSERT_TRUE(e.parser.ParseAttr("stroke-linecap", "square"));
  EXPECT_EQ(e.attr()->mLineCap, ras::square_cap);
  // A refused keyword answers false, is logged with its name and value, and leaves the square cap
  // of the call before.
  EXPECT_FALSE(e.parser.ParseAttr("stroke-linecap", "wobbly"));
  EXPECT_EQ(last_failure(e.svg), "299 {cSVGParser.ParseAttr,stroke-linecap=\"wobbly\"}");
  EXPECT_EQ(e.attr()->mLineCap, ras::square_cap) << "an unknown cap is dropped";
  ASSERT_TRUE(e.parser.ParseAttr("stroke-linejoin", "bevel"));
  EXPECT_EQ(e.attr()->mLineJoin, ras::bevel_join);
  ASSERT_TRUE(e.parser.ParseAttr("stroke-linejoin", "ROUND"));
  EXPECT_EQ(e.attr()->mLineJoin, ras::round_join);
  ASSERT_TRUE(e.parser.ParseAttr("stroke-miterlimit", "10"));
  EXPECT_EQ(e.attr()->mMiterLimit, 10);
  ASSERT_TRUE(e.parser.ParseAttr("fill-rule", "EvenOdd"));
  EXPECT_EQ(e.attr()->mEvenOdd, 1);
  ASSERT_TRUE(e.parser.ParseAttr("fill-rule", "nonzero"));
  EXPECT_EQ(e.attr()->mEvenOdd, 0);
  // Attributes without an effect here still succeed and log nothing. The value is a valid
  // fill-rule keyword on purpose: if one of these names were taken for fill-rule, mEvenOdd would
  // turn to 1.
  for (const char* ignored : {"opacity", "display", "id", "class", "x"}) {
    ASSERT_TRUE(e.parser.ParseAttr(ignored, "evenodd"));
  }
  EXPECT_EQ(e.attr()->mEvenOdd, 0);
  // The single entry is the one for the unknown cap; neither the odd letter cases nor the ignored
  // names add another.
  EXPECT_EQ(log_count(e.svg), 1);
}

TEST(SvgAttributes, InvalidValuesAreDroppedAndLogged) {
  struct Case {
    const char* name;
    const char* value;
  };
  // Each row breaks one rule: a negative width, two numbers where one length belongs, an unknown
  // unit, a miter limit below 1, unknown keywords, an opacity that is no number, a hex colour of
  // two digits, an rgb() with two components and an unknown colour name.
  const Case cases[] = {{"stroke-width", "-1"},       {"stroke-width", "3 4"}, {"stroke-width", "2qq"},
                        {"stroke-miterlimit", "0.5"}, {"fill-rule", "odd"},    {"fill-opacity", "half"},
                        {"stroke-linejoin", "sharp"}, {"fill", "#12"},         {"stroke", "rgb(1,2)"},
                        {"color", "nocolour"}};
  for (const Case& c : cases) {
    Element e;
    // Taken by value, because attr() points at the live record, which the next call may change.
    const rSVGAttr before = *e.attr();
    EXPECT_FALSE(e.parser.ParseAttr(c.name, c.value)) << c.name << "=" << c.value;
    EXPECT_EQ(log_count(e.svg), 1) << c.name << "=" << c.value;
    const rSVGAttr after = *e.attr();
    // Compares the whole record byte by byte, so a change to some field other than the named one
    // is caught too.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0)
        << c.name << "=" << c.value << " left the record";
  }
}

TEST(SvgAttributes, StrokeWidthReadsLengthsAndLeavesTheStrokeAlone) {
  struct Case {
    const char* value;
    double width;
  };
  // Percentages are of the normalised diagonal of the 100 x 100 view: sqrt((100^2 + 100^2) / 2) = 100.
  const Case cases[] = {{"2", 2},     {"2px", 2},  {".5", 0.5},  {"1e1", 10},    {"2em", 32},
                        {"2ex", 16},  {"10%", 10}, {"1in", 96},  {"2.54cm", 96}, {"25.4mm", 96},
                        {"72pt", 96}, {"6pc", 96}, {" 3PX ", 3}, {"0", 0}};
  for (const Case& c : cases) {
    Element e;
    // The stroke is switched off before the width is read; otherwise a width that switched it on
    // again could not be seen.
    ASSERT_TRUE(e.parser.ParseAttr("stroke", "none"));
    ASSERT_TRUE(e.parser.ParseAttr("stroke-width", c.value)) << c.value;
    EXPECT_NEAR(e.attr()->mStrokeWidth, c.width, 1e-9) << c.value;
    EXPECT_EQ(e.attr()->mStrokeFlag, 0) << c.value << ": stroke:none wins over a width";
  }
}

TEST(SvgAttributes, OpacityIsKeptApartFromTheColourAndMultipliedAtTheEnd) {
  struct Case {
    const char* group;    // the group's style
    const char* element;  // the element's style
    ras::rgba8 fill;      // the picture record's fill colour
  };
  // Colour alpha and opacity are separate factors, so their order in the style does not matter.
  // 0.5 of 255 is 127.5, rounded to 128; the alpha 0x80 is 128 and half of it is 64. Opacities
  // outside 0 to 1 are clamped: 2 gives alpha 255 and -1 gives 0.
  const Case cases[] = {
      {"", "fill-opacity:0.5;fill:#ff0000", rgba(255, 0, 0, 128)},
      {"", "fill:#ff0000;fill-opacity:0.5", rgba(255, 0, 0, 128)},
      {"fill-opacity:.5", "fill:green", rgba(0, 128, 0, 128)},  // the inherited opacity stays
      {"", "fill:#ff000080;fill-opacity:50%", rgba(255, 0, 0, 64)},
      {"", "fill:rgba(0,0,255,0.5)", rgba(0, 0, 255, 128)},
      {"", "fill-opacity:2", rgba(0, 0, 0, 255)},
      {"", "fill-opacity:-1", rgba(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    Reader r;
    ASSERT_TRUE(r.parser.PushAttributes());
    // ParseStyle hands each name and value to the member function passed in. An empty group style
    // succeeds and changes nothing, so rows without a group need no special case.
    ASSERT_TRUE(r.parser.ParseStyle(c.group, &cSVGParser::ParseAttr));
    ASSERT_TRUE(r.parser.BeginPath());
    ASSERT_TRUE(r.parser.ParseStyle(c.element, &cSVGParser::ParseAttr));
    ASSERT_TRUE(r.parser.PathClose());
    // Read from the picture's record and not from the parser's, because the product of alpha and
    // opacity is what PathClose delivers.
    EXPECT_EQ(r.svg.top_attributes()->mFillColor, c.fill) << c.group << " / " << c.element;
  }
}

TEST(SvgAttributes, CurrentColorIsTheElementsColorProperty) {
  struct Case {
    const char* group;
    const char* element;
    ras::rgba8 fill, stroke;
  };
  // The keyword has to stay unresolved until the element ends. In the second row the group says
  // currentColor but the element's own blue is used, and in the third the color comes after the
  // stroke that refers to it. Resolving at the moment of reading would give black in both.
  const Case cases[] = {
      {"color:red", "fill:currentColor", rgba(255, 0, 0, 255), rgba(0, 0, 0, 255)},
      {"fill:currentColor", "color:#0000ff", rgba(0, 0, 255, 255),
       rgba(0, 0, 0, 255)},  // inherited as a keyword
      {"", "stroke:currentColor;color:lime;stroke-opacity:0.5", rgba(0, 0, 0, 255), rgba(0, 255, 0, 128)},
      {"", "fill:currentColor", rgba(0, 0, 0, 255), rgba(0, 0, 0, 255)},  // color defaults to black
      {"fill:red", "fill:inherit", rgba(255, 0, 0, 255), rgba(0, 0, 0, 255)},
  };
  for (const Case& c : cases) {
    Reader r;
    ASSERT_TRUE(r.parser.PushAttributes());
    ASSERT_TRUE(r.parser.ParseStyle(c.group, &cSVGParser::ParseAttr));
    ASSERT_TRUE(r.parser.BeginPath());
    ASSERT_TRUE(r.parser.ParseStyle(c.element, &cSVGParser::ParseAttr));
    ASSERT_TRUE(r.parser.PathClose());
    EXPECT_EQ(r.svg.top_attributes()->mFillColor, c.fill) << c.group << " / " << c.element;
    // Both paints are checked in each row, so that a color property leaking into a paint that does
    // not name it would show: color:red must leave the stroke black.
    EXPECT_EQ(r.svg.top_attributes()->mStrokeColor, c.stroke) << c.group << " / " << c.element;
  }
}

TEST(SvgStyle, ReadsEveryPairWhateverTheBlanks) {
  Element e;
  // Blanks, tabs and line feeds around names, colons, values and semicolons are dropped, and a
  // closing semicolon does not begin another pair.
  ASSERT_TRUE(e.parser.ParseStyle("  fill : #ff0000 ;stroke:\t#0000ff;\n stroke-width :  4  ;", &cSVGParser::ParseAttr));
  EXPECT_EQ(e.attr()->mFillColor, rgba(255, 0, 0, 255));
  EXPECT_EQ(e.attr()->mStrokeColor, rgba(0, 0, 255, 255));
  EXPECT_EQ(e.attr()->mStrokeWidth, 4);
  ASSERT_TRUE(e.parser.ParseStyle("", &cSVGParser::ParseAttr));
  // A list of separators alone holds no pair and is no failure, unlike a name that lacks its
  // value.
  ASSERT_TRUE(e.parser.ParseStyle(";;", &cSVGParser::ParseAttr));
  ASSERT_TRUE(e.parser.ParseStyle("transform: translate(1 2) scale(2)", &cSVGParser::ParseAttr))
      << "inner blanks of a value stay";
  // The translation stays 2 because the scale, standing to the right, acts first. Cutting the
  // value at its first inner blank would lose the scale or break the list.
  EXPECT_EQ(e.attr()->mTransform.ty, 2);
  EXPECT_EQ(log_count(e.svg), 0);
}

// A broken list makes ParseStyle itself answer false, even where an earlier pair was good, as in
// "fill:red;stroke". An empty value and a value of blanks count as missing.
TEST(SvgStyle, NameWithoutValueFails) {
  for (const char* text : {"fill", "fill:", "fill: ", "fill:red;stroke", "fill:;"}) {
    Element e;
    EXPECT_FALSE(e.parser.ParseStyle(text, &cSVGParser::ParseAttr)) << text;
    EXPECT_EQ(last_failure(e.svg), "299 {cSVGParser.ParseStyle}") << text;
  }
}

TEST(SvgStyle, FailingPairIsDroppedAndTheListReadOn) {
  Element e;
  // The list is well formed, so the answer is true although one value was refused. The refusal
  // shows only in the log, with the colour's own error number, and is logged once and not again
  // for the style.
  EXPECT_TRUE(e.parser.ParseStyle("fill:#abcde;stroke:#0000ff", &cSVGParser::ParseAttr));
  EXPECT_EQ(log_count(e.svg), 1);
  EXPECT_EQ(last_failure(e.svg), "301 {hex length \"#abcde\"}");
  EXPECT_EQ(e.attr()->mFillColor, rgba(0, 0, 0, 255)) << "the fill is left as it was";
  EXPECT_EQ(e.attr()->mStrokeFlag, 1) << "the pairs after it are read";
  EXPECT_EQ(e.attr()->mStrokeColor, rgba(0, 0, 255, 255));
}

TEST(SvgColors, ReadsEveryFormEditorsWrite) {
  struct Case {
    const char* text;
    ras::rgba8 color;
  };
  // Short hex forms double each digit: #1a2 gives 0x11, 0xaa, 0x22, and a fourth digit becomes the
  // alpha. Fractions are scaled to 255 and rounded, so 25% is 63.75 and becomes 64. In hsl(120,
  // 100%, 25%) the green part is 0.5, hence 128.
  const Case cases[] = {
      {"#ff0000", rgba(255, 0, 0, 255)},
      {"#00FF7f", rgba(0, 255, 127, 255)},
      {"  #0000ff ", rgba(0, 0, 255, 255)},
      {"#fff", rgba(255, 255, 255, 255)},
      {"#1a2", rgba(0x11, 0xaa, 0x22, 255)},
      {"#1a2c", rgba(0x11, 0xaa, 0x22, 0xcc)},
      {"#11223380", rgba(0x11, 0x22, 0x33, 0x80)},
      {"rgb(10,20,30)", rgba(10, 20, 30, 255)},
      {"RGB( 10 , 20 , 30 )", rgba(10, 20, 30, 255)},
      {"rgb(13.7%,20%,30%)", rgba(35, 51, 77, 255)},  // 34.935, 51, 76.5 rounded
      {"rgb(300,-5,127.6)", rgba(255, 0, 128, 255)},  // clamped and rounded
      {"rgba(10,20,30,0.5)", rgba(10, 20, 30, 128)},
      {"rgba(10,20,30,25%)", rgba(10, 20, 30, 64)},
      {"rgb(10 20 30 / 0.5)", rgba(10, 20, 30, 128)},
      {"hsl(120, 100%, 25%)", rgba(0, 128, 0, 255)},
      {"hsla(0, 100%, 50%, 0.5)", rgba(255, 0, 0, 128)},
      {"transparent", rgba(0, 0, 0, 0)},
      {"red", rgba(255, 0, 0, 255)},
      {"ReD", rgba(255, 0, 0, 255)},
      {"grey", rgba(128, 128, 128, 255)},
      {"aliceblue", rgba(240, 248, 255, 255)},
      {"zzzzzzzzzzz", rgba(0, 0, 0, 0)},
      {"ZZZZZZZZZZZ", rgba(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    Reader r;
    const ras::rgba8* got = r.parser.ParseColor(c.text);
    // The result is a pointer that is null on failure, so the test must stop here before it is
    // dereferenced.
    ASSERT_NE(got, nullptr) << c.text << ": " << last_failure(r.svg);
    EXPECT_EQ(*got, c.color) << c.text;
    // The parser also keeps the last colour it read, and that has to agree with the value
    // returned.
    EXPECT_EQ(r.parser.Color(), c.color) << c.text;
  }
}

TEST(SvgColors, RefusesOtherFormsWith301) {
  struct Case {
    const char* text;
    const char* failure;
  };
  // The phase tells which check refused the text. #12345g has an accepted length, so its digits
  // are blamed, whereas #abcde already fails on its length. A name followed by a parenthesis is
  // judged as a function and quoted whole, even when the function is unknown.
  const Case cases[] = {
      {"#ab", "301 {hex length \"#ab\"}"},
      {"#abcde", "301 {hex length \"#abcde\"}"},
      {"#", "301 {hex length \"#\"}"},
      {"#12345g", "301 {not hex \"#12345g\"}"},
      {"foo", "301 {not color_find_by_name(\"foo\")}"},
      {"rgb(255,0)", "301 {function \"rgb(255,0)\"}"},
      {"rgb(1,2,3,4,5)", "301 {function \"rgb(1,2,3,4,5)\"}"},
      {"rgb(1,2,x)", "301 {function \"rgb(1,2,x)\"}"},
      {"rgb(1,2,3", "301 {function \"rgb(1,2,3\"}"},
      {"cmyk(1,2,3)", "301 {function \"cmyk(1,2,3)\"}"},
      {"red;x", "301 {case ph of else}"},
      {"123", "301 {case ph of else}"},
      {"", "301 {empty}"},
  };
  for (const Case& c : cases) {
    Reader r;
    EXPECT_EQ(r.parser.ParseColor(c.text), nullptr) << c.text;
    // One refusal makes one entry; callers that count log entries depend on it.
    EXPECT_EQ(log_count(r.svg), 1) << c.text;
    EXPECT_EQ(last_failure(r.svg), c.failure) << c.text;
  }
  EXPECT_EQ(svg_error_message(errSVGColor)->Text(), "Unknown color definition.");
}

// The name is refused by the parser itself. The reader's log quotes all 200 letters uncut, while
// the log of the shared colour list must stay empty, since that list outlives this reader.
TEST(SvgColors, OverlongNameFailsWithoutReachingTheColourList) {
  Reader r;
  ASSERT_NE(r.parser.ParseColor("red"), nullptr);  // loads the colour list
  const std::string name(200, 'q');
  EXPECT_EQ(r.parser.ParseColor(name), nullptr);
  EXPECT_EQ(last_failure(r.svg), "301 {not color_find_by_name(\"" + name + "\")}");
  ASSERT_NE(img::gPMKColors, nullptr);
  EXPECT_EQ(img::gPMKColors->ExceptionLog(), nullptr) << "nothing logged in the program-wide list";
}

// Blue is set on the same record and stands for an inherited paint. Both a bad hex form and an
// unknown name must leave the colour as well as the flag that switches the fill on.
TEST(SvgColors, UnreadableFillIsDroppedAndTheInheritedOneKept) {
  Element e;
  ASSERT_TRUE(e.parser.ParseAttr("fill", "blue"));
  EXPECT_FALSE(e.parser.ParseAttr("fill", "#abcde"));
  EXPECT_EQ(last_failure(e.svg), "301 {hex length \"#abcde\"}");
  EXPECT_FALSE(e.parser.ParseAttr("fill", "foo"));
  EXPECT_EQ(last_failure(e.svg), "301 {not color_find_by_name(\"foo\")}");
  EXPECT_EQ(e.attr()->mFillColor, rgba(0, 0, 255, 255));
  EXPECT_EQ(e.attr()->mFillFlag, 1);
}

// A picture with two gradients, "sky" and "sea".
struct WithGradients : Element {
  // The base is constructed before these members, so the picture already exists when they are
  // created in it. The pointers are kept only for comparison and nothing here deletes them.
  rSVGGradient* sky = svg.new_gradient(GR_LINEAR);
  rSVGGradient* sea = svg.new_gradient(GR_RADIAL);
  WithGradients() {
    // ParseGradientRef finds a gradient by its id, so the ids must be set before a test reads a
    // reference.
    pmk::pchar_duplicate_to("sky", sky->mId);
    pmk::pchar_duplicate_to("sea", sea->mId);
  }
};

TEST(SvgGradientRefs, ReadsUrlReferencesToKnownGradients) {
  struct Case {
    const char* text;
    bool sky;
  };
  // Ids match in any letter case and blanks inside the parentheses are skipped. Text after the
  // closing parenthesis is a fallback and does not disturb a gradient that is found.
  const Case cases[] = {{"url(#sky)", true}, {"URL( #SKY )", true}, {"url(#sea)", false}, {"url(#sky) red", true}};
  for (const Case& c : cases) {
    WithGradients w;
    rSVGGradient* g = nullptr;
    EXPECT_TRUE(w.parser.ParseGradientRef(c.text, g)) << c.text;
    EXPECT_EQ(g, c.sky ? w.sky : w.sea) << c.text;
    EXPECT_EQ(log_count(w.svg), 0) << c.text;
  }
}

TEST(SvgGradientRefs, TextThatIsNoReferenceAnswersFalseSilently) {
  for (const char* text : {"red", "url", "url(sky)", "url(#sky", "uri(#sky)", "url(#sky x)", " url(#sky)"}) {
    WithGradients w;
    // Starts as a valid pointer to show that a text which is no reference sets it to null; a
    // caller cannot rely on its old value. Nothing is logged, as "red" is a proper paint, only not
    // a reference.
    rSVGGradient* g = w.sky;
    EXPECT_FALSE(w.parser.ParseGradientRef(text, g)) << text;
    EXPECT_EQ(g, nullptr) << text;
    EXPECT_EQ(log_count(w.svg), 0) << text;
  }
}

TEST(SvgGradientRefs, UnknownIdPaintsTheFallbackOrNothing) {
  struct Case {
    const char* value;
    uint8_t flag;
    ras::rgba8 color;
    bool current;
  };
  // An unknown id is logged, yet ParseAttr succeeds. Without a fallback, or with none, the flag
  // goes to 0 and the colour stays at its black default. The currentColor row keeps black as well
  // and only raises mFillCurrent, because that keyword is resolved later.
  const Case cases[] = {
      {"url(#land)", 0, rgba(0, 0, 0, 255), false},
      {"url(#land) none", 0, rgba(0, 0, 0, 255), false},
      {"url(#land) #00ff00", 1, rgba(0, 255, 0, 255), false},
      {"url( #land ) red", 1, rgba(255, 0, 0, 255), false},
      {"url(#land) currentColor", 1, rgba(0, 0, 0, 255), true},
  };
  for (const Case& c : cases) {
    WithGradients w;
    ASSERT_TRUE(w.parser.ParseAttr("fill", c.value)) << c.value;
    ASSERT_EQ(log_count(w.svg), 1) << c.value;
    EXPECT_EQ(last_failure(w.svg), "301 {not gradient_find_by_ref(\"land\")}") << c.value;
    EXPECT_EQ(w.attr()->mFillFlag, c.flag) << c.value;
    EXPECT_EQ(w.attr()->mFillGradient, nullptr) << c.value;
    EXPECT_EQ(w.attr()->mFillColor, c.color) << c.value;
    EXPECT_EQ(w.attr()->mFillCurrent, c.current ? 1 : 0) << c.value;
  }
  // A known gradient wins over the fallback.
  WithGradients w;
  ASSERT_TRUE(w.parser.ParseAttr("stroke", "url(#sky) red"));
  EXPECT_EQ(w.attr()->mStrokeGradient, w.sky);
  EXPECT_EQ(log_count(w.svg), 0);
}

// The mended fault: an explicit paint on an element replaces the paint it inherits.
TEST(SvgPaint, ExplicitPaintReplacesTheInheritedGradient) {
  struct Case {
    const char* name;
    const char* value;
    uint8_t flag;
    bool keeps_gradient;
  };
  // Colours and none replace the gradient. The fill-opacity row is the counterpart: it is not a
  // paint, so the inherited gradient has to survive it.
  const Case cases[] = {
      {"fill", "#ff0000", 1, false}, {"fill", "red", 1, false},    {"fill", "none", 0, false},
      {"stroke", "#ff0000", 1, false}, {"stroke", "none", 0, false}, {"fill-opacity", "0.5", 1, true},
  };
  for (const Case& c : cases) {
    WithGradients w;
    // The first letter is enough to choose between the stroke and fill fields, as the names in the
    // table begin with either s or f.
    const bool stroke = c.name[0] == 's';
    ASSERT_TRUE(w.parser.ParseAttr(stroke ? "stroke" : "fill", "url(#sky)"));  // the group's paint
    ASSERT_TRUE(w.parser.PushAttributes());                                   // the child
    ASSERT_TRUE(w.parser.ParseAttr(c.name, c.value)) << c.name << "=" << c.value;
    const rSVGAttr* a = w.attr();
    EXPECT_EQ(stroke ? a->mStrokeFlag : a->mFillFlag, c.flag) << c.name << "=" << c.value;
    EXPECT_EQ(stroke ? a->mStrokeGradient : a->mFillGradient, c.keeps_gradient ? w.sky : nullptr)
        << c.name << "=" << c.value;
  }
}

TEST(SvgPaint, GradientPaintReplacesAColourAndSwitchesThePaintOn) {
  WithGradients w;
  ASSERT_TRUE(w.parser.ParseAttr("stroke", "#00ff00"));
  // Switches the fill off first, so that the gradient in the style has to set the flag back to 1
  // by itself.
  ASSERT_TRUE(w.parser.ParseAttr("fill", "none"));
  ASSERT_TRUE(w.parser.ParseAttr("style", "fill:url(#sea);stroke:url(#sky)"));
  EXPECT_EQ(w.attr()->mFillGradient, w.sea);
  EXPECT_EQ(w.attr()->mFillFlag, 1);
  EXPECT_EQ(w.attr()->mStrokeGradient, w.sky);
  ASSERT_TRUE(w.parser.ParseAttr("style", "stroke:blue"));
  EXPECT_EQ(w.attr()->mStrokeGradient, nullptr) << "the last paint of the element wins";
  EXPECT_EQ(w.attr()->mStrokeColor, rgba(0, 0, 255, 255));
}

// Transforms ---------------------------------------------------------------------------------

struct Matrix {
  // Same order as the six numbers of an SVG matrix(): x becomes sx*x + shx*y + tx, and y becomes
  // shy*x + sy*y + ty.
  double sx, shy, shx, sy, tx, ty;
};

void expect_matrix(const ras::trans_affine& t, const Matrix& m, const std::string& what) {
  const double got[6] = {t.sx, t.shy, t.shx, t.sy, t.tx, t.ty};
  const double want[6] = {m.sx, m.shy, m.shx, m.sy, m.tx, m.ty};
  // The tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
  // floating point.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " value " << i;
}

TEST(SvgTransforms, ListsReadAsEverySvgReaderReadsThem) {
  struct Case {
    const char* text;
    Matrix m;
    const char* why;
  };
  // Rotation about a point is a move there, a turn and a move back: for (10, 10) and 90 degrees, x
  // becomes 20 - y and y stays x, hence tx 20 and ty 0. In a list the left transform also acts on
  // the offsets of the right one, so scale(2) translate(10) moves by 20, and rotate(90) turns the
  // offset (10, 0) into (0, 10).
  const Case cases[] = {
      {"translate(10)", {1, 0, 0, 1, 10, 0}, "one number moves along x only"},
      {"translate(10,20)", {1, 0, 0, 1, 10, 20}, ""},
      {"translate(10 20)", {1, 0, 0, 1, 10, 20}, "numbers separated by a blank"},
      {"translate( 10 , 20 )", {1, 0, 0, 1, 10, 20}, ""},
      {"translate(10-20)", {1, 0, 0, 1, 10, -20}, "a sign separates"},
      {"translate(-5.5.5)", {1, 0, 0, 1, -5.5, 0.5}, "a second dot separates"},
      {"translate(.5,+3)", {1, 0, 0, 1, 0.5, 3}, "leading dot and plus sign"},
      {"translate(1e1,2E-1)", {1, 0, 0, 1, 10, 0.2}, "exponents"},
      {"translate()", {1, 0, 0, 1, 0, 0}, "no number is the identity"},
      {"scale(2)", {2, 0, 0, 2, 0, 0}, ""},
      {"scale(2 3)", {2, 0, 0, 3, 0, 0}, ""},
      {"rotate(90)", {0, 1, -1, 0, 0, 0}, "towards +y"},
      {"rotate(90 10 10)", {0, 1, -1, 0, 20, 0}, "about (10, 10)"},
      {"rotate (90)", {0, 1, -1, 0, 0, 0}, "a blank before the parenthesis"},
      {"skewX(45)", {1, 0, 1, 1, 0, 0}, ""},
      {"skewY(45)", {1, 1, 0, 1, 0, 0}, ""},
      {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}, ""},
      {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}, ""},
      {"translate(10) scale(2)", {2, 0, 0, 2, 10, 0}, "the rightmost acts first"},
      {"scale(2) translate(10)", {2, 0, 0, 2, 20, 0}, ""},
      {"translate(10,0),scale(2)", {2, 0, 0, 2, 10, 0}, "a comma between transforms"},
      {"translate(10)scale(2)", {2, 0, 0, 2, 10, 0}, "no separator between transforms"},
      {"  rotate(90) translate(10 0)  ", {0, 1, -1, 0, 0, 10}, ""},
      {"TRANSLATE(1)", {1, 0, 0, 1, 1, 0}, "names in key form"},
      {"translate(10px)", {1, 0, 0, 1, 10, 0}, "a unit inside is passed over"},
      {"", {1, 0, 0, 1, 0, 0}, "an empty list is the identity"},
  };
  for (const Case& c : cases) {
    Reader r;
    ras::trans_affine t;
    ASSERT_TRUE(r.parser.ParseTransform(c.text, t)) << c.text << ": " << last_failure(r.svg);
    expect_matrix(t, c.m, std::string(c.text) + " (" + c.why + ")");
  }
}

TEST(SvgTransforms, ElementTransformActsBeforeTheGroups) {
  Reader r;
  // The transform is input and output at once. The point (1, 1) is scaled to (2, 2) and then moved
  // to (12, 2); the opposite order would give x = 22.
  ras::trans_affine t = ras::trans_affine_translation(10, 0);  // the group's
  ASSERT_TRUE(r.parser.ParseTransform("scale(2)", t));
  double x = 1, y = 1;
  t.transform(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
}

TEST(SvgTransforms, MalformedListsFailAndLeaveTheTransform) {
  struct Case {
    const char* text;
    const char* failure;
  };
  // A list that lacks its closing parenthesis fails: "scale(2" is reported as having no numbers.
  // More than six numbers are refused with a phase of their own, and 1e999 does not fit a double.
  const Case cases[] = {
      {"matrix(1,2,3,4,5)", "299 {cSVGParser.ParseTransform,count<>6}"},
      {"matrix(1 2 3 4 5 6", "299 {cSVGParser.ParseTransform,count<>6}"},
      {"rotate(1,2)", "299 {cSVGParser.ParseTransform,count<>1 or 3}"},
      {"rotate()", "299 {cSVGParser.ParseTransform,count<>1 or 3}"},
      {"scale()", "299 {cSVGParser.ParseTransform,count=0}"},
      {"scale(2", "299 {cSVGParser.ParseTransform,count=0}"},
      {"scale", "299 {cSVGParser.ParseTransform,count=0}"},
      {"skewX()", "299 {cSVGParser.ParseTransform,count=0}"},
      {"skewY()", "299 {cSVGParser.ParseTransform,count=0}"},
      {"translate(1,2,3,4,5,6,7)", "299 {cSVGParser.ParseTransform,count>6}"},
      {"shear(1)", "299 {cSVGParser.ParseTransform,trid=\"shear\"}"},
      {"translate(1) foo(2)", "299 {cSVGParser.ParseTransform,trid=\"foo\"}"},
      {"translate(1e999)", "299 {cSVGParser.ParseTransform,number out of range}"},
  };
  for (const Case& c : cases) {
    Reader r;
    // A start other than the identity makes both an overwrite and a reset visible. "translate(1)
    // foo(2)" shows that the result is stored only once the whole list has been read, as its good
    // first half leaves no trace.
    ras::trans_affine t = ras::trans_affine_translation(3, 4);
    EXPECT_FALSE(r.parser.ParseTransform(c.text, t)) << c.text;
    EXPECT_EQ(last_failure(r.svg), c.failure) << c.text;
    expect_matrix(t, {1, 0, 0, 1, 3, 4}, c.text);
  }
}

}  // namespace

