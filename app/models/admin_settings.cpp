/*
 * Reads settings and feature flags from their rows, derives the maintenance switch from a setting
 * row, and writes all three back as JSON. Missing keys give defaults, while values of the wrong
 * type throw, except for the two loosely typed "value" fields. SystemSetting turns its value into
 * text whatever its JSON type, and MaintenanceMode inspects the raw JSON value itself. The hashes
 * use the same fields as the equality operators in the header.
 */
#include "app/models/admin_settings.h"

#include "app/models/record_support.h"

namespace kv {

SystemSetting SystemSetting::fromMap(const Json& row) {
    SystemSetting s;
    s.id = row::optString(row, "id");
    s.key = rec::idText(row, "key");
    s.name = rec::idText(row, "name");
    if (row::has(row, "value")) {
        const Json& v = row.at("value");
        // A string is taken as it is, because jsonText would wrap it in quotes. Other kinds become
        // their JSON text: true gives "true" and 42 gives "42".
        s.value = v.is_string() ? toQString(v.get_ref<const std::string&>()) : jsonText(v);
    }
    s.type = row::optString(row, "type");
    s.description = row::optString(row, "description");
    s.category = row::optString(row, "category");
    s.isPublic = row::optBool(row, "is_public").value_or(false);
    s.createdAt = row::optDateTime(row, "created_at");
    s.updatedAt = row::optDateTime(row, "updated_at");
    return s;
}

Json SystemSetting::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["key"] = key;
    j["name"] = name;
    j["value"] = row::opt(value);
    j["type"] = row::opt(type);
    j["description"] = row::opt(description);
    j["category"] = row::opt(category);
    j["is_public"] = isPublic;
    j["created_at"] = row::opt(createdAt);
    j["updated_at"] = row::opt(updatedAt);
    return j;
}

QString SystemSetting::toJson() const { return jsonText(toMap()); }
// These must stay the fields that operator== compares. Adding the name, for example, would give
// equal settings different hashes.
size_t SystemSetting::hashCode() const { return rec::hashAll(id, key, value); }

QString SystemSetting::toString() const {
    return QStringLiteral("SystemSetting(id: ") + rec::textOf(id) + QStringLiteral(", key: ") + key +
           QStringLiteral(", name: ") + name + QStringLiteral(", value: ") + rec::textOf(value) + QLatin1Char(')');
}

FeatureFlag FeatureFlag::fromMap(const Json& row) {
    FeatureFlag f;
    f.id = row::optString(row, "id");
    f.key = row::optString(row, "key").value_or(QString());
    f.name = row::optString(row, "name").value_or(QString());
    f.description = row::optString(row, "description");
    f.enabled = row::optBool(row, "enabled").value_or(false);
    f.category = row::optString(row, "category");
    f.createdAt = row::optDateTime(row, "created_at");
    f.updatedAt = row::optDateTime(row, "updated_at");
    return f;
}

Json FeatureFlag::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["key"] = key;
    j["name"] = name;
    j["description"] = row::opt(description);
    j["enabled"] = enabled;
    j["category"] = row::opt(category);
    j["created_at"] = row::opt(createdAt);
    j["updated_at"] = row::opt(updatedAt);
    return j;
}

QString FeatureFlag::toJson() const { return jsonText(toMap()); }

// Description, category and the times are left out because equality ignores them too.
size_t FeatureFlag::hashCode() const { return rec::hashOf(id) ^ rec::hashOf(key) ^ rec::hashOf(name) ^ rec::hashOf(enabled); }

QString FeatureFlag::toString() const {
    return QStringLiteral("FeatureFlag(id: ") + rec::textOf(id) + QStringLiteral(", key: ") + key + QStringLiteral(", name: ") + name +
           QStringLiteral(", enabled: ") + rec::textOf(enabled) + QLatin1Char(')');
}

MaintenanceMode MaintenanceMode::fromSettingRow(const Json* row) {
    MaintenanceMode m;
    // Without a usable row the default object is returned, so maintenance counts as off.
    if (!row || !row->is_object()) return m;
    const auto it = row->find("value");
    if (it != row->end()) {
        // The type is tested before the value is fetched, since get_ref and get throw on a
        // mismatch. A number such as 1 therefore just leaves the switch off.
        m.enabled = (it->is_string() && it->get_ref<const std::string&>() == "true") || (it->is_boolean() && it->get<bool>());
    }
    // This reader throws on text that is not a time, so a bad updated_at fails the call even when
    // the value was fine.
    m.lastUpdated = row::optDateTime(*row, "updated_at");
    return m;
}

Json MaintenanceMode::toMap() const {
    Json j = Json::object();
    j["enabled"] = enabled;
    j["message"] = row::opt(message);
    j["scheduled_start"] = row::opt(scheduledStart);
    j["scheduled_end"] = row::opt(scheduledEnd);
    j["last_updated"] = row::opt(lastUpdated);
    return j;
}

QString MaintenanceMode::toJson() const { return jsonText(toMap()); }

} // namespace kv
