/*
 * Checks the reader in three parts: whole texts against the records expected from them, one text
 * read step by step for its quoted flags and line numbers, and the UTF-8 check on good and
 * malformed bytes. The table goes through readCsvRecords, which drops the flags and lines, so the
 * second test calls next directly.
 */
#include "platform/base/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(CsvReaderTest, RecordsAsWritten) {
    struct Case {
        const char* name;
        std::string text;
        Records records;
    } cases[] = {
        {"empty text", "", {}},
        {"one line end", "\n", {{""}}},
        {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"CR LF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
        {"empty fields", ",a,,\n", {{"", "a", "", ""}}},
        {"blank line kept as one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"quoted comma", "\"7,654.3\",x\n", {{"7,654.3", "x"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}},
        {"embedded LF and CR LF", "\"two\nlines\",\"and\r\nthis\"\nnext\n", {{"two\nlines", "and\r\nthis"}, {"next"}}},
        {"empty quoted", "\"\",\"\"\n", {{"", ""}}},
        {"byte-order mark", "\xEF\xBB\xBFName,Age\nAnna,7\n", {{"Name", "Age"}, {"Anna", "7"}}},
        {"text after a closing quote", "\"ab\"cd,e\n", {{"abcd", "e"}}},
        {"quote inside unquoted field", "ab\"cd,e\n", {{"ab\"cd", "e"}}},
        {"unclosed quote runs to the end", "a,\"bc\nd,e", {{"a", "bc\nd,e"}}},
        {"blanks around fields kept", " a , b \n", {{" a ", " b "}}},
        {"UTF-8 text", "Zoë,Åsa\n", {{"Zoë", "Åsa"}}},
    };
    // The trace adds the case name to a failure, and EXPECT lets the remaining cases run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readCsvRecords(c.text), c.records);
    }
}

TEST(CsvReaderTest, QuotedFlagAndLineNumbers) {
    CsvReader reader("h1,h2\n\"a\nb\",2\r\nx,\"y\"\n");
    std::vector<CsvField> f;
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(reader.lineNumber(), 1);
    EXPECT_FALSE(f[0].quoted);
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(reader.lineNumber(), 2);
    EXPECT_TRUE(f[0].quoted);
    EXPECT_FALSE(f[1].quoted);
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(reader.lineNumber(), 4); // the quoted field spanned two lines
    // The views in f point to this record only; each call to next refills the vector, so every
    // check comes before the following call.
    EXPECT_EQ(f[1].text, "y");
    EXPECT_TRUE(f[1].quoted);
    // The final LF adds no fourth record, and next clears the fields even when it returns false.
    EXPECT_FALSE(reader.next(f));
    EXPECT_TRUE(f.empty());
}

TEST(CsvReaderTest, Utf8Check) {
    EXPECT_TRUE(CsvReader::isUtf8("plain, Zoë, 💡"));
    EXPECT_TRUE(CsvReader::isUtf8(""));
    EXPECT_FALSE(CsvReader::isUtf8("caf\xE9"));          // Latin-1
    EXPECT_FALSE(CsvReader::isUtf8("\xC3"));              // cut short
    EXPECT_FALSE(CsvReader::isUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(CsvReader::isUtf8("\xED\xA0\x80"));      // surrogate
}

} // namespace
} // namespace kv
