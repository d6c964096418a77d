/*
 * Runs TeamService, with SessionService and GenericRosterService beside it, against a test backend
 * holding a small fixed set of teams, players and memberships. Coach A's data is what the calls
 * may see and change, while coach B's rows are there to prove that they stay out of reach. A test
 * adds the rows it needs, awaits a service call through run(), then checks the returned model or
 * reads the stored row back with adminRow(), which also shows columns and rows the service hides.
 * Several tests are sequences in which a later step relies on the state left by the one before, so
 * their steps cannot be reordered.
 */
#include "app/services/generic_roster_service.h"
#include "app/services/client_source.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/session_service.h"
#include "app/services/team_service.h"

namespace kv {
namespace {

using namespace devserver::test;

// Holds the rows the tests share. GoogleTest builds a new fixture object and calls SetUp for each
// test, so ids and counts in the tests are worked out from these rows plus the test's own inserts.
class TeamServiceTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // Teams go in before the players and memberships, because the membership rows further down
        // name both a team id and a player id.
        insertRow("teams", {{"id", teamA}, {"name", "Zebras"}, {"sport", "rugby"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        insertRow("teams", {{"id", teamGeneric}, {"name", "Generic"}, {"is_generic", true}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}});
        // Ben is tied to coach A only by created_by_user_id and has no coach_id, unlike Ann. The
        // roster tests expect both, so either column has to be enough to make a player the coach's
        // own. He also starts without a membership, which leaves him free for the add and search
        // tests.
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"created_by_user_id", coachA}});
        insertRow("players", {{"id", playerB1}, {"first_name", "Cid"}, {"last_name", "Cole"}, {"coach_id", coachB}});
        insertRow("players", {{"id", genericPlayer}, {"first_name", "Generic"}, {"last_name", "One"}, {"is_generic", true}});
        // Ann's is the one membership with a fixed id and a jersey number, because later tests
        // address that row directly and check the number 7.
        insertRow("team_players", {{"id", memberA1}, {"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "7"},
                                   {"joined_at", "2026-01-01T10:00:00Z"}});
        insertRow("team_players", {{"team_id", teamB}, {"player_id", playerB1}});
    }
    void addSession(const std::string& id, const std::string& date, bool deleted = false) {
        // The date is also part of the name, so a session on 2026-01-05T10:00:00Z is called "S
        // 2026-01-05T10:00:00Z"; the scope test compares against that exact text. The session
        // always belongs to coach A and is linked to team A, which is what makes it count for
        // Zebras.
        Json s = {{"id", id}, {"name", "S " + date}, {"user_id", coachA}, {"date", date}};
        if (deleted) s["deleted_at"] = "2026-01-01T00:00:00Z";
        insertRow("sessions", s);
        insertRow("session_teams", {{"session_id", id}, {"team_id", teamA}});
    }
    static UserModel userA() {
        UserModel u;
        u.id = QString::fromStdString(coachA);
        return u;
    }
    inline static const std::string genericPlayer = "2c000000-0000-4000-8000-0000000000c1";
    inline static const std::string memberA1 = "5a000000-0000-4000-8000-0000000000a1";
    TeamService service{ClientSource(&svc::signedInClient)};
};

// Four of the six teams must be told apart from the rest by owner or state: Ants and Zebras are
// coach A's and come by name, Generic follows although G sorts before Z, Bears belongs to coach B
// and Gone is deleted. That leaves three.
TEST_F(TeamServiceTest, GetTeamsListsOwnTeamsFirstThenGenericOnesAndSkipsDeleted) {
    insertRow("teams", {{"name", "Ants"}, {"coach_user_id", coachA}});
    insertRow("teams", {{"name", "Gone"}, {"coach_user_id", coachA}, {"deleted_at", "2026-01-01T00:00:00Z"}});
    // One date is long past and one far ahead, so last and next session cannot be confused
    // whenever the test runs. The deleted session of 2021 lies between them: if it were counted,
    // the total would be 3 and the last session would fall in 2021 instead of 2020.
    addSession(sessionA, "2020-05-01T10:00:00Z");
    addSession(sessionB, "2099-05-01T10:00:00Z");
    addSession("3c000000-0000-4000-8000-00000000000c", "2021-01-01T10:00:00Z", /*deleted*/ true);
    auto teams = run(service.getTeams(userA()));
    ASSERT_EQ(teams.size(), 3u);
    EXPECT_EQ(teams[0].name, "Ants");
    EXPECT_EQ(teams[1].name, "Zebras");
    EXPECT_EQ(teams[2].name, "Generic");
    EXPECT_EQ(teams[1].playerCount, 1);
    EXPECT_EQ(teams[1].sessionCount, 2);
    ASSERT_TRUE(teams[1].lastSessionDate);
    EXPECT_EQ(teams[1].lastSessionDate->toUtc().year(), 2020);
    ASSERT_TRUE(teams[1].nextSessionDate);
    EXPECT_EQ(teams[1].nextSessionDate->toUtc().year(), 2099);
}

