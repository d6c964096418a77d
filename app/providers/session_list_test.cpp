/*
 * Runs the session list holder against a test backend: paging, deleting, replacing segments and
 * failing calls, then the team counts that depend on deletes, and last the filter and sort
 * function with no backend. Rows are seeded directly, a user is set in the container, and state is
 * read once the holder has left loading. Notifier calls return tasks that runTask completes before
 * the checks go on. Holders are kept watched during a test, since an unwatched one may be dropped
 * with its loaded data.
 */
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/holder_test_support.h"
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/providers/teams/teams_provider.h"

namespace kv {
namespace {

using namespace devserver::test;

class SessionListTest : public test::HolderBackendTest {
protected:
    // `count` sessions of the user, one a day back from 2026-06-01, in one request.
    void seedSessions(const std::string& user, int count, const char* prefix) {
        Json objects = Json::array();
        const DateTime first = DateTime::utc(2026, 6, 1, 9, 0, 0);
        // Index 0 is the newest: i = 0 is 1 June, i = 1 is 31 May, i = 19 is 13 May. Under a
        // newest-first order the number in a name is thus also its position.
        for (int i = 0; i < count; ++i) {
            const QString t = first.subtract(Duration::fromSeconds(int64_t(i) * 86400)).toIso8601String();
            objects.push_back({{"name", std::string(prefix) + std::to_string(i)}, {"user_id", user},
                               {"date", t.toStdString()}, {"start_time", t.toStdString()},
                               {"activity", i % 3 == 0 ? "Match" : "Training"}});
        }
        seed("mutation($o: [sessions_insert_input!]!) { insert_sessions(objects: $o) { affected_rows } }", {{"o", objects}});
    }
    void signInHolder(const std::string& user) {
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", user}, {"role_id", 2}}));
    }
    // Subscribes on the first call and merely waits on later ones. The wait is a non-fatal
    // expectation, so after a timeout the returned state may still be loading; assert on it before
    // using its value.
    AsyncValue<PaginatedSessions> watchList() {
        if (!sub.isOpen()) sub = c->listen(sessionProvider, [](const AsyncValue<PaginatedSessions>&) {});
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(sessionProvider).isLoading(); }, 15000));
        return c->read(sessionProvider);
    }
    PaginatedSessions list() { return c->read(sessionProvider).requireValue(); }
    ProviderSubscription sub;
};

TEST_F(SessionListTest, PagesThroughALargeHistoryWithoutLoadingItAll) {
    seedSessions(coachA, 2000, "S");
    signInHolder(coachA);
    // The reference prolongs the life of a returned copy, so `first` stays a snapshot of the
    // initial load; later checks go through list().
    const auto& first = watchList();
    ASSERT_TRUE(first.hasValue()) << first.errorText().toStdString();
    // A page holds 20 sessions, while totalCount tells how many the backend has. offset is where
    // the latest page begins, so it is 0 now and 20 after the second page.
    EXPECT_EQ(list().sessions.size(), 20u);
    EXPECT_EQ(list().totalCount, 2000);
    EXPECT_EQ(list().offset, 0);
    EXPECT_EQ(list().sessions.front().name, "S0"); // newest start first

    auto& notifier = c->notifier(sessionProvider);
    // Two overlapping requests load one page.
    auto a = notifier.loadMore();
    // The second task is created before the first has been waited for. If both added sessions, the
    // list would hold 60; 20 + 20 = 40 shows that one of them added nothing.
    auto b = notifier.loadMore();
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    EXPECT_EQ(list().sessions.size(), 40u);
    EXPECT_EQ(list().offset, 20);
    test::runTask(notifier.loadMore());
    EXPECT_EQ(list().sessions.size(), 60u);
    // S59 at index 59 shows that three pages of 20 join with no gap and no repeat. With 60 of 2000
    // loaded there is more to fetch.
    EXPECT_EQ(list().sessions[59].name, "S59");
    EXPECT_TRUE(list().hasMore());

    // A delete brings the list back to its first page.
    test::runTask(notifier.deleteSession(*list().sessions[1].id));
    // S1 was deleted, so S2 moves up to index 1. The 60 loaded sessions shrink to one page of 20,
    // which now holds S0 and S2 to S20.
    EXPECT_EQ(list().sessions.size(), 20u);
    EXPECT_EQ(list().totalCount, 1999);
    EXPECT_EQ(list().sessions[1].name, "S2");

    // The loaded page through the filters and sort keys.
    auto matches = filterAndSortSessions(list().sessions, std::nullopt, std::nullopt, QStringLiteral("match"),
                                         QStringLiteral("date_asc"));
    // Every third session is a match, which gives the multiples of three from 0 to 18. The filter
    // word is lower case although the rows store "Match". Ascending dates put the oldest in front.
    ASSERT_EQ(matches.size(), 7u); // S0, S3 … S18
    EXPECT_EQ(matches.front().name, "S18");
}

