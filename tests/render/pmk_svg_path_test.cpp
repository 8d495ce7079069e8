// Path data and the basic shapes: the outlines they leave in the picture's path store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raster/ras_bezier_arc.h"
#include "render/pmk_svg_parser.h"
#include "tests/render/svg_test_support.h"

using namespace rnd;
using svg_test::last_failure;
using svg_test::log_count;
using svg_test::outline;
using svg_test::Reader;

namespace {

struct Element : Reader {
  Element() { EXPECT_TRUE(parser.PushAttributes()); }
  // The whole store as text, one letter and point per vertex. A cubic curve therefore shows as
  // three C entries, two control points and the end, and a quadratic one as two Q entries.
  std::string path() { return outline(*svg.GetPath()); }
};

TEST(SvgPathData, ReadsNumbersAsSvgWritesThem) {
  struct Case {
    const char* d;
    const char* outline;
    const char* why;
  };
  // A smooth command mirrors the last control point about the current point: after Q5 10 10 0 that
  // is (2*10-5, 2*0-10) = (15, -10). This holds only after a curve of the same degree; after a
  // line, a move or the other kind the control falls on the current point. Relative curves measure
  // all three points from the start of their run, so c 1 1 2 2 3 3 at (10, 10) ends at (13, 13),
  // and the next run starts from there.
  const Case cases[] = {
      {"M10-5L20,5", "M 10 -5 | L 20 5", "a sign separates"},
      {"M0,0L.5,.5", "M 0 0 | L 0.5 0.5", "a fraction may start with its dot"},
      {"M10-5.5.5 1", "M 10 -5.5 | L 0.5 1", "a sign or a second dot starts the next number"},
      {"M1e1 1.5e1", "M 10 15", "exponents keep their digits"},
      {"M 0 0 L 10 0 10 10 z", "M 0 0 | L 10 0 | L 10 10 | Z", ""},
      {"M 0 0 10 0 10 10", "M 0 0 | L 10 0 | L 10 10", "pairs after the first move are lines"},
      {"m 1 1 2 2", "M 1 1 | L 3 3", "a relative move starts absolute, its lines are relative"},
      {"M0\t0\nL1\r1", "M 0 0 | L 1 1", "any white space"},
      {"M0 0 H5 V5 h-5 v-5", "M 0 0 | L 5 0 | L 5 5 | L 0 5 | L 0 0", ""},
      {"M0 0 H1 2 3", "M 0 0 | L 1 0 | L 2 0 | L 3 0", "one line per number"},
      {"M10 10 c 1 1 2 2 3 3", "M 10 10 | C 11 11 | C 12 12 | C 13 13", "one base for a relative curve"},
      {"M10 10 c 1 1 2 2 3 3 1 1 2 2 3 3",
       "M 10 10 | C 11 11 | C 12 12 | C 13 13 | C 14 14 | C 15 15 | C 16 16",
       "each run counts from where the last ended"},
      {"M0 0 Q5 10 10 0 T20 0", "M 0 0 | Q 5 10 | Q 10 0 | Q 15 -10 | Q 20 0", "smooth control is mirrored"},
      {"M0 0 C0 5 5 5 5 0 S10 -5 10 0", "M 0 0 | C 0 5 | C 5 5 | C 5 0 | C 5 -5 | C 10 -5 | C 10 0", ""},
      {"M0 0 C0 5 5 5 5 0 s5 -5 5 0 s5 5 5 0",
       "M 0 0 | C 0 5 | C 5 5 | C 5 0 | C 5 -5 | C 10 -5 | C 10 0 | C 10 5 | C 15 5 | C 15 0",
       "each smooth curve reflects the one before"},
      {"M0 0 Q5 10 10 0 S15 -10 20 0", "M 0 0 | Q 5 10 | Q 10 0 | C 10 0 | C 15 -10 | C 20 0",
       "S after a quadratic starts its control at the current point"},
      {"M0 0 C0 5 5 5 5 0 T10 0", "M 0 0 | C 0 5 | C 5 5 | C 5 0 | Q 5 0 | Q 10 0",
       "T after a cubic starts its control at the current point"},
      {"M0 0 C0 5 5 5 5 0 L10 0 S15 5 20 0",
       "M 0 0 | C 0 5 | C 5 5 | C 5 0 | L 10 0 | C 10 0 | C 15 5 | C 20 0", "S after a line"},
      {"M0 0 T10 0", "M 0 0 | Q 0 0 | Q 10 0", "T first"},
      {"M0 0 Q5 10 10 0 Z M20 0 T30 0", "M 0 0 | Q 5 10 | Q 10 0 | Z | M 20 0 | Q 20 0 | Q 30 0",
       "a new sub-path ends the chain"},
      {"M0 0 L10 0 Z 5 5", "M 0 0 | L 10 0 | Z", "numbers after Z are ignored"},
      {"x y M1 1", "M 1 1", "before the first command everything is passed over"},
      {"", "", "no command adds nothing"},
      {"10 20", "", ""},
  };
  for (const Case& c : cases) {
    // A new element per row, because outlines are appended to the store and the last row's would
    // show up in the next.
    Element e;
    EXPECT_TRUE(e.parser.TokenizePathData(c.d)) << c.d << ": " << last_failure(e.svg);
    EXPECT_EQ(e.path(), c.outline) << c.d << " (" << c.why << ")";
  }
}

// Closing moves the current point back to the start of the sub-path. A drawing command that
// follows needs a move of its own there, since the closed outline cannot be continued.
TEST(SvgPathData, RelativeCommandsAfterAClosedSubpathStartFromItsFirstPoint) {
  struct Case {
    const char* d;
    const char* outline;
  };
  // In the first row m10 0 is added to (10, 10) and not to the last corner (10, 15), which gives
  // (20, 10). For l and H the parser adds the move to (10, 10) itself. A second z finds nothing
  // open and adds no second Z.
  const Case cases[] = {
      // The second square of "zm": relative to (10, 10), where the first began.
      {"M10 10 h5 v5 h-5 z m10 0 h5", "M 10 10 | L 15 10 | L 15 15 | L 10 15 | Z | M 20 10 | L 25 10"},
      {"M10 10 L20 10 L20 20 z l 5 5", "M 10 10 | L 20 10 | L 20 20 | Z | M 10 10 | L 15 15"},
      {"M10 10 L20 10 z H0", "M 10 10 | L 20 10 | Z | M 10 10 | L 0 10"},
      {"M10 10 L20 10 z z", "M 10 10 | L 20 10 | Z"},
  };
  for (const Case& c : cases) {
    Element e;
    EXPECT_TRUE(e.parser.TokenizePathData(c.d)) << c.d << ": " << last_failure(e.svg);
    EXPECT_EQ(e.path(), c.outline) << c.d;
  }
}

// Path data fails as a whole, but what was drawn before the fault stays in the store. One entry is
// logged, and reading ends at the faulty command.
TEST(SvgPathData, CountsThatDoNotFitFailWith302AndKeepEarlierCommands) {
  struct Case {
    const char* d;
    const char* failure;
    const char* outline;
  };
  // The number rules decide the count: L1.5.5 2 is 1.5, 0.5 and 2, so one pair is drawn and the 2
  // is left over. An incomplete first run draws nothing, as with C1 1 2 2. An overflowing number
  // also lets the pairs before it through. The failure text names the command letter as it was
  // written, lower case included.
  const Case cases[] = {
      // The complete runs of a command are drawn before its count fails, as SVG draws them.
      {"M0 0L1.5.5 2", "302 {mArgs.Count mod 2 <> 0,cmd=L}", "M 0 0 | L 1.5 0.5"},
      {"M0 0 1", "302 {mArgs.Count mod 2 <> 0,cmd=M}", "M 0 0"},
      {"M0 0H", "302 {mArgs.Count=0,cmd=H}", "M 0 0"},
      {"M0 0 v", "302 {mArgs.Count=0,cmd=v}", "M 0 0"},
      {"M0 0C1 1 2 2", "302 {mArgs.Count mod 6 <> 0,cmd=C}", "M 0 0"},
      {"M0 0S1 1 2", "302 {mArgs.Count mod 4 <> 0,cmd=S}", "M 0 0"},
      {"M0 0q1 1 2", "302 {mArgs.Count mod 4 <> 0,cmd=q}", "M 0 0"},
      {"M0 0T1", "302 {mArgs.Count mod 2 <> 0,cmd=T}", "M 0 0"},
      {"M0 0A1 1 0 0 1 5", "302 {mArgs.Count mod 7 <> 0,cmd=A}", "M 0 0"},
      {"M0 0 L1 1 L1e999 0", "302 {number out of range,cmd=L}", "M 0 0 | L 1 1"},
      {"M0 0 L1 1 2 2 3", "302 {mArgs.Count mod 2 <> 0,cmd=L}", "M 0 0 | L 1 1 | L 2 2"},
      {"M0 0 L1 1 2 2 1e999 3", "302 {number out of range,cmd=L}", "M 0 0 | L 1 1 | L 2 2"},
      // Arc flags are 0 or 1; anything else ends the path there.
      {"M0 0 L5 5 A5 5 0 2 1 10 0", "302 {arc flag not 0 or 1,cmd=A}", "M 0 0 | L 5 5"},
      {"M0 0 L5 5 A5 5 0 0 -1 10 0 Z", "302 {arc flag not 0 or 1,cmd=A}", "M 0 0 | L 5 5"},
      {"M0 0 L5 5 A5 5 0 0 .5 10 0", "302 {arc flag not 0 or 1,cmd=A}", "M 0 0 | L 5 5"},
  };
  for (const Case& c : cases) {
    Element e;
    EXPECT_FALSE(e.parser.TokenizePathData(c.d)) << c.d;
    EXPECT_EQ(last_failure(e.svg), c.failure) << c.d;
    EXPECT_EQ(log_count(e.svg), 1) << c.d;
    EXPECT_EQ(e.path(), c.outline) << c.d;
  }
}

// The arc's vertices after the start point, as the rasterizer's own SVG arc makes them.
std::vector<svg_test::Vertex> arc_vertices(double x0, double y0, double rx, double ry, double angle_deg, bool large,
                                           bool sweep, double x, double y) {
  // The rasterizer's arc takes its rotation in radians, whereas path data gives degrees.
  ras::bezier_arc_svg arc(x0, y0, rx, ry, ras::deg2rad(angle_deg), large, sweep, x, y);
  // The list begins with the move of the path data's own M command, which the arc source does not
  // know about.
  std::vector<svg_test::Vertex> out{{ras::path_cmd_move_to, x0, y0}};
  arc.rewind(0);
  // A vertex source has no count to ask for; it is read until it answers the stop command, which
  // is not put in the list.
  for (;;) {
    svg_test::Vertex v{};
    v.cmd = arc.vertex(&v.x, &v.y);
    if (ras::is_stop(v.cmd)) break;
    // A move in the middle would begin a new sub-path and cut the arc off from the point before
    // it. The parser's path must hold a line at this place for the two lists to match.
    if (ras::is_move_to(v.cmd)) v.cmd = ras::path_cmd_line_to;  // joined onto the path
    out.push_back(v);
  }
  return out;
}

// Checks that the parser passes its seven numbers on in the right order and meaning, by comparing
// with an arc built directly from the same values. The curve mathematics itself is not tested
// here.
TEST(SvgPathData, ArcsAreTheRasterizersSvgArcs) {
  struct Case {
    const char* d;
    double x0, y0, rx, ry, angle;
    bool large, sweep;
    double x, y;
  };
  // The end point is written as absolute: a ... 40 40 from (10, 20) ends at (50, 60), so the first
  // two rows must give the same arc. In 0110 0 each flag takes a single digit, which leaves 0, 1,
  // 10 and 0; read as an ordinary number, the flags would swallow the x.
  const Case cases[] = {
      {"M10 20 A30 20 30 1 0 50 60", 10, 20, 30, 20, 30, true, false, 50, 60},
      {"M10 20 a30 20 30 1 0 40 40", 10, 20, 30, 20, 30, true, false, 50, 60},
      {"M0 0 A5 5 0 0 1 10 0", 0, 0, 5, 5, 0, false, true, 10, 0},
      {"M0 0a5 5 0 0110 0", 0, 0, 5, 5, 0, false, true, 10, 0},  // flags written without separators
      {"M0 0a5,5,0,1,1,10,0", 0, 0, 5, 5, 0, true, true, 10, 0},
      {"M0 0 A5 5 -45 0 0 7 7", 0, 0, 5, 5, -45, false, false, 7, 7},
      // Radii too small are enlarged, here fivefold to a half circle of radius 5.
      {"M0 0 A1 1 0 0 0 10 0", 0, 0, 1, 1, 0, false, false, 10, 0},
  };
  for (const Case& c : cases) {
    Element e;
    ASSERT_TRUE(e.parser.TokenizePathData(c.d)) << c.d << ": " << last_failure(e.svg);
    const auto got = svg_test::vertices(*e.svg.GetPath());
    const auto want = arc_vertices(c.x0, c.y0, c.rx, c.ry, c.angle, c.large, c.sweep, c.x, c.y);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the size
    // of one.
    ASSERT_EQ(got.size(), want.size()) << c.d;
    // Guards against both lists shrinking to a bare line and agreeing with each other for the
    // wrong reason.
    ASSERT_GT(got.size(), 4u) << c.d;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].cmd, want[i].cmd) << c.d << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << c.d << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << c.d << " #" << i;
    }
    // Compared with the end written in the path data, independently of the helper. The tolerance
    // allows for rounding in the curve's calculation.
    EXPECT_NEAR(got.back().x, c.x, 1e-9) << c.d;
    EXPECT_NEAR(got.back().y, c.y, 1e-9) << c.d;
  }
}

