// Walks a quarter of an ellipse pixel by pixel with integer error terms: the round caps (semidots)
// of renderer_outline_aa are drawn row by row from it.
#pragma once

namespace ras {

class ellipse_bresenham_interpolator {
public:
    // Radii in whole pixels; the walk starts at (0, −ry) and moves toward (rx, 0).
    ellipse_bresenham_interpolator(int rx, int ry)
        : m_rx2(rx * rx), m_ry2(ry * ry), m_two_rx2(m_rx2 << 1), m_two_ry2(m_ry2 << 1),
          m_inc_y(-ry * m_two_rx2)
    {
    }

    // The step taken by the last next(): 0 or 1 on each axis.
    int dx() const { return m_dx; }
    int dy() const { return m_dy; }

    // One step to the neighbour (right, down or both) that stays closest to the ellipse.
    void next()
    {
        const int fx = m_cur_f + m_inc_x + m_ry2;
        const int fy = m_cur_f + m_inc_y + m_rx2;
        const int fxy = m_cur_f + m_inc_x + m_ry2 + m_inc_y + m_rx2;
        const int mx = fx < 0 ? -fx : fx;
        const int my = fy < 0 ? -fy : fy;
        const int mxy = fxy < 0 ? -fxy : fxy;
        m_dx = m_dy = 0;
        if (mxy < (mx < my ? mx : my)) {
            m_inc_x += m_two_ry2;
            m_inc_y += m_two_rx2;
            m_cur_f = fxy;
            m_dx = m_dy = 1;
        } else if (mx <= my) {
            m_inc_x += m_two_ry2;
            m_cur_f = fx;
            m_dx = 1;
        } else {
            m_inc_y += m_two_rx2;
            m_cur_f = fy;
            m_dy = 1;
        }
    }

private:
    int m_rx2;
    int m_ry2;
    int m_two_rx2;
    int m_two_ry2;
    int m_dx = 0;
    int m_dy = 0;
    int m_inc_x = 0;
    int m_inc_y;
    int m_cur_f = 0;
};

} // namespace ras
