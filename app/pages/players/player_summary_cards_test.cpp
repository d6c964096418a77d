// The peer benchmark card: its rows as a table, the card against the local backend (the demo
// club included) and its snapshots.
#include "app/pages/players/player_summary_cards.h"

#include "app/components/kv_filter_chip.h"
#include "app/pages/players/players_test_support.h"
#include "app/providers/player_performance/player_benchmark_ui_provider.h"
#include "devserver/demo_data.h"

#include <QTest>
#include <QVBoxLayout>

namespace kv {
namespace {

using namespace devserver::test;
using test::settle;
using test::waitUntil;

// Read once from the app's clock, so session dates, benchmark years and expected subtitles agree
// with the current year the card compares in, whatever year the tests run.
const int kYear = Clock::instance().now().toUtc().year();

TEST(ComparisonRowView, Figures) {
    // The rows cover the rounding and clamping edges. 11.2 against 10.0 is +12% and fills 11.2 /
    // 20 = 0.56; 412 against 398 is 3.5%, rounded to +4%. 99.7 against 100 is -0.3%: the text
    // rounds to "-0%" but keeps its minus and amber, although both figures print as 100. 300
    // against 100 would fill 1.5 and is held at 1.0. A missing percentile drops the "beats"
    // clause, whereas a percentile of 0 still prints it.
    struct Case {
        MetricComparison row;
        QString diff;
        KvColor color;
        double fill;
        QString detail;
    } cases[] = {
        {{QStringLiteral("Top speed"), 11.2, 10.0, QStringLiteral("m/s"), 1, 80}, QStringLiteral("+12%"), KvColor::green, 0.56,
         QStringLiteral("11.2 m/s  ·  peers 10.0 m/s  ·  beats 80% of peers")},
        {{QStringLiteral("Load"), 412, 398, QString(), 0, std::nullopt}, QStringLiteral("+4%"), KvColor::green, 412.0 / 796,
         QStringLiteral("412  ·  peers 398")},
        {{QStringLiteral("Distance / min"), 99.7, 100, QStringLiteral("m/min"), 0, 40}, QStringLiteral("-0%"), KvColor::amber, 0.4985,
         QStringLiteral("100 m/min  ·  peers 100 m/min  ·  beats 40% of peers")},
        {{QStringLiteral("HSR / session"), 300, 100, QStringLiteral("m"), 0, 100}, QStringLiteral("+200%"), KvColor::green, 1.0,
         QStringLiteral("300 m  ·  peers 100 m  ·  beats 100% of peers")},
        {{QStringLiteral("Sprint / session"), 10, 100, QStringLiteral("m"), 0, 0}, QStringLiteral("-90%"), KvColor::amber, 0.05,
         QStringLiteral("10 m  ·  peers 100 m  ·  beats 0% of peers")},
    };
    for (const Case& c : cases) {
        ComparisonRowView v(c.row, std::nullopt);
        EXPECT_EQ(v.differenceText(), c.diff) << c.row.label.toStdString();
        EXPECT_EQ(v.differenceColor(), c.color) << c.row.label.toStdString();
        // The fractions come from floating-point division, so they are compared within a
        // tolerance, while the texts must match exactly.
        EXPECT_NEAR(v.fillFraction(), c.fill, 1e-9) << c.row.label.toStdString();
        EXPECT_EQ(v.detailText(), c.detail) << c.row.label.toStdString();
        EXPECT_EQ(v.benchText(), QString());
    }
    const MetricComparison speed{QStringLiteral("Top speed"), 11.2, 10.0, QStringLiteral("m/s"), 1, 80};
    // The p50 of 9.84 takes the row's one decimal and reads 9.8. An observed benchmark names its
    // sample size; the seeded one below reads "default" instead.
    ComparisonRowView observed(speed, AgeBenchmarkOverlay{QStringLiteral("max_speed_ms"), 35, 9.84, {}, {}, QStringLiteral("observed"), kYear});
    EXPECT_EQ(observed.benchText(), QStringLiteral("bench p50 9.8 m/s  ·  n=35"));
    ComparisonRowView seed(speed, AgeBenchmarkOverlay{QStringLiteral("max_speed_ms"), 0, 9.0, {}, {}, QStringLiteral("seed"), {}});
    EXPECT_EQ(seed.benchText(), QStringLiteral("bench p50 9.0 m/s  ·  default"));
    // The benchmark line needs room of its own, so a row with an overlay must ask for more height
    // than the same row without one.
    EXPECT_GT(seed.sizeHint().height(), ComparisonRowView(speed, std::nullopt).sizeHint().height());
    // An overlay can arrive without a p50. It then gives no text at all, just as if there were no
    // overlay.
    ComparisonRowView none(speed, AgeBenchmarkOverlay{QStringLiteral("max_speed_ms"), 0, std::nullopt, {}, {}, QStringLiteral("seed"), {}});
    EXPECT_EQ(none.benchText(), QString());
    // In km and km/h the distances and speeds follow; a count or a score stays as it is.
    const MetricUnits km{DistanceUnit::kilometers, SpeedUnit::kmh};
    // 11.2 × 3.6 = 40.32, shown as 40.3, and 10.0 × 3.6 = 36.0.
    EXPECT_EQ(ComparisonRowView(speed, std::nullopt, nullptr, km).detailText(), QStringLiteral("40.3 km/h  ·  peers 36.0 km/h  ·  beats 80% of peers"));
    // The row asks for no decimals in metres, but kilometres bring two of their own; otherwise 300
    // m and 100 m would both read as 0 km.
    EXPECT_EQ(ComparisonRowView(cases[3].row, std::nullopt, nullptr, km).detailText(),
              QStringLiteral("0.30 km  ·  peers 0.10 km  ·  beats 100% of peers"));
    EXPECT_EQ(ComparisonRowView(cases[1].row, std::nullopt, nullptr, km).detailText(), QStringLiteral("412  ·  peers 398"));
    // The conversion starts from the stored value: 9.84 × 3.6 = 35.42 gives 35.4, while converting
    // the already rounded 9.8 would give 35.3.
    EXPECT_EQ(ComparisonRowView(speed, AgeBenchmarkOverlay{QStringLiteral("max_speed_ms"), 35, 9.84, {}, {}, QStringLiteral("observed"), kYear},
                                nullptr, km).benchText(),
              QStringLiteral("bench p50 35.4 km/h  ·  n=35"));

    EXPECT_EQ(benchmarkMetricKeyFor(QStringLiteral("HSR / session")), QStringLiteral("hsr_distance_m"));
    EXPECT_EQ(benchmarkMetricKeyFor(QStringLiteral("Distance")), std::nullopt);
    // U16 is also among the played categories, yet it must come out once, at the front, with U18
    // and Senior keeping their order.
    EXPECT_EQ(PlayerComparisonCard::_orderedCategories(QStringLiteral("U16"), {QStringLiteral("U18"), QStringLiteral("U16"), QStringLiteral("Senior")}),
              (QStringList{"U16", "U18", "Senior"}));
}

// Fixture that writes players, sessions and metrics straight into the test backend and then shows
// the card in a window. Tests insert their rows before calling card(), because the roster is read
// once and kept, and a player added later could be missed.
class ComparisonCardTest : public test::PlayerScreensTest {
protected:
    // The number becomes the last twelve digits of the id, so it must differ between the players
    // of one test. The extra fields are taken by value and completed here; a name, coach or
    // managed flag passed in them is overwritten.
    std::string player(int n, const char* first, Json extra = Json::object()) {
        char id[40];
        std::snprintf(id, sizeof id, "9e000000-0000-4000-8000-%012d", n);
        extra["id"] = id;
        extra["first_name"] = first;
        extra["last_name"] = "Lee";
        extra["coach_id"] = coachA;
        extra["is_managed"] = true;
        insertRow("players", extra);
        return id;
    }
    // Adds one session in which each listed player has an attendance row and a metrics row. The
    // number sets both the id and the day, so session 1 falls on 4 January of the current year.
    void session(int n, const std::string& coach, const char* category, const std::vector<std::tuple<std::string, const char*, double>>& rows) {
        char id[40];
        std::snprintf(id, sizeof id, "9f000000-0000-4000-8000-%012d", n);
        const std::string date = DateTime::utc(kYear, 1, 3 + n).toIso8601String().toStdString();
        insertRow("sessions", {{"id", id}, {"name", "S"}, {"user_id", coach}, {"date", date}});
        for (const auto& [p, position, speed] : rows) {
            insertRow("session_players", {{"session_id", id}, {"player_id", p}, {"category_at_session", category}, {"position", position}});
            // The other metrics rise with the speed, so every metric ranks the players alike. A
            // speed of 9.0 gives 98 m/min, 5810 m in total, a load of 290 and 1080 m of HMLD.
            insertRow("session_data", {{"session_id", id}, {"player_id", p}, {"max_speed_ms", speed}, {"distance_per_min", 80 + speed * 2},
                                       {"total_distance_m", 5000 + speed * 90}, {"load_score", 200 + speed * 10}, {"hmld_distance_m", 900 + speed * 20}});
        }
    }
    PlayerComparisonCard* card(const std::string& id) {
        auto* host = new QWidget;
        auto* v = new QVBoxLayout(host);
        v->setContentsMargins(24, 24, 24, 24);
        auto* shown = new PlayerComparisonCard(*c, QString::fromStdString(id), host);
        v->addWidget(shown);
        // The stretch takes up the spare height, so the card keeps its natural size in the
        // snapshots.
        v->addStretch();
        open(host, 1400, 900);
        return shown;
    }
    // Waits for exactly that many rows and gives false after 20 seconds. Callers assert on it,
    // since they index into the rows next.
    bool waitRows(PlayerComparisonCard* card, int n) {
        return waitUntil([&] { return card->rows().size() == n; }, 20000);
    }
};

TEST_F(ComparisonCardTest, AbsentWithoutAPeerGroupAndEmptyWithoutSessions) {
    // Both players stand before the roster is first read (it is kept for the run).
    const std::string nobody = player(1, "Nobody");
    const std::string ann = player(2, "Ann", {{"age_group", "U16"}});
    PlayerComparisonCard* absent = card(nobody);
    // A card that stays hidden gives no change to wait for, so the test lets the event loop run a
    // little before checking.
    settle(20);
    EXPECT_FALSE(absent->isVisible());
    EXPECT_FALSE(absent->shownCategory());

    PlayerComparisonCard* empty = card(ann);
    // The age group alone is enough for a peer group: the card is visible and titled, but without
    // sessions it has neither chips nor rows.
    ASSERT_TRUE(waitUntil([&] { return empty->subtitle() == QStringLiteral("No U16 sessions this year yet"); }, 20000)) << empty->subtitle().toStdString();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("VS U16"));
    EXPECT_TRUE(empty->categoryChips().isEmpty());
    EXPECT_TRUE(empty->positionChips().isEmpty());
    EXPECT_TRUE(empty->rows().isEmpty());
    EXPECT_EQ(c->read(playerBenchmarkUiProvider(QString::fromStdString(ann))).category, QStringLiteral("U16")); // hydrated
    bothSizes(QStringLiteral("player_comparison_card_empty"));
}

TEST_F(ComparisonCardTest, RowsChipsAndScopes) {
    const std::string ann = player(1, "Ann", {{"age_group", "U16"}, {"preferred_sport", "rugby"}});
    const std::string amy = player(2, "Amy"), ava = player(3, "Ava"), abi = player(4, "Abi");
    // Another coach's player (the fixture's own rows keep their ids).
    const std::string bob = "9e000000-0000-4000-8000-000000000099";
    insertRow("players", {{"id", bob}, {"first_name", "Bob"}, {"coach_id", coachB}});
    // Four of the five U16 players belong to one coach and the fifth to another, so the expected
    // count of five proves that the comparison reaches across coaches. Ann's faster U18 session
    // must not leak into her U16 figure.
    session(1, coachA, "U16", {{ann, "Wing", 9.0}, {amy, "Wing", 8.0}, {ava, "Centre", 7.5}, {abi, "Prop", 6.5}});
    session(2, coachB, "U16", {{bob, "Prop", 8.5}});
    session(3, coachA, "U18", {{ann, "Centre", 9.2}});
    // Only Wing and Centre are given a group; Prop has none, which keeps both Props out of the
    // Backs comparison below.
    insertRow("sport_positions", {{"sport", "rugby"}, {"position", "Wing"}, {"position_group", "Backs"}});
    insertRow("sport_positions", {{"sport", "rugby"}, {"position", "Centre"}, {"position_group", "Backs"}});
    insertRow("position_age_benchmarks", {{"sport", "rugby"}, {"category", "U16"}, {"metric_key", "max_speed_ms"}, {"p50", 7.9},
                                          {"sample_size", 0}, {"source", "seed"}});
    // This benchmark is tied to the Backs group, while the seeded one above has no group. The two
    // p50 values differ so that the text shows which one the card picked.
    insertRow("position_age_benchmarks", {{"sport", "rugby"}, {"category", "U16"}, {"metric_key", "max_speed_ms"}, {"p50", 8.1},
                                          {"sample_size", 35}, {"source", "observed"}, {"competition_year", kYear}, {"position_group", "Backs"}});

    PlayerComparisonCard* shown = card(ann);
    ASSERT_TRUE(waitRows(shown, 4)) << shown->subtitle().toStdString();
    EXPECT_EQ(shown->title(), QStringLiteral("VS U16"));
    EXPECT_EQ(shown->subtitle(), QStringLiteral("5 players at this level · ") + QString::number(kYear));
    QStringList categories, positions;
    for (KvFilterChip* chip : shown->categoryChips()) categories << chip->accessibleName() + (chip->isSelected() ? "*" : "");
    for (KvFilterChip* chip : shown->positionChips()) positions << chip->accessibleName() + (chip->isSelected() ? "*" : "");
    EXPECT_EQ(categories, (QStringList{"U16*", "U18"}));
    // Chips follow Ann's own positions in the chosen category. Prop gets none although two others
    // played it at U16, nor does Centre, which she played at U18 only.
    EXPECT_EQ(positions, (QStringList{"ALL*", "WING"}));
    EXPECT_EQ(shown->rows()[0]->row().label, QStringLiteral("Top speed"));
    // The mean includes Ann herself: (9.0 + 8.0 + 7.5 + 6.5 + 8.5) / 5 = 7.9 m/s, or 28.4 km/h.
    // Leaving her out would give 27.5. The percentile counts only the others, hence 100%.
    EXPECT_EQ(shown->rows()[0]->detailText(), QStringLiteral("32.4 km/h  ·  peers 28.4 km/h  ·  beats 100% of peers"));
    EXPECT_EQ(shown->rows()[0]->benchText(), QStringLiteral("bench p50 28.4 km/h  ·  default"));
    bothSizes(QStringLiteral("player_comparison_card"));

    // WING: two Wings, so the Backs family (Wing and Centre): three players, eight metrics where measured.
    QTest::mouseClick(shown->chip(QStringLiteral("WING")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown->title() == QStringLiteral("VS U16 · BACKS"); }, 20000)) << shown->title().toStdString();
    // The title can change before the new comparison has loaded, so the rows are awaited
    // separately before the first one is read.
    ASSERT_TRUE(waitUntil([&] { return !shown->rows().isEmpty(); }, 20000));
    EXPECT_EQ(shown->subtitle(), QStringLiteral("3 players at this level · ") + QString::number(kYear));
    EXPECT_EQ(shown->rows()[0]->benchText(), QStringLiteral("bench p50 29.2 km/h  ·  n=35"));
    // The stored filter is the position as played, not the chip's upper-case label or the group it
    // was widened to.
    EXPECT_EQ(c->read(playerBenchmarkUiProvider(QString::fromStdString(ann))).positionFilter, QStringLiteral("Wing"));

