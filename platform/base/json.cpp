/*
 * Parses and writes JSON text and reads typed fields out of JSON objects. Field lookup goes
 * through field(), which folds a missing key, a null and a row that is no object into one "absent"
 * answer. The strict readers then check the kind and throw through wrongKind, while the loose ones
 * also accept numeric text. The req readers wrap their opt counterparts, so that absence throws as
 * well.
 */
#include "platform/base/json.h"

#include <cmath>

namespace kv {

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // Callers see one exception type for malformed text, whichever parser error lies behind
        // it.
        throw FormatException(std::string("Invalid JSON: ") + e.what());
    }
}

Json parseJson(const QString& text) {
    // The view below points into this array, so it must stay alive until parsing ends.
    const QByteArray utf8 = text.toUtf8();
    return parseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString jsonText(const Json& value) { return toQString(value.dump()); }

namespace row {

namespace {
// The pointer leads into the row itself: it is valid only while the row lives and is not changed.
// Null stands for absent, so no caller has to test for a JSON null.
const Json* field(const Json& row, const char* key) {
    if (!row.is_object()) return nullptr;
    auto it = row.find(key);
    if (it == row.end() || it->is_null()) return nullptr;
    return &*it;
}
[[noreturn]] void wrongKind(const char* key, const char* expected, const Json& v) {
    throw RowFormatException(key, std::string("expected ") + expected + ", got " + kindName(v));
}
std::optional<double> numericText(const std::string& s) {
    if (s.empty()) return std::nullopt;
    try {
        size_t used = 0;
        const double d = std::stod(s, &used);
        // stod stops at the first character it cannot use. For "12kg" it reports 2 of 4 characters
        // used, and the text is refused instead of read as 12.
        if (used != s.size()) return std::nullopt;
        return d;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

const char* kindName(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    case Json::value_t::string: return "String";
    case Json::value_t::array: return "List";
    case Json::value_t::object: return "Map";
    default: return "unknown";
    }
}

bool has(const Json& row, const char* key) { return field(row, key) != nullptr; }

std::optional<QString> optString(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongKind(key, "String", *v);
    return toQString(v->get_ref<const std::string&>());
}

std::optional<double> optDouble(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) wrongKind(key, "num", *v);
    return v->get<double>();
}

std::optional<int64_t> optInt(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    // Looks at how the number is stored, not at its value: 5 passes, 5.0 is refused. Unsigned
    // integers pass too.
    if (!v->is_number_integer()) wrongKind(key, "int", *v);
    return v->get<int64_t>();
}

std::optional<int64_t> optIntLoose(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    // Integers return directly, since a detour through double would lose digits beyond 2^53.
    if (v->is_number_integer()) return v->get<int64_t>();
    double d = 0;
    if (v->is_number_float()) {
        d = v->get<double>();
    } else if (v->is_string()) {
        auto parsed = numericText(v->get_ref<const std::string&>());
        if (!parsed) throw RowFormatException(key, "not a number: " + v->get<std::string>());
        d = *parsed;
    } else {
        wrongKind(key, "int", *v);
    }
    // stod accepts text such as "inf" and "nan", which have no integer form.
    if (!std::isfinite(d)) throw RowFormatException(key, "not a finite number");
    // From -2^63 up to below 2^63: the whole numbers a 64-bit integer holds.
    if (!(d >= -0x1p63 && d < 0x1p63)) throw RowFormatException(key, "a number past the whole numbers' range");
    // The fraction is cut off towards zero, not rounded: "3.9" gives 3 and -3.9 gives -3.
    return int64_t(std::trunc(d));
}

std::optional<double> optDoubleLoose(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        auto parsed = numericText(v->get_ref<const std::string&>());
        if (!parsed) throw RowFormatException(key, "not a number: " + v->get<std::string>());
        return parsed;
    }
    // wrongKind is [[noreturn]], so no return has to follow.
    wrongKind(key, "num", *v);
}

std::optional<bool> optBool(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) wrongKind(key, "bool", *v);
    return v->get<bool>();
}

std::optional<DateTime> optDateTime(const Json& row, const char* key) {
    auto s = optString(row, key);
    if (!s) return std::nullopt;
    auto dt = DateTime::tryParse(*s);
    if (!dt) throw RowFormatException(key, "Invalid date format: " + s->toStdString());
    return dt;
}

std::optional<DateTime> lenientDateTime(const Json& row, const char* key) {
    const auto text = optString(row, key);
    // optString still throws for a value that is no string; only text that cannot be read as a
    // time becomes nullopt.
    return text ? DateTime::tryParse(*text) : std::nullopt;
}

std::optional<DateTime> tryDateTime(const Json& row, const char* key) {
    const Json* v = field(row, key);
    // The kind is tested here rather than through optString, which would throw for a number or an
    // object.
    if (!v || !v->is_string()) return std::nullopt;
    return DateTime::tryParse(toQString(v->get_ref<const std::string&>()));
}

const Json* optObject(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (v && !v->is_object()) wrongKind(key, "Map", *v);
    // The result is null or points into the row, so it must not outlive the row; optMap makes the
    // copy for callers that keep it.
    return v;
}

std::optional<Json> optMap(const Json& row, const char* key) {
    const Json* v = optObject(row, key);
    return v ? std::optional<Json>(*v) : std::nullopt;
}

const Json* optArray(const Json& row, const char* key) {
    const Json* v = field(row, key);
    if (v && !v->is_array()) wrongKind(key, "List", *v);
    return v;
}

namespace {
// A value of the wrong kind has already thrown in the opt reader that produced v, so an empty v
// here means a missing key, a null or a row that is no object.
template <typename T>
T required(std::optional<T> v, const char* key) {
    if (!v) throw RowFormatException(key, "required value is missing");
    return std::move(*v);
}
} // namespace

QString reqString(const Json& row, const char* key) { return required(optString(row, key), key); }
double reqDouble(const Json& row, const char* key) { return required(optDouble(row, key), key); }
int64_t reqInt(const Json& row, const char* key) { return required(optInt(row, key), key); }
bool reqBool(const Json& row, const char* key) { return required(optBool(row, key), key); }
DateTime reqDateTime(const Json& row, const char* key) { return required(optDateTime(row, key), key); }

} // namespace row
} // namespace kv
