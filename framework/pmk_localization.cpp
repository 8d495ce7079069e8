#include "framework/pmk_localization.h"

#include <atomic>

namespace pmk {

namespace {
// Messages are localized on any thread that reports an error.
std::atomic<localize_callback> g_callback{nullptr};
}  // namespace

void localize_text(int32_t id, std::string_view fallback, int32_t param1, int32_t param2, std::string& out) {
  const localize_callback callback = g_callback.load(std::memory_order_acquire);
  if (id != 0 && callback != nullptr) {
    try {
      int32_t status = 0;
      std::string translated;
      callback(id, status, param1, param2, translated);
      if (status == 0) {
        out = std::move(translated);
        return;
      }
    } catch (...) {
      // A failing translation source must not cost the message: the English text stands.
    }
  }
  out.assign(fallback.data(), fallback.size());
}

localize_callback localize_callback_set(localize_callback callback) {
  return g_callback.exchange(callback, std::memory_order_acq_rel);
}

}  // namespace pmk
