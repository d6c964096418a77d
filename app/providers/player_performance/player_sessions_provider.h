#pragma once

#include "app/models/session_data_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <tuple>
#include <vector>

namespace kv {

// How many of a player's newest rows.
struct PlayerSessionsKey {
    int limit = 0;
    QString playerId;

    bool operator==(const PlayerSessionsKey&) const = default;
    friend bool operator<(const PlayerSessionsKey& a, const PlayerSessionsKey& b) {
        return std::tie(a.limit, a.playerId) < std::tie(b.limit, b.playerId);
    }
    // "limit, playerId"
    QString toString() const;
};

// The player's `limit` newest full-session rows, newest session first, whatever their age.
// Failures become the holder's error.
extern const FutureProviderFamily<std::vector<SessionDataModel>, PlayerSessionsKey> playerSessionsProvider;

} // namespace kv
