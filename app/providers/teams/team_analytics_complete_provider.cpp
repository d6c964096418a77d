/*
 * Turns a team's raw session rows into one set of totals, averages, counts and a daily trend. The
 * loader fetches the rows from a start time on and hands them to a worker, where each is parsed,
 * unreadable ones are counted, and duplicates are reduced to one. The remaining vector is then
 * grouped by player, session, position and day through pointers into it, so it must not change
 * while the groups are in use. The finished result is shared as a pointer to const.
 */
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/load_management/analytics_aggregation.h"
#include "app/services/service_support.h"
#include "app/services/team_analytics_rows.h"
#include "platform/base/clock.h"

#include <QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QSet>
#include <algorithm>

namespace kv {

namespace {


using Measured = std::optional<double>;

// The measures are optional so that "not measured" stays distinct from a measured zero all the way
// to the mean, sum and max helpers.
struct TaRow {
    std::optional<QString> playerId;
    QString name;
    std::optional<QString> sessionId;
    std::optional<DateTime> date;
    std::optional<QString> sessionType, intensity, source, position;
    Measured distance, hmld, sprints, maxSpeed, accelerations, decelerations, hie, load;
};

// A text field: absent or null gives none; any other kind makes the row unreadable.
bool taText(const Json& row, const char* key, std::optional<QString>& out) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = toQString(it->get<std::string>());
    return true;
}

// Unlike taText, a value of the wrong kind gives none here and the row is kept; one bad measure
// does not cost the others.
Measured taNumber(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

QString taNamePart(const Json& player, const char* key) {
    const auto it = player.find(key);
    if (it == player.end() || it->is_null()) return QString();
    if (it->is_string()) return toQString(it->get<std::string>());
    // A name part that is neither text nor null is rendered as text, so it does not make the row
    // unreadable.
    return jsonText(*it);
}

std::optional<DateTime> taDate(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return DateTime::tryParse(toQString(v.get<std::string>()));
}

// The parsed row, or none when it is not one.
std::optional<TaRow> taParse(const Json& raw) {
    if (!raw.is_object()) return std::nullopt;
    TaRow r;
    if (!taText(raw, "player_id", r.playerId) || !taText(raw, "session_type", r.sessionType) ||
        !taText(raw, "session_intensity", r.intensity) || !taText(raw, "data_source", r.source) ||
        !taText(raw, "position", r.position))
        return std::nullopt;
    // Upper-cased so that "high" and "HIGH" fall under one key when intensities are counted.
    if (r.intensity) r.intensity = r.intensity->toUpper();
    // A named null for the conditional below: both branches are then const lvalues, and `p` binds
    // to one without copying the player object.
    const Json null;
    const auto player = raw.find("player");
    const bool playerAbsent = player == raw.end() || player->is_null();
    // An absent or null player is accepted, but one of another kind rejects the whole row; the
    // session below follows the same rule.
    if (!playerAbsent && !player->is_object()) return std::nullopt;
    const Json& p = playerAbsent ? null : *player;
    // Trimming covers a missing part: "Ana" with no last name gives "Ana " and then "Ana", and
    // with both missing the lone space becomes empty and turns into "Unknown".
    r.name = p.is_object() ? (taNamePart(p, "first_name") + QLatin1Char(' ') + taNamePart(p, "last_name")).trimmed() : QString();
    if (r.name.isEmpty()) r.name = QStringLiteral("Unknown");
    const auto session = raw.find("session");
    const bool sessionAbsent = session == raw.end() || session->is_null();
    if (!sessionAbsent && !session->is_object()) return std::nullopt;
    if (!sessionAbsent) {
        if (!taText(*session, "id", r.sessionId)) return std::nullopt;
        const Json date = session->value("date", Json());
        // The start time stands in only when the date is absent or null; a date that is present
        // but cannot be parsed leaves the row undated.
        r.date = taDate(date.is_null() ? session->value("start_time", Json()) : date);
    }
    r.distance = taNumber(raw, "total_distance_m");
    r.hmld = taNumber(raw, "hmld_distance_m");
    r.sprints = taNumber(raw, "sprint_efforts");
    r.maxSpeed = taNumber(raw, "max_speed_ms");
    r.accelerations = taNumber(raw, "accelerations_3ms");
    r.decelerations = taNumber(raw, "decelerations_3ms");
    r.hie = taNumber(raw, "hie_count");
    r.load = taNumber(raw, "load_score");
    return r;
}

// One row per (session, player), the longest distance winning; rows without both ids after.
std::vector<TaRow> taDedupe(std::vector<TaRow> rows) {
    std::vector<TaRow> keyed, loose;
    QHash<QString, std::size_t> at;
    keyed.reserve(rows.size());
    for (TaRow& r : rows) {
        if (!r.sessionId || !r.playerId) {
            loose.push_back(std::move(r));
            continue;
        }
        // The null character keeps the two ids apart: without it, session "a1" with player "2" and
        // session "a" with player "12" would both give "a12".
        const QString key = *r.sessionId + QChar(0) + *r.playerId;
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            // The size is read before the push, so it is the index the row is about to take.
            at.insert(key, keyed.size());
            keyed.push_back(std::move(r));
        } else if (r.distance.value_or(0) > keyed[*found].distance.value_or(0)) {
            // The whole row is replaced, not merged, and keeps the slot of the first one. A
            // missing distance counts as 0 and ties keep the earlier row: distances none, 4000,
            // 5200, 5200 leave the third row.
            keyed[*found] = std::move(r);
        }
    }
    // Without both ids a row cannot be recognised as a duplicate, so these are all kept.
    for (TaRow& r : loose) keyed.push_back(std::move(r));
    return keyed;
}

// `pick` is a pointer to a member of TaRow. Missing measures are passed on as none, giving one
// entry per row.
template <typename F>
std::vector<Measured> taValues(const std::vector<const TaRow*>& rows, F pick) {
    std::vector<Measured> out;
    out.reserve(rows.size());
    for (const TaRow* r : rows) out.push_back(r->*pick);
    return out;
}

// Counts the different values present; rows without the field add nothing, while an empty text
// counts as a value.
template <typename F>
int taDistinct(const std::vector<const TaRow*>& rows, F key) {
    QSet<QString> seen;
    for (const TaRow* r : rows)
        if (const std::optional<QString>& k = r->*key) seen.insert(*k);
    return int(seen.size());
}

// Groups in order of first appearance.
template <typename K>
std::vector<std::vector<const TaRow*>> taGroup(const std::vector<TaRow>& rows, K key) {
    // Rows without a key join no group, and a group is created only together with its first row,
    // so callers may use front() unchecked. The pointers refer to elements of `rows`, which has to
    // outlive the groups.
    std::vector<std::vector<const TaRow*>> groups;
    QHash<QString, std::size_t> at;
    for (const TaRow& r : rows) {
        const std::optional<QString> k = key(r);
        if (!k) continue;
        auto found = at.constFind(*k);
        // The comma order matters: the insert reads groups.size() before the new group is
        // appended, so the stored index is that of the new group.
        if (found == at.constEnd()) found = at.insert(*k, groups.size()), groups.emplace_back();
        groups[*found].push_back(&r);
    }
    return groups;
}

// Pairs of key and count in order of first appearance, leaving out missing and empty keys: HIGH,
// LOW, HIGH gives (HIGH, 2), (LOW, 1).
TeamCounts taCountBy(const std::vector<TaRow>& rows, std::optional<QString> (*key)(const TaRow&)) {
    TeamCounts out;
    QHash<QString, std::size_t> at;
    for (const TaRow& r : rows) {
        const std::optional<QString> k = key(r);
        if (!k || k->isEmpty()) continue;
        const auto found = at.constFind(*k);
        if (found == at.constEnd()) {
            at.insert(*k, out.size());
            out.emplace_back(*k, 1);
        } else {
            ++out[*found].second;
        }
    }
    return out;
}

// Takes in every deduplicated row, even those without a player or session id, so rowCount can
// exceed what the groups cover. Two sessions with the same three players in each give 2 sessions,
// 3 players and 6 rows.
TeamOverview taOverview(const std::vector<const TaRow*>& all) {
    TeamOverview o;
    o.sessionCount = taDistinct(all, &TaRow::sessionId);
    o.playerCount = taDistinct(all, &TaRow::playerId);
    o.rowCount = int(all.size());
    const auto distance = taValues(all, &TaRow::distance), hmld = taValues(all, &TaRow::hmld),
               sprints = taValues(all, &TaRow::sprints), hie = taValues(all, &TaRow::hie);
    o.avgDistance = meanMeasured(distance);
    o.totalDistance = sumMeasured(distance);
    o.avgHmld = meanMeasured(hmld);
    o.totalHmld = sumMeasured(hmld);
    o.avgSprints = meanMeasured(sprints);
    o.totalSprints = sumMeasured(sprints);
    o.avgHie = meanMeasured(hie);
    o.totalHie = sumMeasured(hie);
    o.avgLoad = meanMeasured(taValues(all, &TaRow::load));
    o.avgAccelerations = meanMeasured(taValues(all, &TaRow::accelerations));
    o.avgDecelerations = meanMeasured(taValues(all, &TaRow::decelerations));
    o.peakSpeed = maxMeasured(taValues(all, &TaRow::maxSpeed));
    return o;
}

// Both missing equal, missing after present, newest first.
bool taNewerFirst(const TeamSessionAggregate& a, const TeamSessionAggregate& b) {
    if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
    return *a.date > *b.date;
}

} // namespace

