/*
 * Pins the positions, in 1/256 pixel, that the span interpolators report along a horizontal run of
 * pixels. The walk helper drives each interpolator through begin and then coordinates and inc per
 * pixel, so a type under test must offer those three calls. The linear interpolator steps between
 * mapped ends, the trans one maps each pixel by itself, and the adaptor passes the result of
 * either through a distortion object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/ras_span_interpolator_adaptor.h"
#include "raster/ras_span_interpolator_linear.h"
#include "raster/ras_span_interpolator_trans.h"
#include "raster/ras_trans_affine.h"

namespace ras {
namespace {

struct xy {
    int x, y;
    bool operator==(const xy&) const = default;
};

template <class Interpolator>
std::vector<xy> walk(Interpolator& li, double x, double y, unsigned len)
{
    // The position is read before inc, so the first entry belongs to x itself. inc also runs after
    // the last pixel, which makes len steps in all.
    std::vector<xy> out;
    li.begin(x, y, len);
    for (unsigned i = 0; i < len; ++i) {
        xy p{};
        li.coordinates(&p.x, &p.y);
        out.push_back(p);
        li.inc();
    }
    return out;
}

// A non-linear map, to tell per-pixel transformation from stepping between the ends.
struct square_x {
    void transform(double* x, double*) const { *x = *x * *x; }
};

TEST(RasSpanInterpolatorLinear, IdentityGivesPixelCentresInSubpixels)
{
    trans_affine identity;
    span_interpolator_linear<> li(identity);
    // 10.5 × 256 = 2688 and 3.5 × 256 = 896; each pixel then adds 256 to x and nothing to y.
    EXPECT_EQ(walk(li, 10.5, 3.5, 4),
              (std::vector<xy>{{2688, 896}, {2944, 896}, {3200, 896}, {3456, 896}}));
    // Truncation toward zero: -0.3 × 256 = -76.8 gives -76.
    EXPECT_EQ(walk(li, -0.3, -0.3, 1), (std::vector<xy>{{-76, -76}}));
}

TEST(RasSpanInterpolatorLinear, StepsAnAffineMapBetweenTheEnds)
{
    trans_affine m = trans_affine_rotation(0.5);
    m.scale(1.7, 0.6);
    m.translate(-13.25, 40.5);
    span_interpolator_linear<> li(m);
    const unsigned len = 50;
    std::vector<xy> got = walk(li, 3.5, 7.5, len);
    for (unsigned i = 0; i < len; ++i) {
        double x = 3.5 + i, y = 7.5;
        m.transform(&x, &y);
        // The linear walk goes in whole subpixels between truncated ends, so it may stray slightly
        // from the exact map.
        EXPECT_NEAR(got[i].x, x * 256, 2.0) << i;
        EXPECT_NEAR(got[i].y, y * 256, 2.0) << i;
    }

    // Resynchronizing mid-span heads for the new end from where the walk stands.
    li.begin(0.5, 0.5, 8);
    for (int i = 0; i < 4; ++i) li.inc();
    xy at{};
    li.coordinates(&at.x, &at.y);
    li.resynchronize(8.5, 0.5, 4);
    for (int i = 0; i < 4; ++i) li.inc();
    xy end{};
    li.coordinates(&end.x, &end.y);
    double ex = 8.5, ey = 0.5;
    m.transform(&ex, &ey);
    // Equality is exact here: after as many inc calls as the length given to resynchronize, no
    // stepping error may be left.
    EXPECT_EQ(end.x, itrunc(ex * 256));
    EXPECT_EQ(end.y, itrunc(ey * 256));
}

TEST(RasSpanInterpolatorLinear, HugeMapsAreClampedNotOverflowed)
{
    trans_affine blow_up = trans_affine_scaling(1e12, -1e12);
    span_interpolator_linear<> li(blow_up);
    std::vector<xy> got = walk(li, 0.5, 0.5, 3);
    for (const xy& p : got) {
        EXPECT_EQ(p.x, span_subpixel_limit);
        EXPECT_EQ(p.y, -span_subpixel_limit);
    }
    // Negative x maps far to the positive side and positive x far to the negative side, so the
    // clamped ends differ by twice the limit.
    trans_affine flip(-1e12, 0, 0, 1, 0, 0);
    span_interpolator_linear<> lf(flip);
    got = walk(lf, -0.5, 0.5, 2);  // crosses from +limit to -limit within a span
    EXPECT_EQ(got[0].x, span_subpixel_limit);
}

TEST(RasSpanInterpolatorTrans, RoundsEveryPixelExactly)
{
    trans_affine identity;
    span_interpolator_trans<trans_affine> li(identity);
    EXPECT_EQ(walk(li, -0.3, 0.3, 1), (std::vector<xy>{{-77, 77}}));  // half away from zero
    EXPECT_EQ(walk(li, 10.5, 3.5, 2), (std::vector<xy>{{2688, 896}, {2944, 896}}));

    square_x sq;
    span_interpolator_trans<square_x> ls(sq);
    // The squares of 0.5, 1.5 and 2.5 are 0.25, 2.25 and 6.25, times 256. The gaps of 512 and 1024
    // are uneven, which even steps cannot reproduce.
    EXPECT_EQ(walk(ls, 0.5, 1.0, 3), (std::vector<xy>{{64, 256}, {576, 256}, {1600, 256}}));
    span_interpolator_linear<square_x> lin(sq);  // stepping between the ends is not exact here
    EXPECT_NE(walk(lin, 0.5, 1.0, 3), walk(ls, 0.5, 1.0, 3));
}

TEST(RasSpanInterpolatorAdaptor, DistortsAfterTheTransformation)
{
    struct shift_distortion {
        int calls = 0;
        void calculate(int* x, int* y)
        {
            ++calls;
            *x += 1000;
            *y = -*y;
        }
    };
    trans_affine identity;
    shift_distortion dist;
    span_interpolator_adaptor<span_interpolator_linear<>, shift_distortion> la(identity, dist);
    EXPECT_EQ(walk(la, 10.5, 3.5, 2), (std::vector<xy>{{3688, -896}, {3944, -896}}));
    span_interpolator_adaptor<span_interpolator_trans<trans_affine>, shift_distortion> lt(identity,
                                                                                           dist);
    EXPECT_EQ(walk(lt, -0.3, 0.3, 1), (std::vector<xy>{{923, -77}}));
    // Two pixels plus one make three calls, one per coordinates call. The count shows up in dist
    // itself, so the adaptors must work on the caller's object and not on a copy.
    EXPECT_EQ(dist.calls, 3);
}

} // namespace
} // namespace ras
