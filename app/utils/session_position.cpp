/*
 * Picks a player's position from three sources, the first non-empty one winning. The enrolment is
 * the last parameter but is tried second, and a text of spaces counts as non-empty.
 */
#include "app/utils/session_position.h"

namespace kv {

std::optional<QString> effectiveSessionPosition(const std::optional<QString>& sessionDataPosition,
                                                const std::optional<QString>& playerPosition,
                                                const std::optional<QString>& sessionPlayerPosition) {
    if (sessionDataPosition && !sessionDataPosition->isEmpty()) return sessionDataPosition;
    if (sessionPlayerPosition && !sessionPlayerPosition->isEmpty()) return sessionPlayerPosition;
    return playerPosition;
}

} // namespace kv
