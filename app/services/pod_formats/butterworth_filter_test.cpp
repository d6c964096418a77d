/*
 * Checks the low-pass filter on three levels: its coefficients against a separately written
 * formula, a single pass against the recurrence, and the two-way run on whole signals. Cut-offs of
 * 0.5 to 4.9 Hz at a 10 Hz rate exercise the real filter, while 5 and 6 Hz must give the identity.
 * The remaining tests pin down what happens to non-finite values and to series too short to
 * filter.
 */
#include "app/services/pod_formats/butterworth_filter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

namespace kv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ButterworthFilterTest, CoefficientsBelowNyquist) {
    for (double cutoff : {0.5, 1.0, 2.0, 3.0, 4.9}) {
        SCOPED_TRACE(cutoff);
        const ButterworthFilter f(cutoff, 10.0);
        EXPECT_FALSE(f.isPassThrough());
        // Bilinear transform with pre-warping, written out independently.
        const double w = std::tan(std::numbers::pi * cutoff / 10.0);
        // For a 2 Hz cut-off, w is tan(0.2π) ≈ 0.7265 and w² ≈ 0.5279, so norm ≈ 0.3913 and b0 ≈
        // 0.2066, which agrees with the textbook figure below.
        const double norm = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
        EXPECT_NEAR(f.b0(), w * w * norm, 1e-14);
        EXPECT_NEAR(f.b1(), 2.0 * w * w * norm, 1e-14);
        EXPECT_NEAR(f.b2(), w * w * norm, 1e-14);
        EXPECT_NEAR(f.a1(), 2.0 * (w * w - 1.0) * norm, 1e-14);
        EXPECT_NEAR(f.a2(), (1.0 - std::sqrt(2.0) * w + w * w) * norm, 1e-14);
        // Unit gain at DC.
        EXPECT_NEAR((f.b0() + f.b1() + f.b2()) / (1.0 + f.a1() + f.a2()), 1.0, 1e-12);
    }
    // The textbook values of a second-order design at 0.4 of Nyquist.
    const ButterworthFilter f(2.0, 10.0);
    EXPECT_NEAR(f.b0(), 0.20657208, 1e-8);
    EXPECT_NEAR(f.b1(), 0.41314417, 1e-8);
    EXPECT_NEAR(f.a1(), -0.36952738, 1e-8);
    EXPECT_NEAR(f.a2(), 0.19581571, 1e-8);
}

TEST(ButterworthFilterTest, OnePassFollowsTheDifferenceEquation) {
    const ButterworthFilter f(2.0, 10.0);
    const auto y = f._applyFilter({1, 0, 0, 0});
    ASSERT_EQ(y.size(), 4u);
    // The first two outputs equal the inputs, because the recurrence needs two earlier samples.
    // From index 2 on, the impulse at x[0] acts through b2 and y[0] through a2.
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 0.0);
    EXPECT_DOUBLE_EQ(y[2], f.b2() - f.a2());
    EXPECT_DOUBLE_EQ(y[3], -f.a1() * y[2] - f.a2() * 0.0);
    EXPECT_TRUE(f._applyFilter({}).empty());
}

TEST(ButterworthFilterTest, FiltersBelowNyquist) {
    const ButterworthFilter f(1.0, 10.0);
    std::vector<double> flat(50, 3.5);
    for (double v : f.filtfilt(flat)) EXPECT_NEAR(v, 3.5, 1e-12);

    // A 4.5 Hz tone is removed; a 0.1 Hz tone passes.
    std::vector<double> fast(400), slow(400);
    for (size_t i = 0; i < 400; ++i) {
        fast[i] = std::sin(2 * std::numbers::pi * 4.5 * double(i) / 10.0);
        slow[i] = std::sin(2 * std::numbers::pi * 0.1 * double(i) / 10.0);
    }
    const auto fastOut = f.filtfilt(fast);
    const auto slowOut = f.filtfilt(slow);
    ASSERT_EQ(fastOut.size(), 400u);
    // Fifty samples at each end are left out, so that edge effects don't count against the
    // tolerance.
    for (size_t i = 50; i < 350; ++i) {
        EXPECT_LT(std::abs(fastOut[i]), 0.01) << i;
        EXPECT_NEAR(slowOut[i], slow[i], 0.01) << i; // no phase shift
    }
}

TEST(ButterworthFilterTest, CutOffAtOrAboveNyquistPassesThrough) {
    for (double cutoff : {5.0, 6.0}) {
        const ButterworthFilter f(cutoff, 10.0);
        EXPECT_TRUE(f.isPassThrough());
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        std::vector<double> x(1000);
        for (auto& v : x) v = u(rng);
        EXPECT_EQ(f.filtfilt(x), x);
        // A low-pass would smear this jump into its neighbours, so exact equality shows that
        // nothing was filtered.
        const std::vector<double> step{0, 0, 0, 0, 0, 10};
        EXPECT_EQ(f.filtfilt(step), step);
    }
    // The default filter is 5 Hz at 10 Hz.
    EXPECT_TRUE(ButterworthFilter().isPassThrough());
}

TEST(ButterworthFilterTest, NonFiniteValuesHoldThePreviousOne) {
    const ButterworthFilter f;
    EXPECT_EQ(f.filtfilt({1, 2, kNaN, 4, kInf, 6, 7}), (std::vector<double>{1, 2, 2, 4, 4, 6, 7}));
    // Leading bad values have no predecessor and become 0; -inf at index 4 takes the 4 before it.
    EXPECT_EQ(f.filtfilt({kNaN, kNaN, 3, 4, -kInf, 6}), (std::vector<double>{0, 0, 3, 4, 4, 6}));
    const ButterworthFilter low(1.0, 10.0);
    for (double v : low.filtfilt({1, 1, kNaN, 1, kInf, 1, 1, 1})) EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(ButterworthFilterTest, ShortSeriesComeBackUnchanged) {
    const ButterworthFilter f(1.0, 10.0);
    const std::vector<double> five{1, 9, 1, 9, 1};
    EXPECT_EQ(f.filtfilt(five), five);
    const auto withNaN = f.filtfilt({1, kNaN});
    // Below six values even the NaN replacement is skipped, so callers get the NaN back.
    EXPECT_TRUE(std::isnan(withNaN[1]));
    EXPECT_TRUE(f.filtfilt({}).empty());
}

} // namespace
} // namespace kv
