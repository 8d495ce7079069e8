/*
 * Checks the Runemark parser by feeding it short texts and comparing a written dump of the
 * resulting tokens, one token to a line. parse_string and parse_stream run the parser and hand
 * back its success, error code, message and tokens, with the parser itself kept for closer looks.
 * Tokens are numbered from 1 and form a linked list whose payloads hold property lists, values or
 * encodings. Beyond the dump, tests follow the partner pointers that join begins to ends, read
 * embedded bytes back, and drive the parser directly to check its arguments, progress calls and
 * wide input.
 */
#include "markup/rnmk_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pmk_encoding.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_write_flow.h"
#include "rnmk_support.h"

using namespace mkp;
using rnmk_test::parse_stream;
using rnmk_test::parse_string;

namespace {

// One input and the dump expected from it; name only labels a failing case.
struct TokensCase {
  const char* name;
  std::string text;
  std::string tokens;
};

// Uses EXPECT throughout, so one failing case does not hide the ones after it.
void expect_tokens(const std::vector<TokensCase>& cases) {
  for (const TokensCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = parse_string(c.text);
    EXPECT_TRUE(p.ok) << p.code << " " << p.message;
    EXPECT_EQ(p.tokens, c.tokens);
  }
}

// A tilde that opens no tag starts a new text run, unless the character before it is a tilde too:
// "ab~cd" gives "ab" and "~cd", but "~~" stays whole. Blanks and no-break blanks are counted in
// separate tokens.
TEST(RunemarkText, RunsSpacesAndTildes) {
  expect_tokens({
      {"two tildes are one run", "~~", "TEXT \"~~\"\n"},
      {"a tilde ends the run before it", "ab~cd", "TEXT \"ab\"\nTEXT \"~cd\"\n"},
      {"a text ending in a tilde", "ab~", "TEXT \"ab\"\nTEXT \"~\"\n"},
      {"a space after a tilde ends its run", "~ x", "TEXT \"~\"\nSPACES 1\nTEXT \"x\"\n"},
      {"spaces and no-break spaces", "a  \xA0\xA0\xA0z", "TEXT \"a\"\nSPACES 2\nNBSPACES 3\nTEXT \"z\"\n"},
      {"line break and close mark", "a~)b~}", "TEXT \"a\"\nLINE_BREAK\nTEXT \"b\"\nCLOSE\n"},
      {"empty tags", "~<>~()~[]~{}", "EMPTY\nEMPTY\nEMPTY\nEMPTY\n"},
      {"text after a tag is text, no comment", "~<scdx = 380 >    Base {x}",
       "SPAN <scdx=380>\nSPACES 4\nTEXT \"Base\"\nSPACES 1\nTEXT \"{x}\"\n"},
  });
}

// Neighbouring control characters make one token. CRLF counts pairs, so "\r\n\r\n" is 2, but once
// the run holds anything else it becomes MIXED and counts characters: "\r\n\r" is 3. Control
// characters other than tab, CR and LF are MIXED even when they are all alike.
TEST(RunemarkText, ControlRuns) {
  expect_tokens({
      {"CR LF CR LF", "\r\n\r\n", "CONTROL CRLF 2\n"},
      {"CR LF CR", "\r\n\r", "CONTROL MIXED 3\n"},
      {"CR CR LF", "\r\r\n", "CONTROL MIXED 3\n"},
      {"CR LF TAB", "\r\n\t", "CONTROL MIXED 3\n"},
      {"tabs", "\t\t\tx", "CONTROL TAB 3\nTEXT \"x\"\n"},
      {"line feeds", "\n\n", "CONTROL LF 2\n"},
      {"carriage returns", "\r\r", "CONTROL CR 2\n"},
      {"other control", "\x01\x01", "CONTROL MIXED 2\n"},
      {"CR LF then text", "\r\nx", "CONTROL CRLF 1\nTEXT \"x\"\n"},
      {"CR LF CR then text", "\r\n\rx", "CONTROL MIXED 3\nTEXT \"x\"\n"},
  });
  // The token also keeps the characters themselves, since MIXED 3 alone would not tell which they
  // were.
  const auto p = parse_string("\r\n\t");
  ASSERT_EQ(p.first()->kind, RMT_CONTROL);
  EXPECT_EQ(p.first()->payload.control->text, "\r\n\t");
}

// Comments in braces and white space inside a tag head vanish from the token, and a doubled quote
// in a quoted label stands for one. A single "~{...}" with several declarations yields one token
// for each, so code walking the tokens cannot assume one token per tag.
TEST(RunemarkTags, SectionsStructuresAndMetadata) {
  expect_tokens({
      {"section with label only", "~\\@top\\x", "SECTION text@top\nTEXT \"x\"\n"},
      {"section head with comments and white space", "~\\ {c} config@app_commons {c} <a=1> {c}\\",
       "SECTION config@app_commons <a=1>\n"},
      {"settings section", "~\\config@app_commons\\", "SECTION config@app_commons\n"},
      {"section with properties", "~\\s@l <a=1>\\", "SECTION s@l <a=1>\n"},
      {"quoted label segments", "~\\s@a.\"b c\"\"d\":e\\", "SECTION s@a.b c\"d:e\n"},
      {"structure with label", "~[FormConfig@form_help]", "STRUCTURE FormConfig@form_help\n"},
      {"reference structure", "~[#ref <x>]", "STRUCTURE #ref <x>\n"},
      {"digits after # make the name", "~[#12]~<#3>", "STRUCTURE #12\nSPAN <#3>\n"},
      {"named ends", "~\\~a@b\\~[~s@t]~{~m}", "SECTION_END a@b\nSTRUCTURE_END s@t\nMETADATA_END MD_PLAIN m\n"},
      {"plain metadata, text and close", "~{tag}x~}", "METADATA MD_PLAIN tag\nTEXT \"x\"\nCLOSE\n"},
      {"metadata list of one", "~{n[1]}", "METADATA MD_ARRAY n [1]\n"},
      {"metadata list of two", "~{n [ 1 , \"a\" ]}", "METADATA MD_ARRAY n [1,\"a\"]\n"},
      {"two variable declarations", "~{#a=1;#b:int=\"x\"}",
       "METADATA MD_VALUE #a = 1\nMETADATA MD_VALUE #b:int = \"x\"\n"},
      {"variable with alias", "~{#v(al):t = 2}", "METADATA MD_VALUE #v@al:t = 2\n"},
      {"type declarations", "~{&t = &base; &r(al) = (x:int; y)}",
       "METADATA MD_TYPE t:&base\nMETADATA MD_RECORD r@al <x:int; y>\n"},
      {"container header", "~{Runemark <format=\"Dialora\";version=1.0>}",
       "METADATA MD_PROPERTIES Runemark <format=\"Dialora\"; version=1.0>\n"},
  });
  // The "#" is not part of the name: it is stored as the variable flag, and the name is plain "b".
  const auto p = parse_string("~{#a=1;#b=2}");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.at(1)->payload.metadata->variable, 1);
  EXPECT_EQ(p.at(2)->payload.metadata->name, "b");
}

