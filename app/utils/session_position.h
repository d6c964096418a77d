#pragma once

#include <QString>
#include <optional>

namespace kv {

// A player's position in one session: the metric row's position when it is not empty, else the
// enrolment's when it is not empty, else the player's own (unchanged, possibly empty or none).
std::optional<QString> effectiveSessionPosition(const std::optional<QString>& sessionDataPosition,
                                                const std::optional<QString>& playerPosition,
                                                const std::optional<QString>& sessionPlayerPosition);

} // namespace kv
