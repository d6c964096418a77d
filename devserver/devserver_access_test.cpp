/*
 * Exercises who may read and write what through the server's GraphQL operations: callers without a
 * token, with a bad one, coaches, account members, account owners and administrators. The fixture
 * stores two coaches with a team each, and every test adds the rows it needs before sending
 * requests. Requests under test go through gql with an explicit token or through as for a given
 * user, and return the whole answer with its data or errors. seed returns the data directly and is
 * not bound by the users' rules, so tests use it to prepare the store and to check what a request
 * really left there.
 */
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

// Alice owns Lions, the Morning session and the player Ann, while Bob owns only Bears. The uneven
// split lets a test tell a caller's own rows from someone else's by name or by count.
class AccessTest : public DevServerTest {
protected:
    // Users go in before the teams, sessions and players whose owner columns name them. One
    // feature flag and two settings are stored, so a read that yields a single setting proves that
    // the other was filtered out.
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Morning"}, {"user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
        insertRow("feature_flags", {{"key", "new_charts"}, {"name", "New charts"}, {"enabled", true}});
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"value", "false"}});
        insertRow("system_settings", {{"key", "smtp_password_hint"}, {"value", "secret"}});
    }
    // Ordering by name puts Bears before Lions whatever the insert order, so results can be
    // indexed and compared as lists.
    const char* teamsDoc = "query { teams(order_by: {name: asc}) { id name } }";
};

TEST_F(AccessTest, RequestsWithoutTokenReachOnlyThePreSignInOperations) {
    // No token is passed here, which gives access-denied; a token that is present but bad gives
    // invalid-jwt, as the next test shows.
    Json teams = gql(teamsDoc);
    EXPECT_EQ(firstCode(teams), "access-denied") << teams.dump();
    EXPECT_NE(firstError(teams).find("Authorization"), std::string::npos);
    Json mutation = gql("mutation { insert_teams_one(object: {name: \"x\"}) { id } }");
    EXPECT_EQ(firstCode(mutation), "access-denied");

    // A caller without a token may select key and enabled but not description. The hidden column
    // is reported as missing from the type, so the query fails as a whole rather than returning a
    // null in that place.
    Json flags = gql("query GetPublicFeatureFlags { feature_flags { key enabled } }");
    ASSERT_FALSE(flags.contains("errors")) << flags.dump();
    EXPECT_EQ(flags["data"]["feature_flags"][0]["key"], "new_charts");
    Json hidden = gql("query { feature_flags { key description } }");
    EXPECT_NE(firstError(hidden).find("not found in type: 'feature_flags'"), std::string::npos) << hidden.dump();

    // The first query asks for the maintenance row by key, the second has no filter at all. Both
    // must give one row although SetUp stored two, so the limit comes from the server and not from
    // the where clause.
    Json maintenance = gql(R"G(query GetMaintenanceMode { system_settings(where: {key: {_eq: "maintenance_mode"}}) { id value updated_at } })G");
    ASSERT_EQ(maintenance["data"]["system_settings"].size(), 1u) << maintenance.dump();
    Json others = gql("query { system_settings { value } }");
    EXPECT_EQ(others["data"]["system_settings"].size(), 1u) << others.dump(); // only the maintenance row

    // The invitation has an email and an invite token but no user_id, as nobody has taken it up.
    // Whoever knows the token can preview it without signing in; the account name and the
    // inviter's name come from the account and user rows it points to.
    std::string account = "7a000000-0000-4000-8000-00000000000a";
    std::string token = "7b000000-0000-4000-8000-00000000000b";
    insertRow("account", {{"id", account}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    insertRow("account_member", {{"account_id", account}, {"invited_email", "x@example.com"}, {"role", "coach"},
                                 {"invited_by_user_id", coachA}, {"invite_token", token}});
    Json preview = gql(R"G(query GetInvitationPreview($token: uuid!) {
        get_invitation_preview(args: {p_token: $token}) { status account_name inviter_name invited_email role expires_at } })G",
                       {{"token", token}});
    ASSERT_FALSE(preview.contains("errors")) << preview.dump();
    EXPECT_EQ(preview["data"]["get_invitation_preview"][0]["status"], "open");
    EXPECT_EQ(preview["data"]["get_invitation_preview"][0]["account_name"], "Lions RFC");
    EXPECT_EQ(preview["data"]["get_invitation_preview"][0]["inviter_name"], "Alice Aliceson");
}

