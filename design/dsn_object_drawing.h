// What the object element draws that does not depend on its record: a time as digit glyphs, the
// circle the ringing alarm text runs along, the six button icons, the rich-text box of TEXTBOX and
// NUMBBOX objects and the wedge of a ROUTER. The element hands in its values; turning and scaling about a
// point stay the caller's, as the design's group transform does them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_hit_test.h"

namespace dsn {

class rDigitSet;

// The digits and colons of the text as glyphs of the set, at (x, y) aligned by the surface's
// horizontal text alignment (LEFT from x, CENTER about it, any other code ending at it); other
// characters are skipped. n_style: the NDIGIT set, whose colon dots stand one above the other (the
// IDIGIT set leans the upper one right by 5/7). space: the gap between glyphs, nil for 15/7. Sizes are
// mapped through the matrix (nil: identity), which the glyph pictures are drawn with too.
void draw_digit_glyphs(rnd::cRendererSurface& surface, const rDigitSet& set, bool n_style,
                       std::string_view text, double x, double y, const double* space,
                       const rnd::rAffineMatrix* matrix, rnd::cHitTest* hit_test);
// The width draw_digit_glyphs covers for the text.
double digit_glyphs_width(const rDigitSet& set, std::string_view text, const double* space,
                          const rnd::rAffineMatrix* matrix);

// A circle of radius r about (x, y) starting at its left point, two half-circle arcs, closed, then
// turned about the centre by the degrees: the path the alarm text runs along.
void alarm_circle_path(rnd::cPath& path, double x, double y, double r, double degrees);

// The icon of a control button (role BUTTON_CLOSE .. BUTTON_INFO) about (cx, cy) for the radius R with
// the surface's pen and fill; arrow heads are on while the rotate, resize and perspective icons draw,
// scaled with the pen (half its width, never below the surface's own size) so that a wide pen keeps them.
// False for any other role.
bool draw_button_glyph(rnd::cRendererSurface& surface, uint8_t role, double cx, double cy, double r,
                       rnd::cHitTest* hit_test);

// The wedge of a ROUTER object from its tip (x, y) to its base through (bx, by): the base corners lie
// on the line through the base point square to the wedge, one at the distance length on the left of
// the tip-to-base direction, one at space on the right. With bulge 0 a triangle; otherwise two
// quadratic curves from the first corner to the tip and on to the second, each control point at the
// fraction position of the way from the tip to its corner, moved by -bulge along the left-hand
// normal of that side (a positive value moves it to the right of the tip-to-corner direction). Left
// and right are as seen on the surface, y pointing down. False, and the path empty, when tip and base
// point coincide.
bool router_path(rnd::cPath& path, double x, double y, double bx, double by, double length, double space,
                 double bulge, double position);

// The alignment a text box formats its rich text with: the object's align for LEFT, RIGHT, CENTER,
// JUSTIFY and WIDTH; none or a vertical code gives LEFT.
uint8_t text_box_align(uint8_t align);

// The rich-text layout of a TEXTBOX or NUMBBOX object, made again when its text, font, alignment or
// spacing changes.
class rTextBoxLayout {
 public:
  // "|" marks line breaks ("||" a paragraph). No layout without a font on the surface or for text that
  // does not parse.
  void Prepare(rnd::cRendererSurface& surface, const std::string& text, uint8_t align);
  // The layout centred in the box (x, y, dx, dy), moved right by x_offset, drawn left and top aligned;
  // a gradient fill of a surface in letter mode spans the text. Nothing without a layout.
  void Draw(rnd::cRendererSurface& surface, double x, double y, double dx, double dy, double x_offset,
            rnd::cHitTest* hit_test);
  const mkp::cComplexText* Layout() const { return layout_.get(); }

 private:
  std::unique_ptr<mkp::cComplexText> layout_;
  std::string text_;
  const void* font_ = nullptr;
  uint8_t align_ = 0;
  double spacing_ = 0;
};

}  // namespace dsn
