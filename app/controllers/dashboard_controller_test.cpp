// The dashboard controller and its derived holders against the local backend.
#include "app/controllers/dashboard_controller.h"
#include "app/controllers/global_search_link.h"
#include "app/providers/players_provider.h"
#include "app/providers/search/search_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/today/coach_insights_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/teams/teams_test_support.h"
#include "devserver/demo_data.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"
#include "platform/testing/scoped_time_zone.h"

#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// Wall-clock text without an offset, so expected strings hold only in the time zone the test has
// set.
std::string localText(const DateTime& t) { return t.toLocal().toIso8601String().toStdString(); }

// Puts a fixed clock in place of the process-wide one for the length of a scope. The destructor
// sets null, not the clock that was there before, so two of these must not be nested.
class FixedNow {
public:
    explicit FixedNow(DateTime t) : clock_(std::make_shared<FixedClock>(t)) { Clock::setInstance(clock_); }
    ~FixedNow() { Clock::setInstance(nullptr); }

private:
    std::shared_ptr<FixedClock> clock_;
};

TEST(DashboardWeekTest, TheCurrentWeekStartsOnTheLocalMonday) {
    // Comes before the dates are built, because DateTime::local reads them in the zone in force.
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        DateTime now;
        const char* monday;
    };
    // Traced through day + 1 - weekday: Sunday the 14th gives 14 + 1 - 7 = 8, Wednesday the 2nd
    // gives 0, the last day of the month before, and Monday the 23rd stays as it is.
    const Case cases[] = {
        {DateTime::local(2026, 6, 14, 22, 30), "2026-06-08T00:00:00.000"},  // a Sunday
        {DateTime::local(2026, 12, 2, 9), "2026-11-30T00:00:00.000"},       // Wednesday 2nd
        {DateTime::local(2030, 1, 2, 9), "2029-12-31T00:00:00.000"},        // into the last year
        {DateTime::local(2026, 3, 23, 0), "2026-03-23T00:00:00.000"},       // a Monday at midnight
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.monday);
        // Lives for one round of the loop, so the clock is released before the next case sets its
        // own.
        FixedNow now(k.now);
        EXPECT_EQ(localText(_currentMonday()), k.monday);
    }
    FixedNow now(DateTime::local(2026, 3, 29, 12)); // the day the clocks go forward
    const auto [start, end] = _dateRangeForPeriod(DashboardPeriod::month);
    EXPECT_EQ(localText(end), "2026-03-30T00:00:00.000");
    // The length is a fixed 30 times 24 hours even though the last of these days has only 23,
    // while the end is still a local midnight.
    EXPECT_EQ(end.difference(start).inSeconds(), 2592000);
}

// Drives the real controller through the test container: rows go straight into the backend's
// tables, and the helpers wait for the controller to finish loading before they read it.
class DashboardControllerTest : public test::TeamsBackendTest {
protected:
    using State = AsyncValue<DashboardState>;
    std::string addSession(const std::string& name, const DateTime& date) {
        // Static, so ids stay unique across the tests of one process. The number is padded to 12
        // digits to fill the last UUID group, the first one ending in 000000000001.
        static int n = 0;
        const std::string id = "3e000000-0000-4000-8000-" + QStringLiteral("%1").arg(++n, 12, 10, QLatin1Char('0')).toStdString();
        // The row belongs to coachA whoever is signed in, and the date is stored in UTC.
        insertRow("sessions", {{"id", id}, {"name", name}, {"user_id", coachA}, {"date", date.toUtc().toIso8601String().toStdString()}});
        return id;
    }
    // The controller rebuilds when the roster behind its at-risk list arrives: let it arrive first.
    void holdController() {
        hold(coachPlayersProvider);
        settled(coachPlayersProvider);
        hold(dashboardControllerProvider);
    }
    DashboardController& controller() { return c->notifier(dashboardControllerProvider); }
    const State& settledState() {
        // A non-void function can't use ASSERT, so after a timeout the test goes on with a state
        // that is still loading. A reload that carries its old value is waited for as well.
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(dashboardControllerProvider).isLoading(); }, 15000));
        return c->read(dashboardControllerProvider);
    }
    // Joined in list order, so comparing the text checks the order too; an empty list gives an
    // empty text.
    static std::string names(const std::vector<CalendarSession>& sessions) {
        QStringList out;
        for (const CalendarSession& s : sessions) out << s.name;
        return out.join(QStringLiteral(", ")).toStdString();
    }
    std::string weekShown() { return localText(settledState().requireValue().selectedWeek); }
};

