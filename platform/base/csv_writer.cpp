/*
 * Builds CSV text in one byte array as fields arrive. Two flags, whether a record is about to
 * start and whether one was written before, decide which separator goes in front of a field, so
 * both field methods must keep them alike.
 */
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

// ASCII goes byte by byte; anything else through the UTF-8 encoder.
void CsvWriter::append(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            out_ += text.toUtf8();
            return;
        }
    for (const QChar c : text) out_ += char(c.unicode());
}

void CsvWriter::field(QStringView text) {
    if (atRecordStart_) {
        // The line break is written before a later record's first field, not after each record,
        // which leaves none at the end.
        if (anyRecord_) out_ += "\r\n";
        anyRecord_ = true;
        atRecordStart_ = false;
    } else {
        out_ += ',';
    }
    if (!csvNeedsQuotes(text)) {
        append(text);
        return;
    }
    out_ += '"';
    QString doubled = text.toString();
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    append(doubled);
    out_ += '"';
}

void CsvWriter::plainField(std::string_view text) {
    if (atRecordStart_) {
        if (anyRecord_) out_ += "\r\n";
        anyRecord_ = true;
        atRecordStart_ = false;
    } else {
        out_ += ',';
    }
    out_.append(text.data(), qsizetype(text.size()));
}

void CsvWriter::endRecord() {
    // A record without fields gets one empty field, so {a}, {}, {b} keeps its blank middle line.
    if (atRecordStart_) field(QStringView());
    atRecordStart_ = true;
}

QByteArray csvText(const std::vector<std::vector<QString>>& records) {
    CsvWriter w;
    qsizetype size = 0;
    for (const auto& r : records)
        for (const QString& f : r) size += f.size() + 1;
    // Only an estimate: added quotes and non-ASCII text can need more, and the array then grows.
    w.reserve(size + 2 * qsizetype(records.size()));
    for (const auto& r : records) {
        for (const QString& f : r) w.field(f);
        w.endRecord();
    }
    return w.text();
}

} // namespace kv
