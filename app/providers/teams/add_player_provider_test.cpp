// The player search and the roster mutation holders against the local backend.
#include "app/providers/players_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/players/desktop_add_player_provider.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/providers/teams/generic_roster_config_provider.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/teams/teams_test_support.h"
#include "platform/base/timer_source.h"
#include "platform/testing/pinned_timers.h"

#include <QTimer>

#include <coroutine>
#include <functional>
#include <map>

namespace kv {
namespace {

using namespace devserver::test;
using PlayerList = AsyncValue<std::vector<PlayerModel>>;

// Runs the holders against the backend with debounce time under the test's control: sleeps taken
// from TimerSource end only through advance(), while answers to requests are awaited with
// waitUntil. track() records the states of several holders by name, so a test can tell which of
// them reloaded visibly and which kept their data.
class RosterMutationTest : public test::TeamsBackendTest {
protected:
    void SetUp() override {
        TeamsBackendTest::SetUp();
        timers = std::make_shared<test::PinnedTimers>();
        // Installed before a test touches a holder, because runSearch asks TimerSource::instance()
        // at the moment it goes to sleep.
        TimerSource::setInstance(timers);
        signInHolder(coachA);
    }
    void TearDown() override {
        TeamsBackendTest::TearDown();
        // Releases coroutines still held in a pinned sleep. This has to come before the pinned
        // source is taken out, and taking it out keeps it from reaching later tests.
        timers->wakeAll();
        TimerSource::setInstance(nullptr);
    }

    // Watches a holder under a name, noting the kinds of the states it passes through.
    template <typename P>
    void track(const std::string& name, const P& provider) {
        // The subscription also keeps the holder alive, until subs is cleared.
        subs.push_back(c->listen(provider, [this, name](const typename P::State& s) { seen[name].push_back(kindText(s)); }));
    }
    bool passedThroughLoading(const std::string& name) {
        // A name without entries yields an empty list, so the answer is false both for a holder
        // that never loaded and for one never tracked. An EXPECT_FALSE therefore means something
        // only for a tracked name.
        const auto& k = seen[name];
        return std::find(k.begin(), k.end(), "loading") != k.end();
    }
    // Folds the state into one text, so that loading, an error, the players and their order are
    // compared in one check. An empty list reads "data: ", which differs from the other states.
    std::string searchShown() {
        const PlayerList s = c->read(search());
        if (s.isLoading()) return "loading";
        if (s.hasError()) return "error: " + s.errorText().toStdString();
        QStringList names;
        for (const PlayerModel& p : s.requireValue()) names << p.first_name.value_or(QStringLiteral("?"));
        return "data: " + names.join(QStringLiteral(", ")).toStdString();
    }
    static NotifierProviderFamily<PlayerSearch, QString>::Member search() {
        return playerSearchProvider(QString::fromStdString(teamA));
    }
    void advance(int64_t ms) {
        timers->advance(ms);
        // Moving the clock only ends the sleeps; settling gives the resumed coroutines a chance to
        // run before the test looks.
        test::settle(3);
    }
    // The team holder's members' first names and jersey numbers.
    std::string teamShown() {
        const AsyncValue<TeamModel> s = c->read(teamProvider(QString::fromStdString(teamA)));
        if (!s.hasValue()) return "no team";
        QStringList out;
        for (const TeamPlayerModel& m : s.requireValue().activeTeamPlayers())
            out << (m.player ? m.player->first_name.value_or(QStringLiteral("?")) : QStringLiteral("?")) + QStringLiteral(" ") +
                       m.jersey_number.value_or(QStringLiteral("-"));
        // Sorted, so the expected texts do not depend on the order in which the backend returns
        // the members.
        out.sort();
        return out.join(QStringLiteral(", ")).toStdString();
    }
    // The Zebras' player count in the team list.
    int64_t listedCount() {
        // Distinguishes two ways of having no number: -1 for a listed team without a count, -2 for
        // a team missing from the list.
        for (const TeamModel& t : c->read(teamsProvider).requireValue())
            if (t.id == QString::fromStdString(teamA)) return t.playerCount.value_or(-1);
        return -2;
    }
    // The roster holders screens hold: team list, team, roster and a session's context.
    void holdRosterViews() {
        // The session has to exist before its context holder is first read below.
        insertRow("sessions", {{"id", sessionA}, {"name", "Drill"}, {"user_id", coachA}, {"date", "2026-03-03T09:00:00Z"}});
        track("teams", teamsProvider);
        track("team", teamProvider(QString::fromStdString(teamA)));
        track("roster", coachPlayersProvider);
        track("session", sessionContextProvider(QString::fromStdString(sessionA)));
        EXPECT_TRUE(test::waitUntil([&] {
            return !c->read(teamsProvider).isLoading() && !c->read(teamProvider(QString::fromStdString(teamA))).isLoading() &&
                   !c->read(coachPlayersProvider).isLoading() &&
                   !c->read(sessionContextProvider(QString::fromStdString(sessionA))).isLoading();
        }, 15000));
        // Forgets the first loads, so a "loading" found later comes from the change under test.
        seen.clear();
    }
    static PlayerSportModel sport(const char* value, bool primary) {
        PlayerSportModel s;
        s.sport_value = QString::fromLatin1(value);
        s.is_primary = primary;
        return s;
    }

