#include "devserver/executor.h"

#include "devserver/graphql_document.h"
#include "platform/base/date_time.h"
#include "platform/base/uuid.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kv::devserver {

std::string timestampFromMicros(int64_t us) {
    auto f = DateTime::fromMicrosecondsSinceEpoch(us, true).fields();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", f.year, f.month, f.day, f.hour, f.minute,
                  f.second, f.millisecond * 1000 + f.microsecond);
    return buf;
}

std::optional<std::string> canonicalTimestamp(const std::string& text) {
    auto dt = DateTime::tryParse(std::string_view(text));
    if (!dt) return std::nullopt;
    if (!dt->isUtc()) {
        auto f = dt->fields();
        dt = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond);
    }
    // The stored form has four year digits: a year it cannot print back is refused.
    const int year = dt->toUtc().year();
    if (year < 0 || year > 9999) return std::nullopt;
    return timestampFromMicros(dt->microsecondsSinceEpoch());
}

namespace {

using Key = std::vector<SqlValue>;

const char* kUserIdVar = "X-Hasura-User-Id";
const char* kAccountIdsVar = "X-Hasura-Account-Ids";

[[noreturn]] void fail(const std::string& message, const std::string& code = "validation-failed",
                       const std::string& path = "$") {
    throw RequestError(message, code, path);
}

[[noreturn]] void notFound(const std::string& field, const std::string& type, const std::string& path) {
    fail("field '" + field + "' not found in type: '" + type + "'", "validation-failed", path);
}

// SQL text built only from schema names and fixed words; values go to params.
struct Sql {
    std::string text;
    std::vector<SqlValue> params;
    Sql& operator<<(std::string_view s) {
        text += s;
        return *this;
    }
    void bind(SqlValue v) {
        text += '?';
        params.push_back(std::move(v));
    }
    void append(const Sql& o) {
        text += o.text;
        params.insert(params.end(), o.params.begin(), o.params.end());
    }
};

std::string col(const std::string& alias, const Column& c) { return alias + "." + quoteIdent(c.name); }

bool isNumericType(ColumnType t) { return t == ColumnType::integer || t == ColumnType::numeric; }

std::string jsonKind(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "a list";
    return "an object";
}

// A flattened field of a selection set.
struct Field {
    const GSelection* sel;
    std::string alias() const { return sel->alias; }
    const std::string& name() const { return sel->name; }
};

struct Rows {
    std::vector<int64_t> rowids;
    std::vector<Key> keys;                      // parent key tuple of each row (nested reads)
    std::vector<std::vector<SqlValue>> values;  // the fetched columns
};

class Run {
public:
    Run(Store& store, const Schema& schema, const Access& access, const GDocument& doc, const GOperation& op,
        Json variables, std::string now)
        : store_(store), schema_(schema), access_(access), doc_(doc), op_(op), vars_(std::move(variables)),
          now_(std::move(now)) {
        for (const auto& v : op_.variables) declared_[v.name] = &v;
    }

    Json run() {
        Json data = Json::object();
        const bool mutation = op_.kind == "mutation";
        std::string rootType = mutation ? "mutation_root" : "query_root";
        for (const Field& f : flatten(op_.selections, rootType, 0)) {
            std::string path = "$.selectionSet." + f.name();
            if (f.name() == "__typename") {
                data[f.alias()] = rootType;
                continue;
            }
            data[f.alias()] = mutation ? mutationField(f, path) : queryField(f, path);
        }
        return data;
    }

private:
    // ---------- values and variables ----------

    std::optional<Json> resolve(const GValue& v) {
        switch (v.kind) {
        case GValue::Kind::null: return Json(nullptr);
        case GValue::Kind::integer: {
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
                a.push_back(r ? *r : Json(nullptr));
            }
            return a;
        }
        case GValue::Kind::object: {
            Json o = Json::object();
            for (const auto& [k, x] : v.fields) {
                auto r = resolve(x);
                if (r) o[k] = *r;
            }
            return o;
        }
        }
        return Json(nullptr);
    }

    Json arguments(const GSelection& s) {
        Json o = Json::object();
        for (const auto& [k, v] : s.arguments) {
            auto r = resolve(v);
            if (r) o[k] = *r;
        }
        return o;
    }

    bool included(const std::vector<GDirective>& dirs) {
        for (const auto& d : dirs) {
            if (d.name != "include" && d.name != "skip") fail("directive '" + d.name + "' is not supported");
            bool value = false;
            for (const auto& [k, v] : d.arguments)
                if (k == "if") {
                    auto r = resolve(v);
                    if (!r || !r->is_boolean()) fail("the 'if' argument of @" + d.name + " must be a Boolean");
                    value = r->get<bool>();
                }
            if ((d.name == "include") != value) return false;
        }
        return true;
    }

    std::vector<Field> flatten(const std::vector<GSelection>& sels, const std::string& typeName, int depth) {
        if (depth > 32) fail("fragments are nested too deeply or form a cycle");
        std::vector<Field> out;
        for (const auto& s : sels) {
            if (!included(s.directives)) continue;
            if (s.kind == GSelection::Kind::field) {
                out.push_back({&s});
            } else if (s.kind == GSelection::Kind::inlineFragment) {
                if (!s.typeCondition.empty() && s.typeCondition != typeName) continue;
                auto inner = flatten(s.selections, typeName, depth + 1);
                out.insert(out.end(), inner.begin(), inner.end());
            } else {
                auto it = doc_.fragments.find(s.name);
                if (it == doc_.fragments.end()) fail("fragment '" + s.name + "' is not defined");
                if (it->second.typeCondition != typeName) continue;
                auto inner = flatten(it->second.selections, typeName, depth + 1);
                out.insert(out.end(), inner.begin(), inner.end());
            }
        }
        return out;
    }

    // ---------- column values ----------

