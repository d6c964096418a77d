/*
 * Checks the writer's exact bytes for a table of records, then passes its output through the
 * reader to confirm that the two agree on quoting and line breaks.
 */
#include "platform/base/csv_reader.h"
#include "platform/base/csv_writer.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(CsvWriterTest, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* name;
        std::vector<std::vector<QString>> records;
        const char* text;
    } cases[] = {
        {"no records", {}, ""},
        {"CR LF between lines, none after the last", {{"a", "b"}, {"1", "2"}}, "a,b\r\n1,2"},
        {"comma", {{"Archer, Ann", "x"}}, "\"Archer, Ann\",x"},
        {"quote doubled", {{"say \"hi\""}}, "\"say \"\"hi\"\"\""},
        {"CR and LF", {{"a\rb", "c\nd"}}, "\"a\rb\",\"c\nd\""},
        {"empty fields stay bare", {{"", "a", ""}}, ",a,"},
        {"an empty record is one empty field", {{"a"}, {}, {"b"}}, "a\r\n\r\nb"},
        {"blanks and other text bare", {{" Zoë ", "5;6"}}, " Zoë ,5;6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole byte arrays also catches a stray line break at the end or a quote that
        // was not needed.
        EXPECT_EQ(csvText(c.records), QByteArray(c.text));
    }
}

TEST(CsvWriterTest, TheReaderReadsBackWhatWasWritten) {
    const std::vector<std::vector<QString>> records = {{"Player Name", "Position"}, {"Archer, \"Ann\"", "two\r\nlines"}, {"", "x"}};
    const QByteArray bytes = csvText(records);
    // The reader yields UTF-8 strings, so the expected records are converted from QString first.
    // The sample combines a comma, doubled quotes, an embedded CR LF and an empty field.
    std::vector<std::vector<std::string>> want;
    for (const auto& r : records) {
        want.emplace_back();
        for (const QString& f : r) want.back().push_back(f.toStdString());
    }
    EXPECT_EQ(readCsvRecords(std::string_view(bytes.constData(), size_t(bytes.size()))), want);
}

} // namespace
} // namespace kv
