/*
 * Exercises the metric selection holders against a test backend. The tests sign a coach in, listen
 * to a provider, make choices through its notifier, then compare the state they read with the rows
 * stored in the backend. A restart is played by a second ProviderContainer, which has to learn the
 * earlier choices from those rows. Choices are stored in the background, so the checks on rows
 * come after a wait, either settle() or a condition polled by waitUntil.
 */
#include "app/config/metric_profiles.h"
#include "app/providers/auth_providers.h"
#include "app/providers/metric_selection.h"
#include "app/services/service_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;

// Gives every test two sessions with different owners, so coachA has one session of its own and
// one that belongs to coachB. The second one is what lets a test provoke a rejected write.
class MetricSelectionTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("sessions", {{"id", sessionA}, {"name", "S"}, {"user_id", coachA}});
        insertRow("sessions", {{"id", sessionB}, {"name", "Theirs"}, {"user_id", coachB}});
    }
    // Fills in nothing but the id and puts the user into this container's state. Each new
    // container needs its own call, because user state does not carry over between containers.
    static void signIn(ProviderContainer& c, const std::string& id) {
        UserModel u;
        u.id = QString::fromStdString(id);
        c.notifier(userStateProvider).set(u);
    }
    // The condition is never true, so the wait runs for its whole limit of 300, and the comma
    // operator then discards the result and returns true. The return value therefore says nothing
    // about whether a write has finished. Where a test has a concrete state to wait for, waitUntil
    // with that condition is the stronger check.
    static bool settle() {
        return test::waitUntil([] { return false; }, 300), true;
    }
    const QString session = QString::fromStdString(sessionA);
};

TEST_F(MetricSelectionTest, UserSetDefaultsStoredSetAndRestart) {
    {
        // The inner scope destroys the first container before the second one is built, so nothing
        // held in memory can answer for the stored set.
        ProviderContainer c;
        signIn(c, coachA);
        auto sub = c.listen(visibleMetricsProvider, [](const MetricKeySet&) {});
        settle();
        // Nothing is stored yet, so the 11 default keys are shown and do not count as a preference
        // of the user.
        EXPECT_EQ(c.read(visibleMetricsProvider).size(), 11);
        EXPECT_FALSE(c.notifier(visibleMetricsProvider).hasUserPreference());
        c.notifier(visibleMetricsProvider).selectAll();
        settle();
        EXPECT_EQ(adminRows("user_metric_preferences", "visible_keys")[0]["visible_keys"].size(), 46u);
        // Takes one key out of the full set: 46 - 1 = 45, the size the restarted container has to
        // reach.
        c.notifier(visibleMetricsProvider).toggleMetric(QStringLiteral("max_speed_ms"));
        settle();
    }
    ProviderContainer restarted;
    signIn(restarted, coachA);
    auto sub = restarted.listen(visibleMetricsProvider, [](const MetricKeySet&) {});
    // A size of 45 can come neither from the defaults (11) nor from the full catalogue (46), so
    // reaching it proves that the stored set was loaded.
    ASSERT_TRUE(test::waitUntil([&] { return restarted.read(visibleMetricsProvider).size() == 45; }));
    EXPECT_FALSE(restarted.read(visibleMetricsProvider).contains(QStringLiteral("max_speed_ms")));
    restarted.notifier(visibleMetricsProvider).resetToDefault();
    settle();
    // A reset removes the row instead of storing the 11 default keys, so the user is again someone
    // without a preference.
    EXPECT_TRUE(adminRows("user_metric_preferences", "user_id").empty());
    EXPECT_EQ(restarted.read(visibleMetricsProvider).size(), 11);
}

TEST_F(MetricSelectionTest, SessionSelectionEmptyStoredSetShowsNoColumnsAndResetFollowsTheUser) {
    ProviderContainer c;
    signIn(c, coachA);
    const MetricProfile& profile = generalMetricProfile();
    // The lambda captures the profile by reference and the session through this, so both must
    // outlive the provider and its subscription.
    const Provider<MetricColumns> effective([this, &profile](Ref& ref) { return watchEffectiveMetricColumns(ref, session, profile); });
    auto sub = c.listen(effective, [](const MetricColumns&) {});
    settle();
    EXPECT_EQ(c.read(effective).size(), profile.visibleColumns.size()); // no choice anywhere: the profile's own
    c.notifier(sessionMetricSelectionProvider(session)).selectNone();
    settle();
    EXPECT_TRUE(c.read(effective).empty());
    // An empty choice is a row with an empty list, which is different from having no row: the
    // first shows no columns, the second falls back to the user's or the profile's.
    EXPECT_TRUE(adminRows("session_metric_selection", "visible_keys")[0]["visible_keys"].empty());
    ProviderContainer restarted;
    signIn(restarted, coachA);
    const Provider<MetricColumns> effective2([this, &profile](Ref& ref) { return watchEffectiveMetricColumns(ref, session, profile); });
    auto sub2 = restarted.listen(effective2, [](const MetricColumns&) {});
    // Waits for the explicit selection itself, since until the stored row is loaded the columns
    // are not yet decided by it.
    ASSERT_TRUE(test::waitUntil([&] { return restarted.notifier(sessionMetricSelectionProvider(session)).hasExplicitSelection(); }));
    EXPECT_TRUE(restarted.read(effective2).empty());
    restarted.notifier(sessionMetricSelectionProvider(session)).resetToDefault();
    settle();
    EXPECT_TRUE(adminRows("session_metric_selection", "session_id").empty());
    // With the session's row gone and no set of the user's own, the fallback goes all the way to
    // the profile's columns.
    EXPECT_EQ(restarted.read(effective2).size(), profile.visibleColumns.size());
}

