/*
 * Checks the benchmark funnel on hand-made rows, with no backend or provider. Small builders make
 * membership and metric rows, and a stub maps positions to groups. The cases follow the funnel's
 * stages: choose a position scope, keep the rows in it, aggregate figures by player, rank the
 * player and pick overlays. Some tests call a single stage, others go through
 * buildPlayerPeerBenchmark to see the stages together. The number three recurs: a comparison needs
 * three players, and so does a position before it stands alone.
 */
#include "app/providers/player_performance/player_benchmark_funnel.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The defaults give a U16 row with no position, no name and a fixed date in March 2026, so a test
// spells out just the fields it is about.
CohortMembershipRow member(const char* session, const char* player, std::optional<QString> position = std::nullopt,
                           std::optional<QString> category = QStringLiteral("U16")) {
    return {QString::fromLatin1(session), QString::fromLatin1(player), std::nullopt, std::move(position), std::move(category),
            DateTime::utc(2026, 3, 1)};
}

// Fills five figures and leaves hsrDistanceM, sprintDistanceM and accelerations3ms unset; a test
// that needs all eight metrics must set those three itself.
CohortMetricRow metric(const char* session, const char* player, std::optional<double> speed, std::optional<double> distance = 5000) {
    CohortMetricRow r{QString::fromLatin1(session), QString::fromLatin1(player)};
    r.maxSpeedMs = speed;
    r.distancePerMin = 100;
    r.totalDistanceM = distance;
    r.loadScore = 300;
    r.hmldDistanceM = 900;
    return r;
}

// Wing and Centre share a group and Prop has another. An unknown position, such as Libero below,
// gives an empty string, which the funnel takes as no group.
QString groupOf(const QString& position) {
    if (position == QLatin1String("Wing") || position == QLatin1String("Centre")) return QStringLiteral("Back");
    if (position == QLatin1String("Prop")) return QStringLiteral("Forward");
    return {};
}

const QString me = QStringLiteral("me");

// The scope a Wing filter gets: family with fewer than three Wing players, exact from three.
TEST(PeerBenchmarkFunnel, PositionScopeByTheNumberOfPlayers) {
    // me and a are the two Wing players, one short of three, so the scope widens to the Back
    // group. That lets in b, the Centre, while c, the Prop, stays out.
    std::vector<CohortMembershipRow> rows = {member("s1", "me", QStringLiteral("Wing")), member("s1", "a", QStringLiteral("Wing")),
                                             member("s1", "b", QStringLiteral("Centre")), member("s1", "c", QStringLiteral("Prop"))};
    const PeerBenchmarkScope family = resolvePositionScope(rows, &groupOf, QStringLiteral("Wing"));
    EXPECT_EQ(family, PeerBenchmarkScope::family(QStringLiteral("Wing"), QStringLiteral("Back")));
    const auto kept = applyPositionScope(rows, &groupOf, family);
    ASSERT_EQ(kept.size(), 3u); // both Wings and the Centre
    EXPECT_EQ(kept[2].playerId, QStringLiteral("b"));
    EXPECT_EQ(family.titleSuffix(), QStringLiteral(" · BACK"));

    // d is the third distinct Wing player, so the scope narrows to the exact position and the
    // Centre drops out. The count is still 3, now me, a and d.
    rows.push_back(member("s2", "d", QStringLiteral("Wing")));
    const PeerBenchmarkScope exact = resolvePositionScope(rows, &groupOf, QStringLiteral("Wing"));
    EXPECT_EQ(exact, PeerBenchmarkScope::exact(QStringLiteral("Wing")));
    EXPECT_EQ(applyPositionScope(rows, &groupOf, exact).size(), 3u);
    EXPECT_EQ(exact.titleSuffix(), QStringLiteral(" · WING"));
    EXPECT_EQ(PeerBenchmarkScope::global().titleSuffix(), QString());

    // Trimmed filter; a padded position in a row is not the trimmed text.
    rows.push_back(member("s3", "e", QStringLiteral(" Wing ")));
    // The trim works on the filter alone: it becomes Wing, but player e's row keeps its spaces and
    // does not match, so three of the six rows remain.
    const PeerBenchmarkScope trimmed = resolvePositionScope(rows, &groupOf, QStringLiteral("  Wing "));
    EXPECT_EQ(trimmed, PeerBenchmarkScope::exact(QStringLiteral("Wing")));
    EXPECT_EQ(applyPositionScope(rows, &groupOf, trimmed).size(), 3u);
    EXPECT_EQ(resolvePositionScope(rows, &groupOf, QStringLiteral("  ")), PeerBenchmarkScope::global());
}