TEST(SvgPathData, ArcRotationTurnsTheEllipse) {
  // Half of an ellipse 20 by 10 from (0,0) to (40,0) bulges 10 up or down; turned by 90 degrees its
  // long axis stands upright, and the same half reaches 20 off the chord.
  auto extreme_y = [](const char* d) {
    Element e;
    // EXPECT is used because the lambda returns a value, which rules out the fatal assertions.
    EXPECT_TRUE(e.parser.TokenizePathData(d));
    double y_min = 0;
    // Takes control points as well as points on the curve, and starts from the chord at y = 0.
    // Bulges towards negative y are the ones measured, which is the side that sweep flag 1 chooses
    // for these arcs.
    for (const auto& v : svg_test::vertices(*e.svg.GetPath())) y_min = std::min(y_min, v.y);
    return y_min;
  };
  EXPECT_NEAR(extreme_y("M0 0 A20 10 0 0 1 40 0"), -10, 2.0);
  // Turned, the radii no longer reach and grow to 40 by 20, so the half circle of the long axis
  // stands 20 above the chord: its control points reach beyond that.
  EXPECT_LT(extreme_y("M0 0 A20 10 90 0 1 40 0"), -19.9);
}

TEST(SvgPathData, ArcRadiiTooSmallGrowUntilTheyReach) {
  // A circle of radius 1 cannot join points 10 apart: it grows to radius 5, a half circle whose
  // quarter segments have their control points 5 off the chord, not a straight line.
  Element e;
  // The radii are too small by a factor of 5: half the chord is 5 and the radius 1. Failing or
  // drawing a straight line would both be wrong, so the test looks at how far the outline leaves
  // the chord.
  ASSERT_TRUE(e.parser.TokenizePathData("M0 0 A1 1 0 0 1 10 0"));
  const auto v = svg_test::vertices(*e.svg.GetPath());
  ASSERT_GT(v.size(), 2u);
  double reach = 0;
  // The absolute value makes the check independent of the side on which the arc bulges; the sweep
  // flag is not the subject here.
  for (const auto& p : v) reach = std::max(reach, std::fabs(p.y));
  EXPECT_NEAR(reach, 5, 1e-9);
}

