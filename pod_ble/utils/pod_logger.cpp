/*
 * Keeps recent log entries in one in-memory queue for the whole process and prints an entry as a
 * line of text. The level methods all go through _log(), which stamps the time from Clock and
 * drops the oldest entries beyond kMaxEntries. The queue has no lock, so calls belong on one
 * thread.
 */
#include "pod_ble/utils/pod_logger.h"

#include "platform/base/clock.h"

namespace kv {

namespace {
std::deque<PodLogEntry>& store() {
    // Built on first use, so logging from another file's static initialiser finds it ready.
    static std::deque<PodLogEntry> entries;
    return entries;
}
} // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("DEBUG");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::warn: return QStringLiteral("WARN");
    case LogLevel::error: return QStringLiteral("ERROR");
    }
    return QString();
}

QString PodLogEntry::toString() const {
    QString s = QLatin1Char('[') + time.toIso8601String() + QStringLiteral("] ") + logLevelName(level) +
                QStringLiteral(" [") + tag + QStringLiteral("] ") + message;
    if (detail) s += QStringLiteral(" | ") + *detail;
    return s;
}

void PodLogger::debug(const QString& tag, const QString& message, std::optional<QString> detail) {
    _log(LogLevel::debug, tag, message, std::move(detail));
}
void PodLogger::info(const QString& tag, const QString& message, std::optional<QString> detail) {
    _log(LogLevel::info, tag, message, std::move(detail));
}
void PodLogger::warn(const QString& tag, const QString& message, std::optional<QString> detail) {
    _log(LogLevel::warn, tag, message, std::move(detail));
}
void PodLogger::error(const QString& tag, const QString& message, std::optional<QString> detail) {
    _log(LogLevel::error, tag, message, std::move(detail));
}

// Refers to the live queue: later log calls and clear() change what the caller sees.
const std::deque<PodLogEntry>& PodLogger::entries() { return store(); }

void PodLogger::clear() { store().clear(); }

void PodLogger::_log(LogLevel level, const QString& tag, const QString& message, std::optional<QString> detail) {
    auto& entries = store();
    // Taking the time from Clock lets a fixed clock give repeatable entries.
    entries.push_back(PodLogEntry{Clock::instance().now().toLocal(), level, tag, message, std::move(detail)});
    while (entries.size() > kMaxEntries) entries.pop_front();
}

} // namespace kv
