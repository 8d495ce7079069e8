// The registry of files embedded in the program (clock design container, digit drawings, dialog
// pictures): the program body registers them by name at start, the image loader and the application
// look them up before falling back to the disk.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"

namespace pmk {

// One registered file. The name is owned by the registry; the bytes belong to the program image and
// are never copied or freed by it.
struct rResourceEntry {
  rResourceEntry* next;  // link to the next registration (link mode 1)
  char* name;            // zero-terminated, from mem_alloc
  const void* data;
  int32_t size;
};

// The registrations in their order, threaded as a singly linked list. Answers Identify as cArray; no
// stored form (the entries own their names).
class cResources : public cAddressArray {
 public:
  cResources();
  ~cResources() override;

  // The first entry whose name equals `name` once both have lost their trailing blanks and zero
  // characters and had a..z raised (string_upper_trim); leading blanks must match. Nil when none.
  rResourceEntry* Find(std::string_view name) const;

  // Releases the names of a run of entries.
  void FreeEntries(void* entry, uint32_t n) override;
  // Copies entries with their own copies of the names, so a clone never shares a name with its source.
  bool CopyEntries(const void* source, void* target, uint32_t n) override;
  // A clone must own its names: a target that is not a cResources is refused (279).
  cArray* Clone(cArray* target = nullptr) override;

 protected:
  cArray* NewInstance() const override;
};

// The process-wide registry: nil until the first registration; freed by the framework's shut-down.
extern cResources* gResources;

// Registers a file under a name. When the name is already known (as resource_find sees it) the first
// registration stays and its entry is returned. Nil when the registry or the entry cannot be made, for
// a negative size and for missing bytes with a positive size.
rResourceEntry* resource_register(std::string_view name, const void* data, int32_t size);

// The entry registered under a name (cResources::Find), nil when there is none or no registry yet.
rResourceEntry* resource_find(std::string_view name);

// Frees the registry with its names (not the registered bytes); nothing when there is none.
void resources_free();

}  // namespace pmk