// Choices made faster than the backend answers: what is stored is the last one, never an
// earlier write that happened to arrive late; a session's failed store puts back what is stored.
TEST_F(MetricSelectionTest, ABurstOfChoicesStoresTheLastAndAFailedStoreRestoresTheStoredOne) {
    ProviderContainer c;
    signIn(c, coachA);
    auto sub = c.listen(visibleMetricsProvider, [](const MetricKeySet&) {});
    settle();
    auto& user = c.notifier(visibleMetricsProvider);
    // Queues twelve choices without waiting in between. The last is selectAll, so 46 keys must end
    // up stored, although resets that remove the row are mixed in.
    for (int i = 0; i < 3; ++i) {
        user.selectNone();
        user.selectAll();
        user.resetToDefault();
        user.selectAll();
    }
    ASSERT_TRUE(test::waitUntil([&] {
        const Json rows = adminRows("user_metric_preferences", "visible_keys");
        return !rows.empty() && rows[0]["visible_keys"].size() == 46u;
    }));
    // Waits once more after the expected row appeared, so that an earlier write arriving late
    // would still be caught by the next check.
    settle();
    EXPECT_EQ(adminRows("user_metric_preferences", "visible_keys")[0]["visible_keys"].size(), 46u);

    auto& own = c.notifier(sessionMetricSelectionProvider(session));
    auto subSession = c.listen(sessionMetricSelectionProvider(session), [](const MetricKeySet&) {});
    own.selectAll(allMetricKeys());
    own.selectNone();
    // Toggling a key on top of an empty selection leaves exactly one, a size that neither
    // selectAll (46) nor selectNone (0) could have stored.
    own.toggleMetric(QStringLiteral("max_speed_ms"));
    ASSERT_TRUE(test::waitUntil([&] {
        const Json rows = adminRows("session_metric_selection", "visible_keys");
        return !rows.empty() && rows[0]["visible_keys"].size() == 1u;
    }));
    signOut(); // the next store is refused
    own.selectAll(allMetricKeys());
    // The refused choice of 46 keys has to give way to the one key stored before, and the row
    // itself must stay as it was.
    ASSERT_TRUE(test::waitUntil([&] { return c.read(sessionMetricSelectionProvider(session)).size() == 1; }));
    EXPECT_TRUE(c.read(sessionMetricSelectionProvider(session)).contains(QStringLiteral("max_speed_ms")));
    EXPECT_EQ(adminRows("session_metric_selection", "visible_keys")[0]["visible_keys"].size(), 1u);
}

TEST_F(MetricSelectionTest, CardVisibilityTogglesSurviveARestartAndRejectedTogglesFlipBack) {
    // A stored row for a card key the app does not list must not add a card: the map still has 11
    // entries below.
    insertRow("session_metric_visibility", {{"session_id", sessionA}, {"metric_key", "unknownCard"}, {"is_visible", false}});
    const auto key = std::make_pair(session, QString::fromStdString(coachA));
    {
        ProviderContainer c;
        signIn(c, coachA);
        auto sub = c.listen(sessionMetricVisibilityProvider(key), [](const MetricCardVisibility&) {});
        settle();
        EXPECT_EQ(c.read(sessionMetricVisibilityProvider(key)).size(), 11u);
        test::runTask(c.notifier(sessionMetricVisibilityProvider(key)).toggleMetric(QStringLiteral("heatmap")));
        EXPECT_FALSE(c.read(sessionMetricVisibilityProvider(key)).at(QStringLiteral("heatmap")));
    }
    ProviderContainer c;
    signIn(c, coachA);
    auto sub = c.listen(sessionMetricVisibilityProvider(key), [](const MetricCardVisibility&) {});
    // at() throws on a missing key and this condition may run before the stored rows arrive, so
    // the map has to hold the card from the start.
    ASSERT_TRUE(test::waitUntil([&] { return !c.read(sessionMetricVisibilityProvider(key)).at(QStringLiteral("heatmap")); }));
    EXPECT_TRUE(c.read(sessionMetricVisibilityProvider(key)).at(QStringLiteral("speed")));

    // Pairs coachB's session with coachA as the user. The write is rejected, and by the time the
    // task ends the card has to be visible again.
    const auto foreign = std::make_pair(QString::fromStdString(sessionB), QString::fromStdString(coachA));
    auto sub2 = c.listen(sessionMetricVisibilityProvider(foreign), [](const MetricCardVisibility&) {});
    test::runTask(c.notifier(sessionMetricVisibilityProvider(foreign)).toggleMetric(QStringLiteral("speed")));
    EXPECT_TRUE(c.read(sessionMetricVisibilityProvider(foreign)).at(QStringLiteral("speed")));
}

} // namespace
} // namespace kv
