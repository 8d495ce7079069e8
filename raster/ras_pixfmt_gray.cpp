// Set-up of the 8-bit gray format.
#include "raster/ras_pixfmt_gray.h"

namespace ras {

void pixfmt_gray8(pixfmt& pixf, rendering_buffer& rbuf)
{
    pixf.set_up(rbuf, pixfmt_routines_of<pixfmt_gray8_t>::table, pixel_order(), 1);
}

} // namespace ras
