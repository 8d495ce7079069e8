#include "design/com_digit_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_obj_digits.h"
#include "design/com_obj_images.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "render/pmk_renderer.h"
#include "tests/design/design_model_fixtures.h"

namespace {

using namespace dsn;

TEST(DigitGroups, MaskNamesStartAtHashAndEndAtAnyOtherCharacter) {
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } rows[] = {
      {"#hours #minutes", {"hours", "minutes"}},
      {"#a#b", {"a"}},                    // the "#" that ends "a" is not looked at again
      {"#h_1  x #m2   ", {"h_1", "m2"}},  // text between names is passed over
      {"#a-b #c", {"a", "c"}},            // "-" ends "a"; "b" stands outside any name
      {"##a", {}},                        // an empty name, and its end was the second "#"
      {"#", {}},
      {"", {}},
  };
  auto design = design_test::empty_design();
  for (const auto& r : rows) {
    rObjDigits digits;
    digits.mask = r.mask;
    digits.BuildGroups(*design);
    std::vector<std::string> names;
    for (const rDigitGroup& g : digits.groups) names.push_back(g.name);
    EXPECT_EQ(names, r.names) << r.mask;
  }
}

TEST(DigitGroups, DescriptionsAreReadUpToTheFirstUnexpectedCharacter) {
  const struct {
    const char* text;
    const char* name;  // the group's name afterwards (it starts as "mask")
    uint8_t used, code;
    int32_t digits;
    uint8_t trunc, abs;
  } rows[] = {
      {"#hh[value=THR, digits=2]", "hh", 1, dvTHR, 2, 0, 0},
      {"#hh[ value = thr ,digits=2 ]", "hh", 1, dvTHR, 2, 0, 0},  // blanks around; the value upper-cased
      {"#mask[VALUE=CDS,Digits=2,trunc=1,abs=7]", "mask", 1, dvCDS, 2, 1, 1},
      {"#x[value=XYZ, digits=3]", "x", 0, dvNone, 3, 0, 0},  // an unknown value leaves the group unused
      {"#x[digits=40]", "x", 0, dvNone, 15, 0, 0},           // at most 15 positions
      {"#x[value=TMN, digits=, trunc=1]", "x", 1, dvTMN, 0, 0, 0},  // a missing value ends the reading
      {"#x[digits=1.5,value=TSC]", "x", 1, dvTSC, 15, 0, 0},        // only "-" and digits count: 15
      {"#x[digits=-3,value=TSC]", "x", 1, dvTSC, -3, 0, 0},
      {"#x[digits=abc,value=TSC]", "x", 1, dvTSC, 0, 0, 0},           // not a number: 0
      {"#x[colour=red,value=DYY,digits=4]", "x", 1, dvDYY, 4, 0, 0},  // other keys are passed over
      {"#x [value=THR]", "mask", 0, dvNone, 0, 0, 0},  // a blank before "[" ends it before the name
      {"#x[value THR]", "x", 0, dvNone, 0, 0, 0},      // a blank then no "=" ends it
      {"#x[1value=THR]", "x", 0, dvNone, 0, 0, 0},     // a key starts with a letter or "_"
      {"#x[value=THR", "x", 0, dvNone, 0, 0, 0},       // never completed
      {"no hash at all", "mask", 0, dvNone, 0, 0, 0},
  };
  for (const auto& r : rows) {
    rDigitGroup g;
    g.name = "mask";
    rObjDigits::ReadDescription(r.text, g);
    EXPECT_EQ(g.name, r.name) << r.text;
    EXPECT_EQ(g.used, r.used) << r.text;
    EXPECT_EQ(g.value, r.code) << r.text;
    EXPECT_EQ(g.digits, r.digits) << r.text;
    EXPECT_EQ(g.truncate, r.trunc) << r.text;
    EXPECT_EQ(g.absolute, r.abs) << r.text;
  }
}

