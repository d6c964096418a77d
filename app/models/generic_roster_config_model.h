#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// How many generic players a session of a sport and activity may carry.
class GenericRosterConfigModel {
public:
    std::optional<QString> sport;
    std::optional<QString> session_type; // compared with a session's activity
    std::optional<int64_t> max_players;  // any number of the row, cut toward zero

    static GenericRosterConfigModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    bool operator==(const GenericRosterConfigModel&) const = default;
    size_t hashCode() const;
    QString toString() const;

    // The cap of the first rule matching sport and session type, case-insensitively.
    static std::optional<int64_t> resolveMaxPlayers(const std::vector<GenericRosterConfigModel>& rules,
                                                    const std::optional<QString>& sport,
                                                    const std::optional<QString>& sessionType);
};

} // namespace kv
