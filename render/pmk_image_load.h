// Pictures loaded by file name: the extension picks the codec, the bytes come from the embedded-file
// registry when the name is registered there and from the disk otherwise. The scenes, the controls and
// the clock design engine load their images and SVG parts this way.
#pragma once

#include "images/pmk_bitmaps_image.h"
#include "render/pmk_svg.h"

namespace rnd {

// A new, opened cImageJPEG (".jpg", ".jpeg"), cImagePNG (".png") or cImageJNG (".jng") that the caller
// owns and deletes. The extension is compared in upper case without trailing blanks; any other
// extension answers nil without looking anywhere. Nil for a nil name, a name neither registered nor
// readable on the disk, bytes the codec rejects, or any error while reading; nothing is logged.
// Pictures keep their alpha as stored: PNG and JNG colours are not blended towards a bKGD colour.
img::cImage* image_load_file(const char* name);

// The same for ".svg" names, giving a new, opened cImageSVG; nil for any other extension.
cImageSVG* svg_load_file(const char* name);

}  // namespace rnd