TEST_F(AccessTest, TokensThatDoNotVerifyAreRefused) {
    // A valid token shape signed with a key the server does not hold. Issuer and audience are
    // copied from the server's options so that the signature is the only thing wrong with it.
    auto otherKey = SigningKey::generate();
    TokenSpec s;
    s.userId = coachA;
    s.issuer = server->options().issuer;
    s.audience = server->options().audience;
    std::string forged = mintToken(*otherKey, s);
    TokenSpec expired = s;
    // Such an early issue time means the token's lifetime ran out long ago, while its signature,
    // issuer and audience stay right.
    expired.issuedAt = 1000;
    TokenSpec wrongAudience = s;
    wrongAudience.audience = "someone-else";
    std::string good = server->mintToken(s);
    std::string tampered = good;
    // Flips the lowest bit of the fifth character after the first dot, which lies in the payload
    // part of the token. With the first dot at index 20, index 25 changes. The length and the
    // signature stay as they were, so the signature no longer matches the content.
    tampered[tampered.find('.') + 5] ^= 1;
    for (const std::string& t : {forged, server->mintToken(expired), server->mintToken(wrongAudience), tampered,
                                 std::string("not-a-token"), std::string("a.b.c")}) {
        // A bad token must not be treated like a missing one: the expected code is invalid-jwt and
        // the answer carries no data member at all, not even a null one.
        Json r = gql(teamsDoc, {}, t);
        EXPECT_EQ(firstCode(r), "invalid-jwt") << t << " " << r.dump();
        EXPECT_FALSE(r.contains("data"));
    }
    // The unchanged token is accepted, which shows that the refusals above come from the one
    // change made to each copy.
    EXPECT_FALSE(gql(teamsDoc, {}, good).contains("errors"));
}

TEST_F(AccessTest, RoleHeaderSelectsOnlyAmongTheTokensRoles) {
    // The last argument asks for a role. This token does not list platform_admin, so the request
    // is refused outright instead of falling back to a role the token does hold.
    Json forged = gql(teamsDoc, {}, tokenFor(coachA), "platform_admin");
    EXPECT_EQ(firstCode(forged), "access-denied") << forged.dump();
    EXPECT_NE(firstError(forged).find("allowed roles"), std::string::npos);

    insertUser(adminAda, "Ada", 4);
    std::string admin = tokenFor(adminAda, {"user", "platform_admin"});
    // Holding the administrator role is not enough, it has to be asked for. Without the header Ada
    // is an ordinary user who coaches no team and sees none; with it the same token sees both
    // teams.
    Json asUser = gql(teamsDoc, {}, admin);
    EXPECT_EQ(asUser["data"]["teams"].size(), 0u) << asUser.dump();
    Json asAdmin = gql(teamsDoc, {}, admin, "platform_admin");
    EXPECT_EQ(asAdmin["data"]["teams"].size(), 2u) << asAdmin.dump();
    // For a coach the audit_logs field is absent from the query root, so the query fails
    // validation. That differs from row rules, which let the query run and leave rows out.
    Json audit = gql("query { audit_logs { id } }", {}, tokenFor(coachA));
    EXPECT_NE(firstError(audit).find("not found in type: 'query_root'"), std::string::npos) << audit.dump();
    EXPECT_FALSE(gql("query { audit_logs { id } }", {}, admin, "platform_admin").contains("errors"));
}

