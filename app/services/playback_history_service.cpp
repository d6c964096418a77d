/*
 * Reads the sessions behind a list of ids in one GraphQL request and folds their flat data rows
 * into one record per session. readSessions sends the query, stops on a failed result and hands
 * each returned session to playbackRecordOf, which groups the rows by player. Text fields go
 * through playbackText, so an absent or wrongly typed value counts as no value.
 */
#include "app/services/playback_history_service.h"

#include "app/models/player_model.h"
#include "app/services/service_support.h"
#include "platform/base/json.h"

#include <algorithm>

namespace kv {

namespace {

// The null drill_id keeps drill rows out. Ordering by created_at and then id makes the grouping
// below repeatable when rows share a time.
const char* const kPlaybackHistorySessions =
    "query GetPlaybackHistorySessions($sessionIds: [uuid!]!) { sessions(where: {id: {_in: $sessionIds},"
    " deleted_at: {_is_null: true}}) { id name session_data(where: {drill_id: {_is_null: true}},"
    " order_by: [{created_at: asc}, {id: asc}]) { player_id source_filename created_at"
    " player { id is_managed is_generic first_name last_name user { id name surname } } } } }";

// A JSON null or a number gives nullopt just as an absent key does.
std::optional<QString> playbackText(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

PlaybackSessionRecord playbackRecordOf(const Json& row) {
    PlaybackSessionRecord record;
    record.sessionId = playbackText(row, "id").value_or(QString());
    record.name = playbackText(row, "name");
    const auto rows = row.find("session_data");
    if (rows == row.end() || !rows->is_array()) return record;
    for (const Json& data : *rows) {
        // A row without a player id cannot be grouped, so it is dropped whole, file name included.
        const std::optional<QString> playerId = playbackText(data, "player_id");
        if (!playerId) continue;
        auto player = std::find_if(record.players.begin(), record.players.end(),
                                   [&](const PlaybackSessionPlayer& p) { return p.playerId == *playerId; });
        if (player == record.players.end()) {
            PlaybackSessionPlayer added;
            added.playerId = *playerId;
            const auto model = data.find("player");
            added.playerName = model != data.end() && model->is_object() ? PlayerModel::fromMap(*model).displayName()
                                                                         : QStringLiteral("Unknown Player");
            record.players.push_back(std::move(added));
            // push_back may reallocate and invalidate the iterator, so it is taken afresh.
            player = record.players.end() - 1;
        }
        // Rows with a.csv, b.csv and a.csv again leave a.csv and b.csv, in first-seen order.
        if (const std::optional<QString> file = playbackText(data, "source_filename"); file && !file->isEmpty())
            if (!player->sourceFilenames.contains(*file)) player->sourceFilenames << *file;
        // An unreadable time leaves the newest one so far in place.
        if (const std::optional<QString> at = playbackText(data, "created_at"))
            if (const std::optional<DateTime> when = DateTime::tryParse(*at))
                if (!player->importedAt || when->microsecondsSinceEpoch() > player->importedAt->microsecondsSinceEpoch())
                    player->importedAt = *when;
    }
    return record;
}

} // namespace

QCoro::Task<std::vector<PlaybackSessionRecord>> PlaybackHistoryService::readSessions(std::vector<QString> sessionIds) {
    if (sessionIds.empty()) co_return std::vector<PlaybackSessionRecord>{};
    Json ids = Json::array();
    for (const QString& id : sessionIds) ids.push_back(id.toStdString());
    Json vars = {{"sessionIds", ids}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kPlaybackHistorySessions), std::move(vars));
    // This has to come before the data is read, or a failed request could pass for an empty
    // history.
    svc::throwOnError(r, QStringLiteral("Error fetching playback history sessions: "));
    std::vector<PlaybackSessionRecord> records;
    // Ids the backend does not return get no record, so results cannot be matched to sessionIds by
    // position.
    for (const Json& row : svc::rowsOf(r.data, "sessions")) records.push_back(playbackRecordOf(row));
    co_return records;
}

} // namespace kv
