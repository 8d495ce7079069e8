// Set-up of the 24-bit formats.
#include "raster/ras_pixfmt_rgb.h"

namespace ras {

void pixfmt_rgb24(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_rgb24_t>(pixf, rbuf);
}
void pixfmt_bgr24(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_bgr24_t>(pixf, rbuf);
}
void pixfmt_rgb24_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_rgb24_pre_t>(pixf, rbuf);
}
void pixfmt_bgr24_pre(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_bgr24_pre_t>(pixf, rbuf);
}

} // namespace ras
