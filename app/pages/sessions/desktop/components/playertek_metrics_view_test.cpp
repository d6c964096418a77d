/*
 * Checks the team metrics table in two layers. The first tests call the data functions directly
 * with small rows and compare segment options, highlight figures and cell texts in both sets of
 * display units. The later ones put the real widget in a test window and drive it with mouse,
 * keyboard and resizing, reading the result back through the view's accessors. Both layers build
 * on the same row and name helpers, so the expected texts follow from the few numbers in
 * metricsInput().
 */
#include "app/pages/sessions/desktop/components/playertek_metrics_view.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_filter_chip.h"
#include "app/models/session_drill_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace kv {
namespace {

SessionDataModel metricsRow(const char* player, std::optional<double> distance, std::optional<int64_t> impacts = std::nullopt,
                            const char* drill = nullptr) {
    SessionDataModel r;
    if (player) r.player_id = QString::fromLatin1(player);
    r.total_distance_m = distance;
    r.impact_count = impacts;
    r.max_speed_ms = distance ? std::optional<double>(*distance / 1000) : std::nullopt;
    r.full_or_drill = drill ? QStringLiteral("DRILL") : QStringLiteral("FULL");
    if (drill) r.drill_id = QString::fromLatin1(drill);
    return r;
}

MetricColumns metricsColumns(std::initializer_list<const char*> keys) {
    MetricColumns out;
    for (const char* k : keys) out.push_back(metricColumnForKey(QString::fromLatin1(k)));
    return out;
}

// "p-7e0000ff" is left out on purpose in this map, so its row exercises the fallback name.
const std::map<QString, QString> kMetricsNames = {{"p-ann", "Ann Archer"}, {"p-ben", "Ben Baker"}, {"p-cara", "Cara Cole"}};

// Four full-session rows plus three drill rows. Ben has no distance, which tests where a missing
// value sorts, and no row sets the last column's metric, so that column shows dashes.
PlayertekMetricsView::Input metricsInput() {
    PlayertekMetricsView::Input in;
    in.sessionId = QStringLiteral("s1");
    in.columns = metricsColumns({"total_distance_m", "impact_count", "max_speed_ms", "activity_distance_2ms"});
    in.allColumns = allMetricColumns();
    in.rows = {metricsRow("p-ann", 5200, 12), metricsRow("p-ben", std::nullopt, 7), metricsRow("p-cara", 6100, 3),
               metricsRow("p-7e0000ff", 4000, 1)};
    // The full rows are part of allRows too; the drill rows follow them, two for d1 and one for
    // d2.
    in.allRows = in.rows;
    in.allRows.push_back(metricsRow("p-ann", 800, 2, "d1"));
    in.allRows.push_back(metricsRow("p-cara", 900, 1, "d1"));
    in.allRows.push_back(metricsRow("p-ann", 400, 1, "d2"));
    in.playerNames = kMetricsNames;
    in.highlightMetrics = {{QStringLiteral("total_distance_m"), QStringLiteral("Top Distance"), MaterialIcon{QStringLiteral("straighten")},
                            MetricAggregation::leader},
                           {QStringLiteral("impact_count"), QStringLiteral("Team Impacts"), MaterialIcon{QStringLiteral("bolt")},
                            MetricAggregation::sum}};
    // Just d1 is described in the session, so d2 has rows but no name and must get one from its
    // position.
    SessionDrillModel drill;
    drill.id = QStringLiteral("d1");
    drill.name = QStringLiteral("Rondo");
    in.session.session_drills = std::vector<SessionDrillModel>{drill};
    return in;
}

// Reads the names in shown order, which makes the result a direct check of the sort.
QStringList metricsNames(const PlayertekMetricsView& v) {
    QStringList out;
    for (int r = 0; r < v.rowCount(); ++r) out << v.rowTexts(r).first();
    return out;
}

TEST(PlayertekMetricsDataTest, SegmentsHighlightsAndCells) {
    const PlayertekMetricsView::Input in = metricsInput();
    // No drill rows: one option; two drills: three, the unnamed one by its place.
    EXPECT_EQ(buildSegmentOptions(in.session, in.rows).size(), 1u);
    // "Segment 2" counts among the drills: d2 is the second one, with the full session not
    // counted.
    EXPECT_EQ(buildSegmentOptions(in.session, in.allRows),
              (std::vector<SegmentOption>{{"full", "Full Session"}, {"d1", "Rondo"}, {"d2", "Segment 2"}}));
    // The period shares its id with the drill named "Rondo", so the expected "First Half" shows
    // that a period's name wins over a drill's.
    SessionMatchPeriodModel half;
    half.id = QStringLiteral("d1");
    half.periodName = QStringLiteral("First Half");
    SessionModel withPeriod = in.session;
    withPeriod.session_match_periods = std::vector<SessionMatchPeriodModel>{half};
    EXPECT_EQ(buildSegmentOptions(withPeriod, in.allRows)[1].label, "First Half");
    // Ann's 800 m and Cara's 900 m rows carry d1; the full rows passed beside them must not be
    // counted.
    EXPECT_EQ(segmentRows(QStringLiteral("d1"), in.rows, in.allRows).size(), 2u);

    struct Case {
        std::vector<std::optional<int64_t>> impacts;
        MetricAggregation aggregation;
        const char* expected;
    };
    // A sum stays whole below a thousand (800 + 12 = 812) and is shortened above it (1530 becomes
    // "1.5k"), while avg and max keep one digit. Missing values are skipped, and a metric with no
    // value at all gives the dash.
    const Case cases[] = {
        {{800, 12}, MetricAggregation::sum, "812"},   {{1000, 530}, MetricAggregation::sum, "1.5k"},
        {{10, 11, 12}, MetricAggregation::avg, "11.0"}, {{3, 9, std::nullopt}, MetricAggregation::max, "9.0"},
        {{std::nullopt}, MetricAggregation::sum, "—"},  {{2, 5}, MetricAggregation::leader, "Unknown"},
    };
    for (const Case& c : cases) {
        std::vector<SessionDataModel> rows;
        for (const auto& v : c.impacts) rows.push_back(metricsRow("p-zed", 1, v));
        // Only the first row gets a known player. In the leader case the highest value, 5, belongs
        // to the second row's "p-zed", who has no name, hence "Unknown".
        rows.front().player_id = QStringLiteral("p-ann");
        const HighlightMetricDef h{QStringLiteral("impact_count"), QStringLiteral("Impacts"), MaterialIcon{}, c.aggregation};
        EXPECT_EQ(computeHighlightValue(h, rows, kMetricsNames, allMetricColumns()), c.expected) << c.expected;
    }
    // A key outside the columns reads the row's stored number; no formatter: one digit.
    const MetricColumnDef bare{QStringLiteral("hie_count"), QStringLiteral("HIE"), QString(), nullptr, nullptr};
    // The row starts without a hie_count, so the same column is checked first as missing, then
    // with a value.
    SessionDataModel r = metricsRow("p-ann", 1);
    EXPECT_EQ(formatMetricCell(bare, r), "—");
    r.hie_count = 4;
    EXPECT_EQ(formatMetricCell(bare, r), "4.0");
}

TEST(PlayertekMetricsDataTest, DistancesAndSpeedsFollowTheDisplayUnits) {
    // The helper also sets speeds of 40 and 25.5 from these distances; both are replaced below.
    SessionDataModel ann = metricsRow("p-ann", 40000), ben = metricsRow("p-ben", 25500);
    // The fractions separate rounding from adding: the cell shows 3000, while the sum 3000.4 +
    // 2599.6 is exactly 5600.
    ann.hsr_distance_m = 3000.4;
    ben.hsr_distance_m = 2599.6;
    ann.sprint_distance_m = 800;
    // 8.04 m/s is 28.94 km/h and reads "28.9"; converting the already rounded 8.0 would give 28.8,
    // so this catches rounding before conversion.
    ann.max_speed_ms = 8.04;
    ben.max_speed_ms = 7.0;
    const std::vector<SessionDataModel> rows = {ann, ben};
    // The vendor view's distance column reads kilometres; it follows the display unit all the same.
    const MetricColumns columns = {metricColumnForKey("total_distance_m"), metricColumnForKey("hsr_distance_m"),
                                   metricColumnForKey("sprint_distance_m"), metricColumnForKey("max_speed_ms"), playertekColumns().front()};
    // Rows, names and columns stay fixed, leaving the key, the aggregation and the units to vary.
    const auto highlight = [&](const char* key, MetricAggregation a, MetricUnits units) {
        return computeHighlightValue({QString::fromLatin1(key), QString(), MaterialIcon{}, a}, rows, kMetricsNames, columns, units);
    };
    struct Case {
        MetricUnits units;
        QStringList unitLines, annCells, highlights;
    };
    // The highlights are, in order, the summed distance, the summed hsr_distance_m, the highest
    // speed and the hsr_distance_m leader. The last is a name, so it must be the same in both unit
    // sets and carry no unit.
    const Case cases[] = {
        {{DistanceUnit::meters, SpeedUnit::ms},
         {"(m)", "(m)", "(m)", "(m/s)", "(m)"},
         {"40000", "3000", "800", "8.0", "40000"},
         {"65500 m", "5600 m", "8.0 m/s", "Ann Archer"}},
        {{DistanceUnit::kilometers, SpeedUnit::kmh},
         {"(km)", "(km)", "(km)", "(km/h)", "(km)"},
         {"40.00", "3.00", "0.80", "28.9", "40.00"},
         {"65.50 km", "5.60 km", "28.9 km/h", "Ann Archer"}},
    };
    for (const Case& c : cases) {
        // Row 0 is Ann, and column positions here count metrics alone, without the name column.
        const PlayertekMetricsTexts texts(columns, rows, kMetricsNames, c.units.distance, c.units.speed);
        QStringList unitLines, annCells;
        for (int i = 0; i < texts.columnCount(); ++i) {
            unitLines << texts.unit(i);
            annCells << texts.cell(0, i);
        }
        EXPECT_EQ(unitLines, c.unitLines);
        EXPECT_EQ(annCells, c.annCells);
        EXPECT_EQ(QStringList({highlight("total_distance_m", MetricAggregation::sum, c.units),
                               highlight("hsr_distance_m", MetricAggregation::sum, c.units),
                               highlight("max_speed_ms", MetricAggregation::max, c.units),
                               highlight("hsr_distance_m", MetricAggregation::leader, c.units)}),
                  c.highlights);
    }
    // A figure of a plain metric keeps its unit.
    ann.load_score = 6;
    // No display units are passed; "AU" must come from the metric itself.
    EXPECT_EQ(computeHighlightValue({"load_score", QString(), MaterialIcon{}, MetricAggregation::avg}, {ann}, kMetricsNames, allMetricColumns()),
              "6.0 AU");
}

class PlayertekMetricsViewTest : public ::testing::Test {
protected:
    // 1400 pixels is well above the 600 limit, so tests start with the table rather than the
    // cards.
    void SetUp() override { window = std::make_unique<test::Window>(1400, 900); }
    // Replaces the input's onOpenPlayer with one that records ids in opened, then lets pending
    // events run so that the view is laid out before a test reads positions.
    PlayertekMetricsView* show(PlayertekMetricsView::Input in) {
        in.onOpenPlayer = [this](const QString& id) { opened << id; };
        auto* v = window->add(new PlayertekMetricsView(std::move(in)), Qt::Alignment());
        window->finish();
        QCoreApplication::processEvents();
        return v;
    }
    // Takes a header section, where 0 is the player column, so metric n sits in section n + 1. A
    // plain click lands 12 pixels from the section's left edge, away from the icon.
    void clickHeader(PlayertekMetricsView* v, int section, bool onIcon = false) {
        PlayertekMetricsHeader* h = v->header();
        const QRect icon = h->infoIconRect(section);
        const QPoint at = onIcon ? icon.center() : QPoint(h->sectionViewportPosition(section) + 12, h->height() / 2);
        // The click goes to the viewport because a QHeaderView is a scroll area and its sections
        // live there.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<test::Window> window;
    QStringList opened;
};

TEST_F(PlayertekMetricsViewTest, SortsByHeaderExplainsByIconAndOpensPlayers) {
    PlayertekMetricsView* v = show(metricsInput());
    ASSERT_NE(v->table(), nullptr);
    EXPECT_EQ(v->headers(), QStringList({"Player", "Total Distance\n(m)", "Impacts", "Max Speed\n(km/h)",
                                         "Activity Distance (>7.2 km/h)\n(m)"}));
    // Cara leads with 6100 m, and 12 + 7 + 3 + 1 = 23 impacts. Counting the drill rows as well
    // would give 27.
    EXPECT_EQ(v->highlightValues(), QStringList({"Cara Cole", "23"}));
    EXPECT_EQ(v->segmentChips().size(), 3);
    // Initially descending by the first metric: the missing distance last.
    EXPECT_EQ(metricsNames(*v), QStringList({"Cara Cole", "Ann Archer", "Player p-7e00", "Ben Baker"}));
    // 6.1 m/s * 3.6 = 21.96, shown as 22.0.
    EXPECT_EQ(v->rowTexts(0), QStringList({"Cara Cole", "6100", "3", "22.0", "—"}));
    window->snapshotBothSizes(QStringLiteral("playertek_metrics_view"));

    // The sorted heading reverses (ascending: missing first); another starts ascending.
    clickHeader(v, 1);
    EXPECT_EQ(metricsNames(*v), QStringList({"Ben Baker", "Player p-7e00", "Ann Archer", "Cara Cole"}));
    clickHeader(v, 2);
    // Section 2 is metric 1, the impacts; the lowest count, 1, belongs to the player without a
    // name.
    EXPECT_EQ(v->viewState().sortColumn, 1);
    EXPECT_TRUE(v->viewState().ascending);
    EXPECT_EQ(metricsNames(*v).first(), "Player p-7e00");

    // The icon asks for the explanation and does not sort.
    QSignalSpy info(v, &PlayertekMetricsView::metricInfoRequested);
    // Section 3 is the top speed. The sort staying on metric 1 proves that the icon click was not
    // also taken as a heading click.
    clickHeader(v, 3, true);
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0][0].toString(), "max_speed_ms");
    EXPECT_EQ(v->viewState().sortColumn, 1);

