/*
 * Reads typed arguments out of a router state and turns some of them into redirects. The redirect
 * functions return a location to go to instead, or nullopt to let the route open.
 */
#include "app/root/routes/route_helpers.h"
#include "app/config/route_paths.h"

#include "app/models/gps_data_point.h"
#include "app/models/player_model.h"
#include "app/models/team_model.h"

#include <vector>

namespace kv {

QString extraText(const RouterState& state) {
    if (const auto* text = state.extraAs<QString>()) return *text;
    return {};
}

QStringList parseCompareSessionIds(const RouterState& state) {
    QString raw;
    auto ids = state.queryParam(QStringLiteral("ids"));
    // A blank "ids" falls back to "sessions". The chosen text keeps its first-seen order, so "b,
    // a,,b" gives b and a.
    if (ids && !ids->trimmed().isEmpty()) raw = *ids;
    else raw = state.queryParam(QStringLiteral("sessions")).value_or(QString());
    QStringList out;
    for (const QString& piece : raw.split(QLatin1Char(','))) {
        const QString id = piece.trimmed();
        if (!id.isEmpty() && !out.contains(id)) out << id;
    }
    return out;
}

QStringList parseCompareSessionIds(const QString& location) {
    RouterState s;
    s.queryParameters = GoRouter::queryOf(location);
    return parseCompareSessionIds(s);
}

std::optional<QString> snippingRedirect(const QString& sessionId, const RouterState& state) {
    // A value of another type also reads as null, so it redirects just as a missing one does.
    if (extraField<SharedGpsPoints>(state, QStringLiteral("gpsDataPoints")).value) return std::nullopt;
    return paths::sessionDetails(sessionId);
}

std::optional<QString> genericPlayerDetailRedirect(const RouterState& state) {
    const PlayerModel* player = state.extraAs<PlayerModel>();
    if (!player) player = extraField<PlayerModel>(state, QStringLiteral("player")).value;
    // An unset is_generic counts as not generic.
    if (player && player->is_generic.value_or(false)) return paths::players();
    return std::nullopt;
}

std::optional<QString> genericTeamDetailRedirect(const QString& teamId) {
    if (teamId == QLatin1String(kGenericTeamId)) return paths::teams();
    return std::nullopt;
}

} // namespace kv
