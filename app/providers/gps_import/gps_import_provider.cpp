#include "app/providers/gps_import/gps_import_provider.h"
#include "platform/base/log_categories.h"

#include "app/models/import_quality_flag.h"
#include "app/providers/gps_import/mappable_players_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_file_storage_service.h"
#include "app/services/gps_import_execution.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>

namespace kv {

// The handle of one import run: set by a cancel, or by a new choice that replaces the run.
struct ImportRunControl {
    std::atomic<bool> cancelled{false};
    bool superseded = false;
};

// How one CSV source is read.
struct ImportCsvSource {
    const char* logName; // "STATSports", or null for the summary export
    std::vector<QString> required;
    QString missingFirstLine;
    QString hint;
    QString playerColumn;
    std::optional<QString> nameColumn;
    bool vendor;
    bool hasSplits;
};

namespace {

constexpr int kImportPlayerListWaitMs = 10000;
constexpr int kImportRowsPerYield = 200;

void importLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

const ImportCsvSource& importCsvSourceFor(std::optional<GPSProvider> provider) {
    static const ImportCsvSource legacy{nullptr,
                                        {QStringLiteral("Name"), QStringLiteral("Player Display Name"),
                                         QStringLiteral("Total Time"), QStringLiteral("Distance Total")},
                                        QStringLiteral("Missing required columns:\n"),
                                        QString(),
                                        QStringLiteral("Player Display Name"),
                                        QStringLiteral("Name"),
                                        false,
                                        false};
    static const ImportCsvSource statSports{
        "STATSports",
        {QStringLiteral("Player Display Name"), QStringLiteral("Session Date"), QStringLiteral("Total Time"),
         QStringLiteral("Total Distance")},
        QStringLiteral("Missing required STATSports columns:\n"),
        QStringLiteral("\n\n💡 Ensure you export from STATSports APEX\nwith the standard metrics template."),
        QStringLiteral("Player Display Name"),
        std::nullopt,
        true,
        false};
    static const ImportCsvSource playerTek{
        "PlayerTek",
        {QStringLiteral("Date"), QStringLiteral("Player Name"), QStringLiteral("Duration")},
        QStringLiteral("Missing required PlayerTek columns:\n"),
        QStringLiteral("\n\n💡 Ensure you export from PlayerTek / Catapult PLAYR\n(distances in km). Catapult OpenField "
                       "exports use metres —\nselect the Catapult provider for those."),
        QStringLiteral("Player Name"),
        std::nullopt,
        true,
        true};
    static const ImportCsvSource catapult{
        "Catapult",
        {QStringLiteral("Date"), QStringLiteral("Player Name"), QStringLiteral("Duration"),
         QStringLiteral("Distance (metres)")},
        QStringLiteral("Missing required Catapult columns:\n"),
        QStringLiteral("\n\n💡 Ensure you export from Catapult OpenField or Vector\nwith the standard metrics template."),
        QStringLiteral("Player Name"),
        std::nullopt,
        true,
        true};
    if (!provider) return legacy;
    switch (*provider) {
    case GPSProvider::statSports: return statSports;
    case GPSProvider::playerTek: return playerTek;
    case GPSProvider::catapult: return catapult;
    case GPSProvider::korvane: break;
    }
    return legacy;
}

QString importCellQText(const ImportCell& cell) { return QString::fromStdString(importCellText(cell)); }

int importHeaderIndex(const std::vector<QString>& headers, const QString& name) {
    const auto it = std::find(headers.begin(), headers.end(), name);
    return it == headers.end() ? -1 : int(it - headers.begin());
}

int importHeaderContaining(const std::vector<QString>& headers, const QString& part) {
    for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i].contains(part)) return int(i);
    return -1;
}

// The value of a preview cell with every comma removed, or none.
std::optional<double> importPreviewNumber(const std::vector<QString>& row, int index) {
    if (index < 0 || size_t(index) >= row.size()) return std::nullopt;
    QString text = row[size_t(index)];
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Waits (polling, so the caller keeps its own time limit) for the players to map to.
struct ImportPlayersSlot {
    std::optional<std::vector<PlayerModel>> players;
    QString error;
    bool done = false;
};

QCoro::Task<void> importFillPlayers(ProviderContainer* container, std::shared_ptr<ImportPlayersSlot> slot) {
    try {
        slot->players = co_await container->future(importMappablePlayersProvider);
    } catch (const std::exception& e) {
        slot->error = exceptionText(e);
    }
    slot->done = true;
}

} // namespace

GPSImportNotifier::~GPSImportNotifier() {
    if (run_) {
        run_->superseded = true;
        run_->cancelled = true;
    }
}

