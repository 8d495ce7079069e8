// File-system services that work on names rather than open files: existence, erasure and size of named
// files, attributes, the current and temporary folders, temporary file names, and the enumeration of a
// folder's entries or of the drive roots. The application (marker, settings and sound files, folder
// playlists) and the image and scene modules (existence tests) use them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_file_name.h"
#include "framework/pmk_platform.h"
#include "platform/listing.h"

namespace pmk {

// The framework's attribute bits. Read-only and directory are real on this system; archive, hidden,
// system and temporary are kept in an extended attribute of the entry where the file system allows it
// (and dropped where it does not), and every name that begins with "." reports hidden. Directory and
// compressed are reported only; normal stands alone and means none of the others.
inline constexpr uint16_t faArchive = 0x0001;
inline constexpr uint16_t faReadOnly = 0x0002;
inline constexpr uint16_t faHidden = 0x0004;
inline constexpr uint16_t faSystem = 0x0008;
inline constexpr uint16_t faDirectory = 0x0020;
inline constexpr uint16_t faCompressed = 0x0080;
inline constexpr uint16_t faTemporary = 0x0200;
inline constexpr uint16_t faNormal = 0x0400;

// Whether the named file (not a folder) exists; false also when the test itself fails.
bool file_exists(std::string_view name);
// The same for a path object: false for nil; false with 279 in the name's last error for a blank
// FullName; otherwise the name's last error becomes 0.
bool file_name_exists(cFileName* name);
// Deletes the named file: true when it is gone, false when the deletion failed for any reason.
bool file_erase(std::string_view name);
// The size of the named file, -1 when it cannot be had. A name ending in "\" may name a folder (0).
int64_t file_size_by_name(std::string_view name);
// Sets the entry's attributes: faNormal alone clears them, otherwise archive, read-only, hidden, system
// and temporary are set as given and the other bits ignored. False for nil; the code (279 for a blank
// FullName, 282 for a failed platform call, 0 after success) goes into the name's last error.
bool file_set_attributes(cFileName* name, uint16_t attributes);

bool dir_exists(std::string_view path);
// Makes the path the process's current folder; false when that fails.
bool dir_set_current(std::string_view path);
// The temporary folder with its trailing "\", in a new path object the caller owns; nil on failure.
std::unique_ptr<cFileName> dir_temporary();
// Creates a new, empty file with a unique name in the temporary folder and stores its full name; the
// empty text when that fails. The caller overwrites the file and later erases it.
void file_temporary_name(std::string& name);

// The state of one enumeration, made by dir_enum_first and freed by dir_enum_close.
struct rDirEnum {
  // Drive mode: the roots of the file system. File mode: the matching entries of the folder, "." and
  // ".." left out, in the order of their names regardless of case.
  std::vector<std::string> drives;
  std::vector<platform::found_entry> found;
  size_t position = 0;  // the next drive or entry
  uint8_t drive_mode = 0;
  std::unique_ptr<cFileName> entry;   // the current entry: a root, or a full path ("\" after a folder)
  std::unique_ptr<cFileName> folder;  // the absolute search pattern (file mode only)
  // Filled in file mode only; the times are universal, not local.
  uint64_t size = 0;
  uint16_t attributes = 0;
  rDateTime created{};
  rDateTime written{};
  rDateTime accessed{};
};

// Starts an enumeration of the entries matching a "*"/"?" pattern such as "\home\u\Music\*.mp3" (a
// relative pattern is taken from the current folder), or, for a nil or blank pattern, of the drive
// roots. Nil when nothing matches or the folder cannot be read.
rDirEnum* dir_enum_first(cFileName* pattern);
// Moves to the next entry; false at the end and for nil.
bool dir_enum_next(rDirEnum* e);
// Frees the enumeration; nil is ignored.
void dir_enum_close(rDirEnum* e);

}  // namespace pmk
