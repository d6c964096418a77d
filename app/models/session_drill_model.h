#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// A drill planned or run inside a session (one row of session_drills).
class SessionDrillModel {
public:
    std::optional<QString> id;
    QString sessionId;
    std::optional<QString> templateDrillId;
    QString name;
    std::optional<QString> description;
    std::optional<QString> objectives;
    std::optional<QString> equipment;
    int64_t plannedDurationMinutes = 0;
    std::optional<int64_t> actualDurationMinutes;
    int64_t orderIndex = 0;
    std::optional<QString> drillCategory;
    std::optional<QString> intensityLevel;
    QString drillStatus = QStringLiteral("pending");
    std::optional<DateTime> startedAt;
    std::optional<DateTime> completedAt;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;

    // "session_id", "name", "planned_duration_minutes" and "order_index" are required keys; a
    // null in one reads as "" or 0.
    static SessionDrillModel fromJson(const Json& row);
    // The object with the optional keys only when present (usable as an insert object).
    Json toJson() const;
    // Drills are the same drill when their ids are equal.
    bool operator==(const SessionDrillModel& o) const { return id == o.id; }
    size_t hashCode() const;
    QString toString() const;
};

// A half, quarter or break of a match (one row of session_match_periods).
class SessionMatchPeriodModel {
public:
    std::optional<QString> id;
    QString sessionId;
    std::optional<QString> templatePeriodId;
    QString periodName;
    int64_t periodNumber = 0;
    int64_t plannedDurationMinutes = 0;
    std::optional<int64_t> actualDurationMinutes;
    bool isBreak = false;
    QString periodStatus = QStringLiteral("pending");
    std::optional<DateTime> startedAt;
    std::optional<DateTime> completedAt;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;

    // "session_id", "period_name", "period_number" and "planned_duration_minutes" are required
    // keys; a null in one reads as "" or 0.
    static SessionMatchPeriodModel fromJson(const Json& row);
    Json toJson() const;
    bool operator==(const SessionMatchPeriodModel& o) const { return id == o.id; }
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
