#pragma once

// What the import notifier's files share: the run handle, the CSV source shape and the log line.

#include "app/providers/gps_import/gps_import_provider.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace kv {

// The handle of one import run: set by a cancel, or by a new choice that replaces the run.
struct ImportRunControl {
    std::atomic<bool> cancelled{false};
    bool superseded = false;
};

// How one CSV source is read.
struct ImportCsvSource {
    const char* logName; // "STATSports", or null for the summary export
    std::vector<QString> required;
    QString missingFirstLine;
    QString hint;
    QString playerColumn;
    std::optional<QString> nameColumn;
    bool vendor;
    bool hasSplits;
};

inline void importLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

} // namespace kv
