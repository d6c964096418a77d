/*
 * Checks the distance, speed, sprint-run and intensity cards at two levels. Tables of session rows
 * run through the plain functions that derive weights, texts, colours and glyphs, so the rules for
 * missing, zero and oversized values are pinned without a widget. The cards are then built in an
 * AnalyticsWindow set to the advanced density and inspected through their object names, such as
 * "tile:hsr_distance_m" or "row:Ball in Play". Those names are therefore a contract: renaming one
 * in a card breaks the lookup here. Visibility tests put the cards under a VisibleMetricsScope,
 * which hides by metric key.
 */
#include "app/components/analytics/analytics_distance_card.h"
#include "app/components/analytics/analytics_intensity_card.h"
#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/analytics_speed_card.h"
#include "app/components/analytics/analytics_sprint_run_card.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/bar_chart_compact.h"
#include "app/components/kv_label.h"
#include "app/components/radial_gauge.h"
#include "app/providers/display_preferences.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kv {
namespace {

using test::AnalyticsWindow;

QString cardText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<KvLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// Weights drive the bar and percents drive the legend, and the two differ on purpose at the
// extremes. A sprint of 2 m in 1000 m is 0.2 %, which rounds to 0 in the legend but is raised to
// weight 1 in the bar. An HSR remainder of 1200 - 100 = 1100 m is 110 % in the legend but weight
// 100.
TEST(AnalyticsDistanceCard, ZoneBarWeightsAndLegendShares) {
    const auto row = [](std::optional<double> t, std::optional<double> h, std::optional<double> s) {
        return SessionDataModel{.total_distance_m = t, .hsr_distance_m = h, .sprint_distance_m = s};
    };
    const struct {
        const char* what;
        SessionDataModel row;
        int weights[3]; // sprint, HSR (excl. sprint), other; 0 is no segment
        int percents[3];
    } cases[] = {
        {"T 1000, H 300, S 100", row(1000, 300, 100), {10, 20, 70}, {10, 20, 70}},
        {"a 0.2 % share keeps a segment", row(1000, 300, 2), {1, 30, 70}, {0, 30, 70}},
        {"S above H: no HSR segment", row(1000, 100, 200), {20, 0, 90}, {20, 0, 90}},
        {"H above T: no Other segment", row(1000, 1200, 100), {10, 100, 0}, {10, 110, 0}},
        {"no distance", row(std::nullopt, 300, 100), {0, 0, 0}, {0, 0, 0}},
    };
    // Neither column has to add up to 100. With S 200 above H 100 the HSR part is floored at 0
    // while Other is still 1000 - 100 = 900 m, so the weights are 20, 0 and 90.
    for (const auto& c : cases) {
        const auto parts = distanceZoneParts(c.row);
        // Three parts are expected even without a total. The assertion stops the test before the
        // indexed reads below could run past the end.
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0].label, QStringLiteral("Sprint"));
        EXPECT_EQ(parts[1].label, QStringLiteral("HSR (excl. sprint)"));
        EXPECT_EQ(parts[2].label, QStringLiteral("Other"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(parts[i].weight, c.weights[i]) << c.what << " part " << i;
            EXPECT_EQ(parts[i].percent, c.percents[i]) << c.what << " part " << i;
        }
    }
}

