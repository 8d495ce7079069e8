/*
 * Checks how an array is saved to a flow and loaded again: a four-byte count, then the bytes of
 * each entry without its links. Entries get a letter that depends on their position, so a load can
 * be verified by position alone. Writing leaves the flow at its end, so a test must seek to 0
 * before it loads what it saved. Failures are told apart by `LastError`, and lists that refuse a
 * stored form are covered at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_memory_flow.h"

using namespace pmk;

namespace {

// Fills entry i (1-based) of the array with the byte 'a' + i after the link prefix.
void Fill(cArray& array, uint32_t count) {
  // The array must be empty here: `Append` adds at the end, while the loop fills positions 1 to
  // count.
  array.Append(count);
  for (uint32_t i = 1; i <= count; ++i) {
    // The letter wraps after 26 entries: entry 3 gets 'd', entry 26 'a', entry 27 'b'.
    std::memset(array.Data(array.Get(i)), int('a' + i % 26), array.EntrySize() - array.LinkBytes());
  }
}

// Must use the same letter rule as `Fill`; neighbours differ, so an entry shifted by one place is
// noticed.
bool EntryHolds(cArray& array, uint32_t i) {
  const auto* p = static_cast<const uint8_t*>(array.Data(array.Get(i)));
  for (uint32_t k = 0; k < array.EntrySize() - array.LinkBytes(); ++k) {
    if (p[k] != uint8_t('a' + i % 26)) return false;
  }
  return true;
}

std::unique_ptr<cMemoryFlow> OpenFlow() {
  auto flow = std::make_unique<cMemoryFlow>();
  flow->CreateNew();
  return flow;
}

TEST(ArrayFlow, SavedFormIsCountThenEntryBytesWithoutLinks) {
  const uint32_t entry_size = 20;
  for (uint8_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(mode));
    cArray source(entry_size, 6, mode);
    Fill(source, 3);
    auto flow = OpenFlow();
    ASSERT_TRUE(source.SaveToFlow(flow.get()));
    EXPECT_EQ(source.LastError(), 0);
    // With 8-byte pointers this is 4 + 3 * 20 = 64 bytes in mode 0, 40 in modes 1 and 2, and 16 in
    // mode 3.
    EXPECT_EQ(flow->Size(), 4 + 3 * int64_t(entry_size - source.LinkBytes()));
    uint8_t head[4];
    ASSERT_TRUE(flow->Seek(0));
    ASSERT_TRUE(flow->Read(head, 4));
    // The count is stored with its low byte first.
    EXPECT_EQ(head[0], 3);
    EXPECT_EQ(head[1] | head[2] | head[3], 0);

    // Loading into a longer array cuts it to three; the kept entries stay where they were.
    cArray target(entry_size, 6, mode);
    target.Append(5);
    void* first = target.Get(1);
    ASSERT_TRUE(flow->Seek(0));
    ASSERT_TRUE(target.LoadFromFlow(flow.get()));
    ASSERT_EQ(target.Count(), 3u);
    EXPECT_EQ(target.Get(1), first);
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_TRUE(EntryHolds(target, i)) << i;
    // The third entry used to link to the fourth, so the cut has to end the chain anew.
    if (mode & 1) { EXPECT_EQ(target.Next(target.Get(3)), nullptr); }
  }
}

TEST(ArrayFlow, LoadGrowsInBatchesAndZeroCountEmpties) {
  cArray source(6, 6, 0);
  Fill(source, 10000);
  auto flow = OpenFlow();
  ASSERT_TRUE(source.SaveToFlow(flow.get()));
  cArray target(6, 6, 0);
  Fill(target, 2);
  ASSERT_TRUE(flow->Seek(0));
  ASSERT_TRUE(target.LoadFromFlow(flow.get()));
  ASSERT_EQ(target.Count(), 10000u);
  // 4096 and 4097 lie on either side of the limit that the damaged count below is also held to.
  for (uint32_t i : {1u, 2u, 4096u, 4097u, 9999u, 10000u}) EXPECT_TRUE(EntryHolds(target, i)) << i;

  auto empty = OpenFlow();
  const uint8_t zero[4] = {};
  ASSERT_TRUE(empty->Write(zero, 4));
  ASSERT_TRUE(empty->Seek(0));
  EXPECT_TRUE(target.LoadFromFlow(empty.get()));
  EXPECT_EQ(target.Count(), 0u);
  EXPECT_EQ(target.LastError(), 0);
}

TEST(ArrayFlow, FailuresGiveTheirCodes) {
  cArray array(8, 6, 1);
  Fill(array, 2);
  EXPECT_FALSE(array.SaveToFlow(nullptr));
  EXPECT_EQ(array.LastError(), errInvariant);
  EXPECT_FALSE(array.LoadFromFlow(nullptr));
  EXPECT_EQ(array.LastError(), errInvariant);

  cMemoryFlow closed;
  EXPECT_FALSE(array.SaveToFlow(&closed));
  EXPECT_EQ(array.LastError(), errArrayWrite);

  // A count far beyond the bytes that follow fails at the end of the flow, without a hang.
  auto damaged = OpenFlow();
  // Read low byte first, the count is 0xF0FFFFFF, over four thousand million, with only eight
  // bytes behind it.
  const uint8_t head[] = {0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(damaged->Write(head, sizeof head));
  ASSERT_TRUE(damaged->Seek(0));
  cArray target(12, 6, 1);
  EXPECT_FALSE(target.LoadFromFlow(damaged.get()));
  EXPECT_EQ(target.LastError(), errArrayRead);
  EXPECT_LE(target.Count(), 4096u);

  auto short_head = OpenFlow();
  // Three bytes cannot hold the four-byte count, so the load fails before any entry.
  ASSERT_TRUE(short_head->Write(head, 3));
  ASSERT_TRUE(short_head->Seek(0));
  EXPECT_FALSE(target.LoadFromFlow(short_head.get()));
  EXPECT_EQ(target.LastError(), errArrayRead);
}

TEST(ArrayFlow, EntriesOfManyRunsOnlyInLinkedModes) {
  cArray plain(8, 6, 0);
  Fill(plain, 2);
  auto flow = OpenFlow();
  // Without next links there is no way from the first entry to the second; one entry or none needs
  // no link. The final size of 8 shows that the refused call wrote nothing.
  EXPECT_FALSE(plain.WriteEntries(plain.First(), 2, flow.get()));
  EXPECT_TRUE(plain.WriteEntries(plain.First(), 1, flow.get()));
  EXPECT_TRUE(plain.WriteEntries(plain.First(), 0, flow.get()));
  EXPECT_EQ(flow->Size(), 8);
}

}  // namespace

TEST(ArrayFlow, ExceptionLogHasNoStoredForm) {
  cExceptionLog log;
  exception_log_record(std::make_unique<std::bad_alloc>().get(), &log);
  ASSERT_EQ(log.Count(), 1u);
  auto flow = OpenFlow();
  EXPECT_FALSE(log.SaveToFlow(flow.get()));
  EXPECT_EQ(log.LastError(), errArrayWrite);

  // These bytes load into a plain array, so the refusal below comes from the log and not from
  // damaged data.
  cArray plain(8, 6, 0);
  Fill(plain, 1);
  auto stored = OpenFlow();
  ASSERT_TRUE(plain.SaveToFlow(stored.get()));
  ASSERT_TRUE(stored->Seek(0));
  EXPECT_FALSE(log.LoadFromFlow(stored.get()));
  EXPECT_EQ(log.LastError(), errArrayRead);
}