TEST_F(SessionListTest, EndOfListErrorsAndSegments) {
    // Twenty rows fill one page exactly, the boundary where a full page must not count as a sign
    // of more. They are stored before a user is set, so the error below is not due to an empty
    // backend.
    seedSessions(coachA, 20, "T");
    // Without a user the first load is an error and more pages are not asked for.
    const auto& none = watchList();
    ASSERT_TRUE(none.hasError());
    EXPECT_EQ(none.errorText(), "User not authenticated");
    auto& notifier = c->notifier(sessionProvider);
    // The task ends without throwing and leaves the error state as it was.
    test::runTask(notifier.loadMore());
    EXPECT_TRUE(c->read(sessionProvider).hasError());

    signInHolder(coachA);
    test::runTask(notifier.reloadData());
    ASSERT_TRUE(c->read(sessionProvider).hasValue());
    EXPECT_FALSE(list().hasMore()); // exactly 20
    test::runTask(notifier.loadMore());
    EXPECT_EQ(list().sessions.size(), 20u);

    // Segments: a player's set replaces that player's own; the session-wide ones stay for the others.
    const std::string sid = list().sessions.front().id->toStdString();
    insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
    insertRow("session_segments", {{"session_id", sid}, {"title", "old wide"}, {"start", 0}, {"end", 100}});
    insertRow("session_segments", {{"session_id", sid}, {"player_id", playerA1}, {"title", "old own"}, {"start", 0}, {"end", 50}});
    SegmentModel seg;
    seg.session_id = QString::fromStdString(sid);
    seg.player_id = QString::fromStdString(playerA1);
    seg.title = QStringLiteral("Drill 1");
    seg.start = 10;
    seg.end = 20;
    // The second argument names the player whose stored set gives way to the new one. The returned
    // segments carry their stored ids, which deleteSegment needs below.
    auto saved = test::runTask(notifier.insertSegments({seg}, QString::fromStdString(playerA1)));
    ASSERT_EQ(saved.size(), 1u);
    // The query does not filter on deleted_at, so a row merely marked as deleted would still
    // count. One row therefore means that "old own" has left the table.
    Json rows = adminRows("session_segments", "title", {{"session_id", {{"_eq", sid}}}, {"player_id", {{"_eq", playerA1}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], "Drill 1");
    Json wide = adminRows("session_segments", "title", {{"session_id", {{"_eq", sid}}}, {"player_id", {{"_is_null", true}}}});
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0]["title"], "old wide");
    test::runTask(notifier.deleteSegment(*saved.front().id));
    // Unlike the replacement above, deleteSegment keeps the row and fills in deleted_at, so it can
    // still be queried.
    EXPECT_FALSE(adminRows("session_segments", "deleted_at", {{"player_id", {{"_eq", playerA1}}}})[0]["deleted_at"].is_null());
    // An empty set deletes nothing and still refreshes; a set without a session id fails.
    EXPECT_TRUE(test::runTask(notifier.insertSegments({}, std::nullopt)).empty());
    SegmentModel orphan;
    orphan.title = QStringLiteral("x");
    // This failure reaches the caller but leaves the list's state a value, unlike the failed
    // update at the end of the test.
    EXPECT_THROW(test::runTask(notifier.insertSegments({orphan}, std::nullopt)), std::exception);
    EXPECT_TRUE(c->read(sessionProvider).hasValue());

    // A failed update is the list's error and reaches the caller.
    SessionModel missing = list().sessions.front();
    // This test stored no session under sessionB, so the update has no row to change. The other
    // fields are copied from a loaded session, which leaves the id as the cause of the failure.
    missing.id = QString::fromStdString(sessionB);
    EXPECT_THROW(test::runTask(notifier.updateSession(missing)), std::exception);
    EXPECT_TRUE(c->read(sessionProvider).hasError());
}

