/*
 * Turns marked-up text into a list of tokens with a state machine that takes one character at a
 * time. parse() reads the encoding and hand() passes each character to the handler of the current
 * phase. Tags push nested phases for names, types, values and paths, which pop back to a sub-state
 * noted beforehand; a character that ends an inner phase without belonging to it is handed out
 * again. End tags look back through the tokens for their begin. Errors are raised from any depth
 * and become a false result in OpenEncoding().
 */
#include "markup/rnmk_parser.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_phase_stack.h"
#include "framework/pmk_write_flow.h"

namespace mkp {

using pmk::cEncoding;

namespace {

constexpr int32_t kByteOrderMark = 0xFEFF;

// The machine's phases: number, name in error texts, name when the text ends inside it. A phase
// with an empty end name ends normally (the text level) or by its own rule (ESCAPE, CONTROL).
#define RNMK_PHASES(X)                                \
  X(SECTION, 1, "SECTION", "SECTION")                 \
  X(PROPERTIES, 2, "PROPERTIES", "PROPERTIES")        \
  X(PROPERTY, 3, "PROPERTY", "PROPERTY")              \
  X(METADATA, 4, "METADATA", "METADATA")              \
  X(STRUCTURE, 5, "STRUCTURE", "STRUCTURE")           \
  X(INSERTABLE, 6, "INSERTABLE", "INSERTABLE")        \
  X(VALUE, 8, "VALUE", "ENTRY")                       \
  X(TYPE, 9, "TYPE", "TYPE")                          \
  X(NEXT, 10, "", "")                                 \
  X(CONTROL, 12, "", "")                              \
  X(TEXT, 13, "", "")                                 \
  X(DEREF, 15, "DEREF", "DEREF")                      \
  X(EMBEDDED, 16, "", "EMBEDDED")                     \
  X(ID, 18, "", "ID")                                 \
  X(LABEL, 21, "LABEL", "LABEL")                      \
  X(NBSP, 23, "", "")                                 \
  X(COMMENT, 24, "", "COMMENT")                       \
  X(SPACE, 28, "", "")                                \
  X(ESCAPE, 29, "", "")                               \
  X(NUMB, 30, "", "NUMB")                             \
  X(PHASE_ERROR, 36, "", "PHASE_ERROR")

// The sub-states of each phase: phase, constant, number, name in error texts ("" for unnamed ones).
#define RNMK_SUBSTATES(X)                                         \
  X(SECTION, OPEN, 10, "OPEN")                                    \
  X(SECTION, OPEN_AFTER, 11, "OPEN_AFTER")                        \
  X(SECTION, ID_END, 13, "ID_END")                                \
  X(SECTION, IDLABEL_AFTER, 14, "IDLABEL_AFTER")                  \
  X(SECTION, EXIT_OPEN, 23, "EXIT_OPEN")                          \
  X(SECTION, EXIT_ID_END, 25, "EXIT_ID_END")                      \
  X(SECTION, EXIT_AFTER, 26, "EXIT_AFTER")                        \
  X(SECTION, PROPERTIES_AFTER, 33, "PROPERTIES_AFTER")            \
  X(STRUCTURE, OPEN, 10, "OPEN")                                  \
  X(STRUCTURE, OPEN_AFTER, 11, "OPEN_AFTER")                      \
  X(STRUCTURE, ID_END, 13, "ID_END")                              \
  X(STRUCTURE, ID_END_AFTER, 14, "ID_END_AFTER")                  \
  X(STRUCTURE, EXIT_OPEN, 23, "EXIT_OPEN")                        \
  X(STRUCTURE, EXIT_ID_END, 25, "EXIT_ID_END")                    \
  X(STRUCTURE, EXIT_AFTER, 26, "EXIT_AFTER")                      \
  X(STRUCTURE, PROPERTIES_AFTER, 33, "PROPERTIES_AFTER")          \
  X(METADATA, NEXT_TOKEN_AFTER, 0, "NEXT_TOKEN_AFTER")            \
  X(METADATA, TYPEDECL_BEFORE, 1, "TYPEDECL_BEFORE")              \
  X(METADATA, TYPEDECL_END, 2, "TYPEDECL_END")                    \
  X(METADATA, TYPEDECL_AFTER, 3, "TYPEDECL_AFTER")                \
  X(METADATA, TYPEDECL_ASSIGN, 4, "TYPEDECL_ASSIGN")              \
  X(METADATA, OPEN, 10, "OPEN")                                   \
  X(METADATA, OPEN_AFTER, 11, "OPEN_AFTER")                       \
  X(METADATA, ID_END, 13, "ID_END")                               \
  X(METADATA, ID_END_AFTER, 14, "ID_END_AFTER")                   \
  X(METADATA, ALIAS_OPEN, 15, "ALIAS_OPEN")                       \
  X(METADATA, ALIAS_END, 16, "ALIAS_END")                         \
  X(METADATA, LABEL_AFTER, 21, "LABEL_AFTER")                     \
  X(METADATA, EXIT_OPEN, 23, "EXIT_OPEN")                         \
  X(METADATA, EXIT_ID_END, 25, "EXIT_ID_END")                     \
  X(METADATA, EXIT_AFTER, 26, "EXIT_AFTER")                       \
  X(METADATA, VAR_DATA_AFTER, 29, "VAR_DATA_AFTER")               \
  X(METADATA, VAR_END, 31, "VAR_END")                             \
  X(METADATA, VAR_END_AFTER, 32, "VAR_END_AFTER")                 \
  X(METADATA, PROPERTIES_AFTER, 33, "PROPERTIES_AFTER")           \
  X(METADATA, ALIAS_AFTER, 34, "ALIAS_AFTER")                     \
  X(METADATA, VAR_TYPE_AFTER, 35, "VAR_TYPE_AFTER")               \
  X(INSERTABLE, CAST_ID_END, 1, "CAST_ID_END")                    \
  X(INSERTABLE, CAST_ENTRY_AFTER, 2, "CAST_ENTRY_AFTER")          \
  X(INSERTABLE, CAST_NEXT_AFTER, 3, "CAST_NEXT_AFTER")            \
  X(INSERTABLE, OPEN, 10, "OPEN")                                 \
  X(INSERTABLE, ID_END, 13, "ID_END")                             \
  X(INSERTABLE, ID_END_AFTER, 14, "ID_END_AFTER")                 \
  X(INSERTABLE, VAR_END, 31, "VAR_END")                           \
  X(INSERTABLE, TILDES, 32, "")                                   \
  X(INSERTABLE, PROPERTIES_AFTER, 33, "PROPERTIES_AFTER")         \
  X(PROPERTY, OPEN, 10, "")                                       \
  X(PROPERTY, EXIT_AFTER, 14, "EXIT_AFTER")                       \
  X(PROPERTY, EXIT_OPEN_MORE, 22, "EXIT_OPEN_MORE")               \
  X(PROPERTY, EXIT_OPEN, 23, "EXIT_OPEN")                         \
  X(PROPERTY, EXIT_ESCAPE, 29, "EXIT_ESCAPE")                     \
  X(PROPERTY, EXIT_NEXT, 33, "EXIT_NEXT")                         \
  X(PROPERTIES, IDVAR_BEFORE, 10, "IDVAR_BEFORE")                 \
  X(PROPERTIES, IDVAR_AFTER, 11, "IDVAR_AFTER")                   \
  X(PROPERTIES, TYPE_AFTER, 12, "TYPE_AFTER")                     \
  X(PROPERTIES, DATA_AFTER, 13, "DATA_AFTER")                     \
  X(TYPE, DIM_BEFORE, 1, "DIM_BEFORE")                            \
  X(TYPE, DIM_AFTER, 2, "DIM_AFTER")                              \
  X(TYPE, DIM_NEXT, 3, "DIM_NEXT")                                \
  X(TYPE, OPEN, 10, "OPEN")                                       \
  X(TYPE, OPEN_CAST, 11, "OPEN_CAST")                             \
  X(TYPE, NAME_END, 13, "")                                       \
  X(TYPE, ENUM_END, 14, "ENUM_END")                               \
  X(VALUE, CAST_ID_END, 1, "CAST_ID_END")                         \
  X(VALUE, CAST_ENTRY_AFTER, 2, "CAST_ENTRY_AFTER")               \
  X(VALUE, CAST_NEXT_AFTER, 3, "CAST_NEXT_AFTER")                 \
  X(VALUE, OPEN, 10, "")                                          \
  X(VALUE, RECORD_ID_AFTER, 12, "RECORD_ID_AFTER")                \
  X(VALUE, ID_AFTER, 13, "")                                      \
  X(VALUE, ARRAY, 14, "ARRAY")                                    \
  X(VALUE, DEREF_AFTER, 20, "")                                   \
  X(VALUE, NUMBER_END, 22, "")                                    \
  X(VALUE, NUMBER, 23, "NUMBER")                                  \
  X(VALUE, RECORD_OPEN, 27, "")                                   \
  X(VALUE, DATA_SEQUENCE, 28, "DATA_SEQUENCE")                    \
  X(VALUE, DONE, 29, "")                                          \
  X(VALUE, RECORD_ENTRY_AFTER, 33, "RECORD_ENTRY_AFTER")          \
  X(DEREF, DEREF_OPEN, 10, "DEREF_OPEN")                          \
  X(DEREF, SEGMENT, 11, "")                                       \
  X(DEREF, INDEX_OPEN, 12, "INDEX_OPEN")                          \
  X(DEREF, INDEX_NUMBER, 18, "")                                  \
  X(DEREF, INDEX_AFTER, 23, "INDEX_AFTER")                        \
  X(DEREF, INDEX_CLOSED, 33, "")                                  \
  X(LABEL, OPEN, 10, "OPEN")                                      \
  X(LABEL, NEST_END, 11, "NEST_END")                              \
  X(LABEL, SEGMENT, 23, "")                                       \
  X(LABEL, QUOTE_END, 26, "")                                     \
  X(LABEL, STRING, 28, "STRING")

// Each row of the list becomes a constant, so the VALUE row gives ph_VALUE = 8. The sub-state rows
// go the same way and give names such as VALUE_ARRAY = 14. Sub-state numbers repeat from phase to
// phase, so a sub-state means something only together with its phase.
#define RNMK_PHASE_CONSTANT(name, number, error_name, end_name) constexpr uint8_t ph_##name = number;
RNMK_PHASES(RNMK_PHASE_CONSTANT)
#undef RNMK_PHASE_CONSTANT

#define RNMK_SUBSTATE_CONSTANT(phase, name, number, text) constexpr uint8_t phase##_##name = number;
RNMK_SUBSTATES(RNMK_SUBSTATE_CONSTANT)
#undef RNMK_SUBSTATE_CONSTANT

struct rPhaseName {
  uint8_t phase;
  const char* name;
  const char* end_name;
};
// Built from the same rows as the constants, so a phase added to RNMK_PHASES gets its error texts
// without a second edit.
constexpr rPhaseName kPhaseNames[] = {
#define RNMK_PHASE_ROW(name, number, error_name, end_name) {number, error_name, end_name},
    RNMK_PHASES(RNMK_PHASE_ROW)
#undef RNMK_PHASE_ROW
};

// Both numbers form the key, since 10 alone stands for an opening state in many phases.
struct rSubstateName {
  uint8_t phase;
  uint8_t substate;
  const char* name;
};
constexpr rSubstateName kSubstateNames[] = {
#define RNMK_SUBSTATE_ROW(phase, name, number, text) {ph_##phase, number, text},
    RNMK_SUBSTATES(RNMK_SUBSTATE_ROW)
#undef RNMK_SUBSTATE_ROW
};

// States of a number and of a data sequence inside VALUE; they never appear in error texts.
enum : uint8_t { num_INT = 10, num_FRACTION = 11, num_EXP_SIGN = 14, num_EXP_FIRST = 15, num_EXP = 16, num_HEX = 17 };
// These states live in mDataState and not in mSub, because the VALUE phase stays in
// VALUE_DATA_SEQUENCE for the whole sequence. The two _FIRST states demand a digit right after the
// sign, so a bare % or $ is a syntax error.
enum : uint8_t {
  dt_NEXT_PIECE = 10,
  dt_DEC_FIRST = 13,
  dt_DEC = 14,
  dt_HEX_FIRST = 17,
  dt_HEX = 18,
  dt_QUOTED = 28,
  dt_QUOTE_END = 29,
  dt_CODE_AFTER = 30,
};

// The value context that the entry stack saves, and the path context of the path stack.
struct rEntryContext {
  // The sub-state in which the VALUE phase goes on once this context is restored, not the one it
  // was in when saved.
  uint8_t substate;
  cRMProperties* properties;
  rRMProperty* property;
  cRMEntries* list;
  rRMValue* value;
};
struct rDerefContext {
  uint8_t substate;
  cRMDeref* path;
  rRMDerefSegment* segment;
};

// A stack of plain context records on top of the pmk array. The records hold borrowed pointers, so
// dropping or clearing entries frees none of the values, lists or paths they point to.
template <class T>
class cContextStack : public pmk::cArray {
 public:
  cContextStack() : cArray(sizeof(T), 5, 0) {}
  void Push(const T& context) {
    auto* entry = static_cast<T*>(Append());
    if (entry == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cContextStack.Append}");
    *entry = context;
  }
  // An empty stack answers false and leaves context as it was. restore() treats that as an error,
  // while deref_leave() takes it as the sign that the outermost path has ended.
  bool Pop(T& context) {
    auto* entry = static_cast<T*>(Last());
    if (entry == nullptr) return false;
    context = *entry;
    DeleteLast(1);
    return true;
  }
};
using cEntryStack = cContextStack<rEntryContext>;
using cDerefStack = cContextStack<rDerefContext>;

[[noreturn]] void raise_parser(int32_t code, std::string_view text) {
  pmk::error_raise_unit(code, error_message_runemark, text);
}

// A failure of the text source keeps the source's own code; anything else is the parser's 299.
[[noreturn]] void raise_text_failure(int32_t result, std::string_view text) {
  if (result < 0) pmk::error_raise_unit(result, pmk::error_message_encoding, text);
  raise_parser(errRunemarkParser, text);
}

// A new text of own storage, empty until its first code point.
cEncoding* new_text(std::string_view failure) {
  // Held by a smart pointer until the buffer is adopted, so that a raise on failure frees the
  // text. After release() the caller's slot owns it.
  auto text = std::make_unique<cEncoding>();
  const int32_t r = text->AdoptBuffer(nullptr, 1, 0, 0, false);
  if (r < 0) raise_text_failure(r, failure);
  return text.release();
}

// Collects the code points of the text being read and hands them to its encoding in one step when
// another text starts, the parse ends or fails. Growing an encoding one code point at a time costs a
// copy of the whole text per step once its units are 4 bytes wide.
class cTextBuilder {
 public:
  // Only the pointer to failure is kept, and it may be used much later when the points are
  // flushed, so it has to be a string that outlives the builder, such as the literals passed here.
  void Append(cEncoding* text, int32_t cp, const char* failure) {
    if (text != mText) {
      // The pending points all belong to one text, so they must be written out before mText
      // changes.
      Flush();
      mText = text;
      mFailure = failure;
    }
    mPoints.push_back(cp);
    // Limits the pending buffer to 65536 code points; a longer text is written in several steps.
    if (mPoints.size() >= kChunk) Flush();
  }
  // Widens the text once for all pending points: SetLength gets the new total length and the
  // largest code point, then the points are written at positions that count from 1. With 3
  // characters present and 2 pending, the length becomes 5 and positions 4 and 5 are filled. The
  // loop stops at the first negative result.
  void Flush() {
    if (mText == nullptr || mPoints.empty()) return;
    int32_t widest = 0;
    for (const int32_t cp : mPoints) widest = std::max(widest, cp);
    const int32_t length = mText->Length();
    int32_t r = mText->SetLength(length + int32_t(mPoints.size()), widest);
    for (size_t i = 0; r >= 0 && i < mPoints.size(); ++i) r = mText->Modify(length + 1 + int32_t(i), mPoints[i]);
    // Cleared before the raise below, so that the flush made while that failure unwinds finds
    // nothing left and does not fail a second time.
    mPoints.clear();
    if (r < 0) raise_text_failure(r, mFailure);
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  cEncoding* mText = nullptr;
  const char* mFailure = "";
  std::vector<int32_t> mPoints;
};

// Compares without regard to case or outer blanks. Only name is converted, so key has to be given
// in upper case.
bool is_key(const std::string& name, std::string_view key) {
  std::string k;
  pmk::string_upper_trim(name, k);
  return k == key;
}

// The machine of one parse: lives for the duration of the call.
class cRunemarkMachine {
 public:
  // The machine borrows all three; the tokens outlive it in the parser object that called it.
  cRunemarkMachine(cParserRunemark* parser, cRunemarkTokens& tokens, cEncoding* en)
      : mParser(parser), mTokens(tokens), mEn(en) {}

