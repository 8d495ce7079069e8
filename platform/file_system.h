// Services on names rather than open files: what an entry is (kind, size, times, attributes), erasing,
// folders, the current and temporary folders, temporary files, full path names and the drive list. The
// framework's file-system services stand on it; every name in and out is a framework path (paths.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/status.h"

namespace platform {

// Attribute bits of an entry. read_only and folder come from the entry itself; hidden is reported for
// names that begin with "." and can be set on any entry; archive, hidden, system and temporary are kept
// in an extended attribute of the entry where the file system stores them and ignored where it does not;
// compressed is reported where the file system says so; normal means none of the others.
using attribute_set = std::uint16_t;
namespace attribute {
inline constexpr attribute_set read_only = 1u << 0;
inline constexpr attribute_set hidden = 1u << 1;
inline constexpr attribute_set system = 1u << 2;
inline constexpr attribute_set archive = 1u << 3;
inline constexpr attribute_set temporary = 1u << 4;
inline constexpr attribute_set folder = 1u << 5;      // reported only
inline constexpr attribute_set compressed = 1u << 6;  // reported only
inline constexpr attribute_set normal = 1u << 7;      // alone; setting it clears everything else
}  // namespace attribute

enum class entry_kind : std::uint8_t { file, folder };

struct entry_info {
  entry_kind kind = entry_kind::file;
  std::uint64_t size = 0;  // bytes; 0 for folders
  attribute_set attributes = attribute::normal;
  file_time created = 0;   // when the file system keeps no creation time: the last write
  file_time written = 0;
  file_time accessed = 0;
};

// What the named entry is; symbolic links are followed (a broken link reports the link itself). A name
// ending in "\" names a folder: for a file it fails with not_folder.
result<entry_info> inspect(std::string_view path);

// False also when the test itself fails.
bool file_exists(std::string_view path);  // an entry that is not a folder
bool folder_exists(std::string_view path);

// The size of a named file. A folder counts only when the name ends in "\" (then 0); without it, a
// folder fails with is_folder, as opening it as a file would.
result<std::int64_t> file_size_by_name(std::string_view path);

status erase_file(std::string_view path);  // a folder fails with is_folder

result<attribute_set> attributes_of(std::string_view path);
// Sets read-only (on files; a folder keeps its permissions, since taking away its write permission would
// lock its contents), and keeps archive, hidden, system and temporary where the file system can. Bits
// that are reported only are ignored.
status set_attributes(std::string_view path, attribute_set attributes);

status create_folder(std::string_view path);
status remove_folder(std::string_view path);  // must be empty

// The process's current folder, without a trailing "\" unless it is the root "\".
result<std::string> current_folder();
status set_current_folder(std::string_view path);

// The folder for temporary files, with its trailing "\": $TMPDIR when that names an existing folder,
// otherwise /tmp.
result<std::string> temporary_folder();

// Creates a new, empty file with a unique name (six random characters and ".tmp"), readable and
// writable by the user only, in the temporary folder or the given one, and returns its full name.
result<std::string> create_temporary_file();
result<std::string> create_temporary_file(std::string_view folder);

// The absolute form of a path: a relative path is taken from the current folder, "." and ".." are
// resolved by their text (as the framework expects; links are not consulted) and doubled separators
// dropped; a trailing "\" stays. A long-path prefix is dropped, drive and network forms are invalid_name.
result<std::string> full_path(std::string_view path);

// The roots of the file system in the framework's form. This system has one: "\".
std::vector<std::string> drive_roots();

}  // namespace platform
