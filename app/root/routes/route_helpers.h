#pragma once

// Argument readers of the route table: typed extras, the comparison ids and the per-route
// redirects that look at the extra.

#include "platform/router/router.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// A value read from a map extra: absent, present with the wanted type, or present with another
// type (a caller's mistake the page reports instead of building on it).
template <typename T>
struct ExtraField {
    const T* value = nullptr;
    bool wrongType = false;
};

template <typename T>
ExtraField<T> extraField(const RouterState& state, const QString& key) {
    ExtraField<T> f;
    const auto* map = state.extraAs<ExtraMap>();
    if (!map) return f;
    auto it = map->find(key);
    if (it == map->end() || !it->second.has_value()) return f;
    f.value = std::any_cast<T>(&it->second);
    f.wrongType = f.value == nullptr;
    return f;
}

// The extra as text (empty text when there is none or it is not text).
QString extraText(const RouterState& state);

// The ordered, de-duplicated session ids of /sessions/compare ("ids", else "sessions").
QStringList parseCompareSessionIds(const RouterState& state);
QStringList parseCompareSessionIds(const QString& location);

// "/sessions/details/<id>" unless the extra map carries its GPS points.
std::optional<QString> snippingRedirect(const QString& sessionId, const RouterState& state);
// "/players" when the extra's player (the extra itself or its "player") is a generic player.
std::optional<QString> genericPlayerDetailRedirect(const RouterState& state);
// "/teams" for the generic team's id.
std::optional<QString> genericTeamDetailRedirect(const QString& teamId);

} // namespace kv
