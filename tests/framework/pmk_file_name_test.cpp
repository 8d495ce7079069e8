/*
 * Runs cFileName, the class that holds a backslash path and cuts it into directory, name,
 * extension and folders, through sample paths, malformed text, edits and conversions. A
 * constructor or Assign stores the text whatever its syntax; a malformed path comes to light when
 * a reader or setter needs the parts, and the object then answers with an empty text or false. The
 * outcome stays in LastError, which a later successful read sets back to 0, so the tests check it
 * straight after the call they mean. Tables of rows drive most tests, with SCOPED_TRACE naming the
 * row that failed.
 */
#include "framework/pmk_file_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_platform.h"
#include "framework/pmk_startup.h"
#include "platform/file_system.h"
#include "platform/paths.h"

using namespace pmk;

namespace {

// Holds one path and the parts it should yield. The directory keeps drive, share and closing
// backslash, and name plus extension gives the file name. Folders are listed from the outermost
// inwards, each with its own backslash, a root counting as the folder "\".
struct PartsRow {
  std::string path;
  std::string directory, file_name, name, extension;
  std::vector<std::string> folders;
};

TEST(FileNameParts, SampleTextsCutIntoTheirParts) {
  // The last dot starts the extension, so "a.b.c" gives "a.b" and ".c", and ".git" is all
  // extension with an empty name. A dot at the very end starts none, so "file." keeps it in the
  // name. Server and share belong to the directory but are not folders: "\\server\share\dir\f.txt"
  // has just the two folders "\" and "dir\".
  const PartsRow rows[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt", "file", ".txt", {"\\", "dir\\"}},
      {"dir\\file.txt", "dir\\", "file.txt", "file", ".txt", {"dir\\"}},
      {"file.txt", "", "file.txt", "file", ".txt", {}},
      {"C:\\dir\\", "C:\\dir\\", "", "", "", {"\\", "dir\\"}},
      {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share\\dir\\", "f.txt", "f", ".txt", {"\\", "dir\\"}},
      {"\\\\server\\share", "\\\\server\\share", "", "", "", {}},
      {"\\\\?\\C:\\x\\y.z", "C:\\x\\", "y.z", "y", ".z", {"\\", "x\\"}},
      {"C:file.txt", "C:", "file.txt", "file", ".txt", {}},
      {"C", "", "C", "C", "", {}},
      {".git", "", ".git", "", ".git", {}},
      {"file.", "", "file.", "file.", "", {}},
      {"a.b.c", "", "a.b.c", "a.b", ".c", {}},
      {"..", "", "..", "..", "", {}},
      {"..\\x", "..\\", "x", "x", "", {"..\\"}},
      {"\\dir\\f", "\\dir\\", "f", "f", "", {"\\", "dir\\"}},
      {"C:\\a*?.txt", "C:\\", "a*?.txt", "a*?", ".txt", {"\\"}},
      {"", "", "", "", "", {}},
      // Beyond the samples: folders made of two dots, and a lone root.
      {"C:\\..\\x.y", "C:\\..\\", "x.y", "x", ".y", {"\\", "..\\"}},
      {"a..\\b", "a..\\", "b", "b", "", {"a..\\"}},
      {"\\", "\\", "", "", "", {"\\"}},
  };
  for (const PartsRow& row : rows) {
    SCOPED_TRACE(row.path);
    cFileName f(row.path);
    ASSERT_TRUE(f.HasPath());
    EXPECT_STREQ(f.Directory(), row.directory.c_str());
    // Zero here shows that the scan accepted the text. An empty directory alone would not tell,
    // since a refused path reads as empty too.
    EXPECT_EQ(f.LastError(), 0);
    EXPECT_STREQ(f.FileName(), row.file_name.c_str());
    EXPECT_STREQ(f.Name(), row.name.c_str());
    EXPECT_STREQ(f.Extension(), row.extension.c_str());
    EXPECT_EQ(f.FolderCount(), static_cast<int32_t>(row.folders.size()));
    // Folder counts from 1, while the vector counts from 0, hence the i + 1.
    for (size_t i = 0; i < row.folders.size(); ++i)
      EXPECT_STREQ(f.Folder(static_cast<int32_t>(i + 1)), row.folders[i].c_str()) << "folder " << i + 1;
    // A path without folders has an empty last folder and still no error, unlike Folder(1), which
    // is out of range for it.
    const std::string last = row.folders.empty() ? "" : row.folders.back();
    EXPECT_STREQ(f.LastFolder(), last.c_str());
    EXPECT_EQ(f.LastError(), 0);
  }
}

// Pairs a malformed path with the scan's code and its phase text, which shows the offending
// sequence and a zero-based offset. In "C:\dir\\x" the second of the doubled backslashes is
// character 7. For an unfinished sequence the offset is the length of the text, as with "\\server"
// and 8.
struct RejectedRow {
  // Must be a std::string, because one row carries a NUL inside: built with an explicit length of
  // 8, it keeps the four characters behind the NUL.
  std::string path;
  int32_t code;
  std::string phase;
};

TEST(FileNameParts, MalformedTextsAreRejectedWithTheirCodes) {
  // The set of forbidden characters in the phase depends on the position. After a single leading
  // letter a colon may follow, so "a<b" reports the set without ":", while "1:\x" reports it with
  // ":" because a digit is no drive letter.
  const RejectedRow rows[] = {
      {"C:\\dir\\\\x", errCharNotExpected, "{\\\\ at offs 7}"},
      {".\\x", errCharNotExpected, "{.\\ at offs 1}"},
      {"a.\\x", errCharNotExpected, "{.\\ at offs 2}"},
      {"...\\x", errCharNotExpected, "{.\\ at offs 3}"},
      {"\\\\server", errSeqNotComplete, "{\\\\UNC at offs 8}"},
      {"\\\\server\\", errSeqNotComplete, "{\\\\UNC at offs 9}"},
      {"\\\\server\\\\share", errCharNotExpected, "{\\\\ at offs 9}"},
      {"\\\\?", errSeqNotComplete, "{\\\\? at offs 3}"},
      {"\\\\", errSeqNotComplete, "{\\\\ at offs 2}"},
      {"\\\\\\x", errCharNotExpected, "{\\\\\\ at offs 2}"},
      {"\\\\?x", errCharNotExpected, "{\\\\?x at offs 3}"},
      {"\\\\?\\\\\\\\x", errCharNotExpected, "{\\\\\\ at offs 6}"},
      {"\\\\?\\\\\\?x", errCharNotExpected, "{\\\\? at offs 6}"},
      {"\\\\?\\\\\\srv", errSeqNotComplete, "{\\\\UNC at offs 9}"},
      {"ab:c", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 2}"},
      {"1:\\x", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 1}"},
      {"a<b", errCharNotAllowed, "{#0..#31,<>/\"| at offs 1}"},  // right after a drive letter ":" is fine
      {"C:\\a/b", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 4}"},
      {"C:\\a|b", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 4}"},
      {"ab\"y", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 2}"},
      {"tab\there", errCharNotAllowed, "{#0..#31,<>/:\"| at offs 3}"},
      {std::string("nul\0byte", 8), errCharNotAllowed, "{#0..#31,<>/:\"| at offs 3}"},
  };
  for (const RejectedRow& row : rows) {
    SCOPED_TRACE(row.path);
    // The scan is called directly here because the object does not pass on its detailed code:
    // LastError gives errPrivateCall for every row of this table.
    const rFileNameScan s = file_name_scan(row.path);
    EXPECT_EQ(s.code, row.code);
    EXPECT_EQ(s.phase, row.phase);

    // The object reports the failed scan as 291 from every reader and both setters.
    cFileName f(row.path);
    ASSERT_TRUE(f.HasPath());
    // All six readers run, left to right, while the list is being built, so LastError after the
    // loop is the code that LastFolder left.
    for (const char* part : {f.Directory(), f.FileName(), f.Name(), f.Extension(), f.Folder(1), f.LastFolder()}) {
      EXPECT_STREQ(part, "");
    }
    EXPECT_EQ(f.LastError(), errPrivateCall);
    // The setters need the parts of the current path to know what to replace, so they refuse a
    // path that cannot be scanned.
    EXPECT_FALSE(f.SetName("n"));
    EXPECT_EQ(f.LastError(), errPrivateCall);
    EXPECT_FALSE(f.SetExtension("e"));
    EXPECT_EQ(f.LastError(), errPrivateCall);
  }
}

TEST(FileNameParts, PathModuleNamesItsCodes) {
  // Relies on the path codes being consecutive from errInvalidPathString to errSeqNotComplete. A
  // code inserted between them needs its own message in error_message_file, or this loop fails.
  for (int32_t code = errInvalidPathString; code <= errSeqNotComplete; ++code) {
    const auto s = error_message_file(code);
    EXPECT_TRUE(s->IsSet()) << code;
    EXPECT_EQ(s->MessageFn(), error_message_file);
  }
  EXPECT_EQ(error_message_file(errCharNotAllowed)->Name(), "errCharNotAllowed");
  EXPECT_EQ(error_message_file(errSeqNotComplete)->Text(),
            "cFileName string contains an unfinished sequence of characters.");
  EXPECT_EQ(error_message_file(errPrivateCall)->Name(), "errPrivateCall");
  // A code outside the path module's range is handed on to the base module, and MessageFn tells
  // which of the two supplied the message.
  EXPECT_EQ(error_message_file(errPrivateCall)->MessageFn(), error_message_base);
}

// A path that was never set differs from an empty one: readers give an empty text in both cases,
// but only the unset object reports errInvariant.
TEST(FileNameObject, WithoutPathReadersAnswerEmptyWith281) {
  cFileName f;
  EXPECT_FALSE(f.HasPath());
  for (const char* part : {f.Directory(), f.FileName(), f.Name(), f.Extension(), f.Folder(1), f.LastFolder(),
                           f.FullName(), f.LongPath()}) {
    EXPECT_STREQ(part, "");
    EXPECT_EQ(f.LastError(), errInvariant);
  }
  EXPECT_FALSE(f.ExpandPath());
  EXPECT_EQ(f.LastError(), errInvariant);
}

TEST(FileNameObject, EmptyTextIsASetPath) {
  cFileName f("");
  EXPECT_TRUE(f.HasPath());
  EXPECT_STREQ(f.FileName(), "");
  EXPECT_EQ(f.LastError(), 0);
}

TEST(FileNameObject, NilTextIsRefused) {
  cFileName f("keep.txt");
  // A refused Assign leaves the former path in place, so the object stays usable after the error.
  EXPECT_FALSE(f.Assign(static_cast<const char*>(nullptr)));
  EXPECT_EQ(f.LastError(), errPreCondition);
  EXPECT_STREQ(f.FullName(), "keep.txt");
}

// With two folders the valid indexes are 1 and 2, so both 0 and 3 give an empty text and
// errInvariant. The valid read of Folder(2) that follows sets the code back to 0.
TEST(FileNameObject, FolderOutOfRangeAndLastFolderOfBareName) {
  cFileName f("C:\\dir\\file.txt");
  EXPECT_STREQ(f.Folder(3), "");
  EXPECT_EQ(f.LastError(), errInvariant);
  EXPECT_STREQ(f.Folder(0), "");
  EXPECT_EQ(f.LastError(), errInvariant);
  EXPECT_STREQ(f.Folder(2), "dir\\");
  EXPECT_EQ(f.LastError(), 0);
  cFileName bare("file.txt");
  EXPECT_STREQ(bare.LastFolder(), "");
  EXPECT_EQ(bare.LastError(), 0);
  EXPECT_STREQ(bare.Folder(1), "");
  EXPECT_EQ(bare.LastError(), errInvariant);
}

// Comparing the returned pointers, not the characters, shows that a repeated read hands out the
// same stored text. Assign has to drop the stored parts, or Name would still answer "a" after the
// path became "C:\d\bb.txt".
TEST(FileNameObject, PartsAreComputedOnceUntilThePathChanges) {
  cFileName f("C:\\d\\a.txt");
  const char* name = f.Name();
  EXPECT_EQ(f.Name(), name);
  const char* folder = f.Folder(2);
  EXPECT_EQ(f.Folder(2), folder);
  ASSERT_TRUE(f.Assign("C:\\d\\bb.txt"));
  EXPECT_STREQ(f.Name(), "bb");
}

struct EditRow {
  std::string path;  // empty: an object whose path was never set
  // The new extension or the new name, depending on the test that uses the row.
  std::string part;
  std::string expected;
};

// The dot is optional in the argument: "cfg" and ".cfg" mean the same, and an empty extension
// removes the old one together with its dot.
TEST(FileNameEdit, SetExtensionReplacesOrRemovesIt) {
  const EditRow rows[] = {
      {"C:\\Apps\\Clock.exe", ".portable", "C:\\Apps\\Clock.portable"},
      {"C:\\Apps\\Clock.exe", "cfg", "C:\\Apps\\Clock.cfg"},
      {"C:\\Apps\\Clock.exe", "", "C:\\Apps\\Clock"},
      {"C:\\Apps\\Clock", "autostart", "C:\\Apps\\Clock.autostart"},
      {"\\\\?\\C:\\Apps\\Clock.exe", ".ini", "C:\\Apps\\Clock.ini"},  // the prefix goes
      {"", "txt", ".txt"},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.path + " / " + row.part);
    cFileName f;
    // Skipping Assign leaves the object without a path. The setters accept that and build a path
    // from the part alone, so "txt" becomes ".txt", although the readers would report an error at
    // this point.
    if (!row.path.empty()) {
      ASSERT_TRUE(f.Assign(row.path));
    }
    ASSERT_TRUE(f.SetExtension(row.part));
    EXPECT_STREQ(f.FullName(), row.expected.c_str());
  }
}

TEST(FileNameEdit, SetNameKeepsFolderAndExtension) {
  // What is kept follows from how the path is cut. The name of "C:\d\.git" is empty, so "x" goes
  // in front of ".git", and "a.b.c" loses "a.b" as a whole and becomes "n.c".
  const EditRow rows[] = {
      {"C:\\d\\a.txt", "x", "C:\\d\\x.txt"},
      {"", "x", "x"},
      {"C:\\d\\", "x", "C:\\d\\x"},
      {"C:\\d\\.git", "x", "C:\\d\\x.git"},
      {"a.b.c", "n", "n.c"},
      {"\\\\?\\C:\\x\\y.z", "w", "C:\\x\\w.z"},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.path + " / " + row.part);
    cFileName f;
    if (!row.path.empty()) {
      ASSERT_TRUE(f.Assign(row.path));
    }
    ASSERT_TRUE(f.SetName(row.part));
    EXPECT_STREQ(f.FullName(), row.expected.c_str());
  }
}

