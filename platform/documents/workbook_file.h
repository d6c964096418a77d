#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <stdexcept>

namespace kv {

// A workbook that could not be made or saved.
class WorkbookException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An XLSX workbook written to a file as a whole: cells go into a temporary file beside the
// target, and commit() puts it in the target's place in one step. Until then (and when commit
// fails, or the object goes without commit) the target stays as it was. Rows and columns count
// from 0; widths are in the workbook's character units.
class WorkbookFile {
public:
    enum class Style { plain, bold };

    // Throws WorkbookException when the target's folder cannot take the temporary file.
    explicit WorkbookFile(const QString& path);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    // Adds a worksheet and gives its index; throws for a name the format does not allow.
    int addSheet(const QString& name);
    void writeNumber(int sheet, int row, int column, double value, Style style = Style::plain);
    // A number shown with the number format (e.g. "0.00"); the cell holds it rounded to the
    // format's decimals.
    void writeNumber(int sheet, int row, int column, double value, const QString& numberFormat);
    // A date cell shown as yyyy-mm-dd.
    void writeDate(int sheet, int row, int column, const QDate& date);
    void writeText(int sheet, int row, int column, const QString& text, Style style = Style::plain);
    void setColumnWidth(int sheet, int column, double width);
    // Rows above `row` and columns left of `column` stay in view.
    void freezePanes(int sheet, int row, int column);

    // Finishes the workbook and replaces the target with it; throws WorkbookException and leaves
    // the target untouched when anything failed.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kv
