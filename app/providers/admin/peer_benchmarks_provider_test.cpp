// The peer benchmarks holder and its operations against the local backend.
#include "app/services/peer_benchmarks_service.h"
#include "app/providers/admin/peer_benchmarks_provider.h"
#include "app/services/client_source.h"
#include "app/providers/sign_out.h"
#include "app/providers/admin/admin_holder_test_support.h"
#include "app/utils/mutation_failure.h"

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids for the three rows that SetUp inserts, one each with the source admin, observed and
// seed.
const std::string kAdminRow = "8a000000-0000-4000-8000-0000000000a1";
const std::string kObservedRow = "8b000000-0000-4000-8000-0000000000b1";
const std::string kSeedRow = "8c000000-0000-4000-8000-0000000000c1";

// Sets only what the filters and the group inference look at; the other fields keep their
// defaults.
PeerBenchmarkRow benchRow(const char* id, std::optional<QString> group, std::optional<QString> position, const char* metric = "max_speed_ms") {
    PeerBenchmarkRow r;
    r.id = QString::fromLatin1(id);
    r.positionGroup = std::move(group);
    r.position = std::move(position);
    r.metricKey = QString::fromLatin1(metric);
    return r;
}

// Keeps the order of the rows, so comparing ids checks the order as well.
QStringList benchIds(const std::vector<PeerBenchmarkRow>& rows) {
    QStringList out;
    for (const PeerBenchmarkRow& r : rows) out << r.id;
    return out;
}

TEST(PeerBenchmarkRecordsTest, GrainsAndTheMetricFilter) {
    PeerBenchmarksState s;
    // The "blank" row has a single space as its group and an empty position, and must be treated
    // just like "global", which has neither.
    s.rows = {benchRow("global", std::nullopt, std::nullopt), benchRow("blank", QStringLiteral(" "), QString()),
              benchRow("group", QStringLiteral("Midfielders"), std::nullopt, "total_distance_m"),
              benchRow("posInGroup", QStringLiteral("Midfielders"), QStringLiteral("Midfielder")),
              benchRow("pos", std::nullopt, QStringLiteral("Midfielder"), "total_distance_m"),
              benchRow("other", QStringLiteral("Defenders"), std::nullopt)};
    struct Case {
        const char* grain;
        std::optional<QString> metric;
        QStringList shown;
    };
    // "posInGroup" carries the group Midfielders but also a position, so it shows under the
    // position and not under the group. An empty metric key must show the same rows as none, and
    // an unknown group gives an empty list rather than all rows.
    const Case cases[] = {
        {"all", std::nullopt, {"global", "blank", "group", "posInGroup", "pos", "other"}},
        {"global", std::nullopt, {"global", "blank"}},
        {"group:Midfielders", std::nullopt, {"group"}},
        {"pos:Midfielder", std::nullopt, {"posInGroup", "pos"}},
        {"all", QStringLiteral("total_distance_m"), {"group", "pos"}},
        {"pos:Midfielder", QStringLiteral("max_speed_ms"), {"posInGroup"}},
        {"all", QString(), {"global", "blank", "group", "posInGroup", "pos", "other"}},
        {"group:Nobody", std::nullopt, {}},
    };
    for (const Case& k : cases) {
        s.grain = QString::fromLatin1(k.grain);
        s.metricKey = k.metric;
        EXPECT_EQ(benchIds(s.visible()), k.shown) << k.grain << " " << k.metric.value_or(QStringLiteral("(none)")).toStdString();
    }
    // Midfielders is listed once for two rows, the blank group is dropped, and Defenders comes
    // first though its row is last.
    EXPECT_EQ(s.positionGroups(), (QStringList{QStringLiteral("Defenders"), QStringLiteral("Midfielders")}));
    EXPECT_EQ(s.positions(), QStringList{QStringLiteral("Midfielder")});
    // For the prefixed grains the expected label is the part after the colon, so "group:Backs"
    // reads "Backs".
    for (const char* g : {"all", "global", "group:Backs", "pos:Wing"}) {
        const QString label = peerBenchmarkGrainLabel(QString::fromLatin1(g));
        EXPECT_EQ(label, QString::fromLatin1(g) == "all" ? "All" : (QString::fromLatin1(g) == "global" ? "Global" : QString::fromLatin1(g).section(':', 1)));
    }
}

