// Linking a new session to its team and enrolling the team's players, against the local backend.
#include "app/providers/sessions/session_selection_providers.h"
#include "app/services/session_team_linking.h"

#include "app/models/player_model.h"
#include "app/models/team_player_model.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "platform/base/date_time.h"

namespace kv {
namespace {

using namespace devserver::test;

// Two more player ids beside playerA1 and playerA2, for a roster of four.
const std::string kLinkPlayer3 = "2a000000-0000-4000-8000-0000000000a3";
const std::string kLinkPlayer4 = "2a000000-0000-4000-8000-0000000000a4";

// Seeds two teams of different coaches and one session of coachA. No user is signed in at the
// start, so a test that needs one calls signInHolder(). member() fills a roster, link() runs the
// code under test to its end, and enrolled() and teamLinks() read back what was stored.
class SessionTeamLinkingTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"sport", "rugby"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Owls"}, {"coach_user_id", coachB}});
        insertRow("sessions", {{"id", sessionA}, {"name", "New"}, {"user_id", coachA}});
    }
    void TearDown() override {
        // The container goes before the base tears down, so its providers do not outlive what the
        // base set up.
        c.reset();
        ServiceBackendTest::TearDown();
    }
    void signInHolder() { c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}})); }
    // The player row goes in first because the membership refers to it. Without a position the key
    // is left out, so the stored value is null rather than an empty text. The player belongs to
    // coachA whatever the team.
    void member(const std::string& team, const std::string& player, const char* first, std::optional<const char*> position,
                const char* joined, bool active = true) {
        Json p = {{"id", player}, {"first_name", first}, {"coach_id", coachA}};
        if (position) p["position"] = *position;
        insertRow("players", p);
        insertRow("team_players", {{"team_id", team}, {"player_id", player}, {"joined_at", joined}, {"is_active", active}});
    }
    void link(const std::string& team) {
        // An exception thrown in the task comes out of here, which the EXPECT_THROW on another
        // coach's team relies on.
        test::runTask(linkTeamAndPlayers(c.get(), QString::fromStdString(sessionA), QString::fromStdString(team)));
    }
    Json enrolled() {
        // Sorted by invited_at, so a check on row order tests the times the enrolment wrote, not
        // the order in which rows were inserted.
        return seed("query { session_players(order_by: {invited_at: asc}) { player_id status position notes invited_at } }")["session_players"];
    }
    Json teamLinks() { return adminRows("session_teams", "team_id added_by_user_id"); }
    std::unique_ptr<ProviderContainer> c;
};

TEST_F(SessionTeamLinkingTest, LinksTheTeamAndEnrolsItsActivePlayersInJoinOrder) {
    // Bea is inserted before Ann so that insertion order and join order differ: the January,
    // February and March dates must give Ann, Bea, Cat. Dee's 15 January would put her second, so
    // a missing filter on is_active would shift the rows as well as the count.
    member(teamA, playerA2, "Bea", "Wing", "2026-02-01T10:00:00Z");
    member(teamA, playerA1, "Ann", std::nullopt, "2026-01-01T10:00:00Z");
    member(teamA, kLinkPlayer3, "Cat", "Prop", "2026-03-01T10:00:00Z");
    member(teamA, kLinkPlayer4, "Dee", "Lock", "2026-01-15T10:00:00Z", false); // left the team
    signInHolder();
    link(teamA);

    const Json links = teamLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["team_id"], teamA);
    EXPECT_EQ(links[0]["added_by_user_id"], coachA);
    const Json rows = enrolled();
    // Stops the test on a wrong count, because the loop below indexes three rows.
    ASSERT_EQ(rows.size(), 3u);
    const std::string order[] = {playerA1, playerA2, kLinkPlayer3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]["player_id"], order[i]) << i;
        EXPECT_EQ(rows[i]["status"], "confirmed") << i;
    }
    EXPECT_TRUE(rows[0]["position"].is_null()); // no position of its own
    EXPECT_EQ(rows[1]["position"], "Wing");
}

