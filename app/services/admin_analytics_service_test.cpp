// The console's audit writes and the administration dashboard's reads against the local backend.
#include "app/services/admin_analytics_service.h"
#include "app/services/client_source.h"
#include "app/services/audit_security_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "devserver/demo_data.h"
#include "devserver/demo_users.h"
#include "platform/base/clock.h"
#include "platform/testing/scoped_time_zone.h"

#include <QTemporaryDir>

namespace kv {
namespace {

using namespace devserver::test;

// The tests of this fixture bring their own accounts, through insertUser or the demo data, so the
// exact totals they expect depend on nothing but what each test puts in.
class AdminBackendTest : public test::ServiceBackendTest {
protected:
    bool seedsTwoCoaches() const override { return false; }
    // Puts a token with both roles on the shared auth object. Later service calls run under it
    // until signInAs or another call here replaces it, which is how a test changes identity
    // halfway.
    void signInAsAdmin(const std::string& id) { auth->token = QString::fromStdString(tokenFor(id, {"platform_admin", "user"})); }
    // Gets an expected figure by a query of its own, so that the service is not checked against
    // itself. The table name is spliced into the text because GraphQL takes no variable for a type
    // or field name: "pod" gives pod_bool_exp and pod_aggregate. The filter travels as the
    // variable $w.
    int64_t count(const std::string& table, const Json& where) {
        return seed("query($w: " + table + "_bool_exp!) { " + table + "_aggregate(where: $w) { aggregate { count } } }",
                    {{"w", where}})[table + "_aggregate"]["aggregate"]["count"];
    }
};

TEST_F(AdminBackendTest, DashboardFiguresOfTheDemoDataAreTheBackendsRows) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    QTemporaryDir dir;
    devserver::ensureDemoUsers(*server, dir.path());
    signInAsAdmin(devserver::demoAdminId);
    AdminAnalyticsService service(ClientSource(&svc::signedInClient));
    const std::optional<PlatformStats> stats = run(service.getPlatformStats());
    ASSERT_TRUE(stats);
    // These three are fixed numbers of the demo data and must be changed along with it, whereas
    // the session, pod and new-team figures below are counted from the rows at run time.
    EXPECT_EQ(stats->totalCoaches, 2);
    EXPECT_EQ(stats->totalTeams, 2);
    EXPECT_EQ(stats->totalPlayers, 16);
    EXPECT_EQ(stats->totalSessions, count("sessions", {{"deleted_at", {{"_is_null", true}}}})); // 29 in the demo
    EXPECT_EQ(stats->totalPods, count("pod", {{"status", {{"_eq", "active"}}}}));               // 10 of 14, the second club's too
    // The "month" is a rolling 30 days back from now and not a calendar month: at
    // 2026-12-16T12:00Z it begins at 2026-11-16T12:00Z. The week below is 7 days in the same way.
    const std::string month = svc::consoleWindowStart(Duration::fromDays(30)).toStdString();
    EXPECT_EQ(stats->sessionsThisMonth, count("sessions", {{"deleted_at", {{"_is_null", true}}}, {"created_at", {{"_gte", month}}}}));
    EXPECT_EQ(stats->newTeamsThisWeek, count("teams", {{"deleted_at", {{"_is_null", true}}}, {"created_at", {{"_gte", svc::consoleWindowStart(Duration::fromDays(7)).toStdString()}}}}));

    // The 20 newest of the demo's sessions, teams and coaches.
    const std::vector<ActivityItem> feed = run(service.getRecentActivity());
    EXPECT_EQ(feed.size(), 20u);
    // Compares neighbours, hence the start at 1. Two rows with the same timestamp pass, since
    // isAfter is false for equal instants.
    for (std::size_t i = 1; i < feed.size(); ++i) EXPECT_FALSE(feed[i].timestamp.isAfter(feed[i - 1].timestamp));

