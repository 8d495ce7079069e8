// The viewport's scale factors and effective world origin (see ras_trans_viewport.h).
#include "raster/ras_trans_viewport.h"

#include <cmath>

namespace ras {

void trans_viewport::update()
{
    // An empty world or device extent has no scale to speak of: keep 1 at the given origins
    // rather than divide by zero.
    constexpr double epsilon = 1e-30;
    if (std::fabs(m_world_x1 - m_world_x2) < epsilon || std::fabs(m_world_y1 - m_world_y2) < epsilon ||
        std::fabs(m_device_x1 - m_device_x2) < epsilon || std::fabs(m_device_y1 - m_device_y2) < epsilon) {
        m_wx1 = m_world_x1;
        m_wy1 = m_world_y1;
        m_dx1 = m_device_x1;
        m_dy1 = m_device_y1;
        m_kx = 1.0;
        m_ky = 1.0;
        return;
    }

    double x1 = m_world_x1, y1 = m_world_y1, x2 = m_world_x2, y2 = m_world_y2;
    if (m_aspect != aspect_ratio_stretch) {
        m_kx = (m_device_x2 - m_device_x1) / (x2 - x1);
        m_ky = (m_device_y2 - m_device_y1) / (y2 - y1);
        // Meet widens the world along the axis with the larger factor, slice along the other.
        if ((m_aspect == aspect_ratio_meet) == (m_kx < m_ky)) {
            double d = (y2 - y1) * m_ky / m_kx;
            y1 += (y2 - y1 - d) * m_align_y;
            y2 = y1 + d;
        } else {
            double d = (x2 - x1) * m_kx / m_ky;
            x1 += (x2 - x1 - d) * m_align_x;
            x2 = x1 + d;
        }
    }
    m_wx1 = x1;
    m_wy1 = y1;
    m_dx1 = m_device_x1;
    m_dy1 = m_device_y1;
    m_kx = (m_device_x2 - m_device_x1) / (x2 - x1);
    m_ky = (m_device_y2 - m_device_y1) / (y2 - y1);
}

} // namespace ras
