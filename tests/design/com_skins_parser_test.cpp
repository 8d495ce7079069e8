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
#include "design/dsn_quoted_text.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_write_flow.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;

using design_test::read_layer;
using design_test::write_layer;

TEST(DesignParser, KindTableAgreesWithTheDrawListKinds) {
  const std::set<int> elements = {1,  2,  3,  4,  5,  6,  7,  8,  15, 17, 34,
                                  35, 36, 37, 38, 40, 42, 43, 44, 45, 46, 47};
  for (int k = 1; k <= cnDrawKindCount; ++k) {
    const rKindInfo& info = kind_info(uint8_t(k));
    EXPECT_EQ(info.kind, k);
    EXPECT_EQ(info.tag, draw_kind_tag(uint8_t(k))) << k;
    EXPECT_EQ(info.object_flag, elements.count(k)) << k;
  }
  EXPECT_EQ(kind_info(0).kind, 0);
  EXPECT_EQ(kind_info(48).kind, 0);
}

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
    if (!c.kinds.empty()) {
      EXPECT_EQ(l->at(0)->name, c.first_name) << c.body;
    }
  }
}

TEST(DesignParser, EachFailureRaisesItsPhase) {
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
  for (int i = 0; i < 64; ++i) open += "~[foreach <type=HOUR>]", close += "~]";
  auto fits = read_layer(open + close);
  EXPECT_TRUE(fits->ok) << fits->error;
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
  EXPECT_NEAR(c.r.Current(), 0.5 * l->design->FaceSize(), 1e-9);
  EXPECT_EQ(l->at(0)->element_flag, 1);
}

