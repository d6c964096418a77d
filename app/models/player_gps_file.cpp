/*
 * Maps a player's GPS file entry to and from JSON under the same four keys.
 */
#include "app/models/player_gps_file.h"

#include "platform/base/json.h"

namespace kv {

PlayerGPSFile PlayerGPSFile::fromJson(const Json& map) {
    // Braced values are read from left to right, so the first bad key in this order is the one
    // that throws.
    return PlayerGPSFile{row::reqString(map, "playerId"), row::reqString(map, "playerName"), row::reqString(map, "filePath"),
                         row::reqDateTime(map, "importedAt")};
}

Json PlayerGPSFile::toJson() const {
    Json j = Json::object();
    j["playerId"] = playerId.toStdString();
    j["playerName"] = playerName.toStdString();
    j["filePath"] = filePath.toStdString();
    j["importedAt"] = importedAt.toIso8601String().toStdString();
    return j;
}

} // namespace kv
