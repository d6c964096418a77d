#pragma once

#include "app/models/existing_session_data_info.h"
#include "app/models/import_quality_flag.h"
#include "app/models/material_icon.h"
#include "app/models/shared_list.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct SessionDataModel;

// The sources of a GPS import.
enum class GPSProvider { korvane, catapult, statSports, playerTek };
QString toString(GPSProvider p); // "GPSProvider.korvane"
// The vendor of a GPS export by its header row (names in file order, each trimmed); none for
// the program's own summary export and unknown files.
std::optional<GPSProvider> detectGpsProviderFromHeaders(const std::vector<QString>& headers);

// The fixed description of one import source.
class GPSProviderConfig {
public:
    GPSProvider provider;
    QString name;
    QString shortName;
    QString description;
    MaterialIcon icon;
    bool isRawFormat;
    QString fileFormat; // "kv_raw" or "csv"
    std::vector<QString> requiredColumns;
    std::vector<QString> optionalColumns;

    // The sources a user can choose (korvane, statSports, playerTek), a new list each call.
    static std::vector<GPSProviderConfig> allConfigs();
    static GPSProviderConfig forProvider(GPSProvider provider);
    static std::optional<GPSProviderConfig> forProvider(std::optional<GPSProvider> provider);
};

// The step of an import, in order.
enum class ImportStatus {
    idle,
    selectingProvider,
    selectingFile,
    parsingFile,
    validating,
    selectingSplit,
    mappingPlayers,
    checkingExistingData,
    confirmingResync,
    deletingExistingData,
    importing,
    completed,
    failed,
};
QString toString(ImportStatus s); // "ImportStatus.idle"

// A problem that stops the import (file error) or rejects a row.
class ImportError {
public:
    QString message;
    std::optional<int64_t> row = std::nullopt;
    bool isFileError = false;

    static ImportError fileError(const QString& message) { return {message, std::nullopt, true}; }
    static ImportError rowError(int64_t row, const QString& message) { return {message, row, false}; }
    // "Row 3: message", or the message alone.
    QString displayString() const;
    bool operator==(const ImportError&) const = default;
};

// A problem that does not stop the import.
class ImportWarning {
public:
    QString message;
    std::optional<int64_t> row = std::nullopt;
    std::optional<QString> column = std::nullopt;

    ImportWarning() = default;
    explicit ImportWarning(QString message, std::optional<int64_t> row = std::nullopt,
                           std::optional<QString> column = std::nullopt)
        : message(std::move(message)), row(row), column(std::move(column)) {}
    // `Row 4, Column "Max Speed": message`, "Row 4: message" or the message alone.
    QString displayString() const;
    bool operator==(const ImportWarning&) const = default;
};

// One player of the file and the roster player chosen for it.
class PlayerMapping {
public:
    QString importedName;
    std::optional<QString> importedFullName = std::nullopt;
    std::optional<QString> importedPosition = std::nullopt;
    std::optional<QString> playerId = std::nullopt;
    std::optional<QString> playerName = std::nullopt;
    bool isConfirmed = false;

    static PlayerMapping unconfirmed(const QString& importedName, std::optional<QString> importedFullName = std::nullopt,
                                     std::optional<QString> importedPosition = std::nullopt);
    PlayerMapping confirm(const QString& playerName, const QString& playerId) const;
    bool operator==(const PlayerMapping&) const = default;
};

// What an import brought in.
class ImportSummary {
public:
    SharedList<QString> playerIds; // distinct, first occurrence first
    int64_t newPersonalBestCount = 0;
    int64_t implausibleTopSpeedCount = 0;
    std::optional<double> totalDistanceM = std::nullopt;
    std::optional<double> topSpeedMs = std::nullopt;
    std::optional<QString> topSpeedPlayerName = std::nullopt;
    std::optional<double> averageLoadScore = std::nullopt;
    std::optional<QString> dominantIntensity = std::nullopt; // "RED", "AMBER" or "GREEN"

