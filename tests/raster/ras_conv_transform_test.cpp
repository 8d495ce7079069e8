/*
 * Reads paths through the converter and compares the commands and mapped coordinates that come
 * out. The converter holds its transformer by reference, and one converter can serve as the source
 * of another.
 */
#include "raster/ras_conv_transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/ras_path_storage.h"
#include "tests/support/ras_test_support.h"

namespace ras {
namespace {

using test::read;
using test::vtx;

TEST(RasConvTransform, MapsVerticesAndPassesEndPoly)
{
    path_storage p;
    p.move_to(1, 1);
    p.line_to(2, 0);
    p.close_polygon();
    trans_affine m = trans_affine_scaling(2, 3);
    m.translate(10, 20);
    conv_transform<path_storage> t(p, m);
    // Scaling runs before the shift: (1, 1) → (2, 3) → (12, 23). The end-poly entry keeps its zero
    // coordinates.
    EXPECT_EQ(read(t), (std::vector<vtx>{{1, 12, 23}, {2, 14, 20}, {0x4F, 0, 0}}));

    // The transformer is borrowed: changing it changes the next read.
    m.reset();
    EXPECT_EQ(read(t)[0], (vtx{1, 1, 1}));
}

TEST(RasConvTransform, AnyTransformerAndChainedConverters)
{
    struct swap_xy {
        void transform(double* x, double* y) const
        {
            double t = *x;
            *x = *y;
            *y = t;
        }
    };
    path_storage p;
    p.move_to(1, 2);
    p.start_new_path();
    p.move_to(3, 4);
    p.line_to(5, 6);
    swap_xy s;
    conv_transform<path_storage, swap_xy> swapped(p, s);
    trans_affine shift = trans_affine_translation(100, 0);
    conv_transform<conv_transform<path_storage, swap_xy>> both(swapped, shift);
    // The 2 selects the second path; its (3, 4) is swapped to (4, 3), then shifted to (104, 3).
    EXPECT_EQ(read(both, 2), (std::vector<vtx>{{1, 104, 3}, {2, 106, 5}}));
}

} // namespace
} // namespace ras
