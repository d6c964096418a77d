/*
 * Checks that a workbook replaces its target only on commit, working in a fresh temporary folder
 * per test. Both tests first put the three bytes "old" at the target path, so a later read tells
 * an untouched file from a replaced one. Folder listings then show whether a temporary file was
 * left behind.
 */
#include "platform/documents/workbook_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

// A missing or unreadable file gives an empty array, which matches neither "old" nor the archive
// signature, so the expectations fail instead of passing by accident.
QByteArray workbookBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool workbookWriteOld(const QString& path) {
    QFile old(path);
    return old.open(QIODevice::WriteOnly) && old.write("old") == 3;
}

TEST(WorkbookFileTest, CommitPutsTheWholeWorkbookInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(workbookWriteOld(path));
    WorkbookFile book(path);
    const int sheet = book.addSheet(QStringLiteral("Korvane Export"));
    book.writeText(sheet, 0, 0, QStringLiteral("Zoë"), WorkbookFile::Style::bold);
    book.writeNumber(sheet, 1, 0, 4.52325);
    book.setColumnWidth(sheet, 0, 25);
    book.freezePanes(sheet, 1, 0);
    EXPECT_EQ(workbookBytes(path), "old"); // nothing replaced before the commit
    book.commit();
    // An XLSX file is a ZIP archive, and these four bytes open a ZIP entry header.
    EXPECT_TRUE(workbookBytes(path).startsWith("PK\x03\x04"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(workbookWriteOld(plain));
    EXPECT_EQ(QFile::permissions(path), QFile::permissions(plain)); // a file like any other, not a temporary's 0600
    // Hidden files are listed too, since a leftover temporary with a dot name would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("book.xlsx"), QStringLiteral("plain")}));
}

TEST(WorkbookFileTest, WithoutACommitOrOnAFailureTheTargetStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(workbookWriteOld(path));
    {
        WorkbookFile book(path);
        EXPECT_THROW(book.addSheet(QStringLiteral("bad/name")), WorkbookException);
        const int sheet = book.addSheet(QStringLiteral("S"));
        // The format ends at 1048576 rows. The write is not expected to throw here; the failure
        // has to surface at commit().
        book.writeNumber(sheet, 2000000, 0, 1); // past the last row
        EXPECT_THROW(book.commit(), WorkbookException);
    }
    { WorkbookFile dropped(path); }
    EXPECT_EQ(workbookBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.xlsx")});
    EXPECT_THROW(WorkbookFile(dir.filePath(QStringLiteral("missing/book.xlsx"))), WorkbookException);
}

} // namespace
} // namespace kv