// Items separated by ";" become tokens of their own. In a data sequence "$42" is a character code
// in hex and "%67" one in decimal, so the pieces join to "aBC". A cast of several values gathers
// them in one list, while a cast of one value keeps it bare.
TEST(RunemarkTags, Insertables) {
  expect_tokens({
      {"two named items", "~(a;b@l <x=1>)", "INSERTABLE INS_NAME a\nINSERTABLE INS_NAME b@l <x=1>\n"},
      {"three tildes", "~(~~~)", "INSERTABLE INS_TILDE 3\n"},
      {"data sequence", "~(\"a\"+$42%67)", "INSERTABLE INS_DATA \"aBC\"\n"},
      {"variable", "~(#v <p>)", "INSERTABLE INS_NAME #v <p>\n"},
      {"reference path", "~(#v.a[1,#w.x[2]].b)", "INSERTABLE INS_DEREF #v.a[1,#w.x[2]].b\n"},
      {"cast", "~(&c(5))", "INSERTABLE INS_CAST &c(5)\n"},
      {"cast of several values", "~(&c(5,6,7))", "INSERTABLE INS_CAST &c([5,6,7])\n"},
  });
}

// "a=" with nothing after it is the same as "a" alone: a flag. The dump sets parts in one fixed
// form, so blanks and comments between them do not show.
TEST(RunemarkTags, PropertiesWithTypesAndFlags) {
  expect_tokens({
      {"empty value leaves flags", "~<a=;b>", "SPAN <a; b>\n"},
      {"reference flag and types", "~<#r; w:ch=3; d:&t(al); m:n[2,3]; e:z[]>",
       "SPAN <#r; w:ch=3; d:&t(al); m:n[2,3]; e:z[]>\n"},
      {"comments between parts", "~<a {c} = {c} 1 {c} ; {c} b>", "SPAN <a=1; b>\n"},
      {"span end with names", "~<~a;~#b>", "SPAN_END <a; #b>\n"},
      {"properties after a record value", "~<a=(x=1);b=2>", "SPAN <a=(x=1); b=2>\n"},
  });
  // The dump shows a flag as a bare name, so the kind is read from the values themselves.
  const auto p = parse_string("~<a=;b>");
  const cRMProperties* list = p.first()->payload.properties;
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->FirstProperty()->value.kind, ET_FLAG);
  EXPECT_EQ(list->FirstProperty()->next->value.kind, ET_FLAG);
}

