/*
 * Finds the metric thresholds that apply to a session or a team, and saves and deletes them on the
 * backend. A lookup goes from the session's row to the team's and, for a session with neither, to
 * the thresholds of its profile; the built-in defaults come last. Results pass through cache_,
 * which lives as long as the instance, and team values are also kept in the preferences store so
 * they can answer offline. Lenient calls log a failed read and go on to the next source, while
 * strict ones throw if nothing stored can answer. Saves look up the existing row first, then
 * insert or update.
 */
#include "app/services/metric_threshold_service.h"

#include "app/config/metric_profiles.h"
#include "app/services/metric_profile_service.h"
#include "app/services/service_support.h"
#include "platform/storage/preferences_store.h"

#include <stdexcept>

namespace kv {

namespace {

// One column list for the reads, inserts and updates, so MetricThresholds::fromJson gets the same
// fields from each. ecms is not among them, so a value parsed from a row never carries the
// caller's ecms.
#define KV_THRESHOLD_FIELDS                                                                                     \
    "id team_id session_id sprint_mode hsr_mode sprint_threshold_ms hsr_threshold_ms activity_threshold_ms"         \
    " sprint_percent_of_max hsr_percent_of_max high_accel_ms2 high_decel_ms2 hmld_wkg power_play_velocity_ms"       \
    " power_play_accel_ms2 impact_decel_ms2 impact_threshold_g impact_min_speed_drop_ms jog_run_boundary_ms"        \
    " accel_zone2_ms2 accel_zone3_ms2 age_group_preset label created_at updated_at"

const char* const kThrSession =
    "query GET_SESSION_THRESHOLDS($sessionId: uuid!) { metric_thresholds(where: {session_id: {_eq: $sessionId}},"
    " limit: 1) { " KV_THRESHOLD_FIELDS " } }";
// The null check on session_id matters: a session row may carry the team's id as well, and without
// the check it could be returned as the team's thresholds.
const char* const kThrTeam =
    "query GET_TEAM_THRESHOLDS($teamId: uuid!) { metric_thresholds(where: {team_id: {_eq: $teamId}, session_id:"
    " {_is_null: true}}, limit: 1) { " KV_THRESHOLD_FIELDS " } }";
// A team row saved twice at once stays one row (a session row never meets the team key).
const char* const kThrInsert =
    "mutation INSERT_METRIC_THRESHOLDS($object: metric_thresholds_insert_input!) { insert_metric_thresholds_one("
    "object: $object, on_conflict: {constraint: metric_thresholds_team_id_key, update_columns: [sprint_mode,"
    " hsr_mode, sprint_threshold_ms, hsr_threshold_ms, activity_threshold_ms, jog_run_boundary_ms,"
    " sprint_percent_of_max, hsr_percent_of_max, high_accel_ms2, high_decel_ms2, accel_zone2_ms2, accel_zone3_ms2,"
    " hmld_wkg, power_play_velocity_ms, power_play_accel_ms2, impact_decel_ms2, impact_threshold_g,"
    " impact_min_speed_drop_ms, age_group_preset, label, updated_at]}) { " KV_THRESHOLD_FIELDS " } }";
// A session row saved twice at once stays one row too.
const char* const kThrInsertSession =
    "mutation INSERT_SESSION_THRESHOLDS($object: metric_thresholds_insert_input!) { insert_metric_thresholds_one("
    "object: $object, on_conflict: {constraint: metric_thresholds_session_id_key, update_columns: [sprint_mode,"
    " hsr_mode, sprint_threshold_ms, hsr_threshold_ms, activity_threshold_ms, jog_run_boundary_ms,"
    " sprint_percent_of_max, hsr_percent_of_max, high_accel_ms2, high_decel_ms2, accel_zone2_ms2, accel_zone3_ms2,"
    " hmld_wkg, power_play_velocity_ms, power_play_accel_ms2, impact_decel_ms2, impact_threshold_g,"
    " impact_min_speed_drop_ms, age_group_preset, label, updated_at]}) { " KV_THRESHOLD_FIELDS " } }";
// Addresses the row by its id, which is why the saves look that up first. The result is null if
// the row has gone in the meantime.
const char* const kThrUpdate =
    "mutation UPDATE_METRIC_THRESHOLDS_BY_PK($id: uuid!, $set: metric_thresholds_set_input!) {"
    " update_metric_thresholds_by_pk(pk_columns: {id: $id}, _set: $set) { " KV_THRESHOLD_FIELDS " } }";
// What a session's profile is built from: its sport and its first team's age group.
const char* const kThrSessionContext =
    "query GET_SESSION_THRESHOLD_CONTEXT($sessionId: uuid!) { sessions_by_pk(id: $sessionId) { id sport"
    " session_teams(order_by: {added_at: asc}, limit: 1) { team_id team { id age_group } } } }";
// Matches by session, so the caller needs no row id, and deleting where nothing is stored is no
// error.
const char* const kThrDelete =
    "mutation DELETE_SESSION_THRESHOLDS($sessionId: uuid!) { delete_metric_thresholds(where: {session_id: {_eq:"
    " $sessionId}}) { affected_rows } }";

#undef KV_THRESHOLD_FIELDS

QString thrText(const char* s) { return QString::fromUtf8(s); }
// Sessions and teams share cache_. Team entries use the bare id, so this prefix keeps the two
// apart, and clearCache("session") depends on it.
QString thrSessionKey(const QString& sessionId) { return thrText("session:") + sessionId; }

std::optional<Json> thrFirstRow(const Json& data) {
    std::vector<Json> rows = svc::rowsOf(data, "metric_thresholds");
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// The row map of a save: updated now (UTC), without the columns the backend owns.
Json thrSaveMap(const MetricThresholds& t) {
    Json m = t.toJson();
    // Sent by the client on insert and update alike. Other devices compare this stamp with that of
    // their local copy, so a save without it might never reach them.
    m["updated_at"] = svc::nowUtcText().toStdString();
    // The id of an update comes from the lookup and is passed separately, and ecms has no column,
    // so the backend would reject a map that contains it.
    for (const char* k : {"id", "created_at", "ecms"}) m.erase(k);
    return m;
}

// Whether the backend's row was changed after the local copy was written (a copy without a
// stamp is older than any stamped row).
bool thrIsNewer(const MetricThresholds& server, const MetricThresholds& copy) {
    // Equal stamps give false, so a copy just written from a row keeps answering. A row without a
    // stamp doesn't replace a copy either.
    return server.updatedAt && (!copy.updatedAt || *server.updatedAt > *copy.updatedAt);
}

} // namespace

// Without a store of its own the service uses the program's shared preferences. Tests pass one in
// to look at the copies.
MetricThresholdService::MetricThresholdService(ClientSource client, std::shared_ptr<PreferencesStore> store)
    : client_(std::move(client)), store_(store ? std::move(store) : svc::preferences()) {}

// The lenient lookup: a failed read is logged and the next source is asked, so a backend error
// ends in a usable set of thresholds.
QCoro::Task<MetricThresholds> MetricThresholdService::resolveThresholds(std::optional<QString> sessionId,
                                                                        std::optional<QString> teamId) {
    return resolve(std::move(sessionId), std::move(teamId), false);
}

// The strict lookup: the same order of sources, but a failed read is thrown on instead of being
// covered by the next source. A team's local copy still counts as an answer.
QCoro::Task<MetricThresholds> MetricThresholdService::loadThresholds(std::optional<QString> sessionId,
                                                                     std::optional<QString> teamId) {
    return resolve(std::move(sessionId), std::move(teamId), true);
}

QCoro::Task<MetricThresholds> MetricThresholdService::getTeamThresholds(QString teamId) {
    return teamThresholds(std::move(teamId), false);
}

// Strict like loadThresholds: it throws if the team's row can't be read and no local copy exists.
// A team that simply has no row still gets the defaults.
QCoro::Task<MetricThresholds> MetricThresholdService::loadTeamThresholds(QString teamId) {
    return teamThresholds(std::move(teamId), true);
}

// Stored thresholds win over those of the profile. The profile is worked out from the session's
// own sport and first team, not from the teamId passed in, and its result is not put into cache_.
QCoro::Task<MetricThresholds> MetricThresholdService::resolve(std::optional<QString> sessionId,
                                                              std::optional<QString> teamId, bool strict) {
    std::optional<MetricThresholds> stored = co_await storedThresholds(sessionId, teamId, strict);
    if (stored) co_return *stored;
    // Without a session there is no sport or age group to build a profile from.
    if (!sessionId) co_return MetricThresholds::defaults();
    std::optional<MetricThresholds> fromProfile;
    std::exception_ptr failure;
    try {
        auto base = sessionBaseProfile(*sessionId);
        fromProfile = (co_await std::move(base)).first.thresholds;
    } catch (const std::exception& e) {
        svc::log(thrText("Error reading the session's profile: ") + svc::errorText(e));
        // Kept and thrown after the handler, so that the strict and the lenient call share one
        // path up to that point.
        failure = std::current_exception();
    }
    if (failure && strict) std::rethrow_exception(failure);
    // Empty here means that the profile couldn't be read, and the lenient caller gets the
    // defaults.
    co_return fromProfile.value_or(MetricThresholds::defaults());
}

// Gives the whole profile with the stored thresholds put in. A failure doesn't leave this method
// empty-handed: the general profile stands in for one that can't be read.
QCoro::Task<MetricProfile> MetricThresholdService::resolveSessionProfile(QString sessionId) {
    std::optional<std::pair<MetricProfile, std::optional<QString>>> base;
    try {
        auto read = sessionBaseProfile(sessionId);
        base = co_await std::move(read);
    } catch (const std::exception& e) {
        svc::log(thrText("Error reading the session's profile: ") + svc::errorText(e));
    }
    if (!base) base.emplace(generalMetricProfile(), std::nullopt);
    // Looks under the team found with the profile, so both parts belong to the same team. If the
    // profile read failed there is no team, and just the session's own row is tried.
    const std::optional<MetricThresholds> stored = co_await storedThresholds(sessionId, base->second, false);
    // Without stored thresholds the profile keeps its own, which are already scaled to the age
    // group, rather than the plain defaults.
    co_return base->first.withThresholds(stored.value_or(base->first.thresholds));
}

// Returns the profile together with the id of the session's first team, which
// resolveSessionProfile needs for its own lookup. Errors are passed on; both callers catch them.
QCoro::Task<std::pair<MetricProfile, std::optional<QString>>> MetricThresholdService::sessionBaseProfile(QString sessionId) {
    Json vars = {{"sessionId", sessionId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kThrSessionContext), std::move(vars));
    svc::throwOnError(r, QString());
    const Json* session = svc::field(r.data, "sessions_by_pk");
    std::optional<QString> sport, ageGroup, teamId;
    // An unknown session gives null here. Sport, age group and team then stay empty, which leads
    // to the general profile and not to an error.
    if (session && session->is_object()) {
        // The type is checked because the column may be null, and get<std::string>() would throw
        // on that.
        if (const Json* v = svc::field(*session, "sport"); v && v->is_string()) sport = toQString(v->get<std::string>());
        const std::vector<Json> teams = svc::rowsOf(*session, "session_teams");
        if (!teams.empty()) {
            if (const Json* v = svc::field(teams.front(), "team_id"); v && v->is_string()) teamId = toQString(v->get<std::string>());
            if (const Json* team = svc::field(teams.front(), "team"); team && team->is_object())
                if (const Json* v = svc::field(*team, "age_group"); v && v->is_string()) ageGroup = toQString(v->get<std::string>());
        }
    }
    auto profile = MetricProfileService(client_).resolveProfileWithOverrides(sport, ageGroup, teamId, sessionId);
    MetricProfile p = co_await std::move(profile);
    co_return std::pair{std::move(p), teamId};
}

// Asks for the session's row, then for the team's, and returns nothing if neither exists, which
// leaves the choice of a fallback to the caller.
QCoro::Task<std::optional<MetricThresholds>> MetricThresholdService::storedThresholds(std::optional<QString> sessionId,
                                                                                    std::optional<QString> teamId,
                                                                                    bool strict) {
    if (sessionId) {
        const QString key = thrSessionKey(*sessionId);
        // A cached entry is not checked against the backend again. A change made elsewhere stays
        // unseen until clearCache, a save or a delete touches this key.
        if (auto it = cache_.find(key); it != cache_.end()) co_return it->second;
        std::exception_ptr failure;
        try {
            Json vars = {{"sessionId", sessionId->toStdString()}};
            QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kThrSession), std::move(vars));
            svc::throwOnError(r, QString());
            if (std::optional<Json> row = thrFirstRow(r.data)) {
                MetricThresholds t = MetricThresholds::fromJson(*row);
                // Only a row that was found is cached. A session without one is asked for again at
                // each call, so an override added later elsewhere is noticed.
                cache_[key] = t;
                co_return t;
            }
        } catch (const std::exception& e) {
            svc::log(thrText("Error fetching session thresholds: ") + svc::errorText(e));
            failure = std::current_exception();
        }
        // A lenient call goes on to the team's thresholds here, even though the session might have
        // an override that couldn't be read.
        if (failure && strict) std::rethrow_exception(failure);
    }
    if (!teamId) co_return std::nullopt;
    co_return co_await storedTeamThresholds(*teamId, strict);
}

