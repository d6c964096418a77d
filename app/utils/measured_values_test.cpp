/*
 * Checks that missing measurements are left out of sums, means and maxima, and that metric texts
 * show a dash for them. Zero is treated as a real measurement throughout.
 */
#include "app/models/load_management/analytics_aggregation.h"
#include "app/utils/metric_display.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MeasuredValuesTest, AbsentValuesAreSkipped) {
    const std::vector<std::optional<double>> none{std::nullopt, std::nullopt};
    EXPECT_FALSE(sumMeasured(std::vector<std::optional<double>>{}));
    EXPECT_FALSE(sumMeasured(none));
    EXPECT_FALSE(meanMeasured(none));
    EXPECT_FALSE(maxMeasured(none));

    const std::vector<std::optional<int64_t>> mixed{1, std::nullopt, 3};
    // The missing entry is not counted as zero: the sum is 1 + 3 = 4 and the mean 4 / 2 = 2, not 4
    // / 3.
    EXPECT_EQ(sumMeasured(mixed), 4.0);
    EXPECT_EQ(meanMeasured(mixed), 2.0);
    EXPECT_EQ(maxMeasured(mixed), 3.0);
    // Integer input still gives a fractional mean: 5 / 2 is 2.5, not 2.
    EXPECT_EQ(meanMeasured(std::vector<std::optional<int64_t>>{2, 3}), 2.5);
    EXPECT_EQ(maxMeasured(std::vector<std::optional<int64_t>>{5}), 5.0);
    // A measured 0 gives a sum of 0, unlike a list without measurements, which gives none.
    EXPECT_EQ(sumMeasured(std::vector<std::optional<double>>{0.0}), 0.0);
}

TEST(MetricDisplayTest, Texts) {
    EXPECT_EQ(formatMetricInt(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(formatMetricInt(0), "0");
    EXPECT_EQ(formatMetricInt(-42), "-42");
    EXPECT_EQ(formatMetricDouble(3.14159), "3.1");
    EXPECT_EQ(formatMetricDouble(3.14159, 0), "3");
    // 2.25 is exact in binary, so this is a true tie, and it rounds up.
    EXPECT_EQ(formatMetricDouble(2.25), "2.3");
    EXPECT_EQ(formatMetricDouble(std::nullopt), QStringLiteral("\u2014"));
    // Halves round away from zero, on the negative side too.
    EXPECT_EQ(formatMetricCount(2.5), "3");
    EXPECT_EQ(formatMetricCount(-2.5), "-3");
    EXPECT_EQ(formatMetricCount(7.4), "7");
    EXPECT_EQ(formatMetricCount(std::nullopt), QStringLiteral("\u2014"));
}

} // namespace
} // namespace kv
