// Failure values of the platform services: a small code saying what went wrong plus the system's own number.
// Every platform module returns these instead of throwing; the framework maps them to its own error codes.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

enum class fault : std::uint8_t {
  none = 0,
  not_found,       // the file or a folder on the way does not exist
  already_exists,  // creating something that is there
  access_denied,   // permissions, a read-only file system, or a file opened without that access
  is_folder,       // a folder where a file was asked for
  not_folder,      // a file where a folder was asked for
  not_empty,       // removing a folder that still holds entries
  invalid_name,    // a name with no meaning here: empty, a drive letter, a network root, a NUL byte
  name_too_long,
  no_space,          // the disk or the user's quota is full
  too_large,         // an offset or size outside 0 .. 2^63 - 1, or beyond what the file system takes
  invalid_argument,  // a negative count, a missing buffer
  wrong_state,       // a closed file used, or an open file opened again
  not_regular,       // a device, pipe or socket where a regular file was asked for
  out_of_memory,
  io_error,  // the device failed, or anything the codes above do not cover
  // the caller asked the operation to end early
  aborted,
  // the operation did not end within its time limit
  timed_out,
};

// A short English description of a fault, for logs and test messages.
const char* describe(fault code);

struct status {
  fault code = fault::none;
  int system = 0;  // the system's error number when the system reported the failure, else 0

  constexpr bool ok() const { return code == fault::none; }
};

// The status for a system error number, classified into a fault.
status status_from_system(int error_number);

// A value together with the status of the call that produced it. On failure the value holds what the
// call could still say (the bytes moved before a read failed, for instance) or its default.
template <class T>
struct result {
  T value{};
  status error{};

  constexpr bool ok() const { return error.ok(); }
  static result failure(status s, T partial = T{}) { return result{std::move(partial), s}; }
};

}  // namespace platform
