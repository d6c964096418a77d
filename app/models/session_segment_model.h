#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct SegmentModelPatch {
    std::optional<double> start = std::nullopt;
    std::optional<double> end = std::nullopt;
    std::optional<QString> player_id = std::nullopt;
};

// A named window of a session's recording; start and end are percentages (0 to 100) of the
// point sequence. Without a player it applies to every player of the session.
class SegmentModel {
public:
    std::optional<QString> id;
    std::optional<QString> session_id;
    std::optional<QString> player_id;
    std::optional<QString> title;
    std::optional<double> start;
    std::optional<double> end;

    static SegmentModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    // Cannot clear player_id: an absent value keeps the current one.
    SegmentModel copyWith(const SegmentModelPatch& p) const;
    bool operator==(const SegmentModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// The segments of one player: his own copies when he has any, else the session-wide ones (a
// player's copies stand in for the session-wide segments they were made from), in list order.
std::vector<SegmentModel> segmentsOfPlayer(const std::vector<SegmentModel>& segments, const QString& playerId);

} // namespace kv
