// The flow form of cArray: Count as 32-bit little-endian, then each entry's bytes after the link
// prefix in index order. The byte streams supply the transfers; until a flow can move bytes these
// operations refuse with the flow codes (281 for a nil flow, 277 for writing, 278 for reading).
#include "framework/pmk_array.h"

bool cArray::ReadEntries(void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    error_raise(errArrayRead, "{flow.Read}");
  });
}

bool cArray::WriteEntries(const void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    error_raise(errArrayWrite, "{flow.Write}");
  });
}

bool cArray::LoadFromFlow(cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    error_raise(errArrayRead, "{flow.Read}");
  });
}

bool cArray::SaveToFlow(cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    error_raise(errArrayWrite, "{flow.Write}");
  });
}
