/*
 * Works out which metric thresholds apply: a built-in profile for the sport, adjusted for age,
 * then changed by a stored override of the session or the team. Overrides live in the backend,
 * with a copy in local preferences and a cache shared by the whole process. resolveProfile does
 * not wait and reads just the cache, so an override takes effect only after a load, a save or
 * prefetchOverrides has put it there. Saving and deleting go to the backend first, and touch the
 * cache and the local copy once that has succeeded.
 */
#include "app/services/metric_profile_service.h"
#include "app/models/team_model.h"

#include "app/config/metric_profiles.h"
#include "app/models/load_management/metric_threshold_presets.h"
#include "app/services/service_support.h"
#include "platform/storage/preferences_store.h"

#include <map>
#include <stdexcept>

namespace kv {

namespace {

// One field list for all requests that return an override, joined into the query texts by the
// compiler. It keeps a saved row and a loaded row equally complete for fromJson.
#define KV_OVERRIDE_FIELDS "id team_id session_id sport age_group overrides label created_at updated_at"

// The null check on session_id keeps session overrides that also name the team out of this answer.
const char* const kProfTeam =
    "query GET_TEAM_PROFILE_OVERRIDE($teamId: uuid!) { metric_profile_overrides(where: {team_id: {_eq: $teamId},"
    " session_id: {_is_null: true}}, limit: 1) { " KV_OVERRIDE_FIELDS " } }";
// A session may have several rows; the newest one counts.
const char* const kProfSession =
    "query GET_SESSION_PROFILE_OVERRIDE($sessionId: uuid!) { metric_profile_overrides(where: {session_id: {_eq:"
    " $sessionId}}, order_by: {created_at: desc}, limit: 1) { " KV_OVERRIDE_FIELDS " } }";
// A team override saved twice at once stays one row.
const char* const kProfInsert =
    "mutation INSERT_METRIC_PROFILE_OVERRIDE($object: metric_profile_overrides_insert_input!) {"
    " insert_metric_profile_overrides_one(object: $object, on_conflict: {constraint:"
    " metric_profile_overrides_team_id_key, update_columns: [sport, age_group, overrides, label, updated_at]}) { "
    KV_OVERRIDE_FIELDS " } }";
const char* const kProfUpdate =
    "mutation UPDATE_METRIC_PROFILE_OVERRIDE_BY_PK($id: uuid!, $set: metric_profile_overrides_set_input!) {"
    " update_metric_profile_overrides_by_pk(pk_columns: {id: $id}, _set: $set) { " KV_OVERRIDE_FIELDS " } }";
// Removes every team-level row of the team and leaves session rows alone. No row at all is no
// error.
const char* const kProfDelete =
    "mutation DELETE_TEAM_PROFILE_OVERRIDE($teamId: uuid!) { delete_metric_profile_overrides(where: {team_id: {_eq:"
    " $teamId}, session_id: {_is_null: true}}) { affected_rows } }";

#undef KV_OVERRIDE_FIELDS

QString profText(const char* s) { return QString::fromUtf8("MetricProfileService: ") + QString::fromUtf8(s); }

// Cache key -> override, or none for "known to have no override".
std::map<QString, std::optional<MetricProfileOverride>>& profCache() {
    // Created on first use and kept until the process ends, so a reference to it stays valid while
    // a coroutine is suspended.
    static std::map<QString, std::optional<MetricProfileOverride>> cache;
    return cache;
}

// The query of one load through the execution routine: throws the result's error.
QCoro::Task<Json> profExecute(std::shared_ptr<GraphQLClient> client, QString document, Json variables, bool mutation) {
    QueryResult r;
    if (mutation) r = co_await svc::mutate(client, document, std::move(variables), std::nullopt);
    else r = co_await svc::query(std::move(client), document, std::move(variables));
    // Turns an error inside the result into an exception, so callers have one kind of failure to
    // catch.
    svc::throwOnError(r);
    co_return r.data;
}

// The stored copy answers offline, and while the backend's row is not newer than it; otherwise
// the backend's answer stands (no row: no override) and becomes the copy.
QCoro::Task<std::optional<MetricProfileOverride>> profLoad(std::shared_ptr<GraphQLClient> client, QString key, QString document, Json variables) {
    auto& cache = profCache();
    // A key known to have no override is a hit too and gives none without a new request. Once
    // cached, an answer is not refreshed until it is saved, deleted or reset.
    if (auto it = cache.find(key); it != cache.end()) co_return it->second;
    auto store = svc::preferences();
    const QString copyKey = MetricProfileService::localCopyKey(key);
    std::optional<MetricProfileOverride> local;
    std::optional<QString> readFailure;
    try {
        if (std::optional<QString> copy = co_await store->getString(copyKey)) local = MetricProfileOverride::fromJsonString(*copy);
    } catch (const std::exception& e) {
        readFailure = svc::errorText(e);
    }
    // An unreadable copy does not stop the load; it goes on as if there were no copy.
    if (readFailure) svc::log(profText("cache read failed for ") + key + QStringLiteral(": ") + *readFailure);
    std::optional<QString> loadFailure;
    std::optional<MetricProfileOverride> found;
    try {
        Json data = co_await profExecute(std::move(client), document, std::move(variables), false);
        std::vector<Json> rows = svc::rowsOf(data, "metric_profile_overrides");
        if (!rows.empty()) found = MetricProfileOverride::fromJson(rows.front());
    } catch (const std::exception& e) {
        loadFailure = svc::errorText(e);
    }
    if (loadFailure) {
        svc::log(profText("load failed for ") + key + QStringLiteral(": ") + *loadFailure);
        // Only a real copy is cached after a failure. Without one the key stays unknown, so the
        // next load asks the backend again instead of remembering "no override".
        if (local) cache[key] = local;
        co_return local;
    }
    // The copy stands for the same row unless the backend's time is later. With 10:00 on both
    // sides the copy stays; with 10:05 in the backend the backend wins. A backend row without a
    // time never replaces it, a copy without a time yields to a row that has one, and another id
    // always yields.
    const bool copyStands = local && found && found->id == local->id &&
                            !(found->updatedAt && (!local->updatedAt || *found->updatedAt > *local->updatedAt));
    if (copyStands) {
        cache[key] = local;
        co_return local;
    }
    // Cached before the storage is touched, so the answer is usable even if writing the copy
    // fails.
    cache[key] = found;
    std::optional<QString> persistFailure;
    try {
        // When the backend has no row, an old copy must be removed. Left in place, it would bring
        // a deleted override back at the next offline start.
        if (found) co_await store->setString(copyKey, jsonText(found->toJson()));
        else if (local) co_await store->remove(copyKey);
    } catch (const std::exception& e) {
        persistFailure = svc::errorText(e);
    }
    if (persistFailure) svc::log(profText("persist failed for ") + key + QStringLiteral(": ") + *persistFailure);
    co_return found;
}

bool profPresent(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace

// Colons become underscores, so the cache key team:42 is stored as
// metric_profile_override_team_42. Changing this form would leave copies already on devices
// unread.
QString MetricProfileService::localCopyKey(const QString& cacheKey) {
    QString k = cacheKey;
    k.replace(QLatin1Char(':'), QLatin1Char('_'));
    return QStringLiteral("metric_profile_override_") + k;
}

// Clears memory only. The copies in the preferences stay, so the next load behaves like the first
// one after a start.
void MetricProfileService::resetCacheForTesting() { profCache().clear(); }

MetricProfile MetricProfileService::codeProfileForSport(const std::optional<QString>& sport) {
    // The lookup uses lower case, so the letter case of a session's sport doesn't matter. A
    // missing, empty or unknown sport gives the general profile.
    if (profPresent(sport))
        if (const MetricProfile* p = sportMetricProfiles().find(sport->toLower())) return *p;
    return generalMetricProfile();
}

MetricProfile MetricProfileService::ageScaledProfile(const std::optional<QString>& sport,
                                                     const std::optional<QString>& ageGroup) {
    MetricProfile p = codeProfileForSport(sport);
    if (!profPresent(ageGroup)) return p;
    // A sport's own profile keeps its character: its thresholds and its speed bands are scaled for
    // the age. The general profile has its thresholds replaced by the age group's preset instead
    // and keeps its speed bands; without a preset it stays unchanged.
    if (p.id != QLatin1String("general")) {
        MetricThresholds t = MetricThresholdPresets::scaleThresholdsForAge(p.thresholds, *ageGroup);
        SpeedBandScheme bands = p.speedBands.scaled(MetricThresholdPresets::speedScaleFactor(*ageGroup));
        return p.copyWith({.thresholds = t, .speedBands = bands});
    }
    if (std::optional<MetricThresholds> preset = MetricThresholdPresets::getPresetByAgeGroup(*ageGroup))
        return p.copyWith({.thresholds = *preset});
    return p;
}

MetricProfile MetricProfileService::resolveProfile(const std::optional<QString>& sport,
                                                   const std::optional<QString>& ageGroup,
                                                   const std::optional<QString>& teamId,
                                                   const std::optional<QString>& sessionId) {
    MetricProfile base = ageScaledProfile(sport, ageGroup);
    const auto& cache = profCache();
    // Gives nothing when the key was never loaded, when it is known to have no override, or when
    // the override changes nothing. An empty session override therefore lets the team's override
    // through.
    auto applied = [&](const QString& key) -> std::optional<MetricProfile> {
        auto it = cache.find(key);
        if (it == cache.end() || !it->second || it->second->overrides.isEmpty()) return std::nullopt;
        return it->second->applyTo(base);
    };
    // The session comes first and the first match ends the search. Overrides are not stacked: each
    // is applied to the age-adjusted base, so with a session override in place the team's values
    // have no effect.
    if (profPresent(sessionId))
        if (auto p = applied(QStringLiteral("session:") + *sessionId)) return *p;
    if (profPresent(teamId))
        if (auto p = applied(QStringLiteral("team:") + *teamId)) return *p;
    return base;
}

QCoro::Task<MetricProfile> MetricProfileService::resolveProfileWithOverrides(std::optional<QString> sport,
                                                                             std::optional<QString> ageGroup,
                                                                             std::optional<QString> teamId,
                                                                             QString sessionId) const {
    // Must finish first, because the resolving step reads only the cache. If a load fails and
    // there is no local copy, the result is simply the profile without that override.
    co_await prefetchOverrides(sessionId, teamId);
    co_return resolveProfile(sport, ageGroup, teamId, sessionId);
}

QCoro::Task<void> MetricProfileService::prefetchOverrides(QString sessionId, std::optional<QString> teamId) const {
    const auto& cache = profCache();
    // Both loads start at once (tasks run eagerly) and are awaited together.
    std::optional<QCoro::Task<std::optional<MetricProfileOverride>>> sessionLoad, teamLoad;
    // A key already in the cache, even as "no override", starts no request. An empty session id or
    // team id is left out as well.
    if (!sessionId.isEmpty() && !cache.count(QStringLiteral("session:") + sessionId)) sessionLoad.emplace(loadSessionOverride(sessionId));
    if (profPresent(teamId) && !cache.count(QStringLiteral("team:") + *teamId)) teamLoad.emplace(loadTeamOverride(*teamId));
    // The results are dropped on purpose: the loads have put them in the cache, which is where
    // resolveProfile looks.
    if (sessionLoad) co_await std::move(*sessionLoad);
    if (teamLoad) co_await std::move(*teamLoad);
}

QCoro::Task<std::optional<MetricProfileOverride>> MetricProfileService::loadTeamOverride(QString teamId) const {
    Json vars = {{"teamId", teamId.toStdString()}};
    // The prefix is part of the contract: resolveProfile, cacheOverride, saving and deleting build
    // the same key, and a differing one would hide the override from them.
    co_return co_await profLoad(client_(), QStringLiteral("team:") + teamId, QString::fromLatin1(kProfTeam), std::move(vars));
}

QCoro::Task<std::optional<MetricProfileOverride>> MetricProfileService::loadSessionOverride(QString sessionId) const {
    Json vars = {{"sessionId", sessionId.toStdString()}};
    co_return co_await profLoad(client_(), QStringLiteral("session:") + sessionId, QString::fromLatin1(kProfSession), std::move(vars));
}

void MetricProfileService::cacheOverride(const MetricProfileOverride& o) {
    // An override with a session id is filed under the session even if it names a team too, so it
    // does not change the team's other sessions. Only memory is changed; nothing is stored.
    if (profPresent(o.sessionId)) profCache()[QStringLiteral("session:") + *o.sessionId] = o;
    else profCache()[QStringLiteral("team:") + o.teamId.value_or(QString())] = o;
}

QCoro::Task<MetricProfileOverride> MetricProfileService::saveTeamOverride(MetricProfileOverride o) const {
    // Checked before any request, so a wrong call changes nothing.
    if (!profPresent(o.teamId)) throw std::invalid_argument("teamId is required for a team-level override");
    const QString teamId = *o.teamId;
    std::optional<QString> existingId;
    std::optional<QString> lookupFailure;
    std::exception_ptr lookupError;
    try {
        Json vars = {{"teamId", teamId.toStdString()}};
        // Asks the backend directly and not the cache, which may be older than what another device
        // has saved.
        Json data = co_await profExecute(client_(), QString::fromLatin1(kProfTeam), std::move(vars), false);
        std::vector<Json> rows = svc::rowsOf(data, "metric_profile_overrides");
        if (!rows.empty() && rows.front().value("id", Json()).is_string())
            existingId = toQString(rows.front()["id"].get<std::string>());
    } catch (const std::exception& e) {
        lookupFailure = svc::errorText(e);
        // Keeps the original exception, so the caller gets its real type after the log line has
        // been written.
        lookupError = std::current_exception();
    }
    // Without knowing whether the team has a row, a save could add a second one: it fails.
    if (lookupFailure) {
        svc::log(profText("existing-row lookup failed: ") + *lookupFailure);
        std::rethrow_exception(lookupError);
    }
    // Later loads compare this time with the one in the local copy to decide which is newer, so
    // both ways of saving must set it.
    const std::string now = svc::nowUtcText().toStdString();
    Json data;
    const char* field;
    if (existingId) {
        // All editable columns are sent, missing ones as null, so the row ends up exactly like the
        // given override and old values don't linger. team_id and session_id stay as stored.
        Json set = {{"sport", svc::orNull(o.sport)},
                    {"age_group", svc::orNull(o.ageGroup)},
                    {"overrides", o.overrides.toJson()},
                    {"label", svc::orNull(o.label)},
                    {"updated_at", now}};
        Json vars = {{"id", existingId->toStdString()}, {"set", std::move(set)}};
        data = co_await profExecute(client_(), QString::fromLatin1(kProfUpdate), std::move(vars), true);
        field = "update_metric_profile_overrides_by_pk";
    } else {
        Json object = {{"team_id", teamId.toStdString()}};
        // Left out rather than sent as null when there is none.
        if (profPresent(o.sessionId)) object["session_id"] = o.sessionId->toStdString();
        object["sport"] = svc::orNull(o.sport);
        object["age_group"] = svc::orNull(o.ageGroup);
        object["overrides"] = o.overrides.toJson();
        object["label"] = svc::orNull(o.label);
        object["updated_at"] = now;
        Json vars = {{"object", std::move(object)}};
        data = co_await profExecute(client_(), QString::fromLatin1(kProfInsert), std::move(vars), true);
        field = "insert_metric_profile_overrides_one";
    }
    // An update gives no row if the one found above was deleted in the meantime. This ends in an
    // exception before the cache or the copy is changed.
    if (!svc::hasRow(data, field)) throw NotFoundException(QStringLiteral("Metric profile override"));
    // The backend's row is kept rather than the caller's object, because it carries the id that
    // later comparisons with the local copy need.
    MetricProfileOverride stored = MetricProfileOverride::fromJson(data[field]);
    cacheOverride(stored);
    const QString key = QStringLiteral("team:") + teamId;
    std::optional<QString> persistFailure;
    try {
        co_await svc::preferences()->setString(localCopyKey(key), jsonText(stored.toJson()));
    } catch (const std::exception& e) {
        // The backend has already accepted the save, so a failed local write is only logged and
        // the save still counts.
        persistFailure = svc::errorText(e);
    }
    if (persistFailure) svc::log(profText("persist failed for ") + key + QStringLiteral(": ") + *persistFailure);
    svc::log(profText("saved team override for ") + teamId);
    co_return stored;
}

QCoro::Task<void> MetricProfileService::deleteTeamOverride(QString teamId) const {
    Json vars = {{"teamId", teamId.toStdString()}};
    // A failure is thrown from here, so the cache and the local copy still show the override that
    // the backend still has.
    co_await profExecute(client_(), QString::fromLatin1(kProfDelete), std::move(vars), true);
    const QString key = QStringLiteral("team:") + teamId;
    // Stored as "no override" rather than erased. An erased key would send the next load back to
    // the backend for an answer that is already known.
    profCache()[key] = std::nullopt;
    std::optional<QString> failure;
    try {
        co_await svc::preferences()->remove(localCopyKey(key));
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    // If the copy could not be removed, the backend deletion still stands. A later load that
    // reaches the backend finds no row and tries to remove the copy again.
    if (failure) svc::log(profText("clear-persist failed for ") + key + QStringLiteral(": ") + *failure);
    svc::log(profText("deleted team override for ") + teamId);
}

// Reads only what is already cached, so overrides show up here only if they were loaded before.
// Without a session the result is the general profile.
MetricProfile comparisonProfileForSession(const SessionModel* session) {
    std::optional<QString> ageGroup, sport, teamId, sessionId;
    if (session) {
        sport = session->sport;
        sessionId = session->id;
        if (session->session_teams && !session->session_teams->empty()) {
            // With several teams in a session, the first one decides the age group and the team
            // override.
            const SessionTeamModel& st = session->session_teams->front();
            teamId = st.team_id;
            // The team's details may be missing. Then no age adjustment is made, but the team's
            // override can still apply through its id.
            if (st.team) ageGroup = st.team->age_group;
        }
    }
    return MetricProfileService::resolveProfile(sport, ageGroup, teamId, sessionId);
}

std::vector<MetricProfile> comparisonProfilesForAggregates(const std::vector<SessionMetricsAggregate>& aggregates) {
    std::vector<MetricProfile> out;
    out.reserve(aggregates.size());
    // One profile for each aggregate in the same order, so both lists can be read by the same
    // index. An aggregate without a session gets the general profile instead of being skipped,
    // which would shift the rest.
    for (const auto& a : aggregates) out.push_back(comparisonProfileForSession(a.session.get()));
    return out;
}

} // namespace kv
