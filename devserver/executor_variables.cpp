/*
 * Turns the parsed request into values the executor can use, and moves column values between JSON
 * and SQL. coerceVariables checks the given variables against the operation's declarations, while
 * resolve turns a literal or variable reference into JSON, and both keep a variable that was left
 * out apart from one that is null. flatten expands fragments and directives into a plain field
 * list, from which shapeOf builds the response object with its keys in order. toSql and fromSql
 * are the two directions for one column value. Bad input ends in fail, which throws, so code after
 * it can rely on the check.
 */
#include "devserver/executor_run.h"

#include "platform/base/date_time.h"
#include "platform/base/uuid.h"

#include <cerrno>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace kv::devserver::execution {

// The result is worded to follow "but found" in error messages. Integers and floats both give "a
// number", and whatever the tests above the last line don't catch is called an object.
std::string jsonKind(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "a list";
    return "an object";
}

// Fields with the same response key share one slot. For the keys a, b, a this gives keys_ = {a, b}
// and slots_ = {0, 1, 0}, so slots_ has one entry per field and keys_ one per distinct key. The
// views in seen point into the caller's strings, which outlive the map.
ResponseShape::ResponseShape(const std::vector<std::string>& keys) {
    std::unordered_map<std::string_view, size_t> seen;
    slots_.reserve(keys.size());
    for (const auto& k : keys) {
        auto [it, fresh] = seen.try_emplace(k, keys_.size());
        if (fresh) keys_.push_back(k);
        slots_.push_back(it->second);
    }
}

Json ResponseShape::make() const {
    Json o = Json::object();
    // Appends straight to the underlying container, which skips the search for an existing key.
    // That is correct only because the constructor left no duplicates in keys_. Each key starts as
    // null, and its position stays fixed whatever order the values are filled in.
    auto& m = o.get_ref<Json::object_t&>();
    m.reserve(keys_.size());
    for (const auto& k : keys_) m.emplace_back(k, nullptr);
    return o;
}

ResponseShape shapeOf(const std::vector<Field>& fields) {
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    for (const auto& f : fields) keys.push_back(f.alias());
    return ResponseShape(keys);
}

// Follows the parent links from the innermost step outwards, then joins the keys in reverse. No
// separator is added, so each key brings its own punctuation: "$", ".a" and "[0]" become "$.a[0]".
// The parent nodes must still be alive when this runs.
std::string InputPath::text() const {
    std::vector<std::string_view> parts;
    for (const InputPath* p = this; p; p = p->parent) parts.push_back(p->key);
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
    return out;
}

void Run::checkTime() const {
    if (store_.pastDeadline()) fail("the request ran past its time limit and was stopped", "timeout");
}

// Returns nullopt only for a variable that is declared but has no value, which is different from a
// JSON null. The caller decides what absence means: objects and argument lists drop the entry,
// while lists need something in its place.
std::optional<Json> Run::resolve(const GValue& v) {
    switch (v.kind) {
    case GValue::Kind::null: return Json(nullptr);
    case GValue::Kind::integer: {
        // strtoll reports overflow through errno but doesn't clear it on success, so an old ERANGE
        // would be mistaken for a new one. A literal beyond 64 bits becomes a double:
        // 9223372036854775808 is one past the largest int64_t and ends up as about 9.22e18.
        errno = 0;
        long long x = std::strtoll(v.text.c_str(), nullptr, 10);
        if (errno == ERANGE) return Json(std::strtod(v.text.c_str(), nullptr));
        return Json(int64_t(x));
    }
    case GValue::Kind::real: return Json(std::strtod(v.text.c_str(), nullptr));
    case GValue::Kind::string:
    case GValue::Kind::enumValue: return Json(v.text);
    case GValue::Kind::boolean: return Json(v.boolean);
    case GValue::Kind::variable: {
        auto d = declared_.find(v.text);
        if (d == declared_.end()) fail("variable '" + v.text + "' is not defined", "validation-failed");
        if (vars_.contains(v.text)) return vars_[v.text];
        return std::nullopt; // absent: the enclosing input field is left out
    }
    case GValue::Kind::list: {
        Json a = Json::array();
        for (const auto& x : v.list) {
            auto r = resolve(x);
            // An absent variable becomes null here so that the later elements keep their
            // positions: [1, $x, 3] without x gives [1, null, 3].
            a.push_back(r ? *r : Json(nullptr));
        }
        return a;
    }
    case GValue::Kind::object: {
        Json o = Json::object();
        for (const auto& [k, x] : v.fields) {
            auto r = resolve(x);
            if (r) appendKey(o, k, std::move(*r)); // the parser refuses repeated fields
        }
        return o;
    }
    }
    return Json(nullptr);
}

