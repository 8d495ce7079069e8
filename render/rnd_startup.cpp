/*
 * Takes one identifier for every listed render class and gradient kind, then starts the SVG
 * module. The static flag makes every call after the first return at once, so no identifier is
 * taken twice.
 */
#include "render/rnd_startup.h"

#include "framework/pmk_object.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_hit_test.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_state.h"
#include "render/pmk_renderer_surface.h"
#include "render/pmk_renderer_transformations.h"
#include "render/pmk_svg.h"

namespace rnd {

void render_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  for (int32_t* id : {&id_cTransformationsStack, &id_cTransformations, &id_cPath, &id_cPathGroup, &id_cClipSegments,
                      &id_cDashSegments, &id_cCustomPath, &id_cSurface, &id_cSurfaceBitmap, &id_cSurfaceBitmapRGBA,
                      &id_cHitTest, &id_cGradient, &id_cGradientColorRamp, &id_cFont, &id_cFontWinTT, &id_cPen, &id_cFill,
                      &id_cShadow, &id_cRendererSurface}) {
    pmk::class_id_new(*id);
  }
  // The range includes gkBitmap, so id_cGradientKind needs an element at that index; a new kind
  // belongs between the two ends.
  for (int k = gkLinearX; k <= gkBitmap; ++k) pmk::class_id_new(id_cGradientKind[k]);
  pmk_svg_startup();
}

}  // namespace rnd
