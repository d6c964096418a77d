#include "platform/base/csv_writer.h"

namespace kv {

namespace {

bool csvNeedsQuotes(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') return true;
    }
    return false;
}

} // namespace

void CsvWriter::field(QStringView text) {
    if (atRecordStart_) {
        if (anyRecord_) out_ += QLatin1String("\r\n");
        anyRecord_ = true;
        atRecordStart_ = false;
    } else {
        out_ += QLatin1Char(',');
    }
    if (!csvNeedsQuotes(text)) {
        out_ += text;
        return;
    }
    out_ += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) out_ += QLatin1Char('"');
        out_ += c;
    }
    out_ += QLatin1Char('"');
}

void CsvWriter::endRecord() {
    if (atRecordStart_) field(QStringView());
    atRecordStart_ = true;
}

QString csvText(const std::vector<std::vector<QString>>& records) {
    CsvWriter w;
    qsizetype size = 0;
    for (const auto& r : records)
        for (const QString& f : r) size += f.size() + 1;
    w.reserve(size + 2 * qsizetype(records.size()));
    for (const auto& r : records) {
        for (const QString& f : r) w.field(f);
        w.endRecord();
    }
    return w.text();
}

} // namespace kv
