/*
 * Stores bytes as one-byte array entries, the last being the top.
 */
#include "framework/pmk_phase_stack.h"

namespace pmk {

void cPhaseStack::Push(uint8_t value) {
  if (auto* entry = static_cast<uint8_t*>(Append(1))) *entry = value;
}

uint8_t cPhaseStack::Pop() {
  const auto* entry = static_cast<const uint8_t*>(Last());
  if (entry == nullptr) return cnEmptyPhase;
  // Copied before DeleteLast gives up the entry it points to.
  const uint8_t value = *entry;
  DeleteLast(1);
  return value;
}

}  // namespace pmk
