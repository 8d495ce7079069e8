// The base of the framework in one include: object model, errors and exception logs, the universal
// container, date records, start-up and shut-down. Modules that need only a part include that part.
#pragma once

#include "framework/pmk_array.h"
#include "framework/pmk_datetime.h"
#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_object.h"
#include "framework/pmk_startup.h"

namespace pmk {


}  // namespace pmk
