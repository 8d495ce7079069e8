#include "platform/volume.h"

#include <atomic>

namespace platform {
namespace {
// The sound service reads the word from its own thread.
std::atomic<std::uint32_t> volume_word{full_volume};
}  // namespace

std::uint32_t master_volume() { return volume_word.load(std::memory_order_relaxed); }

void set_master_volume(std::uint32_t word) { volume_word.store(word, std::memory_order_relaxed); }

}  // namespace platform
