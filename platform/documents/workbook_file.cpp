#include "platform/documents/workbook_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>
#include <xlsxwriter.h>
#include <zlib.h>

namespace kv {
namespace {

// The writer prints numbers with 16 significant digits, so 8.7 lands in the sheet as
// 8.699999999999999. The sheets are rewritten after closing with at most 15 digits, which give
// back every decimal of up to 15 digits as written.

quint32 zipRead32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 zipRead16(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}
void zipPut32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
void zipPut16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

std::optional<QByteArray> rawInflate(const QByteArray& in, qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_FINISH);
    const bool whole = r == Z_STREAM_END && z.total_out == uLong(size);
    inflateEnd(&z);
    return whole ? std::optional<QByteArray>(out) : std::nullopt;
}

std::optional<QByteArray> rawDeflate(const QByteArray& in) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return r == Z_STREAM_END ? std::optional<QByteArray>(out) : std::nullopt;
}

// Number cells (no type attribute) of a sheet's XML with their values in at most 15 digits.
QByteArray shortSheetNumbers(const QByteArray& xml) {
    static const QRegularExpression cell(QStringLiteral("<c((?: [A-Za-z]+=\"[^\"]*\")*)><v>([^<]*)</v></c>"));
    const QString text = QString::fromUtf8(xml);
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.captured(2);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (m.captured(1).contains(QStringLiteral(" t=\"")) || !ok || !std::isfinite(number)) continue;
        const QString shorter = QString::number(number, 'g', 15);
        if (shorter.size() >= value.size()) continue;
        out += QStringView(text).mid(from, m.capturedStart(2) - from);
        out += shorter;
        from = m.capturedEnd(2);
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

// The zip archive with its worksheets passed through shortSheetNumbers; none for an archive of
// a shape the writer does not make (then it stays as it is).
std::optional<QByteArray> withShortNumbers(const QByteArray& zip) {
    qsizetype end = -1;
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 0xffff; --at)
        if (zipRead32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end < 0) return std::nullopt;
    const quint16 entries = zipRead16(zip, end + 10);
    qsizetype central = zipRead32(zip, end + 16);
    QByteArray files, directory;
    static const QRegularExpression sheetName(QStringLiteral("^xl/worksheets/sheet\\d+\\.xml$"));
    for (quint16 e = 0; e < entries; ++e) {
        if (central + 46 > end || zipRead32(zip, central) != 0x02014b50) return std::nullopt;
        const quint16 made = zipRead16(zip, central + 4), needed = zipRead16(zip, central + 6), flags = zipRead16(zip, central + 8);
        const quint16 method = zipRead16(zip, central + 10), time = zipRead16(zip, central + 12), date = zipRead16(zip, central + 14);
        quint32 crc = zipRead32(zip, central + 16), packed = zipRead32(zip, central + 20), size = zipRead32(zip, central + 24);
        const quint16 nameLength = zipRead16(zip, central + 28), extraLength = zipRead16(zip, central + 30), commentLength = zipRead16(zip, central + 32);
        const quint32 attributes = zipRead32(zip, central + 38), local = zipRead32(zip, central + 42);
        const QByteArray name = zip.mid(central + 46, nameLength);
        central += 46 + nameLength + extraLength + commentLength;
        if (packed == 0xffffffffu || size == 0xffffffffu || local == 0xffffffffu || (method != 0 && method != 8)) return std::nullopt;
        if (qsizetype(local) + 30 > end || zipRead32(zip, local) != 0x04034b50) return std::nullopt;
        const qsizetype data = qsizetype(local) + 30 + zipRead16(zip, local + 26) + zipRead16(zip, local + 28);
        if (data + qsizetype(packed) > end) return std::nullopt;
        QByteArray body = zip.mid(data, packed);
        quint16 storedMethod = method;
        if (sheetName.match(QString::fromUtf8(name)).hasMatch()) {
            std::optional<QByteArray> plain = method == 8 ? rawInflate(body, size) : std::optional<QByteArray>(body);
            if (!plain) return std::nullopt;
            const QByteArray rewritten = shortSheetNumbers(*plain);
            std::optional<QByteArray> packedAgain = rawDeflate(rewritten);
            if (!packedAgain) return std::nullopt;
            body = *packedAgain;
            storedMethod = 8;
            crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(rewritten.constData()), uInt(rewritten.size())));
            packed = quint32(body.size());
            size = quint32(rewritten.size());
        }
        const quint32 offset = quint32(files.size());
        const quint16 kept = quint16(flags & ~0x0008); // sizes stand in the header, no descriptor
        zipPut32(files, 0x04034b50);
        for (quint16 v : {needed, kept, storedMethod, time, date}) zipPut16(files, v);
        for (quint32 v : {crc, packed, size}) zipPut32(files, v);
        zipPut16(files, nameLength);
        zipPut16(files, 0);
        files += name;
        files += body;
        zipPut32(directory, 0x02014b50);
        for (quint16 v : {made, needed, kept, storedMethod, time, date}) zipPut16(directory, v);
        for (quint32 v : {crc, packed, size}) zipPut32(directory, v);
        for (quint16 v : {nameLength, quint16(0), quint16(0), quint16(0), quint16(0)}) zipPut16(directory, v);
        zipPut32(directory, attributes);
        zipPut32(directory, offset);
        directory += name;
    }
    QByteArray out = files + directory;
    zipPut32(out, 0x06054b50);
    for (quint16 v : {quint16(0), quint16(0), entries, entries}) zipPut16(out, v);
    zipPut32(out, quint32(directory.size()));
    zipPut32(out, quint32(files.size()));
    zipPut16(out, 0);
    return out;
}

// Decimals of a number format such as "0.00".
int formatDecimals(const QString& pattern) {
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int n = 0;
    for (qsizetype i = point + 1; i < pattern.size() && (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#')); ++i) ++n;
    return n;
}

} // namespace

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
    // The cell holds what the format shows.
    if (std::isfinite(value)) value = QString::number(value, 'f', formatDecimals(numberFormat)).toDouble();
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
    {
        QFile written(d_->temporary);
        if (!written.open(QIODevice::ReadWrite)) throw WorkbookException("The workbook could not be read back.");
        if (const std::optional<QByteArray> shorter = withShortNumbers(written.readAll())) {
            if (!written.resize(0) || written.write(*shorter) != shorter->size() || !written.flush())
                throw WorkbookException("The workbook could not be saved as " + d_->target.toStdString() + ".");
        }
    }
    const QByteArray from = QFile::encodeName(d_->temporary), to = QFile::encodeName(d_->target);
    if (std::rename(from.constData(), to.constData()) != 0)
        throw WorkbookException("The workbook could not be saved as " + d_->target.toStdString() + ".");
    d_->committed = true;
}

} // namespace kv