TEST(DigitGroups, NumbersBecomeRowsOfDigitsOrDotsWhenTooLong) {
  const struct {
    const char* why;
    double value;
    int32_t digits;
    uint8_t trunc, abs;
    const char* text;
  } rows[] = {
      {"hour 7 with two digits", 7, 2, 0, 0, "07"},
      {"minute 5 with one digit", 5, 1, 0, 0, "5"},
      {"minute 15 with one digit", 15, 1, 0, 0, "."},
      {"-3 seconds: -03 is longer than 2", -3, 2, 0, 0, ".."},
      {"-3 seconds, absolute", -3, 2, 0, 1, "03"},
      {"1.5 hours: 001.5 is longer than 3", 1.5, 3, 0, 0, "..."},
      {"1.5 hours, truncated", 1.5, 3, 1, 0, "001"},
      // The whole part alone is padded to the width; the sign and a fraction come on top of it.
      {"a negative number never fits: -0001", -1.5, 4, 1, 0, "...."},
      {"-1.5 truncated toward zero and absolute", -1.5, 3, 1, 1, "001"},
      {"a fraction never fits", 1.25, 6, 0, 0, "......"},
      {"zero", 0, 3, 0, 0, "000"},
      {"no positions", 7, 0, 0, 0, ""},
  };
  for (const auto& r : rows) {
    rDigitGroup g;
    g.used = 1;
    g.value = dvCTH;
    g.digits = r.digits;
    g.truncate = r.trunc;
    g.absolute = r.abs;
    pmk::rDateTimeSpan span{};
    span.hours = r.value;
    rDigitSources sources;
    sources.span = &span;
    EXPECT_EQ(DigitGroupText(g, DigitGroupValue(g, sources)), r.text) << r.why;
  }
  // Each character picks its picture: 07 draws the pictures of 0 and 7.
  const struct {
    char c;
    uint8_t index;
    const char* suffix;
  } glyphs[] = {{'0', 0, "0"},
                {'7', 7, "7"},
                {'.', rObjDigits::glyphDot, "d"},
                {':', rObjDigits::glyphColon, "c"},
                {'-', rObjDigits::glyphOther, "x"}};
  for (const auto& g : glyphs) {
    EXPECT_EQ(DigitGlyphIndex(g.c), g.index) << g.c;
    EXPECT_EQ(DigitGlyphSuffix(g.index), g.suffix) << g.c;
  }
}

TEST(DigitGroups, EachValueCodeReadsItsSource) {
  // 1 January 2020 00:00 to 9 February 2021 03:04:05: 1 year, 1 month, 8 days (1 week, 1 day), 3:04:05.
  pmk::rDateTimeSpan span{};
  double start = 0, end = 0;
  ASSERT_TRUE(date_serial(2020, 1, 1, start));
  ASSERT_TRUE(date_serial(2021, 2, 9, end));
  end += (3 * 3600 + 4 * 60 + 5) / 86400.0;
  pmk::datetime_span(span, start, end);
  const pmk::rDate date{24, 12, 2026, 5};
  const pmk::rTime time{7, 15, 30, 0};
  rDigitSources all;
  all.span = &span;
  all.date = &date;
  all.time = &time;
  const double days = end - start;  // 405.128...
  const struct {
    uint8_t code;
    double value;
  } rows[] = {
      {dvNone, 0},
      {dvCTY, days / 365.25},
      {dvCTN, days / 30.4375},
      {dvCTW, days / 7},
      {dvCTD, 405},
      {dvCTH, days * 24},
      {dvCTM, days * 1440},
      {dvCTS, days * 86400},
      {dvCDY, 1},
      {dvCDN, 1},
      {dvCDW, 1},
      {dvCDD, 8},
      {dvCDA, 1},
      {dvCDH, 3},
      {dvCDM, 4},
      {dvCDS, 5},
      {dvDYY, 2026},
      {dvDMM, 12},
      {dvDDD, 24},
      {dvTHR, 7},
      {dvTMN, 15},
      {dvTSC, 30},
  };
  for (const auto& r : rows) EXPECT_NEAR(DigitValue(r.code, all), r.value, 1e-6) << DigitValueToText(r.code);
  // A design that is not a clock has no date and time: 0.
  const rDigitSources none;
  for (uint8_t code = dvDYY; code <= dvTSC; ++code) EXPECT_EQ(DigitValue(code, none), 0) << int(code);
}

