// The translation hook: every message text of the framework (error messages of all modules, encoding
// descriptions, the readers' messages) passes through localize_text, so that a translation could be
// put in its place. No translation is installed in this program: every text comes back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pmk {

// A translation source: sets `out` to the text for `id` and leaves `status` at 0 when it has one.
using localize_callback = void (*)(int32_t id, int32_t& status, int32_t param1, int32_t param2, std::string& out);

// Sets `out` to the translation of `id` when id is not 0, a callback is installed and it answers with
// status 0; otherwise (also when the callback throws) to `fallback`. Callers pass 0 and the English text.
void localize_text(int32_t id, std::string_view fallback, int32_t param1, int32_t param2, std::string& out);

// Installs a translation source (nil removes it) and returns the one it replaces. The slot is empty at
// start and nothing in the program fills it.
localize_callback localize_callback_set(localize_callback callback);

}  // namespace pmk
