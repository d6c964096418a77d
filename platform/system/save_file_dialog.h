#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

// The platform's save-file dialog.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // Asks where to save a file; the chosen path, or none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName) = 0;

    // The process-wide dialog (the desktop's unless a test installed another).
    static SaveFileDialog& instance();
    // Installs a dialog (not owned; nullptr restores the desktop's).
    static void setInstance(SaveFileDialog* dialog);
    // The file type offered for a name, after its extension: "CSV files (*.csv)".
    static QString filterFor(const QString& fileName);
};

// Qt's own file dialog (not the desktop's) over the active window, opening in the documents folder; asks before it
// replaces a file.
class DesktopSaveFileDialog : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName) override;
};

// Records every request and answers with `answer` (none: cancelled).
class ScriptedSaveFileDialog : public SaveFileDialog {
public:
    struct Request {
        QString title;
        QString suggestedName;
    };
    QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName) override;
    std::vector<Request> requests;
    std::optional<QString> answer;
};

} // namespace kv