    // A category chip resets the position filter.
    QTest::mouseClick(shown->chip(QStringLiteral("U18")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown->title() == QStringLiteral("VS U18"); }, 20000)) << shown->title().toStdString();
    EXPECT_EQ(c->read(playerBenchmarkUiProvider(QString::fromStdString(ann))).positionFilter, std::nullopt);
    // Either state ends the wait, because the single U18 player may lead to the empty text or to
    // position chips. Both must come without rows, as there is nobody to compare with.
    ASSERT_TRUE(waitUntil([&] { return shown->subtitle() == QStringLiteral("No U18 sessions this year yet") || !shown->positionChips().isEmpty(); }, 20000));
    EXPECT_TRUE(shown->rows().isEmpty()); // one player in U18
}

// The demo club, with a metric row for every attending player: a U16 player's card.
TEST_F(ComparisonCardTest, DemoAcademyPlayer) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    const Json attended = adminRows("session_players", "session_id player_id", {{"status", {{"_eq", "attended"}}}});
    Json rows = Json::array();
    // A fixed start value makes the generated figures repeat on each run for the same row order,
    // which the snapshots rely on. The unsigned multiplication simply wraps at 32 bits.
    uint32_t k = 7;
    for (const Json& sp : attended) {
        k = k * 1103515245u + 12345u;
        // The shifts take different bits of one number for each metric. Distances run from 4500 to
        // 7499 m and speeds from 7.0 to 8.9 m/s in tenths.
        rows.push_back({{"session_id", sp["session_id"]}, {"player_id", sp["player_id"]}, {"total_distance_m", 4500.0 + (k >> 8) % 3000},
                        {"distance_per_min", 70.0 + (k >> 12) % 40}, {"max_speed_ms", 7.0 + double((k >> 4) % 20) / 10},
                        {"load_score", 250.0 + (k >> 16) % 200}});
    }
    seed("mutation($o: [session_data_insert_input!]!) { insert_session_data(objects: $o) { affected_rows } }", {{"o", rows}});
    // SetUp signed in another coach; the switch must come before the card is built, so that it
    // loads as the demo club's coach.
    signInHolder(devserver::demoCoachId);
    const Json mason = adminRows("players", "id", {{"first_name", {{"_eq", "Mason"}}}});
    ASSERT_EQ(mason.size(), 1u);
    PlayerComparisonCard* shown = card(mason[0]["id"].get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return !shown->rows().isEmpty(); }, 30000)) << shown->subtitle().toStdString();
    EXPECT_EQ(shown->title(), QStringLiteral("VS U16"));
    EXPECT_EQ(shown->subtitle(), QStringLiteral("8 players at this level · ") + QString::number(kYear));
    EXPECT_EQ(shown->rows()[0]->benchText(), QStringLiteral("bench p50 28.4 km/h  ·  default"));
    QStringList positions;
    for (KvFilterChip* chip : shown->positionChips()) positions << chip->accessibleName();
    EXPECT_EQ(positions, (QStringList{"ALL", "CENTRAL MIDFIELDER"}));
    bothSizes(QStringLiteral("player_comparison_card_demo"));
    // Two central midfielders: the Midfielders family.
    QTest::mouseClick(shown->chip(QStringLiteral("CENTRAL MIDFIELDER")), Qt::LeftButton);
    // As with the Wings above, two players in the position are too few, so the comparison widens
    // to the position's group and the title names that group.
    ASSERT_TRUE(waitUntil([&] { return shown->title() == QStringLiteral("VS U16 · MIDFIELDERS"); }, 20000)) << shown->title().toStdString();
}

} // namespace
} // namespace kv
