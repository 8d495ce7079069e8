// Set-up of the 32-bit formats.
#include "raster/ras_pixfmt_rgba.h"

namespace ras {

void pixfmt_rgba32(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_rgba32_t>(pixf, rbuf);
}
void pixfmt_bgra32(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_bgra32_t>(pixf, rbuf);
}
void pixfmt_argb32(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_argb32_t>(pixf, rbuf);
}
void pixfmt_abgr32(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_abgr32_t>(pixf, rbuf);
}
void pixfmt_rgba32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_rgba32_pre_t>(pixf, rbuf);
}
void pixfmt_bgra32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_bgra32_pre_t>(pixf, rbuf);
}
void pixfmt_argb32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_argb32_pre_t>(pixf, rbuf);
}
void pixfmt_abgr32_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_abgr32_pre_t>(pixf, rbuf);
}
void pixfmt_alpha_blend_rgba(pixfmt& pixf, rendering_buffer& rbuf, pixel_order order)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_alpha_blend_rgba_t>::table, order, 4);
}

} // namespace ras
