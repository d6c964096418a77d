#pragma once

// One player's imported GPS file.

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"
#include <QString>

namespace kv {

// One player's entry in a session's GPS file record.
struct PlayerGPSFile {
    QString playerId;
    QString playerName;
    QString filePath;
    DateTime importedAt;

    static PlayerGPSFile fromJson(const Json& map); // all four keys required; throws RowFormatException
    Json toJson() const;
    bool operator==(const PlayerGPSFile&) const = default;
};

} // namespace kv
