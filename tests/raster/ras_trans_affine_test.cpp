/*
 * Pins the arithmetic of an affine matrix held as six numbers, where x' = n0·x + n2·y + n4 and y'
 * = n1·x + n3·y + n5. Most tests build a matrix, then compare its stored numbers through
 * expect_matrix or the image of a point through map. The order of factors matters throughout: a *
 * b applies a first. Operations such as multiply and invert change the matrix they are called on,
 * so tests that still need the original work on a copy.
 */
#include "raster/ras_trans_affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ras {
namespace {

// Allows only a few units in the last place per number, so it suits results that come from very
// few operations. want must hold at least six numbers.
void expect_matrix(const trans_affine& m, const std::vector<double>& want)
{
    double got[6];
    m.store_to(got);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << "number " << i;
}

struct point {
    double x, y;
};

// transform overwrites its arguments; taking x and y by value leaves the caller's numbers alone.
point map(const trans_affine& m, double x, double y)
{
    m.transform(&x, &y);
    return {x, y};
}

TEST(RasTransAffine, NamedConstructorsSetTheSixNumbers)
{
    const double a = 0.3;
    struct row {
        trans_affine m;
        std::vector<double> six;
    };
    // The skew row shows the crossing: the y angle 0.2 lands in the second number, which carries x
    // into y', and the x angle 0.1 in the third.
    const row rows[] = {
        {trans_affine(), {1, 0, 0, 1, 0, 0}},
        {trans_affine(1, 2, 3, 4, 5, 6), {1, 2, 3, 4, 5, 6}},
        {trans_affine_rotation(a), {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0}},
        {trans_affine_scaling(2, 3), {2, 0, 0, 3, 0, 0}},
        {trans_affine_translation(7, -8), {1, 0, 0, 1, 7, -8}},
        {trans_affine_skewing(0.1, 0.2), {1, std::tan(0.2), std::tan(0.1), 1, 0, 0}},
    };
    for (const row& r : rows) expect_matrix(r.m, r.six);

    point p = map(trans_affine_rotation(a), 1, 0);
    EXPECT_DOUBLE_EQ(p.x, std::cos(a));
    EXPECT_DOUBLE_EQ(p.y, std::sin(a));
}

TEST(RasTransAffine, TransformUsesTheIncomingXForBothResults)
{
    trans_affine m(1, 2, 3, 4, 5, 6);
    // x becomes 9 in place. Using that new x for y would give 2·9 + 4 + 6 = 28 instead of 12.
    point p = map(m, 1, 1);
    EXPECT_EQ(p.x, 1 + 3 + 5.0);
    EXPECT_EQ(p.y, 2 + 4 + 6.0);
    double x = 1, y = 1;
    // The 2x2 form leaves out the translation: 1 + 3 = 4 and 2 + 4 = 6.
    m.transform_2x2(&x, &y);
    EXPECT_EQ(x, 4.0);
    EXPECT_EQ(y, 6.0);
}

TEST(RasTransAffine, MultiplyAppliesSelfFirstPremultiplyLast)
{
    trans_affine m = trans_affine_translation(10, 0);
    // Translation comes first here: (1 + 10) × 2 = 22. With premultiply below the scaling comes
    // first: 1 × 2 + 10 = 12.
    m.multiply(trans_affine_scaling(2, 2));
    point p = map(m, 1, 1);
    EXPECT_EQ(p.x, 22.0);
    EXPECT_EQ(p.y, 2.0);

    trans_affine q = trans_affine_translation(10, 0);
    q.premultiply(trans_affine_scaling(2, 2));
    p = map(q, 1, 1);
    EXPECT_EQ(p.x, 12.0);
    EXPECT_EQ(p.y, 2.0);

    // Any product maps a point like its two factors one after the other.
    trans_affine a(1.5, 0.2, -0.7, 0.9, 3, 4), b(0.3, -1.1, 2.0, 0.5, -6, 1);
    point ab = map(a * b, 2.5, -1.25);
    point step = map(a, 2.5, -1.25);
    step = map(b, step.x, step.y);
    EXPECT_NEAR(ab.x, step.x, 1e-12);
    EXPECT_NEAR(ab.y, step.y, 1e-12);

    trans_affine s(2, 0, 0, 2, 1, 1);
    // Each call appends to s and returns it for chaining. The offset (1, 1) becomes (2, 3), and
    // scaling then multiplies it too, giving (6, 12).
    s.translate(1, 2).scale(3, 4);
    expect_matrix(s, {6, 0, 0, 8, 6, 12});
}

TEST(RasTransAffine, InvertAndInverseTransform)
{
    trans_affine m(2, 0, 0, 4, 6, 8);
    trans_affine inv = m;
    inv.invert();
    // The offset is undone in scaled units: -6 / 2 = -3 and -8 / 4 = -2.
    expect_matrix(inv, {0.5, 0, 0, 0.25, -3, -2});

    trans_affine r(1.5, 0.2, -0.7, 0.9, 3, 4);
    double x = 7, y = -2;
    r.transform(&x, &y);
    r.inverse_transform(&x, &y);
    EXPECT_NEAR(x, 7.0, 1e-12);
    EXPECT_NEAR(y, -2.0, 1e-12);
    // invert works in place, so it is given a temporary copy and r stays intact as the left
    // factor.
    EXPECT_TRUE((r * trans_affine(r).invert()).is_identity(1e-12));
}

TEST(RasTransAffine, SingularMatrixInvertsToZeros)
{
    // sx·sy = shy·shx, and a determinant so small its reciprocal is not finite.
    const trans_affine singular[] = {
        trans_affine(1, 2, 2, 4, 5, 6),
        trans_affine(0, 0, 0, 0, 1, 1),
        trans_affine(1e-160, 0, 0, 1e-160, 3, 3),
    };
    for (const trans_affine& s : singular) {
        // The last matrix has the determinant 1e-320, which is not zero, yet 1e320 exceeds the
        // range of double. Comparing the determinant with zero would therefore not be enough.
        EXPECT_EQ(s.determinant_reciprocal(), 0.0);
        double x = 3, y = 4;
        s.inverse_transform(&x, &y);
        EXPECT_EQ(x, 0.0);
        EXPECT_EQ(y, 0.0);
        trans_affine inv = s;
        inv.invert();
        double six[6];
        inv.store_to(six);
        for (double v : six) EXPECT_EQ(v, 0.0);
    }
}

TEST(RasTransAffine, IsIdentityIsStrictlyBelowEpsilon)
{
    struct row {
        trans_affine m;
        bool identity;
    };
    // A difference of exactly epsilon already fails. The NaN row needs the test to demand a
    // difference below epsilon, since every ordered comparison with NaN is false.
    const row rows[] = {
        {trans_affine(), true},
        {trans_affine(1, 0, 0, 1, 1e-14, 0), false},
        {trans_affine(1, 0, 0, 1, 0.5e-14, 0), true},
        {trans_affine(1 + 2e-14, 0, 0, 1, 0, 0), false},
        {trans_affine(1, 0, -0.5e-14, 1, 0, 0), true},
        {trans_affine(1, 0, 0, 1, 0, std::nan("")), false},
    };
    for (const row& r : rows) EXPECT_EQ(r.m.is_identity(1e-14), r.identity);
}

TEST(RasTransAffine, ParallelogramMappings)
{
    // Three corners as x, y pairs, in order around the shape; the fourth follows from them: (10 +
    // 35 - 30, 10 + 40 - 15) = (15, 35).
    const double parl[6] = {10, 10, 30, 15, 35, 40};
    trans_affine m(0, 0, 1, 1, parl);  // rect_to_parl
    struct row {
        double x, y, px, py;
    };
    const row rows[] = {
        {0, 0, 10, 10},
        {1, 0, 30, 15},  // point 2
        {1, 1, 35, 40},  // point 3
        {0, 1, 15, 35},  // corner 1 + corner 3 − corner 2
    };
    for (const row& r : rows) {
        point p = map(m, r.x, r.y);
        EXPECT_NEAR(p.x, r.px, 1e-12);
        EXPECT_NEAR(p.y, r.py, 1e-12);
    }

    trans_affine back(parl, 0, 0, 1, 1);  // parl_to_rect
    point p = map(back, 35, 40);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);

