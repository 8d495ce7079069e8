/*
 * Delivers the characters of several kinds of text source one at a time. The opening functions
 * measure their source and meet in one routine that fills the record and returns the first
 * character. From then on each step either reads a raw unit or runs the expression machine, which
 * collects the text between "~(" and ")", has it evaluated by rnmk_insertable_parse and hands out
 * the outcome character by character. What must survive between calls is in the caller's record,
 * including two full strings, so feed_close has to end its use.
 */
#include "framework/pmk_encoding_feed.h"

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_expression.h"
#include "framework/pmk_encoding_source.h"
#include "framework/pmk_flow.h"

namespace pmk {

namespace {
// States of the expression machine.
enum : uint8_t {
  kPlain = 0,       // plain text
  kTilde = 1,       // after "~"
  kPending = 2,     // the character read after a lone "~" is still to be delivered
  kOpen = 3,        // at the start of an expression
  kInside = 4,      // in the expression
  kBlanks = 5,      // after blanks in the expression
  // The states from here on deliver stored characters and read no unit. The machine tests this
  // with a plain "less than", so the numbering matters.
  kResult = 6,      // delivering what the expression evaluated to
  kFailed = 7,      // the expression failed: "(" comes next
  kPassing = 8,     // passing a failed (or cut-off) expression through as written
};

bool is_blank(int32_t c) { return c >= 0 && c <= 32; }

void release_strings(rDataFeed& f) {
  if (f.expression != nullptr) fullstring_free(f.expression);
  if (f.result != nullptr) fullstring_free(f.result);
  f.expression = nullptr;
  f.result = nullptr;
}

int32_t open(rDataFeed* f, uint8_t kind, const void* source, int32_t unit, int32_t length, int64_t offset,
             bool insertable) {
  if (f == nullptr) return errEncoding_WrongInputParameters;
  // Must come before the record is overwritten, or the pointers to both strings would be lost.
  // With a null source the record then stays zeroed, and a later read reports the end.
  release_strings(*f);
  *f = rDataFeed{};
  if (source == nullptr || length < 0) return errEncoding_WrongInputParameters;
  f->kind = kind;
  f->source = source;
  f->unit = unit;
  f->length = length;
  f->offset = offset;
  f->insertable = insertable ? 1 : 0;
  return feed_next(f);
}


void expression_append(rDataFeed& f, int32_t c) {
  const int32_t n = f.expression_length + 1;
  if (!fullstring_setlength(f.expression, n, 32) || !fullstring_set(f.expression, n, c))
    error_raise(errPMKCall, "{fullstring_setlength}");
  f.expression_length = n;
}

void expression_cut(rDataFeed& f, int32_t n) {
  if (!fullstring_setlength(f.expression, n, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
  f.expression_length = n;
}

void expression_start(rDataFeed& f) {
  if (f.expression == nullptr) {
    f.expression = fullstring_create(30);
    if (f.expression == nullptr) error_raise(errNEnoughMem, "{fullstring_create}");
  }
  expression_cut(f, 0);
  f.depth = 0;
  f.trailing_blanks = 0;
  f.state = kOpen;
}

// Where the text goes on after an expression: ";" starts the next expression inside the same
// parentheses.
void after_expression(rDataFeed& f) {
  if (f.terminator == ';')
    expression_start(f);
  else
    f.state = kPlain;
}

constexpr int32_t kNothing = -1000;  // an expression that produced nothing: read on

// For ~("ab") this returns a at once and leaves output_index at 2 for b. A failed expression is
// given back starting with the tilde: ~(x;"a") comes out as ~(x)a, because the part after ";" is
// still evaluated on its own.
int32_t end_expression(rDataFeed& f, int32_t terminator) {
  f.terminator = terminator;
  f.result_count = rnmk_insertable_parse(f.expression, f.result);
  if (f.result_count > 0) {
    f.output_index = 2;
    f.state = kResult;
    return fullstring_get(f.result, 1);
  }
  if (f.result_count == 0) {
    after_expression(f);
    return kNothing;
  }
  f.state = kFailed;
  return '~';
}

// The end of the text inside an expression: it passes through as written, like a failed one, rather
// than vanish with everything after its "~(". A read failure is returned as it is.
int32_t end_of_text_inside(rDataFeed& f, int32_t c) {
  if (c != errEncoding_NoDataAtThatPosition) return c;
  f.unterminated = 1;
  f.state = kFailed;
  return '~';
}

int32_t machine(rDataFeed& f) {
  for (;;) {
    int32_t c = 0;
    // The character after a lone tilde is treated as fresh plain text. In ~~( the first tilde is
    // delivered, and the second, held in pending, can still open an expression. A negative code
    // held there is returned on the next call.
    if (f.state == kPending) {
      c = f.pending;
      f.state = kPlain;
    } else if (f.state < kResult) {
      c = feed_read_unit(&f);
    }
    switch (f.state) {
      case kPlain:
        if (c != '~') return c;
        f.state = kTilde;
        break;
      case kTilde:
        if (c == '(') {
          expression_start(f);
          break;
        }
        f.pending = c;
        f.state = kPending;
        return '~';
      case kOpen:
        if (c < 0) return end_of_text_inside(f, c);
        if (is_blank(c) || c == ';') break;
        if (c == ')') {
          f.state = kPlain;
          break;
        }
        expression_append(f, c);
        f.state = kInside;
        break;
      case kInside:
      case kBlanks: {
        if (c < 0) return end_of_text_inside(f, c);
        const bool after_blanks = f.state == kBlanks;
        if (is_blank(c)) {
          expression_append(f, c);
          f.trailing_blanks = after_blanks ? f.trailing_blanks + 1 : 1;
          f.state = kBlanks;
        } else if ((c == ')' || c == ';') && f.depth == 0) {
          // The count of trailing blanks is stale once other text follows, so it is used only
          // right after blanks. An expression of 5 characters ending in 2 blanks is cut to 3.
          if (after_blanks) expression_cut(f, f.expression_length - f.trailing_blanks);
          const int32_t r = end_expression(f, c);
          if (r != kNothing) return r;
        } else {
          if (c == '(') ++f.depth;
          if (c == ')' || c == ';') --f.depth;
          expression_append(f, c);
          f.state = kInside;
        }
        break;
      }
      case kResult:
        if (f.output_index <= f.result_count) return fullstring_get(f.result, f.output_index++);
        after_expression(f);
        break;
      case kFailed:
        f.output_index = 1;
        f.state = kPassing;
        return '(';
      case kPassing:
        if (f.output_index <= f.expression_length) return fullstring_get(f.expression, f.output_index++);
        if (f.unterminated != 0) {
          // Nothing follows a cut-off expression: back to plain text, which reads the end.
          f.unterminated = 0;
          f.state = kPlain;
          break;
        }
        after_expression(f);
        return ')';
      default:
        return errEncoding_WrongInputParameters;
    }
  }
}
}  // namespace

// Only the address of the string is kept, so the string object must outlive the feed's use. The
// length is taken once, here.
int32_t feed_open_charstring(const std::string& text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourceCharString, &text, 1, encoding_length32(text.size()), 0, insertable);
}

int32_t feed_open_widestring(const std::u16string& text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourceWideString, &text, 2, encoding_length32(text.size()), 0, insertable);
}

int32_t feed_open_fullstring(const int32_t* text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourceFullString, text, 4, text == nullptr ? 0 : fullstring_length(text), 0, insertable);
}

