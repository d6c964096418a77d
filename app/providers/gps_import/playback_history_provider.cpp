#include "app/providers/gps_import/playback_history_provider.h"

#include "app/providers/preferences_provider.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QFileInfo>

namespace kv {

std::function<bool(const QString&)>& PlaybackHistoryNotifier::fileExists() {
    static std::function<bool(const QString&)> exists = [](const QString& path) { return QFileInfo::exists(path); };
    return exists;
}

QCoro::Task<void> PlaybackHistoryNotifier::load() {
    const LivenessGuard alive = guard();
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
            if (!path || path->isEmpty()) continue;
            PlaybackHistoryEntry e;
            e.sessionId = id;
            e.playerCount = int(players.size());
            for (const PlayerGPSFile& p : players)
                if (!e.latestImport || p.importedAt.microsecondsSinceEpoch() > e.latestImport->microsecondsSinceEpoch()) e.latestImport = p.importedAt;
            e.filePath = *path;
            e.fileExists = fileExists()(*path);
            e.players = std::move(players);
            entries.push_back(std::move(e));
        }
    } catch (const std::exception& ex) {
        qCDebug(kvApp).noquote() << QStringLiteral("[PlaybackHistory] load failed: ") + exceptionText(ex);
        entries.clear();
    }
    if (!alive.alive()) co_return;
    setState(PlaybackHistoryState{std::move(entries), false});
}

QCoro::Task<void> PlaybackHistoryNotifier::remove(QString sessionId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
    try {
        auto forget = GPSFileStorageService::removeFilePath(store, sessionId);
        co_await std::move(forget);
    } catch (const std::exception& ex) {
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
    if (!alive.alive()) co_return;
    auto again = load();
    co_await std::move(again);
}

const NotifierProvider<PlaybackHistoryNotifier> playbackHistoryProvider;

} // namespace kv
