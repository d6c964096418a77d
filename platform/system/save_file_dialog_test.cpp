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
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST(SaveFileDialogTest, OffersTheNameInTheDocumentsFolderAndGivesTheChoice) {
    QTemporaryDir documents;
    FixedDocumentsFolder folder(documents.path());
    DocumentsFolder::setInstance(&folder);
    DesktopSaveFileDialog desktop;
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
    DocumentsFolder::setInstance(nullptr);
}

} // namespace
} // namespace kv
