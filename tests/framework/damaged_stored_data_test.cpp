// Stored lists are outside input: settings, designs and caches come back from disk damaged or
// hostile. Each case is the exact bytes of a reproducer; loading must fail with the read code, cost no
// more memory than the bytes justify, and leave a list that frees cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/pmk_array.h"
#include "framework/pmk_char_strings_list.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"

using namespace pmk;

namespace {

std::string hex(const char* text) {
  std::string out;
  for (const char* p = text; p[0] != 0 && p[1] != 0; p += 2) {
    if (*p == ' ') {
      --p;
      continue;
    }
    out += char(std::stoi(std::string(p, 2), nullptr, 16));
  }
  return out;
}

struct DamagedCase {
  const char* what;
  std::function<std::unique_ptr<cArray>()> make;
  std::string bytes;
};

template <class T, class... A>
std::function<std::unique_ptr<cArray>()> list(A... args) {
  return [=] { return std::unique_ptr<cArray>(new T(args...)); };
}

TEST(DamagedStoredData, LoadsFailWithTheReadCodeAndBoundedMemory) {
  const std::string pointers = hex("01000000") + std::string(24, 'A');
  const DamagedCase cases[] = {
      // A stored capacity of 2 GiB with nothing used used to be allocated and zero-filled.
      {"chunk capacity 2 GiB", list<cMemoryFlowChunk>(), hex("01000000 ffffff7f 00000000")},
      {"two chunks of 2 GiB", list<cMemoryFlowChunk>(), hex("02000000 ffffff7f 00000000 ffffff7f 00000000")},
      {"chunk used beyond the data", list<cMemoryFlowChunk>(), hex("01000000 ffffff7f ffffff7f 41")},
      {"chunk count beyond the data", list<cMemoryFlowChunk>(), hex("ffffff0f 08000000 00000000")},
      // Entries that own pointers: the bytes would become a name pointer freed on destruction.
      {"resources", list<cResources>(), pointers},
      {"encoding registry", list<cEncodingEntry>(), pointers},
      {"handle registry", list<cHandleEntry>(), pointers},
      {"full-string registry", list<cFullStringEntry>(), pointers},
      {"exception log", list<cExceptionLog>(), pointers},
      {"resources, no entries", list<cResources>(), hex("00000000")},
      // 268 M entries of nothing: only a link is kept per entry, nothing is stored.
      {"entries of no stored bytes", list<cArray>(uint32_t(sizeof(void*)), uint8_t(6), uint8_t(1)), hex("00000010")},
      {"count beyond the data", list<cArray>(4u, uint8_t(6), uint8_t(0)), hex("e8030000 414243")},
      {"string count beyond the data", list<cCharStringsList>(), hex("ffffffff 00000000")},
      // Add cuts a text at a zero character, so no saved list holds one.
      {"text with a zero character", list<cCharStringsList>(), hex("01000000 03000000 610062")},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    cMemoryFlow flow = cMemoryFlow::CreateFrom(c.bytes.data(), int64_t(c.bytes.size()));
    ASSERT_TRUE(flow.Open());
    std::unique_ptr<cArray> loaded = c.make();
    EXPECT_FALSE(loaded->LoadFromFlow(&flow));
    EXPECT_EQ(loaded->LastError(), errArrayRead);
    EXPECT_LE(loaded->Count(), c.bytes.size());  // never more entries than bytes
  }
}

TEST(DamagedStoredData, PointerOwningListsHaveNoStoredFormToWrite) {
  cResources resources;
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  EXPECT_FALSE(resources.SaveToFlow(&flow));
  EXPECT_EQ(resources.LastError(), errArrayWrite);
  EXPECT_EQ(flow.Size(), 0);
}

TEST(DamagedStoredData, ChunkSpareRoomIsAllocatedWhenFirstWritten) {
  // Capacity 100 with 3 bytes used: a valid stored chunk whose spare room is claimed, not needed yet.
  const std::string bytes = hex("01000000 64000000 03000000 616263");
  cMemoryFlow flow = cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  ASSERT_TRUE(flow.Open());
  cMemoryFlowChunk chunks;
  ASSERT_TRUE(chunks.LoadFromFlow(&flow));
  rMemoryFlowChunk& c = *chunks.Chunk(1);
  EXPECT_EQ(c.capacity, 100);
  EXPECT_EQ(c.used, 3);
  EXPECT_EQ(c.held, 3);
  ASSERT_TRUE(memory_flow_chunk_room(c));
  EXPECT_EQ(c.held, 100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.data), 4), std::string("abc\0", 4));
  c.data[99] = 'z';  // the whole capacity is there now (ASan would catch a short block)

  // The largest spare room a stored chunk may claim still loads.
  const std::string largest = hex("01000000 00000001 00000000");
  cMemoryFlow big = cMemoryFlow::CreateFrom(largest.data(), int64_t(largest.size()));
  ASSERT_TRUE(big.Open());
  cMemoryFlowChunk spare;
  EXPECT_TRUE(spare.LoadFromFlow(&big));
  EXPECT_EQ(spare.Chunk(1)->capacity, cMemoryFlowChunk::cnMaxSpare);
  EXPECT_EQ(spare.Chunk(1)->data, nullptr);
}

}  // namespace
