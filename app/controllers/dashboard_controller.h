#pragma once

#include "app/providers/dashboard/player_risk_provider.h"
#include "app/models/dashboard_records.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// What the home page shows of the coach's sessions: one week (from selectedWeek), an optional
// day within it, the recent sessions and the summaries of the same load.
struct DashboardState {
    std::optional<CoachDashboardSummary> summary;
    std::vector<CalendarSession> calendarSessions; // the selected week, ascending by date
    std::vector<PlayerRanking> topPlayers;
    std::vector<PlayerRiskData> atRiskPlayers;
    std::vector<TodaySession> todaySessions;
    std::vector<CalendarSession> recentSessions;
    std::vector<TeamReadinessDetail> teamReadiness;
    DashboardPeriod period = DashboardPeriod::month;
    DateTime selectedWeek;                 // local midnight of the week's first day
    std::optional<DateTime> selectedDay;   // none: the whole week
    PlayerMetricType metric = PlayerMetricType::distance;

    // The week's sessions, or those on the selected day.
    std::vector<CalendarSession> filteredSessions() const;
    DashboardState copyWith(std::optional<DateTime> selectedDay = std::nullopt, bool clearSelectedDay = false) const;
};

class DashboardController : public AsyncNotifier<DashboardState> {
public:
    QCoro::Task<DashboardState> build() override;
    // Loads the week that starts at the date's local midnight (any weekday); only from data.
    QCoro::Task<void> selectWeek(DateTime date);
    // The week before or after, by calendar days; only from data.
    QCoro::Task<void> nextWeek();
    QCoro::Task<void> previousWeek();
    // Picks a day of the week shown (none: the whole week); only from data.
    void selectDay(std::optional<DateTime> day);
    // Starts again at the current week.
    QCoro::Task<void> refresh();

private:
    QCoro::Task<void> moveWeeks(int weeks);
};

// Local midnight of this week's Monday.
DateTime _currentMonday();
// The period's (start, end): for a month, the 30 days of 24 hours up to tomorrow's local midnight.
std::pair<DateTime, DateTime> _dateRangeForPeriod(DashboardPeriod period);
// The local midnight `days` calendar days after the date's own day.
DateTime _localDayPlus(const DateTime& date, int days);

extern const AsyncNotifierProvider<DashboardController> dashboardControllerProvider;
// The controller's state, mapped to the week's sessions.
extern const Provider<AsyncValue<std::vector<CalendarSession>>> dashboardCalendarSessionsProvider;
// The four below read the controller's current data only: loading or failed, they fall back.
extern const Provider<std::vector<CalendarSession>> dashboardFilteredSessionsProvider;
extern const Provider<std::vector<CalendarSession>> dashboardRecentSessionsProvider;
extern const Provider<std::optional<DateTime>> dashboardSelectedDayProvider;
extern const Provider<DateTime> dashboardSelectedWeekProvider;

} // namespace kv