TEST_F(AccessTest, ACoachNeitherSeesNorChangesAnotherCoachsRows) {
    Json list = as(coachB, teamsDoc);
    ASSERT_EQ(list["data"]["teams"].size(), 1u);
    EXPECT_EQ(list["data"]["teams"][0]["name"], "Bears");
    // Reading someone else's row by its key gives null without an error. The two ids are passed in
    // different ways, one as a variable and one written into the query, and both must be covered
    // by the rule.
    Json byPk = as(coachB, "query($id: uuid!) { teams_by_pk(id: $id) { id } sessions_by_pk(id: \"" + sessionA + "\") { id } }", {{"id", teamA}});
    EXPECT_TRUE(byPk["data"]["teams_by_pk"].is_null()) << byPk.dump();
    EXPECT_TRUE(byPk["data"]["sessions_by_pk"].is_null());

    // An update finds only rows within the caller's reach, so aiming at Lions changes nothing and
    // answers null. The inserts below have no existing row to leave out and must therefore fail
    // with an error.
    Json update = as(coachB, "mutation($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {name: \"Mine\"}) { id } }", {{"id", teamA}});
    EXPECT_TRUE(update["data"]["update_teams_by_pk"].is_null()) << update.dump();

    // Rows that would belong to someone else are refused on insert.
    Json link = as(coachB, "mutation { insert_session_teams_one(object: {session_id: \"" + sessionA + "\", team_id: \"" + teamB + "\"}) { id } }");
    EXPECT_EQ(firstCode(link), "permission-error") << link.dump();
    EXPECT_NE(firstError(link).find("permission"), std::string::npos);
    // As with the session link above, the team is Bob's and only the other end is Alice's. Owning
    // one end of a link is not enough to create it.
    Json grab = as(coachB, "mutation { insert_team_players_one(object: {team_id: \"" + teamB + "\", player_id: \"" + playerA1 + "\"}) { id } }");
    EXPECT_EQ(firstCode(grab), "permission-error") << grab.dump();
    // The row would name Alice as its owner; a coach cannot create sessions on another's behalf.
    Json session = as(coachB, "mutation { insert_sessions_one(object: {name: \"x\", user_id: \"" + coachA + "\"}) { id } }");
    EXPECT_EQ(firstCode(session), "permission-error") << session.dump();
    // Nested reads and relationship filters see through the same rules.
    Json nested = as(coachB, "query { players(where: {first_name: {_eq: \"Ann\"}}) { id } }");
    EXPECT_TRUE(nested["data"]["players"].empty());
    // The empty filter matches every row the caller may delete, not every row stored. The count of
    // 1 and the later look at Lions through seed together show that only Bob's own team went.
    Json del = as(coachB, "mutation { delete_teams(where: {}) { affected_rows } }");
    EXPECT_EQ(del["data"]["delete_teams"]["affected_rows"], 1); // only Bears
    EXPECT_EQ(seed("query($id: uuid!) { teams_by_pk(id: $id) { name } }", {{"id", teamA}})["teams_by_pk"]["name"], "Lions");
}