// Bob, a member of Alice's account: with a read scope on her team his team and session lists
// take in that team and its sessions; without one, or when he declined, only his own.
TEST_F(TeamServiceTest, AMembersListsHoldWhatTheirScopeGrants) {
    const std::string account = "7a000000-0000-4000-8000-00000000000a", member = "7c000000-0000-4000-8000-00000000000c";
    insertRow("account", {{"id", account}, {"name", "Zebras RFC"}, {"owner_user_id", coachA}});
    addSession(sessionA, "2026-01-05T10:00:00Z");  // of Alice's team
    // This session has no session_teams row, so a scope on Zebras must not reveal it even though
    // Alice owns it. It is the control that shows access follows the team link and not the owner.
    insertRow("sessions", {{"id", sessionB}, {"name", "Alice alone"}, {"user_id", coachA}, {"date", "2026-01-06T10:00:00Z"}});
    insertRow("sessions", {{"name", "Bob's own"}, {"user_id", coachB}, {"date", "2026-01-07T10:00:00Z"}});
    SessionService sessions{ClientSource(&svc::signedInClient)};
    UserModel bob;
    bob.id = QString::fromStdString(coachB);
    // Bob's token names the account in all three cases. Differences between the expected lists
    // therefore come from the membership and scope rows, not from the token.
    auth->token = QString::fromStdString(tokenFor(coachB, {"coach"}, {account}));
    // The member field holds only the columns that differ between cases; the ids and accepted_at
    // are merged in later. A null scope means that no member_scope row is inserted at all.
    struct Case {
        const char* what;
        Json member;
        const char* scope;
        QStringList teams, sessions;
    };
    const Case cases[] = {
        {"a read scope on Zebras", {{"role", "member"}}, "read", {"Bears", "Zebras", "Generic"}, {"Bob's own", "S 2026-01-05T10:00:00Z"}},
        {"no scope", {{"role", "member"}}, nullptr, {"Bears", "Generic"}, {"Bob's own"}},
        {"declined", {{"role", "member"}, {"declined_at", "2026-01-02T00:00:00Z"}}, "read", {"Bears", "Generic"}, {"Bob's own"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse one member id, so the row of the previous case has to go before the next
        // insert.
        seed("mutation { delete_account_member(where: {}) { affected_rows } }");
        Json row = c.member;
        // The declined case ends up with both accepted_at and declined_at set, and it has a read
        // scope too. It must still show nothing of Alice's, so declining outweighs the other two.
        row.update({{"id", member}, {"account_id", account}, {"user_id", coachB}, {"accepted_at", "2026-01-01T00:00:00Z"}});
        insertRow("account_member", row);
        if (c.scope) insertRow("member_scope", {{"account_member_id", member}, {"team_id", teamA}, {"level", c.scope}});
        QStringList teams, shown;
        for (const TeamModel& t : run(service.getTeams(bob))) {
            teams << t.name.value_or(QString());
            if (t.id == QString::fromStdString(teamA)) {
                // Zebras has one linked session here; "Alice alone" would make it two if sessions
                // were counted by owner.
                EXPECT_EQ(t.sessionCount, 1);
            }
        }
        EXPECT_EQ(teams, c.teams);
        const SessionsPage page = run(sessions.getSessions(bob, 0));
        for (const SessionModel& s : page.sessions) shown << s.name.value_or(QString());
        // Sorting takes the service's own order out of the comparison, so the expected lists are
        // written in alphabetical order.
        shown.sort();
        EXPECT_EQ(shown, c.sessions);
        // The total has to obey the same visibility as the page itself, otherwise a pager would
        // promise Bob sessions he cannot open.
        EXPECT_EQ(page.totalCount, c.sessions.size());
    }
}

TEST_F(TeamServiceTest, GetTeamGivesActiveMembershipsAndAnEmptyTeamWhenUnknownOrForeign) {
    // Ben is put on the team as a member who has left. With Ann's active row that makes two stored
    // memberships, of which the team may show one.
    insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}, {"is_active", false}});
    TeamModel t = run(service.getTeam(QString::fromStdString(teamA)));
    ASSERT_TRUE(t.teamPlayers);
    ASSERT_EQ(t.teamPlayers->size(), 1u);
    EXPECT_EQ((*t.teamPlayers)[0].jersey_number, "7");
    ASSERT_TRUE((*t.teamPlayers)[0].player);
    EXPECT_EQ((*t.teamPlayers)[0].player->first_name, "Ann");

    // An unknown id is not an error for getTeam: it returns a model whose id is unset, and callers
    // must test the id before using the rest.
    EXPECT_FALSE(run(service.getTeam(QStringLiteral("9f000000-0000-4000-8000-000000000000"))).id);
    // Another coach's team is not visible through the service.
    EXPECT_FALSE(run(service.getTeam(QString::fromStdString(teamB))).id);
}

