/*
 * Drives cFileFlow, a flow over a disk file, against real files in temporary folders. TempFileFlow
 * feeds it to the shared FlowContract tests; the FileFlow fixture covers what is particular to
 * files, such as open modes, names, the end marker and failures. A flow is given a name and mode,
 * opened with Open, OpenAppend or CreateNew, used and closed, and the result is often read back
 * through the folder. Failures show on two levels: the flow's log holds a general code and a phase
 * text, while File().last_error keeps the code left by the file primitive.
 */
#include "framework/pmk_file_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/flow_contract.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

using namespace pmk;

namespace {

using platform_test::framework_form;

// A file flow on a new, empty file in a folder of its own. The folder is a base listed first, so it
// exists before the flow is built and goes only after the flow has closed the file.
struct OwnFolder {
  test_support::temp_folder folder;
};

class TempFileFlow : private OwnFolder, public cFileFlow {
 public:
  TempFileFlow() : cFileFlow(framework_form(folder.at("flow.bin")), cnFileFlowReadWrite) {}
};

// Each call of the maker builds a new flow, already open on an empty file. EXPECT_TRUE is used
// because the lambda returns a value, which ASSERT_TRUE does not allow.
INSTANTIATE_TEST_SUITE_P(FileFlow, FlowContract, testing::Values(FlowMaker{"file", [] {
                                                    auto flow = std::make_unique<TempFileFlow>();
                                                    EXPECT_TRUE(flow->CreateNew());
                                                    return std::unique_ptr<cFlow>(std::move(flow));
                                                  }}));

// The newest record of the flow's log, as code and message.
struct Logged {
  int32_t code = -1;
  std::string message;
};

// A flow that has logged nothing yields code -1 and an empty message, so a missing record shows up
// as a mismatch instead of a null access. A null message also reads as empty.
Logged LastLogged(const cFlow& flow) {
  Logged out;
  if (flow.ExceptionLog() == nullptr || flow.ExceptionLog()->Count() == 0) return out;
  const rExceptionLog* r = flow.ExceptionLog()->LastRecord();
  out.code = r->code;
  out.message = r->message != nullptr ? r->message : "";
  return out;
}

// A macro rather than a function, so that a failed check reports the line of the test that used
// it. The do-while makes it one statement and keeps logged local.
#define EXPECT_LOGGED(flow, expected_code, expected_message)   \
  do {                                                         \
    const Logged logged = LastLogged(flow);                    \
    EXPECT_EQ(logged.code, expected_code);                     \
    EXPECT_EQ(logged.message, expected_message);               \
  } while (false)

class FileFlow : public ::testing::Test {
 protected:
  // gtest calls this once before the first test of the suite, so both startups are done before a
  // test of this fixture builds its flow.
  static void SetUpTestSuite() {
    pmk_base_startup();
    pmk_platform_file_startup();
  }

  // Name() only forms the path and leaves the disk alone; Write() also creates the file.
  std::string Name(const char* file) const { return framework_form(folder_.at(file)); }
  std::string Write(const char* file, const std::string& bytes) const {
    return framework_form(folder_.write(file, bytes));
  }