TEST(AnalyticsDistanceCard, TileTextsInBothUnits) {
    // The values sit on rounding edges. 5234.5 must become 5235 and 14.25 must become 14.3, so
    // ties go up; rounding ties to even would give 5234 and 14.2.
    const SessionDataModel full{.total_distance_m = 5234.5, .distance_per_min = 92.34, .hmld_distance_m = 812,
                                .hmld_percentage = 15.5, .hmld_per_min = 14.25, .activity_distance_2ms = 2100,
                                .activity_percentage = 40.12, .hsr_distance_m = 640, .hsr_efforts = 18,
                                .sprint_distance_m = 180, .sprint_efforts = 6, .explosive_distance_m = 95};
    const QStringList metres = {"5235 m", "92.3 m/min", "812 m", "15.5%", "14.3 m/min", "2100 m",
                                "40.1%", "640 m", "18", "180 m", "6", "95 m"};
    // Only the five distance tiles follow the unit; rates stay in m/min, and percentages and
    // counts are untouched. 95 m is 0.095 km and shows as 0.10 km.
    const QStringList kilometres = {"5.23 km", "92.3 m/min", "0.81 km", "15.5%", "14.3 m/min", "2.10 km",
                                    "40.1%", "0.64 km", "18", "0.18 km", "6", "0.10 km"};
    // Two marks stand for a missing value: a dash for distances and "N/A" for rates, percentages
    // and counts. The order is the tile order, so moving a tile means moving its entry in all
    // three lists.
    const QStringList empty = {"\u2014", "N/A", "\u2014", "N/A", "N/A", "\u2014", "N/A", "\u2014", "N/A", "\u2014", "N/A", "\u2014"};
    const struct {
        SessionDataModel row;
        DistanceUnit unit;
        // A reference into the lists above, which therefore have to outlive the table.
        const QStringList& values;
    } cases[] = {{full, DistanceUnit::meters, metres}, {full, DistanceUnit::kilometers, kilometres}, {{}, DistanceUnit::kilometers, empty}};
    for (const auto& c : cases) {
        const auto tiles = distanceTiles(c.row, c.unit);
        ASSERT_EQ(tiles.size(), 12u);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(tiles[i].value, c.values[i]) << tiles[i].label.toStdString();
    }
}

TEST(AnalyticsDistanceCard, EmptyRowAndHiddenTilesKeepTheirPlaces) {
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    // Only these two keys are visible. Both tiles lack a value in the row below, so the test also
    // shows that a visible key with no data stays on screen.
    auto keys = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("hmld_percentage"), QStringLiteral("hsr_distance_m")});
    auto* card = new AnalyticsDistanceCard(w.container, SessionDataModel{.hmld_distance_m = 100});
    w.window.add(new VisibleMetricsScope(keys, card));
    // The row has an HMLD distance but no total, and the total alone decides whether the bar is
    // empty.
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("zoneBar"))->accessibleName(), QStringLiteral("NO DISTANCE DATA"));
    for (const char* part : {"Sprint", "HSR (excl. sprint)", "Other"}) {
        // The object name keeps the label's own case while the shown text is upper-cased, so the
        // lookup uses "legend:Sprint" and the text reads "SPRINT 0%".
        const QString label = cardText(card, QStringLiteral("legend:") + QLatin1String(part));
        EXPECT_TRUE(label.endsWith(QStringLiteral(" 0%"))) << label.toStdString();
        EXPECT_EQ(label, label.toUpper());
    }
    // The total is hidden (chip and tile); the bar and the legend stay; hidden tiles keep their cells.
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("chip:Total"))->isVisible());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("zoneBar"))->isVisible());
    auto* hmldPct = card->findChild<QWidget*>(QStringLiteral("tile:hmld_percentage"));
    auto* hsr = card->findChild<QWidget*>(QStringLiteral("tile:hsr_distance_m"));
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("tile:total_distance_m"))->isVisible());
    EXPECT_TRUE(hmldPct->isVisible());
    // The tiles have indexes 3 and 7 in a two-column grid, so they sit in zero-based rows 1 and 3.
    // Had the hidden row between them collapsed, the distance would be about one tile height plus
    // spacing and fail the check for more than two.
    EXPECT_GT(hsr->y(), hmldPct->y() + 2 * hmldPct->height()); // rows 2 and 4 of the grid: row 3 stays
    // Tile values share the name "tileValue", so the search has to start from the tile and not
    // from the card.
    auto* na = hmldPct->findChild<KvLabel*>(QStringLiteral("tileValue"));
    EXPECT_EQ(na->text(), QStringLiteral("N/A"));
    // "N/A" is dimmed with the subtle ink, after that ink has been adjusted to be readable on the
    // card's surface. Comparing with the raw token could fail in a theme where the adjustment
    // changes it.
    EXPECT_EQ(na->resolvedColor(), KvTokens::of(card).readable(KvTokens::of(card).inkSubtle, KvTokens::of(card).surface));
}

