#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One field of a CSV record: its text (enclosing quotes removed, a doubled quote read as one)
// and whether it was written in quotes.
struct CsvField {
    std::string_view text;
    bool quoted = false;
};

// Reads comma-separated text (RFC 4180) one record at a time, without copying unquoted fields.
// Fields are separated by ","; a field that starts with a double quote runs to the matching
// closing quote and may hold commas, doubled quotes and line breaks. Records end at LF, CR LF or
// a lone CR outside quotes; a line end at the very end of the text adds no record, an empty line
// is a record of one empty field. A leading UTF-8 byte-order mark is skipped. Loose quoting is
// tolerated: text after a closing quote is kept in the field, a quote inside an unquoted field
// is an ordinary character and an unclosed quote runs to the end of the text.
class CsvReader {
public:
    explicit CsvReader(std::string_view text);

    // Reads the next record into `fields` (cleared first); the views stay valid until the next
    // call or the reader's end. False when the text has no record left.
    bool next(std::vector<CsvField>& fields);
    // The line on which the record last read starts, from 1.
    int64_t lineNumber() const { return line_; }

    // Whether the bytes are well-formed UTF-8.
    static bool isUtf8(std::string_view bytes);

private:
    struct Span {
        size_t begin;
        size_t size;
        bool inScratch;
        bool quoted;
    };
    std::string_view text_;
    size_t at_ = 0;
    int64_t line_ = 0;
    int64_t nextLine_ = 1;
    std::string scratch_;
    std::vector<Span> spans_;
};

// Every record of the text, each field's text copied.
std::vector<std::vector<std::string>> readCsvRecords(std::string_view text);

} // namespace kv