    SqlValue toSql(const Column& c, const Json& v, const std::string& path) {
        if (v.is_null()) return SqlValue::null();
        auto expected = [&](const char* what) -> SqlValue {
            fail("expected " + std::string(what) + " for '" + c.name + "', but found " + jsonKind(v), "validation-failed",
                 path);
        };
        switch (c.type) {
        case ColumnType::uuid: {
            if (!v.is_string()) expected("a uuid");
            QString s = QString::fromStdString(v.get<std::string>());
            if (!isUuid(s)) fail("invalid input syntax for type uuid: \"" + v.get<std::string>() + "\"", "data-exception", path);
            return SqlValue::text(s.toLower().toStdString());
        }
        case ColumnType::text:
            if (!v.is_string()) expected("a String");
            return SqlValue::text(v.get<std::string>());
        case ColumnType::integer:
            if (v.is_number_integer()) return SqlValue::integer(v.get<int64_t>());
            if (v.is_number_float() && std::isfinite(v.get<double>()) && std::floor(v.get<double>()) == v.get<double>() &&
                std::fabs(v.get<double>()) < 9.2e18)
                return SqlValue::integer(int64_t(v.get<double>()));
            if (v.is_number()) fail("invalid input syntax for type integer: \"" + v.dump() + "\"", "data-exception", path);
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
            if (f.year < 0 || f.year > 9999) fail("date out of range: \"" + s + "\"", "data-exception", path);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
            return SqlValue::text(buf);
        }
        case ColumnType::jsonb: return SqlValue::text(v.dump());
        }
        return SqlValue::null();
    }

    static Json fromSql(const Column& c, const SqlValue& v) {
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
            Json j = Json::parse(v.s, nullptr, false);
            return j.is_discarded() ? Json(v.s) : j;
        }
        default:
            if (v.kind == SqlValue::Kind::text) return v.s;
            if (v.kind == SqlValue::Kind::integer) return std::to_string(v.i);
            return std::to_string(v.d);
        }
    }

    // ---------- row rules ----------

    bool isAdmin() const { return access_.kind == Access::Kind::admin; }
    bool isAnonymous() const { return access_.kind == Access::Kind::anonymous; }

    // The rule of a table for reading (or writing); nullptr when there is none to apply.
    const Json* selectRule(const Table& t) const {
        if (isAdmin()) return nullptr;
        return isAnonymous() ? &t.rules.anonymousSelect : &t.rules.select;
    }
    bool canSelect(const Table& t) const {
        const Json* r = selectRule(t);
        return !r || !r->is_null();
    }
    const Json* writeRule(const Table& t) const { return isAdmin() ? nullptr : &t.rules.write; }
    const Json* checkRule(const Table& t) const { return isAdmin() ? nullptr : &t.rules.check; }

    // ---------- filters ----------

    std::string newAlias() { return "t" + std::to_string(aliasCounter_++); }

    // Appends " AND (rule)" for table t under alias when a rule applies.
    void andRule(Sql& sql, const Table& t, const std::string& alias, const Json* rule) {
        if (!rule) return;
        if (rule->is_null()) {
            sql << " AND 0";
            return;
        }
        if (rule->empty()) return;
        sql << " AND (";
        boolExp(sql, t, alias, *rule, true, "$");
        sql << ")";
    }

    SqlValue ruleValue(const Column& c, const Json& v, const std::string& path) {
        if (v.is_string() && v.get<std::string>() == kUserIdVar) return toSql(c, Json(access_.userId), path);
        return toSql(c, v, path);
    }

    void boolExp(Sql& sql, const Table& t, const std::string& alias, const Json& exp, bool inRule, const std::string& path) {
        if (!exp.is_object()) fail("expected an object for type '" + t.name + "_bool_exp', but found " + jsonKind(exp), "validation-failed", path);
        if (exp.empty()) {
            sql << "1";
            return;
        }
        bool first = true;
        auto sep = [&] {
            if (!first) sql << " AND ";
            first = false;
        };
        for (auto it = exp.begin(); it != exp.end(); ++it) {
            const std::string& k = it.key();
            const Json& v = it.value();
            std::string p = path + "." + k;
            if (k == "_and" || k == "_or") {
                Json list = v.is_object() ? Json::array({v}) : v;
                if (v.is_null()) continue;
                if (!list.is_array()) fail("expected a list for '" + k + "'", "validation-failed", p);
                sep();
                if (list.empty()) {
                    sql << (k == "_and" ? "1" : "0");
                    continue;
                }
                sql << "(";
                for (size_t i = 0; i < list.size(); ++i) {
                    if (i) sql << (k == "_and" ? " AND " : " OR ");
                    sql << "(";
                    boolExp(sql, t, alias, list[i], inRule, p);
                    sql << ")";
                }
                sql << ")";
            } else if (k == "_not") {
                if (v.is_null()) continue;
                sep();
                sql << "NOT COALESCE((";
                boolExp(sql, t, alias, v, inRule, p);
                sql << "), 0)";
            } else if (const Column* c = t.column(k)) {
                if (isAnonymous() && !inRule && !anonymousColumn(t, k)) notFound(k, t.name + "_bool_exp", p);
                sep();
                comparison(sql, *c, alias, v, inRule, p);
            } else if (const Relationship* r = t.relationship(k)) {
                if (isAnonymous() && !inRule) notFound(k, t.name + "_bool_exp", p);
                if (v.is_null()) continue;
                sep();
                const Table& target = *schema_.table(r->target);
                std::string a = newAlias();
                sql << "EXISTS (SELECT 1 FROM " << quoteIdent(target.name) << " AS " << a << " WHERE ";
                joinCondition(sql, t, alias, *r, target, a);
                if (!inRule) andRule(sql, target, a, selectRule(target));
                sql << " AND (";
                boolExp(sql, target, a, v, inRule, p);
                sql << "))";
            } else {
                notFound(k, t.name + "_bool_exp", p);
            }
        }
        if (first) sql << "1";
    }

    void joinCondition(Sql& sql, const Table& t, const std::string& alias, const Relationship& r, const Table& target,
                       const std::string& targetAlias) {
        for (size_t i = 0; i < r.mapping.size(); ++i) {
            if (i) sql << " AND ";
            sql << col(targetAlias, *target.column(r.mapping[i].second)) << " = " << col(alias, *t.column(r.mapping[i].first));
        }
    }

    void comparison(Sql& sql, const Column& c, const std::string& alias, const Json& cmp, bool inRule, const std::string& path) {
        std::string type = std::string(scalarName(c.type)) + "_comparison_exp";
        if (!cmp.is_object()) fail("expected an object for type '" + type + "', but found " + jsonKind(cmp), "validation-failed", path);
        if (cmp.empty()) {
            sql << "1";
            return;
        }
        std::string lhs = col(alias, c);
        bool first = true;
        for (auto it = cmp.begin(); it != cmp.end(); ++it) {
            const std::string& op = it.key();
            const Json& v = it.value();
            std::string p = path + "." + op;
            static const std::map<std::string, const char*> binary = {
                {"_eq", " = "}, {"_neq", " <> "}, {"_gt", " > "}, {"_gte", " >= "}, {"_lt", " < "}, {"_lte", " <= "}};
            auto b = binary.find(op);
            bool isIn = op == "_in" || op == "_nin";
            bool isLike = op == "_like" || op == "_ilike" || op == "_nlike" || op == "_nilike";
            if (b == binary.end() && !isIn && !isLike && op != "_is_null") notFound(op, type, p);
            if (isLike && c.type != ColumnType::text) notFound(op, type, p);
            // A null operand means no condition.
            if (v.is_null()) continue;
            if (!first) sql << " AND ";
            first = false;
            if (b != binary.end()) {
                sql << "(" << lhs << b->second;
                sql.bind(inRule ? ruleValue(c, v, p) : toSql(c, v, p));
                sql << ")";
            } else if (isIn) {
                Json list = v;
                if (inRule && v.is_string() && v.get<std::string>() == kAccountIdsVar) {
                    list = Json::array();
                    for (const auto& id : access_.accountIds) list.push_back(id);
                }
                if (!list.is_array()) list = Json::array({list});
                if (list.empty()) {
                    sql << (op == "_in" ? "0" : "1");
                    continue;
                }
                sql << "(" << lhs << (op == "_in" ? " IN (" : " NOT IN (");
                for (size_t i = 0; i < list.size(); ++i) {
                    if (i) sql << ", ";
                    sql.bind(inRule ? ruleValue(c, list[i], p) : toSql(c, list[i], p));
                }
                sql << "))";
            } else if (isLike) {
                if (!v.is_string()) fail("expected a String for '" + op + "', but found " + jsonKind(v), "validation-failed", p);
                bool negate = op == "_nlike" || op == "_nilike";
                bool ci = op == "_ilike" || op == "_nilike";
                sql << (negate ? "(NOT " : "(") << (ci ? "kv_ilike(" : "kv_like(") << lhs << ", ";
                sql.bind(SqlValue::text(v.get<std::string>()));
                sql << "))";
            } else {
                if (!v.is_boolean()) fail("expected a Boolean for '_is_null', but found " + jsonKind(v), "validation-failed", p);
                sql << "(" << lhs << (v.get<bool>() ? " IS NULL)" : " IS NOT NULL)");
            }
        }
        if (first) sql << "1";
    }

    bool anonymousColumn(const Table& t, const std::string& name) const {
        const auto& cols = t.rules.anonymousColumns;
        return std::find(cols.begin(), cols.end(), name) != cols.end();
    }

    // ---------- ordering ----------

    struct OrderKey {
        std::string expr; // SQL over the row alias
        std::vector<SqlValue> params;
        std::string direction;
    };

    static std::string directionSql(const std::string& d, const std::string& path) {
        static const std::map<std::string, const char*> dirs = {
            {"asc", "ASC NULLS LAST"},           {"desc", "DESC NULLS FIRST"},
            {"asc_nulls_first", "ASC NULLS FIRST"}, {"asc_nulls_last", "ASC NULLS LAST"},
            {"desc_nulls_first", "DESC NULLS FIRST"}, {"desc_nulls_last", "DESC NULLS LAST"}};
        auto it = dirs.find(d);
        if (it == dirs.end()) fail("unexpected value \"" + d + "\" for enum: 'order_by'", "validation-failed", path);
        return it->second;
    }

    void orderKeys(const Table& t, const std::string& alias, const Json& order, std::vector<OrderKey>& out,
                   const std::string& path) {
        if (order.is_null()) return;
        if (order.is_array()) {
            for (const auto& o : order) orderKeys(t, alias, o, out, path);
            return;
        }
        if (!order.is_object()) fail("expected an object for type '" + t.name + "_order_by'", "validation-failed", path);
        for (auto it = order.begin(); it != order.end(); ++it) {
            std::string p = path + "." + it.key();
            if (it.value().is_null()) continue;
            if (const Column* c = t.column(it.key())) {
                if (!it.value().is_string()) fail("expected an order_by value for '" + it.key() + "'", "validation-failed", p);
                if (isAnonymous() && !anonymousColumn(t, it.key())) notFound(it.key(), t.name + "_order_by", p);
                out.push_back({col(alias, *c), {}, directionSql(it.value().get<std::string>(), p)});
            } else if (const Relationship* r = t.relationship(it.key()); r && !r->isArray && !isAnonymous()) {
                const Table& target = *schema_.table(r->target);
                std::string a = newAlias();
                std::vector<OrderKey> inner;
                orderKeys(target, a, it.value(), inner, p);
                for (auto& k : inner) {
                    Sql s;
                    s << "(SELECT " << k.expr << " FROM " << quoteIdent(target.name) << " AS " << a << " WHERE ";
                    joinCondition(s, t, alias, *r, target, a);
                    andRule(s, target, a, selectRule(target));
                    s << " LIMIT 1)";
                    // The inner key's own params come before the join's in the text.
                    Sql combined;
                    combined.text = s.text;
                    combined.params = k.params;
                    combined.params.insert(combined.params.end(), s.params.begin(), s.params.end());
                    out.push_back({combined.text, combined.params, k.direction});
                }
            } else {
                notFound(it.key(), t.name + "_order_by", p);
            }
        }
    }

    // ---------- reading rows ----------

    struct ReadSpec {
        const Table* table = nullptr;
        Json args = Json::object();
        std::vector<const Column*> columns;
        const Relationship* via = nullptr; // nested read: rows matched to parent keys through this
        const Table* parent = nullptr;
        std::vector<Key> parentKeys;        // tuples of the via mapping's target columns
        const std::vector<int64_t>* rowids = nullptr;
        std::string path;
    };

    static std::string argInt(const Json& args, const char* name, std::optional<int64_t>* out, const std::string& path) {
        if (!args.contains(name) || args[name].is_null()) return {};
        const Json& v = args[name];
        if (!v.is_number_integer() || v.get<int64_t>() < 0)
            fail(std::string("expected a non-negative Int for '") + name + "'", "validation-failed", path + ".args." + name);
        *out = v.get<int64_t>();
        return {};
    }

    void checkArgs(const Json& args, std::initializer_list<const char*> allowed, const std::string& type, const std::string& path) {
        for (auto it = args.begin(); it != args.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) fail("'" + type + "' has no argument named '" + it.key() + "'", "validation-failed", path);
        }
    }

    // The rows of q numbered offset + 1 to offset + limit within each partition (within all rows
    // when no partition is given).
    static Sql pageRows(const Sql& q, const std::string& partitionBy, const std::string& orderBy,
                        std::optional<int64_t> offset, std::optional<int64_t> limit) {
        Sql w;
        w << "SELECT * FROM (SELECT *, ROW_NUMBER() OVER (" << (partitionBy.empty() ? "" : "PARTITION BY " + partitionBy + " ")
          << "ORDER BY " << orderBy << ") AS __rn FROM (";
        w.append(q);
        w << ")) WHERE __rn > ";
        w.bind(SqlValue::integer(offset.value_or(0)));
        if (limit) {
            w << " AND __rn <= ";
            w.bind(SqlValue::integer(offset.value_or(0) + *limit));
        }
        return w;
    }

    // " AND <key columns> IN (<the parents' keys>)" for a nested read.
    void parentKeyFilter(Sql& sql, const ReadSpec& spec, const std::string& a, const std::vector<const Column*>& keyCols) {
        sql << " AND ";
        if (keyCols.size() == 1) {
            sql << col(a, *keyCols[0]) << " IN (";
            for (size_t i = 0; i < spec.parentKeys.size(); ++i) {
                if (i) sql << ", ";
                sql.bind(spec.parentKeys[i][0]);
            }
            sql << ")";
            return;
        }
        sql << "(";
        for (size_t i = 0; i < keyCols.size(); ++i) sql << (i ? ", " : "") << col(a, *keyCols[i]);
        sql << ") IN (VALUES ";
        for (size_t i = 0; i < spec.parentKeys.size(); ++i) {
            sql << (i ? ", (" : "(");
            for (size_t j = 0; j < keyCols.size(); ++j) {
                if (j) sql << ", ";
                sql.bind(spec.parentKeys[i][j]);
            }
            sql << ")";
        }
        sql << ")";
    }

    // Reads rows: root reads by where/order/limit/offset/distinct_on; nested reads per parent key,
    // with limit and offset per parent, in one statement for every parent.
    Rows read(const ReadSpec& spec) {
        Rows out;
        if (spec.via && spec.parentKeys.empty()) return out;
        if (spec.via && spec.parentKeys.size() > 300) {
            // Keep the parameter count of one statement bounded.
            ReadSpec part = spec;
            for (size_t i = 0; i < spec.parentKeys.size(); i += 300) {
                part.parentKeys.assign(spec.parentKeys.begin() + long(i),
                                       spec.parentKeys.begin() + long(std::min(spec.parentKeys.size(), i + 300)));
                Rows r = read(part);
                out.rowids.insert(out.rowids.end(), r.rowids.begin(), r.rowids.end());
                out.keys.insert(out.keys.end(), r.keys.begin(), r.keys.end());
                out.values.insert(out.values.end(), r.values.begin(), r.values.end());
            }
            return out;
        }
        const Table& t = *spec.table;
        const Json& args = spec.args;
        std::string a = newAlias();

        std::optional<int64_t> limit, offset;
        argInt(args, "limit", &limit, spec.path);
        argInt(args, "offset", &offset, spec.path);
        std::vector<const Column*> distinct;
        if (args.contains("distinct_on") && !args["distinct_on"].is_null()) {
            Json d = args["distinct_on"].is_array() ? args["distinct_on"] : Json::array({args["distinct_on"]});
            for (const auto& x : d) {
                const Column* c = x.is_string() ? t.column(x.get<std::string>()) : nullptr;
                if (!c) fail("unexpected value " + x.dump() + " for enum: '" + t.name + "_select_column'", "validation-failed",
                             spec.path + ".args.distinct_on");
                distinct.push_back(c);
            }
        }
        std::vector<OrderKey> order;
        if (args.contains("order_by")) orderKeys(t, a, args["order_by"], order, spec.path + ".args.order_by");

        std::vector<const Column*> keyCols;
        if (spec.via)
            for (const auto& m : spec.via->mapping) keyCols.push_back(t.column(m.second));

        Sql inner;
        inner << "SELECT " << a << ".rowid AS __rid";
        for (size_t i = 0; i < spec.columns.size(); ++i) inner << ", " << col(a, *spec.columns[i]) << " AS c" << std::to_string(i);
        for (size_t i = 0; i < keyCols.size(); ++i) inner << ", " << col(a, *keyCols[i]) << " AS k" << std::to_string(i);
        for (size_t i = 0; i < distinct.size(); ++i) inner << ", " << col(a, *distinct[i]) << " AS d" << std::to_string(i);
        for (size_t i = 0; i < order.size(); ++i) {
            inner << ", " << order[i].expr << " AS o" << std::to_string(i);
            inner.params.insert(inner.params.end(), order[i].params.begin(), order[i].params.end());
        }
        inner << " FROM " << quoteIdent(t.name) << " AS " << a << " WHERE 1";
        if (spec.via) parentKeyFilter(inner, spec, a, keyCols);
        if (spec.rowids) {
            inner << " AND " << a << ".rowid IN (";
            for (size_t i = 0; i < spec.rowids->size(); ++i) {
                if (i) inner << ", ";
                inner.bind(SqlValue::integer((*spec.rowids)[i]));
            }
            inner << ")";
        }
        if (args.contains("where") && !args["where"].is_null()) {
            inner << " AND (";
            boolExp(inner, t, a, args["where"], false, spec.path + ".args.where");
            inner << ")";
        }
        andRule(inner, t, a, selectRule(t));

        auto orderList = [&](bool withKeys) {
            std::string s;
            if (withKeys)
                for (size_t i = 0; i < keyCols.size(); ++i) s += "k" + std::to_string(i) + ", ";
            for (size_t i = 0; i < order.size(); ++i) s += "o" + std::to_string(i) + " " + order[i].direction + ", ";
            return s + "__rid";
        };
        auto keyList = [&] {
            std::string s;
            for (size_t i = 0; i < keyCols.size(); ++i) s += (i ? ", k" : "k") + std::to_string(i);
            return s;
        };

        Sql q = inner;
        if (!distinct.empty()) {
            std::string part = keyList();
            for (size_t i = 0; i < distinct.size(); ++i) part += (part.empty() ? "d" : ", d") + std::to_string(i);
            Sql w;
            w << "SELECT * FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY " << part << " ORDER BY " << orderList(false)
              << ") AS __dn FROM (";
            w.append(q);
            w << ")) WHERE __dn = 1";
            q = w;
        }
        if (spec.via && (limit || offset)) q = pageRows(q, keyList(), orderList(false), offset, limit);
        Sql final;
        final << "SELECT __rid";
        for (size_t i = 0; i < spec.columns.size(); ++i) final << ", c" << std::to_string(i);
        for (size_t i = 0; i < keyCols.size(); ++i) final << ", k" << std::to_string(i);
        final << " FROM (";
        final.append(q);
        final << ") ORDER BY " << orderList(true);
        if (!spec.via && (limit || offset)) {
            final << " LIMIT ";
            final.bind(SqlValue::integer(limit ? *limit : -1));
            final << " OFFSET ";
            final.bind(SqlValue::integer(offset.value_or(0)));
        }
        auto result = store_.query(final.text, final.params);
        out.rowids.reserve(result.rows.size());
        for (auto& row : result.rows) {
            out.rowids.push_back(row[0].i);
            out.values.emplace_back(row.begin() + 1, row.begin() + 1 + long(spec.columns.size()));
            out.keys.emplace_back(row.begin() + 1 + long(spec.columns.size()), row.end());
        }
        return out;
    }

    // ---------- selections ----------

    struct ObjectRows {
        std::vector<int64_t> rowids;
        std::vector<Key> keys;
        std::vector<Json> objects;
    };

    // Reads rows of t with the fields of a selection and builds their objects; relationships
    // are read in one statement per field for all rows together.
    ObjectRows selectObjects(ReadSpec spec, const std::vector<GSelection>& selections) {
        const Table& t = *spec.table;
        auto fields = flatten(selections, t.name, 0);
        if (fields.empty()) fail("a selection of '" + t.name + "' is required", "validation-failed", spec.path);
        // Columns to read: the scalar fields and the keys of the relationships.
        std::vector<const Column*> cols;
        auto need = [&](const Column* c) {
            if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
        };
        for (const auto& f : fields) {
            const std::string& n = f.name();
            std::string p = spec.path + "." + f.alias();
            if (n == "__typename") continue;
            if (const Column* c = t.column(n)) {
                if (isAnonymous() && !anonymousColumn(t, n)) notFound(n, t.name, p);
                if (!f.sel->selections.empty()) fail("field '" + n + "' of type '" + scalarName(c->type) + "' must not have a selection", "validation-failed", p);
                if (!f.sel->arguments.empty() && c->type != ColumnType::jsonb) fail("field '" + n + "' takes no arguments", "validation-failed", p);
                need(c);
                continue;
            }
            const Relationship* r = relationshipField(t, n);
            if (!r || isAnonymous()) notFound(n, t.name, p);
            for (const auto& m : r->mapping) need(t.column(m.first));
        }
        spec.columns = cols;
        Rows rows = read(spec);

        ObjectRows out;
        out.rowids = rows.rowids;
        out.keys = rows.keys;
        out.objects.assign(rows.values.size(), Json::object());
        auto colIndex = [&](const Column* c) { return size_t(std::find(cols.begin(), cols.end(), c) - cols.begin()); };

        for (const auto& f : fields) {
            const std::string& n = f.name();
            std::string p = spec.path + "." + f.alias();
            if (n == "__typename") {
                for (auto& o : out.objects) o[f.alias()] = t.name;
                continue;
            }
            if (const Column* c = t.column(n)) {
                size_t ci = colIndex(c);
                for (size_t i = 0; i < out.objects.size(); ++i) out.objects[i][f.alias()] = fromSql(*c, rows.values[i][ci]);
                continue;
            }
            bool aggregate = !t.relationship(n);
            const Relationship& r = *relationshipField(t, n);
            const Table& target = *schema_.table(r.target);
            // The parent key of each row, and the distinct keys to read.
            std::vector<Key> rowKeys(out.objects.size());
            std::set<Key> distinctKeys;
            for (size_t i = 0; i < out.objects.size(); ++i) {
                Key k;
                bool hasNull = false;
                for (const auto& m : r.mapping) {
                    k.push_back(rows.values[i][colIndex(t.column(m.first))]);
                    hasNull = hasNull || k.back().isNull();
                }
                if (!hasNull) distinctKeys.insert(k);
                rowKeys[i] = std::move(k);
            }
            ReadSpec sub;
            sub.table = &target;
            sub.args = arguments(*f.sel);
            sub.via = &r;
            sub.parent = &t;
            sub.parentKeys.assign(distinctKeys.begin(), distinctKeys.end());
            sub.path = p;
            if (!canSelect(target)) notFound(n, t.name, p);
            if (aggregate) {
                checkArgs(sub.args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, p);
                auto groups = aggregateGroups(sub, f.sel->selections);
                for (size_t i = 0; i < out.objects.size(); ++i) {
                    auto g = groups.find(rowKeys[i]);
                    out.objects[i][f.alias()] = g != groups.end() ? g->second : groups[Key{}];
                }
            } else {
                if (r.isArray) checkArgs(sub.args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, p);
                else checkArgs(sub.args, {}, n, p);
                if (f.sel->selections.empty()) fail("field '" + n + "' of type '" + target.name + "' must have a selection", "validation-failed", p);
                ObjectRows children = selectObjects(sub, f.sel->selections);
                std::map<Key, std::vector<size_t>> byKey;
                for (size_t i = 0; i < children.objects.size(); ++i) byKey[children.keys[i]].push_back(i);
                for (size_t i = 0; i < out.objects.size(); ++i) {
                    auto it = byKey.find(rowKeys[i]);
                    if (r.isArray) {
                        Json list = Json::array();
                        if (it != byKey.end())
                            for (size_t ci : it->second) list.push_back(children.objects[ci]);
                        out.objects[i][f.alias()] = std::move(list);
                    } else {
                        out.objects[i][f.alias()] = it != byKey.end() ? children.objects[it->second.front()] : Json(nullptr);
                    }
                }
            }
        }
        return out;
    }

    // A relationship field, or "<array relationship>_aggregate".
    const Relationship* relationshipField(const Table& t, const std::string& n) const {
        if (const Relationship* r = t.relationship(n)) return r;
        const std::string suffix = "_aggregate";
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const Relationship* r = t.relationship(n.substr(0, n.size() - suffix.size()));
            if (r && r->isArray) return r;
        }
        return nullptr;
    }

    // ---------- aggregates ----------

    struct AggExpr {
        std::string sql;       // over the read columns c<i>
        const Column* column;  // for typing the result (nullptr: count)
        bool isAvg = false;
    };

    // Aggregates of t per parent key (root reads: under the empty key). Groups without rows
    // get the aggregate of no rows; the empty key always holds that.
    std::map<Key, Json> aggregateGroups(ReadSpec spec, const std::vector<GSelection>& selections) {
        const Table& t = *spec.table;
        std::string typeName = t.name + "_aggregate";
        auto fields = flatten(selections, typeName, 0);
        if (fields.empty()) fail("a selection of '" + typeName + "' is required", "validation-failed", spec.path);

        std::vector<const Column*> cols;
        auto need = [&](const Column* c) {
            auto it = std::find(cols.begin(), cols.end(), c);
            if (it != cols.end()) return size_t(it - cols.begin());
            cols.push_back(c);
            return cols.size() - 1;
        };
        std::vector<AggExpr> exprs;
        // Output template: for each aggregate field, the tree of aliases to expression indexes.
        struct Slot { std::string alias; int expr = -1; std::string typeName; std::vector<Slot> children; };
        std::vector<Slot> aggSlots;
        const GSelection* aggregateSel = nullptr;
        for (const auto& f : fields) {
            std::string p = spec.path + "." + f.alias();
            if (f.name() == "__typename" || f.name() == "nodes") continue;
            if (f.name() != "aggregate") notFound(f.name(), typeName, p);
            aggregateSel = f.sel;
            Slot top{f.alias(), -1, t.name + "_aggregate_fields", {}};
            for (const auto& af : flatten(f.sel->selections, top.typeName, 0)) {
                std::string ap = p + "." + af.alias();
                if (af.name() == "__typename") {
                    top.children.push_back({af.alias(), -2, top.typeName, {}});
                } else if (af.name() == "count") {
                    Json a = arguments(*af.sel);
                    checkArgs(a, {"columns", "distinct"}, "count", ap);
                    bool dist = a.contains("distinct") && a["distinct"].is_boolean() && a["distinct"].get<bool>();
                    std::vector<const Column*> cc;
                    if (a.contains("columns") && !a["columns"].is_null()) {
                        Json list = a["columns"].is_array() ? a["columns"] : Json::array({a["columns"]});
                        for (const auto& x : list) {
                            const Column* c = x.is_string() ? t.column(x.get<std::string>()) : nullptr;
                            if (!c) fail("unexpected value " + x.dump() + " for enum: '" + t.name + "_select_column'", "validation-failed", ap);
                            cc.push_back(c);
                        }
                    }
                    std::string e;
                    if (cc.empty()) e = "COUNT(*)";
                    else if (cc.size() == 1) e = std::string("COUNT(") + (dist ? "DISTINCT " : "") + "c" + std::to_string(need(cc[0])) + ")";
                    else {
                        if (dist) fail("a distinct count takes one column", "validation-failed", ap);
                        e = "SUM(CASE WHEN ";
                        for (size_t i = 0; i < cc.size(); ++i) e += (i ? " AND c" : "c") + std::to_string(need(cc[i])) + " IS NOT NULL";
                        e += " THEN 1 ELSE 0 END)";
                    }
                    exprs.push_back({e, nullptr});
                    top.children.push_back({af.alias(), int(exprs.size() - 1), {}, {}});
                } else if (af.name() == "sum" || af.name() == "avg" || af.name() == "max" || af.name() == "min") {
                    std::string fn = af.name();
                    std::string sub = t.name + "_" + fn + "_fields";
                    Slot s{af.alias(), -1, sub, {}};
                    if (af.sel->selections.empty()) fail("field '" + fn + "' must have a selection", "validation-failed", ap);
                    for (const auto& cf : flatten(af.sel->selections, sub, 0)) {
                        if (cf.name() == "__typename") {
                            s.children.push_back({cf.alias(), -2, sub, {}});
                            continue;
                        }
                        const Column* c = t.column(cf.name());
                        bool ok = c && (isNumericType(c->type) ||
                                        ((fn == "max" || fn == "min") && (c->type == ColumnType::text || c->type == ColumnType::timestamptz || c->type == ColumnType::date)));
                        if (!ok) notFound(cf.name(), sub, ap + "." + cf.alias());
                        std::string up = fn == "sum" ? "SUM" : fn == "avg" ? "AVG" : fn == "max" ? "MAX" : "MIN";
                        exprs.push_back({up + "(c" + std::to_string(need(c)) + ")", c, fn == "avg"});
                        s.children.push_back({cf.alias(), int(exprs.size() - 1), {}, {}});
                    }
                    top.children.push_back(std::move(s));
                } else {
                    notFound(af.name(), top.typeName, ap);
                }
            }
            aggSlots.push_back(std::move(top));
        }
        (void)aggregateSel;

        // Rows of each group, through the same read as a list (limit and offset apply).
        std::map<Key, std::vector<std::vector<SqlValue>>> results;
        std::vector<Key> keysOfRows;
        if (!exprs.empty()) {
            spec.columns = cols;
            Sql q = aggregateSql(spec, exprs);
            auto r = store_.query(q.text, q.params);
            size_t nk = spec.via ? spec.via->mapping.size() : 0;
            for (auto& row : r.rows) {
                Key k(row.begin(), row.begin() + long(nk));
                results[k].emplace_back(row.begin() + long(nk), row.end());
            }
        }
        auto buildAggregate = [&](const std::vector<SqlValue>* vals) {
            Json o = Json::object();
            for (const auto& top : aggSlots) {
                Json a = Json::object();
                for (const auto& s : top.children) {
                    if (s.expr == -2) {
                        a[s.alias] = s.typeName;
                    } else if (s.expr >= 0) {
                        a[s.alias] = vals ? Json((*vals)[size_t(s.expr)].i) : Json(0);
                    } else {
                        Json inner = Json::object();
                        for (const auto& c : s.children) {
                            if (c.expr == -2) {
                                inner[c.alias] = c.typeName;
                                continue;
                            }
                            const AggExpr& e = exprs[size_t(c.expr)];
                            const SqlValue v = vals ? (*vals)[size_t(c.expr)] : SqlValue::null();
                            if (v.isNull()) inner[c.alias] = nullptr;
                            else if (e.isAvg) inner[c.alias] = v.kind == SqlValue::Kind::integer ? double(v.i) : v.d;
                            else inner[c.alias] = fromSql(*e.column, v);
                        }
                        a[s.alias] = std::move(inner);
                    }
                }
                o[top.alias] = std::move(a);
            }
            return o;
        };

        std::map<Key, Json> out;
        for (auto& [k, rowsOfKey] : results) out[k] = buildAggregate(&rowsOfKey.front());
        if (!spec.via) out[Key{}] = results.count(Key{}) ? buildAggregate(&results[Key{}].front()) : buildAggregate(nullptr);
        else out[Key{}] = buildAggregate(nullptr);
        // nodes and __typename, in field order.
        bool wantsNodes = false;
        for (const auto& f : fields) wantsNodes = wantsNodes || f.name() == "nodes";
        std::map<Key, Json> nodes;
        Json emptyList = Json::array();
        if (wantsNodes) {
            const GSelection* nodesSel = nullptr;
            for (const auto& f : fields)
                if (f.name() == "nodes") nodesSel = f.sel;
            ReadSpec ns = spec;
            ns.path = spec.path + ".nodes";
            ObjectRows objs = selectObjects(ns, nodesSel->selections);
            for (size_t i = 0; i < objs.objects.size(); ++i) {
                auto& list = nodes[objs.keys[i]];
                if (list.is_null()) list = Json::array();
                list.push_back(std::move(objs.objects[i]));
            }
        }
        std::map<Key, Json> final;
        std::set<Key> allKeys;
        for (auto& [k, v] : out) allKeys.insert(k);
        for (auto& [k, v] : nodes) allKeys.insert(k);
        for (const Key& k : allKeys) {
            Json o = Json::object();
            const Json& agg = out.count(k) ? out[k] : out[Key{}];
            for (const auto& f : fields) {
                if (f.name() == "__typename") o[f.alias()] = typeName;
                else if (f.name() == "nodes") o[f.alias()] = nodes.count(k) ? nodes[k] : emptyList;
                else o[f.alias()] = agg[f.alias()];
            }
            final[k] = std::move(o);
        }
        return final;
    }

    Sql aggregateSql(const ReadSpec& spec, const std::vector<AggExpr>& exprs) {
        // The filtered rows as a list read would give them, then grouped by parent key.
        const Table& t = *spec.table;
        std::string a = newAlias();
        const Json& args = spec.args;
        std::optional<int64_t> limit, offset;
        argInt(args, "limit", &limit, spec.path);
        argInt(args, "offset", &offset, spec.path);
        std::vector<OrderKey> order;
        if (args.contains("order_by")) orderKeys(t, a, args["order_by"], order, spec.path + ".args.order_by");
        std::vector<const Column*> keyCols;
        if (spec.via)
            for (const auto& m : spec.via->mapping) keyCols.push_back(t.column(m.second));
        if (args.contains("distinct_on") && !args["distinct_on"].is_null())
            fail("distinct_on is not supported in aggregates", "not-supported", spec.path + ".args.distinct_on");

        Sql inner;
        inner << "SELECT " << a << ".rowid AS __rid";
        for (size_t i = 0; i < spec.columns.size(); ++i) inner << ", " << col(a, *spec.columns[i]) << " AS c" << std::to_string(i);
        for (size_t i = 0; i < keyCols.size(); ++i) inner << ", " << col(a, *keyCols[i]) << " AS k" << std::to_string(i);
        for (size_t i = 0; i < order.size(); ++i) {
            inner << ", " << order[i].expr << " AS o" << std::to_string(i);
            inner.params.insert(inner.params.end(), order[i].params.begin(), order[i].params.end());
        }
        inner << " FROM " << quoteIdent(t.name) << " AS " << a << " WHERE 1";
        if (spec.via) parentKeyFilter(inner, spec, a, keyCols);
        if (args.contains("where") && !args["where"].is_null()) {
            inner << " AND (";
            boolExp(inner, t, a, args["where"], false, spec.path + ".args.where");
            inner << ")";
        }
        andRule(inner, t, a, selectRule(t));
        std::string keyList;
        for (size_t i = 0; i < keyCols.size(); ++i) keyList += (i ? ", k" : "k") + std::to_string(i);
        std::string orderList;
        for (size_t i = 0; i < order.size(); ++i) orderList += "o" + std::to_string(i) + " " + order[i].direction + ", ";
        orderList += "__rid";

        Sql q = inner;
        if (limit || offset) q = pageRows(q, keyList, orderList, offset, limit);
        Sql out;
        out << "SELECT ";
        if (!keyList.empty()) out << keyList << ", ";
        for (size_t i = 0; i < exprs.size(); ++i) out << (i ? ", " : "") << exprs[i].sql;
        out << " FROM (";
        out.append(q);
        out << ")";
        if (!keyList.empty()) out << " GROUP BY " << keyList;
        return out;
    }

    // ---------- root fields ----------

    bool endsWith(const std::string& s, const std::string& suffix) const {
        return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    void requireSignedIn(const std::string& field, const std::string& path) {
        if (isAnonymous())
            fail("Missing 'Authorization' header: '" + field + "' needs a signed-in user", "access-denied", path);
    }

    Json queryField(const Field& f, const std::string& path) {
        const std::string& n = f.name();
        Json args = arguments(*f.sel);
        if (n == "get_invitation_preview") return invitationPreview(f, args, path);
        if (const Table* t = schema_.table(n)) {
            if (isAnonymous() && t->rules.anonymousSelect.is_null()) requireSignedIn(n, path);
            if (!canSelect(*t)) notFound(n, "query_root", path);
            checkArgs(args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, path);
            if (f.sel->selections.empty()) fail("field '" + n + "' must have a selection", "validation-failed", path);
            ReadSpec spec;
            spec.table = t;
            spec.args = args;
            spec.path = path;
            Json list = Json::array();
            for (auto& o : selectObjects(spec, f.sel->selections).objects) list.push_back(std::move(o));
            return list;
        }
        if (endsWith(n, "_by_pk")) {
            if (const Table* t = schema_.table(n.substr(0, n.size() - 6))) {
                requireSignedIn(n, path);
                if (!canSelect(*t)) notFound(n, "query_root", path);
                ReadSpec spec;
                spec.table = t;
                spec.args = Json::object({{"where", pkWhere(*t, args, path)}});
                spec.path = path;
                if (f.sel->selections.empty()) fail("field '" + n + "' must have a selection", "validation-failed", path);
                auto rows = selectObjects(spec, f.sel->selections);
                return rows.objects.empty() ? Json(nullptr) : rows.objects.front();
            }
        }
        if (endsWith(n, "_aggregate")) {
            if (const Table* t = schema_.table(n.substr(0, n.size() - 10))) {
                requireSignedIn(n, path);
                if (!canSelect(*t)) notFound(n, "query_root", path);
                checkArgs(args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, path);
                ReadSpec spec;
                spec.table = t;
                spec.args = args;
                spec.path = path;
                auto groups = aggregateGroups(spec, f.sel->selections);
                return groups[Key{}];
            }
        }
        if (isAnonymous()) requireSignedIn(n, path);
        notFound(n, "query_root", path);
    }

    // The where of a by-primary-key field from its key arguments.
    Json pkWhere(const Table& t, const Json& args, const std::string& path) {
        Json where = Json::object();
        for (auto it = args.begin(); it != args.end(); ++it)
            if (std::find(t.primaryKey.begin(), t.primaryKey.end(), it.key()) == t.primaryKey.end())
                fail("'" + t.name + "_by_pk' has no argument named '" + it.key() + "'", "validation-failed", path);
        for (const auto& k : t.primaryKey) {
            if (!args.contains(k) || args[k].is_null())
                fail("missing required field '" + k + "' of the primary key of '" + t.name + "'", "validation-failed", path);
            // Checked now so that a malformed key fails like a value would.
            toSql(*t.column(k), args[k], path + ".args." + k);
            where[k] = Json::object({{"_eq", args[k]}});
        }
        return where;
    }

    Json mutationField(const Field& f, const std::string& path) {
        const std::string& n = f.name();
        Json args = arguments(*f.sel);
        requireSignedIn(n, path);
        if (n == "remove_user_account") return removeUserAccount(f, args, path);
        auto tableOf = [&](const std::string& prefix, const std::string& suffix) -> const Table* {
            if (n.rfind(prefix, 0) != 0) return nullptr;
            std::string rest = n.substr(prefix.size());
            if (!suffix.empty()) {
                if (!endsWith(rest, suffix)) return nullptr;
                rest = rest.substr(0, rest.size() - suffix.size());
            }
            return schema_.table(rest);
        };
        const Table* t;
        if ((t = tableOf("insert_", ""))) return insertMany(*t, f, args, path);
        if ((t = tableOf("insert_", "_one"))) return insertOneField(*t, f, args, path);
        if ((t = tableOf("update_", ""))) return updateMany(*t, f, args, path);
        if ((t = tableOf("update_", "_by_pk"))) return updateByPk(*t, f, args, path);
        if ((t = tableOf("delete_", ""))) return deleteMany(*t, f, args, path);
        if ((t = tableOf("delete_", "_by_pk"))) return deleteByPk(*t, f, args, path);
        notFound(n, "mutation_root", path);
    }

    // ---------- inserts ----------

    struct Pending {
        const Table* table;
        int64_t rowid;
    };

    void requireWrite(const Table& t, const std::string& field, const std::string& path) {
        const Json* w = writeRule(t);
        const Json* c = checkRule(t);
        if ((w && w->is_null()) || (c && c->is_null())) notFound(field, "mutation_root", path);
    }

    [[noreturn]] void sqlFailure(const SqlError& e, const Table& t, const std::string& path) {
        std::string msg = e.what();
        int code = e.code();
        if (code == 2067 || code == 1555) { // unique or primary key
            std::string cols = msg.substr(msg.find(':') == std::string::npos ? 0 : msg.find(':') + 1);
            std::vector<std::string> names;
            size_t pos = 0;
            while (pos < cols.size()) {
                size_t comma = cols.find(',', pos);
                std::string part = cols.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                while (!part.empty() && part.front() == ' ') part.erase(part.begin());
                size_t dot = part.find('.');
                names.push_back(dot == std::string::npos ? part : part.substr(dot + 1));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            std::string constraint = t.name + "_pkey";
            std::string table = t.name;
            if (!cols.empty()) {
                std::string tpart = cols.substr(cols.find_first_not_of(' '));
                table = tpart.substr(0, tpart.find('.'));
            }
            if (const Table* ct = schema_.table(table))
                for (const auto& c : ct->constraints)
                    if (c.columns == names) constraint = c.name;
            fail("Uniqueness violation. duplicate key value violates unique constraint \"" + constraint + "\"",
                 "constraint-violation", path);
        }
        if (code == 1299) {
            std::string what = msg.substr(msg.find(':') == std::string::npos ? 0 : msg.find(':') + 2);
            std::string table = what.substr(0, what.find('.'));
            std::string column = what.substr(what.find('.') + 1);
            fail("Not-NULL violation. null value in column \"" + column + "\" of relation \"" + table +
                     "\" violates not-null constraint",
                 "constraint-violation", path);
        }
        if (code == 787)
            fail("Foreign key violation. insert or update on table \"" + t.name + "\" violates a foreign key constraint",
                 "constraint-violation", path);
        fail("database query error: " + msg, "unexpected", path);
    }

    Store::Result query(const Sql& sql, const Table& t, const std::string& path) {
        try {
            return store_.query(sql.text, sql.params);
        } catch (const SqlError& e) {
            sqlFailure(e, t, path);
        }
    }

    struct OnConflict {
        const Constraint* constraint = nullptr;
        std::vector<const Column*> updateColumns;
        Json where;
    };

    OnConflict onConflictOf(const Table& t, const Json& v, const std::string& path) {
        OnConflict oc;
        if (!v.is_object()) fail("expected an object for type '" + t.name + "_on_conflict'", "validation-failed", path);
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != "constraint" && it.key() != "update_columns" && it.key() != "where")
                notFound(it.key(), t.name + "_on_conflict", path);
        if (!v.contains("constraint") || !v["constraint"].is_string())
            fail("missing required field 'constraint' in type '" + t.name + "_on_conflict'", "validation-failed", path);
        oc.constraint = t.constraint(v["constraint"].get<std::string>());
        if (!oc.constraint)
            fail("unexpected value " + v["constraint"].dump() + " for enum: '" + t.name + "_constraint'", "validation-failed",
                 path + ".constraint");
        Json cols = v.contains("update_columns") ? v["update_columns"] : Json::array();
        if (cols.is_string()) cols = Json::array({cols});
        if (!cols.is_array()) fail("expected a list for 'update_columns'", "validation-failed", path);
        for (const auto& c : cols) {
            const Column* column = c.is_string() ? t.column(c.get<std::string>()) : nullptr;
            if (!column || column->generated())
                fail("unexpected value " + c.dump() + " for enum: '" + t.name + "_update_column'", "validation-failed",
                     path + ".update_columns");
            oc.updateColumns.push_back(column);
        }
        if (v.contains("where")) oc.where = v["where"];
        return oc;
    }

    // Inserts one object with its nested rows; the rowid of the stored row, or nullopt when a
    // conflict left it out.
    std::optional<int64_t> insertObject(const Table& t, const Json& obj, const OnConflict* oc,
                                        const std::vector<std::pair<const Column*, SqlValue>>& fill,
                                        std::vector<Pending>& pending, int64_t& affected, const std::string& path) {
        std::string type = t.name + "_insert_input";
        if (!obj.is_object()) fail("expected an object for type '" + type + "', but found " + jsonKind(obj), "validation-failed", path);
        std::vector<std::pair<const Column*, SqlValue>> values = fill;
        auto has = [&](const Column* c) {
            for (const auto& v : values)
                if (v.first == c) return true;
            return false;
        };
        std::vector<std::pair<const Relationship*, const Json*>> arrays;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            std::string p = path + "." + it.key();
            if (const Column* c = t.column(it.key())) {
                if (c->generated()) fail("cannot insert into column \"" + c->name + "\": it is computed", "validation-failed", p);
                if (has(c)) continue; // set by the enclosing nested insert
                values.emplace_back(c, toSql(*c, it.value(), p));
            } else if (const Relationship* r = t.relationship(it.key())) {
                const Json& nested = it.value();
                if (nested.is_null()) continue;
                if (!nested.is_object() || !nested.contains("data"))
                    fail("expected an object with 'data' for relationship '" + r->name + "'", "validation-failed", p);
                if (r->isArray) {
                    arrays.emplace_back(r, &nested);
                    continue;
                }
                // An object relationship: the target row first, then its key into this row.
                const Table& target = *schema_.table(r->target);
                requireWrite(target, "insert_" + target.name, p);
                OnConflict nestedOc;
                if (nested.contains("on_conflict")) nestedOc = onConflictOf(target, nested["on_conflict"], p + ".on_conflict");
                auto rid = insertObject(target, nested["data"], nested.contains("on_conflict") ? &nestedOc : nullptr, {},
                                        pending, affected, p + ".data");
                if (!rid) fail("the nested row of '" + r->name + "' was not inserted", "constraint-violation", p);
                std::vector<const Column*> remote;
                for (const auto& m : r->mapping) remote.push_back(target.column(m.second));
                auto keyVals = rowValues(target, *rid, remote);
                for (size_t i = 0; i < r->mapping.size(); ++i) {
                    const Column* local = t.column(r->mapping[i].first);
                    values.erase(std::remove_if(values.begin(), values.end(), [&](auto& v) { return v.first == local; }), values.end());
                    values.emplace_back(local, keyVals[i]);
                }
            } else {
                notFound(it.key(), type, p);
            }
        }
        for (const auto& c : t.columns) {
            if (c.generated() || c.defaultValue.empty() || has(&c)) continue;
            if (c.defaultValue == "uuid") values.emplace_back(&c, SqlValue::text(uuidV4().toStdString()));
            else if (c.defaultValue == "now") values.emplace_back(&c, SqlValue::text(c.type == ColumnType::date ? now_.substr(0, 10) : now_));
            else values.emplace_back(&c, toSql(c, Json::parse(c.defaultValue), path));
        }
        std::string a = newAlias();
        Sql sql;
        sql << "INSERT INTO " << quoteIdent(t.name) << " AS " << a << " (";
        for (size_t i = 0; i < values.size(); ++i) sql << (i ? ", " : "") << quoteIdent(values[i].first->name);
        sql << ") VALUES (";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) sql << ", ";
            sql.bind(values[i].second);
        }
        sql << ")";
        if (oc) {
            sql << " ON CONFLICT (";
            for (size_t i = 0; i < oc->constraint->columns.size(); ++i) sql << (i ? ", " : "") << quoteIdent(oc->constraint->columns[i]);
            sql << ")";
            if (!oc->constraint->predicate.empty()) sql << " WHERE " << oc->constraint->predicate;
            if (oc->updateColumns.empty()) {
                sql << " DO NOTHING";
            } else {
                sql << " DO UPDATE SET ";
                for (size_t i = 0; i < oc->updateColumns.size(); ++i)
                    sql << (i ? ", " : "") << quoteIdent(oc->updateColumns[i]->name) << " = excluded." << quoteIdent(oc->updateColumns[i]->name);
                sql << " WHERE 1";
                if (!oc->where.is_null()) {
                    sql << " AND (";
                    boolExp(sql, t, a, oc->where, false, path + ".on_conflict.where");
                    sql << ")";
                }
                andRule(sql, t, a, writeRule(t));
            }
        }
        sql << " RETURNING rowid";
        auto r = query(sql, t, path);
        if (r.rows.empty()) return std::nullopt;
        int64_t rowid = r.rows[0][0].i;
        ++affected;
        pending.push_back({&t, rowid});
        for (const auto& [rel, nested] : arrays) {
            const Table& target = *schema_.table(rel->target);
            std::string p = path + "." + rel->name;
            requireWrite(target, "insert_" + target.name, p);
            std::vector<const Column*> local;
            for (const auto& m : rel->mapping) local.push_back(t.column(m.first));
            auto keyVals = rowValues(t, rowid, local);
            std::vector<std::pair<const Column*, SqlValue>> childFill;
            for (size_t i = 0; i < rel->mapping.size(); ++i) childFill.emplace_back(target.column(rel->mapping[i].second), keyVals[i]);
            OnConflict nestedOc;
            bool hasOc = nested->contains("on_conflict") && !(*nested)["on_conflict"].is_null();
            if (hasOc) nestedOc = onConflictOf(target, (*nested)["on_conflict"], p + ".on_conflict");
            const Json& data = (*nested)["data"];
            if (!data.is_array()) fail("expected a list for '" + rel->name + ".data'", "validation-failed", p);
            for (size_t i = 0; i < data.size(); ++i)
                insertObject(target, data[i], hasOc ? &nestedOc : nullptr, childFill, pending, affected,
                             p + ".data[" + std::to_string(i) + "]");
        }
        return rowid;
    }

    std::vector<SqlValue> rowValues(const Table& t, int64_t rowid, const std::vector<const Column*>& cols) {
        Sql sql;
        sql << "SELECT ";
        for (size_t i = 0; i < cols.size(); ++i) sql << (i ? ", " : "") << quoteIdent(cols[i]->name);
        sql << " FROM " << quoteIdent(t.name) << " WHERE rowid = ";
        sql.bind(SqlValue::integer(rowid));
        auto r = store_.query(sql.text, sql.params);
        return r.rows.empty() ? std::vector<SqlValue>(cols.size()) : r.rows[0];
    }

    // Every row written by a field must satisfy its table's check rule.
    void checkPending(const std::vector<Pending>& pending, const char* kind, const std::string& path) {
        if (isAdmin()) return;
        std::map<const Table*, std::vector<int64_t>> byTable;
        for (const auto& p : pending) byTable[p.table].push_back(p.rowid);
        for (auto& [t, ids] : byTable) {
            const Json* rule = checkRule(*t);
            if (!rule || rule->empty()) continue;
            for (size_t start = 0; start < ids.size(); start += 400) {
                std::string a = newAlias();
                Sql sql;
                sql << "SELECT COUNT(*) FROM " << quoteIdent(t->name) << " AS " << a << " WHERE " << a << ".rowid IN (";
                for (size_t i = start; i < std::min(ids.size(), start + 400); ++i) {
                    if (i > start) sql << ", ";
                    sql.bind(SqlValue::integer(ids[i]));
                }
                sql << ") AND NOT COALESCE((";
                if (rule->is_null()) sql << "0";
                else boolExp(sql, *t, a, *rule, true, path);
                sql << "), 0)";
                auto r = store_.query(sql.text, sql.params);
                if (r.rows[0][0].i > 0)
                    fail(std::string("check constraint of an ") + kind + " permission has failed", "permission-error", path);
            }
        }
    }

    Json returningRows(const Table& t, const std::vector<int64_t>& rowids, const GSelection& sel, const std::string& path) {
        Json list = Json::array();
        if (rowids.empty()) return list;
        if (!canSelect(t)) notFound("returning", t.name + "_mutation_response", path);
        std::map<int64_t, Json> byId;
        for (size_t start = 0; start < rowids.size(); start += 400) {
            std::vector<int64_t> part(rowids.begin() + long(start), rowids.begin() + long(std::min(rowids.size(), start + 400)));
            ReadSpec spec;
            spec.table = &t;
            spec.rowids = &part;
            spec.path = path;
            auto rows = selectObjects(spec, sel.selections);
            for (size_t i = 0; i < rows.objects.size(); ++i) byId[rows.rowids[i]] = std::move(rows.objects[i]);
        }
        std::set<int64_t> seen;
        for (int64_t id : rowids)
            if (byId.count(id) && seen.insert(id).second) list.push_back(byId[id]);
        return list;
    }

    Json mutationResponse(const Table& t, const Field& f, int64_t affected, const std::vector<int64_t>& rowids,
                          const std::string& path) {
        std::string type = t.name + "_mutation_response";
        Json o = Json::object();
        auto fields = flatten(f.sel->selections, type, 0);
        if (fields.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
        for (const auto& x : fields) {
            if (x.name() == "affected_rows") o[x.alias()] = affected;
            else if (x.name() == "__typename") o[x.alias()] = type;
            else if (x.name() == "returning") o[x.alias()] = returningRows(t, rowids, *x.sel, path + ".returning");
            else notFound(x.name(), type, path + "." + x.alias());
        }
        return o;
    }

    Json insertMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        checkArgs(args, {"objects", "on_conflict"}, f.name(), path);
        if (!args.contains("objects")) fail("missing required field 'objects'", "validation-failed", path);
        Json objects = args["objects"].is_object() ? Json::array({args["objects"]}) : args["objects"];
        if (!objects.is_array()) fail("expected a list for 'objects'", "validation-failed", path + ".args.objects");
        OnConflict oc;
        bool hasOc = args.contains("on_conflict") && !args["on_conflict"].is_null();
        if (hasOc) oc = onConflictOf(t, args["on_conflict"], path + ".args.on_conflict");
        std::vector<Pending> pending;
        std::vector<int64_t> rowids;
        int64_t affected = 0;
        rowids.reserve(objects.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            auto rid = insertObject(t, objects[i], hasOc ? &oc : nullptr, {}, pending, affected,
                                    path + ".args.objects[" + std::to_string(i) + "]");
            if (rid) rowids.push_back(*rid);
        }
        checkPending(pending, "insert", path);
        return mutationResponse(t, f, affected, rowids, path);
    }

    Json insertOneField(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        checkArgs(args, {"object", "on_conflict"}, f.name(), path);
        if (!args.contains("object")) fail("missing required field 'object'", "validation-failed", path);
        OnConflict oc;
        bool hasOc = args.contains("on_conflict") && !args["on_conflict"].is_null();
        if (hasOc) oc = onConflictOf(t, args["on_conflict"], path + ".args.on_conflict");
        std::vector<Pending> pending;
        int64_t affected = 0;
        auto rid = insertObject(t, args["object"], hasOc ? &oc : nullptr, {}, pending, affected, path + ".args.object");
        checkPending(pending, "insert", path);
        if (!rid) return nullptr;
        if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
        Json rows = returningRows(t, {*rid}, *f.sel, path);
        return rows.empty() ? Json(nullptr) : rows[0];
    }

    // ---------- updates and deletes ----------

    std::vector<int64_t> matchingRowids(const Table& t, const Json& where, const std::string& path) {
        std::string a = newAlias();
        Sql sql;
        sql << "SELECT " << a << ".rowid FROM " << quoteIdent(t.name) << " AS " << a << " WHERE (";
        boolExp(sql, t, a, where, false, path);
        sql << ")";
        andRule(sql, t, a, writeRule(t));
        sql << " ORDER BY " << a << ".rowid";
        auto r = store_.query(sql.text, sql.params);
        std::vector<int64_t> ids;
        ids.reserve(r.rows.size());
        for (auto& row : r.rows) ids.push_back(row[0].i);
        return ids;
    }

    std::vector<int64_t> applySet(const Table& t, const Json& where, const Json& args, const std::string& path) {
        bool hasSet = args.contains("_set") && !args["_set"].is_null();
        bool hasInc = args.contains("_inc") && !args["_inc"].is_null();
        if (!hasSet && !hasInc) fail("at least any one of _set, _inc is expected", "validation-failed", path);
        std::vector<std::pair<const Column*, SqlValue>> sets, incs;
        auto collect = [&](const char* key, std::vector<std::pair<const Column*, SqlValue>>& out, const std::string& type) {
            if (!args.contains(key) || args[key].is_null()) return;
            const Json& s = args[key];
            if (!s.is_object()) fail("expected an object for type '" + type + "'", "validation-failed", path + ".args." + key);
            for (auto it = s.begin(); it != s.end(); ++it) {
                const Column* c = t.column(it.key());
                if (!c) notFound(it.key(), type, path + ".args." + key);
                if (c->generated()) fail("cannot update column \"" + c->name + "\": it is computed", "validation-failed", path);
                if (key == std::string("_inc") && !isNumericType(c->type)) notFound(it.key(), type, path + ".args._inc");
                out.emplace_back(c, toSql(*c, it.value(), path + ".args." + key + "." + it.key()));
            }
        };
        collect("_set", sets, t.name + "_set_input");
        collect("_inc", incs, t.name + "_inc_input");
        std::vector<int64_t> ids = matchingRowids(t, where, path + ".args.where");
        if (sets.empty() && incs.empty()) return ids;
        for (size_t start = 0; start < ids.size(); start += 400) {
            Sql sql;
            sql << "UPDATE " << quoteIdent(t.name) << " SET ";
            bool first = true;
            for (auto& [c, v] : sets) {
                sql << (first ? "" : ", ") << quoteIdent(c->name) << " = ";
                sql.bind(v);
                first = false;
            }
            for (auto& [c, v] : incs) {
                sql << (first ? "" : ", ") << quoteIdent(c->name) << " = COALESCE(" << quoteIdent(c->name) << ", 0) + ";
                sql.bind(v);
                first = false;
            }
            sql << " WHERE rowid IN (";
            for (size_t i = start; i < std::min(ids.size(), start + 400); ++i) {
                if (i > start) sql << ", ";
                sql.bind(SqlValue::integer(ids[i]));
            }
            sql << ")";
            query(sql, t, path);
        }
        std::vector<Pending> pending;
        for (int64_t id : ids) pending.push_back({&t, id});
        checkPending(pending, "update", path);
        return ids;
    }

    Json updateMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        checkArgs(args, {"where", "_set", "_inc"}, f.name(), path);
        if (!args.contains("where")) fail("missing required field 'where'", "validation-failed", path);
        auto ids = applySet(t, args["where"], args, path);
        return mutationResponse(t, f, int64_t(ids.size()), ids, path);
    }

    Json updateByPk(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        checkArgs(args, {"pk_columns", "_set", "_inc"}, f.name(), path);
        if (!args.contains("pk_columns") || !args["pk_columns"].is_object())
            fail("missing required field 'pk_columns'", "validation-failed", path);
        Json where = pkWhere(t, args["pk_columns"], path + ".args.pk_columns");
        auto ids = applySet(t, where, args, path);
        if (ids.empty()) return nullptr;
        if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
        Json rows = returningRows(t, ids, *f.sel, path);
        return rows.empty() ? Json(nullptr) : rows[0];
    }

    std::vector<int64_t> deleteRows(const Table& t, const std::vector<int64_t>& ids, const std::string& path) {
        for (size_t start = 0; start < ids.size(); start += 400) {
            Sql sql;
            sql << "DELETE FROM " << quoteIdent(t.name) << " WHERE rowid IN (";
            for (size_t i = start; i < std::min(ids.size(), start + 400); ++i) {
                if (i > start) sql << ", ";
                sql.bind(SqlValue::integer(ids[i]));
            }
            sql << ")";
            query(sql, t, path);
        }
        return ids;
    }

    Json deleteMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        checkArgs(args, {"where"}, f.name(), path);
        if (!args.contains("where")) fail("missing required field 'where'", "validation-failed", path);
        auto ids = matchingRowids(t, args["where"], path + ".args.where");
        // What is returned is read before the rows go.
        Json response = mutationResponse(t, f, int64_t(ids.size()), ids, path);
        deleteRows(t, ids, path);
        return response;
    }

    Json deleteByPk(const Table& t, const Field& f, const Json& args, const std::string& path) {
        requireWrite(t, f.name(), path);
        Json where = pkWhere(t, args, path);
        auto ids = matchingRowids(t, where, path + ".args");
        if (ids.empty()) return nullptr;
        if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
        Json rows = returningRows(t, ids, *f.sel, path);
        deleteRows(t, ids, path);
        return rows.empty() ? Json(nullptr) : rows[0];
    }

    // ---------- actions ----------

    Json objectOf(const Field& f, const std::string& type, const Json& values, const std::string& path) {
        Json o = Json::object();
        for (const auto& x : flatten(f.sel->selections, type, 0)) {
            if (x.name() == "__typename") o[x.alias()] = type;
            else if (values.contains(x.name())) o[x.alias()] = values[x.name()];
            else notFound(x.name(), type, path + "." + x.alias());
        }
        return o;
    }

    // The invitation behind a token, readable before sign-in.
    Json invitationPreview(const Field& f, const Json& args, const std::string& path) {
        checkArgs(args, {"args"}, f.name(), path);
        const Json a = args.contains("args") ? args["args"] : Json::object();
        if (!a.is_object() || !a.contains("p_token"))
            fail("missing required field 'p_token'", "validation-failed", path + ".args.args");
        for (auto it = a.begin(); it != a.end(); ++it)
            if (it.key() != "p_token") notFound(it.key(), "get_invitation_preview_args", path + ".args.args");
        Column tokenColumn;
        tokenColumn.name = "p_token";
        tokenColumn.type = ColumnType::uuid;
        SqlValue token = toSql(tokenColumn, a["p_token"], path + ".args.args.p_token");
        Sql sql;
        sql << "SELECT m.accepted_at, m.declined_at, m.expires_at, acc.name, "
               "TRIM(COALESCE(u.name, '') || ' ' || COALESCE(u.surname, '')), m.invited_email, m.role "
               "FROM account_member AS m JOIN account AS acc ON acc.id = m.account_id "
               "LEFT JOIN \"user\" AS u ON u.id = m.invited_by_user_id WHERE m.invite_token = ";
        sql.bind(token);
        auto r = store_.query(sql.text, sql.params);
        Json list = Json::array();
        for (auto& row : r.rows) {
            std::string status = !row[0].isNull() ? "accepted"
                                 : !row[1].isNull() ? "declined"
                                 : (!row[2].isNull() && row[2].s < now_) ? "expired"
                                                                         : "pending";
            auto text = [](const SqlValue& v) { return v.isNull() ? Json(nullptr) : Json(v.s); };
            Json values = {{"status", status},       {"account_name", text(row[3])},
                           {"inviter_name", row[4].isNull() || row[4].s.empty() ? Json(nullptr) : Json(row[4].s)},
                           {"invited_email", text(row[5])}, {"role", text(row[6])}, {"expires_at", text(row[2])}};
            list.push_back(objectOf(f, "invitation_preview", values, path));
        }
        return list;
    }

    // Removes a person's own account (or any account, for an administrator): the user row and
    // the rows that are the person's alone; coaching data (teams, sessions, players) stays.
    Json removeUserAccount(const Field& f, const Json& args, const std::string& path) {
        checkArgs(args, {"userId"}, f.name(), path);
        if (!args.contains("userId") || !args["userId"].is_string())
            fail("expecting a value for non-nullable variable: \"userId\"", "validation-failed", path);
        Column idColumn;
        idColumn.name = "userId";
        idColumn.type = ColumnType::uuid;
        SqlValue id = toSql(idColumn, args["userId"], path + ".args.userId");
        if (!isAdmin() && id.s != access_.userId)
            fail("permission denied: a user may remove only their own account", "permission-error", path);
        for (const char* stmt :
             {"DELETE FROM notification WHERE user_id = ?", "DELETE FROM user_metric_preferences WHERE user_id = ?",
              "DELETE FROM user_preferred_sports WHERE user_id = ?", "DELETE FROM coaches WHERE user_id = ?",
              "DELETE FROM account_member WHERE user_id = ?", "UPDATE players SET user_id = NULL WHERE user_id = ?",
              "DELETE FROM \"user\" WHERE id = ?"})
            store_.query(stmt, {id});
        return objectOf(f, "remove_user_account_output", Json{{"success", true}}, path);
    }

    Store& store_;
    const Schema& schema_;
    const Access& access_;
    const GDocument& doc_;
    const GOperation& op_;
    Json vars_;
    std::string now_;
    std::map<std::string, const GVariable*> declared_;
    int aliasCounter_ = 0;
};

