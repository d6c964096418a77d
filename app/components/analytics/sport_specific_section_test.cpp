/*
 * Checks which cards a set of visible keys calls for, when the low-GPS notice shows, how the
 * section switches between one and two columns, and what the cards, the hexagon and the vendor
 * list show at their edge values. Cards and sections are built from a SessionDataModel and the
 * container of a test window, then read back through their child widgets, by type or by object
 * name. The helpers turn those children into string lists that can be compared in one line. The
 * expected totals and ratios are worked out from the figures in fullRow, so changing one there
 * changes the results expected further down.
 */
#include "app/components/analytics/sport_specific_section.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/analytics/vendor_metrics_list.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/banded_zone_chart.h"
#include "app/components/empty_state.h"
#include "app/components/kv_label.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/kv_scroll_area.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::AnalyticsWindow;

QSet<QString> keysOf(const MetricColumns& columns) {
    const QStringList k = metricColumnKeys(columns);
    return QSet<QString>(k.begin(), k.end());
}

// Gives "label=value" for the chips under the card, in the order findChildren meets them, so a
// comparison with a whole list also fixes the order of the chips.
QStringList chipValues(const QWidget* card) {
    QStringList out;
    for (auto* c : card->findChildren<MetricValueChip*>()) out << c->label() + QLatin1Char('=') + c->value();
    return out;
}

QStringList rowLabels(const QWidget* card) {
    QStringList out;
    for (auto* r : card->findChildren<MetricRow*>()) out << r->label();
    return out;
}

// An absent banner and a banner without text both come back as an empty string.
QString bannerText(const QWidget* card) {
    auto* l = card->findChild<KvLabel*>(QStringLiteral("insightText"));
    return l ? l->text() : QString();
}

// Titles of the empty states at any depth under the card; one without a title adds an empty
// string. The tests look for a title with contains, so other empty states on the card do no harm.
QStringList noDataTitles(const QWidget* card) {
    QStringList out;
    for (auto* e : card->findChildren<EmptyState*>()) out << e->title().value_or(QString());
    return out;
}

// A row with every sport-specific figure.
SessionDataModel fullRow() {
    SessionDataModel r;
    // Distance over the area below gives the density: 9120 / 2500 = 3.648, shown as 3.65.
    r.total_distance_m = 9120;
    r.distance_per_min = 101.3;
    // These four effort counts add up to the total the repeated-efforts card is expected to show:
    // 24 + 9 + 12 + 15 = 60.
    r.hsr_efforts = 24;
    r.sprint_efforts = 9;
    r.accelerations_3ms = 12;
    r.decelerations_3ms = 15;
    r.jump_count = 38;
    r.jump_load = 152.4;
    r.rhie_bout_count = 4;
    r.movement_area_m2 = 2500;
    r.cod_count = 61;
    r.cod_severity_avg = 47.6;
    r.lateral_movement_distance_m = 640;
    // Three kinds of event are filled in and jumps are left out, which the chart count of the
    // change-of-direction card relies on.
    r.ima_events = Json{{"total", 80},
                        {"counts",
                         {{"change_of_direction", {{"low", 20}, {"medium", 10}, {"high", 4}}},
                          {"acceleration", {{"low", 12}, {"medium", 6}, {"high", 2}}},
                          {"deceleration", {{"low", 14}, {"medium", 5}, {"high", 3}}}}}};
    // Load over impacts is the mean per impact: 210.5 / 14 = 15.036, shown as 15.04.
    r.collision_load = 210.5;
    r.impact_count = 14;
    r.peak_distance_1min_m = 182;
    r.peak_distance_3min_m = 460;
    r.peak_distance_5min_m = 690;
    r.time_on_pitch_seconds = 4860;
    r.bowling_delivery_count = 36;
    // Holds "bowler" once lower-cased, so the row counts as a bowler's.
    r.position = QStringLiteral("Fast Bowler");
    // The last zone stays below 60 s while the others lie above it, so one chart has to write
    // durations in both seconds and minutes.
    r.metabolic_power_zone_distribution =
        Json{{"zones",
              {{{"label", "Low"}, {"seconds", 1800}, {"percentage", 55.0}, {"min_wkg", 0}, {"max_wkg", 10}},
               {{"label", "Moderate"}, {"seconds", 900}, {"percentage", 27.5}, {"min_wkg", 10}, {"max_wkg", 20}},
               {{"label", "High"}, {"seconds", 540}, {"percentage", 16.5}, {"min_wkg", 20}, {"max_wkg", 35}},
               {{"label", "Max"}, {"seconds", 45}, {"percentage", 1.0}, {"min_wkg", 35}, {"max_wkg", 60}}}}};
    r.detailed_metrics = Json{{"metabolic_power_avg", 11.84}};
    // Above the limit of 60, so this row brings no GPS notice until a test lowers the figure.
    r.gps_quality_percentage = 92;
    return r;
}

