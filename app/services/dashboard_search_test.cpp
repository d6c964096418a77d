/*
 * Checks what a coach's home page, search and settings are built from. The dashboard tests insert
 * rows into a local backend and read them back through the services, comparing totals, visible
 * rows and behaviour on failure. The search tests work on models in memory and need no backend.
 * The settings tests write raw strings into an in-memory store to see how defaults, damaged values
 * and caching behave, and the last one returns to the backend for the preferred sports.
 */
#include "app/models/user_model.h"
#include "app/services/client_source.h"
#include "app/services/dashboard_service.h"
#include "app/services/search_service.h"
#include "app/services/team_service.h"
#include "app/services/service_test_support.h"
#include "platform/base/clock.h"

namespace kv {
namespace {

using namespace devserver::test;

// Starts each test with one team and two players of the same coach. Only the first player is in
// the team, so a test can tell figures per coach from figures per team.
class DashboardTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"coach_id", coachA}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}});
    }
    static std::string utc(const DateTime& t) { return t.toUtc().toIso8601String().toStdString(); }
    // Adds a session of coachA and returns its id for the rows that refer to it. Fields in extra
    // are merged last, so they replace the defaults of the same name.
    std::string addSession(const std::string& name, const DateTime& date, const Json& extra = Json::object()) {
        // The counter runs on across the tests of the process, so ids do not repeat. It is padded
        // to 12 digits to complete the UUID: the first session ends in 000000000001.
        static int n = 0;
        const std::string id = "3d000000-0000-4000-8000-" + QStringLiteral("%1").arg(++n, 12, 10, QLatin1Char('0')).toStdString();
        Json s = {{"id", id}, {"name", name}, {"user_id", coachA}, {"date", utc(date)}};
        s.update(extra);
        insertRow("sessions", s);
        return id;
    }
    // Can be built before SetUp has run, since it holds a function that gives the client and not
    // the client itself.
    DashboardService service{ClientSource(&svc::signedInClient)};
    const QString a = QString::fromStdString(coachA);
};