  void Run(const cParserRunemark::tProgress& progress, int32_t& count);

 private:
  void parse(const cParserRunemark::tProgress& progress, int32_t& count);
  // The next character of the feed, counted.
  int32_t read_next();
  // The first character of the text after a byte-order mark at its start.
  int32_t skip_byte_order_mark(int32_t first);
  // Steps of the machine.
  void hand(int32_t c);
  void finish_text();
  [[noreturn]] void err() const;
  // Has the main loop hand the same character over once more instead of reading a new one. The
  // caller must change the phase or the sub-state first, otherwise the loop would meet the same
  // case with the same character for ever.
  void again() { mAgain = true; }
  // There is one slot per phase number, not per nesting level. A value inside a value, or a path
  // inside a path, would overwrite the slot of the outer one, which is why mEntries and mDerefs
  // save it.
  uint8_t& sub() { return mSub[mPhase]; }
  void set_sub(uint8_t s) { mSub[mPhase] = s; }
  // Enters a nested phase; the current one resumes at `back`.
  void push(uint8_t back, uint8_t phase, uint8_t substate) {
    // The resume point goes in before mPhase changes, because the slot is chosen by the current
    // phase.
    mSub[mPhase] = back;
    mPhases.Push(mPhase);
    mPhase = phase;
    mSub[phase] = substate;
  }
  void pop() { mPhase = mPhases.Pop(); }
  void comment(uint8_t back) { push(back, ph_COMMENT, 0); }
  // The ID phase appends to target without clearing it, so a caller that has already read the
  // first letter stores it there beforehand. The string must stay in place until the name has
  // ended.
  void id_into(std::string* target, uint8_t back) {
    mString = target;
    push(back, ph_ID, 0);
  }
  // Appends like id_into(). A value such as name@label relies on this: the label is added behind
  // the name and the @ already in the string.
  void label_into(std::string* target, uint8_t back) {
    mString = target;
    push(back, ph_LABEL, LABEL_OPEN);
  }
  // Sets the phase directly and does not touch the phase stack. That fits because tag phases are
  // entered by assignment and not by push(), so the stack is empty again by the time a tag closes.
  void to_next() { mPhase = ph_NEXT; }
  // The token list creates and keeps the token; mToken only points to the latest one, which the
  // handlers go on filling.
  rRMToken* new_token() { return mToken = mTokens.NewToken(); }

  // Phases.
  void on_text_level(int32_t c);
  void on_control(int32_t c);
  void on_escape(int32_t c);
  void on_section(int32_t c);
  void on_structure(int32_t c);
  void on_metadata(int32_t c);
  void on_insertable(int32_t c);
  void on_property(int32_t c);
  void on_properties(int32_t c);
  void on_type(int32_t c);
  void on_value(int32_t c);
  void on_data(int32_t c);
  void on_number(int32_t c);
  void on_deref(int32_t c);
  void on_label(int32_t c);
  void on_embedded(int32_t c);

  // Helpers of the phases.
  // After the name of a named end: white space, comments, one label after the name, then `close`;
  // true when the tag closed.
  bool end_tail(int32_t c, std::string& label, int32_t close);
  // White space and comments until `close`; true when it came.
  bool closes(int32_t c, int32_t close);
  void make_tilde_text();
  void control_finish();
  rRMT_SECTION* new_section(uint8_t kind, std::string name);
  rRMT_STRUCTURE* new_structure(uint8_t kind, std::string name);
  rRMT_METADATA* new_metadata(uint8_t kind, std::string name);
  rRMT_INSERTABLE* new_insertable(uint8_t kind);
  // The list is stored in slot at once, so the token already owns it if the parse fails inside the
  // list.
  void start_properties(cRMProperties*& slot, uint8_t back, bool closing);
  void start_value(rRMValue* value, uint8_t back);
  void start_md_array(rRMT_METADATA* md);
  // Saves the context without changing the live fields. Callers then redirect only the fields that
  // the inner value needs, and restore() brings all of them back together.
  void save(uint8_t back) { mEntries.Push({back, mP, mZ, mL, mV}); }
  void restore();
  void finish(bool consume);
  void dsave(uint8_t back) { mDerefs.Push({back, mPath, mSegment}); }
  void deref_leave();
  rRMIndexEntry* new_index();
  void start_data(cEncoding*& slot, int32_t c);
  void embedded_check(rRMT_METADATA* md);
  void embedded_store(int64_t from, int64_t length);

  // Pairing of begin and end tags. walk_back visits the tokens before the current one, nearest
  // first, until visit answers true; with stop_at_section a section begin ends the walk.
  template <class Visit>
  void walk_back(bool stop_at_section, Visit&& visit) {
    // Positions count from 1 and the current token is the last, so with 5 tokens the walk visits
    // 4, 3, 2 and 1. With a single token it starts at 0 and visits nothing. The count is unsigned,
    // so at least one token must exist before the call.
    for (uint32_t i = mTokens.Count() - 1; i >= 1; --i) {
      rRMToken* t = mTokens.Token(i);
      // Tested before the visitor runs, so the section begin itself is not offered to it. Section
      // ends do not stop the walk.
      if (stop_at_section && t->kind == RMT_SECTION) return;
      if (visit(t)) return;
    }
  }
  // Pairs a named end's payload with the nearest begin payload of the same name and label that is
  // still open and that `open` accepts.
  template <class P, class Payload, class Open>
  void pair_named(uint8_t begin_kind, P* end, bool stop_at_section, Payload&& payload, Open&& open) {
    // The nearest begin without a partner wins, so equal names nest: after two open begins called
    // a, the first end takes the second begin and the next end takes the first. If nothing fits,
    // the end keeps no partner and no error is raised.
    walk_back(stop_at_section, [&](rRMToken* t) {
      if (t->kind != begin_kind) return false;
      P* b = payload(t);
      if (b == nullptr || b->partner != nullptr || !open(t, b) || b->name != end->name || b->label != end->label)
        return false;
      // The link is set on the payloads. The unnamed ends link the tokens instead, so the two
      // kinds of partner have to be looked up separately.
      b->partner = end;
      end->partner = b;
      return true;
    });
  }
  void pair_unnamed(uint8_t begin_kind);
  void pair_section();
  void pair_structure();
  void pair_metadata();
  void pair_span_property(rRMProperty* end);

  cParserRunemark* mParser;
  cRunemarkTokens& mTokens;
  cEncoding* mEn;

  uint8_t mPhase = ph_NEXT;
  // Sized for every uint8_t value, so any phase number is a valid index.
  uint8_t mSub[256] = {};
  pmk::cPhaseStack mPhases;
  cEntryStack mEntries;
  cDerefStack mDerefs;
  rRMToken* mToken = nullptr;
  cTextBuilder mBuilder;
  // Characters taken from the feed so far. It drives the progress report and serves as the error
  // position.
  int32_t mCount = 0;
  bool mAgain = false;

  // The value context.
  cRMProperties* mP = nullptr;
  // The property of mP whose value is being read; a comma in a record replaces it with a new one.
  rRMProperty* mZ = nullptr;
  // The list that takes the next element of an array or of a cast with several values; null while
  // a single value is read.
  cRMEntries* mL = nullptr;
  // The value being filled. It is null at the level of a metadata array, whose list hangs on the
  // tag itself and not on a value.
  rRMValue* mV = nullptr;
  // The property list that PROPERTIES fills. Kept apart from the value context: a record value
  // replaces that context's list, and the properties after it must still land in their own list.
  cRMProperties* mPropList = nullptr;
  // The property being read in a begin list, or in an end tag the one that waits to be paired once
  // its name is complete.
  rRMProperty* mProp = nullptr;
  bool mClosing = false;  // ")" closes the list (a record type declaration)

