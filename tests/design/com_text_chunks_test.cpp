/*
 * Compiles template texts with hash tags into a list of chunks and compares the result with what
 * is expected. The main test flattens the list into one line through compiled and dump, so a
 * single string per row covers kinds, names, parameters and their order. The numbers in those
 * strings are the values of the kind constants, so renumbering the constants breaks the rows. The
 * other tests look at parameter lookup, the table of tag names and the checksum directly.
 */
#include "design/com_text_chunks.h"

#include <gtest/gtest.h>

#include <string>

namespace dsn {
namespace {

// The list as one line: literals quoted, tags as kind:name, parameters in brackets as
// name=kind:text (a reference's text is its name).
std::string dump(const cStringChunks& list) {
  std::string out;
  for (const rStringChunk& c : list.chunks) {
    if (!out.empty()) out += ' ';
    if (c.kind == chkLiteral) {
      out += '"' + c.name + '"';
      // A literal has neither a kind number nor parameters in the line; the quotes keep its blanks
      // visible.
      continue;
    }
    out += std::to_string(c.kind) + ':' + c.name;
    // A tag written without a bracket may have no parameter list at all, so the pointer is tested
    // before use.
    if (!c.params) continue;
    out += '[';
    for (size_t i = 0; i < c.params->items.size(); ++i) {
      const rChunkParam& p = c.params->items[i];
      if (i > 0) out += ',';
      out += p.name + '=' + std::to_string(p.kind) + ':' + p.text;
    }
    out += ']';
  }
  return out;
}

std::string compiled(const char* text) {
  cStringChunks list;
  // The key 0 has no influence on the result, as dump does not show it.
  list.Compile(text, 0);
  return dump(list);
}

TEST(DesignTextChunks, TemplatesCompileIntoLiteralsAndTags) {
  // After the equals sign of a parameter, 0 stands for raw text or no value, 1 for quoted text, 2
  // for a number and 3 for a reference. Text that almost fits falls back to raw instead of
  // failing: "3." stays 0:3. while -2.5 becomes a number. A hash also splits literals, so "a# b"
  // gives two of them, not one.
  const struct {
    const char* text;
    const char* expected;
    const char* why;
  } cases[] = {
      {"##", R"("#")", "a doubled hash is one hash"},
      {"a# b", R"("a" " b")", "hash and blank give a blank"},
      {"#5", R"("#5")", "hash and a character that starts nothing stay"},
      {"#hh:#mm", R"(13:hh ":" 14:mm)", "two tags around a literal"},
      {"#d#h", "11:d 13:h", "a hash ends a name and starts the next tag"},
      {"#YYYY years", R"(8:YYYY " years")", "names ignore letter case and keep their spelling"},
      {"#my_text2!", R"(2:my_text2 "!")", "any other name is a named text"},
      {"#[ad,total]", "19:ad[total=0:]", "a parameter without a value"},
      {"#[ d ,sx=\" days\",s1=\" day\"]", R"(11:d[sx=1: days,s1=1: day])",
       "blanks before a name, quoted values"},
      {"#[x,q=\"say \"\"hi\"\"\" tail]", R"(2:x[q=1:say "hi"])",
       "doubled quotes kept once, text after the quote ignored"},
      {"#[d,frac=1,inc=-2.5,min=3.]", "11:d[frac=2:1,inc=2:-2.5,min=0:3.]", "numbers; \"3.\" is no number"},
      {"#[d,sx=#plural]", "11:d[sx=3:plural]", "a reference"},
      {"#[d,sx=# no]", "11:d[sx=0:# no]", "a hash without a name is raw text"},
      {"#[d,abs=yes]", "11:d[abs=0:yes]", "raw text"},
      {"a#[]b", R"("a" "b")", "an empty bracket gives nothing"},
      {"#[text,empty=\"none\"]", "3:text[empty=1:none]", "info tag"},
      {"#locale_datetime_cdown", "7:locale_datetime_cdown", ""},
      {"#wd #awd #an", R"(12:wd " " 20:awd " " 17:an)", "week days and the coming occurrence"},
      {"end#", R"("end")", "a trailing hash is dropped"},
      {"x#[d,total", R"("x")", "an unfinished bracket is dropped whole"},
      {"#d", "11:d", "a name at the end is flushed"},
  };
  for (const auto& c : cases) EXPECT_EQ(compiled(c.text), c.expected) << c.text << ": " << c.why;
}

TEST(DesignTextChunks, ParametersAreFoundWithoutCaseAndNumbersRead) {
  cStringChunks list;
  list.Compile("#[h,TOTAL,Frac=3]", 7);
  EXPECT_EQ(list.key, 7u);
  // Must hold before the first chunk is touched, hence the assertion that stops the test.
  ASSERT_EQ(list.chunks.size(), 1u);
  const cChunkParams& params = *list.chunks[0].params;
  // Lookup ignores case in both directions used here: TOTAL is found as total, Frac as frac. A
  // name that was not given yields null.
  ASSERT_NE(params.Find("total"), nullptr);
  const rChunkParam* frac = params.Find("frac");
  ASSERT_NE(frac, nullptr);
  EXPECT_EQ(frac->kind, cpkNumber);
  EXPECT_EQ(frac->number, 3.0);
  EXPECT_EQ(params.Find("round"), nullptr);
}

TEST(DesignTextChunks, KindNamesComeFromOneTable) {
  const struct {
    const char* name;
    uint8_t kind;
  } cases[] = {{"y", chkYears},     {"yyy", chkYears},  {"n", chkMonths},    {"ww", chkWeeks},
               {"DD", chkDays},     {"ss", chkSeconds}, {"as", chkASeconds}, {"Msg", chkMsg},
               {"yyyyy", chkNamed}, {"", chkNamed},     {"hhh", chkNamed},   {"info", chkInfo}};
  for (const auto& c : cases) EXPECT_EQ(chunk_kind_of_name(c.name), c.kind) << c.name;
}

TEST(DesignTextChunks, KeyIsTheStandardCrc32) {
  // The check value of CRC-32 over "123456789".
  EXPECT_EQ(text_crc32("123456789"), 0xCBF43926u);
  // Without any bytes the initial value 0xFFFFFFFF goes straight into the final inversion, which
  // gives 0.
  EXPECT_EQ(text_crc32(""), 0u);
}

}  // namespace
}  // namespace dsn
