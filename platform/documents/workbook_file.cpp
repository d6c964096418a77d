#include "platform/documents/workbook_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <map>
#include <vector>
#include <xlsxwriter.h>

namespace kv {

struct WorkbookFile::Impl {
    QString target;
    QString temporary;
    lxw_workbook* book = nullptr;
    lxw_format* bold = nullptr;
    std::vector<lxw_worksheet*> sheets;
    lxw_error firstError = LXW_NO_ERROR;
    bool committed = false;

    lxw_worksheet* sheet(int index) const {
        if (index < 0 || size_t(index) >= sheets.size()) throw WorkbookException("No such worksheet.");
        return sheets[size_t(index)];
    }
    void note(lxw_error e) {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR) firstError = e;
    }
    lxw_format* format(Style s) const { return s == Style::bold ? bold : nullptr; }
    // One format per number format, made on first use.
    std::map<QString, lxw_format*> numberFormats;
    lxw_format* numberFormat(const QString& pattern) {
        auto it = numberFormats.find(pattern);
        if (it != numberFormats.end()) return it->second;
        lxw_format* f = workbook_add_format(book);
        const QByteArray utf8 = pattern.toUtf8();
        format_set_num_format(f, utf8.constData());
        numberFormats.emplace(pattern, f);
        return f;
    }
};

WorkbookFile::WorkbookFile(const QString& path) : d_(std::make_unique<Impl>()) {
    d_->target = path;
    const QFileInfo info(path);
    // A hidden name beside the target: the rename then stays on one file system. The name is
    // only taken here; the writer creates the file itself, with the usual mode (not 0600).
    {
        QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        if (!reserve.open()) throw WorkbookException("The workbook could not be written in " + info.absolutePath().toStdString() + ".");
        d_->temporary = reserve.fileName();
    }
    const QByteArray name = QFile::encodeName(d_->temporary);
    d_->book = workbook_new(name.constData());
    if (!d_->book) {
        QFile::remove(d_->temporary);
        throw WorkbookException("The workbook could not be made.");
    }
    d_->bold = workbook_add_format(d_->book);
    format_set_bold(d_->bold);
}

WorkbookFile::~WorkbookFile() {
    if (d_->committed) return;
    if (d_->book) {
        // Closing is the only way to release the workbook; what it writes is thrown away.
        workbook_close(d_->book);
    }
    QFile::remove(d_->temporary);
}

int WorkbookFile::addSheet(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    if (workbook_validate_sheet_name(d_->book, utf8.constData()) != LXW_NO_ERROR)
        throw WorkbookException("The worksheet name \"" + name.toStdString() + "\" is not allowed.");
    lxw_worksheet* s = workbook_add_worksheet(d_->book, utf8.constData());
    if (!s) throw WorkbookException("The worksheet could not be added.");
    d_->sheets.push_back(s);
    return int(d_->sheets.size()) - 1;
}

void WorkbookFile::writeNumber(int sheet, int row, int column, double value, Style style) {
    d_->note(worksheet_write_number(d_->sheet(sheet), lxw_row_t(row), lxw_col_t(column), value, d_->format(style)));
}

void WorkbookFile::writeNumber(int sheet, int row, int column, double value, const QString& numberFormat) {
    d_->note(worksheet_write_number(d_->sheet(sheet), lxw_row_t(row), lxw_col_t(column), value, d_->numberFormat(numberFormat)));
}

void WorkbookFile::writeDate(int sheet, int row, int column, const QDate& date) {
    lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
    d_->note(worksheet_write_datetime(d_->sheet(sheet), lxw_row_t(row), lxw_col_t(column), &when, d_->numberFormat(QStringLiteral("yyyy-mm-dd"))));
}

void WorkbookFile::writeText(int sheet, int row, int column, const QString& text, Style style) {
    const QByteArray utf8 = text.toUtf8();
    d_->note(worksheet_write_string(d_->sheet(sheet), lxw_row_t(row), lxw_col_t(column), utf8.constData(), d_->format(style)));
}

void WorkbookFile::setColumnWidth(int sheet, int column, double width) {
    d_->note(worksheet_set_column(d_->sheet(sheet), lxw_col_t(column), lxw_col_t(column), width, nullptr));
}

void WorkbookFile::freezePanes(int sheet, int row, int column) { worksheet_freeze_panes(d_->sheet(sheet), lxw_row_t(row), lxw_col_t(column)); }

void WorkbookFile::commit() {
    if (d_->committed) return;
    if (d_->firstError != LXW_NO_ERROR)
        throw WorkbookException(std::string("The workbook could not be written: ") + lxw_strerror(d_->firstError) + ".");
    const lxw_error closed = workbook_close(d_->book);
    d_->book = nullptr;
    if (closed != LXW_NO_ERROR) throw WorkbookException(std::string("The workbook could not be saved: ") + lxw_strerror(closed) + ".");
    const QByteArray from = QFile::encodeName(d_->temporary), to = QFile::encodeName(d_->target);
    if (std::rename(from.constData(), to.constData()) != 0)
        throw WorkbookException("The workbook could not be saved as " + d_->target.toStdString() + ".");
    d_->committed = true;
}

} // namespace kv