TEST(SvgPathData, PathElementReadsDataStyleAndAttributes) {
  Element e;
  // Opens the picture's record, which PathClose needs as its target. Without it the paint would
  // stay in the parser's record and could not be read from the picture.
  ASSERT_TRUE(e.parser.BeginPath());
  // Attributes come as alternating names and values, ended by a null pointer. The list carries no
  // count, so leaving out the null would let the parser read past the array.
  const char* attrs[] = {"d", "M0 0 L10 0", "style", "stroke:#ff0000", "stroke-width", "2", nullptr};
  ASSERT_TRUE(e.parser.ParsePath(attrs));
  ASSERT_TRUE(e.parser.PathClose());
  const rSVGAttr* a = e.svg.top_attributes();
  EXPECT_EQ(a->mStrokeWidth, 2);
  EXPECT_EQ(a->mStrokeColor, ras::rgba8::construct_rgba(255, 0, 0, 255));
  EXPECT_EQ(outline(*e.svg.GetPath(), a->mIndex), "M 0 0 | L 10 0");

  // An attribute that cannot be read, or path data with an error, is logged and dropped; the rest of
  // the element is read.
  Element bad;
  // Both faulty attributes stand before the good stroke, so the stroke is read only if neither of
  // them ends the loop. The lone 2 after the last L is an incomplete pair, while L1 1 before it
  // stays.
  const char* bad_attrs[] = {"fill", "nocolour", "d", "M0 0 L1 1 L2", "stroke", "red", nullptr};
  EXPECT_TRUE(bad.parser.ParsePath(bad_attrs));
  EXPECT_EQ(bad.path(), "M 0 0 | L 1 1");
  // One entry for the colour and one for the path data; ParsePath adds none of its own and still
  // answers true.
  EXPECT_EQ(log_count(bad.svg), 2);
  EXPECT_EQ(bad.parser.CurrentAttributes()->mStrokeFlag, 1);
}

