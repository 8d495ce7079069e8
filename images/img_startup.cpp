/*
 * Runs the start-up routines of the image modules one after another, colours first and the
 * platform user interface last.
 */
#include "images/img_startup.h"

#include "images/pmk_bitmaps.h"
#include "images/pmk_colors.h"
#include "images/pmk_jng.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_platform_ui.h"
#include "images/pmk_png.h"

namespace img {

void images_startup() {
  pmk_colors_startup();
  pmk_bitmaps_startup();
  pmk_png_startup();
  pmk_jpeg_startup();
  pmk_jng_startup();
  pmk_platform_ui_startup();
}

}  // namespace img