TEST_F(DashboardControllerTest, LoadsTheWeekFromItsStartUpToTheNextAndMovesByWeeks) {
    test::ScopedTimeZone zone("Europe/Berlin");
    FixedNow now(DateTime::local(2026, 12, 16, 12));
    signInHolder(coachA);
    // The sessions sit on the edges of the week: midnight on Monday the 14th belongs to it,
    // midnight on Monday the 21st already to the next. They are added before the controller is
    // held, since holding it starts the load.
    addSession("Week start", DateTime::local(2026, 12, 14));
    addSession("Wednesday", DateTime::local(2026, 12, 16, 10));
    addSession("Next week start", DateTime::local(2026, 12, 21));
    holdController();
    hold(dashboardFilteredSessionsProvider);
    hold(dashboardSelectedWeekProvider);

    const State& first = settledState();
    ASSERT_FALSE(first.hasError()) << first.errorText().toStdString();
    EXPECT_EQ(names(first.requireValue().calendarSessions), "Week start, Wednesday");
    // The same two sessions as in the week, but newest first.
    EXPECT_EQ(names(first.requireValue().recentSessions), "Wednesday, Week start");
    EXPECT_EQ(localText(first.requireValue().selectedWeek), "2026-12-14T00:00:00.000");

    // 18:00 finds the session at 10:00, because the filter compares days and not times.
    controller().selectDay(DateTime::local(2026, 12, 16, 18));
    EXPECT_EQ(names(c->read(dashboardFilteredSessionsProvider)), "Wednesday");
    controller().selectDay(DateTime::local(2026, 12, 15));
    EXPECT_EQ(names(c->read(dashboardFilteredSessionsProvider)), "");
    // The empty day above narrows only the filtered list; the week itself keeps both sessions.
    EXPECT_EQ(c->read(dashboardCalendarSessionsProvider).requireValue().size(), 2u);

    // While the next week loads the plain holders fall back and a second move does nothing.
    QCoro::Task<void> move = controller().nextWeek();
    // A QCoro task runs at once up to its first real suspension, so the loading state is set by
    // the time nextWeek() returns, before anything is awaited.
    ASSERT_TRUE(c->read(dashboardControllerProvider).isLoading());
    // The old week is still inside the loading state, yet the plain holders below don't show it.
    EXPECT_TRUE(c->read(dashboardControllerProvider).hasValue());
    EXPECT_TRUE(c->read(dashboardFilteredSessionsProvider).empty());
    EXPECT_TRUE(c->read(dashboardRecentSessionsProvider).empty());
    EXPECT_FALSE(c->read(dashboardSelectedDayProvider).has_value());
    EXPECT_EQ(localText(c->read(dashboardSelectedWeekProvider)), "2026-12-14T00:00:00.000");
    // This second move finds a loading state and ends at once. Had it counted, the week shown
    // below would be the 28th instead of the 21st.
    test::runTask(controller().nextWeek());
    test::runTask(std::move(move));
    EXPECT_EQ(weekShown(), "2026-12-21T00:00:00.000");
    EXPECT_EQ(names(c->read(dashboardFilteredSessionsProvider)), "Next week start");
    // The day picked in the old week doesn't carry over, as each load starts without one.
    EXPECT_FALSE(c->read(dashboardSelectedDayProvider).has_value());

    // Any day starts a week; the moves then keep its weekday.
    test::runTask(controller().selectWeek(DateTime::local(2026, 12, 17, 15, 45)));
    EXPECT_EQ(weekShown(), "2026-12-17T00:00:00.000");
    // The week now runs from Thursday the 17th up to the 24th, so it holds the session of the 21st
    // but no longer the one of the 16th.
    EXPECT_EQ(names(c->read(dashboardFilteredSessionsProvider)), "Next week start");
    test::runTask(controller().previousWeek());
    EXPECT_EQ(weekShown(), "2026-12-10T00:00:00.000");
    // From the 10th up to the 17th, which takes in both the 14th and the 16th.
    EXPECT_EQ(names(settledState().requireValue().calendarSessions), "Week start, Wednesday");

    test::runTask(controller().refresh());
    // Refreshing builds the controller anew, so the Thursday start is lost and the current Monday
    // comes back.
    EXPECT_EQ(weekShown(), "2026-12-14T00:00:00.000");
}