// A backslash is put after the directory unless it is empty, already ends in one, or is a bare
// drive: "C:" and "a" give "C:a.txt", a path relative to that drive. A null part counts as empty.
TEST(FileNameEdit, AssignPartsJoinsWithSeparators) {
  struct Row {
    const char* directory;
    const char* name;
    const char* extension;
    std::string expected;
  };
  const Row rows[] = {
      {"C:", "a", "txt", "C:a.txt"},
      {"C:\\d", "a", ".txt", "C:\\d\\a.txt"},
      {"C:\\d\\", "a", "", "C:\\d\\a"},
      {"", "a", "b", "a.b"},
      {nullptr, "a", nullptr, "a"},
  };
  for (const Row& row : rows) {
    cFileName f;
    ASSERT_TRUE(f.AssignParts(row.directory, row.name, row.extension));
    EXPECT_STREQ(f.FullName(), row.expected.c_str());
  }
  // The constructor with three parts joins them by the same rules.
  cFileName made(std::string_view("C:\\d"), "a", "txt");
  EXPECT_STREQ(made.FullName(), "C:\\d\\a.txt");
}

// LongPath puts the prefix "\\?\" before a path of more than 260 characters and takes it off a
// shorter one. It changes the text the object holds, yet FullName and the parts must read the same
// before and after.
TEST(FileNameForms, LongPathAddsOrDropsThePrefixInPlace) {
  const std::string long_path = "C:\\" + std::string(297, 'a');  // 300 characters
  cFileName f(long_path);
  const std::string name = f.FileName();
  EXPECT_EQ(std::string(f.LongPath()), "\\\\?\\" + long_path);
  EXPECT_STREQ(f.FullName(), long_path.c_str());
  EXPECT_EQ(std::string(f.FileName()), name);  // cached parts stay valid
  EXPECT_EQ(std::string(f.LongPath()), "\\\\?\\" + long_path);  // kept: still long

  cFileName s("\\\\?\\C:\\short.txt");
  // The second call finds the prefix already gone and must not cut another four characters off.
  EXPECT_STREQ(s.LongPath(), "C:\\short.txt");
  EXPECT_STREQ(s.LongPath(), "C:\\short.txt");
  const std::string limit = "C:\\" + std::string(257, 'b');  // exactly 260: no prefix needed
  cFileName l(limit);
  EXPECT_EQ(std::string(l.LongPath()), limit);
}

