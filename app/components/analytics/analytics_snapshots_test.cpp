// The cards drawn from the demo coach's rows of "U16 vs Eastgate Athletic": the demo data in the
// local backend, the players' recordings through the application's processing (as the demo
// recordings program sends them), the rows read back through the session-data service.
#include "app/components/analytics/analytics_acceleration_card.h"
#include "app/components/analytics/analytics_distance_card.h"
#include "app/components/analytics/analytics_load_card.h"
#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/heart_rate_card.h"
#include "app/components/analytics/analytics_intensity_card.h"
#include "app/components/analytics/analytics_speed_card.h"
#include "app/components/analytics/analytics_sprint_run_card.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/components/analytics/sport_specific_section.h"
#include "app/config/metric_profiles.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "devserver/demo_data.h"
#include "app/services/demo_match_test_support.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

using test::runTask;

// The cards in a column under their headings, as the analytics body stacks them.
struct CardColumn {
    // The members below are initialised before this body runs, so column already belongs to
    // content here.
    CardColumn() {
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
    }
    void heading(const char* text) const { column->addWidget(new KvLabel(QLatin1String(text), KvTheme::sans(18, 700), KvColor::ink)); }

    // Must stay declared before column, whose initialiser uses it. The struct does not delete the
    // widget; each test hands it on to a window or a scope.
    QWidget* content = new QWidget;
    QVBoxLayout* column = new QVBoxLayout(content);
};

// Prepares real rows for a few demo players, plus a team average, before each test.
class AnalyticsSnapshotTest : public test::DemoMatchTest {
protected:
    static constexpr int kPlayers = 4;

    void SetUp() override {
        DemoMatchTest::SetUp();
        int taken = 0;
        // The counter in the predicate accepts the first kPlayers players it is asked about and
        // turns down the rest. The macro is needed because a fatal failure inside the helper would
        // otherwise end only the helper, not the set-up.
        ASSERT_NO_FATAL_FAILURE(processDemoPlayers(sessionId, [&taken](const test::DemoMatchPlayer&) { return taken++ < kPlayers; }));
        SessionDataService data(ClientSource(&svc::signedInClient));
        rows = runTask(data.getSessionDataBySession(sessionId));
        // Also guards the division by rows.size() and the rows.front() calls further down.
        ASSERT_EQ(rows.size(), size_t(kPlayers));
        // A fixed order makes rows.front() the same player whatever order the service returns.
        // Each row must have a player id, as it is dereferenced here.
        std::sort(rows.begin(), rows.end(), [](const SessionDataModel& a, const SessionDataModel& b) { return *a.player_id < *b.player_id; });
        double sprints = 0, hsr = 0;
        for (const SessionDataModel& r : rows) {
            // A row without the figure adds zero but still counts in the divisor.
            sprints += double(r.sprint_efforts.value_or(0));
            hsr += double(r.hsr_efforts.value_or(0));
        }
        // Rounded to a whole number with halves away from zero: 14 sprints over 4 rows are 3.5 and
        // become 4.
        team.sprint_efforts = std::llround(sprints / double(rows.size()));
        team.hsr_efforts = std::llround(hsr / double(rows.size()));
    }

    QString sessionId;
    std::vector<SessionDataModel> rows;
    // Only the two effort averages are filled in; the other fields stay at their defaults.
    SessionDataModel team;
};

TEST_F(AnalyticsSnapshotTest, CardsOfTheDemoMatch) {
    const SessionDataModel& row = rows.front();
    // Stops the test before it draws pictures of a row whose processing gave no distance.
    ASSERT_TRUE(row.total_distance_m && *row.total_distance_m > 0);
    for (const AnalyticsDensity density : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
        // A new window per density, so neither the setting nor the cards carry over from the
        // previous round.
        test::AnalyticsWindow w;
        w.setDensity(density);
        CardColumn cards;
        cards.heading("Distance & Speed");
        cards.column->addWidget(new AnalyticsTwoColumnGrid({new AnalyticsDistanceCard(w.container, row), new AnalyticsSpeedCard(w.container, row)}));
        cards.heading("Activity");
        cards.column->addWidget(new AnalyticsTwoColumnGrid(
            {new AnalyticsSprintRunCard(w.container, row, team), new AnalyticsIntensityCard(w.container, row)}));
        // Takes up the spare height, so the cards are not stretched apart when the column is
        // taller than they need.
        cards.column->addStretch(1);
        test::snapshotAtBothSizes(w, cards.content, QStringLiteral("analytics_cards"), density);
    }
}

// Opens the sheet anew at each window size, so that it is laid out for that size from the start.
TEST_F(AnalyticsSnapshotTest, InformationSheetOverTheCards) {
    test::AnalyticsWindow w;
    w.setDensity(AnalyticsDensity::advanced);
    auto* card = w.window.add(new AnalyticsDistanceCard(w.container, rows.front()));
    w.window.finish();
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        w.window->resize(size);
        MetricInfoSheet::show(card, QStringLiteral("hsr_distance_m"));
        // Exactly one open sheet is expected, which makes routes()[0] below the one just shown.
        ASSERT_EQ(w.routes().size(), 1);
        // The layout and the pending events are finished before the picture is taken.
        w.routes()[0]->relayout();
        QCoreApplication::processEvents();
        w.window.snapshotBothThemes(w.routes()[0], QStringLiteral("metric_info_sheet_%1x%2").arg(size.width()).arg(size.height()));
        w.routes()[0]->closeWith();
        // The sheet may take some turns of the event loop to go. Without the wait, the next round
        // could still find it and count two.
        ASSERT_TRUE(test::waitUntil([&] { return w.routes().isEmpty(); }));
    }
}

