/*
 * Checks the pure momentum helpers at their limits and then the card built on them. The first two
 * tests pass plain numbers and generated points, so they need no window. The last one builds a
 * card per combination of momentum and weight and reads the result back through its frame and
 * named labels.
 */
#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/kv_label.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::AnalyticsWindow;

std::vector<GpsHeatmapPoint> momentumTestPoints(size_t n, double secondsApart, double speed) {
    std::vector<GpsHeatmapPoint> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = {.velocity = speed, .elapsedSeconds = double(i) * secondsApart};
    return out;
}

TEST(AnalyticsMomentumCard, BandsAndTexts) {
    const struct {
        double m;
        const char* band;
        const char* text;
    } cases[] = {{399.9, "LIGHT & QUICK", "400"}, {400, "BALANCED", "400"},   {799.9, "BALANCED", "800"},
                 {800, "POWERFUL", "800"},        {999.6, "POWERFUL", "1000"}, {1000, "POWERFUL", "1.00k"},
                 {1234.5, "POWERFUL", "1.23k"},   {845.6, "POWERFUL", "846"}};
    for (const auto& c : cases) {
        EXPECT_EQ(momentumBand(c.m).label, QLatin1String(c.band)) << c.m;
        EXPECT_EQ(momentumText(c.m), QLatin1String(c.text)) << c.m;
    }
    EXPECT_EQ(momentumScalePosition(1500), 1.0);
    EXPECT_EQ(momentumScalePosition(250), 0.25);
}

TEST(AnalyticsMomentumCard, SeriesStepTopAndIntervals) {
    const MomentumSeries many = momentumSeries(momentumTestPoints(150, 60, 5), 80);
    // 150 points exceed the limit of 100, so every second one stays: indices 0 to 148, which at 60
    // seconds apart ends at minute 148.
    EXPECT_EQ(many.step, 2);
    EXPECT_EQ(many.points.size(), 75u);
    // The peak is 5 x 80 = 400; the top leaves a tenth above it, and the interval is a quarter of
    // the top.
    EXPECT_EQ(many.top, 440);
    EXPECT_EQ(many.valueInterval, 110);
    EXPECT_EQ(many.points.back().x(), 148);
    EXPECT_EQ(many.timeInterval, 30);
    EXPECT_EQ(momentumSeries(momentumTestPoints(100, 1, 5), 80).points.size(), 100u);
    // Under a minute: every minute is labelled.
    EXPECT_EQ(momentumSeries(momentumTestPoints(30, 1, 5), 80).timeInterval, 1);
    // A player who never moved: the top stays at 1.
    const MomentumSeries still = momentumSeries(momentumTestPoints(20, 10, 0), 80);
    EXPECT_EQ(still.top, 1);
    EXPECT_EQ(still.valueInterval, 0.25);
    EXPECT_TRUE(momentumSeries({}, 80).points.empty());
}

// Zero momentum counts like missing momentum, and zero weight like missing weight. The badge
// appears only in the cases that have a weight but no momentum.
TEST(AnalyticsMomentumCard, StatesAndBadge) {
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    const struct {
        std::optional<double> momentum, weight;
        bool value;
        bool badge;
    } cases[] = {{680, 80, true, false}, {0, 80, false, true}, {std::nullopt, 80, false, true}, {680, std::nullopt, false, false}, {680, 0, false, false}};
    for (const auto& c : cases) {
        SessionDataModel r;
        r.id = QStringLiteral("row");
        r.momentum_peak = c.momentum;
        auto* card = w.window.add(new AnalyticsMomentumCard(w.container, r, c.weight, QStringLiteral("p"), QStringLiteral("Ann")));
        EXPECT_EQ(card->inValueState(), c.value) << c.momentum.value_or(-1) << " " << c.weight.value_or(-1);
        EXPECT_EQ(card->frame()->identity().badge.has_value(), c.badge) << c.momentum.value_or(-1);
        if (c.value) {
            // The row carries no top speed, so the value starts with 0 although the momentum is
            // 680.
            EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("maxSpeedValue"))->text().left(1), QStringLiteral("0"));
            EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("momentumBand"))->text(), QStringLiteral("BALANCED"));
        }
        delete card;
    }
}

} // namespace
} // namespace kv