// Checks the request's variables against the operation's declarations and applies defaults.
Json coerceVariables(const GOperation& op, const Json& given, const Schema& schema) {
    Json out = Json::object();
    for (const auto& v : op.variables) {
        std::string path = "$.variableValues." + v.name;
        bool present = given.is_object() && given.contains(v.name);
        Json value;
        if (present) {
            value = given[v.name];
        } else if (v.defaultValue) {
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
                bool known = n == "order_by";
                bool enumType = n == "order_by";
                for (const char* s : suffixes) {
                    std::string suf = s;
                    if (n.size() > suf.size() && n.compare(n.size() - suf.size(), suf.size(), suf) == 0 &&
                        schema.table(n.substr(0, n.size() - suf.size()))) {
                        known = true;
                        enumType = suf == "_constraint" || suf == "_update_column" || suf == "_select_column";
                    }
                }
                if (!known) fail("variable \"" + v.name + "\" is declared with unknown type \"" + n + "\"", "validation-failed", p);
                if (enumType && !x.is_string()) bad("an enum value");
                if (!enumType && !x.is_object()) bad("an object");
            }
        };
        check(v.type, value, path);
        out[v.name] = value;
    }
    return out;
}

Json errorBody(const std::string& message, const std::string& code, const std::string& path) {
    return Json{{"errors", Json::array({Json{{"message", message}, {"extensions", Json{{"path", path}, {"code", code}}}}})}};
}

} // namespace

