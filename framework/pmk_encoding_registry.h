// The registries of encoding kinds (by signature text and by handle), the detection of a kind from
// the signature at the start of a stream, and the creation of encodings by handle. The markup reader
// attaches its documents through encoding_attach. Only the built-in kind "UCS" exists unless a kind
// is registered, so every lookup ends there.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_encoding.h"

namespace pmk {

class cFlow;

// Makes a new encoding of a registered kind; the caller owns it.
using encoding_create_fn = cEncoding* (*)(void* user);

// One kind, by signature. The signature text is owned by the registry.
struct rEncodingEntry {
  char* signature;  // zero-terminated, from mem_alloc
  int32_t signature_length;
  int32_t handle;
  encoding_create_fn create;
  void* user;
};

// The kinds in ascending order of signature (bytes compared, a prefix before its extensions). No
// stored form: entries own their signatures and point at functions.
class cEncodingEntry : public cAddressArray {
 public:
  cEncodingEntry();
  ~cEncodingEntry() override;

  // The entry whose signature equals the text; nil when none.
  rEncodingEntry* FindExact(std::string_view text) const;
  // An entry whose signature and the text agree over the shorter of the two; `whole` tells whether
  // that is the whole signature (equal lengths). Nil when none agrees.
  rEncodingEntry* FindPrefix(std::string_view text, bool& whole) const;
  // Adds a kind in its place in the signature order; nil when that fails.
  rEncodingEntry* AddSorted(std::string_view signature, int32_t handle, encoding_create_fn create, void* user);

  rEncodingEntry* Entry(uint32_t index) const { return static_cast<rEncodingEntry*>(Get(index)); }

  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;

 protected:
  cArray* NewInstance() const override;
};

// One handle and the kind it names.
struct rHandleEntry {
  int32_t handle;
  rEncodingEntry* entry;  // an entry of the signature registry (entries never move)
};

// The handles in ascending order. No stored form: entries point into the signature registry.
class cHandleEntry : public cAddressArray {
 public:
  cHandleEntry();
  rHandleEntry* Find(int32_t handle) const;
  rHandleEntry* AddSorted(int32_t handle, rEncodingEntry* entry);

 protected:
  cArray* NewInstance() const override;
};

// The registries: made by the framework's start-up, freed by its shut-down.
extern cEncodingEntry* gEncodingEntries;
extern cHandleEntry* gEncodingHandles;

// Create and free both registries (the default handle becomes 0). Each does nothing when done already.
void encoding_registry_create();
void encoding_registry_destroy();

// Registers a kind under its signature; returns its handle (1 or more), or -1 for an empty signature
// or no create function, -8 without registries or when the entry cannot be made, -10 for a signature
// already registered, -9 when the handles are used up.
int32_t encoding_register(std::string_view signature, encoding_create_fn create, void* user);

// A new encoding of the kind registered under a handle; nil without registries or for an unknown handle.
cEncoding* encoding_create(int32_t handle);
// The default handle (0).
int32_t encoding_default();

// An encoding attached to the whole flow, in units of `unit` bytes. With a signature text, the kind
// registered under it (-8 without registries, -15 when none is); without one, the kind whose signature
// the flow starts with (attached after the signature), else the kind of the default handle, else the
// built-in "UCS". Nil on failure with the code in `error` (0 on success): -1 for a flow that is not
// open and readable, -16 when no encoding could be made, the codes of cEncoding::AttachFlow.
cEncoding* encoding_attach(cFlow* flow, int32_t unit, std::string_view signature, int32_t& error);

}  // namespace pmk