    // A row opens its player, by click and by Enter.
    QTableView* t = v->table();
    // Ascending by impacts the rows are 1, 3, 7 and 12, so row 3 is Ann.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(3, 1)).center());
    t->setFocus();
    // Return acts on the current index, so it is set explicitly. The two ids expected below are
    // one from the click and one from the key.
    t->setCurrentIndex(t->model()->index(3, 1));
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({"p-ann", "p-ann"}));

    // A drill chip shows that drill's rows, and the choice is reported to the owner.
    std::optional<PlayertekMetricsView::ViewState> reported;
    // Set after the sorting steps, so what is reported can only come from the chip.
    v->setOnViewStateChanged([&](const PlayertekMetricsView::ViewState& s) { reported = s; });
    QTest::mouseClick(v->segmentChips()[1], Qt::LeftButton);
    // Waits for the new rows instead of reading them right after the click; d1 has two, Ann's and
    // Cara's.
    ASSERT_TRUE(test::waitUntil([&] { return v->rowCount() == 2; }));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->segment, "d1");
}

TEST_F(PlayertekMetricsViewTest, CardsBelow600AndTheTableFrom600) {
    PlayertekMetricsView::Input in = metricsInput();
    // Without drill rows there is a single segment option, and then no chips are shown.
    in.allRows = in.rows;
    in.highlightMetrics.clear();
    PlayertekMetricsView* v = show(in);
    EXPECT_TRUE(v->segmentChips().isEmpty());
    // Crosses the limit in both directions, so switching back to cards is tested as well as
    // leaving them; 600 itself must give the table.
    for (const int width : {599, 600, 599}) {
        window->widget->resize(width, 900);
        ASSERT_TRUE(test::waitUntil([&] { return v->showsCards() == (width < 600); })) << width;
        // Table and cards exclude each other: the table pointer must be null while cards are
        // shown.
        EXPECT_EQ(v->table() != nullptr, width >= 600);
    }
    window->widget->resize(599, 900);
    QCoreApplication::processEvents();
    // The cards are looked up after the last switch, since the earlier ones belong to a layout
    // that has been replaced.
    QList<QWidget*> cards = v->cards()->findChildren<QWidget*>(QStringLiteral("playerCard"));
    ASSERT_EQ(cards.size(), 4);
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("playertek_metrics_cards_599"));
    QTest::mouseClick(cards.first(), Qt::LeftButton);
    // Cara's card comes first because the cards follow the initial sort too, descending by
    // distance with 6100 m on top.
    EXPECT_EQ(opened, QStringList({"p-cara"}));
}

} // namespace
} // namespace kv
