#pragma once

#include "app/models/session_data_model.h"
#include "app/models/session_model.h"

#include <QString>
#include <optional>

namespace kv {

// One listed player of a session: the session player row joined with the player's full-session
// metric row and active pod assignment.
struct MergedPlayer {
    QString playerId{};        // "" when the nested player record has no id
    QString sessionPlayerId{}; // the session player row's id
    QString displayName{};
    std::optional<QString> position = std::nullopt;        // the player's own position
    std::optional<QString> sessionPosition = std::nullopt; // the position in this session
    std::optional<bool> isStarter = std::nullopt;          // none: no lineup set
    std::optional<SessionDataModel> sessionData = std::nullopt;
    std::optional<PlayerPodAssignmentModel> podAssignment = std::nullopt;

    // The player has a stored full-session row.
    bool hasData() const { return sessionData.has_value() && sessionData->id.has_value(); }
};

} // namespace kv
