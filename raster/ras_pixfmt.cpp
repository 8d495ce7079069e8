// The pixel-format record's no-format routines and its window attach.
#include "raster/ras_pixfmt.h"

#include "raster/ras_basics.h"

namespace ras {
namespace {

void nop_pixel(pixfmt&, int, int, const rgba8&)
{
}
void nop_blend_pixel(pixfmt&, int, int, const rgba8&, uint8_t)
{
}
rgba8 nop_read(const pixfmt&, int, int)
{
    return rgba8();
}
row_data nop_row(const pixfmt& f, int x, int)
{
    return {x, int(f.width()) - 1, nullptr};
}
void nop_line(pixfmt&, int, int, int, const rgba8&)
{
}
void nop_blend_line(pixfmt&, int, int, int, const rgba8&, uint8_t)
{
}
void nop_solid_span(pixfmt&, int, int, int, const rgba8&, const uint8_t*)
{
}
void nop_copy_colors(pixfmt&, int, int, int, const rgba8*)
{
}
void nop_blend_colors(pixfmt&, int, int, int, const rgba8*, const uint8_t*, uint8_t)
{
}
void nop_copy_from(pixfmt&, const rendering_buffer&, int, int, int, int, int)
{
}
void nop_blend_from(pixfmt&, const pixfmt&, const uint8_t*, int, int, int, int, int, uint8_t)
{
}
void nop_blend_from_color(pixfmt&, const pixfmt&, const rgba8&, int, int, int, int, int, uint8_t)
{
}
void nop_blend_from_lut(pixfmt&, const pixfmt&, const rgba8*, int, int, int, int, int, uint8_t)
{
}
void nop_for_each(pixfmt&, pixel_proc)
{
}
void nop_proc(pixfmt&, uint8_t*)
{
}

} // namespace

const pixfmt_routines no_format_routines = {
    nop_pixel,
    nop_blend_pixel,
    nop_read,
    nop_row,
    nop_line,
    nop_line,
    nop_blend_line,
    nop_blend_line,
    nop_solid_span,
    nop_solid_span,
    nop_copy_colors,
    nop_copy_colors,
    nop_blend_colors,
    nop_blend_colors,
    nop_copy_from,
    nop_blend_from,
    nop_blend_from_color,
    nop_blend_from_lut,
    nop_for_each,
    nop_proc,
    nop_proc,
    nop_proc,
    nop_proc,
};

bool pixfmt::attach(const pixfmt& pixf, int x1, int y1, int x2, int y2)
{
    if (!m_rbuf) return false;
    rect_i r(x1, y1, x2, y2);
    if (!r.clip(rect_i(0, 0, int(pixf.width()) - 1, int(pixf.height()) - 1))) return false;
    const int stride = pixf.stride();
    // With a negative stride the lowest address of the window is its last row.
    uint8_t* buf = pixf.pix_ptr(r.x1, stride < 0 ? r.y2 : r.y1);
    m_rbuf->attach(buf, unsigned(r.x2 - r.x1 + 1), unsigned(r.y2 - r.y1 + 1), stride);
    return true;
}

} // namespace ras