TEST(DesignParser, PolygonPairsTheListElements) {
  auto l = read_layer(
      "~{draw_polygon <points=[1,2,3,\"scdx\",5]>}~{draw_polygon <points=[1,2,3,4];points=[0,0]>}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& p = static_cast<rObjPolygon&>(*l->at(0)->element);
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
  EXPECT_EQ(std::popcount(a.minute_set), 58);
  EXPECT_EQ(a.exclude_text, "5,10");
  EXPECT_EQ(a.Count(), 1u);
  EXPECT_EQ(l->at(0)->name, "marks");
  const cDrawEntries& b = *l->at(1)->list;
  EXPECT_EQ(b.minute_set, (uint64_t(1) << 1) | (uint64_t(1) << 2));
  EXPECT_EQ(b.include_text, "1,2");
  EXPECT_EQ(l->at(2)->list->hour_set, cnAllHours);
  EXPECT_EQ(l->at(2)->list->include_text, "") << "the whole range is written as no list";
}

TEST(DesignParser, StateSpansTakeTheirValueAndName) {
  auto l = read_layer("~<#g=1>~[foreach <name=grp>]~]~<name=x;pencolor=red>~<fillcolor=[1,2,3]>");
  ASSERT_TRUE(l->ok) << l->error;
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
  EXPECT_EQ(l->at(1)->condition_flag, 1);
  EXPECT_EQ(EntryPropertiesText(*l->at(1)), "entry;name=\"IFTRUE_a\"");
}

TEST(DesignParser, ShapesWriteBackWhatTheyRead) {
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
  EXPECT_NE(text.find("~{font <face=\"Sans Serif\";size=12.00;attr=[BOLD,ITALIC];name=\"f\">}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("~{font <face=\"Mono\";size=9.50>}"), std::string::npos) << text;
  EXPECT_NE(text.find("~{origin <kind=CUSTOM;sx=0.1>}"), std::string::npos) << text;
  EXPECT_NE(text.find("~{origin <kind=SPOT>}"), std::string::npos) << text;
  EXPECT_NE(
      text.find("  ~[draw_path <entry;name=\"p\";internal=yes;transform=\"m\";angle=0.5>]\r\n"
                "    ~{moveto <x=0;y=0>}\r\n    ~{lineto <x=\"scdx\";y=1>}\r\n"
                "    ~{arcto <rx=1;ry=1;large=no;sweep=yes;x=0;y=0>}\r\n    ~{quadto <cx=1;cy=1;x=2;y=2>}\r\n"
                "    ~{cubicto <cx1=1;x=6>}\r\n    ~{close}\r\n  ~]\r\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("  ~[matrix <entry;name=\"m\">]\r\n    ~{translate <x=0.1;y=\"scdx\">}\r\n    ~{rotate "
                      "<angle=0.25>}\r\n    ~{scale <x=1;y=2>}\r\n    ~{skew <x=0.5;y=0>}\r\n  ~]\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("~{draw_rectangle <entry;x1=0;y1=0;x2=0.5;y2=0.5;cr=0.1;indc=no>}"), std::string::npos)
      << text;
  auto again = read_layer(text.substr(text.find("\r\n") + 2, text.rfind("~]") - text.find("\r\n") - 2));
  ASSERT_TRUE(again->ok) << again->error << "\n" << text;
  EXPECT_EQ(write_layer(*again->list()), text);
}

}  // namespace

namespace {

using namespace dsn;

// One small layer per phase of the parser, in a design whose scene is so large (1e300) that a number of
// 1e18 (about the largest the markup reads) times the face size is no finite number, so that the number
// setters refuse it. The phases missing here cannot arise: an expression setter keeps a
// text that does not compile (PE1, PE3, ...), the default "0" always compiles (PE11-2, PE13-2), the
// polygon's points come from the standard allocator (PE62), the parser hands the gradient reader only
// a gradient block (PE114), every text makes a mask (PE124, PE125), the captured fill rule, an
// expression and a typed text are never refused (PE159, PE160, PE160b), and a named number is kept as
// written, which the markup's numbers always are (PE158).
TEST(DesignParser, EveryPhaseHasItsDocument) {
  const std::string fixtures =
      "~[draw_path <name=p>]~{moveto <x=0;y=0>}~]~[draw_path <name=empty>]~]~[matrix <name=m>]~]~<#n=1>";
  std::string nested;
  for (int i = 0; i < 65; ++i) nested = "~[foreach <type=N360>]" + nested + "~]";
  const struct {
    ePhase phase;
    const char* body;
  } cases[] = {
      {pe2, "~{draw_line <x1=1.0E+18;y1=0;x2=0;y2=0>}"},
      {pe4, "~{draw_line <x1=0;y1=1.0E+18;x2=0;y2=0>}"},
      {pe6, "~{draw_line <x1=0;y1=0;x2=1.0E+18;y2=0>}"},
      {pe8, "~{draw_line <x1=0;y1=0;x2=0;y2=1.0E+18>}"},
      {pe9, "~{draw_line <x1=0;y1=0;x2=0>}"},
      {pe10, "~{draw_circle <r=1;ellipse=1>}"},
      {pe12, "~{draw_circle <x=1.0E+18;r=1>}"},
      {pe14, "~{draw_circle <y=1.0E+18;r=1>}"},
      {pe16, "~{draw_circle <r=1.0E+18>}"},
      {pe18, "~{draw_circle <r=1;rh=1.0E+18>}"},
      {pe18b, "~{draw_circle <r=1;angle=1.0E+18>}"},
      {pe20, "~{draw_circle <r=1;start=1.0E+18>}"},
      {pe22, "~{draw_circle <r=1;sweep=1.0E+18>}"},
      {pe23, "~{draw_circle <r=1;ellipse=yes>}"},
      {pe24, "~{draw_circle <r=1;rh=1>}"},
      {pe26, "~{draw_rectangle <x1=1.0E+18>}"},
      {pe28, "~{draw_rectangle <x=1.0E+18>}"},
      {pe30, "~{draw_rectangle <y1=1.0E+18>}"},
      {pe32, "~{draw_rectangle <y=1.0E+18>}"},
      {pe34, "~{draw_rectangle <x2=1.0E+18>}"},
      {pe36, "~{draw_rectangle <dx=1.0E+18>}"},
      {pe38, "~{draw_rectangle <y2=1.0E+18>}"},
      {pe40, "~{draw_rectangle <dy=1.0E+18>}"},
      {pe42, "~{draw_rectangle <cr=1.0E+18>}"},
      {pe44, "~{draw_rectangle <xtl=1.0E+18>}"},
      {pe46, "~{draw_rectangle <ytl=1.0E+18>}"},
      {pe48, "~{draw_rectangle <xtr=1.0E+18>}"},
      {pe50, "~{draw_rectangle <ytr=1.0E+18>}"},
      {pe52, "~{draw_rectangle <xbl=1.0E+18>}"},
      {pe54, "~{draw_rectangle <ybl=1.0E+18>}"},
      {pe56, "~{draw_rectangle <xbr=1.0E+18>}"},
      {pe58, "~{draw_rectangle <ybr=1.0E+18>}"},
      {pe59, "~{draw_rectangle <x=0;y=0;dx=1;y2=1>}"},
      {pe60, "~{draw_polygon <closed=1;points=[0,0]>}"},
      {pe61, "~{draw_polygon <points=[1]>}"},
      {pe63, "~{draw_polygon <points=[1,2,[3],4]>}"},
      {pe64, "~[draw_path <transform=n>]~]"},
      {pe66, "~{draw_string <x=1.0E+18>}"},
      {pe68, "~{draw_string <y=1.0E+18>}"},
      {pe68b, "~{draw_string <angle=1.0E+18>}"},
      {pe69, "~{draw_string <path1=empty>}"},
      {pe70, "~{draw_string <path1=1>}"},
      {pe71, "~{draw_string <fixed=1>}"},
      {pe72, "~{draw_string <lcut=1>}"},
      {pe73, "~{draw_string <xscale=1>}"},
      {pe75, "~{draw_string <length=1.0E+18>}"},
      {pe77, "~{draw_image <x=1.0E+18>}"},
      {pe79, "~{draw_image <y=1.0E+18>}"},
      {pe81, "~{draw_image <width=1.0E+18>}"},
      {pe83, "~{draw_image <height=1.0E+18>}"},
      {pe85, "~{draw_image <angle=1.0E+18>}"},
      {pe86, "~{draw_image <x=0;y=0;width=1>}"},
      {pe77s, "~{draw_svg <x=1.0E+18>}"},
      {pe79s, "~{draw_svg <y=1.0E+18>}"},
      {pe81s, "~{draw_svg <width=1.0E+18>}"},
      {pe83s, "~{draw_svg <height=1.0E+18>}"},
      {pe85s, "~{draw_svg <angle=1.0E+18>}"},
      {pe85s1, "~{draw_svg <transform=p>}"},
      {pe85s2, "~{draw_svg <transform=1>}"},
      {pe85s3, "~{draw_svg <usetransf=1>}"},
      {pe85s4, "~{draw_svg <link=1>}"},
      {pe87, "~<pencolor=1>"},
      {pe88, "~<shadowcolor=1>"},
      {pe89, "~<penwidth=wide>"},
      {pe89b, "~<textspacing=wide>"},
      {pe90, "~<fillcolor=1>"},
      {pe91, "~<fillgradient=n>"},
      {pe92, "~<fillgradient=nothing>"},
      {pe93, "~<fillgradient=1>"},
      {pe94, "~<pengradient=n>"},
      {pe95, "~<pengradient=nothing>"},
      {pe96, "~<pengradient=1>"},
      {pe97, "~<textcolor=1>"},
      {pe98, "~<textalign=[LEFT]>"},
      {pe99, "~<textalign=LEFT>"},
      {pe98b, "~<textmode=[FULL]>"},
      {pe99b, "~<textmode=FULL>"},
      {pe100, "~<svgcolor=1>"},
      {pe101, "~<mastercomposition=1>"},
      {pe102, "~<masteralpha=half>"},
      {pe2c, "~{pendash <start=1.0E+18>}"},
      {pe103, "~{font <face=1;size=2>}"},
      {pe104, "~{font <face=Sans;size=big>}"},
      {pe105, "~{font <face=Sans;size=2;attr=BOLD>}"},
      {pe106, "~{font <face=Sans>}"},
      {pe107, "~{shadow <drop=far>}"},
      {pe108, "~{shadow <zoom=far>}"},
      {pe109, "~{shadow <effect=1>}"},
      {pe110, "~{shadow <blur=soft>}"},
      {pe111, "~{shadow <track=1>}"},
      {pe112, "~{shadow <fromfill=1>}"},
      {pe113, "~{shadow <drop=1;effect=BLUR>}"},
      {pe2b, "~[gradient <x=1.0E+18>]~]"},
      {pe4b, "~[gradient <y=1.0E+18>]~]"},
      {pe6b, "~[gradient <dx=1.0E+18>]~]"},
      {pe8b, "~[gradient <dy=1.0E+18>]~]"},
      {pe115, "~[matrix]~{rotate <x=1>}~]"},
      {pe117, "~{object <x=1.0E+18>}"},
      {pe119, "~{object <y=1.0E+18>}"},
      {pe119b, "~{object <angle=1.0E+18>}"},
      {pe120, "~{object <transform=p>}"},
      {pe121, "~{object <transform=1>}"},
      {pe122, "~{object <path=empty>}"},
      {pe123, "~{object <path=1>}"},
      {pe126, "~{object <mask=1>}"},
      {pe127, "~{object <style=1>}"},
      {pe128, "~{object <fixed=1>}"},
      {pe129, "~{object <lcut=1>}"},
      {pe130, "~{object <xscale=1>}"},
      {pe132, "~{object <length=1.0E+18>}"},
      {pe134, "~{object <radius=1.0E+18>}"},
      {pe134b, "~{object <dx=1.0E+18>}"},
      {pe134c, "~{object <dy=1.0E+18>}"},
      {pe137, "~[foreach <type=N360;radius=1.0E+18>]~]"},
      {pe138Role, nested.c_str()},  // groups nest 64 deep at most
      {pe139, "~{origin <kind=1>}"},
      {pe141, "~{origin <kind=CUSTOM;sx=1.0E+18>}"},
      {pe143, "~{origin <kind=CUSTOM;sy=1.0E+18>}"},
      {pe144, "~{origin <sx=1>}"},
      {pe146, "~{endpoint <x=1.0E+18>}"},
      {pe148, "~{endpoint <y=1.0E+18>}"},
      {pe150, "~{endpoint <angle=1.0E+18>}"},
      {pe152, "~{endpoint <dist=1.0E+18>}"},
      {pe153, "~{endpoint <ex=#nothing>}"},
      {pe154, "~{endpoint <ex=n>}"},
      {pe155, "~{endpoint <ey=#nothing>}"},
      {pe156, "~{endpoint <ey=n>}"},
      {pe157, "~{endpoint <x=0;y=0;angle=0>}"},
      {pe161, "~<#v=#nothing>"},
      {pe162, "~<odd=1>"},
  };
  const std::set<ePhase> unreachable = {
      pe1,    pe3,   pe5,   pe7,   pe11,  pe13,   pe15,  pe17,  pe17b, pe19,  pe21,   pe11_2,
      pe13_2, pe25,  pe27,  pe29,  pe31,  pe33,   pe35,  pe37,  pe39,  pe41,  pe43,   pe45,
      pe47,   pe49,  pe51,  pe53,  pe55,  pe57,   pe62,  pe65,  pe67,  pe67b, pe74,   pe76,
      pe78,   pe80,  pe82,  pe84,  pe76s, pe78s,  pe80s, pe82s, pe84s, pe1c,  pe114,  pe1b,
      pe3b,   pe5b,  pe7b,  pe116, pe118, pe118b, pe124, pe125, pe131, pe133, pe133b, pe133c,
      pe136,  pe140, pe158, pe142, pe145, pe147,  pe149, pe151, pe159, pe160, pe160b,
  };
  std::set<ePhase> covered;
  for (const auto& c : cases) {
    covered.insert(c.phase);
    auto l = read_layer(fixtures + c.body, 1e300);
    EXPECT_FALSE(l->ok) << c.body;
    std::string expected(parse_phase_text(c.phase));
    if (c.phase == pe138Role) expected += "N360";
    EXPECT_EQ(l->error, expected) << c.body;
  }
  for (int p = 0; p < cnPhaseCount; ++p) {
    EXPECT_TRUE(covered.count(ePhase(p)) + unreachable.count(ePhase(p)) == 1) << parse_phase_text(ePhase(p));
  }
}

}  // namespace

namespace {

using namespace dsn;

TEST(DesignParser, NamedValuesKeepTheirKind) {
  std::string chain = "~<#c0=0>";
  for (int i = 1; i <= 40; ++i)
    chain += "~<#c" + std::to_string(i) + "=\"c" + std::to_string(i - 1) + "+1\">";
  // Each name four times the one before: 4^16 evaluations without a bound on the work.
  chain += "~<#d0=1>";
  for (int i = 1; i <= 16; ++i) {
    const std::string d = "d" + std::to_string(i - 1);
    chain += "~<#d" + std::to_string(i) + "=\"" + d + "+" + d + "+" + d + "+" + d + "\">";
  }
  auto l = read_layer(
      "~<#a=1.5>~<#b=\"a*2\">~<#t:text=\"hi\">~<#r=#b>~<#rr=#r>~<#f=fillrule>~<#g=\"FillRule\">"
      "~<#e=\"nothing+1\">~<#s=\"text\">~<#rt=#t>" +
      chain);
  ASSERT_TRUE(l->ok) << l->error;
  const struct {
    const char* name;
    uint8_t kind;  // ValueKind
    bool number;   // NumberValue answers
    double value;  // its number
    const char* text;
    const char* written;
  } cases[] = {
      {"a", 1, true, 1.5, "", "~<#a=1.5>"},
      {"b", 1, true, 3, "", "~<#b=\"a * 2\">"},
      {"t", 2, false, 0, "hi", "~<#t:text=\"hi\">"},
      {"r", 1, true, 3, "", "~<#r=#b>"},
      {"rr", 1, true, 3, "", "~<#rr=#r>"},
      {"f", 3, false, 0, "", "~<#f=\"fillrule\">"},
      {"g", 3, false, 0, "", "~<#g=\"fillrule\">"},
      {"e", 1, false, 0, "", "~<#e=\"nothing+1\">"},  // kept as written: it names nothing before it
      {"s", 1, false, 0, "", "~<#s=\"text\">"},       // an untyped text is an expression
      {"rt", 2, false, 0, "hi", "~<#rt=#t>"},
      {"c20", 1, true, 20, "", nullptr},
      {"c40", 1, false, 0, "", nullptr},  // deeper than named values are followed
      {"d4", 1, true, 256, "", nullptr},
      {"d16", 1, false, 0, "", nullptr},  // more work than one evaluation may take
  };
  const std::string text = write_layer(*l->list());
  for (const auto& c : cases) {
    const rDrawEntry* e = l->list()->FindByNameFlat(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    const auto& v = static_cast<const rObjNamedValue&>(*e->element);
    EXPECT_EQ(v.ValueKind(), c.kind) << c.name;
    double x = -1;
    EXPECT_EQ(v.NumberValue(x), c.number) << c.name;
    if (c.number) {
      EXPECT_NEAR(x, c.value, 1e-12) << c.name;
    }
    EXPECT_EQ(v.AsText(), c.text) << c.name;
    if (c.written != nullptr) {
      EXPECT_NE(text.find(std::string("  ") + c.written + "\r\n"), std::string::npos) << c.name << "\n"
                                                                                      << text;
    }
  }
  auto again = read_layer(design_test::layer_body(text));
  ASSERT_TRUE(again->ok) << again->error;
  EXPECT_EQ(write_layer(*again->list()), text);
}

TEST(DesignParser, TextsWithControlCharactersReadBackAsTheyWere) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\"+%10+\"b\""},
      {"\tx\r", "%9+\"x\"+%13"},
      {std::string("\x01\x1f", 2), "%1+%31"},
      {std::string(1, '\0'), "%0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
    if (c.text.find('\0') != std::string::npos) continue;  // the markup ends a text at a code 0
    auto l = read_layer(std::string("~<#t:text=") + c.quoted + ">~{draw_circle <name=" + c.quoted + ";r=1>}");
    ASSERT_TRUE(l->ok) << c.quoted << " " << l->error;
    EXPECT_EQ(static_cast<const rObjNamedValue&>(*l->at(0)->element).AsText(), c.text) << c.quoted;
    EXPECT_EQ(l->at(1)->name, c.text) << c.quoted;
    const std::string text = write_layer(*l->list());
    auto again = read_layer(design_test::layer_body(text));
    ASSERT_TRUE(again->ok) << again->error << "\n" << text;
    EXPECT_EQ(write_layer(*again->list()), text);
  }
}

TEST(DesignParser, PolygonsAreWrittenBack) {
  const struct {
    const char* body;
    const char* written;
  } cases[] = {
      {"~{draw_polygon <name=tri;closed=yes;points=[0,0,0.5,\"scdx\",1,1]>}",
       "~{draw_polygon <entry;name=\"tri\";closed=yes;points=[0,0,0.5,\"scdx\",1,1]>}"},
      {"~{draw_polygon <points=[0,0,1,1,2]>}", "~{draw_polygon <entry;closed=no;points=[0,0,1,1]>}"},
      {"~{draw_polygon <type=SHAPE;points=[\"scdx/2\",-0.25]>}",
       "~{draw_polygon <entry;type=SHAPE;closed=no;points=[\"scdx / 2\",-0.25]>}"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(c.body);
    ASSERT_TRUE(l->ok) << c.body << " " << l->error;
    const std::string text = write_layer(*l->list());
    EXPECT_NE(text.find(std::string("  ") + c.written + "\r\n"), std::string::npos) << text;
    auto again = read_layer(design_test::layer_body(text));
    ASSERT_TRUE(again->ok) << again->error;
    const auto& a = l->element<rObjPolygon>(0);
    const auto& b = again->element<rObjPolygon>(0);
    EXPECT_EQ(a.closed, b.closed);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i) {
      EXPECT_EQ(a.points[i]->x.Plain(), b.points[i]->x.Plain());
      EXPECT_EQ(a.points[i]->y.Plain(), b.points[i]->y.Plain());
    }
    EXPECT_EQ(write_layer(*again->list()), text);
  }
}

}  // namespace