TEST_F(AccessTest, ReturnToPlayPlansAreACoachsOwnAndTheirNewNotesTheirOwn) {
    // The generic player has no coach_id, so the plan stored for it below belongs to no coach. It
    // is used to check that even Alice, who can reach Ann's plan, gets neither to read nor to
    // write this one.
    const std::string generic = "00000000-0000-4000-8000-0000000000e1";
    insertRow("players", {{"id", generic}, {"first_name", "Gen"}, {"is_generic", true}});
    const Json note = {{"id", "n1"}, {"note", "Sore"}, {"author_id", coachA}, {"author_name", "Alice"}, {"date", "2025-01-02T10:00:00Z"}};
    const std::string own = "00000000-0000-4000-8000-0000000000f1", gen = "00000000-0000-4000-8000-0000000000f2";
    insertRow("return_to_play", {{"id", own}, {"player_id", playerA1}, {"notes", Json::array({note})}});
    insertRow("return_to_play", {{"id", gen}, {"player_id", generic}, {"notes", Json::array()}});
    const std::string read = "query { return_to_play { id } }";
    // Returns the notes after the write, so the cases below can tell from their number that the
    // whole list was stored.
    const std::string write = "mutation($id: uuid!, $n: jsonb) { update_return_to_play_by_pk(pk_columns: {id: $id}, _set: {notes: $n}) { id notes } }";

    // Another coach reads and writes neither plan; nobody but the owner reaches a generic player's.
    EXPECT_TRUE(as(coachB, read)["data"]["return_to_play"].empty());
    Json b = as(coachB, write, {{"id", own}, {"n", Json::array()}});
    EXPECT_TRUE(b["data"]["update_return_to_play_by_pk"].is_null()) << b.dump();
    // Two plans are stored but Alice gets only Ann's, since the generic player's is left out of
    // her reads too.
    const Json mine = as(coachA, read)["data"]["return_to_play"];
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["id"], own);
    Json g = as(coachA, write, {{"id", gen}, {"n", Json::array()}});
    EXPECT_TRUE(g["data"]["update_return_to_play_by_pk"].is_null()) << g.dump();
    Json insert = as(coachB, "mutation($p: uuid!) { insert_return_to_play_one(object: {player_id: $p}) { id } }", {{"p", playerA1}});
    EXPECT_EQ(firstCode(insert), "permission-error") << insert.dump();

    struct Case {
        const char* what;
        Json notes;
        bool refused;
    };
    // Takes the id n2, which differs from the stored n1, so it counts as an added note when the
    // plan still holds only n1. The anonymous and self notes are copies of this one and differ
    // from it only in their author.
    Json foreign = note;
    foreign["id"] = "n2";
    foreign["author_id"] = coachB;
    Json anonymous = foreign;
    anonymous["author_id"] = "";
    Json self = foreign;
    self["author_id"] = coachA;
    const Case cases[] = {
        {"a new note authored by someone else", Json::array({note, foreign}), true},
        {"a new note of the signed-in coach", Json::array({note, self}), false},
        {"a new note without an author", Json::array({note, anonymous}), false},
        {"the stored note kept (its author is checked when added)", Json::array({note}), false},
    };
    // All cases write to the same plan, and an accepted write replaces its notes, so the order
    // matters. The refused case comes first, while the plan still holds just n1, and must leave it
    // that way for the next one.
    for (const Case& c : cases) {
        Json r = as(coachA, write, {{"id", own}, {"n", c.notes}});
        if (c.refused) {
            EXPECT_EQ(firstCode(r), "permission-error") << c.what << r.dump();
        } else {
            EXPECT_EQ(r["data"]["update_return_to_play_by_pk"]["notes"].size(), c.notes.size()) << c.what << r.dump();
        }
    }
    // A plan started with a note in someone else's name is refused too.
    Json started = as(coachA, "mutation($p: uuid!, $n: jsonb) { insert_return_to_play_one(object: {player_id: $p, notes: $n}) { id } }",
                      {{"p", playerA1}, {"n", Json::array({foreign})}});
    // Ann is Alice's own player, so a plan for her is allowed in itself; the refusal can only come
    // from the note that names Bob as author.
    EXPECT_EQ(firstCode(started), "permission-error") << started.dump();
}