    std::shared_ptr<test::PinnedTimers> timers;
    std::map<std::string, std::vector<std::string>> seen;
};

TEST_F(RosterMutationTest, TheSearchWaits300MsAfterTheLastKey) {
    insertRow("players", {{"first_name", "Bea"}, {"last_name", "Brown"}, {"coach_id", coachA}});
    hold(search());
    // The first full load is posted by build(), so it is waited for rather than expected at once.
    EXPECT_TRUE(test::waitUntil([&] { return searchShown() != "loading"; }, 15000));
    EXPECT_EQ(searchShown(), "data: Bea, Ben"); // Ann plays for the team, Gus is generic, Cid is not ours

    // Typing quickly: one request, 300 ms after the last key.
    int before = requests();
    // The keys fall at 0, 100 and 200 ms, so the searches wake at 300, 400 and 500 ms. The first
    // two find a newer ticket and stop. The 299 ms step ends at 499 ms with nothing sent yet, and
    // the last millisecond releases the request for "ben".
    c->notifier(search()).search(QStringLiteral("b"));
    EXPECT_EQ(searchShown(), "loading");
    advance(100);
    c->notifier(search()).search(QStringLiteral("be"));
    advance(100);
    c->notifier(search()).search(QStringLiteral("ben"));
    advance(299);
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(searchShown(), "loading");
    advance(1);
    EXPECT_TRUE(test::waitUntil([&] { return searchShown() != "loading"; }, 15000));
    EXPECT_EQ(searchShown(), "data: Ben");
    EXPECT_EQ(requests(), before + 1);

    // Spaces only: loading for 300 ms, then nothing, without a request.
    before = requests();
    // Emptied so that the comparison below sees only the states of this search.
    kinds.clear();
    c->notifier(search()).search(QStringLiteral("   "));
    advance(300);
    EXPECT_TRUE(test::waitUntil([&] { return searchShown() != "loading"; }));
    EXPECT_EQ(searchShown(), "data: ");
    EXPECT_EQ(kinds, (std::vector<std::string>{"loading", "data"}));
    EXPECT_EQ(requests(), before);

    // An empty text reloads the full list at once, without loading.
    kinds.clear();
    c->notifier(search()).search(QString());
    // Waits for a recorded state, not for the end of loading: this path shows no loading, so the
    // old list would satisfy such a check at once.
    EXPECT_TRUE(test::waitUntil([&] { return !kinds.empty(); }, 15000));
    EXPECT_EQ(kinds, std::vector<std::string>{"data"});
    EXPECT_EQ(searchShown(), "data: Bea, Ben");

    // A generic player never shows, whatever is typed; clearing drops the pending search.
    c->notifier(search()).search(QStringLiteral("gus"));
    advance(300);
    EXPECT_TRUE(test::waitUntil([&] { return searchShown() != "loading"; }, 15000));
    // Shown as an empty list with data, not as an error.
    EXPECT_EQ(searchShown(), "data: ");
    before = requests();
    c->notifier(search()).search(QStringLiteral("bea"));
    c->notifier(search()).clearSearch();
    advance(300);
    EXPECT_TRUE(test::waitUntil([&] { return searchShown() == "data: Bea, Ben"; }, 15000));
    // Gives an unwanted second request time to show up in the count.
    test::settle(5);
    // The one request is the full reload of clearSearch(). The search for "bea" wakes at 300 ms
    // with an outdated ticket and sends nothing.
    EXPECT_EQ(requests(), before + 1);

    // A search pending when the page goes writes nothing and sends nothing.
    c->notifier(search()).search(QStringLiteral("ben"));
    // Dropping the subscriptions and flushing disposes the holder during the search's sleep, so on
    // waking it finds mounted() false and stops before it uses any member.
    subs.clear();
    c->flushDisposals();
    before = requests();
    advance(300);
    EXPECT_EQ(requests(), before);
    // Reading a provider would create its holder again, so this also shows that the late wake did
    // not read it.
    EXPECT_FALSE(c->exists(search()));
}

TEST_F(RosterMutationTest, ChangesRefreshTheRosterViewsBeforeTheyReturn) {
    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    holdRosterViews();
    // Held so that the state can still be read after the call; an unwatched holder may be disposed
    // once its call ends.
    hold(createManagedPlayerProvider);
    ASSERT_EQ(teamShown(), "Ann 7");
    ASSERT_EQ(listedCount(), 1);
    const QString team = QString::fromStdString(teamA);
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::string team;
        int64_t listed;
    };
    // The cases build on one another and must keep this order. Ann starts alone with number 7; Ben
    // joins (2 players), Ann's number becomes 9 (still 2), Ann leaves (1) and Eve is created into
    // the team (2).
    const Case cases[] = {
        {"add", [this, &team] {
             return run(c->notifier(addPlayerToTeamProvider).addPlayer(QString::fromStdString(playerA2), team));
         }, "Ann 7, Ben -", 2},
        {"membership update", [this, &team] {
             TeamPlayerUpdate u{.teamPlayerId = QString::fromStdString(memberA1), .jerseyNumber = QStringLiteral("9"),
                                .role = QStringLiteral("captain")};
             return run(c->notifier(updateTeamPlayerProvider).updatePlayer(u, team));
         }, "Ann 9, Ben -", 2},
        {"remove", [this, &team] {
             run(c->notifier(removePlayerFromTeamProvider).removePlayer(QString::fromStdString(memberA1), team));
             // removePlayer returns no value and throws on failure, so getting here is the
             // success.
             return true;
         }, "Ben -", 1},
        {"create", [this, &team] {
             CreatePlayerFormData form{.firstName = QStringLiteral("Eve"), .lastName = QStringLiteral("Evans"),
                                       .ageGroup = QStringLiteral("U16"), .weightKg = 61.5};
             const CreateManagedPlayerResult r = run(c->notifier(createManagedPlayerProvider)
                                                           .createPlayer(form, QStringLiteral("rugby"), {sport("rugby", true)}, team));
             EXPECT_TRUE(r.playerId);
             // A plain if instead of ASSERT_TRUE, which can be used only in functions that return
             // void; this lambda returns bool.
             if (r.playerId) {
                 const Json row = adminRow("players", r.playerId->toStdString(),
                                             "is_managed coach_id created_by_user_id preferred_sport age_group sports { sport_value }");
                 EXPECT_EQ(row["is_managed"], true);
                 EXPECT_EQ(row["coach_id"], coachA);
                 EXPECT_EQ(row["created_by_user_id"], coachA);
                 EXPECT_EQ(row["preferred_sport"], "rugby");
                 EXPECT_EQ(row["sports"][0]["sport_value"], "rugby");
                 // The holder's state carries the same id as the returned result.
                 EXPECT_EQ(c->read(createManagedPlayerProvider).requireValue(), r.playerId);
             }
             return r.success;
         }, "Ben -, Eve -", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        seen.clear();
        EXPECT_TRUE(k.run());
        // Already reloaded when the call returns.
        EXPECT_EQ(teamShown(), k.team);
        EXPECT_EQ(listedCount(), k.listed);
        // The roster and the session are invalidated and so rebuild through loading, while the
        // team list is reloaded through refresh() and keeps showing its data.
        EXPECT_TRUE(passedThroughLoading("roster"));
        EXPECT_TRUE(passedThroughLoading("session"));
        EXPECT_FALSE(passedThroughLoading("teams")); // refreshed in place
    }
    // Removing ends the membership but keeps its row, with the time of leaving filled in.
    const Json left = adminRow("team_players", memberA1, "is_active left_at");
    EXPECT_EQ(left["is_active"], false);
    EXPECT_FALSE(left["left_at"].is_null());
}

TEST_F(RosterMutationTest, ACallOutlivesItsWatcherButNotAnInvalidation) {
    holdRosterViews();
    const QString team = QString::fromStdString(teamA);

    // Nobody watches the holder: it stays for the call, refreshes, and goes afterwards.
    QCoro::Task<bool> call = c->notifier(addPlayerToTeamProvider).addPlayer(QString::fromStdString(playerA2), team);
    // The request is under way and nobody listens, so the call object alone keeps the holder.
    // Without it this flush would dispose the holder in the middle of the call.
    c->flushDisposals();
    EXPECT_TRUE(c->exists(addPlayerToTeamProvider));
    EXPECT_TRUE(run(std::move(call)));
    EXPECT_EQ(listedCount(), 2);
    // With the call finished nothing holds it any longer, so the next flush takes it.
    c->flushDisposals();
    EXPECT_FALSE(c->exists(addPlayerToTeamProvider));

    // Invalidated while the request runs: the membership is stored, success is returned, but
    // nothing is refreshed and the rebuilt holder keeps its fresh state.
    track("holder", updateTeamPlayerProvider);
    seen.clear();
    TeamPlayerUpdate u{.teamPlayerId = QString::fromStdString(memberA1), .jerseyNumber = QStringLiteral("11")};
    QCoro::Task<bool> update = c->notifier(updateTeamPlayerProvider).updatePlayer(u, team);
    // The update has already started and is waiting for its answer. When that comes,
    // finishRosterChange finds alive() false and returns an outcome without a failure before it
    // reaches the refresh, hence the true below.
    c->invalidate(updateTeamPlayerProvider);
    EXPECT_TRUE(run(std::move(update)));
    EXPECT_EQ(adminRow("team_players", memberA1, "jersey_number")["jersey_number"], "11");
    EXPECT_EQ(seen["holder"], (std::vector<std::string>{"loading", "data"})); // the call's loading, the rebuild
    EXPECT_FALSE(passedThroughLoading("roster"));
    // Ann still shows 7 although 11 is stored, which proves that the team was not reloaded. Ben is
    // here from the first part of the test.
    EXPECT_EQ(teamShown(), "Ann 7, Ben -");

    // A failed change: false, the error state, no refresh.
    hold(addPlayerToTeamProvider);
    // Both holders are held so that their error states are still there to read after the calls.
    hold(removePlayerFromTeamProvider);
    seen.clear();
    // Another coach's team, and another coach's player, are refused.
    EXPECT_FALSE(run(c->notifier(addPlayerToTeamProvider).addPlayer(QString::fromStdString(playerB1), QString::fromStdString(teamB))));
    EXPECT_EQ(kindText(c->read(addPlayerToTeamProvider)), "error");
    // The team is coachA's own this time, so the refusal can only come from the player.
    EXPECT_FALSE(run(c->notifier(addPlayerToTeamProvider).addPlayer(QString::fromStdString(playerB1), team)));
    EXPECT_TRUE(adminRows("team_players", "id", {{"player_id", {{"_eq", playerB1}}}, {"team_id", {{"_eq", teamA}}}}).empty());
    EXPECT_FALSE(passedThroughLoading("roster"));
    // The caller gets the exception although the error state is set as well; the next line checks
    // that second half.
    EXPECT_THROW(run(c->notifier(removePlayerFromTeamProvider).removePlayer(QStringLiteral("not-an-id"), team)), std::exception);
    EXPECT_EQ(kindText(c->read(removePlayerFromTeamProvider)), "error");
}

TEST_F(RosterMutationTest, EveryRosterChangeReachesTheSessionsOfTheTeam) {
    holdRosterViews();
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    const auto session = sessionContextProvider(QString::fromStdString(sessionA));
    // The context was loaded before the session had a team, so it has to load again to see the
    // link.
    c->invalidate(session);
    // The number of the team's players the session's context shows.
    auto teamPlayers = [&]() -> int {
        const AsyncValue<SessionModel> s = c->read(session);
        // Gives -1 while loading and when the team is missing, so a wait for a count cannot end on
        // a half-loaded state.
        if (s.isLoading() || !s.hasValue() || !s.requireValue().session_teams || s.requireValue().session_teams->empty()) return -1;
        const std::shared_ptr<const TeamModel>& team = s.requireValue().session_teams->front().team;
        return team && team->teamPlayers ? int(team->teamPlayers->size()) : -1;
    };
    ASSERT_TRUE(test::waitUntil([&] { return teamPlayers() == 1; }, 15000));
    hold(desktopCreatePlayerProvider);
    const QString team = QString::fromStdString(teamA);
    const struct {
        const char* name;
        std::function<void()> change;
        // The expected counts alternate from the starting 1 to 2, 1 and 2. Since each differs from
        // the one before, a change that fails to reach the session cannot pass on the old number.
        int after;
    } cases[] = {
        {"a player added from the team's page", [&] {
             EXPECT_TRUE(run(c->notifier(addPlayerToTeamProvider).addPlayer(QString::fromStdString(playerA2), team)));
         }, 2},
        {"a membership ended from the player's page", [&] {
             PlayerTeamMembershipSummary m;
             // Only the membership's id and its team are filled in; the removal needs no more than
             // that here.
             m.teamId = team;
             m.id = QString::fromStdString(memberA1);
             run(removePlayerMemberships(c.get(), {m}));
         }, 1},
        {"a player created into the team", [&] {
             DesktopAddPlayerFormData form{.firstName = QStringLiteral("Eve"), .lastName = QStringLiteral("Evans"), .ageGroup = QStringLiteral("U16")};
             form.teamAssignments.push_back(TeamAssignment{.teamId = team});
             EXPECT_TRUE(run(c->notifier(desktopCreatePlayerProvider).createPlayerWithTeams(form, {sport("rugby", true)})).success);
         }, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.change();
        // Waits, unlike the checks on the team list: the session's context is only invalidated by
        // a change, so its reload may still be running when the call returns.
        EXPECT_TRUE(test::waitUntil([&] { return teamPlayers() == k.after; }, 15000));
        // The next case starts from the stored roster whatever this one showed.
        c->invalidate(session);
        ASSERT_TRUE(test::waitUntil([&] { return teamPlayers() == k.after; }, 15000));
    }
}

TEST_F(RosterMutationTest, CreatingWithoutAUserSendsNothing) {
    // Undoes the sign-in that SetUp does for the other tests.
    signOutHolder();
    hold(createManagedPlayerProvider);
    // Counted after the holder was created, so only requests made by the call itself could change
    // the number.
    const int before = requests();
    const CreateManagedPlayerResult r = run(c->notifier(createManagedPlayerProvider)
                                                .createPlayer({.firstName = QStringLiteral("Eve"), .lastName = QString()}, QStringLiteral("rugby"), {},
                                                              QString::fromStdString(teamA)));
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.playerId);
    // The error is thrown inside createPlayer's try before the service is called, so it shows in
    // the state while the result stays empty.
    EXPECT_EQ(c->read(createManagedPlayerProvider).errorText(), "User not authenticated");
    EXPECT_EQ(requests(), before);
    EXPECT_TRUE(adminRows("players", "id", {{"first_name", {{"_eq", "Eve"}}}}).empty());
}

TEST_F(RosterMutationTest, AManagedPlayerUpdateReportsTheSportsApart) {
    // Both sports are known values, so the failing case below does not fail over an unknown sport.
    for (const char* v : {"rugby", "hockey"}) insertRow("sports_enum", {{"value", v}, {"title", v}});
    const QString ben = QString::fromStdString(playerA2);
    hold(playerSportsProvider(ben));
    // Starting from no sports makes the single one at the end the work of this test.
    EXPECT_TRUE(settled(playerSportsProvider(ben)).requireValue().empty());
    hold(updateManagedPlayerProvider);
    struct Case {
        const char* name;
        std::string player;
        std::vector<PlayerSportModel> sports;
        bool success, sportsSaved;
        std::optional<QString> sportsError;
    };
    // Order matters: the first case stores one sport, and the next two must not lose it. In the
    // last case the profile write already fails, so the sports are never tried and sportsSaved
    // keeps its default true.
    const Case cases[] = {
        {"profile and sports", playerA2, {sport("rugby", true)}, true, true, std::nullopt},
        {"no sports: not touched", playerA2, {}, true, true, std::nullopt},
        {"a sports failure is not a failed update", playerA2, {sport("hockey", true), sport("hockey", false)}, true, false,
         QStringLiteral("Something went wrong. Please try again.")},
        {"another coach's player", playerB1, {sport("rugby", true)}, false, true, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const UpdateManagedPlayerResult r = run(c->notifier(updateManagedPlayerProvider).updatePlayer(QString::fromStdString(k.player), QStringLiteral("Wing"),
                                                                    {.lastName = QStringLiteral("Banks")}, k.sports));
        EXPECT_EQ(r.success, k.success);
        EXPECT_EQ(r.sportsSaved, k.sportsSaved);
        EXPECT_EQ(r.sportsError, k.sportsError);
        // The sports failure also ends in "data", since the profile was saved; only the refused
        // profile gives "error".
        EXPECT_EQ(kindText(c->read(updateManagedPlayerProvider)), k.success ? "data" : "error");
    }
    const Json row = adminRow("players", playerA2, "first_name last_name position sports { sport_value }");
    // The update named only the last name and the position, so the first name must be untouched.
    EXPECT_EQ(row["first_name"], "Ben");
    EXPECT_EQ(row["last_name"], "Banks");
    EXPECT_EQ(row["position"], "Wing");
    // One sport remains: the empty list did not clear it, and the failed replacement did not leave
    // the player without any.
    ASSERT_EQ(row["sports"].size(), 1u);
    // The player's sports holder loads again after a sports change.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto s = c->read(playerSportsProvider(ben));
        return s.hasValue() && !s.isLoading() && s.requireValue().size() == 1;
    }, 15000));
    // Another coach's player keeps the old last name, so the refused update wrote nothing.
    EXPECT_EQ(adminRow("players", playerB1, "last_name")["last_name"], "Cole");
}

