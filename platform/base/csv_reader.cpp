/*
 * Splits CSV text into records in one forward scan. Each call to next notes its fields as offsets,
 * either into the text or into a scratch buffer for fields that must be pieced together, and turns
 * them into views once the whole record is read. The text position and the line counter carry over
 * from call to call. The UTF-8 check stands apart and next does not run it; readCsvRecords drives
 * a reader to the end and copies each field.
 */
#include "platform/base/csv_reader.h"

#include <cstring>

namespace kv {

namespace {

// Line ends inside a quoted piece: LF, CR LF (counted once) and a lone CR.
int64_t csvLineEndsIn(const char* s, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from; i < to; ++i) {
        // The range ends at a quote or at the end of the text, so a CR in its last place cannot be
        // half of a CR LF and counts by itself.
        if (s[i] == '\n') ++n;
        else if (s[i] == '\r' && (i + 1 >= to || s[i + 1] != '\n')) ++n;
    }
    return n;
}

// The end of an unquoted run: the next comma or line end.
size_t csvRunEnd(const char* s, size_t i, size_t n) {
    while (i < n && s[i] != ',' && s[i] != '\n' && s[i] != '\r') ++i;
    return i;
}

} // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
}

bool CsvReader::next(std::vector<CsvField>& fields) {
    fields.clear();
    const char* s = text_.data();
    const size_t n = text_.size();
    if (at_ >= n) return false;
    scratch_.clear();
    // Spans hold offsets, not pointers, because scratch_ may move its storage while later fields
    // of the same record are appended.
    spans_.clear();
    line_ = nextLine_;
    size_t i = at_;
    for (;;) {
        if (i < n && s[i] == '"') {
            // Quoted: pieces between doubled quotes go to the scratch buffer, a plain quoted
            // field stays a view of the text.
            ++i;
            size_t pieceStart = i;
            bool copied = false;
            const size_t scratchStart = scratch_.size();
            size_t end = n;
            for (;;) {
                const void* q = std::memchr(s + i, '"', n - i);
                if (!q) { // unclosed: the rest of the text
                    nextLine_ += csvLineEndsIn(s, i, n);
                    end = n;
                    i = n;
                    break;
                }
                const size_t at = size_t(static_cast<const char*>(q) - s);
                nextLine_ += csvLineEndsIn(s, i, at);
                // A doubled quote: the piece up to and including its first quote is copied and the
                // scan resumes after the second. For "say ""hi""" the pieces are say ", then hi",
                // then an empty one.
                if (at + 1 < n && s[at + 1] == '"') {
                    scratch_.append(s + pieceStart, at + 1 - pieceStart);
                    copied = true;
                    i = at + 2;
                    pieceStart = i;
                    continue;
                }
                end = at;
                i = at + 1;
                break;
            }
            const size_t tailEnd = csvRunEnd(s, i, n);
            // The field must be joined in scratch_ if quotes were undoubled or text follows the
            // closing quote: "ab"cd becomes abcd.
            if (copied || tailEnd > i) {
                scratch_.append(s + pieceStart, end - pieceStart);
                scratch_.append(s + i, tailEnd - i);
                spans_.push_back({scratchStart, scratch_.size() - scratchStart, true, true});
            } else {
                spans_.push_back({pieceStart, end - pieceStart, false, true});
            }
            i = tailEnd;
        } else {
            const size_t e = csvRunEnd(s, i, n);
            spans_.push_back({i, e - i, false, false});
            i = e;
        }
        if (i >= n) {
            at_ = n;
            break;
        }
        if (s[i] == ',') {
            // After a comma the loop runs once more even at the end of the text, so "a," gives two
            // fields, the second one empty.
            ++i;
            continue;
        }
        i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
        ++nextLine_;
        at_ = i;
        break;
    }
    // scratch_ has stopped growing here, so views into it hold until the next call clears it.
    fields.reserve(spans_.size());
    for (const Span& sp : spans_) {
        const char* base = sp.inScratch ? scratch_.data() : s;
        fields.push_back({std::string_view(base + sp.begin, sp.size), sp.quoted});
    }
    return true;
}

bool CsvReader::isUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // A sequence cut short by the end is refused before its continuation bytes are read.
        if (i + size_t(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + size_t(k)];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::vector<std::vector<std::string>> readCsvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    CsvReader reader(text);
    std::vector<CsvField> fields;
    while (reader.next(fields)) {
        std::vector<std::string> record;
        record.reserve(fields.size());
        for (const CsvField& f : fields) record.emplace_back(f.text);
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace kv
