/*
 * Reads and changes platform settings over GraphQL, with two different ways of failing. The
 * administrator calls build their options through one helper that adds the admin context, check
 * the reply for errors, then for data, then for the expected row, and log and rethrow what goes
 * wrong. The two public reads send no admin context and turn failures into a harmless default, an
 * empty map or false. The calls share only the client pointer, which each one copies before it
 * waits for the network.
 */
#include "app/services/system_settings_service.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/services/service_support.h"

#include <QDebug>

namespace kv {

namespace {

const char* const kGetPublicFeatureFlags = R"(query GetPublicFeatureFlags {
  feature_flags {
    key
    enabled
  }
})";

// Serves both the administrator's getMaintenanceMode and the public isUnderMaintenance, so a
// change to the selected fields affects both.
const char* const kGetMaintenanceMode = R"(query GetMaintenanceMode {
  system_settings(where: {key: {_eq: "maintenance_mode"}}) {
    id
    value
    updated_at
  }
})";

const char* const kGetFeatureFlags = R"(query GetFeatureFlags {
  feature_flags(order_by: [{category: asc}, {name: asc}]) {
    id
    key
    name
    description
    enabled
    category
    created_at
    updated_at
  }
})";

const char* const kGetSystemSettings = R"(query GetSystemSettings {
  system_settings(order_by: [{category: asc}, {name: asc}]) {
    id
    key
    name
    value
    type
    description
    category
    is_public
    created_at
    updated_at
  }
})";

// The setting is stored as text, so the variable is a String although it carries a yes or no. The
// update goes by key rather than by id, and affected_rows is the only sign of whether a row
// matched.
const char* const kUpdateMaintenanceMode = R"G(mutation UpdateMaintenanceMode($enabled: String!) {
  update_system_settings(where: {key: {_eq: "maintenance_mode"}}, _set: {value: $enabled, updated_at: "now()"}) {
    affected_rows
  }
})G";

// An update by primary key answers with null when no row has the id, without a GraphQL error;
// toggleFeatureFlag relies on that to notice a missing flag.
const char* const kToggleFeatureFlag = R"G(mutation ToggleFeatureFlag($id: uuid!, $enabled: Boolean!) {
  update_feature_flags_by_pk(pk_columns: {id: $id}, _set: {enabled: $enabled, updated_at: "now()"}) {
    id
    enabled
    updated_at
  }
})G";

// Builds the options for the administrator calls. The network-only policy makes a read after a
// change show the stored value instead of a cached one, and the context is what sets these
// requests apart from the public reads.
QueryOptions settingsAdminOptions(const char* document, const char* operation, Json variables = Json::object()) {
    QueryOptions options;
    options.document = QString::fromUtf8(document);
    options.variables = std::move(variables);
    options.fetchPolicy = FetchPolicy::networkOnly;
    options.operationName = QString::fromLatin1(operation);
    options.context = platformAdminContext;
    return options;
}

