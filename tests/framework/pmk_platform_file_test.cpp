/*
 * Checks the file primitives that work on an rFile record: open, create, close, read, write, seek,
 * insert, delete and crop. A typical test lets the fixture put known bytes into a temporary file
 * and open it, calls a primitive, and compares the answer, last_error and the position. It then
 * closes the record and compares the bytes on disk. A record goes through file_init before its
 * first open and must be closed before it can be opened again. The write fault is shared by all
 * records, so it is set just before the call under test and cleared after it.
 */
#include "framework/pmk_platform_file.h"

#include "framework/pmk_file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

using namespace pmk;

namespace {

using platform_test::framework_form;

// Bytes that differ at every position of a long run, so a misplaced block shows.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  // The step of 7 visits all 26 letters before it repeats, as 7 and 26 share no factor, and i /
  // 251 shifts the cycle by one letter every 251 bytes. Index 0 gives A, index 1 gives H, and
  // index 251 gives (1757 + 1) % 26 = 16, which is Q.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  return s;
}

class FilePrimitives : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so a fault set there cannot reach the writes
  // of a later test.
  void TearDown() override { file_write_fault(0, 0); }

  // Writes the bytes into a new file and opens it with the given mode.
  void OpenWith(const std::string& bytes, int32_t mode = fmInOut) {
    name_ = framework_form(folder_.write("data.bin", bytes));
    // Table tests come through here once per case; file_init closes a record that is still open,
    // so each case starts from a closed one.
    file_init(&rec_);
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(file_open_by_name(&rec_, name_, mode)) << rec_.last_error;
  }
  std::string Content() const { return folder_.read("data.bin"); }

  // Declared first and therefore destroyed last, so the record is gone before the folder that
  // holds its file.
  test_support::temp_folder folder_;
  std::string name_;
  rFile rec_;
};

// position is where the file must stand after the call: the start of the gap, with the end marker
// and offsets past the end resolved to the old size.
struct InsertCase {
  const char* what;
  std::string before;
  int64_t offset;
  int64_t count;
  std::string after;
  int64_t position;
};

TEST_F(FilePrimitives, InsertOpensZeroGap) {
  // Built from a count, because a literal converted to a string would end at its first zero
  // character.
  const std::string z(10, '\0');
  // With a gap of 1 and a tail of 8, the tail moves onto itself, so copying in the wrong direction
  // would spoil it. An offset past the end also fills the bytes before it: 12 + 3 on a file of 10
  // gives size 15, which is five zeros after the old bytes.
  const std::vector<InsertCase> cases = {
      {"middle", "0123456789", 4, 10, "0123" + z + "456789", 4},
      {"start", "0123456789", 0, 3, z.substr(0, 3) + "0123456789", 0},
      {"gap shorter than tail", "0123456789", 2, 1, std::string("01") + '\0' + "23456789", 2},
      {"end", "0123456789", 10, 2, "0123456789" + z.substr(0, 2), 10},
      {"end marker appends", "0123456789", cnFileOffsEOF, 4, "0123456789" + z.substr(0, 4), 10},
      {"beyond end reaches offset plus count", "0123456789", 12, 3, "0123456789" + z.substr(0, 5), 10},
      {"nothing in the middle", "0123456789", 5, 0, "0123456789", 5},
      {"nothing at the end", "0123456789", cnFileOffsEOF, 0, "0123456789", 10},
      {"empty file", "", 0, 3, z.substr(0, 3), 0},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.before);
    EXPECT_TRUE(file_insert(&rec_, c.offset, c.count));
    EXPECT_EQ(rec_.last_error, 0);
    EXPECT_EQ(file_offs(&rec_), c.position);
    EXPECT_EQ(file_size(&rec_), static_cast<int64_t>(c.after.size()));
    // The record is closed before Content reads the file by its path, so that nothing written can
    // still be waiting in the handle.
    ASSERT_TRUE(file_close(&rec_));
    EXPECT_EQ(Content(), c.after);
  }
}

struct DeleteCase {
  const char* what;
  int64_t offset;
  int64_t count;
  std::string after;
};

