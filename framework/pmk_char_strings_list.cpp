/*
 * Keeps a list of texts by giving each cArray entry a pointer to a separately allocated,
 * zero-terminated copy. Texts come in through Add, CopyEntries or ReadEntries, and each of these
 * hands the entry a block that FreeEntries can later release. The lookups and the writer see a
 * text only through Text, which turns a missing one into an empty view. Find walks the links in
 * list order, while FindSorted goes by position and relies on an earlier Sort.
 */
#include "framework/pmk_char_strings_list.h"

#include <cstring>

#include "framework/pmk_convert.h"
#include "framework/pmk_flow.h"

namespace pmk {

namespace {

rCharStringsEntry* as_entry(void* e) { return static_cast<rCharStringsEntry*>(e); }
const rCharStringsEntry* as_entry(const void* e) { return static_cast<const rCharStringsEntry*>(e); }

// A copy of the text in a block of mem_alloc; nil without memory.
char* text_copy(std::string_view text) {
  char* copy = nullptr;
  if (!mem_alloc(copy, int64_t(text.size()) + 1)) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

std::string_view trim_right_blanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.remove_suffix(1);
  return s;
}

// Clamps instead of just narrowing, so a size above INT32_MAX cannot become a negative length;
// only the first INT32_MAX bytes of such a text count.
int32_t length32(std::string_view s) { return int32_t(std::min<size_t>(s.size(), INT32_MAX)); }

int compare_texts(std::string_view a, std::string_view b, mem_flags flags) {
  return mem_compare(a.data(), length32(a), b.data(), length32(b), flags);
}

}  // namespace

cCharStringsList::cCharStringsList() : cArray(sizeof(rCharStringsEntry), 4, 1) {}

// Clear has to run here: once the base destructor is reached, virtual calls no longer arrive at
// this class's FreeEntries and the texts would leak.
cCharStringsList::~cCharStringsList() { Clear(); }

cArray* cCharStringsList::NewInstance() const { return new cCharStringsList(); }

// The view points into the entry's own block, so it ends with that text.
std::string_view cCharStringsList::Text(const void* entry) {
  if (entry == nullptr || as_entry(entry)->text == nullptr) return {};
  return as_entry(entry)->text;
}

rCharStringsEntry* cCharStringsList::Add(std::string_view text) {
  // Without a zero character find gives npos, the largest size_t, and min keeps the full size;
  // "ab\0cd" has size 5 and a find of 2, leaving "ab".
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // Copying before Append means that a failed allocation adds no entry without a text.
  char* copy = text_copy(text);
  if (copy == nullptr) {
    mLastError = errNEnoughMem;
    return nullptr;
  }
  auto* entry = static_cast<rCharStringsEntry*>(Append(1));
  if (entry == nullptr) {
    mem_free(copy);
    return nullptr;
  }
  entry->text = copy;
  return entry;
}

rCharStringsEntry* cCharStringsList::Find(std::string_view text, mem_flags flags) const {
  const bool fold = mem_flags_has(flags, mem_flags::ignore_case);
  // The key form compares the texts without trailing blanks and zeros, through the case table.
  const std::string_view key = fold ? trim_right_blanks(text) : text;
  for (void* e = First(); e != nullptr; e = Next(e)) {
    const std::string_view t = fold ? trim_right_blanks(Text(e)) : Text(e);
    if (mem_equal(t.data(), length32(t), key.data(), length32(key), flags)) return as_entry(e);
  }
  return nullptr;
}

// Equal texts are sure to keep their order only below ten entries, where the base sorts by
// insertion.
bool cCharStringsList::Sort(mem_flags flags) {
  return cArray::Sort([flags](const void* a, const void* b) { return compare_texts(Text(a), Text(b), flags); });
}

// With 7 entries and a match at 6, middle is 4, then 6. Among equal texts it returns whichever the
// bisection meets first, not necessarily the first in the list.
rCharStringsEntry* cCharStringsList::FindSorted(std::string_view text, mem_flags flags) const {
  uint32_t low = 1;
  uint32_t high = Count();
  while (low <= high) {
    const uint32_t middle = low + (high - low) / 2;
    void* entry = Get(middle);
    const int r = compare_texts(text, Text(entry), flags);
    if (r == 0) return as_entry(entry);
    if (r < 0) {
      if (middle == 1) break;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

void cCharStringsList::FreeEntries(void* entry, uint32_t n) {
  for (uint32_t i = 0; i < n && entry != nullptr; ++i, entry = Next(entry)) mem_free(as_entry(entry)->text);
}

// The target's old text is released first, so it must be nil or the target's own block, not a
// pointer shared with the source.
bool cCharStringsList::CopyEntries(const void* source, void* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, source = Next(source), target = Next(target)) {
    if (source == nullptr || target == nullptr) return false;
    rCharStringsEntry* to = as_entry(target);
    mem_free(to->text);
    const char* from = as_entry(source)->text;
    if (from != nullptr && (to->text = text_copy(from)) == nullptr) return false;
  }
  return true;
}

bool cCharStringsList::WriteEntries(const void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise_check(errPreCondition, "{entry=NIL}");
      const std::string_view text = Text(entry);
      const auto length = uint32_t(length32(text));
      uint8_t head[4];
      le32_put(head, length);
      if (!flow->Write(head, 4)) error_raise(errArrayWrite, "{flow.Write}");
      // A nil text and an empty one both store just a zero length, so either is read back as an
      // empty text.
      if (length > 0 && !flow->Write(text.data(), int32_t(length))) error_raise(errArrayWrite, "{flow.Write}");
    }
  });
}

bool cCharStringsList::ReadEntries(void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise_check(errPreCondition, "{entry=NIL}");
      uint8_t head[4];
      if (!flow->Read(head, 4)) error_raise(errArrayRead, "{flow.Read}");
      const uint32_t length = le32_get(head);
      // A length from damaged data must not allocate more than the flow still holds.
      const int64_t size = flow->Size();
      // Curr already lies behind the four length bytes: with Size 100 and Curr 40, a length of 60
      // passes and 61 is refused. A negative Size leaves only the INT32_MAX bound.
      if (length > uint32_t(INT32_MAX) || (size >= 0 && int64_t(length) > size - flow->Curr())) {
        error_raise(errArrayRead, "{length>Size-Curr}");
      }
      char* text = nullptr;
      if (!mem_alloc(text, int64_t(length) + 1)) error_raise(errNEnoughMem, "{mem_alloc}");
      text[length] = 0;
      if (length > 0 && !flow->Read(text, int32_t(length))) {
        // The block belongs to no entry yet, so it must be freed before the error leaves this
        // scope.
        mem_free(text);
        error_raise(errArrayRead, "{flow.Read}");
      }
      // Add cuts a text at a zero character, so no list can have saved one: such a text is damage,
      // and keeping it would make the next save differ from what was loaded.
      if (std::memchr(text, 0, length) != nullptr) {
        mem_free(text);
        error_raise(errArrayRead, "{text with NUL}");
      }
      // The old text is given up only after the new one has passed every check, so a failed read
      // leaves this entry unchanged.
      mem_free(as_entry(entry)->text);
      as_entry(entry)->text = text;
    }
  });
}

}  // namespace pmk
