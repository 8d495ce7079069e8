/*
 * Runs one set of parameterised checks against the flow behind `flow_`, so that different kinds of
 * flow can be held to the same behaviour. The cases follow a shared position: a transfer starts at
 * it and moves it, `LastIO` tells how many bytes the last call handled, and `Size` and `Content`
 * show the result. Refused calls must return false, and several cases also look for the record
 * such a call leaves in the flow's exception log.
 */
#include "tests/support/flow_contract.h"

#include <string>

#include "framework/pmk_memory_flow.h"

using namespace pmk;

namespace {

using namespace std::string_literals;

// The newest record of the flow's exception log.
const rExceptionLog* LastError(cFlow& flow) {
  // A flow may have no log yet, so null means "nothing recorded"; callers check for it before
  // reading a field.
  return flow.ExceptionLog() != nullptr ? flow.ExceptionLog()->LastRecord() : nullptr;
}

TEST_P(FlowContract, WriteThenReadBack) {
  Put("hello");
  EXPECT_EQ(flow_->Size(), 5);
  EXPECT_EQ(flow_->Curr(), 5);
  EXPECT_EQ(flow_->LastIO(), 5);
  EXPECT_TRUE(flow_->Eof());
  ASSERT_TRUE(flow_->Seek(1));
  EXPECT_FALSE(flow_->Eof());
  char buf[3] = {};
  ASSERT_TRUE(flow_->Read(buf, 3));
  EXPECT_EQ(std::string(buf, 3), "ell");
  EXPECT_EQ(flow_->Curr(), 4);
  EXPECT_EQ(flow_->LastIO(), 3);
}

TEST_P(FlowContract, OverwriteInsideKeepsSizeAndWritePastEndGrows) {
  Put("abcdef");
  ASSERT_TRUE(flow_->Seek(2));
  Put("XY");
  EXPECT_EQ(Content(), "abXYef");
  ASSERT_TRUE(flow_->Seek(4));
  Put("1234");
  EXPECT_EQ(Content(), "abXY1234");
}

TEST_P(FlowContract, LargeWriteReadsBackAcrossBlocks) {
  std::string big(200000, '\0');
  // Adding i / 251 breaks the 256-byte period of i * 7: bytes 0 and 256 become 0 and 1, so a
  // misplaced block shows.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
  for (size_t at = 0; at < big.size(); at += 30000) Put(big.substr(at, 30000));
  EXPECT_EQ(flow_->Size(), int64_t(big.size()));
  EXPECT_EQ(Content(), big);
}

TEST_P(FlowContract, ReadBeyondEndFailsAndReportsWhatCame) {
  Put("abc");
  ASSERT_TRUE(flow_->Seek(1));
  char buf[8] = {};
  EXPECT_FALSE(flow_->Read(buf, 8));
  EXPECT_EQ(flow_->LastIO(), 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  ASSERT_NE(LastError(*flow_), nullptr);
}

TEST_P(FlowContract, SeekStaysInsideTheContent) {
  Put("abc");
  EXPECT_TRUE(flow_->Seek(3));
  EXPECT_TRUE(flow_->Seek(0));
  // The end (3) is a legal position, one past it is not, and the refused call leaves the position
  // at 0.
  EXPECT_FALSE(flow_->Seek(4));
  EXPECT_EQ(flow_->Curr(), 0);
}

// `position` and `last_io` are what `Curr` and `LastIO` must give right after the edit; a size
// change counts the difference, 5 to 8 or 5 to 2 giving 3.
struct EditCase {
  const char* name;
  std::function<bool(cFlow&)> edit;
  std::string expected;
  int64_t position;
  int32_t last_io;
};

TEST_P(FlowContract, EditsGiveLayoutPositionAndCount) {
  const EditCase cases[] = {
      {"insert in the middle", [](cFlow& f) { return f.Insert(3, 2); }, "AB\0\0\0CDE"s, 2, 3},
      {"insert at the start", [](cFlow& f) { return f.Insert(1, 0); }, "\0ABCDE"s, 0, 1},
      {"delete in the middle", [](cFlow& f) { return f.Delete(2, 1); }, "ADE", 1, 2},
      {"delete the tail", [](cFlow& f) { return f.Delete(2, 3); }, "ABC", 3, 2},
      {"crop", [](cFlow& f) { return f.Crop(2); }, "ABC", 3, 2},
      {"set a larger size", [](cFlow& f) { return f.SetSize(8); }, "ABCDE\0\0\0"s, 0, 3},
      {"set a smaller size", [](cFlow& f) { return f.SetSize(2); }, "AB", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one flow, so each starts by emptying it.
    ASSERT_TRUE(flow_->SetSize(0));
    ASSERT_TRUE(flow_->Seek(0));
    Put("ABCDE");
    ASSERT_TRUE(c.edit(*flow_));
    EXPECT_EQ(flow_->Curr(), c.position);
    EXPECT_EQ(flow_->LastIO(), c.last_io);
    EXPECT_EQ(Content(), c.expected);
  }
}

TEST_P(FlowContract, EditsOutsideTheContentFail) {
  Put("ABCDE");
  // Three bytes from offset 4 would end at 7, beyond the five there are.
  EXPECT_FALSE(flow_->Delete(3, 4));
  EXPECT_FALSE(flow_->Crop(6));
  EXPECT_FALSE(flow_->Insert(-1, 0));
  EXPECT_EQ(Content(), "ABCDE");
}

TEST_P(FlowContract, CopiesToAndFromAnotherFlow) {
  Put("0123456789");
  cMemoryFlow other;
  ASSERT_TRUE(other.CreateNew());
  ASSERT_TRUE(flow_->Seek(2));
  ASSERT_TRUE(flow_->CopyTo(&other, 5));
  EXPECT_EQ(flow_->LastIO(), 5);
  EXPECT_EQ(flow_->Curr(), 7);
  // The copy left the other flow at its end; without this seek there would be nothing to read
  // back.
  ASSERT_TRUE(other.Seek(0));
  ASSERT_TRUE(flow_->CopyFrom(&other, 5));  // overwrites 7..9 and grows by two
  EXPECT_EQ(flow_->LastIO(), 5);
  EXPECT_EQ(Content(), "012345623456");
  ASSERT_TRUE(other.Seek(0));
  EXPECT_FALSE(flow_->CopyFrom(&other, 6));  // the source has only five
  EXPECT_FALSE(flow_->CopyTo(nullptr, 1));
  EXPECT_FALSE(flow_->CopyFrom(&other, -1));
}

TEST_P(FlowContract, ClosedFlowRefusesTransfers) {
  Put("abc");
  ASSERT_TRUE(flow_->Close());
  EXPECT_FALSE(flow_->IsOpened());
  char buf[1];
  EXPECT_FALSE(flow_->Read(buf, 1));
  // Taken before the `Write` below, which may add a newer record.
  const rExceptionLog* r = LastError(*flow_);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->code, errInvariant);
  EXPECT_STREQ(r->message, "{not IsOpened}");
  EXPECT_FALSE(flow_->Write("x", 1));
  EXPECT_EQ(flow_->Size(), cnUndefinedValue);
}

}  // namespace