TEST_F(TeamServiceTest, AddUpdateAndSoftDeleteATeam) {
    run(service.addTeam(Json{{"name", "New"}, {"sport", "hockey"}, {"coach_user_id", coachA}}));
    Json rows = adminRows("teams", "id name sport", {{"name", {{"_eq", "New"}}}});
    ASSERT_EQ(rows.size(), 1u);
    TeamModel t = run(service.getTeam(toQString(rows[0]["id"].get<std::string>())));
    // Sport is left as it was read, so the check for hockey below shows that saving a renamed
    // model does not lose the other columns.
    t.description = std::nullopt;
    t.name = QStringLiteral("Renamed");
    insertRow("teams", {{"id", "1d000000-0000-4000-8000-00000000000d"}, {"name", "X"}, {"coach_user_id", coachA}});
    run(service.updateTeam(t));
    Json row = adminRow("teams", rows[0]["id"].get<std::string>(), "name sport description deleted_at");
    EXPECT_EQ(row["name"], "Renamed");
    EXPECT_EQ(row["sport"], "hockey");
    EXPECT_TRUE(row["description"].is_null());
    run(service.deleteTeam(*t.id));
    // Deletion only stamps deleted_at. The row survives, which is why the read by id afterwards
    // still finds the new name.
    EXPECT_FALSE(adminRow("teams", t.id->toStdString(), "deleted_at")["deleted_at"].is_null());
    // Still readable by primary key.
    EXPECT_EQ(run(service.getTeam(*t.id)).name, "Renamed");
}

TEST_F(TeamServiceTest, ChangesToAnotherCoachsTeamAreRefusedAsNotFound) {
    TeamModel foreign;
    foreign.id = QString::fromStdString(teamB);
    foreign.name = QStringLiteral("Hijacked");
    // The refusal looks the same as for a team that does not exist, so the caller learns nothing
    // about whose team it is.
    EXPECT_EQ(test::expectThrows<NotFoundException>(service.updateTeam(foreign)), "Team not found");
    EXPECT_EQ(test::expectThrows<NotFoundException>(service.deleteTeam(QString::fromStdString(teamB))), "Team not found");
    // An exception alone would not prove that nothing was written, so the stored name and
    // deleted_at are read back as well.
    Json row = adminRow("teams", teamB, "name deleted_at");
    EXPECT_EQ(row["name"], "Bears");
    EXPECT_TRUE(row["deleted_at"].is_null());
    // Nor can its roster be read or changed.
    EXPECT_TRUE(run(service.getTeamPlayers(QString::fromStdString(teamB))).empty());
    // Reading a foreign roster quietly gives an empty list, but adding to it raises
    // OperationException and not NotFoundException. Callers need to handle both kinds of refusal.
    EXPECT_THROW(run(service.addPlayerToTeam(QString::fromStdString(playerA1), QString::fromStdString(teamB))),
                 OperationException);
}

