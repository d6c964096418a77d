/*
 * Checks the team and session threshold holders against the local backend: loading, saving,
 * removing an override, refreshing and failing. Tests subscribe to a holder, wait until it has
 * loaded, act through its notifier and compare the state with the stored rows. Failures are
 * produced by stopping the server, and the local copies are emptied where they could hide that.
 */
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/thresholds/metric_thresholds_provider.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/metric_test_support.h"
#include "app/services/service_support.h"

namespace kv {
namespace {

using namespace devserver::test;
using State = AsyncValue<MetricThresholds>;

class ThresholdHoldersTest : public test::MetricBackendTest {
protected:
    void SetUp() override {
        MetricBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        // Puts the fixture's own store in place of the real preferences, so a test can empty the
        // local copies.
        c->overrideWith(preferencesStoreProvider,
                        Provider<std::shared_ptr<PreferencesStore>>([s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; }));
        signInAs(coachA);
    }
    void TearDown() override {
        // The subscriptions go before the container that issued them.
        subs.clear();
        c.reset();
        MetricBackendTest::TearDown();
    }
    // Subscribes, waits for the load to end and returns the state, which may be an error. The
    // subscription stays in subs, so the holder survives until the test clears it.
    template <typename P>
    const State& settle(const P& p) {
        subs.push_back(c->listen(p, [](const State&) {}));
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(p).isLoading(); }, 15000));
        return c->read(p);
    }
    auto team() const { return metricThresholdsProvider(q(teamA)); }
    auto session(std::optional<QString> teamId) const { return sessionThresholdsProvider({q(sessionA), std::move(teamId)}); }

    std::unique_ptr<ProviderContainer> c;
    std::vector<ProviderSubscription> subs;
};

TEST_F(ThresholdHoldersTest, LoadsGiveStoredRowsDefaultsOrTheError) {
    // Nothing stored: the defaults, for a team and for a session without team.
    EXPECT_DOUBLE_EQ(settle(team()).requireValue().sprintThresholdMs, MetricThresholds::defaults().sprintThresholdMs);
    EXPECT_EQ(settle(session(std::nullopt)).requireValue(), MetricThresholds::defaults());
    // U6 to U21 are 16 names, and Senior makes 17.
    EXPECT_EQ(c->read(ageGroupPresetNamesProvider).size(), 17);
    EXPECT_EQ(c->read(ageGroupPresetNamesProvider).back(), "Senior");

    // The same session with two team ids: two holders.
    insertRow("metric_thresholds", {{"team_id", teamA}, {"sprint_threshold_ms", 6.2}});
    EXPECT_DOUBLE_EQ(settle(session(q(teamA))).requireValue().sprintThresholdMs, 6.2);
    // The holder without a team was loaded earlier and is not affected by the team's new row.
    EXPECT_EQ(c->read(session(std::nullopt)).requireValue(), MetricThresholds::defaults());

    // Backend unreachable and no local copy: the error, never the defaults.
    subs.clear();
    // Drops the loaded holders, so the next settle builds new ones instead of returning their old
    // values.
    c->flushDisposals();
    // With a local copy left, the load could still succeed without the server.
    store->values.clear();
    server->stop();
    const State& down = settle(team());
    EXPECT_TRUE(down.hasError());
    EXPECT_FALSE(down.hasValue());
    EXPECT_TRUE(settle(session(std::nullopt)).hasError());
}

TEST_F(ThresholdHoldersTest, SavesReturnTheStoredRowAndRemovingAnOverrideGivesTheTeams) {
    settle(team());
    MetricThresholds edited = MetricThresholds::defaults();
    edited.sprintThresholdMs = 6.5;
    run(c->notifier(team()).save(edited));
    const MetricThresholds saved = c->read(team()).requireValue();
    EXPECT_DOUBLE_EQ(saved.sprintThresholdMs, 6.5);
    // The state holds the row as stored, with its id and update time, and not just the object that
    // was passed in.
    EXPECT_TRUE(saved.id.has_value());
    EXPECT_TRUE(saved.updatedAt.has_value());
    EXPECT_EQ(saved.teamId, q(teamA));

    settle(session(q(teamA)));
    edited.sprintThresholdMs = 7.5;
    run(c->notifier(session(q(teamA))).save(edited));
    // The second save of the same override must update its row. The count below is therefore two,
    // one row for the team and one for the session, and not three.
    run(c->notifier(session(q(teamA))).save(edited));
    EXPECT_TRUE(c->read(session(q(teamA))).requireValue().id.has_value());
    EXPECT_EQ(c->read(session(q(teamA))).requireValue().sessionId, q(sessionA));
    EXPECT_EQ(adminRows("metric_thresholds", "id session_id").size(), 2u);

    run(c->notifier(session(q(teamA))).deleteOverride());
    // With the override of 7.5 gone, the team's 6.5 applies again.
    EXPECT_DOUBLE_EQ(c->read(session(q(teamA))).requireValue().sprintThresholdMs, 6.5);
    EXPECT_EQ(adminRows("metric_thresholds", "id").size(), 1u);
}

TEST_F(ThresholdHoldersTest, RefreshOfASessionDropsItsCachedOverride) {
    // A screen keeps the service (and its cache) alive.
    subs.push_back(c->listen(metricThresholdServiceProvider, [](const std::shared_ptr<MetricThresholdService>&) {}));
    insertRow("metric_thresholds", {{"session_id", sessionA}, {"sprint_threshold_ms", 7.0}});
    EXPECT_DOUBLE_EQ(settle(session(std::nullopt)).requireValue().sprintThresholdMs, 7.0);
    // Changes the row behind the service's back, so its cache still holds 7.0 and only a refresh
    // that clears it can give 7.7.
    seed("mutation { update_metric_thresholds(where: {}, _set: {sprint_threshold_ms: 7.7}) { affected_rows } }");
    run(c->notifier(session(std::nullopt)).refresh());
    EXPECT_DOUBLE_EQ(c->read(session(std::nullopt)).requireValue().sprintThresholdMs, 7.7);
}

TEST_F(ThresholdHoldersTest, FailedSavesAreTheErrorAndReachTheCaller) {
    // The holder has a good value before the server stops, so the error state checked below comes
    // from the failed save.
    settle(team());
    server->stop();
    // The lookup of the team's row fails: nothing is inserted blindly, the save fails.
    EXPECT_ANY_THROW(run(c->notifier(team()).save(MetricThresholds::defaults())));
    EXPECT_TRUE(c->read(team()).hasError());
    settle(session(std::nullopt));
    // The removal itself fails, so the load that would follow it is not reached and the caller
    // gets the exception.
    EXPECT_ANY_THROW(run(c->notifier(session(std::nullopt)).deleteOverride()));
    EXPECT_TRUE(c->read(session(std::nullopt)).hasError());
}

} // namespace
} // namespace kv