// Bob in Alice's account sees her teams and sessions as far as his membership reaches: all of
// them with an all-teams level or as one who manages people, else the teams of his scopes.
TEST_F(AccessTest, AccountMembersSeeTheOwnersTeams) {
    std::string account = "7a000000-0000-4000-8000-00000000000a";
    insertRow("account", {{"id", account}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    // Morning is tied to Lions while Evening has no team. A scope on Lions can therefore lead to
    // Morning only, and Evening shows up only for members who reach everything of the owner's.
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    insertRow("sessions", {{"id", sessionB}, {"name", "Evening"}, {"user_id", coachA}});  // of no team
    // Baseline before any membership is stored: Bob sees just his own team.
    Json without = gql(teamsDoc, {}, tokenFor(coachB));
    EXPECT_EQ(without["data"]["teams"].size(), 1u);
    struct Case {
        const char* what;
        Json member;       // Bob's member row (null: none)
        const char* scope; // the level of his scope on Alice's team (null: none)
        std::vector<std::string> teams, sessions;
    };
    // Bears is in every expected list because Bob's own team does not depend on the membership.
    // The first case has the account in the token but no member row, and the last has a scope but
    // a declined membership; neither opens anything of Alice's.
    const std::vector<Case> cases = {
        {"the account in the token only", nullptr, nullptr, {"Bears"}, {}},
        {"every team, to read", {{"all_teams_level", "read"}}, nullptr, {"Bears", "Lions"}, {"Evening", "Morning"}},
        {"managing people", {{"role", "admin"}}, nullptr, {"Bears", "Lions"}, {"Evening", "Morning"}},
        {"a read scope on Lions", {{"role", "member"}}, "read", {"Bears", "Lions"}, {"Morning"}},
        {"no scope", {{"role", "member"}}, nullptr, {"Bears"}, {}},
        {"declined, with a scope", {{"role", "member"}, {"declined_at", "2026-01-02T00:00:00Z"}}, "read", {"Bears"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case stores its member row under the same fixed id, so the previous one has to be
        // removed first. It also keeps an earlier, wider membership from affecting the next case.
        seed("mutation { delete_account_member(where: {}) { affected_rows } }");
        if (!c.member.is_null()) {
            Json row = c.member;
            row["id"] = "7c000000-0000-4000-8000-00000000000c";
            row["account_id"] = account;
            row["user_id"] = coachB;
            // Set for every stored member, including the declined one. That case therefore has
            // both dates, and the expected result shows that declined_at wins.
            row["accepted_at"] = "2026-01-01T00:00:00Z";
            insertRow("account_member", row);
            if (c.scope)
                insertRow("member_scope", {{"account_member_id", row["id"]}, {"team_id", teamA}, {"level", c.scope}});
        }
        // The token names the account in every case, so differences between the cases come only
        // from the stored member and scope rows.
        Json seen = gql("query { teams(order_by: {name: asc}) { name } sessions(order_by: {name: asc}) { name } }", {},
                        tokenFor(coachB, {"coach"}, {account}));
        ASSERT_FALSE(seen.contains("errors")) << seen.dump();
        std::vector<std::string> teams, sessions;
        for (const Json& t : seen["data"]["teams"]) teams.push_back(t["name"]);
        for (const Json& s : seen["data"]["sessions"]) sessions.push_back(s["name"]);
        EXPECT_EQ(teams, c.teams);
        EXPECT_EQ(sessions, c.sessions);
    }
    // The membership still stored at this point is the declined one of the last case; the account
    // row itself is expected to be readable with a token that names the account.
    Json myAccount = gql("query GetMyAccount { account { id name owner_user_id } }", {}, tokenFor(coachB, {"coach"}, {account}));
    EXPECT_EQ(myAccount["data"]["account"].size(), 1u) << myAccount.dump();
}

// Bob writes to Alice's rows only as far as his reach is at the level "write": a read level
// changes nothing, a write scope on her team edits the team and what hangs on it (not the session
// row nor a membership, which stay hers), a write level on every team edits all of it; Alice
// herself is unaffected.
TEST_F(AccessTest, AMembersWritesGoNoFurtherThanTheirLevel) {
    const std::string account = "7a000000-0000-4000-8000-00000000000a", member = "7c000000-0000-4000-8000-00000000000c";
    insertRow("account", {{"id", account}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    // Wraps an id in double quotes so that it can be placed in a query as a string literal.
    auto q = [](const std::string& id) { return "\"" + id + "\""; };
    // Each document gives its mutation the alias w, so the loop can read affected_rows from the
    // same place whichever table is written.
    struct Write {
        const char* what;
        std::string doc;
        bool byTeamScope = true; // a write scope on the team suffices
    };
    // The entries marked false are the shirt number, which is in the membership row, and the two
    // writes to the session row itself. A write scope on the team does not cover them, but a write
    // level on every team does.
    const std::vector<Write> writes = {
        {"rename the team", "mutation { w: update_teams(where: {id: {_eq: " + q(teamA) + "}}, _set: {name: \"Renamed\"}) { affected_rows } }"},
        {"number a shirt", "mutation { w: update_team_players(where: {team_id: {_eq: " + q(teamA) + "}}, _set: {jersey_number: \"9\"}) { affected_rows } }", false},
        {"weigh a player", "mutation { w: update_players(where: {id: {_eq: " + q(playerA1) + "}}, _set: {weight_kg: 80}) { affected_rows } }"},
        {"team thresholds", "mutation { w: insert_metric_thresholds(objects: [{team_id: " + q(teamA) + ", sprint_threshold_ms: 7}]) { affected_rows } }"},
        {"a return-to-play plan", "mutation { w: insert_return_to_play(objects: [{player_id: " + q(playerA1) + ", injury_type: \"Hamstring\"}]) { affected_rows } }"},
        {"edit session data", "mutation { w: update_session_data(where: {session_id: {_eq: " + q(sessionA) + "}}, _set: {total_distance_m: 1}) { affected_rows } }"},
        {"delete session data", "mutation { w: delete_session_data(where: {session_id: {_eq: " + q(sessionA) + "}}) { affected_rows } }"},
        {"add a segment", "mutation { w: insert_session_segments(objects: [{session_id: " + q(sessionA) + ", title: \"Half\"}]) { affected_rows } }"},
        {"rename the session", "mutation { w: update_sessions(where: {id: {_eq: " + q(sessionA) + "}}, _set: {name: \"Renamed\"}) { affected_rows } }", false},
        {"delete the session", "mutation { w: delete_sessions(where: {id: {_eq: " + q(sessionA) + "}}) { affected_rows } }", false},
    };
    // The two flags say what the actor may do: everything means all the writes, byTeamScope only
    // those whose own byTeamScope is set. With both false no write may succeed.
    struct Actor {
        const char* what;
        Json member;       // Bob's member row (null: Alice herself writes)
        const char* scope; // the level of his scope on Lions (null: none)
        bool everything, byTeamScope;
    };
    // The third actor has a write scope beside an all-teams level of read and is still expected to
    // write nothing, so the scope does not add to the all-teams level.
    const std::vector<Actor> actors = {
        {"a read scope on Lions", {{"role", "member"}}, "read", false, false},
        {"every team, to read", {{"all_teams_level", "read"}}, nullptr, false, false},
        {"every team to read, a stale write scope", {{"all_teams_level", "read"}}, "write", false, false},
        {"a write scope on Lions", {{"role", "member"}}, "write", false, true},
        {"every team, to write", {{"all_teams_level", "write"}}, nullptr, true, true},
        {"the owner", nullptr, nullptr, true, true},
    };
    // Reads back what the writes could touch. Tables that are updated show the column concerned,
    // and those that only gain rows show ids. Sorting by id keeps two reads of an unchanged store
    // equal.
    const std::string store =
        "query { teams(order_by: {id: asc}) { id name } team_players(order_by: {id: asc}) { id jersey_number }"
        " players(order_by: {id: asc}) { id weight_kg } metric_thresholds { id } return_to_play { id }"
        " sessions(order_by: {id: asc}) { id name } session_data(order_by: {id: asc}) { id total_distance_m }"
        " session_segments { id } }";
    // Runs every actor against every write, 6 by 10, each from a fresh store, because a write that
    // succeeds (a deleted session, for example) would otherwise spoil the next combination.
    for (const Actor& a : actors) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(a.what) + ": " + w.what);
            // Alice's world afresh: Lions with Ann, the Morning session of Lions with Ann's data.
            seed("mutation { delete_account_member(where: {}) { affected_rows } delete_teams(where: {id: {_eq: " + q(teamA) +
                 "}}) { affected_rows } delete_sessions(where: {id: {_eq: " + q(sessionA) + "}}) { affected_rows }"
                 " delete_players(where: {id: {_eq: " + q(playerA1) + "}}) { affected_rows } }");
            // The rows return under the same ids, since the write documents were built once with
            // these ids in them. Parents go in before the rows that link to them.
            insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
            insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
            insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "7"}});
            insertRow("sessions", {{"id", sessionA}, {"name", "Morning"}, {"user_id", coachA}});
            insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
            insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 5000}});
            // Alice's token is the default and stays in use for the owner, who has no member row;
            // the other actors replace it with Bob's.
            std::string token = tokenFor(coachA, {"coach"}, {account});
            if (!a.member.is_null()) {
                Json row = a.member;
                row.update({{"id", member}, {"account_id", account}, {"user_id", coachB}, {"accepted_at", "2026-01-01T00:00:00Z"}});
                insertRow("account_member", row);
                if (a.scope) insertRow("member_scope", {{"account_member_id", member}, {"team_id", teamA}, {"level", a.scope}});
                token = tokenFor(coachB, {"coach"}, {account});
            }
            // Taken after the member and scope rows are in, so that any later difference is due to
            // the write under test.
            const Json before = seed(store);
            const Json r = gql(w.doc, {}, token);
            // A refusal may come as an error or as zero affected rows, and both count as not
            // written. The error check has to come first, as an answer with errors may have no
            // data to look into.
            const bool wrote = !r.contains("errors") && r["data"]["w"]["affected_rows"].get<int>() > 0;
            // For a write scope on Lions, weighing a player has both byTeamScope flags set and
            // must succeed, while renaming the session has the write's flag false and must not.
            // The store is compared as well as the answer, so a write that reports nothing but
            // changes something is caught.
            if (a.everything || (a.byTeamScope && w.byTeamScope)) {
                EXPECT_TRUE(wrote) << r.dump();
                EXPECT_NE(seed(store), before);
            } else {
                EXPECT_FALSE(wrote) << r.dump();
                EXPECT_EQ(seed(store), before);
            }
        }
    }
}

