#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "tests/design/design_test_support.h"

namespace {

using namespace dsn;

constexpr const char* kHeader =
    "~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n~<crad = 0.075 >\r\n"
    "~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n";

std::string document(const std::string& header, const std::string& rest) {
  return "before ~\\dialora@clock\\\r\n" + header + rest + "~\\\\ after";
}

bool read(rSkinClock& d, const std::string& text) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  EXPECT_TRUE(flow.Write(text.data(), int32_t(text.size())));
  EXPECT_TRUE(flow.Seek(0));
  return d.ReadFromFlow(&flow);
}

std::string write(const rSkinClock& d, bool write_all = false) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  d.Write(flow, "", write_all);
  return design_test::written(flow);
}

TEST(DesignDocument, HeaderKeysAreAllRequired) {
  rSkinClock d;
  EXPECT_TRUE(read(d, document(kHeader, "~{initialize}\r\n")));
  EXPECT_NEAR(d.FaceSize(), 380 / std::sqrt(2.0), 1e-9);
  ASSERT_NE(d.layers[4], nullptr);

  std::string no_zlen = kHeader;
  no_zlen.erase(no_zlen.find("~<zlen"), 17);
  rSkinClock e;
  EXPECT_FALSE(read(e, document(no_zlen, "~{initialize}\r\n")));
  EXPECT_NE(e.ErrorText(294), "");
  rSkinClock f;
  EXPECT_FALSE(read(f, document(kHeader, ""))) << "without initialize";
  rSkinClock g;
  EXPECT_FALSE(read(g, "~\\dialora@other\\" + std::string(kHeader) + "~{initialize}~\\\\"));
  rSkinClock h;
  EXPECT_FALSE(read(h, "~\\dialora@clock\\~<unclosed"));
}

TEST(DesignDocument, GeometryTakesTheHeaderReadBeforeInitialize) {
  std::string late = kHeader;
  late.erase(late.find("~<scdx"), 16);
  rSkinClock d;
  EXPECT_TRUE(read(d, document(late, "~{initialize}\r\n~<scdx = 500>\r\n")));
  EXPECT_EQ(d.FaceSize(), 0.0);
  EXPECT_EQ(d.scene_size, 500.0);
}

TEST(DesignDocument, LinksNeedTheirPrefixAndANumberAboveZero) {
  const struct {
    const char* text;
    bool ok;
    int32_t number;
  } cases[] = {{"img:12", true, 12}, {"img:0", false, 0},   {"img:-3", false, 0}, {"img", false, 0},
               {"IMG:4", false, 0},  {"img:1:2", true, 12}, {"svg:7", false, 0},  {"img:x5y", true, 5}};
  for (const auto& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(ParseImageLink(c.text, n), c.ok) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
  int32_t n = 0;
  EXPECT_TRUE(ParseSvgLink("svg:7", n));
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(ParseUidLink("uid:3", n));
  EXPECT_FALSE(ParseUidLink("svg:3", n));
}

TEST(DesignDocument, SettingsRoundTripWithTheirDefaults) {
  rSkinClock d;
  ASSERT_TRUE(read(d, document(kHeader,
                               "~{initialize}\r\n~<ClockTime = \"10:20:30\">~<ClockDate = \"01.02.2003\">"
                               "~<CDownTime = \"10:20:30\">~<CDownDate = \"01.02.2003\">")));
  const std::string text = write(d);
  for (const char* line :
       {"~<IsElements = no>", "~<UseDate = yes>", "~<ClockState = NONE>", "~<ClockEvlID = \"\">",
        "~<ClockTime = \"10:20:30\">", "~<ClockDate = \"01.02.2003\">", "~<CDownHoursBf = 1>",
        "~<CDownDuraMns = 1>", "~<CDownEvSound = None>", "~<ValCustCRAD = 10.00>",
        "~<AlarmTime = \"00:00:00\">", "~<ask_down = yes>", "~<yes_down = no>", "~[resources<group>]\r\n~]",
        "~[controls<group>]\r\n~]"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  const std::string body = text.substr(text.find("~{initialize}"));
  rSkinClock again;
  ASSERT_TRUE(read(again, document(kHeader, body)));
  EXPECT_EQ(write(again), text);

  rSkinClock changed;
  ASSERT_TRUE(read(changed, document(kHeader,
                                     "~{initialize}~<UseDate = off>~<AlarmText = \"a \"\"b\"\"\">"
                                     "~<CDownDuraHrs = 5>~<ValCustCRAD = 3.456>~<ClockState = ALARM>"
                                     "~<UseSecond = 1>~<CDownName = 7>")));
  const std::string t = write(changed);
  for (const char* line :
       {"~<UseDate = no>", "~<AlarmText = \"a \"\"b\"\"\">", "~<CDownDuraHrs = 5>", "~<ValCustCRAD = 3.46>",
        "~<ClockState = ALARM>", "~<UseSecond = yes>", "~<CDownName = \"\">"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  }
}

TEST(DesignDocument, LayersReadAndHiddenEntriesStayOutOfTheText) {
  rSkinClock d;
  ASSERT_TRUE(read(d, document(kHeader,
                               "~{initialize}~[back <group>]~{draw_circle <name=a;r=0.5>}"
                               "~{draw_circle <name=b;show=no;r=0.5>}~]~[ClockState]~<x=5>~]")));
  ASSERT_EQ(d.layers[1]->Count(), 2u);
  ASSERT_NE(d.ClockState(), nullptr);
  const std::string shown = write(d);
  EXPECT_NE(shown.find("name=\"a\""), std::string::npos);
  EXPECT_EQ(shown.find("name=\"b\""), std::string::npos);
  EXPECT_EQ(shown.find("ClockState]"), std::string::npos);
  const std::string all = write(d, true);
  EXPECT_NE(all.find("name=\"b\""), std::string::npos);
  EXPECT_NE(all.find("~[ClockState]"), std::string::npos);

  rSkinClock bad;
  EXPECT_FALSE(
      read(bad, document(kHeader, "~{initialize}~[back <group>]~{draw_circle <name=a;r=1;rh=1>}~]")));
  EXPECT_NE(bad.ErrorText(294).find("PE24"), std::string::npos);
}

TEST(DesignDocument, CloneGoesThroughTheText) {
  rSkinClock d;
  ASSERT_TRUE(read(d, document(kHeader,
                               "~{initialize}~<IsOnTop = yes>~<AlarmTime = \"07:08:09\">~[ClockState]~<x=5>~]"
                               "~[time <group>]~{draw_circle <name=b;show=no;r=0.5>}~]")));
  EXPECT_EQ(d.settings.alarm_time.hour, 7);
  std::string error;
  auto copy = d.Clone(error);
  ASSERT_NE(copy, nullptr) << error;
  EXPECT_EQ(write(*copy, true), write(d, true));
  EXPECT_EQ(copy->settings.is_on_top, 1);
  ASSERT_EQ(copy->layers[2]->Count(), 1u) << "hidden entries are copied";
}

}  // namespace
