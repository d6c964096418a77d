// The coach shell against the local backend: what loads again when the connection comes back and
// when an invitation is accepted.
#include "app/pages/shells/app_shell.h"

#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/players_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/router/router.h"
#include "platform/storage/preferences_store.h"
#include "platform/system/connectivity_service.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kv {
namespace {

using namespace devserver::test;

const std::string kShellAccount = "7a000000-0000-4000-8000-0000000000aa";
const std::string kShellInviteToken = "9e000000-0000-4000-8000-0000000000ee";

// Bob (coach B) in the shell, his teams, sessions and roster players held open as pages hold them.
class AppShellDataTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // Preferences live in memory, and the provider hands out this one store on every request,
        // so what is written through it can be read back.
        auto store = std::make_shared<InMemoryPreferencesStore>();
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; },
                                                             Lifetime::keepAlive));
        addBobsRows("Bears", "Morning", "Pat");
        insertRow("account", {{"id", kShellAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
        insertRow("account_member", {{"account_id", kShellAccount}, {"invited_email", "Bob@example.com"}, {"role", "member"},
                                     {"all_teams_level", "read"}, {"invite_token", kShellInviteToken}});
        // The rows are in place before Bob signs in, and the user is set in the container before
        // the shell and the subscriptions are created, so the holders they open load for him.
        signInAs(coachB);
        container.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachB}, {"role_id", 2}}));

        // The service takes ownership of the checker. The raw pointer stays behind for reporting
        // connection states and is valid while the service lives.
        checker = new FakeConnectivityChecker();
        connectivity = std::make_unique<ConnectivityService>(std::unique_ptr<ConnectivityChecker>(checker));
        router = std::make_unique<GoRouter>(RouterConfig{});
        nav = std::make_unique<NavigationShell>(*router, &route, 0, nullptr);
        window = std::make_unique<QWidget>();
        new ThemeManager(window.get(), ThemeMode::dark);
        (new QVBoxLayout(window.get()))->addWidget(new AppShell(container, *nav, *connectivity));
        window->resize(1400, 900);
        window->show();
        test::runTask(connectivity->initialize()); // online at start: nothing to refresh

        // The subscriptions keep the three holders in use, so that they load again after an
        // invalidation. The callbacks are empty because the test reads the values itself.
        watches.push_back(container.listen(teamsProvider, [](const AsyncValue<std::vector<TeamModel>>&) {}));
        watches.push_back(container.listen(sessionProvider, [](const AsyncValue<PaginatedSessions>&) {}));
        watches.push_back(container.listen(coachPlayersProvider, [](const AsyncValue<std::vector<CoachPlayerListItem>>&) {}));
    }
    void TearDown() override {
        // Subscriptions go first, then the window with its shell, while the container and the
        // connectivity service they refer to still exist.
        watches.clear();
        window.reset();
        ServiceBackendTest::TearDown();
    }

    void addBobsRows(const char* team, const char* session, const char* player) {
        insertRow("teams", {{"name", team}, {"coach_user_id", coachB}});
        insertRow("sessions", {{"name", session}, {"user_id", coachB}, {"date", "2026-03-03T09:00:00Z"}});
        insertRow("players", {{"first_name", player}, {"coach_id", coachB}});
    }

    // What the three holders show, once none is loading.
    std::string shown() { return shownList().join(QStringLiteral(", ")).toStdString(); }
    QStringList shownList() {
        // A holder that is still loading could show an old list, so this waits up to 15 s for all
        // three to settle.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return !container.read(teamsProvider).isLoading() && !container.read(sessionProvider).isLoading() &&
                       !container.read(coachPlayersProvider).isLoading();
            },
            15000));
        QStringList out;
        const auto teams = container.read(teamsProvider);
        const auto sessions = container.read(sessionProvider);
        const auto players = container.read(coachPlayersProvider);
        // A holder that failed has no value. The test is marked as failed and gets an empty list,
        // and requireValue is not reached.
        if (!teams.hasValue() || !sessions.hasValue() || !players.hasValue()) {
            ADD_FAILURE() << "a holder has no data";
            return out;
        }
        for (const TeamModel& t : teams.requireValue()) out << QStringLiteral("team ") + t.name.value_or(QString());
        for (const SessionModel& s : sessions.requireValue().sessions) out << QStringLiteral("session ") + s.name.value_or(QString());
        for (const CoachPlayerListItem& p : players.requireValue()) out << QStringLiteral("player ") + p.player.first_name.value_or(QString());
        // Sorting removes any dependence on the order of the backend's rows and puts players
        // before sessions before teams, as in the expected strings.
        out.sort();
        return out;
    }
    // Until the holders show what is expected (they load on their own after an invalidation).
    std::string shownOnce(const std::string& expected) {
        // The outcome of the wait is not checked here: returning the last reading lets a timeout
        // appear as a difference of lists in the caller's EXPECT_EQ.
        test::waitUntil([&] { return shown() == expected; }, 15000);
        return shown();
    }

    // Members are destroyed in reverse order, so the container, declared first, outlasts the
    // subscriptions, window and services that use it.
    ProviderContainer container;
    FakeConnectivityChecker* checker = nullptr;
    std::unique_ptr<ConnectivityService> connectivity;
    StatefulShellRoute route;
    std::unique_ptr<GoRouter> router;
    std::unique_ptr<NavigationShell> nav;
    std::unique_ptr<QWidget> window;
    std::vector<ProviderSubscription> watches;
};

TEST_F(AppShellDataTest, AReconnectAndAnAcceptedInvitationLoadTeamsSessionsAndRosterAgain) {
    const std::string first = "player Pat, session Morning, team Bears";
    ASSERT_EQ(shown(), first);

    // New rows on the backend stay unseen while nothing asks for them again.
    addBobsRows("Wolves", "Evening", "Quin");
    checker->report({QStringLiteral("wifi")}); // no change of connection
    // A condition that stays false uses up the whole 300 ms, which gives an unwanted reload time
    // to show.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(shown(), first);

    // The connection drops and comes back: the holders load again.
    checker->report({QStringLiteral("none")});
    // Losing the connection just sets the shell's offline flag, so Quin, Evening and Wolves must
    // still be absent.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(shown(), first);
    // This is the change from offline to online that runs the refresh callbacks, so the rows
    // inserted earlier appear now.
    checker->report({QStringLiteral("wifi")});
    const std::string second = "player Pat, player Quin, session Evening, session Morning, team Bears, team Wolves";
    EXPECT_EQ(shownOnce(second), second);

    // Accepting an invitation loads them again too.
    addBobsRows("Foxes", "Late", "Rae");
    // The connection stays up here, so the new rows have to arrive through the reload registered
    // for a change of access.
    test::runTask(container.notifier(accountAccessProvider).acceptInvitation(QString::fromStdString(kShellInviteToken)));
    const std::string third = "player Pat, player Quin, player Rae, session Evening, session Late, session Morning, "
                              "team Bears, team Foxes, team Wolves";
    EXPECT_EQ(shownOnce(third), third);
}

} // namespace
} // namespace kv
