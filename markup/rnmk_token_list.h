// The token list of a parsed Runemark text: tokens with their kinds and payloads (text runs, tags
// with names, labels and property lists, values of every kind, nested lists, records and reference
// paths). Every reader of a Runemark document walks it; the records are part of that interface.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_array.h"

namespace pmk {
class cEncoding;
class cWriteFlow;
}  // namespace pmk

namespace mkp {

// Token kinds.
enum : uint8_t {
  RMT_EMPTY = 0,  // an empty tag such as "~<>": no payload
  RMT_CONTROL = 1,
  RMT_TEXT = 2,
  RMT_SPACES = 3,
  RMT_NBSPACES = 4,
  RMT_SECTION = 5,
  RMT_SECTION_END = 6,
  RMT_SPAN = 7,
  RMT_SPAN_END = 8,
  RMT_METADATA = 9,
  RMT_METADATA_END = 10,
  RMT_STRUCTURE = 11,
  RMT_STRUCTURE_END = 12,
  RMT_INSERTABLE = 13,
  RMT_LINE_BREAK = 14,
  RMT_CLOSE = 15,
  RMT_EMBEDDED = 16,
  RMT_DELIMITER = 17,
};

// Control kinds of a run of code points below 32.
enum : uint8_t { CTL_MIXED = 0, CTL_TAB = 1, CTL_CR = 2, CTL_LF = 3, CTL_CRLF = 4 };

// Metadata kinds.
enum : uint8_t { MD_PLAIN = 0, MD_PROPERTIES = 1, MD_ARRAY = 2, MD_VALUE = 3, MD_TYPE = 4, MD_RECORD = 5 };

// Insertable kinds.
enum : uint8_t { INS_NAME = 1, INS_CAST = 2, INS_DEREF = 3, INS_DATA = 4, INS_TILDE = 5 };

// Value kinds.
enum : uint8_t {
  ET_FLAG = 0,
  ET_INT = 1,
  ET_REAL = 2,
  ET_BOOL = 3,
  ET_DATA = 4,
  ET_ID = 5,
  ET_LABEL = 6,
  ET_IDLABEL = 7,
  ET_DEREF = 8,
  ET_DEREF_PATH = 9,
  ET_ARRAY = 10,
  ET_RECORD = 11,
  ET_CAST = 12,
};

class cRMProperties;
class cRMEntries;
class cRMDeref;
class cRMIndex;
class cRMSize;
struct rRMCast;

// A value: a list element (entry of cRMEntries) or held inside a property or cast. Plain bytes: the
// kind decides which member of data is meaningful and how it is freed.
struct rRMValue {
  rRMValue* next;  // list link (nil for a value held inside a record)
  uint8_t kind;
  uint8_t hex;     // 1 when an integer was written with "0x"
  union {
    int64_t integer;       // ET_INT
    double real;           // ET_REAL
    uint8_t boolean;       // ET_BOOL
    pmk::cEncoding* text;  // ET_DATA
    std::string* string;   // ET_ID, ET_LABEL, ET_IDLABEL, ET_DEREF (never nil)
    cRMDeref* path;        // ET_DEREF_PATH
    cRMEntries* list;      // ET_ARRAY
    cRMProperties* record; // ET_RECORD
    rRMCast* cast;         // ET_CAST
  } data;
};

// A type after ":" (property or metadata declaration).
struct rRMType {
  std::string name;
  std::string alias;
  uint8_t reference = 0;      // written with "&"
  cRMSize* dimensions = nullptr;
};

// A cast "&name(value)".
struct rRMCast {
  std::string name;
  rRMValue value{};
};

// A property (entry of cRMProperties).
struct rRMProperty {
  rRMProperty* next;
  std::string* name;     // without "#"; never nil once the parser made the entry
  rRMType* type;         // or nil
  uint8_t reference;     // the name was written after "#"
  rRMValue value;        // its next stays nil; ET_FLAG when written without "="
  rRMProperty* partner;  // pairs a span's property and the span end's property
};

// A reference path segment (entry of cRMDeref), an index (entry of cRMIndex), a dimension (entry of cRMSize).
struct rRMDerefSegment {
  rRMDerefSegment* next;
  std::string* name;
  cRMIndex* index;  // or nil
};
struct rRMIndexEntry {
  rRMIndexEntry* next;
  uint8_t is_reference;
  union {
    int32_t value;   // is_reference 0
    cRMDeref* path;  // is_reference 1
  } data;
};
struct rRMSizeEntry {
  rRMSizeEntry* next;
  int32_t value;
};

// Payload records of tokens.
struct rRMT_CONTROL {
  uint8_t kind = CTL_MIXED;
  std::string text;   // the run's characters
  int32_t count = 0;  // characters, or CR LF pairs for CTL_CRLF
};
struct rRMT_SECTION {
  std::string name;
  std::string label;
  cRMProperties* properties = nullptr;
  rRMT_SECTION* partner = nullptr;  // of a named end and its begin
};
struct rRMT_STRUCTURE {
  std::string name;
  std::string label;
  uint8_t reference = 0;  // written "~[#name"
  cRMProperties* properties = nullptr;
  rRMT_STRUCTURE* partner = nullptr;
};
struct rRMT_METADATA {
  uint8_t kind = MD_PLAIN;
  std::string name;
  std::string label;  // also the alias of a variable or type declaration
  rRMType* type = nullptr;
  uint8_t variable = 0;  // the name was written after "#"
  rRMT_METADATA* partner = nullptr;
  union {
    cRMProperties* properties;  // MD_PROPERTIES, MD_RECORD
    cRMEntries* list;           // MD_ARRAY
    rRMValue* value;            // MD_VALUE
  } data{};
};
struct rRMT_INSERTABLE {
  uint8_t kind = 0;
  std::string name;
  std::string label;
  uint8_t variable = 0;
  union {
    cRMProperties* properties;  // INS_NAME (or nil)
    rRMCast* cast;              // INS_CAST
    cRMDeref* path;             // INS_DEREF
    pmk::cEncoding* text;       // INS_DATA
    int32_t tildes;             // INS_TILDE
  } data{};
};

// A token (entry of cRunemarkTokens).
struct rRMToken {
  rRMToken* next;     // nil after the last token
  uint8_t kind;
  rRMToken* partner;  // the end of a begin and the begin of an end, paired by "~>", "~]", "~\\"
  union {
    int32_t count;                 // RMT_SPACES, RMT_NBSPACES
    rRMT_CONTROL* control;         // RMT_CONTROL
    pmk::cEncoding* text;          // RMT_TEXT, RMT_DELIMITER
    rRMT_SECTION* section;         // RMT_SECTION, RMT_SECTION_END (nil for "~\\")
    cRMProperties* properties;     // RMT_SPAN, RMT_SPAN_END (nil for "~>")
    rRMT_METADATA* metadata;       // RMT_METADATA, RMT_METADATA_END
    rRMT_STRUCTURE* structure;     // RMT_STRUCTURE, RMT_STRUCTURE_END (nil for "~]")
    rRMT_INSERTABLE* insertable;   // RMT_INSERTABLE
    pmk::cWriteFlow* embedded;     // RMT_EMBEDDED
    void* pointer;
  } payload;
};

// The containers. Each frees what its entries own; nested lists, records and paths of any depth are
// freed without recursion, so a document of deeply nested values cannot exhaust the stack.
class cRMProperties : public pmk::cArray {
 public:
  cRMProperties() : cArray(sizeof(rRMProperty), 5, 1) {}
  ~cRMProperties() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  rRMProperty* FirstProperty() const { return static_cast<rRMProperty*>(First()); }
  // A new zeroed property with an empty name; raises 203 when memory runs out.
  rRMProperty* NewProperty();
};

class cRMEntries : public pmk::cArray {
 public:
  cRMEntries() : cArray(sizeof(rRMValue), 5, 1) {}
  ~cRMEntries() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  rRMValue* FirstValue() const { return static_cast<rRMValue*>(First()); }
  rRMValue* NewValue();
};

class cRMDeref : public pmk::cArray {
 public:
  cRMDeref() : cArray(sizeof(rRMDerefSegment), 5, 1) {}
  ~cRMDeref() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  rRMDerefSegment* FirstSegment() const { return static_cast<rRMDerefSegment*>(First()); }
  rRMDerefSegment* NewSegment(std::string name);
};

class cRMIndex : public pmk::cArray {
 public:
  cRMIndex() : cArray(sizeof(rRMIndexEntry), 5, 1) {}
  ~cRMIndex() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  rRMIndexEntry* FirstIndex() const { return static_cast<rRMIndexEntry*>(First()); }
  rRMIndexEntry* NewIndex();
};

class cRMSize : public pmk::cArray {
 public:
  cRMSize() : cArray(sizeof(rRMSizeEntry), 5, 1) {}
  ~cRMSize() override { Clear(); }
  rRMSizeEntry* FirstSize() const { return static_cast<rRMSizeEntry*>(First()); }
  rRMSizeEntry* NewSize(int32_t value);
};

class cRunemarkTokens : public pmk::cArray {
 public:
  cRunemarkTokens() : cArray(sizeof(rRMToken), 6, 1) {}
  ~cRunemarkTokens() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  rRMToken* FirstToken() const { return static_cast<rRMToken*>(First()); }
  rRMToken* Token(uint32_t index) const { return static_cast<rRMToken*>(Get(index)); }
  // A new zeroed token (kind RMT_EMPTY) at the end; raises 203 when memory runs out.
  rRMToken* NewToken();
};

// Frees what a value owns and makes it an ET_FLAG; the value record itself stays.
void rnmk_value_free(rRMValue& value);
// Frees a token's payload by its kind and makes it an empty token.
void rnmk_token_free(rRMToken& token);
// Moves the value's contents into target (which must own nothing) and leaves value an ET_FLAG.
void rnmk_value_move(rRMValue& value, rRMValue& target);

}  // namespace mkp
