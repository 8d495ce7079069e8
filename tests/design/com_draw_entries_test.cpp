/*
 * Exercises the lists that hold a design's drawing entries: finding entries by name, kind and
 * role, reading an event phase from a group's name, and writing a list back as design text. A
 * group is an entry that leads to a list of its own, whose parent is the enclosing list, so the
 * lookups differ in whether they go down into it. The writer tests send a list to a fresh flow and
 * compare the exact text, which makes spacing, quoting and number format part of what is checked.
 * Each test builds its own lists.
 */
#include "design/com_draw_entries.h"

#include <gtest/gtest.h>

#include <string>

#include "design/com_avalue.h"
#include "design/com_skins_keywords.h"
#include "framework/pmk_write_flow.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/design/design_test_support.h"

namespace dsn {
namespace {

using design_test::add_entry;
using design_test::add_group;

// Codes that name no kind, here 0, 48 and 200, give an empty tag or vformNone, so a lookup with an
// unknown code still has a defined answer.
TEST(DesignDrawLists, KindsTableNamesEveryKindOnce) {
  EXPECT_EQ(draw_kind_tag(kindLine), "draw_line");
  EXPECT_EQ(draw_kind_tag(kindGroup), "foreach");
  EXPECT_EQ(draw_kind_tag(kindShapeMergeLens), "shapemerge");
  EXPECT_EQ(draw_kind_tag(0), "");
  EXPECT_EQ(draw_kind_tag(48), "");
  EXPECT_EQ(draw_kind_value_form(kindPenGradient), vformRef);
  EXPECT_EQ(draw_kind_value_form(kindGroup), vformList);
  EXPECT_EQ(draw_kind_value_form(kindTextAlign), vformCodes);
  EXPECT_EQ(draw_kind_value_form(kindNamedValue), vformElement);
  EXPECT_EQ(draw_kind_value_form(200), vformNone);
}

TEST(DesignDrawLists, NameLookupsIgnoreCaseAndTrailingBlanksAndSearchDepthFirst) {
  cDrawEntries layer(nullptr, 0, '1');
  EXPECT_EQ(layer.link_color, 0x6499CCFFu) << "light blue (153, 204, 255) at alpha 100";
  add_entry(layer, kindPenColor, "first");
  cDrawEntries& outer = add_group(layer, "Shared");
  // add_group returns the group's list, not its entry, so the entry is fetched through the chain:
  // second, right after "first".
  rDrawEntry* outer_entry = layer.First()->next;
  cDrawEntries& inner = add_group(outer, "inner");
  // Here the blanks are in the stored name; in the lookup of "shared " below they are in the
  // argument. Both sides have to be ignored.
  rDrawEntry* deep = add_entry(inner, kindCircle, "deep  ");
  add_entry(outer, kindCircle, "shared");
  rDrawEntry* after = add_entry(layer, kindCircle, "deep");

  EXPECT_EQ(layer.FindByName("DEEP"), deep) << "inside a group of a group, before a later top-level entry";
  EXPECT_EQ(layer.FindByNameFlat("deep"), after) << "flat search stays in this list";
  EXPECT_EQ(layer.FindByName("shared "), outer_entry) << "the group itself before its child of that name";
  // Unnamed entries are ordinary, as the writer test shows, so an empty or blank name must find
  // nothing instead of the first of them.
  EXPECT_EQ(layer.FindByName(""), nullptr);
  EXPECT_EQ(layer.FindByNameFlat("   "), nullptr);
  EXPECT_EQ(inner.parent, &outer);
  // The closing bracket marks a group's list; a layer carries its own digit there, such as '1'.
  EXPECT_EQ(inner.list_char, ')');
}

TEST(DesignDrawLists, KindAndRoleLookups) {
  cDrawEntries layer(nullptr, 0, '4');
  cDrawEntries& group = add_group(layer, "g");
  // Its group stands first in the layer, so a search that went down into groups would reach this
  // entry before "plain".
  rDrawEntry* nested_any = add_entry(group, kindObject, "n45", roleAny);
  rDrawEntry* plain = add_entry(layer, kindObject, "plain", roleHOUR);
  rDrawEntry* button = add_entry(layer, kindObject, "close", roleBUTTON_CLOSE);
  EXPECT_EQ(layer.FindByKind(kindObject, roleAny), plain) << "45 stands for any role; no descent";
  EXPECT_EQ(layer.FindByKind(kindObject, roleBUTTON_CLOSE), button);
  EXPECT_EQ(layer.FindByKind(kindCircle, roleAny), nullptr);
  EXPECT_EQ(layer.FindByKindDeep(kindObject, roleAny), nested_any)
      << "45 compared exactly, found in the group";
  EXPECT_EQ(layer.FindObjectByRole(roleBUTTON_CLOSE), button);
  EXPECT_EQ(layer.FindObjectByRole(roleTHUMBBOX), nullptr);
  EXPECT_TRUE(layer.RemoveEntry(plain));
  EXPECT_EQ(layer.First()->next, button) << "the chain closes over the removed entry";
  EXPECT_FALSE(layer.RemoveEntry(plain));
}

// The results follow a cut at the first underscore: "xmas_hours_after" gives XMAS and the phase
// hours_after, but "my_birthday_before" leaves "birthday_before", which is no phase, so nothing is
// set. The prefix "event" stands for no particular event and leaves event_name empty.
TEST(DesignDrawLists, GroupNameGivesEventPhase) {
  const struct {
    const char* name;
    uint8_t phase;
    uint8_t all, rest;
    const char* event;
  } cases[] = {
      {"Event_Hours_After", phaseHoursAfter, 0, 0, ""},
      {"clock_alarm  ", phaseAlarm, 0, 0, ""},
      {"EVENT_ALARM", phaseEvent, 0, 0, ""},
      {"event_before", phaseBefore, 0, 0, ""},
      {"event_all", phaseNone, 1, 0, ""},
      {"event_rest", phaseNone, 0, 1, ""},
      {"lunch_all", phaseNone, 1, 0, ""},
      {"lunch_rest", phaseNone, 0, 1, ""},
      {"birthday_before", phaseBefore, 0, 0, "BIRTHDAY"},
      {"Birthday_Hours_Before", phaseHoursBefore, 0, 0, "BIRTHDAY"},
      {"xmas_hours_after", phaseHoursAfter, 0, 0, "XMAS"},
      {"xmas_after", phaseAfter, 0, 0, "XMAS"},
      {"my_birthday_before", phaseNone, 0, 0, ""},
      {"x_y", phaseNone, 0, 0, ""},
      {"nounderscore", phaseNone, 0, 0, ""},
  };
  cDrawEntries list(nullptr, roleALARM, ')');
  for (const auto& c : cases) {
    // This name sets both a phase and an event name, so a leftover would show in rows that expect
    // neither, such as "x_y".
    list.SetPhaseFromName("xmas_before");  // what was there before is cleared first
    list.SetPhaseFromName(c.name);
    EXPECT_EQ(list.event_phase, c.phase) << c.name;
    EXPECT_EQ(list.all_flag, c.all) << c.name;
    EXPECT_EQ(list.rest_flag, c.rest) << c.name;
    EXPECT_EQ(list.event_name, c.event) << c.name;
  }
}

// Bit n stands for number n, so hour 12 is bit 12 and bit 0 is not used. A full set and an empty
// one both give an empty text, so the text alone cannot tell them apart.
TEST(DesignDrawLists, HourAndMinuteSetsToText) {
  EXPECT_EQ(HourSetToText(1 << 3 | 1 << 6 | 1 << 9 | 1 << 12), "3,6,9,12");
  EXPECT_EQ(HourSetToText(cnAllHours), "");
  EXPECT_EQ(HourSetToText(cnAllHours & ~(1 << 1)), "2,3,4,5,6,7,8,9,10,11,12");
  EXPECT_EQ(HourSetToText(0), "");
  EXPECT_EQ(MinuteSetToText(cnAllMinutes), "");
  // The cast is needed: shifting a plain int by 60 is undefined.
  EXPECT_EQ(MinuteSetToText(uint64_t(1) << 1 | uint64_t(1) << 60), "1,60");
}

TEST(DesignDrawLists, GroupWriterHeadFollowsTheRole) {
  auto design = design_test::empty_design();
  const struct {
    uint8_t role;
    bool expression;
    const char* head;
  } cases[] = {
      {roleN360, false, "~[foreach<group;type=N360;name=numbers;include=[3,6,9,12];radius=0.4>]"},
      {roleN360, true, "~[foreach<group;type=N360;name=numbers;include=[3,6,9,12];radius=\"scdx / 3\">]"},
      {roleH360, false, "~[foreach<group;type=H360;name=numbers;include=[3,6,9,12]>]"},
      {roleSHAPE, false, "~[foreach<group;type=SHAPE;name=numbers>]"},
  };
  for (const auto& c : cases) {
    cDrawEntries list(nullptr, c.role, ')');
    // The include text and a radius are set for every role, so the rows show what the head leaves
    // out: H360 drops the radius, SHAPE drops both.
    list.include_text = "3,6,9,12";
    if (c.expression) {
      // The expression goes in without blanks and is written as "scdx / 3", so the output is
      // formatted anew and not the text as given.
      list.SetRadiusExpression("scdx/3", design.get(), nullptr);
    } else {
      list.SetRadiusNumber(design.get(), 0.4);
      // The current value is scaled by the face size, while the head still writes the plain 0.4.
      EXPECT_NEAR(list.radius->Current(), 0.4 * design->FaceSize(), 1e-9);
    }
    pmk::cWriteFlow flow;
    ASSERT_TRUE(flow.CreateNew());
    list.WriteGroup(flow, "numbers", "foreach", "", c.role, false);
    EXPECT_EQ(design_test::written(flow), std::string(c.head) + "\r\n~]\r\n") << RoleToText(c.role);
  }
}

TEST(DesignDrawLists, GroupWriterWritesEachKindsLine) {
  cDrawEntries layer(nullptr, 0, '1');
  layer.link_flag = 1;
  // A quote inside a quoted value is written twice, which is why the link's end shows two quotes,
  // then the closing one.
  layer.link = "http://x/\"a\"";
  layer.link_color = 0xFF102030;
  layer.info_flag = 1;
  layer.info = "hi";
  // Colours are stored as alpha, red, green, blue but written as red, green, blue, alpha:
  // 0x80FF0000 becomes [255,0,0,128]. A value of 0 is written as none, as in the nested group.
  add_entry(layer, kindPenColor, "ink \"x\"")->color = 0x80FF0000;
  add_entry(layer, kindPenWidth, "")->number = 1.5;
  add_entry(layer, kindPenJoin, "")->codes[0] = joinRound;
  rDrawEntry* align = add_entry(layer, kindTextAlign, "");
  align->codes[0] = alignCenter;
  align->codes[1] = alignTop;
  rDrawEntry* mode = add_entry(layer, kindTextMode, "m");
  mode->codes[0] = textFull;
  mode->codes[1] = textLetter;
  add_entry(layer, kindMasterComposition, "")->codes[0] = blendMultiply;
  add_entry(layer, kindFillOff, "");
  rDrawEntry* grad = add_entry(layer, kindFillGradient, "");
  grad->reference = std::make_unique<rObjRefByName>();
  // No entry in the layer is called "later"; the reference is still written with the name it was
  // given.
  grad->reference->Resolve("later", &layer);
  add_entry(layer, kindPenGradient, "");       // without its reference: nothing
  add_entry(layer, kindPolygon, "poly");       // polygons are not written
  add_entry(layer, kindCircle, "no element");  // nothing to write yet
  add_entry(layer, kindShadowOn, "hidden")->show = 0;
  cDrawEntries& g = add_group(layer, "inner", roleHOUR);
  add_entry(g, kindFillColor, "")->color = 0;

  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  layer.WriteGroup(flow, "", "back", "  ", 0, false);
  EXPECT_EQ(
      design_test::written(flow),
      "  ~[back<group;xref=yes;href=\"http://x/\"\"a\"\"\";lclr=[16,32,48,255];xnfo=yes;info=\"hi\">]\r\n"
      "    ~<pencolor=[255,0,0,128];name=\"ink \"\"x\"\"\">\r\n"
      "    ~<penwidth=1.5000>\r\n"
      "    ~<penjoin=ROUND>\r\n"
      "    ~<textalign=[CENTER,TOP]>\r\n"
      "    ~<textmode=[FULL,LETTER];name=\"m\">\r\n"
      "    ~<mastercomposition=MULTIPLY>\r\n"
      "    ~<filloff>\r\n"
      "    ~<fillgradient=\"later\">\r\n"
      "    ~[foreach<group;type=HOUR;name=inner>]\r\n"
      "      ~<fillcolor=none>\r\n"
      "    ~]\r\n"
      "  ~]\r\n");
  pmk::cWriteFlow odd;
  ASSERT_TRUE(odd.CreateNew());
  // The name in the head comes from the argument, not from the entry, which is called "inner".
  g.WriteGroup(odd, "two words;x>", "foreach", "", roleHOUR, false);
  EXPECT_EQ(design_test::written(odd),
            "~[foreach<group;type=HOUR;name=\"two words;x>\">]\r\n  ~<fillcolor=none>\r\n~]\r\n")
      << "a name that is no plain word is quoted so that the head line stays whole";
  pmk::cWriteFlow all;
  ASSERT_TRUE(all.CreateNew());
  layer.WriteGroup(all, "", "back", "", 0, true);
  EXPECT_NE(design_test::written(all).find("~<shadowon>"), std::string::npos)
      << "write_all takes hidden entries";
}

}  // namespace
}  // namespace dsn
