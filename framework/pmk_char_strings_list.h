// cCharStringsList, a list of texts with plain, case-insensitive and sorted lookup; name lists of the
// markup, design and application modules are kept in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_memory.h"

namespace pmk {

// One entry: the link to the next entry and the owned zero-terminated text.
struct rCharStringsEntry {
  void* next;
  char* text;  // from mem_alloc, owned by the list
};

// Owns its texts: deleting, clearing or freeing the list frees them, and Clone copies them. Its flow
// form is, per entry, the text's length as 32-bit little-endian and then its bytes; a stored text
// holding a zero character is refused (278), as no text of a list can hold one.
class cCharStringsList : public cArray {
 public:
  cCharStringsList();
  ~cCharStringsList() override;

  // Appends a copy of the text (cut at an embedded zero character); nil when that fails.
  rCharStringsEntry* Add(std::string_view text);
  // The first entry whose text equals the argument; with ignore_case the two are compared in their
  // key form (string_upper_trim), so letter case and trailing blanks do not count.
  rCharStringsEntry* Find(std::string_view text, mem_flags flags) const;
  // Sorts by mem_compare of the texts with the flags (with ignore_case trailing blanks still count).
  bool Sort(mem_flags flags);
  // Bisection over a list sorted with the same flags.
  rCharStringsEntry* FindSorted(std::string_view text, mem_flags flags) const;

  rCharStringsEntry* Entry(uint32_t index) const { return static_cast<rCharStringsEntry*>(Get(index)); }
  static std::string_view Text(const void* entry);

  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;
  bool ReadEntries(void* entry, uint32_t n, cFlow* flow) override;
  bool WriteEntries(const void* entry, uint32_t n, cFlow* flow) override;
  // The length field.
  uint32_t StoredEntryMinimum() const override { return 4; }

 protected:
  cArray* NewInstance() const override;
};

}  // namespace pmk
