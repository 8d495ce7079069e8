/*
 * Checks how a design's values are stored, written, animated and looked up by name, against a
 * small design built in memory. A value gets its base from a number, an expression or a text. An
 * animation then moves it: the design is put into its alarm phase and the animation clock
 * restarted, and from there each step advances the clock before the value is animated and read.
 * Path animations also need their path resolved in the resources layer before they run. The text
 * forms are checked by writing into a memory flow and, for the animation tag, by parsing the
 * result again.
 */
#include "design/com_avalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "framework/pmk_write_flow.h"
#include "markup/rnmk_reading.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/design/design_test_support.h"

namespace dsn {
namespace {

using design_test::empty_design;

TEST(DesignValues, NumbersAreFaceUnitsAndExpressionsSceneUnits) {
  auto design = empty_design();
  rAValue v;
  ASSERT_TRUE(v.SetNumber(design.get(), 0.5));
  // 0.5 x 380 / sqrt 2 = 134.350288...
  EXPECT_NEAR(v.Current(), 134.35, 0.005);
  // No animation has run on this value, so the current value is still the plain one.
  EXPECT_EQ(v.Plain(), v.Current());
  // The expression sees scdx as 380 and its result is not multiplied by the face size: 380 / 2 =
  // 190.
  v.SetExpression("scdx/2", design.get(), nullptr);
  EXPECT_EQ(v.ok, 1);
  EXPECT_EQ(v.Current(), 190);
  // Angles are numbers too: 90 written bare is 90 face sizes.
  ASSERT_TRUE(v.SetNumberNoOffset(design.get(), 90));
  EXPECT_NEAR(v.Current(), 90 * 268.70057685, 1e-6);
  // 1e308 x 268.7 is about 2.7e310, past the largest double (about 1.8e308), so the setter reports
  // failure instead of storing an infinity.
  EXPECT_FALSE(v.SetNumber(design.get(), 1e308)) << "beyond the doubles once scaled";
}

TEST(DesignValues, TextFormsAndPropertyLines) {
  auto design = empty_design();
  // The source goes in through the setter that kind selects, and property is the exact output.
  // Numbers are written bare and as given, not scaled; expressions are quoted, with inner quotes
  // doubled, even when they do not parse.
  const struct {
    const char* what;
    int kind;  // 1 number, 2 expression, 3 text, 0 empty
    const char* source;
    const char* property;
  } cases[] = {
      {"a number as written", 1, "0.25", "x=0.25"},
      {"a whole number", 1, "3", "x=3"},
      {"an expression in its text form", 2, "scdx / 2", "x=\"scdx / 2\""},
      {"an unparsable expression exactly as read", 2, "SCDX / 2 \"q\"", "x=\"SCDX / 2 \"\"q\"\"\""},
      {"a text value has no text form", 3, "hello", ""},
      {"an empty value", 0, "", ""},
  };
  // A fresh value for each case, so kind 0 tests one that no setter has touched. The returned
  // string and the flow output must agree, including writing nothing at all for texts and empty
  // values.
  for (const auto& c : cases) {
    rAValue v;
    if (c.kind == 1) v.SetNumber(design.get(), std::stod(c.source));
    if (c.kind == 2) v.SetExpression(c.source, design.get(), nullptr);
    if (c.kind == 3) v.SetText(c.source);
    EXPECT_EQ(v.PropertyText("x"), c.property) << c.what;
    pmk::cWriteFlow flow;
    ASSERT_TRUE(flow.CreateNew());
    v.WriteProperty(flow, "x");
    EXPECT_EQ(design_test::written(flow), c.property) << c.what;
  }
  // An expression that fails keeps its source text, so it can still be written back, while it
  // counts as 0 in calculations.
  rAValue failed;
  failed.SetExpression("((1+2)", design.get(), nullptr);
  EXPECT_EQ(failed.ok, 0);
  EXPECT_EQ(failed.text, "((1+2)");
  EXPECT_EQ(failed.Current(), 0);
  rAValue t;
  t.SetText("hello");
  EXPECT_EQ(t.AsText(), "hello");
  EXPECT_EQ(t.Current(), 0);
}

// Form 1 is a quoted text, 2 a number, and 0 everything else here: a bare word, a list or a key
// without a value.
TEST(DesignValues, ValueFormOfAProperty) {
  const auto p = design_test::parse("~<a=\"scdx/2\";b=0.5;c=3;d=yes;e=[1,2];f>");
  const mkp::rRMToken* span = p.find(mkp::RMT_SPAN);
  ASSERT_NE(span, nullptr);
  const struct {
    const char* key;
    uint8_t form;
  } cases[] = {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 0}, {"e", 0}, {"f", 0}};
  // Collects over the whole loop: a, b and c add 1, 2 and 4, giving 0b111, while the bits 8, 16
  // and 32 offered for d, e and f stay clear.
  uint32_t found = 0;
  uint32_t bit = 1;
  for (const auto& c : cases) {
    mkp::rRMProperty property{};
    ASSERT_TRUE(mkp::rnmk_find_property(span, c.key, property)) << c.key;
    EXPECT_EQ(ReadValueForm(&property, bit, found), c.form) << c.key;
    bit <<= 1;
  }
  EXPECT_EQ(found, 0b111u) << "a text and two numbers set their bits";
  EXPECT_EQ(ReadValueForm(nullptr, 1, found), 0);
}

// Rings the design and steps the value once per simulated interval; answers the values seen.
std::vector<double> ring(rSkinClock& design, rAValue& value, cAnimation& a, int steps, double ms) {
  // Animations act only while the design rings; in another phase such as phaseBefore the value
  // would stay at its plain form.
  design.design_state = phaseAlarm;
  // Lets one design and animation be rung several times in a test, each run counting from its own
  // start.
  design.RestartAnimation();
  std::vector<double> seen;
  // Animated once before any time passes, so seen[0] is the starting value, seen[i] the value
  // after i steps, and the result holds steps + 1 entries.
  value.Animate(&a, &design);
  seen.push_back(value.Current());
  for (int i = 0; i < steps; ++i) {
    design.AdvanceAnimation(ms);
    value.Animate(&a, &design);
    seen.push_back(value.Current());
  }
  return seen;
}

// The turn costs one step at each bound, because the overshoot is clamped there: 60 is seen at
// steps 60 and 61, 0 at steps 121 and 122. A full round trip is therefore 122 steps, not 120.
TEST(DesignAnimations, LinearBounceRisesOnePerSecondAndTurnsAtTheBounds) {
  auto design = empty_design();
  rAValue v;
  v.SetExpression("0", design.get(), nullptr);
  cAnimation a;
  a.used = 1;
  a.max_value = 60;
  const auto seen = ring(*design, v, a, 124, 1000);
  // (60 - 0) / 60000 per millisecond = 1 per second.
  EXPECT_NEAR(seen[1], 1, 1e-9);
  EXPECT_NEAR(seen[30], 30, 1e-9);
  EXPECT_NEAR(seen[60], 60, 1e-9);
  EXPECT_NEAR(seen[61], 60, 1e-9) << "61 is clamped to the bound and the direction turns";
  EXPECT_NEAR(seen[62], 59, 1e-9);
  EXPECT_NEAR(seen[121], 0, 1e-9) << "down to the lower bound";
  EXPECT_NEAR(seen[122], 0, 1e-9) << "-1 is clamped to it and the direction turns";
  EXPECT_NEAR(seen[123], 1, 1e-9) << "and up again";
}

// Exactly 60 is still shown; only the next step, which would give 61, goes back to 0.
TEST(DesignAnimations, LinearLoopJumpsBackToTheMinimum) {
  auto design = empty_design();
  rAValue v;
  v.SetExpression("0", design.get(), nullptr);
  cAnimation a;
  a.used = 1;
  a.max_value = 60;
  a.loop = loopLoop;
  const auto seen = ring(*design, v, a, 62, 1000);
  EXPECT_NEAR(seen[60], 60, 1e-9);
  EXPECT_NEAR(seen[61], 0, 1e-9);
  EXPECT_NEAR(seen[62], 1, 1e-9);
}

// The start is 20 + 10 = 30, and with the head set back the first step already subtracts: 30 - 1 =
// 29.
TEST(DesignAnimations, HeadBackStartsDownwardsFromBasePlusShift) {
  auto design = empty_design();
  rAValue v;
  v.SetExpression("20", design.get(), nullptr);
  cAnimation a;
  a.used = 1;
  a.max_value = 60;
  a.shift = 10;
  a.head = headBack;
  const auto seen = ring(*design, v, a, 2, 1000);
  EXPECT_NEAR(seen[0], 30, 1e-9);
  EXPECT_NEAR(seen[1], 29, 1e-9);
  EXPECT_NEAR(seen[2], 28, 1e-9);
}

TEST(DesignAnimations, BoundsStayUnscaledWhileTheBaseIsScaled) {
  auto design = empty_design();
  rAValue v;
  v.SetNumber(design.get(), 0.5);  // 134.35 scene units
  cAnimation a;
  a.used = 1;
  a.max_value = 60;  // read as scene units, not as 60 face sizes
  // With no steps only the first animation call runs, which shows that the start itself is
  // clamped: 134.35 becomes 60.
  const auto seen = ring(*design, v, a, 0, 0);
  EXPECT_NEAR(seen[0], 60, 1e-9) << "the scaled base lies above the unscaled maximum";
}

TEST(DesignAnimations, UnusedOrSilentAnimationsLeaveThePlainValue) {
  auto design = empty_design();
  rAValue v;
  v.SetExpression("7", design.get(), nullptr);
  cAnimation a;
  a.max_value = 60;
  a.shift = 3;
  // The start and three steps give four values of 7; the shift of 3 is not added either.
  auto seen = ring(*design, v, a, 3, 1000);
  EXPECT_EQ(seen, std::vector<double>(4, 7)) << "used is off";
  a.used = 1;
  ring(*design, v, a, 1, 1000);
  EXPECT_EQ(v.animating, 1);
  // Leaving the alarm phase must clear the animating flag at the next call, so that Current falls
  // back to the plain 7 instead of the last animated value.
  design->design_state = phaseBefore;  // a countdown window does not ring
  v.Animate(&a, design.get());
  EXPECT_EQ(v.animating, 0);
  EXPECT_EQ(v.Current(), 7);
  EXPECT_EQ(a.Override(5, design.get()), 5);
}

TEST(DesignAnimations, PathBounceWalksEveryPointOncePerMinute) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  std::vector<rPathPoint> points;
  // The x values run from 1 to 600 and y is minus x, so a value seen tells both which point was
  // reached and which coordinate was taken.
  for (int i = 1; i <= 600; ++i) points.push_back({double(i), -double(i)});
  rDrawEntry* path = design_test::add_entry(resources, kindPath, "track");
  path->element = std::make_unique<design_test::PathElement>(points);
  cAnimation a;
  a.used = 1;
  a.kind = animPath;
  // The name differs from the entry's in case and has a trailing blank; the lookup must still find
  // "track".
  a.path_name = "Track ";
  ASSERT_TRUE(a.PreparePath(&resources));
  rAValue v;
  v.SetNumber(design.get(), 0);
  // One step per 100 ms: the index grows by 600 points / 60000 ms x 100 ms = 1 each step.
  const auto seen = ring(*design, v, a, 1200, 100);
  // Samples 0 to 600 are 601 values for 600 points, so one point is seen twice. The repeat lies in
  // the first half, as seen[0] is 1 and seen[300] is 300.
  std::set<double> first_minute(seen.begin(), seen.begin() + 601);
  EXPECT_EQ(first_minute.size(), 600u);
  EXPECT_EQ(*first_minute.begin(), 1);
  EXPECT_EQ(*first_minute.rbegin(), 600);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[300], 300);
  EXPECT_EQ(seen[600], 600) << "the end reached after one minute";
  EXPECT_EQ(a.direction, 1) << "back in the second minute, forth again after it";
  EXPECT_EQ(seen[900], 300) << "half way back";
  a.coordinate = coordY;
  ring(*design, v, a, 10, 100);
  EXPECT_EQ(v.Current(), -10);
}