TEST_F(DashboardControllerTest, WeekMovesAcrossDaylightSavingChangesKeepMondays) {
    test::ScopedTimeZone zone("Europe/Berlin");
    FixedNow now(DateTime::local(2026, 3, 25, 12));
    signInHolder(coachA);
    holdController();
    EXPECT_EQ(weekShown(), "2026-03-23T00:00:00.000");
    // This week has 167 hours. Adding 7 times 24 hours would land on 01:00 of the 30th, not on
    // midnight.
    test::runTask(controller().nextWeek()); // over the spring change
    EXPECT_EQ(weekShown(), "2026-03-30T00:00:00.000");
    test::runTask(controller().previousWeek());
    EXPECT_EQ(weekShown(), "2026-03-23T00:00:00.000");
    test::runTask(controller().selectWeek(DateTime::local(2026, 10, 19)));
    // This week has 169 hours, so 7 times 24 hours would end at 23:00 on Sunday the 25th and the
    // next moves would start from the wrong day.
    test::runTask(controller().nextWeek()); // over the autumn change
    EXPECT_EQ(weekShown(), "2026-10-26T00:00:00.000");
    test::runTask(controller().previousWeek());
    EXPECT_EQ(weekShown(), "2026-10-19T00:00:00.000");
}

// Nobody signs in here, so the user check throws while the inputs are collected, before the
// service is asked for anything.
TEST_F(DashboardControllerTest, WithoutAUserItFailsAndSendsNothing) {
    holdController();
    const State& s = settledState();
    ASSERT_TRUE(s.hasError());
    EXPECT_EQ(s.errorText().toStdString(), "User not authenticated");
    EXPECT_EQ(requests(), 0);
    // An error state is not data: neither the move nor the day pick may change it or start a
    // request.
    test::runTask(controller().nextWeek());
    controller().selectDay(DateTime::local(2026, 1, 1));
    EXPECT_TRUE(c->read(dashboardControllerProvider).hasError());
    // Without data the holder falls back to the current Monday.
    EXPECT_EQ(localText(c->read(dashboardSelectedWeekProvider)), localText(_currentMonday()));
    EXPECT_EQ(requests(), 0);
}

TEST_F(DashboardControllerTest, DeletingASessionReloadsTheCurrentWeek) {
    signInHolder(coachA);
    // Runs on the real clock. One and two hours after Monday's midnight lie in the current week on
    // whichever day the test runs.
    const DateTime monday = _currentMonday();
    const std::string gone = addSession("To delete", monday.add(Duration::fromHours(1)));
    addSession("Kept", monday.add(Duration::fromHours(2)));
    holdController();
    EXPECT_EQ(names(settledState().requireValue().calendarSessions), "To delete, Kept");
    // Emptied here so that the first entry checked below comes from the reload and not from the
    // first load.
    kinds.clear();
    test::runTask(deleteSession(c.get(), QString::fromStdString(gone)));
    // Not loading is too weak a condition on its own: the old data would meet it before the reload
    // has begun. The list must have changed too.
    EXPECT_TRUE(test::waitUntil([&] {
        const State& s = c->read(dashboardControllerProvider);
        return !s.isLoading() && names(s.requireValue().calendarSessions) == "Kept";
    }, 15000));
    ASSERT_FALSE(kinds.empty());
    // The reload passes through loading before the new list arrives.
    EXPECT_EQ(kinds.front(), "loading");
}

