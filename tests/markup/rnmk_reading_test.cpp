/*
 * Checks the functions that match parsed tokens and convert their property values, using short
 * markup texts as input. Each test parses its text, picks tokens by 1-based position or properties
 * by name, and compares the returned flag as well as the output variable. Outputs are preset to
 * odd values such as 7, 9 or "old", because a failed conversion either leaves them alone or, in
 * some text cases, clears them. Block ends are tested through the match record that a successful
 * begin match fills in.
 */
#include "markup/rnmk_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "images/pmk_colors.h"
#include "images/pmk_colors_names.h"
#include "rnmk_support.h"

using namespace mkp;
using rnmk_test::parse_string;

namespace {

// The property of a one-span text, by name.
struct Span {
  // Held for the life of the Span, because the token that get searches is reached through its
  // parser.
  rnmk_test::Parse parse;
  explicit Span(const std::string& text) : parse(parse_string(text)) {}
  rRMProperty get(const char* name) const {
    rRMProperty p{};
    // Non-fatal, since gtest's ASSERT form returns void and cannot be used in a function with a
    // result. On a miss the test goes on with the zeroed p.
    EXPECT_TRUE(rnmk_find_property(parse.first(), name, p)) << name;
    return p;
  }
};

TEST(RunemarkMatch, SectionsByKeyFormAndAnyLabel) {
  const auto p = parse_string("~\\config@app_commons\\~\\Config\\");
  ASSERT_TRUE(p.ok);
  const rRMToken* labelled = p.at(1);
  const rRMToken* plain = p.at(2);
  struct Case {
    const rRMToken* token;
    const char* name;
    const char* label;
    bool match;
  };
  // A label of ~ accepts a token with or without a label, while an empty label accepts only the
  // unlabelled one. Names ignore case and a trailing blank but must match in full: conf does not
  // find Config, nor app the label app_commons.
  const Case cases[] = {
      {labelled, "config", "~", true},       {plain, "config", "~", true},
      {labelled, "config", "", false},       {plain, "config", "", true},
      {labelled, "CONFIG ", "App_Commons", true}, {labelled, "config", "app", false},
      {plain, "conf", "~", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "@" + c.label);
    EXPECT_EQ(rnmk_match_section(c.token, c.name, c.label, nullptr), c.match);
  }
  EXPECT_FALSE(rnmk_match_section(nullptr, "config", "~", nullptr));
  // Name and label both fit, but token 1 is a section, so the structure matcher refuses it.
  EXPECT_FALSE(rnmk_match_structure(labelled, "config", "app_commons", nullptr));
}

TEST(RunemarkMatch, StructureAndMetadataKinds) {
  const auto p = parse_string("~[FormConfig@form_help]~{tag}~{color_stop <c=1>}~{#v=1}");
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(rnmk_match_structure(p.at(1), "formconfig", "FORM_HELP", nullptr));
  EXPECT_FALSE(rnmk_match_structure(p.at(1), "formconfig", "", nullptr));
  EXPECT_TRUE(rnmk_match_metadata(p.at(2), rnmk_md_set(MD_PLAIN), "TAG", "", nullptr));
  EXPECT_FALSE(rnmk_match_metadata(p.at(2), rnmk_md_set(MD_PROPERTIES), "tag", "", nullptr));
  EXPECT_TRUE(rnmk_match_metadata(p.at(3), rnmk_md_set(MD_PROPERTIES), "color_stop", "", nullptr));
  // A wide kind mask does not replace the name test: this token is called v, given without its #
  // mark, so x fails.
  EXPECT_FALSE(rnmk_match_metadata(p.at(4), 0xFF, "x", "", nullptr));
  EXPECT_TRUE(rnmk_match_metadata(p.at(4), rnmk_md_set(MD_VALUE), "v", "", nullptr));
}

TEST(RunemarkMatch, BlockEndsByTokenOrByPayload) {
  // Gives twelve tokens: 1 to 3 and 4 to 6 are the two gradient blocks with their text, 7 and 8
  // the section, 9 and 10 the metadata, 11 and 12 the span and its end.
  const auto p = parse_string("~[gradient]a~]~[gradient]b~[~gradient]~\\s\\~\\\\~{g <x>}~{~g}~<q>~<~q>");
  ASSERT_TRUE(p.ok) << p.message;
  struct Case {
    const char* name;
    uint32_t begin;
    uint32_t end;
  };
  const Case cases[] = {
      {"structure, unnamed end", 1, 3},
      {"structure, named end", 4, 6},
      {"section, unnamed end", 7, 8},
      {"metadata, named end", 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rRMBlockMatch m;
    const rRMToken* begin = p.at(c.begin);
    // At most one matcher accepts the begin token, and evaluation stops there, so m holds that
    // matcher's result.
    const bool matched = rnmk_match_structure(begin, "gradient", "", &m) || rnmk_match_section(begin, "s", "", &m) ||
                         rnmk_match_metadata(begin, rnmk_md_set(MD_PROPERTIES), "g", "", &m);
    ASSERT_TRUE(matched);
    EXPECT_EQ(m.kind, begin->kind);
    // Runs to the last token, not just to the expected end, so a foreign end must be refused too:
    // the block begun at 1 closes at 3 and not at 6.
    for (uint32_t i = c.begin + 1; i <= p.parser->Tokens().Count(); ++i)
      EXPECT_EQ(rnmk_is_block_end(p.at(i), &m), i == c.end) << i;
  }
  // A span's block ends at the span end that closes one of its properties.
  rRMBlockMatch span{RMT_SPAN, nullptr, p.at(11)->payload.properties->FirstProperty()->partner};
  EXPECT_TRUE(rnmk_is_block_end(p.at(12), &span));
  EXPECT_FALSE(rnmk_is_block_end(p.at(12), nullptr));
  // Holding the end token itself in the second field does not make it this block's end.
  rRMBlockMatch other{3, p.at(12), nullptr};
  EXPECT_FALSE(rnmk_is_block_end(p.at(12), &other));
}

TEST(RunemarkProperties, FindAndConvertAnInteger) {
  Span s("~<x=12>");
  rRMProperty p{};
  ASSERT_TRUE(rnmk_find_property(s.parse.first(), "X", p));
  int32_t i = 0;
  double d = 0;
  std::string text = "kept";
  EXPECT_TRUE(rnmk_property_int(&p, i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(rnmk_property_real(&p, d));
  EXPECT_EQ(d, 12.0);
  // An integer is not turned into text, and this failure clears the output instead of keeping
  // "kept".
  EXPECT_FALSE(rnmk_property_text(&p, text));
  EXPECT_EQ(text, "");

  rRMProperty untouched{};
  untouched.reference = 7;
  // A failed search must not write to the output, which the preset reference of 7 shows.
  EXPECT_FALSE(rnmk_find_property(s.parse.first(), "y", untouched));
  EXPECT_EQ(untouched.reference, 7);
}

TEST(RunemarkProperties, NumbersAtTheirEdges) {
  Span s("~<h=0x1FFFFFFFF; r=2.5; n=-2147483648; t=\"1\">");
  int32_t i = 5;
  const rRMProperty h = s.get("h");
  EXPECT_TRUE(rnmk_property_int(&h, i));
  EXPECT_EQ(i, -1);  // the low 32 bits of a 33-bit value
  const rRMProperty r = s.get("r");
  // Reset because the conversion of h left -1 here; a fraction such as 2.5 is refused, not
  // rounded, and i keeps 5.
  i = 5;
  EXPECT_FALSE(rnmk_property_int(&r, i));
  EXPECT_EQ(i, 5);
  double d = 0;
  EXPECT_TRUE(rnmk_property_real(&r, d));
  EXPECT_EQ(d, 2.5);
  const rRMProperty n = s.get("n");
  EXPECT_TRUE(rnmk_property_int(&n, i));
  EXPECT_EQ(i, INT32_MIN);
  const rRMProperty t = s.get("t");
  d = 9;
  // A quoted "1" stays a string and is not read as a number.
  EXPECT_FALSE(rnmk_property_real(&t, d));
  EXPECT_EQ(d, 9);
}

TEST(RunemarkProperties, TextsAndReferences) {
  Span s("~<d=\"a\"+$E9; id=abc; l=@x.y; il=a@b; r=#name; w=$100; i=3>");
  struct Case {
    const char* name;
    bool ok;
    std::string text;
  };
  // Joined parts come back as one string, so "a"+$E9 gives two bytes. A reference keeps its #
  // here, unlike with rnmk_property_deref below.
  const Case cases[] = {
      {"d", true, "a\xE9"}, {"id", true, "abc"}, {"l", true, "x.y"}, {"il", true, "a@b"},
      {"r", true, "#name"}, {"i", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rRMProperty p = s.get(c.name);
    std::string text = "old";
    EXPECT_EQ(rnmk_property_text(&p, text), c.ok);
    EXPECT_EQ(text, c.text);
  }
  // A code point no byte can carry is a failed conversion; the caller's text stays.
  const rRMProperty w = s.get("w");
  std::string text = "old";
  EXPECT_FALSE(rnmk_property_text(&w, text));
  EXPECT_EQ(text, "old");

  const rRMProperty r = s.get("r");
  std::string name;
  EXPECT_TRUE(rnmk_property_deref(&r, name));
  EXPECT_EQ(name, "name");
  const rRMProperty id = s.get("id");
  // An identifier is no reference, so the call fails and also empties the name left by the call
  // before.
  EXPECT_FALSE(rnmk_property_deref(&id, name));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(rnmk_property_text(nullptr, text));
}

TEST(RunemarkProperties, BooleansAndFlags) {
  Span s("~<a=yes; b=Off; c=\"YES\"; d=*; e; f=!; g=$100>");
  struct Case {
    const char* name;
    bool bool_ok;
    uint8_t bool_value;
    bool flag_ok;
    uint8_t flag_value;
  };
  // No property converts both ways: words such as yes and Off, quoted or not, are booleans, while
  // *, a bare name and ! are flags. A 9 marks an output that was not written.
  const Case cases[] = {
      {"a", true, 1, false, 9}, {"b", true, 0, false, 9}, {"c", true, 1, false, 9},
      {"d", false, 9, true, 1}, {"e", false, 9, true, 1}, {"f", false, 9, true, 0},
      {"g", false, 9, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rRMProperty p = s.get(c.name);
    uint8_t b = 9;
    uint8_t f = 9;
    EXPECT_EQ(rnmk_property_bool(&p, b), c.bool_ok);
    EXPECT_EQ(b, c.bool_value);
    EXPECT_EQ(rnmk_property_flag(&p, f), c.flag_ok);
    EXPECT_EQ(f, c.flag_value);
  }
}

TEST(RunemarkProperties, Colours) {
  img::rColorFind green{};
  ASSERT_TRUE(img::color_find_by_name(&green, "green", "html"));
  Span s("~<a=Green; b=none; c=[10,20]; d=[10,20,30,-1]; e=[255,0,0]; f=[0,0,255,128]; g=[255,0,0,300];"
         " h=nosuchcolour; i=\"red\"; j=[1,2,3,4,5]; k=[1,2.5,3]>");
  struct Case {
    const char* name;
    bool ok;
    uint32_t colour;
  };
  // Three or four integers make a colour, with alpha in the top byte: [0,0,255,128] gives
  // 0x800000FF. A missing alpha, -1 or 300 gives 255, and a fifth element is ignored. Two
  // elements, a fraction, an unknown name or a quoted name fail and leave 7.
  const Case cases[] = {
      {"a", true, green.color},
      {"b", true, img::rgb_none},
      {"c", false, 7},
      {"d", true, img::color_rgba(10, 20, 30, 255)},
      {"e", true, 0xFFFF0000u},
      {"f", true, 0x800000FFu},
      {"g", true, 0xFFFF0000u},
      {"h", false, 7},
      {"i", false, 7},
      {"j", true, img::color_rgba(1, 2, 3, 4)},
      {"k", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rRMProperty p = s.get(c.name);
    uint32_t colour = 7;
    EXPECT_EQ(rnmk_property_color(&p, colour), c.ok);
    EXPECT_EQ(colour, c.colour);
  }
  // List elements are values of their own.
  const rRMProperty e = s.get("e");
  int32_t red = 0;
  EXPECT_TRUE(rnmk_value_int(e.value.data.list->FirstValue(), red));
  EXPECT_EQ(red, 255);
  uint32_t colour = 7;
  EXPECT_FALSE(rnmk_value_color(nullptr, colour));
  EXPECT_EQ(colour, 7u);
}

}  // namespace
