#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv {

// A row whose field has the wrong kind or a value that cannot be read.
class RowFormatException : public std::runtime_error {
public:
    RowFormatException(const std::string& field, const std::string& what)
        : std::runtime_error("Field '" + field + "': " + what), field_(field) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString& s) { return s.toStdString(); }

// Parses JSON text; throws FormatException on malformed input.
Json parseJson(const QString& text);
Json parseJson(std::string_view text);
// Compact JSON text of a value.
QString jsonText(const Json& value);

// Field readers for records built from GraphQL rows. A missing or null key gives nullopt;
// a value of another kind throws RowFormatException naming the field. Reals accept integers.
namespace row {
const char* kindName(const Json& v);
bool has(const Json& row, const char* key); // present and not null
std::optional<QString> optString(const Json& row, const char* key);
std::optional<double> optDouble(const Json& row, const char* key);
std::optional<int64_t> optInt(const Json& row, const char* key);    // integers only
std::optional<int64_t> optIntLoose(const Json& row, const char* key); // integers, whole reals, numeric text
std::optional<double> optDoubleLoose(const Json& row, const char* key); // numbers or numeric text
std::optional<bool> optBool(const Json& row, const char* key);
// ISO-8601 text; text that is not a time throws.
std::optional<DateTime> optDateTime(const Json& row, const char* key);
// ISO-8601 text; text that is not a time gives nullopt, a value of another kind throws.
std::optional<DateTime> lenientDateTime(const Json& row, const char* key);
// ISO-8601 text; text that is not a time, or a value of another kind, gives nullopt.
std::optional<DateTime> tryDateTime(const Json& row, const char* key);
const Json* optObject(const Json& row, const char* key);
// A copy of an object field (a record keeps it); another kind throws.
std::optional<Json> optMap(const Json& row, const char* key);
const Json* optArray(const Json& row, const char* key);

QString reqString(const Json& row, const char* key);
double reqDouble(const Json& row, const char* key);
int64_t reqInt(const Json& row, const char* key);
bool reqBool(const Json& row, const char* key);
DateTime reqDateTime(const Json& row, const char* key);

// Writers: absent values become null.
inline Json opt(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }
inline Json opt(const std::optional<DateTime>& v) { return v ? Json(v->toIso8601String().toStdString()) : Json(nullptr); }
template <typename T>
inline Json opt(const std::optional<T>& v) { return v ? Json(*v) : Json(nullptr); }
} // namespace row

} // namespace kv

// QString converts to and from JSON strings.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    template <typename J>
    static void from_json(const J& j, QString& s) { s = QString::fromStdString(j.template get<std::string>()); }
};
} // namespace nlohmann
