/*
 * Checks the filter kernels and the integer weight table that image_filter_lut builds from them. A
 * kernel gives its radius and its weight at a distance; the table holds these weights at 256
 * phases per tap, with 16384 standing for 1. all_kernels supplies one shared set, used first
 * against the formulas and then for the sum and symmetry of the tables. The remaining tests look
 * at single tables, at reuse of a table's array and at kernels whose weights cancel out.
 */
#include "raster/ras_image_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ras {
namespace {

struct kernel_case {
    std::string name;
    std::shared_ptr<image_filter> f;
    double radius;
    std::vector<std::pair<double, double>> points;  // (x, weight)
};

std::vector<kernel_case> all_kernels()
{
    // The kaiser weight falls from 1 at the centre to 1 / i0 at the edge of its radius.
    const double i0 = bessel_i0(6.33);
    // Points past the radius show whether a kernel ends by itself: at 3.5 the sinc row still
    // expects the formula's value, while the lanczos row expects 0.
    return {
        {"bilinear", std::make_shared<image_filter_bilinear>(), 1, {{0, 1}, {0.25, 0.75}, {1, 0}}},
        {"hanning", std::make_shared<image_filter_hanning>(), 1, {{0, 1}, {0.5, 0.5}, {1, 0}}},
        {"hamming", std::make_shared<image_filter_hamming>(), 1, {{0, 1}, {0.5, 0.54}, {1, 0.08}}},
        {"hermite", std::make_shared<image_filter_hermite>(), 1, {{0, 1}, {0.5, 0.5}, {1, 0}}},
        {"quadric", std::make_shared<image_filter_quadric>(), 1.5, {{0.25, 0.6875}, {1, 0.125}, {2, 0}}},
        {"bicubic", std::make_shared<image_filter_bicubic>(), 2, {{0, 2.0 / 3}, {1, 1.0 / 6}, {2, 0}}},
        {"kaiser", std::make_shared<image_filter_kaiser>(), 1, {{0, 1}, {1, 1 / i0}}},
        {"catrom", std::make_shared<image_filter_catrom>(), 2, {{0, 1}, {1, 0}, {1.5, -0.0625}, {2, 0}}},
        {"mitchell", std::make_shared<image_filter_mitchell>(), 2, {{0, 16.0 / 18}, {1, 1.0 / 18}, {2, 0}}},
        {"spline16", std::make_shared<image_filter_spline16>(), 2, {{0, 1}, {1, 0}, {0.5, 0.575}}},
        {"spline36", std::make_shared<image_filter_spline36>(), 3, {{0, 1}, {1, 0}, {2, 0}}},
        {"gaussian", std::make_shared<image_filter_gaussian>(), 2, {{0, std::sqrt(2 / pi)}, {1, std::exp(-2.0) * std::sqrt(2 / pi)}}},
        {"bessel", std::make_shared<image_filter_bessel>(), 3.2383, {{0, pi / 4}, {1, std::cyl_bessel_j(1.0, pi) / 2}}},
        {"sinc", std::make_shared<image_filter_sinc36>(), 3, {{0, 1}, {0.5, 2 / pi}, {3.5, -1 / (3.5 * pi)}}},
        {"lanczos", std::make_shared<image_filter_lanczos36>(), 3,
         {{0, 1}, {1.5, (std::sin(1.5 * pi) / (1.5 * pi)) * (std::sin(0.5 * pi) / (0.5 * pi))}, {3.5, 0}}},
        {"blackman", std::make_shared<image_filter_blackman144>(), 6,
         {{0, 1}, {3, 0}, {0.5, (2 / pi) * (0.42 + 0.5 * std::cos(pi / 12) + 0.08 * std::cos(pi / 6))}, {7, 0}}},
    };
}

TEST(RasImageFilters, KernelsFollowTheirFormulas)
{
    for (const kernel_case& k : all_kernels()) {
        EXPECT_EQ(k.f->radius(), k.radius) << k.name;
        for (auto [x, w] : k.points) EXPECT_NEAR(k.f->calc_weight(x), w, 1e-6) << k.name << " at " << x;
    }
}

TEST(RasImageFilters, RadiusParameterIsAtLeastTwo)
{
    image_filter_sinc sinc(1.5);
    image_filter_lanczos lanczos(1.5);
    image_filter_blackman blackman(1.5);
    // Going through base pointers shows that set_radius takes effect without knowing the concrete
    // class. A radius of 1.5 is raised to 2, which gives 4 taps, while 4.5 is above the floor and
    // is kept.
    for (image_filter* f : std::vector<image_filter*>{&sinc, &lanczos, &blackman}) {
        EXPECT_EQ(f->radius(), 2.0);
        EXPECT_EQ(image_filter_lut(*f).diameter(), 4u);
        f->set_radius(4.5);
        EXPECT_EQ(f->radius(), 4.5);
    }
    image_filter_bilinear fixed;
    // A kernel of fixed radius ignores the call.
    fixed.set_radius(5);
    EXPECT_EQ(fixed.radius(), 1.0);
}

TEST(RasImageFilterLut, BilinearTableNumbers)
{
    image_filter_bilinear bilinear;
    image_filter_lut raw(bilinear, false);
    ASSERT_EQ(raw.diameter(), 2u);
    EXPECT_EQ(raw.start(), 0);
    EXPECT_EQ(raw.weight_array()[0], 64);  // repeats the weight at 255/256
    EXPECT_EQ(raw.weight_array()[256], 16384);

    image_filter_lut lut(bilinear, true);
    const std::int16_t* w = lut.weight_array();
    EXPECT_EQ(w[0], 64);
    // Phase 0 consists of w[0] and w[256]. Unnormalised they give 64 + 16384 = 16448, so the
    // centre tap loses 64 to bring the sum to 16384.
    EXPECT_EQ(w[256], 16320);
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(w[i], 64 * i) << i;
        // The two taps of these phases already add up to 16384, so normalising leaves them alone:
        // for i = 64 they are 4096 and 12288.
        EXPECT_EQ(w[256 + i], 16384 - 64 * i) << i;
    }
}

