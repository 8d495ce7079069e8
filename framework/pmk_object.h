// The framework's object model: the root class cBase with its class identifiers and Identify, the probe
// that recognises a framework object, and guarded memory blocks. Every framework module builds on it.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace pmk {

// Class identifiers: 0 until the module that owns the class has started, then unique and 1 or more.
// The base module takes these eight, in this order, at its start-up (pmk_base_startup).
extern int32_t id_cBase;
extern int32_t id_cArray;
extern int32_t id_cArrayIterator;
extern int32_t id_cExceptionString;
extern int32_t id_cException;
extern int32_t id_cExceptionLog;
extern int32_t id_cFlow;
extern int32_t id_cMemoryFlow;

// Hands out the next class identifier. Only module start-ups call it, on the main thread before any
// other thread exists, so the counter needs no lock.
void class_id_new(int32_t& id);

// The framework identification text.
void framework_info(std::string& text);

// Root of the framework's classes. A class with its own identifier overrides Identify as
//   bool cThing::Identify(int32_t id) const { return id == id_cThing || cParent::Identify(id); }
// and a class without one inherits its parent's answer.
class cBase {
 public:
  cBase() = default;
  virtual ~cBase() = default;
  cBase(const cBase&) = delete;
  cBase& operator=(const cBase&) = delete;

  virtual bool Identify(int32_t id) const;
  void FrameworkInfo(std::string& text) const { framework_info(text); }
};

// Whether p is a framework object of the class `id` (or derived from it); false for nil. Objects of
// other hierarchies are recognised by their static type or by dynamic_cast, so the probe never calls
// into an object that is not a framework object.
template <class T>
bool object_identify(const T* p, int32_t id) {
  if constexpr (std::is_base_of_v<cBase, T>) {
    return p != nullptr && static_cast<const cBase*>(p)->Identify(id);
  } else if constexpr (std::is_polymorphic_v<T>) {
    const cBase* b = dynamic_cast<const cBase*>(p);
    return b != nullptr && b->Identify(id);
  } else {
    return false;
  }
}

// Guarded memory blocks. mem_alloc sets p to a new block of `size` bytes (contents not cleared) and
// answers true; a size of 0 or less, or a failed allocation, leaves p nil and answers false. mem_free
// frees a block and sets p to nil; false for nil. Neither raises: callers that need the block raise
// errNEnoughMem with the phase text "{mem_alloc}" themselves.
bool mem_alloc(void*& p, int64_t size);
bool mem_free(void*& p);

template <class T>
bool mem_alloc(T*& p, int64_t size) {
  void* v = nullptr;
  const bool ok = mem_alloc(v, size);
  p = static_cast<T*>(v);
  return ok;
}
template <class T>
bool mem_free(T*& p) {
  void* v = const_cast<std::remove_cv_t<T>*>(p);
  const bool ok = mem_free(v);
  p = static_cast<T*>(v);
  return ok;
}

// Test seam for the failure paths of allocating code: lets the next `skip` calls of mem_alloc succeed,
// then makes `count` calls fail as if memory had run out. mem_alloc_fault(0, 0) switches it off.
// The rasterizer has a seam of its own (ras_fail_allocations_after) because it links nothing of the
// framework; it also differs on size 0, which ras_alloc grants with no block: an empty rasterizer
// container asks for 0 elements as a matter of course, while a framework block of 0 bytes is a
// caller's mistake that the stored forms must not hide.
void mem_alloc_fault(int64_t skip, int64_t count);

// Does nothing; empty branches and empty event handlers call it.
inline void no_operation() {}

}  // namespace pmk