// The lists are compared whole, so the order of the cards is checked along with the choice. A
// change to a profile's visible columns can therefore call for a change here.
TEST(SportSpecificSection, CardsOfEachBuiltInProfile) {
    const struct {
        const char* sport;
        QStringList cards;
    } cases[] = {
        {"rugby", {"rhieCard", "changeOfDirectionCard", "collisionLoadCard", "peakPeriodCard"}},
        {"netball", {"jumpCard", "movementAreaCard", "changeOfDirectionCard"}},
        {"soccer", {"movementAreaCard", "changeOfDirectionCard", "peakPeriodCard", "metabolicPowerZonesCard"}},
        {"hockey", {"movementAreaCard", "changeOfDirectionCard", "peakPeriodCard", "timeOnPitchCard"}},
        {"cricket", {"bowlingDeliveriesCard"}},
    };
    for (const auto& c : cases) {
        const MetricProfile* p = sportMetricProfiles().find(QString::fromLatin1(c.sport));
        // Stops the test on an unknown sport before the pointer is followed.
        ASSERT_NE(p, nullptr) << c.sport;
        EXPECT_EQ(sportSpecificCardNames(keysOf(p->visibleColumns)), c.cards) << c.sport;
    }
    EXPECT_EQ(sportSpecificCardNames(keysOf(generalMetricProfile().visibleColumns)), QStringList{"metabolicPowerZonesCard"});
}

TEST(SportSpecificSection, GpsNoticeAndEmptySection) {
    const QSet<QString> distance{QStringLiteral("total_distance_m")};
    const struct {
        std::optional<double> quality;
        QSet<QString> visible;
        bool notice;
    } cases[] = {
        {59.6, distance, true}, {60, distance, false}, {std::nullopt, distance, false},
        {30, {QStringLiteral("player_load")}, false}, {30, {QStringLiteral("movement_area_m2")}, true},
    };
    // The limit itself is not low: 59.6 gives the notice and 60 does not. A missing quality gives
    // none either. With a quality of 30 the visible key decides: player load brings no notice,
    // whereas movement area counts as a distance key.
    for (const auto& c : cases) {
        SessionDataModel r;
        r.gps_quality_percentage = c.quality;
        EXPECT_EQ(sportSpecificShowsGpsNotice(r, c.visible), c.notice) << c.quality.value_or(-1);
    }
    AnalyticsWindow w;
    SessionDataModel low;
    low.gps_quality_percentage = 59.6;
    auto* alone = w.window.add(new SportSpecificAnalyticsSection(w.container, low, distance));
    ASSERT_NE(alone->gpsNotice(), nullptr);
    // The title rounds 59.6 to 60, but the decision uses the unrounded figure, so a notice reading
    // 60% is expected.
    EXPECT_EQ(alone->gpsNotice()->title(), QStringLiteral("GPS quality low (60%)"));
    EXPECT_TRUE(alone->cards().isEmpty());
    SessionDataModel good;
    good.gps_quality_percentage = 60;
    // The distance key calls for no card and a quality of 60 for no notice, which leaves the
    // section with nothing to show.
    auto* empty = w.window.add(new SportSpecificAnalyticsSection(w.container, good, distance));
    w.window.finish();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->size(), QSize(0, 0));
}

