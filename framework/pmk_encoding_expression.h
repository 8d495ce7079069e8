// Character expressions: the text inside "~(" and ")" that an insertable decoding feed evaluates into
// the characters it stands for. Used by the feeds (pmk_encoding_feed).
#pragma once

#include <cstdint>

#include "framework/pmk_full_strings.h"

namespace pmk {

// Evaluates one expression text and puts the characters it denotes into `result` (created with
// capacity 30 when nil, emptied otherwise). The expression is a sequence of items joined by "+":
// a quoted text ("" inside stands for one quote), $ with up to 8 hexadecimal digits, % with up to 10
// decimal digits, or the one name nbsp (no-break space, 160); a lone "~" gives "~". Returns the
// number of characters produced, or -7 when the expression is malformed or a character cannot be
// stored (result then holds what was produced before).
int32_t rnmk_insertable_parse(const int32_t* expression, tFullString& result);

}  // namespace pmk