void GPSImportNotifier::newEpoch() {
    ++epoch_;
    if (run_) {
        run_->superseded = true;
        run_->cancelled = true;
        run_.reset();
    }
}

void GPSImportNotifier::fail(const ImportError& error) {
    {
        const ImportStatePatch patch1 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>{error}, .status = ImportStatus::failed}; }();
        update(patch1);
    }
}

// ---- choosing and reading the file -------------------------------------------------------

void GPSImportNotifier::selectProvider(GPSProvider provider) {
    newEpoch();
    setState(ImportState::providerSelected(provider));
}

void GPSImportNotifier::reset() {
    newEpoch();
    setState(ImportState());
}

void GPSImportNotifier::reportFileError(ImportError error) {
    newEpoch();
    fail(error);
}

QCoro::Task<void> GPSImportNotifier::fileSelected(QString fileName, QString filePath, int64_t fileSizeBytes,
                                                  std::optional<QString> detectedPodId) {
    newEpoch();
    // A new file is a new import: an earlier confirmation, its findings and results do not carry over.
    const ImportStatePatch patch23 = [&] { return ImportStatePatch{.detectedPodId = detectedPodId,
                                         .failedRows = 0,
                                         .fileName = fileName,
                                         .filePath = filePath,
                                         .fileSizeBytes = fileSizeBytes,
                                         .processedRows = 0,
                                         .progress = 0.0,
                                         .resyncConfirmed = false,
                                         .status = ImportStatus::parsingFile,
                                         .successfulRows = 0}; }();
    ImportState next = state().copyWith(patch23);
    next.existingDataInfo = nullptr;
    next.summary = nullptr;
    setState(std::move(next));
    co_await parseAndValidate();
}

QCoro::Task<void> GPSImportNotifier::loadDemoFile(QString path) {
    newEpoch();
    const LivenessGuard alive = guard();
    std::exception_ptr failure;
    try {
        {
            const ImportStatePatch patch2 = [&] { return ImportStatePatch{.fileName = QStringLiteral("korvane_demo.csv"),
                    .filePath = path,
                    .provider = GPSProvider::korvane,
                    .status = ImportStatus::parsingFile}; }();
            update(patch2);
        }
        co_await parseAndValidate();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) {
        importLog(QStringLiteral("Error loading demo file: ") + exceptionText(failure));
        fail(ImportError::fileError(friendlyMessage(failure, QStringLiteral("Error loading demo file. Please try again."))));
    }
}

QCoro::Task<void> GPSImportNotifier::parseAndValidate() {
    if (!state().filePath) co_return;
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    {
        const ImportStatePatch patch3 = [&] { return ImportStatePatch{.status = ImportStatus::parsingFile}; }();
        update(patch3);
    }
    if (!QFileInfo::exists(*state().filePath)) {
        fail(ImportError::fileError(QStringLiteral("File not found")));
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (state().provider == GPSProvider::korvane)
            co_await _parseKorvaneFile();
        else
            co_await _parseCsvFile(importCsvSourceFor(state().provider));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive || epoch != epoch_) co_return;
    importLog(QStringLiteral("Error parsing file: ") + exceptionText(failure));
    fail(ImportError::fileError(friendlyMessage(failure, QStringLiteral("Error parsing file. Please try again."))));
}

