#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// The platform counts of the admin dashboard (0 when the backend returns none).
class PlatformStats {
public:
    int64_t totalCoaches = 0;
    int64_t totalTeams = 0;
    int64_t totalPlayers = 0;
    int64_t totalSessions = 0;
    int64_t totalPods = 0;
    int64_t activeCoachesToday = 0;
    int64_t sessionsToday = 0;
    int64_t sessionsThisWeek = 0;
    int64_t sessionsThisMonth = 0;
    int64_t newCoachesThisWeek = 0;
    int64_t newTeamsThisWeek = 0;

    Json toMap() const;
    QString toJson() const;
    QString toString() const;
};

// The health of one platform component.
class SystemHealth {
public:
    QString component{};
    QString status{}; // "healthy", "degraded" or "down"
    QString message{};
    DateTime lastChecked{};

    Json toMap() const;
    QString toJson() const;
    QString toString() const;
};

// One line of the recent-activity list.
class ActivityItem {
public:
    QString id{};
    QString type{}; // "session", "team" or "user"
    QString description{};
    DateTime timestamp{};
    std::optional<QString> userId = std::nullopt;
    QString userName{};
    QString relatedId{};

    Json toMap() const;
    QString toJson() const;
    QString toString() const;
};

// One day of the usage chart.
class UsageTrendPoint {
public:
    DateTime date{}; // midnight of the day
    int64_t sessions = 0;
    int64_t activeCoaches = 0;

    Json toMap() const;
    QString toJson() const;
    QString toString() const;
};

} // namespace kv