// Unlike the bounce, the last point is never shown: at step 600 the index reaches the count and
// the walk is at point 1 again, so 599 is the highest value.
TEST(DesignAnimations, PathLoopWrapsBeforeTheLastPoint) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  std::vector<rPathPoint> points;
  for (int i = 1; i <= 600; ++i) points.push_back({double(i), 0});
  design_test::add_entry(resources, kindPath, "track")->element =
      std::make_unique<design_test::PathElement>(points);
  cAnimation a;
  a.used = 1;
  a.kind = animPath;
  a.loop = loopLoop;
  a.path_name = "track";
  ASSERT_TRUE(a.PreparePath(&resources));
  rAValue v;
  v.SetNumber(design.get(), 0);
  const auto seen = ring(*design, v, a, 700, 100);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 599)
      << "reaching the count wraps to the first point";
  EXPECT_EQ(seen[599], 599);
  EXPECT_EQ(seen[600], 1);
  EXPECT_EQ(seen[700], 100) << "the second minute walks forth again";
}

// Three ways to fail: no such entry, an entry of another kind, and a path without points. Each
// must leave the reference unset.
TEST(DesignAnimations, PathMustNameAPathWithPoints) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_number(resources, "not_a_path", 1);
  design_test::add_entry(resources, kindPath, "empty_path")->element =
      std::make_unique<design_test::PathElement>(std::vector<rPathPoint>{});
  cAnimation a;
  a.used = 1;
  a.kind = animPath;
  for (const char* name : {"missing", "not_a_path", "empty_path"}) {
    a.path_name = name;
    EXPECT_FALSE(a.PreparePath(&resources)) << name;
    EXPECT_FALSE(a.path_ref) << name;
  }
  rAValue v;
  v.SetNumber(design.get(), 0.1);
  // Ringing with an unresolved path must be harmless and must not mark the path as ready.
  const auto seen = ring(*design, v, a, 3, 1000);
  EXPECT_EQ(a.path_ready, 0);
  // A linear animation needs no path, so preparing succeeds although path_name still holds the
  // last bad name.
  a.kind = animLinear;
  EXPECT_TRUE(a.PreparePath(&resources));
}

