/*
 * Takes a GPS export from a chosen path to the player-mapping step, keeping all progress, findings
 * and errors in the notifier's state. fileSelected and loadDemoFile store the path and run
 * parseAndValidate, which picks the raw-log or the CSV parser by the provider in the state. The
 * CSV path also pairs imported names with known players. Both parsers end in validateData, except
 * when a split must be chosen first; then selectSplit starts it. Starting or dropping an import
 * calls newEpoch, and a parse compares its saved epoch after waiting, so an outdated one leaves
 * the newer state alone.
 */
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/gps_import/gps_import_internal.h"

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

namespace {

// The timeout text in _autoAssignMappings spells this limit out as 10 seconds, so the two change
// together.
constexpr int kImportPlayerListWaitMs = 10000;

// Returns a reference to a function-local static, which stays valid while _parseCsvFile is
// suspended and still holds it. With no provider chosen the legacy column set applies.
const ImportCsvSource& importCsvSourceFor(std::optional<GPSProvider> provider) {
    // The null log name makes _parseCsvFile skip its own log line on a failed read;
    // parseAndValidate still logs the failure. This is the one source with a separate name column,
    // which _extractPlayerMappings needs to build a full name.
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
    // parseAndValidate sends this provider to _parseKorvaneFile, so it does not get here from
    // there; the legacy set is just the fallback.
    case GPSProvider::korvane: break;
    }
    return legacy;
}

QString importCellQText(const ImportCell& cell) { return QString::fromStdString(importCellText(cell)); }

// Exact, case-sensitive match. The first of duplicate headers wins, and -1 stands for an absent
// column, which the callers test for or pass on to a bounds check.
int importHeaderIndex(const std::vector<QString>& headers, const QString& name) {
    const auto it = std::find(headers.begin(), headers.end(), name);
    return it == headers.end() ? -1 : int(it - headers.begin());
}

// Matches part of a header, so "Surname" also finds "Player Surname". The leftmost match wins.
int importHeaderContaining(const std::vector<QString>& headers, const QString& part) {
    for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i].contains(part)) return int(i);
    return -1;
}

// The value of a preview cell with every comma removed, or none.
std::optional<double> importPreviewNumber(const std::vector<QString>& row, int index) {
    // An absent column arrives as -1 and a short row may end before the index; both mean no
    // number, not an error.
    if (index < 0 || size_t(index) >= row.size()) return std::nullopt;
    QString text = row[size_t(index)];
    // Commas are taken as thousands separators: "15,250.5" becomes 15250.5.
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text such as "inf" converts successfully, so without the finite test it would pass as a huge
    // distance or speed.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Waits (polling, so the caller keeps its own time limit) for the players to map to.
struct ImportPlayersSlot {
    // Stays empty when the load fails; error then holds the reason.
    std::optional<std::vector<PlayerModel>> players;
    QString error;
    // Set last, so a poller that sees it true finds either players or error already filled in.
    bool done = false;
};

// Shares ownership of the slot because it can outlive the waiting coroutine: after a timeout the
// load still finishes and writes here.
QCoro::Task<void> importFillPlayers(ProviderContainer* container, std::shared_ptr<ImportPlayersSlot> slot) {
    try {
        slot->players = co_await container->future(importMappablePlayersProvider);
    } catch (const std::exception& e) {
        slot->error = exceptionText(e);
    }
    slot->done = true;
}

} // namespace

// ---- choosing and reading the file -------------------------------------------------------

void GPSImportNotifier::selectProvider(GPSProvider provider) {
    // The epoch moves on before the state is replaced, so a parse still waiting for its file or
    // for the players drops its result instead of writing it over the new choice.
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
    // The provider is not part of the patch, so the one picked earlier stays and decides which
    // parser reads the new file.
    ImportState next = state().copyWith(patch23);
    next.existingDataInfo = nullptr;
    next.summary = nullptr;
    // Must come before parseAndValidate, which takes the path and provider from the state and not
    // from arguments.
    setState(std::move(next));
    co_await parseAndValidate();
}

// Sets the provider to korvane along with the path, so the demo always goes through the raw-log
// parser whatever was selected before.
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
    // parseAndValidate already turns parser exceptions into a state error, so only what escapes it
    // arrives here. The notifier is touched only while it is still alive.
    if (failure && alive) {
        importLog(QStringLiteral("Error loading demo file: ") + exceptionText(failure));
        fail(ImportError::fileError(friendlyMessage(failure, QStringLiteral("Error loading demo file. Please try again."))));
    }
}

// Works on whatever path the state holds and does nothing without one. It does not start an epoch
// of its own: it belongs to the import its caller began.
QCoro::Task<void> GPSImportNotifier::parseAndValidate() {
    if (!state().filePath) co_return;
    const LivenessGuard alive = guard();
    // A copy to compare with after each wait; once another import has moved epoch_ on, the two
    // differ and this run stops.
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
        // No provider at all also takes the CSV branch, with the legacy columns.
        if (state().provider == GPSProvider::korvane)
            co_await _parseKorvaneFile();
        else
            co_await _parseCsvFile(importCsvSourceFor(state().provider));
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the parser has already set the state, so nothing is left to do. The alive test
    // stands before the epoch comparison because epoch_ is a member and may be read only while the
    // notifier exists.
    if (!failure || !alive || epoch != epoch_) co_return;
    importLog(QStringLiteral("Error parsing file: ") + exceptionText(failure));
    fail(ImportError::fileError(friendlyMessage(failure, QStringLiteral("Error parsing file. Please try again."))));
}

