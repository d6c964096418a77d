#pragma once

#include "app/models/session_drill_model.h"
#include "app/models/session_event_model.h"
#include "app/models/session_segment_model.h"
#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PlayerModel;
class PodModel;
class TeamModel;

enum class SessionActivityType { training, match };
enum class SessionPlayerStatus { confirmed, attended, absent, injured };

QString rowText(SessionActivityType t);   // "training", "match"
QString displayName(SessionActivityType t); // "Training", "Match"
QString toString(SessionActivityType t);  // "SessionActivityType.training"
QString rowText(SessionPlayerStatus s);   // "confirmed", ...
QString toString(SessionPlayerStatus s);

// None for an absent text; an unknown text gives `training`.
std::optional<SessionActivityType> sessionActivityTypeFromString(const std::optional<QString>& text);
// An unknown text gives `confirmed`.
SessionPlayerStatus sessionPlayerStatusFromString(const QString& text);

// One row of session_teams.
class SessionTeamModel {
public:
    QString id;
    QString session_id;
    QString team_id;
    DateTime added_at;
    std::optional<QString> added_by_user_id;
    std::optional<DateTime> created_at;
    std::shared_ptr<const TeamModel> team;

    static SessionTeamModel fromMap(const Json& row, const Clock& clock = Clock::instance());
    Json toMap() const;
    QString toJson() const;
    bool operator==(const SessionTeamModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

// One row of session_players: a player's place in the session.
class SessionPlayerModel {
public:
    QString id;
    QString session_id;
    QString player_id;
    SessionPlayerStatus status = SessionPlayerStatus::confirmed;
    DateTime invited_at;
    std::optional<DateTime> responded_at;
    std::optional<DateTime> attended_at;
    std::optional<QString> notes;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    std::optional<QString> position;
    std::optional<bool> is_starter;
    std::optional<QString> category_at_session;
    std::optional<int64_t> age_at_session;
    std::shared_ptr<const PlayerModel> player;

    static SessionPlayerModel fromMap(const Json& row, const Clock& clock = Clock::instance());
    Json toMap() const;
    QString toJson() const;
    bool operator==(const SessionPlayerModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

// One row of player_pod_assignments: a pod handed to a player for the session.
class PlayerPodAssignmentModel {
public:
    QString id;
    QString session_id;
    QString player_id;
    QString pod_id;
    DateTime assigned_at;
    std::optional<QString> assigned_by_user_id;
    std::optional<DateTime> unassigned_at;
    std::optional<QString> notes;
    std::optional<QString> source_filename;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    std::shared_ptr<const PodModel> pod;
    std::shared_ptr<const PlayerModel> player;

    static PlayerPodAssignmentModel fromMap(const Json& row, const Clock& clock = Clock::instance());
    Json toMap() const;
    QString toJson() const;
    bool operator==(const PlayerPodAssignmentModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

struct SessionModelPatch {
    std::optional<QString> activity = std::nullopt;
    std::optional<bool> ball_in_play = std::nullopt;
    std::optional<DateTime> date = std::nullopt;
    std::optional<int64_t> expected_duration_minutes = std::nullopt;
    std::optional<QString> id = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> session_classification = std::nullopt;
    std::optional<QString> session_intensity = std::nullopt;
    std::optional<QString> sport = std::nullopt;
    std::optional<DateTime> start_time = std::nullopt;
};

// A training or match session with its nested child rows.
class SessionModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> user_id;
    std::optional<DateTime> date; // local time
    std::optional<QString> activity;
    std::optional<QString> sport;
    std::optional<QString> pod_id; // "" when read from a row without one
    std::optional<DateTime> start_time; // local time
    std::optional<DateTime> end_time;   // local time
    std::optional<std::vector<SegmentModel>> session_segments;
    std::optional<QString> session_classification;
    std::optional<QString> session_intensity;
    std::optional<int64_t> expected_duration_minutes;
    std::optional<bool> ball_in_play;
    std::optional<QString> template_id;
    QString session_status = QStringLiteral("planned");
    std::optional<std::vector<SessionDrillModel>> session_drills;
    std::optional<std::vector<SessionMatchPeriodModel>> session_match_periods;
    std::optional<std::vector<SessionTeamModel>> session_teams;
    std::optional<std::vector<SessionPlayerModel>> session_players;
    std::optional<std::vector<PlayerPodAssignmentModel>> player_pod_assignments;
    std::optional<std::vector<SessionEventModel>> session_events;
    // From "session_data_aggregate" over the full-session rows; never a format error.
    std::optional<double> aggregate_player_load;
    std::optional<double> aggregate_distance_m;
    std::optional<double> aggregate_max_speed_ms;
    std::optional<int64_t> aggregate_row_count;

    // The clock gives "now" to child rows without their creation times.
    static SessionModel fromMap(const Json& row, const Clock& clock = Clock::instance());
    // date, start_time and end_time as epoch milliseconds; the aggregates are not written.
    Json toMap() const;
    QString toJson() const;
    // An absent value keeps the current one; lists, aggregates and other fields are kept.
    SessionModel copyWith(const SessionModelPatch& p) const;
    // The aggregates take no part; an absent list differs from an empty one.
    bool operator==(const SessionModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    SessionActivityType activityType() const;
    bool isMatch() const;
};

} // namespace kv