// Shapes ---------------------------------------------------------------------------------------

std::string rect_outline(std::vector<const char*> attrs, bool* ok = nullptr, std::string* failure = nullptr) {
  Element e;
  // The vector is the function's own copy, so callers pass plain pairs and their list is not
  // changed. The null must be appended before data() is taken, because growing the vector may move
  // its storage.
  attrs.push_back(nullptr);
  const bool r = e.parser.ParseRect(attrs.data());
  // Both results are optional, as many callers compare only the outline.
  if (ok != nullptr) *ok = r;
  if (failure != nullptr) *failure = last_failure(e.svg);
  return e.path();
}

// The fourth side is drawn as a line back to the first corner and the close follows it, so five
// points come before the Z. A missing x or y counts as 0. In the last call 1in is 96 and 1pc is
// 16, which puts the right side at 112.
TEST(SvgShapes, RectangleWithoutRadiiIsFourSides) {
  EXPECT_EQ(rect_outline({"x", "1", "y", "2", "width", "10", "height", "5"}),
            "M 1 2 | L 11 2 | L 11 7 | L 1 7 | L 1 2 | Z");
  EXPECT_EQ(rect_outline({"width", "10px", "height", ".5e1"}), "M 0 0 | L 10 0 | L 10 5 | L 0 5 | L 0 0 | Z");
  EXPECT_EQ(rect_outline({"x", "1in", "width", "1pc", "height", "5%"}),
            "M 96 0 | L 112 0 | L 112 5 | L 96 5 | L 96 0 | Z")
      << "units, and percentages of the 100 x 100 view";
}