  cRMDeref* mPath = nullptr;
  rRMDerefSegment* mSegment = nullptr;
  rRMType* mType = nullptr;
  std::string* mString = nullptr;
  // Scratch text shared by numbers, character codes, dimensions and indexes, and also by a leading
  // name in a record entry. Each use has to be evaluated before the next one starts.
  std::string mNumber;
  uint8_t mNumberState = 0;
  cEncoding* mData = nullptr;
  uint8_t mDataState = 0;
  // The token of the latest section tag, begin or named end, since new_section() sets it for both
  // kinds. The next unnamed section end takes it as partner and clears it.
  rRMToken* mPendingSection = nullptr;
  // Set once the label being read has had its colon; from then on no separator belongs to it.
  bool mColon = false;
  // The alias states serve both type declarations and variables; this holds the sub-state to go on
  // with after the closing bracket.
  uint8_t mAliasBack = 0;

  // Embedded data after a metadata tag with a "delimiter" property.
  int64_t mEmFrom = 0;
  // Length of the data in raw positions of the source, used only while mEmDelimiter is null.
  int64_t mEmLength = 0;
  std::unique_ptr<cEncoding> mEmDelimiter;
  // The delimiter's code points, copied out so that each incoming character can be compared
  // without asking the encoding again.
  std::vector<int32_t> mEmPattern;
  struct rHeld {
    int32_t cp;
    int32_t raw;  // raw position where the character begins
  };
  // The end of the data read so far that could still be the start of the delimiter.
  std::vector<rHeld> mEmHeld;
  int32_t mEmRaw = 0;
  // Null until the first character after the tag arrives; only then is the token for the data
  // made.
  rRMToken* mEmToken = nullptr;
};

void cRunemarkMachine::err() const {
  // The text names the innermost phase, not the tag around it. An error at the seventh character
  // inside an array reads {VALUE,ARRAY,TextPoint:p,ByteOffs:7}, where p is the feed's own position
  // and 7 is mCount. The names come from the tables above and are empty for unnamed states.
  const uint8_t s = const_cast<cRunemarkMachine*>(this)->mSub[mPhase];
  std::string text = "{";
  text += rnmk_phase_name(mPhase);
  text += ',';
  text += rnmk_substate_name(mPhase, s);
  text += ",TextPoint:";
  text += std::to_string(mEn->DFPosition());
  text += ",ByteOffs:";
  text += std::to_string(mCount);
  text += '}';
  raise_parser(errRunemarkSyntaxError, text);
}

void cRunemarkMachine::Run(const cParserRunemark::tProgress& progress, int32_t& count) {
  // The tokens made before a failure stay, with their texts complete up to it. The failure that ends
  // the parse is what the caller reports; a text that cannot take its last code points then is
  // logged and counted, not raised over it.
  struct tFlushOnFailure {
    cRunemarkMachine& machine;
    // Comparing with the count at the start tells a failure of this parse from an unwinding that
    // was already under way when Run() was called. On a normal end the counts are equal and
    // nothing is done, as parse() has flushed by then.
    const int uncaught = std::uncaught_exceptions();
    ~tFlushOnFailure() {
      if (std::uncaught_exceptions() > uncaught)
        pmk::guarded_dropped(machine.mParser, [&] { machine.mBuilder.Flush(); });
    }
  } flush{*this};
  parse(progress, count);
}

// The end marker is not counted, so mCount stops at the number of real characters.
int32_t cRunemarkMachine::read_next() {
  const int32_t c = mEn->DFNext();
  if (c != pmk::errEncoding_NoDataAtThatPosition) ++mCount;
  return c;
}

// Editors put a byte-order mark at the start of a UTF-8 file. Read in 8-bit units it is the three
// characters EF BB BF, read as code points U+FEFF; either would become a stray text token. Only the
// very start holds a mark: the same characters anywhere else are text.
int32_t cRunemarkMachine::skip_byte_order_mark(int32_t first) {
  if (first == kByteOrderMark) return read_next();
  // Looks at the second and third characters by position, without moving the feed, so that a text
  // which merely begins with 0xEF loses nothing.
  if (first != 0xEF || mEn->Length() < 3 || mEn->Get(2) != 0xBB || mEn->Get(3) != 0xBF) return first;
  // Two reads pass over the rest of the mark and the third returns the first character of the
  // text. The mark stays in the count: for EF BB BF A, the A comes back with mCount at 4.
  read_next();
  read_next();
  return read_next();
}

void cRunemarkMachine::parse(const cParserRunemark::tProgress& progress, int32_t& count) {
  const int32_t length = mEn->Length();
  // Gives about fifteen reports whatever the length. For 300 characters step is 20, and reports
  // come at the first character and then at 20, 40 and so on up to 300.
  int32_t step = length / 15;
  if (step == 0) step = 1;  // short texts report every character
  mPhase = ph_NEXT;
  int32_t c = mEn->DFStart();
  if (c != pmk::errEncoding_NoDataAtThatPosition) mCount = 1;
  c = skip_byte_order_mark(c);
  // fresh is true when c has just been read and false when it is handed over again, so that one
  // character does not cause two progress reports.
  bool fresh = true, first = true;
  while (c != pmk::errEncoding_NoDataAtThatPosition) {
    // Updated before anything in this round can raise, so the caller learns the position even when
    // the parse fails.
    count = mCount;
    if (progress && fresh && (first || mCount == length || mCount % step == 0)) {
      first = false;
      // A false answer from the callback ends the parse with an error; the tokens made so far stay
      // in the list.
      if (!progress(mParser, double(mCount) * 100.0 / double(length)))
        pmk::error_raise(pmk::errProgressBreak, "{cParserRunemark.Open}");
    }
    // Other negative values are error codes of the source and must not reach the handlers, where
    // they would pass for control characters below 32.
    if (c < 0) {
      if (c == pmk::errEncoding_TextPointOutOfRange) raise_parser(errRunemarkParser, "{ch=errEncoding_TextPointOutOfRange}");
      pmk::error_raise_unit(c, pmk::error_message_encoding, "{cParserRunemark.Open}");
    }
    // Reset before each handover, because a handler only ever sets the flag.
    mAgain = false;
    hand(c);
    fresh = !mAgain;
    if (fresh) c = read_next();
  }
  count = mCount;
  // Has to come before the flush: a lone ~ at the very end becomes a text here, and its single
  // character still goes through the builder.
  finish_text();
  mBuilder.Flush();
}

// Decides whether the text may end in the current phase. At text level it may. A control run gets
// its last check, and a ~ with nothing after it becomes plain text. In other phases a tag is still
// open.
void cRunemarkMachine::finish_text() {
  switch (mPhase) {
    case ph_NEXT:
    case ph_TEXT:
    case ph_SPACE:
    case ph_NBSP: return;
    case ph_CONTROL: control_finish(); return;
    case ph_ESCAPE: make_tilde_text(); return;
    case ph_PHASE_ERROR: raise_parser(errRunemarkSyntaxError, "{ph_main=PHASE_ERROR}");
    default: break;
  }
  // Names the phase that was innermost at the end. A text that stops within a section's name gives
  // {ph_main=ID}, and one that stops within a value gives {ph_main=ENTRY}.
  std::string text = "{ph_main=";
  text += rnmk_phase_end_name(mPhase);
  text += '}';
  raise_parser(errRunemarkUnfinishedTag, text);
}

void cRunemarkMachine::hand(int32_t c) {
  switch (mPhase) {
    case ph_NEXT:
      // The token is made only when another character turns up, so a text that ends right after a
      // closed tag gets no empty token at its end.
      new_token();
      on_text_level(c);
      return;
    case ph_TEXT:
      // A character that can open another kind of token ends the text run. It is not lost: it
      // becomes the first character of the new token.
      if (c < 32 || c == ' ' || c == '~' || c == cnNoBreakSpace) {
        new_token();
        on_text_level(c);
      } else {
        mBuilder.Append(mToken->payload.text, c, "{token.data.SetLength}");
      }
      return;
    case ph_SPACE:
    case ph_NBSP:
      if (c == (mPhase == ph_SPACE ? ' ' : cnNoBreakSpace)) {
        ++mToken->payload.count;
      } else {
        new_token();
        on_text_level(c);
      }
      return;
    case ph_CONTROL: on_control(c); return;
    case ph_ESCAPE: on_escape(c); return;
    case ph_SECTION: on_section(c); return;
    case ph_STRUCTURE: on_structure(c); return;
    case ph_METADATA: on_metadata(c); return;
    case ph_INSERTABLE: on_insertable(c); return;
    case ph_PROPERTY: on_property(c); return;
    case ph_PROPERTIES: on_properties(c); return;
    case ph_TYPE: on_type(c); return;
    case ph_VALUE: on_value(c); return;
    case ph_DEREF: on_deref(c); return;
    case ph_LABEL: on_label(c); return;
    case ph_EMBEDDED: on_embedded(c); return;
    case ph_ID:
      // The first character outside the name closes the phase and goes to the enclosing tag, which
      // decides whether it may stand there.
      if (rnmk_is_name_char(c)) {
        *mString += char(c);
      } else {
        pop();
        again();
      }
      return;
    case ph_NUMB:
      if (rnmk_is_digit(c)) {
        mNumber += char(c);
      } else {
        pop();
        again();
      }
      return;
    case ph_COMMENT:
      // The first closing brace ends the comment whatever came before it, so comments do not nest.
      if (c == '}') pop();
      return;
    case ph_PHASE_ERROR: raise_parser(errRunemarkSyntaxError, "{ph_main=PHASE_ERROR}");
    default: err();
  }
}

// ---- Text level ----

void cRunemarkMachine::on_text_level(int32_t c) {
  // Gives the new token its kind from its first character. hand(), on_control() and on_escape()
  // call new_token() just before, so mToken is still without kind or payload here.
  rRMToken* t = mToken;
  if (c < 32) {
    auto* ctl = new rRMT_CONTROL();
    // Only the first character decides here. CR followed by LF is recognized later, in
    // on_control(), when the second one arrives.
    ctl->kind = c == 9 ? CTL_TAB : c == 13 ? CTL_CR : c == 10 ? CTL_LF : CTL_MIXED;
    t->payload.control = ctl;
    t->kind = RMT_CONTROL;
    ctl->text.assign(1, char(c));
    ctl->count = 1;
    mPhase = ph_CONTROL;
  } else if (c == ' ') {
    t->kind = RMT_SPACES;
    t->payload.count = 1;
    mPhase = ph_SPACE;
  } else if (c == '~') {
    mPhase = ph_ESCAPE;  // the token waits for its kind
  } else if (c == cnNoBreakSpace) {
    t->kind = RMT_NBSPACES;
    t->payload.count = 1;
    mPhase = ph_NBSP;
  } else {
    // The text is made before the kind is set, so a failure here leaves no token that claims to be
    // a text without having one.
    t->payload.text = new_text("{start_data,token.data.Adopt}");
    t->kind = RMT_TEXT;
    mBuilder.Append(t->payload.text, c, "{token.data.SetLength}");
    mPhase = ph_TEXT;
  }
}

void cRunemarkMachine::on_control(int32_t c) {
  if (c >= 32) {
    control_finish();
    new_token();
    on_text_level(c);
    return;
  }
  rRMT_CONTROL* ctl = mToken->payload.control;
  // The length before this character is added tells where in a CR LF pair the run stands.
  const size_t before = ctl->text.size();
  ctl->text += char(c);
  // From here on count stands for all characters of the run and no longer for repeats or line
  // ends. The kind stays mixed, as no later case changes it back.
  const auto mixed = [&] {
    ctl->kind = CTL_MIXED;
    ctl->count = int32_t(ctl->text.size());
  };
  // The kind is a guess that holds as long as the run stays regular. CR LF CR LF gives CTL_CRLF
  // with count 2. CR CR LF starts as CTL_CR with count 2 and turns into CTL_MIXED with count 3,
  // since LF makes a pair only right after a single first CR.
  switch (ctl->kind) {
    case CTL_TAB:
    case CTL_LF:
      if (c == ctl->text[0]) ++ctl->count; else mixed();
      break;
    case CTL_CR:
      if (c == 13) {
        ++ctl->count;
      } else if (c == 10 && before == 1) {
        ctl->kind = CTL_CRLF;
        ctl->count = 1;
      } else {
        mixed();
      }
      break;
    case CTL_CRLF:
      // CR and LF in turn: an even length so far expects CR, an odd one LF.
      if (c == (before % 2 == 0 ? 13 : 10)) {
        if (c == 10) ++ctl->count;
      } else {
        mixed();
      }
      break;
    default: mixed(); break;
  }
}

// An odd length means that the last CR never got its LF. For CR LF CR the count goes from 1 line
// end to 3 characters. This can be known only when the run is over, so it runs both from
// on_control() and at the end of the text.
void cRunemarkMachine::control_finish() {
  rRMT_CONTROL* ctl = mToken->payload.control;
  if (ctl->kind == CTL_CRLF && ctl->text.size() % 2 != 0) {
    ctl->kind = CTL_MIXED;
    ctl->count = int32_t(ctl->text.size());
  }
}

void cRunemarkMachine::make_tilde_text() {
  mToken->payload.text = new_text("{start_data,token.data.Adopt}");
  mToken->kind = RMT_TEXT;
  mBuilder.Append(mToken->payload.text, '~', "{token.data.SetLength}");
}

// The character after ~ selects the tag. The phase is assigned and not pushed, since ~ is met at
// text level, where there is nothing to come back to.
void cRunemarkMachine::on_escape(int32_t c) {
  switch (c) {
    case '(': mPhase = ph_INSERTABLE; sub() = INSERTABLE_OPEN; return;
    case ')': mToken->kind = RMT_LINE_BREAK; to_next(); return;
    case '<': mPhase = ph_PROPERTY; sub() = PROPERTY_OPEN; return;
    case '>':
      // An unnamed end is complete with this one character, so it is paired at once; named ends
      // have to wait until their name and label are read.
      mToken->kind = RMT_SPAN_END;
      pair_unnamed(RMT_SPAN);
      to_next();
      return;
    case '[': mPhase = ph_STRUCTURE; sub() = STRUCTURE_OPEN; return;
    case '\\': mPhase = ph_SECTION; sub() = SECTION_OPEN; return;
    case ']':
      mToken->kind = RMT_STRUCTURE_END;
      pair_unnamed(RMT_STRUCTURE);
      to_next();
      return;
    case '{': mPhase = ph_METADATA; sub() = METADATA_OPEN; return;
    case '}': mToken->kind = RMT_CLOSE; to_next(); return;
    default: break;
  }
  // No tag begins here, so the ~ stands for itself. The input ~~a becomes the one text ~~a, while
  // ~ a becomes a text, a space token and another text.
  make_tilde_text();
  if (c != '~' && (c < 32 || c == ' ' || c == cnNoBreakSpace)) {
    new_token();
    on_text_level(c);
    return;
  }
  mBuilder.Append(mToken->payload.text, c, "{token.data.SetLength}");
  mPhase = ph_TEXT;
}

// ---- Tags ----

rRMT_SECTION* cRunemarkMachine::new_section(uint8_t kind, std::string name) {
  auto* s = new rRMT_SECTION();
  mToken->payload.section = s;
  mToken->kind = kind;
  s->name = std::move(name);
  // Also set for named ends, so an unnamed end that follows one is linked to that end token.
  mPendingSection = mToken;
  return s;
}

rRMT_STRUCTURE* cRunemarkMachine::new_structure(uint8_t kind, std::string name) {
  auto* s = new rRMT_STRUCTURE();
  mToken->payload.structure = s;
  mToken->kind = kind;
  s->name = std::move(name);
  return s;
}

rRMT_METADATA* cRunemarkMachine::new_metadata(uint8_t kind, std::string name) {
  auto* m = new rRMT_METADATA();
  mToken->payload.metadata = m;
  mToken->kind = kind;
  m->name = std::move(name);
  return m;
}

// Differs from the three functions above: kind goes into the payload, while the token's own kind
// is fixed.
rRMT_INSERTABLE* cRunemarkMachine::new_insertable(uint8_t kind) {
  auto* i = new rRMT_INSERTABLE();
  mToken->payload.insertable = i;
  mToken->kind = RMT_INSERTABLE;
  i->kind = kind;
  return i;
}

void cRunemarkMachine::start_properties(cRMProperties*& slot, uint8_t back, bool closing) {
  slot = new cRMProperties();
  // Remembers where new properties belong. mProp starts as null because the list has no property
  // until the first name is read.
  mPropList = slot;
  mProp = nullptr;
  mClosing = closing;
  push(back, ph_PROPERTIES, PROPERTIES_IDVAR_BEFORE);
}

// Named ends of sections, structures and metadata share their sub-states from the name on.
static_assert(SECTION_EXIT_ID_END == STRUCTURE_EXIT_ID_END && SECTION_EXIT_ID_END == METADATA_EXIT_ID_END &&
              SECTION_EXIT_AFTER == STRUCTURE_EXIT_AFTER && SECTION_EXIT_AFTER == METADATA_EXIT_AFTER);

bool cRunemarkMachine::end_tail(int32_t c, std::string& label, int32_t close) {
  // Read through the SECTION constants, but sub() takes the slot of whichever tag phase is
  // current. That works only while the numbers checked above stay equal.
  const bool after_name = sub() == SECTION_EXIT_ID_END;
  if (rnmk_is_white(c)) {
    set_sub(SECTION_EXIT_AFTER);
  } else if (c == '{') {
    comment(SECTION_EXIT_AFTER);
  } else if (c == '@' && after_name) {
    // A label must follow the name directly. After white space or a comment the sub-state has
    // moved on, and an @ is a syntax error.
    label_into(&label, SECTION_EXIT_AFTER);
  } else if (c == close) {
    return true;
  } else {
    err();
  }
  return false;
}

bool cRunemarkMachine::closes(int32_t c, int32_t close) {
  if (c == close) return true;
  if (c == '{') {
    // Resumes at the sub-state it came from, so any number of comments may stand before the
    // closing character.
    comment(sub());
  } else if (!rnmk_is_white(c)) {
    err();
  }
  return false;
}

void cRunemarkMachine::on_section(int32_t c) {
  rRMT_SECTION* s = mToken->payload.section;
  switch (sub()) {
    case SECTION_OPEN:
    case SECTION_OPEN_AFTER:
      if (rnmk_is_white(c)) {
        // Leaving SECTION_OPEN shuts out the two forms that must follow the opening directly: a
        // second backslash for the unnamed end and ~ for a named end.
        set_sub(SECTION_OPEN_AFTER);
      } else if (c == '{') {
        comment(SECTION_OPEN_AFTER);
      } else if (rnmk_is_letter(c)) {
        s = new_section(RMT_SECTION, std::string(1, char(c)));
        id_into(&s->name, SECTION_ID_END);
      } else if (c == '@') {
        // A section with a label but no name is called text. The named end does the same below,
        // and pair_named() needs the names to be equal.
        s = new_section(RMT_SECTION, "text");
        label_into(&s->label, SECTION_IDLABEL_AFTER);
      } else if (c == '\\' && sub() == SECTION_OPEN) {
        mToken->kind = RMT_SECTION_END;
        // Without a pending section the end token stays unpaired. Clearing the pointer keeps a
        // second unnamed end from linking to the same tag.
        if (mPendingSection != nullptr) {
          mPendingSection->partner = mToken;
          mToken->partner = mPendingSection;
        }
        mPendingSection = nullptr;
        to_next();
      } else if (c == '~' && sub() == SECTION_OPEN) {
        set_sub(SECTION_EXIT_OPEN);
      } else {
        err();
      }
      return;
    case SECTION_ID_END:
    case SECTION_IDLABEL_AFTER:
      if (rnmk_is_white(c)) {
        set_sub(SECTION_IDLABEL_AFTER);
      } else if (c == '{') {
        comment(SECTION_IDLABEL_AFTER);
      } else if (c == '<') {
        start_properties(s->properties, SECTION_PROPERTIES_AFTER, false);
      } else if (c == '@' && sub() == SECTION_ID_END) {
        label_into(&s->label, SECTION_IDLABEL_AFTER);
      } else if (c == '\\') {
        to_next();
      } else {
        err();
      }
      return;
    case SECTION_EXIT_OPEN:
      if (rnmk_is_letter(c)) {
        s = new_section(RMT_SECTION_END, std::string(1, char(c)));
        id_into(&s->name, SECTION_EXIT_ID_END);
      } else if (c == '@') {
        s = new_section(RMT_SECTION_END, "text");
        label_into(&s->label, SECTION_EXIT_AFTER);
      } else {
        err();
      }
      return;
    case SECTION_EXIT_ID_END:
    case SECTION_EXIT_AFTER:
      // Pairing waits for the closing character, because the label is part of what must match and
      // is read within end_tail().
      if (!end_tail(c, s->label, '\\')) return;
      pair_section();
      return to_next();
    case SECTION_PROPERTIES_AFTER:
      if (closes(c, '\\')) to_next();
      return;
    default: err();
  }
}

void cRunemarkMachine::on_structure(int32_t c) {
  rRMT_STRUCTURE* s = mToken->payload.structure;
  switch (sub()) {
    case STRUCTURE_OPEN:
    case STRUCTURE_OPEN_AFTER:
      if (rnmk_is_white(c)) {
        set_sub(STRUCTURE_OPEN_AFTER);
      } else if (c == '{') {
        comment(STRUCTURE_OPEN_AFTER);
      } else if (rnmk_is_letter(c)) {
        s = new_structure(RMT_STRUCTURE, std::string(1, char(c)));
        id_into(&s->name, STRUCTURE_ID_END);
      } else if (c == '#') {
        s = new_structure(RMT_STRUCTURE, "");
        // A reference resumes behind the point where @ is allowed, so it takes no label, and
        // pair_structure() does not regard it as open.
        s->reference = 1;
        id_into(&s->name, STRUCTURE_ID_END_AFTER);
      } else if (c == ']') {
        to_next();  // an empty tag
      } else if (c == '~' && sub() == STRUCTURE_OPEN) {
        set_sub(STRUCTURE_EXIT_OPEN);
      } else {
        err();
      }
      return;
    case STRUCTURE_ID_END:
    case STRUCTURE_ID_END_AFTER:
      if (rnmk_is_white(c)) {
        set_sub(STRUCTURE_ID_END_AFTER);
      } else if (c == '{') {
        comment(STRUCTURE_ID_END_AFTER);
      } else if (c == '<') {
        start_properties(s->properties, STRUCTURE_PROPERTIES_AFTER, false);
      } else if (c == '@' && sub() == STRUCTURE_ID_END) {
        label_into(&s->label, STRUCTURE_ID_END_AFTER);
      } else if (c == ']') {
        to_next();
      } else {
        err();
      }
      return;
    case STRUCTURE_EXIT_OPEN:
      if (!rnmk_is_letter(c)) err();
      s = new_structure(RMT_STRUCTURE_END, std::string(1, char(c)));
      id_into(&s->name, STRUCTURE_EXIT_ID_END);
      return;
    case STRUCTURE_EXIT_ID_END:
    case STRUCTURE_EXIT_AFTER:
      if (!end_tail(c, s->label, ']')) return;
      pair_structure();
      return to_next();
    case STRUCTURE_PROPERTIES_AFTER:
      if (closes(c, ']')) to_next();
      return;
    default: err();
  }
}

// The entry stack is emptied so that its depth counts from this value. finish() relies on that: an
// empty stack means that the outermost value has ended and the enclosing phase takes over.
void cRunemarkMachine::start_value(rRMValue* value, uint8_t back) {
  mEntries.Clear();
  mL = nullptr;
  mV = value;
  push(back, ph_VALUE, VALUE_OPEN);
}

void cRunemarkMachine::start_md_array(rRMT_METADATA* md) {
  md->data.list = new cRMEntries();
  md->kind = MD_ARRAY;
  mEntries.Clear();
  mL = md->data.list;
  mV = nullptr;
  // Saved with a null mV, so that after the first element the machine is at VALUE_ARRAY with this
  // list, just as if an array value had been opened. The closing bracket then finds the stack
  // empty and leaves the VALUE phase.
  save(VALUE_ARRAY);
  mV = mL->NewValue();
  push(METADATA_PROPERTIES_AFTER, ph_VALUE, VALUE_OPEN);
}

void cRunemarkMachine::on_metadata(int32_t c) {
  rRMT_METADATA* md = mToken->payload.metadata;
  const uint8_t s = sub();
  const bool white = rnmk_is_white(c);
  switch (s) {
    case METADATA_OPEN:
    case METADATA_OPEN_AFTER:
    // Reached after a semicolon. Here another variable or type declaration may follow, or the tag
    // may close, but a plain name is not accepted.
    case METADATA_NEXT_TOKEN_AFTER:
      if (white) {
        if (s == METADATA_OPEN) set_sub(METADATA_OPEN_AFTER);
      } else if (c == '{') {
        comment(s == METADATA_OPEN ? METADATA_OPEN_AFTER : s);
      } else if (rnmk_is_letter(c) && s != METADATA_NEXT_TOKEN_AFTER) {
        md = new_metadata(RMT_METADATA, std::string(1, char(c)));
        id_into(&md->name, METADATA_ID_END);
      } else if (c == '#') {
        md = new_metadata(RMT_METADATA, "");
        md->variable = 1;
        id_into(&md->name, METADATA_VAR_END);
      } else if (c == '&') {
        set_sub(METADATA_TYPEDECL_BEFORE);
      } else if (c == '}') {
        to_next();
      } else if (c == '~' && s == METADATA_OPEN) {
        set_sub(METADATA_EXIT_OPEN);
      } else {
        err();
      }
      return;
    case METADATA_TYPEDECL_BEFORE:
      if (!rnmk_is_letter(c)) err();
      md = new_metadata(RMT_METADATA, std::string(1, char(c)));
      id_into(&md->name, METADATA_TYPEDECL_END);
      return;
    case METADATA_TYPEDECL_END:
    case METADATA_TYPEDECL_AFTER:
      if (white) {
        set_sub(METADATA_TYPEDECL_AFTER);
      } else if (c == '{') {
        comment(METADATA_TYPEDECL_AFTER);
      } else if (c == '(' && s == METADATA_TYPEDECL_END) {
        // The bracket must follow the name directly, because white space and comments move on to
        // METADATA_TYPEDECL_AFTER.
        mAliasBack = METADATA_TYPEDECL_AFTER;
        set_sub(METADATA_ALIAS_OPEN);
      } else if (c == '=') {
        set_sub(METADATA_TYPEDECL_ASSIGN);
      } else {
        err();
      }
      return;
    case METADATA_TYPEDECL_ASSIGN:
      if (white) return;
      if (c == '{') return comment(s);
      if (rnmk_is_letter(c) || c == '&') {
        md->type = mType = new rRMType();
        md->kind = MD_TYPE;
        push(METADATA_VAR_DATA_AFTER, ph_TYPE, TYPE_OPEN);
        // The letter or & was only looked at to choose this branch; the TYPE phase has to see it
        // again as the start of the type.
        again();
      } else if (c == '(') {
        // A record type is written as a property list in round brackets, so the last argument lets
        // a closing round bracket end the list.
        start_properties(md->data.properties, METADATA_VAR_DATA_AFTER, true);
        md->kind = MD_RECORD;
      } else {
        err();
      }
      return;
    case METADATA_ID_END:
    case METADATA_ID_END_AFTER:
    case METADATA_LABEL_AFTER:
      if (white) {
        if (s == METADATA_ID_END) set_sub(METADATA_ID_END_AFTER);
      } else if (c == '{') {
        comment(s == METADATA_ID_END ? METADATA_ID_END_AFTER : s);
      } else if (c == '<') {
        start_properties(md->data.properties, METADATA_PROPERTIES_AFTER, false);
        md->kind = MD_PROPERTIES;
      } else if (c == '@' && s == METADATA_ID_END) {
        label_into(&md->label, METADATA_LABEL_AFTER);
      } else if (c == '[' && s != METADATA_LABEL_AFTER) {
        start_md_array(md);
      } else if (c == '}') {
        to_next();
      } else {
        err();
      }
      return;
    case METADATA_ALIAS_OPEN:
      if (!rnmk_is_letter(c)) err();
      // The alias is kept in the label field. That causes no clash, since an @ label is read only
      // for tags with a plain name, and those take no alias.
      md->label.assign(1, char(c));
      id_into(&md->label, METADATA_ALIAS_END);
      return;
    case METADATA_ALIAS_END:
      if (c != ')') err();
      set_sub(mAliasBack);
      return;
    case METADATA_EXIT_OPEN:
      if (!rnmk_is_letter(c)) err();
      md = new_metadata(RMT_METADATA_END, std::string(1, char(c)));
      id_into(&md->name, METADATA_EXIT_ID_END);
      return;
    case METADATA_EXIT_ID_END:
    case METADATA_EXIT_AFTER:
      if (!end_tail(c, md->label, '}')) return;
      pair_metadata();
      return to_next();
    case METADATA_VAR_DATA_AFTER:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ';') {
        // Each declaration after a semicolon gets a token of its own, although all of them stand
        // in one tag.
        new_token();
        return set_sub(METADATA_NEXT_TOKEN_AFTER);
      }
      if (c == '}') return to_next();
      err();
    case METADATA_VAR_END:
    case METADATA_VAR_END_AFTER:
    case METADATA_ALIAS_AFTER:
    case METADATA_VAR_TYPE_AFTER:
      if (white) {
        if (s == METADATA_VAR_END) set_sub(METADATA_VAR_END_AFTER);
      } else if (c == '{') {
        comment(s == METADATA_VAR_END ? METADATA_VAR_END_AFTER : s);
      } else if (c == '(' && s == METADATA_VAR_END) {
        mAliasBack = METADATA_ALIAS_AFTER;
        set_sub(METADATA_ALIAS_OPEN);
      } else if (c == ':' && s != METADATA_VAR_TYPE_AFTER) {
        md->type = mType = new rRMType();
        push(METADATA_VAR_TYPE_AFTER, ph_TYPE, TYPE_OPEN);
      } else if (c == '<' && (s == METADATA_VAR_END || s == METADATA_VAR_END_AFTER)) {
        start_properties(md->data.properties, METADATA_PROPERTIES_AFTER, false);
        md->kind = MD_PROPERTIES;
      } else if (c == '=') {
        md->data.value = new rRMValue();
        md->kind = MD_VALUE;
        start_value(md->data.value, METADATA_VAR_DATA_AFTER);
      } else if (c == '[' && (s == METADATA_VAR_END || s == METADATA_VAR_END_AFTER)) {
        start_md_array(md);
      } else {
        err();
      }
      return;
    case METADATA_PROPERTIES_AFTER:
      if (!closes(c, '}')) return;
      // The order matters: embedded_check() may switch to ph_EMBEDDED, and a later to_next() would
      // undo that and have the data read as markup.
      to_next();
      embedded_check(md);
      return;
    default: err();
  }
}

void cRunemarkMachine::on_insertable(int32_t c) {
  // Null until a new_insertable() call has set the kind, so the branches of INSERTABLE_OPEN each
  // create their own payload before using it.
  rRMT_INSERTABLE* ins = mToken->kind == RMT_INSERTABLE ? mToken->payload.insertable : nullptr;
  const uint8_t s = sub();
  const bool white = rnmk_is_white(c);
  switch (s) {
    case INSERTABLE_OPEN:
      if (white) return;
      if (c == '{') return comment(s);
      if (rnmk_is_letter(c)) {
        ins = new_insertable(INS_NAME);
        ins->name.assign(1, char(c));
        id_into(&ins->name, INSERTABLE_ID_END);
      } else if (c == '#') {
        ins = new_insertable(INS_NAME);
        ins->variable = 1;
        id_into(&ins->name, INSERTABLE_VAR_END);
      } else if (c == cnQuote || c == '$' || c == '%') {
        ins = new_insertable(INS_DATA);
        start_data(ins->data.text, c);
        // The data sequence is the whole content here, not part of a value. With the entry stack
        // empty, finish() leaves the VALUE phase straight for INSERTABLE_PROPERTIES_AFTER.
        mEntries.Clear();
        push(INSERTABLE_PROPERTIES_AFTER, ph_VALUE, VALUE_DATA_SEQUENCE);
      } else if (c == '&') {
        ins = new_insertable(INS_CAST);
        ins->data.cast = new rRMCast();
        id_into(&ins->data.cast->name, INSERTABLE_CAST_ID_END);
      } else if (c == '~') {
        ins = new_insertable(INS_TILDE);
        // Counts the tildes inside the brackets only: ~(~~~) gives 3, one from here and two from
        // INSERTABLE_TILDES.
        ins->data.tildes = 1;
        set_sub(INSERTABLE_TILDES);
      } else if (c == ')') {
        to_next();  // an empty tag, or nothing after the last ";"
      } else {
        err();
      }
      return;
    case INSERTABLE_CAST_ID_END:
      if (c != '(') err();
      mEntries.Clear();
      mL = nullptr;
      mV = &ins->data.cast->value;
      push(INSERTABLE_CAST_ENTRY_AFTER, ph_VALUE, VALUE_OPEN);
      return;
    case INSERTABLE_CAST_ENTRY_AFTER:
    case INSERTABLE_CAST_NEXT_AFTER: {
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ')') return set_sub(INSERTABLE_PROPERTIES_AFTER);
      if (c != ',') err();
      rRMValue& holder = ins->data.cast->value;
      if (s == INSERTABLE_CAST_ENTRY_AFTER) {
        // A second value makes the cast's value a list whose first element is the first value.
        auto list = std::make_unique<cRMEntries>();
        // The first value is moved into the list before holder takes the list pointer. The other
        // way round, the pointer would overwrite the value that is to be kept.
        rnmk_value_move(holder, *list->NewValue());
        holder.data.list = list.release();
        holder.kind = ET_ARRAY;
      }
      mEntries.Clear();
      mL = holder.data.list;
      mV = mL->NewValue();
      push(INSERTABLE_CAST_NEXT_AFTER, ph_VALUE, VALUE_OPEN);
      return;
    }
    case INSERTABLE_ID_END:
    case INSERTABLE_ID_END_AFTER:
    case INSERTABLE_VAR_END:
    case INSERTABLE_PROPERTIES_AFTER:
      if (white) {
        if (s == INSERTABLE_ID_END || s == INSERTABLE_VAR_END) set_sub(INSERTABLE_ID_END_AFTER);
      } else if (c == '{') {
        comment(s == INSERTABLE_ID_END || s == INSERTABLE_VAR_END ? INSERTABLE_ID_END_AFTER : s);
      } else if (c == ')') {
        to_next();
      } else if (c == ';') {
        // Several insertables may share one pair of brackets; each becomes a token of its own.
        new_token();
        set_sub(INSERTABLE_OPEN);
      } else if (c == '<' && s != INSERTABLE_PROPERTIES_AFTER) {
        start_properties(ins->data.properties, INSERTABLE_PROPERTIES_AFTER, false);
      } else if (c == '@' && s == INSERTABLE_ID_END) {
        label_into(&ins->label, INSERTABLE_ID_END_AFTER);
      } else if ((c == '.' || c == '[') && s == INSERTABLE_VAR_END) {
        auto path = std::make_unique<cRMDeref>();
        // The variable's name becomes the first segment of the path. The . or [ that revealed the
        // path is handed over again, because the path phase has to act on it.
        rRMDerefSegment* first = path->NewSegment(ins->name);
        ins->data.path = path.release();
        ins->kind = INS_DEREF;
        mDerefs.Clear();
        mPath = ins->data.path;
        mSegment = first;
        push(INSERTABLE_PROPERTIES_AFTER, ph_DEREF, DEREF_SEGMENT);
        again();
      } else {
        err();
      }
      return;
    case INSERTABLE_TILDES:
      if (c == '~') {
        ++ins->data.tildes;
      } else {
        set_sub(INSERTABLE_PROPERTIES_AFTER);
        again();
      }
      return;
    default: err();
  }
}

void cRunemarkMachine::on_property(int32_t c) {
  const uint8_t s = sub();
  const bool white = rnmk_is_white(c);
  switch (s) {
    case PROPERTY_OPEN:
      if (c == '>') return to_next();  // an empty tag
      if (c == '~') return set_sub(PROPERTY_EXIT_OPEN);
      // The span's list ends the tag: after it the text goes on.
      mPhase = ph_NEXT;
      start_properties(mToken->payload.properties, 0, false);
      mToken->kind = RMT_SPAN;
      again();
      return;
    case PROPERTY_EXIT_OPEN:
    case PROPERTY_EXIT_OPEN_MORE: {
      if (!rnmk_is_letter(c) && c != '#') err();
      // Only the first name makes the payload. In ~<~bold;~italic> the second name arrives by way
      // of PROPERTY_EXIT_OPEN_MORE and is added to the same list, so there is one end token with
      // two properties.
      if (s == PROPERTY_EXIT_OPEN) {
        mToken->payload.properties = new cRMProperties();
        mToken->kind = RMT_SPAN_END;
      }
      rRMProperty* p = mToken->payload.properties->NewProperty();
      mProp = p;
      if (c == '#') p->reference = 1; else p->name->assign(1, char(c));
      id_into(p->name, PROPERTY_EXIT_AFTER);
      return;
    }
    case PROPERTY_EXIT_AFTER:
      if (!(white || c == ';' || c == '>' || c == '{')) err();
      // Runs after the name is complete and once for each name, so every property of an end tag
      // finds its own partners.
      pair_span_property(mProp);
      if (white) return set_sub(PROPERTY_EXIT_NEXT);
      if (c == ';') return set_sub(PROPERTY_EXIT_ESCAPE);
      if (c == '>') return to_next();
      return comment(PROPERTY_EXIT_NEXT);
    case PROPERTY_EXIT_ESCAPE:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == '>') return to_next();
      if (c == '~') return set_sub(PROPERTY_EXIT_OPEN_MORE);
      err();
    case PROPERTY_EXIT_NEXT:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ';') return set_sub(PROPERTY_EXIT_ESCAPE);
      if (c == '>') return to_next();
      err();
    default: err();
  }
}

