// Decoding feeds: read a text source unit by unit and deliver its characters one at a time as code
// points, evaluating the character expressions "~(...)" written into the text when asked to. Every
// adoption into a cEncoding reads its source through a feed; the drawing surface walks its texts
// with them.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_encoding_errors.h"
#include "framework/pmk_full_strings.h"

namespace pmk {

class cEncoding;
class cFlow;

// The state of one feed. The caller owns it (usually a local variable), passes it to every feed
// operation and releases it with feed_close. A new record is all zero; opening a record that still
// holds full strings from an earlier use releases them first.
struct rDataFeed {
  uint8_t kind = 0;              // the source kinds of pmk_encoding_source.h
  const void* source = nullptr;  // the string variable, text, full string, stream, block or encoding
  int32_t unit = 0;              // 1, 2 or 4 bytes
  int32_t length = 0;            // units the feed may read
  int32_t position = 0;          // index of the next unit
  uint8_t insertable = 0;        // 1: character expressions are evaluated
  tFullString expression = nullptr;  // the text of the current expression
  int32_t expression_length = 0;
  uint8_t state = 0;             // of the expression machine (pmk_encoding_feed.cpp)
  int32_t pending = 0;           // a character read ahead
  int32_t depth = 0;             // open parentheses inside the expression
  int32_t trailing_blanks = 0;   // blanks at the expression's current end
  int32_t terminator = 0;        // ")" or ";", whichever ended the expression
  tFullString result = nullptr;  // the characters the expression evaluated to
  int32_t result_count = 0;      // characters produced, or a negative code
  int32_t output_index = 0;      // 1-based index of the next character to deliver
  // The stream kind reads unit `position` at byte offset + position x unit, so that a restart or
  // another reader of the same stream cannot shift what the feed delivers.
  int64_t offset = 0;
  uint8_t unterminated = 0;      // 1 while an expression cut off by the end of the text passes through
};

// Opening fills the record (position 0, no expression) and returns the first character as feed_next
// does: a code point, -2 for an empty source, or a negative code; -1 for a nil record or source.
// The string-variable forms read the variable's current contents at each step.
int32_t feed_open_charstring(const std::string& text, rDataFeed* feed, bool insertable);
int32_t feed_open_widestring(const std::u16string& text, rDataFeed* feed, bool insertable);
int32_t feed_open_fullstring(const int32_t* text, rDataFeed* feed, bool insertable);
int32_t feed_open_pchar(const char* text, rDataFeed* feed, bool insertable);
int32_t feed_open_pwidechar(const char16_t* text, rDataFeed* feed, bool insertable);
int32_t feed_open_pucs4(const char32_t* text, rDataFeed* feed, bool insertable);
// Needs the stream open and readable, a successful seek to offset and at least `length` bytes from
// there to the end, and a unit of 1, 2 or 4 (else -1). Units of 2 and 4 bytes are little-endian.
int32_t feed_open_flow(cFlow* flow, int32_t unit, rDataFeed* feed, int64_t offset, int64_t length, bool insertable);
// size bytes of data in units of 1, 2 or 4 bytes (native order); -1 for a nil block or another unit.
int32_t feed_open_buffer(const void* data, int32_t unit, int32_t size, rDataFeed* feed, bool insertable);
// The characters of an encoding (its Get). An encoding without a source counts as empty.
int32_t feed_open_encoding(cEncoding* encoding, rDataFeed* feed, bool insertable);

// The next raw unit: -2 past the end; 8- and 16-bit values unsigned; -5 when a stream or string
// variable cannot give the unit, -4 for a 32-bit value above 0x7FFFFFFF. The position advances
// (also after a failed read). -1 for a nil record or a kind or unit outside the table.
int32_t feed_read_unit(rDataFeed* feed);
// The next character: the raw unit, or with the insertable flag the result of the expression machine.
int32_t feed_next(rDataFeed* feed);
// Back to the start (expressions forgotten); returns the first character again.
int32_t feed_restart(rDataFeed* feed);
// The length in units, not characters; -1 for nil.
int32_t feed_length(const rDataFeed* feed);
// Frees both full strings and zero-fills the record; false for nil.
bool feed_close(rDataFeed* feed);

}  // namespace pmk
