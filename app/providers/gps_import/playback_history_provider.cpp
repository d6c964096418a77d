/*
 * Builds the replay list in two passes: the local bookkeeping decides which sessions appear and in
 * what order, then the backend's records, when they can be read, replace the names and players of
 * matching entries. The derived fields are worked out last, from whichever player list an entry
 * ended with. Removing and clearing change only the bookkeeping and then run the same load. Each
 * coroutine takes a liveness guard before its first await and checks it afterwards, because the
 * notifier may be gone by the time an await returns.
 */
#include "app/providers/gps_import/playback_history_provider.h"
#include "app/services/gps_file_storage_service.h"

#include "app/providers/auth_providers.h"
#include "app/providers/graphql_client_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/services/playback_history_service.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>

namespace kv {

namespace {

// An exact path match wins, and a lone player is taken as the owner even without one. With players
// on a.csv and b.csv and the entry on b.csv, the second is named; with two players and no match,
// nobody is.
std::optional<QString> historyPlayerOfFile(const PlaybackHistoryEntry& e) {
    for (const PlayerGPSFile& p : e.players)
        if (!p.filePath.isEmpty() && p.filePath == e.filePath) return p.playerName;
    if (e.players.size() == 1) return e.players.front().playerName;
    return std::nullopt;
}

// The entry as the backend has the session: its name, and its players from the data rows, each
// with their stored file, or the session's file when a row of theirs came from it.
void applyBackendSession(PlaybackHistoryEntry& e, const PlaybackSessionRecord& record) {
    e.sessionName = record.name;
    // The backend knows source files by name and not by path, so only the last part is compared:
    // pods/a.csv matches "a.csv".
    const QString fileName = QFileInfo(e.filePath).fileName();
    std::vector<PlayerGPSFile> players;
    for (const PlaybackSessionPlayer& p : record.players) {
        PlayerGPSFile file{p.playerId, p.playerName, QString(), p.importedAt.value_or(DateTime())};
        const auto stored = std::find_if(e.players.begin(), e.players.end(), [&](const PlayerGPSFile& s) { return s.playerId == p.playerId; });
        // What is stored here wins over the record for both the path and the import time; the
        // record's own time serves only players not stored here.
        if (stored != e.players.end()) {
            file.filePath = stored->filePath;
            file.importedAt = stored->importedAt;
        } else if (!fileName.isEmpty() && p.sourceFilenames.contains(fileName)) {
            file.filePath = e.filePath;
        }
        players.push_back(std::move(file));
    }
    // Swapped in after the loop because the lookups above search the old list. Stored players
    // missing from the record drop out here.
    e.players = std::move(players);
}

// Must run once the player list is final, since the count, the latest import and the file's player
// all derive from it.
void finishHistoryEntry(PlaybackHistoryEntry& e) {
    e.playerCount = int(e.players.size());
    // Cleared first so that an entry without players ends with no date.
    e.latestImport.reset();
    for (const PlayerGPSFile& p : e.players)
        if (!e.latestImport || p.importedAt.microsecondsSinceEpoch() > e.latestImport->microsecondsSinceEpoch()) e.latestImport = p.importedAt;
    e.filePlayerName = historyPlayerOfFile(e);
}

} // namespace

// Returns a reference to one shared function, so assigning to the result changes the check for
// every later load.
std::function<bool(const QString&)>& PlaybackHistoryNotifier::fileExists() {
    static std::function<bool(const QString&)> exists = [](const QString& path) { return QFileInfo::exists(path); };
    return exists;
}

QCoro::Task<void> PlaybackHistoryNotifier::load() {
    const LivenessGuard alive = guard();
    // Starts from a copy of the current state, so the old entries stay in place while the new ones
    // are read.
    PlaybackHistoryState loading = state();
    loading.loading = true;
    setState(std::move(loading));
    std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
    std::vector<PlaybackHistoryEntry> entries;
    try {
        auto recent = GPSFileStorageService::getRecentSessionIds(store);
        const QStringList ids = co_await std::move(recent);
        for (const QString& id : ids) {
            auto readPlayers = GPSFileStorageService::getPlayersWithGPSFiles(store, id);
            std::vector<PlayerGPSFile> players = co_await std::move(readPlayers);
            auto readPath = GPSFileStorageService::getFilePath(store, id);
            const std::optional<QString> path = co_await std::move(readPath);
            // Without a path there is nothing to replay, so the session is skipped, whatever
            // players it has.
            if (!path || path->isEmpty()) continue;
            PlaybackHistoryEntry e;
            e.sessionId = id;
            e.filePath = *path;
            e.fileExists = fileExists()(*path);
            e.players = std::move(players);
            entries.push_back(std::move(e));
        }
    } catch (const std::exception& ex) {
        qCDebug(kvApp).noquote() << QStringLiteral("[PlaybackHistory] load failed: ") + exceptionText(ex);
        // Drops the entries gathered so far: a failure at the third of five sessions gives an
        // empty list, not the first two.
        entries.clear();
    }
    if (!alive.alive()) co_return;
    // With no entries or nobody signed in, the backend is not asked at all.
    if (!entries.empty() && ref().read(userStateProvider).has_value()) {
        std::vector<QString> ids;
        for (const PlaybackHistoryEntry& e : entries) ids.push_back(e.sessionId);
        PlaybackHistoryService service(ref().read(graphQLClientProvider));
        std::vector<PlaybackSessionRecord> records;
        try {
            auto read = service.readSessions(std::move(ids));
            records = co_await std::move(read);
        } catch (const std::exception& ex) {
            // The records stay empty after a failure, so the loop below matches nothing and the
            // entries keep their stored data.
            qCDebug(kvApp).noquote() << QStringLiteral("[PlaybackHistory] session read failed: ") + exceptionText(ex);
        }
        // Checked again because the session read was another await.
        if (!alive.alive()) co_return;
        for (PlaybackHistoryEntry& e : entries)
            for (const PlaybackSessionRecord& r : records)
                if (r.sessionId == e.sessionId) applyBackendSession(e, r);
    }
    for (PlaybackHistoryEntry& e : entries) finishHistoryEntry(e);
    setState(PlaybackHistoryState{std::move(entries), false});
}

QCoro::Task<void> PlaybackHistoryNotifier::remove(QString sessionId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
    try {
        auto forget = GPSFileStorageService::removeFilePath(store, sessionId);
        co_await std::move(forget);
    } catch (const std::exception& ex) {
        // A failure is only logged; the reload below then shows what is really still stored.
        qCDebug(kvApp).noquote() << QStringLiteral("[PlaybackHistory] remove failed: ") + exceptionText(ex);
    }
    if (!alive.alive()) co_return;
    auto again = load();
    co_await std::move(again);
}

QCoro::Task<void> PlaybackHistoryNotifier::clearAll() {
    const LivenessGuard alive = guard();
    std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
    try {
        auto forget = GPSFileStorageService::clearAll(store);
        co_await std::move(forget);
    } catch (const std::exception& ex) {
        qCDebug(kvApp).noquote() << QStringLiteral("[PlaybackHistory] clear failed: ") + exceptionText(ex);
    }
    // The reload uses this notifier, so it must not start once the notifier is gone.
    if (!alive.alive()) co_return;
    auto again = load();
    co_await std::move(again);
}

const NotifierProvider<PlaybackHistoryNotifier> playbackHistoryProvider;

} // namespace kv
