#pragma once

// The partial updates of a player's profile and of a team membership.

#include <QString>
#include <optional>

namespace kv {

// One column of a partial update: absent keeps the stored value, an empty inner value clears it
// (sent as null), a value replaces it.
template <typename T>
using ColumnUpdate = std::optional<std::optional<T>>;
template <typename T>
ColumnUpdate<T> clearedColumn() {
    return std::optional<T>();
}

// Named arguments of TeamService::updateManagedPlayer.
struct ManagedPlayerUpdate {
    ColumnUpdate<QString> firstName = std::nullopt;
    ColumnUpdate<QString> lastName = std::nullopt;
    ColumnUpdate<QString> ageGroup = std::nullopt;
    ColumnUpdate<QString> contactNumber = std::nullopt;
    ColumnUpdate<QString> school = std::nullopt;
    ColumnUpdate<QString> club = std::nullopt;
    ColumnUpdate<QString> idNumber = std::nullopt;
    ColumnUpdate<double> heightCm = std::nullopt;
    ColumnUpdate<double> weightKg = std::nullopt;
};

// Named arguments of TeamService::updateTeamPlayer; the role is always sent.
struct TeamPlayerUpdate {
    QString teamPlayerId;
    ColumnUpdate<QString> jerseyNumber = std::nullopt;
    std::optional<QString> role = std::nullopt;
    ColumnUpdate<QString> notes = std::nullopt;
};

} // namespace kv