// Reports bad content, such as an empty file or missing columns, through fail and returns
// normally; a failed read is thrown to parseAndValidate. The source is held by reference across
// waits, so it must outlive the coroutine.
QCoro::Task<void> GPSImportNotifier::_parseCsvFile(const ImportCsvSource& source) {
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    // Copied because the state may be replaced while the reads are running.
    const QString path = *state().filePath;
    ImportTable table;
    std::vector<QString> splits;
    std::exception_ptr failure;
    try {
        table = co_await readImportTableInBackground(path, true);
        // The second read of the file is made only for sources that have splits, and is spared
        // when the table is empty or the import is already outdated.
        if (alive && epoch == epoch_ && source.hasSplits && !table.empty)
            splits = co_await readImportSplitsInBackground(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure, so an outdated import neither logs nor throws.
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
    // Collects every missing column before failing, so the user sees the whole list at once. A
    // STATSports file without "Session Date" and "Total Time" gets two bullet lines between the
    // first line and the hint.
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
    // The rows are moved out, so table.rows must not be used after this loop.
    for (ImportRow& row : table.rows)
        if (!GPSCoreProcessor::isBlankRow(row)) rows.push_back(std::move(row));

    // Recorded in the state only; the source already chosen goes on parsing. Sources without the
    // vendor mark keep the earlier value.
    std::optional<GPSProvider> detected = state().detectedProvider;
    if (source.vendor) detected = detectGpsProviderFromHeaders(headers);
    std::vector<std::vector<QString>> preview;
    // validateData looks at this preview and not at the full table, so its warnings cover the
    // first five non-blank rows at most.
    for (size_t i = 0; i < rows.size() && i < 5; ++i) {
        std::vector<QString> cells;
        cells.reserve(rows[i].size());
        for (const ImportCell& c : rows[i]) cells.push_back(importCellQText(c));
        preview.push_back(std::move(cells));
    }
    // May wait up to ten seconds for the player list, hence the new liveness and epoch check right
    // after it.
    std::vector<PlayerMapping> mappings = co_await _autoAssignMappings(
        _extractPlayerMappings(headers, rows, source.playerColumn, source.nameColumn));
    if (!alive || epoch != epoch_) co_return;
    // Quality flags are detected over all non-blank rows, unlike the preview warnings.
    const std::vector<ImportQualityFlag> flags = ImportQualityFlag::detect(headers, rows);
    const ImportStatus next = splits.empty() ? ImportStatus::mappingPlayers : ImportStatus::selectingSplit;
    // Everything goes into the state in one step after the last wait, so headers, preview and
    // mappings always come from the same file. totalRows leaves blank lines out.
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
    // When splits were found, validation waits until selectSplit starts it.
    if (next == ImportStatus::mappingPlayers) co_await validateData();
}

// Reads the file in one go on the calling thread, without suspending before validateData. Failures
// are logged here and rethrown for parseAndValidate to show.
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
        // Splitting on the line feed alone leaves a carriage return on files with Windows line
        // ends, which is cut off below. A final line feed yields an empty last piece, which is
        // skipped.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QString l = line;
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
            const QString t = l.trimmed();
            // Skips blank lines, header lines naming a timestamp in any letter case, and comments.
            // The fields of the remaining lines are not examined here.
            if (t.isEmpty() || t.contains(QStringLiteral("timestamp"), Qt::CaseInsensitive) ||
                t.startsWith(QLatin1Char('#')) || t.startsWith(QStringLiteral("//")))
                continue;
            // Only five lines are kept but all are counted: 12000 data lines give a five-line
            // preview and a totalRows of 12000.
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
        // Each line becomes a single cell, to fit the one "Raw Data Line" header set below.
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

// Makes one unconfirmed mapping per distinct trimmed name, in order of first appearance; later
// rows of the same name add nothing. Names differing only in letter case stay separate here.
// Without the player column the list is empty.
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
    // None means the column is absent or the row too short; a blank cell gives an empty string
    // instead.
    auto cell = [](const ImportRow& row, int i) -> std::optional<QString> {
        if (i < 0 || size_t(i) >= row.size()) return std::nullopt;
        return importCellQText(row[size_t(i)]).trimmed();
    };
    for (const ImportRow& row : rows) {
        const std::optional<QString> key = cell(row, player);
        if (!key || key->isEmpty() || seen.contains(*key)) continue;
        seen.insert(*key);
        std::optional<QString> fullName;
        // A full name needs both columns, so it stays unset for sources that define no name
        // column.
        if (name >= 0 && surname >= 0) {
            const auto first = cell(row, name);
            const auto last = cell(row, surname);
            if (first && last) fullName = *first + QLatin1Char(' ') + *last;
        }
        out.push_back(PlayerMapping::unconfirmed(*key, fullName, cell(row, position)));
    }
    return out;
}

// Matches by display name first, then hands out generic players in list order, using each player
// at most once. With a named "Player A" and generics G1 and G2, the imports "Player A", "Player
// B", "Player C" and "Player D" get Player A, G1, G2 and nothing.
std::vector<PlayerMapping> GPSImportNotifier::assignMappings(std::vector<PlayerMapping> mappings,
                                                             const std::vector<PlayerModel>& players) {
    // Pointers into the caller's list, valid because it is not changed during the call.
    std::vector<const PlayerModel*> named, generic;
    for (const PlayerModel& p : players) {
        // Confirming a mapping needs an id, so players without one are left out. An unset
        // is_generic counts as named.
        if (!p.id) continue;
        (p.is_generic.value_or(false) ? generic : named).push_back(&p);
    }
    QSet<QString> taken;
    // Only ever moves forward, since a taken player is not released within a call.
    size_t cursor = 0;
    for (PlayerMapping& m : mappings) {
        const QString key = m.importedName.trimmed().toLower();
        const PlayerModel* match = nullptr;
        for (const PlayerModel* p : named) {
            // Ignores case and outer spaces. If "Player 7" and "PLAYER 7" are both imported, the
            // second finds the first match taken and goes on to another player of that name, or
            // else to a generic one.
            if (!taken.contains(*p->id) && p->displayName().trimmed().toLower() == key) {
                match = p;
                break;
            }
        }
        if (!match) {
            while (cursor < generic.size() && taken.contains(*generic[cursor]->id)) ++cursor;
            if (cursor < generic.size()) match = generic[cursor];
        }
        // With no generic player left, the mapping stays unconfirmed and can be settled through
        // mapPlayer.
        if (!match) continue;
        taken.insert(*match->id);
        m = m.confirm(match->displayName(), *match->id);
    }
    return mappings;
}

// A player list that fails to load or comes too late does not fail the import: the mappings are
// returned unconfirmed and only a log line is written.
QCoro::Task<std::vector<PlayerMapping>> GPSImportNotifier::_autoAssignMappings(std::vector<PlayerMapping> mappings) {
    const LivenessGuard alive = guard();
    auto slot = std::make_shared<ImportPlayersSlot>();
    // Spawned instead of awaited, because a direct await would last as long as the load does and
    // the time limit could not apply.
    spawn(importFillPlayers(&ref().container(), slot), "GPSImportNotifier players");
    QElapsedTimer clock;
    clock.start();
    // Looks every 20 ms and also stops once the notifier is gone. A change of epoch is left to the
    // caller, which checks it after this returns.
    while (!slot->done && alive && clock.elapsed() < kImportPlayerListWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!slot->done || !slot->players) {
        importLog(QStringLiteral("Auto-map: could not load players: ") +
                  (slot->done ? slot->error : QStringLiteral("timed out after 10 seconds")));
        co_return mappings;
    }
    co_return assignMappings(std::move(mappings), *slot->players);
}

// Produces warnings only and goes back to mappingPlayers whether the checks succeed or throw. It
// contains no co_await, so no other import can slip in between its steps and no epoch check is
// needed.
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
        // Exact header names; a file without one of them gets -1, and importPreviewNumber then
        // yields no value, so that check is skipped.
        const int distance = importHeaderIndex(headers, QStringLiteral("Distance Total"));
        const int speed = importHeaderIndex(headers, QStringLiteral("Max Speed"));
        int64_t r = 0;
        for (const auto& row : state().csvPreview) {
            // Row numbers in the warnings start at 1 and count preview rows, not lines of the
            // file.
            if (++r > 5) break;
            // The limit itself passes: 15000 gives no warning, 15001 does. Cells that are not
            // numbers are passed over.
            if (auto d = importPreviewNumber(row, distance); d && *d > 15000)
                warnings.emplace_back(QStringLiteral("Distance >15km detected in row %1").arg(r), r,
                                      QStringLiteral("Distance Total"));
            if (auto s = importPreviewNumber(row, speed); s && *s > 12)
                warnings.emplace_back(QStringLiteral("Max speed >12 m/s detected in row %1").arg(r), r,
                                      QStringLiteral("Max Speed"));
        }
        {
            // Replaces the earlier warnings instead of adding to them, so a second run does not
            // repeat them.
            const ImportStatePatch patch6 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(),
                    .status = ImportStatus::mappingPlayers,
                    .warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
            update(patch6);
        }
    } catch (const std::exception& e) {
        importLog(QStringLiteral("Error validating data: ") + exceptionText(e));
        {
            // Leaves the validating status, which would otherwise remain after the exception.
            const ImportStatePatch patch7 = [&] { return ImportStatePatch{.status = ImportStatus::mappingPlayers}; }();
            update(patch7);
        }
    }
    co_return;
}

// Edits a copy of the list and puts it back through update. The name must equal the imported one
// exactly, and a player already assigned to another name is not refused.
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
    // Runs the validation that _parseCsvFile held back while a split was still to be chosen.
    spawn(validateData(), "GPSImportNotifier.validateData");
}

} // namespace kv
