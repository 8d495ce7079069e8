// cFileName, the framework's path object: one path text in the framework's syntax ("\" separators,
// drives, network roots, the long-path prefix "\\?\"), cut on demand into cached parts and brought into
// the forms the platform's file functions take. Every file operation of the framework, the image loaders
// (by extension) and the application (its folder, base name and marker files) use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/pmk_file_errors.h"
#include "framework/pmk_object.h"

namespace pmk {

// Taken by the file layer's start-up (pmk_file_name_startup); 0 until then.
extern int32_t id_cFileName;

// Takes id_cFileName once; later calls do nothing. The file layer's start-up calls it first.
void pmk_file_name_startup();

// The result of scanning a path text once from left to right: whether it is well formed and where its
// parts begin. Positions are 0-based offsets into the text; npos where a part is absent.
struct rFileNameScan {
  static constexpr size_t npos = std::string_view::npos;

  int32_t code = 0;    // 0, or 300 / 301 / 302 when the text is malformed
  std::string phase;   // the phase text of the failure, such as "{\\ at offs 7}"
  size_t prefix = npos;        // a leading "\\?\" (or, during the scan, the first backslash)
  size_t root = npos;          // drive letter or network root
  size_t first_folder = npos;  // start of the folders
  size_t name = npos;          // start of the name
  size_t dot = npos;           // the dot of the extension
  int32_t folders = 0;

  size_t DirectoryStart() const { return root != npos ? root : first_folder; }
  size_t FileNameStart() const { return name != npos ? name : dot; }
  // Where the text without its long-path prefix begins.
  size_t PrefixFreeStart() const;
};

// Scans a path text. Control characters, the double quote, "/", "<", ">" and "|" are never allowed;
// ":" only right after a drive letter. "*" and "?" are ordinary characters (patterns are paths too)
// except inside the long-path prefix.
rFileNameScan file_name_scan(std::string_view text);

// The state of a file name: the path and the parts cut from it on demand. Kept as one record so
// that a copy takes all of it, whatever is added later.
struct rFileNameState {
  std::optional<std::string> mPath;
  size_t mPrefixFree = 0;
  std::optional<std::string> mFileName;
  std::optional<std::string> mDirectory;
  std::optional<std::string> mFolder;
  std::optional<std::string> mName;
  std::optional<std::string> mExtension;
  int32_t mLastError = 0;
  int32_t mFolderCount = 0;
  int32_t mFolderIndex = 0;
};

// The path object. Errors never escape: each operation keeps the code of its failure in LastError and
// answers false or the empty text, leaving the path and its cached parts as they were.
//   281 no path text, or no such folder; 291 the text failed the scan (file_name_scan tells why);
//   282 the platform could not make the path absolute; 203 out of memory; 279 a nil text.
class cFileName : public cBase, private rFileNameState {
 public:
  cFileName() = default;
  // A failed assignment leaves the object without a path, with the code in LastError.
  explicit cFileName(std::string_view path);
  cFileName(std::string_view directory, std::string_view name, std::string_view extension);
  bool Identify(int32_t id) const override;

  // Replaces the path text (false and 279 for a nil text).
  bool Assign(std::string_view path);
  bool Assign(const char* path);
  // directory + "\" (unless empty or ending in ":" or "\") + name + "." (unless the extension is empty
  // or starts with ".") + extension. A nil part counts as empty.
  bool AssignParts(std::string_view directory, std::string_view name, std::string_view extension);
  bool AssignParts(const char* directory, const char* name, const char* extension);
  // Replace the name or the extension, keeping the rest; both drop a long-path prefix. Without a path
  // they build one from the single part.
  bool SetName(std::string_view name);
  bool SetExtension(std::string_view extension);

  // The parts, each computed once after a change and then answered from its cache. The texts stay valid
  // until the path changes or the object is freed; the empty text where there is nothing.
  const char* FileName();   // name and extension
  const char* Directory();  // root and folders with the trailing "\"; "C:" for a drive-relative path
  const char* Folder(int32_t n);  // folder n (1-based) with its "\"; the root's "\" is folder 1
  const char* LastFolder();
  const char* Name();       // without the extension
  const char* Extension();  // with its dot

  // The path without a leading "\\?\".
  const char* FullName();
  // Puts "\\?\" in front of a path longer than 260 characters and takes it from a shorter one, in
  // place (the cached parts stay valid), and returns the text.
  const char* LongPath();
  // Replaces the path by its absolute form.
  bool ExpandPath();
  // A copy with its own copies of the text and the cached parts; nil when memory runs out.
  cFileName* Clone() const;
  void ClearCache();

  bool HasPath() const { return mPath.has_value(); }
  int32_t LastError() const { return mLastError; }
  // Services that check a name on its user's behalf (file_name_exists, file_set_attributes) leave their
  // code here, as the name's own operations do.
  void SetLastError(int32_t code) { mLastError = code; }
  // The number of folders the last scan found.
  int32_t FolderCount() const { return mFolderCount; }

 private:
  enum class Part : uint8_t { file_name, directory, name, extension };

  const char* part(Part which);
  bool scan(rFileNameScan& s) const;
  bool replace(std::string text);
  bool assign_parts(std::string_view directory, std::string_view name, std::string_view extension);
  std::optional<std::string>& cache_of(Part which);

  // Clone's copy: the whole state at once, with an object identity (cBase) of its own.
  cFileName(const cFileName& other) : cBase(), rFileNameState(other) {}
};

}  // namespace pmk
