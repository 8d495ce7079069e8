// Objects that keep an exception log: cException, the root of streams and the other framework objects
// that record every error they catch, and cExceptionLog, the log itself (a cArray of rExceptionLog).
#pragma once

#include <cstdint>
#include <exception>

#include "framework/pmk_array.h"
#include "framework/pmk_errors.h"

namespace pmk {

// A log of rExceptionLog records, oldest first. It owns the message texts of its records. A record
// holds addresses (its message text, message function, code addresses), so a log has no stored form.
class cExceptionLog : public cAddressArray {
 public:
  cExceptionLog();
  ~cExceptionLog() override;
  bool Identify(int32_t id) const override;

  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;

  // The record at a 1-based position (nil outside 1..Count), and the newest one.
  rExceptionLog* Record(uint32_t index) const { return static_cast<rExceptionLog*>(Get(index)); }
  rExceptionLog* LastRecord() const { return static_cast<rExceptionLog*>(Last()); }

 protected:
  cArray* NewInstance() const override;
};

// Root of the objects that record their errors in their own exception log, created with the first
// error and freed with the object. Their operations follow
//   bool cThing::Open() {
//     return guarded(this, [&] {
//       if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
//       ...
//     });
//   }
class cException : public cBase {
 public:
  cException() = default;
  ~cException() override;
  bool Identify(int32_t id) const override;

  // Nil until an error was logged.
  cExceptionLog* ExceptionLog() const { return mExceptionLog; }

 private:
  friend void exception_log(const std::exception* e, cBase* object);
  cExceptionLog* mExceptionLog = nullptr;
};

// Records a caught exception for an object: a cException gets a record in its log (created on the
// first error); a cExceptionLog gets the record appended to itself; any other object, or a nil
// argument, is left alone. The record's handler address is where exception_log was called from.
void exception_log(const std::exception* e, cBase* object);

// Appends the record of an exception to a log: for an exError a copy of its record with its message;
// for other exceptions the code from exception_code, the base message function, the current date and
// time and an empty message. A handler address of nil means the caller's. A failed append drops it.
void exception_log_record(const std::exception* e, cExceptionLog* log, const void* handler_address = nullptr);

// The error idiom of pmk_errors.h for cException objects: errors go to the object's exception log.
template <class Body>
bool guarded(cException* self, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    exception_log(&e, self);
    return false;
  }
}

template <class R, class Body>
R guarded(cException* self, R failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    exception_log(&e, self);
    return failure;
  }
}

// The other ways a caller may meet a failure, each written once so that no module hand-writes a try
// block outside a C library's boundary. `object` receives the record as exception_log does (a
// cException or a cExceptionLog; anything else is left alone).
//
// A warning: `raise` raises an exError with the code and phase text to record (a damaged ancillary
// chunk, image data out of place); it is logged and the caller goes on as if nothing was raised.
//   log_warning(this, [] { png_raise(errPNGNonConsecutiveIDAT, "[warning]"); });
template <class Raise>
void log_warning(cBase* object, Raise&& raise) {
  try {
    raise();
  } catch (const std::exception& e) {
    exception_log(&e, object);
  }
}

// A failure below that the caller reports under its own code: what `body` raised is logged with its
// own code first, so neither is lost, then `raise` raises the caller's error (it must not return).
//   guarded_reraise(this, [&] { BuildBitmap(); }, [] { jng_raise(errJNGBuildBitmap, "{BuildBitmap}"); });
template <class Body, class Raise>
void guarded_reraise(cBase* object, Body&& body, Raise&& raise) {
  try {
    body();
    return;
  } catch (const std::exception& e) {
    exception_log(&e, object);
  }
  raise();
}

// A failure the caller can go on without (one shape not drawn, a cache not filled): swallowed but
// never unseen. It is logged to `object` and counted process-wide (dropped_failures), so a test or a
// diagnostic can tell that something was dropped. Answers whether the body completed.
void note_dropped_failure(const std::exception& e);
template <class Body>
bool guarded_dropped(cBase* object, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    exception_log(&e, object);
    note_dropped_failure(e);
    return false;
  }
}

// What guarded_dropped swallowed since the process started: how many, and the code of the last one.
struct rDroppedFailures {
  uint64_t count;
  int32_t last_code;
};
rDroppedFailures dropped_failures();

}  // namespace pmk