TEST(PeerBenchmarkRecordsTest, GroupInferenceValuesAndRows) {
    // Row "a" is a Wing without a group and stands first, so the inference must go past it to "b".
    const std::vector<PeerBenchmarkRow> rows = {benchRow("a", std::nullopt, QStringLiteral("Wing")),
                                                benchRow("b", QStringLiteral("Outside backs"), QStringLiteral("Wing")),
                                                benchRow("c", QStringLiteral("Engine"), QStringLiteral("Midfielder"))};
    struct Case {
        const char* sport;
        const char* position;
        std::optional<QString> group;
    };
    // The Midfielder of the loaded rows gets "Engine" even though such positions may have a
    // built-in group. The Water carrier is in neither place and gets none.
    const Case cases[] = {
        {"rugby", "Wing", QStringLiteral("Outside backs")}, // the first loaded row with a group
        {"soccer", "Midfielder", QStringLiteral("Engine")},
        {"rugby", "Prop", QStringLiteral("Forwards")},      // built in
        {"football", "Defender", QStringLiteral("Defenders")},
        {"rugby", "Water carrier", std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(inferPeerBenchmarkGroup(rows, QString::fromLatin1(k.sport), QString::fromLatin1(k.position)), k.group) << k.position;

    struct Value {
        std::optional<double> v;
        const char* shown;
        const char* field;
    };
    // The shown text has at most one decimal while the field text keeps them all, so 7.25 shows as
    // 7.3 but is edited as 7.25. That number is exact in binary, so the case also fixes that a
    // half rounds up.
    for (const Value& k : {Value{8.0, "8", "8.0"}, Value{7.5, "7.5", "7.5"}, Value{std::nullopt, "—", ""}, Value{7.25, "7.3", "7.25"}}) {
        EXPECT_EQ(peerBenchmarkValueText(k.v), QString::fromUtf8(k.shown));
        EXPECT_EQ(peerBenchmarkFieldText(k.v), k.field);
    }
    struct Parse {
        const char* text;
        std::optional<double> v;
    };
    // Empty text and text that is no number both give none here; telling them apart is left to
    // readPeerBenchmarkEntry().
    for (const Parse& k : {Parse{" 8.5 ", 8.5}, Parse{"", std::nullopt}, Parse{"fast", std::nullopt}, Parse{"7", 7.0}})
        EXPECT_EQ(parsePeerBenchmarkValue(QString::fromLatin1(k.text)), k.v) << k.text;
    // A key without a label of its own is shown as it is.
    EXPECT_EQ(peerBenchmarkMetricLabel(QStringLiteral("hsr_distance_m")), "HSR / session");
    EXPECT_EQ(peerBenchmarkMetricLabel(QStringLiteral("vo2")), "vo2");

    // The row mixes the forms a reply may take: a whole year written as 2025.0, an integer mean,
    // an empty group that becomes none and a null source that becomes empty text.
    const PeerBenchmarkRow r = PeerBenchmarkRow::fromGraphql({{"id", "x"}, {"sport", "rugby"}, {"category", "U16"}, {"metric_key", "load_score"},
                                                             {"competition_year", 2025.0}, {"sample_size", nullptr}, {"mean", 8},
                                                             {"position_group", ""}, {"source", nullptr}});
    EXPECT_EQ(r.competitionYear, 2025);
    EXPECT_EQ(r.yearLabel(), "2025");
    EXPECT_EQ(r.mean, 8.0);
    EXPECT_FALSE(r.positionGroup);
    EXPECT_EQ(r.source, "");
    EXPECT_EQ(r.scopeLabel(), "Global");
    // A number for the id, or a year given as text, is an error and is not converted.
    EXPECT_THROW(PeerBenchmarkRow::fromGraphql({{"id", 5}, {"sport", "rugby"}, {"category", "U16"}, {"metric_key", "x"}}), std::exception);
    EXPECT_THROW(PeerBenchmarkRow::fromGraphql({{"id", "x"}, {"sport", "rugby"}, {"category", "U16"}, {"metric_key", "x"}, {"competition_year", "2025"}}),
                 std::exception);
}

class PeerBenchmarksTest : public test::AdminContainerTest {
protected:
    void SetUp() override {
        AdminContainerTest::SetUp();
        // The rows go in before the container is made, so the holder's first load finds them.
        insertRow("position_age_benchmarks", {{"id", kAdminRow}, {"sport", "soccer"}, {"category", "U16"}, {"metric_key", "max_speed_ms"},
                                              {"position", "Midfielder"}, {"position_group", "Midfielders"}, {"mean", 7.5}, {"source", "admin"}});
        insertRow("position_age_benchmarks", {{"id", kObservedRow}, {"sport", "soccer"}, {"category", "U16"}, {"metric_key", "total_distance_m"},
                                              {"mean", 8000}, {"p50", 7900}, {"p90", 9100}, {"source", "observed"}, {"sample_size", 40},
                                              {"competition_year", 2026}, {"computed_at", "2026-01-01T00:00:00Z"}});
        // The one row in the holder's default sport and category. started() depends on it, since
        // without any row or error its first wait would not end.
        insertRow("position_age_benchmarks", {{"id", kSeedRow}, {"sport", "rugby"}, {"category", "Amateur"}, {"metric_key", "load_score"}, {"source", "seed"}});
        c = std::make_unique<ProviderContainer>();
    }
    PeerBenchmarksNotifier& holder() { return c->notifier(peerBenchmarksProvider); }
    const PeerBenchmarksState& state() { return c->read(peerBenchmarksProvider); }
    void started() {
        (void)state();
        // The default state is not loading either, so waiting for that alone could pass before the
        // posted load has begun. Rows or an error show that a reply came; the second wait then
        // sees the load finished.
        ASSERT_TRUE(waitUntil([this] { return !state().rows.empty() || state().error; }, 10000));
        ASSERT_TRUE(waitUntil([this] { return !state().isLoading; }, 10000));
    }
    // Runs the task, expects a MutationFailure from it and gives back its text.
    std::string failureOf(QCoro::Task<void> task) { return test::expectThrows<MutationFailure>(std::move(task)); }
};

TEST_F(PeerBenchmarksTest, ASportChangeResetsTheGrainKeepsTheMetricAndReloads) {
    started();
    EXPECT_EQ(state().sport, "rugby");
    EXPECT_EQ(state().category, "Amateur");
    EXPECT_EQ(benchIds(state().rows), QStringList{QString::fromStdString(kSeedRow)});
    EXPECT_EQ(state().rows[0].source, "seed");
    // Both filters are set to something other than their defaults, so the checks can tell the one
    // that is reset from the one that is kept.
    holder().setGrain(QStringLiteral("global"));
    holder().setMetricKey(QStringLiteral("max_speed_ms"));
    run(holder().setSport(QStringLiteral("soccer")));
    EXPECT_EQ(state().grain, "all");
    EXPECT_EQ(state().metricKey, "max_speed_ms");
    EXPECT_TRUE(state().rows.empty()); // soccer has no Amateur rows
    run(holder().setCategory(QStringLiteral("U16")));
    ASSERT_EQ(state().rows.size(), 2u);
    EXPECT_EQ(state().rows[0].metricKey, "max_speed_ms"); // by metric key
    // Two rows are loaded, but the metric chosen under rugby still applies and hides the row for
    // total_distance_m.
    EXPECT_EQ(benchIds(state().visible()), QStringList{QString::fromStdString(kAdminRow)});
    holder().setMetricKey(std::nullopt);
    EXPECT_EQ(state().visible().size(), 2u);
    // The same value again sends nothing.
    int changes = 0;
    // A load would change the state at least once by setting isLoading, so a count of zero shows
    // that both setters returned early.
    ProviderSubscription sub = c->listen(peerBenchmarksProvider, [&](const PeerBenchmarksState&) { ++changes; });
    run(holder().setSport(QStringLiteral("soccer")));
    run(holder().setCategory(QStringLiteral("U16")));
    EXPECT_EQ(changes, 0);
}

TEST_F(PeerBenchmarksTest, AnObservedRowCannotBeDeletedHereOrByTheBackend) {
    started();
    run(holder().setSport(QStringLiteral("soccer")));
    run(holder().setCategory(QStringLiteral("U16")));
    PeerBenchmarkRow observed;
    for (const PeerBenchmarkRow& r : state().rows)
        if (r.isObserved()) observed = r;
    // Had no observed row been loaded, the id would be empty and the test would stop here.
    ASSERT_EQ(observed.id.toStdString(), kObservedRow);
    int changes = 0;
    ProviderSubscription sub = c->listen(peerBenchmarksProvider, [&](const PeerBenchmarksState&) { ++changes; });
    // This text comes from the holder's own check, made before the service is read.
    EXPECT_EQ(failureOf(holder().deleteRow(observed)), "Observed peer aggregates cannot be deleted.");
    EXPECT_EQ(changes, 0); // no request, no reload
    // Asked directly, the backend refuses too.
    EXPECT_NE(test::failureText(PeerBenchmarksService(ClientSource(&svc::signedInClient)).deleteRow(observed.id)).find("Observed peer aggregates cannot be deleted."),
              std::string::npos);
    // Reads the row back from the backend, so the refusals are known to have left it in place.
    EXPECT_FALSE(adminRow("position_age_benchmarks", kObservedRow, "id").is_null());
    // An admin row goes, and the list follows.
    run(holder().deleteRow(state().rows[0]));
    // The first loaded row is the admin one, as max_speed_ms sorts before total_distance_m.
    EXPECT_TRUE(adminRow("position_age_benchmarks", kAdminRow, "id").is_null());
    EXPECT_EQ(benchIds(state().rows), QStringList{QString::fromStdString(kObservedRow)});
}

TEST_F(PeerBenchmarksTest, AnEditTurnsAnObservedRowIntoAnAdminRow) {
    started();
    run(holder().setSport(QStringLiteral("soccer")));
    run(holder().setCategory(QStringLiteral("U16")));
    // P50 starts at 7900 and is left out here; the check for null below shows that it is cleared
    // and not kept.
    run(holder().updateValues(QString::fromStdString(kObservedRow), 8200, std::nullopt, 9000.5));
    const Json row = adminRow("position_age_benchmarks", kObservedRow, "source mean p50 p90 computed_at sample_size");
    EXPECT_EQ(row["source"], "admin");
    EXPECT_EQ(row["mean"], 8200);
    EXPECT_TRUE(row["p50"].is_null());
    EXPECT_EQ(row["p90"], 9000.5);
    // The row started with this time, so the edit must have replaced it.
    EXPECT_NE(row["computed_at"], "2026-01-01T00:00:00Z");
    // These rows come from the reload at the end of updateValues(), not from a change made in the
    // holder.
    for (const PeerBenchmarkRow& r : state().rows)
        if (r.id.toStdString() == kObservedRow) {
            EXPECT_EQ(r.source, "admin");
        }
}

TEST_F(PeerBenchmarksTest, ANewDefaultIsAnAdminRowAndADuplicateIsRefused) {
    started();
    // The values stand in the order sport, category, group, position, metric, mean, P50, P90, with
    // no P50 given.
    PeerBenchmarkDefault d{QStringLiteral("rugby"), QStringLiteral("Amateur"), QStringLiteral("Backs"), QStringLiteral("Wing"),
                           QStringLiteral("max_speed_ms"), 8.9, std::nullopt, 9.6};
    run(holder().insertDefault(d));
    // Read back from the table, since the sample size and the year are not part of the default
    // that was sent.
    const Json rows = adminRows("position_age_benchmarks", "source sample_size competition_year position_group position mean p50",
                                {{"position", {{"_eq", "Wing"}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source"], "admin");
    EXPECT_EQ(rows[0]["sample_size"], 0);
    EXPECT_TRUE(rows[0]["competition_year"].is_null());
    // The seed row and the new one, both rugby and Amateur.
    EXPECT_EQ(state().rows.size(), 2u);
    // A copy, to compare with the rows after the refused write.
    const std::vector<PeerBenchmarkRow> before = state().rows;
    // The same group, position and metric, again without a year, clash with the row just added.
    const std::string refusal = failureOf(holder().insertDefault(d));
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(refusal, "That already exists. Use a different name or value."); // in words, not the store's key
    EXPECT_EQ(state().rows, before);
    EXPECT_FALSE(state().error); // writes report through their caller
    // An empty group and position go as null: a global default.
    d.positionGroup = QString();
    d.position = QString();
    // No longer a duplicate, because without group and position it has another scope than the Wing
    // row.
    run(holder().insertDefault(d));
    holder().setGrain(QStringLiteral("global"));
    // The seed row is global too. The two differ in their metric, load_score against max_speed_ms,
    // and so stand side by side.
    EXPECT_EQ(state().visible().size(), 2u);
}

TEST_F(PeerBenchmarksTest, TheHolderOutlivesThePageUntilSignOut) {
    started();
    // Sport and grain are moved off their defaults, so a rebuilt holder could be told from a kept
    // one. The grain comes second, as the sport change resets it.
    run(holder().setSport(QStringLiteral("soccer")));
    holder().setGrain(QStringLiteral("global"));
    test::settle(5); // nobody watches: a kept holder stays
    EXPECT_EQ(state().sport, "soccer");
    EXPECT_EQ(state().grain, "global");
    // The reset was registered when the holder was first built in started(). It drops the holder,
    // and the next read builds one with the default sport.
    runSignOutResets(*c);
    EXPECT_EQ(state().sport, "rugby");
}

TEST_F(PeerBenchmarksTest, AFailedLoadKeepsTheRowsAndShowsTheError) {
    started();
    // Only the token changes, so the same holder meets a refusal with its rows already loaded.
    auth->token = QString::fromStdString(tokenFor(coachA));
    run(holder().refresh());
    ASSERT_TRUE(state().error);
    EXPECT_NE(state().error->indexOf(QStringLiteral("not in allowed roles")), -1);
    // The seed row from the first load is still there beside the error.
    EXPECT_EQ(state().rows.size(), 1u);
    signInAsAdmin();
    // Starting the load already clears the error, and its success sets none.
    run(holder().refresh());
    EXPECT_FALSE(state().error);
}

TEST_F(PeerBenchmarksTest, ACoachIsRefusedEveryOperation) {
    auth->token = QString::fromStdString(tokenFor(coachA));
    // The service is used without the holder, so each refusal is seen as it comes and not as the
    // friendly text.
    PeerBenchmarksService service(ClientSource(&svc::signedInClient));
    const std::string refused = "not in allowed roles";
    EXPECT_NE(test::failureText(service.fetch(QStringLiteral("soccer"), QStringLiteral("U16"))).find(refused), std::string::npos);
    PeerBenchmarkDefault d{QStringLiteral("soccer"), QStringLiteral("U16"), std::nullopt, std::nullopt, QStringLiteral("load_score"), 1.0, 2.0, 3.0};
    EXPECT_NE(test::failureText(service.insertDefault(d)).find(refused), std::string::npos);
    EXPECT_NE(test::failureText(service.updateValues(QString::fromStdString(kAdminRow), 1.0, 2.0, 3.0)).find(refused),
              std::string::npos);
    EXPECT_NE(test::failureText(service.deleteRow(QString::fromStdString(kAdminRow))).find(refused), std::string::npos);
    // The update asked for a mean of 1.0 and the delete for the whole row; finding 7.5 shows that
    // neither took effect.
    EXPECT_EQ(adminRow("position_age_benchmarks", kAdminRow, "mean")["mean"], 7.5);
}

} // namespace
} // namespace kv