TEST(SportSpecificSection, TwoColumnsFrom720WithTwoCards) {
    AnalyticsWindow w;
    const QSet<QString> two{QStringLiteral("jump_count"), QStringLiteral("collision_load")};
    auto* section = new SportSpecificAnalyticsSection(w.container, fullRow(), two, w.window.get());
    // Shown before it is resized, because Qt holds back the resize event of a hidden widget until
    // it is shown.
    section->show();
    // The widths run from two columns to one and back to two, so the cards have to survive being
    // moved out of the grid and into a new one.
    for (const auto& [width, columns] : {std::pair{720, true}, std::pair{719, false}, std::pair{1000, true}}) {
        section->resize(width, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(section->inTwoColumns(), columns) << width;
        // The count of 0 at 719 means the grid built at 720 must be gone from the object tree, not
        // just hidden.
        EXPECT_EQ(section->findChildren<AnalyticsTwoColumnGrid*>().size(), columns ? 1 : 0) << width;
        EXPECT_EQ(section->cards().size(), 2);
        for (auto* card : section->cards()) EXPECT_TRUE(section->isAncestorOf(card));
    }
    // 1000 is well past the width limit, so the single card is what keeps this section in one
    // column.
    auto* one = new SportSpecificAnalyticsSection(w.container, fullRow(), {QStringLiteral("jump_count")}, w.window.get());
    one->resize(1000, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(one->inTwoColumns());
}

TEST(SportSpecificSection, CardContentsAtTheirEdges) {
    AnalyticsWindow w;
    // Set before the cards are built; the detail rows looked up below are expected at this
    // density.
    w.setDensity(AnalyticsDensity::advanced);
    {
        SessionDataModel r;
        // Zero is a recorded figure, unlike a missing one: the card keeps its badge and chips and
        // says that no jumps were detected. With no jump figures at all, the second card has no
        // badge and shows the empty text instead. The average row stays away at zero jumps even
        // though a load is set.
        r.jump_count = 0;
        r.jump_load = 12.5;
        AnalyticsJumpCard card(w.container, r);
        EXPECT_EQ(card.identity().badge, QStringLiteral("NEW"));
        EXPECT_EQ(chipValues(&card), (QStringList{"Jumps=0", "Jump Load=12.5"}));
        EXPECT_FALSE(rowLabels(&card).contains(QStringLiteral("Average landing severity")));
        EXPECT_EQ(bannerText(&card), QStringLiteral("No jumps detected in this session."));
        SessionDataModel none;
        AnalyticsJumpCard empty(w.container, none);
        EXPECT_FALSE(empty.identity().badge.has_value());
        EXPECT_TRUE(noDataTitles(&empty).contains(QStringLiteral("No jump data")));
        AnalyticsJumpCard full(w.container, fullRow());
        EXPECT_TRUE(rowLabels(&full).contains(QStringLiteral("Average landing severity")));
    }
    {
        SessionDataModel r;
        // Lateral movement alone is enough for the card to show its figures: the missing count
        // then reads 0 and the missing severity a dash.
        r.lateral_movement_distance_m = 312.4;
        AnalyticsChangeOfDirectionCard card(w.container, r);
        EXPECT_EQ(chipValues(&card), (QStringList{"Direction changes=0", QStringLiteral("Avg severity=\u2014")}));
        EXPECT_TRUE(rowLabels(&card).contains(QStringLiteral("Lateral movement")));
        EXPECT_TRUE(noDataTitles(&card).contains(QStringLiteral("No IMA event data")));
        // The total decides, not the counts: with a total of 0 no chart is drawn, although the
        // acceleration counts hold 3 and 1.
        r.ima_events = Json{{"total", 0}, {"counts", {{"acceleration", {{"low", 3}, {"medium", 1}, {"high", 0}}}}}};
        AnalyticsChangeOfDirectionCard zero(w.container, r);
        EXPECT_TRUE(noDataTitles(&zero).contains(QStringLiteral("No IMA event data")));
        EXPECT_TRUE(zero.findChildren<BandedZoneChart*>().isEmpty());
        AnalyticsChangeOfDirectionCard full(w.container, fullRow());
        EXPECT_EQ(full.findChildren<BandedZoneChart*>().size(), 4); // the jump kind shows its own empty text
        // A row with none of the card's figures gets the gyroscope text in place of the chips with
        // a zero and a dash.
        AnalyticsChangeOfDirectionCard gyro(w.container, SessionDataModel{});
        EXPECT_TRUE(noDataTitles(&gyro).contains(QStringLiteral("Gyroscope not recorded")));
    }
    {
        const struct {
            const char* position;
            std::optional<int64_t> deliveries;
            bool notice;
            QString chip;
        } cases[] = {
            {"Fast Bowler", std::nullopt, false, QStringLiteral("Deliveries=\u2014")},
            {"Wicketkeeper", std::nullopt, true, {}},
            {"Wicketkeeper", 3, false, QStringLiteral("Deliveries=3")},
        };
        // The notice needs both a position outside bowling and no delivery count. A bowler without
        // a count gets a dash, and a wicketkeeper with 3 recorded deliveries gets the figure.
        for (const auto& c : cases) {
            SessionDataModel r;
            r.position = QString::fromLatin1(c.position);
            r.bowling_delivery_count = c.deliveries;
            AnalyticsBowlingDeliveriesCard card(w.container, r);
            EXPECT_EQ(card.findChild<EmptyState*>(QStringLiteral("nonBowlerNotice")) != nullptr, c.notice) << c.position;
            if (!c.notice) {
                // QList::value gives an empty string when there is no chip, so a missing chip
                // fails the comparison without reading past the end.
                EXPECT_EQ(chipValues(&card).value(0), c.chip) << c.position;
            }
        }
    }
    {
        AnalyticsRhieCard card(w.container, fullRow());
        EXPECT_EQ(chipValues(&card), (QStringList{"RHIE bouts=4", "Sprint efforts=9"}));
        EXPECT_EQ(card.findChild<MetricRow*>(QStringLiteral("row:Total efforts in window"))->value(), QStringLiteral("60"));
        // Only the fixed opening is compared; the text after it is left open.
        EXPECT_TRUE(bannerText(&card).startsWith(QStringLiteral("Each bout represents \u22653 high-intensity efforts within 21 s of each other. ")));
        AnalyticsTimeOnPitchCard pitch(w.container, fullRow());
        // 4860 s / 60 = 81.0 min, and 101.3 m a minute is rounded to 101.
        EXPECT_EQ(chipValues(&pitch), (QStringList{"Time on pitch=81.0 min", "m / min=101"}));
        AnalyticsCollisionLoadCard collision(w.container, fullRow());
        EXPECT_EQ(collision.findChild<MetricRow*>(QStringLiteral("row:Mean load per impact"))->value(), QStringLiteral("15.04"));
        AnalyticsMovementAreaCard area(w.container, fullRow());
        EXPECT_EQ(area.findChild<KvLabel*>(QStringLiteral("movementArea"))->text(), QStringLiteral("2500 m\u00B2"));
        EXPECT_EQ(area.findChild<MetricRow*>(QStringLiteral("row:Distance / area (density)"))->value(), QStringLiteral("3.65"));
    }
}

TEST(SportSpecificSection, HexagonScaleAndRepaint) {
    // The roots are 10, 20, 50 and 100. The first is raised to 20 and the last cut to 60, so over
    // 60 they give 1/3, 1/3, 5/6 and 1. The areas 100 and 400 therefore share the smallest
    // hexagon.
    for (const auto& [area, scale] : {std::pair{100.0, 1.0 / 3}, std::pair{400.0, 1.0 / 3}, std::pair{2500.0, 5.0 / 6}, std::pair{10000.0, 1.0}})
        EXPECT_NEAR(movementHullScale(area), scale, 1e-9) << area;
    const QPainterPath full = movementHullPath(QRectF(0, 0, 80, 60), 1.0);
    EXPECT_EQ(full.elementCount(), 7); // six corners and the close
    EXPECT_NEAR(full.elementAt(0).x, 40, 1e-9);
    EXPECT_NEAR(full.elementAt(0).y, 0, 1e-9); // straight above the centre, radius 30
    // A third of the full radius of 30 is 10, and the top and bottom corners lie two radii apart,
    // hence 20.
    EXPECT_NEAR(movementHullPath(QRectF(0, 0, 80, 60), 1.0 / 3).boundingRect().height(), 20, 1e-6);

    AnalyticsWindow w;
    auto* hull = w.window.add(new MovementHullPreview(Qt::darkCyan, movementHullScale(2500)));
    w.window.finish();
    // Two paints at an unchanged scale must share one built path; repaint draws at once instead of
    // merging requests as update may do.
    hull->repaint();
    hull->repaint();
    EXPECT_EQ(hull->pathBuilds(), 1);
    // Moves the scale from 5/6 to 1, so the next paint has to build the path a second time.
    hull->setScale(1.0);
    hull->repaint();
    EXPECT_EQ(hull->pathBuilds(), 2);
}

TEST(SportSpecificSection, DurationsAndMetabolicTotal) {
    EXPECT_EQ(sportSpecificDuration(45), QStringLiteral("45s"));
    EXPECT_EQ(sportSpecificDuration(90), QStringLiteral("1.5m"));
    EXPECT_EQ(sportSpecificDuration(150), QStringLiteral("2.5m"));
    AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    SessionDataModel r;
    // The zones carry no percentages or power limits, and the row has no average power, whose line
    // must then be absent. The total is 45 + 105 = 150 s, which reads 2.5m.
    r.metabolic_power_zone_distribution = Json{{"zones", {{{"label", "A"}, {"seconds", 45}}, {{"label", "B"}, {"seconds", 105}}}}};
    AnalyticsMetabolicPowerZonesCard card(w.container, r);
    const auto charts = card.findChildren<BandedZoneChart*>();
    // The charts are read by index below, so their number is settled first: the first is checked
    // for a zone's own duration and the second for the total.
    ASSERT_EQ(charts.size(), 2);
    EXPECT_EQ(charts[1]->totalText().endsWith(QStringLiteral("2.5m")), true) << charts[1]->totalText().toStdString();
    EXPECT_EQ(charts[0]->legendValueText(0), QStringLiteral("45s"));
    EXPECT_FALSE(rowLabels(&card).contains(QStringLiteral("Average metabolic power")));
}

TEST(VendorMetrics, ListAndBadgeOfAStatsportsRow) {
    SessionDataModel r;
    r.detailed_metrics = Json{{"provider", "statsports"}, {"raw", {{"Total Distance", 8123.4}, {"Accelerations", 41}}}};
    const auto provenance = VendorProvenance::forSessionData(r);
    // The optional must hold a value before it is dereferenced for the list and the badge.
    ASSERT_TRUE(provenance);
    AnalyticsWindow w;
    auto* list = w.window.add(new VendorMetricsList(*provenance));
    auto* badge = w.window.add(new ProvenanceBadge(provenance->providerLabel()));
    w.window.finish();
    EXPECT_TRUE(list->introText().startsWith(QStringLiteral("Exactly what STATSports reported")));
    // One row for either entry of the raw object; the provider name is not counted.
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(badge->text(), QStringLiteral("STATSPORTS"));
    w.window.snapshotBothThemes(w.window.get(), QStringLiteral("vendor_metrics_list"));
}

TEST(SportSpecificSection, SnapshotsOfEveryCard) {
    const MetricColumns all = allMetricColumns();
    SessionDataModel r = fullRow();
    // Below 60, so that the notice appears above the cards in the snapshots.
    r.gps_quality_percentage = 48;
    for (const AnalyticsDensity density : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
        // A fresh window for each density, so nothing built under the first one carries over into
        // the second.
        AnalyticsWindow w;
        w.setDensity(density);
        auto* section = new SportSpecificAnalyticsSection(w.container, r, keysOf(all));
        ASSERT_EQ(section->cards().size(), 9);
        ASSERT_NE(section->gpsNotice(), nullptr);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(section);
        // The stretch takes the spare height, so the section is not pulled taller than its
        // contents need.
        column->addStretch(1);
        snapshotAtBothSizes(w, content, QStringLiteral("sport_specific"), density, [section] { EXPECT_TRUE(section->inTwoColumns()); });
    }
}

} // namespace
} // namespace kv
