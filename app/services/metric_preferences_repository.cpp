/*
 * Reads and writes chosen metric columns and card visibility as GraphQL requests. The column
 * methods only build variables and pass them to prefLoad or prefWrite, which turn a failed request
 * into a log line and an empty or false result. The visibility methods send their requests
 * themselves and handle just the errors that come back inside the result. Nothing is cached here:
 * each call asks the client source for a client and goes to the backend.
 */
#include "app/services/metric_preferences_repository.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// A lookup by primary key gives one object or null, not a list, which is why prefLoad checks for
// an object.
const char* const kPrefGetUser =
    "query GetUserMetricPreferences($user_id: uuid!) { user_metric_preferences_by_pk(user_id: $user_id) { user_id"
    " visible_keys updated_at } }";
// Insert and update are one request: if the user already has a row, the primary key conflict turns
// the insert into an update of the listed columns. The text now() is read by Postgres as its
// current time, so the device clock plays no part.
const char* const kPrefUpsertUser =
    "mutation UpsertUserMetricPreferences($user_id: uuid!, $visible_keys: jsonb!) { insert_user_metric_preferences_one("
    "object: {user_id: $user_id, visible_keys: $visible_keys, updated_at: \"now()\"}, on_conflict: {constraint:"
    " user_metric_preferences_pkey, update_columns: [visible_keys, updated_at]}) { user_id visible_keys updated_at } }";
const char* const kPrefDeleteUser =
    "mutation DeleteUserMetricPreferences($user_id: uuid!) { delete_user_metric_preferences_by_pk(user_id: $user_id)"
    " { user_id } }";
const char* const kPrefGetSession =
    "query GetSessionMetricSelection($session_id: uuid!) { session_metric_selection_by_pk(session_id: $session_id) {"
    " session_id visible_keys updated_at } }";
// updated_by may be null and is among the updated columns, so saving without a user clears the
// name stored before.
const char* const kPrefUpsertSession =
    "mutation UpsertSessionMetricSelection($session_id: uuid!, $visible_keys: jsonb!, $updated_by: uuid) {"
    " insert_session_metric_selection_one(object: {session_id: $session_id, visible_keys: $visible_keys, updated_by:"
    " $updated_by, updated_at: \"now()\"}, on_conflict: {constraint: session_metric_selection_pkey, update_columns:"
    " [visible_keys, updated_by, updated_at]}) { session_id visible_keys updated_at } }";
const char* const kPrefDeleteSession =
    "mutation DeleteSessionMetricSelection($session_id: uuid!) { delete_session_metric_selection_by_pk(session_id:"
    " $session_id) { session_id } }";

QString prefText(const char* s) { return QString::fromUtf8(s); }

MetricKeySet prefSetOfList(const Json& list) {
    MetricKeySet set;
    // An element that is not text is kept as its JSON text instead of being dropped, so a list
    // with "a" and 3 gives the keys a and 3.
    for (const Json& v : list) set.add(v.is_string() ? toQString(v.get<std::string>()) : jsonText(v));
    return set;
}

