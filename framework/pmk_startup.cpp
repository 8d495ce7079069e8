#include "framework/pmk_startup.h"

#include "framework/pmk_full_strings.h"
#include "framework/pmk_object.h"
#include "framework/pmk_resources.h"

namespace {
int g_startup_count = 0;
bool g_shut_down = false;
void (*g_color_names_release)() = nullptr;
}  // namespace

void pmk_base_startup() {
  if (g_startup_count++ > 0) return;
  class_id_new(id_cBase);
  class_id_new(id_cArray);
  class_id_new(id_cArrayIterator);
  class_id_new(id_cExceptionString);
  class_id_new(id_cException);
  class_id_new(id_cExceptionLog);
  class_id_new(id_cFlow);
  class_id_new(id_cMemoryFlow);
  full_strings_startup();
  // The embedded-file registry is made by the first registration.
}

void pmk_base_shutdown() {
  if (g_startup_count == 0 || g_shut_down) return;
  g_shut_down = true;
  color_names_free();
  full_strings_shutdown();
  resources_free();
}

void color_names_free() {
  if (g_color_names_release != nullptr) g_color_names_release();
}

void color_names_free_register(void (*release)()) { g_color_names_release = release; }
