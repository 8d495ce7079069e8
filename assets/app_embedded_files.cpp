#include "assets/app_embedded_files.h"

#include "framework/pmk_resources.h"

namespace app {

namespace {

void register_all(std::span<const rEmbeddedFile> files) {
  // Registration cannot fail for static bytes short of memory for the registry; a name the registry
  // already knows keeps its first bytes, so registering twice is harmless.
  for (const rEmbeddedFile& f : files) pmk::resource_register(f.name, f.data, f.size);
}

}  // namespace

std::span<const rEmbeddedFile> embedded_design() { return {gEmbeddedDesign, size_t(gEmbeddedDesignCount)}; }
std::span<const rEmbeddedFile> embedded_drawings() {
  return {gEmbeddedDrawings, size_t(gEmbeddedDrawingsCount)};
}
std::span<const rEmbeddedFile> embedded_pictures() {
  return {gEmbeddedPictures, size_t(gEmbeddedPicturesCount)};
}

void app_register_embedded_drawings() {
  register_all(embedded_design());
  register_all(embedded_drawings());
}

void app_register_embedded_pictures() { register_all(embedded_pictures()); }

void app_register_embedded_files() {
  app_register_embedded_drawings();
  app_register_embedded_pictures();
}

}  // namespace app