// The match is exact and an unknown key gives 0; intensity keys are stored in upper case, so they
// must be asked for that way.
int TeamAnalyticsComplete::countOf(const TeamCounts& counts, const QString& key) {
    for (const auto& [k, n] : counts)
        if (k == key) return n;
    return 0;
}

TeamAnalyticsComplete TeamAnalyticsComplete::fromRawRows(const std::vector<Json>& raw) {
    TeamAnalyticsComplete out;
    std::vector<TaRow> parsed;
    parsed.reserve(raw.size());
    for (const Json& element : raw) {
        std::optional<TaRow> r = taParse(element);
        if (r) parsed.push_back(std::move(*r));
        else ++out.skippedRows;
    }
    // Duplicates go before anything is added up, or a session recorded twice would count twice.
    // The vector is const from here on because `all` and the groups point into it.
    const std::vector<TaRow> rows = taDedupe(std::move(parsed));
    std::vector<const TaRow*> all;
    all.reserve(rows.size());
    for (const TaRow& r : rows) all.push_back(&r);
    out.overview = taOverview(all);

    for (const auto& g : taGroup(rows, [](const TaRow& r) { return r.playerId; })) {
        TeamPlayerAggregate p;
        p.playerId = *g.front()->playerId;
        // The first row of the group supplies the name, even if later rows of the same player
        // spell it differently.
        p.name = g.front()->name;
        p.sessionCount = taDistinct(g, &TaRow::sessionId);
        const auto distance = taValues(g, &TaRow::distance);
        p.totalDistance = sumMeasured(distance);
        p.avgDistance = meanMeasured(distance);
        p.avgHmld = meanMeasured(taValues(g, &TaRow::hmld));
        p.avgLoad = meanMeasured(taValues(g, &TaRow::load));
        p.topSpeed = maxMeasured(taValues(g, &TaRow::maxSpeed));
        out.players.push_back(std::move(p));
    }
    // Sorts pairs of lower-cased name and index, so each name is folded once rather than in each
    // comparison. Players "bob", "Ana" become ("ana", 1), ("bob", 0). The stable sort keeps
    // players with equal names in order of first appearance.
    std::vector<std::pair<QString, std::size_t>> byName;
    byName.reserve(out.players.size());
    for (std::size_t i = 0; i < out.players.size(); ++i) byName.emplace_back(out.players[i].name.toLower(), i);
    std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TeamPlayerAggregate> sortedPlayers;
    sortedPlayers.reserve(byName.size());
    // Each index occurs once, so no player is moved from twice.
    for (const auto& [name, i] : byName) sortedPlayers.push_back(std::move(out.players[i]));
    out.players = std::move(sortedPlayers);

    for (const auto& g : taGroup(rows, [](const TaRow& r) { return r.sessionId; })) {
        TeamSessionAggregate s;
        s.sessionId = *g.front()->sessionId;
        // The date and type come from the session's first row; the averages below use all its
        // rows.
        s.date = g.front()->date;
        s.sessionType = g.front()->sessionType;
        s.playerCount = taDistinct(g, &TaRow::playerId);
        s.avgLoad = meanMeasured(taValues(g, &TaRow::load));
        s.avgDistance = meanMeasured(taValues(g, &TaRow::distance));
        out.sessions.push_back(std::move(s));
    }
    // Stable, so sessions with equal dates, and the undated ones at the end, stay in order of
    // first appearance.
    std::stable_sort(out.sessions.begin(), out.sessions.end(), &taNewerFirst);

    // An empty position is treated like a missing one; taGroup by itself would make a group for
    // it.
    const auto position = [](const TaRow& r) -> std::optional<QString> {
        return r.position && !r.position->isEmpty() ? r.position : std::nullopt;
    };
    for (const auto& g : taGroup(rows, position)) {
        TeamPositionAggregate p;
        p.position = *g.front()->position;
        p.rowCount = int(g.size());
        p.avgLoad = meanMeasured(taValues(g, &TaRow::load));
        p.avgDistance = meanMeasured(taValues(g, &TaRow::distance));
        out.positions.push_back(std::move(p));
    }
    // Highest average load first; a position with no measured load sorts as 0 but still reports
    // none.
    std::stable_sort(out.positions.begin(), out.positions.end(),
                     [](const auto& a, const auto& b) { return a.avgLoad.value_or(0) > b.avgLoad.value_or(0); });

    out.intensityCounts = taCountBy(rows, [](const TaRow& r) { return r.intensity; });
    // A row with no source counts as "pod"; one whose source is present but empty is dropped by
    // taCountBy instead.
    out.sourceCounts = taCountBy(rows, [](const TaRow& r) { return r.source ? r.source : std::optional<QString>(QStringLiteral("pod")); });

    // The calendar day as written (UTC fields for a zoned value, local ones otherwise).
    std::vector<std::pair<int64_t, std::vector<const TaRow*>>> days;
    QHash<int64_t, std::size_t> dayAt;
    for (const TaRow& r : rows) {
        if (!r.date) continue;
        const DateTime::Fields f = r.date->fields();
        // A day number rather than a text key, so that sorting the integers puts the days in
        // calendar order, across month and year ends too.
        const int64_t key = daysFromCivil(f.year, f.month, f.day);
        auto found = dayAt.constFind(key);
        // As in taGroup, the index is read before the new day is appended.
        if (found == dayAt.constEnd()) found = dayAt.insert(key, days.size()), days.emplace_back(key, std::vector<const TaRow*>{});
        days[*found].second.push_back(&r);
    }
    // A plain sort is enough, since each day has one entry and no two keys are equal.
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, g] : days) {
        // The rows of a group share year, month and day, so the first one stands for all; the time
        // of day is left out of the point.
        const DateTime::Fields f = g.front()->date->fields();
        TeamLoadTrendPoint t;
        t.day = DateTime::local(f.year, f.month, f.day);
        t.playerCount = taDistinct(g, &TaRow::playerId);
        t.avgLoad = meanMeasured(taValues(g, &TaRow::load));
        t.totalDistance = sumMeasured(taValues(g, &TaRow::distance));
        t.avgHmld = meanMeasured(taValues(g, &TaRow::hmld));
        out.trend.push_back(t);
    }
    return out;
}

