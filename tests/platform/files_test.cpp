/*
 * Drives platform::file against real entries in a temporary folder and judges it by the codes,
 * counts and positions it returns. The object under test gets names in the form made by name(),
 * while the folder helper reads and writes the same entries by their plain names, so contents are
 * checked without going through the class itself. The cases follow a handle through its states:
 * closed, opened or created with some access, moved from, and closed again. Refused calls are
 * checked for what they leave behind as well as for their code.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::fault;
using platform::file;
using platform::file_access;
using platform::file_creation;

using platform_test::framework_form;

class Files : public ::testing::Test {
 protected:
  test_support::temp_folder dir;
  // Host calls such as mkdir take dir.at() directly; only platform::file is given the converted
  // form.
  std::string name(std::string_view entry) const { return framework_form(dir.at(entry)); }
};

TEST_F(Files, CreateWriteReopenAndReadBack) {
  file f;
  ASSERT_TRUE(f.create(name("a.bin"), file_creation::new_only).ok());
  EXPECT_EQ(f.access(), file_access::read_write);
  const auto w = f.write("hello world", 11);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.value, 11);
  EXPECT_EQ(f.position(), 11);
  EXPECT_EQ(f.size().value, 11);
  ASSERT_TRUE(f.close().ok());
  EXPECT_EQ(dir.read("a.bin"), "hello world");

  // The object that was just closed is used again, so close() has to leave it ready for another
  // open, which starts at position 0.
  ASSERT_TRUE(f.open(name("a.bin"), file_access::read).ok());
  EXPECT_EQ(f.position(), 0);
  ASSERT_TRUE(f.seek(6).ok());
  char buffer[16] = {};
  // From position 6 of 11 bytes only 5 are left, although 16 are asked for. The next read starts
  // at the end and counts 0.
  const auto r = f.read(buffer, sizeof buffer);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, 5);  // fewer at the end is not a failure
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(f.read(buffer, 4).value, 0);
}

TEST_F(Files, CreationModesDecideAboutExistingFiles) {
  dir.write("old.txt", "keep me");
  file f;
  // The refused create must leave f closed, or the replace below would meet an object that is
  // already open.
  const platform::status s = f.create(name("old.txt"), file_creation::new_only);
  EXPECT_EQ(s.code, fault::already_exists);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(dir.read("old.txt"), "keep me");

  ASSERT_TRUE(f.create(name("old.txt"), file_creation::replace).ok());
  EXPECT_EQ(f.size().value, 0);
}

TEST_F(Files, OpenWithoutCreatingAndInPlaceWrites) {
  dir.write("f.txt", "0123456789");
  file f;
  ASSERT_TRUE(f.open(name("f.txt"), file_access::write).ok());
  ASSERT_TRUE(f.seek(3).ok());
  // Offsets 3 and 4 hold "34", the two bytes that "ab" overwrites; the rest stays.
  ASSERT_TRUE(f.write("ab", 2).ok());
  ASSERT_TRUE(f.close().ok());
  EXPECT_EQ(dir.read("f.txt"), "012ab56789");  // opening for writing does not empty the file
}

// One refused open: a label for the failure message, the name, the access asked for and the code
// due. The access matters for the pipe, where a blocking open waits for a writer or for a reader
// depending on the direction.
struct open_failure_row {
  const char* what;
  std::string path;
  file_access access;
  fault expected;
};

TEST_F(Files, OpenFailuresComeBackAsValues) {
  dir.write("plain", "x");
  ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0777), 0);
  // Nobody ever opens the other end of this pipe, so a plain blocking open would stop the test for
  // good instead of failing it.
  ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0666), 0);
  const open_failure_row rows[] = {
      {"missing file", name("missing"), file_access::read, fault::not_found},
      {"missing folder on the way", name("nope/x"), file_access::read_write, fault::not_found},
      {"folder", name("sub"), file_access::read, fault::is_folder},
      {"folder for writing", name("sub"), file_access::write, fault::is_folder},
      {"pipe without a writer must not hang", name("pipe"), file_access::read, fault::not_regular},
      {"pipe without a reader must not hang", name("pipe"), file_access::write, fault::not_regular},
      {"file used as a folder", name("plain") + "\\x", file_access::read, fault::not_folder},
      {"drive letter", "C:\\x", file_access::read, fault::invalid_name},
      {"drive-relative", "C:x", file_access::read, fault::invalid_name},
      {"network root", "\\\\server\\share\\x", file_access::read, fault::invalid_name},
      {"empty", "", file_access::read, fault::invalid_name},
  };
  for (const open_failure_row& row : rows) {
    // A fresh object for each row keeps a wrongly successful open from turning the next row's code
    // into wrong_state.
    file f;
    const platform::status s = f.open(row.path, row.access);
    EXPECT_EQ(s.code, row.expected) << row.what << ": " << platform::describe(s.code);
    EXPECT_FALSE(f.is_open()) << row.what;
  }
  file f;
  EXPECT_EQ(f.create(name("sub"), file_creation::replace).code, fault::is_folder);
  EXPECT_EQ(f.create(name("pipe"), file_creation::replace).code, fault::not_regular);
  // The same pipe gives not_regular under replace but already_exists here: with new_only, the
  // entry's existence decides before its kind does.
  EXPECT_EQ(f.create(name("pipe"), file_creation::new_only).code, fault::already_exists);
  EXPECT_EQ(f.create("D:\\new.txt", file_creation::replace).code, fault::invalid_name);
}

TEST_F(Files, TransfersNeedTheRightAccess) {
  dir.write("f.txt", "abc");
  char buffer[4];
  file reader;
  ASSERT_TRUE(reader.open(name("f.txt"), file_access::read).ok());
  EXPECT_EQ(reader.write("x", 1).error.code, fault::access_denied);
  EXPECT_EQ(reader.truncate(0).code, fault::access_denied);
  file writer;
  // The reader is still open at this point, so the two handles must be able to coexist on one
  // file.
  ASSERT_TRUE(writer.open(name("f.txt"), file_access::write).ok());
  EXPECT_EQ(writer.read(buffer, 1).error.code, fault::access_denied);
  EXPECT_EQ(dir.read("f.txt"), "abc");
}

TEST_F(Files, ClosedFilesRefuseEverything) {
  file f;
  char buffer[1];
  EXPECT_EQ(f.read(buffer, 1).error.code, fault::wrong_state);
  EXPECT_EQ(f.write("x", 1).error.code, fault::wrong_state);
  EXPECT_EQ(f.seek(0).code, fault::wrong_state);
  EXPECT_EQ(f.seek_end().code, fault::wrong_state);
  EXPECT_EQ(f.size().error.code, fault::wrong_state);
  // A failed result still carries a value, and for size() it is -1, which cannot be mistaken for
  // an empty file.
  EXPECT_EQ(f.size().value, -1);
  EXPECT_EQ(f.truncate(0).code, fault::wrong_state);
  EXPECT_EQ(f.flush().code, fault::wrong_state);
  EXPECT_EQ(f.close().code, fault::wrong_state);
  // position() returns a bare number with no error beside it, so -1 is its only sign of a closed
  // file.
  EXPECT_EQ(f.position(), -1);

  // The refusals above must not spoil the object: it can still be opened. From here the opposite
  // rule is checked, that an open file refuses a second open or create and keeps the one it has.
  ASSERT_TRUE(f.create(name("a"), file_creation::new_only).ok());
  EXPECT_EQ(f.open(name("a"), file_access::read).code, fault::wrong_state);  // already open
  EXPECT_EQ(f.create(name("b"), file_creation::new_only).code, fault::wrong_state);
  EXPECT_TRUE(f.is_open());
}

TEST_F(Files, BadCountsAndOffsetsAreRefused) {
  file f;
  ASSERT_TRUE(f.create(name("a"), file_creation::new_only).ok());
  char buffer[1];
  EXPECT_EQ(f.read(buffer, -1).error.code, fault::invalid_argument);
  EXPECT_EQ(f.write(buffer, -1).error.code, fault::invalid_argument);
  EXPECT_EQ(f.read(nullptr, 1).error.code, fault::invalid_argument);
  EXPECT_EQ(f.write(nullptr, 1).error.code, fault::invalid_argument);
  // A null buffer is refused only when bytes are to be moved; with a count of 0 it is valid.
  EXPECT_TRUE(f.write(nullptr, 0).ok());
  EXPECT_EQ(f.seek(-1).code, fault::invalid_argument);
  EXPECT_EQ(f.truncate(-1).code, fault::invalid_argument);
  // The end of a transfer must stay a valid offset.
  ASSERT_TRUE(f.seek(INT64_MAX).ok());
  // INT64_MAX + 1 does not fit a signed 64-bit offset, so even one byte is too many. The file
  // stays empty.
  EXPECT_EQ(f.write("x", 1).error.code, fault::too_large);
  EXPECT_EQ(f.size().value, 0);
}

TEST_F(Files, WritingBeyondTheEndFillsTheGapWithZeros) {
  file f;
  ASSERT_TRUE(f.create(name("gap"), file_creation::new_only).ok());
  ASSERT_TRUE(f.write("ab", 2).ok());
  ASSERT_TRUE(f.seek(6).ok());
  EXPECT_EQ(f.size().value, 2);  // seeking alone does not grow the file
  ASSERT_TRUE(f.write("z", 1).ok());
  ASSERT_TRUE(f.close().ok());
  // The length is given because the text holds zero bytes: 2 written, 4 in the gap, 1 written.
  // Without it the string would end after "ab".
  EXPECT_EQ(dir.read("gap"), std::string("ab\0\0\0\0z", 7));
}

TEST_F(Files, TruncateCutsOrExtendsAndKeepsThePosition) {
  dir.write("t", "0123456789");
  file f;
  ASSERT_TRUE(f.open(name("t"), file_access::read_write).ok());
  ASSERT_TRUE(f.seek(8).ok());
  // The position, 8, now lies beyond the end at 4 and is not pulled back.
  ASSERT_TRUE(f.truncate(4).ok());
  EXPECT_EQ(f.size().value, 4);
  EXPECT_EQ(f.position(), 8);
  // Growing from 4 to 6 adds zeros; the "45" cut off before must not reappear.
  ASSERT_TRUE(f.truncate(6).ok());
  ASSERT_TRUE(f.seek_end().ok());
  EXPECT_EQ(f.position(), 6);
  ASSERT_TRUE(f.close().ok());
  EXPECT_EQ(dir.read("t"), std::string("0123\0\0", 6));
}

TEST_F(Files, OffsetsAndSizesBeyondFourGibibytes) {
  // Sparse: the file system stores only the written blocks.
  constexpr std::int64_t three_gib = std::int64_t{3} << 30;
  // 3 GiB is more than a signed 32-bit offset can hold, and 5 GiB more than an unsigned one, so
  // the two sizes catch different truncations.
  constexpr std::int64_t five_gib = std::int64_t{5} << 30;
  file f;
  ASSERT_TRUE(f.create(name("big"), file_creation::new_only).ok());
  ASSERT_TRUE(f.seek(three_gib).ok());
  const auto w = f.write("tail", 4);
  if (w.error.code == fault::too_large || w.error.code == fault::no_space) GTEST_SKIP() << "no large files here";
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(f.size().value, three_gib + 4);
  EXPECT_EQ(f.position(), three_gib + 4);
  ASSERT_TRUE(f.seek(three_gib + 1).ok());
  char buffer[8] = {};
  EXPECT_EQ(f.read(buffer, 8).value, 3);
  EXPECT_EQ(std::string(buffer, 3), "ail");

  ASSERT_TRUE(f.truncate(five_gib).ok());
  EXPECT_EQ(f.size().value, five_gib);
  ASSERT_TRUE(f.seek(five_gib - 2).ok());
  // Filled with ones first, so the zeros checked below must have come from the read.
  std::memset(buffer, 1, sizeof buffer);
  EXPECT_EQ(f.read(buffer, 8).value, 2);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0);
}

TEST_F(Files, TwoOpenFilesShareTheDataButNotThePosition) {
  file a, b;
  ASSERT_TRUE(a.create(name("shared"), file_creation::new_only).ok());
  ASSERT_TRUE(b.open(name("shared"), file_access::read).ok());
  ASSERT_TRUE(a.write("abcdef", 6).ok());
  char buffer[3];
  // b was opened while the file was empty and a has neither flushed nor closed, yet the new bytes
  // are there to read.
  ASSERT_EQ(b.read(buffer, 3).value, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(a.position(), 6);
  EXPECT_EQ(b.position(), 3);
}

TEST_F(Files, MovingHandsTheOpenFileOver) {
  file a;
  ASSERT_TRUE(a.create(name("m"), file_creation::new_only).ok());
  ASSERT_TRUE(a.write("xy", 2).ok());
  file b = std::move(a);
  // A moved-from file is still a valid object and reports itself closed.
  EXPECT_FALSE(a.is_open());
  EXPECT_TRUE(b.is_open());
  EXPECT_EQ(b.position(), 2);
  file c;
  ASSERT_TRUE(c.create(name("n"), file_creation::new_only).ok());
  c = std::move(b);  // closes c's own file first
  EXPECT_EQ(c.position(), 2);
  ASSERT_TRUE(c.write("z", 1).ok());
  EXPECT_TRUE(c.flush().ok());
  // Read while c is still open: "z" landed at the position 2 that travelled through both moves.
  EXPECT_EQ(dir.read("m"), "xyz");
}

}  // namespace
