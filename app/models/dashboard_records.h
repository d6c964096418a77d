/*
 * Holds the plain values behind the dashboard: sessions, activities, team and coach counts, daily
 * loads and player rankings, plus two enums that name a period and a metric. The structs check
 * nothing themselves. Counts and sums start at zero, while details that may be missing are
 * optionals. Only CalendarSession derives anything, namely its start and its state.
 */
#pragma once

// The records of the home dashboard.

#include "platform/base/date_time.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The toString tables are indexed by value, so reordering or extending either enum means changing
// its table as well.
enum class DashboardPeriod { week, month, season };
enum class PlayerMetricType { distance, speed, sprints, load };
QString toString(DashboardPeriod p);     // "DashboardPeriod.month"
QString toString(PlayerMetricType t);    // "PlayerMetricType.distance"

// One session of the home calendar and the recent-session list.
struct CalendarSession {
    QString id;
    QString name;
    DateTime date; // local time
    std::optional<DateTime> startTime; // local time
    std::optional<QString> activity;
    std::optional<QString> sport;
    std::optional<QString> sessionStatus;
    std::optional<int64_t> expectedDurationMinutes;
    std::optional<QString> templateName;
    int64_t playerCount = 0;
    int64_t dataCount = 0;
    // Empty means no figure, which differs from a measured 0, so test it before use.
    std::optional<double> totalDistanceM;
    std::optional<double> maxSpeedMs;
    // When the session starts: its start time, else its date.
    DateTime start() const { return startTime.value_or(date); }
    // Data counts as completion whatever the status says: with status "in_progress" and dataCount
    // 3, both this and isInProgress are true.
    bool isCompleted() const { return sessionStatus == QLatin1String("completed") || dataCount > 0; }
    // An absent status never equals the text, so it gives false.
    bool isInProgress() const { return sessionStatus == QLatin1String("in_progress"); }
    bool isMatch() const { return activity == QLatin1String("match"); }
};

// Adds the intensity and template id that CalendarSession lacks, but has no start time, only the
// date.
struct TodaySession {
    QString id;
    QString name;
    DateTime date;
    std::optional<QString> activity;
    std::optional<QString> sessionIntensity;
    std::optional<QString> sessionStatus;
    std::optional<QString> templateId;
    std::optional<QString> templateName;
    int64_t playerCount = 0;
    int64_t dataCount = 0;
};

struct RecentActivity {
    QString id;
    QString name;
    DateTime date;
    std::optional<QString> activity;
    std::optional<QString> sessionStatus;
    DateTime createdAt; // as written
    int64_t playerCount = 0;
    int64_t dataCount = 0;
};

struct TeamReadinessDetail {
    QString id;
    QString name;
    QString sport;
    int64_t playerCount = 0;
};

struct CoachDashboardSummary {
    int64_t teamCount = 0;
    int64_t playerCount = 0;
    int64_t sessionCount = 0;
};

struct DailyLoadSummary {
    DateTime date; // local midnight
    double totalLoad = 0;
    double totalDistance = 0;
    int64_t sessionCount = 0;
};

struct PlayerRanking {
    QString playerId;
    QString firstName;
    QString lastName;
    QString teamName;
    double value = 0; // total distance, metres
    double maxSpeed = 0;
    int64_t sprintEfforts = 0;
    double hmldDistance = 0;
};

} // namespace kv
