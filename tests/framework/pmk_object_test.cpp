/*
 * Checks how framework objects tell their class at run time and how raw memory blocks are
 * allocated and freed. Identify is first asked on the objects themselves, then through
 * object_identify, which also takes nil, plain records and pointers to unrelated bases. The memory
 * tests pass their pointer by reference and look at it after the call. They share one fault
 * setting, which the test that uses it puts back to zero.
 */
#include "framework/pmk_object.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/pmk_array.h"
#include "framework/pmk_exception.h"

using namespace pmk;

// A huge request must come back as nil, as it does outside the sanitizer, not stop the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {
// A class without an identifier of its own answers as its parent.
class cPlainList : public cArray {
 public:
  cPlainList() : cArray(8) {}
};

// A framework object that also derives from a foreign polymorphic base.
struct ForeignBase {
  virtual ~ForeignBase() = default;
};
class cMixed : public ForeignBase, public cException {};
struct ForeignOnly {
  virtual ~ForeignOnly() = default;
};
struct PlainRecord {
  int x;
};

TEST(ObjectModel, IdentifyAnswersOwnClassAndAncestors) {
  cBase base;
  cArray array(4);
  cPlainList plain;
  cExceptionLog log;
  cException exception;
  cExceptionString text(0, nullptr);
  // The objects are borrowed from the locals above, so the table must not outlive them; what names
  // the row in a failure message.
  struct Row {
    const cBase* object;
    int32_t id;
    bool expected;
    const char* what;
  };
  const Row rows[] = {
      {&base, id_cBase, true, "cBase is cBase"},
      {&base, id_cArray, false, "cBase is no cArray"},
      {&array, id_cArray, true, "cArray is cArray"},
      {&array, id_cBase, true, "cArray is cBase"},
      {&array, id_cException, false, "cArray is no cException"},
      {&plain, id_cArray, true, "subclass without id answers as cArray"},
      {&plain, id_cExceptionLog, false, "subclass without id is no sibling"},
      {&log, id_cExceptionLog, true, "log is log"},
      {&log, id_cArray, true, "log is cArray"},
      {&log, id_cException, false, "log is no cException"},
      {&exception, id_cException, true, "cException is cException"},
      {&exception, id_cExceptionLog, false, "cException is no log"},
      {&text, id_cExceptionString, true, "string is string"},
      {&text, id_cBase, true, "string is cBase"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.object->Identify(r.id), r.expected) << r.what;
  // The same rows serve again because id 0 must match no class, whatever the object is.
  for (const Row& r : rows) EXPECT_FALSE(r.object->Identify(0)) << r.what;
}

TEST(ObjectModel, ObjectIdentifyRecognisesOnlyFrameworkObjects) {
  cException exception;
  cMixed mixed;
  ForeignOnly foreign;
  PlainRecord plain{1};
  const ForeignBase* mixed_as_foreign = &mixed;
  EXPECT_FALSE(object_identify(static_cast<const cBase*>(nullptr), id_cBase));
  EXPECT_TRUE(object_identify(&exception, id_cException));
  EXPECT_FALSE(object_identify(&exception, id_cExceptionLog));
  // The pointer's static type knows nothing of cBase, so the answer has to come from the dynamic
  // type of the object behind it.
  EXPECT_TRUE(object_identify(mixed_as_foreign, id_cException));
  EXPECT_FALSE(object_identify(static_cast<const ForeignBase*>(nullptr), id_cException));
  EXPECT_FALSE(object_identify(&foreign, id_cBase));
  EXPECT_FALSE(object_identify(&plain, id_cBase));
}

TEST(ObjectModel, FrameworkInfoNamesTheFramework) {
  std::string a, b;
  framework_info(a);
  cBase().FrameworkInfo(b);
  EXPECT_EQ(a, "Kelmaris Application Framework - version 1.0 RP1");
  EXPECT_EQ(b, a);
}

TEST(MemoryBlocks, BadSizesLeaveTheBlockNil) {
  // Zero, negative numbers and both ends of the 64-bit range are covered; 1 << 62 passes a sign
  // check and can only fail in the allocator.
  for (int64_t size : {int64_t{0}, int64_t{-5}, int64_t{INT64_MIN}, int64_t{INT64_MAX}, int64_t{1} << 62}) {
    void* p = &size;  // not nil before, to see that it is cleared
    EXPECT_FALSE(mem_alloc(p, size)) << size;
    EXPECT_EQ(p, nullptr) << size;
  }
}

TEST(MemoryBlocks, AllocateAndFree) {
  char* p = nullptr;
  ASSERT_TRUE(mem_alloc(p, 100));
  ASSERT_NE(p, nullptr);
  p[0] = 'a';
  // Index 99 is the last of the 100 bytes, so a block that is too short shows under the address
  // sanitizer.
  p[99] = 'z';
  // mem_free must set the caller's pointer to nil, which is why the second call below answers
  // false.
  EXPECT_TRUE(mem_free(p));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(mem_free(p));
}

TEST(MemoryBlocks, FaultSeamFailsTheChosenAllocations) {
  // One allocation is let through and the next two fail: a succeeds, b and c fail, and d succeeds
  // because the two faults are used up.
  mem_alloc_fault(1, 2);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  EXPECT_TRUE(mem_alloc(a, 8));
  EXPECT_FALSE(mem_alloc(b, 8));
  EXPECT_FALSE(mem_alloc(c, 8));
  EXPECT_TRUE(mem_alloc(d, 8));
  EXPECT_EQ(b, nullptr);
  mem_free(a);
  mem_free(d);
  // EXPECT lets the body run on after a mismatch, so this reset is reached even when a check above
  // fails.
  mem_alloc_fault(0, 0);
}
}  // namespace
