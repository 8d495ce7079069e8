/*
 * Checks the translation between the words of a design text and the byte codes held in memory, in
 * both directions. Two case tables drive the single-word readers and writers, and a loop then
 * sends table words out and back. The remaining tests parse a short markup text and pass the list
 * property of its first span to the role-set and font-attribute readers. Each of those tests keeps
 * the parse result in a local, because the property pointer is reached through it.
 */
#include "design/com_skins_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "markup/rnmk_token_list.h"
#include "tests/design/design_test_support.h"

namespace dsn {
namespace {

using design_test::parse;

// Readers match the whole word exactly, letter case counting; a word they do not know gives the
// table's "other" code, which for the two- and three-valued tables is not always code 0.
struct ReadCase {
  const char* table;
  uint8_t (*read)(std::string_view);
  const char* text;
  uint8_t code;
};

TEST(DesignKeywords, ReadersMatchExactlyAndFallBackToTheirOwnOther) {
  const ReadCase cases[] = {
      {"role", TextToRole, "ALARM", 18},
      {"role", TextToRole, "alarm", 0},  // letter case counts
      {"role", TextToRole, "SKIPSECTION", 44},
      {"role", TextToRole, "ALARM ", 0},  // the whole text, blanks included
      {"phase", TextToPhase, "HOURS_AFTER", 5},
      {"blend", TextToBlend, "ALPHA", 0},
      {"blend", TextToBlend, "INVERT_RGB", 28},
      {"blend", TextToBlend, "NOPE", 0},
      {"sound", TextToSound, "Welcome", 8},
      {"sound", TextToSound, "WELCOME", 0},
      {"align", TextToAlign, "WIDTH", 7},
      {"animation kind", TextToAnimKind, "LINEAR", 0},
      {"animation kind", TextToAnimKind, "linear", 1},  // anything but LINEAR is PATH
      {"loop", TextToLoop, "", 1},
      {"fill rule", TextToFillRule, "EVENODD", 1},
      {"fill rule", TextToFillRule, "evenodd", 0},  // anything but EVENODD is NONZERO
      {"join", TextToJoin, "MITER", 0},
      {"join", TextToJoin, "ROUND", 1},
      {"join", TextToJoin, "bevel", 2},  // anything else is BEVEL
      {"cap", TextToCap, "SQUARE", 1},
      {"cap", TextToCap, "butt", 2},
      {"shadow effect", TextToShadowEffect, "BLUR", 1},
      {"shadow effect", TextToShadowEffect, "SOLID ", 0},
      {"font style", TextToFontStyle, "NDIGIT", 2},
      {"font style", TextToFontStyle, "X", 0},
      {"arc kind", TextToArcKind, "CHORD", 2},
      {"compass", TextToCompass, "SW", 2},
      {"compass", TextToCompass, "", 7},
      {"compass", TextToCompass, "NW", 0},
      {"digit value", TextToDigitValue, "TSC", 21},
      {"digit value", TextToDigitValue, "tsc", 0},
      {"digit value", TextToDigitValue, "", 0},
  };
  // The rows share this one expectation, so the table name and the quoted text are what tell a
  // failing row apart; the quotes also make trailing blanks and empty texts visible.
  for (const ReadCase& c : cases) EXPECT_EQ(c.read(c.text), c.code) << c.table << " \"" << c.text << "\"";
}

struct WriteCase {
  const char* table;
  std::string_view (*write)(uint8_t);
  uint8_t code;
  const char* text;
};

// A writer must give a word for any byte, since a code need not come from a reader. The two
// directions have separate fallbacks: TextToFillRule turns an unknown word into 0, and
// FillRuleToText turns code 2 into NONZERO.
TEST(DesignKeywords, WritersGiveTheirOtherWordForCodesBeyondTheTable) {
  const WriteCase cases[] = {
      {"role", RoleToText, 18, "ALARM"},
      {"role", RoleToText, 45, "NONE"},  // "any role" is not a role
      {"role", RoleToText, 255, "NONE"},
      {"phase", PhaseToText, 7, "NONE"},
      {"blend", BlendToText, 28, "INVERT_RGB"},
      {"blend", BlendToText, 29, "ALPHA"},
      {"sound", SoundToText, 0, "None"},
      {"head", HeadToText, 5, "BACK"},              // second word for any code but 0
      {"fill rule", FillRuleToText, 2, "NONZERO"},  // EVENODD only for 1
      {"shadow effect", ShadowEffectToText, 9, "SOLID"},
      {"join", JoinToText, 7, "BEVEL"},  // third word above 1
      {"cap", CapToText, 3, "ROUND"},
      {"origin kind", OriginKindToText, 3, "DEFAULT"},
      {"arc kind", ArcKindToText, 5, "ARC"},
      {"merge kind", MergeKindToText, 2, "MAGNLENS"},
      {"compass", CompassToText, 6, "E"},
      {"compass", CompassToText, 200, "S"},
  };
  // The cast makes the code print as a number; a uint8_t would be streamed as a character.
  for (const WriteCase& c : cases) EXPECT_EQ(c.write(c.code), c.text) << c.table << " " << int(c.code);
}

// The round trip holds only while the words within a table are distinct: if codes 3 and 5 shared a
// word, both would read back as the same code and one would fail.
TEST(DesignKeywords, EveryWordOfATableReadsBackAsItsCode) {
  const rKeywordTable* tables[] = {&kwRole,  &kwPhase, &kwBlend,   &kwSound,
                                   &kwAlign, &kwJoin,  &kwCompass, &kwMergeKind};
  for (const rKeywordTable* t : tables) {
    for (uint8_t code = 0; code < t->count; ++code) {
      EXPECT_EQ(keyword_read(*t, keyword_write(*t, code)), code) << keyword_write(*t, code);
    }
  }
  // The counts pin the last code of a table. With 45 roles the codes run from 0 to 44, so
  // SKIPSECTION at 44 is the last one and 45 is already outside; likewise INVERT_RGB is 28 of 29
  // and TSC 21 of 22.
  EXPECT_EQ(kwRole.count, 45);
  EXPECT_EQ(kwBlend.count, 29);
  EXPECT_EQ(kwDigitValue.count, 22);
}

// The list property of the first span of a text.
const mkp::rRMProperty* first_property(const design_test::Parsed& p) {
  const mkp::rRMToken* t = p.find(mkp::RMT_SPAN);
  // A text without a span, or a span without properties, gives null, which the list readers refuse
  // by returning false.
  return t != nullptr && t->payload.properties != nullptr ? t->payload.properties->FirstProperty() : nullptr;
}

TEST(DesignKeywords, RoleSetKeepsKnownRolesOnly) {
  const auto p = parse("~<roles=[SHAPE,XYZ,ROUTER]>");
  rRoleSet set;
  set.Add(roleMHIT);  // replaced by what is read
  ASSERT_TRUE(ReadRoleSet(first_property(p), set));
  // The loop runs past the 45 known roles up to bit 47, so a stray high bit left by the unknown
  // word XYZ would show up as well.
  for (uint8_t r = 0; r < 48; ++r) EXPECT_EQ(set.Has(r), r == roleSHAPE || r == roleROUTER) << int(r);
  EXPECT_EQ(roleSHAPE, 32);
  EXPECT_EQ(roleROUTER, 41);
  EXPECT_EQ(WriteRoleSet(set), "[SHAPE,ROUTER]");
  EXPECT_EQ(WriteRoleSet(rRoleSet{}), "[NONE]");
}

// A bare word is not a bracketed list, so the read fails and ALARM stays in the set. A successful
// read, by contrast, replaces the earlier contents.
TEST(DesignKeywords, RoleSetOfNoListIsRefusedAndLeftAlone) {
  const auto p = parse("~<roles=SHAPE>");
  rRoleSet set;
  set.Add(roleALARM);
  EXPECT_FALSE(ReadRoleSet(first_property(p), set));
  EXPECT_TRUE(set.Has(roleALARM));
  EXPECT_FALSE(ReadRoleSet(nullptr, set));
}

TEST(DesignKeywords, RoleSetWritesRole45AsNoneAndIgnoresBitsAbove45) {
  rRoleSet set;
  set.Add(roleMHIT);
  // The set can hold this bit although no table word belongs to it; the writer's fallback word is
  // what appears in the list.
  set.Add(roleAny);
  set.Add(47);
  EXPECT_EQ(WriteRoleSet(set), "[MHIT,NONE]");
}

TEST(DesignKeywords, FontAttributesTrimAndIgnoreCase) {
  const auto p = parse("~<attrs=[\"italic \",\"Bold\",3,\"under\"]>");
  uint8_t attributes = 0;
  ASSERT_TRUE(ReadFontAttributes(first_property(p), attributes));
  // BOLD is bit 1 and ITALIC bit 2. The trimmed "italic " gives 2 and "Bold" gives 1, while the
  // number and the unknown word add nothing, so the result is 2 + 1 = 3.
  EXPECT_EQ(attributes, 3);
  EXPECT_FALSE(ReadFontAttributes(nullptr, attributes));
  EXPECT_EQ(WriteFontAttributes(0), "[none]");
  EXPECT_EQ(WriteFontAttributes(1), "[BOLD]");
  EXPECT_EQ(WriteFontAttributes(2), "[ITALIC]");
  EXPECT_EQ(WriteFontAttributes(3), "[BOLD,ITALIC]");
}

}  // namespace
}  // namespace dsn
