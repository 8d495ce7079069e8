#include "design/dsn_object_drawing.h"

#include <algorithm>
#include <cmath>

#include "design/com_digit_set.h"
#include "design/com_skins_keywords.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_renderer_transformations.h"

namespace dsn {

namespace {

// The glyph layout of a digit read-out, in the glyph set's units (a sevenths grid: the colon is 15/7
// wide, its dots sit 25/7 and 65/7 below the top) mapped through the element's matrix.
struct DigitMetrics {
  double shift, spacing, advance, colon_advance, dot1, dot2;
  rnd::rAffineMatrix m;
  double Across(double size) const {
    double x = size, y = 0;
    rnd::affine_transform(m, x, y);
    return x;
  }
  double Down(double size) const {
    double x = 0, y = size;
    rnd::affine_transform(m, x, y);
    return y;
  }
};

DigitMetrics digit_metrics(const rDigitSet& set, bool n_style, const double* space,
                           const rnd::rAffineMatrix* matrix) {
  // Sizes are mapped as points, (size, 0) taking the new x and (0, size) the new y.
  DigitMetrics d;
  if (matrix != nullptr) d.m = *matrix;
  d.shift = d.Across(n_style ? 0.0 : 5.0 / 7.0);
  d.spacing = d.Across(space != nullptr ? *space : 15.0 / 7.0);
  d.advance = d.Across(set.widest());
  d.colon_advance = d.Across(15.0 / 7.0);
  d.dot1 = d.Down(25.0 / 7.0);
  d.dot2 = d.Down(65.0 / 7.0);
  return d;
}

double glyphs_width(const DigitMetrics& d, std::string_view text) {
  int32_t digits = 0, colons = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    if (c == ':') ++colons;
  }
  if (digits + colons == 0) return 0;
  return digits * d.advance + colons * d.colon_advance + (digits + colons - 1) * d.spacing;
}

}  // namespace

double digit_glyphs_width(const rDigitSet& set, std::string_view text, const double* space,
                          const rnd::rAffineMatrix* matrix) {
  return glyphs_width(digit_metrics(set, false, space, matrix), text);
}

void draw_digit_glyphs(rnd::cRendererSurface& surface, const rDigitSet& set, bool n_style,
                       std::string_view text, double x, double y, const double* space,
                       const rnd::rAffineMatrix* matrix, rnd::cHitTest* hit_test) {
  const DigitMetrics d = digit_metrics(set, n_style, space, matrix);
  const double total = glyphs_width(d, text);
  switch (surface.GetTextAlignH()) {
    case alignLeft:
      break;
    case alignCenter:
      x -= total / 2;
      break;
    default:
      x -= total;
      break;
  }
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      const rDigitGlyph* g = set.Glyph(c - '0');
      // The glyph's own offset (right-aligning it to the widest) is a size like the others: mapped,
      // so that a narrow "1" stays right-aligned under a scaling transform.
      surface.DrawSVG(g->picture.get(), matrix, x + d.Across(g->offset), y, hit_test);
      x += d.advance + d.spacing;
    } else if (c == ':') {
      const rDigitGlyph* g = set.Glyph(10);
      surface.DrawSVG(g->picture.get(), matrix, x + d.shift, y + d.dot1, hit_test);
      surface.DrawSVG(g->picture.get(), matrix, x, y + d.dot2, hit_test);
      x += d.colon_advance + d.spacing;
    }
  }
}

void alarm_circle_path(rnd::cPath& path, double x, double y, double r, double degrees) {
  path.Clear();
  path.MoveTo(x - r, y);
  path.ArcTo(true, true, r, r, 0, x + r, y);
  path.ArcTo(true, true, r, r, 0, x - r, y);
  path.ClosePolygon();
  rnd::rAffineMatrix m;
  rnd::affine_translate(m, -x, -y);
  rnd::affine_rotate(m, degrees);
  rnd::affine_translate(m, x, y);
  path.Transform(m);
}

bool draw_button_glyph(rnd::cRendererSurface& surface, uint8_t role, double cx, double cy, double r,
                       rnd::cHitTest* hit_test) {
  const bool arrows = role == roleBUTTON_ROTATE || role == roleBUTTON_RESIZE || role == roleBUTTON_PERSP;
  if (arrows) {
    surface.ResetPenArrows();
    // The surface's own head size, 0.7 to the power of the pen width, suits hairlines: from a width of
    // about 2 the head shrinks inside the pen's stroke and its cap, and the icon shows bare lines. An
    // icon's heads grow with its pen instead, the same as before for a pen of width 1.
    surface.SetPenArrowScale(std::max(surface.GetPenArrowAutoScale(), 0.5 * surface.GetPenWidth()));
    // The perspective icon points at the centre only: its lines are drawn toward the centre, where the
    // begin head stands (a path is drawn toward its begin head).
    surface.SetPenArrowBeginDefault();
    if (role != roleBUTTON_PERSP) surface.SetPenArrowEndDefault();
  }
  switch (role) {
    case roleBUTTON_CLOSE:
      surface.Line(hit_test, cx + r - 12, cy - r + 12, cx - r + 12, cy + r - 12);
      surface.Line(hit_test, cx - r + 12, cy - r + 12, cx + r - 12, cy + r - 12);
      break;
    case roleBUTTON_ROTATE:
      surface.Arc(hit_test, cx, cy, r - 8, r - 8, 160, 290);
      break;
    case roleBUTTON_RESIZE:
      surface.Line(hit_test, cx, cy - r + 9, cx, cy + r - 9);
      surface.Line(hit_test, cx - r + 9, cy, cx + r - 9, cy);
      break;
    case roleBUTTON_PERSP:
      surface.Line(hit_test, cx, cy - r + 8, cx, cy);
      surface.Line(hit_test, cx + r - 9, cy + r - 13, cx, cy);
      surface.Line(hit_test, cx - r + 9, cy + r - 13, cx, cy);
      break;
    case roleBUTTON_STOP: {
      const double points[8] = {cx - r / 8, cy + r / 8,     cx - r / 4, cy - 2 * r / 3,
                                cx + r / 4, cy - 2 * r / 3, cx + r / 8, cy + r / 8};
      surface.Polygon(points, 4, hit_test);
      surface.Circle(hit_test, cx, cy + r / 2, r / 7);
      break;
    }
    case roleBUTTON_INFO:
      surface.Circle(hit_test, cx, cy - r / 2, r / 4);
      surface.Rectangle(nullptr, cx - r / 4, cy - r / 16, cx + r / 4, cy + 2 * r / 3);
      break;
    default:
      return false;
  }
  if (arrows) surface.PenArrowsOff();
  return true;
}

