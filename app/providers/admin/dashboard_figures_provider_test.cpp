// The dashboard's figures read through their holders from rows seeded on the local backend.
#include "app/providers/admin/admin_holder_test_support.h"
#include "app/providers/admin/platform_stats_provider.h"
#include "platform/testing/scoped_time_zone.h"

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

class DashboardFiguresTest : public test::AdminContainerTest {
protected:
    void TearDown() override {
        Clock::setInstance(nullptr);
        AdminContainerTest::TearDown();
    }
    template <class T>
    const T& settledValue(const FutureProvider<T>& provider) {
        subs.push_back(c->listen(provider, [](const AsyncValue<T>&) {}));
        EXPECT_TRUE(waitUntil([&] { return !c->read(provider).isLoading(); }, 10000));
        return *c->read(provider).valueOrNull();
    }
};

// Only pods in service count as active, whatever else the fleet holds.
TEST_F(DashboardFiguresTest, ActivePodsCountOnlyThePodsInService) {
    const char* statuses[] = {"active", "active", "active", "inactive", "maintenance", nullptr};
    int n = 0;
    for (const char* status : statuses) {
        Json pod = {{"name", "Pod " + std::to_string(++n)}};
        if (status) pod["status"] = status;
        insertRow("pod", pod);
    }
    c = test::adminContainer(adminAda);
    const std::optional<PlatformStats>& stats = settledValue(platformStatsProvider);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->totalPods, 3);
}

// The chart has a point for every day of the window, and a coach counts on each day of their
// sessions as well as on the day of the latest sign-in, once a day.
TEST_F(DashboardFiguresTest, UsageTrendsHaveEveryDayAndCountTheCoachesOfEachDay) {
    test::ScopedTimeZone zone("UTC");
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2026, 12, 17, 12)));
    insertUser(coachB, "Bob");
    struct Seeded {
        const char* coach;
        const char* createdAt;
    };
    const Seeded sessions[] = {
        {coachA.c_str(), "2026-12-10T09:00:00Z"}, {coachA.c_str(), "2026-12-10T15:00:00Z"}, {coachB.c_str(), "2026-12-10T16:00:00Z"},
        {coachA.c_str(), "2026-12-12T09:00:00Z"}, {coachA.c_str(), "2026-12-17T08:00:00Z"},
    };
    for (const Seeded& s : sessions) insertRow("sessions", {{"name", "S"}, {"user_id", s.coach}, {"created_at", s.createdAt}});
    // Bob last signed in on the 12th, where Alice also created a session.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {last_sign_in_at: \"2026-12-12T20:00:00Z\"}) { id } }",
         {{"id", coachB}});
    c = test::adminContainer(adminAda);
    const std::vector<UsageTrendPoint>& points = settledValue(usageTrendsProvider(30));
    // 17 November to 17 December, both days included.
    ASSERT_EQ(points.size(), 31u);
    EXPECT_EQ(points.front().date, DateTime::local(2026, 11, 17));
    EXPECT_EQ(points.back().date, DateTime::local(2026, 12, 17));
    struct Day {
        int month, day;
        int64_t sessions, coaches;
    };
    const Day active[] = {{12, 10, 3, 2}, {12, 12, 1, 2}, {12, 17, 1, 1}};
    int64_t quietDays = 0;
    for (const UsageTrendPoint& p : points) {
        const Day* hit = nullptr;
        for (const Day& d : active)
            if (p.date == DateTime::local(2026, d.month, d.day)) hit = &d;
        if (!hit) {
            EXPECT_EQ(p.sessions + p.activeCoaches, 0) << p.date.toIso8601String().toStdString();
            ++quietDays;
            continue;
        }
        SCOPED_TRACE(hit->day);
        EXPECT_EQ(p.sessions, hit->sessions);
        EXPECT_EQ(p.activeCoaches, hit->coaches);
    }
    EXPECT_EQ(quietDays, 28);
}

} // namespace
} // namespace kv