TEST(PeerBenchmarkFunnel, OnePlayerWithoutAGroupIsExactWithoutComparison) {
    const std::vector<CohortMembershipRow> rows = {member("s1", "me", QStringLiteral("Libero")), member("s1", "a", QStringLiteral("Prop")),
                                                   member("s1", "b", QStringLiteral("Prop"))};
    const std::vector<CohortMetricRow> metrics = {metric("s1", "me", 8), metric("s1", "a", 9), metric("s1", "b", 10)};
    // Libero has one player and groupOf knows no group to widen to, so the scope falls back to
    // exact. One player is too few to rank, hence no comparison.
    const PlayerPeerBenchmark b = buildPlayerPeerBenchmark(rows, &groupOf, metrics, me, QStringLiteral("Libero"), 2026, rows);
    EXPECT_EQ(b.scope, PeerBenchmarkScope::exact(QStringLiteral("Libero")));
    EXPECT_FALSE(b.comparison);
    EXPECT_EQ(b.positionsPlayed, std::vector<QString>{QStringLiteral("Libero")});

    // A position the player never played: the scope, no comparison.
    const PlayerPeerBenchmark other = buildPlayerPeerBenchmark(rows, &groupOf, metrics, me, QStringLiteral("Prop"), 2026, rows);
    // a and b are two Prop players, below three, so the family scope applies. me has no row in the
    // Forward group and cannot be ranked in it.
    EXPECT_EQ(other.scope, PeerBenchmarkScope::family(QStringLiteral("Prop"), QStringLiteral("Forward")));
    EXPECT_FALSE(other.comparison);
}

TEST(PeerBenchmarkFunnel, AnAbsentPlayerGetsTheGlobalScopeAndItsCategories) {
    const std::vector<CohortMembershipRow> cohort = {member("s1", "a", QStringLiteral("Wing")), member("s1", "b"), member("s1", "c")};
    const std::vector<CohortMembershipRow> year = {member("s9", "me", std::nullopt, QStringLiteral("U16")),
                                                   member("s8", "me", std::nullopt, QStringLiteral("U18")),
                                                   member("s7", "me", std::nullopt, QStringLiteral("U16")),
                                                   member("s6", "me", std::nullopt, QStringLiteral("  "))};
    // The overlay is passed in to show that it is left out of the result when the player is
    // absent.
    const std::vector<AgeBenchmarkOverlay> overlays = {{QStringLiteral("max_speed_ms"), 0, 7.9, {}, {}, QStringLiteral("seed"), {}}};
    const PlayerPeerBenchmark b =
        buildPlayerPeerBenchmark(cohort, &groupOf, {metric("s1", "a", 9)}, me, QStringLiteral("Wing"), 2026, year, overlays);
    EXPECT_EQ(b.scope, PeerBenchmarkScope::global());
    EXPECT_FALSE(b.comparison);
    EXPECT_TRUE(b.overlays.empty());
    // Four year rows give two categories: the repeated U16 counts once and the blank one is
    // dropped.
    EXPECT_EQ(b.categoriesPlayed, (std::vector<QString>{QStringLiteral("U16"), QStringLiteral("U18")}));
}

TEST(PeerBenchmarkFunnel, DuplicateMembershipsCountOnceDuplicateRowsTwice) {
    // me's membership in s1 is listed twice, yet me must come out as one aggregate among three.
    const std::vector<CohortMembershipRow> rows = {member("s1", "me"), member("s1", "me"), member("s1", "a"), member("s1", "b")};
    const std::vector<CohortMetricRow> metrics = {metric("s1", "me", 8, 4000), metric("s1", "me", 9, 6000), metric("s1", "a", 9),
                                                  metric("s1", "b", 10), metric("s2", "a", 12) /* no membership */};
    const auto aggregates = aggregatePeerMetrics(rows, metrics);
    ASSERT_EQ(aggregates.size(), 3u);
    EXPECT_EQ(aggregates[0].playerId, me);
    // Top speed takes the better of the two rows, 9 over 8, while distance takes their mean, (4000
    // + 6000) / 2 = 5000.
    EXPECT_EQ(aggregates[0].maxSpeed, 9.0);
    EXPECT_EQ(aggregates[0].avgDistance, 5000.0); // both rows
    EXPECT_EQ(aggregates[1].maxSpeed, 9.0);       // s2 left out
}