QCoro::Task<void> GPSImportNotifier::_parseCsvFile(const ImportCsvSource& source) {
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    const QString path = *state().filePath;
    ImportTable table;
    std::vector<QString> splits;
    std::exception_ptr failure;
    try {
        table = co_await readImportTableInBackground(path, true);
        if (alive && epoch == epoch_ && source.hasSplits && !table.empty)
            splits = co_await readImportSplitsInBackground(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || epoch != epoch_) co_return;
    if (failure) {
        if (source.logName)
            importLog(QStringLiteral("Error parsing %1 file: ").arg(QLatin1String(source.logName)) +
                      exceptionText(failure));
        std::rethrow_exception(failure);
    }
    if (table.empty) {
        fail(ImportError::fileError(QStringLiteral("CSV file is empty")));
        co_return;
    }
    const std::vector<QString> headers = table.columnNames();
    QStringList missing;
    for (const QString& column : source.required)
        if (importHeaderIndex(headers, column) < 0) missing << QStringLiteral("• ") + column;
    if (!missing.isEmpty()) {
        fail(ImportError::fileError(source.missingFirstLine + missing.join(QLatin1Char('\n')) + source.hint));
        co_return;
    }
    // Blank lines are not data rows.
    ImportRows rows;
    rows.reserve(table.rows.size());
    for (ImportRow& row : table.rows)
        if (!GPSCoreProcessor::isBlankRow(row)) rows.push_back(std::move(row));

    std::optional<GPSProvider> detected = state().detectedProvider;
    if (source.vendor) detected = detectGpsProviderFromHeaders(headers);
    std::vector<std::vector<QString>> preview;
    for (size_t i = 0; i < rows.size() && i < 5; ++i) {
        std::vector<QString> cells;
        cells.reserve(rows[i].size());
        for (const ImportCell& c : rows[i]) cells.push_back(importCellQText(c));
        preview.push_back(std::move(cells));
    }
    std::vector<PlayerMapping> mappings = co_await _autoAssignMappings(
        _extractPlayerMappings(headers, rows, source.playerColumn, source.nameColumn));
    if (!alive || epoch != epoch_) co_return;
    const std::vector<ImportQualityFlag> flags = ImportQualityFlag::detect(headers, rows);
    const ImportStatus next = splits.empty() ? ImportStatus::mappingPlayers : ImportStatus::selectingSplit;
    const ImportStatePatch patch24 = [&] { return ImportStatePatch{.availableSplits = source.hasSplits ? std::optional(SharedList<QString>(splits))
                                                                          : std::nullopt,
                                      .csvHeaders = SharedList<QString>(headers),
                                      .csvPreview = SharedList<std::vector<QString>>(std::move(preview)),
                                      .errors = SharedList<ImportError>(),
                                      .playerMappings = SharedList<PlayerMapping>(std::move(mappings)),
                                      .qualityFlags = SharedList<ImportQualityFlag>(flags),
                                      .status = next,
                                      .totalRows = int64_t(rows.size()),
                                      .warnings = SharedList<ImportWarning>()}; }();
    ImportState s = state().copyWith(patch24);
    s.detectedProvider = detected;
    setState(std::move(s));
    if (next == ImportStatus::mappingPlayers) co_await validateData();
}

QCoro::Task<void> GPSImportNotifier::_parseKorvaneFile() {
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    const QString path = *state().filePath;
    ImportTable table;
    std::exception_ptr failure;
    try {
        // Lines as they are: a pod log is read line by line, never as quoted CSV.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        std::vector<QString> kept;
        int64_t count = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QString l = line;
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
            const QString t = l.trimmed();
            if (t.isEmpty() || t.contains(QStringLiteral("timestamp"), Qt::CaseInsensitive) ||
                t.startsWith(QLatin1Char('#')) || t.startsWith(QStringLiteral("//")))
                continue;
            if (kept.size() < 5) kept.push_back(l);
            ++count;
        }
        if (count == 0) {
            fail(ImportError::fileError(QStringLiteral(
                "No valid data lines found\n\n💡 Expected format:\n$HH:MM:SS.mmm,ax,ay,az,lat,lon,vel*\n\nExample:\n"
                "$06:53:10.100,0.436,0.925,0.003,-26.092,27.776,0.09*")));
            co_return;
        }
        std::vector<std::vector<QString>> preview;
        for (const QString& l : kept) preview.push_back({l});
        {
            const ImportStatePatch patch4 = [&] { return ImportStatePatch{.csvHeaders = SharedList<QString>{QStringLiteral("Raw Data Line")},
                    .csvPreview = SharedList<std::vector<QString>>(std::move(preview)),
                    .errors = SharedList<ImportError>(),
                    .playerMappings = SharedList<PlayerMapping>(),
                    .status = ImportStatus::mappingPlayers,
                    .totalRows = count,
                    .warnings = SharedList<ImportWarning>()}; }();
            update(patch4);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        importLog(QStringLiteral("Error parsing KV raw file: ") + exceptionText(failure));
        std::rethrow_exception(failure);
    }
    if (alive && epoch == epoch_ && state().status == ImportStatus::mappingPlayers) co_await validateData();
}

std::vector<PlayerMapping> GPSImportNotifier::_extractPlayerMappings(const std::vector<QString>& headers,
                                                                     const ImportRows& rows,
                                                                     const QString& playerColumn,
                                                                     const std::optional<QString>& nameColumn) {
    std::vector<PlayerMapping> out;
    const int player = importHeaderIndex(headers, playerColumn);
    if (player < 0) return out;
    const int name = nameColumn ? importHeaderIndex(headers, *nameColumn) : -1;
    const int surname = importHeaderContaining(headers, QStringLiteral("Surname"));
    const int position = importHeaderContaining(headers, QStringLiteral("Position"));
    QSet<QString> seen;
    auto cell = [](const ImportRow& row, int i) -> std::optional<QString> {
        if (i < 0 || size_t(i) >= row.size()) return std::nullopt;
        return importCellQText(row[size_t(i)]).trimmed();
    };
    for (const ImportRow& row : rows) {
        const std::optional<QString> key = cell(row, player);
        if (!key || key->isEmpty() || seen.contains(*key)) continue;
        seen.insert(*key);
        std::optional<QString> fullName;
        if (name >= 0 && surname >= 0) {
            const auto first = cell(row, name);
            const auto last = cell(row, surname);
            if (first && last) fullName = *first + QLatin1Char(' ') + *last;
        }
        out.push_back(PlayerMapping::unconfirmed(*key, fullName, cell(row, position)));
    }
    return out;
}

std::vector<PlayerMapping> GPSImportNotifier::assignMappings(std::vector<PlayerMapping> mappings,
                                                             const std::vector<PlayerModel>& players) {
    std::vector<const PlayerModel*> named, generic;
    for (const PlayerModel& p : players) {
        if (!p.id) continue;
        (p.is_generic.value_or(false) ? generic : named).push_back(&p);
    }
    QSet<QString> taken;
    size_t cursor = 0;
    for (PlayerMapping& m : mappings) {
        const QString key = m.importedName.trimmed().toLower();
        const PlayerModel* match = nullptr;
        for (const PlayerModel* p : named) {
            if (!taken.contains(*p->id) && p->displayName().trimmed().toLower() == key) {
                match = p;
                break;
            }
        }
        if (!match) {
            while (cursor < generic.size() && taken.contains(*generic[cursor]->id)) ++cursor;
            if (cursor < generic.size()) match = generic[cursor];
        }
        if (!match) continue;
        taken.insert(*match->id);
        m = m.confirm(match->displayName(), *match->id);
    }
    return mappings;
}

QCoro::Task<std::vector<PlayerMapping>> GPSImportNotifier::_autoAssignMappings(std::vector<PlayerMapping> mappings) {
    const LivenessGuard alive = guard();
    auto slot = std::make_shared<ImportPlayersSlot>();
    spawn(importFillPlayers(&ref().container(), slot), "GPSImportNotifier players");
    QElapsedTimer clock;
    clock.start();
    while (!slot->done && alive && clock.elapsed() < kImportPlayerListWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!slot->done || !slot->players) {
        importLog(QStringLiteral("Auto-map: could not load players: ") +
                  (slot->done ? slot->error : QStringLiteral("timed out after 10 seconds")));
        co_return mappings;
    }
    co_return assignMappings(std::move(mappings), *slot->players);
}

QCoro::Task<void> GPSImportNotifier::validateData() {
    try {
        {
            const ImportStatePatch patch5 = [&] { return ImportStatePatch{.status = ImportStatus::validating}; }();
            update(patch5);
        }
        std::vector<ImportWarning> warnings;
        const int64_t unmapped = state().unmappedPlayerCount();
        if (unmapped > 0)
            warnings.emplace_back(QStringLiteral("%1 %2 not yet mapped")
                                      .arg(unmapped)
                                      .arg(unmapped == 1 ? QStringLiteral("player") : QStringLiteral("players")));
        const std::vector<QString> headers = *state().csvHeaders;
        const int distance = importHeaderIndex(headers, QStringLiteral("Distance Total"));
        const int speed = importHeaderIndex(headers, QStringLiteral("Max Speed"));
        int64_t r = 0;
        for (const auto& row : state().csvPreview) {
            if (++r > 5) break;
            if (auto d = importPreviewNumber(row, distance); d && *d > 15000)
                warnings.emplace_back(QStringLiteral("Distance >15km detected in row %1").arg(r), r,
                                      QStringLiteral("Distance Total"));
            if (auto s = importPreviewNumber(row, speed); s && *s > 12)
                warnings.emplace_back(QStringLiteral("Max speed >12 m/s detected in row %1").arg(r), r,
                                      QStringLiteral("Max Speed"));
        }
        {
            const ImportStatePatch patch6 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(),
                    .status = ImportStatus::mappingPlayers,
                    .warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
            update(patch6);
        }
    } catch (const std::exception& e) {
        importLog(QStringLiteral("Error validating data: ") + exceptionText(e));
        {
            const ImportStatePatch patch7 = [&] { return ImportStatePatch{.status = ImportStatus::mappingPlayers}; }();
            update(patch7);
        }
    }
    co_return;
}

void GPSImportNotifier::mapPlayer(const QString& csvName, const QString& playerName, const QString& playerId) {
    std::vector<PlayerMapping> mappings = *state().playerMappings;
    for (PlayerMapping& m : mappings)
        if (m.importedName == csvName) m = m.confirm(playerName, playerId);
    {
        const ImportStatePatch patch8 = [&] { return ImportStatePatch{.playerMappings = SharedList<PlayerMapping>(std::move(mappings))}; }();
        update(patch8);
    }
}

void GPSImportNotifier::selectSplit(const QString& split) {
    {
        const ImportStatePatch patch9 = [&] { return ImportStatePatch{.selectedSplit = split, .status = ImportStatus::mappingPlayers}; }();
        update(patch9);
    }
    spawn(validateData(), "GPSImportNotifier.validateData");
}

// ---- importing ----------------------------------------------------------------------------

QCoro::Task<void> GPSImportNotifier::importData(QString sessionId) {
    if (!state().canImport()) {
        importLog(QStringLiteral("Cannot import: validation failed or players not mapped"));
        co_return;
    }
    if (!state().filePath) {
        importLog(QStringLiteral("Cannot import: no file selected"));
        co_return;
    }
    if (run_) {
        importLog(QStringLiteral("Cannot import: an import is already running"));
        co_return;
    }
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    if (!state().resyncConfirmed) {
        const bool goOn = co_await checkExistingData(sessionId);
        if (!alive || epoch != epoch_ || !goOn) co_return;
    }
    co_await _performImport(sessionId);
}

QCoro::Task<bool> GPSImportNotifier::checkExistingData(QString sessionId) {
    const LivenessGuard alive = guard();
    {
        const ImportStatePatch patch10 = [&] { return ImportStatePatch{.status = ImportStatus::checkingExistingData}; }();
        update(patch10);
    }
    const ImportState s = state();
    std::shared_ptr<SessionDataService> store = ref().read(sessionDataServiceProvider);
    const bool byFile = s.provider && *s.provider != GPSProvider::korvane && s.fileName && !s.fileName->isEmpty();
    ExistingSessionDataInfo info;
    QString failure;
    try {
        if (byFile) {
            info = co_await store->checkExistingImportByFile(sessionId, *s.fileName);
            if (!alive) co_return false;
            // Rows of the file whose players wore pods carry the pod, so the check above misses
            // them: look for those player by player.
            for (const PlayerMapping& m : s.playerMappings) {
                if (!m.isConfirmed || !m.playerId) continue;
                if (std::find(info.playerIds.begin(), info.playerIds.end(), *m.playerId) != info.playerIds.end())
                    continue;
                const ExistingPodSessionDataInfo one =
                    co_await store->checkExistingPodSessionData(sessionId, *m.playerId, *s.fileName);
                if (!alive) co_return false;
                if (one.count < 1) continue;
                info.count += one.count;
                info.playerIds.push_back(*m.playerId);
            }
        } else {
            info = co_await store->checkExistingSessionData(sessionId);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!alive) co_return false;
    if (!failure.isEmpty()) {
        importLog(QStringLiteral("Error checking existing data: ") + failure);
        co_return true;
    }
    if (info.count < 1) co_return true;
    const ImportStatePatch patch25 = [&] { return ImportStatePatch{.status = ImportStatus::confirmingResync}; }();
    ImportState next = state().copyWith(patch25);
    next.existingDataInfo = std::make_shared<const ExistingSessionDataInfo>(std::move(info));
    setState(std::move(next));
    co_return false;
}

QCoro::Task<void> GPSImportNotifier::confirmResync(QString sessionId) {
    if (!state().hasExistingData()) {
        importLog(QStringLiteral("No existing data to resync"));
        co_return;
    }
    // The existing rows are replaced by the new ones in the same request that stores them, so a
    // file that fails to import leaves them in place.
    {
        const ImportStatePatch patch11 = [&] { return ImportStatePatch{.resyncConfirmed = true, .status = ImportStatus::deletingExistingData}; }();
        update(patch11);
    }
    co_await _performImport(sessionId);
}

void GPSImportNotifier::cancelResync() {
    {
        const ImportStatePatch patch12 = [&] { return ImportStatePatch{.resyncConfirmed = false, .status = ImportStatus::mappingPlayers}; }();
        update(patch12);
    }
}

QCoro::Task<void> GPSImportNotifier::retryFailed(QString sessionId) {
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    if (state().status == ImportStatus::failed) {
        // The failed run's errors block the import: drop them and start from what the file gave.
        const bool fileWasRead = state().totalRows > 0 && !state().csvHeaders.empty();
        if (fileWasRead) {
            const ImportStatePatch patch26 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(),
                                                 .failedRows = 0,
                                                 .processedRows = 0,
                                                 .progress = 0.0,
                                                 .status = ImportStatus::mappingPlayers,
                                                 .successfulRows = 0}; }();
            ImportState next = state().copyWith(patch26);
            next.summary = nullptr;
            setState(std::move(next));
        } else {
            co_await parseAndValidate();
            if (!alive || epoch != epoch_) co_return;
            if (state().status != ImportStatus::mappingPlayers) co_return;
        }
    }
    co_await importData(sessionId);
}

