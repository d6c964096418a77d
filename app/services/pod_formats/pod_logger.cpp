#include "app/services/pod_formats/pod_logger.h"

#include "platform/base/clock.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace kv {

namespace {
std::deque<PodLogEntry>& store() {
    static std::deque<PodLogEntry> entries;
    return entries;
}

// Counts the clears, so that a worker's line queued before a clear is not added after it.
std::atomic<uint64_t> clears{0};

void appendEntry(PodLogEntry entry) {
    auto& entries = store();
    entries.push_back(std::move(entry));
    while (entries.size() > PodLogger::kMaxEntries) entries.pop_front();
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

const std::deque<PodLogEntry>& PodLogger::entries() { return store(); }

void PodLogger::clear() {
    ++clears;
    store().clear();
}

void PodLogger::_log(LogLevel level, const QString& tag, const QString& message, std::optional<QString> detail) {
    PodLogEntry entry{Clock::instance().now().toLocal(), level, tag, message, std::move(detail)};
    // The log belongs to the UI thread: a line from a worker (a download being parsed) is queued
    // to that thread's event loop, after the lines the worker wrote before it.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        const uint64_t made = clears.load();
        QMetaObject::invokeMethod(
            app,
            [entry = std::move(entry), made]() mutable {
                if (clears.load() == made) appendEntry(std::move(entry));
            },
            Qt::QueuedConnection);
        return;
    }
    appendEntry(std::move(entry));
}

} // namespace kv
