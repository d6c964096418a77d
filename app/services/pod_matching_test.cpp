/*
 * Tests two table-driven decisions. PodMatcher picks a pod from a folder text by the number at its
 * end, compared with the pods' names and serials, and PodPlayerMatcher weighs a chosen player
 * against the jersey number found in a session's teams. Both report an ambiguous case as a list of
 * candidates instead of picking one, so the tables check the choice and the candidates together.
 */
#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"
#include "app/models/pod_matcher.h"
#include "app/models/pod_player_matcher.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

PodModel matchPod(std::optional<QString> id, std::optional<QString> name, std::optional<QString> serial = std::nullopt) {
    PodModel p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.deviceSerial = std::move(serial);
    return p;
}

// Only digits at the very end count, apart from trailing spaces, and leading zeros fall away: "POD
// 007" gives 7, "A1B22" gives 22 and "POD 12A" gives nothing. A number too large for 64 bits gives
// nothing as well, not a wrapped value that could match some other pod.
TEST(PodMatcherTest, TrailingNumbers) {
    struct Case {
        std::optional<QString> text;
        std::optional<int64_t> number;
    } cases[] = {
        {QStringLiteral("POD 12"), 12},  {QStringLiteral("POD 12 "), 12}, {QStringLiteral("POD 007"), 7},
        {QStringLiteral("7"), 7},        {QStringLiteral("POD 12A"), std::nullopt},
        {QStringLiteral(""), std::nullopt}, {std::nullopt, std::nullopt},
        {QStringLiteral("SN-99999999999999999999"), std::nullopt}, // too long for 64 bits
        {QStringLiteral("A1B22"), 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>").toStdString());
        EXPECT_EQ(PodMatcher::extractTrailingNumber(c.text), c.number);
    }
}

TEST(PodMatcherTest, MatchesByNameOrSerial) {
    const PodModel byName = matchPod("a", "Pod 12");
    // The serial ends in 0012, which reads as 12, the same number as in the name "Pod 12". With
    // both pods in the list the folder "POD 12" is therefore ambiguous, while "KV-0012" equals
    // this serial exactly and settles it.
    const PodModel bySerial = matchPod("b", "Spare", "KV-0012");
    const PodModel other = matchPod("c", "Pod 13");
    struct Case {
        const char* name;
        std::optional<QString> folder;
        std::vector<PodModel> pods;
        std::optional<QString> match;
        std::vector<QString> candidates;
    } cases[] = {
        {"name match", QStringLiteral("POD 12"), {byName, other}, QStringLiteral("a"), {}},
        {"serial match", QStringLiteral("POD 12"), {bySerial, other}, QStringLiteral("b"), {}},
        {"two candidates", QStringLiteral("POD 12"), {byName, other, bySerial}, std::nullopt, {"a", "b"}},
        {"same pod twice", QStringLiteral("POD 12"), {byName, byName}, QStringLiteral("a"), {}},
        {"the exact name wins", QStringLiteral("POD 6"), {matchPod("d", "KV-POD-06"), matchPod("e", "POD 6")}, QStringLiteral("e"), {}},
        {"the exact serial wins", QStringLiteral("KV-0012"), {byName, bySerial}, QStringLiteral("b"), {}},
        {"no number", QStringLiteral("POD 12A"), {byName}, std::nullopt, {}},
        {"no pods", QStringLiteral("POD 12"), {}, std::nullopt, {}},
        {"no match", QStringLiteral("POD 99"), {byName, other}, std::nullopt, {}},
        {"pods without ids are kept apart", QStringLiteral("12"), {matchPod(std::nullopt, "Pod 12"), matchPod(std::nullopt, "X 12")},
         std::nullopt, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PodMatchResult r = PodMatcher::match(c.folder, c.pods);
        EXPECT_EQ(r.pod ? r.pod->id : std::nullopt, c.match);
        std::vector<QString> ids;
        // A pod without an id still takes a place in the list, so the comparison also shows that
        // two such pods are not merged, whereas the same id given twice counts once.
        for (const auto& p : r.candidates) ids.push_back(p.id.value_or(QString()));
        EXPECT_EQ(ids, c.candidates);
    }
    EXPECT_TRUE(PodMatcher::match(std::nullopt, {byName}).isEmpty());
    // The addresses are compared: empty() hands out one shared object, not a new one per call.
    EXPECT_EQ(&PodMatchResult::empty(), &PodMatchResult::empty());
}

// A session with one or more teams of (jersey text, active, player id, name).
struct MatchMember {
    // Kept as text, since the cases depend on its form: spaces around it, a letter after it, a
    // leading zero.
    std::optional<QString> jersey;
    bool active;
    QString playerId;
    QString firstName;
    // When false, the membership has a player id but no player record behind it.
    bool withPlayer = true;
};

SessionModel matchSession(std::vector<std::pair<QString, std::vector<MatchMember>>> teams) {
    SessionModel s;
    // The list exists even if `teams` is empty, unlike in the plain SessionModel{} of the last
    // case.
    s.session_teams.emplace();
    for (auto& [teamName, members] : teams) {
        auto team = std::make_shared<TeamModel>();
        // An empty name is stored as absent, which leads to the label "Team" in the expected
        // result.
        team->name = teamName.isEmpty() ? std::nullopt : std::optional<QString>(teamName);
        team->teamPlayers.emplace();
        for (const auto& m : members) {
            TeamPlayerModel tp;
            tp.jersey_number = m.jersey;
            tp.is_active = m.active;
            tp.player_id = m.playerId;
            // Without the record the matcher still has player_id to go by, and the expected name
            // falls back to "Player".
            if (m.withPlayer) {
                auto p = std::make_shared<PlayerModel>();
                p->id = m.playerId;
                p->is_managed = true;
                p->first_name = m.firstName;
                tp.player = p;
            }
            team->teamPlayers->push_back(tp);
        }
        SessionTeamModel st;
        st.team = team;
        s.session_teams->push_back(st);
    }
    return s;
}

TEST(PodPlayerMatcherTest, Decisions) {
    // Number 7 is held by p7 in both teams and counts as one match, reported with the first team.
    // "7a" must not read as 7, or Ben would be a second match. "10" and "010" are the same number
    // held by two players, so even choosing p10 stays ambiguous. The only holder of 9 is inactive
    // and is passed over.
    const SessionModel squad = matchSession({{"Firsts",
                                              {{QStringLiteral(" 7 "), true, "p7", "Anna"},
                                               {QStringLiteral("7a"), true, "p7a", "Ben"},
                                               {QStringLiteral("9"), false, "p9", "Cara"},
                                               {QStringLiteral("10"), true, "p10", "Dan"},
                                               {QStringLiteral("010"), true, "p10b", "Eve", false}}},
                                             {"", {{QStringLiteral("7"), true, "p7", "Anna"}, {QStringLiteral("11"), true, "p11", "Finn"}}}});
    const MatchedSessionPlayer anna{"p7", "Anna", "Firsts"};
    struct Case {
        const char* name;
        QString chosen;
        std::optional<int64_t> jersey;
        SessionModel session;
        AutoAssignDecision want;
    } cases[] = {
        {"no number", "p7", std::nullopt, squad, {AutoAssignKind::noConfig, std::nullopt, std::nullopt, {}}},
        {"confirmed, once across two teams", "p7", 7, squad, {AutoAssignKind::confirmed, 7, anna, {}}},
        {"redirect", "p11", 7, squad, {AutoAssignKind::redirect, 7, anna, {}}},
        {"inactive membership", "p9", 9, squad, {AutoAssignKind::noMatch, 9, std::nullopt, {}}},
        {"two players, one of them chosen", "p10", 10, squad,
         {AutoAssignKind::multipleMatches, 10, std::nullopt, {{"p10", "Dan", "Firsts"}, {"p10b", "Player", "Firsts"}}}},
        {"team without name", "p7", 11, squad, {AutoAssignKind::redirect, 11, MatchedSessionPlayer{"p11", "Finn", "Team"}, {}}},
        {"teams without members", "p7", 7, matchSession({{"Empty", {}}}), {AutoAssignKind::noMatch, 7, std::nullopt, {}}},
        {"no teams", "p7", 7, SessionModel{}, {AutoAssignKind::noMatch, 7, std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoAssignDecision d = PodPlayerMatcher::decide(c.chosen, c.jersey, c.session);
        EXPECT_EQ(int(d.kind), int(c.want.kind));
        EXPECT_EQ(d.jerseyNumber, c.want.jerseyNumber);
        EXPECT_EQ(d.matchedPlayer, c.want.matchedPlayer);
        EXPECT_EQ(d.candidates, c.want.candidates);
    }
    EXPECT_EQ(anna.toString(), "MatchedSessionPlayer(playerId: p7, playerName: Anna, teamName: Firsts)");
    // The second object is built separately, so equal hashes show that the hash depends on the
    // contents.
    EXPECT_EQ(anna.hashCode(), (MatchedSessionPlayer{"p7", "Anna", "Firsts"}).hashCode());
}

} // namespace
} // namespace kv