QCoro::Task<MetricThresholds> MetricThresholdService::teamThresholds(QString teamId, bool strict) {
    std::optional<MetricThresholds> stored = co_await storedTeamThresholds(std::move(teamId), strict);
    co_return stored.value_or(MetricThresholds::defaults());
}

// Asks memory, then compares the local copy with the backend's row. The request is made even if a
// copy exists, since only the row's stamp shows whether the copy is out of date.
QCoro::Task<std::optional<MetricThresholds>> MetricThresholdService::storedTeamThresholds(QString teamId, bool strict) {
    if (auto it = cache_.find(teamId); it != cache_.end()) co_return it->second;
    std::optional<QString> copy = co_await store_->getString(localCopyKey(teamId));
    std::optional<MetricThresholds> local;
    if (copy) {
        try {
            local = MetricThresholds::fromJsonString(*copy);
        } catch (const std::exception& e) {
            // The bad copy stays until the next successful read or save replaces it.
            svc::log(thrText("Failed to parse cached thresholds for team ") + teamId + thrText(": ") + svc::errorText(e));
        }
    }
    std::optional<MetricThresholds> fetched;
    std::exception_ptr failure;
    try {
        Json vars = {{"teamId", teamId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kThrTeam), std::move(vars));
        svc::throwOnError(r, thrText("Error fetching team thresholds: "));
        // No row leaves fetched empty without a failure, so strict callers can tell a team with
        // nothing stored from a read that went wrong.
        if (std::optional<Json> row = thrFirstRow(r.data)) fetched = MetricThresholds::fromJson(*row);
    } catch (const OperationException&) {
        failure = std::current_exception();
    } catch (const std::exception& e) {
        svc::log(thrText("Error in getTeamThresholds GraphQL: ") + svc::errorText(e));
        failure = std::current_exception();
    }
    // The local copy answers offline, and while the backend's row is not newer than it.
    if (local && (!fetched || !thrIsNewer(*fetched, *local))) {
        // From now on this instance answers from memory, also after the connection is back. For
        // example, a copy of 5.3 with a later stamp than a row of 6.2 is returned and cached as
        // 5.3; with an earlier stamp the code below takes the 6.2 and rewrites the copy.
        cache_[teamId] = *local;
        co_return *local;
    }
    // Comes after the local copy has had its chance, so even a strict call doesn't throw while a
    // copy can answer.
    if (failure && strict) std::rethrow_exception(failure);
    // Nothing is cached in this case, so the next call asks again and doesn't get stuck on the
    // defaults.
    if (!fetched) co_return std::nullopt;
    cache_[teamId] = *fetched;
    co_await writeLocalCopy(teamId, *fetched);
    co_return *fetched;
}

