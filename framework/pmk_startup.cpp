#include "framework/pmk_startup.h"

#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_registry.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_object.h"
#include "framework/pmk_platform_file.h"
#include "framework/pmk_resources.h"

namespace pmk {

namespace {
// Each routine runs once however often it is called; shut-down only after a start-up.
int g_startup_count = 0;
bool g_shut_down = false;
void (*g_color_names_release)() = nullptr;
}  // namespace

void framework_startup() {
  // A module starts after those it depends on; the identifiers follow this order.
  pmk_platform_file_startup();
  pmk_encoding_startup();
  pmk_base_startup();
}

void framework_shutdown() {
  // The file module keeps nothing to release beyond what pmk_base_shutdown frees for it.
  pmk_base_shutdown();
  pmk_encoding_shutdown();
}

void pmk_base_startup() {
  if (g_startup_count++ > 0) return;
  // No random seeding: nothing in the framework draws random numbers, and only platform/ reads the clock.
  class_id_new(id_cBase);
  class_id_new(id_cArray);
  class_id_new(id_cArrayIterator);
  class_id_new(id_cExceptionString);
  class_id_new(id_cException);
  class_id_new(id_cExceptionLog);
  class_id_new(id_cFlow);
  class_id_new(id_cMemoryFlow);
  full_strings_startup();
  // The embedded-file registry stays nil here: the first registration makes it.
  file_lock_create();
  encoding_registry_create();
}

void pmk_base_shutdown() {
  if (g_startup_count == 0 || g_shut_down) return;
  g_shut_down = true;
  encoding_registry_destroy();
  color_names_free();
  file_lock_delete();
  full_strings_shutdown();
  resources_free();
}

void color_names_free() {
  if (g_color_names_release != nullptr) g_color_names_release();
}

void color_names_free_register(void (*release)()) { g_color_names_release = release; }

}  // namespace pmk