    // A coach who sends the administrator's header is refused every read.
    signInAs(devserver::demoCoachId);
    // The same service object is used after the change of token, and each refusal has to arrive as
    // an exception and not as empty figures.
    test::expectThrows<OperationException>(service.getPlatformStats());
    test::expectThrows<OperationException>(service.getRecentActivity());
    test::expectThrows<OperationException>(service.getUsageTrends(30));
}

TEST_F(AdminBackendTest, HealthIsMeasuredOnTheStopwatchAndDownWhenTheBackendIsGone) {
    insertUser(adminAda, "Ada", 4);
    signInAsAdmin(adminAda);
    struct Case {
        int64_t elapsed;
        const char* status;
        const char* message;
    };
    // The two cases sit on either side of the limit: 2000 ms still counts as healthy, 2001 ms is
    // the first degraded value.
    for (const Case& k : {Case{2000, "healthy", "Responded in 2000ms"}, Case{2001, "degraded", "Responded in 2001ms"}}) {
        SCOPED_TRACE(k.elapsed);
        // Declared inside the loop so that each case begins again with the first reading.
        int64_t reads = 0;
        // A fake stopwatch: the first reading is 5000 and later ones are 5000 plus the wanted
        // time, so the second case reads 5000 and 7001 and must report 2001. The start is not
        // zero, so a service that reported the second reading without subtracting the first would
        // fail. The ping itself still goes to the running backend.
        AdminAnalyticsService service(ClientSource(&svc::signedInClient), [&reads, &k] { return reads++ == 0 ? int64_t(5000) : 5000 + k.elapsed; });
        const std::vector<SystemHealth> health = run(service.getSystemHealth());
        ASSERT_EQ(health.size(), 1u);
        EXPECT_EQ(health[0].component, "GraphQL API");
        EXPECT_EQ(health[0].status, k.status);
        EXPECT_EQ(health[0].message, k.message);
        // The time of the check is expected as local time, not UTC.
        EXPECT_FALSE(health[0].lastChecked.isUtc());
    }
    // This has to come last, as nothing after it can reach the backend.
    server->stop();
    const std::vector<SystemHealth> down = run(AdminAnalyticsService(ClientSource(&svc::signedInClient)).getSystemHealth());
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].status, "down");
    EXPECT_FALSE(down[0].message.isEmpty());
    // When the backend is down the message must tell of the failure, not of a response time.
    EXPECT_FALSE(down[0].message.startsWith("Responded"));
}

// Works on a parsed reply alone, so it needs neither fixture nor server.
TEST(AdminActivityTest, DescriptionsOfTheFeed) {
    // The lists are not in time order among themselves, and the rows cover the gaps a reply can
    // have: a null session or team name, a session without its coach, a coach with half a name and
    // a user with no name at all.
    const Json data = Json::parse(R"({
      "sessions": [
        {"id": "s1", "name": "Pressing", "created_at": "2026-12-16T10:00:00Z", "user_id": "c1", "coach": {"id": "c1", "name": " Ann", "surname": "Lee"}},
        {"id": "s2", "name": null, "created_at": "2026-12-16T09:00:00Z", "user_id": "c9", "coach": null},
        {"id": "s3", "name": "Solo", "created_at": "2026-12-16T08:00:00Z", "user_id": "c2", "coach": {"id": "c2", "name": null, "surname": "Kim"}}],
      "teams": [{"id": "t1", "name": null, "created_at": "2026-12-16T11:00:00Z", "coach_user_id": "c1", "coach": {"id": "c1", "name": "Ann", "surname": "Lee"}}],
      "users": [{"id": "u1", "name": null, "surname": null, "email": "x@example.com", "created_at": "2026-12-16T12:00:00Z"},
                {"id": "u2", "name": "Bo", "surname": "", "created_at": "2026-12-15T12:00:00Z"}]
    })");
    struct Row {
        const char* id;
        const char* type;
        const char* description;
        std::optional<QString> userId;
    };
    // Expected order by created_at across the three lists: u1 at 12:00, t1 at 11:00, s1 to s3 from
    // 10:00 to 8:00, then u2 of the day before. " Ann" and "Lee" join as "Ann Lee", and a null
    // first name leaves "Kim" with no leading space. For s2 the coach is unknown, yet userId still
    // comes from the row's user_id. A nameless user gets an empty name, not the email address.
    const Row expected[] = {
        {"u1", "user", "New coach registered: ", QStringLiteral("u1")},
        {"t1", "team", "Ann Lee created team \"Untitled\"", QStringLiteral("c1")},
        {"s1", "session", "Ann Lee created session \"Pressing\"", QStringLiteral("c1")},
        {"s2", "session", "Unknown Coach created session \"Untitled\"", QStringLiteral("c9")},
        {"s3", "session", "Kim created session \"Solo\"", QStringLiteral("c2")},
        {"u2", "user", "New coach registered: Bo", QStringLiteral("u2")},
    };
    const std::vector<ActivityItem> items = activityItemsFrom(data);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].relatedId, expected[i].id);
        EXPECT_EQ(items[i].type, expected[i].type);
        EXPECT_EQ(items[i].description, expected[i].description);
        EXPECT_EQ(items[i].userId, expected[i].userId);
    }
    EXPECT_EQ(activityItemsFrom(data, 2).size(), 2u);
    // A null reply gives an empty feed and no exception.
    EXPECT_TRUE(activityItemsFrom(Json()).empty());
}

