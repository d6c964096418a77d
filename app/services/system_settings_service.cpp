#include "app/services/system_settings_service.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"

#include <QDebug>

namespace kv {

namespace {

const char* const kGetPublicFeatureFlags = R"(query GetPublicFeatureFlags {
  feature_flags {
    key
    enabled
  }
})";

const char* const kGetMaintenanceMode = R"(query GetMaintenanceMode {
  system_settings(where: {key: {_eq: "maintenance_mode"}}) {
    value
  }
})";

std::map<QString, bool> flagMapFrom(const Json& data) {
    std::map<QString, bool> flags;
    if (!data.is_object() || !data.contains("feature_flags") || !data["feature_flags"].is_array()) return flags;
    for (const Json& row : data["feature_flags"]) {
        if (!row.is_object() || !row.contains("key") || !row["key"].is_string())
            throw std::runtime_error("feature flag row without a text key");
        bool enabled = false;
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

QCoro::Task<std::map<QString, bool>> SystemSettingsService::getFlagStates() {
    std::shared_ptr<GraphQLClient> client = client_;
    try {
        if (!client) throw std::runtime_error("no GraphQL client");
        QueryOptions options;
        options.document = QString::fromUtf8(kGetPublicFeatureFlags);
        options.fetchPolicy = FetchPolicy::networkOnly;
        options.operationName = QStringLiteral("GetPublicFeatureFlags");
        QueryResult result = co_await client->query(options);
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
        const Json& rows = result.data.is_object() && result.data.contains("system_settings") ? result.data["system_settings"] : Json();
        if (!rows.is_array() || rows.empty()) co_return false;
        const Json& value = rows[0].is_object() && rows[0].contains("value") ? rows[0]["value"] : Json();
        co_return value.is_string() && value.get<std::string>() == "true";
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << "[SystemSettingsService] maintenance check failed, assuming live:" << e.what();
    }
    co_return false;
}

} // namespace kv
