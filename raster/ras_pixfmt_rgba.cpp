// Set-up of the 32-bit formats.
#include "raster/ras_pixfmt_rgba.h"

namespace ras {

void pixfmt_rgba32(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_rgba32_t>::table, order_rgba::value(), 4);
}
void pixfmt_bgra32(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_bgra32_t>::table, order_bgra::value(), 4);
}
void pixfmt_argb32(pixfmt& pixf, rendering_buffer& rbuf)
{
    // The routines in the table take their byte positions from order_argb at compile time, so the
    // order recorded here has to agree.
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_argb32_t>::table, order_argb::value(), 4);
}
void pixfmt_abgr32(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_abgr32_t>::table, order_abgr::value(), 4);
}
void pixfmt_rgba32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    // Same order and pixel size as pixfmt_rgba32; the table alone selects blender_rgba_pre.
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_rgba32_pre_t>::table, order_rgba::value(), 4);
}
void pixfmt_bgra32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_bgra32_pre_t>::table, order_bgra::value(), 4);
}
void pixfmt_argb32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_argb32_pre_t>::table, order_argb::value(), 4);
}
void pixfmt_abgr32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_abgr32_pre_t>::table, order_abgr::value(), 4);
}
void pixfmt_alpha_blend_rgba(pixfmt& pixf, rendering_buffer& rbuf, pixel_order order)
{
    // One table serves every order: bind() reads the order back through rec.order(), so the value
    // passed here decides where copies and reads find each channel. With R at 2, with_blender
    // picks pixfmt_bgra32_t for the blends.
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_alpha_blend_rgba_t>::table, order, 4);
}

} // namespace ras