TEST(RasImageFilterLut, DiameterAndStartFollowTheRadius)
{
    struct row {
        std::shared_ptr<image_filter> f;
        unsigned diameter;
        int start;
    };
    // The diameter is the radius rounded up and then doubled, and start is 1 - diameter / 2: a
    // radius of 3.2383 gives 8 taps, the first at -3.
    for (const row& r : {row{std::make_shared<image_filter_quadric>(), 4, -1},
                         row{std::make_shared<image_filter_bessel>(), 8, -3},
                         row{std::make_shared<image_filter_blackman144>(), 12, -5},
                         row{std::make_shared<image_filter_hermite>(), 2, 0}}) {
        image_filter_lut lut(*r.f);
        EXPECT_EQ(lut.diameter(), r.diameter);
        EXPECT_EQ(lut.start(), r.start);
        EXPECT_EQ(lut.radius(), r.f->radius());
    }
}

TEST(RasImageFilterLut, EveryPhaseOfEveryKernelSumsToOneWithinTheMirrorAndIsSymmetric)
{
    for (const kernel_case& k : all_kernels()) {
        image_filter_lut lut(*k.f, true);
        const std::int16_t* w = lut.weight_array();
        const unsigned d = lut.diameter();
        for (unsigned i = 0; i < 256; ++i) {
            int sum = 0;
            // The taps of one phase lie 256 entries apart, not side by side.
            for (unsigned j = 0; j < d; ++j) sum += w[j * 256 + i];
            // The final mirror copies the left half over the right, which may undo the last
            // unit of correction of a tap or two in a phase.
            EXPECT_NEAR(sum, 16384, int(d) / 2) << k.name << " phase " << i;
        }
        // The centre of the table. Entry 0 has no partner, since its mirror image would be entry d
        // * 256, one past the end; it repeats the last entry instead.
        const unsigned pivot = d * 128;
        for (unsigned i = 1; i < pivot; ++i) ASSERT_EQ(w[pivot + i], w[pivot - i]) << k.name << " " << i;
        EXPECT_EQ(w[0], w[d * 256 - 1]) << k.name;
    }
}

TEST(RasImageFilterLut, ExactKernelIsOnlyMirroredAndTheArrayOnlyGrows)
{
    image_filter_hermite hermite;
    image_filter_lut raw(hermite, false);
    image_filter_lut norm(hermite, true);
    std::vector<std::int16_t> a(raw.weight_array(), raw.weight_array() + 512);
    std::vector<std::int16_t> b(norm.weight_array(), norm.weight_array() + 512);
    int differing = 0;
    // Two taps of 256 phases make 512 entries.
    for (unsigned i = 0; i < 512; ++i) differing += a[i] != b[i];
    EXPECT_LE(differing, 8);  // only phases that rounding pushed off 16384

    image_filter_lut lut(image_filter_bessel{});
    // The bessel table needs 8 * 256 = 2048 entries. The bilinear one needs only 512, and the
    // larger array is kept for it.
    EXPECT_EQ(lut.max_size(), 2048u);
    lut.calculate(image_filter_bilinear{});
    EXPECT_EQ(lut.diameter(), 2u);
    EXPECT_EQ(lut.max_size(), 2048u);
}

TEST(RasImageFilterLut, ZeroSumKernelDoesNotHangNormalisation)
{
    struct zero_kernel final : image_filter {
        double radius() const override { return 2.0; }
        double calc_weight(double) const override { return 0.0; }
    };
    struct odd_kernel final : image_filter {  // taps of both signs that cancel in some phases
        double radius() const override { return 2.0; }
        // Half way between two samples the taps lie at distances 1.5, 0.5, 0.5 and 1.5, so the
        // weights -1, 1, 1 and -1 sum to 0.
        double calc_weight(double x) const override { return x < 1.0 ? 1.0 : -1.0; }
    };
    image_filter_lut zero(zero_kernel{});
    // No factor can bring a sum of 0 to 16384, so all 4 * 256 entries have to stay 0.
    for (unsigned i = 0; i < 1024; ++i) ASSERT_EQ(zero.weight_array()[i], 0);
    image_filter_lut odd(odd_kernel{});
    // Getting here is the main point: the constructor must return even though some phases have no
    // usable sum.
    EXPECT_EQ(odd.diameter(), 4u);
}

} // namespace
} // namespace ras
