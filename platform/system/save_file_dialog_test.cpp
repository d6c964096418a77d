/*
 * Drives the real Qt save dialog without a user. The pattern is the same in both tests: choose()
 * runs as far as its wait and leaves the dialog open, the test finds that dialog among the
 * top-level widgets, a timer schedules the answer, and runTask() then runs the task to its result.
 * The answer has to come from a timer because runTask() does not return until the dialog is
 * finished.
 */
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace kv {
namespace {

QFileDialog* openSaveDialog() {
    // A finished dialog is only deleted later and may still be in this list, so the visibility
    // check keeps an earlier round's dialog from being taken for the new one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST(SaveFileDialogTest, OffersTheNameInTheDocumentsFolderAndGivesTheChoice) {
    QTemporaryDir documents;
    FixedDocumentsFolder folder(documents.path());
    DocumentsFolder::setInstance(&folder);
    DesktopSaveFileDialog desktop;
    // Cancels in the first round and accepts in the second, against the same desktop object.
    for (const bool accept : {false, true}) {
        auto chosen = desktop.choose(QStringLiteral("Save Export"), QStringLiteral("U16_2026-02-27.csv"));
        QFileDialog* shown = openSaveDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Save Export");
        EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(shown->directory().absolutePath(), QDir(documents.path()).absolutePath());
        QDialog* asDialog = shown; // accept() is protected in QFileDialog
        // Save does nothing until the dialog has taken the suggested name, which a loaded machine
        // may take a while to do: answer once it has.
        QTimer* answer = new QTimer(shown);
        answer->setInterval(10);
        // Ticks repeat every 10 ms. A rejecting round answers on the first tick; an accepting one
        // lets ticks pass while no file is selected. The timer stops before it answers, so the
        // dialog is answered once.
        QObject::connect(answer, &QTimer::timeout, shown, [shown, asDialog, answer, accept] {
            if (accept && shown->selectedFiles().isEmpty()) return;
            answer->stop();
            accept ? asDialog->accept() : asDialog->reject();
        });
        answer->start();
        const std::optional<QString> path = test::runTask(std::move(chosen));
        if (accept) EXPECT_EQ(path, QDir(documents.path()).absoluteFilePath(QStringLiteral("U16_2026-02-27.csv")));
        else EXPECT_EQ(path, std::nullopt);
    }
    // The installed folder is a local that setInstance() does not own, so it is taken out before
    // it goes out of scope.
    DocumentsFolder::setInstance(nullptr);
}

// Qt's own dialog, offering the file type of the name it suggests.
TEST(SaveFileDialogTest, OffersTheTypeOfTheSuggestedFile) {
    const struct {
        const char* name;
        const char* filter;
    } cases[] = {{"U16.csv", "CSV files (*.csv)"}, {"U16.xlsx", "Excel workbook (*.xlsx)"}, {"U16.pdf", "PDF documents (*.pdf)"}};
    DesktopSaveFileDialog desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chosen = desktop.choose(QStringLiteral("Save Export"), QString::fromLatin1(c.name));
        QFileDialog* shown = openSaveDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(shown->nameFilters(), QStringList{QString::fromLatin1(c.filter)});
        EXPECT_EQ(shown->selectedNameFilter(), QString::fromLatin1(c.filter));
        // Cancelled once the wait has begun.
        QTimer::singleShot(10, shown, [shown] { static_cast<QDialog*>(shown)->reject(); });
        EXPECT_EQ(test::runTask(std::move(chosen)), std::nullopt);
    }
}

} // namespace
} // namespace kv
