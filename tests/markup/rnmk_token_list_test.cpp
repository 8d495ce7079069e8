/*
 * Checks the ownership and layout of token payloads: one parse covers the token kinds and then
 * destroys the parser, another reads run lengths, and a hand-built span is freed directly. Leaks
 * show up in the test build's leak checker, not in an assertion.
 */
#include "markup/rnmk_token_list.h"

#include <gtest/gtest.h>

#include <string>

#include "rnmk_support.h"

using namespace mkp;

namespace {

// Every token kind and every value kind in one document; the leak checker of the test build sees
// anything that destroying the parser leaves behind.
TEST(RunemarkTokenList, DestroyingEveryKindLeavesNothing) {
  const std::string text =
      "\r\ntext  \xA0~\\sec@l <a=1>\\~\\\\~\\~sec\\~<p=1;#q:t=[(r=[1,(s=&c(#a.b[1,#d.e[2]]))])];f>~<~p>~>"
      "~{meta <v=\"x\"+$41;w=1.5;x=*;y=id;z=i@l;u=@lab;k=#ref;m=&c(1,2)>}~{~meta}~{#v:&t(a) = 0x10;#w:n[1,2]=1;&t = (a;b)}"
      "~[st@l <x>]~[~st]~]~(name@l <p>;#v.a[1];\"d\";&c(1);~~)~)~}"
      "~{blob <delimiter=3>}abc~{end <delimiter=\"--\">}xy--done~";
  auto p = rnmk_test::parse_stream(text);
  ASSERT_TRUE(p.ok) << p.message;
  // Indexed by token kind, so RMT_DELIMITER has to stay the highest kind; a kind added after it
  // would write past the end.
  bool seen[RMT_DELIMITER + 1] = {};
  for (const rRMToken* t = p.first(); t != nullptr; t = t->next) seen[t->kind] = true;
  // The cast makes gtest print a number, as a uint8_t would be streamed as a character.
  for (uint8_t kind = RMT_CONTROL; kind <= RMT_DELIMITER; ++kind) EXPECT_TRUE(seen[kind]) << int(kind);
  p.parser.reset();
}

TEST(RunemarkTokenList, CountsLiveInThePayloadField) {
  // A run becomes one token, so the four are a, three spaces, b and two \xA0 bytes.
  const auto p = rnmk_test::parse_string("a   b\xA0\xA0");
  ASSERT_EQ(p.parser->Tokens().Count(), 4u);
  EXPECT_EQ(p.at(2)->kind, RMT_SPACES);
  EXPECT_EQ(p.at(2)->payload.count, 3);
  EXPECT_EQ(p.at(4)->payload.count, 2);
}

TEST(RunemarkTokenList, FreeingATokenEmptiesIt) {
  cRunemarkTokens tokens;
  rRMToken* empty = tokens.NewToken();
  rnmk_token_free(*empty);  // no payload to touch
  EXPECT_EQ(empty->kind, RMT_EMPTY);

  rRMToken* span = tokens.NewToken();
  span->payload.properties = new cRMProperties();
  // The kind tells which payload member is in use, so it must agree with the pointer set above
  // before the token is freed.
  span->kind = RMT_SPAN;
  rRMProperty* prop = span->payload.properties->NewProperty();
  prop->value.data.list = new cRMEntries();
  prop->value.kind = ET_ARRAY;
  // Freeing the span has to reach this string through the properties, the property and its list.
  rRMValue* element = prop->value.data.list->NewValue();
  element->data.string = new std::string("x");
  element->kind = ET_ID;
  rnmk_token_free(*span);
  EXPECT_EQ(span->kind, RMT_EMPTY);
  EXPECT_EQ(span->payload.pointer, nullptr);
}

}  // namespace
