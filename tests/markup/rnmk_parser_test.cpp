#include "markup/rnmk_parser.h"

#include <gtest/gtest.h>

#include "rnmk_support.h"

using namespace mkp;
using rnmk_test::parse_stream;
using rnmk_test::parse_string;

namespace {

TEST(RunemarkParser, Smoke) {
  auto p = parse_string("ab ~<x=12>c~>");
  EXPECT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.tokens, "");
}

}  // namespace
