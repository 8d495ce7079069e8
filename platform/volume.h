// The master volume of the sound output, kept in the process as one word: the left channel in the low
// 16 bits, the right channel in the high 16 bits, each 0 (silent) .. 0xFFFF (full). The framework's
// volume control sets and reads it; the sound service applies it to what it plays.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t full_volume = 0xFFFF'FFFF;

// The current word; full_volume until someone sets it. Never fails.
std::uint32_t master_volume();

void set_master_volume(std::uint32_t word);

}  // namespace platform
