/*
 * Turns the text of a GraphQL request into a GDocument by recursive descent, throwing
 * DocumentError on the first problem, so a caller gets a whole document or none. The Lexer cuts
 * the text into tokens on demand, and the Parser holds one token of lookahead in tok_. A parse
 * method expects the first token of its construct to be current and leaves the token after it
 * current; that contract lets the methods call one another freely. Depth counters passed down the
 * recursion bound the nesting. Fragment spreads stay as names and are not resolved against the
 * fragments here.
 */
#include "devserver/graphql_document.h"

#include <cctype>
#include <cstdio>
#include <unordered_set>

namespace kv::devserver {

// A value holds further values in list and fields, so a copy walks the whole tree. The moves are
// noexcept so that a growing std::vector moves its elements instead of copying them.
GValue::GValue() = default;
GValue::GValue(const GValue&) = default;
GValue::GValue(GValue&&) noexcept = default;
GValue& GValue::operator=(const GValue&) = default;
GValue& GValue::operator=(GValue&&) noexcept = default;
GValue::~GValue() = default;

std::string GType::toString() const {
    // The recursion puts inner marks inside the brackets: a non-null list of non-null Int gives
    // "Int!", then "[Int!]", then "[Int!]!".
    std::string s = ofType ? "[" + ofType->toString() + "]" : name;
    return nonNull ? s + "!" : s;
}

namespace {

// The parser recurses on the call stack, so without a limit a short text of many opening brackets
// could exhaust it. The checks use >, so depths 0 to 64 pass.
constexpr int kMaxDepth = 64;
// In bytes: 1,048,576. It also keeps line and column numbers well within int.
constexpr size_t kMaxDocument = 1 << 20;

// For strings, text holds the content without its quotes; for the other kinds it is the spelling
// in the source, and for end it is empty. Line and column start at 1 and mark where the token
// begins.
struct Token {
    enum class Kind { end, punct, name, integer, real, string, blockString };
    Kind kind = Kind::end;
    std::string text;
    int line = 1, column = 1;
};

// Invariant: pos_ is the next unread byte and lineStart_ the index of the first byte of the
// current line. Code that consumes a newline must update line_ and lineStart_ together, or later
// error positions drift.
class Lexer {
public:
    explicit Lexer(std::string_view src) : s_(src) {}

    // Once the text is used up, further calls keep returning an end token.
    Token next() {
        skipIgnored();
        Token t;
        t.line = line_;
        // Counts bytes, not characters: with lineStart_ 10 and pos_ 14 the column is 5.
        t.column = int(pos_ - lineStart_) + 1;
        if (pos_ >= s_.size()) return t;
        char c = s_[pos_];
        if (c == '.' ) {
            // substr shortens its result near the end of the text, so a lone ".." fails the
            // comparison without reading past the end.
            if (s_.substr(pos_, 3) != "...") fail("unexpected '.'");
            pos_ += 3;
            t.kind = Token::Kind::punct;
            t.text = "...";
            return t;
        }
        if (std::string_view("!$&()/:=@[]{}|").find(c) != std::string_view::npos) {
            ++pos_;
            t.kind = Token::Kind::punct;
            t.text = std::string(1, c);
            return t;
        }
        // The cast matters: the cctype functions are undefined for negative values, which bytes
        // from 0x80 up can have where char is signed.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
            t.kind = Token::Kind::name;
            t.text = std::string(s_.substr(b, pos_ - b));
            return t;
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number(t);
        if (c == '"') return string(t);
        fail("unexpected character " + describeCharacter());
        return t;
    }

    // Reports the place where reading stopped, whereas the parser's fail reports the start of the
    // current token.
    [[noreturn]] void fail(const std::string& what) const {
        throw DocumentError("Syntax error at line " + std::to_string(line_) + ", column " +
                            std::to_string(int(pos_ - lineStart_) + 1) + ": " + what);
    }

private:
    // The character at the position for an error text: the whole UTF-8 sequence when there is
    // one, else the byte in hexadecimal (a text cut inside a character would not be UTF-8).
    std::string describeCharacter() const {
        const auto byte = static_cast<unsigned char>(s_[pos_]);
        // The lead byte gives the length: 0xC3 >> 5 is 0x6, so two bytes. A continuation byte such
        // as 0x80 matches no pattern and gives 0.
        size_t n = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool whole = n > 0 && pos_ + n <= s_.size();
        for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(s_[pos_ + k]) & 0xC0) == 0x80;
        // Control characters are valid single bytes but unreadable in a message, so they take the
        // hexadecimal form too.
        if (whole && byte >= 0x20 && byte != 0x7F) return "'" + std::string(s_.substr(pos_, n)) + "'";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(byte));
        return std::string("byte ") + hex;
    }

