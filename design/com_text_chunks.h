// cStringChunks: a text template of the text and object elements ("#hh:#mm", "#[d,sx=\" days\"]")
// compiled into chunks: literal texts and tags, each tag with its parameters (cChunkParams). The
// elements keep the list keyed by the CRC-32 of the text and compile again only when the text changes;
// com_text_templates resolves the named texts and expands the list into the text to draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dsn {

// Chunk kinds and the tag names that select them (letter case ignored); kind 2 is any other name, a
// reference to a named text.
#define DSN_CHUNK_KINDS(X)                                                                                   \
  X(chkLiteral, 1, "")                                                                                       \
  X(chkNamed, 2, "") X(chkText, 3, "text") X(chkEvent, 4, "event") X(chkMsg, 5, "msg") X(chkInfo, 6, "info") \
      X(chkLocaleDatetimeCdown, 7, "locale_datetime_cdown") X(chkYears, 8, "y|yy|yyy|yyyy")                  \
          X(chkMonths, 9, "n|nn") X(chkWeeks, 10, "w|ww") X(chkDays, 11, "d|dd") X(chkWeekDays, 12, "wd")    \
              X(chkHours, 13, "h|hh") X(chkMinutes, 14, "m|mm") X(chkSeconds, 15, "s|ss")                    \
                  X(chkAYears, 16, "ay") X(chkAMonths, 17, "an") X(chkAWeeks, 18, "aw")                      \
                      X(chkADays, 19, "ad") X(chkAWeekDays, 20, "awd") X(chkAHours, 21, "ah")                \
                          X(chkAMinutes, 22, "am") X(chkASeconds, 23, "as")

enum : uint8_t {
#define DSN_CHUNK_KIND_ENUM(name, code, names) name = code,
  DSN_CHUNK_KINDS(DSN_CHUNK_KIND_ENUM)
#undef DSN_CHUNK_KIND_ENUM
};

// The kind of a tag name: one of the list, else chkNamed.
uint8_t chunk_kind_of_name(std::string_view name);

// A parameter's value forms.
enum : uint8_t { cpkRaw = 0, cpkQuoted = 1, cpkNumber = 2, cpkReference = 3 };

class cStringChunks;

struct rChunkParam {
  std::string name;
  uint8_t kind = cpkRaw;
  std::string text;  // the raw text, the quoted text unquoted, the number as written, the referenced name
  double number = 0;
  std::unique_ptr<cStringChunks> nested;  // a reference's template, filled when names are resolved
};

class cChunkParams {
 public:
  // The first parameter of the name, letter case ignored; nil when none.
  rChunkParam* Find(std::string_view name);
  const rChunkParam* Find(std::string_view name) const;
  std::vector<rChunkParam> items;
};

struct rStringChunk {
  uint8_t kind = chkLiteral;
  std::string name;                       // the literal text, or the tag's name as written
  std::unique_ptr<cChunkParams> params;   // bracketed tags only
  std::unique_ptr<cStringChunks> nested;  // a named text's template, filled when names are resolved
};

class cStringChunks {
 public:
  // Empties the list, compiles the template and keeps the key.
  void Compile(std::string_view text, uint32_t key);

  uint32_t key = 0;
  std::vector<rStringChunk> chunks;

  // Compilations since the program started, for tests that check a list is kept across frames.
  static uint64_t compile_count();

 private:
  void Flush(std::string& literal);
  void AddTag(std::string_view name);
};

// The standard CRC-32 of a text (that of zlib), the key of its compiled list.
uint32_t text_crc32(std::string_view text);

}  // namespace dsn
