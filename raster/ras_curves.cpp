// The curve approximators: forward differencing and recursive subdivision (see ras_curves.h).
#include "raster/ras_curves.h"

#include <cmath>

namespace ras {

namespace {

// Below this a control point counts as lying on the chord.
constexpr double curve_collinearity_epsilon = 1e-30;

// The turn between two directions, folded into 0..π.
double fold_angle(double da)
{
    // The inputs are differences of two atan2 results, so they lie within ±2π. Directions of 3.0
    // and −3.0 differ by 6.0, which folds to about 0.28, the real turn across the ±π seam.
    da = std::fabs(da);
    if (da >= pi) da = 2.0 * pi - da;
    return da;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void curve3_inc::init3(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // The ends are kept apart from the running values because vertex() returns them as given, so
    // rounding built up in the differences never moves the last point.
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x3;
    m_end_y = y3;

    double dx1 = x2 - x1;
    double dy1 = y2 - y1;
    double dx2 = x3 - x2;
    double dy2 = y3 - y2;
    double len = std::sqrt(dx1 * dx1 + dy1 * dy1) + std::sqrt(dx2 * dx2 + dy2 * dy2);
    // The control polygon is never shorter than the curve, so its length is a cheap upper
    // estimate. A length of 100 at scale 1 gives 25 steps.
    m_num_steps = steps_for(len);

    // With t advancing by s, P(t) = P1 + 2t(P2 − P1) + t²(P1 − 2P2 + P3) has a first difference
    // that changes by a constant second difference. For x = 0, 0, 16 and y all 0 there are 4
    // steps: tmpx is 1, m_dfx starts at 1 and m_ddfx is 2, so advance() yields 1, 4, 9, which is
    // 16t².
    double s = 1.0 / m_num_steps;
    double s2 = s * s;
    double tmpx = (x1 - x2 * 2.0 + x3) * s2;
    double tmpy = (y1 - y2 * 2.0 + y3) * s2;

    // advance() overwrites these values, so restore() needs the copies to replay the curve after a
    // rewind. The second difference stays constant and needs no copy.
    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = tmpx + (x2 - x1) * (2.0 * s);
    m_saved_dfy = m_dfy = tmpy + (y2 - y1) * (2.0 * s);
    m_ddfx = tmpx * 2.0;
    m_ddfy = tmpy * 2.0;
    // Puts vertex() at the start point, so a fresh curve can be read without a rewind.
    m_step = m_num_steps;
}

// ---------------------------------------------------------------------------------------------

void curve4_inc::init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4)
{
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x4;
    m_end_y = y4;

    double dx1 = x2 - x1;
    double dy1 = y2 - y1;
    double dx2 = x3 - x2;
    double dy2 = y3 - y2;
    double dx3 = x4 - x3;
    double dy3 = y4 - y3;
    double len = std::sqrt(dx1 * dx1 + dy1 * dy1) + std::sqrt(dx2 * dx2 + dy2 * dy2) +
                 std::sqrt(dx3 * dx3 + dy3 * dy3);
    m_num_steps = steps_for(len);

    // The cubic term adds a third difference, the only constant one here. For x = 0, 0, 0, 16 with
    // y all 0 (4 steps), the differences start at 0.25, 1.5 and 1.5, and advance() gives 0.25, 2,
    // 6.75, which is 16t³.
    double s = 1.0 / m_num_steps;
    double s2 = s * s;
    double s3 = s2 * s;
    double pre1 = 3.0 * s;
    double pre2 = 3.0 * s2;
    double pre4 = 6.0 * s2;
    double pre5 = 6.0 * s3;

    double tmp1x = x1 - x2 * 2.0 + x3;
    double tmp1y = y1 - y2 * 2.0 + y3;
    double tmp2x = (x2 - x3) * 3.0 - x1 + x4;
    double tmp2y = (y2 - y3) * 3.0 - y1 + y4;

    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = (x2 - x1) * pre1 + tmp1x * pre2 + tmp2x * s3;
    m_saved_dfy = m_dfy = (y2 - y1) * pre1 + tmp1y * pre2 + tmp2y * s3;
    // Unlike in the quadratic, advance() changes the second difference too, so it must be saved as
    // well.
    m_saved_ddfx = m_ddfx = tmp1x * pre4 + tmp2x * pre5;
    m_saved_ddfy = m_ddfy = tmp1y * pre4 + tmp2y * pre5;
    m_dddfx = tmp2x * pre5;
    m_dddfy = tmp2y * pre5;
    m_step = m_num_steps;
}

// ---------------------------------------------------------------------------------------------

void curve3_div::init3(double x1, double y1, double x2, double y2, double x3, double y3)
{
    begin();
    // subdivide() adds inner points only; the two ends are added here and below, whatever it does.
    add(x1, y1);
    double extent = std::fabs(x1) + std::fabs(y1) + std::fabs(x2) + std::fabs(y2) + std::fabs(x3) +
                    std::fabs(y3);
    if (std::isfinite(extent)) subdivide(x1, y1, x2, y2, x3, y3);
    add(x3, y3);
}

// Depth first, the earlier half first: the points come out in the order of the curve.
void curve3_div::subdivide(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // The later halves wait here while the earlier ones are worked down. Their levels rise from
    // the bottom of the stack to its top, so it never holds more than one piece per level.
    struct piece {
        double x1, y1, x2, y2, x3, y3;
        unsigned level;
    };
    // A split needs level < curve_recursion_limit and pushes one half, so a run of splits from
    // level 0 to 31 fills exactly these 32 slots. The array size and that test must change
    // together.
    piece pending[curve_recursion_limit];
    unsigned waiting = 0;
    unsigned level = 0;

    for (;;) {
        // exhausted() counts a call each time, so it is asked once per piece. Once true it stays
        // true for this curve, and the remaining pieces are popped and discarded without points.
        if (!exhausted()) {
            // Halving the legs repeatedly splits the curve at t = 1/2: P123 lies on it, P1, P12,
            // P123 control the earlier half and P123, P23, P3 the later.
            double x12 = (x1 + x2) / 2;
            double y12 = (y1 + y2) / 2;
            double x23 = (x2 + x3) / 2;
            double y23 = (y2 + y3) / 2;
            double x123 = (x12 + x23) / 2;
            double y123 = (y12 + y23) / 2;

            double dx = x3 - x1;
            double dy = y3 - y1;
            // This is the control point's distance from the chord times the chord's length.
            // Comparing squares below avoids a root and a division.
            double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);

            bool flat = false;
            // For a chord from (0, 0) to (100, 0) and a control point at (50, 0.4), d is 40, and
            // 1600 <= 0.25 · 10000 passes at scale 1; at height 10 it fails. Coinciding ends give
            // d = 0 however far out the control point is, hence the separate measure in the other
            // branch.
            if (d > curve_collinearity_epsilon) {
                if (d * d <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
                    flat = m_angle_tolerance < curve_angle_tolerance_epsilon ||
                           fold_angle(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1)) <
                               m_angle_tolerance;
                }
            } else {
                // All three on one line: the Manhattan distance of the control point from the
                // chord's middle decides.
                flat = std::fabs(x1 + x3 - x2 - x2) + std::fabs(y1 + y3 - y2 - y2) <= m_distance_tolerance_manhattan;
            }

            if (flat) {
                // One point per flat piece, its middle. Split points are not added themselves, so
                // a curve that is flat at once gives three vertices in all.
                add(x123, y123);
            } else if (level < curve_recursion_limit) {
                // The later half must be stored before x3 and y3 are overwritten. The earlier half
                // keeps x1 and y1.
                pending[waiting++] = {x123, y123, x23, y23, x3, y3, level + 1};
                x2 = x12;
                y2 = y12;
                x3 = x123;
                y3 = y123;
                ++level;
                continue;
            }
        }
        if (waiting == 0) return;
        // The slot is free again but still intact: its values are copied out before another split
        // can overwrite it.
        const piece& p = pending[--waiting];
        x1 = p.x1;
        y1 = p.y1;
        x2 = p.x2;
        y2 = p.y2;
        x3 = p.x3;
        y3 = p.y3;
        level = p.level;
    }
}