    // Commas count as blanks, so [1, 2] and [1 2] give the same tokens. The comment loop stops
    // before the newline, leaving it to the first branch, which counts the line.
    void skipIgnored() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++pos_;
                ++line_;
                lineStart_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (static_cast<unsigned char>(c) == 0xEF && s_.substr(pos_, 3) == "\xEF\xBB\xBF") {
                pos_ += 3;
            } else {
                break;
            }
        }
    }

    Token number(Token t) {
        size_t b = pos_;
        if (s_[pos_] == '-') ++pos_;
        auto digits = [&] {
            size_t d = pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            // At least one digit is needed in each place this is called, so "-", "1." and "1e+"
            // are all refused.
            if (pos_ == d) fail("malformed number");
        };
        digits();
        bool real = false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            real = true;
            ++pos_;
            digits();
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            real = true;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            digits();
        }
        // Without this check "12ab" would split into the number 12 and the name ab. In "1.2.3" the
        // second dot is caught here.
        if (pos_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' || s_[pos_] == '.'))
            fail("malformed number");
        t.kind = real ? Token::Kind::real : Token::Kind::integer;
        // The number stays as written, for example "-1.5e3", so nothing is rounded and nothing
        // overflows at this stage.
        t.text = std::string(s_.substr(b, pos_ - b));
        return t;
    }

    // U+20AC takes the three-byte branch and becomes E2 82 AC. Surrogates are refused before the
    // call, and the largest pair gives 0x10FFFF, so four bytes are enough.
    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
                out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }

    uint32_t hex4() {
        // Checking the length once up front lets the loop index without further bounds checks.
        if (pos_ + 4 > s_.size()) fail("bad unicode escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = s_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= uint32_t(h - '0');
            else if (h >= 'a' && h <= 'f') v |= uint32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= uint32_t(h - 'A' + 10);
            else fail("bad unicode escape");
        }
        return v;
    }

    Token string(Token t) {
        // Must come before the ordinary case, which would read the first two quotes as an empty
        // string.
        if (s_.substr(pos_, 3) == "\"\"\"") return blockString(t);
        ++pos_;
        std::string out;
        while (true) {
            // A raw newline is an error here, which is why this loop, unlike blockString, has no
            // line counting.
            if (pos_ >= s_.size() || s_[pos_] == '\n') fail("unterminated string");
            char c = s_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated string");
            char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = hex4();
                // A low surrogate in first place has no partner before it, so it is refused before
                // the pair logic.
                if (cp >= 0xDC00 && cp < 0xE000) fail("unpaired surrogate in a unicode escape");
                if (cp >= 0xD800 && cp < 0xDC00) {
                    // A high surrogate must be followed by a low one; alone it is no character.
                    if (s_.substr(pos_, 2) != "\\u") fail("unpaired surrogate in a unicode escape");
                    pos_ += 2;
                    uint32_t lo = hex4();
                    if (lo < 0xDC00 || lo >= 0xE000) fail("unpaired surrogate in a unicode escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: fail(std::string("bad escape \\") + e);
            }
        }
        t.kind = Token::Kind::string;
        t.text = std::move(out);
        return t;
    }

    Token blockString(Token t) {
        pos_ += 3;
        std::string raw;
        while (true) {
            if (pos_ >= s_.size()) fail("unterminated block string");
            if (s_.substr(pos_, 3) == "\"\"\"") {
                pos_ += 3;
                break;
            }
            // The one escape known in a block string; other backslashes are copied as they are.
            // Taking all four bytes at once keeps the escaped quotes from being seen as the
            // closing ones.
            if (s_.substr(pos_, 4) == "\\\"\"\"") {
                raw += "\"\"\"";
                pos_ += 4;
                continue;
            }
            // The newline itself is consumed on the next line, hence the + 1.
            if (s_[pos_] == '\n') ++line_, lineStart_ = pos_ + 1;
            raw += s_[pos_++];
        }
        t.kind = Token::Kind::string;
        t.text = std::move(raw);
        return t;
    }

    // A view, not a copy: the source must outlive the lexer. Tokens copy their text out of it.
    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
};

class Parser {
public:
    // Loads the first token, so a lexical error at the very start is thrown from the constructor.
    explicit Parser(std::string_view src) : lex_(src) { advance(); }