TEST(DigitGroups, GroupsFindTheirDescriptionsAndTheirPositions) {
  auto design = design_test::empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_text(resources, "hours", "#hh[value=THR, digits=2]");
  design_test::add_text(resources, "minutes", "#minutes[value=TMN, digits=2]");
  design_test::add_number(resources, "seconds", 2);  // a number, not a description: unused
  cDrawEntries& back = *design->LayerByChar('1');
  // Positions of hh: d1 and d2 are SVG entries with elements; a circle of the same name does not count.
  rDrawEntry* d1 = design_test::add_entry(back, kindSvg, "hidden_hh_d1");
  d1->element = std::make_unique<rObjSVG>();
  rDrawEntry* d2 = design_test::add_entry(back, kindSvg, "HIDDEN_HH_D2 ");  // names compare as lookups do
  d2->element = std::make_unique<rObjSVG>();
  rDrawEntry* m1 = design_test::add_entry(back, kindCircle, "hidden_minutes_d1");
  m1->element = std::make_unique<rObjElement>();
  // A position inside a group is not in the read-out's own list.
  cDrawEntries& nested = design_test::add_group(back, "nested");
  design_test::add_entry(nested, kindSvg, "hidden_minutes_d2")->element = std::make_unique<rObjSVG>();

  rObjDigits readout;
  readout.list = &back;
  readout.mask = "#hours #minutes #seconds #nothing";
  readout.BuildGroups(*design);
  const std::vector<rDigitGroup>& groups = readout.groups;
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "hh");  // renamed by its description
  EXPECT_EQ(static_cast<const void*>(groups[0].slots[0]), d1->element.get());
  EXPECT_EQ(static_cast<const void*>(groups[0].slots[1]), d2->element.get());
  EXPECT_EQ(groups[0].slots[2], nullptr);
  EXPECT_EQ(groups[1].name, "minutes");
  EXPECT_EQ(groups[1].slots[0], nullptr);
  EXPECT_EQ(groups[1].slots[1], nullptr);
  EXPECT_EQ(groups[2].used, 0);
  EXPECT_EQ(groups[3].used, 0);
  EXPECT_EQ(groups[3].name, "nothing");

  // "#hours#minutes": the second "#" follows the name directly, so only hours.
  readout.mask = "#hours#minutes";
  readout.BuildGroups(*design);
  const std::vector<rDigitGroup>& one = readout.groups;
  ASSERT_EQ(one.size(), 1u);
  const pmk::rTime seven{7, 0, 0, 0};
  rDigitSources sources;
  sources.time = &seven;
  EXPECT_EQ(DigitGroupText(one[0], DigitGroupValue(one[0], sources)), "07");
}

// A digit position that notes which glyph it was pointed at each time it is drawn.
class RecordingPosition : public rObjSVG {
 public:
  void HitDraw(rnd::cRendererSurface&, rSkinObject&, rnd::cHitTest*) override {
    drawn.push_back(resource_flag != 0 && resource && resource->entry() ? resource->entry()->name : "?");
  }
  std::vector<std::string> drawn;
};