// FullName only steps over the prefix and does not need the scan to succeed. That is why "\\?x"
// yields "x" with no error here, while the scan rejects the same text.
TEST(FileNameForms, FullNameSkipsTheLongPathPrefix) {
  struct Row {
    std::string path, full;
  };
  const Row rows[] = {
      {"\\\\?\\C:\\x\\y.z", "C:\\x\\y.z"},
      {"\\\\?x", "x"},  // malformed, but what follows is what it names
      {"\\\\?", ""},
      {"\\home\\a\\b.mp3", "\\home\\a\\b.mp3"},
  };
  for (const Row& row : rows) {
    cFileName f(row.path);
    EXPECT_STREQ(f.FullName(), row.full.c_str()) << row.path;
    EXPECT_EQ(f.LastError(), 0);
  }
}

TEST(FileNameForms, ExpandPathMakesRelativePathsAbsolute) {
  const platform::result<std::string> here = platform::current_folder();
  ASSERT_TRUE(here.ok());
  std::string base = here.value;
  // The current folder comes without a closing backslash unless it is the root, where adding
  // another would double it.
  if (base.back() != '\\') base += '\\';
  // The test creates no folder "sub", so "sub\.." has to cancel out in the text alone, leaving the
  // current folder followed by "x.txt".
  cFileName f("sub\\..\\x.txt");
  ASSERT_TRUE(f.ExpandPath());
  EXPECT_EQ(std::string(f.FullName()), base + "x.txt");
  EXPECT_STREQ(f.Name(), "x");

  cFileName rooted("\\home\\a\\..\\b.mp3");
  ASSERT_TRUE(rooted.ExpandPath());
  EXPECT_STREQ(rooted.FullName(), "\\home\\b.mp3");

  // A drive has no meaning on this system: the text stays as it was.
  cFileName drive("C:\\x.txt");
  EXPECT_FALSE(drive.ExpandPath());
  EXPECT_EQ(drive.LastError(), errWinAPICall);
  EXPECT_STREQ(drive.FullName(), "C:\\x.txt");
}

