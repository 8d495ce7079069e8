/*
 * Checks the state elements as parsed data, with nothing drawn. Apart from the dash text test,
 * each test runs a layer body through read_layer and looks at the typed elements or at the error
 * code left when reading failed. The write test sends the list through write_layer, reads that
 * text again and writes it once more; both texts must match, so the written form has to be stable
 * even where it differs from the input.
 */
#include "design/com_obj_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_skins_keywords.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;
using design_test::layer_body;
using design_test::read_layer;
using design_test::write_layer;

// Blanks do not count and hyphens separate the numbers, so the third text gives 4, 2, 1.5, 3 and
// the pairs (4,2) and (1.5,3). An empty piece, as in 4--2, is passed over. One bad piece discards
// the pairs before it too, while a text too short for a pair is still valid.
TEST(DesignStateElements, DashTextPairsDashesAndGaps) {
  const struct {
    const char* text;
    std::vector<std::pair<double, double>> pairs;
    uint8_t valid;
  } cases[] = {
      {"4-2", {{4, 2}}, 1},
      {"4-2-1", {{4, 2}}, 1},  // the third number has no gap
      {" 4 - 2 -1.5-  3 ", {{4, 2}, {1.5, 3}}, 1},
      {"1 0-2", {{10, 2}}, 1},  // blanks are skipped inside a number too
      {"4--2", {{4, 2}}, 1},
      {"4", {}, 1},
      {"", {}, 1},
      {"4-2-x", {}, 0},
      {"4-.5", {}, 0},  // a number starts with a digit
      {"4-2.5.1", {}, 0},
  };
  for (const auto& c : cases) {
    rObjPenDash d;
    d.SetDash(c.text);
    std::vector<std::pair<double, double>> got;
    for (const auto& p : d.dashes) got.emplace_back(p.dash, p.gap);
    EXPECT_EQ(got, c.pairs) << c.text;
    EXPECT_EQ(d.valid, c.valid) << c.text;
    // The raw text is kept even when it is rejected, blanks included, because writing back uses
    // it.
    EXPECT_EQ(d.dash, c.text);
  }
}

TEST(DesignStateElements, TagsTakeTheirDefaults) {
  auto l = read_layer(
      "~{pendash <dash=\"4-2\">}~{penarrows <usebeg=on;begin=1.5;final=150>}"
      "~{shadow <drop=3;effect=SOLID;blur=1>}~{shadow <zoom=1.5;effect=glow;blur=0;track=NW;fromfill=no>}"
      "~{shapemerge <kind=TEXTTOOL;parts=[SHAPE,ROUTER,NONE,bogus]>}~{shapemerge <kind=MAGNLENS;dzoom=150>}"
      "~{shapemerge <parts=[LENS]>}");
  ASSERT_TRUE(l->ok) << l->error;
  // MAGNLENS has an entry kind of its own; the last tag names no kind and falls under the general
  // one.
  EXPECT_EQ(l->kinds(), (std::vector<uint8_t>{kindPenDash, kindPenArrows, kindShadow, kindShadow,
                                              kindShapeMerge, kindShapeMergeLens, kindShapeMerge}));
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(l->at(i)->element_flag, 1) << i;
  auto& dash = l->element<rObjPenDash>(0);
  EXPECT_EQ(dash.start.kind, avEmpty);
  EXPECT_EQ(dash.dashes.size(), 1u);
  auto& arrows = l->element<rObjPenArrows>(1);
  EXPECT_EQ(arrows.use_begin, 1);
  EXPECT_EQ(arrows.use_final, 0);
  EXPECT_EQ(arrows.begin_size, 200) << "a real is no integer";
  EXPECT_EQ(arrows.final_size, 150);
  auto& drop = l->element<rObjShadow>(2);
  EXPECT_EQ(drop.mode, rObjShadow::modeDrop);
  EXPECT_EQ(drop.amount, 3);
  EXPECT_EQ(drop.effect, shadowSolid);
  EXPECT_EQ(drop.track, compassSE);
  EXPECT_EQ(drop.from_fill, 1);
  auto& zoom = l->element<rObjShadow>(3);
  EXPECT_EQ(zoom.mode, rObjShadow::modeZoom);
  EXPECT_EQ(zoom.effect, shadowSolid) << "an unknown effect reads as the first word";
  EXPECT_EQ(zoom.track, compassNW);
  EXPECT_EQ(zoom.from_fill, 0);
  auto& tool = l->element<rObjShapeMerge>(4);
  // SHAPE and ROUTER yield three roles between them, whereas parts keeps just the recognised
  // keywords: NONE and bogus fall out.
  EXPECT_TRUE(tool.roles.Has(roleTEXTSHAPE) && tool.roles.Has(roleNUMBERING) && tool.roles.Has(roleROUTER));
  EXPECT_EQ(WriteRoleSet(tool.parts), "[SHAPE,ROUTER]");
  EXPECT_EQ(tool.dzoom, 100);
  EXPECT_EQ(tool.owner, l->list());
  EXPECT_EQ(l->element<rObjShapeMerge>(5).dzoom, 150);
  EXPECT_TRUE(l->element<rObjShapeMerge>(5).roles.Empty());
  EXPECT_EQ(l->element<rObjShapeMerge>(6).kind, mergeNone);
}