// Runs one of the two lookup queries and returns the id of its row. A failed request throws
// instead of looking like a missing row, because the caller would then insert.
QCoro::Task<std::optional<QString>> MetricThresholdService::existingRowId(const char* document, Json vars) {
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(document), std::move(vars));
    svc::throwOnError(r, thrText("Error fetching the existing thresholds row: "));
    if (std::optional<Json> row = thrFirstRow(r.data); row && row->value("id", Json()).is_string())
        co_return toQString((*row)["id"].get<std::string>());
    co_return std::nullopt;
}

// Failing to write the copy is logged and goes no further: the thresholds are already read or
// saved, and just the offline answer is lost.
QCoro::Task<void> MetricThresholdService::writeLocalCopy(QString teamId, MetricThresholds thresholds) {
    std::optional<QString> failure;
    try {
        // The copy keeps the row's stamp, so a newer row on the backend replaces it.
        Json copy = thresholds.toJson();
        if (thresholds.updatedAt) copy["updated_at"] = thresholds.updatedAt->toIso8601String().toStdString();
        co_await store_->setString(localCopyKey(teamId), jsonText(copy));
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    if (failure) svc::log(thrText("Warning: could not persist thresholds to the preferences store: ") + *failure);
}

QCoro::Task<MetricThresholds> MetricThresholdService::saveTeamThresholds(MetricThresholds t) {
    try {
        // Thrown inside the try block, so a wrong call is logged like a failed request before it
        // reaches the caller.
        if (!t.teamId) throw std::invalid_argument("teamId is required for team-level saves");
        const QString teamId = *t.teamId;
        // Without knowing whether the team has a row, a save could add a second one: it fails.
        Json lookup = {{"teamId", teamId.toStdString()}};
        const std::optional<QString> existingId = co_await existingRowId(kThrTeam, std::move(lookup));
        Json map = thrSaveMap(t);
        // A team row is recognised by its empty session_id. If t came from a session override,
        // keeping the id would store it as a session row.
        map.erase("session_id");
        QueryResult w;
        const char* field;
        if (!existingId) {
            map["team_id"] = teamId.toStdString();
            Json vars = {{"object", std::move(map)}};
            w = co_await svc::mutate(client_(), QString::fromLatin1(kThrInsert), std::move(vars), std::nullopt);
            svc::throwOnError(w, thrText("Error inserting team thresholds: "));
            field = "insert_metric_thresholds_one";
        } else {
            // The row was found by this team, so its owner stays untouched and only the values
            // change.
            map.erase("team_id");
            Json vars = {{"id", existingId->toStdString()}, {"set", std::move(map)}};
            w = co_await svc::mutate(client_(), QString::fromLatin1(kThrUpdate), std::move(vars), std::nullopt);
            svc::throwOnError(w, thrText("Error updating team thresholds: "));
            field = "update_metric_thresholds_by_pk";
        }
        // A reply without an error can still lack the row, for instance when it was deleted
        // between the lookup and the update. That counts as a failed save.
        if (!svc::hasRow(w.data, field)) throw NotFoundException(thrText("Team thresholds"));
        // What is cached, copied and returned is the row as the backend reports it, not the t
        // passed in, so its id and stamp are the real ones. The cache is changed after the write
        // has succeeded, so a failed save leaves the old value in force.
        MetricThresholds stored = MetricThresholds::fromJson(w.data[field]);
        cache_[teamId] = stored;
        co_await writeLocalCopy(teamId, stored);
        svc::log((existingId ? thrText("Updated team thresholds for ") : thrText("Inserted team thresholds for ")) + teamId +
                 thrText(" (preset: ") + stored.ageGroupPreset.value_or(thrText("null")) + thrText(")"));
        co_return stored;
    } catch (const std::exception& e) {
        svc::log(thrText("Error in saveTeamThresholds: ") + svc::errorText(e));
        throw;
    }
}

// Works like saveTeamThresholds, but looks up by session and writes no copy to the preferences
// store. After a restart without a connection, a session override is therefore not available.
QCoro::Task<MetricThresholds> MetricThresholdService::saveSessionOverride(MetricThresholds t) {
    try {
        if (!t.sessionId) throw std::invalid_argument("sessionId is required for session overrides");
        Json lookup = {{"sessionId", t.sessionId->toStdString()}};
        const std::optional<QString> existingId = co_await existingRowId(kThrSession, std::move(lookup));
        Json map = thrSaveMap(t);
        // A null team is left out of the insert altogether. A team that is given is stored with
        // the new row, but an update below never changes it.
        if (!map.contains("team_id") || map["team_id"].is_null()) map.erase("team_id");
        QueryResult w;
        const char* field;
        if (!existingId) {
            Json vars = {{"object", std::move(map)}};
            w = co_await svc::mutate(client_(), QString::fromLatin1(kThrInsertSession), std::move(vars), std::nullopt);
            svc::throwOnError(w, thrText("Error inserting session thresholds: "));
            field = "insert_metric_thresholds_one";
        } else {
            // Both ids are fixed when the row is inserted. Saving with another teamId later
            // changes the thresholds and leaves the row's team as it was.
            map.erase("team_id");
            map.erase("session_id");
            Json vars = {{"id", existingId->toStdString()}, {"set", std::move(map)}};
            w = co_await svc::mutate(client_(), QString::fromLatin1(kThrUpdate), std::move(vars), std::nullopt);
            svc::throwOnError(w, thrText("Error updating session thresholds: "));
            field = "update_metric_thresholds_by_pk";
        }
        if (!svc::hasRow(w.data, field)) throw NotFoundException(thrText("Session thresholds"));
        MetricThresholds stored = MetricThresholds::fromJson(w.data[field]);
        const QString sid = stored.sessionId.value_or(*t.sessionId);
        cache_[thrSessionKey(sid)] = stored;
        svc::log((existingId ? thrText("Updated session thresholds for ") : thrText("Inserted session thresholds for ")) + sid);
        co_return stored;
    } catch (const std::exception& e) {
        svc::log(thrText("Error in saveSessionOverride: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<void> MetricThresholdService::deleteSessionOverride(QString sessionId) {
    try {
        Json vars = {{"sessionId", sessionId.toStdString()}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kThrDelete), std::move(vars), std::nullopt);
        svc::throwOnError(r, thrText("Error deleting session thresholds: "));
        // Dropped after the backend has confirmed the delete. If the request fails, the row
        // presumably still applies and so does the cached value.
        cache_.erase(thrSessionKey(sessionId));
        svc::log(thrText("Deleted session override for ") + sessionId);
    } catch (const std::exception& e) {
        svc::log(thrText("Error in deleteSessionOverride: ") + svc::errorText(e));
        throw;
    }
}

// Removes one entry or a whole group from memory: "session" clears every "session:<id>" entry, a
// team's id just that team. The copies in the preferences store stay, and the next team lookup
// compares them with the backend again.
void MetricThresholdService::clearCache(const QString& key) {
    const QString prefix = key + QLatin1Char(':');
    for (auto it = cache_.begin(); it != cache_.end();) {
        // erase returns the next entry, so the loop steps forward itself only when nothing was
        // removed; advancing an erased iterator would be undefined.
        if (it->first == key || it->first.startsWith(prefix)) it = cache_.erase(it);
        else ++it;
    }
}

} // namespace kv