// Reads name, optional type and optional value, separated by semicolons. In a;b:int=5 the first
// property ends right after its name and stays a flag, while b gets a type and then a value. White
// space and comments are accepted between any two parts.
void cRunemarkMachine::on_properties(int32_t c) {
  const uint8_t s = sub();
  if (rnmk_is_white(c)) return;
  if (c == '{') return comment(s);
  if (s == PROPERTIES_IDVAR_BEFORE) {
    if (rnmk_is_letter(c) || c == '#') {
      mProp = mPropList->NewProperty();
      if (c == '#') mProp->reference = 1; else mProp->name->assign(1, char(c));
      id_into(mProp->name, PROPERTIES_IDVAR_AFTER);
    } else if (c == '>') {
      pop();
    } else {
      err();
    }
    return;
  }
  switch (c) {
    case ')':
      // The round bracket is valid only for a list that start_properties() opened with closing
      // set.
      if (!mClosing) err();
      return pop();
    case ';': return set_sub(PROPERTIES_IDVAR_BEFORE);
    case '>': return pop();
    case ':':
      if (s != PROPERTIES_IDVAR_AFTER) err();
      mProp->type = mType = new rRMType();
      return push(PROPERTIES_TYPE_AFTER, ph_TYPE, TYPE_OPEN);
    case '=':
      // A value may follow the name or the type, but a second one after the first is an error.
      if (s == PROPERTIES_DATA_AFTER) err();
      // The value phase starts with this list as its context. It may move mP and mZ on to a nested
      // record, while mPropList and mProp stay here for the next property.
      mP = mPropList;
      mZ = mProp;
      return start_value(&mProp->value, PROPERTIES_DATA_AFTER);
    default: err();
  }
}

