/*
 * Reads SVG texts through cImageSVG and checks what comes out: attribute records, bounds, root
 * view, title and the failure log. The text travels from a memory flow through the XML parser,
 * whose start and end tags drive cSVGParser, and that fills the picture. Most tests open a short
 * document from a string; others hand in a special flow to reach the failures before parsing, or
 * call the parser's StartElement and EndElement directly. The log matters as much as the result,
 * since an element can fail while the picture still opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_parser.h"
#include "tests/render/svg_test_support.h"
#include "tests/support/temp_folder.h"

using namespace rnd;
using svg_test::gradients;
using svg_test::last_failure;
using svg_test::open_text;

namespace {

std::string doc(const std::string& body) { return "<svg xmlns='http://www.w3.org/2000/svg'>" + body + "</svg>"; }

pmk::rRectD bounds(const cImageSVG& svg) {
  pmk::rRectD b;
  svg.GetBounds(b);
  return b;
}

TEST(SvgDocument, ReadsElementsIntoRecordsAndBounds) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, "<?xml version='1.0'?>\n" + doc("<rect x='10' y='20' width='100' height='50' fill='red'/>"
                                                            "<circle cx='0' cy='0' r='5' stroke='blue'/>")))
      << last_failure(svg);
  EXPECT_TRUE(svg.IsOpened());
  ASSERT_EQ(svg.GetAttributes()->Count(), 2u);
  // Records are numbered from 1, in document order.
  EXPECT_EQ(svg.GetAttributes()->Record(1)->mFillColor, ras::rgba8::construct_rgba(255, 0, 0, 255));
  EXPECT_EQ(svg.GetAttributes()->Record(2)->mStrokeFlag, 1);
  const pmk::rRectD b = bounds(svg);
  // The circle reaches -5 on the left and top, within a tolerance because its outline is curved,
  // and its stroke does not widen the bounds. Right and bottom come from the rect, 10 + 100 and 20
  // + 50, and are exact.
  EXPECT_NEAR(b.left, -5, 1e-9);
  EXPECT_NEAR(b.top, -5, 1e-9);
  EXPECT_EQ(b.right, 110);
  EXPECT_EQ(b.bottom, 70);
}

TEST(SvgDocument, BoundsFollowEachElementsTransform) {
  struct Case {
    const char* body;
    double left, top, right, bottom;
  };
  // The line's end (10, 5) doubles to (20, 10). The grouped rect's far corner (2, 2) goes to (4,
  // 4) and then to (14, 4). Gradients and a rect without width have no outline, so the bounds stay
  // zero.
  const Case cases[] = {
      {"<line x1='0' y1='0' x2='10' y2='5' transform='scale(2)'/>", 0, 0, 20, 10},
      // The rect's corner (1, 1) goes through its own scale, then the group's translation: (12, 2).
      {"<g transform='translate(10,0)'><rect x='1' y='1' width='1' height='1' transform='scale(2)'/></g>", 12, 2, 14, 4},
      {"<linearGradient/><radialGradient/>", 0, 0, 0, 0},
      {"<rect width='0' height='5'/>", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    ASSERT_TRUE(open_text(svg, doc(c.body))) << c.body << " " << last_failure(svg);
    const pmk::rRectD b = bounds(svg);
    EXPECT_EQ(b.left, c.left) << c.body;
    EXPECT_EQ(b.top, c.top) << c.body;
    EXPECT_EQ(b.right, c.right) << c.body;
    EXPECT_EQ(b.bottom, c.bottom) << c.body;
  }
}

TEST(SvgDocument, OpenOnALoadedPictureReadsNothing) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<rect width='1' height='1'/>")));
  const std::string more = doc("<rect width='2' height='2'/>");
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(more.data(), int64_t(more.size()));
  ASSERT_TRUE(flow.Open());
  // A picture that is already loaded answers true without touching the flow: its position stays 0
  // and the record count stays 1.
  EXPECT_TRUE(svg.Open(&flow, nullptr));
  EXPECT_EQ(flow.Curr(), 0);
  EXPECT_EQ(svg.GetAttributes()->Count(), 1u);
}

TEST(SvgDocument, ReadsFromTheFlowsPosition) {
  const std::string bytes = "garbage" + doc("<rect width='3' height='4'/>");
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  ASSERT_TRUE(flow.Open());
  // 7 is the length of "garbage". Read from position 0, the text would not be well-formed XML.
  ASSERT_TRUE(flow.Seek(7));
  cImageSVG svg;
  ASSERT_TRUE(svg.Open(&flow, nullptr)) << last_failure(svg);
  EXPECT_EQ(bounds(svg).right, 3);
}

// A flow that cannot tell its size.
class cSizelessFlow : public pmk::cMemoryFlow {
 public:
  // The undefined value has to make Size - Curr negative, which is the failure the test below
  // expects.
  int64_t Size() override { return pmk::cnUndefinedValue; }
  // Counts the calls instead of delivering bytes, so that a test can prove no read was tried.
  bool Read(void*, int32_t) override {
    ++reads;
    return false;
  }
  int reads = 0;
};

TEST(SvgDocument, FlowsThatCannotBeReadFailWithTheirPhase) {
  cImageSVG svg;
  // One picture serves all three attempts: a failed Open leaves it closed, so the next call really
  // tries its own flow.
  EXPECT_FALSE(svg.Open(nullptr, nullptr));
  EXPECT_EQ(last_failure(svg), "299 {flow=NIL}");
  pmk::cMemoryFlow closed;
  EXPECT_FALSE(svg.Open(&closed, nullptr));
  EXPECT_EQ(last_failure(svg), "299 {not flow.IsOpened}");
  cSizelessFlow sizeless;
  ASSERT_TRUE(sizeless.Open());
  EXPECT_FALSE(svg.Open(&sizeless, nullptr));
  EXPECT_EQ(last_failure(svg), "299 {flow.Size-flow.Curr<0}");
  EXPECT_EQ(sizeless.reads, 0) << "no read of a negative length";
  EXPECT_FALSE(svg.IsOpened());
}

TEST(SvgDocument, MalformedXmlFailsWithTheParsersTextAndLine) {
  struct Case {
    std::string text;
    const char* failure;
  };
  const Case cases[] = {
      {"<svg>\n<rect width='1'", "299 {XML_Parse=\"unclosed token\" at line 2}"},
      {"", "299 {XML_Parse=\"no element found\" at line 1}"},
      {"<svg><g></svg>", "299 {XML_Parse=\"mismatched tag\" at line 1}"},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    EXPECT_FALSE(open_text(svg, c.text)) << c.text;
    EXPECT_EQ(last_failure(svg), c.failure) << c.text;
    EXPECT_FALSE(svg.IsOpened());
  }
}

TEST(SvgDocument, ElementErrorsAreLoggedAndTheRestIsDrawn) {
  // A bad colour drops the attribute, a negative radius the element: each is logged, and the picture
  // loads with the rest, wherever the error stands.
  std::string filler;
  for (int i = 0; i < 12; ++i) filler += "<rect width='10' height='10' x='" + std::to_string(i) + "'/>\n";
  // The rect with the unknown colour still leaves a record and the circle leaves none, so both
  // documents end with 12 + 1 = 13 records.
  const std::string bad = "<rect width='1' height='1' fill='nocolour'/><circle r='-2'/>\n";
  const std::string cases[] = {doc("\n" + bad + filler), doc("\n" + filler + bad)};
  const size_t records[] = {13, 13};
  for (int i = 0; i < 2; ++i) {
    cImageSVG svg;
    EXPECT_TRUE(open_text(svg, cases[i])) << i;
    EXPECT_EQ(svg_test::log_count(svg), 2) << i;
    // The log keeps the order of the errors: the colour comes first and the radius last.
    EXPECT_EQ(svg_test::first_failure(svg), "301 {not color_find_by_name(\"nocolour\")}") << i;
    EXPECT_EQ(last_failure(svg), "299 {cSVGParser.ParseCircle,Circle.r<0}") << i;
    EXPECT_EQ(svg.GetAttributes()->Count(), records[i]) << i;
    EXPECT_TRUE(svg.IsOpened());
  }
}

TEST(SvgDocument, ADocumentOfErrorsKeepsOnlyItsFirstThousandInTheLog) {
  std::string body;
  for (int i = 0; i < 3000; ++i)
    body += "<rect width='1' height='1' fill='nocolour' x='" + std::to_string(i) + "'/>";
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc(body)));
  // Each of the 3000 rects logs one colour error. The log stops growing at 1000, but the reading
  // goes on and all 3000 records are made.
  EXPECT_EQ(svg_test::log_count(svg), 1000);
  EXPECT_EQ(svg_test::first_failure(svg), "301 {not color_find_by_name(\"nocolour\")}");
  EXPECT_EQ(svg.GetAttributes()->Count(), 3000u);
}

TEST(SvgDocument, OpenFailsOnlyWhereNoPictureCanBeRead) {
  struct Case {
    std::string text;
    const char* failure;  // nil: opens
  };
  // Opening fails for a wrong root, or when errors were logged and no record is left. The last
  // text logs an error on a rect without outline, yet opens because the second rect leaves a
  // record.
  const Case cases[] = {
      {"<g><rect width='1' height='1'/></g>", "299 {root element is not svg}"},
      {doc("<circle r='-1'/><rect width='-1' height='3'/>"), "300 {at line 1}"},  // errors left nothing
      {doc(""), nullptr},                                                         // nothing, but no error
      {doc("<linearGradient id='g'/>"), nullptr},
      {doc("<rect width='0' height='5' fill='nocolour'/><rect width='1' height='1'/>"), nullptr},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    EXPECT_EQ(open_text(svg, c.text), c.failure == nullptr) << c.text;
    if (c.failure != nullptr) {
      EXPECT_EQ(last_failure(svg), c.failure) << c.text;
    }
  }
}

TEST(SvgDocument, ElementWithoutOutlinePaintsNothingAndKeepsOutOfTheBounds) {
  // The empty red rectangle must not take the blue one's path id: it would paint a red copy of it
  // at x 40..50 and stretch the bounds to 50.
  cImageSVG svg;
  // Each red element lacks an outline for a different reason: zero width, zero radius, an ellipse
  // with no ry, empty path data, no points.
  ASSERT_TRUE(
      open_text(svg, doc("<rect width='0' height='5' transform='translate(40,0)' fill='red'/>"
                         "<circle r='0' fill='red'/><ellipse rx='3' fill='red'/><path d='' fill='red'/>"
                         "<polygon points='' fill='red'/><rect width='10' height='10' fill='blue'/>")))
      << last_failure(svg);
  // One record means the blue rect is number 1.
  ASSERT_EQ(svg.GetAttributes()->Count(), 1u);
  EXPECT_EQ(svg.GetAttributes()->Record(1)->mFillColor, ras::rgba8::construct_rgba(0, 0, 255, 255));
  const pmk::rRectD b = bounds(svg);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 10);
}

TEST(SvgDocument, RootViewBoxWidthAndHeightAreKept) {
  struct Case {
    const char* root;
    double width, height;
    bool has_box;
    double box[4];
    double view_w, view_h;  // what percentages are taken of
    double map[4];          // where ViewMatrix sends (box_x, box_y) and (box_x + w, box_y + h)
  };
  // Inches count 96 units, so the second view is 192 x 96. Its box scales by min(192 / 20, 96 /
  // 20) = 4.8 to 96 x 96, and the spare width of 96 is halved: x runs from 48 to 144. Slicing
  // takes the larger scale, 200 / 20 = 10, so the box becomes 200 high; yMax keeps its bottom at
  // 100 and its top lands at -100. With "none" the axes scale by 10 and 5. A box without width and
  // height maps onto itself.
  const Case cases[] = {
      {"width='200' height='100' viewBox='10 20 20 10'",
       200,
       100,
       true,
       {10, 20, 20, 10},
       20,
       10,
       {0, 0, 200, 100}},
      {"width='2in' height='1in' viewBox='0,0,20,20'",
       192,
       96,
       true,
       {0, 0, 20, 20},
       20,
       20,
       {48, 0, 144, 96}},
      {"width='200' height='100' viewBox='0 0 20 20' preserveAspectRatio='xMinYMax slice'",
       200,
       100,
       true,
       {0, 0, 20, 20},
       20,
       20,
       {0, -100, 200, 100}},
      {"width='200' height='100' viewBox='0 0 20 20' preserveAspectRatio='none'",
       200,
       100,
       true,
       {0, 0, 20, 20},
       20,
       20,
       {0, 0, 200, 100}},
      {"viewBox='0 0 30 40'", 0, 0, true, {0, 0, 30, 40}, 30, 40, {0, 0, 30, 40}},
      {"width='100%' height='50'", 0, 50, false, {}, 100, 50, {}},
      {"viewBox='0 0 -1 5'", 0, 0, false, {}, 100, 100, {}},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    ASSERT_TRUE(open_text(svg, std::string("<svg ") + c.root + "><rect width='1' height='1'/></svg>"))
        << c.root;
    const rSVGView& v = svg.View();
    EXPECT_EQ(v.width, c.width) << c.root;
    // A percentage width is kept as 0, like a missing one, and a box with a negative width is
    // treated as absent.
    EXPECT_EQ(v.height, c.height) << c.root;
    EXPECT_EQ(v.has_view_box, c.has_box) << c.root;
    // The box size comes first, then the root's own width or height, then 100. With width='100%'
    // height='50' and no box this gives 100 and 50.
    EXPECT_EQ(svg.ViewWidth(), c.view_w) << c.root;
    EXPECT_EQ(svg.ViewHeight(), c.view_h) << c.root;
    ras::trans_affine m;
    // Without a box ViewMatrix answers false and there is no mapping to check.
    EXPECT_EQ(svg.ViewMatrix(m), c.has_box) << c.root;
    if (!c.has_box) continue;
    EXPECT_EQ(v.box_x, c.box[0]);
    EXPECT_EQ(v.box_width, c.box[2]);
    // Two opposite corners fix the mapping, since it consists of a scale and a translation.
    double x0 = c.box[0], y0 = c.box[1], x1 = c.box[0] + c.box[2], y1 = c.box[1] + c.box[3];
    m.transform(&x0, &y0);
    m.transform(&x1, &y1);
    EXPECT_NEAR(x0, c.map[0], 1e-9) << c.root;
    EXPECT_NEAR(y0, c.map[1], 1e-9) << c.root;
    EXPECT_NEAR(x1, c.map[2], 1e-9) << c.root;
    EXPECT_NEAR(y1, c.map[3], 1e-9) << c.root;
  }
}

TEST(SvgDocument, FailedElementLeavesNothingForItsSiblingsToInherit) {
  svg_test::Reader r;
  // Names and values alternate, and a null pointer ends the list.
  const char* group[] = {"fill", "#00ff00", nullptr};
  // The stroke width stands after the failing height. If anything of this element stayed on the
  // stack, the sibling would show a width of 3.
  const char* failing[] = {"width", "4", "height", "-4", "stroke-width", "3", "fill", "#00ff00", nullptr};
  const char* sibling[] = {"width", "5", "height", "5", nullptr};
  r.parser.StartElement("svg", nullptr);
  r.parser.StartElement("g", group);
  r.parser.StartElement("rect", failing);
  EXPECT_EQ(r.parser.GetErrorLine(), 1) << "without an XML parser the error still counts";
  // The end tag is sent for the failed element too, as an XML parser would do. Start and end have
  // to stay paired for the stack to balance.
  r.parser.EndElement("rect");
  r.parser.StartElement("rect", sibling);
  r.parser.EndElement("rect");
  // Both rects are gone from the stack, which leaves svg and g.
  EXPECT_EQ(r.parser.AttrStack()->Count(), 2u);
  r.parser.EndElement("g");
  EXPECT_EQ(r.parser.AttrStack()->Count(), 1u);
  r.parser.EndElement("svg");
  EXPECT_EQ(r.parser.AttrStack()->Count(), 0u);
  ASSERT_EQ(r.svg.GetAttributes()->Count(), 1u) << "the failed element leaves no record";
  const rSVGAttr* s = r.svg.GetAttributes()->Record(1);
  // 1 is the default width, not the 3 of the failed rect.
  EXPECT_EQ(s->mStrokeWidth, 1);
  EXPECT_EQ(s->mStrokeFlag, 0);
  EXPECT_EQ(s->mFillColor, ras::rgba8::construct_rgba(0, 255, 0, 255)) << "the group's fill";
}

TEST(SvgDocument, StructuralElementsDecideWhatIsRead) {
  cImageSVG svg;
  // The red fills on the group in defs and on the unknown element are traps: neither may reach a
  // rect drawn later.
  ASSERT_TRUE(open_text(svg, doc("<defs><path d='M0 0L9 9'/><g fill='red'/><linearGradient id='a'/></defs>"
                                 "<mask><radialGradient id='m'/><rect width='2' height='2'/></mask>"
                                 "<unknown fill='red'><rect width='3' height='3'/></unknown>"
                                 "<title>one</title><title> two</title>")))
      << last_failure(svg);
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 1u) << "the gradient in the mask is not read";
  EXPECT_STREQ(g[0]->mId, "a");
  ASSERT_EQ(svg.GetAttributes()->Count(), 2u) << "the path in defs is not drawn, the rect in the mask is";
  EXPECT_EQ(svg.GetAttributes()->Record(2)->mFillColor, ras::rgba8::construct_rgba(0, 0, 0, 255))
      << "an unknown element's attributes are not read; its children are";
  // Texts of several titles are joined as they stand; the blank belongs to the second one.
  EXPECT_EQ(svg.Title(), "one two");
}

TEST(SvgDocument, DefsInsideDefsEndsWithTheOuterEndTag) {
  cImageSVG svg;
  // If the inner end tag already closed the defs, the 1 x 1 rect would be drawn and the count
  // would be 2. The black fill shows that the red group was closed properly as well.
  ASSERT_TRUE(open_text(svg, doc("<defs><defs/><g><rect width='1' height='1'/></g></defs>"
                                 "<g fill='red'/><rect width='2' height='2'/>")))
      << last_failure(svg);
  ASSERT_EQ(svg.GetAttributes()->Count(), 1u);
  EXPECT_EQ(svg.GetAttributes()->Record(1)->mFillColor, ras::rgba8::construct_rgba(0, 0, 0, 255));
}

TEST(SvgDocument, NestingErrorsOfStructuralElements) {
  struct Case {
    const char* body;
    const char* logged;
  };
  const Case cases[] = {
      {"<path d='M0 0L1 1'><path d='M0 0L2 2'/></path>", "299 {this.mInPath=TRUE}"},
      {"<mask><mask/></mask>", "299 {this.mInMask=TRUE}"},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    // The result is ignored because the two cases differ in it; both are opened again below.
    open_text(svg, doc(c.body));
    EXPECT_EQ(svg_test::first_failure(svg), c.logged) << c.body;
  }
  // The nested path is left out, the outer one drawn; the masks leave nothing and fail the picture.
  cImageSVG paths;
  EXPECT_TRUE(open_text(paths, doc(cases[0].body)));
  EXPECT_EQ(paths.GetAttributes()->Count(), 1u);
  cImageSVG masks;
  EXPECT_FALSE(open_text(masks, doc(cases[1].body)));
}

TEST(SvgDocument, ProgressFallsFromHundredAndCanStopTheReading) {
  // Static variables can be used by the lambda without a capture.
  static std::vector<double> seen;
  static bool answer = true;
  auto progress = [](pmk::cBase*, double percent) {
    seen.push_back(percent);
    return answer;
  };
  std::string filler;
  for (int i = 0; i < 5000; ++i) filler += "<rect width='10' height='10'/>";
  const std::string text = doc(filler);
  // 5000 rects of 30 characters make about 150000 bytes, which is three blocks, so there are at
  // least two steps to compare below.
  ASSERT_GT(text.size(), 2u * 65536);
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, text, progress));
  // Adding 65535 before dividing rounds up, so a last block that is not full counts too.
  ASSERT_EQ(seen.size(), (text.size() + 65535) / 65536) << "one call per block of 64 KiB";
  // The value is what remains to be read, so the first call reports 100.
  EXPECT_EQ(seen.front(), 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);

  answer = false;
  cImageSVG stopped;
  EXPECT_FALSE(open_text(stopped, text, progress));
  // A false answer ends the reading as a failure with its own code, 297, and the picture stays
  // closed.
  EXPECT_EQ(last_failure(stopped), "297 {cImageSVG.Open}");
  EXPECT_FALSE(stopped.IsOpened());
}

TEST(SvgDocument, EntityExpansionIsBoundedAndExternalEntitiesAreNotLoaded) {
  // "Billion laughs": ten levels of ten references would expand a few hundred bytes to gigabytes.
  std::string laughs = "<?xml version='1.0'?>\n<!DOCTYPE svg [\n<!ENTITY l0 'lol'>\n";
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>\n";
  }
  // l10 stands for 10^10 copies of "lol", about 30 GB.
  laughs += "]>\n<svg><title>&l10;</title></svg>";
  cImageSVG svg;
  EXPECT_FALSE(open_text(svg, laughs));
  // The check stops at the prefix, so it does not depend on the parser's wording.
  EXPECT_NE(last_failure(svg).find("{XML_Parse=\""), std::string::npos) << last_failure(svg);
  // Bounds the text gathered before the parser gave up: 64 << 20 is 64 MiB.
  EXPECT_LT(svg.Title().size(), 64u << 20);

  test_support::temp_folder folder;
  // Both files exist, so the empty brackets below mean that the references were not followed, not
  // that a file was missing.
  const std::string secret = folder.write("secret.txt", "SECRET");
  const std::string dtd = folder.write("e.dtd", "<!ENTITY inner 'FROM-DTD'>");
  cImageSVG external;
  ASSERT_TRUE(open_text(external, "<?xml version='1.0'?>\n<!DOCTYPE svg SYSTEM 'file://" + dtd +
                                      "' [\n<!ENTITY ext SYSTEM 'file://" + secret +
                                      "'>\n]>\n<svg><title>[&ext;&inner;]</title></svg>"))
      << last_failure(external);
  EXPECT_EQ(external.Title(), "[]");
}

}  // namespace
