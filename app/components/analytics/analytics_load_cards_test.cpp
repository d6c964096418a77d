/*
 * Checks the load card's rules and widgets, and the acceleration card beside it. The pure
 * functions are run through tables of edge values, with no window. The card tests build real
 * widgets in an AnalyticsWindow, then find labels, rows and gauges by object name or label and
 * compare the text they show. Object names and row labels are therefore part of what these tests
 * hold fixed.
 */
#include "app/components/analytics/analytics_acceleration_card.h"
#include "app/components/analytics/analytics_load_card.h"
#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/kv_label.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::AnalyticsWindow;
using std::nullopt;

// A missing label gives a marker text instead of a null pointer, so the comparison fails with a
// readable message.
QString labelText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<KvLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}
// Searches the whole tree below root by the visible label and returns the first match, or null if
// no row has it.
const MetricRow* rowLabelled(const QWidget* root, const QString& label) {
    for (auto* r : root->findChildren<MetricRow*>())
        if (r->label() == label) return r;
    return nullptr;
}

// The values are fatigue first, then recovery, mostly set on a limit: 25 is not below 25, 75 is
// not above 75, 50 fails on either side. The last two show that either input missing gives
// Unknown. The upper-case "READY" checks that the colour lookup ignores case.
TEST(AnalyticsLoadCard, ReadinessFromFatigueAndRecovery) {
    const struct {
        std::optional<double> f, r;
        const char* status;
    } cases[] = {{20, 80, "Ready"},    {25, 80, "Moderate"}, {40, 75, "Moderate"}, {50, 90, "Fatigued"},
                 {10, 50, "Fatigued"}, {nullopt, 90, "Unknown"}, {10, nullopt, "Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(loadReadinessStatus(c.f, c.r), QLatin1String(c.status)) << c.status;
    EXPECT_EQ(loadReadinessColor(QStringLiteral("READY")), KvColor::green);
    EXPECT_EQ(loadReadinessColor(QStringLiteral("Unknown")), KvColor::inkSubtle);
}

// Function pointers let the three colour rules share one table. Pairs such as 80 and 79.9 pin each
// limit as inclusive, and the rows without a value show green for fatigue but red for recovery,
// since absent counts as 0.
TEST(AnalyticsLoadCard, GaugeColoursAtTheirEdges) {
    const struct {
        KvColor (*fn)(std::optional<double>);
        std::optional<double> v;
        KvColor color;
    } cases[] = {{loadGaugeColor, 80, KvColor::red},         {loadGaugeColor, 79.9, KvColor::amber},
                 {loadGaugeColor, 40, KvColor::amber},       {loadGaugeColor, 39.9, KvColor::green},
                 {fatigueGaugeColor, 70, KvColor::red},      {fatigueGaugeColor, 30, KvColor::amber},
                 {fatigueGaugeColor, 29.9, KvColor::green},  {fatigueGaugeColor, nullopt, KvColor::green},
                 {recoveryGaugeColor, 75, KvColor::green},   {recoveryGaugeColor, 25, KvColor::amber},
                 {recoveryGaugeColor, 24.9, KvColor::red},   {recoveryGaugeColor, nullopt, KvColor::red}};
    // The -1 only labels an absent value in the failure message.
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.v), c.color) << c.v.value_or(-1);
    const struct {
        std::optional<double> p;
        const char* status;
    } quality[] = {{80, "Poor"}, {80.1, "Good"}, {nullopt, "\u2014"}};
    // The dash is outside Latin-1, so this table is decoded as UTF-8, unlike the status words
    // above.
    for (const auto& q : quality) EXPECT_EQ(gpsQualityStatus(q.p), QString::fromUtf8(q.status));
}