// One line holding a value of every kind, read value by value.
TEST(RunemarkValues, SamplerLineValueByValue) {
  // The order must match the expected table below, as the two are walked side by side.
  const std::string line =
      "~<i=12;n=-5;p=+7;h=0x1F;nh=-0x10;hx=0x;big=12345678901;r=1.5;ex=2.5e+3;dot=1.;huge=1.0e+30;"
      "t=*;f=!;s=\"a\"\"b\";s2=\"a\" \"b\";c=$41+%66$43;id=abc;il=a@b.c;l=@x:y;dr=#v;"
      "dp=#a.b[1,#c.d];ar=[1,[2,3]];rec=(x=1,y,2,());ca=&n(1);cl=&n(1,2);sign=->";
  const auto p = parse_string(line);
  ASSERT_TRUE(p.ok) << p.message;
  struct Expect {
    const char* name;
    uint8_t kind;
    std::string text;
  };
  // Forms worth knowing: a decimal beyond 32 bits ("big") and a real as large as 1.0e+30 ("huge")
  // read as zero, and so do "0x" without digits and a lone "-". Hex drops its minus sign.
  // "$41+%66$43" joins to "ABC" with or without the plus. A cast of one value stays a cast, while
  // one of two values turns into a list that no longer shows the cast's name.
  const Expect expected[] = {
      {"i", ET_INT, "12"},       {"n", ET_INT, "-5"},         {"p", ET_INT, "7"},
      {"h", ET_INT, "0x1F"},     {"nh", ET_INT, "0x10"},      {"hx", ET_INT, "0x0"},
      {"big", ET_INT, "0"},      {"r", ET_REAL, "1.5"},       {"ex", ET_REAL, "2500.0"},
      {"dot", ET_REAL, "1.0"},   {"huge", ET_REAL, "0.0"},    {"t", ET_BOOL, "*"},
      {"f", ET_BOOL, "!"},       {"s", ET_DATA, "\"a\"\"b\""}, {"s2", ET_DATA, "\"a\"\"b\""},
      {"c", ET_DATA, "\"ABC\""}, {"id", ET_ID, "abc"},        {"il", ET_IDLABEL, "a@b.c"},
      {"l", ET_LABEL, "@x:y"},   {"dr", ET_DEREF, "#v"},      {"dp", ET_DEREF_PATH, "#a.b[1,#c.d]"},
      {"ar", ET_ARRAY, "[1,[2,3]]"}, {"rec", ET_RECORD, "(x=1,y,2,((flag)))"},
      {"ca", ET_CAST, "&n(1)"},  {"cl", ET_ARRAY, "[1,2]"},   {"sign", ET_INT, "0"},
  };
  const rRMProperty* prop = p.first()->payload.properties->FirstProperty();
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    // ASSERT, because the lines after it follow the pointer.
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(*prop->name, e.name);
    EXPECT_EQ(prop->value.kind, e.kind);
    std::string text;
    rnmk_value_to_text(prop->value, text);
    EXPECT_EQ(text, e.text);
    prop = prop->next;
  }
  // Nothing may be left over once the table is used up.
  EXPECT_EQ(prop, nullptr);
}

// Hex and decimal follow different rules. Hex keeps all 64 bits, so sixteen F digits give -1, and
// it ignores a minus, so -0x10 is stored as 16 with the hex mark set. Decimal must fit 32 signed
// bits: 2147483647 and -2147483648 are kept, 2147483648 becomes 0.
TEST(RunemarkValues, NumbersKeepTheirStoredForm) {
  const auto p = parse_string("~<a=-0x10;b=0xFFFFFFFFFFFFFFFF;c=2147483647;d=-2147483648;e=2147483648>");
  ASSERT_TRUE(p.ok) << p.message;
  const rRMProperty* a = p.first()->payload.properties->FirstProperty();
  EXPECT_EQ(a->value.data.integer, 16);
  EXPECT_EQ(a->value.hex, 1);
  EXPECT_EQ(a->next->value.data.integer, -1);  // all 64 bits kept
  EXPECT_EQ(a->next->next->value.data.integer, 2147483647);
  EXPECT_EQ(a->next->next->next->value.data.integer, -2147483648LL);
  EXPECT_EQ(a->next->next->next->next->value.data.integer, 0);
}

// An empty place in a record is a flag with an empty name. So "()" holds one property, not none,
// and "(x,)" holds two; code that counts fields must allow for it.
TEST(RunemarkValues, RecordShapes) {
  const auto p = parse_string("~<a=();b=(x,);c=(q=[1,2],r=(s=#t))>");
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.tokens, "SPAN <a=((flag)); b=(x,(flag)); c=(q=[1,2],r=(s=#t))>\n");
  const cRMProperties* rec = p.first()->payload.properties->FirstProperty()->value.data.record;
  ASSERT_EQ(rec->Count(), 1u);
  EXPECT_EQ(rec->FirstProperty()->value.kind, ET_FLAG);
  EXPECT_TRUE(rec->FirstProperty()->name->empty());
}

// Set prefix when the message goes on with details, such as the position, that the case does not
// fix.
struct FailureCase {
  const char* name;
  std::string text;
  int32_t code;
  std::string message;  // the whole text, or its beginning when prefix is set
  bool prefix;
};