TEST(PeerBenchmarkFunnel, Percentiles) {
    struct Case {
        double value;
        std::vector<double> values;
        std::optional<int> expected;
    };
    // The percentile is the share of the other values that lie strictly below, rounded: 2 in 1 to
    // 8 has one of seven below, 14.3, so 14; 7 in {1, 1, 7, 7} has two of three, 66.7, so 67. Ties
    // do not count as below, which puts 5 among equal values at 0. Two values are too few and give
    // none.
    const Case cases[] = {
        {10, {8, 9, 10}, 100}, {9, {8, 9, 10}, 50}, {8, {8, 9, 10}, 0}, {5, {5, 5, 5}, 0}, {9, {8, 9}, std::nullopt},
        {3, {1, 2, 3, 4, 5}, 50}, {2, {1, 2, 3, 4, 5, 6, 7, 8}, 14}, {7, {1, 1, 7, 7}, 67},
    };
    for (const Case& c : cases) EXPECT_EQ(percentileFor(c.value, c.values), c.expected) << c.value;

    // Three players at 8, 9 and 10 m/s: mean 9, the fastest at 100.
    const std::vector<PeerPlayerAggregate> aggregates = {{QStringLiteral("a"), 8.0}, {QStringLiteral("b"), 9.0}, {me, 10.0}};
    const auto cmp = buildPeerMetricComparisons(aggregates, me, {peerMetricSpecs()[0]});
    ASSERT_TRUE(cmp);
    EXPECT_EQ(cmp->playerCount, 3);
    EXPECT_EQ(cmp->rows[0], (MetricComparison{QStringLiteral("Top speed"), 10.0, 9.0, QStringLiteral("m/s"), 1, 100}));
    // The load row names its metric and carries its unit, at one decimal.
    const auto load = buildPeerMetricComparisons({{QStringLiteral("a"), {}, {}, {}, 3.0}, {QStringLiteral("b"), {}, {}, {}, 5.0}, {me, {}, {}, {}, 4.0}},
                                                 me, {peerMetricSpecs()[3]});
    ASSERT_TRUE(load);
    // Loads 3, 4 and 5 have mean 4, the player included, and one of the two others lies below 4,
    // so the percentile is 50.
    EXPECT_EQ(load->rows[0], (MetricComparison{QStringLiteral("Load score"), 4.0, 4.0, QStringLiteral("AU"), 1, 50}));
    // Loads all 0: no row, so no comparison.
    EXPECT_FALSE(buildPeerMetricComparisons({{QStringLiteral("a"), {}, {}, {}, 0.0}, {me, {}, {}, {}, 0.0}, {QStringLiteral("c"), {}, {}, {}, 0.0}},
                                            me, {peerMetricSpecs()[3]}));
    EXPECT_FALSE(buildPeerMetricComparisons({aggregates[0], aggregates[2]}, me, peerMetricSpecs()));
}

TEST(PeerBenchmarkFunnel, GlobalUsesFourMetricsOthersEight) {
    std::vector<CohortMembershipRow> rows;
    std::vector<CohortMetricRow> metrics;
    // metric() fills five figures and the three set here complete the eight. The players are all
    // equal, which still makes a row for each metric.
    for (const char* p : {"me", "a", "b"}) {
        rows.push_back(member("s1", p, QStringLiteral("Prop")));
        CohortMetricRow m = metric("s1", p, 8);
        m.hsrDistanceM = 300;
        m.sprintDistanceM = 100;
        m.accelerations3ms = 20;
        metrics.push_back(m);
    }
    EXPECT_EQ(buildPlayerPeerBenchmark(rows, &groupOf, metrics, me, std::nullopt, 2026, rows).comparison->rows.size(), 4u);
    EXPECT_EQ(buildPlayerPeerBenchmark(rows, &groupOf, metrics, me, QStringLiteral("Prop"), 2026, rows).comparison->rows.size(), 8u);
}

