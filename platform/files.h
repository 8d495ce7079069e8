// An open disk file: read, write, seek, size and truncate with 64-bit offsets throughout. The framework's
// open-file record and its file stream stand on it; names are framework paths (see paths.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace platform {

enum class file_access : std::uint8_t { read, write, read_write };

enum class file_creation : std::uint8_t {
  new_only,  // fail with already_exists when the name is taken
  replace,   // create, or empty the existing file
};

// One open file with its own position. Others may open the same file at the same time (no locks are
// taken), as the framework expects of a file shared for reading and writing. Move-only; the destructor
// closes.
class file {
 public:
  file() = default;
  ~file();
  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  // Opens an existing regular file, positioned at 0. A folder fails with is_folder, a device, pipe or
  // socket with not_regular (without waiting for a partner), a file already open here with wrong_state.
  status open(std::string_view path, file_access access);
  // Creates a regular file and opens it for reading and writing, positioned at 0.
  status create(std::string_view path, file_creation how);
  // Closes the file; it is closed afterwards even when the system reports a failure (a write-back error).
  status close();

  bool is_open() const { return descriptor_ >= 0; }
  file_access access() const { return access_; }

  // Reads up to count bytes at the position and moves past them. The value is the number of bytes read,
  // fewer than count only at the end of the file; on failure it holds the bytes read before.
  result<std::int64_t> read(void* buffer, std::int64_t count);
  // Writes count bytes at the position and moves past them; on failure the value holds the bytes
  // written before. Writing beyond the end fills the gap with zeros.
  result<std::int64_t> write(const void* buffer, std::int64_t count);

  // Any offset from 0 on, also beyond the end (the file grows only when written there).
  status seek(std::int64_t offset);
  status seek_end();
  // -1 when closed.
  std::int64_t position() const { return is_open() ? position_ : -1; }
  result<std::int64_t> size() const;
  // Cuts or extends (with zeros) the file to size bytes; the position stays where it was.
  status truncate(std::int64_t size);
  // Waits until the data has reached the disk.
  status flush();

 private:
  int descriptor_ = -1;
  file_access access_ = file_access::read;
  std::int64_t position_ = 0;
};

}  // namespace platform