// No value means a failed request, no row or an unreadable value; an empty set means a row exists
// with null or an empty list. Callers can thus tell "nothing chosen yet" from "chosen to show
// none". The field pointer is used after the wait, so it must point to text that outlives the
// call, such as a literal.
QCoro::Task<std::optional<MetricKeySet>> prefLoad(std::shared_ptr<GraphQLClient> client, QString document, Json vars, const char* field, QString what) {
    std::optional<QString> failure;
    try {
        QueryResult r = co_await svc::query(std::move(client), document, std::move(vars));
        // A failure can come inside the result or as a thrown exception. Both end without a value,
        // and the log says "Error" for the first and "Exception" for the second.
        if (r.exception) {
            svc::log(prefText("Error fetching ") + what + prefText(": ") + r.exception->toString());
            co_return std::nullopt;
        }
        const Json* row = svc::field(r.data, field);
        // A missing row is normal for someone who never saved, so it isn't logged. The pointer
        // leads into r.data and is valid only while r exists.
        if (!row || !row->is_object()) co_return std::nullopt;
        // The default makes a missing column look the same as a null one.
        const Json value = row->value("visible_keys", Json());
        if (value.is_null()) co_return MetricKeySet{};
        std::optional<MetricKeySet> keys = parseVisibleKeys(value);
        // A malformed stored value is treated like no stored value: the caller keeps its defaults.
        if (!keys) svc::log(prefText("Stored ") + what + prefText(" is not a list of keys (") +
                            QString::fromUtf8(value.type_name()) + prefText("); using the defaults"));
        co_return keys;
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    svc::log(prefText("Exception fetching ") + what + prefText(": ") + *failure);
    co_return std::nullopt;
}

// Logs a failure; whether the write went through.
QCoro::Task<bool> prefWrite(std::shared_ptr<GraphQLClient> client, QString document, Json vars, QString verb, QString what) {
    std::optional<QString> failure;
    try {
        // The returned rows are not examined. Deleting a row that doesn't exist therefore counts
        // as success, since the backend reports no error for it.
        QueryResult r = co_await svc::mutate(std::move(client), document, std::move(vars), std::nullopt);
        if (r.exception) {
            svc::log(prefText("Error ") + verb + prefText(" ") + what + prefText(": ") + r.exception->toString());
            co_return false;
        }
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    if (failure) svc::log(prefText("Exception ") + verb + prefText(" ") + what + prefText(": ") + *failure);
    co_return !failure;
}

Json prefList(const MetricKeySet& keys) {
    // Starting from an array matters: a default Json is null, and an empty set would then be sent
    // as null, which the jsonb! variables refuse.
    Json list = Json::array();
    for (const QString& k : keys.keys()) list.push_back(k.toStdString());
    return list;
}

const char* const kVisibilityGet =
    "query GetSessionMetricVisibility($session_id: uuid!) { session_metric_visibility(where: {session_id: {_eq:"
    " $session_id}}) { id session_id metric_key is_visible updated_at } }";
// The conflict is on session and metric key together, so each pair has one row and a repeated
// write changes that row. The constraint name must match the one in the database.
const char* const kVisibilityUpsert =
    "mutation UpsertSessionMetricVisibility($session_id: uuid!, $metric_key: String!, $is_visible: Boolean!,"
    " $updated_by: uuid) { insert_session_metric_visibility_one(object: {session_id: $session_id, metric_key:"
    " $metric_key, is_visible: $is_visible, updated_by: $updated_by, updated_at: \"now()\"}, on_conflict: {constraint:"
    " session_metric_visibility_session_id_metric_key_key, update_columns: [is_visible, updated_by, updated_at]}) {"
    " id metric_key is_visible updated_at } }";

} // namespace

std::optional<MetricKeySet> parseVisibleKeys(const Json& value) {
    if (value.is_array()) return prefSetOfList(value);
    // Some values arrive as the text of a list rather than a list, so "[\"a\"]" gives the same set
    // as the list itself. Only one level is unpacked: text that holds another text is refused.
    if (value.is_string() && !value.get<std::string>().empty()) {
        // The last argument turns exceptions off. Broken text gives a discarded value, which is no
        // array and so falls through to the empty result.
        Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
        if (parsed.is_array()) return prefSetOfList(parsed);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<MetricKeySet>> MetricPreferencesRepository::loadUserPreferences(QString userId) {
    Json vars = {{"user_id", userId.toStdString()}};
    // The field name must be the same as the root field in the query text; otherwise the row is
    // not found and the user seems to have no preferences.
    co_return co_await prefLoad(client_(), QString::fromLatin1(kPrefGetUser), std::move(vars), "user_metric_preferences_by_pk",
                                prefText("user metric preferences"));
}

QCoro::Task<void> MetricPreferencesRepository::saveUserPreferences(QString userId, MetricKeySet keys) {
    Json vars = {{"user_id", userId.toStdString()}, {"visible_keys", prefList(keys)}};
    // The outcome is dropped, so a caller can't tell a failed save from a good one; only the log
    // shows it.
    co_await prefWrite(client_(), QString::fromLatin1(kPrefUpsertUser), std::move(vars), prefText("saving"), prefText("user metric preferences"));
}

QCoro::Task<void> MetricPreferencesRepository::deleteUserPreferences(QString userId) {
    Json vars = {{"user_id", userId.toStdString()}};
    // Deleting is not the same as saving an empty set: afterwards a load gives no value, and the
    // caller is back to its defaults.
    co_await prefWrite(client_(), QString::fromLatin1(kPrefDeleteUser), std::move(vars), prefText("deleting"), prefText("user metric preferences"));
}

QCoro::Task<std::optional<MetricKeySet>> MetricPreferencesRepository::loadSessionSelection(QString sessionId) {
    Json vars = {{"session_id", sessionId.toStdString()}};
    co_return co_await prefLoad(client_(), QString::fromLatin1(kPrefGetSession), std::move(vars), "session_metric_selection_by_pk",
                                prefText("session metric selection"));
}

QCoro::Task<bool> MetricPreferencesRepository::saveSessionSelection(QString sessionId, MetricKeySet keys,
                                                                    std::optional<QString> updatedBy) {
    // Without a user the JSON null is sent explicitly rather than leaving the variable out.
    Json vars = {{"session_id", sessionId.toStdString()}, {"visible_keys", prefList(keys)}, {"updated_by", svc::orNull(updatedBy)}};
    co_return co_await prefWrite(client_(), QString::fromLatin1(kPrefUpsertSession), std::move(vars), prefText("saving"), prefText("session metric selection"));
}

QCoro::Task<bool> MetricPreferencesRepository::deleteSessionSelection(QString sessionId) {
    Json vars = {{"session_id", sessionId.toStdString()}};
    // Gives true as well when the session had no stored selection.
    co_return co_await prefWrite(client_(), QString::fromLatin1(kPrefDeleteSession), std::move(vars), prefText("deleting"), prefText("session metric selection"));
}

QCoro::Task<std::optional<std::vector<std::pair<QString, bool>>>> SessionMetricVisibilityService::getVisibility(QString sessionId) {
    Json vars = {{"session_id", sessionId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kVisibilityGet), std::move(vars));
    if (r.exception) {
        svc::log(QString::fromUtf8("Error fetching metric visibility: ") + r.exception->toString());
        // No value here means the request failed, while an empty list means that no card of this
        // session has a stored setting.
        co_return std::nullopt;
    }
    std::vector<std::pair<QString, bool>> out;
    for (const Json& row : svc::rowsOf(r.data, "session_metric_visibility")) {
        const Json key = row.value("metric_key", Json());
        // A row without a text key can't be tied to a card, so it is skipped and the others are
        // kept.
        if (!key.is_string()) continue;
        const Json v = row.value("is_visible", Json());
        // A null or any other value that is not a boolean also counts as visible, so a card is
        // hidden only by an explicit false.
        out.emplace_back(toQString(key.get<std::string>()), v.is_boolean() ? v.get<bool>() : true);
    }
    co_return out;
}

QCoro::Task<bool> SessionMetricVisibilityService::setVisibility(QString sessionId, QString key, bool visible,
                                                                std::optional<QString> updatedBy) {
    // One call writes one card; the rows of the session's other cards stay as they are.
    Json vars = {{"session_id", sessionId.toStdString()},
                 {"metric_key", key.toStdString()},
                 {"is_visible", visible},
                 {"updated_by", svc::orNull(updatedBy)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kVisibilityUpsert), std::move(vars), std::nullopt);
    if (r.exception) {
        svc::log(QString::fromUtf8("Error upserting metric visibility: ") + r.exception->toString());
        co_return false;
    }
    co_return true;
}

} // namespace kv