    GDocument document() {
        GDocument doc;
        // Reached for text that is empty or holds just blanks, commas and comments.
        if (tok_.kind == Token::Kind::end) fail("the document has no operation");
        while (tok_.kind != Token::Kind::end) {
            // The shorthand form: a bare selection set is a query with no name, variables or
            // directives.
            if (isPunct("{")) {
                GOperation op;
                op.kind = "query";
                op.selections = selectionSet(0);
                doc.operations.push_back(std::move(op));
            } else if (tok_.kind == Token::Kind::name &&
                       (tok_.text == "query" || tok_.text == "mutation" || tok_.text == "subscription")) {
                doc.operations.push_back(operation());
            } else if (tok_.kind == Token::Kind::name && tok_.text == "fragment") {
                GFragment f = fragment();
                if (doc.fragments.count(f.name)) fail("fragment '" + f.name + "' is defined twice");
                // The key is copied into the map before the assignment moves f, so f.name is still
                // intact when it is read.
                doc.fragments[f.name] = std::move(f);
            } else {
                fail("expected an operation or a fragment, found '" + tok_.text + "'");
            }
        }
        // Catches a document made up of fragments alone.
        if (doc.operations.empty()) fail("the document has no operation");
        return doc;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw DocumentError("Syntax error at line " + std::to_string(tok_.line) + ", column " +
                            std::to_string(tok_.column) + ": " + what);
    }
    void advance() { tok_ = lex_.next(); }
    // The kind is compared as well as the text, because a string literal "{" has the same text as
    // the brace.
    bool isPunct(const char* p) const { return tok_.kind == Token::Kind::punct && tok_.text == p; }
    void expectPunct(const char* p) {
        if (!isPunct(p)) fail(std::string("expected '") + p + "'" + found());
        advance();
    }
    std::string found() const { return tok_.kind == Token::Kind::end ? ", found the end" : ", found '" + tok_.text + "'"; }
    // Keywords are not reserved at this level: query, on or true pass as names, and callers that
    // must refuse one check it themselves. The text is copied first because advance overwrites
    // tok_.
    std::string name() {
        if (tok_.kind != Token::Kind::name) fail("expected a name" + found());
        std::string n = tok_.text;
        advance();
        return n;
    }

    GOperation operation() {
        GOperation op;
        // The caller has already checked the keyword, so it is one of query, mutation and
        // subscription.
        op.kind = name();
        if (tok_.kind == Token::Kind::name) op.name = name();
        if (isPunct("(")) {
            advance();
            // Needs no test for the end of the text: expectPunct fails on an end token, so the
            // loop cannot spin.
            while (!isPunct(")")) {
                expectPunct("$");
                GVariable v;
                v.name = name();
                expectPunct(":");
                v.type = type(0);
                if (isPunct("=")) {
                    advance();
                    // The true forbids variables anywhere inside the default, nested lists and
                    // objects included.
                    v.defaultValue = value(true, 0);
                }
                op.variables.push_back(std::move(v));
            }
            advance();
        }
        op.directives = directives();
        op.selections = selectionSet(0);
        return op;
    }

    GFragment fragment() {
        advance();
        GFragment f;
        f.name = name();
        // After "..." the word "on" starts a type condition, so a fragment of that name could
        // never be spread.
        if (f.name == "on") fail("a fragment cannot be named 'on'");
        if (tok_.kind != Token::Kind::name || tok_.text != "on") fail("expected 'on'" + found());
        advance();
        f.typeCondition = name();
        directives();
        f.selections = selectionSet(0);
        return f;
    }

    GType type(int depth) {
        if (depth > kMaxDepth) fail("type nested too deeply");
        GType t;
        if (isPunct("[")) {
            advance();
            t.ofType = std::make_shared<GType>(type(depth + 1));
            expectPunct("]");
        } else {
            t.name = name();
        }
        // In [Int!]! the recursive call takes the inner mark before the bracket closes, and this
        // level takes the outer one.
        if (isPunct("!")) {
            advance();
            t.nonNull = true;
        }
        return t;
    }

    std::vector<GDirective> directives() {
        std::vector<GDirective> out;
        while (isPunct("@")) {
            advance();
            GDirective d;
            d.name = name();
            // Values in a directive start a fresh depth count, however deep the directive itself
            // stands.
            if (isPunct("(")) d.arguments = arguments(0);
            out.push_back(std::move(d));
        }
        return out;
    }

    // The vector keeps the arguments in written order; the set serves only to find duplicates.
    // Values may contain variables, since they are parsed with isConst false.
    std::vector<std::pair<std::string, GValue>> arguments(int depth) {
        expectPunct("(");
        std::vector<std::pair<std::string, GValue>> out;
        std::unordered_set<std::string> seen;
        if (isPunct(")")) fail("expected an argument" + found());
        while (!isPunct(")")) {
            std::string n = name();
            expectPunct(":");
            if (!seen.insert(n).second) fail("argument '" + n + "' is given twice");
            out.emplace_back(n, value(false, depth + 1));
        }
        advance();
        return out;
    }

