#pragma once

#include "app/models/player_gps_file.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PreferencesStore;

// Which local GPS file was imported for which session, kept in the local preferences store.
// Session ids become parts of keys, so only ids in UUID form are accepted: storing under another
// id throws std::invalid_argument, reading one gives nothing.
class GPSFileStorageService {
public:
    static inline const QString kFilePathPrefix = QStringLiteral("gps_file_path_");
    static inline const QString kPlayersPrefix = QStringLiteral("gps_players_");
    static inline const QString kRecentKey = QStringLiteral("recent_gps_sessions");
    static constexpr int kMaxRecent = 20;

    static QCoro::Task<void> storeFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId, QString filePath);
    static QCoro::Task<std::optional<QString>> getFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId);
    static QCoro::Task<std::vector<PlayerGPSFile>> getPlayersWithGPSFiles(std::shared_ptr<PreferencesStore> store, QString sessionId);
    static QCoro::Task<QStringList> getRecentSessionIds(std::shared_ptr<PreferencesStore> store);
    static QCoro::Task<void> removeFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId);
    static QCoro::Task<void> clearAll(std::shared_ptr<PreferencesStore> store);

    static QCoro::Task<void> _addToRecentSessions(std::shared_ptr<PreferencesStore> store, QString sessionId);
    static QCoro::Task<void> _removeFromRecentSessions(std::shared_ptr<PreferencesStore> store, QString sessionId);
};

} // namespace kv
