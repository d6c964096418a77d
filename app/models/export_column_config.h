#pragma once

#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace kv {

class PreferencesStore;

enum class ExportFileFormat { xlsx, csv, pdf };

// "xlsx", "csv", "pdf".
QString exportFileFormatName(ExportFileFormat f);
// "ExportFileFormat.xlsx".
QString toString(ExportFileFormat f);

struct ExportColumnConfigPatch {
    std::optional<ExportFileFormat> format = std::nullopt;
    std::optional<bool> includeSegments = std::nullopt;
};

// The remembered export settings, kept as JSON text under "export_column_config".
class ExportColumnConfig {
public:
    static constexpr const char* kPreferenceKey = "export_column_config";

    ExportFileFormat format = ExportFileFormat::xlsx;
    bool includeSegments = true;

    // An unknown or missing format reads as xlsx; a missing or null flag as true. A value of
    // the wrong kind throws RowFormatException.
    static ExportColumnConfig fromJson(const Json& map);
    Json toJson() const;

    // The stored configuration, or the default when none is stored or it cannot be read.
    static QCoro::Task<ExportColumnConfig> load(std::shared_ptr<PreferencesStore> store);
    QCoro::Task<void> save(std::shared_ptr<PreferencesStore> store) const;

    ExportColumnConfig copyWith(const ExportColumnConfigPatch& p) const;
    bool operator==(const ExportColumnConfig& o) const = default;
    QString toString() const;
};

} // namespace kv