// Code 300 means that a character did not fit, and its message names the phase and state that met
// it. Code 301 means that the text ended inside a tag, and names the phase still waiting: "~<a"
// stops in ID, "~<a=" in ENTRY, one character further. The insertable case reports 300 with a text
// of its own, without a position.
TEST(RunemarkFailures, CodesAndPhaseTexts) {
  const FailureCase cases[] = {
      {"stray character after a property name", "~<a b>", 300, "{PROPERTIES,IDVAR_AFTER,TextPoint:", true},
      {"exponent without sign", "~<a=1.5e3>", 300, "{VALUE,NUMBER,", true},
      {"nine hex digits", "~<a=$123456789>", 300, "{VALUE,DATA_SEQUENCE,", true},
      {"eleven decimal digits", "~<a=%12345678901>", 300, "{VALUE,DATA_SEQUENCE,", true},
      {"control character in quotes", "~<a=\"x\ty\">", 300, "{VALUE,DATA_SEQUENCE,", true},
      {"unnamed sub-state", "~<a=&c x>", 300, "{VALUE,CAST_ID_END,", true},
      {"white space before @ of a section", "~\\a @l\\", 300, "{SECTION,IDLABEL_AFTER,", true},
      {"\"~\\\" after a space", "~\\ \\", 300, "{SECTION,OPEN_AFTER,", true},
      {"label cannot take a list", "~{n@l[1]}", 300, "{METADATA,LABEL_AFTER,", true},
      {"variable without value", "~{#v}", 300, "{METADATA,VAR_END,", true},
      {"piece after + in an insertable", "~(\"a\"+x)", 300, "{pop_en_cache=PHASE_ERROR}", false},
      {"ends in a property name", "~<a", 301, "{ph_main=ID}", false},
      {"ends after =", "~<a=", 301, "{ph_main=ENTRY}", false},
      {"ends before } of metadata", "~{x <a=1>", 301, "{ph_main=METADATA}", false},
      {"ends in a section head", "~\\a ", 301, "{ph_main=SECTION}", false},
      {"ends in properties", "~<a;", 301, "{ph_main=PROPERTIES}", false},
      {"ends in a span end", "~<~a;", 301, "{ph_main=PROPERTY}", false},
      {"ends in a structure", "~[s", 301, "{ph_main=ID}", false},
      {"ends in a structure head", "~[s ", 301, "{ph_main=STRUCTURE}", false},
      {"ends in an insertable", "~(a", 301, "{ph_main=ID}", false},
      {"ends after an insertable item", "~(a ", 301, "{ph_main=INSERTABLE}", false},
      {"ends in a type", "~<a:", 301, "{ph_main=TYPE}", false},
      {"ends in a path", "~(#a.b[", 301, "{ph_main=DEREF}", false},
      {"ends in dimensions", "~<a:t[12", 301, "{ph_main=NUMB}", false},
      {"ends in a label", "~[s@\"x", 301, "{ph_main=LABEL}", false},
      {"ends in a comment", "~<{ note", 301, "{ph_main=COMMENT}", false},
      {"ends in embedded data", "~{d <delimiter=9>}ab", 301, "{ph_main=EMBEDDED}", false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = parse_string(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.code, c.code);
    if (c.prefix) {
      // Compares only the beginning; the full message is printed when it differs.
      EXPECT_EQ(p.message.substr(0, c.message.size()), c.message) << p.message;
    } else {
      EXPECT_EQ(p.message, c.message);
    }
    // A failed parse must not count as done, although its tokens stay readable.
    EXPECT_FALSE(p.parser->Parsed());
  }
}

// "b" is the fifth character of "~<a b>". ByteOffs and ErrorPosition both give 5, while TextPoint
// is already one further, at 6.
TEST(RunemarkFailures, PhaseTextGivesPositionAndCount) {
  const auto p = parse_string("~<a b>");
  EXPECT_EQ(p.code, 300);
  EXPECT_EQ(p.message, "{PROPERTIES,IDVAR_AFTER,TextPoint:6,ByteOffs:5}");
  EXPECT_EQ(p.parser->ErrorPosition(), 5);
  // The tokens made before the failure stay.
  EXPECT_EQ(p.tokens, "SPAN <a>\n");
}

// A text token collects its characters before they go into its text; a failure right after it must
// still leave the whole text there.
TEST(RunemarkFailures, TextJustBeforeAFailureIsComplete) {
  const auto p = parse_string("hello, world~<a b>");
  EXPECT_EQ(p.code, 300);
  EXPECT_EQ(p.tokens, "TEXT \"hello,\"\nSPACES 1\nTEXT \"world\"\nSPAN <a>\n");
}

// 299 covers failures of the parser's own calls, such as bad arguments, 300 and 301 faults in the
// text, and 297 a stop asked for by the progress function.
TEST(RunemarkFailures, MessageFunctionNamesTheParserCodes) {
  EXPECT_EQ(error_message_runemark(299)->Name(), "errRunemarkParser");
  EXPECT_EQ(error_message_runemark(300)->Text(), "Unexpected syntax input.");
  EXPECT_EQ(error_message_runemark(301)->Text(), "Encountered an unfinished Runemark Tag.");
  EXPECT_EQ(error_message_runemark(297)->Name(), "errProgressBreak");
}

// The end looks backwards for the nearest begin of its kind that is still open. In "~[a]~[a]~]"
// that is token 2, so token 1 stays without a partner. Partners point both ways.
TEST(RunemarkPairing, UnnamedEndsPairTheNearestOpenBegin) {
  const auto p = parse_string("~[a]~[a]~]");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.at(1)->partner, nullptr);
  EXPECT_EQ(p.at(2)->partner, p.at(3));
  EXPECT_EQ(p.at(3)->partner, p.at(2));

  const auto s = parse_string("~<a>x~>");
  EXPECT_EQ(s.at(1)->partner, s.at(3));
  EXPECT_EQ(s.at(3)->partner, s.at(1));

  // A section begin stops the walk: the span before it stays open.
  const auto w = parse_string("~<a>~\\s\\~>");
  EXPECT_EQ(w.at(1)->partner, nullptr);
  EXPECT_EQ(w.at(3)->partner, nullptr);
}