// An argument whose variable has no value is left out altogether, so the handlers' contains()
// checks treat it as if it hadn't been written.
Json Run::arguments(const GSelection& s) {
    checkTime();
    Json o = Json::object();
    for (const auto& [k, v] : s.arguments) {
        auto r = resolve(v);
        if (r) appendKey(o, k, std::move(*r)); // the parser refuses repeated arguments
    }
    return o;
}

bool Run::included(const std::vector<GDirective>& dirs) {
    for (const auto& d : dirs) {
        if (d.name != "include" && d.name != "skip") fail("directive '" + d.name + "' is not supported");
        bool value = false;
        for (const auto& [k, v] : d.arguments)
            if (k == "if") {
                auto r = resolve(v);
                if (!r || !r->is_boolean()) fail("the 'if' argument of @" + d.name + " must be a Boolean");
                value = r->get<bool>();
            }
        // One test serves both directives: include drops the selection when its value is false,
        // skip when its value is true. With several directives, each of them must let the
        // selection through.
        if ((d.name == "include") != value) return false;
    }
    return true;
}

std::vector<Field> Run::flatten(const std::vector<GSelection>& sels, const std::string& typeName, int depth) {
    std::vector<Field> out;
    flattenInto(sels, typeName, depth, out);
    return out;
}

// Appends the fields of nested fragments at the place of the spread, which keeps the order of the
// document. A fragment that spreads itself would recurse without end, so the depth limit also
// serves as the cycle check. Type conditions are compared by exact name, and a fragment for
// another type is skipped silently.
void Run::flattenInto(const std::vector<GSelection>& sels, const std::string& typeName, int depth, std::vector<Field>& out) {
    if (depth > 32) fail("fragments are nested too deeply or form a cycle");
    for (const auto& s : sels) {
        // Every field and spread counts, so that fragments spreading others cannot multiply the work.
        if (++expandedFields_ > kMaxExpandedFields)
            fail("the document expands to more than " + std::to_string(kMaxExpandedFields) + " fields");
        // The clock is checked once in 1024 expanded selections, when the low ten bits of the
        // counter are zero. The counter is a member, so it carries on from one flatten call to the
        // next.
        if ((expandedFields_ & 0x3FF) == 0) checkTime();
        if (!included(s.directives)) continue;
        if (s.kind == GSelection::Kind::field) {
            // A Field only points at its selection, so the parsed document must outlive the list.
            out.push_back({&s});
        } else if (s.kind == GSelection::Kind::inlineFragment) {
            if (!s.typeCondition.empty() && s.typeCondition != typeName) continue;
            flattenInto(s.selections, typeName, depth + 1, out);
        } else {
            auto it = doc_.fragments.find(s.name);
            if (it == doc_.fragments.end()) fail("fragment '" + s.name + "' is not defined");
            if (it->second.typeCondition != typeName) continue;
            flattenInto(it->second.selections, typeName, depth + 1, out);
        }
    }
}

