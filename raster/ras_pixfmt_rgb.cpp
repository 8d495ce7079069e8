// Set-up of the 24-bit formats.
#include "raster/ras_pixfmt_rgb.h"

namespace ras {

void pixfmt_rgb24(pixfmt& pixf, rendering_buffer& rbuf)
{
    // The order and the 3 bytes per pixel repeat what pixfmt_rgb24_t fixes at compile time, so the
    // type and these arguments have to change together.
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_rgb24_t>::table, order_rgb::value(), 3);
}
void pixfmt_bgr24(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_bgr24_t>::table, order_bgr::value(), 3);
}
void pixfmt_rgb24_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    // Order and size match the plain format; only the table brings in blender_rgb_pre.
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_rgb24_pre_t>::table, order_rgb::value(), 3);
}
void pixfmt_bgr24_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_bgr24_pre_t>::table, order_bgr::value(), 3);
}

} // namespace ras
