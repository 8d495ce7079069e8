// Colours by name: the read-only colour-name list "CNL1.0" compiled into the program as a compressed
// block, with six families ("vga", "html", "x11", "svg", "web", "ui"). The SVG reader looks colour
// keywords up in "svg", the Runemark colour reader colour words in "html":
//   rColorFind found;
//   if (color_find_by_name(&found, "AliceBlue", "html")) use(found.color);  // 0xFFF0F8FF
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_flow.h"
#include "images/pmk_colors.h"

namespace img {

// Lookup modes of rColorFind.mode.
inline constexpr uint8_t cnFindByName = 1;
inline constexpr uint8_t cnFindAllFamilies = 8;  // added when no family is named
inline constexpr uint8_t cnFirstByName = 16;     // the name "enum_by_name"
inline constexpr uint8_t cnFirstByColor = 32;    // the name "enum_by_color"

// The longest name a lookup accepts; a longer one fails with "{ColorNameTooLong}".
inline constexpr int32_t cnColorNameMax = 99;

// Ceiling on the inflated size of a stored list, far above the built-in one (21,362 bytes), so that a
// damaged or hostile block cannot make Open allocate without bound.
inline constexpr int32_t cnColorListLimit = 16 * 1024 * 1024;

class cColorNamesList;

// One family of a loaded list: references into the list image, valid while the list lives.
struct rColorFamily {
  const uint8_t* record;
  const char* name;
  const uint8_t* first_entry;
  const uint8_t* name_index;   // count 4-byte offsets of entries, by name
  const uint8_t* color_index;  // count 4-byte offsets of entries, by colour
  uint32_t count;
};

// A lookup's request and answer; allocated by the caller and cleared by the lookup. The references
// point into the list and are valid while it lives (the built-in list lives until shut-down).
struct rColorFind {
  uint8_t mode;
  char name[cnColorNameMax + 1];
  const rColorFamily* family;  // the family searched last
  const uint8_t* entry;        // the found colour entry
  int32_t position;            // its 1-based position in the index used
  cColorNamesList* owner;
  tColor color;                // the found colour, alpha 255
  const char* entry_name;
  const char* family_name;
};

// A loaded colour-name list. Open validates the whole image (sizes, checks, every offset and name)
// before anything is looked up, so a damaged block fails cleanly instead of being read past its end.
class cColorNamesList : public pmk::cException {
 public:
  cColorNamesList();
  ~cColorNamesList() override;
  bool Identify(int32_t id) const override;

  // Loads a stored block (compressed size, CRC register, zlib stream) from a flow at its start.
  // Failures are logged and give false: 281 "{IsOpened}", 279 "{sf = NIL}", 287 "{sf.Read}",
  // 203 "{mem_alloc}", 281 "{ccrc<>zhdr.check_crc}", 287 "{zlib_decompress}",
  // 281 "{mHeader.check_sz<>mAloc(<stored><><inflated>)}", 281 "{mHeader.list_uid<>cnCNL_UID}",
  // 281 "{ccrc<>mHeader.chck_crc}", and 281 for an offset or name outside the image.
  bool Open(pmk::cFlow* flow);
  bool IsOpened() const { return mImage != nullptr; }

  // Looks name up in family (compared in key form; empty searches every family from "vga" on). The
  // names "enum_by_name" and "enum_by_color" give the first entry by name or by colour. False when
  // nothing is found (nothing logged) or on an error (logged): 281 "{NotOpened}", 279 "{cf=NIL}",
  // 279 {name=""}, 279 "{ColorNameTooLong}", 281 "{FamilyNotFound}".
  bool Find(rColorFind* found, std::string_view name, std::string_view family);

  uint32_t FamilyCount() const { return mFamilies != nullptr ? mFamilies->Count() : 0; }
  const rColorFamily* Family(uint32_t index) const;  // 1-based
  // The colour entry at a 1-based position (1..family count, not checked) of a family's name_index
  // or color_index: how a colour chooser lists a family in either order.
  const uint8_t* IndexEntry(const uint8_t* index, uint32_t position) const;
  static const char* EntryName(const uint8_t* entry) { return reinterpret_cast<const char*>(entry + 12); }
  static tColor EntryColor(const uint8_t* entry);

 private:
  void Reset();
  void Load();
  // The name as requested (not the record's copy, which a zero byte inside the name would cut short).
  bool Search(rColorFind* found, std::string_view name, const rColorFamily* family);

  uint8_t* mImage = nullptr;
  int32_t mSize = 0;
  pmk::cArray* mFamilies = nullptr;
};

// The built-in list, loaded by the first lookup; nil until then and after color_names_destroy.
extern cColorNamesList* gPMKColors;

// Finds name in family of the built-in list, loading it on first use. On success found->color is the
// colour with alpha 255, never rgb_none. False when nothing is found or the list cannot be loaded.
// Like the rest of the layer it runs on its caller's thread and is not synchronised.
bool color_find_by_name(rColorFind* found, std::string_view name, std::string_view family);

// Destroys gPMKColors and clears it. The colour module registers it as the framework's
// color_names_free, which the base module calls at shut-down.
void color_names_destroy();

// The stored block, made at build time from images/generate/cnl_families.cpp.
extern const uint8_t cnl_block[];
extern const int32_t cnl_block_size;

}  // namespace img