SqlValue Run::toSql(const Column& c, const Json& v, const std::string& path) {
    if (v.is_null()) return SqlValue::null();
    // Throws through fail and never returns. That is why calls below can stand without a return
    // and the code after them can assume the right JSON type.
    auto expected = [&](const char* what) -> SqlValue {
        fail("expected " + std::string(what) + " for '" + c.name + "', but found " + jsonKind(v), "validation-failed",
             path);
    };
    switch (c.type) {
    case ColumnType::uuid: {
        if (!v.is_string()) expected("a uuid");
        QString s = QString::fromStdString(v.get<std::string>());
        if (!isUuid(s)) fail("invalid input syntax for type uuid: \"" + v.get<std::string>() + "\"", "data-exception", path);
        // Lower case gives each uuid one spelling in the store, so that values which differ only
        // in case compare equal as text.
        return SqlValue::text(s.toLower().toStdString());
    }
    case ColumnType::text:
        if (!v.is_string()) expected("a String");
        return SqlValue::text(v.get<std::string>());
    case ColumnType::integer:
        if (v.is_number_integer()) return SqlValue::integer(v.get<int64_t>());
        // A float with no fraction is accepted, so 5.0 is stored as 5, while 5.5 goes on to the
        // syntax error. The size limit lies just under the int64_t maximum of about 9.22e18,
        // because casting a double outside that range is undefined.
        if (v.is_number_float() && std::isfinite(v.get<double>()) && std::floor(v.get<double>()) == v.get<double>() &&
            std::fabs(v.get<double>()) < 9.2e18)
            return SqlValue::integer(int64_t(v.get<double>()));
        if (v.is_number()) fail("invalid input syntax for type integer: \"" + responseText(v) + "\"", "data-exception", path);
        return expected("an Int");
    case ColumnType::numeric:
        if (v.is_number_integer()) return SqlValue::integer(v.get<int64_t>());
        if (v.is_number_float()) {
            if (!std::isfinite(v.get<double>())) fail("invalid numeric value", "data-exception", path);
            return SqlValue::real(v.get<double>());
        }
        if (v.is_string()) {
            const std::string& s = v.get<std::string>();
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // The whole string must be consumed: "12.5" passes, but "12x" stops at the x. The
            // empty string needs its own test, since strtod leaves end on the terminator there
            // too. A value such as "1e999" overflows to infinity and is refused.
            if (s.empty() || *end != '\0' || !std::isfinite(d))
                fail("invalid input syntax for type numeric: \"" + s + "\"", "data-exception", path);
            return SqlValue::real(d);
        }
        return expected("a number");
    case ColumnType::boolean:
        if (!v.is_boolean()) expected("a Boolean");
        return SqlValue::integer(v.get<bool>() ? 1 : 0);
    case ColumnType::timestamptz: {
        if (!v.is_string()) expected("a timestamptz");
        const std::string& s = v.get<std::string>();
        if (s == "now()" || s == "now") return SqlValue::text(now_);
        auto t = canonicalTimestamp(s);
        if (!t) fail("invalid input syntax for type timestamp with time zone: \"" + s + "\"", "data-exception", path);
        return SqlValue::text(*t);
    }
    case ColumnType::date: {
        if (!v.is_string()) expected("a date");
        const std::string& s = v.get<std::string>();
        if (s == "now()" || s == "now") return SqlValue::text(now_.substr(0, 10));
        auto dt = DateTime::tryParse(std::string_view(s));
        if (!dt || s.size() < 10) fail("invalid input syntax for type date: \"" + s + "\"", "data-exception", path);
        auto f = dt->fields();
        // The range keeps the year at four digits, so the text below always has ten characters,
        // fits the buffer and sorts by date. Year 2024, month 3, day 5 becomes "2024-03-05".
        if (f.year < 0 || f.year > 9999) fail("date out of range: \"" + s + "\"", "data-exception", path);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
        return SqlValue::text(buf);
    }
    case ColumnType::jsonb: return SqlValue::text(responseText(v));
    }
    return SqlValue::null();
}

// Goes by the storage kind as well as the column type, because a value can come back in another
// kind than the column suggests. Booleans, stored by toSql as 1 or 0, become true or false again.
Json Run::fromSql(const Column& c, const SqlValue& v) {
    if (v.isNull()) return nullptr;
    switch (c.type) {
    case ColumnType::boolean: return v.kind == SqlValue::Kind::integer ? v.i != 0 : v.d != 0;
    case ColumnType::integer:
        return v.kind == SqlValue::Kind::integer ? Json(v.i) : Json(int64_t(v.d));
    case ColumnType::numeric:
        if (v.kind == SqlValue::Kind::integer) return v.i;
        if (v.kind == SqlValue::Kind::real) return v.d;
        return std::strtod(v.s.c_str(), nullptr);
    case ColumnType::jsonb: {
        // Parses with exceptions turned off. Text that isn't valid JSON is handed back as a plain
        // string instead of failing the read.
        Json j = Json::parse(v.s, nullptr, false);
        return j.is_discarded() ? Json(v.s) : j;
    }
    default:
        if (v.kind == SqlValue::Kind::text) return v.s;
        if (v.kind == SqlValue::Kind::integer) return std::to_string(v.i);
        return std::to_string(v.d);
    }
}

// The number leaves through out, which stays untouched when the argument is missing or null, so a
// default set by the caller survives.
std::string Run::argInt(const Json& args, const char* name, std::optional<int64_t>* out, const std::string& path) {
    if (!args.contains(name) || args[name].is_null()) return {};
    const Json& v = args[name];
    if (!v.is_number_integer() || v.get<int64_t>() < 0)
        fail(std::string("expected a non-negative Int for '") + name + "'", "validation-failed", path + ".args." + name);
    *out = v.get<int64_t>();
    return {};
}

void Run::checkArgs(const Json& args, std::initializer_list<const char*> allowed, const std::string& type, const std::string& path) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) fail("'" + type + "' has no argument named '" + it.key() + "'", "validation-failed", path);
    }
}

