#pragma once

#include <QString>
#include <optional>

namespace kv {

// How an attempt to make a player ended: the new player's id when it was made.
struct CreatePlayerResult {
    std::optional<QString> playerId;
    bool success = false;
};

} // namespace kv