// "~<~b>" closes b wherever it is open, here in both spans, so two properties point at the one
// end. The end has room for a single partner and takes the earliest. Property "a" is not named and
// stays open.
TEST(RunemarkPairing, SpanEndPropertyClosesEveryOpenSpan) {
  const auto p = parse_string("~<b=1>~<a;b=2>~<~b>");
  ASSERT_TRUE(p.ok);
  const rRMProperty* first = p.at(1)->payload.properties->FirstProperty();
  const rRMProperty* second = p.at(2)->payload.properties->FirstProperty()->next;
  const rRMProperty* end = p.at(3)->payload.properties->FirstProperty();
  EXPECT_EQ(first->partner, end);
  EXPECT_EQ(second->partner, end);
  EXPECT_EQ(end->partner, first);  // the earliest
  EXPECT_EQ(p.at(2)->payload.properties->FirstProperty()->partner, nullptr);
}

// An unnamed end joins the tokens, a named end joins the section payloads and leaves the token's
// partner null. To find the other end of a section, look in both places.
TEST(RunemarkPairing, SectionsPairByTokenOrByPayload) {
  const auto u = parse_string("~\\a\\x~\\\\");
  EXPECT_EQ(u.at(1)->partner, u.at(3));
  EXPECT_EQ(u.at(3)->partner, u.at(1));

  const auto n = parse_string("~\\a\\x~\\~a\\");
  EXPECT_EQ(n.at(1)->partner, nullptr);
  EXPECT_EQ(n.at(1)->payload.section->partner, n.at(3)->payload.section);
  EXPECT_EQ(n.at(3)->payload.section->partner, n.at(1)->payload.section);

  // "~\\" pairs with the section tag made last, a named end included.
  const auto e = parse_string("~\\~a\\~\\\\");
  EXPECT_EQ(e.at(2)->partner, e.at(1));
}

// Two sections of one name, each closed by its own named end, are two blocks.
TEST(RunemarkPairing, NamedSectionEndClosesTheNearestOpenSection) {
  const auto p = parse_string("~\\a\\1~\\~a\\~\\a\\2~\\~a\\");
  ASSERT_TRUE(p.ok);
  // Begin, text and end for each block, so tokens 3 and 6 are the ends.
  ASSERT_EQ(p.parser->Tokens().Count(), 6u);
  EXPECT_EQ(p.at(1)->payload.section->partner, p.at(3)->payload.section);
  EXPECT_EQ(p.at(4)->payload.section->partner, p.at(6)->payload.section);
  EXPECT_EQ(p.at(6)->payload.section->partner, p.at(4)->payload.section);

  // Nested sections of one name close inside out.
  const auto nested = parse_string("~\\a\\~\\a\\~\\~a\\~\\~a\\");
  EXPECT_EQ(nested.at(2)->payload.section->partner, nested.at(3)->payload.section);
  EXPECT_EQ(nested.at(1)->payload.section->partner, nested.at(4)->payload.section);
}

// Name and label must both agree: "~[~g@x]" passes over "g" without a label and the reference "#g"
// and reaches token 1. In the same way "~{~m}" passes over the variable "#m" and closes the plain
// "m" before it.
TEST(RunemarkPairing, NamedStructureAndMetadataEnds) {
  const auto p = parse_string("~[g@x]~[#g]~[g]~[~g@x]~{m <p>}~{#m <p>}~{~m}");
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.at(1)->payload.structure->partner, p.at(4)->payload.structure);
  EXPECT_EQ(p.at(2)->payload.structure->partner, nullptr);  // a reference is never closed by name
  EXPECT_EQ(p.at(3)->payload.structure->partner, nullptr);  // another label
  EXPECT_EQ(p.at(5)->payload.metadata->partner, p.at(7)->payload.metadata);
  EXPECT_EQ(p.at(6)->payload.metadata->partner, nullptr);  // a variable
}

// A typical settings section with CR LF line ends, read from a stream. Line ends and indents are
// tokens like any other, so code that wants only the settings has to step over them. Quotes
// doubled inside a value are doubled again in the dump.
TEST(RunemarkDocuments, SettingsBlockTokenByToken) {
  const std::string text =
      "~\\config@app_commons\\\r\n"
      "  ~<clockpos=[120,-40]>\r\n"
      "  ~<alarm_on=yes>\r\n"
      "  ~<alarm_text=\"Wake \"\"up\"\"\">\r\n"
      "  ~[FormConfig@form_help <x=10;y=20>]\r\n"
      "  ~]\r\n"
      "~\\\\\r\n";
  const auto p = parse_stream(text);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.tokens,
            "SECTION config@app_commons\n"
            "CONTROL CRLF 1\nSPACES 2\nSPAN <clockpos=[120,-40]>\n"
            "CONTROL CRLF 1\nSPACES 2\nSPAN <alarm_on=yes>\n"
            "CONTROL CRLF 1\nSPACES 2\nSPAN <alarm_text=\"Wake \"\"up\"\"\">\n"
            "CONTROL CRLF 1\nSPACES 2\nSTRUCTURE FormConfig@form_help <x=10; y=20>\n"
            "CONTROL CRLF 1\nSPACES 2\nSTRUCTURE_END\n"
            "CONTROL CRLF 1\nSECTION_END\nCONTROL CRLF 1\n");
  // Counted through the dump, 1 and 18 are the section's begin and end, 13 and 16 the structure's.
  EXPECT_EQ(p.at(1)->partner, p.at(18));
  EXPECT_EQ(p.at(13)->partner, p.at(16));
}