// Reads a type name with an optional & in front, and then either an alias in round brackets or
// dimensions in square ones. For int[3, 4] the dimensions hold the sizes 3 and 4, and for int[]
// they exist without a size.
void cRunemarkMachine::on_type(int32_t c) {
  const uint8_t s = sub();
  const bool white = rnmk_is_white(c);
  switch (s) {
    case TYPE_OPEN:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == '&') {
        mType->reference = 1;
        return set_sub(TYPE_OPEN_CAST);
      }
      [[fallthrough]];
    case TYPE_OPEN_CAST:
      if (!rnmk_is_letter(c)) err();
      mType->name.assign(1, char(c));
      return id_into(&mType->name, TYPE_NAME_END);
    case TYPE_NAME_END:
      // Round brackets belong to the type only after &. Otherwise the bracket is left to the
      // enclosing phase, like any other character that is not part of the name.
      if (c == '(' && mType->reference != 0) return id_into(&mType->alias, TYPE_ENUM_END);
      if (c == '[') {
        mType->dimensions = new cRMSize();
        return set_sub(TYPE_DIM_BEFORE);
      }
      pop();
      return again();
    case TYPE_ENUM_END:
      if (c != ')') err();
      return pop();
    case TYPE_DIM_BEFORE:
      if (white) return;
      if (c == '{') return comment(s);
      if (rnmk_is_digit(c)) {
        mNumber.assign(1, char(c));
        return push(TYPE_DIM_AFTER, ph_NUMB, 0);
      }
      if (c == ']') return pop();
      err();
    case TYPE_DIM_AFTER:
      if (!(white || c == ',' || c == ']' || c == '{')) err();
      // The size is stored only now, since the NUMB phase stops at the first character that is not
      // a digit and hands that character over here.
      mType->dimensions->NewSize(int32_t(pmk::text_to_int(mNumber, 1, 0)));
      if (c == ',') return set_sub(TYPE_DIM_BEFORE);
      set_sub(TYPE_DIM_NEXT);
      // White space, a comment or the closing bracket are left to TYPE_DIM_NEXT, so the size is
      // not stored a second time when more of them follow.
      return again();
    case TYPE_DIM_NEXT:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ',') return set_sub(TYPE_DIM_BEFORE);
      if (c == ']') return pop();
      err();
    default: err();
  }
}