TEST_F(AccessTest, AUserMayChangeOnlyTheProfileColumnsOfTheirOwnRow) {
    const std::string doc = "mutation($id: uuid!, $set: user_set_input!) { update_user_by_pk(pk_columns: {id: $id}, _set: $set) { id } }";
    // Every column a user may change goes into one update, role_id among them; the next test
    // covers which roles may be chosen.
    Json profile = as(coachA, doc, {{"id", coachA}, {"set", {{"name", "Ada"}, {"surname", "Moss"}, {"dob", "1990-01-01"},
                                                              {"contact_number", "0123"}, {"avatar_key", "protected/x/avatars/1.png"},
                                                              {"unsub_notifications", true}, {"role_id", 3}}}});
    EXPECT_EQ(profile["data"]["update_user_by_pk"]["id"], coachA) << profile.dump();
    // The first five sets each hold one column a user may not change. The last pairs such a column
    // with the permitted name, to show that the update is refused as a whole and not trimmed to
    // its allowed part.
    for (const Json& set : {Json{{"disabled", true}}, Json{{"email", "x@example.com"}}, Json{{"is_demo", true}},
                            Json{{"deleted_at", "2026-01-01T00:00:00Z"}}, Json{{"last_sign_in_at", "2026-01-01T00:00:00Z"}},
                            Json{{"name", "Eve"}, {"disabled", true}}}) {
        Json refused = as(coachA, doc, {{"id", coachA}, {"set", set}});
        EXPECT_EQ(firstCode(refused), "permission-error") << set.dump() << refused.dump();
    }
    // The name is still Ada from the first update and not Eve, so nothing of the mixed set was
    // stored.
    const Json row = seed("query($id: uuid!) { user_by_pk(id: $id) { name disabled role_id } }", {{"id", coachA}})["user_by_pk"];
    EXPECT_EQ(row["name"], "Ada");
    EXPECT_EQ(row["disabled"], false);
    EXPECT_EQ(row["role_id"], 3);
    // The administrator is not bound by it.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }", {{"id", coachA}});
}