TEST_F(TeamServiceTest, MembershipsAddUpdateRemoveAndReactivate) {
    // Ben joins with number 9 and no role. The role comes back as "player", so a first membership
    // gets that default rather than staying empty.
    TeamPlayerModel m = run(service.addPlayerToTeam(QString::fromStdString(playerA2), QString::fromStdString(teamA),
                                                    QStringLiteral("9"), std::nullopt));
    ASSERT_TRUE(m.id);
    EXPECT_EQ(m.role, "player");
    // The joining time is saved now so that the last check can show that coming back does not
    // restart it.
    const Json first = adminRow("team_players", m.id->toStdString(), "joined_at");
    EXPECT_EQ(run(service.getTeamPlayers(QString::fromStdString(teamA))).size(), 2u);
    EXPECT_EQ(run(service.getPlayerTeamIds(QString::fromStdString(playerA2))).size(), 1u);

    // Only the role is given, and the number 9 has to survive: a jersey number left out of the
    // update is kept.
    run(service.updateTeamPlayer({.teamPlayerId = *m.id, .role = QStringLiteral("captain")}));
    Json row = adminRow("team_players", m.id->toStdString(), "jersey_number role notes");
    EXPECT_EQ(row["jersey_number"], "9");
    EXPECT_EQ(row["role"], "captain");
    // Role does not behave like the jersey number in this call. Leaving it out writes null, so
    // "captain" is lost here while "9" stays; a caller who changes only the notes must pass the
    // current role along to keep it.
    run(service.updateTeamPlayer({.teamPlayerId = *m.id, .notes = QStringLiteral("hamstring")}));
    row = adminRow("team_players", m.id->toStdString(), "jersey_number role notes");
    EXPECT_TRUE(row["role"].is_null()); // no role clears it
    EXPECT_EQ(row["notes"], "hamstring");

    // Removing a player keeps the membership row, marks it inactive and stamps left_at. That kept
    // row is what the next add finds and revives.
    run(service.removePlayerFromTeam(*m.id));
    row = adminRow("team_players", m.id->toStdString(), "is_active left_at");
    EXPECT_EQ(row["is_active"], false);
    EXPECT_FALSE(row["left_at"].is_null());
    EXPECT_TRUE(run(service.getPlayerTeamIds(QString::fromStdString(playerA2))).empty());

    // Neither number nor role is passed, and the same id comes back active with number 9 and the
    // first joining time, so the old row was reused instead of a second one being inserted.
    TeamPlayerModel again = run(service.addPlayerToTeam(QString::fromStdString(playerA2), QString::fromStdString(teamA)));
    EXPECT_EQ(again.id, m.id);
    EXPECT_TRUE(again.is_active);
    EXPECT_EQ(again.jersey_number, "9"); // kept from before he left
    EXPECT_EQ(adminRow("team_players", m.id->toStdString(), "joined_at"), first);

    EXPECT_THROW(run(service.removePlayerFromTeamById(QStringLiteral("9f000000-0000-4000-8000-000000000000"))),
                 NotFoundException);
}