    static ImportSummary fromImportedRows(const std::vector<SessionDataModel>& rows, int64_t implausibleTopSpeedCount,
                                          int64_t newPersonalBestCount, const QHash<QString, QString>& playerNames);
    bool operator==(const ImportSummary&) const = default;
};

struct ImportStatePatch {
    std::optional<SharedList<QString>> availableSplits = std::nullopt;
    std::optional<SharedList<QString>> csvHeaders = std::nullopt;
    std::optional<SharedList<std::vector<QString>>> csvPreview = std::nullopt;
    std::optional<QString> detectedPodId = std::nullopt;
    std::optional<GPSProvider> detectedProvider = std::nullopt;
    std::optional<SharedList<ImportError>> errors = std::nullopt;
    std::shared_ptr<const ExistingSessionDataInfo> existingDataInfo = nullptr;
    std::optional<int64_t> failedRows = std::nullopt;
    std::optional<QString> fileName = std::nullopt;
    std::optional<QString> filePath = std::nullopt;
    std::optional<int64_t> fileSizeBytes = std::nullopt;
    std::optional<SharedList<PlayerMapping>> playerMappings = std::nullopt;
    std::optional<int64_t> processedRows = std::nullopt;
    std::optional<double> progress = std::nullopt;
    std::optional<GPSProvider> provider = std::nullopt;
    std::optional<SharedList<ImportQualityFlag>> qualityFlags = std::nullopt;
    std::optional<bool> resyncConfirmed = std::nullopt;
    std::optional<QString> selectedSplit = std::nullopt;
    std::optional<ImportStatus> status = std::nullopt;
    std::optional<int64_t> successfulRows = std::nullopt;
    std::shared_ptr<const ImportSummary> summary = nullptr;
    std::optional<int64_t> totalRows = std::nullopt;
    std::optional<SharedList<ImportWarning>> warnings = std::nullopt;
};

// The state of one import in progress; every step makes a new value. Lists are shared between
// copies, so a change costs the same however many rows and mappings the import holds.
class ImportState {
public:
    ImportStatus status = ImportStatus::idle;
    std::optional<GPSProvider> provider = std::nullopt;
    std::optional<GPSProvider> detectedProvider = std::nullopt;
    std::optional<QString> filePath = std::nullopt;
    std::optional<QString> fileName = std::nullopt;
    std::optional<int64_t> fileSizeBytes = std::nullopt;
    std::optional<QString> detectedPodId = std::nullopt;
    int64_t totalRows = 0;
    int64_t processedRows = 0;
    int64_t successfulRows = 0;
    int64_t failedRows = 0;
    // How far the import run is, from 0 to 1 (1 once it has ended).
    double progress = 0.0;
    SharedList<ImportError> errors;
    SharedList<ImportWarning> warnings;
    SharedList<PlayerMapping> playerMappings;
    SharedList<std::vector<QString>> csvPreview; // at most five rows, cell by cell
    SharedList<QString> csvHeaders;
    SharedList<QString> availableSplits;
    std::optional<QString> selectedSplit = std::nullopt;
    std::shared_ptr<const ExistingSessionDataInfo> existingDataInfo = nullptr;
    bool resyncConfirmed = false;
    SharedList<ImportQualityFlag> qualityFlags;
    std::shared_ptr<const ImportSummary> summary = nullptr;

    // The initial state with `selectingFile` and the provider.
    static ImportState providerSelected(GPSProvider provider);
    // Given values replace their fields; nothing can be cleared (a reset is ImportState()).
    ImportState copyWith(const ImportStatePatch& p) const;

    int64_t unmappedPlayerCount() const;
    bool needsSplitSelection() const;
    bool hasExistingData() const;
    bool canImport() const;
};

// The outcome of one metric validation.
class ValidationResult {
public:
    bool isValid = true; // no errors
    std::vector<QString> errors;
    std::vector<QString> warnings;
    DateTime validatedAt;
    QString validatorName = QStringLiteral("MetricValidator");

    Json toMap() const;
    QString toJson() const;
    // validatorName takes no part, in equality and hash alike.
    bool operator==(const ValidationResult& o) const;
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
