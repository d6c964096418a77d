#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kv {

class PlayerModel;
class SessionDrillModel;
class SessionMatchPeriodModel;

enum class SessionEventType { injury, substitution, waterBreak, timeout, technicalIssue, incident, other };
enum class EventSeverity { minor, moderate, severe };

// Row text ("water_break") and label ("Water Break").
QString rowText(SessionEventType t);
QString label(SessionEventType t);
QString rowText(EventSeverity s);
QString label(EventSeverity s);
QString toString(SessionEventType t); // "SessionEventType.waterBreak"
QString toString(EventSeverity s);

// Lower-cased row text match; unknown texts give `other` / `minor`.
SessionEventType sessionEventTypeFromString(const QString& text);
EventSeverity eventSeverityFromString(const QString& text);

// Something that happened at a moment of a session (one row of session_events).
class SessionEventModel {
public:
    QString id;
    QString session_id; // "" when the row has none
    SessionEventType event_type = SessionEventType::other;
    int64_t event_time_seconds = 0;
    std::optional<QString> drill_id;
    std::optional<QString> period_id;
    std::optional<QString> player_id;
    std::optional<QString> description;
    std::optional<EventSeverity> severity;
    std::optional<Json> metadata; // a JSON object
    DateTime created_at;
    std::optional<QString> created_by_user_id;
    std::optional<DateTime> updated_at;
    std::shared_ptr<const SessionDrillModel> drill;
    std::shared_ptr<const SessionMatchPeriodModel> period;
    std::shared_ptr<const PlayerModel> player;

    // "id", "event_type", "event_time_seconds" and "created_at" are required.
    static SessionEventModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    // metadata, drill, period and player take no part.
    bool operator==(const SessionEventModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    // "Drill: <name>", else "Period: <name>", else none.
    std::optional<QString> contextName() const;
    // The player's user's "name surname" trimmed; none without a player or user.
    std::optional<QString> playerName() const;
    // "mm:ss", minutes not capped ("62:05").
    QString formattedTime() const;
};

} // namespace kv
