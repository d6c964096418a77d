// The team holders against the local backend.
#include "app/providers/teams/selected_team_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/teams/teams_test_support.h"
#include "app/services/preferences_service.h"
#include "app/services/service_support.h"

#include <functional>

namespace kv {
namespace {

using namespace devserver::test;

// Reads the list as text in two ways: shown() takes the state as it is now, settledTeams() first
// waits until loading ends.
class TeamsHolderTest : public test::TeamsBackendTest {
protected:
    TeamsNotifier& teams() { return c->notifier(teamsProvider); }
    std::string shown() { return describe(c->read(teamsProvider)); }
    std::string settledTeams() { return describe(settled(teamsProvider)); }
    // Lets answers that are on their way land.
    static void idle(int ms = 300) { test::waitUntil([] { return false; }, ms); }
};

// Runs the list through sign-in, refresh, reload, delete and drop, with one table row per
// situation. A row does its own checks on the way and returns a final text, which the loop at the
// end compares with the expected one.
TEST_F(TeamsHolderTest, TheTeamListThroughSignInRefreshDeleteAndDrop) {
    const std::string all = "data: Ants, Zebras, Generic";
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    };
    const Case cases[] = {
        {"signed out: stays loading, sends nothing",
         [this] {
             hold(teamsProvider);
             idle();
             // Every request takes a token, so a count of zero after the pause shows that nothing
             // went out.
             EXPECT_EQ(requests(), 0);
             return shown();
         },
         "loading"},
        {"signed in: own teams by name, then the generic one",
         [this] {
             // Held before anyone signs in, so the list can only arrive if the holder reacts to
             // the change of user.
             hold(teamsProvider);
             signInHolder(coachA);
             return settledTeams();
         },
         all},
        {"refresh while signed out: the error replaces the list",
         [this] {
             signInHolder(coachA);
             hold(teamsProvider);
             settledTeams();
             // Signing out here clears just the user state. The wait before it makes sure there
             // was a list for the error to replace.
             signOutHolder();
             run(teams().refresh());
             return shown();
         },
         "error: User not authenticated"},
        {"reload passes through loading",
         [this] {
             signInHolder(coachA);
             hold(teamsProvider);
             settledTeams();
             insertRow("teams", {{"name", "Moles"}, {"coach_user_id", coachA}});
             // Forgets the states of the first load, so that the comparison below sees the
             // reload's states alone.
             kinds.clear();
             run(teams().reloadData());
             EXPECT_EQ(kinds, (std::vector<std::string>{"loading", "data"}));
             return shown();
         },
         "data: Ants, Moles, Zebras, Generic"},
        {"delete: done before the reloaded list lands",
         [this, &all] {
             signInHolder(coachA);
             hold(teamsProvider);
             settledTeams();
             kinds.clear();
             // Returns once the delete itself is done; the refresh it starts is still to be waited
             // for below.
             run(teams().deleteTeam(QString::fromStdString(teamAnts)));
             // The refresh may already have landed on a busy machine; nothing else came between.
             if (kinds.empty()) {
                 EXPECT_EQ(shown(), all);
             }
             // The row is still there with its deletion time set, which shows a soft delete.
             EXPECT_FALSE(adminRow("teams", teamAnts, "deleted_at")["deleted_at"].is_null());
             EXPECT_TRUE(test::waitUntil([this] { return shown() == "data: Zebras, Generic"; }, 15000));
             // Exactly one state since the clear: the new list replaced the old one without a
             // loading state in between.
             EXPECT_EQ(kinds, std::vector<std::string>{"data"});
             return shown();
         },
         "data: Zebras, Generic"},
        {"a refused delete keeps the list and goes to the caller",
         [this] {
             signInHolder(coachA);
             hold(teamsProvider);
             settledTeams();
             kinds.clear();
             // teamB belongs to coach B, so coach A's delete is answered as if the team did not
             // exist.
             EXPECT_EQ(test::expectThrows<NotFoundException>(teams().deleteTeam(QString::fromStdString(teamB))),
                       "Team not found");
             // Gives a refresh started by mistake time to arrive; without the pause an empty
             // record would prove little.
             idle();
             EXPECT_TRUE(kinds.empty());
             EXPECT_TRUE(adminRow("teams", teamB, "deleted_at")["deleted_at"].is_null());
             return shown();
         },
         all},
        {"another user while A's list is on its way: only B's list is shown",
         [this] {
             hold(teamsProvider);
             signInHolder(coachA);
             // Switches user without waiting for A's list, so A's answer may still arrive after
             // the holder has turned to B.
             signInHolder(coachB);
             const std::string first = settledTeams();
             // Leaves time for A's late answer; the text must be the same before and after the
             // pause.
             idle();
             EXPECT_EQ(shown(), first);
             return first;
         },
         "data: Bears, Generic"},
        {"dropped while its list is on its way: nothing is written",
         [this] {
             signInHolder(coachA);
             hold(teamsProvider); // the request is out
             // The subscription was the holder's only one. Dropping it and flushing the disposals
             // removes the holder while its request is unanswered.
             subs.clear();
             c->flushDisposals();
             EXPECT_FALSE(c->exists(teamsProvider));
             idle();
             // Still the single request from before the drop: the late answer started no second
             // load.
             EXPECT_EQ(requests(), 1);
             return std::string(c->exists(teamsProvider) ? "holder back" : "gone");
         },
         "gone"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The test framework has already run SetUp once, so each row tears that state down first
        // and builds fresh rows, a fresh container and a zero request count. The last row's state
        // is torn down by the framework.
        TearDown();
        SetUp();
        EXPECT_EQ(k.run(), k.expected);
    }
}

// Holds just the filtered provider at first, so its list arrives only if it brings the full team
// list to life and follows it.
TEST_F(TeamsHolderTest, BrowseableTeamsLeaveTheGenericTeamsOutAndFollowTheList) {
    signInHolder(coachA);
    hold(browseableTeamsProvider);
    EXPECT_TRUE(c->read(browseableTeamsProvider).isLoading());
    EXPECT_TRUE(test::waitUntil([&] { return !c->read(browseableTeamsProvider).isLoading(); }, 15000));
    EXPECT_EQ(describe(c->read(browseableTeamsProvider)), "data: Ants, Zebras");

    // A failure passes through.
    signOutHolder();
    run(teams().refresh());
    EXPECT_EQ(describe(c->read(browseableTeamsProvider)), "error: User not authenticated");

    // Only generic teams: an empty list.
    signInHolder(coachB);
    // Signing in again is enough to replace the error with a list; no refresh is called for it.
    EXPECT_TRUE(test::waitUntil([&] { return shown() == "data: Bears, Generic"; }, 15000));
    // Changes the row behind the holder's back, which is why an explicit refresh has to follow.
    seed("mutation { update_teams(where: {name: {_eq: \"Bears\"}}, _set: {is_generic: true}) { affected_rows } }");
    run(teams().refresh());
    EXPECT_EQ(describe(c->read(teamsProvider)), "data: Bears, Generic");
    // The full list still names both teams, while the filtered one is a value with no entries: the
    // prefix with nothing after it, neither loading nor an error.
    EXPECT_EQ(describe(c->read(browseableTeamsProvider)), "data: ");
}

// Checks the result and the request count for each kind of id, then refreshes the last team, whose
// holder is still held from the loop.
TEST_F(TeamsHolderTest, OneTeamByIdEmptyUnknownAndRefreshed) {
    signInHolder(coachA);
    struct Case {
        std::string id;
        std::string expected;
        int requests;
    };
    const Case cases[] = {
        {"", "error: Invalid team ID: ID cannot be empty", 0},
        {"9f000000-0000-4000-8000-000000000000", "empty team", 1},
        {teamB, "empty team", 1}, // another coach's team
        {teamA, "Zebras, members 1", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // The counter runs on through all rows, so each row compares the difference with its own
        // expected number.
        const int before = requests();
        const auto holder = teamProvider(QString::fromStdString(k.id));
        hold(holder);
        const AsyncValue<TeamModel> s = settled(holder);
        std::string text;
        // The error is looked for first, because only a state without one is asked for its value.
        // A value without an id is the empty team.
        if (s.hasError()) text = "error: " + s.errorText().toStdString();
        else if (!s.requireValue().id) text = "empty team";
        else
            text = s.requireValue().name.value_or(QString()).toStdString() + ", members " +
                   std::to_string(s.requireValue().activeTeamPlayers().size());
        EXPECT_EQ(text, k.expected);
        // Waits a little longer so that a surplus request would be counted too.
        idle(100);
        EXPECT_EQ(requests() - before, k.requests);
    }

    // A refresh shows the new memberships without passing through loading.
    insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}});
    kinds.clear();
    run(c->notifier(teamProvider(QString::fromStdString(teamA))).refresh());
    EXPECT_EQ(kinds, std::vector<std::string>{"data"});
    // The fixture gives this team one member, and the row inserted above makes it two.
    EXPECT_EQ(c->read(teamProvider(QString::fromStdString(teamA))).requireValue().activeTeamPlayers().size(), 2u);
}

