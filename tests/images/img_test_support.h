// Helpers of the image-layer tests: the error an object logged last, as "code phase".
#pragma once

#include <string>

#include "framework/pmk_exception.h"

namespace img_test {

inline std::string last_failure(const pmk::cException& object) {
  const pmk::cExceptionLog* log = object.ExceptionLog();
  const pmk::rExceptionLog* r = log != nullptr ? log->LastRecord() : nullptr;
  if (r == nullptr) return "none";
  return std::to_string(r->code) + " " + (r->message != nullptr ? r->message : "");
}

inline int log_count(const pmk::cException& object) {
  return object.ExceptionLog() != nullptr ? int(object.ExceptionLog()->Count()) : 0;
}

}  // namespace img_test
