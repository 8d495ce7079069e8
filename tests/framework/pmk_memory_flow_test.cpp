/*
 * Tests flows that keep their bytes in a list of memory chunks, and the write flow built on top of
 * them. Calls report failure through their result and leave a record in the flow's exception log,
 * which LastFailure turns into a code and a phase text for comparison. Bytes reads the whole
 * content without losing the position, so a test can look at it between edits. Many expected
 * values follow from the chunk capacity rule, which decides when an edit stays inside one chunk
 * and when a new chunk is needed. Injected allocation faults show what survives a failed edit or
 * clone.
 */
#include "framework/pmk_memory_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/flow_contract.h"
#include "framework/pmk_startup.h"
#include "framework/pmk_write_flow.h"

using namespace pmk;

namespace {

using namespace std::string_literals;

// Runs the shared contract once with the default step and once with step 3. The makers call
// CreateNew, so the contract receives flows that are already open.
INSTANTIATE_TEST_SUITE_P(
    MemoryFlow, FlowContract,
    testing::Values(FlowMaker{"default",
                              [] {
                                auto f = std::make_unique<cMemoryFlow>();
                                f->CreateNew();
                                return std::unique_ptr<cFlow>(std::move(f));
                              }},
                    // A tiny chunk step spreads the content over many chunks.
                    FlowMaker{"step3",
                              [] {
                                std::unique_ptr<cFlow> f(new cMemoryFlow(cMemoryFlow::CreateLimited(nullptr, 0, 0, 3)));
                                f->CreateNew();
                                return f;
                              }}),
    [](const testing::TestParamInfo<FlowMaker>& info) { return info.param.name; });

const rExceptionLog* LastError(const cFlow& flow) {
  return flow.ExceptionLog() != nullptr ? flow.ExceptionLog()->LastRecord() : nullptr;
}

// The failure recorded last, as "code phase".
std::string LastFailure(const cFlow& flow) {
  const rExceptionLog* r = LastError(flow);
  if (r == nullptr) return "none";
  return std::to_string(r->code) + " " + (r->message != nullptr ? r->message : "");
}

// Needs an opened flow whose size fits in 32 bits. The position is saved and restored because
// callers check Curr afterwards. An empty flow skips the read: a read at the end fails even for
// zero bytes and would add a record to the log.
std::string Bytes(cMemoryFlow& flow) {
  const int64_t size = flow.Size();
  std::string out(size_t(size), '?');
  const int64_t at = flow.Curr();
  flow.Seek(0);
  if (size > 0) flow.Read(out.data(), int32_t(size));
  flow.Seek(at);
  return out;
}

TEST(MemoryFlow, ChunkCapacityRule) {
  struct Case {
    int64_t n, step, capacity;
  };
  // The rule is step * (n div step + 1), so a multiple of the step gets a whole further step: 6552
  // gives 13104, while 6551 still gives 6552. 10000 div 6552 is 1, hence 2 * 6552 = 13104. Step 0
  // allocates exactly n.
  const Case cases[] = {{0, 6552, 6552}, {6551, 6552, 6552}, {6552, 6552, 13104}, {10000, 6552, 13104},
                        {5, 0, 5},       {1024, 1024, 2048}, {1023, 1024, 1024}};
  for (const auto& c : cases) EXPECT_EQ(cMemoryFlow::ChunkCapacity(c.n, c.step), c.capacity) << c.n;
}

TEST(MemoryFlow, ConstructorsSettle) {
  cMemoryFlow plain;
  EXPECT_EQ(plain.ChunkStep(), 6552);
  EXPECT_FALSE(plain.IsOpened());
  // The initial size 500 is cut to the maximum 100, and step 0 is replaced by the default 6552.
  // Step 0 remains possible for a fixed flow, as checked below.
  auto limited = cMemoryFlow::CreateLimited(nullptr, 500, 100, 0);
  EXPECT_EQ(limited.InitialSize(), 100);
  EXPECT_EQ(limited.Maximum(), 100);
  EXPECT_EQ(limited.ChunkStep(), 6552);
  // Negative sizes settle at 0. A maximum of 0 means no limit: the flows with step 3 in this suite
  // are made that way and still grow.
  auto negative = cMemoryFlow::CreateLimited(nullptr, -5, -5, 16);
  EXPECT_EQ(negative.InitialSize(), 0);
  EXPECT_EQ(negative.Maximum(), 0);
  EXPECT_EQ(negative.ChunkStep(), 16);
  auto fixed = cMemoryFlow::CreateFixed(1, 8, nullptr);
  EXPECT_EQ(fixed.ChunkStep(), 0);
  EXPECT_FALSE(fixed.IsScalable());
  EXPECT_TRUE(fixed.IsWritable());
  EXPECT_EQ(cMemoryFlow::CreateFrom(nullptr, -3).InitialSize(), 0);
}

TEST(MemoryFlow, OpenCopiesInitialDataCreateNewZeroes) {
  const char data[] = "0123456789";
  auto flow = cMemoryFlow::CreateFrom(data, 10);
  ASSERT_TRUE(flow.Open());
  EXPECT_EQ(flow.LastIO(), 10);
  EXPECT_EQ(flow.Curr(), 0);
  EXPECT_EQ(Bytes(flow), "0123456789");
  EXPECT_FALSE(flow.Open());
  EXPECT_EQ(LastFailure(flow), "281 {IsOpened}");
  ASSERT_TRUE(flow.Close());
  // CreateNew keeps the configured size of 10 but ignores the initial data, where Open copies it.
  ASSERT_TRUE(flow.CreateNew());
  EXPECT_EQ(Bytes(flow), std::string(10, '\0'));
  ASSERT_TRUE(flow.Close());
  EXPECT_FALSE(flow.Close());
  EXPECT_EQ(LastFailure(flow), "281 {not IsOpened}");
  ASSERT_TRUE(flow.OpenAppend());  // the settings survive Close
  EXPECT_EQ(flow.Curr(), 10);
  EXPECT_TRUE(flow.Eof());
}

TEST(MemoryFlow, WriteAtEndMakesOneChunkOfTheStepRule) {
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  std::string data(10000, 'x');
  // One write of 10000 bytes gets a single chunk of 13104, which leaves 3104 spare. The next write
  // uses exactly that, so one more byte needs a second chunk, sized by the rule for n = 1.
  ASSERT_TRUE(flow.Write(data.data(), 10000));
  ASSERT_EQ(flow.Chunks()->Count(), 1u);
  EXPECT_EQ(flow.Chunks()->Chunk(1)->capacity, 13104);
  EXPECT_EQ(flow.Chunks()->Chunk(1)->used, 10000);
  // The spare capacity of the last chunk is used before a new chunk is made.
  ASSERT_TRUE(flow.Write(data.data(), 3104));
  EXPECT_EQ(flow.Chunks()->Count(), 1u);
  ASSERT_TRUE(flow.Write(data.data(), 1));
  ASSERT_EQ(flow.Chunks()->Count(), 2u);
  EXPECT_EQ(flow.Chunks()->Chunk(2)->capacity, 6552);
}

TEST(MemoryFlow, ReadAndSeekAtTheEdges) {
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  ASSERT_TRUE(flow.Write("abc", 3));
  char buf[4];
  // The position is 3, the end of the content. Zero bytes cannot be read there, although seeking
  // there is allowed and the same read succeeds at position 1.
  EXPECT_FALSE(flow.Read(buf, 0));
  EXPECT_EQ(LastFailure(flow), "281 {invalid mOffset}");
  EXPECT_TRUE(flow.Seek(3));
  EXPECT_FALSE(flow.Seek(-1));
  EXPECT_EQ(LastFailure(flow), "281 {offs out_of_range}");
  ASSERT_TRUE(flow.Seek(1));
  EXPECT_TRUE(flow.Read(buf, 0));
  // Two bytes are left from position 1. The read of 4 reports failure but still consumes them, so
  // the position ends at 3.
  EXPECT_FALSE(flow.Read(buf, 4));
  EXPECT_EQ(LastFailure(flow), "281 {Eof=true}");
  EXPECT_EQ(flow.Curr(), 3);
}

TEST(MemoryFlow, WritePastMaximumKeepsWhatFits) {
  auto flow = cMemoryFlow::CreateLimited(nullptr, 0, 6, 4);
  ASSERT_TRUE(flow.CreateNew());
  // False does not mean that nothing was written: six of the eight bytes are stored, and LastIO
  // tells how many.
  EXPECT_FALSE(flow.Write("abcdefgh", 8));
  EXPECT_EQ(LastFailure(flow), "281 {sz>mMaximum}");
  EXPECT_EQ(Bytes(flow), "abcdef");
  EXPECT_EQ(flow.LastIO(), 6);
  EXPECT_FALSE(flow.Insert(1, 0));
  EXPECT_EQ(LastFailure(flow), "281 {sz>mMaximum}");
  ASSERT_TRUE(flow.Seek(0));
  EXPECT_TRUE(flow.Write("XY", 2));  // overwriting stays within the maximum
  EXPECT_EQ(Bytes(flow), "XYcdef");
}

TEST(MemoryFlow, FixedFlowOverwritesButDoesNotGrow) {
  char data[] = "12345";
  auto flow = cMemoryFlow::CreateFixed(1, 5, data);
  ASSERT_TRUE(flow.Open());
  ASSERT_TRUE(flow.Seek(3));
  EXPECT_FALSE(flow.Write("abc", 3));
  EXPECT_EQ(LastFailure(flow), "281 {not IsScalable}");
  EXPECT_EQ(Bytes(flow), "123ab");  // what fitted inside was written
  ASSERT_TRUE(flow.Seek(0));
  EXPECT_TRUE(flow.Write("zz", 2));
  EXPECT_EQ(Bytes(flow), "zz3ab");
  EXPECT_STREQ(data, "12345");  // the initial data is copied, never written
  // A fixed flow refuses a change of size in either direction, so Delete fails just as growing
  // does.
  EXPECT_FALSE(flow.SetSize(6));
  EXPECT_FALSE(flow.Delete(1, 0));
  EXPECT_EQ(LastFailure(flow), "281 {not IsScalable}");
}

TEST(MemoryFlow, InsertAndDeleteInsideTheLastChunk) {
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  ASSERT_TRUE(flow.Write("ABCDE", 5));
  // The count comes first, then the offset: three zero bytes go in at offset 2, and the position
  // is left at the start of the gap.
  ASSERT_TRUE(flow.Insert(3, 2));
  EXPECT_EQ(Bytes(flow), "AB\0\0\0CDE"s);
  EXPECT_EQ(flow.Curr(), 2);
  EXPECT_EQ(flow.Chunks()->Count(), 1u);

  cMemoryFlow eight;
  ASSERT_TRUE(eight.CreateNew());
  ASSERT_TRUE(eight.Write("ABCDEFGH", 8));
  ASSERT_TRUE(eight.Delete(2, 1));
  EXPECT_EQ(Bytes(eight), "ADEFGH");
  EXPECT_EQ(eight.Curr(), 1);
  const rMemoryFlowChunk* c = eight.Chunks()->Chunk(1);
  EXPECT_EQ(c->used, 6);
  EXPECT_EQ(c->data[6], 0);  // the freed bytes inside the chunk are zero
  EXPECT_EQ(c->data[7], 0);
}

// A flow with chunk step 3 over "ABCDEFGH": chunks [ABCDEF] (capacity 6) and [GH] (capacity 3).
std::unique_ptr<cMemoryFlow> TwoChunks() {
  std::unique_ptr<cMemoryFlow> flow(new cMemoryFlow(cMemoryFlow::CreateLimited(nullptr, 0, 0, 3)));
  flow->CreateNew();
  // Four bytes with step 3 get a chunk of 3 * (4 div 3 + 1) = 6. The second write puts EF into the
  // spare two bytes and GH into a new chunk of 3 * (2 div 3 + 1) = 3.
  flow->Write("ABCD", 4);
  flow->Write("EFGH", 4);
  return flow;
}

TEST(MemoryFlow, EditsAcrossChunksRebuildOneChunk) {
  auto owned = TwoChunks();
  cMemoryFlow& flow = *owned;
  ASSERT_EQ(flow.Chunks()->Count(), 2u);
  ASSERT_EQ(flow.Chunks()->Chunk(1)->used, 6);
  ASSERT_TRUE(flow.Insert(2, 5));  // inside the first chunk, which is not the last
  EXPECT_EQ(Bytes(flow), "ABCDE\0\0FGH"s);
  ASSERT_EQ(flow.Chunks()->Count(), 1u);
  EXPECT_EQ(flow.Chunks()->Chunk(1)->capacity, 12);  // the rule for 10 bytes with step 3
  EXPECT_EQ(flow.Curr(), 5);
  // Insert at the end lies in no chunk: it rebuilds and leaves the position at the new end.
  ASSERT_TRUE(flow.Insert(2, 10));
  EXPECT_EQ(flow.Curr(), 12);
  // Twelve bytes with step 3 give 3 * (12 div 3 + 1) = 15, which leaves the three spare bytes that
  // the next write fills with IJK.
  EXPECT_EQ(flow.Chunks()->Chunk(1)->capacity, 15);

  ASSERT_TRUE(flow.Write("IJKLMN", 6));  // three bytes fill the spare, three go into a new chunk
  ASSERT_EQ(flow.Chunks()->Count(), 2u);
  EXPECT_EQ(Bytes(flow), "ABCDE\0\0FGH\0\0IJKLMN"s);
  // Offsets 13 to 16 hold JKLM: J and K end the first chunk, L and M start the second. The
  // remaining 14 bytes are merged into one chunk.
  ASSERT_TRUE(flow.Delete(4, 13));  // from the first chunk into the second
  EXPECT_EQ(Bytes(flow), "ABCDE\0\0FGH\0\0IN"s);
  EXPECT_EQ(flow.Chunks()->Count(), 1u);
  EXPECT_EQ(flow.Curr(), 13);
}

TEST(MemoryFlow, FailedRebuildLeavesContent) {
  auto owned = TwoChunks();
  cMemoryFlow& flow = *owned;
  // Both edits fall in the first of two chunks, so both need a newly allocated chunk. The old
  // chunks must stay intact until that allocation has succeeded.
  const std::function<bool()> ops[] = {[&] { return flow.Insert(3, 1); }, [&] { return flow.Delete(3, 2); }};
  for (const auto& op : ops) {
    mem_alloc_fault(0, 1);
    const bool done = op();
    mem_alloc_fault(0, 0);
    EXPECT_FALSE(done);
    ASSERT_NE(LastError(flow), nullptr);
    EXPECT_EQ(LastError(flow)->code, errNEnoughMem);
    EXPECT_EQ(Bytes(flow), "ABCDEFGH");
    EXPECT_EQ(flow.Chunks()->Count(), 2u);
  }
}

// One refused call: name labels the trace, and failure is the expected text in the form that
// LastFailure returns.
struct PhaseCase {
  const char* name;
  std::function<bool(cMemoryFlow&)> op;
  std::string failure;
};

TEST(MemoryFlow, PhaseTextsOfFailures) {
  cMemoryFlow closed_source;
  // The numbers lie just past the limit for five bytes at position 0: offset 6 is beyond the end,
  // and deleting 2 at offset 4 would reach 6. The copy texts tell whether the other flow (fl) or
  // the flow itself falls short.
  const PhaseCase cases[] = {
      {"insert negative", [](cMemoryFlow& f) { return f.Insert(-1, 0); }, "279 {sz<0}"},
      {"insert before start", [](cMemoryFlow& f) { return f.Insert(1, -1); }, "281 {offs<0}"},
      {"insert past end", [](cMemoryFlow& f) { return f.Insert(1, 6); }, "281 {offs>size}"},
      {"delete negative", [](cMemoryFlow& f) { return f.Delete(-1, 0); }, "279 {sz<0}"},
      {"delete more than size", [](cMemoryFlow& f) { return f.Delete(6, 0); }, "281 {size-sz<0}"},
      {"delete before start", [](cMemoryFlow& f) { return f.Delete(1, -1); }, "281 {offs<0}"},
      {"delete past end", [](cMemoryFlow& f) { return f.Delete(2, 4); }, "281 {offs+sz>size}"},
      {"crop more than size", [](cMemoryFlow& f) { return f.Crop(6); }, "281 {size-sz<0}"},
      {"copy from nil", [](cMemoryFlow& f) { return f.CopyFrom(nullptr, 1); }, "279 {fl=NIL}"},
      {"copy negative", [](cMemoryFlow& f) { return f.CopyTo(&f, -1); }, "279 {sz<0}"},
      {"copy from closed", [&](cMemoryFlow& f) { return f.CopyFrom(&closed_source, 1); }, "281 {not fl.IsOpened}"},
      {"copy to closed", [&](cMemoryFlow& f) { return f.CopyTo(&closed_source, 1); }, "281 {not fl.IsOpened}"},
      {"copy beyond source", [](cMemoryFlow& f) { return f.CopyFrom(&f, 6); }, "281 {fl.Curr + sz > fl.Size}"},
      {"copy beyond self", [](cMemoryFlow& f) { return f.CopyTo(&f, 6); }, "281 {Curr+sz>Size}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh flow for each case keeps a record of an earlier failure from being taken for this
    // one.
    cMemoryFlow flow;
    ASSERT_TRUE(flow.CreateNew());
    ASSERT_TRUE(flow.Write("ABCDE", 5));
    ASSERT_TRUE(flow.Seek(0));
    EXPECT_FALSE(c.op(flow));
    EXPECT_EQ(LastFailure(flow), c.failure);
    EXPECT_EQ(Bytes(flow), "ABCDE");
  }

  cMemoryFlow closed;
  EXPECT_FALSE(closed.Insert(1, 0));
  EXPECT_EQ(LastFailure(closed), "281 {not IsOpened}");
  EXPECT_FALSE(closed.SetSize(3));
  // A closed flow has no defined size, so SetSize and Eof fail on the size with 287, while Insert
  // and Seek test the open state and give 281.
  EXPECT_EQ(LastFailure(closed), "287 {Self.Size}");
  EXPECT_FALSE(closed.Eof());
  EXPECT_EQ(LastFailure(closed), "287 {sz=cnUndefinedValue}");
  EXPECT_FALSE(closed.Seek(0));
  EXPECT_EQ(LastFailure(closed), "281 {not IsOpened}");

  auto fixed = cMemoryFlow::CreateFixed(1, 3, nullptr);
  ASSERT_TRUE(fixed.CreateNew());
  cMemoryFlow source;
  ASSERT_TRUE(source.CreateNew());
  ASSERT_TRUE(source.Write("ABCDE", 5));
  ASSERT_TRUE(source.Seek(0));
  // The failure is recorded in the flow whose method was called: in the target for CopyFrom, in
  // the source for CopyTo.
  EXPECT_FALSE(fixed.CopyFrom(&source, 4));
  EXPECT_EQ(LastFailure(fixed), "281 {not IsScalable}");
  EXPECT_FALSE(source.CopyTo(&fixed, 4));
  EXPECT_EQ(LastFailure(source), "281 {not fl.IsScalable}");
  // Yields ABC only because the two refused copies moved neither position.
  EXPECT_TRUE(source.CopyTo(&fixed, 3));
  EXPECT_EQ(Bytes(fixed), "ABC");
}

TEST(MemoryFlow, CopyThroughBlocksLargerThanTheBuffer) {
  std::string big(150000, '\0');
  // The period 253 does not fit power-of-two block sizes, so a block copied twice or in the wrong
  // order would change the result.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 253);
  auto source = cMemoryFlow::CreateFrom(big.data(), int64_t(big.size()));
  ASSERT_TRUE(source.Open());
  cMemoryFlow target;
  ASSERT_TRUE(target.CreateNew());
  ASSERT_TRUE(target.CopyFrom(&source, int32_t(big.size())));
  EXPECT_EQ(target.LastIO(), int32_t(big.size()));
  EXPECT_EQ(Bytes(target), big);
}

TEST(MemoryFlow, CloneIsIndependent) {
  auto flow = cMemoryFlow::CreateLimited(nullptr, 0, 100, 4);
  ASSERT_TRUE(flow.CreateNew());
  ASSERT_TRUE(flow.Write("ABCDEFGHIJ", 10));
  ASSERT_TRUE(flow.Seek(3));
  // The caller owns the clone. It takes over position 3, so the write below replaces DEF in the
  // copy alone.
  std::unique_ptr<cFlow> copy(flow.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Curr(), 3);
  ASSERT_TRUE(copy->Write("xyz", 3));
  EXPECT_EQ(Bytes(flow), "ABCDEFGHIJ");
  auto* memory_copy = dynamic_cast<cMemoryFlow*>(copy.get());
  ASSERT_NE(memory_copy, nullptr);
  EXPECT_EQ(Bytes(*memory_copy), "ABCxyzGHIJ");
  EXPECT_EQ(memory_copy->Maximum(), 100);
  EXPECT_NE(memory_copy->Chunks()->Chunk(1)->data, flow.Chunks()->Chunk(1)->data);

  cMemoryFlow closed;
  std::unique_ptr<cFlow> closed_copy(closed.Clone());
  ASSERT_NE(closed_copy, nullptr);
  EXPECT_FALSE(closed_copy->IsOpened());

  // The clone cannot be returned, so the failure goes into the log of the flow being cloned.
  mem_alloc_fault(0, 1);
  cFlow* failed = flow.Clone();
  mem_alloc_fault(0, 0);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(LastFailure(flow), "203 {mChunks.Clone}");
}

TEST(MemoryFlow, IdentifiesItsKinds) {
  pmk_base_startup();
  cWriteFlow write;
  cMemoryFlowChunk chunks;
  const std::pair<int32_t, bool> memory_answers[] = {{id_cMemoryFlow, true}, {id_cFlow, true},
                                                     {id_cException, true},  {id_cBase, true},
                                                     {id_cArray, false},     {0, false}};
  for (const auto& [id, expected] : memory_answers) EXPECT_EQ(write.Identify(id), expected) << id;
  EXPECT_TRUE(chunks.Identify(id_cArray));
  EXPECT_FALSE(chunks.Identify(id_cFlow));
  EXPECT_TRUE(object_identify(static_cast<cBase*>(&write), id_cException));
}

TEST(MemoryFlowChunk, FlowFormRoundTrip) {
  cMemoryFlowChunk chunks;
  // The fill byte is 'a' + used, so the third chunk holds 'f', and the chunk with used 0 covers an
  // allocated but empty one.
  for (int32_t used : {3, 0, 5}) {
    auto* c = static_cast<rMemoryFlowChunk*>(chunks.Append(1));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(mem_alloc(c->data, 8));
    std::memset(c->data, 'a' + used, 8);
    c->capacity = 8;
    c->used = used;
  }
  cMemoryFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  ASSERT_TRUE(chunks.SaveToFlow(&flow));
  // Four bytes for the count, eight per chunk for capacity and used, then only the used bytes of
  // each: 4 + 24 + 8 = 36.
  EXPECT_EQ(flow.Size(), 4 + 3 * 8 + 3 + 0 + 5);

  cMemoryFlowChunk loaded;
  ASSERT_TRUE(flow.Seek(0));
  ASSERT_TRUE(loaded.LoadFromFlow(&flow));
  ASSERT_EQ(loaded.Count(), 3u);
  EXPECT_EQ(loaded.Chunk(1)->capacity, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.Chunk(3)->data), 5), "fffff");
  EXPECT_EQ(loaded.Chunk(2)->used, 0);