// Leaving a team and coming back: while away the player is on the roster without the team and not in
// the team's list; back again he has his old membership row, with the jersey number and the role he
// had unless the re-add gives new ones.
TEST_F(TeamServiceTest, RemovedThenAddedBackKeepsJerseyAndCaptaincy) {
    // The name is used twice, as the trace label and as the first name of the player made for that
    // case. An unset jersey or role means the re-add does not mention it, so the kept value is the
    // one from before.
    struct Case {
        const char* name;
        std::optional<QString> jersey, role; // what the re-add gives
        const char* keptJersey;
        const char* keptRole;
    } cases[] = {
        {"Nothing", std::nullopt, std::nullopt, "9", "captain"},
        {"Number", QStringLiteral("14"), std::nullopt, "14", "captain"},
        {"Role", std::nullopt, QStringLiteral("vice_captain"), "9", "vice_captain"},
    };
    const QString team = QString::fromStdString(teamA);
    // Both helpers ask the service again on each call, so they show the state after the latest
    // change and not a remembered one.
    auto rosterEntry = [&](const QString& id) {
        for (CoachPlayerWithTeams& e : run(service.getCoachPlayers(QString::fromStdString(coachA))))
            if (e.player.id == id) return std::optional<CoachPlayerWithTeams>(std::move(e));
        return std::optional<CoachPlayerWithTeams>();
    };
    auto inTeam = [&](const QString& id) {
        for (const TeamPlayerModel& m : run(service.getTeamPlayers(team)))
            if (m.player_id == id) return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case creates its own player, already a captain with number 9 on the team. No case
        // can then inherit the membership another one has altered.
        const std::optional<QString> id = run(service.createManagedPlayer(
            {.firstName = QString::fromUtf8(c.name), .coachId = QString::fromStdString(coachA),
             .createdByUserId = QString::fromStdString(coachA), .teamId = team, .jerseyNumber = QStringLiteral("9"),
             .role = QStringLiteral("captain"), .sports = {}}));
        ASSERT_TRUE(id);
        std::optional<CoachPlayerWithTeams> entry = rosterEntry(*id);
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->teams.size(), 1u);
        // The id in a roster entry's team is that of the membership, not of the team: it is what
        // the removal below takes and what the re-added membership is compared with.
        const std::optional<QString> membership = entry->teams[0].id;
        ASSERT_TRUE(membership);

        run(service.removePlayerFromTeamById(*membership));
        entry = rosterEntry(*id);
        ASSERT_TRUE(entry); // the coach's own player stays on the roster, without a team
        EXPECT_TRUE(entry->teams.empty());
        EXPECT_FALSE(inTeam(*id));

        // Each value is decided on its own. In the "Number" case 9 becomes 14 while captain stays;
        // in the "Role" case captain becomes vice_captain while 9 stays.
        const TeamPlayerModel back = run(service.addPlayerToTeam(*id, team, c.jersey, c.role));
        EXPECT_EQ(back.id, membership);
        EXPECT_EQ(back.jersey_number, c.keptJersey);
        EXPECT_EQ(back.role, c.keptRole);
        entry = rosterEntry(*id);
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->teams.size(), 1u);
        EXPECT_EQ(entry->teams[0].jerseyNumber, c.keptJersey);
        EXPECT_EQ(entry->teams[0].role, c.keptRole);
        EXPECT_TRUE(inTeam(*id));
    }
    // A first membership without a role is a plain player's.
    const TeamPlayerModel fresh = run(service.addPlayerToTeam(QString::fromStdString(playerA2), team));
    // Ben has never been on this team, so there is no old row to restore from and the default role
    // applies, with no number.
    EXPECT_EQ(fresh.role, "player");
    EXPECT_FALSE(fresh.jersey_number);
}

TEST_F(TeamServiceTest, CoachPlayersListEachPlayerOnceWithTheirMembershipsAndTotals) {
    insertRow("teams", {{"id", "1d000000-0000-4000-8000-00000000000d"}, {"name", "Second"}, {"coach_user_id", coachA}});
    // Ann now has memberships in two teams. She must still appear once, with both teams inside her
    // entry, and the session must count once for her and not once per team.
    insertRow("team_players", {{"team_id", "1d000000-0000-4000-8000-00000000000d"}, {"player_id", playerA1}});
    addSession(sessionA, "2020-05-01T10:00:00Z");
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 1200.5}});
    // Two entries are Ann and Ben. Cid belongs to coach B and the generic player to nobody, so
    // both stay out.
    auto list = run(service.getCoachPlayers(QString::fromStdString(coachA)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].player.first_name, "Ann");
    EXPECT_EQ(list[0].teams.size(), 2u);
    EXPECT_EQ(list[0].player.session_count, 1);
    EXPECT_DOUBLE_EQ(list[0].player.total_distance_m.value_or(0), 1200.5);
    ASSERT_TRUE(list[0].player.last_session_date);
    EXPECT_EQ(list[0].player.last_session_date->toUtc().year(), 2020);
    EXPECT_EQ(list[1].player.first_name, "Ben");
    EXPECT_TRUE(list[1].teams.empty());
}

TEST_F(TeamServiceTest, CoachPlayersReadsPagesOf200) {
    Json objects = Json::array();
    // 201 new players with Ann and Ben make 203, three more than one page of 200. A reader that
    // stopped after the first page would return 200.
    for (int i = 0; i < 201; ++i) objects.push_back({{"first_name", "P" + std::to_string(1000 + i)}, {"coach_id", coachA}});
    seed("mutation($o: [players_insert_input!]!) { insert_players(objects: $o) { affected_rows } }", {{"o", objects}});
    auto list = run(service.getCoachPlayers(QString::fromStdString(coachA)));
    EXPECT_EQ(list.size(), 203u);
}