// Covers three timings of the saved choice: read while the holder is held, answered after it was
// dropped, and absent while the user chooses.
TEST_F(TeamsHolderTest, TheSavedDefaultTeamIsTakenOnlyWhileTheHolderLives) {
    signInHolder(coachA);
    CoachPreferences prefs = CoachPreferences::defaults(QString::fromStdString(coachA));
    prefs.defaultTeamId = QString::fromStdString(teamA);
    // Puts the preferences straight into the memory store under the service's own key, so the
    // holder finds them as if saved earlier.
    store->values[PreferencesService::keyFor(QString::fromStdString(coachA))] = prefs.toJsonString();

    // Alive: none at first, then the saved team.
    hold(selectedTeamProvider);
    // The holder starts without a team because the store's answer comes later.
    EXPECT_FALSE(c->read(selectedTeamProvider).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return c->read(selectedTeamProvider).has_value(); }));
    EXPECT_EQ(c->read(selectedTeamProvider), QString::fromStdString(teamA));
    subs.clear();
    c->flushDisposals();

    // Dropped while the preferences are read: the late answer brings nothing back.
    store->holdReads(true);
    hold(selectedTeamProvider);
    // The drop must fall between the start of the read and its answer, so the test waits until the
    // read is really pending.
    EXPECT_TRUE(test::waitUntil([&] { return store->pendingReads == 1; }));
    subs.clear();
    c->flushDisposals();
    store->release();
    EXPECT_TRUE(test::waitUntil([&] { return store->pendingReads == 0; }));
    // The pending count can reach zero before the waiting code has run on, hence the short pause
    // before looking for the holder.
    idle(50);
    EXPECT_FALSE(c->exists(selectedTeamProvider));

    // No saved team: a choice made meanwhile stays.
    store->values.clear();
    hold(selectedTeamProvider);
    // Chosen directly after the holder is built; the pause that follows lets the preferences
    // answer arrive, and it must not overwrite the choice.
    c->notifier(selectedTeamProvider).set(QString::fromStdString(teamAnts));
    idle(100);
    EXPECT_EQ(c->read(selectedTeamProvider), QString::fromStdString(teamAnts));
}

