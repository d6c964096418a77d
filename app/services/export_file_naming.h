#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

// The title made safe for a file name: every white-space character a blank, then only ASCII
// letters, digits, "_", "-" and blanks kept, trimmed; "Export" when nothing is left.
QString sanitizeExportFileName(const QString& text);
// "<title>_<date>.<extension>"; the date is the label when given and not empty, else today's
// local date as yyyy-MM-dd.
QString buildExportFileName(const QString& title, const QString& extension, const std::optional<QString>& dateLabel = std::nullopt);

// The program's own folder for exports, inside the user's documents folder: an export replaces
// only an earlier export there, never a file of the user's. Throws when there is no documents
// folder or the folder cannot be made.
QString exportFolder();
// The full path of an export file in that folder (made when missing); throws for a name that is
// not a plain file name.
QString exportFilePath(const QString& fileName);
// Writes the whole file there (an earlier export of the same name is replaced only once the new
// one is complete) and gives its full path; throws when it could not be written completely.
QString writeExportFile(const QString& fileName, const QByteArray& contents);

} // namespace kv