// ---- Values ----

void cRunemarkMachine::restore() {
  rEntryContext context{};
  // Reached with an empty stack only if something asks for an outer value where there is none;
  // this ends the parse as a syntax error.
  if (!mEntries.Pop(context)) raise_parser(errRunemarkSyntaxError, "{pop_en_cache=PHASE_ERROR}");
  mSub[ph_VALUE] = context.substate;
  mP = context.properties;
  mZ = context.property;
  mL = context.list;
  mV = context.value;
}

// Ends the value just read. A nested one goes back to the saved context, the outermost one leaves
// the VALUE phase. With consume false the current character is not part of the value and goes to
// whatever resumes.
void cRunemarkMachine::finish(bool consume) {
  if (mEntries.Count() > 0) restore(); else pop();
  if (!consume) again();
}

void cRunemarkMachine::start_data(cEncoding*& slot, int32_t c) {
  slot = new_text("{ENTRY,dt.Adopt}");
  mData = slot;
  // The sign that opened the data selects the state of its first piece; later pieces are chosen in
  // on_data().
  mDataState = c == cnQuote ? dt_QUOTED : c == '$' ? dt_HEX_FIRST : dt_DEC_FIRST;
}

// Reads one value and, through the entry stack, those nested in it. For [1,2] the bracket saves
// VALUE_ARRAY and opens an element, and 1 saves VALUE_NUMBER_END. The comma ends the number, is
// handed on to store it, then returns to VALUE_ARRAY and opens the second element. The final
// bracket finds the stack empty and leaves the phase.
void cRunemarkMachine::on_value(int32_t c) {
  const uint8_t s = sub();
  const bool white = rnmk_is_white(c);
  rRMValue* v = mV;
  switch (s) {
    case VALUE_OPEN:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == '!' || c == '*') {
        v->kind = ET_BOOL;
        v->data.boolean = c == '*' ? 1 : 0;
        return finish(true);
      }
      if (c == cnQuote || c == '$' || c == '%') {
        // Cleared before the kind says ET_DATA, so the value holds no stray pointer if making the
        // text fails.
        v->data.text = nullptr;
        v->kind = ET_DATA;
        start_data(v->data.text, c);
        // When the data ends, finish() comes back to VALUE_DONE, which passes the character on to
        // the enclosing value.
        save(VALUE_DONE);
        return set_sub(VALUE_DATA_SEQUENCE);
      }
      if (c == '+' || c == '-' || rnmk_is_digit(c)) {
        save(VALUE_NUMBER_END);
        mNumberState = num_INT;
        // A plus sign is dropped and a minus sign is kept as the first character of the number
        // text.
        if (c == '+') mNumber.clear(); else mNumber.assign(1, char(c));
        return set_sub(VALUE_NUMBER);
      }
      if (rnmk_is_letter(c) || c == '#' || c == '@') {
        v->data.string = new std::string();
        if (c == '@') {
          v->kind = ET_LABEL;
          return label_into(v->data.string, VALUE_DONE);
        }
        v->kind = c == '#' ? ET_DEREF : ET_ID;
        if (c != '#') v->data.string->assign(1, char(c));
        return id_into(v->data.string, c == '#' ? VALUE_DEREF_AFTER : VALUE_ID_AFTER);
      }
      if (c == '&') {
        v->data.cast = new rRMCast();
        v->kind = ET_CAST;
        return id_into(&v->data.cast->name, VALUE_CAST_ID_END);
      }
      if (c == '(') {
        v->data.record = new cRMProperties();
        v->kind = ET_RECORD;
        // No context is saved here, because the caller's context went onto the stack before this
        // value was opened. Each entry then saves mP and mZ, so nested records come back to the
        // right list.
        mP = v->data.record;
        mZ = mP->NewProperty();
        return set_sub(VALUE_RECORD_OPEN);
      }
      if (c == '[') {
        save(VALUE_ARRAY);
        v->data.list = new cRMEntries();
        v->kind = ET_ARRAY;
        mL = v->data.list;
        // The sub-state stays VALUE_OPEN, so the next character starts the first element.
        mV = mL->NewValue();
        return;
      }
      // Nothing that starts a value: the property stays a flag.
      pop();
      return again();
    case VALUE_CAST_ID_END:
      if (c != '(') err();
      // Saved while mV is still the cast value, so that after the inner value the machine again
      // works on the cast and not on its content.
      save(VALUE_CAST_ENTRY_AFTER);
      mL = nullptr;
      mV = &v->data.cast->value;
      return set_sub(VALUE_OPEN);
    case VALUE_CAST_ENTRY_AFTER:
    case VALUE_CAST_NEXT_AFTER:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ')') return finish(true);
      if (c != ',') err();
      if (s == VALUE_CAST_ENTRY_AFTER) {
        // Several values: the cast's name is dropped and its values become a list.
        save(VALUE_DONE);
        auto list = std::make_unique<cRMEntries>();
        // The pointer is taken out before v->data receives the list, and the cast is deleted only
        // after its value has been moved into that list.
        rRMCast* cast = v->data.cast;
        rnmk_value_move(cast->value, *list->NewValue());
        v->data.list = list.release();
        v->kind = ET_ARRAY;
        delete cast;
        mL = v->data.list;
      }
      // Saved with the new list in mL, so each further comma finds the list to which the next
      // value must be added.
      save(VALUE_CAST_NEXT_AFTER);
      mV = mL->NewValue();
      return set_sub(VALUE_OPEN);
    // Only now is it clear what the name in a record entry was. In (a, b=2) the comma after a
    // makes it the value of an unnamed property, while the equals sign after b makes it the name
    // of the property that gets 2.
    case VALUE_RECORD_ID_AFTER:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ')' || c == ',') {
        mZ->value.data.string = new std::string(mNumber);
        mZ->value.kind = ET_ID;
        if (c == ')') return finish(true);
        mZ = mP->NewProperty();
        return set_sub(VALUE_RECORD_OPEN);
      }
      if (c != '=') err();
      *mZ->name = mNumber;
      save(VALUE_RECORD_ENTRY_AFTER);
      mL = nullptr;
      mV = &mZ->value;
      return set_sub(VALUE_OPEN);
    case VALUE_ID_AFTER:
      if (c == '@') {
        // Name and label are kept in one string with the @ between them, and the label phase
        // appends its part to it.
        v->kind = ET_IDLABEL;
        *v->data.string += '@';
        return label_into(v->data.string, VALUE_DONE);
      }
      return finish(false);
    case VALUE_ARRAY:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ']') return finish(true);
      if (c != ',') err();
      // The restored mL is the list outside this array, so the array's own list is taken from its
      // value. For a metadata array v is null and mL is already the right one.
      if (v != nullptr && v->kind == ET_ARRAY) mL = v->data.list;
      save(VALUE_ARRAY);
      mV = mL->NewValue();
      return set_sub(VALUE_OPEN);
    case VALUE_DEREF_AFTER:
      if (c == '.' || c == '[') {
        auto path = std::make_unique<cRMDeref>();
        // The name read so far becomes the first segment. Its string is then deleted, since
        // v->data is about to hold the path instead.
        rRMDerefSegment* first = path->NewSegment(*v->data.string);
        delete v->data.string;
        v->data.path = path.release();
        v->kind = ET_DEREF_PATH;
        mDerefs.Clear();
        mPath = v->data.path;
        mSegment = first;
        push(VALUE_DONE, ph_DEREF, DEREF_SEGMENT);
        return again();
      }
      return finish(false);
    case VALUE_NUMBER_END:
      // The state in which the number stopped decides its type: 12 is an integer, 0x1F is the
      // integer 31 with hex set, and 1.5 is a real number.
      if (mNumberState == num_INT) {
        v->data.integer = pmk::text_to_int(mNumber, 1, 0);
        v->kind = ET_INT;
      } else if (mNumberState == num_HEX) {
        v->data.integer = pmk::hex_to_int(mNumber, 9, 0);
        v->kind = ET_INT;
        v->hex = 1;
      } else {
        v->data.real = pmk::text_to_float(mNumber, 12, 0);
        v->kind = ET_REAL;
      }
      return finish(false);
    case VALUE_NUMBER: return on_number(c);
    case VALUE_RECORD_OPEN:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ')') return finish(true);
      if (rnmk_is_letter(c)) {
        // The name waits in mNumber until the next character shows whether it is a name or a
        // value.
        mNumber.assign(1, char(c));
        return id_into(&mNumber, VALUE_RECORD_ID_AFTER);
      }
      save(VALUE_RECORD_ENTRY_AFTER);
      mL = nullptr;
      mV = &mZ->value;
      // Anything but a letter can only be the value of an unnamed entry, so the value state gets
      // to see the character again.
      set_sub(VALUE_OPEN);
      return again();
    case VALUE_DATA_SEQUENCE: return on_data(c);
    case VALUE_DONE: return finish(false);
    case VALUE_RECORD_ENTRY_AFTER:
      if (white) return;
      if (c == '{') return comment(s);
      if (c == ')') return finish(true);
      if (c != ',') err();
      mZ = mP->NewProperty();
      return set_sub(VALUE_RECORD_OPEN);
    default: err();
  }
}

