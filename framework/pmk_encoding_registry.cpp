/*
 * Keeps the kinds of encoding in two sorted arrays: one by signature, which owns the signature
 * texts, and one by handle, whose entries point into the first. Registering adds a kind to both,
 * and takes it out of the first again if the second addition fails. An encoding is then created by
 * handle, or created and attached to a flow by a given signature or by the one found at the flow's
 * start. The registries must be made before kinds can be registered or looked up.
 */
#include "framework/pmk_encoding_registry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/pmk_convert.h"
#include "framework/pmk_flow.h"

namespace pmk {

cEncodingEntry* gEncodingEntries = nullptr;
cHandleEntry* gEncodingHandles = nullptr;

namespace {
int32_t g_default_handle = 0;
uint8_t g_registry_made = 0;
// Neither creating nor destroying the registries resets this, so a handle from an earlier set
// finds nothing rather than a different kind. The first handle given out is 1, which leaves the
// default of 0 without an entry.
int32_t g_last_handle = 0;

std::string_view signature_of(const rEncodingEntry& e) {
  return {e.signature, static_cast<size_t>(e.signature_length)};
}

// Byte order, a text before every longer text it begins.
int compare_whole(std::string_view a, std::string_view b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

// The order over the shorter of the two: 0 when one begins the other.
int compare_prefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  return a.substr(0, n).compare(b.substr(0, n));
}

// Bisection over positions 1..count for an entry that compares 0; nil when none.
template <class Compare>
rEncodingEntry* bisect(const cEncodingEntry& list, Compare compare) {
  // Positions start at 1, so high can fall to 0 without wrapping around, and an empty list skips
  // the loop. The callback compares the searched text with the entry: a negative result means the
  // text lies before it.
  uint32_t low = 1, high = list.Count();
  while (low <= high) {
    const uint32_t middle = low + (high - low) / 2;
    rEncodingEntry* e = list.Entry(middle);
    const int c = compare(*e);
    if (c == 0) return e;
    if (c < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}
}  // namespace

cEncodingEntry::cEncodingEntry() : cAddressArray(sizeof(rEncodingEntry), 6, 0) {}

// Cleared here because, once the base destructor runs, a virtual call no longer reaches this
// class's FreeEntries.
cEncodingEntry::~cEncodingEntry() { Clear(); }

cArray* cEncodingEntry::NewInstance() const { return new (std::nothrow) cEncodingEntry(); }

void cEncodingEntry::FreeEntries(void* entry, uint32_t n) {
  auto* e = static_cast<rEncodingEntry*>(entry);
  for (uint32_t i = 0; i < n; ++i) mem_free(e[i].signature);
}

bool cEncodingEntry::CopyEntries(const void* source, void* target, uint32_t n) {
  if (source == nullptr || target == nullptr) return false;
  if (n != 1) return n == 0;  // plain entries are copied one at a time
  const auto* s = static_cast<const rEncodingEntry*>(source);
  auto* t = static_cast<rEncodingEntry*>(target);
  *t = *s;
  // The plain copy made both entries point at one text. Resetting the pointer first ensures that a
  // failed allocation leaves no shared text to be freed twice.
  t->signature = nullptr;
  if (!mem_alloc(t->signature, int64_t{s->signature_length} + 1)) return false;
  std::memcpy(t->signature, s->signature, static_cast<size_t>(s->signature_length) + 1);
  return true;
}

rEncodingEntry* cEncodingEntry::FindExact(std::string_view text) const {
  return bisect(*this, [&](const rEncodingEntry& e) { return compare_whole(text, signature_of(e)); });
}

rEncodingEntry* cEncodingEntry::FindPrefix(std::string_view text, bool& whole) const {
  whole = false;
  // A signature equal to the text wins over longer ones that it begins.
  if (rEncodingEntry* e = FindExact(text)) {
    whole = true;
    return e;
  }
  return bisect(*this, [&](const rEncodingEntry& e) { return compare_prefix(text, signature_of(e)); });
}

rEncodingEntry* cEncodingEntry::AddSorted(std::string_view signature, int32_t handle, encoding_create_fn create,
                                          void* user) {
  uint32_t at = 1;
  while (at <= Count() && compare_whole(signature_of(*Entry(at)), signature) < 0) ++at;
  // The text is allocated before the list changes, so a failure here leaves the list as it was. If
  // the slot cannot be made afterwards, the text is freed again.
  char* text = nullptr;
  if (!mem_alloc(text, static_cast<int64_t>(signature.size()) + 1)) return nullptr;
  std::memcpy(text, signature.data(), signature.size());
  text[signature.size()] = 0;
  auto* e = static_cast<rEncodingEntry*>(at > Count() ? Append(1) : Insert(at, 1));
  if (e == nullptr) {
    mem_free(text);
    return nullptr;
  }
  *e = {text, static_cast<int32_t>(signature.size()), handle, create, user};
  return e;
}

cHandleEntry::cHandleEntry() : cAddressArray(sizeof(rHandleEntry), 6, 0) {}

cArray* cHandleEntry::NewInstance() const { return new (std::nothrow) cHandleEntry(); }

rHandleEntry* cHandleEntry::Find(int32_t handle) const {
  uint32_t low = 1, high = Count();
  while (low <= high) {
    const uint32_t middle = low + (high - low) / 2;
    auto* e = static_cast<rHandleEntry*>(Get(middle));
    if (e->handle == handle) return e;
    if (handle < e->handle)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

rHandleEntry* cHandleEntry::AddSorted(int32_t handle, rEncodingEntry* entry) {
  // The search from the end is short for encoding_register, whose handles rise: a new one belongs
  // after all the others.
  uint32_t at = Count() + 1;
  while (at > 1 && static_cast<rHandleEntry*>(Get(at - 1))->handle > handle) --at;
  auto* e = static_cast<rHandleEntry*>(at > Count() ? Append(1) : Insert(at, 1));
  if (e != nullptr) *e = {handle, entry};
  return e;
}

void encoding_registry_create() {
  if (g_registry_made != 0) return;
  gEncodingEntries = new (std::nothrow) cEncodingEntry();
  gEncodingHandles = new (std::nothrow) cHandleEntry();
  g_default_handle = 0;
  // Set even when an allocation gave null, so the functions that use the registries must test the
  // pointers and not this flag.
  g_registry_made = 1;
}

void encoding_registry_destroy() {
  if (g_registry_made == 0) return;
  // The handle entries point into the signature registry, so they go first.
  delete gEncodingHandles;
  delete gEncodingEntries;
  gEncodingHandles = nullptr;
  gEncodingEntries = nullptr;
  g_registry_made = 0;
}

int32_t encoding_register(std::string_view signature, encoding_create_fn create, void* user) {
  if (signature.empty() || create == nullptr || signature.size() > INT32_MAX) return errEncoding_WrongInputParameters;
  if (gEncodingEntries == nullptr || gEncodingHandles == nullptr) return errEncoding_SystemFailure;
  if (gEncodingEntries->FindExact(signature) != nullptr) return errEncoding_SignatureExists;
  if (g_last_handle == INT32_MAX) return errEncoding_ExhaustedUID;
  const int32_t handle = g_last_handle + 1;
  rEncodingEntry* e = gEncodingEntries->AddSorted(signature, handle, create, user);
  if (e == nullptr) return errEncoding_SystemFailure;
  if (gEncodingHandles->AddSorted(handle, e) == nullptr) {
    // Undoes the first addition. Otherwise the kind would be found by signature but not by handle,
    // and a second try would be refused as already registered.
    gEncodingEntries->Delete(gEncodingEntries->IndexOf(e), 1);
    return errEncoding_SystemFailure;
  }
  g_last_handle = handle;
  return handle;
}

cEncoding* encoding_create(int32_t handle) {
  if (gEncodingHandles == nullptr) return nullptr;
  const rHandleEntry* h = gEncodingHandles->Find(handle);
  return h == nullptr ? nullptr : h->entry->create(h->entry->user);
}

int32_t encoding_default() { return g_default_handle; }

namespace {
// The kind whose signature the flow starts with, its signature length in `length`; nil when none.
rEncodingEntry* detect(cFlow* flow, int32_t& length) {
  length = 0;
  const int64_t size = flow->Size();
  std::string prefix;
  uint8_t byte = 0;
  // Grows the prefix one byte at a time and stops as soon as no signature agrees with it. The
  // shortest complete signature wins: with AB and ABC registered, a flow starting with ABC is
  // taken as AB, with length 2.
  while (static_cast<int64_t>(prefix.size()) < size && flow->Read(&byte, 1)) {
    prefix += static_cast<char>(byte);
    bool whole = false;
    rEncodingEntry* e = gEncodingEntries->FindPrefix(prefix, whole);
    if (e == nullptr) return nullptr;
    if (whole) {
      length = e->signature_length;
      return e;
    }
  }
  return nullptr;
}
}  // namespace

cEncoding* encoding_attach(cFlow* flow, int32_t unit, std::string_view signature, int32_t& error) {
  error = 0;
  // Declared outside the guarded block so that an encoding already created can be deleted when
  // attaching fails or raises.
  cEncoding* encoding = nullptr;
  const int32_t failure = encoding_guarded(errEncoding_SystemFailure, [&] {
    int32_t code = 0;
    int32_t signature_length = 0;
    // With a signature given, the flow is not tested here but passed on to AttachFlow, and the
    // signature length passed with it stays 0.
    if (!signature.empty()) {
      if (gEncodingEntries == nullptr) {
        code = errEncoding_SystemFailure;
      } else if (const rEncodingEntry* e = gEncodingEntries->FindExact(signature)) {
        encoding = e->create(e->user);
        if (encoding == nullptr) code = errEncoding_CantCreate;
      } else {
        code = errEncoding_NotFound;
      }
    } else if (flow == nullptr || !flow->IsOpened() || !flow->IsReadable() || !flow->Seek(0)) {
      code = errEncoding_WrongInputParameters;
    } else if (gEncodingEntries == nullptr || gEncodingHandles == nullptr) {
      code = errEncoding_SystemFailure;
    } else {
      const rEncodingEntry* e = detect(flow, signature_length);
      if (e != nullptr) {
        encoding = e->create(e->user);
      } else {
        encoding = encoding_create(g_default_handle);
        if (encoding == nullptr) encoding = new (std::nothrow) cEncoding();
      }
      if (encoding == nullptr) code = errEncoding_CantCreate;
    }
    if (code == 0) {
      // Reached only with code 0, which guarantees that an encoding exists. Any result of 0 or
      // more counts as success.
      const int32_t r = encoding->AttachFlow(flow, unit, 0, flow == nullptr ? 0 : flow->Size(), signature_length);
      if (r < 0) code = r;
    }
    return code;
  });
  if (failure == 0) return encoding;
  delete encoding;
  error = failure;
  return nullptr;
}

}  // namespace pmk