// The second maxv is a text and must not replace the 2 read before it. Writing gives numbers six
// decimals and doubles the quotes in the path name, which reading undoes; tag names match in any
// case, as "ancx" shows.
TEST(DesignAnimations, ReadAndWriteTheAnimationTag) {
  const auto p = design_test::parse(
      "~{animation@anCX <used=yes;kind=PATH;minv=-1.5;maxv=2;shft=0.25;path=\"my \"\"p\"\"\";coor=Y;koef=2;"
      "loop=LOOP;head=BACK;#skip=1;maxv=\"text\">}");
  const mkp::rRMToken* t = p.find(mkp::RMT_METADATA);
  cAnimation a;
  EXPECT_FALSE(a.Read(t, "anCY"));
  ASSERT_TRUE(a.Read(t, "anCX"));
  EXPECT_EQ(a.used, 1);
  EXPECT_EQ(a.kind, animPath);
  EXPECT_EQ(a.min_value, -1.5);
  EXPECT_EQ(a.max_value, 2) << "a text for a number is passed over";
  EXPECT_EQ(a.shift, 0.25);
  EXPECT_EQ(a.path_name, "my \"p\"");
  EXPECT_EQ(a.coordinate, coordY);
  EXPECT_EQ(a.factor, 2);
  EXPECT_EQ(a.loop, loopLoop);
  EXPECT_EQ(a.head, headBack);
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  a.Write(flow, "  ", "anCX");
  EXPECT_EQ(design_test::written(flow),
            "  ~{animation@anCX <  used=yes  ;kind=PATH  ;minv=-1.500000  ;maxv=2.000000  ;shft=0.250000  "
            ";path=\"my \"\"p\"\"\"  ;coor=Y  ;koef=2.000000  ;loop=LOOP  ;head=BACK>}\r\n");
  const auto again = design_test::parse(design_test::written(flow));
  cAnimation b;
  ASSERT_TRUE(b.Read(again.find(mkp::RMT_METADATA), "ancx"));
  EXPECT_EQ(b.path_name, a.path_name);
  EXPECT_EQ(b.head, headBack);
}