TEST_F(RosterMutationTest, TheToggleEndsOrAddsAMembershipAndLeavesTheRosterAlone) {
    // Gives the membership a role other than "player", so the end of the test can tell whether
    // coming back keeps the old role or resets it.
    seed("mutation($id: uuid!) { update_team_players_by_pk(pk_columns: {id: $id}, _set: {role: \"captain\"}) { id } }",
         {{"id", memberA1}});
    holdRosterViews();
    const QString ann = QString::fromStdString(playerA1);
    const QString team = QString::fromStdString(teamA);
    hold(playerTeamIdsProvider(ann));
    std::vector<Json> memberships = settled(playerTeamIdsProvider(ann)).requireValue();
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_EQ(memberships[0]["id"], memberA1);

    struct Case {
        const char* name;
        size_t membershipsAfter;
        std::string team;
    };
    // Back in the team, Ann has her jersey number again.
    for (const Case& k : {Case{"member: ended", 0, ""}, Case{"not a member: added again", 1, "Ann 7"}}) {
        SCOPED_TRACE(k.name);
        seen.clear();
        EXPECT_TRUE(run(c->notifier(togglePlayerTeamProvider).toggle(memberships, ann, team)));
        EXPECT_TRUE(test::waitUntil([&] {
            const auto s = c->read(playerTeamIdsProvider(ann));
            return !s.isLoading() && s.hasValue() && s.requireValue().size() == k.membershipsAfter;
        }, 15000));
        // Read anew because the toggle is handed the current memberships: the second round needs
        // the empty list left by the first in order to add rather than end.
        memberships = c->read(playerTeamIdsProvider(ann)).requireValue();
        // With nobody active the text is empty, which differs from "no team", so the first round
        // also requires the team itself to be loaded.
        EXPECT_TRUE(test::waitUntil([&] { return teamShown() == k.team; }, 15000));
        // In contrast to the add, remove and create calls, the toggle does not invalidate the
        // coach's roster or the session's context.
        EXPECT_FALSE(passedThroughLoading("roster"));
        EXPECT_FALSE(passedThroughLoading("session"));
    }
    EXPECT_EQ(memberships[0]["id"], memberA1); // the same membership, active again
    EXPECT_EQ(adminRow("team_players", memberA1, "role")["role"], "captain");
    // A single row after leaving and returning shows that the old membership was revived, not a
    // second one added.
    EXPECT_EQ(adminRows("team_players", "id", {{"player_id", {{"_eq", playerA1}}}}).size(), 1u);

    hold(togglePlayerTeamProvider);
    // The empty list makes this an attempt to add, and team B belongs to another coach, so it is
    // refused.
    EXPECT_FALSE(run(c->notifier(togglePlayerTeamProvider).toggle({}, ann, QString::fromStdString(teamB))));
    EXPECT_EQ(kindText(c->read(togglePlayerTeamProvider)), "error");
}

TEST_F(RosterMutationTest, TheGenericRosterRulesLoadOnceForTheRun) {
    insertRow("generic_roster_config", {{"sport", "rugby"}, {"session_type", "training"}, {"max_players", 12}});
    const auto rules = settled(genericRosterConfigProvider);
    ASSERT_EQ(rules.requireValue().size(), 1u);
    // Would dispose a holder that lives only while it is watched; this one has to survive it with
    // its rules.
    c->flushDisposals();
    const int before = requests();
    // Changes the table after the load. The size staying at 1 and the unchanged request count show
    // that the rules come from memory; the insert itself is not among the counted requests.
    insertRow("generic_roster_config", {{"sport", "hockey"}, {"session_type", "match"}, {"max_players", 16}});
    EXPECT_EQ(settled(genericRosterConfigProvider).requireValue().size(), 1u);
    EXPECT_EQ(requests(), before);
}

} // namespace
} // namespace kv
