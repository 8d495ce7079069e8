// The width profile of renderer_outline_aa.
#include "raster/ras_renderer_outline_aa.h"

namespace ras {

void line_profile_aa::width(double w)
{
    if (!(w > 0.0)) w = 0.0;  // negative or NaN
    if (w < m_smoother_width) w += w;
    else w += m_smoother_width;
    w *= 0.5;
    w -= m_smoother_width;
    double s = m_smoother_width;
    if (w < 0.0) {
        s += w;
        w = 0.0;
    }
    set(w, s);
}

void line_profile_aa::set(double center_width, double smoother_width)
{
    // A zero width (or a negative or NaN one, which no caller means) is the smallest there is.
    constexpr double least = 1.0 / line_subpixel_scale;
    if (!(center_width > 0.0)) center_width = least;
    if (!(smoother_width > 0.0)) smoother_width = least;

    double base_val = 1.0;
    const double w = center_width + smoother_width;
    if (w < m_min_width) {
        const double k = w / m_min_width;
        base_val = k;
        center_width /= k;
        smoother_width /= k;
    }
    // Wider than max_half_width the steppers' distance tables and the semidots' cover runs would
    // overflow: the profile is narrowed to the limit, keeping the proportion of centre and edge.
    if (center_width > max_half_width) center_width = max_half_width;
    if (smoother_width > max_half_width) smoother_width = max_half_width;
    if (center_width + smoother_width > max_half_width) {
        const double k = max_half_width / (center_width + smoother_width);
        center_width *= k;
        smoother_width *= k;
    }

    std::uint8_t* ch = profile(center_width + smoother_width);
    if (!ch) return;

    const int subpixel_center_width = itrunc(center_width * line_subpixel_scale);
    const int subpixel_smoother_width = itrunc(smoother_width * line_subpixel_scale);

    std::uint8_t* p = ch + profile_center;
    const std::uint8_t full = m_gamma[itrunc(base_val * 255.0)];
    for (int i = 0; i < subpixel_center_width; ++i) *p++ = full;
    for (int i = 0; i < subpixel_smoother_width; ++i) {
        *p++ = m_gamma[itrunc((base_val - base_val * (double(i) / subpixel_smoother_width)) * 255.0)];
    }
    const int rest = int(m_profile_size) - subpixel_smoother_width - subpixel_center_width -
                     profile_center;
    for (int i = 0; i < rest; ++i) *p++ = m_gamma[0];

    // The inner side mirrors the outer one; entry 0 (distance −512) is never read and set to 0.
    for (int i = 1; i < profile_center; ++i) ch[profile_center - i] = ch[profile_center + i];
    ch[0] = 0;
}

std::uint8_t* line_profile_aa::profile(double w)
{
    m_subpixel_width = itrunc(w * line_subpixel_scale);
    const unsigned size = unsigned(m_subpixel_width) + line_subpixel_scale * 6;
    if (size > m_profile_size) {
        ras_free(m_profile);
        m_profile_size = 0;
        if (!ras_alloc_array(m_profile, size)) {
            m_subpixel_width = 0;
            return nullptr;
        }
        m_profile_size = size;
    }
    return m_profile;
}

} // namespace ras
