#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <optional>

namespace kv {

// One coach's alert settings and default team, kept as a local preference per coach.
// Build with designated initializers; `createdAt` defaults to now.
class CoachPreferences {
public:
    QString coachId{};
    std::optional<QString> defaultTeamId = std::nullopt;
    double acwrLowThreshold = 0.8;
    double acwrOptimalMin = 0.8;
    double acwrOptimalMax = 1.3;
    double acwrHighThreshold = 1.5;
    double fatigueModerate = 50;
    double fatigueHigh = 75;
    double recoveryLow = 50;
    double recoveryModerate = 75;
    bool enableACWRAlerts = true;
    bool enableFatigueAlerts = true;
    bool enableRecoveryAlerts = true;
    bool enableLoadSpikeAlerts = true;
    double loadSpikeThreshold = 20;
    DateTime createdAt = Clock::instance().now().toLocal();
    std::optional<DateTime> updatedAt = std::nullopt;

    // The preference key of a coach: "coach_preferences_" and the coach id.
    static QString preferenceKey(const QString& coachId);

    static CoachPreferences defaults(const QString& coachId, const Clock& clock = Clock::instance());
    // Throws RowFormatException for a missing coach id or a value of the wrong kind.
    static CoachPreferences fromJson(const Json& map, const Clock& clock = Clock::instance());
    // Throws FormatException when the text is not JSON or not an object.
    static CoachPreferences fromJsonString(const QString& text, const Clock& clock = Clock::instance());
    Json toJson() const;
    QString toJsonString() const;

    // The fifteen settings from coachId to loadSpikeThreshold; the two times take no part.
    bool operator==(const CoachPreferences& o) const;
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