TEST(AnalyticsSpeedCard, FiguresBadgesAndTheNinetyRow) {
    const auto row = [](std::optional<double> p, std::optional<int64_t> above, std::optional<int64_t> seconds) {
        return SessionDataModel{.personal_max_percentage = p, .above_90_percent_max = above, .seconds_above_90_percent_max = seconds};
    };
    // A stored percentage of 0 or less counts as no personal best and wins over the reached flag,
    // which is 1 in the first two rows. The label depends on whether seconds are present, so the
    // row with -3 and 4 seconds still says "Above 90% of PB" although its value is a dash. In the
    // seconds rows the text gives the time, while the colour still tells reached from not reached.
    const struct {
        const char* what;
        SessionDataModel row;
        const char* badge;
        KvColor color;
        const char* label;
        const char* value;
    } cases[] = {
        {"P 0 is absent", row(0, 1, std::nullopt), "NO PERSONAL BEST YET", KvColor::inkSubtle, "Reached 90% of PB", "\u2014"},
        {"P below 0 is absent", row(-3, 1, 4), "NO PERSONAL BEST YET", KvColor::inkSubtle, "Above 90% of PB", "\u2014"},
        {"reached", row(95, 1, std::nullopt), "REACHED 90% PB", KvColor::green, "Reached 90% of PB", "Yes"},
        {"below", row(80, std::nullopt, std::nullopt), "BELOW 90% PB", KvColor::amber, "Reached 90% of PB", "No"},
        {"seconds, not reached", row(88, 0, 12), "12S > 90% PB", KvColor::amber, "Above 90% of PB", "12s"},
        {"seconds, reached", row(97, 1, 30), "30S > 90% PB", KvColor::green, "Above 90% of PB", "30s"},
    };
    for (const auto& c : cases) {
        // The figures are worked out once, and badge, label and value all read from them, so the
        // three can't disagree about whether there is a best.
        const SpeedFigures f = SpeedFigures::of(c.row);
        const SpeedStatusBadge b = speedStatusBadge(f);
        EXPECT_EQ(b.text, QLatin1String(c.badge)) << c.what;
        EXPECT_EQ(b.color, c.color) << c.what;
        EXPECT_EQ(speedNinetyLabel(f), QLatin1String(c.label)) << c.what;
        // The expected value may be a dash outside Latin-1. Read as Latin-1, its UTF-8 bytes would
        // turn into three separate characters.
        EXPECT_EQ(speedNinetyValue(f), QString::fromUtf8(c.value)) << c.what;
    }
    EXPECT_EQ(speedStatusBadge(SpeedFigures::of(row(88, 0, 12))).glyph, AnalyticsGlyphs::minusCircle);
    // With the player's best the share is the row's top speed over it, whatever the row stored.
    for (const auto& [top, best, share, badge] : std::vector<std::tuple<std::optional<double>, double, std::optional<double>, const char*>>{
             {7.5, 8.0, 93.75, "REACHED 90% PB"}, {6.0, 8.0, 75.0, "BELOW 90% PB"}, {std::nullopt, 8.0, std::nullopt, "NO PERSONAL BEST YET"}}) {
        // The stored share of 105 and the reached flag are set to contradict the second case,
        // where 6.0 / 8.0 gives 75 and the badge must say below. The third case has no top speed,
        // and the stored 105 must not be used as a fallback.
        SessionDataModel r = row(105, 1, std::nullopt);
        r.max_speed_ms = top;
        const SpeedFigures f = SpeedFigures::of(r, best);
        // Exact comparison works here because 7.5 / 8.0 and 6.0 / 8.0 have exact binary values,
        // giving 93.75 and 75.
        EXPECT_EQ(f.percentage, share);
        EXPECT_EQ(speedStatusBadge(f).text, QLatin1String(badge));
    }
}

