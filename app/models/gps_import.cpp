/*
 * Holds the logic around a GPS file import: describing the providers, telling a provider from CSV
 * headers, matching imported names to players, summing up the imported rows and carrying the state
 * from step to step. ImportState is a value: providerSelected starts a fresh one and copyWith
 * derives the next, while canImport looks at provider, errors, mappings, row count and split to
 * decide whether the import may start. Nothing here opens a file or stores a record; callers pass
 * in headers, rows and names and get values back.
 */
#include "app/models/gps_import.h"

#include "app/models/record_support.h"
#include "app/models/session_data_model.h"

#include <QSet>
#include <algorithm>

namespace kv {

QString toString(GPSProvider p) {
    switch (p) {
    case GPSProvider::korvane: return QStringLiteral("GPSProvider.korvane");
    case GPSProvider::catapult: return QStringLiteral("GPSProvider.catapult");
    case GPSProvider::statSports: return QStringLiteral("GPSProvider.statSports");
    case GPSProvider::playerTek: return QStringLiteral("GPSProvider.playerTek");
    }
    return {};
}

QString toString(ImportStatus s) {
    // Indexed by the enum's value, so the names must stand in the order in which ImportStatus
    // declares its values, and a new status must go in at the same place in both.
    static const char* const names[] = {
        "idle",       "selectingProvider",  "selectingFile",    "parsingFile",          "validating",
        "selectingSplit", "mappingPlayers", "checkingExistingData", "confirmingResync", "deletingExistingData",
        "importing",  "completed",          "failed",
    };
    return QStringLiteral("ImportStatus.") + QLatin1String(names[int(s)]);
}

// ---- providers ----------------------------------------------------------------------------

GPSProviderConfig GPSProviderConfig::forProvider(GPSProvider provider) {
    // The braces fill the config by position, so a new member or a changed order in
    // GPSProviderConfig must be followed in every branch.
    switch (provider) {
    case GPSProvider::korvane:
        return {GPSProvider::korvane, QStringLiteral("Korvane Pod"), QStringLiteral("KV Pod"),
                QStringLiteral("Raw GPS data from Korvane pods (10Hz)"), {QStringLiteral("sports_rugby")}, true,
                QStringLiteral("kv_raw"), {}, {}};
    case GPSProvider::statSports:
        return {GPSProvider::statSports,
                QStringLiteral("STATSports"),
                QStringLiteral("STATS"),
                QStringLiteral("CSV export from STATSports APEX system"),
                {QStringLiteral("speed")},
                false,
                QStringLiteral("csv"),
                {QStringLiteral("Player Display Name"), QStringLiteral("Session Date"), QStringLiteral("Total Time"),
                 QStringLiteral("Total Distance")},
                {QStringLiteral("Session Type"), QStringLiteral("Max Speed"), QStringLiteral("HML Distance"),
                 QStringLiteral("Distance Zone 5 (Absolute)"), QStringLiteral("Accelerations Zone 4 (Absolute)")}};
    case GPSProvider::playerTek:
        return {GPSProvider::playerTek,
                QStringLiteral("PlayerTek / Catapult"),
                QStringLiteral("PlayerTek"),
                QStringLiteral("CSV export from PlayerTek or Catapult (OpenField / Vector)"),
                {QStringLiteral("sports_soccer")},
                false,
                QStringLiteral("csv"),
                {QStringLiteral("Date"), QStringLiteral("Player Name"), QStringLiteral("Duration")},
                {QStringLiteral("Session Title"), QStringLiteral("Split Name"), QStringLiteral("Sprint Distance (m)"),
                 QStringLiteral("Top Speed (m/s)"), QStringLiteral("Player Load"), QStringLiteral("Power Plays")}};
    case GPSProvider::catapult:
        break;
    }
    return {GPSProvider::catapult,
            QStringLiteral("Catapult"),
            QStringLiteral("Catapult"),
            QStringLiteral("CSV export from Catapult OpenField or Vector"),
            {QStringLiteral("sports")},
            false,
            QStringLiteral("csv"),
            {QStringLiteral("Date"), QStringLiteral("Player Name"), QStringLiteral("Duration"),
             QStringLiteral("Distance (metres)")},
            {QStringLiteral("Session Title"), QStringLiteral("Split Name"), QStringLiteral("Sprint Distance (m)"),
             QStringLiteral("Top Speed (m/s)"), QStringLiteral("Max Acceleration (m/s/s)"),
             QStringLiteral("Power Score (w/kg)")}};
}

std::optional<GPSProviderConfig> GPSProviderConfig::forProvider(std::optional<GPSProvider> provider) {
    if (!provider) return std::nullopt;
    return forProvider(*provider);
}

// Catapult has no entry of its own; the text of the PlayerTek one names both. forProvider still
// answers for it, as header detection can return it.
std::vector<GPSProviderConfig> GPSProviderConfig::allConfigs() {
    return {forProvider(GPSProvider::korvane), forProvider(GPSProvider::statSports),
            forProvider(GPSProvider::playerTek)};
}

// ---- errors, warnings, mappings -------------------------------------------------------------

QString ImportError::displayString() const {
    if (!row) return message;
    return QStringLiteral("Row ") + QString::number(*row) + QStringLiteral(": ") + message;
}

QString ImportWarning::displayString() const {
    // A column is shown only together with a row; without a row the message stands alone even if a
    // column is set.
    if (!row) return message;
    QString s = QStringLiteral("Row ") + QString::number(*row);
    if (column) s += QStringLiteral(", Column \"") + *column + QLatin1Char('"');
    return s + QStringLiteral(": ") + message;
}

PlayerMapping PlayerMapping::unconfirmed(const QString& importedName, std::optional<QString> importedFullName,
                                         std::optional<QString> importedPosition) {
    // With no player id or name and the flag false, the mapping counts in unmappedPlayerCount and
    // holds back canImport for providers other than korvane.
    return {importedName, std::move(importedFullName), std::move(importedPosition), std::nullopt, std::nullopt, false};
}

PlayerMapping PlayerMapping::confirm(const QString& playerName, const QString& playerId) const {
    // Returns a new mapping and leaves this one as it was. The arguments come name first, but the
    // initializer puts the id before the name; swapping them would still compile, as both are
    // strings.
    return {importedName, importedFullName, importedPosition, playerId, playerName, true};
}

// ---- summary ------------------------------------------------------------------------------

ImportSummary ImportSummary::fromImportedRows(const std::vector<SessionDataModel>& rows,
                                              int64_t implausibleTopSpeedCount, int64_t newPersonalBestCount,
                                              const QHash<QString, QString>& playerNames) {
    ImportSummary s;
    s.implausibleTopSpeedCount = implausibleTopSpeedCount;
    s.newPersonalBestCount = newPersonalBestCount;

    // The vector keeps the order of first appearance, which the set alone would lose. Rows without
    // a player id add nothing here but still count in the totals below.
    std::vector<QString> ids;
    QSet<QString> seen;
    double distance = 0, load = 0;
    int64_t distanceCount = 0, loadCount = 0;
    // Points into rows and is set only from a row with a speed, so reading its max_speed_ms later
    // needs no check.
    const SessionDataModel* fastest = nullptr;
    int severity = -1; // 0 GREEN, 1 AMBER, 2 RED
    static const QString kIntensities[] = {QStringLiteral("GREEN"), QStringLiteral("AMBER"), QStringLiteral("RED")};

    for (const auto& r : rows) {
        if (r.player_id && !seen.contains(*r.player_id)) {
            seen.insert(*r.player_id);
            ids.push_back(*r.player_id);
        }
        if (r.total_distance_m) {
            distance += *r.total_distance_m;
            ++distanceCount;
        }
        if (r.load_score) {
            load += *r.load_score;
            ++loadCount;
        }
        // Strictly greater, so the first of two equal speeds keeps the place and its player's
        // name.
        if (r.max_speed_ms && (!fastest || *r.max_speed_ms > *fastest->max_speed_ms)) fastest = &r;
        if (r.session_intensity) {
            const QString upper = r.session_intensity->toUpper();
            for (int i = 0; i < 3; ++i) {
                // The highest level seen wins: one AMBER among GREEN rows gives 1, in whatever
                // order they come. Text outside the three names changes nothing, and toUpper above
                // makes the case irrelevant.
                if (upper == kIntensities[i]) severity = std::max(severity, i);
            }
        }
    }
    s.playerIds = std::move(ids);
    // Left unset when no row had a distance, so that no data differs from a total of 0.
    if (distanceCount > 0) s.totalDistanceM = distance;
    // Averaged over the rows that have a score, not over all rows: 300, none and 500 give 800 / 2
    // = 400.
    if (loadCount > 0) s.averageLoadScore = load / double(loadCount);
    if (fastest) {
        s.topSpeedMs = fastest->max_speed_ms;
        if (fastest->player_id) {
            auto it = playerNames.constFind(*fastest->player_id);
            if (it != playerNames.constEnd()) s.topSpeedPlayerName = *it;
        }
    }
    if (severity >= 0) s.dominantIntensity = kIntensities[severity];
    return s;
}

// ---- state --------------------------------------------------------------------------------

ImportState ImportState::providerSelected(GPSProvider provider) {
    // Starts from defaults rather than from a copy, so errors, mappings and splits of an earlier
    // choice do not carry over.
    ImportState s;
    s.status = ImportStatus::selectingFile;
    s.provider = provider;
    return s;
}

// A patch field left empty keeps the old value, so an optional such as selectedSplit or filePath
// cannot be cleared this way. A list that is given replaces the old one whole, and giving an empty
// list clears it.
ImportState ImportState::copyWith(const ImportStatePatch& p) const {
    ImportState c = *this;
    if (p.status) c.status = *p.status;
    if (p.provider) c.provider = p.provider;
    if (p.detectedProvider) c.detectedProvider = p.detectedProvider;
    if (p.filePath) c.filePath = p.filePath;
    if (p.fileName) c.fileName = p.fileName;
    if (p.fileSizeBytes) c.fileSizeBytes = p.fileSizeBytes;
    if (p.detectedPodId) c.detectedPodId = p.detectedPodId;
    if (p.totalRows) c.totalRows = *p.totalRows;
    if (p.processedRows) c.processedRows = *p.processedRows;
    if (p.successfulRows) c.successfulRows = *p.successfulRows;
    if (p.failedRows) c.failedRows = *p.failedRows;
    if (p.progress) c.progress = *p.progress;
    if (p.errors) c.errors = *p.errors;
    if (p.warnings) c.warnings = *p.warnings;
    if (p.playerMappings) c.playerMappings = *p.playerMappings;
    if (p.csvPreview) c.csvPreview = *p.csvPreview;
    if (p.csvHeaders) c.csvHeaders = *p.csvHeaders;
    if (p.availableSplits) c.availableSplits = *p.availableSplits;
    if (p.selectedSplit) c.selectedSplit = p.selectedSplit;
    if (p.existingDataInfo) c.existingDataInfo = p.existingDataInfo;
    if (p.resyncConfirmed) c.resyncConfirmed = *p.resyncConfirmed;
    if (p.qualityFlags) c.qualityFlags = *p.qualityFlags;
    if (p.summary) c.summary = p.summary;
    return c;
}

int64_t ImportState::unmappedPlayerCount() const {
    int64_t n = 0;
    for (const auto& m : playerMappings) n += m.isConfirmed ? 0 : 1;
    return n;
}

bool ImportState::needsSplitSelection() const {
    return provider == GPSProvider::catapult && !availableSplits.empty();
}

// The info may be present with a count of 0, which does not count as existing data.
bool ImportState::hasExistingData() const { return existingDataInfo && existingDataInfo->count > 0; }

bool ImportState::canImport() const {
    if (!provider) return false;
    for (const auto& e : errors) {
        // Only errors marked as file errors block the import; the others leave it possible.
        if (e.isFileError) return false;
    }
    // Korvane is exempt from the mapping rule; for the others one unconfirmed player is enough to
    // block.
    if (*provider != GPSProvider::korvane && unmappedPlayerCount() > 0) return false;
    if (totalRows == 0) return false;
    if (needsSplitSelection() && !selectedSplit) return false;
    return true;
}

// ---- validation ---------------------------------------------------------------------------

Json ValidationResult::toMap() const {
    Json j = Json::object();
    j["isValid"] = isValid;
    j["errors"] = errors;
    j["warnings"] = warnings;
    j["validatedAt"] = validatedAt.toIso8601String();
    j["validatorName"] = validatorName;
    return j;
}

QString ValidationResult::toJson() const { return jsonText(toMap()); }

// validatorName is left out, so the same outcome at the same time is equal whichever validator
// gave it; hashCode must follow the same list of fields.
bool ValidationResult::operator==(const ValidationResult& o) const {
    return isValid == o.isValid && errors == o.errors && warnings == o.warnings && validatedAt == o.validatedAt;
}

// Over the fields of equality only, so that equal results hash alike.
size_t ValidationResult::hashCode() const { return rec::hashAll(isValid, errors, warnings, validatedAt); }

QString ValidationResult::toString() const {
    QString s = QStringLiteral("ValidationResult(isValid: ") + (isValid ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(", validator: ") + validatorName;
    // Gives counts, not the texts, and leaves out an empty list: two errors and no warnings end in
    // "errors: 2)".
    if (!errors.empty()) s += QStringLiteral(", errors: ") + QString::number(errors.size());
    if (!warnings.empty()) s += QStringLiteral(", warnings: ") + QString::number(warnings.size());
    return s + QLatin1Char(')');
}

std::optional<GPSProvider> detectGpsProviderFromHeaders(const std::vector<QString>& headers) {
    const auto has = [&headers](const char* name) {
        // Compares the whole header, case included, so the two spaces in the Speed Zone 4 names
        // are needed for a match.
        return std::any_of(headers.begin(), headers.end(), [name](const QString& h) { return h == QLatin1String(name); });
    };
    struct Test {
        const char* header;
        GPSProvider provider;
    };
    // The kilometre columns come first: a PlayerTek export may also list "Player Load".
    static const Test tests[] = {
        {"Distance (km)", GPSProvider::playerTek},
        {"Distance in Speed Zone 4  (km)", GPSProvider::playerTek},
        {"Distance (metres)", GPSProvider::catapult},
        {"Distance in Speed Zone 4  (metres)", GPSProvider::catapult},
        {"Player Load", GPSProvider::catapult},
        {"Power Plays", GPSProvider::catapult},
        {"HML Distance", GPSProvider::statSports},
        {"Entries Zone 5 (Absolute)", GPSProvider::statSports},
        {"Collisions", GPSProvider::statSports},
    };
    // Our own summary export also has an "HML Distance" column: its pair of columns is tested
    // first, or it would be read as a STATSports export (which has "Total Distance" instead).
    if (has("Player Display Name") && has("Distance Total")) return std::nullopt;
    // The order of the table decides, not that of the headers: with Player Load before Distance
    // (km) in the file, the answer is still playerTek.
    for (const Test& t : tests)
        if (has(t.header)) return t.provider;
    return std::nullopt;
}

} // namespace kv
