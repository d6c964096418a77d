/*
 * Loads the coach's dashboard for one week and lets the user move between weeks or narrow the view
 * to a day. build() and selectWeek() both collect the user, service and at-risk list first, then
 * go through fetchDashboard, which returns a whole new DashboardState. Week moves and day picks
 * start from loaded data and do nothing in other states. The providers at the end derive the
 * smaller values that widgets watch from the controller's state.
 */
#include "app/controllers/dashboard_controller.h"

#include "app/providers/dashboard/coach_dashboard_provider.h"
#include "app/services/dashboard_service.h"
#include "app/providers/sessions/session_list_providers.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"

#include <QLoggingCategory>

namespace kv {

// Compares local year, month and day instead of instants, so a selected time of 18:00 still
// matches a session at 10:00 on that day.
std::vector<CalendarSession> DashboardState::filteredSessions() const {
    if (!selectedDay) return calendarSessions;
    const DateTime day = selectedDay->toLocal();
    std::vector<CalendarSession> out;
    for (const CalendarSession& s : calendarSessions) {
        const DateTime d = s.date.toLocal();
        if (d.year() == day.year() && d.month() == day.month() && d.day() == day.day()) out.push_back(s);
    }
    return out;
}

// clearSelectedDay wins over day. With neither given the old selection stays, because an empty day
// alone can't say whether to keep or to clear. Period and metric are set to month and distance on
// each copy.
DashboardState DashboardState::copyWith(std::optional<DateTime> day, bool clearSelectedDay) const {
    DashboardState s = *this;
    s.period = DashboardPeriod::month;
    s.metric = PlayerMetricType::distance;
    if (clearSelectedDay)
        s.selectedDay.reset();
    else if (day)
        s.selectedDay = day;
    return s;
}

// Counts calendar days, not blocks of 24 hours, so the result stays at midnight across a clock
// change. The day number may leave the month: day 0 of December becomes 30 November.
DateTime _localDayPlus(const DateTime& date, int days) {
    const DateTime local = date.toLocal();
    return DateTime::local(local.year(), local.month(), local.day() + days);
}

// weekday() runs from 1 for Monday to 7 for Sunday. On Sunday 14 June the offset is 1 - 7 = -6,
// giving 8 June; on a Monday it is 0.
DateTime _currentMonday() {
    const DateTime now = Clock::instance().now().toLocal();
    return _localDayPlus(now, 1 - now.weekday());
}

std::pair<DateTime, DateTime> _dateRangeForPeriod(DashboardPeriod) {
    const DateTime end = _localDayPlus(Clock::instance().now(), 1);
    // 2592000 seconds are 30 times 86400. Across a clock change the start is therefore not a local
    // midnight: in Berlin an end of 30 March 2026 00:00 gives 27 February 23:00.
    return {end.subtract(Duration::fromSeconds(2592000)), end};
}

namespace {

// What a load needs from the providers, gathered before its first suspension so that
// fetchDashboard never touches the ref.
struct DashboardInputs {
    QString userId;
    std::shared_ptr<DashboardService> service;
    std::vector<PlayerRiskData> atRisk;
};

QCoro::Task<DashboardState> fetchDashboard(DashboardInputs in, DateTime weekStart) {
    const auto [start, end] = _dateRangeForPeriod(DashboardPeriod::month);
    // loadDashboard gets a plain reference, so this frame keeps the service alive until the load
    // has finished.
    std::shared_ptr<DashboardService> service = in.service;
    DashboardLoad load = co_await loadDashboard(*service, in.userId, weekStart, start, end);
    DashboardState s;
    s.summary = std::move(load.summary);
    s.calendarSessions = std::move(load.weekSessions);
    s.topPlayers = std::move(load.topPlayers);
    s.atRiskPlayers = std::move(in.atRisk);
    s.todaySessions = std::move(load.today);
    s.recentSessions = std::move(load.recent);
    s.teamReadiness = std::move(load.teams);
    // selectedDay is left empty, so each load drops the day picked before.
    s.selectedWeek = weekStart;
    co_return s;
}

void logFetchError(const std::exception_ptr& e) {
    qCDebug(kvServices).noquote() << QStringLiteral("[DashboardController] _fetchData error: ") + exceptionText(e);
}

bool isData(const AsyncValue<DashboardState>& s) { return s.kind() == AsyncValue<DashboardState>::Kind::data; }

} // namespace

QCoro::Task<DashboardState> DashboardController::build() {
    // Registered once per process, not once per build. The callback captures nothing and is handed
    // the container, so one registration serves each container it is called with.
    static bool registered = false;
    if (!registered) {
        registered = true;
        addSessionChangeDependent([](ProviderContainer& c) { c.invalidate(dashboardControllerProvider); });
    }
    DashboardInputs in;
    try {
        in.userId = _requireUserId(ref());
        // Watching makes a changed service or at-risk list run build() again, which also returns
        // the view to the current week.
        in.service = ref().watch(dashboardServiceProvider);
        in.atRisk = ref().watch(topAtRiskPlayersProvider);
    } catch (...) {
        logFetchError(std::current_exception());
        throw;
    }
    co_return co_await fetchDashboard(std::move(in), _currentMonday());
}

QCoro::Task<void> DashboardController::selectWeek(DateTime date) {
    if (!isData(state())) co_return;
    auto alive = guard();
    // The old value stays inside the loading state, but its kind is no longer data, so a second
    // move during the load returns at the check above.
    setState(AsyncValue<DashboardState>::loading().copyWithPrevious(state()));
    std::optional<AsyncValue<DashboardState>> outcome;
    try {
        DashboardInputs in;
        in.userId = _requireUserId(ref());
        // Read, not watch: this runs outside build() and must not add dependencies to the
        // controller.
        in.service = ref().read(dashboardServiceProvider);
        in.atRisk = ref().read(topAtRiskPlayersProvider);
        // Adding 0 days cuts the time off, so 17 December 15:45 loads from 17 December 00:00.
        DashboardState s = co_await fetchDashboard(std::move(in), _localDayPlus(date, 0));
        outcome.emplace(AsyncValue<DashboardState>::data(std::move(s)));
    } catch (...) {
        logFetchError(std::current_exception());
        outcome.emplace(AsyncValue<DashboardState>::error(std::current_exception()));
    }
    // The guard was taken before the load; if it no longer holds, the outcome is dropped instead
    // of written to the state.
    if (!alive) co_return;
    setState(std::move(*outcome));
}

QCoro::Task<void> DashboardController::moveWeeks(int weeks) {
    if (!isData(state())) co_return;
    // Steps from the week shown, not from today, so a week started on a Thursday moves to another
    // Thursday.
    const DateTime target = _localDayPlus(state().requireValue().selectedWeek, 7 * weeks);
    co_await selectWeek(target);
}

QCoro::Task<void> DashboardController::nextWeek() { co_await moveWeeks(1); }
QCoro::Task<void> DashboardController::previousWeek() { co_await moveWeeks(-1); }

void DashboardController::selectDay(std::optional<DateTime> day) {
    if (!isData(state())) return;
    // An empty day has to be turned into the clear flag, since copyWith would otherwise keep the
    // old selection.
    const bool clear = !day.has_value();
    setState(AsyncValue<DashboardState>::data(state().requireValue().copyWith(day, clear)));
}

QCoro::Task<void> DashboardController::refresh() {
    // Returns without waiting for the reload; callers follow the provider's state to see it
    // finish.
    ref().invalidateSelf();
    co_return;
}

const AsyncNotifierProvider<DashboardController> dashboardControllerProvider;

namespace {
// The controller's value only while its state is data.
std::optional<DashboardState> currentData(Ref& ref) {
    AsyncValue<DashboardState> s = ref.watch(dashboardControllerProvider);
    // A loading state that still carries its previous value counts as no data here, so the holders
    // below fall back during a week change.
    if (!isData(s)) return std::nullopt;
    return std::move(s).requireValue();
}
} // namespace

const Provider<AsyncValue<std::vector<CalendarSession>>> dashboardCalendarSessionsProvider([](Ref& ref) {
    const AsyncValue<DashboardState> s = ref.watch(dashboardControllerProvider);
    using Out = AsyncValue<std::vector<CalendarSession>>;
    switch (s.kind()) {
    case AsyncValue<DashboardState>::Kind::data: return Out::data(s.requireValue().calendarSessions);
    // The previous week's sessions are not passed on while the next week loads.
    case AsyncValue<DashboardState>::Kind::loading: return Out::loading();
    case AsyncValue<DashboardState>::Kind::error: break;
    }
    return Out::error(s.error());
});
const Provider<std::vector<CalendarSession>> dashboardFilteredSessionsProvider([](Ref& ref) {
    const std::optional<DashboardState> d = currentData(ref);
    return d ? d->filteredSessions() : std::vector<CalendarSession>{};
});
const Provider<std::vector<CalendarSession>> dashboardRecentSessionsProvider([](Ref& ref) {
    const std::optional<DashboardState> d = currentData(ref);
    return d ? d->recentSessions : std::vector<CalendarSession>{};
});
const Provider<std::optional<DateTime>> dashboardSelectedDayProvider([](Ref& ref) {
    const std::optional<DashboardState> d = currentData(ref);
    return d ? d->selectedDay : std::nullopt;
});
const Provider<DateTime> dashboardSelectedWeekProvider([](Ref& ref) {
    const std::optional<DashboardState> d = currentData(ref);
    // Without data this is the current Monday, even while some other week is loading.
    return d ? d->selectedWeek : _currentMonday();
});

} // namespace kv
