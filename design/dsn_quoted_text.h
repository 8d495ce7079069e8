// How every writer of the design document writes a text: in double quotes with inner quotes doubled,
// and control characters (which a quoted piece cannot hold) as "%" codes joined to the quoted pieces
// by "+": "a\nb" is written "a"+%10+"b". The markup reads that back as the same text.
#pragma once

#include <string>
#include <string_view>

namespace dsn {

std::string quoted_text(std::string_view text);

}  // namespace dsn