TEST(DesignStateElements, GradientBlockKeepsItsDefinitionAndBox) {
  auto l = read_layer(
      "~<fillgradient=g>~[gradient "
      "<name=g;gbox=yes;x=0;y=0.1;dx=1;dy=\"scdx\";animate=on;kind=RADIAL;refn=3>]"
      "~{color_stop <offs=0.5;color=[1,2,3]>}~{draw_line <x1=0;y1=0;x2=1;y2=1>}~]");
  EXPECT_FALSE(l->ok);
  EXPECT_EQ(l->error, "PE92") << "the span stands before the gradient";
  // With the gradient first, the spans can resolve it: a name is looked up among the entries
  // already read.
  l = read_layer(
      "~[gradient <name=g;gbox=yes;x=0;y=0.1;dx=1;dy=\"scdx\";animate=on;kind=RADIAL;refn=3>]"
      "~{color_stop <offs=0.5;color=[1,2,3]>}~]~<fillgradient=g>~<pengradient=\"g\">");
  ASSERT_TRUE(l->ok) << l->error;
  EXPECT_EQ(l->kinds(), (std::vector<uint8_t>{kindGradient, kindFillGradient, kindPenGradient}));
  const rDrawEntry& entry = *l->at(0);
  EXPECT_EQ(entry.name, "g");
  EXPECT_EQ(entry.element_flag, 1);
  EXPECT_EQ(entry.container_link, 3) << "the picture number is the entry's link";
  auto& g = l->element<rObjGradient>(0);
  EXPECT_EQ(g.definition->kind, gkindRadial);
  ASSERT_NE(g.definition->stops, nullptr);
  EXPECT_EQ(g.definition->stops->Count(), 1u);
  EXPECT_EQ(g.gbox, 1);
  EXPECT_EQ(g.animate, 1);
  // A bare number is a fraction of the face, here a tenth of it; the quoted formula scdx already
  // gives its final value of 380.
  EXPECT_NEAR(g.y.Current(), 0.1 * l->design->FaceSize(), 1e-9);
  EXPECT_NEAR(g.dy.Current(), 380, 1e-9);
  EXPECT_EQ(l->at(1)->reference->Target(), &entry);
  EXPECT_EQ(l->at(2)->reference->Target(), &entry);
  // Having animate on is not enough: the answer also depends on the role of the list passed in,
  // and of these two only the alarm list gives true.
  EXPECT_FALSE(g.IsAlarmAnimated(*l->list()));
  cDrawEntries alarm(nullptr, roleALARM, ')');
  EXPECT_TRUE(g.IsAlarmAnimated(alarm));
  const std::string text = write_layer(*l->list());
  EXPECT_NE(
      text.find(
          "  ~[gradient <gbox=yes;x=0;y=0.1;dx=1;dy=\"scdx\";animate=yes;name=\"g\";kind=RADIAL;used=no;"),
      std::string::npos)
      << text;
  // The stop's three-part colour comes back with a fourth value of 255, and its offset with six
  // decimals.
  EXPECT_NE(text.find(";refn=3>]\r\n    ~{color_stop <offs=0.500000;color=[1,2,3,255]>}\r\n  ~]\r\n"
                      "  ~<fillgradient=\"g\">\r\n  ~<pengradient=\"g\">\r\n"),
            std::string::npos)
      << text;
}