// Logs "[SystemSettingsService] Error in <method>: <error>" and rethrows.
[[noreturn]] void settingsLogAndRethrow(const char* method) {
    // The bare throw raises the exception now being handled, so this may be called only from
    // inside a catch block; elsewhere it would end the program. Exceptions not derived from
    // std::exception pass through without a log line. Because it never returns, the coroutines
    // need no co_return after their catch blocks.
    try {
        throw;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[SystemSettingsService] Error in ") + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

// Runs after the error check, so a reply that has neither an error nor an object is reported as a
// failure instead of being read as an empty list.
void settingsRequireData(const QueryResult& result) {
    if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
}

// Returns a second owner of the client. Callers keep it in a local, so the client outlives the
// co_await even if the service is destroyed meanwhile.
std::shared_ptr<GraphQLClient> settingsClient(const std::shared_ptr<GraphQLClient>& client) {
    if (!client) throw ServiceException(QStringLiteral("No connection to the backend"));
    return client;
}

// A reply without the flag list gives an empty map, but one malformed row throws and so discards
// the whole read, which getFlagStates then turns into an empty map. If a key occurs twice, the
// later row wins.
std::map<QString, bool> flagMapFrom(const Json& data) {
    std::map<QString, bool> flags;
    if (!data.is_object() || !data.contains("feature_flags") || !data["feature_flags"].is_array()) return flags;
    for (const Json& row : data["feature_flags"]) {
        if (!row.is_object() || !row.contains("key") || !row["key"].is_string())
            throw std::runtime_error("feature flag row without a text key");
        bool enabled = false;
        // An absent or null "enabled" leaves the flag off; a value of another type, such as the
        // text "true", is an error and is not converted.
        if (row.contains("enabled") && !row["enabled"].is_null()) {
            if (!row["enabled"].is_boolean()) throw std::runtime_error("feature flag \"enabled\" is not a boolean");
            enabled = row["enabled"].get<bool>();
        }
        flags[toQString(row["key"].get<std::string>())] = enabled;
    }
    return flags;
}

} // namespace

SystemSettingsService::SystemSettingsService(std::shared_ptr<GraphQLClient> client) : client_(std::move(client)) {}

QCoro::Task<std::vector<FeatureFlag>> SystemSettingsService::getFeatureFlags() {
    try {
        std::shared_ptr<GraphQLClient> client = settingsClient(client_);
        QueryResult result = co_await client->query(settingsAdminOptions(kGetFeatureFlags, "GetFeatureFlags"));
        svc::throwOnError(result, QStringLiteral("[SystemSettingsService] Error fetching feature flags: "));
        settingsRequireData(result);
        co_return svc::convertRows<FeatureFlag>(result.data, "feature_flags", "[SystemSettingsService]", &FeatureFlag::fromMap);
    } catch (...) {
        settingsLogAndRethrow("getFeatureFlags");
    }
}

QCoro::Task<std::vector<SystemSetting>> SystemSettingsService::getSystemSettings() {
    try {
        std::shared_ptr<GraphQLClient> client = settingsClient(client_);
        QueryResult result = co_await client->query(settingsAdminOptions(kGetSystemSettings, "GetSystemSettings"));
        svc::throwOnError(result, QStringLiteral("[SystemSettingsService] Error fetching system settings: "));
        settingsRequireData(result);
        co_return svc::convertRows<SystemSetting>(result.data, "system_settings", "[SystemSettingsService]", &SystemSetting::fromMap);
    } catch (...) {
        settingsLogAndRethrow("getSystemSettings");
    }
}

QCoro::Task<MaintenanceMode> SystemSettingsService::getMaintenanceMode() {
    try {
        std::shared_ptr<GraphQLClient> client = settingsClient(client_);
        QueryResult result = co_await client->query(settingsAdminOptions(kGetMaintenanceMode, "GetMaintenanceMode"));
        svc::throwOnError(result, QStringLiteral("[SystemSettingsService] Error fetching maintenance mode: "));
        settingsRequireData(result);
        const std::vector<Json> rows = svc::rowsOf(result.data, "system_settings");
        // The pointer refers into the local vector, which stays alive through this call; a null
        // pointer stands for a missing setting.
        co_return MaintenanceMode::fromSettingRow(rows.empty() ? nullptr : &rows.front());
    } catch (...) {
        settingsLogAndRethrow("getMaintenanceMode");
    }
}

QCoro::Task<void> SystemSettingsService::updateMaintenanceMode(bool enabled) {
    try {
        std::shared_ptr<GraphQLClient> client = settingsClient(client_);
        // Sends the words "true" and "false", not JSON booleans, because isUnderMaintenance
        // compares the stored text with "true".
        Json variables = Json{{"enabled", enabled ? "true" : "false"}};
        QueryResult result = co_await client->mutate(settingsAdminOptions(kUpdateMaintenanceMode, "UpdateMaintenanceMode", std::move(variables)));
        svc::throwOnError(result, QStringLiteral("[SystemSettingsService] Error updating maintenance mode: "));
        settingsRequireData(result);
        // No row changed: the platform has no maintenance setting, so nothing was switched.
        const Json* changed = svc::field(result.data, "update_system_settings");
        // A reply with a missing or unreadable count is treated as 0 rows and so ends in the
        // failure below.
        const int64_t rows = changed && changed->is_object() ? row::optInt(*changed, "affected_rows").value_or(0) : 0;
        if (rows == 0) throw ServiceException(QStringLiteral("The platform has no maintenance setting, so nothing was changed"));
    } catch (...) {
        settingsLogAndRethrow("updateMaintenanceMode");
    }
}

QCoro::Task<void> SystemSettingsService::toggleFeatureFlag(QString id, bool enabled) {
    try {
        std::shared_ptr<GraphQLClient> client = settingsClient(client_);
        Json variables = Json{{"id", id.toStdString()}, {"enabled", enabled}};
        QueryResult result = co_await client->mutate(settingsAdminOptions(kToggleFeatureFlag, "ToggleFeatureFlag", std::move(variables)));
        svc::throwOnError(result, QStringLiteral("[SystemSettingsService] Error toggling feature flag: "));
        settingsRequireData(result);
        // The reply must hold the changed row; without this check an unknown id would look like a
        // successful switch.
        if (!svc::hasRow(result.data, "update_feature_flags_by_pk"))
            throw ServiceException(QStringLiteral("That feature flag no longer exists, so nothing was changed"));
    } catch (...) {
        settingsLogAndRethrow("toggleFeatureFlag");
    }
}

// Skips the throwing client helper's message and the admin context, since any user may read these
// flags. A missing client is raised inside the try, so it takes the same logged path as a network
// failure and yields an empty map. Callers can't tell that map from a platform without flags.
QCoro::Task<std::map<QString, bool>> SystemSettingsService::getFlagStates() {
    std::shared_ptr<GraphQLClient> client = client_;
    try {
        if (!client) throw std::runtime_error("no GraphQL client");
        QueryOptions options;
        options.document = QString::fromUtf8(kGetPublicFeatureFlags);
        options.fetchPolicy = FetchPolicy::networkOnly;
        options.operationName = QStringLiteral("GetPublicFeatureFlags");
        QueryResult result = co_await client->query(options);
        // Errors reported in the result are handled here and thrown ones in the catch below; both
        // lead to the same empty map.
        if (result.hasException()) {
            qCDebug(kvServices).noquote() << "[SystemSettingsService] flag read failed, falling back to build defaults";
            co_return std::map<QString, bool>{};
        }
        co_return flagMapFrom(result.data);
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << "[SystemSettingsService] flag read failed, falling back to build defaults:" << e.what();
    }
    co_return std::map<QString, bool>{};
}

// Follows the same pattern as getFlagStates, with false as the fallback, so an unreachable backend
// does not lock users out.
QCoro::Task<bool> SystemSettingsService::isUnderMaintenance() {
    std::shared_ptr<GraphQLClient> client = client_;
    try {
        if (!client) throw std::runtime_error("no GraphQL client");
        QueryOptions options;
        options.document = QString::fromUtf8(kGetMaintenanceMode);
        options.fetchPolicy = FetchPolicy::networkOnly;
        options.operationName = QStringLiteral("GetMaintenanceMode");
        QueryResult result = co_await client->query(options);
        if (result.hasException()) {
            qCDebug(kvServices).noquote() << "[SystemSettingsService] maintenance check failed, assuming live";
            co_return false;
        }
        // Binding to a const reference keeps the temporary alive for the rest of the block. A
        // reply without the list becomes a null value, which the next check treats as no setting.
        const Json& rows = result.data.is_object() && result.data.contains("system_settings") ? result.data["system_settings"] : Json();
        if (!rows.is_array() || rows.empty()) co_return false;
        const Json& value = rows[0].is_object() && rows[0].contains("value") ? rows[0]["value"] : Json();
        // The comparison is exact: the text "true" gives true, while "TRUE", "1" or a JSON boolean
        // true gives false.
        co_return value.is_string() && value.get<std::string>() == "true";
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << "[SystemSettingsService] maintenance check failed, assuming live:" << e.what();
    }
    co_return false;
}

} // namespace kv
