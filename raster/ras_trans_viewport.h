// The world-to-device mapping with aspect modes (stretch, meet, slice). The drawing surface takes
// its affine form and multiplies it into its own matrix.
#pragma once

#include <cstdint>

#include "raster/ras_trans_affine.h"

namespace ras {

enum aspect_ratio_e : std::uint8_t { aspect_ratio_stretch, aspect_ratio_meet, aspect_ratio_slice };

// A point maps as x' = (x − wx1)·kx + dx1, y' = (y − wy1)·ky + dy1. Meet fits the whole world
// rectangle into the device rectangle, slice covers the device rectangle; both keep the aspect
// and place the world by align_x, align_y (0 start, 0.5 centre, 1 end).
class trans_viewport {
public:
    trans_viewport() = default;

    void preserve_aspect_ratio(unsigned aspect, double align_x, double align_y)
    {
        m_aspect = static_cast<std::uint8_t>(aspect);
        m_align_x = align_x;
        m_align_y = align_y;
        update();
    }
    void device_viewport(double x1, double y1, double x2, double y2)
    {
        m_device_x1 = x1;
        m_device_y1 = y1;
        m_device_x2 = x2;
        m_device_y2 = y2;
        update();
    }
    void world_viewport(double x1, double y1, double x2, double y2)
    {
        m_world_x1 = x1;
        m_world_y1 = y1;
        m_world_x2 = x2;
        m_world_y2 = y2;
        update();
    }

    // Writes the mapping into m's six numbers: translate by (−wx1, −wy1), scale by (kx, ky),
    // translate by (dx1, dy1).
    void to_affine(trans_affine& m) const
    {
        trans_affine r = trans_affine_translation(-m_wx1, -m_wy1);
        r.multiply(trans_affine_scaling(m_kx, m_ky));
        r.multiply(trans_affine_translation(m_dx1, m_dy1));
        m.assign(r);
    }
    trans_affine to_affine() const
    {
        trans_affine m;
        to_affine(m);
        return m;
    }

    void transform(double* x, double* y) const
    {
        *x = (*x - m_wx1) * m_kx + m_dx1;
        *y = (*y - m_wy1) * m_ky + m_dy1;
    }
    void inverse_transform(double* x, double* y) const
    {
        *x = (*x - m_dx1) / m_kx + m_wx1;
        *y = (*y - m_dy1) / m_ky + m_wy1;
    }

    unsigned aspect() const { return m_aspect; }
    double wx1() const { return m_wx1; }
    double wy1() const { return m_wy1; }
    double dx1() const { return m_dx1; }
    double dy1() const { return m_dy1; }
    double kx() const { return m_kx; }
    double ky() const { return m_ky; }

private:
    void update();

    double m_world_x1 = 0.0, m_world_y1 = 0.0, m_world_x2 = 1.0, m_world_y2 = 1.0;
    double m_device_x1 = 0.0, m_device_y1 = 0.0, m_device_x2 = 1.0, m_device_y2 = 1.0;
    std::uint8_t m_aspect = aspect_ratio_stretch;
    double m_align_x = 0.5, m_align_y = 0.5;
    double m_wx1 = 0.0, m_wy1 = 0.0;
    double m_dx1 = 0.0, m_dy1 = 0.0;
    double m_kx = 1.0, m_ky = 1.0;
};

} // namespace ras
