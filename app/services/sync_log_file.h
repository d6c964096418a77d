#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// The pod sync log: text lines appended to a file in the user's state folder
// ($XDG_STATE_HOME/korvane, else ~/.local/state/korvane), readable by the owner only. A symbolic
// link in its place is never followed; past the size cap the file moves to "<name>.1" (one
// earlier file kept) and a new one starts. Failures are ignored.
class SyncLogFile {
public:
    static constexpr int64_t kDefaultMaxBytes = int64_t(1) << 20;

    // The log of the application: KV_SYNC_LOG when set (tests), else the state folder's sync.log.
    static QString defaultPath();
    // Appends one line (a line break is added); false when nothing was written.
    static bool append(const QString& path, const QString& line, int64_t maxBytes = kDefaultMaxBytes);
};

} // namespace kv
