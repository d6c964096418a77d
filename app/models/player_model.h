#pragma once

#include "app/models/material_icon.h"
#include "app/models/sport_option_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class UserModel;

// A player as the player table holds it, with the totals the player queries add.
class PlayerModel {
public:
    std::optional<QString> id;
    std::optional<QString> user_id;
    std::optional<QString> preferred_sport;
    std::optional<QString> position;
    std::optional<QString> age_group;
    std::optional<QString> school;
    std::optional<QString> club;
    std::optional<QString> id_number;
    std::optional<QString> contact_number;
    std::optional<QString> team_id;
    std::shared_ptr<const UserModel> user;
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<bool> is_managed;
    std::optional<bool> is_generic;
    std::optional<double> personal_max_speed_ms;
    std::optional<DateTime> last_max_speed_date;
    std::optional<DateTime> date_of_birth;
    std::optional<double> weight_kg;
    std::optional<double> height_cm;
    std::optional<double> acwr_current;
    std::optional<double> hmld_7d_avg;
    std::optional<double> hmld_28d_avg;
    std::optional<double> explosive_7d_avg;
    std::optional<double> explosive_28d_avg;
    std::optional<DateTime> acwr_updated_at;
    std::optional<DateTime> last_session_date;
    std::optional<QString> load_risk_level;
    std::optional<int64_t> session_count;
    std::optional<double> total_distance_m;
    std::optional<std::vector<PlayerSportModel>> sports;

    // Session totals fall back to "session_data_aggregate" and "last_session".
    static PlayerModel fromMap(const Json& row);
    // "date_of_birth" is written as the date alone ("2005-03-14").
    Json toMap() const;
    QString toJson() const;

    // Compares id, user_id, preferred_sport, position, age_group, school, club, id_number,
    // contact_number, team_id, personal_max_speed_ms, last_max_speed_date and user.
    bool operator==(const PlayerModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    // Never empty: the managed names, else the user's names, else "Unknown Player".
    QString displayName() const;
    // "Player <n>" for a numbered generic player, else displayName().
    QString shortDisplayName() const;
    MaterialIcon sportIcon() const;
    uint32_t getColorForSport() const; // ARGB
};

} // namespace kv