TEST_F(DashboardTest, ReadsTheCoachsCardsAndOneFailingCardLeavesTheOthers) {
    const DateTime now = Clock::instance().now();
    const DateTime local = now.toLocal();
    // The day's limits are taken in local time, while addSession stores the moment in UTC.
    // Building them in UTC would move both midnight sessions wherever the local zone is not UTC.
    const DateTime todayStart = DateTime::local(local.year(), local.month(), local.day());
    const DateTime tomorrow = DateTime::fromMicrosecondsSinceEpoch(todayStart.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    const std::string past = addSession("Past", DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 3600LL * 1000000LL),
                                        {{"session_status", "in_progress"}});
    addSession("Midnight today", todayStart);
    addSession("Midnight tomorrow", tomorrow);
    addSession("Future", DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 30LL * 86400LL * 1000000LL));
    // The first player gets 3000 m here and 2500 m in the second session, which makes 5500 m with
    // a top speed of 8.4, the higher of 7.9 and 8.4. The second player has 1000 m and leaves speed
    // and load unset.
    insertRow("session_data", {{"session_id", past}, {"player_id", playerA1}, {"total_distance_m", 3000}, {"max_speed_ms", 7.9}, {"full_or_drill", "FULL"}, {"load_score", 10}});
    const std::string past2 = addSession("Past 2", DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 7200LL * 1000000LL));
    insertRow("session_data", {{"session_id", past2}, {"player_id", playerA1}, {"total_distance_m", 2500}, {"max_speed_ms", 8.4}, {"full_or_drill", "FULL"}, {"load_score", 5}});
    insertRow("session_data", {{"session_id", past}, {"player_id", playerA2}, {"total_distance_m", 1000}, {"full_or_drill", "FULL"}});

    const DateTime from = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86400LL * 1000000LL);
    const DateTime to = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    DashboardLoad load = test::runTask(loadDashboard(service, a, from, from, to));
    ASSERT_TRUE(load.summary);
    EXPECT_EQ(load.summary->teamCount, 1);
    EXPECT_EQ(load.summary->playerCount, 2);
    // All five sessions count, including the one 30 days ahead that lies outside the range passed
    // in.
    EXPECT_EQ(load.summary->sessionCount, 5);
    ASSERT_EQ(load.topPlayers.size(), 2u);
    EXPECT_DOUBLE_EQ(load.topPlayers[0].value, 5500);
    EXPECT_DOUBLE_EQ(load.topPlayers[0].maxSpeed, 8.4);
    EXPECT_EQ(load.topPlayers[0].teamName, "Lions");
    // The second player belongs to no team; the name is then empty and the player still keeps a
    // place in the list.
    EXPECT_EQ(load.topPlayers[1].teamName, "");
    std::vector<QString> today;
    for (const auto& s : load.today) today.push_back(s.name);
    // The day includes its first moment and excludes its last: a session at today's midnight is
    // listed and one at tomorrow's is not.
    EXPECT_TRUE(std::find(today.begin(), today.end(), QStringLiteral("Midnight today")) != today.end());
    EXPECT_TRUE(std::find(today.begin(), today.end(), QStringLiteral("Midnight tomorrow")) == today.end());
    for (const auto& s : load.recent) EXPECT_NE(s.name, "Future");
    auto pastCard = std::find_if(load.recent.begin(), load.recent.end(), [](const CalendarSession& s) { return s.name == "Past"; });
    ASSERT_NE(pastCard, load.recent.end());
    // The two states do not exclude each other: a session whose status is in_progress and whose
    // date has passed reports both.
    EXPECT_TRUE(pastCard->isInProgress());
    EXPECT_TRUE(pastCard->isCompleted());
    EXPECT_EQ(load.teams.size(), 1u);
    EXPECT_EQ(test::runTask(service.getRecentActivity(a)).size(), 5u);
    auto weekly = test::runTask(service.getWeeklyLoadSummary(a));
    ASSERT_FALSE(weekly.empty());
    // Counts the players' full rows and not sessions: two rows of the first session and one of the
    // second make 3. The load is 10 + 5, and the row without a load adds nothing.
    EXPECT_EQ(weekly[0].sessionCount, 3);
    EXPECT_DOUBLE_EQ(weekly[0].totalLoad, 15);

    // A row that does not parse (a session without a date) is left out; its card lists the others.
    insertRow("sessions", {{"name", "No date"}, {"user_id", coachA}, {"created_at", "2999-01-01T00:00:00Z"}});
    const std::vector<RecentActivity> activity = test::runTask(service.getRecentActivity(a));
    EXPECT_EQ(activity.size(), 4u);
    for (const RecentActivity& r : activity) EXPECT_NE(r.name, "No date");
    DashboardLoad again = test::runTask(loadDashboard(service, a, from, from, to));
    EXPECT_TRUE(again.summary);
    EXPECT_EQ(again.topPlayers.size(), 2u);
    // With the server gone the load still returns normally: each card is left empty and no
    // exception reaches the page.
    server->stop();
    DashboardLoad offline = test::runTask(loadDashboard(service, a, from, from, to));
    EXPECT_FALSE(offline.summary);
    EXPECT_TRUE(offline.topPlayers.empty());
}