// Written text follows the element, not the input: properties and parts come in a fixed order,
// scdx/2 gains blanks, and what does not apply is dropped, such as dzoom on TEXTTOOL. The dash tag
// loses its name, while the shadow keeps it as the last property. An unknown kind such as
// lower-case lens turns into NONE.
TEST(DesignStateElements, WriteBackTheFormsTheyRead) {
  const struct {
    const char* body;
    const char* line;  // the element's written line, without indent
  } cases[] = {
      {"~{pendash <dash=\"4 - 2\";start=0.1>}", "~{pendash <dash=\"4 - 2\";start=0.1>}"},
      {"~{pendash <start=\"scdx\";dash=x>}", "~{pendash <dash=\"x\";start=\"scdx\">}"},
      {"~{pendash <name=p>}", "~{pendash <dash=\"\">}"},
      {"~{penarrows <usefin=yes;final=50>}", "~{penarrows <usebeg=no;usefin=yes;begin=200;final=50>}"},
      {"~{shadow <name=s;drop=3;effect=SOLID;blur=1.25>}",
       "~{shadow <drop=3.0000;effect=SOLID;blur=1.2500;track=SE;fromfill=yes;name=\"s\">}"},
      {"~{shadow <zoom=-0.5;effect=BLUR;blur=2;track=W;fromfill=off>}",
       "~{shadow <zoom=-0.5000;effect=BLUR;blur=2.0000;track=W;fromfill=no>}"},
      {"~<#px=0>~<#py=0>~{endpoint <x=0.5;y=\"scdx/2\";angle=0;dist=0.25;ey=#py;ex=#px>}",
       "~{endpoint <x=0.5;y=\"scdx / 2\";angle=0;dist=0.25;ex=#px;ey=#py>}"},
      {"~<#px=0>~{endpoint <x=0;y=0;angle=0;dist=0;ex=#px>}", "~{endpoint <x=0;y=0;angle=0;dist=0;ex=#px>}"},
      {"~{shapemerge <kind=TEXTTOOL;dzoom=7;parts=[ROUTER,SHAPE]>}",
       "~{shapemerge <kind=TEXTTOOL;parts=[SHAPE,ROUTER]>}"},
      {"~{shapemerge <kind=MAGNLENS;dzoom=150;onlyp=yes;parts=[LENS]>}",
       "~{shapemerge <kind=MAGNLENS;dzoom=150;onlyp=yes;fzoom=no;parts=[LENS]>}"},
      {"~{shapemerge <kind=lens>}", "~{shapemerge <kind=NONE;parts=[NONE]>}"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    ASSERT_TRUE(l->ok) << c.body << " " << l->error;
    const std::string text = write_layer(*l->list());
    // Indent and line end are part of the search, so an extra property at the end of the line
    // would fail it.
    EXPECT_NE(text.find(std::string("  ") + c.line + "\r\n"), std::string::npos) << c.body << "\n" << text;
    auto again = read_layer(layer_body(text));
    ASSERT_TRUE(again->ok) << again->error << "\n" << text;
    EXPECT_EQ(write_layer(*again->list()), text);
  }
}

// The shadow's codes follow the property at fault, and PE113 stands for the tag as a whole: both
// or neither of drop and zoom, or no blur. A number where a word belongs fails, as effect=1 does,
// though an unknown word such as glow is accepted and read as SOLID. An endpoint's ex needs the #
// form; plain px fails even though that number exists.
TEST(DesignStateElements, EachFailureRaisesItsPhase) {
  const struct {
    const char* body;
    const char* phase;
  } cases[] = {
      {"~{shadow <drop=far;effect=BLUR;blur=2>}", "PE107"},
      {"~{shadow <zoom=[1];effect=BLUR;blur=2>}", "PE108"},
      {"~{shadow <drop=1;effect=1;blur=2>}", "PE109"},
      {"~{shadow <drop=1;effect=BLUR;blur=soft>}", "PE110"},
      {"~{shadow <drop=1;effect=BLUR;blur=2;track=3>}", "PE111"},
      {"~{shadow <drop=1;effect=BLUR;blur=2;fromfill=1>}", "PE112"},
      {"~{shadow <drop=1;zoom=1;effect=BLUR;blur=2>}", "PE113"},
      {"~{shadow <drop=1;effect=BLUR>}", "PE113"},
      {"~{shadow <effect=BLUR;blur=2>}", "PE113"},
      {"~{endpoint <x=0;y=0;angle=0;dist=0;ex=#nothing>}", "PE153"},
      {"~<#px=0>~{endpoint <x=0;y=0;angle=0;dist=0;ex=px>}", "PE154"},
      {"~{endpoint <x=0;y=0;angle=0;dist=0;ey=#nothing>}", "PE155"},
      {"~<#py=0>~{endpoint <x=0;y=0;angle=0;dist=0;ey=\"py\">}", "PE156"},
      {"~{endpoint <x=0;y=0;angle=0>}", "PE157"},
      {"~{endpoint <x=0;y=0;angle=0;dist=[1]>}", "PE157"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    EXPECT_FALSE(l->ok) << c.body;
    EXPECT_EQ(l->error, c.phase) << c.body;
  }
}

}  // namespace