TEST(DesignReferences, ResolveFollowGradientReferencesAndWrite) {
  auto design = empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  rDrawEntry* gradient = design_test::add_entry(resources, kindGradient, "sky");
  rDrawEntry* pen = design_test::add_entry(resources, kindPenGradient, "pen_sky");
  // The pen entry only points on to the gradient, so r, which names the pen entry, must follow two
  // links to reach its target.
  pen->reference = std::make_unique<rObjRefByName>();
  ASSERT_TRUE(pen->reference->Resolve("SKY", &resources));
  rObjRefByName r;
  ASSERT_TRUE(r.Resolve("pen_sky", &resources));
  EXPECT_EQ(r.Target(), gradient);
  EXPECT_EQ(r.TargetKind(), kindGradient);
  rObjRefByName missing;
  EXPECT_FALSE(missing.Resolve("no \"such\"", &resources));
  EXPECT_EQ(missing.TargetKind(), 0);
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  // A failed lookup keeps the name, so the line can still be written, with its inner quotes
  // doubled.
  missing.WriteLine(flow, "path", "  ");
  r.WriteQuoted(flow, '\'');
  EXPECT_EQ(design_test::written(flow), "  ~<path=\"no \"\"such\"\"\">\r\n'pen_sky'");
  // Two references naming each other lead nowhere instead of round and round.
  rDrawEntry* a = design_test::add_entry(resources, kindFillGradient, "a");
  rDrawEntry* b = design_test::add_entry(resources, kindFillGradient, "b");
  a->reference = std::make_unique<rObjRefByName>();
  b->reference = std::make_unique<rObjRefByName>();
  // Resolved only after both entries and their references exist, since each name must be found in
  // the layer.
  a->reference->Resolve("b", &resources);
  b->reference->Resolve("a", &resources);
  rObjRefByName ring_ref;
  ring_ref.Resolve("a", &resources);
  EXPECT_EQ(ring_ref.Target(), nullptr);
}

}  // namespace
}  // namespace dsn
