// Set-up of the 8-bit gray format.
#include "raster/ras_pixfmt_gray.h"

namespace ras {

void pixfmt_gray8(pixfmt& pixf, rendering_buffer& rbuf)
{
    set_up_as<pixfmt_gray8_t>(pixf, rbuf);
}

} // namespace ras
