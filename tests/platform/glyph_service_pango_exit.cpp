// A program, run by CTest, in which pango and our glyph service share one process, as they do once the
// GTK front end is linked: pango lays out a text through its default font map (which lives until
// the process ends), our service makes a font and measures a glyph, and the program returns. It
// passes when the process exits with status 0: fontconfig must not abort at exit because one of the
// two tore down its caches while the other still held them.
#include <cstdio>

#include <pango/pangocairo.h>

#include "platform/glyph_service.h"

namespace {

bool pango_lays_out_text() {
  PangoFontMap* map = pango_cairo_font_map_get_default();  // owned by pango, kept to the end
  if (map == nullptr) return false;
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans 12");
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "Quartz \xe2\x82\xac 12:45", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  return width > 0 && height > 0;
}

bool glyph_service_measures_a_glyph() {
  platform::glyph_service& service = platform::system_glyph_service();
  platform::font_request request;
  request.face = "DejaVu Sans";
  request.height = -16;
  const platform::font_handle font = service.create_font(request);
  if (font == 0) return false;
  platform::glyph_metrics metrics;
  const std::int64_t bytes =
      service.glyph_outline(font, 'A', platform::glyph_format_native, metrics, 0, nullptr);
  service.delete_font(font);
  return bytes > 0 && metrics.cell_inc_x > 0;
}

}  // namespace

int main() {
  if (!pango_lays_out_text()) {
    std::fputs("pango laid out no text\n", stderr);
    return 1;
  }
  if (!glyph_service_measures_a_glyph()) {
    std::fputs("the glyph service measured no glyph\n", stderr);
    return 1;
  }
  // A second layout after our service started: both keep using fontconfig side by side.
  if (!pango_lays_out_text()) {
    std::fputs("pango laid out no text after the glyph service started\n", stderr);
    return 1;
  }
  return 0;
}