// Each session counts on the day it was created where the user is, each coach once on the days
// of their sessions and of the latest sign-in; the window's start goes out as the same instant
// in UTC.
TEST_F(AdminBackendTest, UsageTrendsCountOnTheLocalDay) {
    insertUser(adminAda, "Ada", 4);
    insertUser(coachA, "Alice");
    insertUser(coachB, "Bob");
    signInAsAdmin(adminAda);
    // Fixes now at noon UTC on 16 December, so the 30-day window and its last day are the same on
    // each run.
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2026, 12, 16, 12)));
    // 06:30Z on the 16th: the 16th in London, the 16th 19:30 in Auckland, the 15th 22:30 in Los Angeles.
    insertRow("sessions", {{"name", "Early"}, {"user_id", coachA}, {"created_at", "2026-12-16T06:30:00Z"}});
    // 04:00Z on the 16th: an evening session of the 15th in Los Angeles; 17:00 on the 16th in Auckland.
    insertRow("sessions", {{"name", "Evening"}, {"user_id", coachA}, {"created_at", "2026-12-16T04:00:00Z"}});
    // 11:30Z on the 15th: the 16th 00:30 in Auckland.
    insertRow("sessions", {{"name", "Late"}, {"user_id", coachB}, {"created_at", "2026-12-15T11:30:00Z"}});
    // Lies before the window's start of 16 November, so it must be missing from the results in
    // every zone below.
    insertRow("sessions", {{"name", "Old"}, {"user_id", coachB}, {"created_at", "2026-11-01T11:30:00Z"}});
    // Alice's sign-in falls on a day without sessions: 09:00 on the 15th in Auckland, noon on the
    // 14th in Los Angeles. It should make her an active coach there with a session count of 0.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {last_sign_in_at: \"2026-12-14T20:00:00Z\"}) { id } }", {{"id", coachA}});

    struct Day {
        int month, day;
        int64_t sessions, coaches;
    };
    struct Case {
        const char* tz;
        const char* windowStart;
        std::vector<Day> days;
    };
    // In Auckland all three sessions fall on the 16th, and Alice's two count her once, so the day
    // has 3 sessions and 2 coaches. In Los Angeles the same three fall on the 15th. In UTC Bob's
    // is alone on the 15th and Alice's two are on the 16th. The window start is the same text each
    // time because it is an instant, not a local day.
    const Case cases[] = {
        {"Pacific/Auckland", "2026-11-16T12:00:00.000Z", {{12, 15, 0, 1}, {12, 16, 3, 2}}},
        {"America/Los_Angeles", "2026-11-16T12:00:00.000Z", {{12, 14, 0, 1}, {12, 15, 3, 2}}},
        {"UTC", "2026-11-16T12:00:00.000Z", {{12, 14, 0, 1}, {12, 15, 1, 1}, {12, 16, 2, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tz);
        // The rows stay the same between cases; only the local zone changes, and it must be set
        // before the query and the local dates below are built.
        test::ScopedTimeZone zone(k.tz);
        EXPECT_EQ(svc::consoleWindowStart(Duration::fromDays(30)), k.windowStart);
        const std::vector<UsageTrendPoint> all = run(AdminAnalyticsService(ClientSource(&svc::signedInClient)).getUsageTrends(30));
        EXPECT_EQ(all.size(), 31u); // every local day of the window, the quiet ones at zero
        std::vector<UsageTrendPoint> points;
        for (const UsageTrendPoint& p : all)
            if (p.sessions + p.activeCoaches > 0) points.push_back(p);
        ASSERT_EQ(points.size(), k.days.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].date, DateTime::local(2026, k.days[i].month, k.days[i].day));
            EXPECT_EQ(points[i].sessions, k.days[i].sessions);
            EXPECT_EQ(points[i].activeCoaches, k.days[i].coaches);
        }
    }
    // The clock is installed globally, so the fixed one is taken out again before other tests run.
    Clock::setInstance(nullptr);
}

// The row names the signed-in administrator and the server's time, whatever the client sent.
TEST_F(AdminBackendTest, AnAuditRowIsTheAdministratorsAndARefusalThrows) {
    insertUser(adminAda, "Ada", 4);
    insertUser(coachB, "Bob");
    signInAsAdmin(adminAda);
    AuditSecurityService service(ClientSource(&svc::signedInClient));
    AuditEntry entry;
    entry.action = AuditAction::configChange;
    entry.entityType = AuditEntityType::featureFlag;
    entry.description = QStringLiteral("Enabled flag templates");
    entry.entityId = QStringLiteral("flag-1");
    entry.metadata = Json{{"enabled", true}};
    // Claims another user's id and name on purpose; the stored row must carry adminAda all the
    // same.
    entry.userId = QString::fromStdString(coachB);
    entry.userName = QStringLiteral("Someone Else");
    const AuditLog written = run(service.createAuditLog(entry));
    ASSERT_TRUE(written.id);
    // Reads the stored row back, since the service's own reply selects just the id and timestamp.
    const Json row = adminRow("audit_logs", written.id->toStdString(), "user_id action entity_type severity description entity_id entity_name metadata ip_address");
    EXPECT_EQ(row["user_id"], adminAda);
    EXPECT_EQ(row["action"], "configChange");
    EXPECT_EQ(row["entity_type"], "featureFlag");
    // No severity was set on the entry, and the row is still expected to hold one.
    EXPECT_EQ(row["severity"], "medium");
    EXPECT_EQ(row["description"], "Enabled flag templates");
    EXPECT_TRUE(row["entity_name"].is_null());
    EXPECT_EQ(row["metadata"], (Json{{"enabled", true}}));

    signInAs(coachB); // a coach: refused
    test::expectThrows<OperationException>(service.createAuditLog(entry));
}

} // namespace
} // namespace kv