// A share over 100 is limited where it sets a position and mostly left alone where it is text. The
// gauge stops at 1.0 and "100%", while the row prints "104.0%" and the band's marker reads "104%"
// but is pinned to the bar's right edge.
TEST(AnalyticsSpeedCard, APercentageAbove100StaysInsideTheBand) {
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    Json flagged = {{"max_speed_flagged", true}};
    auto* card = w.window.add(new AnalyticsSpeedCard(
        w.container, SessionDataModel{.max_speed_ms = 9.1, .personal_max_percentage = 104, .detailed_metrics = flagged}));
    auto* gauge = card->findChild<RadialGauge*>(QStringLiteral("pbGauge"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->fraction(), 1.0);
    EXPECT_EQ(gauge->centreText(), QStringLiteral("100%"));
    EXPECT_EQ(card->findChild<MetricRow*>(QStringLiteral("row:% of Personal Max"))->value(), QStringLiteral("104.0%"));
    // 9.1 m/s times 3.6 is 32.76 km/h, shown with one decimal.
    EXPECT_EQ(cardText(card, QStringLiteral("maxSpeed")), QStringLiteral("32.8 km/h"));
    auto* band = card->findChild<SpeedPerformanceBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->markerText(), QStringLiteral("104%"));
    EXPECT_EQ(band->markerX(), band->barRect().right());
    EXPECT_LE(band->geometry().right(), card->width());
    // This row has both a flagged top speed and a share above 100. The card further down, with
    // neither, must show no strip at all.
    EXPECT_EQ(card->findChildren<NoticeStrip*>().size(), 2);

    // The unit changes after the card was built, so this checks that a live card follows it. The
    // label is looked up again by name, which also holds if the card replaces its labels on a
    // change.
    test::runTask(w.container.notifier(speedUnitProvider).set(SpeedUnit::ms));
    QCoreApplication::processEvents();
    EXPECT_EQ(cardText(card, QStringLiteral("maxSpeed")), QStringLiteral("9.1 m/s"));

    // A stored 0 takes the same path as no personal best: a dash in place of the figure, and no
    // band to put a marker on.
    auto* none = w.window.add(new AnalyticsSpeedCard(w.container, SessionDataModel{.personal_max_percentage = 0}));
    EXPECT_EQ(cardText(none, QStringLiteral("pbNone")), QStringLiteral("\u2014"));
    EXPECT_EQ(none->findChild<SpeedPerformanceBand*>(), nullptr);
    EXPECT_TRUE(none->findChildren<NoticeStrip*>().isEmpty());
}

