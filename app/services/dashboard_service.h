#pragma once

#include "app/models/dashboard_records.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The rows of the dashboard's reads.
CalendarSession calendarSessionFromMap(const Json& row);
TodaySession todaySessionFromMap(const Json& row);
RecentActivity recentActivityFromMap(const Json& row);
TeamReadinessDetail teamReadinessDetailFromMap(const Json& row);

// The home dashboard's reads. No operation throws: failures give empty lists or no summary.
class DashboardService {
public:
    explicit DashboardService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::optional<CoachDashboardSummary>> getCoachDashboardSummary(QString userId);
    QCoro::Task<std::vector<DailyLoadSummary>> getWeeklyLoadSummary(QString userId);
    QCoro::Task<std::vector<TeamReadinessDetail>> getTeamReadinessDetail(QString userId);
    QCoro::Task<std::vector<TodaySession>> getTodaySessions(QString userId);
    QCoro::Task<std::vector<RecentActivity>> getRecentActivity(QString userId);
    QCoro::Task<std::vector<CalendarSession>> getRecentSessions(QString userId);
    QCoro::Task<std::vector<PlayerRanking>> getTopPlayers(DateTime startDate, DateTime endDate, QString userId);
    QCoro::Task<std::vector<CalendarSession>> getSessionsByDateRange(DateTime startDate, DateTime endDate, QString userId);

private:
    ClientSource client_;
};

// The six reads of the dashboard's load, run at once; a failing card leaves the others filled.
struct DashboardLoad {
    std::optional<CoachDashboardSummary> summary;
    std::vector<CalendarSession> weekSessions;
    std::vector<PlayerRanking> topPlayers;
    std::vector<TodaySession> today;
    std::vector<TeamReadinessDetail> teams;
    std::vector<CalendarSession> recent;
};
QCoro::Task<DashboardLoad> loadDashboard(DashboardService& service, QString userId, DateTime weekStart,
                                         DateTime periodStart, DateTime periodEnd);

} // namespace kv