    const double src[6] = {0, 0, 2, 0, 2, 2};
    const double dst[6] = {1, 1, 1, 5, -3, 5};
    trans_affine pp;
    pp.parl_to_parl(src, dst);
    // The second source corner must land on the second target corner, (1, 5).
    p = map(pp, 2, 0);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 5.0, 1e-12);
}

TEST(RasTransAffine, ScaleMeasures)
{
    EXPECT_NE(trans_affine().get_scale(), 1.0);  // the constant is 0.707106781, not √½
    EXPECT_NEAR(trans_affine().get_scale(), 1.0, 1e-8);
    EXPECT_NEAR(trans_affine_scaling(3, 3).get_scale(), 3.0, 1e-8);
    double x, y;
    // Each measure combines the numbers that feed one output: x takes 3 and 0, y takes 4 and 2.
    // Pairing 3 with 4 would give 5 for x. The translation of 9 plays no part.
    trans_affine(3, 4, 0, 2, 9, 9).scaling_abs(&x, &y);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, std::sqrt(16.0 + 4.0));
}

TEST(RasTransAffine, AssignCopiesTheNumbersResetRestoresIdentity)
{
    trans_affine a(1, 2, 3, 4, 5, 6), b;
    b.assign(a);
    expect_matrix(b, {1, 2, 3, 4, 5, 6});
    b.reset();
    EXPECT_TRUE(b.is_identity());
    // The array is read in the same order in which store_to writes it.
    const double six[6] = {6, 5, 4, 3, 2, 1};
    expect_matrix(trans_affine(six), {6, 5, 4, 3, 2, 1});
}

} // namespace
} // namespace ras