// Only two of the five entries survive: 6 stays, and 3.7 is cut to 3. "3 - 5 G" holds a bare
// number instead of an object, "10 - 15 G" has no count, and "other" is not a known band. The map
// lists "> 20 G" first, yet it must come out last.
TEST(AnalyticsLoadCard, ImpactBandsInFixedOrderSkippingOddEntries) {
    const Json map = {{"> 20 G", {{"count", 6}}}, {"5 - 10 G", {{"count", 3.7}}}, {"3 - 5 G", 4},
                      {"10 - 15 G", {{"n", 2}}},  {"other", {{"count", 9}}}};
    EXPECT_EQ(impactSeverityBands(map), (std::vector<ImpactBand>{{"5 - 10 G", 3}, {"> 20 G", 6}}));
    EXPECT_TRUE(impactSeverityBands(Json::object()).empty());
    EXPECT_TRUE(impactSeverityBands(nullopt).empty());
}

TEST(AnalyticsLoadCard, GaugesRowsAndTheContactBlock) {
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    // Fatigue 20 and recovery 80 make this card Ready, while the load score is left out to show
    // its zero fallback in the gauge, the row and the explanation. The impact count comes without
    // a collision load, so no contact block may appear.
    auto* bare = w.window.add(new AnalyticsLoadCard(w.container, SessionDataModel{.fatigue_index = 20, .recovery_score = 80, .impact_count = 4}));
    auto* load = bare->findChild<LoadMiniGauge*>(QStringLiteral("loadGauge"));
    EXPECT_EQ(load->centreText(), QStringLiteral("0.0"));
    EXPECT_EQ(load->unitText(), QStringLiteral("AU"));
    auto* fatigue = bare->findChild<LoadMiniGauge*>(QStringLiteral("fatigueGauge"));
    EXPECT_EQ(fatigue->accessibleDescription(), QStringLiteral("FATIGUE: 20"));
    EXPECT_EQ(labelText(bare, QStringLiteral("readinessText")), QStringLiteral("READY"));
    EXPECT_EQ(rowLabelled(bare, QStringLiteral("Load Score"))->value(), QStringLiteral("0.0 AU"));
    EXPECT_TRUE(labelText(bare, QStringLiteral("readinessExplanationText")).contains(QStringLiteral("Load score (0.0)")));
    EXPECT_EQ(bare->findChild<QWidget*>(QStringLiteral("contactLoad")), nullptr); // impacts alone show nothing
    EXPECT_EQ(rowLabelled(bare, QStringLiteral("GPS Quality"))->value(), QStringLiteral("N/A%"));
    EXPECT_EQ(rowLabelled(bare, QStringLiteral("Quality Status"))->value(), QStringLiteral("\u2014"));

    // The opposite case: fatigue and recovery are missing, so the status is Unknown, while the
    // load and contact figures are present. A score of 130 passes the end of the ring, so the
    // fraction stops at 1 but the text does not.
    auto* full = w.window.add(new AnalyticsLoadCard(
        w.container, SessionDataModel{.load_score = 130, .gps_quality_percentage = 92, .impact_count = 9, .player_load = 12.66,
                                      .impact_zone_distribution = Json{{"3 - 5 G", {{"count", 5}}}}, .collision_load = 41.6}));
    auto* gauge = full->findChild<LoadMiniGauge*>(QStringLiteral("loadGauge"));
    EXPECT_EQ(gauge->fraction(), 1.0);
    EXPECT_EQ(gauge->centreText(), QStringLiteral("130.0"));
    // The ring is the load score and says so, at the rows' rounding and with their unit; the
    // player load beside it is the other metric, with its unit.
    EXPECT_EQ(gauge->accessibleDescription(), QStringLiteral("LOAD SCORE: 130.0 AU"));
    EXPECT_EQ(rowLabelled(full, QStringLiteral("Load Score"))->value(), QStringLiteral("130.0 AU"));
    EXPECT_EQ(rowLabelled(full, QStringLiteral("Player Load"))->value(), QStringLiteral("12.7 AU"));
    EXPECT_EQ(full->findChild<LoadMiniGauge*>(QStringLiteral("fatigueGauge"))->accessibleDescription(), QStringLiteral("FATIGUE: not measured"));
    // Rounded to no decimals, 41.6 reads 42.
    EXPECT_EQ(rowLabelled(full, QStringLiteral("Collision Load"))->value(), QStringLiteral("42 G"));
    EXPECT_EQ(rowLabelled(full, QStringLiteral("Impacts"))->value(), QStringLiteral("9"));
    // One valid band in the map is enough for the bars to be created.
    EXPECT_NE(full->findChild<QWidget*>(QStringLiteral("impactSeverityBars")), nullptr);
    EXPECT_EQ(rowLabelled(full, QStringLiteral("Quality Status"))->value(), QStringLiteral("Good"));
    EXPECT_EQ(labelText(full, QStringLiteral("readinessText")), QStringLiteral("UNKNOWN"));
}

