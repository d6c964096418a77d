#pragma once

// Reading, writing, hashing and text helpers shared by the row records.

#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kv {
class Clock;
}

namespace kv::rec {

// ---- reading ------------------------------------------------------------------------------

// Any JSON number cut toward zero; missing or null gives nullopt; text or other kinds throw.
std::optional<int64_t> optWhole(const Json& row, const char* key);
// Text, with "" for a missing or null key.
QString idText(const Json& row, const char* key);
// ISO-8601 text converted to local time; text that is not a time throws.
std::optional<DateTime> optLocalTime(const Json& row, const char* key);
// ISO-8601 text as written; a missing or null key gives the clock's local time.
DateTime timeOrNow(const Json& row, const char* key, const Clock& clock);

// Rethrows a failure of a nested row with the path to the field ("player.user.name").
[[noreturn]] void rethrowNested(const std::string& prefix, const RowFormatException& e);

// A nested object read by `read`; missing or null gives nullptr; another kind throws.
template <typename T, typename Read>
std::shared_ptr<const T> optRow(const Json& row, const char* key, Read read) {
    const Json* obj = row::optObject(row, key);
    if (!obj) return nullptr;
    try {
        return std::make_shared<const T>(read(*obj));
    } catch (const RowFormatException& e) {
        rethrowNested(key, e);
    }
}

// An array of objects, each read by `read` in order; missing or null gives nullopt.
template <typename T, typename Read>
std::optional<std::vector<T>> optList(const Json& row, const char* key, Read read) {
    const Json* arr = row::optArray(row, key);
    if (!arr) return std::nullopt;
    std::vector<T> out;
    out.reserve(arr->size());
    for (size_t i = 0; i < arr->size(); ++i) {
        const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
        const Json& el = (*arr)[i];
        if (!el.is_object()) {
            throw RowFormatException(at, std::string("expected Map, got ") + row::kindName(el));
        }
        try {
            out.push_back(read(el));
        } catch (const RowFormatException& e) {
            rethrowNested(at, e);
        }
    }
    return out;
}

// The first value whose row text equals the lower-cased text, else the fallback.
template <typename E, size_t N>
E enumFromRowText(const QString& text, const char* const (&rowTexts)[N], E fallback) {
    const QString lower = text.toLower();
    for (size_t i = 0; i < N; ++i) {
        if (lower == QLatin1String(rowTexts[i])) return E(i);
    }
    return fallback;
}

// ---- writing ------------------------------------------------------------------------------

inline Json isoOrNull(const std::optional<DateTime>& t) { return row::opt(t); }
// Writes the key only when the value is present (times as ISO-8601 text).
template <typename T>
void putIfPresent(Json& j, const char* key, const std::optional<T>& v) {
    if (v) j[key] = row::opt(v);
}
// Whole milliseconds since the epoch, rounded down.
inline Json msOrNull(const std::optional<DateTime>& t) {
    return t ? Json(t->millisecondsSinceEpoch()) : Json(nullptr);
}
template <typename T>
Json rowOrNull(const std::shared_ptr<const T>& r) {
    return r ? r->toMap() : Json(nullptr);
}
template <typename T, typename Write>
Json listOrNull(const std::optional<std::vector<T>>& list, Write write) {
    if (!list) return Json(nullptr);
    Json arr = Json::array();
    for (const auto& el : *list) arr.push_back(write(el));
    return arr;
}
template <typename T>
Json listOrNull(const std::optional<std::vector<T>>& list) {
    return listOrNull(list, [](const T& el) { return el.toMap(); });
}

// ---- equality -----------------------------------------------------------------------------

// Nested records compare by value; two absent ones are equal.
template <typename T>
bool sameRecord(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    if (!a || !b) return !a && !b;
    return a == b || *a == *b;
}

// ---- field tables -------------------------------------------------------------------------

// One column of a record: the row key it is read from, the key it is written to, the member,
// how it is read ((row, key) or (row, key, extra...) -> value) and how it is written
// ((key, value) -> Json). A record lists its columns once, as a tuple of these.
template <typename R, typename M, typename Read, typename Write>
struct Field {
    const char* key;
    const char* writeKey;
    M R::*member;
    Read read;
    Write write;
};

template <typename R, typename M, typename Read, typename Write>
constexpr Field<R, M, Read, Write> field(const char* key, M R::*member, Read read, Write write) {
    return {key, key, member, read, write};
}
template <typename R, typename M, typename Read, typename Write>
constexpr Field<R, M, Read, Write> field(const char* key, const char* writeKey, M R::*member, Read read,
                                         Write write) {
    return {key, writeKey, member, read, write};
}

// Readers for field tables beyond the plain row readers.
inline constexpr auto boolOrFalse = [](const Json& r, const char* key) { return row::optBool(r, key).value_or(false); };
inline constexpr auto intOrZero = [](const Json& r, const char* key) { return row::optInt(r, key).value_or(0); };

// Writers for field tables.
struct OptWriter {
    template <typename T>
    Json operator()(const char*, const std::optional<T>& v) const {
        return row::opt(v);
    }
};
inline constexpr OptWriter asOpt{};
// Leaves the key out when the value is absent.
struct PresentWriter {
    template <typename T>
    std::optional<Json> operator()(const char*, const std::optional<T>& v) const {
        if (!v) return std::nullopt;
        return row::opt(v);
    }
};
inline constexpr PresentWriter ifPresent{};
// A list of child rows by their toJson, left out when absent.
struct PresentListWriter {
    template <typename T>
    std::optional<Json> operator()(const char*, const std::optional<std::vector<T>>& list) const {
        if (!list) return std::nullopt;
        return listOrNull(list, [](const T& el) { return el.toJson(); });
    }
};
inline constexpr PresentListWriter listIfPresent{};
struct ValueWriter {
    Json operator()(const char*, const QString& v) const { return v; }
    Json operator()(const char*, bool v) const { return v; }
    Json operator()(const char*, int64_t v) const { return v; }
    Json operator()(const char*, const DateTime& v) const { return v.toIso8601String(); }
};
inline constexpr ValueWriter asValue{};
struct MsWriter {
    Json operator()(const char*, const std::optional<DateTime>& v) const { return msOrNull(v); }
};
inline constexpr MsWriter asMs{};
struct RowWriter {
    template <typename T>
    Json operator()(const char*, const std::shared_ptr<const T>& v) const {
        return rowOrNull(v);
    }
    template <typename T>
    Json operator()(const char*, const std::optional<std::vector<T>>& v) const {
        return listOrNull(v);
    }
};
inline constexpr RowWriter asRows{};

// Reads every column in table order into `r`; the first value of the wrong kind throws.
template <typename R, typename Table, typename... Extra>
void readFields(const Json& row, R& r, const Table& table, const Extra&... extra) {
    const auto one = [&](const auto& f) {
        if constexpr (std::is_invocable_v<decltype(f.read), const Json&, const char*, const Extra&...>)
            r.*(f.member) = f.read(row, f.key, extra...);
        else
            r.*(f.member) = f.read(row, f.key);
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, table);
}

// Writes every column in table order into the object `j` (a writer giving no value skips its key).
template <typename R, typename Table>
void writeFields(Json& j, const R& r, const Table& table) {
    const auto one = [&](const auto& f) {
        auto v = f.write(f.writeKey, r.*(f.member));
        if constexpr (std::is_same_v<decltype(v), std::optional<Json>>) {
            if (v) j[f.writeKey] = std::move(*v);
        } else {
            j[f.writeKey] = std::move(v);
        }
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, table);
}

template <typename T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}
template <typename T>
bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return sameRecord(a, b);
}

