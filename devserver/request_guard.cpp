/*
 * Turns request bodies into Json values, measures how deep a value nests, repairs text to valid
 * UTF-8 and writes answers. For parsing, the library's event parser drives a builder that puts
 * each value into the innermost open container; a callback that returns false ends the parse, and
 * the builder then holds the reason. Both the builder and the depth check keep their own stack on
 * the heap, so deep input cannot exhaust the call stack.
 */
#include "devserver/request_guard.h"
#include "platform/base/json.h"

#include <unordered_map>
#include <vector>

namespace kv::devserver {

namespace {

// Builds the value of a body from the parser's events, refusing nesting past the limit.
class RequestJsonBuilder {
public:
    explicit RequestJsonBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
    bool string(Json::string_t& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return put(Json(nullptr)); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    // The key waits here until its value arrives; place() then uses it for the innermost object.
    bool key(Json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    // A reason that is already set is kept, so the first one is what the caller sees.
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        if (error_.empty()) error_ = "the request body is not valid JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    Json& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    // Places a value in the innermost open container; returns where it went.
    Json* place(Json v) {
        // With nothing open, the value is the whole body, which may be a plain scalar such as 7.
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            auto& a = top.get_ref<Json::array_t&>();
            a.push_back(std::move(v));
            return &a.back();
        }
        auto& o = top.get_ref<Json::object_t&>();
        // The index maps a key to its position, so a repeat is found without scanning the object.
        // For {"a":1,"b":2,"a":3}, a gets 0 and b gets 1; the second a is not fresh, so slot 0 is
        // overwritten and the result is {"a":3,"b":2}.
        auto [it, fresh] = keys_.back().try_emplace(key_, o.size());
        if (!fresh) {
            Json& slot = (o.begin() + long(it->second))->second;
            slot = std::move(v);
            return &slot;
        }
        o.emplace_back(std::move(key_), std::move(v));
        return &o.back().second;
    }
    bool put(Json v) {
        place(std::move(v));
        return true;
    }
    bool open(Json container) {
        // The check comes before the push: with a limit of 2, [[1]] passes, while a third opening
        // bracket finds two open containers and stops the parse.
        if (int(stack_.size()) >= maxDepth_) {
            error_ = "the request body nests deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        stack_.push_back(place(std::move(container)));
        keys_.emplace_back();
        return true;
    }

    int maxDepth_;
    Json root_;
    std::vector<Json*> stack_; // open containers, outermost first; parents do not move while a child is open
    // One key index per open container, pushed and popped together with stack_. Arrays get an
    // unused one so that back() always belongs to the innermost container.
    std::vector<std::unordered_map<std::string, size_t>> keys_;
    std::string key_;
    std::string error_;
};

// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t guardUtf8Length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    // Bounds for the second byte, narrowed below for some lead bytes. E0 80 80 is an overlong form
    // and fails because 80 is below A0; F4 90 would lie past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below: a character cut off at the end of the text counts as invalid.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

} // namespace

std::optional<Json> parseRequestJson(std::string_view text, int maxDepth, std::string* error) {
    RequestJsonBuilder builder(maxDepth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) {
        if (error) *error = builder.error().empty() ? "the request body is not valid JSON" : builder.error();
        return std::nullopt;
    }
    return std::move(builder.root());
}

bool jsonDepthWithin(const Json& value, int maxDepth) {
    // Each entry holds a value and the number of containers around it. For [[1]] the outer array
    // has 0 and the inner one 1, so a limit of 1 fails at the inner array. A bare scalar passes
    // any limit.
    std::vector<std::pair<const Json*, int>> todo{{&value, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        if (depth + 1 > maxDepth) return false;
        for (const auto& child : *v)
            if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = guardUtf8Length(text, i);
        if (n == 0) {
            // Skipping a single byte lets a valid character right after the damage survive: E2 82
            // followed by "A" gives two replacement characters and then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// The library's default handler throws on invalid UTF-8, hence the explicit one. The false keeps
// non-ASCII characters as they are instead of escaping them.
std::string responseText(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace kv::devserver
