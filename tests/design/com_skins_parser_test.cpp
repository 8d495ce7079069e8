/*
 * Feeds small layer bodies in the design's text notation to the parser through read_layer and
 * checks what comes out: the kinds, names and values of the entries, or the phase text that names
 * the point of failure. A body that reads is inspected through its entry list, whose elements are
 * cast to the shape the body asked for; a failing one is judged by its error alone. The last test
 * closes the loop by writing a list with write_layer, reading that text back and writing it again.
 * Two tests at the start check the lookup tables for kinds and phases without parsing anything.
 */
#include "design/com_skins_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "design/com_avalue.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_write_flow.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;

using design_test::read_layer;
using design_test::write_layer;

TEST(DesignParser, KindTableAgreesWithTheDrawListKinds) {
  // The kinds that must carry object_flag. Since count gives 0 or 1, the loop below demands
  // exactly 1 for these and 0 for the others, so a change of the flag in the table has to be made
  // here too.
  const std::set<int> elements = {1,  2,  3,  4,  5,  6,  7,  8,  15, 17, 34,
                                  35, 36, 37, 38, 40, 42, 43, 44, 45, 46, 47};
  for (int k = 1; k <= cnDrawKindCount; ++k) {
    const rKindInfo& info = kind_info(uint8_t(k));
    EXPECT_EQ(info.kind, k);
    EXPECT_EQ(info.tag, draw_kind_tag(uint8_t(k))) << k;
    EXPECT_EQ(info.object_flag, elements.count(k)) << k;
  }
  // Numbers just outside the range, 0 below and 48 above, must answer with an entry of kind 0, by
  // which a caller can tell that there is no such kind.
  EXPECT_EQ(kind_info(0).kind, 0);
  EXPECT_EQ(kind_info(48).kind, 0);
}

// The set swallows duplicates, so its size reaches cnPhaseCount only if no two phases share a
// text. Distinct texts matter because the failure tests below tell the phases apart by text alone.
// The count itself is no phase and yields an empty text.
TEST(DesignParser, PhaseTextsAreDistinct) {
  std::set<std::string_view> texts;
  for (int p = 0; p < cnPhaseCount; ++p) texts.insert(parse_phase_text(ePhase(p)));
  EXPECT_EQ(texts.size(), size_t(cnPhaseCount));
  EXPECT_EQ(texts.count("PE135"), 0u);
  EXPECT_EQ(parse_phase_text(pe11_2), "PE11-2");
  EXPECT_EQ(parse_phase_text(pe85s1), "PE85s1");
  EXPECT_EQ(parse_phase_text(cnPhaseCount), "");
}