  // A capacity below the used count is refused.
  cMemoryFlow bad;
  ASSERT_TRUE(bad.CreateNew());
  // Little-endian 32-bit values: one chunk, capacity 2, used 5.
  const uint8_t damaged[] = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 'x', 'y'};
  ASSERT_TRUE(bad.Write(damaged, sizeof damaged));
  ASSERT_TRUE(bad.Seek(0));
  EXPECT_FALSE(loaded.LoadFromFlow(&bad));
  EXPECT_EQ(loaded.LastError(), errArrayRead);
}

TEST(WriteFlow, WriteLineAddsCrLfToTheFirstChunk) {
  cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  // CreateNew provides 1024 zero bytes at once, so Size does not tell how much text there is;
  // Written does.
  EXPECT_EQ(flow.Size(), 1024);
  flow.WriteLine("abc");
  EXPECT_EQ(flow.Written(), 5);
  EXPECT_EQ(flow.Size(), 1024);
  const std::string bytes = Bytes(flow);
  EXPECT_EQ(bytes.substr(0, 6), "abc\r\n\0"s);
  flow.WriteText("");
  EXPECT_EQ(flow.Written(), 5);
  flow.WriteLine("");
  flow.WriteText("z");
  EXPECT_EQ(flow.Written(), 8);
  EXPECT_EQ(Bytes(flow).substr(0, 8), "abc\r\n\r\nz");
  // Past the first chunk the flow grows by steps of 1024.
  flow.WriteText(std::string(2000, 'q'));
  // 8 + 2000 = 2008 bytes: 1016 fill the first chunk and the other 984 go into a second, for which
  // the rule gives 1024.
  EXPECT_EQ(flow.Size(), 2008);
  EXPECT_EQ(flow.Chunks()->Chunk(2)->capacity, 1024);
}