TEST(AnalyticsSprintRunCard, ScaleContactAndDefinitions) {
    const SessionDataModel player{.hsr_efforts = 14, .sprint_efforts = 6, .power_play_count = 2, .impact_count = 3};
    const SessionDataModel team{.hsr_efforts = 20, .sprint_efforts = 9};
    // The scale is the largest effort count of player and team, here the team's 20 HSR efforts, so
    // both bars are measured against one length. With nothing but zeros it is 1, which keeps it
    // usable as a divisor.
    EXPECT_EQ(sprintRunScale(player, team), 20);
    EXPECT_EQ(sprintRunScale(SessionDataModel{.hsr_efforts = 0, .sprint_efforts = 0}, {}), 1);

    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    auto* card = w.window.add(new AnalyticsSprintRunCard(w.container, player, team));
    // 6 of 20 and 14 of 20: the fills are shares of the common scale, not of the team's value for
    // the same metric.
    EXPECT_DOUBLE_EQ(card->findChild<SprintRunBar*>(QStringLiteral("bar:Sprints"))->fill(), 0.3);
    EXPECT_DOUBLE_EQ(card->findChild<SprintRunBar*>(QStringLiteral("bar:HSR Efforts"))->fill(), 0.7);
    // Missing counters are not treated alike: sprints show a dash, while power plays and impacts
    // read as 0.
    auto* empty = w.window.add(new AnalyticsSprintRunCard(w.container, {}, {}));
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("counter:SPRINTS"))->accessibleName(), QStringLiteral("SPRINTS: \u2014"));
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("counter:POWER PLAYS"))->accessibleName(), QStringLiteral("POWER PLAYS: 0"));
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("counter:IMPACTS"))->accessibleName(), QStringLiteral("IMPACTS: 0"));
    EXPECT_EQ(empty->findChild<SprintRunBar*>(QStringLiteral("bar:Impacts"))->fill(), 0);

    // An average after contact needs at least one impact, so a stored 2.46 still gives a dash when
    // impacts are 0 or absent. The value must also be a JSON number; the string "2.46" is not
    // converted. Metres keep one decimal here, unlike the whole metres of the distance tiles, and
    // 24.6 m becomes 0.0246 km, shown as 0.02 km.
    const struct {
        const char* what;
        std::optional<int64_t> impacts;
        Json metrics;
        DistanceUnit unit;
        const char* average;
    } contact[] = {
        {"impacts and a number", 3, {{"avg_post_contact_meters", 2.46}, {"total_post_contact_meters", 7.4}}, DistanceUnit::meters, "2.5 m"},
        {"in kilometres", 3, {{"avg_post_contact_meters", 24.6}}, DistanceUnit::kilometers, "0.02 km"},
        {"no impacts", 0, {{"avg_post_contact_meters", 2.46}}, DistanceUnit::meters, "\u2014"},
        {"impacts absent", std::nullopt, {{"avg_post_contact_meters", 2.46}}, DistanceUnit::kilometers, "\u2014"},
        {"a text value", 3, {{"avg_post_contact_meters", "2.46"}}, DistanceUnit::meters, "\u2014"},
    };
    for (const auto& c : contact) {
        // Designated initialisers must follow the declaration order of the model's fields, so the
        // metrics come before the impacts.
        const SessionDataModel r{.detailed_metrics = c.metrics, .impact_count = c.impacts};
        EXPECT_EQ(postContactText(r, "avg_post_contact_meters", c.unit), QString::fromUtf8(c.average)) << c.what;
    }
    EXPECT_EQ(sprintRunDefinitions(MetricThresholds::usedBy(std::optional<Json>()), SpeedUnit::ms)[4].first, "Avg Distance After Impact");

    // The thresholds in the chosen speed unit.
    const auto defaults = sprintRunDefinitions(MetricThresholds::usedBy(std::optional<Json>()), SpeedUnit::ms);
    ASSERT_EQ(defaults.size(), 5u);
    EXPECT_EQ(defaults[0].second, QStringLiteral("Efforts at >4.4 m/s"));
    EXPECT_EQ(defaults[1].second, QStringLiteral("Efforts at >2.5 m/s"));
    EXPECT_EQ(defaults[2].second, QStringLiteral("Speed >3.5 m/s + accel >1.0 m/s\u00B2"));
    // Speeds are converted for display, 4.4 * 3.6 = 15.84 and 3.5 * 3.6 = 12.6, but the
    // acceleration limit stays in m/s² in both units.
    const auto kmh = sprintRunDefinitions(MetricThresholds::usedBy(std::optional<Json>()), SpeedUnit::kmh);
    EXPECT_EQ(kmh[0].second, QStringLiteral("Efforts at >15.8 km/h"));
    EXPECT_EQ(kmh[2].second, QStringLiteral("Speed >12.6 km/h + accel >1.0 m/s\u00B2"));
    // A threshold stored with the session replaces the default, so the text describes the limit
    // its efforts were counted with: 5.5 * 3.6 = 19.8.
    const Json stored = {{"thresholds_used", {{"sprint_threshold_ms", 5.5}}}};
    EXPECT_EQ(sprintRunDefinitions(MetricThresholds::usedBy(std::optional<Json>(stored)), SpeedUnit::kmh)[0].second,
              QStringLiteral("Efforts at >19.8 km/h"));
}