TEST_F(AccessTest, AUserMaySetTheirOwnRoleButNotTheAdministratorRole) {
    const char* doc = "mutation SetUserRole($id: uuid!, $role_id: Int!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: $role_id}) { id role_id } }";
    Json coach = as(coachA, doc, {{"id", coachA}, {"role_id", 1}});
    EXPECT_EQ(coach["data"]["update_user_by_pk"]["role_id"], 1) << coach.dump();
    // The same column on the same row is refused for role 4, so this rule depends on the value
    // written. The read that follows must still find the 1 stored by the accepted update.
    Json admin = as(coachA, doc, {{"id", coachA}, {"role_id", 4}});
    EXPECT_EQ(firstCode(admin), "permission-error") << admin.dump();
    EXPECT_EQ(seed("query($id: uuid!) { user_by_pk(id: $id) { role_id } }", {{"id", coachA}})["user_by_pk"]["role_id"], 1);
    // Role 1 was accepted for Alice's own row, so here it is the row and not the value that is out
    // of reach, and the answer is null without an error.
    Json other = as(coachA, doc, {{"id", coachB}, {"role_id", 1}});
    EXPECT_TRUE(other["data"]["update_user_by_pk"].is_null()) << other.dump();
}

// Accounts are the administrators' and the server's: their owner reads theirs and writes none of
// it, whatever the field (the coach side sends no account write at all).
TEST_F(AccessTest, AnAccountOwnerWritesNothingOfTheAccount) {
    const std::string account = "7a000000-0000-4000-8000-00000000000a";
    const std::string org = "7d000000-0000-4000-8000-00000000000d";
    insertRow("organisation", {{"id", org}, {"name", "South Region"}});
    insertRow("account", {{"id", account}, {"name", "Lions RFC"}, {"type", "club"}, {"owner_user_id", coachA},
                          {"organisation_id", org}, {"created_at", "2024-03-01T10:00:00Z"}});
    insertRow("account_member", {{"account_id", account}, {"user_id", coachB}, {"role", "member"}});
    insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"account_id", account}});
    // The token belongs to the account's owner and names the account, so the refusals below cannot
    // come from a missing claim.
    const std::string owner = tokenFor(coachA, {"coach"}, {account});
    // Includes updated_at, so that a write which only touches the row would show, and the number
    // of audit entries, so that a refused write which still left one would show too.
    const char* snapshot = "query { account { id name type owner_user_id organisation_id created_at updated_at } "
                           "account_member { id account_id user_id role } pod { id account_id } "
                           "audit_logs_aggregate { aggregate { count } } }";
    const std::string before = seed(snapshot).dump();
    struct Case {
        const char* what;
        std::string query;
    };
    // The opening shared by the updates by key, left unclosed so that each case can add its own
    // _set and the closing brackets.
    const std::string byPk = "update_account_by_pk(pk_columns: {id: \"" + account + "\"}, ";
    // Covers the different ways to the same table: by key, in bulk, by insert, by an upsert that
    // conflicts with the stored id and so turns into an update, and by a nested insert through a
    // member row.
    const std::vector<Case> cases = {
        {"detached from its organisation", "mutation { " + byPk + "_set: {organisation_id: null}) { id } }"},
        {"renamed", "mutation { " + byPk + "_set: {name: \"Mine\"}) { id } }"},
        {"type changed", "mutation { " + byPk + "_set: {type: \"enterprise\"}) { id } }"},
        {"owner changed", "mutation { " + byPk + "_set: {owner_user_id: \"" + coachB + "\"}) { id } }"},
        {"back-dated", "mutation { " + byPk + "_set: {created_at: \"2001-01-01T00:00:00Z\"}) { id } }"},
        {"touched", "mutation { " + byPk + "_set: {updated_at: \"now()\"}) { id } }"},
        {"updated in bulk", "mutation { update_account(where: {}, _set: {name: \"Mine\"}) { affected_rows } }"},
        {"inserted", "mutation { insert_account_one(object: {name: \"Second\", owner_user_id: \"" + coachA + "\"}) { id } }"},
        {"inserted in bulk", "mutation { insert_account(objects: [{name: \"Second\", owner_user_id: \"" + coachA + "\"}]) { affected_rows } }"},
        {"replaced by an upsert",
         "mutation { insert_account_one(object: {id: \"" + account + "\", name: \"Mine\", owner_user_id: \"" + coachA +
             "\"}, on_conflict: {constraint: account_pkey, update_columns: [name, organisation_id]}) { id } }"},
        {"inserted through a member",
         "mutation { insert_account_member_one(object: {role: \"member\", invited_email: \"x@example.com\", "
         "account: {data: {name: \"Nested\", owner_user_id: \"" + coachA + "\"}}}) { id } }"},
        {"deleted", "mutation { delete_account_by_pk(id: \"" + account + "\") { id } }"},
        {"deleted in bulk", "mutation { delete_account(where: {}) { affected_rows } }"},
    };
    for (const auto& c : cases) {
        // Every case must end in an error. A null or a count of zero, which is how row rules
        // answer elsewhere in these tests, would not pass, and that includes the bulk update and
        // delete with an empty filter.
        Json r = gql(c.query, Json::object(), owner);
        EXPECT_TRUE(r.contains("errors")) << c.what << ": " << r.dump();
        EXPECT_EQ(seed(snapshot).dump(), before) << c.what;
    }
    // Reading stays.
    Json mine = gql("query { account { id name organisation { name } } }", Json::object(), owner);
    ASSERT_EQ(mine["data"]["account"].size(), 1u) << mine.dump();
    EXPECT_EQ(mine["data"]["account"][0]["organisation"]["name"], "South Region");
}

} // namespace
} // namespace kv::devserver::test