TEST(SvgShapes, RectangleRadiiStandForEachOtherAndStopAtHalfASide) {
  struct Case {
    // Two attribute lists that must give the same outline; comparing them avoids writing out the
    // curve points.
    std::vector<const char*> given, same_as;
  };
  const std::vector<const char*> box = {"width", "20", "height", "10"};
  // A missing radius takes the value of the other, and only then is each limited to half its side,
  // here 10 and 5. So rx 8 gives ry 8, which is cut to 5. The order matters: limiting first and
  // copying afterwards could leave a radius that does not fit its own side.
  const Case cases[] = {
      {{"rx", "3"}, {"rx", "3", "ry", "3"}},
      {{"ry", "2"}, {"rx", "2", "ry", "2"}},
      {{"rx", "30", "ry", "30"}, {"rx", "10", "ry", "5"}},
      {{"rx", "8"}, {"rx", "8", "ry", "5"}},
      {{"rx", "-1", "ry", "2"}, {"rx", "2", "ry", "2"}},  // a negative radius is not given
      {{"rx", "0", "ry", "4"}, {}},                       // a zero radius squares the corners
  };
  for (const Case& c : cases) {
    std::vector<const char*> a = box, b = box;
    a.insert(a.end(), c.given.begin(), c.given.end());
    b.insert(b.end(), c.same_as.begin(), c.same_as.end());
    bool ok = false;
    EXPECT_EQ(rect_outline(a, &ok), rect_outline(b)) << c.given[0] << "=" << c.given[1];
    EXPECT_TRUE(ok);
  }
  // Without this check the comparisons above would also pass if the radii were ignored altogether.
  EXPECT_NE(rect_outline({"width", "20", "height", "10", "rx", "3"}), rect_outline(box));
}