int32_t feed_open_pchar(const char* text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourcePChar, text, 1, encoding_length32(pchar_length(text)), 0, insertable);
}

int32_t feed_open_pwidechar(const char16_t* text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourcePWideChar, text, 2, encoding_length32(pwidechar_length(text)), 0, insertable);
}

int32_t feed_open_pucs4(const char32_t* text, rDataFeed* feed, bool insertable) {
  return open(feed, cnSourcePUCS4, text, 4, encoding_length32(pucs4_length(text)), 0, insertable);
}

int32_t feed_open_flow(cFlow* flow, int32_t unit, rDataFeed* feed, int64_t offset, int64_t length, bool insertable) {
  // The unit is checked first because the test below divides by it. Failures go through open with
  // a null source, which also clears a record still holding strings.
  if (feed == nullptr || flow == nullptr || !encoding_unit_valid(unit) || offset < 0 || length < 0)
    return open(feed, cnSourceFlow, nullptr, unit, 0, 0, insertable);
  // Subtracting the offset avoids the overflow that adding offset and length could cause. With
  // size 10 and offset 4, a length of 8 is refused because only 6 bytes remain.
  if (!flow->IsOpened() || !flow->IsReadable() || !flow->Seek(offset) || flow->Size() - offset < length ||
      length / unit > INT32_MAX)
    return open(feed, cnSourceFlow, nullptr, unit, 0, 0, insertable);
  return open(feed, cnSourceFlow, flow, unit, static_cast<int32_t>(length / unit), offset, insertable);
}