    std::vector<GSelection> selectionSet(int depth) {
        // Tested on entry, before any deeper call, so the recursion stops at the limit.
        if (depth > kMaxDepth) fail("selection nested too deeply");
        expectPunct("{");
        std::vector<GSelection> out;
        if (isPunct("}")) fail("a selection set cannot be empty");
        while (!isPunct("}")) {
            // selection would fail on the end token anyway; this gives a clearer message.
            if (tok_.kind == Token::Kind::end) fail("unterminated selection set");
            out.push_back(selection(depth));
        }
        advance();
        return out;
    }

    GSelection selection(int depth) {
        GSelection s;
        if (isPunct("...")) {
            advance();
            // Separates the forms after "...": a name other than "on" is a spread, while "on T", a
            // directive or "{" begins an inline fragment, whose type condition may be absent.
            if (tok_.kind == Token::Kind::name && tok_.text != "on") {
                s.kind = GSelection::Kind::fragmentSpread;
                s.name = name();
                s.directives = directives();
                return s;
            }
            s.kind = GSelection::Kind::inlineFragment;
            if (tok_.kind == Token::Kind::name && tok_.text == "on") {
                advance();
                s.typeCondition = name();
            }
            s.directives = directives();
            s.selections = selectionSet(depth + 1);
            return s;
        }
        // Whether this is an alias or the field name is known only from the next token: "a: b"
        // gives alias a and name b, while "b" alone gives b for both, so a field's alias is always
        // filled.
        std::string first = name();
        if (isPunct(":")) {
            advance();
            s.alias = first;
            s.name = name();
        } else {
            s.alias = s.name = first;
        }
        // Passing depth on makes argument values share the limit with the selections around them:
        // for a field at depth 60 the value starts at 61 and may reach 64.
        if (isPunct("(")) s.arguments = arguments(depth);
        s.directives = directives();
        // Since an empty set is refused, empty selections on a field mean that none were written.
        if (isPunct("{")) s.selections = selectionSet(depth + 1);
        return s;
    }

    // isConst is handed unchanged to nested values, so a variable deep inside a default is refused
    // as well.
    GValue value(bool isConst, int depth) {
        if (depth > kMaxDepth) fail("value nested too deeply");
        GValue v;
        switch (tok_.kind) {
        case Token::Kind::integer:
            v.kind = GValue::Kind::integer;
            v.text = tok_.text;
            advance();
            return v;
        case Token::Kind::real:
            v.kind = GValue::Kind::real;
            v.text = tok_.text;
            advance();
            return v;
        case Token::Kind::string:
        case Token::Kind::blockString:
            v.kind = GValue::Kind::string;
            v.text = tok_.text;
            advance();
            return v;
        case Token::Kind::name:
            // true, false and null must be told apart first; any other name is taken as an enum
            // value.
            if (tok_.text == "true" || tok_.text == "false") {
                v.kind = GValue::Kind::boolean;
                v.boolean = tok_.text == "true";
            } else if (tok_.text == "null") {
                v.kind = GValue::Kind::null;
            } else {
                v.kind = GValue::Kind::enumValue;
                v.text = tok_.text;
            }
            advance();
            return v;
        case Token::Kind::punct:
            if (isPunct("$")) {
                if (isConst) fail("a variable cannot appear in a default value");
                advance();
                v.kind = GValue::Kind::variable;
                v.text = name();
                return v;
            }
            if (isPunct("[")) {
                advance();
                v.kind = GValue::Kind::list;
                while (!isPunct("]")) {
                    if (tok_.kind == Token::Kind::end) fail("unterminated list");
                    v.list.push_back(value(isConst, depth + 1));
                }
                advance();
                return v;
            }
            if (isPunct("{")) {
                advance();
                v.kind = GValue::Kind::object;
                // Local to this object, so a nested object may reuse a field name of its parent.
                std::unordered_set<std::string> seen;
                while (!isPunct("}")) {
                    std::string n = name();
                    expectPunct(":");
                    if (!seen.insert(n).second) fail("field '" + n + "' is given twice");
                    v.fields.emplace_back(n, value(isConst, depth + 1));
                }
                advance();
                return v;
            }
            // Other punctuation leaves the switch and meets the failure below, as does the end of
            // the text. fail does not return, so no value is needed after it.
            break;
        case Token::Kind::end: break;
        }
        fail("expected a value" + found());
    }

    Lexer lex_;
    Token tok_;
};

} // namespace

GDocument parseDocument(std::string_view text) {
    // Tested before the parser is built, so an oversized text is refused without being read.
    // Exactly 1,048,576 bytes still passes.
    if (text.size() > kMaxDocument) throw DocumentError("The document is too large");
    Parser p(text);
    return p.document();
}

} // namespace kv::devserver
