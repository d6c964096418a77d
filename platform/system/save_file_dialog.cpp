/*
 * Asks where to save a file, starting from a suggested name that also decides the offered file
 * type and the default extension. The desktop dialog is set up in full, opened without blocking,
 * and awaited until it finishes; a scripted one can take its place through setInstance(). The
 * starting folder comes from the shared DocumentsFolder.
 */
#include "platform/system/save_file_dialog.h"

#include "platform/system/documents_folder.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace kv {

namespace {
SaveFileDialog* g_saveFileDialog = nullptr;
}

QString SaveFileDialog::filterFor(const QString& fileName) {
    // Takes what follows the last dot, in lower case: "U16.CSV" gives "CSV files (*.csv)" and
    // "a.tar.gz" gives "GZ files (*.gz)".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty()) return QStringLiteral("All files (*)");
    QString kind;
    if (suffix == QLatin1String("csv")) kind = QStringLiteral("CSV files");
    else if (suffix == QLatin1String("xlsx")) kind = QStringLiteral("Excel workbook");
    else if (suffix == QLatin1String("pdf")) kind = QStringLiteral("PDF documents");
    else kind = suffix.toUpper() + QStringLiteral(" files");
    return kind + QStringLiteral(" (*.") + suffix + QLatin1Char(')');
}

SaveFileDialog& SaveFileDialog::instance() {
    static DesktopSaveFileDialog desktop;
    return g_saveFileDialog ? *g_saveFileDialog : desktop;
}

void SaveFileDialog::setInstance(SaveFileDialog* dialog) { g_saveFileDialog = dialog; }

QCoro::Task<std::optional<QString>> DesktopSaveFileDialog::choose(QString title, QString suggestedName) {
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: it takes the program's palette, which a desktop's dialog would not.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(filterFor(suggestedName));
    // Lets a name typed without an extension get the suggested one.
    if (const QString suffix = QFileInfo(suggestedName).suffix(); !suffix.isEmpty()) dialog->setDefaultSuffix(suffix);
    const QString start = DocumentsFolder::instance().path();
    if (!start.isEmpty()) dialog->setDirectory(start);
    // The suggestion is a bare name, so it is selected after the directory it belongs in has been
    // set.
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // Null when the dialog was destroyed during the wait, for example along with its parent
    // window; this counts as cancelled.
    if (!dialog) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    // A cancelled dialog can still have a file selected, so the result code is checked as well as
    // the list.
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
    co_return chosen.front();
}

QCoro::Task<std::optional<QString>> ScriptedSaveFileDialog::choose(QString title, QString suggestedName) {
    requests.push_back({std::move(title), std::move(suggestedName)});
    std::optional<QString> given = answer; // co_return moves from what it is given
    co_return given;
}

} // namespace kv