// In the first case the bytes 234 go, the tail 56789 moves from 5 down to 2, and the file is cut
// from 10 to 7 bytes. When the range reaches the end there is no tail, and the cut alone is
// enough.
TEST_F(FilePrimitives, DeleteMovesTailDown) {
  const std::vector<DeleteCase> cases = {
      {"middle", 2, 3, "0156789"},
      {"last bytes only truncate", 7, 3, "0123456"},
      {"start", 0, 4, "456789"},
      {"everything", 0, 10, ""},
      {"nothing", 4, 0, "0123456789"},
      {"nothing at the end marker", cnFileOffsEOF, 0, "0123456789"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith("0123456789");
    EXPECT_TRUE(file_delete(&rec_, c.offset, c.count));
    // The end marker must come back as a real position, here 10, the size of the file.
    EXPECT_EQ(file_offs(&rec_), c.offset == cnFileOffsEOF ? 10 : c.offset);
    ASSERT_TRUE(file_close(&rec_));
    EXPECT_EQ(Content(), c.after);
  }
}

// 8 + 3 reaches 11 in a file of 10. Offset 11 is refused even with nothing to delete, unlike in
// file_insert, which accepts offsets past the end. A negative count has a code of its own, 279.
TEST_F(FilePrimitives, DeletePastEndFailsAndKeepsFile) {
  OpenWith("0123456789");
  EXPECT_FALSE(file_delete(&rec_, 8, 3));
  EXPECT_EQ(rec_.last_error, 281);
  EXPECT_FALSE(file_delete(&rec_, 11, 0));
  EXPECT_EQ(rec_.last_error, 281);
  EXPECT_FALSE(file_delete(&rec_, 2, -1));
  EXPECT_EQ(rec_.last_error, 279);
  ASSERT_TRUE(file_close(&rec_));
  EXPECT_EQ(Content(), "0123456789");
}

// Files larger than one work block: the moves run in several blocks and overlap each other.
TEST_F(FilePrimitives, InsertAndDeleteAcrossManyBlocks) {
  const std::string original = pattern_bytes(200000);
  struct Step {
    bool insert;
    int64_t offset;
    int64_t count;
  };
  // The sizes run 200000, 270000, 270005, 200003, 265524, 200004, 190004. The third step removes
  // the whole gap of the first one, 1000 to 70999, plus one byte on either side. The last step
  // leaves a tail of just 4 bytes to move.
  const Step steps[] = {{true, 1000, 70000}, {true, 150000, 5}, {false, 999, 70002}, {true, 0, 65521},
                        {false, 3, 65520},   {false, 190000, 10000}};
  // The same edits are made on this string in memory, which gives the expected size after each
  // step and the expected bytes at the end.
  std::string model = original;
  OpenWith(original);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.insert ? "insert " : "delete ") << s.count << " at " << s.offset);
    const auto at = static_cast<size_t>(s.offset);
    if (s.insert) {
      ASSERT_TRUE(file_insert(&rec_, s.offset, s.count));
      model.insert(at, static_cast<size_t>(s.count), '\0');
    } else {
      ASSERT_TRUE(file_delete(&rec_, s.offset, s.count));
      model.erase(at, static_cast<size_t>(s.count));
    }
    EXPECT_EQ(file_offs(&rec_), s.offset);
    EXPECT_EQ(file_size(&rec_), static_cast<int64_t>(model.size()));
  }
  ASSERT_TRUE(file_close(&rec_));
  // Compared as a truth value, so a mismatch does not print two texts of 190004 bytes.
  EXPECT_TRUE(Content() == model);
}

// Each failing write of an insertion: the append, the move of the tail, the zeroing of the gap. The
// file must come back as it was, and a failed zeroing must never pass for success with stale bytes.
TEST_F(FilePrimitives, FailedInsertRollsBack) {
  struct FaultCase {
    const char* what;
    // The number of writes that succeed before the failing one.
    int64_t skip;
    int32_t code;
  };
  // 10 bytes, 10 inserted at 4: one block each for the append, the tail move and the zeroing.
  const FaultCase cases[] = {
      {"append fails", 0, 281},
      {"tail move fails", 1, 281},
      {"zeroing the gap fails", 2, 101},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith("0123456789");
    // Set after the file is open, so that only writes of the insertion are counted. One write
    // fails and later ones succeed, which lets the roll-back do its work.
    file_write_fault(c.skip, 1);
    EXPECT_FALSE(file_insert(&rec_, 4, 10));
    file_write_fault(0, 0);
    EXPECT_EQ(rec_.last_error, c.code);
    // In the last two cases the file had already grown to 20 bytes, so a size of 10 shows that the
    // roll-back cut it again.
    EXPECT_EQ(file_size(&rec_), 10);
    ASSERT_TRUE(file_close(&rec_));
    EXPECT_EQ(Content(), "0123456789");
  }
}