// Bob, a member of Alice's account, finds on his home page, in his calendar and among his players
// what his scope grants of hers: the Lions, Ann and the Lions' session; without a scope, nothing.
TEST_F(DashboardTest, AMembersHomeCalendarAndPlayersHoldWhatTheirScopeGrants) {
    const std::string account = "7a000000-0000-4000-8000-00000000000a", member = "7c000000-0000-4000-8000-00000000000c";
    insertRow("account", {{"id", account}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    const DateTime now = Clock::instance().now();
    const std::string lions = addSession("Lions training", now);
    // Links the session to the team the scope is given on. The second session gets no such link,
    // so it must stay hidden from the member in both cases.
    insertRow("session_teams", {{"session_id", lions}, {"team_id", teamA}});
    addSession("Alice alone", now);
    // Requests through the services now carry the member's token with the account in it, while the
    // rows above belong to the account's owner.
    auth->token = QString::fromStdString(tokenFor(coachB, {"coach"}, {account}));
    const QString bob = QString::fromStdString(coachB);
    TeamService teams{ClientSource(&svc::signedInClient)};
    const DateTime from = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86400LL * 1000000LL);
    const DateTime to = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    struct Case {
        const char* what;
        const char* scope;
        int64_t teams, players;
        QStringList sessions, playerNames;
    };
    const Case cases[] = {
        {"a read scope on Lions", "read", 1, 1, {"Lions training"}, {"Ann"}},
        {"no scope", nullptr, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases insert a member row with the same id, so the one left by the previous case
        // has to go first.
        seed("mutation { delete_account_member(where: {}) { affected_rows } }");
        insertRow("account_member", {{"id", member}, {"account_id", account}, {"user_id", coachB}, {"role", "member"},
                                     {"accepted_at", "2026-01-01T00:00:00Z"}});
        // Without a scope the person is still an accepted member of the account; the second case
        // shows that membership alone grants no rows.
        if (c.scope) insertRow("member_scope", {{"account_member_id", member}, {"team_id", teamA}, {"level", c.scope}});
        const DashboardLoad load = test::runTask(loadDashboard(service, bob, from, from, to));
        ASSERT_TRUE(load.summary);
        EXPECT_EQ(load.summary->teamCount, c.teams);
        EXPECT_EQ(load.summary->playerCount, c.players);
        // The summary's count and the calendar are compared with the same list, so the two have to
        // agree on what is visible.
        EXPECT_EQ(load.summary->sessionCount, c.sessions.size());
        QStringList calendar;
        for (const CalendarSession& s : test::runTask(service.getSessionsByDateRange(from, to, bob))) calendar << s.name;
        EXPECT_EQ(calendar, c.sessions);
        QStringList players;
        for (const CoachPlayerWithTeams& p : test::runTask(teams.getCoachPlayers(bob)))
            players << p.player.first_name.value_or(QString());
        EXPECT_EQ(players, c.playerNames);
    }
}

// Drill rows repeat part of a full recording, so adding them in would count the same metres twice.
// The test gives the drill rows values that would change each figure if they leaked in.
TEST_F(DashboardTest, SessionFiguresCountEachPlayersFullRowOnce) {
    const DateTime now = Clock::instance().now();
    const std::string id = addSession("Pressing", DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 3600LL * 1000000LL));
    const std::string drill = "3e000000-0000-4000-8000-000000000001";
    insertRow("session_drills", {{"id", drill}, {"session_id", id}, {"name", "Warm-up"}});
    // Two players' full rows and, for each, a drill row cut from the same recording.
    insertRow("session_data", {{"session_id", id}, {"player_id", playerA1}, {"total_distance_m", 6000}, {"max_speed_ms", 7.5}, {"full_or_drill", "FULL"}, {"load_score", 8}});
    insertRow("session_data", {{"session_id", id}, {"player_id", playerA2}, {"total_distance_m", 5000}, {"max_speed_ms", 7.0}, {"full_or_drill", "FULL"}, {"load_score", 6}});
    // This drill's 8.8 is above both full rows' speeds, and the drills would bring the distance
    // from 11000 to 13700 m and the load from 14 to 19.
    insertRow("session_data", {{"session_id", id}, {"player_id", playerA1}, {"drill_id", drill}, {"total_distance_m", 1500}, {"max_speed_ms", 8.8}, {"full_or_drill", "DRILL"}, {"load_score", 3}});
    insertRow("session_data", {{"session_id", id}, {"player_id", playerA2}, {"drill_id", drill}, {"total_distance_m", 1200}, {"full_or_drill", "DRILL"}, {"load_score", 2}});

    const DateTime from = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86400LL * 1000000LL);
    const DateTime to = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    const std::vector<CalendarSession> week = test::runTask(service.getSessionsByDateRange(from, to, a));
    const std::vector<CalendarSession> recent = test::runTask(service.getRecentSessions(a));
    // Both queries build the same kind of card, so the same figures are required of each: 6000 +
    // 5000 m, two rows, and a top speed of 7.5.
    for (const auto* list : {&week, &recent}) {
        ASSERT_EQ(list->size(), 1u);
        const CalendarSession& s = list->front();
        EXPECT_EQ(s.dataCount, 2);
        EXPECT_EQ(s.totalDistanceM, 11000.0);
        EXPECT_EQ(s.maxSpeedMs, 7.5);
    }
    const std::vector<RecentActivity> activity = test::runTask(service.getRecentActivity(a));
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].dataCount, 2);
    const std::vector<DailyLoadSummary> weekly = test::runTask(service.getWeeklyLoadSummary(a));
    ASSERT_EQ(weekly.size(), 1u);
    // One session gives 2 here because each player's full row counts once. The load is 8 + 6.
    EXPECT_EQ(weekly[0].sessionCount, 2);
    EXPECT_DOUBLE_EQ(weekly[0].totalLoad, 14);
}

