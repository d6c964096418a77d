#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <memory>
#include <optional>

namespace kv {

// One entry of an enumerated backend list (value, title), such as the sports.
class SportOptionModel {
public:
    QString value;
    QString title;

    static SportOptionModel fromMap(const Json& row); // both keys required
    Json toMap() const;
    QString toJson() const;
    bool operator==(const SportOptionModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

struct PlayerSportModelPatch {
    std::optional<bool> is_primary = std::nullopt;
    std::optional<QString> player_id = std::nullopt;
};

// One sport of a player.
class PlayerSportModel {
public:
    std::optional<QString> id;
    std::optional<QString> player_id;
    QString sport_value;
    bool is_primary = false;
    std::shared_ptr<const SportOptionModel> sport; // nested "sport"
    std::optional<DateTime> created_at;

    static PlayerSportModel fromMap(const Json& row);
    Json toMap() const; // without the nested sport
    // The insert object: player_id, sport_value, is_primary.
    Json toInsertInput() const;
    QString toJson() const;
    PlayerSportModel copyWith(const PlayerSportModelPatch& p) const;
    // Compares id, player_id, sport_value and is_primary.
    bool operator==(const PlayerSportModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

// One preferred sport of a user.
class UserPreferredSportModel {
public:
    std::optional<QString> id;
    std::optional<QString> user_id;
    QString sport_value;
    std::shared_ptr<const SportOptionModel> sport; // nested "sports_enum"
    std::optional<DateTime> created_at;

    static UserPreferredSportModel fromMap(const Json& row);
    Json toMap() const; // without the nested sport
    QString toJson() const;
    // Compares id, user_id and sport_value.
    bool operator==(const UserPreferredSportModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

// One playing position of a sport.
class SportPositionModel {
public:
    QString id;
    std::optional<QString> position;
    std::optional<QString> sportName;     // row key "sport"
    std::optional<QString> positionGroup; // row key "position_group"
    std::shared_ptr<const SportOptionModel> sport; // nested "sport_enum"

    static SportPositionModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    bool operator==(const SportPositionModel& o) const;
    size_t hashCode() const;
    QString toString() const;
};

// One playing category (age group); the label falls back to the code.
class PlayingCategoryModel {
public:
    QString code;
    QString label;

    static PlayingCategoryModel fromGraphql(const Json& row);
    bool operator==(const PlayingCategoryModel&) const = default;
    QString toString() const;
};

} // namespace kv
