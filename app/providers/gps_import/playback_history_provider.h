#pragma once
// The imported pod files this computer can replay: one entry per recent session with a stored
// file path, read from the local GPS file bookkeeping, with the session's name and players read
// from the backend. Nothing here deletes a file.

#include "app/models/player_gps_file.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

struct PlaybackHistoryEntry {
    QString sessionId;
    std::optional<QString> sessionName;   // the backend's; none when it does not have the session
    int playerCount = 0;
    std::optional<DateTime> latestImport; // the latest of the players' imports; none without players
    QString filePath;                     // never empty
    bool fileExists = false;              // when the list was read
    // The session's players: those of its data rows when the backend has the session, else the
    // stored ones. A player's filePath is empty when no file of theirs is known here.
    std::vector<PlayerGPSFile> players;
    std::optional<QString> filePlayerName; // whose recording filePath is, when known
};

struct PlaybackHistoryState {
    std::vector<PlaybackHistoryEntry> entries;
    bool loading = true;
};

class PlaybackHistoryNotifier : public Notifier<PlaybackHistoryState> {
public:
    PlaybackHistoryState build() override { return PlaybackHistoryState{}; }
    // Reads the recent sessions in order (most recent first); a session without a stored path
    // is left out. A failure of the bookkeeping leaves the list empty; without a signed-in user
    // or when the backend cannot be read, the entries keep what is stored here.
    QCoro::Task<void> load();
    // Forgets one session (or all of them), then reads the list again.
    QCoro::Task<void> remove(QString sessionId);
    QCoro::Task<void> clearAll();

    // Whether a file exists at a path (QFileInfo::exists unless a test replaces it).
    static std::function<bool(const QString&)>& fileExists();
};
extern const NotifierProvider<PlaybackHistoryNotifier> playbackHistoryProvider;

} // namespace kv