TEST_F(FilePrimitives, FailedMoveAcrossBlocksRollsBackEveryMovedBlock) {
  const std::string original = pattern_bytes(300000);
  OpenWith(original);
  // Insert 7 bytes at 1000: one append, then the tail moves in blocks; the fourth move fails.
  file_write_fault(4, 1);
  // Three blocks already stand 7 bytes too high when the fault strikes, and each has to be put
  // back. The blocks overlap their old places, so putting them back in the wrong order would
  // damage the bytes.
  EXPECT_FALSE(file_insert(&rec_, 1000, 7));
  file_write_fault(0, 0);
  EXPECT_EQ(rec_.last_error, 281);
  ASSERT_TRUE(file_close(&rec_));
  EXPECT_TRUE(Content() == original);
}

TEST_F(FilePrimitives, FailedRollBackIsReportedNotHidden) {
  OpenWith("0123456789");
  // The tail move fails and so does every write of the roll-back.
  file_write_fault(1, 100);
  EXPECT_FALSE(file_insert(&rec_, 4, 10));
  file_write_fault(0, 0);
  // The content is not compared, because with the roll-back failing too the old bytes cannot be
  // expected; what counts is that the call fails with the code of the failed move.
  EXPECT_EQ(rec_.last_error, 281);
}

TEST_F(FilePrimitives, InsertAndDeleteNeedInOut) {
  // Opening for output keeps the existing bytes, as the content after cropping shows. Insert and
  // delete have to read the tail before they can move it, so output alone is not enough for them.
  OpenWith("0123456789", fmOutput);
  EXPECT_FALSE(file_insert(&rec_, 2, 2));
  EXPECT_EQ(rec_.last_error, 5);
  EXPECT_FALSE(file_delete(&rec_, 2, 2));
  EXPECT_EQ(rec_.last_error, 5);
  EXPECT_TRUE(file_crop(&rec_, 2));  // output is enough for cropping
  ASSERT_TRUE(file_close(&rec_));
  EXPECT_EQ(Content(), "01234567");

  OpenWith("0123456789", fmInput);
  EXPECT_FALSE(file_crop(&rec_, 2));
  EXPECT_EQ(rec_.last_error, 5);
  char byte = 0;
  EXPECT_FALSE(file_write(&rec_, &byte, 1));
  EXPECT_EQ(rec_.last_error, 5);
}

// The argument is the number of bytes to cut from the end, not the new size: 3 off 10 leaves 7,
// and 7 more leaves an empty file.
TEST_F(FilePrimitives, CropCutsTheEndAndPositionsThere) {
  OpenWith("0123456789");
  EXPECT_FALSE(file_crop(&rec_, 11));
  EXPECT_EQ(rec_.last_error, 281);
  EXPECT_TRUE(file_crop(&rec_, 3));
  EXPECT_EQ(file_offs(&rec_), 7);
  EXPECT_TRUE(file_eof(&rec_));
  EXPECT_TRUE(file_crop(&rec_, 7));
  EXPECT_EQ(file_size(&rec_), 0);
}

TEST_F(FilePrimitives, SeekAcceptsZeroToSizeAndTheEndMarker) {
  OpenWith("0123456789");
  EXPECT_TRUE(file_seek(&rec_, cnFileOffsEOF));
  EXPECT_EQ(file_offs(&rec_), 10);
  EXPECT_TRUE(file_eof(&rec_));
  EXPECT_TRUE(file_seek(&rec_, 10));
  EXPECT_TRUE(file_seek(&rec_, 0));
  EXPECT_FALSE(file_eof(&rec_));
  // -2 is negative without being the end marker, and 11 is the first offset past the end.
  for (const int64_t bad : {int64_t{11}, int64_t{-2}, INT64_MIN, INT64_MAX}) {
    EXPECT_FALSE(file_seek(&rec_, bad)) << bad;
    EXPECT_EQ(rec_.last_error, 281);
  }
  // The refused seeks must leave the position where the last good one put it.
  EXPECT_EQ(file_offs(&rec_), 0);
}