  test_support::temp_folder folder_;
};

TEST_F(FileFlow, IdentifiesAsFileFlowAndFlow) {
  cFileFlow flow;
  EXPECT_NE(id_cFileFlow, 0);
  EXPECT_NE(id_cFileName, 0);
  EXPECT_TRUE(flow.Identify(id_cFileFlow));
  EXPECT_TRUE(flow.Identify(id_cFlow));
  EXPECT_FALSE(flow.Identify(id_cMemoryFlow));
  cMemoryFlow memory;
  EXPECT_FALSE(memory.Identify(id_cFileFlow));
}

TEST_F(FileFlow, OpenReadsExistingFileFromTheStart) {
  cFileFlow flow(Write("a.txt", "hello"), cnFileFlowRead);
  ASSERT_TRUE(flow.Open());
  EXPECT_EQ(flow.Size(), 5);
  EXPECT_EQ(flow.Curr(), 0);
  EXPECT_EQ(flow.LastIO(), 0);
  char buffer[5];
  ASSERT_TRUE(flow.Read(buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(flow.Eof());
  // The refusal comes from the flow's mode and is logged as errInvariant; a failing file primitive
  // would be logged as errPMKCall.
  EXPECT_FALSE(flow.Write("x", 1));
  EXPECT_LOGGED(flow, errInvariant, "{not IsWritable}");
}

TEST_F(FileFlow, OpenFailuresNameTheirPhase) {
  struct OpenCase {
    const char* what;
    std::string name;
    int32_t code;
    const char* phase;
    int32_t record_code;  // left by the primitive in the file record
  };
  // The first three names reach the open primitive, which leaves errEInOutError in the file record
  // while the flow logs errPMKCall. The empty name is refused before that, so the record still
  // says errNone.
  const OpenCase cases[] = {
      {"missing file", Name("missing.bin"), errPMKCall, "{file_open}", errEInOutError},
      {"drive letter", "C:\\dialora\\x.bin", errPMKCall, "{file_open}", errEInOutError},
      {"folder", framework_form(folder_.path()), errPMKCall, "{file_open}", errEInOutError},
      {"no name", "", errPreCondition, "{not Assigned}", errNone},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    cFileFlow flow(c.name, cnFileFlowRead);
    EXPECT_FALSE(flow.Open());
    EXPECT_FALSE(flow.IsOpened());
    EXPECT_LOGGED(flow, c.code, c.phase);
    EXPECT_EQ(flow.File().last_error, c.record_code);
  }
}

TEST_F(FileFlow, OpenTwiceFailsAndKeepsTheFirst) {
  cFileFlow flow(Write("a.txt", "abc"), cnFileFlowReadWrite);
  ASSERT_TRUE(flow.Open());
  EXPECT_FALSE(flow.Open());
  EXPECT_LOGGED(flow, errInvariant, "{IsOpened}");
  // The name cannot be changed under an open file either; size 3 at the end shows that the first
  // file is still in use.
  EXPECT_FALSE(flow.SetFile(Name("b.txt"), cnFileFlowRead));
  EXPECT_LOGGED(flow, errInvariant, "{IsOpened}");
  EXPECT_EQ(flow.Size(), 3);
}

TEST_F(FileFlow, OpenAppendStartsAtTheEnd) {
  const std::string name = Write("a.txt", "abc");
  cFileFlow flow(name, cnFileFlowReadWrite);
  ASSERT_TRUE(flow.OpenAppend());
  EXPECT_EQ(flow.Curr(), 3);
  ASSERT_TRUE(flow.Write("de", 2));
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(folder_.read("a.txt"), "abcde");

  cFileFlow reader(name, cnFileFlowRead);
  EXPECT_FALSE(reader.OpenAppend());
  EXPECT_LOGGED(reader, errInvariant, "{not IsWritable}");
  EXPECT_FALSE(reader.IsOpened());
}

TEST_F(FileFlow, CreateNewEmptiesAnExistingFile) {
  cFileFlow flow(Write("a.txt", "old content"), cnFileFlowWrite);
  ASSERT_TRUE(flow.CreateNew());
  EXPECT_EQ(flow.Size(), 0);
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(folder_.read("a.txt"), "");

  cFileFlow reader(Name("b.txt"), cnFileFlowRead);
  EXPECT_FALSE(reader.CreateNew());
  EXPECT_LOGGED(reader, errInvariant, "{not IsWritable}");
  // The mode is checked before the disk is touched: a refused CreateNew must not leave an empty
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.at("b.txt")));
}

// Opened with Open, a write-only flow's record is open for output only, which cannot move a tail;
// CreateNew leaves the record open in-out whatever the mode.
TEST_F(FileFlow, InsertNeedsARecordOpenInOut) {
  cFileFlow opened(Write("a.txt", "abcdef"), cnFileFlowWrite);
  ASSERT_TRUE(opened.Open());
  EXPECT_FALSE(opened.Insert(2, 1));
  EXPECT_LOGGED(opened, errPMKCall, "{file_insert}");
  EXPECT_EQ(opened.File().last_error, errAccessDenied);
  EXPECT_EQ(opened.LastIO(), 0);
  ASSERT_TRUE(opened.Close());
  EXPECT_EQ(folder_.read("a.txt"), "abcdef");

  cFileFlow created(Name("b.txt"), cnFileFlowWrite);
  ASSERT_TRUE(created.CreateNew());
  ASSERT_TRUE(created.Write("abcdef", 6));
  // Two zero bytes go in at offset 1 and "bcdef" moves up, making 8 bytes, with the position left
  // at the start of the gap. The expected string needs its explicit length because the literal
  // holds NULs.
  EXPECT_TRUE(created.Insert(2, 1));
  EXPECT_EQ(created.Curr(), 1);
  ASSERT_TRUE(created.Close());
  EXPECT_EQ(folder_.read("b.txt"), std::string("a\0\0bcdef", 8));
}

TEST_F(FileFlow, InsertAndDeleteAtTheEndMarker) {
  cFileFlow flow(Write("a.txt", "abc"), cnFileFlowReadWrite);
  ASSERT_TRUE(flow.Open());
  // The marker stands for the current end, 3, and Insert leaves the position there while the size
  // grows to 5.
  ASSERT_TRUE(flow.Insert(2, cnFileOffsEOF));
  EXPECT_EQ(flow.Curr(), 3);
  EXPECT_EQ(flow.Size(), 5);
  // Deleting nothing at the marker just moves the position to the new end, 5. Deleting one byte
  // there would reach 6, past the size, and fails.
  ASSERT_TRUE(flow.Delete(0, cnFileOffsEOF));
  EXPECT_EQ(flow.Curr(), 5);
  EXPECT_FALSE(flow.Delete(1, cnFileOffsEOF));
  EXPECT_LOGGED(flow, errPMKCall, "{file_delete}");
  EXPECT_EQ(flow.File().last_error, errInvariant);
}

TEST_F(FileFlow, OutOfRangeOffsetsFailWithTheirCodes) {
  cFileFlow flow(Write("a.txt", "0123456789"), cnFileFlowReadWrite);
  ASSERT_TRUE(flow.Open());
  struct RangeCase {
    const char* what;
    bool (*attempt)(cFileFlow&);
    const char* phase;
    int32_t record_code;
  };
  // The file has 10 bytes and each attempt starts at 0. Seek(11) and Crop(11) miss by one, and
  // deleting 3 from offset 8 would reach 11. The read has to stay last: LastIO() is checked after
  // the loop and must be the 10 bytes it could still move out of the 20 asked for.
  const RangeCase cases[] = {
      {"seek past the end", [](cFileFlow& f) { return f.Seek(11); }, "{file_seek}", errInvariant},
      {"seek before the start", [](cFileFlow& f) { return f.Seek(-2); }, "{file_seek}", errInvariant},
      {"delete past the end", [](cFileFlow& f) { return f.Delete(3, 8); }, "{file_delete}", errInvariant},
      {"delete a negative count", [](cFileFlow& f) { return f.Delete(-1, 2); }, "{file_delete}", errPreCondition},
      {"insert before the start", [](cFileFlow& f) { return f.Insert(1, -2); }, "{file_insert}", errInvariant},
      {"crop more than the size", [](cFileFlow& f) { return f.Crop(11); }, "{file_crop}", errInvariant},
      {"read past the end", [](cFileFlow& f) { char b[20]; return f.Read(b, 20); }, "{file_read}", errDiskRead},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(flow.Seek(0));
    EXPECT_FALSE(c.attempt(flow));
    EXPECT_LOGGED(flow, errPMKCall, c.phase);
    EXPECT_EQ(flow.File().last_error, c.record_code);
  }
  EXPECT_EQ(flow.LastIO(), 10);  // the read past the end moved what there was
  EXPECT_EQ(flow.Size(), 10);
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(folder_.read("a.txt"), "0123456789");
}

TEST_F(FileFlow, CopyPastTheSourceEndWritesNothing) {
  cMemoryFlow source;
  ASSERT_TRUE(source.CreateNew());
  ASSERT_TRUE(source.Write("abc", 3));
  ASSERT_TRUE(source.Seek(1));
  cFileFlow flow(Write("a.txt", "0123"), cnFileFlowReadWrite);
  ASSERT_TRUE(flow.Open());
  // The source stands at 1 of 3 bytes, so copying 3 would need 1 + 3 = 4. The check comes before
  // any transfer, which is why LastIO() is 0 and neither the source position nor the file changes.
  EXPECT_FALSE(flow.CopyFrom(&source, 3));
  EXPECT_LOGGED(flow, errInvariant, "{fl.Curr + sz > fl.Size}");
  EXPECT_EQ(flow.LastIO(), 0);
  EXPECT_EQ(source.Curr(), 1);
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(folder_.read("a.txt"), "0123");
}

TEST_F(FileFlow, CopyBetweenTwoFilesAcrossBlocks) {
  std::string big(150000, '\0');
  // i * 13 alone repeats every 256 bytes once cut to a char; the slow i / 997 term breaks that, so
  // a block copied twice or out of order can show up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 997);
  cFileFlow source(Write("big.bin", big), cnFileFlowRead);
  ASSERT_TRUE(source.Open());
  cFileFlow target(Name("copy.bin"), cnFileFlowWrite);
  ASSERT_TRUE(target.CreateNew());
  ASSERT_TRUE(source.CopyTo(&target, static_cast<int32_t>(big.size())));
  EXPECT_EQ(source.LastIO(), static_cast<int32_t>(big.size()));
  EXPECT_TRUE(source.Eof());
  ASSERT_TRUE(target.Close());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 150000 bytes.
  EXPECT_TRUE(folder_.read("copy.bin") == big);

  cFileFlow reader(Name("copy.bin"), cnFileFlowRead);
  ASSERT_TRUE(reader.Open());
  // Even a copy of 0 bytes is refused on a read-only flow: the mode counts whatever the size.
  EXPECT_FALSE(reader.CopyFrom(&source, 0));
  EXPECT_LOGGED(reader, errInvariant, "{not IsWritable}");
}

TEST_F(FileFlow, CloneIsAlwaysNil) {
  cFileFlow flow(Write("a.txt", "abc"), cnFileFlowRead);
  ASSERT_TRUE(flow.Open());
  // Clone answers null even on an open, readable flow and logs the refusal, so callers must handle
  // a null result.
  EXPECT_EQ(flow.Clone(), nullptr);
  EXPECT_LOGGED(flow, errInvariant, "{cFileFlow.Clone}");
}

TEST_F(FileFlow, NamesChangeOnlyWhileClosed) {
  cFileFlow flow;
  // A name of blanks counts as empty. The three refusals log different texts, which tell a blank
  // string, a null cFileName and an empty cFileName apart.
  EXPECT_FALSE(flow.SetFile("   ", cnFileFlowRead));
  EXPECT_LOGGED(flow, errPreCondition, "{fn = \"\"}");
  EXPECT_FALSE(flow.SetFileName(nullptr, cnFileFlowRead));
  EXPECT_LOGGED(flow, errPreCondition, "{fn = NIL}");
  cFileName empty;
  EXPECT_FALSE(flow.SetFileName(&empty, cnFileFlowRead));
  EXPECT_LOGGED(flow, errPreCondition, "{fn.FullName = \"\"}");

  cFileName name(Write("a.txt", "abc"));
  ASSERT_TRUE(flow.SetFileName(&name, cnFileFlowRead));
  EXPECT_EQ(flow.Mode(), cnFileFlowRead);
  EXPECT_STREQ(flow.Name().FullName(), name.FullName());
  ASSERT_TRUE(flow.Open());
  EXPECT_TRUE(flow.IsReadable());
  EXPECT_FALSE(flow.IsWritable());
  EXPECT_FALSE(flow.IsScalable());

  // This opens the same file a second time while flow still holds it; both are read-only.
  cFileFlow from_name(&name, cnFileFlowRead);
  ASSERT_TRUE(from_name.Open());
  EXPECT_EQ(from_name.Size(), 3);
}

TEST_F(FileFlow, SetSizeAcrossTheEndAndBack) {
  cFileFlow flow(Write("a.txt", "abc"), cnFileFlowReadWrite);
  ASSERT_TRUE(flow.Open());
  ASSERT_TRUE(flow.Seek(2));
  // Growing moves the position from 2 to 0, and LastIO() holds the size of the change: 70000 - 3 =
  // 69997 here, then 70000 - 1 = 69999 when the file is cut to one byte.
  ASSERT_TRUE(flow.SetSize(70000));
  EXPECT_EQ(flow.Curr(), 0);
  EXPECT_EQ(flow.LastIO(), 69997);
  ASSERT_TRUE(flow.SetSize(1));
  EXPECT_EQ(flow.LastIO(), 69999);
  EXPECT_FALSE(flow.SetSize(-1));
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(folder_.read("a.txt"), "a");
}

TEST_F(FileFlow, ClosedFlowReportsNotOpened) {
  cFileFlow flow(Name("a.txt"), cnFileFlowReadWrite);
  // The flow has a name but was never opened. In that state Curr() answers -1 and Eof() false, so
  // a false Eof() does not mean that there is something left to read.
  EXPECT_FALSE(flow.Close());
  EXPECT_LOGGED(flow, errInvariant, "{not IsOpened}");
  EXPECT_EQ(flow.Curr(), -1);
  EXPECT_FALSE(flow.Eof());
  EXPECT_FALSE(flow.Seek(0));
  EXPECT_FALSE(flow.Insert(1, 0));
  EXPECT_FALSE(flow.SetSize(1));
  EXPECT_LOGGED(flow, errInvariant, "{not IsOpened}");
}

}  // namespace