// ---- search -----------------------------------------------------------------------------------

PlayerModel searchPlayer(const char* name, const char* position = nullptr) {
    // The name is set on the linked user and the position on the player itself, so a match has to
    // look in both places. A null position leaves the field unset.
    PlayerModel p;
    auto u = std::make_shared<UserModel>();
    u->name = QString::fromUtf8(name);
    p.user = u;
    if (position) p.position = QString::fromUtf8(position);
    return p;
}
// Date and activity stay unset unless given, which lets a row of the table match on one field
// alone.
SessionModel searchSession(const char* name, std::optional<DateTime> date = std::nullopt, const char* activity = nullptr) {
    SessionModel s;
    s.name = QString::fromUtf8(name);
    s.date = date;
    if (activity) s.activity = QString::fromUtf8(activity);
    return s;
}
TeamModel searchTeam(const char* name) {
    TeamModel t;
    t.name = QString::fromUtf8(name);
    return t;
}

TEST(SearchServiceTest, MatchesTable) {
    SearchService search;
    const std::vector<PlayerModel> players = {searchPlayer("Jonas"), searchPlayer("Kellan"), searchPlayer("Zoe", "Wing")};
    const std::vector<SessionModel> sessions = {
        searchSession("Hill sprints", DateTime::utc(2024, 3, 5, 9)), searchSession("Sprint drills", DateTime::utc(2024, 2, 1)),
        searchSession("Sprint", DateTime::utc(2023, 1, 1)), searchSession("Cup final", DateTime::utc(2024, 4, 1), "match")};
    const std::vector<TeamModel> teams = {searchTeam("Joburg Lions"), searchTeam("Joburg"), searchTeam("cab")};
    // Expected number of hits in each list for one query.
    struct Case {
        const char* query;
        size_t players, sessions, teams;
    };
    // Matching ignores case and covers names, the position, the activity and the date as text. A
    // small typing error is forgiven: "kelan" is one letter short of Kellan, while "kxlxn" is
    // three edits away. Two-letter queries must occur literally, so "ab" finds "cab" but "cb" does
    // not, though it is also one edit off. Wildcard and quote characters have no special meaning,
    // and an empty query finds nothing.
    const Case cases[] = {
        {"", 0, 0, 0},     {"Jo", 1, 0, 2},   {"kelan", 1, 0, 0}, {"kxlxn", 0, 0, 0}, {"ab", 0, 0, 1},
        {"cb", 0, 0, 0},   {"match", 0, 1, 0}, {"2024-03", 0, 1, 0}, {"jobrg", 0, 0, 1}, {"wing", 1, 0, 0},
        {"%", 0, 0, 0},    {"_", 0, 0, 0},    {"*", 0, 0, 0},      {"' or 1=1", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SearchResults r = search.search(QString::fromUtf8(c.query), players, sessions, teams);
        EXPECT_EQ(r.players.size(), c.players) << c.query;
        EXPECT_EQ(r.sessions.size(), c.sessions) << c.query;
        EXPECT_EQ(r.teams.size(), c.teams) << c.query;
        EXPECT_EQ(r.query, QString::fromUtf8(c.query));
    }
    // The hits are ranked, not kept in list order: the exact name first, then the name that starts
    // with the query, then the one that merely contains it. The input order is the reverse for the
    // first and last of them.
    SearchResults r = search.search(QStringLiteral("sprint"), players, sessions, teams);
    ASSERT_EQ(r.sessions.size(), 3u);
    EXPECT_EQ(r.sessions[0].name, "Sprint");
    EXPECT_EQ(r.sessions[1].name, "Sprint drills");
    EXPECT_EQ(r.sessions[2].name, "Hill sprints");
    // Seven deletions: the u, then the space and the five letters of the second word. Distance to
    // the whole name is thus far too large for a typing error, which is why "jobrg" finds only the
    // one-word team above.
    EXPECT_EQ(SearchService::levenshteinDistance(QStringLiteral("joburg lions"), QStringLiteral("jobrg")), 7);
    EXPECT_TRUE(search.search(QStringLiteral("x"), {}, {}, {}).isEmpty());
}

} // namespace
} // namespace kv

#include "app/services/preferences_service.h"
#include "platform/storage/preferences_store.h"