QString teamAnalyticsSince(int days, const DateTime& now) {
    // Zero or a negative number of days asks for the long history, with the start of 2000 as a
    // fixed lower bound.
    if (days <= 0) return DateTime::utc(2000).toIso8601String();
    // Multiplied in 64 bits: 30 days are 2,592,000,000,000 microseconds, far beyond a 32-bit int.
    // The window is counted in whole 24-hour spans back from `now`, not from midnight.
    return now.subtract(Duration::fromMicroseconds(int64_t(days) * 86'400'000'000LL)).toUtc().toIso8601String();
}

namespace {

QCoro::Task<TeamAnalyticsValue> teamAnalyticsLoad(Ref ref, TeamAnalyticsKey key) {
    const QString since = teamAnalyticsSince(key.days, Clock::instance().now());
    std::vector<Json> rows = co_await fetchTeamSessionRows(ref.read(graphQLClientProvider), key.teamId, since, kTeamAnalyticsPageSize);
    // A long history takes longer than a frame to add up: on a worker, plain rows in.
    QFuture<TeamAnalyticsValue> computing = QtConcurrent::run(
        [r = std::move(rows)] { return TeamAnalyticsValue(std::make_shared<const TeamAnalyticsComplete>(TeamAnalyticsComplete::fromRawRows(r))); });
    // Suspends here instead of blocking the thread while the worker computes.
    TeamAnalyticsValue result = co_await computing;
    if (result->skippedRows > 0)
        svc::log(QStringLiteral("[TeamAnalyticsComplete] skipped %1 unreadable rows").arg(result->skippedRows));
    co_return result;
}

} // namespace

const FutureProviderFamily<TeamAnalyticsValue, TeamAnalyticsKey> teamAnalyticsCompleteProvider(&teamAnalyticsLoad);

} // namespace kv
