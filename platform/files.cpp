#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/paths.h"

namespace platform {
namespace {

// One system call moves at most this much; larger counts loop. Keeps every count far below SSIZE_MAX
// and what Linux moves in one call anyway (a little under 2 GiB).
constexpr std::int64_t largest_transfer = std::int64_t{1} << 30;

status system_failure() { return status_from_system(errno); }

status fail(fault f) { return status{f, 0}; }

// Opens with O_NONBLOCK so that a pipe without a partner answers at once instead of hanging; the flag
// is taken off again once the entry is known to be a regular file.
result<int> open_regular(std::string_view path, int flags, mode_t mode) {
  using r = result<int>;
  const result<std::string> posix = to_posix_path(path);
  if (!posix.ok()) return r::failure(posix.error, -1);
  int fd;
  do {
    fd = ::open(posix.value.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return r::failure(system_failure(), -1);
  struct stat st{};
  status bad{};
  if (fstat(fd, &st) != 0) {
    bad = system_failure();
  } else if (S_ISDIR(st.st_mode)) {
    bad = fail(fault::is_folder);
  } else if (!S_ISREG(st.st_mode)) {
    bad = fail(fault::not_regular);
  } else if (const int fl = fcntl(fd, F_GETFL); fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    bad = system_failure();
  }
  if (!bad.ok()) {
    ::close(fd);
    return r::failure(bad, -1);
  }
  return r{fd, {}};
}

int access_flags(file_access access) {
  switch (access) {
    case file_access::read: return O_RDONLY;
    case file_access::write: return O_WRONLY;
    case file_access::read_write: break;
  }
  return O_RDWR;
}

// The checks every transfer shares; the end of the transfer must stay a valid offset.
status check_transfer(bool open, bool allowed, const void* buffer, std::int64_t count, std::int64_t position) {
  if (!open) return fail(fault::wrong_state);
  if (!allowed) return fail(fault::access_denied);
  if (count < 0 || (buffer == nullptr && count > 0)) return fail(fault::invalid_argument);
  if (count > INT64_MAX - position) return fail(fault::too_large);
  return {};
}

// Moves count bytes in steps of at most largest_transfer, advancing position; step(done, chunk, at) is
// one pread or pwrite. A read that gets nothing has reached the end of the file; a write that puts
// nothing is a failure (it would loop forever otherwise).
template <class Step>
result<std::int64_t> transfer(std::int64_t count, std::int64_t& position, bool writing, Step step) {
  using r = result<std::int64_t>;
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = step(done, std::min(count - done, largest_transfer), position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return r::failure(system_failure(), done);
    }
    if (n == 0) {
      if (writing) return r::failure(fail(fault::io_error), done);
      break;
    }
    done += n;
    position += n;
  }
  return r{done, {}};
}

}  // namespace

file::~file() {
  if (is_open()) ::close(descriptor_);
}

file::file(file&& other) noexcept
    : descriptor_(other.descriptor_), access_(other.access_), position_(other.position_) {
  other.descriptor_ = -1;
}

file& file::operator=(file&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    access_ = other.access_;
    position_ = other.position_;
    other.descriptor_ = -1;
  }
  return *this;
}

status file::open(std::string_view path, file_access access) {
  if (is_open()) return fail(fault::wrong_state);
  const result<int> fd = open_regular(path, access_flags(access), 0);
  if (!fd.ok()) return fd.error;
  descriptor_ = fd.value;
  access_ = access;
  position_ = 0;
  return {};
}

status file::create(std::string_view path, file_creation how) {
  if (is_open()) return fail(fault::wrong_state);
  const int flags = O_RDWR | O_CREAT | (how == file_creation::new_only ? O_EXCL : O_TRUNC);
  const result<int> fd = open_regular(path, flags, 0666);
  if (!fd.ok()) return fd.error;
  descriptor_ = fd.value;
  access_ = file_access::read_write;
  position_ = 0;
  return {};
}

status file::close() {
  if (!is_open()) return fail(fault::wrong_state);
  // No retry on EINTR: Linux has released the descriptor whatever close reports.
  const int rc = ::close(descriptor_);
  descriptor_ = -1;
  position_ = 0;
  return rc == 0 ? status{} : system_failure();
}

result<std::int64_t> file::read(void* buffer, std::int64_t count) {
  const status check = check_transfer(is_open(), access_ != file_access::write, buffer, count, position_);
  if (!check.ok()) return result<std::int64_t>::failure(check, 0);
  auto* bytes = static_cast<unsigned char*>(buffer);
  return transfer(count, position_, false, [&](std::int64_t done, std::int64_t chunk, std::int64_t at) {
    return pread(descriptor_, bytes + done, static_cast<size_t>(chunk), at);
  });
}

result<std::int64_t> file::write(const void* buffer, std::int64_t count) {
  const status check = check_transfer(is_open(), access_ != file_access::read, buffer, count, position_);
  if (!check.ok()) return result<std::int64_t>::failure(check, 0);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return transfer(count, position_, true, [&](std::int64_t done, std::int64_t chunk, std::int64_t at) {
    return pwrite(descriptor_, bytes + done, static_cast<size_t>(chunk), at);
  });
}

status file::seek(std::int64_t offset) {
  if (!is_open()) return fail(fault::wrong_state);
  if (offset < 0) return fail(fault::invalid_argument);
  position_ = offset;
  return {};
}

status file::seek_end() {
  const result<std::int64_t> s = size();
  if (!s.ok()) return s.error;
  position_ = s.value;
  return {};
}

result<std::int64_t> file::size() const {
  using r = result<std::int64_t>;
  if (!is_open()) return r::failure(fail(fault::wrong_state), -1);
  struct stat st{};
  if (fstat(descriptor_, &st) != 0) return r::failure(system_failure(), -1);
  return r{static_cast<std::int64_t>(st.st_size), {}};
}

status file::truncate(std::int64_t size) {
  if (!is_open()) return fail(fault::wrong_state);
  if (access_ == file_access::read) return fail(fault::access_denied);
  if (size < 0) return fail(fault::invalid_argument);
  int rc;
  do {
    rc = ftruncate(descriptor_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? status{} : system_failure();
}

status file::flush() {
  if (!is_open()) return fail(fault::wrong_state);
  return fsync(descriptor_) == 0 ? status{} : system_failure();
}

}  // namespace platform