// Only collects the characters. When one does not fit, restore() returns to VALUE_NUMBER_END,
// which converts the text and passes the character on.
void cRunemarkMachine::on_number(int32_t c) {
  const bool digit = rnmk_is_digit(c);
  switch (mNumberState) {
    case num_INT:
      if (digit) {
        mNumber += char(c);
      } else if (c == '.') {
        mNumber += '.';
        mNumberState = num_FRACTION;
      } else if ((c == 'x' || c == 'X') && (mNumber == "0" || mNumber == "-0")) {
        mNumber.clear();
        mNumberState = num_HEX;
      } else {
        restore();
        again();
      }
      return;
    case num_FRACTION:
      if (digit) {
        mNumber += char(c);
      } else if (c == 'e' || c == 'E') {
        mNumber += char(c);
        mNumberState = num_EXP_SIGN;
      } else {
        restore();
        again();
      }
      return;
    case num_EXP_SIGN:
      // An exponent needs a fraction point before it and a sign after the e: 1.5e+3 is read as a
      // number, while 1.5e3 is a syntax error.
      if (c != '+' && c != '-') err();
      mNumber += char(c);
      mNumberState = num_EXP_FIRST;
      return;
    case num_EXP_FIRST:
      if (!digit) err();
      mNumber += char(c);
      mNumberState = num_EXP;
      return;
    default:
      // Decimal exponents and hex numbers share this branch and differ only in the digits they
      // accept.
      if (mNumberState == num_EXP ? digit : rnmk_is_hex_digit(c)) {
        mNumber += char(c);
      } else {
        restore();
        again();
      }
      return;
  }
}

// Reads text pieces and character codes into one text. With double quotes, "a"+%10+"b" gives the
// three code points a, 10 and b. Codes may also follow each other directly: %13%10 gives 13 and 10
// without a plus sign.
void cRunemarkMachine::on_data(int32_t c) {
  const bool white = rnmk_is_white(c);
  // After a code: its code point, then what may follow it.
  const auto code_done = [&](int32_t cp) {
    // The code is complete only when a character after its digits arrives, so the point is added
    // first and that character is judged afterwards.
    mBuilder.Append(mData, cp, "{ENTRY,dt.SetLength}");
    if (white) {
      mDataState = dt_CODE_AFTER;
    } else if (c == '{') {
      mDataState = dt_CODE_AFTER;
      comment(VALUE_DATA_SEQUENCE);
    } else if (c == '$') {
      mDataState = dt_HEX_FIRST;
    } else if (c == '%') {
      mDataState = dt_DEC_FIRST;
    } else if (c == '+') {
      mDataState = dt_NEXT_PIECE;
    } else {
      finish(false);
    }
  };
  switch (mDataState) {
    case dt_NEXT_PIECE:
      if (white) return;
      if (c == '{') return comment(VALUE_DATA_SEQUENCE);
      if (c == cnQuote) mDataState = dt_QUOTED;
      else if (c == '$') mDataState = dt_HEX_FIRST;
      else if (c == '%') mDataState = dt_DEC_FIRST;
      else {
        restore();
        again();
      }
      return;
    case dt_DEC_FIRST:
    case dt_HEX_FIRST:
      if (!(mDataState == dt_DEC_FIRST ? rnmk_is_digit(c) : rnmk_is_hex_digit(c))) err();
      mNumber.assign(1, char(c));
      mDataState = mDataState == dt_DEC_FIRST ? dt_DEC : dt_HEX;
      return;
    case dt_DEC:
      if (rnmk_is_digit(c)) {
        // Ten digits is the most for a decimal code and eight for a hex code; one more is a syntax
        // error.
        if (mNumber.size() >= 10) err();
        mNumber += char(c);
        return;
      }
      return code_done(int32_t(pmk::text_to_int(mNumber, 1, 0)));
    case dt_HEX:
      if (rnmk_is_hex_digit(c)) {
        if (mNumber.size() >= 8) err();
        mNumber += char(c);
        return;
      }
      return code_done(int32_t(pmk::hex_to_int(mNumber, 1, 0)));
    case dt_QUOTED:
      // Control characters cannot stand inside quotes; they have to be written as codes, such as
      // %10.
      if (c < 32) err();
      if (c == cnQuote) {
        mDataState = dt_QUOTE_END;
        return;
      }
      return mBuilder.Append(mData, c, "{ENTRY,dt.SetLength}");
    case dt_QUOTE_END:
    case dt_CODE_AFTER:
      if (white) return;
      if (c == '{') return comment(VALUE_DATA_SEQUENCE);
      if (c == '+') {
        mDataState = dt_NEXT_PIECE;
        return;
      }
      if (c == cnQuote && mDataState == dt_QUOTE_END) {
        // A doubled quote, or two quoted pieces apart: the quote character itself.
        mBuilder.Append(mData, cnQuote, "{ENTRY,dt.SetLength}");
        mDataState = dt_QUOTED;
        return;
      }
      return finish(false);
    default: err();
  }
}

// ---- Reference paths ----

void cRunemarkMachine::deref_leave() {
  // Ends a path at a character that is not part of it. A path inside an index returns to the outer
  // path, and the outermost path leaves the phase. Either way the character goes on to whatever
  // resumes.
  rDerefContext context{};
  if (mDerefs.Pop(context)) {
    mSub[ph_DEREF] = context.substate;
    mPath = context.path;
    mSegment = context.segment;
  } else {
    pop();
  }
  again();
}

rRMIndexEntry* cRunemarkMachine::new_index() {
  // The index list is made when the first index arrives, so a segment without brackets keeps a
  // null pointer. In a[1,2] both entries go into the same list.
  if (mSegment->index == nullptr) mSegment->index = new cRMIndex();
  return mSegment->index->NewIndex();
}

// In a.b[1,#c].d the number becomes an index of segment b, and # starts a path of its own for c.
// The closing bracket ends that inner path, is handed to the outer one and closes the index there,
// and the dot then opens segment d.
void cRunemarkMachine::on_deref(int32_t c) {
  const uint8_t s = sub();
  switch (s) {
    case DEREF_DEREF_OPEN:
      if (!rnmk_is_letter(c)) err();
      mSegment = mPath->NewSegment(std::string(1, char(c)));
      return set_sub(DEREF_SEGMENT);
    case DEREF_SEGMENT:
      if (c == '.') return set_sub(DEREF_DEREF_OPEN);
      if (rnmk_is_name_char(c)) {
        *mSegment->name += char(c);
        return;
      }
      if (c == '[') return set_sub(DEREF_INDEX_OPEN);
      return deref_leave();
    case DEREF_INDEX_OPEN:
      if (rnmk_is_white(c)) return;
      if (c == '{') return comment(s);
      if (rnmk_is_digit(c)) {
        mNumber.assign(1, char(c));
        return push(DEREF_INDEX_NUMBER, ph_NUMB, 0);
      }
      if (c == '#') {
        auto nested = std::make_unique<cRMDeref>();
        // The path is held by a smart pointer until its index entry exists, so it is freed if
        // making the entry fails.
        rRMIndexEntry* index = new_index();
        index->data.path = nested.release();
        index->is_reference = 1;
        // Must be saved before mPath and mSegment are redirected, or the outer path could not be
        // found again.
        dsave(DEREF_INDEX_AFTER);
        mPath = index->data.path;
        // There is no segment yet; DEREF_DEREF_OPEN creates one with the first letter and refuses
        // anything else.
        mSegment = nullptr;
        return set_sub(DEREF_DEREF_OPEN);
      }
      err();
    case DEREF_INDEX_NUMBER: {
      rRMIndexEntry* index = new_index();
      index->data.value = int32_t(pmk::text_to_int(mNumber, 1, 0));
      set_sub(DEREF_INDEX_AFTER);
      return again();
    }
    case DEREF_INDEX_AFTER:
      if (rnmk_is_white(c)) return;
      if (c == '{') return comment(s);
      if (c == ',') return set_sub(DEREF_INDEX_OPEN);
      if (c == ']') return set_sub(DEREF_INDEX_CLOSED);
      err();
    case DEREF_INDEX_CLOSED:
      if (c == '.') return set_sub(DEREF_DEREF_OPEN);
      // One pair of brackets per segment: a second [ is not part of the path and goes to the
      // enclosing phase.
      return deref_leave();
    default: err();
  }
}

// ---- Labels ----

