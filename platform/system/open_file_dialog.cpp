/*
 * Puts up a dialog for picking one existing file and hands its path back through a coroutine.
 * Callers go through instance(), which gives the dialog set by setInstance() or else a desktop one
 * built on first use. The desktop dialog suspends choose() until finished arrives from the event
 * loop; the scripted one answers straight from its fields.
 */
#include "platform/system/open_file_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <stdexcept>

namespace kv {

namespace {
OpenFileDialog* g_openFileDialog = nullptr;
}

OpenFileDialog& OpenFileDialog::instance() {
    static DesktopOpenFileDialog desktop;
    return g_openFileDialog ? *g_openFileDialog : desktop;
}

void OpenFileDialog::setInstance(OpenFileDialog* dialog) { g_openFileDialog = dialog; }

QCoro::Task<std::optional<QString>> DesktopOpenFileDialog::choose(QString title, QStringList extensions) {
    QStringList patterns;
    // Lists both spellings: {"csv", "xlsx"} gives *.csv *.CSV *.xlsx *.XLSX, labelled CSV/XLSX
    // below. With no extensions the list stays empty and no filter is set.
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog: it takes the program's palette, which a desktop's dialog would not.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!patterns.isEmpty()) dialog->setNameFilter(extensions.join(QLatin1Char('/')).toUpper() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The parent window can be destroyed during the wait and take the dialog with it; the QPointer
    // is then null.
    if (!dialog) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
    co_return chosen.front();
}

QCoro::Task<std::optional<QString>> ScriptedOpenFileDialog::choose(QString title, QStringList extensions) {
    // Recorded before the failure check, so a request that throws is still listed.
    requests.push_back({std::move(title), std::move(extensions)});
    if (failure) throw std::runtime_error(failure->toStdString());
    std::optional<QString> given = answer;
    co_return given;
}

} // namespace kv