bool router_path(rnd::cPath& path, double x, double y, double bx, double by, double length, double space,
                 double bulge, double position) {
  path.Clear();
  const double ux = bx - x, uy = by - y;
  const double d = std::hypot(ux, uy);
  // A wedge without a direction has no base line to stand on.
  if (!(d > 0) || !std::isfinite(d)) return false;
  // The left of the direction in the surface's y-down coordinates is (uy, -ux) / d.
  const double nx = uy / d, ny = -ux / d;
  const double q0x = bx + nx * length, q0y = by + ny * length;
  const double q1x = bx - nx * space, q1y = by - ny * space;
  if (bulge == 0) {
    path.MoveTo(x, y);
    path.LineTo(q0x, q0y);
    path.LineTo(q1x, q1y);
    path.ClosePolygon();
    return true;
  }
  auto control = [&](double cx, double cy, double& ox, double& oy) {
    const double sx = cx - x, sy = cy - y;
    const double s = std::hypot(sx, sy);
    ox = x + sx * position;
    oy = y + sy * position;
    if (s > 0) {
      ox -= bulge * sy / s;
      oy -= bulge * -sx / s;
    }
  };
  double c0x, c0y, c1x, c1y;
  control(q0x, q0y, c0x, c0y);
  control(q1x, q1y, c1x, c1y);
  path.MoveTo(q0x, q0y);
  path.Curve3To(c0x, c0y, x, y);
  path.Curve3To(c1x, c1y, q1x, q1y);
  path.ClosePolygon();
  return true;
}

uint8_t text_box_align(uint8_t align) {
  switch (align) {
    case alignLeft:
    case alignRight:
    case alignCenter:
    case alignJustify:
    case alignWidth:
      return align;
    default:
      return alignLeft;
  }
}

void rTextBoxLayout::Prepare(rnd::cRendererSurface& surface, const std::string& text, uint8_t align) {
  rnd::cFont* font = surface.GetFont();
  const double spacing = surface.GetTextSpacing();
  if (layout_ && text == text_ && font == font_ && align == align_ && spacing == spacing_) return;
  layout_.reset();
  text_ = text;
  font_ = font;
  align_ = align;
  spacing_ = spacing;
  if (font == nullptr) return;
  std::string markup;
  pmk::markup_from_bars(text, markup);
  markup += "~)";
  auto layout = std::make_unique<mkp::cComplexText>();
  // The rich text's first two style values are its horizontal and vertical alignment: the box's own
  // alignment goes first and the lines sit on the bottom of their boxes (5); mode 1 is every
  // caller's.
  if (layout->SetText(markup) &&
      layout->Format(&surface, font, text_box_align(align), mkp::caBottom, spacing, 1) && layout->Layout(0))
    layout_ = std::move(layout);
}

void rTextBoxLayout::Draw(rnd::cRendererSurface& surface, double x, double y, double dx, double dy,
                          double x_offset, rnd::cHitTest* hit_test) {
  if (!layout_) return;
  const double spacing = surface.GetTextSpacing();
  const double width = layout_->TextWidth();
  const double height = layout_->TextHeight();
  const double left = x + (dx - width) / 2 + x_offset;
  const double top = y + (dy - (height - spacing)) / 2;
  const uint8_t align_h = surface.GetTextAlignH(), align_v = surface.GetTextAlignV();
  surface.SetTextAlign(alignLeft, alignTop);
  rnd::cGradient* gradient = surface.GetTextModeLetter() == 1 ? surface.GetFillGradient() : nullptr;
  double gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
  const bool had_box = gradient != nullptr && gradient->GetBox(gx1, gy1, gx2, gy2);
  if (gradient != nullptr) gradient->SetBox(true, left, top, width, height + 3);
  layout_->Render(&surface, 2, left, top - (spacing + 3), hit_test);
  if (gradient != nullptr) gradient->SetBox(had_box, gx1, gy1, gx2 - gx1, gy2 - gy1);
  surface.SetTextAlign(align_h, align_v);
}

}  // namespace dsn