TEST_F(DashboardControllerTest, TheSearchSheetFindsLoadedSessionsAndKeepsItsRecentTexts) {
    signInHolder(coachA);
    addSession("U16 vs Eastgate Athletic", DateTime::local(2026, 5, 2, 10));
    addSession("Recovery", DateTime::local(2026, 5, 3, 10));
    hold(sessionProvider);
    // The sessions must have arrived before the search, which is expected to find them among those
    // loaded.
    settled(sessionProvider);
    // The query is lower case while the name has a capital E, so the match must ignore case.
    const SearchResults found = test::runTask(globalSearchFunction(*c)(QStringLiteral("eastgate")));
    ASSERT_EQ(found.sessions.size(), 1u);
    EXPECT_EQ(found.sessions[0].name.value_or(QString()).toStdString(), "U16 vs Eastgate Athletic");

    {
        // Held in a block of its own, so that it is gone before the second holder is made and the
        // two can't share a live list.
        StoredRecentSearches recent(*c);
        recent.addSearch(QStringLiteral("eastgate"));
        EXPECT_TRUE(test::waitUntil([&] { return recent.items() == QStringList{QStringLiteral("eastgate")}; }));
        // The list shown can change before the write is done, so the stored key is waited for
        // separately.
        EXPECT_TRUE(test::waitUntil([&] { return test::runTask(store->getString(QStringLiteral("recent_searches"))).has_value(); }));
    }
    // Disposes of what lost its last listener with the block above, so the holder below starts
    // from the store.
    c->flushDisposals();
    StoredRecentSearches again(*c); // a new holder reads the stored list
    EXPECT_TRUE(test::waitUntil([&] { return again.items() == QStringList{QStringLiteral("eastgate")}; }));
}

TEST_F(DashboardControllerTest, TheDemoCoachsWeeksRecentSessionsAndTodaysInsights) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const DateTime wednesday = DateTime::local(2026, 12, 16, 12);
    FixedNow now(wednesday);
    // Seeded for the same Wednesday as the fixed clock, because the names expected below depend on
    // which sessions fall before and after it.
    ASSERT_TRUE(devserver::seedDemoData(*server, wednesday));
    const std::string coach = devserver::demoCoachId;
    // Two light full-session rows of one player in the last four weeks.
    const Json found = seed(R"({ players(where: {first_name: {_eq: "Jayden"}}) { id }
                                 sessions(where: {name: {_in: ["U16 vs Eastgate Athletic", "U16 Speed & Finishing"]}}) { id } })");
    // Both counts are asserted before use: the loop takes element 0 of the players and expects one
    // row for each of the two sessions.
    ASSERT_EQ(found["players"].size(), 1u) << found.dump();
    ASSERT_EQ(found["sessions"].size(), 2u) << found.dump();
    for (const Json& session : found["sessions"])
        insertRow("session_data", {{"session_id", session["id"]}, {"player_id", found["players"][0]["id"]},
                                   {"total_distance_m", 900.0}, {"hmld_distance_m", 120.0}});
    signInHolder(coach);
    holdController();
    // The insights wait for the teams: hold them first, as the home page does.
    hold(browseableTeamsProvider);
    settled(browseableTeamsProvider);
    hold(coachInsightsTodayProvider);

    const State& week = settledState();
    ASSERT_FALSE(week.hasError()) << week.errorText().toStdString();
    EXPECT_EQ(weekShown(), "2026-12-14T00:00:00.000");
    // The week's match, then the two sessions planned for Thursday and Friday.
    EXPECT_EQ(names(week.requireValue().calendarSessions), "U16 vs Eastgate Athletic, U16 Match Preparation, Seniors Attack & Defence");
    // Newest first and across weeks, without the two sessions still planned for Thursday and
    // Friday.
    EXPECT_EQ(names(week.requireValue().recentSessions),
              "U16 vs Eastgate Athletic, Seniors Team Run, U16 Pressing Patterns, U16 Speed & Finishing, U16 Conditioning Circuit");
    test::runTask(controller().previousWeek());
    EXPECT_EQ(weekShown(), "2026-12-07T00:00:00.000");
    EXPECT_EQ(names(settledState().requireValue().calendarSessions), "U16 Speed & Finishing, U16 Pressing Patterns, Seniors Team Run");

    const auto insights = settled(coachInsightsTodayProvider, 30000);
    ASSERT_FALSE(insights.hasError()) << insights.errorText().toStdString();
    ASSERT_FALSE(insights.requireValue().empty());
    // The player given the two light rows above must lead the list.
    EXPECT_EQ(insights.requireValue().front().playerName.value_or(QString()).toStdString(), "Jayden Foster");
    // The counts per kind have to add up to the length of the list.
    EXPECT_EQ(c->read(insightCountsProvider).total(), int(insights.requireValue().size()));
}

} // namespace
} // namespace kv
