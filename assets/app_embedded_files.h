// The files built into the program: the digit drawings, the banner's page picture and logo, and the
// dialogs' pictures, all made from the readable sources in assets/ at build time, and (once it is
// packed) the clock design container. The program body registers them by name in the framework's
// embedded-file registry, where the image loader finds them before the disk.
#pragma once

#include <cstdint>
#include <span>

namespace app {

// One built-in file: its registry name ("..\" and the file name) and its bytes, part of the program
// image.
struct rEmbeddedFile {
  const char* name;
  const unsigned char* data;
  int32_t size;
};

// The generated tables, each in registration order.
// The design container, "..\ec.dl" (empty until the build packs one).
extern const rEmbeddedFile gEmbeddedDesign[];
extern const int32_t gEmbeddedDesignCount;
// The banner's page picture and logo, then the "i" and the "n" digit families (0..9 and the dot).
extern const rEmbeddedFile gEmbeddedDrawings[];
extern const int32_t gEmbeddedDrawingsCount;
// The dialogs' pictures.
extern const rEmbeddedFile gEmbeddedPictures[];
extern const int32_t gEmbeddedPicturesCount;

std::span<const rEmbeddedFile> embedded_design();
std::span<const rEmbeddedFile> embedded_drawings();
std::span<const rEmbeddedFile> embedded_pictures();

// Registers the design container, the banner's pictures and the digit drawings, in that order: what
// the digit glyph sets are built from.
void app_register_embedded_drawings();
// Registers the dialogs' pictures; the program body calls it once the digit glyph sets are built.
void app_register_embedded_pictures();
// Both, in that order.
void app_register_embedded_files();

}  // namespace app
