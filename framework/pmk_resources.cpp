/*
 * Keeps a process-wide list of named byte blocks, created by the first registration that finds
 * none. Registering looks the name up first, then copies it and appends an entry; lookups walk the
 * list from its first entry. Entries own their name copies but only point at the data, so those
 * bytes must outlive their use through the registry. After resources_free, entry pointers handed
 * out earlier dangle, and the next registration starts a new list.
 */
#include "framework/pmk_resources.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/pmk_convert.h"

namespace pmk {

cResources* gResources = nullptr;

namespace {
// A zero-terminated copy of a name from mem_alloc; nil when memory runs out.
char* name_duplicate(std::string_view name) {
  char* copy = nullptr;
  if (!mem_alloc(copy, static_cast<int64_t>(name.size()) + 1)) return nullptr;
  if (!name.empty()) std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  return copy;
}
}  // namespace

cResources::cResources() : cAddressArray(sizeof(rResourceEntry), 6, 1) {}

// Names must go here: once the base destructor runs, virtual calls no longer reach this class's
// FreeEntries.
cResources::~cResources() { Clear(); }

cArray* cResources::NewInstance() const { return new cResources(); }

void cResources::FreeEntries(void* entry, uint32_t n) {
  auto* e = static_cast<rResourceEntry*>(entry);
  for (uint32_t i = 0; i < n && e != nullptr; ++i, e = e->next) mem_free(e->name);
}

bool cResources::CopyEntries(const void* source, void* target, uint32_t n) {
  if (n == 0) return true;
  const auto* from = static_cast<const rResourceEntry*>(source);
  auto* to = static_cast<rResourceEntry*>(target);
  // The old target name is freed first, so a target entry must not hold an uninitialised or shared
  // name pointer. A failure midway leaves the earlier entries copied.
  for (uint32_t i = 0; i < n; ++i, from = from->next, to = to->next) {
    if (from == nullptr || to == nullptr) return false;
    mem_free(to->name);
    to->data = from->data;
    to->size = from->size;
    if (from->name != nullptr) {
      to->name = name_duplicate(from->name);
      if (to->name == nullptr) return false;
    }
  }
  return true;
}

cArray* cResources::Clone(cArray* target) {
  if (target != nullptr && dynamic_cast<cResources*>(target) == nullptr) {
    mLastError = errPreCondition;
    return nullptr;
  }
  return cArray::Clone(target);
}

rResourceEntry* cResources::Find(std::string_view name) const {
  std::string key;
  string_upper_trim(name, key);
  std::string entry_key;
  // Both sides are folded, so "logo.png " finds "LOGO.PNG"; an entry without a name compares as
  // empty text.
  for (auto* e = static_cast<rResourceEntry*>(First()); e != nullptr; e = e->next) {
    string_upper_trim(e->name != nullptr ? std::string_view(e->name) : std::string_view(), entry_key);
    if (entry_key == key) return e;
  }
  return nullptr;
}

rResourceEntry* resource_find(std::string_view name) {
  if (gResources == nullptr) return nullptr;
  return guarded_answer(static_cast<rResourceEntry*>(nullptr), [&] { return gResources->Find(name); });
}

rResourceEntry* resource_register(std::string_view name, const void* data, int32_t size) {
  if (size < 0 || (data == nullptr && size > 0)) return nullptr;
  if (rResourceEntry* known = resource_find(name)) return known;
  if (gResources == nullptr) {
    gResources = new (std::nothrow) cResources();
    if (gResources == nullptr) return nullptr;
  }
  // Copying the name before the append means a failed copy leaves no nameless entry in the list.
  char* copy = name_duplicate(name);
  if (copy == nullptr) return nullptr;
  auto* e = static_cast<rResourceEntry*>(gResources->Append(1));
  if (e == nullptr) {
    mem_free(copy);
    return nullptr;
  }
  e->name = copy;
  e->data = data;
  e->size = size;
  return e;
}

void resources_free() {
  delete gResources;
  gResources = nullptr;
}

}  // namespace pmk
