/*
 * Converts the export settings to and from JSON and keeps them in the preferences store. Loading
 * runs the stored text through parseJson and fromJson, and saving is the reverse through toJson.
 * fromJson reports bad input by throwing, and load turns that into the default settings.
 */
#include "app/models/export_column_config.h"

#include "platform/base/json.h"
#include "platform/storage/preferences_store.h"

namespace kv {

namespace {
// Indexed by the enumerator's value, so the order must match ExportFileFormat, and the loop bound
// in fromJson must match the length.
constexpr const char* kFormatNames[] = {"xlsx", "csv", "pdf"};
}

QString exportFileFormatName(ExportFileFormat f) { return QLatin1String(kFormatNames[int(f)]); }

QString toString(ExportFileFormat f) { return QStringLiteral("ExportFileFormat.") + exportFileFormatName(f); }

ExportColumnConfig ExportColumnConfig::fromJson(const Json& map) {
    if (!map.is_object()) throw RowFormatException("export_column_config", "expected Map");
    ExportColumnConfig c;
    if (auto name = row::optString(map, "format")) {
        for (int i = 0; i < 3; ++i) {
            if (*name == QLatin1String(kFormatNames[i])) c.format = ExportFileFormat(i);
        }
    }
    c.includeSegments = row::optBool(map, "includeSegments").value_or(true);
    return c;
}

Json ExportColumnConfig::toJson() const {
    Json j = Json::object();
    j["format"] = exportFileFormatName(format);
    j["includeSegments"] = includeSegments;
    return j;
}

QCoro::Task<ExportColumnConfig> ExportColumnConfig::load(std::shared_ptr<PreferencesStore> store) {
    const std::optional<QString> text = co_await store->getString(QLatin1String(kPreferenceKey));
    if (!text) co_return ExportColumnConfig{};
    // Covers parsing and reading only; an exception from the store itself still reaches the
    // caller.
    try {
        co_return fromJson(parseJson(*text));
    } catch (const std::exception&) {
        co_return ExportColumnConfig{};
    }
}

QCoro::Task<void> ExportColumnConfig::save(std::shared_ptr<PreferencesStore> store) const {
    // The text is complete before the first suspension, so the waiting write no longer needs this
    // object.
    const QString text = jsonText(toJson());
    co_await store->setString(QLatin1String(kPreferenceKey), text);
}

ExportColumnConfig ExportColumnConfig::copyWith(const ExportColumnConfigPatch& p) const {
    ExportColumnConfig c = *this;
    if (p.format) c.format = *p.format;
    if (p.includeSegments) c.includeSegments = *p.includeSegments;
    return c;
}

QString ExportColumnConfig::toString() const {
    // The kv:: is required, because the member toString hides the free function of that name.
    return QStringLiteral("ExportColumnConfig(format: %1, includeSegments: %2)")
        .arg(kv::toString(format), includeSegments ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace kv
