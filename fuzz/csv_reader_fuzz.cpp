#include "fuzz/fuzz_targets.h"

#include "devserver/request_guard.h"
#include "platform/base/csv_reader.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fuzz {

namespace {

// The records written back with every field quoted, one record a line.
std::string csvReaderWrite(const std::vector<std::vector<std::string>>& records) {
    std::string out;
    for (const auto& record : records) {
        for (size_t i = 0; i < record.size(); ++i) {
            if (i) out += ',';
            out += '"';
            for (char c : record[i]) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += '\n';
    }
    return out;
}

} // namespace

int fuzzCsvReader(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<std::string>> records;
    {
        CsvReader reader(text);
        std::vector<CsvField> fields;
        int64_t line = 0;
        while (reader.next(fields)) {
            // Every record has a field and starts on a later line than the one before.
            if (fields.empty() || reader.lineNumber() <= line) std::abort();
            line = reader.lineNumber();
            std::vector<std::string> record;
            for (const CsvField& f : fields) {
                if (!f.quoted && f.text.find_first_of(",\r\n") != std::string_view::npos) std::abort();
                record.emplace_back(f.text);
            }
            records.push_back(std::move(record));
        }
        if (fields.size() != 0) std::abort();
    }
    if (readCsvRecords(text) != records) std::abort();
    // What was read, written back fully quoted, reads back the same.
    if (readCsvRecords(csvReaderWrite(records)) != records) std::abort();
    // The reader's UTF-8 check agrees with the server's.
    if (CsvReader::isUtf8(text) != (devserver::validUtf8(text) == text)) std::abort();
    return 0;
}

} // namespace kv::fuzz