// ---------------------------------------------------------------------------------------------

void curve4_div::init4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4)
{
    begin();
    add(x1, y1);
    double extent = std::fabs(x1) + std::fabs(y1) + std::fabs(x2) + std::fabs(y2) + std::fabs(x3) +
                    std::fabs(y3) + std::fabs(x4) + std::fabs(y4);
    if (std::isfinite(extent)) subdivide(x1, y1, x2, y2, x3, y3, x4, y4);
    add(x4, y4);
}

// Same loop and stack discipline as the quadratic, but the flatness test depends on which control
// points leave the chord, and an accepted piece may add one point or two.
void curve4_div::subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                           double y4)
{
    struct piece {
        double x1, y1, x2, y2, x3, y3, x4, y4;
        unsigned level;
    };
    piece pending[curve_recursion_limit];
    unsigned waiting = 0;
    unsigned level = 0;

    for (;;) {
        if (!exhausted()) {
            double x12 = (x1 + x2) / 2;
            double y12 = (y1 + y2) / 2;
            double x23 = (x2 + x3) / 2;
            double y23 = (y2 + y3) / 2;
            double x34 = (x3 + x4) / 2;
            double y34 = (y3 + y4) / 2;
            double x123 = (x12 + x23) / 2;
            double y123 = (y12 + y23) / 2;
            double x234 = (x23 + x34) / 2;
            double y234 = (y23 + y34) / 2;
            double x1234 = (x123 + x234) / 2;
            double y1234 = (y123 + y234) / 2;

            double dx = x4 - x1;
            double dy = y4 - y1;
            double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
            double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
            double da1, da2, k;
            bool done = false;

            // Bit 1 stands for P2 and bit 0 for P3, so P2 off the chord with P3 on it gives 2.
            switch ((int(d2 > curve_collinearity_epsilon) << 1) + int(d3 > curve_collinearity_epsilon)) {
            case 0:
                // All collinear: the Manhattan measure of both control points' bends decides.
                if (std::fabs(x1 + x3 - x2 - x2) + std::fabs(y1 + y3 - y2 - y2) + std::fabs(x2 + x4 - x3 - x3) +
                        std::fabs(y2 + y4 - y3 - y3) <=
                    m_distance_tolerance_manhattan) {
                    add(x1234, y1234);
                    done = true;
                }
                break;

            case 1:
                // Only P3 off the chord.
                if (d3 * d3 <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
                    if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                        // Without an angle test the middle of the inner leg stands for the piece;
                        // the break leaves only the switch.
                        add(x23, y23);
                        done = true;
                        break;
                    }
                    da1 = fold_angle(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2));
                    if (da1 < m_angle_tolerance) {
                        add(x2, y2);
                        add(x3, y3);
                        done = true;
                    } else if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                        // A turn this sharp is taken as a cusp: the corner is added alone and
                        // splitting stops. With a cusp limit of 0.2 the stored bound is about
                        // 2.94, so a turn of 3.0 ends here.
                        add(x3, y3);
                        done = true;
                    }
                }
                break;

            case 2:
                // Only P2 off the chord.
                if (d2 * d2 <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
                    if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                        add(x23, y23);
                        done = true;
                        break;
                    }
                    // The mirror of case 1: the turn is measured at P2.
                    da1 = fold_angle(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
                    if (da1 < m_angle_tolerance) {
                        add(x2, y2);
                        add(x3, y3);
                        done = true;
                    } else if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                        add(x2, y2);
                        done = true;
                    }
                }
                break;

            case 3:
                // Both distances count together, so two bends that would each pass alone can still
                // force a split.
                if ((d2 + d3) * (d2 + d3) <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
                    if (m_angle_tolerance < curve_angle_tolerance_epsilon) {
                        add(x23, y23);
                        done = true;
                        break;
                    }
                    // The inner leg's direction serves both turns, and their sum must stay below
                    // the tolerance: 0.1 and 0.15 pass a tolerance of 0.3.
                    k = std::atan2(y3 - y2, x3 - x2);
                    da1 = fold_angle(k - std::atan2(y2 - y1, x2 - x1));
                    da2 = fold_angle(std::atan2(y4 - y3, x4 - x3) - k);
                    if (da1 + da2 < m_angle_tolerance) {
                        add(x23, y23);
                        done = true;
                    } else if (m_cusp_limit != 0.0) {
                        // P2 is tested first, so when both turns exceed the limit only P2 is
                        // added.
                        if (da1 > m_cusp_limit) {
                            add(x2, y2);
                            done = true;
                        } else if (da2 > m_cusp_limit) {
                            add(x3, y3);
                            done = true;
                        }
                    }
                }
                break;
            }

            // Reached undone when the distance failed, or when the turn lies between the angle
            // tolerance and the cusp limit.
            if (!done && level < curve_recursion_limit) {
                pending[waiting++] = {x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1};
                x2 = x12;
                y2 = y12;
                x3 = x123;
                y3 = y123;
                x4 = x1234;
                y4 = y1234;
                ++level;
                continue;
            }
        }
        if (waiting == 0) return;
        const piece& p = pending[--waiting];
        x1 = p.x1;
        y1 = p.y1;
        x2 = p.x2;
        y2 = p.y2;
        x3 = p.x3;
        y3 = p.y3;
        x4 = p.x4;
        y4 = p.y4;
        level = p.level;
    }
}

} // namespace ras