TEST_F(AnalyticsSnapshotTest, LoadMomentumAndZoneCardsOfTheDemoMatch) {
    const SessionDataModel& row = rows.front();
    // The weight is not part of the session row, so it is read from the player's own record.
    const Json player = adminRows("players", "weight_kg", {{"id", {{"_eq", row.player_id->toStdString()}}}});
    ASSERT_EQ(player.size(), 1u);
    // The row's chart cache: 300 points over 90 minutes.
    Json cache = Json::array();
    // Point i lies at i x 18 seconds, so the last one is at 299 x 18 = 5382 seconds, just under 90
    // minutes. The sine keeps the velocity between 0.5 and 6.5, which gives the chart a visible
    // wave, and 300 points are more than the chart plots, so thinning is exercised too.
    for (int i = 0; i < 300; ++i)
        cache.push_back({{"session_data_id", row.id->toStdString()}, {"elapsed_seconds", i * 18}, {"sequence_index", i},
                         {"latitude", 51.5 + i * 1e-5}, {"longitude", -0.1}, {"velocity", 3.5 + 3.0 * std::sin(i / 7.0)}});
    const Json inserted = server->execute("mutation($o: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $o) "
                                          "{ affected_rows } }",
                                          Json{{"o", cache}});
    // Failures of the mutation come back inside the response, so they are looked for there and
    // printed in full.
    ASSERT_FALSE(inserted.contains("errors")) << inserted.dump();
    // A null weight in the record becomes an empty optional instead of failing the number
    // conversion.
    const std::optional<double> weight = player[0]["weight_kg"].is_number() ? std::optional<double>(player[0]["weight_kg"].get<double>()) : std::nullopt;
    for (const AnalyticsDensity density : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
        test::AnalyticsWindow w;
        w.setDensity(density);
        CardColumn cards;
        cards.heading("Load & Recovery");
        cards.column->addWidget(new AnalyticsTwoColumnGrid({new AnalyticsLoadCard(w.container, row), new AnalyticsAccelerationCard(w.container, row)}));
        cards.heading("Advanced Metrics");
        auto* momentum = new AnalyticsMomentumCard(w.container, row, weight, *row.player_id, QStringLiteral("Player"));
        cards.column->addWidget(momentum);
        // The zone and heart rate cards are added only when the row has data for them, so the
        // pictures may hold fewer cards.
        if (row.speed_zone_distribution) cards.column->addWidget(new SpeedZoneHistogram(row.speed_zone_distribution, row.work_ratio));
        if (HeartRateCard::hasData(row)) cards.column->addWidget(new HeartRateCard(row));
        if (density == AnalyticsDensity::advanced) {
            cards.heading("Sport-Specific Metrics");
            // The soccer profile's visible columns are turned into metric keys, and the section
            // receives them as the set to show.
            const QStringList soccer = metricColumnKeys(sportMetricProfiles().find(QStringLiteral("soccer"))->visibleColumns);
            auto* sport = new SportSpecificAnalyticsSection(w.container, row, QSet<QString>(soccer.begin(), soccer.end()));
            EXPECT_FALSE(sport->cards().isEmpty());
            cards.column->addWidget(sport);
        }
        cards.column->addStretch(1);
        w.window.add(new KvScrollArea(new VisibleMetricsScope(nullptr, cards.content)));
        // Lets the scroll area take the window's whole height.
        w.window.column->setStretch(0, 1);
        // Only the advanced density is checked for the chart; it also needs the player to have a
        // weight, or the card would offer to set one instead.
        if (density == AnalyticsDensity::advanced) {
            ASSERT_TRUE(momentum->inValueState());
            ASSERT_TRUE(test::waitUntil([&] {
                // Looked up again on each poll rather than kept, since the card can rebuild and
                // replace its chart while the points load.
                auto* chart = momentum->findChild<MomentumTimeSeriesChart*>();
                return chart && chart->stateName() != QLatin1String("loading");
            }, 20000));
            EXPECT_EQ(momentum->findChild<MomentumTimeSeriesChart*>()->stateName(), QStringLiteral("chart"));
            EXPECT_LE(momentum->findChild<MomentumTimeSeriesChart*>()->series().points.size(), 100u);
        }
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            w.window->resize(size);
            QCoreApplication::processEvents();
            // The width follows the window less 48, so 1352 at 1400 and 976 at 1024. adjustSize
            // then gives the content the height it needs at that width, and the picture shows the
            // whole column rather than the part scrolled into view.
            cards.content->setFixedWidth(size.width() - 48);
            cards.content->adjustSize();
            QCoreApplication::processEvents();
            // Density and size are both in the name, so the four rounds do not overwrite each
            // other's pictures.
            const QString name = QStringLiteral("analytics_cards_ii_%1_%2x%3")
                                     .arg(density == AnalyticsDensity::basic ? QStringLiteral("basic") : QStringLiteral("advanced"))
                                     .arg(size.width())
                                     .arg(size.height());
            w.window.snapshotBothThemes(cards.content, name);
        }
    }
}

} // namespace
} // namespace kv