TEST_F(TeamsHolderTest, CreatingATeamInsertsItForTheCoachAndRefreshesTheList) {
    signInHolder(coachA);
    hold(teamsProvider);
    hold(createTeamStateProvider);
    hold(createTeamLoadingProvider);
    // Lets the first load finish, so that the new team can only appear through the refresh made by
    // addTeam.
    settled(teamsProvider);

    CreateTeamState& form = c->notifier(createTeamStateProvider);
    EXPECT_FALSE(c->read(createTeamStateProvider).name); // starts empty
    form.setName(QStringLiteral("Otters"));
    form.setSport(QStringLiteral("hockey"));
    form.setAgeGroup(QStringLiteral("U14"));
    form.setLevel(QStringLiteral("Club"));
    form.setSeason(QStringLiteral("2026"));
    // A field emptied again holds no value.
    form.setLocation(QStringLiteral("Durban"));
    form.setLocation(std::nullopt);
    EXPECT_FALSE(c->read(createTeamStateProvider).location);
    c->notifier(createTeamLoadingProvider).startLoading();
    EXPECT_TRUE(c->read(createTeamLoadingProvider));
    run(form.addTeam(c->read(createTeamStateProvider)));
    c->notifier(createTeamLoadingProvider).stopLoading();
    // In the list when the call returns; the form keeps what was typed.
    EXPECT_EQ(shown(), "data: Ants, Otters, Zebras, Generic");
    EXPECT_EQ(c->read(createTeamStateProvider).name, "Otters");
    const Json row = adminRows("teams", "coach_user_id sport age_group level season description location", {{"name", {{"_eq", "Otters"}}}})[0];
    EXPECT_EQ(row["coach_user_id"], coachA);
    EXPECT_EQ(row["sport"], "hockey");
    EXPECT_EQ(row["age_group"], "U14");
    EXPECT_EQ(row["level"], "Club");
    // The description was never set and the location was emptied again; both are stored as null.
    EXPECT_TRUE(row["description"].is_null());
    EXPECT_TRUE(row["location"].is_null());

    // Without a user the insert names no coach and is refused; the list stays as it was.
    signOutHolder();
    kinds.clear();
    EXPECT_THROW(run(form.addTeam(TeamModel().copyWith({.name = QStringLiteral("Stoats")}))), std::exception);
    EXPECT_TRUE(adminRows("teams", "id", {{"name", {{"_eq", "Stoats"}}}}).empty());
}