TEST_F(FilePrimitives, ReadAndWriteMoveThePosition) {
  OpenWith("0123456789");
  char buffer[8] = {};
  ASSERT_TRUE(file_read(&rec_, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(rec_.transferred, 4);
  // Reading and writing share one position, so without a seek in between these bytes land on 4 and
  // 5.
  ASSERT_TRUE(file_write(&rec_, "ab", 2));
  EXPECT_EQ(file_offs(&rec_), 6);
  ASSERT_TRUE(file_seek(&rec_, 8));
  // Only bytes 8 and 9 are left, so the read fails with code 100, yet transferred still tells that
  // 2 bytes arrived.
  EXPECT_FALSE(file_read(&rec_, buffer, 5));
  EXPECT_EQ(rec_.last_error, 100);
  EXPECT_EQ(rec_.transferred, 2);
  EXPECT_FALSE(file_read(&rec_, nullptr, 1));
  EXPECT_EQ(rec_.last_error, 279);
  EXPECT_FALSE(file_write(&rec_, nullptr, 1));
  EXPECT_EQ(rec_.last_error, 279);
  // A nil buffer is an error only when there are bytes to move.
  EXPECT_TRUE(file_write(&rec_, nullptr, 0));
  ASSERT_TRUE(file_close(&rec_));
  EXPECT_EQ(Content(), "0123ab6789");
}

TEST_F(FilePrimitives, FailedWriteIsTheWriteError) {
  OpenWith("0123456789");
  file_write_fault(0, 1);
  EXPECT_FALSE(file_write(&rec_, "xy", 2));
  // A plain write that fails gives 101, as the failed zeroing in file_insert does, while a failed
  // append or tail move there gives 281.
  EXPECT_EQ(rec_.last_error, 101);
}

TEST_F(FilePrimitives, OpenFailures) {
  struct OpenCase {
    const char* what;
    std::string name;
    int32_t code;
    // Set where creating the name could succeed, which leaves out the create check below. For the
    // others the check looks at the answer and the mode, not at the code.
    bool can_create;
  };
  const std::vector<OpenCase> cases = {
      {"missing file", framework_form(folder_.at("missing.bin")), 258, true},
      {"drive letter", "C:\\x.bin", 258, false},
      {"network root", "\\\\server\\share\\x.bin", 258, false},
      {"folder", framework_form(folder_.path()), 258, false},
      {"empty name", "", 279, false},
      {"blank name", "   ", 279, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    rFile rec;
    file_init(&rec);
    EXPECT_FALSE(file_open_by_name(&rec, c.name, fmInput));
    EXPECT_EQ(rec.last_error, c.code);
    EXPECT_EQ(rec.mode, fmClosed);
    if (c.can_create) continue;
    EXPECT_FALSE(file_create_by_name(&rec, c.name, 1)) << "create";
    EXPECT_EQ(rec.mode, fmClosed);
  }
}

TEST_F(FilePrimitives, OpenAndCreateByPathObject) {
  OpenWith("0123456789");
  ASSERT_TRUE(file_close(&rec_));
  rFile rec;
  file_init(&rec);
  EXPECT_FALSE(file_open(&rec, nullptr, fmInput));
  EXPECT_EQ(rec.last_error, 279);
  cFileName empty;
  EXPECT_FALSE(file_open(&rec, &empty, fmInput));
  EXPECT_EQ(rec.last_error, 279);
  cFileName blank("   ");
  EXPECT_FALSE(file_create(&rec, &blank, 1));
  EXPECT_EQ(rec.last_error, 279);

  cFileName existing(name_);
  EXPECT_FALSE(file_create(&rec, &existing, 0));
  EXPECT_EQ(rec.last_error, 281);
  ASSERT_TRUE(file_open(&rec, &existing, fmInput));
  EXPECT_EQ(rec.mode, fmInput);
  EXPECT_EQ(rec.name, name_);
  EXPECT_EQ(file_size(&rec), 10);
  // A record that is open already is refused with code 5 and keeps its file, so the close that
  // follows still succeeds.
  EXPECT_FALSE(file_open(&rec, &existing, fmInput));
  EXPECT_EQ(rec.last_error, 5);
  ASSERT_TRUE(file_close(&rec));

  // The long-path prefix is not part of the name the platform is given.
  cFileName prefixed("\\\\?\\" + name_);
  ASSERT_TRUE(file_open(&rec, &prefixed, 7));
  EXPECT_EQ(rec.mode, fmInOut);
}

// The last argument decides: 0 refuses an existing file but creates a missing one, and 1 cuts an
// existing file to zero bytes. A refusal must leave the old bytes untouched.
TEST_F(FilePrimitives, CreateRefusesExistingFileUnlessAskedToEmptyIt) {
  OpenWith("0123456789");
  ASSERT_TRUE(file_close(&rec_));
  EXPECT_FALSE(file_create_by_name(&rec_, name_, 0));
  EXPECT_EQ(rec_.last_error, 281);
  EXPECT_EQ(Content(), "0123456789");

  ASSERT_TRUE(file_create_by_name(&rec_, name_, 1));
  EXPECT_EQ(rec_.mode, fmInOut);
  EXPECT_EQ(file_size(&rec_), 0);
  EXPECT_FALSE(file_create_by_name(&rec_, name_, 1));  // already open
  EXPECT_EQ(rec_.last_error, 5);
  ASSERT_TRUE(file_close(&rec_));

  const std::string fresh = framework_form(folder_.at("fresh.bin"));
  ASSERT_TRUE(file_create_by_name(&rec_, fresh, 0));
  EXPECT_TRUE(file_write(&rec_, "abc", 3));
  EXPECT_TRUE(file_close(&rec_));
  EXPECT_EQ(folder_.read("fresh.bin"), "abc");
}

// Size and offset answer -1, since 0 is a proper value for both. file_eof answers false here as
// well, so a loop that waits for true would not end on a closed record.
TEST_F(FilePrimitives, ClosedRecordIsInTheWrongState) {
  rFile rec;
  file_init(&rec);
  EXPECT_EQ(file_size(&rec), -1);
  EXPECT_EQ(rec.last_error, 5);
  EXPECT_EQ(file_offs(&rec), -1);
  EXPECT_FALSE(file_seek(&rec, 0));
  EXPECT_FALSE(file_eof(&rec));
  EXPECT_FALSE(file_close(&rec));
  EXPECT_EQ(rec.last_error, 5);
}

// Without a record there is no last_error to set, so the return value is the only sign of failure.
TEST(FilePrimitivesNil, NilRecordTouchesNothing) {
  char byte = 0;
  file_init(nullptr);
  EXPECT_FALSE(file_open_by_name(nullptr, "\\x", fmInput));
  EXPECT_FALSE(file_create_by_name(nullptr, "\\x", 0));
  EXPECT_FALSE(file_close(nullptr));
  EXPECT_FALSE(file_read(nullptr, &byte, 1));
  EXPECT_FALSE(file_write(nullptr, &byte, 1));
  EXPECT_FALSE(file_insert(nullptr, 0, 1));
  EXPECT_FALSE(file_delete(nullptr, 0, 1));
  EXPECT_FALSE(file_crop(nullptr, 1));
  EXPECT_EQ(file_size(nullptr), -1);
  EXPECT_EQ(file_offs(nullptr), -1);
  EXPECT_FALSE(file_seek(nullptr, 0));
  EXPECT_FALSE(file_eof(nullptr));
}

TEST_F(FilePrimitives, InitClosesAnOpenRecord) {
  OpenWith("0123456789");
  // file_init has to look at the old state before it resets the record, or the open handle would
  // be lost.
  file_init(&rec_);
  EXPECT_EQ(rec_.mode, fmClosed);
  EXPECT_FALSE(rec_.handle.is_open());
}

// Offsets and sizes past 4 GiB, on a sparse file so the test writes only a few bytes.
TEST_F(FilePrimitives, OffsetsBeyondFourGiB) {
  const int64_t big = (int64_t{5} << 30) + 10;
  OpenWith("");
  ASSERT_TRUE(file_close(&rec_));
  std::error_code ec;
  // Growing the file this way writes no data, and the error code form does not throw, so a file
  // system that cannot do it leads to a skip.
  std::filesystem::resize_file(folder_.at("data.bin"), static_cast<uintmax_t>(big), ec);
  if (ec) GTEST_SKIP() << "no sparse file of 5 GiB here: " << ec.message();
  ASSERT_TRUE(file_open_by_name(&rec_, name_, fmInOut));
  EXPECT_EQ(file_size(&rec_), big);
  ASSERT_TRUE(file_seek(&rec_, big - 6));
  ASSERT_TRUE(file_write(&rec_, "abcdef", 6));
  EXPECT_TRUE(file_eof(&rec_));

  // The file ends in abcdef from big - 6 on. Two zeros at big - 4 give ab, the gap, then cdef, and
  // the size becomes big + 2.
  ASSERT_TRUE(file_insert(&rec_, big - 4, 2));
  EXPECT_EQ(file_offs(&rec_), big - 4);
  EXPECT_EQ(file_size(&rec_), big + 2);
  char tail[8] = {};
  ASSERT_TRUE(file_seek(&rec_, big - 6));
  ASSERT_TRUE(file_read(&rec_, tail, 8));
  EXPECT_EQ(std::string(tail, 8), std::string("ab\0\0cdef", 8));

  // Removes b, both zeros and c, which start at big - 5, so adef remains and the size is big + 2 -
  // 4 = big - 2.
  ASSERT_TRUE(file_delete(&rec_, big - 5, 4));
  EXPECT_EQ(file_size(&rec_), big - 2);
  ASSERT_TRUE(file_seek(&rec_, big - 6));
  ASSERT_TRUE(file_read(&rec_, tail, 4));
  EXPECT_EQ(std::string(tail, 4), "adef");
}

}  // namespace