void GPSImportNotifier::cancelImport() {
    if (run_) run_->cancelled = true;
}

void GPSImportNotifier::finishCancelled() {
    importLog(QStringLiteral("Import cancelled; nothing was saved"));
    std::vector<ImportWarning> warnings = *state().warnings;
    warnings.emplace_back(QStringLiteral("The import was cancelled; nothing was saved."));
    {
        const ImportStatePatch patch13 = [&] { return ImportStatePatch{.failedRows = 0,
                .processedRows = 0,
                .progress = 0.0,
                .status = ImportStatus::mappingPlayers,
                .successfulRows = 0,
                .warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
        update(patch13);
    }
}

QCoro::Task<void> GPSImportNotifier::_performImport(QString sessionId) {
    auto control = std::make_shared<ImportRunControl>();
    run_ = control;
    const LivenessGuard alive = guard();
    // Stops without touching the holder once it is gone or another choice replaced this run.
    auto gone = [&] { return !alive || control->superseded; };
    auto endRun = [&] {
        if (run_ == control) run_.reset();
    };

    {
        const ImportStatePatch patch14 = [&] { return ImportStatePatch{.failedRows = 0, .processedRows = 0, .progress = 0.0, .status = ImportStatus::importing, .successfulRows = 0}; }();
        update(patch14);
    }
    const DateTime start = Clock::instance().now().toLocal();
    const ImportState s = state();
    const std::optional<QString> fileName = s.fileName;
    const bool ownFormat = s.provider == GPSProvider::korvane;
    std::shared_ptr<SessionDataService> store = ref().read(sessionDataServiceProvider);
    std::shared_ptr<PreferencesStore> preferences = ref().read(preferencesStoreProvider);
    SessionContextService context;

    ImportRunPlan plan;
    std::map<QString, double> bests;
    std::optional<DateTime> sessionDate;
    std::vector<SessionDataModel> parsed;
    std::exception_ptr failure;
    try {
        const std::vector<PlayerPodAssignmentModel> assignments = co_await context.getSessionPodAssignments(sessionId);
        if (gone()) co_return;
        plan = planImportRun(*s.playerMappings, assignments, ownFormat ? s.detectedPodId : std::nullopt);
        if (!plan.playersWithoutPods.empty()) {
            std::vector<ImportWarning> warnings = *state().warnings;
            ImportWarning podless(podlessPlayersWarning(plan.playersWithoutPods));
            if (std::find(warnings.begin(), warnings.end(), podless) == warnings.end()) warnings.push_back(podless);
            {
                const ImportStatePatch patch15 = [&] { return ImportStatePatch{.warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
                update(patch15);
            }
        }
        importLog(QStringLiteral("Pod assignments: %1 players with pods, %2 without")
                      .arg(plan.playerPods.size())
                      .arg(plan.playersWithoutPods.size()));
        {
            const ImportStatePatch patch16 = [&] { return ImportStatePatch{.progress = 0.05}; }();
            update(patch16);
        }
        if (!plan.playerIds.empty()) {
            QString bestsFailure;
            try {
                bests = co_await store->getPlayerPersonalBests(plan.playerIds);
            } catch (const std::exception& e) {
                bestsFailure = exceptionText(e);
            }
            if (gone()) co_return;
            if (bestsFailure.isEmpty()) {
                QStringList entries;
                for (const auto& [id, speed] : bests) entries << id + QStringLiteral(": ") + QString::number(speed);
                importLog(QStringLiteral("Fetched personal bests for %1 players: {%2}")
                              .arg(bests.size())
                              .arg(entries.join(QStringLiteral(", "))));
            } else {
                importLog(QStringLiteral("Warning: Failed to fetch player personal bests: ") + bestsFailure);
                bests.clear();
            }
        }
        // New bests are dated with the session, not with the time of the import.
        sessionDate = co_await readImportSessionDate(store->client(), sessionId);
        if (gone()) co_return;
        {
            const ImportStatePatch patch17 = [&] { return ImportStatePatch{.progress = 0.1}; }();
            update(patch17);
        }
        if (control->cancelled) {
            endRun();
            finishCancelled();
            co_return;
        }
        std::optional<PlayerIdMap> ids;
        if (!plan.playerIdMapping.empty()) ids = plan.playerIdMapping;
        QCoro::Task<std::vector<SessionDataModel>> parsing =
            parseImportFileInBackground(*s.filePath, sessionId, *s.provider, ids, s.selectedSplit);
        parsed = co_await std::move(parsing);
        if (gone()) co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone()) co_return;
    if (failure) {
        endRun();
        importLog(QStringLiteral("Error importing data: ") + exceptionText(failure));
        const ImportStatePatch patch27
            {.errors = SharedList<ImportError>{ImportError::fileError(
                 friendlyMessage(failure, QStringLiteral("Import failed. Please try again.")))},
             .progress = 1.0,
             .status = ImportStatus::failed};
        ImportState next = state().copyWith(patch27);
        setState(std::move(next));
        co_return;
    }
    if (control->cancelled) {
        endRun();
        finishCancelled();
        co_return;
    }
    {
        const ImportStatePatch patch18 = [&] { return ImportStatePatch{.progress = 0.5}; }();
        update(patch18);
    }

    // Every row is prepared and tested before anything is written.
    ImportRowPreparer preparer(plan, bests, s.detectedPodId, fileName, s.provider);
    const int64_t total = int64_t(parsed.size());
    for (int64_t n = 1; n <= total; ++n) {
        preparer.add(std::move(parsed[size_t(n - 1)]), n);
        {
            const ImportStatePatch patch19 = [&] { return ImportStatePatch{.failedRows = int64_t(preparer.result().rowErrors.size()),
                    .processedRows = n,
                    .progress = 0.5 + 0.3 * double(n) / double(total)}; }();
            update(patch19);
        }
        if (n % kImportRowsPerYield == 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (gone()) co_return;
        }
        if (control->cancelled) {
            endRun();
            finishCancelled();
            co_return;
        }
    }
    PreparedImport prepared = preparer.take();
    std::vector<ImportError> rowErrors = prepared.rowErrors;
    int64_t failed = int64_t(rowErrors.size());
    std::vector<SessionDataModel> imported;

    // All rows of the session in one request: stored together, or not at all.
    if (!prepared.rows.empty()) {
        std::vector<Json> objects;
        objects.reserve(prepared.rows.size());
        for (const SessionDataModel& row : prepared.rows) objects.push_back(preparer.storable(row));
        std::optional<ResyncScope> scope;
        if (s.resyncConfirmed) {
            ResyncScope sc;
            sc.sessionId = sessionId;
            if (!ownFormat && fileName && !fileName->isEmpty()) {
                sc.kind = ResyncScope::Kind::file;
                sc.sourceFilename = fileName;
            }
            scope = sc;
        }
        std::exception_ptr saveFailure;
        std::vector<QString> storedIds;
        try {
            storedIds = co_await store->replaceSessionData(scope, std::move(objects));
        } catch (...) {
            saveFailure = std::current_exception();
        }
        if (gone()) co_return;
        if (saveFailure) {
            importLog(QStringLiteral("Handled error: ") + exceptionText(saveFailure));
            ImportError saveError;
            saveError.message = friendlyMessage(saveFailure, QStringLiteral("Database error. Please try again."));
            rowErrors.push_back(saveError);
            failed += int64_t(prepared.rows.size());
            for (ImportPodTally& t : prepared.tallies) {
                t.saved = 0;
                t.qualitySum = 0;
                t.qualityCount = 0;
            }
        } else {
            if (s.resyncConfirmed)
                importLog(QStringLiteral("Resync replaced the existing data of session %1").arg(sessionId));
            const size_t stored = std::min(storedIds.size(), prepared.rows.size());
            if (stored < prepared.rows.size()) {
                const int64_t missing = int64_t(prepared.rows.size() - stored);
                ImportError shortfall;
                shortfall.message = QStringLiteral("%1 of %2 rows were not stored: the backend did not allow "
                                                   "changing the existing rows.")
                                        .arg(missing)
                                        .arg(prepared.rows.size());
                rowErrors.push_back(shortfall);
                failed += missing;
            }
            for (size_t i = 0; i < stored; ++i) {
                SessionDataModel row = std::move(prepared.rows[i]);
                row.id = storedIds[i];
                imported.push_back(std::move(row));
            }
        }
    }
    const int64_t successful = int64_t(imported.size());
    {
        const ImportStatePatch patch20 = [&] { return ImportStatePatch{.failedRows = failed, .progress = 0.9, .successfulRows = successful}; }();
        update(patch20);
    }

    if (successful > 0 && !plan.playerIds.empty()) {
        QString enrolFailure;
        try {
            co_await context.enrollPlayersInSession(plan.playerIds, sessionId);
            importLog(QStringLiteral("Enrolled %1 imported players into session %2 roster")
                          .arg(plan.playerIds.size())
                          .arg(sessionId));
        } catch (const std::exception& e) {
            enrolFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!enrolFailure.isEmpty()) importLog(QStringLiteral("Failed to enroll imported players in session: ") + enrolFailure);
        QString linkFailure;
        try {
            const int linked = co_await context.linkTeamsOfPlayers(plan.playerIds, sessionId);
            if (linked > 0)
                importLog(QStringLiteral("Linked imported session %1 to %2 team(s) via its players").arg(sessionId).arg(linked));
        } catch (const std::exception& e) {
            linkFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!linkFailure.isEmpty()) importLog(QStringLiteral("Failed to link imported session to teams: ") + linkFailure);
    }

    for (const ImportPodTally& t : prepared.tallies) {
        const int64_t received = t.saved + t.rejected;
        const std::optional<double> quality =
            t.qualityCount > 0 ? std::optional<double>(t.qualitySum / double(t.qualityCount)) : std::nullopt;
        QString logFailure;
        try {
            co_await context.logPodSync(t.podId, sessionId, start, Clock::instance().now().toLocal(), int(received),
                                        int(t.saved), int(t.rejected), quality);
            importLog(QStringLiteral("Logged sync for pod %1: %2 points, avg quality: %3%")
                          .arg(t.podId)
                          .arg(received)
                          .arg(quality ? QString::number(*quality, 'f', 1) : QStringLiteral("null")));
        } catch (const std::exception& e) {
            logFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!logFailure.isEmpty()) importLog(QStringLiteral("Failed to log pod sync: ") + logFailure);
    }

    int64_t bestsSet = 0;
    if (successful > 0) {
        const DateTime bestDate = sessionDate.value_or(start);
        for (const auto& [playerId, speed] : prepared.newBests) {
            QString pbFailure;
            try {
                const PersonalBestVerdict verdict = co_await store->assessAndUpdatePlayerPB(playerId, speed, bestDate);
                const auto earlier = bests.find(playerId);
                if (verdict.accepted && (earlier == bests.end() || speed > earlier->second)) ++bestsSet;
            } catch (const std::exception& e) {
                pbFailure = exceptionText(e);
            }
            if (gone()) co_return;
            if (!pbFailure.isEmpty()) importLog(QStringLiteral("Failed to update player PB: ") + pbFailure);
        }
        if (bestsSet > 0) importLog(QStringLiteral("Updated %1 player personal bests").arg(bestsSet));
    }

    if (successful == 0) {
        std::vector<ImportError> errors{ImportError::fileError(QStringLiteral("No rows imported successfully"))};
        errors.insert(errors.end(), rowErrors.begin(), rowErrors.end());
        endRun();
        {
            const ImportStatePatch patch21 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(std::move(errors)),
                    .failedRows = failed,
                    .progress = 1.0,
                    .status = ImportStatus::failed}; }();
            update(patch21);
        }
    } else {
        if (ownFormat && s.filePath) {
            std::exception_ptr storeFailure;
            try {
                co_await GPSFileStorageService::storeFilePath(preferences, sessionId, *s.filePath);
                importLog(QStringLiteral("Stored GPS file path for session %1: %2").arg(sessionId, *s.filePath));
            } catch (...) {
                storeFailure = std::current_exception();
            }
            if (gone()) co_return;
            if (storeFailure) {
                // The rows are stored; only the remembered file path is missing.
                importLog(QStringLiteral("Error importing data: ") + exceptionText(storeFailure));
            }
        }
        auto summary = std::make_shared<const ImportSummary>(
            ImportSummary::fromImportedRows(imported, prepared.flagged, bestsSet, plan.namesByPlayerId));
        endRun();
        {
            const ImportStatePatch patch22 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(std::move(rowErrors)),
                    .failedRows = failed,
                    .progress = 1.0,
                    .status = ImportStatus::completed,
                    .successfulRows = successful,
                    .summary = summary}; }();
            update(patch22);
        }
    }
    importLog(QStringLiteral("Import completed: %1 successful, %2 failed, duration: %3s")
                  .arg(successful)
                  .arg(failed)
                  .arg(Clock::instance().now().toLocal().difference(start).inSeconds()));
}

const NotifierProvider<GPSImportNotifier> gPSImportProvider;

QCoro::Task<std::optional<DemoDataSummary>> demoRecordingSummary() {
    DemoDataLoader loader;
    if (!co_await loader.isDemoDataAvailable()) co_return std::nullopt;
    co_return co_await loader.getDemoDataSummary();
}

QCoro::Task<std::optional<QString>> writeDemoRecordingFile() {
    DemoDataLoader loader;
    co_return co_await loader.loadDemoDataToTemp();
}

} // namespace kv
