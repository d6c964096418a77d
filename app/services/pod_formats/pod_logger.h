#pragma once

#include "platform/base/date_time.h"

#include <QString>
#include <deque>
#include <optional>

namespace kv {

enum class LogLevel { debug, info, warn, error };

QString logLevelName(LogLevel level); // "DEBUG", "INFO", "WARN", "ERROR"

struct PodLogEntry {
    DateTime time;
    LogLevel level = LogLevel::info;
    QString tag;     // "ble", "sync", "protocol", "parser" or "clock"
    QString message;
    std::optional<QString> detail;

    bool operator==(const PodLogEntry&) const = default;
    // "[<time>] INFO [ble] message | detail"
    QString toString() const;
};

// The in-memory log of the pod link: the newest 500 entries, oldest first. It lives on the UI
// thread: a line written on another thread is stamped there and added when the UI thread's event
// loop next runs.
class PodLogger {
public:
    static constexpr std::size_t kMaxEntries = 500;

    static void debug(const QString& tag, const QString& message, std::optional<QString> detail = std::nullopt);
    static void info(const QString& tag, const QString& message, std::optional<QString> detail = std::nullopt);
    static void warn(const QString& tag, const QString& message, std::optional<QString> detail = std::nullopt);
    static void error(const QString& tag, const QString& message, std::optional<QString> detail = std::nullopt);

    // UI thread only.
    static const std::deque<PodLogEntry>& entries();
    // UI thread only; lines still on their way from other threads are dropped too.
    static void clear();

private:
    static void _log(LogLevel level, const QString& tag, const QString& message, std::optional<QString> detail);
};

} // namespace kv
