#pragma once

#include "app/models/metric_key_set.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// A stored visible_keys value (a list, or the JSON text of one) as a key set; nothing otherwise.
std::optional<MetricKeySet> parseVisibleKeys(const Json& value);

// The user's default metric columns and each session's chosen columns, in the backend.
// Never throws: failures are logged; reads then give nothing.
class MetricPreferencesRepository {
public:
    explicit MetricPreferencesRepository(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::optional<MetricKeySet>> loadUserPreferences(QString userId);
    QCoro::Task<void> saveUserPreferences(QString userId, MetricKeySet keys);
    QCoro::Task<void> deleteUserPreferences(QString userId);
    QCoro::Task<std::optional<MetricKeySet>> loadSessionSelection(QString sessionId);
    // Both log a failure and give whether the write went through.
    QCoro::Task<bool> saveSessionSelection(QString sessionId, MetricKeySet keys, std::optional<QString> updatedBy);
    QCoro::Task<bool> deleteSessionSelection(QString sessionId);

private:
    ClientSource client_;
};

// Which metric cards a session shows, in the backend. A failed request is logged and gives
// nothing (none, false); what fails on the way there throws.
class SessionMetricVisibilityService {
public:
    explicit SessionMetricVisibilityService(ClientSource client) : client_(std::move(client)) {}
    // The stored card keys with their visibility (a missing flag counts as visible).
    QCoro::Task<std::optional<std::vector<std::pair<QString, bool>>>> getVisibility(QString sessionId);
    // Whether the backend took the write.
    QCoro::Task<bool> setVisibility(QString sessionId, QString key, bool visible, std::optional<QString> updatedBy);

private:
    ClientSource client_;
};

} // namespace kv