// Checks that the single team and the list both follow an update, and that the team follows the
// end of a membership, even after a failed run.
TEST_F(TeamsHolderTest, UpdatingATeamAndEndingMembershipsLoadTheHoldersAfresh) {
    signInHolder(coachA);
    hold(teamsProvider);
    const auto zebras = teamProvider(QString::fromStdString(teamA));
    hold(zebras);
    settledTeams();
    settled(zebras);

    // Stored, and both holders show it once the call returns.
    run(updateTeam(c.get(), c->read(zebras).requireValue().copyWith({.name = QStringLiteral("Yaks")})));
    EXPECT_EQ(shown(), "data: Ants, Yaks, Generic");
    EXPECT_EQ(c->read(zebras).requireValue().name, "Yaks");
    EXPECT_EQ(adminRow("teams", teamA, "name")["name"], "Yaks");

    // Fills in just the two ids: which membership to end, and which team's holder to load afresh
    // afterwards.
    const auto membership = [](const std::string& id) {
        PlayerTeamMembershipSummary m;
        m.teamId = QString::fromStdString(teamA);
        m.id = QString::fromStdString(id);
        return m;
    };
    // The first failure ends the run and is thrown; the membership after it stays, and the team
    // is read afresh all the same.
    EXPECT_THROW(run(removePlayerMemberships(c.get(), {membership("9f000000-0000-4000-8000-000000000000"), membership(memberA1)})),
                 std::exception);
    EXPECT_EQ(settled(zebras).requireValue().activeTeamPlayers().size(), 1u);

    run(removePlayerMemberships(c.get(), {membership(memberA1)}));
    // The call only tells the holders to load afresh and does not wait for them, so the empty
    // member list is polled for.
    EXPECT_TRUE(test::waitUntil([&] {
        const AsyncValue<TeamModel> s = c->read(zebras);
        return !s.isLoading() && s.hasValue() && s.requireValue().activeTeamPlayers().empty();
    }));
}

} // namespace
} // namespace kv