TEST(SvgShapes, RoundedRectangleHasFourQuarterArcs) {
  Element e;
  const char* attrs[] = {"width", "20", "height", "10", "rx", "4", "ry", "2", nullptr};
  ASSERT_TRUE(e.parser.ParseRect(attrs));
  const auto v = svg_test::vertices(*e.svg.GetPath());
  // Straight sides end where each corner's arc begins; every arc ends on the next side.
  int curves = 0;
  // Each cubic segment stores three vertices with this command, so four corners of one segment
  // give 12.
  for (const auto& p : v) curves += (p.cmd == ras::path_cmd_curve4);
  EXPECT_EQ(curves, 12) << "four quarter arcs of one cubic segment each";
  EXPECT_EQ(v.front().x, 4);
  EXPECT_EQ(v.front().y, 0);
  // The top side runs from x = 4 to 20 - 4 = 16, the point where the first corner begins.
  EXPECT_EQ(v[1].x, 16);
  EXPECT_TRUE(ras::is_end_poly(v.back().cmd));
  double x_max = 0, y_max = 0;
  // The control points take part too, so the equality below also shows that none of them lies
  // outside the 20 by 10 box.
  for (const auto& p : v) {
    x_max = std::max(x_max, p.x);
    y_max = std::max(y_max, p.y);
  }
  EXPECT_DOUBLE_EQ(x_max, 20);
  EXPECT_DOUBLE_EQ(y_max, 10);
}

// Zero and negative sides are told apart: zero is a valid rectangle that draws nothing, negative
// is a failure. An unreadable width is logged and then treated like one that was not given, so it
// ends in the zero case.
TEST(SvgShapes, EmptyOrNegativeRectangles) {
  bool ok = false;
  std::string failure;
  EXPECT_EQ(rect_outline({"width", "0", "height", "5"}, &ok), "");
  EXPECT_TRUE(ok) << "a zero side adds nothing and succeeds";
  EXPECT_EQ(rect_outline({"width", "5qq", "height", "5"}, &ok, &failure), "");
  EXPECT_TRUE(ok) << "an unreadable width is dropped: no width";
  EXPECT_EQ(failure, "299 {cSVGParser.length,width=\"5qq\"}");
  struct Case {
    const char* name;
    const char* failure;
  };
  const Case cases[] = {{"width", "299 {cSVGParser.ParseRect,Rect.width<0}"},
                        {"height", "299 {cSVGParser.ParseRect,Rect.height<0}"}};
  for (const Case& c : cases) {
    std::vector<const char*> attrs = {"width", "10", "height", "10"};
    // The name is given a second time and the later value wins, so each row makes one side
    // negative while the other stays 10.
    attrs.push_back(c.name);
    attrs.push_back("-1");
    EXPECT_EQ(rect_outline(attrs, &ok, &failure), "") << c.name;
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(failure, c.failure);
  }
}

// A bad paint or style must not cost the shape its outline. The failure is logged once and the
// method still succeeds, unlike a negative size, which is a fault of the shape itself.
TEST(SvgShapes, ShapeAttributeFailuresAreDroppedAndTheShapeDrawn) {
  struct Case {
    const char* name;
    const char* value;
    const char* failure;
  };
  const Case cases[] = {{"fill", "foo", "301 {not color_find_by_name(\"foo\")}"},
                        {"style", "fill", "299 {cSVGParser.ParseStyle}"}};
  for (const Case& c : cases) {
    Element e;
    const char* attrs[] = {"width", "10", "height", "10", c.name, c.value, nullptr};
    EXPECT_TRUE(e.parser.ParseRect(attrs)) << c.name;
    EXPECT_EQ(last_failure(e.svg), c.failure) << c.name;
    EXPECT_EQ(log_count(e.svg), 1) << c.name;
    EXPECT_EQ(e.path(), "M 0 0 | L 10 0 | L 10 10 | L 0 10 | L 0 0 | Z");
  }
}