TEST_F(SessionTeamLinkingTest, TheEnrolmentRowCarriesExactlyItsFiveKeys) {
    // The membership id "m1" must not turn up in the row: player_id and position come from the
    // nested player.
    TeamPlayerModel m = TeamPlayerModel::fromMap(Json{{"id", "m1"}, {"player", {{"id", playerA1}, {"position", "Hooker"}}}});
    const Json row = sessionEnrolmentRow(QStringLiteral("s1"), m, DateTime::local(2026, 4, 5, 6, 7, 8, 9));
    // Comparing the dumped text checks the key order and the absence of further keys too, which
    // single lookups would miss.
    EXPECT_EQ(row.dump(), R"({"session_id":"s1","player_id":")" + playerA1 +
                              R"(","status":"confirmed","invited_at":"2026-04-05T06:07:08.009","position":"Hooker"})");
    const TeamPlayerModel noPosition = TeamPlayerModel::fromMap(Json{{"player", {{"id", playerA1}}}});
    // The extra argument adds 10 microseconds: 9 ms alone prints as ".009", 9 ms and 10
    // microseconds as ".009010".
    const Json second = sessionEnrolmentRow(QStringLiteral("s1"), noPosition, DateTime::local(2026, 4, 5, 6, 7, 8, 9, 10));
    EXPECT_EQ(second["invited_at"], "2026-04-05T06:07:08.009010");
    EXPECT_TRUE(second["position"].is_null());
}

TEST_F(SessionTeamLinkingTest, ATeamWithoutActivePlayersGetsOnlyItsLink) {
    // The only member has left, so there is nobody to enrol; that must neither fail nor hold back
    // the link.
    member(teamA, playerA1, "Ann", "Wing", "2026-01-01T10:00:00Z", false);
    signInHolder();
    link(teamA);
    EXPECT_EQ(teamLinks().size(), 1u);
    EXPECT_TRUE(enrolled().empty());
}

TEST_F(SessionTeamLinkingTest, LinkingAgainKeepsOneLink) {
    member(teamA, playerA1, "Ann", "Wing", "2026-01-01T10:00:00Z");
    signInHolder();
    link(teamA);
    // Both the link and the enrolment already exist now, so this call has to accept them without
    // an error or a second row.
    link(teamA); // a retry, as after an enrolment that failed
    EXPECT_EQ(teamLinks().size(), 1u);
    EXPECT_EQ(enrolled().size(), 1u);
}

TEST_F(SessionTeamLinkingTest, AnEnrolledPlayerIsConfirmedAgainAndKeepsItsNotes) {
    member(teamA, playerA1, "Ann", "Wing", "2026-01-01T10:00:00Z");
    // The row differs from what a new enrolment would hold: "invited" must become "confirmed",
    // while "Centre" must survive although the player's own position is "Wing".
    insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "invited"},
                                  {"notes", "Knee strapping"}, {"position", "Centre"}});
    signInHolder();
    link(teamA);
    const Json rows = enrolled();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "confirmed");
    EXPECT_EQ(rows[0]["notes"], "Knee strapping");
    EXPECT_EQ(rows[0]["position"], "Centre");
}

TEST_F(SessionTeamLinkingTest, AFailedLinkStopsBeforeTheRosterAndNoUserSendsNothing) {
    // Without a signed-in user: no request, no error.
    member(teamA, playerA1, "Ann", "Wing", "2026-01-01T10:00:00Z");
    // Leaves both tables empty, so the empty checks in the second half can only concern team B.
    link(teamA);
    EXPECT_TRUE(teamLinks().empty());
    EXPECT_TRUE(enrolled().empty());

    // Another coach's team cannot be linked: the error comes back and nobody is enrolled.
    insertRow("players", {{"id", playerB1}, {"first_name", "Bob"}, {"coach_id", coachB}});
    // Gives team B a member, so the empty enrolment below is not simply that of an empty team.
    insertRow("team_players", {{"team_id", teamB}, {"player_id", playerB1}});
    signInHolder();
    EXPECT_THROW(link(teamB), std::exception);
    EXPECT_TRUE(teamLinks().empty());
    EXPECT_TRUE(enrolled().empty());
}

} // namespace
} // namespace kv