TEST(DigitGroups, AReadOutDrawsEachCharacterThroughItsGlyphInItsPosition) {
  auto design = design_test::empty_design();
  cDrawEntries& resources = *design->LayerByChar('0');
  design_test::add_text(resources, "hours", "#hh[value=THR, digits=2]");
  design_test::add_text(resources, "mins", "#mm[value=TMN, digits=1]");
  design_test::add_text(resources, "left", "#cd[value=CDS, digits=2]");
  // Glyphs for 0..9 and the dot; none for ":" or another character.
  for (const char* suffix : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "d"})
    design_test::add_entry(resources, kindSvg, std::string("clock_digit") + suffix)->element =
        std::make_unique<rObjSVG>();
  cDrawEntries& back = *design->LayerByChar('1');
  std::vector<RecordingPosition*> positions;
  for (const char* name : {"hidden_hh_d1", "hidden_hh_d2", "hidden_mm_d1", "hidden_cd_d1", "hidden_cd_d2"}) {
    auto p = std::make_unique<RecordingPosition>();
    positions.push_back(p.get());
    design_test::add_entry(back, kindSvg, name)->element = std::move(p);
  }
  rDrawEntry* entry = design_test::add_entry(back, kindSvgDigits, "clock");
  auto readout = std::make_unique<rObjDigits>();
  readout->mask = "#hours #mins #left";
  readout->owner = entry;
  readout->list = &back;
  readout->BuildGroups(*design);
  rObjDigits& digits = *readout;
  entry->element = std::move(readout);

  const struct {
    const char* why;
    uint16_t hour, minute;
    int32_t seconds_left;
    std::vector<std::vector<std::string>> drawn;  // per position
  } rows[] = {
      {"7:05, 3 s left",
       7,
       5,
       3,
       {{"clock_digit0"}, {"clock_digit7"}, {"clock_digit5"}, {"clock_digit0"}, {"clock_digit3"}}},
      // 15 does not fit one position: one dot; -3 seconds (the event has passed) is "-03": two dots.
      {"12:15, 3 s past",
       12,
       15,
       -3,
       {{"clock_digit1"}, {"clock_digit2"}, {"clock_digitd"}, {"clock_digitd"}, {"clock_digitd"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    for (RecordingPosition* p : positions) p->drawn.clear();
    design->time_record = pmk::rTime{r.hour, r.minute, 0, 0};
    design->frame.occurrence_span = pmk::rDateTimeSpan{};
    design->frame.occurrence_span.second = r.seconds_left;
    rnd::cRendererSurface surface;
    digits.Draw(surface, *design);
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i]->drawn, r.drawn[i]) << i;
  }
}

TEST(DigitGroups, AReadOutFindsOnlyThePositionsThatStandBeforeIt) {
  const std::string position = "~{draw_svg <name=hidden_hh_d1;x=0;y=0;width=0.1;height=0.1>}\r\n";
  const std::string readout = "~{svg_digits <name=clock;mask=\"#hours\">}\r\n";
  const struct {
    const char* why;
    std::string back;
    bool found;
  } rows[] = {
      {"positions first", position + readout, true},
      {"read-out first", readout + position, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string text =
        "~\\dialora@clock\\\r\n~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n"
        "~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n~{initialize}\r\n"
        "~[resources <group>]\r\n~<#hours:text=\"#hh[value=THR, digits=2]\">\r\n~]\r\n~[back <group>]\r\n" +
        r.back + "~]\r\n~\\\\";
    rSkinClock d;
    pmk::cWriteFlow flow;
    ASSERT_TRUE(flow.CreateNew());
    ASSERT_TRUE(flow.Write(text.data(), int32_t(text.size())));
    ASSERT_TRUE(flow.Seek(0));
    ASSERT_TRUE(d.ReadFromFlow(&flow)) << d.ErrorText(0);
    const rDrawEntry* e = d.FindEntryByName("clock");
    ASSERT_TRUE(e != nullptr && e->element);
    const auto& groups = static_cast<const rObjDigits&>(*e->element).groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "hh");
    EXPECT_EQ(groups[0].digits, 2);
    EXPECT_EQ(groups[0].slots[0] != nullptr, r.found);
  }
}

}  // namespace