// Words after a tag on the same line read like remarks but arrive as text tokens. Blanks inside
// the tag are dropped ("minver = 1 " becomes minver=1), those outside are counted.
TEST(RunemarkDocuments, DesignHeaderLinesTokenByToken) {
  const std::string text =
      "~\\dialora@clock\\\n"
      "~<minver = 1 >    2010 (R1)\n"
      "~<scdx = 380 >    Base Scene Width\n"
      "~<cofs = 0.12 >   Controls Offset\n"
      "~{spot <x=0.5;y=0.5>} Hands Rotation Center\n"
      "~{initialize}\n";
  const auto p = parse_stream(text);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.tokens,
            "SECTION dialora@clock\nCONTROL LF 1\n"
            "SPAN <minver=1>\nSPACES 4\nTEXT \"2010\"\nSPACES 1\nTEXT \"(R1)\"\nCONTROL LF 1\n"
            "SPAN <scdx=380>\nSPACES 4\nTEXT \"Base\"\nSPACES 1\nTEXT \"Scene\"\nSPACES 1\nTEXT \"Width\"\n"
            "CONTROL LF 1\n"
            "SPAN <cofs=0.12>\nSPACES 3\nTEXT \"Controls\"\nSPACES 1\nTEXT \"Offset\"\nCONTROL LF 1\n"
            "METADATA MD_PROPERTIES spot <x=0.5; y=0.5>\nSPACES 1\nTEXT \"Hands\"\nSPACES 1\n"
            "TEXT \"Rotation\"\nSPACES 1\nTEXT \"Center\"\nCONTROL LF 1\n"
            "METADATA MD_PLAIN initialize\nCONTROL LF 1\n");
}

// With a number as delimiter the next bytes are taken unread: "~{" among them opens no tag and the
// control character makes no token. Normal reading resumes after the fourth byte.
TEST(RunemarkEmbedded, ByteCountFromAStream) {
  const auto p = parse_stream("~{data <delimiter=4>}a~{\x01rest");
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.tokens, "METADATA MD_PROPERTIES data <delimiter=4>\nEMBEDDED 4 bytes\nTEXT \"rest\"\n");
  pmk::cWriteFlow* bytes = p.at(2)->payload.embedded;
  char read[4] = {};
  // Goes back to the start, so that the read does not depend on where the parser left the flow.
  ASSERT_TRUE(bytes->Seek(0));
  bytes->Read(read, 4);
  EXPECT_EQ(std::string(read, 4), "a~{\x01");
}

TEST(RunemarkEmbedded, DelimiterTextFromAStream) {
  struct Case {
    const char* name;
    std::string text;
    std::string embedded;
    std::string tokens;
  };
  const Case cases[] = {
      {"quoted delimiter after a partial match", "~{d <delimiter=\"END\">}xxENENDtail", "xxEN",
       "METADATA MD_PROPERTIES d <delimiter=\"END\">\nEMBEDDED 4 bytes\nDELIMITER \"END\"\nTEXT \"tail\"\n"},
      {"identifier delimiter", "~{d <Delimiter=stop>}a b~stop", "a b~",
       "METADATA MD_PROPERTIES d <Delimiter=stop>\nEMBEDDED 4 bytes\nDELIMITER \"stop\"\n"},
      {"real count is truncated", "~{d <delimiter=2.9>}abc", "ab",
       "METADATA MD_PROPERTIES d <delimiter=2.9>\nEMBEDDED 2 bytes\nTEXT \"c\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = parse_stream(c.text);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.tokens, c.tokens);
    pmk::cWriteFlow* bytes = p.at(2)->payload.embedded;
    // Sized by the expected data; that the flow holds no more is checked by the byte count in the
    // dump.
    std::string read(c.embedded.size(), '\0');
    ASSERT_TRUE(bytes->Seek(0));
    bytes->Read(read.data(), int32_t(read.size()));
    EXPECT_EQ(read, c.embedded);
  }
}

// Embedded data needs a flow to read raw bytes from, so the same tag that works from a stream
// fails from a string. A count of 0 fails as well, at the buffer's allocation. Both report 299,
// not a syntax code.
TEST(RunemarkEmbedded, FailuresOfEmbeddedData) {
  const auto s = parse_string("~{data <delimiter=4>}abcdrest");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.code, 299);
  EXPECT_EQ(s.message, "{not en.DFRawRead(em_from,emal,embf)}");

  const auto zero = parse_stream("~{data <delimiter=0>}abc");
  EXPECT_EQ(zero.code, 299);
  EXPECT_EQ(zero.message, "{not mem_alloc(embf,emal)}");

  // A list in brackets or another kind of value is no delimiter.
  EXPECT_TRUE(parse_stream("~{data <delimiter=*>}abc").ok);
  // The bytes after the tag are parsed as ordinary text here.
  EXPECT_EQ(parse_stream("~{data [4]}abc").tokens, "METADATA MD_ARRAY data [4]\nTEXT \"abc\"\n");
}