TEST(DesignParser, RecognisesTagsBlocksAndSpans) {
  struct Case {
    const char* body;
    std::vector<uint8_t> kinds;
    const char* first_name;
  };
  // All these bodies read without error, even those that yield no entry, such as a circle without
  // parameters or an empty span. An unknown block leaves no entry of its own, but its contents
  // join the surrounding list: the circle inside it comes out ahead of the rectangle after it. A
  // hash before a known key still sets that key (#penwidth), while before another word it makes a
  // named value (#v). With textcolor and penwidth in one span only the pen width comes out, though
  // it stands second.
  const Case cases[] = {
      {"~{draw_circle <r=1>}", {kindCircle}, ""},
      {"~{DRAW_Circle <r=1>}", {kindCircle}, ""},
      {"~{draw_circle@lbl <r=1>}", {}, ""},
      {"~{draw_circle}", {}, ""},
      {"~{draw_line <x1=0;y1=\"scdx\";x2=1;y2=1>}", {kindLine}, ""},
      {"~[unknown <a=1>]~{draw_circle <r=1>}~]~{draw_rectangle <x=0;y=0;dx=1;dy=1>}",
       {kindCircle, kindRectangle},
       ""},
      {"~<name=x;pencolor=red>", {kindPenColor}, "x"},
      {"~<shadowon;name=x>", {kindShadowOn}, ""},
      {"~<name=w;penwidth=2>", {kindPenWidth}, "w"},
      {"~<#penwidth=2>", {kindPenWidth}, ""},
      {"~<#v=2>", {kindNamedValue}, "v"},
      {"~<>", {}, ""},
      {"~<textcolor=red;penwidth=2>", {kindPenWidth}, ""},
      {"~<penoff;shadowcolor=blue>", {kindShadowColor}, ""},
      {"~<mastercomposition=MULTIPLY;name=m>", {kindMasterComposition}, ""},
      {"~<penjoin=1>", {}, ""},
      {"~<textalign=[CENTER,TOP,LEFT]>", {kindTextAlign}, ""},
      {"~<#include=1>~{draw_circle <#r=5;r=1>}", {kindNamedValue, kindCircle}, "include"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    EXPECT_TRUE(l->ok) << c.body << " " << l->error;
    EXPECT_EQ(l->kinds(), c.kinds) << c.body;
    // A body that yields nothing has no first entry to ask for a name.
    if (!c.kinds.empty()) {
      EXPECT_EQ(l->at(0)->name, c.first_name) << c.body;
    }
  }
}

TEST(DesignParser, EachFailureRaisesItsPhase) {
  // One key can fail in different phases depending on what is wrong with its value. For
  // fillgradient, the name of a plain named value gives PE91, an unknown name PE92 and a number
  // PE93. Other phases cover several faults: the three bad path transforms and the incomplete
  // arcto all end in PE64. The last row shows that a fault inside a group is reported with the
  // same phase as outside it, PE87 as for pencolor=3.
  const struct {
    const char* body;
    const char* phase;
  } cases[] = {
      {"~{draw_line <x1=0;y1=0;x2=1>}", "PE9"},
      {"~{draw_line <x1=0;y1=0;x2=1;y2=[1]>}", "PE9"},
      {"~{draw_circle <r=1;ellipse=1>}", "PE10"},
      {"~{draw_circle <x=0;y=0;r=1;ellipse=on>}", "PE23"},
      {"~{draw_circle <x=0;y=0;r=1;rh=2>}", "PE24"},
      {"~{draw_circle <x=0>}", "PE24"},
      {"~{draw_rectangle <x=0;y=0;dx=1;y2=1>}", "PE59"},
      {"~{draw_polygon <closed=1;points=[0,0]>}", "PE60"},
      {"~{draw_polygon <points=[1]>}", "PE61"},
      {"~{draw_polygon <points=[1,2,[3],4]>}", "PE63"},
      {"~{draw_polygon <closed=yes>}", "PE63"},
      {"~{font <face=1;size=2>}", "PE103"},
      {"~{font <face=Sans;size=big>}", "PE104"},
      {"~{font <face=Sans;size=2;attr=BOLD>}", "PE105"},
      {"~{font <face=Sans>}", "PE106"},
      {"~{origin <kind=1>}", "PE139"},
      {"~{origin <sx=1>}", "PE144"},
      {"~<#c=1>~[draw_path <transform=c>]~]", "PE64"},
      {"~[draw_path <transform=nothing>]~]", "PE64"},
      {"~[draw_path <transform=1>]~]", "PE64"},
      {"~[draw_path]~{arcto <large=1>}~]", "PE64"},
      {"~[matrix <name=m>]~{rotate <x=2>}~]", "PE115"},
      {"~[matrix <name=m>]~{scale <x=1>}~]", "PE115"},
      {"~[matrix <name=m>]~{skew <x=1;y=[2]>}~]", "PE115"},
      {"~<pencolor=3>", "PE87"},
      {"~<shadowcolor=\"x\">", "PE88"},
      {"~<penwidth=wide>", "PE89"},
      {"~<textspacing=wide>", "PE89b"},
      {"~<fillcolor=1>", "PE90"},
      {"~<#c=1>~<fillgradient=c>", "PE91"},
      {"~<fillgradient=nothing>", "PE92"},
      {"~<fillgradient=1>", "PE93"},
      {"~<#c=1>~<pengradient=c>", "PE94"},
      {"~<pengradient=nothing>", "PE95"},
      {"~<pengradient=[1]>", "PE96"},
      {"~<textcolor=1>", "PE97"},
      {"~<textalign=[CENTER]>", "PE98"},
      {"~<textalign=CENTER>", "PE99"},
      {"~<textmode=[1,FULL]>", "PE98b"},
      {"~<textmode=FULL>", "PE99b"},
      {"~<svgcolor=1>", "PE100"},
      {"~<mastercomposition=1>", "PE101"},
      {"~<masteralpha=half>", "PE102"},
      {"~<#v=#nothing>", "PE161"},
      {"~<#v=[1]>", "PE162"},
      {"~<odd=1>", "PE162"},
      {"~[foreach <type=M360>]~<pencolor=1>~]", "PE87"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    EXPECT_FALSE(l->ok) << c.body;
    EXPECT_EQ(l->error, c.phase) << c.body;
  }
}

TEST(DesignParser, GroupsNestSixtyFourDeep) {
  std::string open, close;
  // The comma keeps both appends in the loop body, so each opened group has its closing mark.
  for (int i = 0; i < 64; ++i) open += "~[foreach <type=HOUR>]", close += "~]";
  auto fits = read_layer(open + close);
  EXPECT_TRUE(fits->ok) << fits->error;
  // The 65th group is closed properly, which leaves the depth as the only fault. The error text
  // ends with the type of the group that went too deep.
  auto deeper = read_layer(open + "~[foreach <type=HOUR>]~]" + close);
  EXPECT_FALSE(deeper->ok);
  EXPECT_EQ(deeper->error, "PE138-HOUR");
}

TEST(DesignParser, CircleWithoutCentreIsAtTheOrigin) {
  auto l = read_layer("~{draw_circle <r=0.5>}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& c = static_cast<rObjCircle&>(*l->at(0)->element);
  std::string x, y;
  EXPECT_FALSE(c.x.TextForm(x));
  EXPECT_FALSE(c.y.TextForm(y));
  EXPECT_EQ(x, "0");
  EXPECT_EQ(y, "0");
  // A plain number is a share of the face size, so r=0.5 comes out as half of FaceSize().
  EXPECT_NEAR(c.r.Current(), 0.5 * l->design->FaceSize(), 1e-9);
  EXPECT_EQ(l->at(0)->element_flag, 1);
}

TEST(DesignParser, PolygonPairsTheListElements) {
  auto l = read_layer(
      "~{draw_polygon <points=[1,2,3,\"scdx\",5]>}~{draw_polygon <points=[1,2,3,4];points=[0,0]>}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& p = static_cast<rObjPolygon&>(*l->at(0)->element);
  // The list pairs up as (1,2) and (3,scdx), and the 5 left over is dropped without an error. The
  // quoted scdx evaluates to 380 scene units, which the second point's y shows.
  ASSERT_EQ(p.points.size(), 2u) << "the fifth number has no point";
  EXPECT_NEAR(p.points[1]->y.Current(), 380, 1e-9);
  EXPECT_EQ(static_cast<rObjPolygon&>(*l->at(1)->element).points.size(), 1u) << "the later list wins";
}

TEST(DesignParser, GroupIncludeAndExcludeActInOrder) {
  auto l = read_layer(
      "~[foreach <type=M360;name=marks;exclude=[5,10]>]~{draw_circle <r=1>}~]"
      "~[foreach <type=M360;exclude=[5,10];include=[1,2,99]>]~]"
      "~[foreach <type=H360;include=[1,2,3,4,5,6,7,8,9,10,11,12]>]~]");
  ASSERT_TRUE(l->ok) << l->error;
  const cDrawEntries& a = *l->at(0)->list;
  // A minute group starts with all 60 marks, and excluding 5 and 10 leaves 58.
  EXPECT_EQ(std::popcount(a.minute_set), 58);
  EXPECT_EQ(a.exclude_text, "5,10");
  EXPECT_EQ(a.Count(), 1u);
  EXPECT_EQ(l->at(0)->name, "marks");
  const cDrawEntries& b = *l->at(1)->list;
  // The include list comes after the exclude list and decides the result: only bits 1 and 2 are
  // set. The 99 lies outside the range and is left out of both the set and the text kept for
  // writing.
  EXPECT_EQ(b.minute_set, (uint64_t(1) << 1) | (uint64_t(1) << 2));
  EXPECT_EQ(b.include_text, "1,2");
  EXPECT_EQ(l->at(2)->list->hour_set, cnAllHours);
  EXPECT_EQ(l->at(2)->list->include_text, "") << "the whole range is written as no list";
}

TEST(DesignParser, StateSpansTakeTheirValueAndName) {
  auto l = read_layer("~<#g=1>~[foreach <name=grp>]~]~<name=x;pencolor=red>~<fillcolor=[1,2,3]>");
  ASSERT_TRUE(l->ok) << l->error;
  // The named value and the group take places 0 and 1, so the spans start at 2. Colours hold alpha
  // in the top byte, then red, green and blue; a colour name and a list of three both come out
  // opaque.
  EXPECT_EQ(l->at(2)->color, 0xFFFF0000u);
  EXPECT_EQ(l->at(2)->name, "x");
  EXPECT_EQ(l->at(3)->color, 0xFF010203u);
}

TEST(DesignParser, EntryPropertiesReadAndWrite) {
  auto l =
      read_layer("~{draw_circle <name=hidden_glow;type=MHIT;show=no;r=1>}~{draw_circle <name=IFTRUE_a;r=1>}");
  ASSERT_TRUE(l->ok) << l->error;
  const rDrawEntry& e = *l->at(0);
  EXPECT_EQ(EntryPropertiesText(e), "entry;name=\"hidden_glow\";type=MHIT");
  EXPECT_EQ(e.hidden_flag, 1);
  EXPECT_EQ(e.show, 0);
  EXPECT_EQ(e.role, roleMHIT);
  // Nothing but the name marks this circle as conditional, and the name is kept whole, with its
  // prefix, when written.
  EXPECT_EQ(l->at(1)->condition_flag, 1);
  EXPECT_EQ(EntryPropertiesText(*l->at(1)), "entry;name=\"IFTRUE_a\"");
}

TEST(DesignParser, ShapesWriteBackWhatTheyRead) {
  // The parameters are deliberately given out of order, partly left out or in other spellings, so
  // that the checks below can tell the writer's fixed form from a mere copy of the input.
  const std::string body =
      "~{draw_circle <name=a;x=0.1;y=\"scdx/2\";r=0.3;ellipse=yes;rh=0.2;angle=0.5;partial=PIE;start=0.1>}"
      "~{draw_circle <r=0.3>}"
      "~{font <face=\"Sans Serif\";size=12;attr=[ITALIC,BOLD];name=f>}~{font <face=Mono;size=9.5>}"
      "~{origin <kind=CUSTOM;sx=0.1>}~{origin <kind=SPOT;sx=0.1>}"
      "~[matrix <name=m>]~{translate <x=0.1;y=\"scdx\">}~{rotate <angle=0.25>}~<#skipped=1>~{scale <x=1;y=2>}"
      "~{skew <y=0;x=0.5>}~]"
      "~[draw_path <name=p;transform=m;angle=0.5;internal=on>]~{moveto <x=0;y=0>}~{lineto <y=1;x=\"scdx\">}"
      "~{arcto <sweep=yes;rx=1;ry=1;x=0;y=0>}~{quadto <cx=1;cy=1;x=2;y=2>}~{cubicto "
      "<x=6;cx1=1>}~{close}~{odd}~]"
      "~{draw_line <name=l;x1=0;y1=\"scdx/2\";x2=1;y2=1>}"
      "~{draw_rectangle <x1=0;y1=0;x2=0.5;y2=0.5;cr=0.1>}"
      "~{draw_rectangle <type=CONTENT;x=0;y=0;dx=0.5;dy=0.5;indc=on;xtl=0.1;ybr=\"3\">}"
      "~{draw_polygon <closed=yes;points=[0,0,0.5,\"scdx\"\"\",1,1]>}"
      "~<name=w;penwidth=2>~<textalign=[CENTER,TOP]>~<#v=1.5>";
  auto first = read_layer(body);
  ASSERT_TRUE(first->ok) << first->error;
  const std::string text = write_layer(*first->list());
  // Attributes come out in the writer's order, BOLD before ITALIC, and sizes with two decimals, so
  // 9.5 becomes 9.50.
  EXPECT_NE(text.find("~{font <face=\"Sans Serif\";size=12.00;attr=[BOLD,ITALIC];name=\"f\">}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("~{font <face=\"Mono\";size=9.50>}"), std::string::npos) << text;
  EXPECT_NE(text.find("~{origin <kind=CUSTOM;sx=0.1>}"), std::string::npos) << text;
  // Only the CUSTOM origin keeps its sx; the one given with SPOT is not written.
  EXPECT_NE(text.find("~{origin <kind=SPOT>}"), std::string::npos) << text;
  // Parameters follow a fixed order, so lineto has x first although y was read first. On becomes
  // yes, arcto gains the large=no it was not given, and the unknown odd step is gone. Each nesting
  // level indents by two blanks.
  EXPECT_NE(
      text.find("  ~[draw_path <entry;name=\"p\";internal=yes;transform=\"m\";angle=0.5>]\r\n"
                "    ~{moveto <x=0;y=0>}\r\n    ~{lineto <x=\"scdx\";y=1>}\r\n"
                "    ~{arcto <rx=1;ry=1;large=no;sweep=yes;x=0;y=0>}\r\n    ~{quadto <cx=1;cy=1;x=2;y=2>}\r\n"
                "    ~{cubicto <cx1=1;x=6>}\r\n    ~{close}\r\n  ~]\r\n"),
      std::string::npos)
      << text;
  // The named value between rotate and scale does not belong to a matrix and is missing here,
  // while the steps around it keep their order.
  EXPECT_NE(text.find("  ~[matrix <entry;name=\"m\">]\r\n    ~{translate <x=0.1;y=\"scdx\">}\r\n    ~{rotate "
                      "<angle=0.25>}\r\n    ~{scale <x=1;y=2>}\r\n    ~{skew <x=0.5;y=0>}\r\n  ~]\r\n"),
            std::string::npos)
      << text;
  // A rectangle read by its corners is written by its corners, not turned into x, y, dx and dy.
  EXPECT_NE(text.find("~{draw_rectangle <entry;x1=0;y1=0;x2=0.5;y2=0.5;cr=0.1;indc=no>}"), std::string::npos)
      << text;
  // read_layer takes a body only, so the layer's first line and its closing mark are cut off: the
  // piece starts after the first line end and stops before the last closing mark.
  auto again = read_layer(text.substr(text.find("\r\n") + 2, text.rfind("~]") - text.find("\r\n") - 2));
  ASSERT_TRUE(again->ok) << again->error << "\n" << text;
  // The written form must reproduce itself exactly, so loading and saving a design repeatedly does
  // not alter it further.
  EXPECT_EQ(write_layer(*again->list()), text);
}

}  // namespace
