#include "app/services/export_file_naming.h"

#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "platform/base/clock.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace kv {

namespace {

QString exportDayText(const DateTime& d) {
    return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString sanitizeExportFileName(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii = u < 0x80;
        if ((ascii && (c.isLetterOrNumber() || u == '_' || u == '-')) || c.isSpace()) kept += c;
    }
    kept = kept.trimmed();
    return kept.isEmpty() ? QStringLiteral("Export") : kept;
}

QString buildExportFileName(const QString& title, const QString& extension, const std::optional<QString>& dateLabel) {
    const QString date = dateLabel && !dateLabel->isEmpty() ? *dateLabel : exportDayText(Clock::instance().now().toLocal());
    return sanitizeExportFileName(title) + QLatin1Char('_') + date + QLatin1Char('.') + extension;
}

QString sessionExportDateLabel(const SessionModel& session, const std::vector<SessionDataModel>& rows) {
    if (session.date) return exportDayText(*session.date);
    std::optional<DateTime> earliest;
    for (const SessionDataModel& r : rows)
        if (r.created_at && (!earliest || r.created_at->isBefore(*earliest))) earliest = r.created_at;
    return earliest ? exportDayText(*earliest) : QString();
}

QString exportDocumentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString writeExportFile(const QString& fileName, const QByteArray& contents) {
    const QString folder = exportDocumentsFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw std::runtime_error("The documents folder is not available.");
    const QString path = folder + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw std::runtime_error("The export file could not be written.");
    return path;
}

} // namespace kv
