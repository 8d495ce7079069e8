/*
 * Loads a compressed colour-name list into one memory image and answers lookups by name from it.
 * Open inflates and checks the block, and Load turns its family records into an array of pointers
 * into that image. Find then reduces a request to a mode and a range of families, which Search
 * goes through one at a time. The pointers lead straight into the image, so the image must outlive
 * both the array and the answers handed out. color_find_by_name keeps one shared list, built from
 * the compiled-in block at the first request.
 */
#include "images/pmk_colors_names.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_convert.h"
#include "framework/pmk_memory.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_zlib.h"

namespace img {

using namespace pmk;

cColorNamesList* gPMKColors = nullptr;

namespace {

// Six bytes without a terminating zero, so Open compares it by length with memcmp.
constexpr char cnCNL_UID[6] = {'C', 'N', 'L', '1', '.', '0'};
// The list image's header: identifier, size, CRC register and family count.
constexpr int64_t kHeaderBytes = 18;
// A colour entry: three 4-byte fields, then the zero-terminated name.
constexpr int64_t kEntryFixed = 12;

// Register update over a block, started at 0xFFFFFFFF and not inverted, as the block stores it.
uint32_t crc_register(const void* data, int64_t n) { return crc32_update(0xFFFFFFFFu, data, n); }

// The lookup order: upper-case bytes, a prefix first. The requested name is taken as given.
int32_t name_compare(std::string_view requested, const char* stored) {
  // A positive result means that the requested name sorts after the stored one; the binary search
  // in Search steers by this sign.
  return mem_compare(requested.data(), int32_t(requested.size()), stored, int32_t(std::strlen(stored)),
                     mem_flags::ignore_case);
}

}  // namespace

cColorNamesList::cColorNamesList() = default;

cColorNamesList::~cColorNamesList() { Reset(); }

bool cColorNamesList::Identify(int32_t id) const { return id == id_cColorNamesList || cException::Identify(id); }

// Image and families go together, because the family records point into the image. The destructor
// and a failed Open both end here.
void cColorNamesList::Reset() {
  mem_free(mImage);
  mSize = 0;
  delete mFamilies;
  mFamilies = nullptr;
}

// The top byte is masked off, so a black entry gives 0, which equals rgb_none. Search therefore
// sets alpha 255 before it hands a colour out.
tColor cColorNamesList::EntryColor(const uint8_t* entry) { return le32_get(entry + 4) & 0x00FFFFFFu; }

const rColorFamily* cColorNamesList::Family(uint32_t index) const {
  return mFamilies != nullptr ? static_cast<const rColorFamily*>(mFamilies->Get(index)) : nullptr;
}

// An index slot holds an offset from the start of the image, not of the family. Position 3 reads
// bytes 8..11 of the index.
const uint8_t* cColorNamesList::IndexEntry(const uint8_t* index, uint32_t position) const {
  return mImage + le32_get(index + 4 * (position - 1));
}

bool cColorNamesList::Open(cFlow* flow) {
  uint8_t* packed = nullptr;
  bool started = false;
  const bool ok = guarded(this, [&] {
    if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
    started = true;
    if (flow == nullptr) error_raise_check(errPreCondition, "{sf = NIL}");
    uint8_t header[8];
    if (!flow->Read(header, 8)) error_raise(errPMKCall, "{sf.Read}");
    const uint32_t packed_size = le32_get(header);
    const uint32_t check_crc = le32_get(header + 4);
    // A stored size beyond what the flow still holds cannot be read; refusing it here keeps a damaged
    // header from making us allocate gigabytes first.
    const int64_t left = flow->Size() >= 0 ? flow->Size() - flow->Curr() : INT32_MAX;
    // The upper bound is there because the size is narrowed to int32_t for the read and the
    // inflation below.
    if (packed_size == 0 || packed_size > uint32_t(INT32_MAX) || int64_t(packed_size) > left) {
      error_raise(errPMKCall, "{sf.Read}");
    }
    if (!mem_alloc(packed, int64_t(packed_size))) error_raise(errNEnoughMem, "{mem_alloc}");
    if (!flow->Read(packed, int32_t(packed_size))) error_raise(errPMKCall, "{sf.Read}");
    // This register covers the compressed bytes, so damage is found before zlib sees them.
    if (crc_register(packed, packed_size) != check_crc) error_raise(errInvariant, "{ccrc<>zhdr.check_crc}");
    void* image = nullptr;
    int32_t size = 0;
    if (!zlib_decompress(packed, int32_t(packed_size), image, size, cnColorListLimit)) {
      error_raise(errPMKCall, "{zlib_decompress}");
    }
    // From here the object holds the inflated image and IsOpened answers true, so when a later
    // check fails, Reset has to take it away again.
    mImage = static_cast<uint8_t*>(image);
    mSize = size;
    if (mSize < kHeaderBytes) error_raise(errInvariant, "{mAloc<18}");
    // Image header: identifier in bytes 0..5, total size in 6..9, CRC register in 10..13, family
    // count in 14..17.
    const uint32_t check_sz = le32_get(mImage + 6);
    if (int64_t(check_sz) != int64_t(mSize)) {
      error_raise(errInvariant, "{mHeader.check_sz<>mAloc(" + std::to_string(check_sz) + "<>" +
                                    std::to_string(mSize) + ")}");
    }
    if (std::memcmp(mImage, cnCNL_UID, 6) != 0) error_raise(errInvariant, "{mHeader.list_uid<>cnCNL_UID}");
    // The register covers only what follows the 18-byte header. The family count lies outside it,
    // and Load bounds it on its own.
    if (crc_register(mImage + kHeaderBytes, mSize - kHeaderBytes) != le32_get(mImage + 10)) {
      error_raise(errInvariant, "{ccrc<>mHeader.chck_crc}");
    }
    Load();
  });
  mem_free(packed);
  // A refused second Open keeps the list that is loaded.
  if (!ok && started) Reset();
  return ok;
}

// Builds the family list. Every offset and name is checked against the image first: the stored
// form is outside input as far as Open is concerned, and Find later reads without checking.
void cColorNamesList::Load() {
  if (mFamilies == nullptr) {
    mFamilies = new cArray(sizeof(rColorFamily));
  } else {
    mFamilies->Clear();
  }
  const int64_t size = mSize;
  // Testing at < size first keeps the length given to memchr positive.
  auto terminated = [&](int64_t at) { return at < size && std::memchr(mImage + at, 0, size_t(size - at)) != nullptr; };
  const uint32_t family_count = le32_get(mImage + 14);
  // The sum is done in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
  if (kHeaderBytes + 4 * int64_t(family_count) > size) error_raise(errInvariant, "{family_table}");
  for (uint32_t f = 0; f < family_count; ++f) {
    // A family record is four 4-byte fields (entry count, first entry, name index, colour index)
    // with the family name at byte 16.
    const int64_t record = le32_get(mImage + kHeaderBytes + 4 * f);
    if (record + 16 > size || !terminated(record + 16)) error_raise(errInvariant, "{family_record}");
    rColorFamily family{};
    family.record = mImage + record;
    family.name = reinterpret_cast<const char*>(mImage + record + 16);
    family.count = le32_get(family.record);
    const int64_t first = le32_get(family.record + 4);
    const int64_t name_index = le32_get(family.record + 8);
    const int64_t color_index = le32_get(family.record + 12);
    if (name_index + 4 * int64_t(family.count) > size || color_index + 4 * int64_t(family.count) > size) {
      error_raise(errInvariant, "{color_index}");
    }
    // Walk the entries, noting where each starts; the indexes may name only those.
    std::vector<uint32_t> starts;
    // The shortest entry takes 13 bytes, 12 fixed and the terminator, so a damaged count cannot
    // reserve more slots than the image has room for.
    starts.reserve(std::min<uint32_t>(family.count, uint32_t(size / (kEntryFixed + 1))));
    int64_t at = first;
    for (uint32_t i = 0; i < family.count; ++i) {
      if (at + kEntryFixed >= size || !terminated(at + kEntryFixed)) error_raise(errInvariant, "{color_entry}");
      starts.push_back(uint32_t(at));
      // An entry named "red" takes 12 + 3 + 1 = 16 bytes, and the next one follows directly.
      at += kEntryFixed + int64_t(std::strlen(reinterpret_cast<const char*>(mImage + at + kEntryFixed))) + 1;
    }
    // The walk only moves forward, so starts is in ascending order, as binary_search requires.
    for (int64_t index : {name_index, color_index}) {
      for (uint32_t i = 0; i < family.count; ++i) {
        if (!std::binary_search(starts.begin(), starts.end(), le32_get(mImage + index + 4 * i))) {
          error_raise(errInvariant, "{color_index}");
        }
      }
    }
    family.first_entry = mImage + first;
    family.name_index = mImage + name_index;
    family.color_index = mImage + color_index;
    auto* slot = static_cast<rColorFamily*>(mFamilies->Append());
    if (slot == nullptr) error_raise(errNEnoughMem, "{mFamilies.Append}");
    *slot = family;
  }
}

// Looks in one family only. The name search relies on name_index being sorted in the order of
// name_compare.
bool cColorNamesList::Search(rColorFind* found, std::string_view name, const rColorFamily* family) {
  found->family = family;
  const uint8_t* index = nullptr;
  uint32_t position = 0;
  // An empty family has no position 1, so the two enumeration modes must not reach IndexEntry.
  if (family->count == 0) return false;
  if (found->mode & (cnFirstByName | cnFirstByColor)) {
    index = (found->mode & cnFirstByName) ? family->name_index : family->color_index;
    position = 1;
  } else {
    auto at = [&](uint32_t i) { return EntryName(IndexEntry(family->name_index, i + 1)); };
    uint32_t lo = 0, hi = family->count;
    // Names before lo sort below the request, and names from hi on do not. With five names and a
    // request equal to the fourth, mid goes 2, 4, 3 and lo ends at 3.
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (name_compare(name, at(mid)) > 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // lo is the first index entry not below the name, so the first of equal names wins.
    if (lo == family->count || name_compare(name, at(lo)) != 0) return false;
    // lo counts from 0 and positions from 1, so lo = 3 is answered as position 4.
    index = family->name_index;
    position = lo + 1;
  }
  const uint8_t* entry = IndexEntry(index, position);
  found->entry = entry;
  found->position = int32_t(position);
  found->color = color_set_alpha(EntryColor(entry), 255);
  found->entry_name = EntryName(entry);
  found->family_name = family->name;
  return true;
}

bool cColorNamesList::Find(rColorFind* found, std::string_view name, std::string_view family) {
  return guarded(this, false, [&] {
    if (!IsOpened()) error_raise(errInvariant, "{NotOpened}");
    if (found == nullptr) error_raise_check(errPreCondition, "{cf=NIL}");
    // Zeroing also supplies the terminator of found->name, which takes at most 99 bytes into its
    // 100, and leaves color at rgb_none when nothing is found.
    std::memset(found, 0, sizeof *found);
    found->owner = this;
    if (name.empty()) error_raise_check(errPreCondition, "{name=\"\"}");
    std::string key;
    // The trimmed upper-case key serves only to recognise the two enumeration words; Search gets
    // the name as the caller passed it.
    string_upper_trim(name, key);
    if (key == "ENUM_BY_NAME") {
      found->mode = cnFirstByName;
    } else if (key == "ENUM_BY_COLOR") {
      found->mode = cnFirstByColor;
    } else {
      found->mode = cnFindByName;
      if (name.size() > size_t(cnColorNameMax)) error_raise_check(errPreCondition, "{ColorNameTooLong}");
      std::memcpy(found->name, name.data(), name.size());
    }
    uint32_t from = 1;
    if (family.empty()) {
      found->mode |= cnFindAllFamilies;
    } else {
      std::string wanted, have;
      string_upper_trim(family, wanted);
      // Families count from 1, so 0 can stand for "not found" and also ends the loop at the first
      // match.
      from = 0;
      for (uint32_t i = 1; i <= FamilyCount() && from == 0; ++i) {
        string_upper_trim(Family(i)->name, have);
        if (have == wanted) from = i;
      }
      if (from == 0) error_raise(errInvariant, "{FamilyNotFound}");
    }
    // A named family makes the range a single step. Without one, an enumeration answers from the
    // first family that has entries.
    const uint32_t last = (found->mode & cnFindAllFamilies) ? FamilyCount() : from;
    for (uint32_t i = from; i <= last; ++i) {
      if (Search(found, name, Family(i))) return true;
    }
    return false;
  });
}

// May run when no list was ever loaded, since deleting nil does nothing. Answers from earlier
// lookups point into freed memory afterwards.
void color_names_destroy() {
  delete gPMKColors;
  gPMKColors = nullptr;
}

bool color_find_by_name(rColorFind* found, std::string_view name, std::string_view family) {
  if (gPMKColors == nullptr) {
    // Not reported: the lookup answers false and the next one tries again.
    gPMKColors = guarded_answer(static_cast<cColorNamesList*>(nullptr), [] {
      cMemoryFlow flow = cMemoryFlow::CreateFrom(cnl_block, cnl_block_size);
      if (!flow.Open()) error_raise(errPMKCall, "{memf.Open}");
      // The unique_ptr frees the list if Open fails, so gPMKColors never receives a half-loaded
      // one. The flow may end with this block, because the list keeps its own inflated image.
      auto list = std::make_unique<cColorNamesList>();
      if (!list->Open(&flow)) error_raise(errPMKCall, "{gPMKColors.Open}");
      return list.release();
    });
    if (gPMKColors == nullptr) return false;
  }
  return gPMKColors->Find(found, name, family);
}

}  // namespace img
