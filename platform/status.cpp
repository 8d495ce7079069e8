/*
 * Translates in two directions: a fault into fixed English text, and a system error number into a
 * fault. Both are stateless switches, and each has an answer for values it does not list.
 */
#include "platform/status.h"

#include <cerrno>

namespace platform {

// The texts are string literals, so callers may keep the pointer and must not free it.
const char* describe(fault code) {
  switch (code) {
    case fault::none: return "no failure";
    case fault::not_found: return "not found";
    case fault::already_exists: return "already exists";
    case fault::access_denied: return "access denied";
    case fault::is_folder: return "is a folder";
    case fault::not_folder: return "not a folder";
    case fault::not_empty: return "folder not empty";
    case fault::invalid_name: return "invalid name";
    case fault::name_too_long: return "name too long";
    case fault::no_space: return "no space left";
    case fault::too_large: return "offset or size too large";
    case fault::invalid_argument: return "invalid argument";
    case fault::wrong_state: return "wrong state";
    case fault::not_regular: return "not a regular file";
    case fault::out_of_memory: return "out of memory";
    case fault::io_error: return "input/output error";
    case fault::aborted:
      return "aborted";
    case fault::timed_out:
      return "timed out";
  }
  // Reached only by a value outside the enumeration, such as a cast integer; a new fault needs its
  // own case above.
  return "unknown failure";
}

status status_from_system(int error_number) {
  // The starting value is what a number without a case keeps, so an unlisted error still counts as
  // a failure.
  fault f = fault::io_error;
  switch (error_number) {
    // Zero yields a status whose ok() is true.
    case 0: f = fault::none; break;
    case ENOENT: f = fault::not_found; break;
    case EEXIST: f = fault::already_exists; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBADF: f = fault::access_denied; break;
    case EISDIR: f = fault::is_folder; break;
    case ENOTDIR: f = fault::not_folder; break;
    case ENOTEMPTY: f = fault::not_empty; break;
    case ENAMETOOLONG: f = fault::name_too_long; break;
    case ENOSPC:
    case EDQUOT: f = fault::no_space; break;
    case EFBIG:
    case EOVERFLOW: f = fault::too_large; break;
    case EINVAL: f = fault::invalid_argument; break;
    case ENOMEM: f = fault::out_of_memory; break;
    case ELOOP: f = fault::invalid_name; break;
    case ENXIO:
    case ENODEV: f = fault::not_regular; break;
    default: break;
  }
  // The number is kept because several share one fault: ENOSPC and EDQUOT both become no_space,
  // and only this field tells them apart.
  return status{f, error_number};
}

}  // namespace platform
