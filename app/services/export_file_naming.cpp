/*
 * Builds export file names and writes finished exports into the program's own folder. A title is
 * sanitized and joined with a date and extension by buildExportFileName; exportFilePath then
 * checks the name and puts it behind exportFolder, which creates the folder on demand.
 * writeExportFile goes through that same check, so callers pass it a bare name, never a path.
 */
#include "app/services/export_file_naming.h"
#include "app/utils/date_text.h"

#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/system/documents_folder.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace kv {

QString sanitizeExportFileName(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // isLetterOrNumber accepts letters of every script, so the limit at 0x80 is what keeps
        // names ASCII. Other characters are dropped, not replaced: "v1.2" becomes "v12".
        const char16_t u = c.unicode();
        // Names come from imported files: a tab or line break must not end up in a file name.
        if (c.isSpace()) kept += QLatin1Char(' ');
        else if (u < 0x80 && (c.isLetterOrNumber() || u == '_' || u == '-')) kept += c;
    }
    kept = kept.trimmed();
    return kept.isEmpty() ? QStringLiteral("Export") : kept;
}

QString buildExportFileName(const QString& title, const QString& extension, const std::optional<QString>& dateLabel) {
    const QString date = dateLabel && !dateLabel->isEmpty() ? *dateLabel : isoDate(Clock::instance().now());
    // Only the title is sanitized; a date label or extension containing a slash is caught later by
    // exportFilePath.
    return sanitizeExportFileName(title) + QLatin1Char('_') + date + QLatin1Char('.') + extension;
}

QString exportFolder() {
    const QString documents = DocumentsFolder::instance().path();
    if (documents.isEmpty()) throw std::runtime_error("The documents folder is not available.");
    const QString folder = documents + QStringLiteral("/Korvane Exports");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) throw std::runtime_error("The export folder could not be made.");
    return folder;
}

QString exportFilePath(const QString& fileName) {
    // Refusing separators and a leading dot rules out "..", hidden files and any path leading out
    // of the export folder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName.startsWith(QLatin1Char('.')))
        throw std::invalid_argument("Not an export file name.");
    return exportFolder() + QLatin1Char('/') + fileName;
}

QString writeExportFile(const QString& fileName, const QByteArray& contents) {
    const QString path = exportFilePath(fileName);
    QSaveFile file(path);
    // The order matters: commit is reached only after a complete write, and without it QSaveFile
    // discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw std::runtime_error("The export file could not be written.");
    return path;
}

} // namespace kv
