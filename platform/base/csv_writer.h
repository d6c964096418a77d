#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string_view>
#include <vector>

namespace kv {

// Writes comma-separated text (RFC 4180), the counterpart of CsvReader: fields separated by ",",
// records by CR LF with none after the last; a field is quoted only when it holds a comma, a
// double quote, a CR or an LF, and a quote inside it is doubled.
class CsvWriter {
public:
    // Appends one field to the current record.
    void field(QStringView text);
    // Appends a field of ASCII text that needs no quotes (numbers, times), as its bytes.
    void plainField(std::string_view text);
    // Ends the current record (an empty record is one empty field).
    void endRecord();
    // The text so far as UTF-8 (no byte-order mark); a record not yet ended counts as ended.
    const QByteArray& text() const { return out_; }
    void reserve(qsizetype bytes) { out_.reserve(bytes); }

private:
    void append(QStringView text);
    QByteArray out_;
    bool atRecordStart_ = true;
    bool anyRecord_ = false;
};

// The records as CSV text in UTF-8.
QByteArray csvText(const std::vector<std::vector<QString>>& records);

} // namespace kv