// An empty text is a successful parse without tokens, so the first token may be null even when ok
// is true.
TEST(RunemarkDriver, EmptyTextAndSecondOpen) {
  const auto p = parse_string("");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.first(), nullptr);

  auto q = parse_string("ab");
  pmk::cEncoding other;
  other.AttachCharString("~<", 0);
  // "~<" would end in an unfinished tag if it were read, so success and the single old token show
  // that it was not.
  EXPECT_TRUE(q.parser->OpenEncoding(&other));  // parsed already: nothing read
  EXPECT_EQ(q.parser->Tokens().Count(), 1u);
}

// The refused calls each add one record to the parser's log, in call order, and records are
// numbered from 1. The flow made by CreateFrom is not open yet, which is what the second call
// trips over.
TEST(RunemarkDriver, OpenChecksItsArguments) {
  cParserRunemark parser;
  EXPECT_FALSE(parser.Open(nullptr));
  pmk::cMemoryFlow closed = pmk::cMemoryFlow::CreateFrom("x", 1);
  EXPECT_FALSE(parser.Open(&closed));
  EXPECT_FALSE(parser.OpenEncoding(nullptr));
  pmk::cEncoding empty;
  EXPECT_FALSE(parser.OpenEncoding(&empty));
  const pmk::cExceptionLog* log = parser.ExceptionLog();
  // A null log would crash the lines below, and so would a short one, hence ASSERT for both.
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->Count(), 4u);
  const char* texts[] = {"{flow=NIL}", "{not flow.IsOpened}", "{en=NIL}", "{not en.IsAssociated}"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log->Record(i + 1)->code, 299);
    EXPECT_STREQ(log->Record(i + 1)->message, texts[i]);
  }
}

// The function returns false on its third call, when seen holds three entries. Parsing ends there
// with code 297, and the tokens made up to then stay in the list.
TEST(RunemarkDriver, ProgressStopKeepsTheTokens) {
  const std::string text = "one two three four five six seven eight nine ten";
  std::vector<double> seen;
  const auto p = parse_string(text, [&](cParserRunemark*, double percent) {
    seen.push_back(percent);
    return seen.size() < 3;
  });
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.code, 297);
  EXPECT_EQ(p.message, "{cParserRunemark.Open}");
  EXPECT_FALSE(p.tokens.empty());
  EXPECT_EQ(p.tokens.substr(0, 11), "TEXT \"one\"\n");
}