TEST(PeerBenchmarkFunnel, OverlayChoice) {
    auto overlay = [](const char* source, std::optional<int> year, int samples, std::optional<QString> group = std::nullopt,
                      std::optional<QString> position = std::nullopt, double p50 = 7.0) {
        return AgeBenchmarkOverlay{QStringLiteral("max_speed_ms"), samples, p50, std::move(group), std::move(position),
                                   QString::fromLatin1(source), year};
    };
    const auto observed12 = overlay("observed", 2025, 12, {}, {}, 1), admin = overlay("admin", {}, 0, {}, {}, 2), seed = overlay("seed", {}, 0, {}, {}, 3);
    // An observed overlay needs enough samples to win: 12 is too few, so the admin one is taken,
    // ahead of the seed.
    EXPECT_EQ(pickOverlayForMetric(QStringLiteral("max_speed_ms"), {observed12, admin, seed}), admin);
    const auto observed20 = overlay("observed", 2025, 20, {}, {}, 4), adminYear = overlay("admin", 2025, 0, {}, {}, 5);
    // With 20 samples the observed overlay wins although the admin one is listed first, so rank
    // decides and not list order.
    EXPECT_EQ(pickOverlayForMetric(QStringLiteral("max_speed_ms"), {adminYear, observed20}), observed20);
    // An observed overlay without a year does not qualify even with 50 samples, nor does a seed
    // overlay that carries a year.
    EXPECT_FALSE(pickOverlayForMetric(QStringLiteral("max_speed_ms"), {overlay("observed", {}, 50), overlay("seed", 2025, 0), overlay("", {}, 0)}));
    EXPECT_FALSE(pickOverlayForMetric(QStringLiteral("load_score"), {seed}));

    const std::vector<AgeBenchmarkOverlay> rows = {overlay("seed", {}, 0, QStringLiteral("Back")), overlay("seed", {}, 0, {}, QStringLiteral("Wing")),
                                                   overlay("seed", {}, 0)};
    // Global takes the row with neither group nor position; the more specific rows do not stand in
    // for it.
    EXPECT_EQ(overlaysForScope(rows, PeerBenchmarkScope::global()), std::vector<AgeBenchmarkOverlay>{rows[2]});
    EXPECT_EQ(overlaysForScope(rows, PeerBenchmarkScope::exact(QStringLiteral("Wing"))), std::vector<AgeBenchmarkOverlay>{rows[1]});
    // The group is matched without regard to case: back finds Back.
    EXPECT_EQ(overlaysForScope(rows, PeerBenchmarkScope::family(QStringLiteral("Wing"), QStringLiteral("back"))),
              std::vector<AgeBenchmarkOverlay>{rows[0]});
    EXPECT_TRUE(overlaysForScope(rows, PeerBenchmarkScope::family(QStringLiteral("Prop"), QStringLiteral("Forward"))).empty());
}

TEST(PeerBenchmarkFunnel, OverlaySubtitles) {
    AgeBenchmarkOverlay o{QStringLiteral("max_speed_ms"), 35, 7.86, {}, {}, QStringLiteral("observed"), 2026};
    // 7.86 is rounded to the decimals asked for: 7.9 with one, 8 with none. The ending depends on
    // the source: the sample count for observed, the word admin, or default for seed.
    EXPECT_EQ(o.subtitle(1, QStringLiteral("m/s")), QStringLiteral("bench p50 7.9 m/s  ·  n=35"));
    o.source = QStringLiteral("admin");
    EXPECT_EQ(o.subtitle(0, QString()), QStringLiteral("bench p50 8  ·  admin"));
    o.source = QStringLiteral("seed");
    EXPECT_EQ(o.subtitle(1, QStringLiteral("m/s")), QStringLiteral("bench p50 7.9 m/s  ·  default"));
    o.p50.reset();
    EXPECT_EQ(o.subtitle(1, QStringLiteral("m/s")), QString());
}

TEST(PeerBenchmarkFunnel, CompetitionYearIsTheUtcCalendarYear) {
    EXPECT_EQ(competitionYearStart(2026).toIso8601String(), DateTime::utc(2026, 1, 1).toIso8601String());
    // The end is the first instant of the next year, so a range check must use less-than, not
    // less-or-equal.
    EXPECT_EQ(competitionYearEndExclusive(2026).microsecondsSinceEpoch(), DateTime::utc(2027, 1, 1).microsecondsSinceEpoch());
}

} // namespace
} // namespace kv
