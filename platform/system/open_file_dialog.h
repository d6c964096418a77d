#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

// The platform's dialog for opening one file.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    // Asks for one file with one of the extensions (without dots); its path, or none when the
    // user cancels. Throws when the dialog cannot be shown.
    virtual QCoro::Task<std::optional<QString>> choose(QString title, QStringList extensions) = 0;

    // The process-wide dialog (the desktop's unless a test installed another).
    static OpenFileDialog& instance();
    // Installs a dialog (not owned; nullptr restores the desktop's).
    static void setInstance(OpenFileDialog* dialog);
};

// Qt's own file dialog (not the desktop's) over the active window.
class DesktopOpenFileDialog : public OpenFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QStringList extensions) override;
};

// Records every request and answers with `answer` (none: cancelled), or throws `failure` when set.
class ScriptedOpenFileDialog : public OpenFileDialog {
public:
    struct Request {
        QString title;
        QStringList extensions;
    };
    QCoro::Task<std::optional<QString>> choose(QString title, QStringList extensions) override;
    std::vector<Request> requests;
    std::optional<QString> answer;
    std::optional<QString> failure;
};

} // namespace kv