// Four characters give four calls, 25 percent apart. With 30 characters the calls come at 1, 2, 4,
// 6 and so on up to 30, which is 1 + 15 = 16. The last call must still report a full 100.
TEST(RunemarkDriver, ProgressOfShortTextsReportsEveryCharacter) {
  std::vector<double> seen;
  const auto p = parse_string("abcd", [&](cParserRunemark*, double percent) {
    seen.push_back(percent);
    return true;
  });
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(seen, (std::vector<double>{25, 50, 75, 100}));

  seen.clear();
  const auto q = parse_string(std::string(30, 'x'), [&](cParserRunemark*, double percent) {
    seen.push_back(percent);
    return true;
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_DOUBLE_EQ(seen.front(), 100.0 / 30);
  EXPECT_DOUBLE_EQ(seen.back(), 100.0);
  EXPECT_EQ(seen.size(), 16u);  // the first character, then every second one
}

TEST(RunemarkDriver, WideCharactersFromAWideString) {
  pmk::cEncoding en;
  const std::u16string text16 = u"\u00e9t\u00e9 \u2014 ~<t=\"\u2014\">";
  en.AttachWideString(text16, 0);
  cParserRunemark parser;
  ASSERT_TRUE(parser.OpenEncoding(&en));
  std::string text;
  rnmk_tokens_to_text(parser.FirstToken(), text);
  EXPECT_EQ(text, "TEXT \"\\u{E9}t\\u{E9}\"\nSPACES 1\nTEXT \"\\u{2014}\"\nSPACES 1\nSPAN <t=\"\\u{2014}\">\n");
}

// Editors start UTF-8 files with a byte-order mark. Read in 8-bit units it is the characters EF BB
// BF, read as code points U+FEFF; at the very start of a text it is skipped, anywhere else it is text.
TEST(RunemarkDriver, LeadingByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string text = "~{text <alignx=left>}Hello ~<b>world~>~(p)";
  const std::string plain = parse_string(text).tokens;
  // Without this, failed parses with empty dumps would agree with each other and the comparisons
  // below would prove nothing.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(parse_string(bom + text).tokens, plain);
  EXPECT_EQ(parse_stream(bom + text).tokens, plain);

  pmk::cEncoding wide;
  // Here the mark is a single unit, not three bytes, so skipping it takes a different test in the
  // parser.
  const std::u16string text16 = u"\ufeff~{text <alignx=left>}Hello ~<b>world~>~(p)";
  wide.AttachWideString(text16, 0);
  cParserRunemark parser;
  ASSERT_TRUE(parser.OpenEncoding(&wide));
  std::string tokens;
  rnmk_tokens_to_text(parser.FirstToken(), tokens);
  EXPECT_EQ(tokens, plain);

  struct Case {
    std::string text;
    const char* tokens;
  };
  const Case kept[] = {
      {bom, ""},                                                  // a mark alone is an empty text
      {bom + bom, "TEXT \"\\u{EF}\\u{BB}\\u{BF}\"\n"},            // only the first is a mark
      {"a" + bom, "TEXT \"a\\u{EF}\\u{BB}\\u{BF}\"\n"},           // after text
      {" " + bom, "SPACES 1\nTEXT \"\\u{EF}\\u{BB}\\u{BF}\"\n"},  // after a blank
      {"\xEF\xBB", "TEXT \"\\u{EF}\\u{BB}\"\n"},                  // cut short: text
  };
  for (const Case& c : kept) {
    const auto p = parse_string(c.text);
    EXPECT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.tokens, c.tokens) << testing::PrintToString(c.text);
  }
}

// Values nest to any depth; neither the parse nor freeing the tokens may run out of stack.
TEST(RunemarkDepth, DeeplyNestedValuesParseAndFree) {
  // Deep enough that a function calling itself once per level would be likely to overflow an
  // ordinary stack.
  const int n = 100000;
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // The unclosed lists and records fail at the end of the text, yet their half-built nesting still
  // has to be freed. The last case is plain text, where parentheses open nothing.
  const Case cases[] = {
      {"open lists", "~<a=" + std::string(n, '['), false},
      {"open records", "~<a=" + std::string(n, '('), false},
      {"closed lists", "~<a=" + std::string(n, '[') + "1" + std::string(n, ']') + ">", true},
      {"closed records", "~<a=" + std::string(n, '(') + std::string(n, ')') + ">", true},
      {"nested casts", [&] {
         // Built in a loop because the repeated piece is longer than one character.
         std::string t = "~<a=";
         for (int i = 0; i < n; ++i) t += "&c(";
         return t + "1" + std::string(n, ')') + ">";
       }(), true},
      {"nested paths", [&] {
         std::string t = "~(#a";
         for (int i = 0; i < n; ++i) t += "[#a";
         return t + std::string(n, ']') + ")";
       }(), true},
      {"plain parentheses", std::string(n, '('), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not const, so that the parser can be released below.
    auto p = parse_string(c.text);
    EXPECT_EQ(p.ok, c.ok) << p.message;
    p.parser.reset();  // frees the nested values
  }
}

}  // namespace

namespace {

// Long texts of wide code points, across the steps in which a text is handed to its encoding.
TEST(RunemarkText, LongRunsKeepEveryCodePoint) {
  // More than 65536, so that positions on both sides of that count can be checked.
  const int n = 70000;
  std::u32string text;
  // Emoji beyond 16 bits take turns with capital letters, so a lost, doubled or split code point
  // shifts what follows and is noticed.
  for (int i = 0; i < n; ++i) text += char32_t(i % 2 == 0 ? 0x1F600 + i % 50 : 0x41 + i % 26);
  // The same text appears twice, once as plain text and once as a quoted value, since both have to
  // collect long runs.
  const std::u32string doc = text + U" ~<a=\"" + text + U"\">";
  pmk::cEncoding en;
  en.AttachPUCS4(doc.c_str(), 0);
  cParserRunemark parser;
  ASSERT_TRUE(parser.OpenEncoding(&en));
  const rRMToken* run = parser.FirstToken();
  ASSERT_EQ(run->kind, RMT_TEXT);
  // Two steps on from the run: past the blank to the span.
  const rRMValue& data = run->next->next->payload.properties->FirstProperty()->value;
  for (pmk::cEncoding* e : {run->payload.text, data.data.text}) {
    ASSERT_EQ(e->Length(), n);
    // Get counts from 1 and the string from 0. The positions are the two ends and both sides of
    // 65536.
    for (int i : {1, 2, 65536, 65537, n}) EXPECT_EQ(e->Get(i), int32_t(text[i - 1])) << i;
  }
}

// Characters gathered so far must reach the token whichever way the parse fails: by a wrong
// character in a later tag, or by the text ending inside quotes. In the second case the dump adds
// the closing quote and ">" itself; the input had neither.
TEST(RunemarkText, RunCutByAFailureKeepsItsCharacters) {
  const auto p = parse_string("abc\xE9~<a b>");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.tokens, "TEXT \"abc\\u{E9}\"\nSPAN <a>\n");
  const auto q = parse_string("~<a=\"xyz");
  EXPECT_EQ(q.code, 301);
  EXPECT_EQ(q.tokens, "SPAN <a=\"xyz\">\n");
}

}  // namespace