// The ratio is accelerations over decelerations, so 12 and 10 give 1.20. A zero or absent divisor
// must leave out the ratio row and the notice, with the sentence opening on "High deceleration".
// The notice is separate from the sentence: 0.80 still reads Balanced but shows it, and 0.90 does
// not.
TEST(AnalyticsAccelerationCard, RatioInsightAndNotice) {
    const struct {
        int64_t a;
        std::optional<int64_t> d;
        const char* ratio; // null: no ratio row
        const char* sentenceStart;
        bool notice;
    } cases[] = {
        {12, 10, "1.20", "Balanced", false}, {14, 10, "1.40", "High acceleration", false}, {8, 10, "0.80", "Balanced", true},
        {9, 10, "0.90", "Balanced", false},  {6, 10, "0.60", "High deceleration", true},  {5, 0, nullptr, "High deceleration", false},
        {5, nullopt, nullptr, "High deceleration", false},
    };
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    for (const auto& c : cases) {
        const SessionDataModel row{.accelerations_3ms = c.a, .decelerations_3ms = c.d};
        auto* card = w.window.add(new AnalyticsAccelerationCard(w.container, row));
        auto* ratio = card->findChild<MetricRow*>(QStringLiteral("accelDecelRatio"));
        if (c.ratio) {
            // ASSERT ends the test here, so the next line never dereferences a null row.
            ASSERT_NE(ratio, nullptr) << c.a;
            EXPECT_EQ(ratio->value(), QLatin1String(c.ratio));
        } else {
            EXPECT_EQ(ratio, nullptr) << c.a;
            // The model must agree with the widget: no ratio row goes with no balance for the
            // session.
            EXPECT_FALSE(AccelDecelBalance::forSession(row).has_value());
        }
        EXPECT_TRUE(labelText(card, QStringLiteral("accelInsightText")).startsWith(QLatin1String(c.sentenceStart))) << c.a;
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("decelHeavyNotice")) != nullptr, c.notice) << c.a;
        // Deleting a QWidget also detaches it from its parent, so each case starts without the
        // card of the one before.
        delete card;
    }
}

TEST(AnalyticsAccelerationCard, TotalsAndTheScale) {
    AnalyticsWindow w;
    auto* card = w.window.add(new AnalyticsAccelerationCard(w.container, SessionDataModel{.accelerations_3ms = 12, .decelerations_3ms = 10}));
    EXPECT_EQ(labelText(card, QStringLiteral("totalEfforts")), QStringLiteral("22 TOTAL HI EFFORTS"));
    // The expected top is 1.2 times the larger count: 12 * 1.2 = 14.4. The product need not be
    // exact in binary, hence the comparison with a small tolerance.
    EXPECT_DOUBLE_EQ(card->findChild<AccelDecelBars*>(QStringLiteral("smallAccelChart"))->scaleTop(), 14.4);
    // With no counts the total reads 0 while the single value shows a dash, and the scale top is
    // expected at 1.0, not 0.
    auto* none = w.window.add(new AnalyticsAccelerationCard(w.container, SessionDataModel{}));
    EXPECT_EQ(labelText(none, QStringLiteral("totalEfforts")), QStringLiteral("0 TOTAL HI EFFORTS"));
    EXPECT_EQ(labelText(none, QStringLiteral("accelerationsValue")), QStringLiteral("\u2014"));
    EXPECT_DOUBLE_EQ(none->findChild<AccelDecelBars*>(QStringLiteral("smallAccelChart"))->scaleTop(), 1.0);
}

} // namespace
} // namespace kv
