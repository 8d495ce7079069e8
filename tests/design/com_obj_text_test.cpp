// The text-like elements: "draw_string" in its two forms, "object" and the digit read-out "svg_digits".
#include "design/com_obj_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/com_draw_entries.h"
#include "design/com_obj_digits.h"
#include "design/com_obj_images.h"
#include "design/com_obj_object.h"
#include "design/com_skins_keywords.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;
using design_test::layer_body;
using design_test::read_layer;
using design_test::write_layer;

// These three entries precede the tested one, which therefore sits at index 3. The path named
// empty has no points and the matrix m is no path, so both serve as wrong targets for references.
constexpr const char* kPaths =
    "~[draw_path <name=p>]~{moveto <x=0;y=0>}~{lineto <x=1;y=1>}~]~[draw_path <name=empty>]~]"
    "~[matrix <name=m>]~{scale <x=1;y=1>}~]";

// Tag and block read into the same kind of element, and both are written as a block. Without
// onpath=yes the path settings are not written, and without UseHRef=yes the address comes out
// empty, as for href=ignored. The block case reads although it holds path1=empty and fixed=1,
// values that fail in a tag with PE69 and PE71.
TEST(DesignTextElements, StringTagAndBlockWriteTheBlockForm) {
  const struct {
    const char* body;
    const char* written;  // the element's lines, without indent
  } cases[] = {
      {"~{draw_string <text=\"#hh:#mm\";x=0.1;y=\"scdx\";scx=2;align=CENTER>}",
       "~[draw_string "
       "<entry;x=0.1;y=\"scdx\";scx=2.000;scy=1.000;text=\"#hh:#mm\";lang=\"\";cntr=\"\";vrnt=\"\";"
       "align=CENTER;onpath=no;UseHRef=no;href=\"\">]\r\n  ~]"},
      {"~{draw_string <name=t;text=x;onpath=yes;path1=p;path2=p;fixed=no;length=0.5;href=ignored>}",
       "~[draw_string "
       "<entry;name=\"t\";scx=1.000;scy=1.000;text=\"x\";lang=\"\";cntr=\"\";vrnt=\"\";onpath=yes;"
       "path1=\"p\";path2=\"p\";fixed=no;lcut=yes;xscale=yes;length=0.5;UseHRef=no;href=\"\">]\r\n  ~]"},
      {"~[draw_string <text=\"a\"\"b\";lang=de;cntr=AT;vrnt=v;UseHRef=yes;href=\"https://example.org\";"
       "path1=empty;fixed=1>]~{animation@anSY <used=yes>}~{draw_line <x1=0>}~]",
       "~[draw_string "
       "<entry;scx=1.000;scy=1.000;text=\"a\"\"b\";lang=\"de\";cntr=\"AT\";vrnt=\"v\";onpath=no;"
       "UseHRef=yes;href=\"https://example.org\">]\r\n    ~{animation@anSY <"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(std::string(kPaths) + c.body);
    ASSERT_TRUE(l->ok) << c.body << " " << l->error;
    // Children of a block are not layer entries, so the animation and the line inside it leave the
    // count at three plus one.
    EXPECT_EQ(l->kinds().size(), 4u) << c.body;
    EXPECT_EQ(l->at(3)->kind, kindString);
    const std::string text = write_layer(*l->list());
    EXPECT_NE(text.find(std::string("  ") + c.written), std::string::npos) << c.body << "\n" << text;
    auto again = read_layer(layer_body(text));
    ASSERT_TRUE(again->ok) << again->error << "\n" << text;
    EXPECT_EQ(write_layer(*again->list()), text);
  }
  auto block = read_layer("~[draw_string <text=x>]~{animation@anCX <used=yes>}~{animation@anCX <used=no>}~]");
  auto& s = block->element<rObjString>(0);
  ASSERT_NE(s.animations[rObjString::anX], nullptr);
  EXPECT_EQ(s.animations[rObjString::anX]->used, 0) << "a repeated animation replaces the earlier one";
  // The name anCX in the text fills slot anX, and x refers to the animation that slot owns.
  // Replacing the animation must renew this pointer too, or it would lead to the one that is gone.
  EXPECT_EQ(s.x.animation, s.animations[rObjString::anX].get());
}

// radius and space name one value: the object takes radius=0.3, writes space=0.3, and the second
// read accepts that. On a path the settings not given, fixed and xscale, are written as yes; off a
// path the whole group is left out.
TEST(DesignTextElements, ObjectReadsItsPropertiesAndWritesRadiusAsSpace) {
  auto l = read_layer(
      std::string(kPaths) +
      "~{object <type=ALARM;x=0.5;y=0.5;angle=0.1;scx=1.5;transform=m;path=p;mask=\"Wake \"\"up\"\"\";"
      "style=FONT;solid=yes;onpath=yes;lcut=no;length=0.2;radius=0.3;dx=\"scdx\";align=RIGHT>}"
      "~{object <type=DIGITS;mask=\"HH:MM\">}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& o = l->element<rObject>(3);
  EXPECT_EQ(o.owner, l->at(3));
  EXPECT_TRUE(o.AnimatesInAlarm());
  EXPECT_EQ(o.style, fontFont);
  ASSERT_NE(o.space, nullptr);
  // The fraction scales by the face. An offset that is not given, like dy below, stays null, so
  // code using it must test the pointer.
  EXPECT_NEAR(o.space->Current(), 0.3 * l->design->FaceSize(), 1e-9);
  EXPECT_EQ(o.dy, nullptr);
  auto& digits = l->element<rObject>(4);
  EXPECT_EQ(digits.style, fontIDigit) << "IDIGIT unless a style is given";
  EXPECT_FALSE(digits.AnimatesInAlarm());
  const std::string text = write_layer(*l->list());
  EXPECT_NE(
      text.find("  ~{object <entry;type=ALARM;x=0.5;y=0.5;angle=0.1;scx=1.500;scy=1.000;transform=\"m\";"
                "path=\"p\";mask=\"Wake \"\"up\"\"\";lang=\"\";cntr=\"\";vrnt=\"\";style=FONT;solid=yes;"
                "onpath=yes;fixed=yes;lcut=no;xscale=yes;length=0.2;space=0.3;dx=\"scdx\";align=RIGHT>}\r\n"
                "  ~{object <entry;type=DIGITS;scx=1.000;scy=1.000;mask=\"HH:MM\";lang=\"\";cntr=\"\";"
                "vrnt=\"\";style=IDIGIT;onpath=no>}\r\n"),
      std::string::npos)
      << text;
  auto again = read_layer(layer_body(text));
  ASSERT_TRUE(again->ok) << again->error;
  EXPECT_EQ(write_layer(*again->list()), text);
}

// A name without a fitting target and a value that is no name have separate codes: path1=empty
// gives PE69, path1=[1] gives PE70. The target's kind counts too, so path=m and transform=p fail
// although both entries exist. The switches take words, so the number 1 is refused.
TEST(DesignTextElements, EachFailureRaisesItsPhase) {
  const struct {
    const char* body;
    const char* phase;
  } cases[] = {
      {"~{draw_string <path1=empty>}", "PE69"}, {"~{draw_string <path2=nothing>}", "PE69"},
      {"~{draw_string <path1=[1]>}", "PE70"},   {"~{draw_string <fixed=1>}", "PE71"},
      {"~{draw_string <lcut=1>}", "PE72"},      {"~{draw_string <xscale=1>}", "PE73"},
      {"~{object <transform=p>}", "PE120"},     {"~{object <transform=1>}", "PE121"},
      {"~{object <path=empty>}", "PE122"},      {"~{object <path=m>}", "PE122"},
      {"~{object <path=1>}", "PE123"},          {"~{object <mask=1>}", "PE126"},
      {"~{object <style=2>}", "PE127"},         {"~{object <fixed=1>}", "PE128"},
      {"~{object <lcut=1>}", "PE129"},          {"~{object <xscale=1>}", "PE130"},
  };
  for (const auto& c : cases) {
    auto l = read_layer(std::string(kPaths) + c.body);
    EXPECT_FALSE(l->ok) << c.body;
    EXPECT_EQ(l->error, c.phase) << c.body;
  }
}

// What was read before the stop is kept. used turns 1 when value names a known quantity, in either
// letter case; NOPE leaves it at 0, yet reading goes on to digits=3. In the second case digits=40
// is capped at 15 and abs=-2 counts as on. A blank before the bracket loses the name, whereas a
// bad property inside the bracket does not.
TEST(DesignTextElements, DigitDescriptionsReadUpToTheirFirstSurprise) {
  const struct {
    const char* text;
    const char* name;
    uint8_t used, value;
    int32_t digits;
    uint8_t truncate, absolute;
  } cases[] = {
      {"#hh[value=THR, digits=2]", "hh", 1, dvTHR, 2, 0, 0},
      {"  #x[ value = ctm ,digits= 40,trunc=1,abs=-2]", "x", 1, dvCTM, 15, 1, 1},
      {"#x[value=CTM,digits=]", "x", 1, dvCTM, 0, 0, 0},  // a missing value ends the reading
      {"#x[value=NOPE,digits=3,other=9]", "x", 0, dvNone, 3, 0, 0},
      {"#x[digits=3a]", "x", 0, dvNone, 3, 0, 0},
      {"#x [value=THR]", "", 0, dvNone, 0, 0, 0},  // a blank is no name character
      {"#x[1=2]", "x", 0, dvNone, 0, 0, 0},
  };
  for (const auto& c : cases) {
    rDigitGroup g;
    rObjDigits::ReadDescription(c.text, g);
    EXPECT_EQ(g.name, c.name) << c.text;
    EXPECT_EQ(g.used, c.used) << c.text;
    EXPECT_EQ(g.value, c.value) << c.text;
    EXPECT_EQ(g.digits, c.digits) << c.text;
    EXPECT_EQ(g.truncate, c.truncate) << c.text;
    EXPECT_EQ(g.absolute, c.absolute) << c.text;
  }
}

// A mask name leads through a resource text to a group, and the group's name leads to the
// drawings: #hours has the text #hh[value=THR,digits=2], so the group becomes hh, and hidden_hh_d1
// and hidden_hh_d2 fill slots 0 and 1. #nothing has no such text, so it keeps its own name and
// stays unused.
TEST(DesignTextElements, DigitReadOutFindsItsGroupsAndPositions) {
  auto l = read_layer("");
  rSkinClock& d = *l->design;
  auto parsed = design_test::parse(
      "~[resources "
      "<group>]~<#hours:text=\"#hh[value=THR,digits=2]\">~<#minutes:text=\"#mn[value=TMN,digits=1]\">"
      "~<#seconds=\"#ss[value=TSC,digits=2]\">~]");
  // ParseLayer is handed the structure token, so whatever stands ahead of it is stepped over.
  const mkp::rRMToken* cursor = parsed.first();
  while (cursor != nullptr && cursor->kind != mkp::RMT_STRUCTURE) cursor = cursor->next;
  // Resources go first, because the read-out looks up its mask names in them.
  ASSERT_TRUE(pmk::guarded(&d, [&] { ParseLayer(d, cursor, "resources", d.layers[0].get()); }));
  auto body = design_test::parse(
      "~[back <group>]~{draw_svg <name=hidden_hh_d1>}~{draw_svg <name=hidden_hh_d2>}"
      "~{svg_digits <name=clock;mask=\"#hours #minutes#seconds #nothing #\">}~{draw_svg "
      "<name=hidden_mn_d1>}~]");
  cursor = body.first();
  while (cursor != nullptr && cursor->kind != mkp::RMT_STRUCTURE) cursor = cursor->next;
  ASSERT_TRUE(pmk::guarded(&d, [&] { ParseLayer(d, cursor, "back", d.layers[1].get()); }));
  const cDrawEntries& back = *d.layers[1];
  const rDrawEntry* entry = back.FindByNameFlat("clock");
  ASSERT_NE(entry, nullptr);
  auto& r = static_cast<rObjDigits&>(*entry->element);
  EXPECT_EQ(r.owner, entry);
  EXPECT_EQ(r.list, &back);
  // The groups are hours, minutes and nothing; seconds follows minutes without a blank, and the
  // lone # at the end makes no group.
  ASSERT_EQ(r.groups.size(), 3u) << "a name right after a name is passed over";
  EXPECT_EQ(r.groups[0].name, "hh") << "the description renames the group";
  EXPECT_EQ(r.groups[0].value, dvTHR);
  EXPECT_EQ(r.groups[0].slots[0], back.FindByNameFlat("hidden_hh_d1")->element.get());
  EXPECT_EQ(r.groups[0].slots[1], back.FindByNameFlat("hidden_hh_d2")->element.get());
  EXPECT_EQ(r.groups[0].slots[2], nullptr);
  EXPECT_EQ(r.groups[1].name, "mn");
  EXPECT_EQ(r.groups[1].slots[0], nullptr) << "positions after the read-out are not found";
  EXPECT_EQ(r.groups[2].name, "nothing");
  EXPECT_EQ(r.groups[2].used, 0);
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  // The line repeats the mask as given, not the renamed groups, and the match is exact down to the
  // two blanks after the name.
  entry->element->Write(flow, *entry, "  ");
  EXPECT_EQ(design_test::written(flow),
            "  ~{svg_digits <entry;name=\"clock\"  ;mask=\"#hours #minutes#seconds #nothing #\">}\r\n");
}

}  // namespace