TEST(WriteFlow, FailedWriteRaisesToTheCaller) {
  auto flow = cWriteFlow::CreateFrom(1, 4, nullptr);
  ASSERT_TRUE(flow.CreateNew());
  try {
    // Five characters do not fit in four bytes. The log keeps the cause, the exception names the
    // failed write, and Written does not count the failed text.
    flow.WriteText("hello");
    FAIL() << "no exception";
  } catch (const exError& e) {
    EXPECT_EQ(e.Code(), errPMKCall);
    EXPECT_STREQ(e.what(), "{not cWriteFlow.Write}");
  }
  EXPECT_EQ(LastFailure(flow), "281 {not IsScalable}");
  EXPECT_EQ(flow.Written(), 0);
  ASSERT_TRUE(flow.Seek(0));
  EXPECT_THROW(flow.WriteLine("abc"), exError);  // the text fits, CR LF does not
  // Text and line end are counted as separate writes, so the three characters stay counted
  // although the call throws.
  EXPECT_EQ(flow.Written(), 3);
}

TEST(WriteFlow, CloneKeepsKindAndCount) {
  cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  flow.WriteLine("x");
  std::unique_ptr<cFlow> copy(flow.Clone());
  auto* write_copy = dynamic_cast<cWriteFlow*>(copy.get());
  ASSERT_NE(write_copy, nullptr);
  EXPECT_EQ(write_copy->Written(), 3);
  EXPECT_EQ(write_copy->ChunkStep(), 1024);
}

}  // namespace
