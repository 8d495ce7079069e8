#include "raster/ras_trans_viewport.h"

#include <gtest/gtest.h>

namespace ras {
namespace {

// World (0, 0, 100, 50) onto device (0, 0, 200, 200): meet scales by 2 (the narrower axis) and
// centres the world vertically, so the world grows to y −25..75; slice scales by 4 and shows the
// middle half, x 25..75.
TEST(RasTransViewport, AspectModesPlaceTheWorld)
{
    struct Case {
        unsigned aspect;
        double align_x, align_y;
        double kx, ky, wx1, wy1;
    } cases[] = {
        {aspect_ratio_stretch, 0.5, 0.5, 2, 4, 0, 0},
        {aspect_ratio_meet, 0.5, 0.5, 2, 2, 0, -25},
        {aspect_ratio_meet, 0.0, 0.0, 2, 2, 0, 0},
        {aspect_ratio_meet, 1.0, 1.0, 2, 2, 0, -50},
        {aspect_ratio_slice, 0.5, 0.5, 4, 4, 25, 0},
        {aspect_ratio_slice, 0.0, 0.0, 4, 4, 0, 0},
        {aspect_ratio_slice, 1.0, 1.0, 4, 4, 50, 0},
    };
    for (const Case& c : cases) {
        trans_viewport vp;
        vp.preserve_aspect_ratio(c.aspect, c.align_x, c.align_y);
        vp.world_viewport(0, 0, 100, 50);
        vp.device_viewport(0, 0, 200, 200);
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " align " << c.align_x);
        EXPECT_DOUBLE_EQ(vp.kx(), c.kx);
        EXPECT_DOUBLE_EQ(vp.ky(), c.ky);
        EXPECT_DOUBLE_EQ(vp.wx1(), c.wx1);
        EXPECT_DOUBLE_EQ(vp.wy1(), c.wy1);
    }
}

TEST(RasTransViewport, AffineFormAndInverseAgreeWithTheMapping)
{
    trans_viewport vp;
    vp.preserve_aspect_ratio(aspect_ratio_meet, 0.5, 0.5);
    vp.world_viewport(0, 0, 100, 50);
    vp.device_viewport(10, 20, 210, 220);
    // World (50, 25) is the centre of the world: the device centre (110, 120).
    double x = 50, y = 25;
    vp.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 120);
    trans_affine m(7, 7, 7, 7, 7, 7);
    vp.to_affine(m);
    double ax = 50, ay = 25;
    m.transform(&ax, &ay);
    EXPECT_DOUBLE_EQ(ax, 110);
    EXPECT_DOUBLE_EQ(ay, 120);
    vp.inverse_transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 25);
}

// An empty world extent has no scale: the affine form is the translation that takes the world
// origin onto the device origin.
TEST(RasTransViewport, EmptyWorldFallsBackToTranslation)
{
    trans_viewport vp;
    vp.preserve_aspect_ratio(aspect_ratio_meet, 0.5, 0.5);
    vp.world_viewport(5, 6, 5, 60);
    vp.device_viewport(100, 200, 300, 400);
    trans_affine m = vp.to_affine();
    EXPECT_EQ(m.sx, 1);
    EXPECT_EQ(m.sy, 1);
    EXPECT_EQ(m.shx, 0);
    EXPECT_EQ(m.shy, 0);
    EXPECT_EQ(m.tx, 95);
    EXPECT_EQ(m.ty, 194);
}

} // namespace
} // namespace ras