// Every column equal (nested records by value).
template <typename R, typename Table>
bool sameFields(const R& a, const R& b, const Table& table) {
    return std::apply([&](const auto&... f) { return (sameValue(a.*(f.member), b.*(f.member)) && ...); }, table);
}

// ---- hashing ------------------------------------------------------------------------------

inline void hashMix(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
size_t hashOf(const QString& v);
size_t hashOf(const DateTime& v);
inline size_t hashOf(int64_t v) { return std::hash<int64_t>()(v); }
inline size_t hashOf(int v) { return std::hash<int64_t>()(v); }
inline size_t hashOf(double v) { return std::hash<double>()(v == 0.0 ? 0.0 : v); }
inline size_t hashOf(bool v) { return v ? 1231 : 1237; }
template <typename T>
size_t hashOf(const std::optional<T>& v);
template <typename T>
size_t hashOf(const std::vector<T>& v);
template <typename T>
auto hashOf(const std::shared_ptr<const T>& v) -> decltype(v->hashCode());
template <typename T>
auto hashOf(const T& v) -> decltype(v.hashCode());
template <typename T>
size_t hashOf(const std::optional<T>& v) {
    return v ? hashOf(*v) : 0;
}
template <typename T>
auto hashOf(const std::shared_ptr<const T>& v) -> decltype(v->hashCode()) {
    return v ? v->hashCode() : 0;
}
template <typename T>
size_t hashOf(const std::vector<T>& v) {
    size_t seed = v.size();
    for (const auto& el : v) hashMix(seed, hashOf(el));
    return seed;
}
template <typename T>
auto hashOf(const T& v) -> decltype(v.hashCode()) {
    return v.hashCode();
}
template <typename... A>
size_t hashAll(const A&... a) {
    size_t seed = 0;
    (hashMix(seed, hashOf(a)), ...);
    return seed;
}

// Mixes every column in table order into `seed`.
template <typename R, typename Table>
void hashFields(size_t& seed, const R& r, const Table& table) {
    std::apply([&](const auto&... f) { (hashMix(seed, hashOf(r.*(f.member))), ...); }, table);
}

// ---- text ---------------------------------------------------------------------------------

QString textOf(const QString& v);
QString textOf(const DateTime& v);
QString textOf(int64_t v);
inline QString textOf(int v) { return textOf(int64_t(v)); }
QString textOf(double v);
QString textOf(bool v);
QString textOf(const Json& v);
template <typename T>
QString textOf(const std::optional<T>& v);
template <typename T>
QString textOf(const std::vector<T>& v);
template <typename T>
auto textOf(const std::shared_ptr<const T>& v) -> decltype(v->toString());
template <typename T>
auto textOf(const T& v) -> decltype(v.toString());
template <typename T>
QString textOf(const std::optional<T>& v) {
    return v ? textOf(*v) : QStringLiteral("null");
}
template <typename T>
auto textOf(const std::shared_ptr<const T>& v) -> decltype(v->toString()) {
    return v ? v->toString() : QStringLiteral("null");
}
template <typename T>
auto textOf(const T& v) -> decltype(v.toString()) {
    return v.toString();
}
template <typename T>
QString textOf(const std::vector<T>& v) {
    QStringList parts;
    for (const auto& el : v) parts << textOf(el);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "Name(a: 1, b: null)".
class FieldText {
public:
    explicit FieldText(const char* name) : name_(QLatin1String(name)) {}
    template <typename T>
    FieldText& add(const char* field, const T& value) {
        parts_ << QLatin1String(field) + QStringLiteral(": ") + textOf(value);
        return *this;
    }
    // Every column of a table, named by its row key.
    template <typename R, typename Table>
    FieldText& addAll(const R& r, const Table& table) {
        std::apply([&](const auto&... f) { (add(f.key, r.*(f.member)), ...); }, table);
        return *this;
    }
    QString str() const { return name_ + QLatin1Char('(') + parts_.join(QStringLiteral(", ")) + QLatin1Char(')'); }

private:
    QString name_;
    QStringList parts_;
};

} // namespace kv::rec
