#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

class SessionModel;
struct SessionDataModel;

// The title made safe for a file name: only ASCII letters, digits, "_", "-" and blanks kept,
// trimmed; "Export" when nothing is left.
QString sanitizeExportFileName(const QString& text);
// "<title>_<date>.<extension>"; the date is the label when given and not empty, else today's
// local date as yyyy-MM-dd.
QString buildExportFileName(const QString& title, const QString& extension, const std::optional<QString>& dateLabel = std::nullopt);
// The session's date as it stands (yyyy-MM-dd), else the earliest creation time of the rows;
// empty without either.
QString sessionExportDateLabel(const SessionModel& session, const std::vector<SessionDataModel>& rows);
// The folder exports are written to: the user's documents folder.
QString exportDocumentsFolder();
// Writes the whole file into the documents folder (a file of the same name is replaced) and
// gives its full path; throws when the file could not be written completely.
QString writeExportFile(const QString& fileName, const QByteArray& contents);

} // namespace kv