// Checks the request's variables against the operation's declarations and applies defaults.
Json coerceVariables(const GOperation& op, const Json& given, const Schema& schema) {
    // Only declared variables are copied. One with neither a value nor a default stays out of the
    // result, so a later lookup can tell it from an explicit null.
    Json out = Json::object();
    for (const auto& v : op.variables) {
        std::string path = "$.variableValues." + v.name;
        bool present = given.is_object() && given.contains(v.name);
        Json value;
        if (present) {
            value = given[v.name];
        } else if (v.defaultValue) {
            // A std::function, since the lambda calls itself for lists and objects. It runs only
            // when the request gave no value: an explicit null counts as given and doesn't bring
            // in the default.
            std::function<Json(const GValue&)> lit = [&](const GValue& g) -> Json {
                switch (g.kind) {
                case GValue::Kind::null: return nullptr;
                case GValue::Kind::integer: return int64_t(std::strtoll(g.text.c_str(), nullptr, 10));
                case GValue::Kind::real: return std::strtod(g.text.c_str(), nullptr);
                case GValue::Kind::boolean: return g.boolean;
                case GValue::Kind::list: {
                    Json a = Json::array();
                    for (const auto& x : g.list) a.push_back(lit(x));
                    return a;
                }
                case GValue::Kind::object: {
                    Json o = Json::object();
                    for (const auto& [k, x] : g.fields) o[k] = lit(x);
                    return o;
                }
                default: return g.text;
                }
            };
            value = lit(*v.defaultValue);
            present = true;
        }
        if (!present || value.is_null()) {
            if (v.type.nonNull)
                fail("expecting a value for non-nullable variable: \"" + v.name + "\"", "validation-failed", path);
            if (present) out[v.name] = nullptr;
            continue;
        }
        // Scalars by their type; input objects must be objects of a known table's input type.
        std::function<void(const GType&, Json&, const std::string&)> check = [&](const GType& t, Json& x, const std::string& p) {
            if (x.is_null()) {
                if (t.nonNull) fail("null value found for non-nullable type: \"" + t.toString() + "\"", "validation-failed", p);
                return;
            }
            if (t.ofType) {
                // A single value stands for a list of one, and this repeats at each level: 5
                // becomes [5] for [Int] and [[5]] for [[Int]]. The value is rewritten in place,
                // which is why it is stored in out only after the check.
                if (!x.is_array()) x = Json::array({x});
                for (size_t i = 0; i < x.size(); ++i) check(*t.ofType, x[i], p + "[" + std::to_string(i) + "]");
                return;
            }
            auto bad = [&](const char* what) {
                fail("variable \"" + v.name + "\": expected " + what + " for type \"" + t.name + "\", but found " + jsonKind(x),
                     "validation-failed", p);
            };
            const std::string& n = t.name;
            if (n == "Int" || n == "bigint" || n == "smallint") {
                // Stricter than toSql: 5.0 is a float in JSON and is refused for an Int variable,
                // although an integer column would take it.
                if (!x.is_number_integer()) bad("an integer");
            } else if (n == "Float" || n == "float8" || n == "numeric") {
                if (!x.is_number() && !(n == "numeric" && x.is_string())) bad("a number");
            } else if (n == "String" || n == "timestamptz" || n == "timestamp" || n == "date" || n == "time" || n == "ID") {
                if (!x.is_string()) bad("a string");
            } else if (n == "Boolean") {
                if (!x.is_boolean()) bad("a boolean");
            } else if (n == "uuid") {
                if (!x.is_string()) bad("a uuid");
                if (!isUuid(QString::fromStdString(x.get<std::string>())))
                    fail("invalid input syntax for type uuid: \"" + x.get<std::string>() + "\"", "data-exception", p);
            } else if (n == "jsonb" || n == "json") {
            } else {
                static const char* suffixes[] = {"_insert_input", "_set_input",   "_bool_exp",     "_order_by",
                                                 "_pk_columns_input", "_inc_input", "_on_conflict", "_constraint",
                                                 "_update_column", "_select_column", "_obj_rel_insert_input", "_arr_rel_insert_input"};
                // "User": the new portal user of create_portal_user.
                bool known = n == "order_by" || n == "User";
                bool enumType = n == "order_by";
                for (const char* s : suffixes) {
                    std::string suf = s;
                    // The schema lookup settles which suffix applies. "users_obj_rel_insert_input"
                    // also ends in "_insert_input", but that would need a table "users_obj_rel";
                    // the longer suffix leaves "users". The size test rules out an empty table
                    // name.
                    if (n.size() > suf.size() && n.compare(n.size() - suf.size(), suf.size(), suf) == 0 &&
                        schema.table(n.substr(0, n.size() - suf.size()))) {
                        known = true;
                        enumType = suf == "_constraint" || suf == "_update_column" || suf == "_select_column";
                    }
                }
                if (!known) fail("variable \"" + v.name + "\" is declared with unknown type \"" + n + "\"", "validation-failed", p);
                if (enumType && !x.is_string()) bad("an enum value");
                // Only the outer shape is checked here. Keys inside the object are checked where
                // it is used, for example in insertObject.
                if (!enumType && !x.is_object()) bad("an object");
            }
        };
        check(v.type, value, path);
        out[v.name] = value;
    }
    return out;
}

} // namespace kv::devserver::execution
