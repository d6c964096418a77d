// The player analytics figures: team means, headline texts, comparisons and the history trend.
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"

#include "app/components/analytics/analytics_speed_card.h"
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "app/utils/date_text.h"

#include <gtest/gtest.h>
#include <cmath>

namespace kv {
namespace {

// Sets only the id, one plain metric and one count; the other metrics stay absent, and the team
// means test relies on that.
SessionDataModel figuresRow(std::optional<QString> id, std::optional<double> distance, std::optional<int64_t> sprints) {
    SessionDataModel r;
    r.id = std::move(id);
    r.total_distance_m = distance;
    r.sprint_efforts = sprints;
    return r;
}

// Distance stands for the metrics whose mean is kept as it is, and sprints for the counts that are
// rounded.
TEST(PlayerAnalyticsFiguresTest, TeamMeansSkipMissingValuesAndRowsWithoutId) {
    // In the halves case the distances give (4000 + 5000) / 2 = 4500 and the sprints (3 + 2) / 2 =
    // 2.5, which rounds to 3. In the missing id case the 9000 and 9 are far from the other row, so
    // counting them by mistake would show at once: the distance would become 6500 and the sprints
    // 5.
    const struct {
        const char* name;
        std::vector<SessionDataModel> rows;
        std::optional<double> distance;
        std::optional<int64_t> sprints;
    } cases[] = {
        {"a missing value is left out, not counted as 0", {figuresRow("a", 5000, 3), figuresRow("b", std::nullopt, std::nullopt)}, 5000, 3},
        {"halves round away from zero", {figuresRow("a", 4000, 3), figuresRow("b", 5000, 2)}, 4500, 3},
        {"a row without id counts for nothing", {figuresRow("a", 4000, 1), figuresRow(std::nullopt, 9000, 9)}, 4000, 1},
        {"no row has the value", {figuresRow("a", std::nullopt, std::nullopt)}, std::nullopt, std::nullopt},
        {"no row with an id", {figuresRow(std::nullopt, 9000, 9)}, std::nullopt, std::nullopt},
        {"no rows", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const SessionDataModel team = playerAnalyticsTeamAverages(c.rows);
        EXPECT_EQ(team.total_distance_m, c.distance) << c.name;
        EXPECT_EQ(team.sprint_efforts, c.sprints) << c.name;
        // The means describe no single stored row, so the result must not carry over an id from
        // its input.
        EXPECT_FALSE(team.id.has_value()) << c.name;
        // figuresRow leaves this metric unset, so its mean has to be none in each case, not 0.
        EXPECT_FALSE(team.hsr_efforts.has_value()) << c.name;
    }
}

// The blocks below share one session and one row and change them step by step, so their order
// matters: a field set in one block is still set in the next unless it is reset.
TEST(PlayerAnalyticsFiguresTest, MinutesPbAlertAndContextLine) {
    SessionModel session;
    SessionDataModel row;
    // Seconds are rounded to the nearest minute: 29 gives 0, 59 gives 1, 5399 (89.98 minutes)
    // gives 90 and 5430 (90.5) gives 91. The expected 30 in those last two must lose to the
    // measured time. With 0 seconds the expected 90 is used, and an expected 0 counts as absent
    // and leaves the text empty.
    const struct {
        std::optional<int64_t> seconds;
        std::optional<int64_t> expected;
        const char* text;
    } minutes[] = {{59, std::nullopt, "1'"}, {29, std::nullopt, "0'"}, {5430, 30, "91'"}, {5399, 30, "90'"},
                   {0, 90, "90'"},          {std::nullopt, 0, ""},      {std::nullopt, std::nullopt, ""}};
    for (const auto& m : minutes) {
        row.time_on_pitch_seconds = m.seconds;
        session.expected_duration_minutes = m.expected;
        EXPECT_EQ(playerAnalyticsMinutesLabel(session, row), QString::fromUtf8(m.text)) << m.text;
    }
    // A recorded row reads its span from first to last sample: a 90-minute match whose half time
    // is off the pitch is 90', a recording of 9 min 59.9 s is 10'.
    session.expected_duration_minutes = 80;
    // In the first row the sources disagree: the span is 90 minutes, the time on pitch 84 (5040
    // seconds) and the expected duration 80, so 90' can only come from the span. In the other two
    // rows span and time on pitch round to the same minute, so they check the rounding, not the
    // priority.
    const struct {
        const char *first, *last;
        int64_t onPitch;
        const char* text;
    } spans[] = {{"2026-12-15T10:00:00.000Z", "2026-12-15T11:30:00.000Z", 5040, "90'"},
                 {"2026-12-12T17:00:00.000Z", "2026-12-12T17:09:59.900Z", 598, "10'"},
                 {"2026-12-12T17:10:00.000Z", "2026-12-12T17:11:59.000Z", 120, "2'"}};
    for (const auto& sp : spans) {
        row.time_on_pitch_seconds = sp.onPitch;
        row.detailed_metrics = Json{{"start_time", sp.first}, {"end_time", sp.last}};
        EXPECT_EQ(playerAnalyticsMinutesLabel(session, row), QString::fromUtf8(sp.text)) << sp.text;
    }
    row.detailed_metrics.reset();

    PlayerModel player;
    player.personal_max_speed_ms = 9.30;
    // The gaps to 9.30 are 0.005, 0.01, 0.01, 0.02 and 0.1. The two of 0.01 sit right on the
    // limit, where binary fractions could tip the difference over it; the small slack in the
    // function keeps them inside.
    const struct {
        double speed;
        bool alert;
    } alerts[] = {{9.305, true}, {9.31, true}, {9.29, true}, {9.32, false}, {9.2, false}};
    for (const auto& a : alerts) {
        row.max_speed_ms = a.speed;
        EXPECT_EQ(playerAnalyticsPbAlert(&player, row).has_value(), a.alert) << a.speed;
    }
    EXPECT_EQ(playerAnalyticsPbAlert(nullptr, row), std::nullopt);
    row.max_speed_ms = 9.305;
    EXPECT_EQ(playerAnalyticsPbAlert(&player, row), QStringLiteral("New top-speed PB"));

    // Held in a local for the rest of the test, because the dates expected below are written the
    // American way, month first.
    const ScopedDisplayLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
    // The session has no date or segments yet and the row has no pod, so no part is added and no
    // stray separator may appear.
    EXPECT_EQ(playerAnalyticsContextLine(session, SessionDataModel{}), QString());
    session.date = DateTime::local(2026, 3, 3, 9, 0, 0);
    // The row below has no player, so these segments are counted without regard to whose they are.
    session.session_segments = std::vector<SegmentModel>(2);
    SessionDataModel synced;
    synced.pod_label = QStringLiteral("POD 7");
    EXPECT_EQ(playerAnalyticsContextLine(session, synced), QStringLiteral("Mar 3, 2026 · 2 segments · POD 7"));
    auto pod = std::make_shared<PodModel>();
    pod->name = QStringLiteral("Blue 3");
    // The label "POD 7" is still set on the row, so the expected "Blue 3" shows that the pod's
    // name wins over it.
    synced.pod = pod;
    session.session_segments = std::vector<SegmentModel>(1);
    EXPECT_EQ(playerAnalyticsContextLine(session, synced), QStringLiteral("Mar 3, 2026 · 1 segment · Blue 3"));
    // Only the row's player's segments count: his copies stand for the session-wide ones.
    const auto seg = [](std::optional<QString> player) {
        SegmentModel m;
        m.player_id = std::move(player);
        return m;
    };
    // Two segments for the whole session, two for p1 and two for p2. Counting the lot would give
    // 6, and adding p1's copies to the session-wide ones would give 4, so the expected 2 rules out
    // both mistakes.
    session.session_segments = std::vector<SegmentModel>{seg(std::nullopt), seg(std::nullopt), seg("p1"), seg("p1"), seg("p2"), seg("p2")};
    // With pod and label cleared the line holds just the date and the segment count, which is what
    // the cases below compare.
    synced.pod.reset();
    synced.pod_label.reset();
    const std::pair<std::optional<QString>, QString> counts[] = {
        {QStringLiteral("p1"), QStringLiteral("Mar 3, 2026 · 2 segments")},
        {QStringLiteral("p3"), QStringLiteral("Mar 3, 2026 · 2 segments")}, // only the session-wide ones
    };
    for (const auto& [player, line] : counts) {
        synced.player_id = player;
        EXPECT_EQ(playerAnalyticsContextLine(session, synced), line);
    }
    // One session-wide segment and one copy for p2: the copy replaces the shared one, so the count
    // is 1 and the singular word is used, where a sum would give 2.
    session.session_segments = std::vector<SegmentModel>{seg(std::nullopt), seg("p2")};
    synced.player_id = QStringLiteral("p2");
    EXPECT_EQ(playerAnalyticsContextLine(session, synced), QStringLiteral("Mar 3, 2026 · 1 segment"));

    // Upper case must still read as a match, while an activity such as "friendly" falls back to
    // "Training" instead of an empty label.
    session.activity = QStringLiteral("MATCH");
    EXPECT_EQ(playerAnalyticsSessionTypeLabel(session), QStringLiteral("Match"));
    session.activity = QStringLiteral("friendly");
    EXPECT_EQ(playerAnalyticsSessionTypeLabel(session), QStringLiteral("Training"));
}

TEST(PlayerAnalyticsFiguresTest, ToolbarModeOfEachSetAndTheSeasonDefault) {
    using T = ComparisonType;
    using M = AnalyticsComparisonMode;
    // Each single comparison maps to its own mode; the empty set, a pair and the full set fall
    // back to player.
    const struct {
        std::set<ComparisonType> set;
        AnalyticsComparisonMode mode;
    } cases[] = {{{T::seasonAverage}, M::vsSeason}, {{T::teamAverage}, M::vsTeam}, {{T::personalHistory}, M::vsPb}, {{}, M::player},
                 {{T::teamAverage, T::personalHistory}, M::player}, {{T::teamAverage, T::personalHistory, T::seasonAverage}, M::player}};
    for (const auto& c : cases) EXPECT_EQ(analyticsComparisonModeOf(c.set), c.mode) << c.set.size();
    // The labels are given as playerAnalyticsSessionTypeLabel writes them, with a capital, and
    // must come back in lower case.
    EXPECT_EQ(defaultSeasonActivityFilter(QStringLiteral("Match")), QStringLiteral("match"));
    EXPECT_EQ(defaultSeasonActivityFilter(QStringLiteral("Training")), QStringLiteral("training"));
}

TEST(PlayerAnalyticsFiguresTest, HeroDeltasAndSummaryByComparison) {
    using T = ComparisonType;
    // The inputs are picked for round results. Against the team, 5500 to 5000 is 10, 8.0 to 8.0 is
    // 0 and 6 to 4 is 50. Against the season, 5500 to 5500 is 0, 300 to 250 is 20 and 6 to 8 is
    // -25.
    SessionDataModel row;
    row.total_distance_m = 5500;
    row.max_speed_ms = 8.0;
    row.hsr_distance_m = 400;
    row.sprint_efforts = 6;
    row.load_score = 300;
    // The team load is left unset on purpose of the table below, where the load case expects none
    // because there is no reference; the distance, speed and sprint cases have one.
    HeroReferences refs;
    refs.teamDistance = 5000;
    refs.teamSpeed = 8.0; // +0.0%
    refs.teamHsr = 0;     // no difference against 0
    refs.teamSprints = 4;
    // The references carry no personal best speed here, so the -20 in the cases below comes from
    // this stored share: 80 - 100.
    row.personal_max_percentage = 80; // of a 10 m/s best
    refs.season = PlayerSeasonBaseline{.totalDistanceM = 5500, .maxSpeedMs = 10, .loadScore = 250, .hsrDistanceM = 500, .sprintEfforts = 8};
    // Turns a percent into text with at most one decimal and an absent one into "none", so the
    // table can hold plain strings and is not upset by tiny binary differences.
    const auto pct = [](std::optional<double> v) { return v ? QString::number(std::round(*v * 10) / 10) : QStringLiteral("none"); };
    // The sets of two check the priority. For team with season the distance would be 0 against the
    // season, so the expected 10 proves that the team was used. With a personal best in the set,
    // distance shows none although the team reference could give a figure.
    const struct {
        std::set<ComparisonType> modes;
        const char* key;
        const char* percent;
        const char* label;
        const char* summary;
    } cases[] = {
        {{T::teamAverage}, "distance", "10", "vs team", "COMPARISONS: TEAM AVG"},
        {{T::teamAverage}, "speed", "0", "vs team", "COMPARISONS: TEAM AVG"},
        {{T::teamAverage}, "hsr", "none", "", "COMPARISONS: TEAM AVG"},
        {{T::teamAverage}, "sprints", "50", "vs team", "COMPARISONS: TEAM AVG"},
        {{T::teamAverage}, "load", "none", "", "COMPARISONS: TEAM AVG"},
        {{T::personalHistory}, "speed", "-20", "vs pb", "COMPARISONS: PB"},
        {{T::personalHistory}, "distance", "none", "", "COMPARISONS: PB"},
        {{T::seasonAverage}, "distance", "0", "vs season", "COMPARISONS: SEASON AVG"},
        {{T::seasonAverage}, "load", "20", "vs season", "COMPARISONS: SEASON AVG"},
        {{T::seasonAverage}, "sprints", "-25", "vs season", "COMPARISONS: SEASON AVG"},
        {{T::teamAverage, T::personalHistory}, "speed", "-20", "vs pb", "COMPARISONS: PB"},
        {{T::teamAverage, T::personalHistory}, "distance", "none", "", "COMPARISONS: PB"},
        {{T::seasonAverage, T::personalHistory}, "speed", "-20", "vs pb", "COMPARISONS: PB"},
        {{T::teamAverage, T::seasonAverage}, "distance", "10", "vs team", "COMPARISONS: TEAM AVG"},
        {{}, "distance", "none", "", "COMPARISONS: NONE"},
    };
    for (const auto& c : cases) {
        const HeroDelta d = heroFigureDelta(QLatin1String(c.key), row, c.modes, refs);
        EXPECT_EQ(pct(d.percent), QLatin1String(c.percent)) << c.key << " " << c.summary;
        // The label is compared only beside a percent, because heroFigureDelta keeps "vs team" or
        // "vs season" even when there is no figure, as with the team value of 0. The empty labels
        // in the table are therefore not checked.
        if (d.percent) {
            EXPECT_EQ(d.label.value_or(QString()), QLatin1String(c.label)) << c.key;
        }
        EXPECT_EQ(heroComparisonSummary(c.modes), QString::fromUtf8(c.summary));
    }
    // The share of the best the speed card shows; without one (or at 0) there is no difference.
    for (const auto& [stored, text] : std::vector<std::pair<std::optional<double>, const char*>>{{103.5, "+3.5%"}, {0.0, ""}, {std::nullopt, ""}}) {
        row.personal_max_percentage = stored;
        const HeroDelta d = heroFigureDelta(QStringLiteral("speed"), row, {T::personalHistory}, refs);
        // Ties the delta to the speed card: a difference exists exactly when the card has a share.
        // A stored 0 gives no share, so it must not turn into -100.
        EXPECT_EQ(d.percent.has_value(), SpeedFigures::of(row).percentage.has_value());
        EXPECT_EQ(d.percent ? signedPercentText(*d.percent) : QString(), QLatin1String(text));
        // Without a share the whole delta is empty, label included, unlike the season and team
        // comparisons, which keep their label.
        if (d.percent) EXPECT_EQ(d.label, QStringLiteral("vs pb"));
        else EXPECT_EQ(d, HeroDelta{});
    }
    row.personal_max_percentage.reset();
    // Without a season baseline the figures show no difference.
    refs.season.reset();
    EXPECT_FALSE(heroFigureDelta(QStringLiteral("distance"), row, {T::seasonAverage}, refs).percent);
    // Zero takes the plus sign, and a negative value shows just its own minus.
    EXPECT_EQ(signedPercentText(0), QStringLiteral("+0.0%"));
    EXPECT_EQ(signedPercentText(-3), QStringLiteral("-3.0%"));
    EXPECT_EQ(signedPercentText(4.2), QStringLiteral("+4.2%"));
}

TEST(PlayerAnalyticsFiguresTest, HistoryTrend) {
    // Fills in only the distance and keeps the given order, which historyTrendPct reads as oldest
    // first.
    const auto sessions = [](std::vector<double> distances) {
        std::vector<PlayerHistorySession> out;
        for (double d : distances) {
            PlayerHistorySession s;
            s.totalDistanceM = d;
            out.push_back(s);
        }
        return out;
    };
    // In the last case the mean of the earlier two is 5000, so 4000 gives -20; taking the latest
    // into the mean would give about -14.3. Two sessions are one too few, and a mean of 0 leaves
    // nothing to divide by.
    const struct {
        std::vector<double> distances;
        std::optional<double> trend;
    } cases[] = {{{5000, 5000, 6000}, 20.0}, {{5000, 6000}, std::nullopt}, {{0, 0, 4000}, std::nullopt}, {{}, std::nullopt},
                 {{6000, 4000, 4000}, -20.0}};
    for (const auto& c : cases) {
        const std::optional<double> t = historyTrendPct(sessions(c.distances));
        // An assertion and not an expectation, because the comparison below reads both optionals
        // and must not run when only one has a value; a failure here ends the test, not just this
        // case.
        ASSERT_EQ(t.has_value(), c.trend.has_value()) << c.distances.size();
        if (t) {
            EXPECT_NEAR(*t, *c.trend, 1e-9);
        }
    }
    // Runs the trend through the formatter as well, so the pair is checked as it would be
    // displayed.
    EXPECT_EQ(signedPercentText(*historyTrendPct(sessions({5000, 5000, 6000}))), QStringLiteral("+20.0%"));
}

} // namespace
} // namespace kv