TEST(SvgShapes, CirclesAndEllipsesAreClosedBezierOutlines) {
  Element e;
  const char* attrs[] = {"cx", "10", "cy", "20", "rx", "5", "ry", "3", "fill", "red", nullptr};
  ASSERT_TRUE(e.parser.ParseEllipse(attrs));
  ras::bezier_arc arc(10, 20, 5, 3, 0, 2 * ras::pi);
  const auto v = svg_test::vertices(*e.svg.GetPath());
  // The arc counts coordinates and not points, hence the division by 2; the added one is the
  // vertex that closes the outline.
  ASSERT_EQ(v.size(), arc.num_vertices() / 2 + 1);
  EXPECT_EQ(v.front().cmd, unsigned(ras::path_cmd_move_to));
  // The outline starts at angle 0, the rightmost point: 10 + 5 = 15 across, at the height of the
  // centre.
  EXPECT_DOUBLE_EQ(v.front().x, 15);
  EXPECT_DOUBLE_EQ(v.front().y, 20);
  EXPECT_TRUE(ras::is_end_poly(v.back().cmd));
  EXPECT_EQ(e.parser.CurrentAttributes()->mFillColor, ras::rgba8::construct_rgba(255, 0, 0, 255));

  Element c;
  // No centre is given, so it is taken as (0, 0) and the outline starts at x = 4, the radius.
  const char* circle[] = {"r", "4", nullptr};
  ASSERT_TRUE(c.parser.ParseCircle(circle));
  for (const auto& p : svg_test::vertices(*c.svg.GetPath())) {
    if (p.cmd == ras::path_cmd_move_to) {
      EXPECT_DOUBLE_EQ(p.x, 4);
    }
  }
  // Rules out an empty outline, for which the loop above would check nothing and pass.
  EXPECT_NE(c.path(), "");
}

TEST(SvgShapes, ZeroOrNegativeRadii) {
  struct Case {
    bool circle;
    std::vector<const char*> attrs;
    const char* failure;  // nil: succeeds without outline
  };
  // A radius that is absent counts as 0, so an ellipse with only rx behaves like the circle of
  // radius 0: success without outline. Negative radii are refused even if the other one is valid,
  // and the phase names the radius at fault.
  const Case cases[] = {
      {true, {"r", "0"}, nullptr},
      {false, {"rx", "5"}, nullptr},
      {true, {"r", "-1"}, "299 {cSVGParser.ParseCircle,Circle.r<0}"},
      {false, {"rx", "-1", "ry", "5"}, "299 {cSVGParser.ParseEllipse,Ellipse.rx<0}"},
      {false, {"rx", "1", "ry", "-5"}, "299 {cSVGParser.ParseEllipse,Ellipse.ry<0}"},
  };
  for (const Case& c : cases) {
    Element e;
    std::vector<const char*> attrs = c.attrs;
    attrs.push_back(nullptr);
    const bool ok = c.circle ? e.parser.ParseCircle(attrs.data()) : e.parser.ParseEllipse(attrs.data());
    // Success is expected exactly where the row has no failure text, which saves a separate field
    // in the table.
    EXPECT_EQ(ok, c.failure == nullptr) << c.attrs[0] << c.attrs[1];
    if (c.failure != nullptr) {
      EXPECT_EQ(last_failure(e.svg), c.failure);
    }
    EXPECT_EQ(e.path(), "");
  }
}

// Unlike a rectangle without size, a line whose ends coincide is kept, since its stroke may still
// paint caps at that point.
TEST(SvgShapes, LineAlwaysAddsItsTwoPoints) {
  Element e;
  const char* attrs[] = {"x1", "0", "y1", "0", "x2", "0", "y2", "0", nullptr};
  ASSERT_TRUE(e.parser.ParseLine(attrs));
  EXPECT_EQ(e.path(), "M 0 0 | L 0 0");
  Element f;
  const char* more[] = {"x1", "1", "y1", "2", "x2", "10", "y2", "5", "stroke", "blue", nullptr};
  ASSERT_TRUE(f.parser.ParseLine(more));
  EXPECT_EQ(f.path(), "M 1 2 | L 10 5");
}

