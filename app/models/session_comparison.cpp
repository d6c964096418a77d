/*
 * Lines up several sessions player by player and finds a label for each player.
 * SessionComparisonSummary collects the player ids of the aggregates and builds one
 * PlayerComparison per id, which reads that player's row from each aggregate into lists indexed by
 * session. Names are searched in the sessions, then in the session-data rows, then in a caller's
 * name map, and a candidate counts only if isResolvedFor accepts it. Absent rows and values stay
 * in the lists as empty entries, which keeps the indexes of the lists and the aggregates in step.
 */
#include "app/models/session_comparison.h"

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"

#include <QSet>

namespace kv {

namespace {

const QString kUnknownPlayer = QStringLiteral("unknown player");

// Expects trimmed text, since surrounding spaces would defeat the comparison.
bool isUnknownLabel(const QString& trimmed) { return trimmed.compare(kUnknownPlayer, Qt::CaseInsensitive) == 0; }

// Rejects labels that name nobody: absent, blank, the player's own id or "unknown player" in any
// letter case. For id "p5" the label " p5 " is rejected too, because it is trimmed first.
bool isResolvedFor(const std::optional<QString>& label, const QString& playerId) {
    if (!label) return false;
    const QString t = label->trimmed();
    return !t.isEmpty() && t != playerId && !isUnknownLabel(t);
}

// Blank parts are dropped before joining, so "  Sam  " with no last name gives "Sam" without a
// trailing space.
std::optional<QString> givenNames(const PlayerModel& p) {
    QStringList parts;
    for (const auto& part : {p.first_name, p.last_name}) {
        if (!part) continue;
        const QString t = part->trimmed();
        if (!t.isEmpty()) parts << t;
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> resolvedFor(const PlayerModel* player, const QString& playerId) {
    auto label = resolvedPlayerDisplayLabel(player);
    return isResolvedFor(label, playerId) ? label : std::nullopt;
}

// A matching entry without a usable label does not end the search; a later entry for the same
// player may still supply one.
std::optional<QString> labelFromSessionPlayers(const SessionModel& s, const QString& playerId) {
    if (!s.session_players) return std::nullopt;
    for (const auto& sp : *s.session_players) {
        if (sp.player_id != playerId) continue;
        if (auto label = resolvedFor(sp.player.get(), playerId)) return label;
    }
    return std::nullopt;
}

std::optional<QString> labelFromTeamRosters(const SessionModel& s, const QString& playerId) {
    if (!s.session_teams) return std::nullopt;
    for (const auto& st : *s.session_teams) {
        if (!st.team) continue;
        const TeamModel& team = *st.team;
        if (team.teamPlayers) {
            for (const auto& m : *team.teamPlayers) {
                // Either id is enough, so a membership matches even when just its attached player
                // carries the id.
                const bool matches = m.player_id == playerId || (m.player && m.player->id == playerId);
                if (!matches) continue;
                if (auto label = resolvedFor(m.player.get(), playerId)) return label;
            }
        }
        if (team.players) {
            for (const auto& p : *team.players) {
                if (p.id != playerId) continue;
                if (auto label = resolvedFor(&p, playerId)) return label;
            }
        }
    }
    return std::nullopt;
}

// An empty reader has to be caught here, as calling an empty std::function throws.
std::optional<double> readOf(const ComparisonMetric& m, const SessionDataModel* row) {
    if (!row || !m.readValue) return std::nullopt;
    return m.readValue(*row);
}

} // namespace

std::optional<QString> resolvedPlayerDisplayLabel(const PlayerModel* player) {
    if (!player) return std::nullopt;
    const QString name = player->displayName().trimmed();
    if (name.isEmpty() || isUnknownLabel(name)) return givenNames(*player);
    return name;
}

QString resolveComparePlayerName(const QString& playerId, const std::vector<std::shared_ptr<const SessionModel>>& sessions,
                                 const std::vector<SessionMetricsAggregate>& aggregates,
                                 const PlayerNameMap& playerNameMap,
                                 const std::shared_ptr<const PlayerModel>& sessionDataPlayer) {
    // With an empty id the session search is skipped, so entries whose id is also empty cannot
    // lend their name.
    if (!playerId.isEmpty()) {
        for (const auto& s : sessions) {
            if (!s) continue;
            if (auto label = labelFromSessionPlayers(*s, playerId)) return label->trimmed();
            if (auto label = labelFromTeamRosters(*s, playerId)) return label->trimmed();
        }
    }
    const PlayerModel* player = sessionDataPlayer.get();
    // A player passed in by the caller shuts out the rows, even if that player turns out to have
    // no usable label; the name map is then next.
    if (!player) {
        for (const auto& a : aggregates) {
            const SessionDataModel* row = a.getPlayerData(playerId);
            // Stops at the first row that has a player attached, whether or not its label
            // resolves.
            if (row && row->player) {
                player = row->player.get();
                break;
            }
        }
    }
    std::optional<QString> candidate = resolvedPlayerDisplayLabel(player);
    if (!isResolvedFor(candidate, playerId)) {
        auto it = playerNameMap.constFind(playerId);
        candidate = it == playerNameMap.constEnd() ? std::nullopt : std::optional<QString>(*it);
        // The map's label passes the same check, so an entry that merely repeats the id ends as
        // "Unknown player".
        if (!isResolvedFor(candidate, playerId)) return QStringLiteral("Unknown player");
    }
    return candidate->trimmed();
}

PlayerNameMap comparePlayerNameMapFromTeams(const std::vector<TeamModel>& teams) {
    PlayerNameMap out;
    // Keeps the first usable label per id. A player without one takes no slot, so a later team can
    // still name that id.
    auto offer = [&out](const PlayerModel* player, const std::optional<QString>& fallbackId) {
        // The membership's id is used when the player is null or has no id value; an id that is
        // present but empty is kept and skipped on the next line.
        const QString id = (player && player->id) ? *player->id : fallbackId.value_or(QString());
        if (id.isEmpty() || out.contains(id)) return;
        if (auto label = resolvedFor(player, id)) out.insert(id, *label);
    };
    for (const auto& team : teams) {
        if (team.teamPlayers) {
            for (const auto& m : *team.teamPlayers) offer(m.player.get(), m.player_id);
        }
        if (team.players) {
            for (const auto& p : *team.players) offer(&p, std::nullopt);
        }
    }
    return out;
}

PlayerComparison PlayerComparison::fromAggregates(const QString& playerId,
                                                  const std::vector<SessionMetricsAggregate>& aggregates,
                                                  const ComparisonMetrics& columns, const PlayerNameMap& playerNameMap) {
    std::vector<std::shared_ptr<const SessionModel>> sessions;
    sessions.reserve(aggregates.size());
    for (const auto& a : aggregates) sessions.push_back(a.session);

    PlayerComparison c;
    c.playerId = playerId;
    c.playerName = resolveComparePlayerName(playerId, sessions, aggregates, playerNameMap);

    std::vector<const SessionDataModel*> rows;
    rows.reserve(aggregates.size());
    // A session without this player adds a null pointer, which holds its place in the lists built
    // below.
    for (const auto& a : aggregates) rows.push_back(a.getPlayerData(playerId));

    // Takes a pointer to an optional member and reads it from each row. A player seen only in the
    // second of two sessions, with 3000 there, gets {absent, 3000}.
    auto list = [&rows](auto member) {
        OptionalValues out;
        out.reserve(rows.size());
        for (const auto* r : rows) out.push_back(r ? r->*member : std::nullopt);
        return out;
    };
    c.totalDistance = list(&SessionDataModel::total_distance_m);
    c.hmldDistance = list(&SessionDataModel::hmld_distance_m);
    c.hsrDistance = list(&SessionDataModel::hsr_distance_m);
    c.loadScore = list(&SessionDataModel::load_score);
    c.topSpeed = list(&SessionDataModel::max_speed_ms);

    c.valuesByKey.reserve(columns.size());
    // A column without a reader still gets an entry of absent values, so valuesFor stops there and
    // does not go on to a named list.
    for (const auto& col : columns) {
        OptionalValues values;
        values.reserve(rows.size());
        for (const auto* r : rows) values.push_back(readOf(col, r));
        c.valuesByKey.emplace_back(col.key, std::move(values));
    }
    return c;
}

OptionalValues PlayerComparison::valuesFor(const QString& key) const {
    for (const auto& [k, values] : valuesByKey) {
        if (k == key) return values;
    }
    if (key == QLatin1String("total_distance_m")) return totalDistance;
    if (key == QLatin1String("hmld_distance_m")) return hmldDistance;
    if (key == QLatin1String("hsr_distance_m")) return hsrDistance;
    if (key == QLatin1String("load_score")) return loadScore;
    if (key == QLatin1String("max_speed_ms")) return topSpeed;
    // totalDistance has one entry per session, so its size gives the right number of absent
    // values.
    return OptionalValues(totalDistance.size());
}

SessionComparisonSummary SessionComparisonSummary::fromAggregates(std::vector<SessionMetricsAggregate> aggregates,
                                                                  const ComparisonMetrics& columns,
                                                                  const PlayerNameMap& playerNameMap) {
    // The aggregates are dropped as well, so a single session yields a summary that is empty
    // throughout.
    if (aggregates.size() < 2) return {};
    // The vector keeps first-seen order and the set makes the duplicate check quick: p1, p2
    // followed by p2, p3 gives p1, p2, p3.
    std::vector<QString> union_;
    QSet<QString> seen;
    for (const auto& a : aggregates) {
        for (const auto& id : a.playerIds) {
            if (id.isEmpty() || seen.contains(id)) continue;
            seen.insert(id);
            union_.push_back(id);
        }
    }
    SessionComparisonSummary s;
    s.playerComparisons.reserve(union_.size());
    for (const auto& id : union_) {
        s.playerComparisons.push_back(PlayerComparison::fromAggregates(id, aggregates, columns, playerNameMap));
    }
    // Moved only after the loop, since each player comparison reads the aggregates.
    s.aggregates = std::move(aggregates);
    return s;
}

} // namespace kv
