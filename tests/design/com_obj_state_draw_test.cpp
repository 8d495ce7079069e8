/*
 * Draws state tags through a whole design and checks what they leave on the rendering surface.
 * Drawn parses the tag text as the back layer, begins a frame and draws that layer; the tests then
 * read arrow heads, dashes, shadow or gradients from the surface. An endpoint leaves its result in
 * named numbers of the layer instead, so its test looks at the design's entries. References taken
 * from the surface's state hold only while their Drawn lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "design/com_obj_state.h"
#include "design/com_skins_model.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_path.h"
#include "tests/design/clock_test_design.h"

namespace {

using namespace dsn;
using design_test::FrameTarget;

constexpr double kFace = 268.70057685;  // 380 / sqrt 2

// The back layer's entries drawn once onto a small target; the surface's state is then the layer's.
struct Drawn {
  explicit Drawn(const std::string& back, const std::string& resources = "")
      : design(design_test::design_of(resources, back)), target(64) {
    // ASSERT macros cannot stand in a constructor, so a failed load is only recorded here, and the
    // return below keeps a null design from being drawn.
    EXPECT_NE(design, nullptr) << back;
    if (!design) return;
    design->BeginFrame(&target.surface, &target.font, nullptr, nullptr, nullptr, nullptr, false);
    design->DrawBack(false, false);
  }
  std::unique_ptr<rSkinClock> design;
  FrameTarget target;
};

// Starts inside out, so the first point sets all four sides.
struct Box {
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
};

Box shape_box(const rnd::cCustomPath& path) {
  Box b;
  // Entries count from 1. Only the first point of an entry is measured, and closing entries are
  // skipped.
  for (uint32_t i = 1; i <= path.Count(); ++i) {
    const rnd::rCustomPathEntry* e = path.Entry(i);
    if (e->kind == rnd::cpClose) continue;
    b.x1 = std::min(b.x1, e->p[0]);
    b.x2 = std::max(b.x2, e->p[0]);
    b.y1 = std::min(b.y1, e->p[1]);
    b.y2 = std::max(b.y2, e->p[1]);
  }
  return b;
}

// The leading tag in each case turns both heads on, so a head that is off afterwards shows that
// the second tag cleared it. At 100 percent a head spans x -6..2 and y -3..3; final=50 halves that
// to -3..1 and -1.5..1.5, and a missing percent counts as 200.
TEST(DesignStateDraw, ArrowHeadsAreDartsScaledByTheirPercent) {
  const struct {
    const char* tag;
    bool begin_on, end_on;
    double begin_scale, end_scale;
  } cases[] = {
      {"~{penarrows <usebeg=yes;begin=200>}", true, false, 2.0, 0.0},  // x -12..4, y -6..6
      {"~{penarrows <usebeg=yes;usefin=yes;begin=100;final=50>}", true, true, 1.0, 0.5},
      {"~{penarrows <usefin=yes>}", false, true, 0.0, 2.0},
      {"~{penarrows <usebeg=no>}", false, false, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    Drawn d(std::string("~{penarrows <usebeg=yes;usefin=yes>}") + c.tag);
    const rnd::rGraphicState& s = d.target.surface.State();
    EXPECT_EQ(s.mArrowBeginOn != 0, c.begin_on) << c.tag;
    EXPECT_EQ(s.mArrowEndOn != 0, c.end_on) << c.tag;
    // The percent is worked into the head's points, so the state's own scale stays 1.
    EXPECT_EQ(s.mArrowScale, 1.0) << c.tag;
    const struct {
      bool on;
      double scale;
      const rnd::cCustomPath& path;
    } heads[] = {{c.begin_on, c.begin_scale, s.mArrowBegin}, {c.end_on, c.end_scale, s.mArrowEnd}};
    for (const auto& h : heads) {
      if (!h.on) {
        EXPECT_EQ(h.path.Count(), 0u) << c.tag << ": the heads before were reset";
        continue;
      }
      ASSERT_EQ(h.path.Count(), 5u) << c.tag;
      const Box b = shape_box(h.path);
      EXPECT_DOUBLE_EQ(b.x1, -6 * h.scale) << c.tag;
      EXPECT_DOUBLE_EQ(b.x2, 2 * h.scale) << c.tag;
      EXPECT_DOUBLE_EQ(b.y1, -3 * h.scale) << c.tag;
      EXPECT_DOUBLE_EQ(b.y2, 3 * h.scale) << c.tag;
    }
  }
}

TEST(DesignStateDraw, DashPatternsReachThePen) {
  const struct {
    const char* tag;
    std::vector<double> pairs;  // dash, gap, ...
    double start;
  } cases[] = {
      {"~{pendash <dash=\"4-2-1\">}", {4, 2}, 0},  // the third number has no gap
      {"~{pendash <dash=\" 4 - 2 - 1 - 3 \";start=\"5\">}", {4, 2, 1, 3}, 5},
      {"~{pendash <dash=\"4-2x\">}", {}, 0},  // a letter: no pairs
  };
  for (const auto& c : cases) {
    Drawn d(c.tag);
    const rnd::cDashSegments& dashes = d.target.surface.State().mDashes;
    std::vector<double> got;
    for (uint32_t i = 1; i <= dashes.Count(); ++i) {
      got.push_back(dashes.Segment(i)->dash);
      got.push_back(dashes.Segment(i)->gap);
    }
    EXPECT_EQ(got, c.pairs) << c.tag;
    EXPECT_DOUBLE_EQ(dashes.GetStart(), c.start) << c.tag;
  }
  // A malformed pattern does not fail the load: the element stays in the layer with valid at 0.
  auto bad = design_test::design_of("", "~{pendash <dash=\"4-x\">}");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(static_cast<rObjPenDash&>(*bad->layers[1]->First()->element).valid, 0);
}

TEST(DesignStateDraw, ShadowTagSetsTheSurfacesShadow) {
  // Direction and fill setting differ from the tag's defaults, SE and yes, so defaults alone could
  // not pass these checks.
  Drawn d("~{shadow <zoom=1.5;effect=SOLID;blur=3;track=NW;fromfill=no>}");
  const rnd::cRendererSurface& s = d.target.surface;
  EXPECT_DOUBLE_EQ(s.GetShadowBlur(), 3.0);
  EXPECT_EQ(s.State().mShadowTrack, compassNW);
  EXPECT_EQ(s.State().mShadowEffect, shadowSolid);
  EXPECT_EQ(s.State().mShadowFromFill, 0);
}

// The distance is a quoted 100 and counts in units, while x and y are fractions of the face: angle
// 0 moves x from 134.35 to 234.35, and angle 90 moves y from 67.18 to 167.18.
TEST(DesignStateDraw, EndPointFillsItsNamedNumbersOnce) {
  const struct {
    const char* angle;
    double x, y;
  } cases[] = {
      {"\"0\"", 0.5 * kFace + 100, 0.25 * kFace},
      {"\"90\"", 0.5 * kFace, 0.25 * kFace + 100},
      {"\"450\"", 0.5 * kFace, 0.25 * kFace},  // outside 0..360: the centre
  };
  for (const auto& c : cases) {
    // Both numbers stand before the endpoint, which refers to them by name and overwrites their
    // zeros when drawn.
    Drawn d(std::string("~<#px=0>~<#py=0>~{endpoint <x=0.5;y=0.25;dist=\"100\";angle=") + c.angle +
            ";ex=#px;ey=#py>}");
    double x = 0, y = 0;
    ASSERT_TRUE(d.design->layers[1]->FindByName("px")->element->NumberValue(x));
    ASSERT_TRUE(d.design->layers[1]->FindByName("py")->element->NumberValue(y));
    EXPECT_NEAR(x, c.x, 1e-9) << c.angle;
    EXPECT_NEAR(y, c.y, 1e-9) << c.angle;
    auto& end = static_cast<rObjEndpoint&>(*d.design->layers[1]->First()->next->next->element);
    EXPECT_EQ(end.computed, 1);
  }
  // A reference that leads to a text stays uncomputed, without a report.
  Drawn text("~<#px:text=\"a\">~<#py=0>~{endpoint <x=0.5;y=0.25;dist=1;angle=1;ex=#px;ey=#py>}");
  EXPECT_EQ(static_cast<rObjEndpoint&>(*text.design->layers[1]->First()->next->next->element).computed, 0);
}

TEST(DesignStateDraw, GradientSpansMakeTheGradientThePenOrFill) {
  const char* gradient =
      "~[gradient <name=g;gbox=yes;x=0;y=0;dx=0;dy=0;kind=LINEAR_X>]"
      "~{color_stop <offs=0;color=[255,0,0]>}~{color_stop <offs=1;color=[0,0,255]>}~]";
  Drawn fill(std::string(gradient) + "~<fillgradient=g>");
  ASSERT_NE(fill.target.surface.GetFillGradient(), nullptr);
  EXPECT_FALSE(fill.target.surface.GetFillGradient()->HasBox()) << "a box of four zeros is none";
  // Only dx changes, from 0 to 1, which is enough for the four numbers to count as a box.
  Drawn boxed(std::string(gradient).replace(std::string(gradient).find("dx=0"), 4, "dx=1") +
              "~<fillgradient=g>");
  ASSERT_NE(boxed.target.surface.GetFillGradient(), nullptr);
  EXPECT_TRUE(boxed.target.surface.GetFillGradient()->HasBox());
}

}  // namespace