TEST_F(TeamServiceTest, AvailablePlayersAndSearchSkipGenericAndActiveMembersButKeepLeavers) {
    // Ben has left and so can be picked again, while Ann is still active and cannot.
    insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}, {"is_active", false}});
    auto available = run(service.getAvailablePlayers(QString::fromStdString(teamA)));
    std::vector<QString> names;
    for (const auto& p : available) names.push_back(p.first_name.value_or(QString()));
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("Ben")}); // Cid belongs to another coach

    struct Case {
        QString text;
        size_t expected;
    };
    // Blank text finds nobody instead of everybody. "BEN  bak" shows that each word must match, in
    // any letter case and in different name columns, while "ben archer" fails because no one
    // player has both. "%" and "_en" are taken literally: as a wildcard "_en" would have found
    // Ben. "ann" finds nothing because Ann is an active member.
    const Case cases[] = {{QStringLiteral("   "), 0},        {QStringLiteral("ben"), 1},   {QStringLiteral("BEN  bak"), 1},
                          {QStringLiteral("ben archer"), 0}, {QStringLiteral("%"), 0},     {QStringLiteral("_en"), 0},
                          {QStringLiteral("ann"), 0},        {QStringLiteral("' OR 1=1 --"), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(run(service.searchAvailablePlayers(c.text, QString::fromStdString(teamA))).size(), c.expected)
            << c.text.toStdString();
    // A search of the user's surname reaches the nested user.
    insertUser("0c000000-0000-4000-8000-00000000000c", "Dora");
    // The player's own first name is only X and no last name is given, so a hit for this text can
    // come only from the linked user.
    insertRow("players", {{"first_name", "X"}, {"user_id", "0c000000-0000-4000-8000-00000000000c"}, {"coach_id", coachA}});
    EXPECT_EQ(run(service.searchAvailablePlayers(QStringLiteral("doraSON"), QString::fromStdString(teamA))).size(), 1u);
    // Blank text has no filter to build, and null is the signal for that. A tab counts as blank
    // just as a space does.
    EXPECT_TRUE(TeamService::searchAvailableWhere(QStringLiteral(" \t "), QStringLiteral("t")).is_null());
}

TEST_F(TeamServiceTest, GenericPlayersAndRosterRules) {
    auto generic = run(service.getGenericPlayers());
    ASSERT_EQ(generic.size(), 1u);
    EXPECT_EQ(generic[0].last_name, "One");
    GenericRosterService roster(ClientSource(&svc::signedInClient));
    // With no rows stored the result is an empty list and not an error.
    EXPECT_TRUE(run(roster.getRosterConfigs()).empty());
    insertRow("generic_roster_config", {{"sport", "rugby"}, {"session_type", "training"}, {"max_players", 12}});
    auto rules = run(roster.getRosterConfigs());
    ASSERT_EQ(rules.size(), 1u);
    // The rule is stored in small letters and asked for as "Rugby" and "TRAINING", so the lookup
    // must ignore case to reach 12.
    EXPECT_EQ(GenericRosterConfigModel::resolveMaxPlayers(rules, QStringLiteral("Rugby"), QStringLiteral("TRAINING")), 12);
}

TEST_F(TeamServiceTest, CreateManagedPlayerWithMembershipAndSports) {
    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    insertRow("sports_enum", {{"value", "soccer"}, {"title", "Soccer"}});
    ManagedPlayerInput in;
    in.firstName = QStringLiteral("Eve");
    // Half past eleven in the evening is chosen on purpose. Converting to UTC first would move the
    // date to 15 March in a zone west of Greenwich, but the birthday must be stored as the local
    // day, 2005-03-14.
    in.dateOfBirth = DateTime::local(2005, 3, 14, 23, 30);
    in.weightKg = 71.5;
    in.coachId = in.createdByUserId = QString::fromStdString(coachA);
    in.teamId = QString::fromStdString(teamA);
    PlayerSportModel rugby;
    rugby.sport_value = QStringLiteral("rugby");
    rugby.is_primary = true;
    in.sports = {rugby};
    auto id = run(service.createManagedPlayer(in));
    ASSERT_TRUE(id);
    Json row = adminRow("players", id->toStdString(),
                        "position date_of_birth is_managed weight_kg coach_id team_players { role } sports { sport_value is_primary }");
    // A position that was not given is stored as an empty string, not as null.
    EXPECT_EQ(row["position"], "");
    EXPECT_EQ(row["date_of_birth"], "2005-03-14");
    EXPECT_EQ(row["is_managed"], true);
    EXPECT_EQ(row["team_players"][0]["role"], "player");
    EXPECT_EQ(row["sports"][0]["sport_value"], "rugby");

    ManagedPlayerInput bare;
    bare.coachId = bare.createdByUserId = QString::fromStdString(coachA);
    // The optional is set but holds a null string, which has to count as no team. Otherwise the
    // insert would try to create a membership without a team id.
    bare.teamId = QString();
    auto id2 = run(service.createManagedPlayer(bare));
    Json row2 = adminRow("players", id2->toStdString(), "team_players { id } sports { id }");
    EXPECT_TRUE(row2["team_players"].empty());
    EXPECT_TRUE(row2["sports"].empty());
}

TEST_F(TeamServiceTest, UpdateManagedPlayerChangesOnlyGivenColumnsAndWeightFailsForUnknownPlayers) {
    // The second argument is the position. Passing nothing for it leaves that column alone, just
    // as columns missing from the third argument are left alone.
    run(service.updateManagedPlayer(QString::fromStdString(playerA1), std::nullopt, {.firstName = QStringLiteral("Anna")}));
    Json row = adminRow("players", playerA1, "first_name last_name position");
    EXPECT_EQ(row["first_name"], "Anna");
    EXPECT_EQ(row["last_name"], "Archer");
    run(service.updateManagedPlayer(QString::fromStdString(playerA1), QStringLiteral("Wing")));
    row = adminRow("players", playerA1, "first_name position");
    EXPECT_EQ(row["first_name"], "Anna");
    EXPECT_EQ(row["position"], "Wing");

    run(service.updatePlayerWeight(QString::fromStdString(playerA1), 80.25));
    EXPECT_DOUBLE_EQ(adminRow("players", playerA1, "weight_kg")["weight_kg"].get<double>(), 80.25);
    // Cid exists but is coach B's player, so the update matches no row for coach A. The text is
    // searched for and not compared whole, because the server's response follows it.
    const std::string msg = test::expectThrows<ServiceException>(service.updatePlayerWeight(QString::fromStdString(playerB1), 70));
    EXPECT_NE(msg.find("update_players_by_pk returned null \xE2\x80\x94 player " + playerB1 +
                       " not found or permission denied. Full response: "),
              std::string::npos);
    EXPECT_THROW(run(service.updateManagedPlayer(QString::fromStdString(playerB1), QStringLiteral("x"))), NotFoundException);
}

TEST_F(TeamServiceTest, PlayerSportsSetKeepsExistingPairsAndReplaceSyncsPreferredSport) {
    for (const char* v : {"rugby", "soccer", "hockey"}) insertRow("sports_enum", {{"value", v}, {"title", v}});
    auto sport = [](const char* v, bool primary) {
        PlayerSportModel s;
        s.sport_value = QString::fromLatin1(v);
        s.is_primary = primary;
        return s;
    };
    const QString p = QString::fromStdString(playerA1);
    // An empty list is accepted here and changes nothing, whereas replacePlayerSports refuses one
    // further down.
    run(service.setPlayerSports(p, {}));
    run(service.setPlayerSports(p, {sport("rugby", true)}));
    // Rugby is passed again as not primary, yet stays primary below. A pair that already exists is
    // left untouched, and only soccer is added.
    run(service.setPlayerSports(p, {sport("rugby", false), sport("soccer", false)}));
    auto sports = run(service.getPlayerSports(p));
    ASSERT_EQ(sports.size(), 2u);
    EXPECT_EQ(sports[0].sport_value, "rugby");
    EXPECT_TRUE(sports[0].is_primary);
    ASSERT_TRUE(sports[0].sport);

    // The refusal must come before anything is deleted, so the two sports are counted again right
    // after it.
    EXPECT_EQ(test::expectThrows<ServiceException>(service.replacePlayerSports(p, {})),
              "Cannot replace sports with an empty list");
    EXPECT_EQ(run(service.getPlayerSports(p)).size(), 2u);
    // Neither sport is marked primary, and the preferred sport becomes hockey, the first in the
    // list.
    run(service.replacePlayerSports(p, {sport("hockey", false), sport("soccer", false)}));
    sports = run(service.getPlayerSports(p));
    ASSERT_EQ(sports.size(), 2u);
    EXPECT_EQ(adminRow("players", playerA1, "preferred_sport")["preferred_sport"], "hockey");

    // A duplicate sport fails the whole replacement: the old sports stay.
    const std::string msg = test::expectThrows<ServiceException>(service.replacePlayerSports(p, {sport("hockey", true), sport("hockey", false)}));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the cause reported after it is left open.
    EXPECT_EQ(msg.rfind("Failed to replace player sports: ", 0), 0u);
    EXPECT_EQ(run(service.getPlayerSports(p)).size(), 2u);
}

TEST_F(TeamServiceTest, AClearedColumnIsWrittenAsNullAndAnAbsentOneIsKept) {
    const QString p = QString::fromStdString(playerA1);
    run(service.updateManagedPlayer(p, std::nullopt, {.school = QStringLiteral("Grey"), .heightCm = 175.4}));
    // An optional column has three states: a value is written, clearedColumn writes null, and
    // nullopt leaves the stored value. School goes from "Grey" to null here, while the height of
    // 175.4 is not mentioned and remains.
    run(service.updateManagedPlayer(p, std::nullopt, {.school = clearedColumn<QString>(), .club = std::nullopt}));
    Json row = adminRow("players", playerA1, "school height_cm first_name");
    EXPECT_TRUE(row["school"].is_null());
    EXPECT_DOUBLE_EQ(row["height_cm"].get<double>(), 175.4);
    EXPECT_EQ(row["first_name"], "Ann");

    run(service.updateTeamPlayer({.teamPlayerId = QString::fromStdString(memberA1), .notes = QStringLiteral("knee")}));
    // The same rule holds for memberships: number 7 is cleared, and the notes from the call before
    // survive because this call leaves them out.
    run(service.updateTeamPlayer({.teamPlayerId = QString::fromStdString(memberA1), .jerseyNumber = clearedColumn<QString>()}));
    row = adminRow("team_players", memberA1, "jersey_number notes");
    EXPECT_TRUE(row["jersey_number"].is_null());
    EXPECT_EQ(row["notes"], "knee");
}

TEST_F(TeamServiceTest, APlayerWithAnAccountKeepsTheProfileButTheCoachSetsThePosition) {
    const std::string own = "0d000000-0000-4000-8000-00000000000d";
    insertRow("user", {{"id", own}, {"name", "Sam"}});
    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    const std::string self = insertRow("players", {{"id", "0e000000-0000-4000-8000-00000000000e"}, {"first_name", "Sam"},
                                                   {"user_id", own}, {"is_managed", false}});
    // Sam has no coach_id and no creator, so this membership is the one link between him and coach
    // A.
    insertRow("team_players", {{"team_id", teamA}, {"player_id", self}});
    const QString p = QString::fromStdString(self);
    run(service.updateManagedPlayer(p, QStringLiteral("Lock")));
    EXPECT_EQ(adminRow("players", self, "position")["position"], "Lock");
    // The same call that could set the position fails as soon as it carries a profile column, and
    // here the backend refuses it, not a check for a missing row.
    const std::string msg = test::expectThrows<OperationException>(service.updateManagedPlayer(p, std::nullopt, {.firstName = QStringLiteral("X")}));
    EXPECT_NE(msg.find("permission denied"), std::string::npos) << msg;
    PlayerSportModel rugby;
    rugby.sport_value = QStringLiteral("rugby");
    rugby.is_primary = true;
    EXPECT_THROW(run(service.replacePlayerSports(p, {rugby})), ServiceException);
    const Json row = adminRow("players", self, "first_name sports { id }");
    EXPECT_EQ(row["first_name"], "Sam");
    EXPECT_TRUE(row["sports"].empty());
}

TEST_F(TeamServiceTest, NetworkDownAndSignedOutReachTheCallerAsOperationErrors) {
    signOut();
    EXPECT_THROW(run(service.getTeams(userA())), OperationException);
    // Signing in again matters: without it the next call could fail for lack of a token and would
    // not show what a stopped server does.
    signInAs(coachA);
    server->stop();
    // A plain EXPECT_THROW could not look inside the exception. The linkException it carries is
    // how a caller can tell a failed connection from an error the server answered with.
    try {
        run(service.getTeam(QString::fromStdString(teamA)));
        ADD_FAILURE() << "no exception";
    } catch (const OperationException& e) {
        EXPECT_TRUE(e.linkException);
    }
}

} // namespace
} // namespace kv
