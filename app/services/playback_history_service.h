#pragma once
// What the backend knows of the sessions in the playback history: each session's name and the
// players of its full-session data rows, with the file each row was imported from.

#include "app/services/client_source.h"
#include "platform/base/date_time.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

struct PlaybackSessionPlayer {
    QString playerId;
    QString playerName;
    QStringList sourceFilenames;          // the file names of the player's rows, as imported
    std::optional<DateTime> importedAt;   // the newest of the player's rows
};

struct PlaybackSessionRecord {
    QString sessionId;
    std::optional<QString> name;
    std::vector<PlaybackSessionPlayer> players; // one per player, in the order of their first row
};

class PlaybackHistoryService {
public:
    explicit PlaybackHistoryService(ClientSource client) : client_(std::move(client)) {}
    // The sessions among these ids that exist and are not deleted, in the backend's order; no
    // request for no ids. Throws on a failed request.
    QCoro::Task<std::vector<PlaybackSessionRecord>> readSessions(std::vector<QString> sessionIds);

private:
    ClientSource client_;
};

} // namespace kv