TEST(SvgShapes, PolylinesAndPolygons) {
  struct Case {
    const char* points;
    bool close;
    const char* outline;
  };
  // Points follow the same number rules as path data, so 0-1.5.5 2 reads as (0, -1.5) and (0.5,
  // 2). The close flag is all that separates a polygon from a polyline, and it adds no Z when the
  // list holds no point.
  const Case cases[] = {
      {"0,0 10,0 10,10", false, "M 0 0 | L 10 0 | L 10 10"},
      {"0,0 10,0 10,10", true, "M 0 0 | L 10 0 | L 10 10 | Z"},
      {"0 0,10 0,10 10", true, "M 0 0 | L 10 0 | L 10 10 | Z"},
      {"0-1.5.5 2", false, "M 0 -1.5 | L 0.5 2"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    Element e;
    const char* attrs[] = {"points", c.points, nullptr};
    EXPECT_TRUE(e.parser.ParsePoly(attrs, c.close)) << c.points;
    EXPECT_EQ(e.path(), c.outline) << c.points;
  }
}

// A fault in the list is logged but ParsePoly still answers true, whereas TokenizePathData answers
// false for a similar fault. Callers see the difference only in the log.
TEST(SvgShapes, PointListsAreDrawnUpToTheirLastCompletePoint) {
  struct Case {
    const char* points;
    const char* outline;
    const char* failure;
  };
  // A lone last x is dropped. An overflowing number ends the reading, so the good point 5,5 after
  // it is not drawn either. The phases differ because the first fault is found in the count and
  // the others while reading.
  const Case cases[] = {
      {"0,0 10,0 10", "M 0 0 | L 10 0", "299 {cSVGParser.ParsePoly,mArgs.Count mod 2 <> 0}"},
      {"0,0 10,0 1e999,0 5,5", "M 0 0 | L 10 0", "299 {cSVGParser.ParsePoints,number out of range}"},
      {"0,0 1e999,0", "M 0 0", "299 {cSVGParser.ParsePoints,number out of range}"},
  };
  for (const Case& c : cases) {
    Element e;
    const char* attrs[] = {"points", c.points, nullptr};
    EXPECT_TRUE(e.parser.ParsePoly(attrs, false)) << c.points;
    EXPECT_EQ(last_failure(e.svg), c.failure) << c.points;
    EXPECT_EQ(e.path(), c.outline) << c.points;
  }
}

// Several outlines share one path store, and a record's start index is the only way to find its
// own. A stop between them ends the first, which is why the outline read from 0 shows the
// rectangle without the line.
TEST(SvgShapes, EachElementOutlineStartsAtItsOwnPathId) {
  Reader r;
  const char* rect[] = {"width", "10", "height", "10", nullptr};
  const char* line[] = {"x1", "1", "y1", "1", "x2", "2", "y2", "2", nullptr};
  // Called on an empty attribute stack: BeginPath supplies an entry by itself and PathClose
  // removes it, so the count is back at 0 in the end.
  ASSERT_TRUE(r.parser.BeginPath());
  ASSERT_TRUE(r.parser.ParseRect(rect));
  ASSERT_TRUE(r.parser.PathClose());
  ASSERT_TRUE(r.parser.BeginPath());
  ASSERT_TRUE(r.parser.ParseLine(line));
  ASSERT_TRUE(r.parser.PathClose());
  ASSERT_EQ(r.svg.GetAttributes()->Count(), 2u);
  // Records are numbered from 1 while path indices start at 0.
  EXPECT_EQ(r.svg.GetAttributes()->Record(1)->mIndex, 0u);
  const unsigned second = r.svg.GetAttributes()->Record(2)->mIndex;
  EXPECT_EQ(outline(*r.svg.GetPath(), second), "M 1 1 | L 2 2");
  EXPECT_EQ(outline(*r.svg.GetPath(), 0), "M 0 0 | L 10 0 | L 10 10 | L 0 10 | L 0 0 | Z");
  EXPECT_EQ(r.parser.AttrStack()->Count(), 0u);
}

}  // namespace