namespace kv {
namespace {

// Each step uses another user id, because preferences are cached per user and an earlier read
// would hide a value stored later.
TEST(LocalPreferencesTest, CoachPreferencesAndNotificationSettings) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    PreferencesService prefs(store);
    CoachPreferences d = test::runTask(prefs.getPreferences(QStringLiteral("u1")));
    EXPECT_DOUBLE_EQ(d.acwrHighThreshold, 1.5);
    // Text that is not JSON must give the defaults and not an exception, so a damaged entry cannot
    // keep the preferences from loading.
    store->values[PreferencesService::keyFor(QStringLiteral("u2"))] = QStringLiteral("{not json");
    EXPECT_DOUBLE_EQ(test::runTask(prefs.getPreferences(QStringLiteral("u2"))).loadSpikeThreshold, 20);
    store->values[PreferencesService::keyFor(QStringLiteral("u3"))] =
        QStringLiteral("{\"coach_id\":\"u3\",\"acwr_high_threshold\":1.7,\"default_team_id\":\"t\"}");
    CoachPreferences u3 = test::runTask(prefs.getPreferences(QStringLiteral("u3")));
    EXPECT_DOUBLE_EQ(u3.acwrHighThreshold, 1.7);
    // With the stored entry gone, only the cache can still give 1.7; a fresh read would return the
    // default of 1.5.
    store->values.erase(PreferencesService::keyFor(QStringLiteral("u3")));
    EXPECT_DOUBLE_EQ(test::runTask(prefs.getPreferences(QStringLiteral("u3"))).acwrHighThreshold, 1.7); // cached

    NotificationPreferencesService notif(store);
    EXPECT_FALSE(test::runTask(notif.getQuietHoursEnabled()));
    // The default quiet hours run over midnight, so the end is earlier in the day than the start.
    EXPECT_EQ(test::runTask(notif.getQuietHoursStart()), (TimeOfDay{22, 0}));
    EXPECT_EQ(test::runTask(notif.getQuietHoursEnd()), (TimeOfDay{7, 0}));
    EXPECT_TRUE(test::runTask(notif.getSessionUpdatesEnabled()));
    // Times are stored as minutes after midnight: 75 is one hour and 15 minutes. The start was
    // already read once above, so this also shows that a later change in the store is seen.
    store->values[QStringLiteral("notif_quiet_hours_start")] = QStringLiteral("75");
    store->values[QStringLiteral("notif_channel_team_alerts")] = QStringLiteral("false");
    // An unreadable time falls back to its own default, 7:00, and leaves the valid start time
    // alone.
    store->values[QStringLiteral("notif_quiet_hours_end")] = QStringLiteral("{bad");
    EXPECT_EQ(test::runTask(notif.getQuietHoursStart()), (TimeOfDay{1, 15}));
    EXPECT_EQ(test::runTask(notif.getQuietHoursEnd()), (TimeOfDay{7, 0}));
    EXPECT_FALSE(test::runTask(notif.getTeamAlertsEnabled()));
    EXPECT_TRUE(test::runTask(notif.getSystemMessagesEnabled()));
}

// A replacement removes the old sports and stores the new ones as one unit: either both take
// effect or neither does.
TEST_F(DashboardTest, PreferredSportsReplaceInOneRequest) {
    for (const char* v : {"cricket", "netball"}) insertRow("sports_enum", {{"value", v}, {"title", v}});
    PreferredSportsService sports(ClientSource(&svc::signedInClient));
    EXPECT_TRUE(test::runTask(sports.getPreferredSports(a)).empty());
    auto rows = test::runTask(sports.replacePreferredSports({QStringLiteral("cricket"), QStringLiteral("netball")}, a));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(test::runTask(sports.getPreferredSports(a)).size(), 2u);
    // A failing insert (another user's id) leaves the stored sports as they were.
    EXPECT_THROW(test::runTask(sports.replacePreferredSports({QStringLiteral("cricket")}, QString::fromStdString(coachB))),
                 OperationException);
    EXPECT_EQ(test::runTask(sports.getPreferredSports(a)).size(), 2u);
    // An empty list is a valid replacement and clears the user's sports.
    EXPECT_TRUE(test::runTask(sports.replacePreferredSports({}, a)).empty());
    EXPECT_TRUE(test::runTask(sports.getPreferredSports(a)).empty());
}

} // namespace
} // namespace kv