TEST(AnalyticsIntensityCard, RatingChartAndRows) {
    // Two vocabularies, colours and levels, map to the same three ratings in any of the cases
    // tried. A word outside them, such as "moderate", is treated like a missing rating and not
    // guessed to be medium.
    const struct {
        std::optional<QString> text;
        KvColor color;
        char32_t glyph;
    } ratings[] = {
        {QStringLiteral("RED"), KvColor::red, AnalyticsGlyphs::fireDepartment},
        {QStringLiteral("high"), KvColor::red, AnalyticsGlyphs::fireDepartment},
        {QStringLiteral("Green"), KvColor::green, AnalyticsGlyphs::leaf},
        {QStringLiteral("low"), KvColor::green, AnalyticsGlyphs::leaf},
        {QStringLiteral("medium"), KvColor::amber, AnalyticsGlyphs::flame},
        {QStringLiteral("AMBER"), KvColor::amber, AnalyticsGlyphs::flame},
        {QStringLiteral("moderate"), KvColor::inkSubtle, AnalyticsGlyphs::help},
        {std::nullopt, KvColor::inkSubtle, AnalyticsGlyphs::help},
    };
    for (const auto& r : ratings) EXPECT_EQ(intensityRating(r.text), (IntensityRating{r.color, r.glyph})) << r.text.value_or("none").toStdString();

    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    // The chart needs both counts. Accelerations come first and decelerations second, which is why
    // index 1 holds 9.
    auto* both = w.window.add(new AnalyticsIntensityCard(w.container, SessionDataModel{.accelerations_3ms = 12, .decelerations_3ms = 9}));
    ASSERT_NE(both->accelDecelChart(), nullptr);
    EXPECT_EQ(both->accelDecelChart()->data().size(), 2u);
    EXPECT_EQ(both->accelDecelChart()->data()[1].value, 9);
    // With one count missing there is no chart, so an unknown value can't be mistaken for a bar of
    // zero.
    auto* one = w.window.add(new AnalyticsIntensityCard(w.container, SessionDataModel{.accelerations_3ms = 12}));
    EXPECT_EQ(one->accelDecelChart(), nullptr);
    EXPECT_EQ(one->findChild<MetricRow*>(QStringLiteral("row:Decelerations (>3m/s\u00B2)"))->value(), QStringLiteral("N/A"));
    // The unit stays behind the "N/A" in this row, whereas the deceleration count above has no
    // unit to show.
    EXPECT_EQ(one->findChild<MetricRow*>(QStringLiteral("row:Max Acceleration"))->value(), QStringLiteral("N/A m/s\u00B2"));
    EXPECT_EQ(cardText(one, QStringLiteral("intensityText")), QStringLiteral("N/A"));
    // An absent value reads as "No" here, not "N/A", and the row has no information button.
    auto* ball = one->findChild<MetricRow*>(QStringLiteral("row:Ball in Play"));
    EXPECT_EQ(ball->value(), QStringLiteral("No"));
    EXPECT_EQ(ball->infoButton(), nullptr);
}

TEST(AnalyticsIntensityCard, SessionRowsFollowTheVisibleKeysCountersDoNot) {
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    // Only the HIE key is visible. The session type has a value in the row below, so if it
    // disappears the cause is its key and not missing data.
    auto keys = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("hie_count")});
    // Both cards share one body under a single scope, so the same set of keys is applied to a
    // keyed row, an unkeyed row and a counter.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* intensity = new AnalyticsIntensityCard(w.container, SessionDataModel{.hie_count = 4, .session_type = QStringLiteral("match")});
    auto* sprint = new AnalyticsSprintRunCard(w.container, SessionDataModel{.sprint_efforts = 3}, {});
    column->addWidget(intensity);
    column->addWidget(sprint);
    w.window.add(new VisibleMetricsScope(keys, body));
    EXPECT_TRUE(intensity->findChild<MetricRow*>(QStringLiteral("row:HIE Count"))->isVisible());
    EXPECT_FALSE(intensity->findChild<MetricRow*>(QStringLiteral("row:Session Type"))->isVisible());
    EXPECT_FALSE(intensity->findChild<MetricRow*>(QStringLiteral("row:Full/Drill"))->isVisible());
    EXPECT_TRUE(intensity->findChild<MetricRow*>(QStringLiteral("row:Ball in Play"))->isVisible());
    // The sprint counter stays although the set doesn't contain "sprint_efforts": the restriction
    // applies to rows, chips and tiles, not to these counters.
    EXPECT_TRUE(sprint->findChild<QWidget*>(QStringLiteral("counter:SPRINTS"))->isVisible());
}

} // namespace
} // namespace kv