int32_t feed_open_buffer(const void* data, int32_t unit, int32_t size, rDataFeed* feed, bool insertable) {
  // A null pointer makes open refuse the call. The divisor below falls back to 1 because the
  // quotient is computed even then. Bytes short of a whole unit are dropped, so 7 bytes in units
  // of 4 give 1 unit.
  if (!encoding_unit_valid(unit) || size < 0) data = nullptr;
  return open(feed, cnSourceBuffer, data, unit, size / (unit > 0 ? unit : 1), 0, insertable);
}

int32_t feed_open_encoding(cEncoding* encoding, rDataFeed* feed, bool insertable) {
  const int32_t length = encoding == nullptr ? 0 : encoding->Length();
  // A negative length would make open answer with the wrong-parameter code; 0 makes it report an
  // empty source instead.
  return open(feed, cnSourceEncoding, encoding, 4, length < 0 ? 0 : length, 0, insertable);
}

int32_t feed_read_unit(rDataFeed* feed) {
  if (feed == nullptr) return errEncoding_WrongInputParameters;
  if (feed->position >= feed->length) return errEncoding_NoDataAtThatPosition;
  const int32_t v = encoding_guarded(errEncoding_DataReadFailure, [&] {
    return source_unit_at(feed->kind, feed->source, feed->unit, feed->position, feed->offset);
  });
  if (v == errEncoding_WrongInputParameters) return v;
  // Advancing after a failed read as well lets a loop that reads until the end get past the bad
  // unit.
  ++feed->position;
  return v;
}

int32_t feed_next(rDataFeed* feed) {
  if (feed == nullptr) return errEncoding_WrongInputParameters;
  if (feed->insertable == 0) return feed_read_unit(feed);
  return encoding_guarded(errEncoding_DataReadFailure, [&] { return machine(*feed); });
}

int32_t feed_restart(rDataFeed* feed) {
  if (feed == nullptr) return errEncoding_WrongInputParameters;
  release_strings(*feed);
  feed->position = 0;
  feed->state = kPlain;
  // The strings are gone, so their counts must go back to 0 with them. Depth, trailing blanks,
  // pending and terminator are set again before the machine uses them.
  feed->expression_length = 0;
  feed->result_count = 0;
  feed->output_index = 0;
  feed->unterminated = 0;
  return feed_next(feed);
}

int32_t feed_length(const rDataFeed* feed) { return feed == nullptr ? errEncoding_WrongInputParameters : feed->length; }

bool feed_close(rDataFeed* feed) {
  if (feed == nullptr) return false;
  release_strings(*feed);
  *feed = rDataFeed{};
  return true;
}

}  // namespace pmk