void cRunemarkMachine::on_label(int32_t c) {
  const uint8_t s = sub();
  switch (s) {
    case LABEL_OPEN:
    case LABEL_NEST_END:
      // Reset only at the start of a label. LABEL_NEST_END is reached after each separator and
      // must keep the flag.
      if (s == LABEL_OPEN) mColon = false;
      if (c == cnQuote) return set_sub(LABEL_STRING);
      // A segment must begin with a name character or a quote, so an empty segment such as the one
      // in a..b is an error.
      if (!rnmk_is_name_char(c)) err();
      *mString += char(c);
      return set_sub(LABEL_SEGMENT);
    case LABEL_SEGMENT:
    case LABEL_QUOTE_END:
      // After a closing quote no name character may follow in the same segment; only a further
      // quote or a separator continues the label.
      if (rnmk_is_name_char(c) && s == LABEL_SEGMENT) {
        *mString += char(c);
      } else if (c == cnQuote && s == LABEL_QUOTE_END) {
        *mString += '"';
        set_sub(LABEL_STRING);
      } else if ((c == '.' || c == ':') && !mColon) {
        // After a ":" the next separator belongs to the enclosing tag.
        if (c == ':') mColon = true;
        *mString += char(c);
        set_sub(LABEL_NEST_END);
      } else {
        pop();
        again();
      }
      return;
    case LABEL_STRING:
      if (c == cnQuote) return set_sub(LABEL_QUOTE_END);
      // A label is stored with one byte per character, so code points above 255 do not fit.
      if (c < 32 || c > 255) err();
      *mString += char(c);
      return;
    default: err();
  }
}

// ---- Embedded data ----

void cRunemarkMachine::embedded_check(rRMT_METADATA* md) {
  // Called right after a metadata tag has closed. If its list has a delimiter property, what
  // follows is raw data and not markup. A number gives the data's length, and a text or a name
  // gives the sequence that ends it. Any other kind of value leaves the machine at text level.
  if (md->kind != MD_PROPERTIES || md->data.properties == nullptr) return;
  rRMProperty* p = md->data.properties->FirstProperty();
  while (p != nullptr && !is_key(*p->name, "DELIMITER")) p = p->next;
  if (p == nullptr) return;
  const rRMValue& v = p->value;
  // Clears what an earlier block of embedded data has left, so the choice between length and
  // delimiter depends only on this tag.
  mEmPattern.clear();
  mEmHeld.clear();
  mEmDelimiter.reset();
  mEmToken = nullptr;
  if (v.kind == ET_INT || v.kind == ET_REAL) {
    mEmLength = v.kind == ET_INT ? v.data.integer : int64_t(v.data.real);
  } else if (v.kind == ET_DATA) {
    // The last characters of the delimiter may still wait in the builder, and a clone made before
    // the flush would lack them.
    mBuilder.Flush();
    mEmDelimiter.reset(v.data.text->Clone(true));
    if (mEmDelimiter == nullptr) raise_parser(errRunemarkSyntaxError, "{del.entry.edata.Clone}");
  } else if (v.kind == ET_ID) {
    // A name is held as a plain string, so it is turned into an encoding here. The match and the
    // delimiter token then work the same way for both forms.
    mEmDelimiter = std::make_unique<cEncoding>();
    const int32_t r = mEmDelimiter->AdoptCharString(*v.data.string, 0, false);
    if (r != int32_t(v.data.string->size())) raise_parser(errRunemarkSyntaxError, "{mt_delim.Adopt}");
  } else {
    return;
  }
  if (mEmDelimiter != nullptr) {
    const int32_t n = mEmDelimiter->Length();
    for (int32_t i = 1; i <= n; ++i) mEmPattern.push_back(mEmDelimiter->Get(i));
  }
  // Taken when the closing brace has been read, so it marks where the data begins.
  mEmFrom = mEn->DFRawPosition();
  mEmRaw = int32_t(mEmFrom);
  mPhase = ph_EMBEDDED;
}

void cRunemarkMachine::embedded_store(int64_t from, int64_t length) {
  // The flow is attached to the token before anything can fail, so the token owns it from the
  // start.
  mEmToken->payload.embedded = new pmk::cWriteFlow(pmk::cWriteFlow::CreateFrom(1, length > 0 ? length : 0, nullptr));
  pmk::cWriteFlow* out = mEmToken->payload.embedded;
  if (length >= 1 && !out->Open()) raise_parser(errRunemarkParser, "{not token.embedded.Open}");
  void* buffer = nullptr;
  // Data shorter than 1 or longer than INT32_MAX ends the parse with an error, as does a failed
  // allocation.
  if (length < 1 || length > INT32_MAX || !pmk::mem_alloc(buffer, length))
    raise_parser(errRunemarkParser, "{not mem_alloc(embf,emal)}");
  // Frees the buffer on each way out, including the raises below.
  const std::unique_ptr<void, void (*)(void*)> keep(buffer, [](void* b) { pmk::mem_free(b); });
  // The data is copied from the source by raw position, so the bytes are kept as they are and do
  // not pass through code points.
  if (from > INT32_MAX || !mEn->DFRawRead(int32_t(from), int32_t(length), buffer))
    raise_parser(errRunemarkParser, "{not en.DFRawRead(em_from,emal,embf)}");
  if (!out->Write(buffer, int32_t(length))) raise_parser(errRunemarkParser, "{not token.embedded.Write(embf,emal)}");
}

void cRunemarkMachine::on_embedded(int32_t c) {
  if (mEmToken == nullptr) {
    mEmToken = new_token();
    mEmToken->kind = RMT_EMBEDDED;
  }
  // The position after the previous character is where this one begins, which gives each held
  // character its start.
  const int32_t before = mEmRaw;
  mEmRaw = mEn->DFRawPosition();
  if (mEmDelimiter == nullptr) {
    // With mEmFrom at 100 and a length of 4, characters of one byte end at 101 to 104, and the
    // fourth closes the token. A wider character that goes past the end closes it too, but only
    // the stated length is stored.
    if (mEmRaw >= mEmFrom + mEmLength) {
      embedded_store(mEmFrom, mEmLength);
      to_next();
    }
    return;
  }
  // Delimiter mode: the characters of a pending partial match are held with where they begin,
  // so that a failed match can be tried again from the next of them.
  if (!mEmPattern.empty()) {
    mEmHeld.push_back({c, before});
    // Checks whether the held characters are a beginning of the delimiter; they never outnumber
    // the pattern. For the delimiter aab and the data aaab, the third a breaks the match, the
    // first a is dropped, and the remaining aa is completed by b. The data is then the single byte
    // a.
    const auto matches = [&] {
      for (size_t i = 0; i < mEmHeld.size(); ++i)
        if (mEmHeld[i].cp != mEmPattern[i]) return false;
      return true;
    };
    while (!mEmHeld.empty() && !matches()) mEmHeld.erase(mEmHeld.begin());
    if (mEmHeld.size() < mEmPattern.size()) return;
  }
  // The data ends where the delimiter's first character begins; the delimiter itself goes into the
  // next token.
  const int64_t end = mEmPattern.empty() ? mEmFrom : mEmHeld.front().raw;
  embedded_store(mEmFrom, end - mEmFrom);
  rRMToken* d = new_token();
  // The token takes over the encoding, so no second copy of the delimiter is made.
  d->payload.text = mEmDelimiter.release();
  d->kind = RMT_DELIMITER;
  to_next();
}

// ---- Pairing ----

void cRunemarkMachine::pair_unnamed(uint8_t begin_kind) {
  rRMToken* end = mToken;
  walk_back(true, [&](rRMToken* t) {
    // The nearest begin of this kind that has no partner yet is taken, so nested pairs close from
    // the inside out.
    if (t->kind != begin_kind || t->partner != nullptr) return false;
    t->partner = end;
    end->partner = t;
    return true;
  });
}

// A named section end closes the nearest earlier section of that name and label that is still open,
// so that two sections of one name, each closed by its own named end, are two blocks.
void cRunemarkMachine::pair_section() {
  // The walk must not stop at sections here, since the begin it looks for is a section itself. The
  // extra test passes over a section that an unnamed end has already closed, because that link is
  // on the token and not on the payload.
  pair_named(RMT_SECTION, mToken->payload.section, false, [](rRMToken* t) { return t->payload.section; },
             [](const rRMToken* t, const rRMT_SECTION*) { return t->partner == nullptr; });
}

void cRunemarkMachine::pair_structure() {
  // The walk ends at the nearest section begin, so a structure is not closed from another section.
  // Tags written with # are references and open nothing.
  pair_named(RMT_STRUCTURE, mToken->payload.structure, true, [](rRMToken* t) { return t->payload.structure; },
             [](const rRMToken*, const rRMT_STRUCTURE* b) { return b->reference == 0; });
}

void cRunemarkMachine::pair_metadata() {
  pair_named(RMT_METADATA, mToken->payload.metadata, true, [](rRMToken* t) { return t->payload.metadata; },
             [](const rRMToken*, const rRMT_METADATA* b) {
               // Only a tag with a property list or an array can be open. A plain name, a variable
               // or a type declaration has no end of its own.
               return b->variable == 0 && (b->kind == MD_PROPERTIES || b->kind == MD_ARRAY);
             });
}

// One end property closes the same-named open property of every open span back to the section
// start, and keeps the earliest of them as its own partner.
void cRunemarkMachine::pair_span_property(rRMProperty* end) {
  // The visitor answers false even after a match, so the walk goes on to the section start. If
  // tokens 3 and 7 both open bold, the end is first linked to 7 and then to 3, which stays as its
  // partner, while both begins point to the end.
  walk_back(true, [&](rRMToken* t) {
    if (t->kind != RMT_SPAN || t->payload.properties == nullptr) return false;
    for (rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
      // A # name and a plain name of the same spelling are different properties and do not close
      // each other.
      if (p->partner == nullptr && p->reference == end->reference && *p->name == *end->name) {
        p->partner = end;
        end->partner = p;
        break;
      }
    }
    return false;
  });
}

}  // namespace

const char* rnmk_phase_name(uint8_t phase) {
  // Unknown numbers give an empty string and not null, so the error texts can append the result
  // without a check.
  for (const rPhaseName& p : kPhaseNames)
    if (p.phase == phase) return p.name;
  return "";
}

const char* rnmk_phase_end_name(uint8_t phase) {
  for (const rPhaseName& p : kPhaseNames)
    if (p.phase == phase) return p.end_name;
  return "";
}

const char* rnmk_substate_name(uint8_t phase, uint8_t substate) {
  // A pair that is listed with an empty text gives the same result as one that is not listed.
  for (const rSubstateName& s : kSubstateNames)
    if (s.phase == phase && s.substate == substate) return s.name;
  return "";
}

cParserRunemark::cParserRunemark() : mTokens(new cRunemarkTokens()) {}

// The tokens belong to the parser object and end with it, so pointers to them must not be kept
// longer.
cParserRunemark::~cParserRunemark() { delete mTokens; }

bool cParserRunemark::OpenEncoding(cEncoding* encoding, const tProgress& progress) {
  // Once a parse has succeeded, further calls return true at once and the new source is not looked
  // at.
  if (mParsed != 0) return true;
  // Kept outside the guarded block, because it has to be readable after a failure has left that
  // block.
  int32_t count = 0;
  const bool ok = pmk::guarded(this, [&] {
    // Checked inside the guarded block, so a bad argument comes back as a false result like any
    // other error of the parse.
    if (encoding == nullptr) raise_parser(errRunemarkParser, "{en=NIL}");
    if (!encoding->IsAssociated()) raise_parser(errRunemarkParser, "{not en.IsAssociated}");
    cRunemarkMachine machine(this, *mTokens, encoding);
    machine.Run(progress, count);
  });
  if (ok) {
    mParsed = 1;
    mErrorPosition = 0;
  } else {
    // The number of characters taken when the parse stopped; 0 if it failed before the first one.
    mErrorPosition = count;
  }
  return ok;
}

bool cParserRunemark::Open(pmk::cFlow* flow, const tProgress& progress) {
  if (mParsed != 0) return true;
  // Declared outside the guarded block so that the encoding lives until OpenEncoding() has
  // finished; it is freed on return, while the tokens stay.
  std::unique_ptr<cEncoding> encoding;
  const bool ok = pmk::guarded(this, [&] {
    if (flow == nullptr) raise_parser(errRunemarkParser, "{flow=NIL}");
    if (!flow->IsOpened()) raise_parser(errRunemarkParser, "{not flow.IsOpened}");
    int32_t error = 0;
    encoding.reset(pmk::encoding_attach(flow, 1, "", error));
    if (encoding == nullptr) raise_parser(errRunemarkParser, "{not encoding_attach(flow,1)}");
  });
  // Nothing has been parsed at this point, so the error position is left as it was.
  if (!ok) return false;
  return OpenEncoding(encoding.get(), progress);
}

}  // namespace mkp
