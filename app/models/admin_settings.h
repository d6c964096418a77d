#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <optional>

namespace kv {

// One row of system_settings.
class SystemSetting {
public:
    std::optional<QString> id;
    QString key;  // "" when absent
    QString name; // "" when absent
    std::optional<QString> value; // always text: other JSON values are kept as their JSON text
    std::optional<QString> type;
    std::optional<QString> description;
    std::optional<QString> category;
    bool isPublic = false;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    static SystemSetting fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    // Same id, key and value.
    bool operator==(const SystemSetting& o) const { return id == o.id && key == o.key && value == o.value; }
    size_t hashCode() const;
    QString toString() const;
};

// One global feature switch: a row of feature_flags.
class FeatureFlag {
public:
    std::optional<QString> id;
    QString key;  // "" when absent
    QString name; // "" when absent
    std::optional<QString> description;
    bool enabled = false;
    std::optional<QString> category;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    // A value of the wrong kind (a number for text, text for the boolean) throws.
    static FeatureFlag fromMap(const Json& row);
    // The eight row keys in order, times as ISO-8601 text or null.
    Json toMap() const;
    QString toJson() const;
    // Same id, key, name and enabled.
    bool operator==(const FeatureFlag& o) const { return id == o.id && key == o.key && name == o.name && enabled == o.enabled; }
    size_t hashCode() const;
    QString toString() const;
};

// The platform's maintenance switch.
class MaintenanceMode {
public:
    bool enabled = false;
    std::optional<QString> message = std::nullopt;
    std::optional<DateTime> scheduledStart = std::nullopt;
    std::optional<DateTime> scheduledEnd = std::nullopt;
    std::optional<DateTime> lastUpdated = std::nullopt;

    // From the "maintenance_mode" setting row (nullptr when there is none): on when its value is
    // the text "true" or the boolean true.
    static MaintenanceMode fromSettingRow(const Json* row);
    Json toMap() const;
    QString toJson() const;
};

} // namespace kv
