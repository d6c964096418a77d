/*
 * Runs the threshold, profile and preferences services against a test backend and an in-memory
 * preferences store, checking which stored value answers and what a write leaves behind. Tests
 * seed or change rows directly on the backend, ask a service, then compare its answer with the
 * rows and the local copy. A restart is played by a new MetricThresholdService, whose cache
 * belongs to the instance, and by resetCacheForTesting for MetricProfileService, whose cache is
 * shared by the whole run. server->stop() plays going offline, so the steps after it must get by
 * without a backend.
 */
#include "app/config/metric_profiles.h"
#include "app/services/client_source.h"
#include "app/models/load_management/metric_threshold_presets.h"
#include "app/services/metric_preferences_repository.h"
#include "app/services/metric_profile_service.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/metric_test_support.h"
#include "app/services/service_support.h"

#include <stdexcept>

namespace kv {
namespace {

using namespace devserver::test;

// Adds two things to the backend fixture: a foreign key in the preferences store, which shows that
// the services touch no entry but their own, and an empty profile cache around each test.
class MetricServicesTest : public test::MetricBackendTest {
protected:
    void SetUp() override {
        // The base SetUp creates the store, so it has to run before the next line writes into it.
        MetricBackendTest::SetUp();
        store->values[QStringLiteral("unrelated")] = QStringLiteral("keep me");
        // The override cache is static and outlives a fixture, so an override loaded by one test
        // would otherwise answer in the next.
        MetricProfileService::resetCacheForTesting();
    }
    void TearDown() override {
        // Cleared here as well, so that tests outside this fixture in the same process don't
        // inherit overrides for team A.
        MetricProfileService::resetCacheForTesting();
        MetricBackendTest::TearDown();
    }
    // Writes the row past the service, so neither its cache nor the local copy knows of it; a
    // later read has to fetch it.
    void seedThresholds(const Json& row) { insertRow("metric_thresholds", row); }
};

// Two saves of one team at once: both look for the team's row before either writes it.
template <typename T>
QCoro::Task<std::vector<T>> metricBothSaves(QCoro::Task<T> first, QCoro::Task<T> second) {
    // The results follow the argument order, not the order in which the saves finish. A QCoro task
    // starts running when its function is called, so both saves are already under way here, and
    // awaiting them one after the other doesn't put them in sequence.
    std::vector<T> out;
    out.push_back(co_await std::move(first));
    out.push_back(co_await std::move(second));
    co_return out;
}

// ---- thresholds -------------------------------------------------------------------------------

TEST_F(MetricServicesTest, ThresholdResolutionOrder) {
    // One mix of stored sources. The flags say what is seeded before the call, and the two
    // expected numbers say which source answered and what the local copy holds afterwards.
    struct Case {
        const char* name;
        bool sessionRow, teamRow, localCopy, passTeam;
        const char* copyStamp; // the local copy's updated_at; null: none
        double expectedSprint;
        double expectedCopy; // the local copy afterwards (0: none)
    };
    // Each source has its own sprint threshold, so the result names its origin: 7.1 the session
    // row, 6.2 the team row, 5.3 the local copy, 4.4 the defaults. With a session row the copy
    // stays at 5.3, because the lookup ends before the team is read. With a stale copy the row's
    // 6.2 is both returned and written over the 5.3.
    const Case cases[] = {
        {"session override wins", true, true, true, true, "2099-01-01T00:00:00Z", 7.1, 5.3},
        {"team row without override", false, true, false, true, nullptr, 6.2, 6.2},
        {"local copy newer than the backend row", false, true, true, true, "2099-01-01T00:00:00Z", 5.3, 5.3},
        {"stale local copy: the newer backend row, copied", false, true, true, true, "2000-01-01T00:00:00Z", 6.2, 6.2},
        {"unstamped local copy: the backend row", false, true, true, true, nullptr, 6.2, 6.2},
        {"local copy and no backend row", false, false, true, true, "2000-01-01T00:00:00Z", 5.3, 5.3},
        {"no team given: defaults", false, true, true, false, nullptr, 4.4, 5.3},
        {"nothing stored: defaults", false, false, false, true, nullptr, 4.4, 0},
    };
    const QString key = MetricThresholdService::localCopyKey(q(teamA));
    for (const auto& c : cases) {
        // All cases share one backend and one store, so the rows and the copy of the previous case
        // are removed first.
        seed("mutation { delete_metric_thresholds(where: {}) { affected_rows } }");
        store->values.erase(key);
        // This row carries the team's id too. It must not count as the team's own row, which is
        // the one without a session id.
        if (c.sessionRow) seedThresholds({{"session_id", sessionA}, {"team_id", teamA}, {"sprint_threshold_ms", 7.1}});
        if (c.teamRow) seedThresholds({{"team_id", teamA}, {"sprint_threshold_ms", 6.2}});
        if (c.localCopy) {
            Json copy = {{"team_id", teamA}, {"sprint_threshold_ms", 5.3}};
            // Without a stamp the copy counts as older than a stamped row, which is what the
            // unstamped case relies on.
            if (c.copyStamp) copy["updated_at"] = c.copyStamp;
            store->values[key] = QString::fromStdString(copy.dump());
        }
        // A new service for each case starts with an empty cache; a reused one would answer from
        // the case before.
        MetricThresholdService service(ClientSource(&svc::signedInClient), store);
        MetricThresholds t = run(service.resolveThresholds(q(sessionA), c.passTeam ? std::optional<QString>(q(teamA)) : std::nullopt));
        EXPECT_DOUBLE_EQ(t.sprintThresholdMs, c.expectedSprint) << c.name;
        // 0 stands for no copy at all: defaults that were merely handed out must not be stored as
        // if they were the team's values.
        if (c.expectedCopy == 0) {
            EXPECT_FALSE(store->values.count(key)) << c.name;
        } else {
            // ASSERT rather than EXPECT, since at() on the next line would throw for a missing
            // key.
            ASSERT_TRUE(store->values.count(key)) << c.name;
            EXPECT_DOUBLE_EQ(MetricThresholds::fromJsonString(store->values.at(key)).sprintThresholdMs, c.expectedCopy) << c.name;
        }
    }
}

TEST_F(MetricServicesTest, AStaleThresholdCopyIsRefreshedAndAnswersOffline) {
    seedThresholds({{"team_id", teamA}, {"sprint_threshold_ms", 6.2}});
    // This first read finds no copy, so it fetches the row and writes the copy that the rest of
    // the test works with.
    MetricThresholdService first(ClientSource(&svc::signedInClient), store);
    EXPECT_DOUBLE_EQ(run(first.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.2);
    const QString key = MetricThresholdService::localCopyKey(q(teamA));
    // The copy carries the row's stamp.
    const std::optional<DateTime> stamp = MetricThresholds::fromJsonString(store->values.at(key)).updatedAt;
    // The new stamp below is computed from this one, and a copy without a stamp would make the
    // comparison prove nothing.
    ASSERT_TRUE(stamp.has_value());

    // Another device changes the row later: a new instance sees the change, not its copy.
    seed("mutation($t: uuid!, $at: timestamptz!) { update_metric_thresholds(where: {team_id: {_eq: $t}}, "
         "_set: {sprint_threshold_ms: 6.9, updated_at: $at}) { affected_rows } }",
         {{"t", teamA}, {"at", stamp->add(Duration::fromSeconds(60)).toUtc().toIso8601String().toStdString()}});
    // The first instance still holds 6.2 in memory and would return it without a request, so a new
    // instance is needed to compare the copy with the row. The row's stamp is 60 seconds later, so
    // 6.9 wins.
    MetricThresholdService later(ClientSource(&svc::signedInClient), store);
    EXPECT_DOUBLE_EQ(run(later.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.9);
    EXPECT_DOUBLE_EQ(MetricThresholds::fromJsonString(store->values.at(key)).sprintThresholdMs, 6.9);

    // Offline, the refreshed copy answers.
    server->stop();
    // Again a new instance, so that the answer has to come from the store and not from memory.
    MetricThresholdService offline(ClientSource(&svc::signedInClient), store);
    EXPECT_DOUBLE_EQ(run(offline.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.9);
}

TEST_F(MetricServicesTest, TeamSaveInsertsThenUpdatesAndKeepsALocalCopy) {
    MetricThresholdService service(ClientSource(&svc::signedInClient), store);
    MetricThresholds t = MetricThresholdPresets::scaleThresholdsForAge(MetricThresholds::defaults(), QStringLiteral("U12"));
    t.teamId = q(teamA);
    // Differs from the default 0.9, so the check on the copy further down can tell the caller's
    // value from the one read back from the backend.
    t.ecms = 0.75;
    // The team has no row yet, so this save takes the insert path; the second save below finds
    // that row and updates it.
    MetricThresholds stored = run(service.saveTeamThresholds(t));
    EXPECT_EQ(stored.ageGroupPreset, "U12");
    EXPECT_NEAR(stored.sprintThresholdMs, t.sprintThresholdMs, 1e-9);
    Json rows = adminRows("metric_thresholds", "id sprint_threshold_ms age_group_preset session_id");
    ASSERT_EQ(rows.size(), 1u);
    // ecms is not a column but lives on in the local copy.
    MetricThresholds copy = MetricThresholds::fromJsonString(store->values.at(MetricThresholdService::localCopyKey(q(teamA))));
    EXPECT_DOUBLE_EQ(copy.ecms, 0.9); // the stored row's (default) value
    EXPECT_EQ(copy.ageGroupPreset, "U12");

    // t still has no id from the first save. The service finds the row by its team, which is why
    // the count stays at one.
    t.sprintThresholdMs = 6.0;
    run(service.saveTeamThresholds(t));
    EXPECT_EQ(adminRows("metric_thresholds", "id").size(), 1u);
    EXPECT_DOUBLE_EQ(run(service.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.0);
    // A fresh instance (a restart) reads the local copy.
    MetricThresholdService later(ClientSource(&svc::signedInClient), store);
    // Stopped before the new instance reads, so 6.0 can come from nowhere but the stored copy.
    server->stop();
    EXPECT_DOUBLE_EQ(run(later.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.0);
    EXPECT_EQ(store->values.at(QStringLiteral("unrelated")), "keep me");

    MetricThresholds noTeam;
    try {
        run(service.saveTeamThresholds(noTeam));
        // Reached when no exception was thrown, so a save that silently accepts a missing team
        // fails the test.
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "teamId is required for team-level saves");
    }
}

TEST_F(MetricServicesTest, TeamRowsSavedTwiceAtOnceStayOneRow) {
    // Two instances with separate caches but the same store, like two parts of the program saving
    // the same team.
    MetricThresholdService service(ClientSource(&svc::signedInClient), store), other(ClientSource(&svc::signedInClient), store);
    MetricThresholds t = MetricThresholds::defaults();
    t.teamId = q(teamA);
    MetricThresholds u = t;
    t.sprintThresholdMs = 6.1;
    u.sprintThresholdMs = 6.3;
    const auto saved = run(metricBothSaves(service.saveTeamThresholds(t), other.saveTeamThresholds(u)));
    // The same id twice shows that the later insert turned into an update of the row the earlier
    // one had made.
    EXPECT_EQ(saved[0].id, saved[1].id);
    Json rows = adminRows("metric_thresholds", "sprint_threshold_ms");
    ASSERT_EQ(rows.size(), 1u);
    const double sprint = rows[0]["sprint_threshold_ms"].get<double>();
    EXPECT_TRUE(sprint == 6.1 || sprint == 6.3) << sprint; // whichever write came last
    // A session's own row is no team row.
    t.sessionId = q(sessionA);
    // t now carries both a team and a session id and is stored as a row of its own. The two rows
    // expected next are the team's and the session's.
    run(service.saveSessionOverride(t));
    EXPECT_EQ(adminRows("metric_thresholds", "id").size(), 2u);

    // The same race for profile overrides, this time through one shared service: again one id, one
    // row, and either label may win.
    const MetricProfileService profiles(ClientSource(&svc::signedInClient));
    MetricProfileOverride o;
    o.teamId = q(teamA);
    o.label = QStringLiteral("first");
    MetricProfileOverride p = o;
    p.label = QStringLiteral("second");
    const auto overrides = run(metricBothSaves(profiles.saveTeamOverride(o), profiles.saveTeamOverride(p)));
    EXPECT_EQ(overrides[0].id, overrides[1].id);
    rows = adminRows("metric_profile_overrides", "label");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["label"] == "first" || rows[0]["label"] == "second") << rows.dump();
}

TEST_F(MetricServicesTest, MalformedLocalCopyFallsBackToTheBackendAndIsReplaced) {
    seedThresholds({{"team_id", teamA}, {"sprint_threshold_ms", 6.6}});
    const QString key = MetricThresholdService::localCopyKey(q(teamA));
    struct Case {
        const char* text;
    };
    // The first text is not JSON at all; the other two are valid JSON but not objects. All of them
    // must count as no copy instead of making the read fail.
    for (const char* bad : {"{not json", "[1,2]", "\"text\""}) {
        store->values[key] = QString::fromUtf8(bad);
        // A new instance for each text, as the 6.6 cached in the round before would hide the bad
        // copy.
        MetricThresholdService service(ClientSource(&svc::signedInClient), store);
        EXPECT_DOUBLE_EQ(run(service.getTeamThresholds(q(teamA))).sprintThresholdMs, 6.6) << bad;
        // The successful read wrote the row over the bad text, so the next start finds a usable
        // copy.
        EXPECT_NE(store->values.at(key), QString::fromUtf8(bad));
        EXPECT_EQ(store->values.at(QStringLiteral("unrelated")), "keep me");
    }
    // Backend down and no copy: the defaults, not cached.
    store->values.erase(key);
    server->stop();
    MetricThresholdService offline(ClientSource(&svc::signedInClient), store);
    // getTeamThresholds is the lenient read: with the request failing and no copy left it gives
    // the default 4.4 and doesn't throw.
    EXPECT_DOUBLE_EQ(run(offline.getTeamThresholds(q(teamA))).sprintThresholdMs, 4.4);
    EXPECT_FALSE(store->values.count(key));
}

TEST_F(MetricServicesTest, SessionOverridesSaveDeleteAndClearCache) {
    // One instance for the whole test, because the steps below depend on what its cache still
    // holds.
    MetricThresholdService service(ClientSource(&svc::signedInClient), store);
    MetricThresholds o;
    o.sessionId = q(sessionA);
    o.sprintThresholdMs = 8.0;
    MetricThresholds stored = run(service.saveSessionOverride(o));
    EXPECT_FALSE(stored.teamId);
    EXPECT_TRUE(adminRows("metric_thresholds", "team_id")[0]["team_id"].is_null());
    // The row exists by now, so this save is an update. It changes the threshold to 8.5 but leaves
    // the row's team as it was.
    o.teamId = q(teamA);
    o.sprintThresholdMs = 8.5;
    run(service.saveSessionOverride(o));
    Json rows = adminRows("metric_thresholds", "team_id sprint_threshold_ms");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["team_id"].is_null()); // unchanged on update
    EXPECT_DOUBLE_EQ(run(service.resolveThresholds(q(sessionA), q(teamA))).sprintThresholdMs, 8.5);
    // Changes the row behind the service's back. The 8.5 returned next proves that a cached
    // session override is served without a request.
    seed("mutation { update_metric_thresholds(where: {}, _set: {sprint_threshold_ms: 9.9}) { affected_rows } }");
    EXPECT_DOUBLE_EQ(run(service.resolveThresholds(q(sessionA), q(teamA))).sprintThresholdMs, 8.5); // cached
    // Clears the session entries by their common prefix, so the next call has to read the row and
    // sees 9.9.
    service.clearCache(QStringLiteral("session"));
    EXPECT_DOUBLE_EQ(run(service.resolveThresholds(q(sessionA), q(teamA))).sprintThresholdMs, 9.9);
    run(service.deleteSessionOverride(q(sessionA)));
    EXPECT_TRUE(adminRows("metric_thresholds", "id").empty());
    // Neither a session row, a team row nor a copy is left, so the thresholds come from the
    // session's profile. This also shows that the delete dropped the cached 9.9.
    EXPECT_DOUBLE_EQ(run(service.resolveThresholds(q(sessionA), q(teamA))).sprintThresholdMs, 4.4);
    MetricThresholds none;
    // An override without a session id belongs to no session and is refused before a request is
    // made.
    EXPECT_THROW(run(service.saveSessionOverride(none)), std::invalid_argument);
}

// ---- profiles ---------------------------------------------------------------------------------

TEST_F(MetricServicesTest, BuiltInProfilesBySportAndAgeGroup) {
    struct Case {
        std::optional<QString> sport;
        const char* id;
    };
    // No sport, an empty one and an unknown one all end at the general profile, and upper or lower
    // case makes no difference.
    const Case cases[] = {{std::nullopt, "general"}, {QString(), "general"}, {QStringLiteral("chess"), "general"},
                          {QStringLiteral("Rugby"), "rugby"}, {QStringLiteral("SOCCER"), "soccer"}};
    for (const auto& c : cases) EXPECT_EQ(MetricProfileService::codeProfileForSport(c.sport).id, c.id);

    const MetricProfile rugby = MetricProfileService::codeProfileForSport(QStringLiteral("rugby"));
    const MetricProfile u12 = MetricProfileService::ageScaledProfile(QStringLiteral("rugby"), QStringLiteral("U12"));
    const double factor = MetricThresholdPresets::speedScaleFactor(QStringLiteral("U12"));
    // With a factor of 1 the comparison below would hold even if nothing were scaled, so this has
    // to be checked first.
    ASSERT_LT(factor, 1.0);
    EXPECT_NEAR(u12.speedBands.bands[1].minMs, rugby.speedBands.bands[1].minMs * factor, 1e-9);
    EXPECT_EQ(u12.thresholds.ageGroupPreset, "U12");
    // An empty age group leaves the sport's thresholds unscaled; the next check shows the same for
    // a name that is no age group.
    EXPECT_EQ(MetricProfileService::ageScaledProfile(QStringLiteral("rugby"), QString()).thresholds.sprintThresholdMs,
              rugby.thresholds.sprintThresholdMs);
    EXPECT_EQ(MetricProfileService::ageScaledProfile(std::nullopt, QStringLiteral("Nope")).thresholds.sprintThresholdMs,
              generalMetricProfile().thresholds.sprintThresholdMs);
}

TEST_F(MetricServicesTest, SessionOverrideReplacesTeamOverrideAndCopiesSurviveARestart) {
    // Builds an override row for the team; a session id, if given, turns it into that session's
    // override.
    auto overrideRow = [](const std::string& team, std::optional<std::string> session, const Json& patch) {
        Json row = {{"team_id", team}, {"sport", "rugby"}, {"overrides", patch}};
        if (session) row["session_id"] = *session;
        return row;
    };
    insertRow("metric_profile_overrides", overrideRow(teamA, std::nullopt, {{"visibleColumns", {"total_distance_m"}}}));
    insertRow("metric_profile_overrides", overrideRow(teamA, sessionA, {{"visibleColumns", {"max_speed_ms", "sprint_distance_m"}}}));
    const MetricProfileService service(ClientSource(&svc::signedInClient));
    MetricProfile p = run(service.resolveProfileWithOverrides(QStringLiteral("rugby"), std::nullopt, q(teamA), q(sessionA)));
    // Two columns, not three: the session's list replaces the team's and is not merged with it.
    ASSERT_EQ(p.visibleColumns.size(), 2u);
    EXPECT_EQ(p.visibleColumns[0]->key, "max_speed_ms");
    // With an empty session id no session override applies, so the team's single column shows.
    p = run(service.resolveProfileWithOverrides(QStringLiteral("rugby"), std::nullopt, q(teamA), QString()));
    ASSERT_EQ(p.visibleColumns.size(), 1u);

    // Restart offline: only local copies remain, and they answer.
    MetricProfileService::resetCacheForTesting();
    // With the memory cache emptied and the backend gone, the store is the one source left for the
    // override.
    server->stop();
    p = run(service.resolveProfileWithOverrides(QStringLiteral("rugby"), std::nullopt, q(teamA), QString()));
    EXPECT_EQ(p.visibleColumns.size(), 1u);
    // A malformed copy is skipped (logged) and the failed backend load gives the built-in profile.
    MetricProfileService::resetCacheForTesting();
    // Cache keys of team overrides have the form "team:<id>", and localCopyKey turns such a key
    // into the name used in the store.
    store->values[MetricProfileService::localCopyKey(QStringLiteral("team:") + q(teamA))] = QStringLiteral("{oops");
    p = run(service.resolveProfileWithOverrides(QStringLiteral("rugby"), std::nullopt, q(teamA), QString()));
    EXPECT_EQ(p.visibleColumns.size(), MetricProfileService::codeProfileForSport(QStringLiteral("rugby")).visibleColumns.size());
    EXPECT_EQ(store->values.at(QStringLiteral("unrelated")), "keep me");
}

TEST_F(MetricServicesTest, TeamOverrideSaveAndDelete) {
    const MetricProfileService service(ClientSource(&svc::signedInClient));
    MetricProfileOverride o;
    o.teamId = q(teamA);
    o.sport = QStringLiteral("rugby");
    // One column is far from rugby's built-in list, so the sizes checked below tell whether the
    // override is in force.
    o.overrides.visibleColumns = QStringList{QStringLiteral("energy_kcal")};
    MetricProfileOverride stored = run(service.saveTeamOverride(o));
    ASSERT_TRUE(stored.id);
    o.label = QStringLiteral("Edited");
    // o has no id here either, so the existing row must be found by its team for the label to be
    // edited in place.
    run(service.saveTeamOverride(o));
    Json rows = adminRows("metric_profile_overrides", "id label overrides");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["label"], "Edited");
    // resolveProfile makes no request, so this shows that the save itself put the override into
    // the cache.
    MetricProfile p = service.resolveProfile(QStringLiteral("rugby"), std::nullopt, q(teamA));
    ASSERT_EQ(p.visibleColumns.size(), 1u);
    EXPECT_TRUE(store->values.count(MetricProfileService::localCopyKey(QStringLiteral("team:") + q(teamA))));

    run(service.deleteTeamOverride(q(teamA)));
    EXPECT_TRUE(adminRows("metric_profile_overrides", "id").empty());
    // A copy left behind would bring the deleted override back at the next start.
    EXPECT_FALSE(store->values.count(MetricProfileService::localCopyKey(QStringLiteral("team:") + q(teamA))));
    server->stop(); // resolution after the delete needs no query
    p = run(service.resolveProfileWithOverrides(QStringLiteral("rugby"), std::nullopt, q(teamA), QString()));
    // More than one column means the built-in list is back, as the deleted override had exactly
    // one.
    EXPECT_GT(p.visibleColumns.size(), 1u);
    MetricProfileOverride noTeam;
    EXPECT_THROW(run(service.saveTeamOverride(noTeam)), std::invalid_argument);
}

// The stored copy of a team override answers offline and while the backend's row is not newer;
// a newer row, or the row's removal elsewhere, replaces it.
TEST_F(MetricServicesTest, TeamOverrideCopyGivesWayToTheBackend) {
    const MetricProfileService service(ClientSource(&svc::signedInClient));
    const QString copyKey = MetricProfileService::localCopyKey(QStringLiteral("team:") + q(teamA));
    insertRow("metric_profile_overrides", {{"team_id", teamA}, {"overrides", {{"visibleColumns", {"total_distance_m"}}}},
                                           {"updated_at", "2026-01-01T00:00:00Z"}});
    // The first load finds nothing cached, takes the row and writes the copy checked next.
    ASSERT_EQ(run(service.loadTeamOverride(q(teamA)))->overrides.visibleColumns->size(), 1);
    ASSERT_TRUE(store->values.count(copyKey));

    // Changed on another device later: a restarted run shows the change, not its copy.
    seed("mutation($t: uuid!) { update_metric_profile_overrides(where: {team_id: {_eq: $t}}, _set: {overrides: "
         "{visibleColumns: [\"total_distance_m\", \"max_speed_ms\"]}, updated_at: \"2026-02-01T00:00:00Z\"}) { affected_rows } }",
         {{"t", teamA}});
    // The static cache would answer first and hide the changed row; after the reset the copy's
    // stamp is compared with the row's later one.
    MetricProfileService::resetCacheForTesting();
    EXPECT_EQ(run(service.loadTeamOverride(q(teamA)))->overrides.visibleColumns->size(), 2);
    EXPECT_TRUE(store->values.at(copyKey).contains(QStringLiteral("max_speed_ms")));

    // Removed elsewhere: no override, and the copy goes.
    seed("mutation($t: uuid!) { delete_metric_profile_overrides(where: {team_id: {_eq: $t}}) { affected_rows } }", {{"t", teamA}});
    MetricProfileService::resetCacheForTesting();
    // A backend that answers without a row is not the same as one that can't be reached: here the
    // override is gone, while offline the copy would still answer.
    EXPECT_FALSE(run(service.loadTeamOverride(q(teamA))).has_value());
    EXPECT_FALSE(store->values.count(copyKey));

    // A save whose lookup of the team's row fails writes nothing and fails.
    MetricProfileOverride o;
    o.teamId = q(teamA);
    o.overrides.visibleColumns = QStringList{QStringLiteral("energy_kcal")};
    run(service.saveTeamOverride(o));
    MetricProfileService::resetCacheForTesting();
    server->stop();
    EXPECT_EQ(run(service.loadTeamOverride(q(teamA)))->overrides.visibleColumns->first(), "energy_kcal"); // offline: the copy
    // The copy is enough for reading but not for saving, since the lookup of the team's row needs
    // the backend.
    EXPECT_ANY_THROW(run(service.saveTeamOverride(o)));
}

// ---- preferences repository -------------------------------------------------------------------

TEST(ParseVisibleKeysTest, StoredForms) {
    struct Case {
        Json value;
        std::optional<QStringList> expected;
    };
    // Accepted are an array and a text that holds one: "a", "b", "a" becomes "a", "b", with the
    // first place kept, and numbers turn into text. An empty or broken text, an object, a plain
    // number and null give no value, which differs from an empty list.
    const Case cases[] = {
        {Json(nullptr), std::nullopt},
        {Json::array({"a", "b", "a"}), QStringList{"a", "b"}},
        {Json("[\"x\",\"y\"]"), QStringList{"x", "y"}},
        {Json::array({1, 2.5}), QStringList{"1", "2.5"}},
        {Json(""), std::nullopt},
        {Json("{bad"), std::nullopt},
        {Json("{\"a\":1}"), std::nullopt},
        {Json(5), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parseVisibleKeys(c.value);
        // Both sides must agree on having a value before the lists are compared, since *c.expected
        // may not be read when it is empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value.dump();
        if (got) {
            EXPECT_EQ(got->keys(), *c.expected) << c.value.dump();
        }
    }
}

TEST_F(MetricServicesTest, PreferencesRoundTripsAndMalformedRows) {
    MetricPreferencesRepository repo(ClientSource(&svc::signedInClient));
    const QString user = q(coachA);
    EXPECT_FALSE(run(repo.loadUserPreferences(user)));
    run(repo.saveUserPreferences(user, MetricKeySet({QStringLiteral("b"), QStringLiteral("a")})));
    // "b" stays in front of "a": the keys come back in the order the user chose, not sorted.
    EXPECT_EQ(run(repo.loadUserPreferences(user))->keys(), (QStringList{"b", "a"}));
    run(repo.saveUserPreferences(user, MetricKeySet{}));
    auto empty = run(repo.loadUserPreferences(user));
    // A saved empty selection is a choice to show nothing, and must not be read as no saved
    // preference.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Puts a text that can't be parsed into the column, which a save through the repository would
    // not produce.
    seed("mutation { update_user_metric_preferences(where: {}, _set: {visible_keys: \"{broken\"}) { affected_rows } }");
    EXPECT_FALSE(run(repo.loadUserPreferences(user))); // malformed: the caller keeps its defaults
    run(repo.deleteUserPreferences(user));
    EXPECT_TRUE(adminRows("user_metric_preferences", "user_id").empty());

    const QString s = q(sessionA);
    run(repo.saveSessionSelection(s, MetricKeySet({QStringLiteral("max_speed_ms")}), std::nullopt));
    // A selection saved without a user is stored with a null updated_by.
    EXPECT_TRUE(adminRows("session_metric_selection", "updated_by")[0]["updated_by"].is_null());
    EXPECT_EQ(run(repo.loadSessionSelection(s))->keys(), QStringList{"max_speed_ms"});
    run(repo.deleteSessionSelection(s));
    EXPECT_FALSE(run(repo.loadSessionSelection(s)));
    server->stop();
    EXPECT_FALSE(run(repo.loadSessionSelection(s))); // never throws
    // No result to check: the test passes if a save without a backend lets no exception out.
    run(repo.saveSessionSelection(s, MetricKeySet{}, user));
}

} // namespace
} // namespace kv
