/*
 * Runs whole design texts through rSkinClock: a text is read from a flow into settings and layers,
 * written again and compared, so that a design keeps its content when stored or cloned. The header
 * keys have to stand before initialize if the geometry is to use them. The clone tests also follow
 * pictures and data blocks, which get new numbers in the copy. The last test reads a text with the
 * kinds of entry side by side and checks that a second writing changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "design/com_obj_events.h"
#include "design/com_obj_images.h"
#include "design/com_obj_state.h"
#include "design/com_skins_keywords.h"
#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "images/pmk_bitmaps.h"
#include "render/pmk_svg.h"
#include "tests/design/container_fixtures.h"
#include "tests/design/design_test_support.h"

namespace {

using namespace dsn;

constexpr const char* kHeader =
    "~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n~<crad = 0.075 >\r\n"
    "~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n";

// Puts words outside the opening and closing marks, so each successful read through here also
// shows that the design is found in the middle of other text.
std::string document(const std::string& header, const std::string& rest) {
  return "before ~\\dialora@clock\\\r\n" + header + rest + "~\\\\ after";
}

bool read(rSkinClock& d, const std::string& text) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  EXPECT_TRUE(flow.Write(text.data(), int32_t(text.size())));
  // Writing leaves the flow's position behind the last byte; without going back to 0 the reader
  // would start at the end and find nothing.
  EXPECT_TRUE(flow.Seek(0));
  return d.ReadFromFlow(&flow);
}

// With write_all the text also holds what is otherwise left out: entries with show=no and the
// ClockState block.
std::string write(const rSkinClock& d, bool write_all = false) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  d.Write(flow, "", write_all);
  return design_test::written(flow);
}

TEST(DesignDocument, HeaderKeysAreAllRequired) {
  rSkinClock d;
  EXPECT_TRUE(read(d, document(kHeader, "~{initialize}\r\n")));
  // The face is the side of a square whose diagonal is scdx: 380 / 1.41421 = 268.70.
  EXPECT_NEAR(d.FaceSize(), 380 / std::sqrt(2.0), 1e-9);
  ASSERT_NE(d.layers[4], nullptr);

  std::string no_zlen = kHeader;
  // The 17 characters are the whole zlen line with its line end, so the other header keys stay as
  // they were.
  no_zlen.erase(no_zlen.find("~<zlen"), 17);
  rSkinClock e;
  EXPECT_FALSE(read(e, document(no_zlen, "~{initialize}\r\n")));
  EXPECT_NE(e.ErrorText(294), "");
  rSkinClock f;
  EXPECT_FALSE(read(f, document(kHeader, ""))) << "without initialize";
  rSkinClock g;
  // The header and initialize are complete here, so the name after the @ is what makes the read
  // fail.
  EXPECT_FALSE(read(g, "~\\dialora@other\\" + std::string(kHeader) + "~{initialize}~\\\\"));
  rSkinClock h;
  EXPECT_FALSE(read(h, "~\\dialora@clock\\~<unclosed"));
}

TEST(DesignDocument, GeometryTakesTheHeaderReadBeforeInitialize) {
  std::string late = kHeader;
  late.erase(late.find("~<scdx"), 16);
  rSkinClock d;
  // The key counts as present although it comes late, so the read succeeds. The face was worked
  // out at initialize, when no size was known, and is not worked out again: FaceSize() stays 0
  // while scene_size takes the 500.
  EXPECT_TRUE(read(d, document(late, "~{initialize}\r\n~<scdx = 500>\r\n")));
  EXPECT_EQ(d.FaceSize(), 0.0);
  EXPECT_EQ(d.scene_size, 500.0);
}

TEST(DesignDocument, LinksNeedTheirPrefixAndANumberAboveZero) {
  // After the prefix the digits are gathered and other characters dropped, so img:1:2 gives 12 and
  // img:x5y gives 5. A minus sign still counts, as img:-3 is refused and not read as 3. The prefix
  // has to be in lower case.
  const struct {
    const char* text;
    bool ok;
    int32_t number;
  } cases[] = {{"img:12", true, 12}, {"img:0", false, 0},   {"img:-3", false, 0}, {"img", false, 0},
               {"IMG:4", false, 0},  {"img:1:2", true, 12}, {"svg:7", false, 0},  {"img:x5y", true, 5}};
  for (const auto& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(ParseImageLink(c.text, n), c.ok) << c.text;
    // A refused link must leave the number at the 0 it started with.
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
  // Settings the text does not name are written as well, with their defaults, so most of the lines
  // looked for below have no counterpart in the input.
  const std::string text = write(d);
  for (const char* line :
       {"~<IsElements = no>", "~<UseDate = yes>", "~<ClockState = NONE>", "~<ClockEvlID = \"\">",
        "~<ClockTime = \"10:20:30\">", "~<ClockDate = \"01.02.2003\">", "~<CDownHoursBf = 1>",
        "~<CDownDuraMns = 1>", "~<CDownEvSound = None>", "~<ValCustCRAD = 10.00>",
        "~<AlarmTime = \"00:00:00\">", "~<ask_down = yes>", "~<yes_down = no>", "~[resources<group>]\r\n~]",
        "~[controls<group>]\r\n~]"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // The written text starts with the header keys. It is cut at initialize because document() puts
  // its own header in front, and the keys would otherwise come twice.
  const std::string body = text.substr(text.find("~{initialize}"));
  rSkinClock again;
  ASSERT_TRUE(read(again, document(kHeader, body)));
  EXPECT_EQ(write(again), text);

  rSkinClock changed;
  ASSERT_TRUE(read(changed, document(kHeader,
                                     "~{initialize}~<UseDate = off>~<AlarmText = \"a \"\"b\"\"\">"
                                     "~<CDownDuraHrs = 5>~<ValCustCRAD = 3.456>~<ClockState = ALARM>"
                                     "~<UseSecond = 1>~<CDownName = 7>")));
  // Values come out in one fixed form: off becomes no, 1 becomes yes, and 3.456 is rounded to
  // 3.46. A quote inside a text is doubled. The bare number 7 is not a text, so CDownName does not
  // take it.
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
  // The entry with show=no is read and kept in the layer; it is only the writing that leaves it
  // out.
  ASSERT_EQ(d.layers[1]->Count(), 2u);
  ASSERT_NE(d.ClockState(), nullptr);
  const std::string shown = write(d);
  EXPECT_NE(shown.find("name=\"a\""), std::string::npos);
  EXPECT_EQ(shown.find("name=\"b\""), std::string::npos);
  // The bracket in the search text matters: the setting ~<ClockState = ...> is in the plain text
  // too, and the name alone would find it.
  EXPECT_EQ(shown.find("ClockState]"), std::string::npos);
  const std::string all = write(d, true);
  EXPECT_NE(all.find("name=\"b\""), std::string::npos);
  EXPECT_NE(all.find("~[ClockState]"), std::string::npos);

  rSkinClock bad;
  // One faulty entry fails the whole read, and its code reaches the error text.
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
  // Compared with write_all on both sides, because a plain text would not show a lost hidden
  // circle or ClockState block.
  EXPECT_EQ(write(*copy, true), write(d, true));
  EXPECT_EQ(copy->settings.is_on_top, 1);
  ASSERT_EQ(copy->layers[2]->Count(), 1u) << "hidden entries are copied";
}

// A copy carries the pictures and data blocks the design holds, renumbered in its own lists, and
// leaves the design copied naming its container's objects.
TEST(DesignDocument, CloneCarriesPicturesAndDataBlocks) {
  const std::string drawing = dlpack::deflate_bytes(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\"><rect width=\"8\" "
      "height=\"6\"/></svg>");
  // The container's own text is empty. It is here for its pictures 5 and 12 and its data blocks 7
  // and 9, which the design text read below names by these numbers.
  design_test::OpenedContainer c(dlpack::Writer()
                                     .Document("~\\dialora@clock\\~\\\\")
                                     .Image(5, design_test::six_pixel_png())
                                     .Image(12, design_test::solid_png(4, 3, 10, 20, 30))
                                     .Data(7, drawing)
                                     .Data(9, "sound bytes")
                                     .Finish());
  ASSERT_TRUE(c.ok);
  rSkinClock d;
  ASSERT_TRUE(read(
      d,
      document(kHeader,
               "~{initialize}~[resources <group>]~[gradient <name=g;kind=BITMAP;refn=5>]~]"
               "~{draw_image <name=i;x=0;y=0;width=1;height=1;link=\"img:12\";href=\"h\">}"
               "~[draw_svg <name=s;link=\"svg:7\">]~]~{embedded <name=e;filename=\"a.wav\";link=\"uid:9\">}~]"
               // Never loaded: these name nothing in the copy.
               "~[back <group>]~{draw_image <name=u;x=0;y=0;width=1;height=1;link=\"img:1\">}"
               "~[gradient <name=v;kind=BITMAP;refn=2>]~]~]")));
  cDrawEntries& r = *d.layers[0];
  // Reading the text only stores the links; the objects themselves are fetched here. The loop
  // covers layer 0 alone, so u and v in the back layer stay without their pictures.
  for (rDrawEntry* e = r.First(); e != nullptr; e = e->next) {
    ASSERT_TRUE(e->element->LoadImages(&c.x)) << e->name;
    ASSERT_TRUE(e->element->LoadData(&c.x)) << e->name;
  }
  const std::string before = write(d, true);
  std::string error;
  auto copy = d.Clone(error);
  ASSERT_NE(copy, nullptr) << error;
  EXPECT_EQ(write(d, true), before) << "the design copied keeps its links";

  const cDrawEntries& k = *copy->layers[0];
  // New numbers follow the order of the entries, with pictures and data blocks counted apart.
  // Picture 5 of g becomes 1 and picture 12 of i becomes 2; block 7 of s becomes 1 and block 9 of
  // e becomes 2.
  const std::string text = write(*copy, true);
  EXPECT_NE(text.find(";name=\"g\";kind=BITMAP;"), std::string::npos) << text;
  EXPECT_NE(text.find(";refn=1>]"), std::string::npos) << "the gradient's picture is the first of the list\n"
                                                       << text;
  EXPECT_NE(text.find("link=\"img:2\";href=\"h\">}"), std::string::npos) << text;
  EXPECT_NE(text.find("~[draw_svg <entry;name=\"s\";usetransf=no;link=\"svg:1\">]"), std::string::npos)
      << text;
  EXPECT_NE(text.find("~{embedded <entry;name=\"e\";filename=\"a.wav\";link=\"uid:2\">}"), std::string::npos)
      << text;

  // With no picture loaded there is nothing to number, so u is written without a link key, while
  // the gradient v keeps its key with the value 0.
  EXPECT_NE(
      text.find("~{draw_image <entry;name=\"u\";x=0;y=0;width=1;height=1;isprem=yes;border=no;dowimg=yes;"
                "webimg=no>}"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(";refn=0>]"), std::string::npos) << text;

  // Pictures: copies of the same pixels, not the same bitmaps.
  const struct { const char* name; } pictures[] = {{"g"}, {"i"}};
  for (const auto& p : pictures) {
    img::cBitmap* a = r.FindByNameFlat(p.name)->element->Image(1);
    img::cBitmap* b = k.FindByNameFlat(p.name)->element->Image(1);
    ASSERT_NE(a, nullptr) << p.name;
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_NE(a, b) << p.name;
    ASSERT_EQ(a->Width(), b->Width()) << p.name;
    // The sizes have to agree before the bytes are compared, as each string below is built with
    // its own bitmap's size.
    ASSERT_EQ(a->DataSize(), b->DataSize()) << p.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->Data()), size_t(a->DataSize())),
              std::string(reinterpret_cast<const char*>(b->Data()), size_t(b->DataSize())))
        << p.name;
  }
  // The widths tell the two pictures apart, 4 for picture 12 and 3 for picture 5, so a copy that
  // swapped their numbers would fail here.
  EXPECT_EQ(k.FindByNameFlat("i")->element->Image(1)->Width(), 4);
  EXPECT_EQ(k.FindByNameFlat("g")->element->Image(1)->Width(), 3);
  // Data blocks: the drawing as stored, read again into a picture; the sound's bytes.
  const struct {
    const char* name;
    std::string bytes;
  } blocks[] = {{"s", drawing}, {"e", "sound bytes"}};
  for (const auto& b : blocks) {
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(k.FindByNameFlat(b.name)->element->Data(1, data, size)) << b.name;
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), b.bytes) << b.name;
  }
  // The cast relies on s having been read from a draw_svg entry. The view width of 8 comes from
  // the drawing's width attribute, which shows that the copied block was unpacked and parsed
  // again.
  const auto& svg = static_cast<const rObjSVG&>(*k.FindByNameFlat("s")->element);
  ASSERT_NE(svg.picture, nullptr);
  EXPECT_NEAR(svg.picture->ViewWidth(), 8, 1e-9);

  // A copy of the copy writes the same text.
  auto again = copy->Clone(error);
  ASSERT_NE(again, nullptr) << error;
  // The first copy is already numbered from 1 in entry order, so numbering it once more must give
  // the same links.
  EXPECT_EQ(write(*again, true), text);
}

// Every kind of entry once (kind 47 is the magnifying shape merge).
constexpr const char* kEveryKind =
    "~{initialize}~<UseDate = no>~<CDownName = \"a\"+%10+\"b\">"
    "~[resources <group>]~<#allow_sound=1>~<#label:text=\"#d[value=THR,digits=2]\">"
    "~[draw_svg <name=digit_0>]~]~{event <name=party;TargetID=t;CDownTime=\"7:5\">}"
    "~{embedded <name=ring;filename=\"ring.wav\";link=\"uid:3\">}~]"
    "~[back <group>]~[matrix <name=m>]~{translate <x=0.1;y=0>}~{rotate <angle=0.5>}~]"
    "~[draw_path <name=p;transform=m>]~{moveto <x=0;y=0>}~{arcto <rx=1;ry=1;x=1;y=0>}~{close}~]"
    "~[gradient <name=g;gbox=yes;x=0;y=0;dx=1;dy=1;kind=RADIAL>]~{color_stop <offs=0.5;color=[1,2,3]>}~]"
    "~<pencolor=red>~<penoff>~<pengradient=g>~<name=w;penwidth=2>~<penjoin=ROUND>~<pencap=BUTT>"
    "~{pendash <dash=\"4-2\";start=0.1>}~<pendashoff>~{penarrows <usebeg=yes;begin=150>}~<penarrowoff>"
    "~<fillrule=EVENODD>~<fillcolor=[1,2,3,4]>~<filloff>~<fillgradient=g>~<shadowon>~<shadowoff>"
    "~<shadowcolor=blue>~<textcolor=white>~<textalign=[CENTER,TOP]>~<textspacing=1.5>"
    "~<textmode=[FULL,GROUP]>~<svgcolor=none>~<mastercomposition=MULTIPLY>~<masteralpha=0.5>"
    "~<distortionoff>~{font <face=\"Sans\";size=12;attr=[BOLD]>}"
    "~{shadow <drop=2;effect=BLUR;blur=2;track=NW>}~{origin <kind=CUSTOM;sx=0.1;sy=\"scdx\">}"
    "~<#px=0>~<#py=\"px+1\">~{endpoint <x=0;y=0;angle=0.5;dist=0.25;ex=#px;ey=#py>}"
    "~{draw_line <x1=0;y1=0;x2=1;y2=1>}~{draw_circle <name=c;r=0.5>}"
    "~{draw_rectangle <x=0;y=0;dx=1;dy=1;cr=0.1>}~{draw_polygon <closed=yes;points=[0,0,1,0,1,1]>}"
    "~[draw_string <text=\"#hh:#mm\";x=0.5;y=0.5>]~{animation@anCX <used=yes>}~]"
    "~{draw_image <x=0;y=0;width=1;height=1;link=\"img:4\">}"
    "~{draw_svg <name=hidden_d_d1;x=0;y=0;width=1;height=1;transform=m;link=\"svg:2\">}"
    "~{svg_digits <name=clock;mask=\"#label\">}"
    "~[foreach <type=M360;name=marks;exclude=[5,10]>]~{draw_circle <r=0.01>}~]"
    "~{object <type=DIGITS;x=0.5;y=0.5;mask=\"HH:MM\";radius=0.2>}"
    "~{shapemerge <kind=TEXTTOOL;parts=[SHAPE]>}~{shapemerge <kind=MAGNLENS;dzoom=150>}~]";

TEST(DesignDocument, EveryKindWritesAFixedPoint) {
  rSkinClock d;
  ASSERT_TRUE(read(d, document(kHeader, kEveryKind))) << d.ErrorText(294);
  // Gathers the kinds at the top of each layer without going into nested lists, so an entry has to
  // stand directly in a layer to count.
  std::set<int> kinds;
  for (const auto& layer : d.layers) {
    for (const rDrawEntry* e = layer ? layer->First() : nullptr; e != nullptr; e = e->next)
      kinds.insert(e->kind);
  }
  // Raising cnDrawKindCount without adding an entry of the new kind to kEveryKind makes this check
  // fail.
  for (int k = 1; k <= cnDrawKindCount; ++k) EXPECT_EQ(kinds.count(k), 1u) << "kind " << k;
  const std::string text = write(d, true);
  rSkinClock again;
  // Only the marks are added here, since the written text brings its own header; document() would
  // put a second one in front.
  ASSERT_TRUE(read(again, "~\\dialora@clock\\\r\n" + text + "~\\\\")) << again.ErrorText(294) << "\n" << text;
  EXPECT_EQ(write(again, true), text);
  // The name was given as an expression, "a"+%10+"b", in which %10 stands for the character with
  // code 10, a line feed.
  EXPECT_EQ(again.own_countdown.name, "a\nb");
}

}  // namespace