// The delete and the insert of a replacement travel in one request: when the backend refuses
// the insert, the stored segments stay.
TEST_F(SessionListTest, ARefusedSegmentInsertKeepsTheStoredOnes) {
    signInHolder(coachA);
    insertRow("sessions", {{"id", sessionA}, {"name", "Mine"}, {"user_id", coachA}});
    insertRow("sessions", {{"id", sessionB}, {"name", "Bob's"}, {"user_id", coachB}});
    insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA1}, {"title", "Kept"}, {"start", 0}, {"end", 40}});
    // Watched, as a page holds it: an unwatched holder may go between the two calls.
    ASSERT_TRUE(watchList().hasValue());
    auto& notifier = c->notifier(sessionProvider);
    // Player, start and end are fixed, so the accepted and the refused sets differ in nothing but
    // session and title.
    auto segment = [](const std::string& session, const char* title) {
        SegmentModel s;
        s.session_id = QString::fromStdString(session);
        s.player_id = QString::fromStdString(playerA1);
        s.title = QString::fromLatin1(title);
        s.start = 10;
        s.end = 20;
        return s;
    };
    // The second segment names a session this coach may not write to.
    EXPECT_THROW(test::runTask(notifier.insertSegments({segment(sessionA, "New"), segment(sessionB, "Foreign")}, QString::fromStdString(playerA1))),
                 std::exception);
    // The query covers the whole session. One row titled "Kept" shows both that the old segment
    // was not deleted and that the permitted "New" segment was not stored on its own.
    Json rows = adminRows("session_segments", "title", {{"session_id", {{"_eq", sessionA}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], "Kept");
    // Accepted, the same call replaces them.
    auto saved = test::runTask(notifier.insertSegments({segment(sessionA, "New")}, QString::fromStdString(playerA1)));
    ASSERT_EQ(saved.size(), 1u);
    rows = adminRows("session_segments", "title", {{"session_id", {{"_eq", sessionA}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], "New");
}

TEST_F(SessionListTest, TeamSessionsHolder) {
    insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
    insertRow("sessions", {{"id", sessionA}, {"name", "One"}, {"user_id", coachA}, {"date", "2026-03-03T09:00:00Z"}});
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    auto holder = teamSessionsProvider(QString::fromStdString(teamA));
    auto s = c->listen(holder, [](const AsyncValue<std::vector<SessionModel>>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(holder).isLoading(); }, 15000));
    ASSERT_EQ(c->read(holder).requireValue().size(), 1u);
    // Written straight to the backend, this session stays unknown to the loaded holder until
    // refresh runs. Its date is a day later, and newest first puts it in front.
    insertRow("sessions", {{"id", sessionB}, {"name", "Two"}, {"user_id", coachA}, {"date", "2026-03-04T09:00:00Z"}});
    insertRow("session_teams", {{"session_id", sessionB}, {"team_id", teamA}});
    test::runTask(c->notifier(holder).refresh());
    ASSERT_EQ(c->read(holder).requireValue().size(), 2u);
    EXPECT_EQ(c->read(holder).requireValue().front().name, "Two");
}

TEST_F(SessionListTest, EveryWayOfDeletingASessionUpdatesTheTeamsCounts) {
    insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
    insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
    const std::string ids[] = {sessionA, sessionB, "3c000000-0000-4000-8000-00000000000c"};
    for (const std::string& id : ids) {
        insertRow("sessions", {{"id", id}, {"name", "S"}, {"user_id", coachA}, {"date", "2026-03-03T09:00:00Z"}});
        insertRow("session_teams", {{"session_id", id}, {"team_id", teamA}});
        insertRow("session_data", {{"session_id", id}, {"player_id", playerA1}, {"load_score", 10}});
    }
    signInHolder(coachA);
    const QString team = QString::fromStdString(teamA);
    const auto analytics = teamAnalyticsCompleteProvider(TeamAnalyticsKey{0, team});
    auto teamSub = c->listen(teamProvider(team), [](const AsyncValue<TeamModel>&) {});
    auto listSub = c->listen(teamsProvider, [](const AsyncValue<std::vector<TeamModel>>&) {});
    auto analyticsSub = c->listen(analytics, [](const AsyncValue<TeamAnalyticsValue>&) {});
    // The team page's tiles, the teams list and the team analytics' SESSIONS tile.
    auto counts = [&] {
        // A holder that has no value, is loading or lacks a count gives -1. The tuple thus matches
        // an expected count only once all three have settled, and an old value shown during a
        // reload is not accepted.
        const TeamModel* one = c->read(teamProvider(team)).valueOrNull();
        const std::vector<TeamModel>* all = c->read(teamsProvider).valueOrNull();
        const TeamAnalyticsValue* figures = c->read(analytics).valueOrNull();
        const int64_t analysed = figures && *figures && !c->read(analytics).isLoading() ? (*figures)->overview.sessionCount : -1;
        return std::make_tuple(one && !c->read(teamProvider(team)).isLoading() ? one->sessionCount.value_or(-1) : -1,
                               all && !c->read(teamsProvider).isLoading() && all->size() == 1 ? all->front().sessionCount.value_or(-1) : -1,
                               analysed);
    };
    ASSERT_TRUE(test::waitUntil([&] { return counts() == std::make_tuple(int64_t(3), int64_t(3), int64_t(3)); }, 15000));
    watchList();
    const struct {
        const char* way;
        // The entries are plain lambdas that hand back a task. runTask completes it inside the
        // loop, while the captured variables are still alive.
        std::function<QCoro::Task<void>(QString)> remove;
    } ways[] = {
        {"the session list's delete", [&](QString id) { return c->notifier(sessionProvider).deleteSession(id); }},
        {"the details page's delete", [&](QString id) { return deleteSession(c.get(), id); }},
        {"the team page's delete", [&](QString id) { return deleteTeamSession(c.get(), team, id); }},
    };
    int64_t left = 3;
    for (size_t i = 0; i < std::size(ways); ++i) {
        // Way i removes session i, so the expected counts run 2, 1, 0. The displays may still be
        // reloading when the task returns, hence the wait. The last round needs a real 0 from
        // each, as an absent count would read as -1.
        test::runTask(ways[i].remove(QString::fromStdString(ids[i])));
        --left;
        EXPECT_TRUE(test::waitUntil([&] { return counts() == std::make_tuple(left, left, left); }, 15000)) << ways[i].way;
    }
}

TEST(SessionListFilters, FiltersAndSortKeys) {
    auto s = [](const char* name, const char* sport, const char* activity, std::optional<DateTime> date) {
        SessionModel m;
        m.name = QString::fromLatin1(name);
        if (sport) m.sport = QString::fromLatin1(sport);
        if (activity) m.activity = QString::fromLatin1(activity);
        m.date = date;
        return m;
    };
    const DateTime d1 = DateTime::local(2026, 3, 3, 9), d2 = DateTime::local(2026, 3, 4, 18);
    // The input order b, a, c, d equals none of the sorted orders below, so a sort that did
    // nothing would show. c has no date; d has neither sport nor activity.
    const std::vector<SessionModel> all = {s("b", "Rugby", "match", d1), s("a", "rugby", "training", d2),
                                           s("c", "Football", "Match", std::nullopt), s("d", nullptr, nullptr, d2)};
    // Ties keep the input order: a and d share a date and stay in that sequence. The undated c
    // comes last in both date orders. Sorting by sport gives "", "Football", "Rugby", "rugby",
    // since upper-case R has the smaller code. The day filter at 4 March 01:00 accepts 18:00 of
    // that day, drops b of 3 March and lets c through. With no activity, d passes neither the
    // match nor the training filter.
    struct Case {
        const char* what;
        std::optional<QString> sport;
        std::optional<DateTime> day;
        const char* type;
        const char* sort;
        std::vector<const char*> names;
    } cases[] = {
        {"everything, newest first", std::nullopt, std::nullopt, "all", "date_desc", {"a", "d", "b", "c"}},
        {"oldest first", std::nullopt, std::nullopt, "all", "date_asc", {"b", "a", "d", "c"}},
        {"by name", std::nullopt, std::nullopt, "all", "name", {"a", "b", "c", "d"}},
        {"by sport code unit by code unit, none as empty", std::nullopt, std::nullopt, "all", "sport", {"d", "c", "b", "a"}},
        {"unknown sort keeps the order", std::nullopt, std::nullopt, "all", "size", {"b", "a", "c", "d"}},
        {"sport without regard to case", QStringLiteral("RUGBY"), std::nullopt, "all", "none", {"b", "a"}},
        {"the same day; undated passes", std::nullopt, DateTime::local(2026, 3, 4, 1), "all", "none", {"a", "c", "d"}},
        {"matches", std::nullopt, std::nullopt, "match", "none", {"b", "c"}},
        {"training", std::nullopt, std::nullopt, "training", "none", {"a"}},
    };
    for (const auto& c : cases) {
        auto out = filterAndSortSessions(all, c.sport, c.day, QString::fromLatin1(c.type), QString::fromLatin1(c.sort));
        std::vector<QString> names;
        for (const auto& m : out) names.push_back(*m.name);
        std::vector<QString> want;
        for (const char* n : c.names) want.push_back(QString::fromLatin1(n));
        EXPECT_EQ(names, want) << c.what;
    }
}

} // namespace
} // namespace kv
