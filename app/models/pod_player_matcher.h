#pragma once

#include "app/models/session_model.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// A session player found by jersey number.
class MatchedSessionPlayer {
public:
    QString playerId;
    QString playerName;
    QString teamName;

    bool operator==(const MatchedSessionPlayer&) const = default;
    size_t hashCode() const;
    QString toString() const; // "MatchedSessionPlayer(playerId: …, playerName: …, teamName: …)"
};

enum class AutoAssignKind { noConfig, noMatch, confirmed, redirect, multipleMatches };

// Whose recording a pod holds, by the jersey number of its configuration.
class AutoAssignDecision {
public:
    AutoAssignKind kind = AutoAssignKind::noConfig;
    std::optional<int64_t> jerseyNumber;                // absent for noConfig
    std::optional<MatchedSessionPlayer> matchedPlayer;  // confirmed and redirect
    std::vector<MatchedSessionPlayer> candidates;       // multipleMatches

    bool operator==(const AutoAssignDecision&) const = default;
};

class PodPlayerMatcher {
public:
    static AutoAssignDecision decide(const QString& playerId, std::optional<int64_t> jerseyNumber,
                                     const SessionModel& session);
    // The active members of the session's teams with that number, each player once.
    static std::vector<MatchedSessionPlayer> findSessionPlayersByJersey(const SessionModel& session,
                                                                        int64_t jerseyNumber);
};

} // namespace kv
