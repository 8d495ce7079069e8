/*
 * Numbers the framework's classes from one counter and wraps malloc and free so that a refused
 * allocation or a freed block leaves a nil pointer.
 */
#include "framework/pmk_object.h"

#include "framework/pmk_fault_seam.h"

#include <cstdlib>

namespace pmk {

int32_t id_cBase = 0;
int32_t id_cArray = 0;
int32_t id_cArrayIterator = 0;
int32_t id_cExceptionString = 0;
int32_t id_cException = 0;
int32_t id_cExceptionLog = 0;
int32_t id_cFlow = 0;
int32_t id_cMemoryFlow = 0;

namespace {
int32_t g_class_id_counter = 0;
fault_seam g_alloc_faults;
}  // namespace

// Counting up before the assignment makes the first identifier 1, so 0 keeps meaning not started.
void class_id_new(int32_t& id) { id = ++g_class_id_counter; }

void framework_info(std::string& text) { text = "Kelmaris Application Framework - version 1.0 RP1"; }

bool cBase::Identify(int32_t id) const { return id == id_cBase; }

bool mem_alloc(void*& p, int64_t size) {
  p = nullptr;
  if (size <= 0) return false;
  // A block larger than the address space can hold cannot be had; malloc answers nil for it.
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(PTRDIFF_MAX)) return false;
  // Asked after the size checks, so refused sizes do not use up the armed skip and count.
  if (g_alloc_faults.fail_now()) return false;
  p = std::malloc(static_cast<size_t>(size));
  return p != nullptr;
}

bool mem_free(void*& p) {
  if (p == nullptr) return false;
  std::free(p);
  p = nullptr;
  return true;
}

void mem_alloc_fault(int64_t skip, int64_t count) {
  g_alloc_faults.arm(skip, count);
}

}  // namespace pmk
