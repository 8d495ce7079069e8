// cPhaseStack, a stack of bytes; the Runemark parser keeps its phase codes in it.
#pragma once

#include <cstdint>

#include "framework/pmk_array.h"

namespace pmk {

class cPhaseStack : public cArray {
 public:
  // What Pop answers for an empty stack: the character "$".
  static constexpr uint8_t cnEmptyPhase = 36;

  cPhaseStack() : cArray(1, 5, 0) {}
  // Nothing happens when the entry cannot be appended.
  void Push(uint8_t value);
  uint8_t Pop();
};

}  // namespace pmk