TEST(FileNameObject, CloneCopiesTextPartsAndState) {
  auto f = std::make_unique<cFileName>("\\\\?\\C:\\x\\y.z");
  // These reads make the object compute and store its parts first, so that Clone has more than the
  // bare path to copy.
  f->Name();
  f->Folder(2);
  f->FullName();
  // Clone returns a raw pointer that the caller owns, hence the unique_ptr.
  std::unique_ptr<cFileName> copy(f->Clone());
  ASSERT_NE(copy, nullptr);
  const char* original_name = f->Name();
  f.reset();  // the copy owns its texts
  EXPECT_NE(copy->Name(), original_name);
  EXPECT_STREQ(copy->Name(), "y");
  EXPECT_STREQ(copy->Folder(2), "x\\");
  EXPECT_STREQ(copy->FullName(), "C:\\x\\y.z");
  EXPECT_EQ(copy->FolderCount(), 2);
  EXPECT_EQ(copy->LastError(), 0);
}

TEST(FileNameObject, IdentifiesAsItsClassAndAsBase) {
  // The base class is registered before the class derived from it. Calling the second startup
  // again must keep the id already given, since ids handed out earlier would otherwise stop
  // matching.
  pmk_base_startup();
  pmk_file_name_startup();
  const int32_t id = id_cFileName;
  pmk_file_name_startup();
  EXPECT_EQ(id_cFileName, id);
  ASSERT_GE(id_cFileName, 1);
  cFileName f;
  EXPECT_TRUE(f.Identify(id_cFileName));
  EXPECT_TRUE(f.Identify(id_cBase));
  EXPECT_FALSE(f.Identify(id_cArray));
  // Valid ids start at 1, so 0 matches no class.
  EXPECT_FALSE(f.Identify(0));
  EXPECT_TRUE(object_identify(&f, id_cFileName));
}

}  // namespace

