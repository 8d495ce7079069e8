// A readable line per token of a Runemark token list, for the token-list tool and for tests that
// check a parse token by token:
//   SECTION config@app_commons            TEXT "abc"            SPACES 2
//   SPAN <x=12; y=0x10; f; c=[1,2,3]>     METADATA#v MD_VALUE = "text"
#pragma once

#include <string>

#include "markup/rnmk_token_list.h"

namespace mkp {

// One value: 12, 0x10, 1.5, *, !, "text", id, @label, id@label, #name, #a.b[1,#c], [..], (..), &cast(..).
// Nesting deeper than 64 levels is written as "...".
void rnmk_value_to_text(const rRMValue& value, std::string& out);
// A property list: "<" items separated by "; " ">", each "#"name":"type"="value.
void rnmk_properties_to_text(const cRMProperties* list, std::string& out);
// One token without its partner: kind name and payload.
void rnmk_token_to_text(const rRMToken& token, std::string& out);
// Every token from first on, one line each.
void rnmk_tokens_to_text(const rRMToken* first, std::string& out);

}  // namespace mkp