Executor::Executor(Store& store, const Schema& schema) : store_(store), schema_(schema) {
    nowMicros_ = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
}

Json Executor::execute(const Json& request, const Access& access) {
    if (!request.is_object() || !request.contains("query") || !request["query"].is_string())
        return errorBody("the request has no query text", "invalid-json", "$");
    const Json variables = request.contains("variables") ? request["variables"] : Json(nullptr);
    if (!variables.is_null() && !variables.is_object())
        return errorBody("variables must be an object", "invalid-json", "$.variables");
    std::string opName = request.contains("operationName") && request["operationName"].is_string()
                             ? request["operationName"].get<std::string>()
                             : std::string();
    GDocument doc;
    try {
        doc = parseDocument(request["query"].get<std::string>());
    } catch (const DocumentError& e) {
        return errorBody(e.what(), "parse-failed", "$.query");
    }
    const GOperation* op = nullptr;
    if (opName.empty()) {
        if (doc.operations.size() != 1)
            return errorBody("exactly one operation has to be present in the document when operationName is not specified",
                             "validation-failed", "$");
        op = &doc.operations[0];
    } else {
        for (const auto& o : doc.operations)
            if (o.name == opName) op = &o;
        if (!op) return errorBody("no such operation found in the document: \"" + opName + "\"", "validation-failed", "$");
    }
    if (op->kind == "subscription") return errorBody("subscriptions are not supported", "not-supported", "$");
    const bool mutation = op->kind == "mutation";
    bool inTransaction = false;
    try {
        Json vars = coerceVariables(*op, variables, schema_);
        Run run(store_, schema_, access, doc, *op, std::move(vars), timestampFromMicros(nowMicros_()));
        store_.begin(mutation);
        inTransaction = true;
        Json data = run.run();
        store_.commit();
        return Json{{"data", data}};
    } catch (const RequestError& e) {
        if (inTransaction) store_.rollback();
        Json body = errorBody(e.what(), e.code(), e.path());
        if (mutation) body["data"] = nullptr;
        return body;
    } catch (const SqlError& e) {
        if (inTransaction) store_.rollback();
        return errorBody(std::string("database query error: ") + e.what(), "unexpected", "$");
    } catch (const std::exception& e) {
        if (inTransaction) store_.rollback();
        return errorBody(std::string("internal error: ") + e.what(), "unexpected", "$");
    }
}

} // namespace kv::devserver