namespace {

// Paths that come from the system enter through the platform's conversion and must scan.
TEST(FileNameForms, PosixPathsEnterAsRootedPaths) {
  struct Row {
    std::string posix, directory, name, extension;
    int32_t folders;
  };
  // The leading slash turns into the root folder, so "/home/a/b.mp3" has three folders: "\",
  // "home\" and "a\".
  const Row rows[] = {
      {"/home/a/b.mp3", "\\home\\a\\", "b", ".mp3", 3},
      {"/", "\\", "", "", 1},
      {"/opt/dialora/", "\\opt\\dialora\\", "", "", 3},
      {"relative/x.tar.gz", "relative\\", "x.tar", ".gz", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.posix);
    const platform::result<std::string> framework = platform::to_framework_path(row.posix);
    ASSERT_TRUE(framework.ok());
    cFileName f(framework.value);
    EXPECT_STREQ(f.Directory(), row.directory.c_str());
    EXPECT_STREQ(f.Name(), row.name.c_str());
    EXPECT_STREQ(f.Extension(), row.extension.c_str());
    EXPECT_EQ(f.FolderCount(), row.folders);
    // Converting back must give the original text exactly, which shows that neither the conversion
    // nor FullName drops or adds a separator.
    const platform::result<std::string> back = platform::to_posix_path(f.FullName());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value, row.posix);
  }
  // Names that POSIX allows but the path syntax does not are refused, never misread.
  for (const char* posix : {"/tmp/a:b", "/tmp/x<y", "/tmp/dir./f", "/tmp/.../f"}) {
    const platform::result<std::string> framework = platform::to_framework_path(posix);
    // The conversion accepts these names, and the refusal comes later, from the scan behind
    // FileName: ":" and "<" are forbidden characters, and "dir." and "..." are folders ending in a
    // dot without being "..".
    ASSERT_TRUE(framework.ok()) << posix;
    cFileName f(framework.value);
    EXPECT_STREQ(f.FileName(), "") << posix;
    EXPECT_EQ(f.LastError(), errPrivateCall) << posix;
  }
}

TEST(FileNameForms, ProgramPathSplitsIntoFolderAndBaseName) {
  std::string program;
  param_str(0, program);
  cFileName f(program);
  ASSERT_GT(std::string(f.FileName()).size(), 0u);
  // Directory and file name together must give back the whole path, with nothing lost at the cut.
  EXPECT_EQ(std::string(f.Directory()) + f.FileName(), program);
  // This is the name of the test executable, so renaming the build target means changing it here.
  EXPECT_STREQ(f.Name(), "framework_tests");
}

}  // namespace
