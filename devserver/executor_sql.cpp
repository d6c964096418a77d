/*
 * Turns filters, row rules and orderings held as JSON into SQLite text with positional parameters.
 * A filter is walked recursively: logical keys combine their parts, a column key becomes
 * comparisons, and a relationship key becomes an EXISTS subquery joined to the outer row. The
 * inRule flag separates a table's own rules from a caller's input, which is also held to column
 * visibility and to the read rules of related tables. Orderings become a flat list of keys, with
 * scalar subqueries for related rows. Parameters must be added in the order their question marks
 * appear in the text.
 */
#include "devserver/executor_run.h"

#include <map>

namespace kv::devserver::execution {

namespace {

// Counts characters by skipping UTF-8 continuation bytes (binary 10xxxxxx): "é" is the bytes C3 A9
// and counts as 1.
size_t sqlPatternLength(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

void Run::boolExp(Sql& sql, const Table& t, const std::string& alias, const Json& exp, bool inRule, const std::string& path) {
    InputPath root{nullptr, path};
    boolExpAt(sql, t, alias, exp, inRule, root, 0);
}

// Appends a conjunction without outer parentheses, so a caller that puts it under another operator
// than AND or OR must add them, as _not does. Text already in sql is kept.
void Run::boolExpAt(Sql& sql, const Table& t, const std::string& alias, const Json& exp, bool inRule, const InputPath& path,
                    int depth) {
    // The root is depth 0 and each list item, _not or relationship adds one, so depth 32 is still
    // accepted and 33 is refused. This also bounds the recursion.
    if (depth > kMaxFilterDepth)
        fail("the filter nests deeper than " + std::to_string(kMaxFilterDepth) + " levels", "validation-failed", path.text());
    if (!exp.is_object())
        fail("expected an object for type '" + t.name + "_bool_exp', but found " + jsonKind(exp), "validation-failed", path.text());
    // No condition holds for every row. Under _not this turns round: {"_not": {}} becomes "(1) IS
    // NOT 1" and matches nothing.
    if (exp.empty()) {
        sql << "1";
        return;
    }
    bool first = true;
    // Called only once a key is known to write a term; calling it before the null checks would
    // leave a dangling AND.
    auto sep = [&] {
        if (!first) sql << " AND ";
        first = false;
    };
    for (auto it = exp.begin(); it != exp.end(); ++it) {
        const std::string& k = it.key();
        const Json& v = it.value();
        const std::string segment = "." + k;
        // Holds a pointer to the caller's path and a view of segment, so both must outlive the
        // nested calls. No path text is joined unless something needs it.
        const InputPath p{&path, segment};
        if (k == "_and" || k == "_or") {
            if (v.is_null()) continue;
            if (!v.is_array() && !v.is_object()) fail("expected a list for '" + k + "'", "validation-failed", p.text());
            // One object stands for a list of itself.
            const size_t n = v.is_object() ? 1 : v.size();
            // An empty _and is true and an empty _or is false. An object with several keys counts
            // as one item, so its keys are joined by AND even under _or.
            sep();
            if (n == 0) {
                sql << (k == "_and" ? "1" : "0");
                continue;
            }
            // Items need no parentheses of their own: each is a conjunction of parenthesised or
            // atomic terms, and AND binds tighter than OR. One item needs no group either. Fewer
            // levels keep deep row rules within SQLite's parser stack.
            if (n > 1) sql << "(";
            for (size_t i = 0; i < n; ++i) {
                if (i) sql << (k == "_and" ? " AND " : " OR ");
                boolExpAt(sql, t, alias, v.is_object() ? v : v[i], inRule, p, depth + 1);
            }
            if (n > 1) sql << ")";
        } else if (k == "_not") {
            if (v.is_null()) continue;
            sep();
            // True when the expression is false or null.
            sql << "(";
            boolExpAt(sql, t, alias, v, inRule, p, depth + 1);
            // A plain NOT would leave null as null, and WHERE would drop the row; IS NOT 1 gives a
            // definite true or false.
            sql << ") IS NOT 1";
        } else if (const Column* c = t.column(k)) {
            // A hidden column gives the same error as one that does not exist, so the answer does
            // not tell them apart.
            if (!inRule && !visibleColumn(t, k)) notFound(k, t.name + "_bool_exp", p.text());
            sep();
            comparison(sql, *c, alias, v, inRule, p);
        } else if (const Relationship* r = t.relationship(k)) {
            if (isAnonymous() && !inRule) notFound(k, t.name + "_bool_exp", p.text());
            // Null drops the condition, while {} keeps it: the EXISTS then asks for at least one
            // related row.
            if (v.is_null()) continue;
            sep();
            const Table& target = *schema_.table(r->target);
            // A fresh alias keeps the inner and outer rows apart when a table is related to itself
            // or appears twice in the nesting.
            std::string a = newAlias();
            sql << "EXISTS (SELECT 1 FROM " << quoteIdent(target.name) << " AS " << a << " WHERE ";
            joinCondition(sql, t, alias, *r, target, a);
            // Related rows the caller may not read do not count as matches, so a filter cannot
            // probe them. Inside a rule this is left out, and the rule's expression sees every
            // related row.
            if (!inRule) andRule(sql, target, a, readRule(target, peerExpression(target, v)));
            // The expression is a conjunction of parenthesised or atomic terms.
            sql << " AND ";
            boolExpAt(sql, target, a, v, inRule, p, depth + 1);
            sql << ")";
        } else {
            notFound(k, t.name + "_bool_exp", p.text());
        }
    }
    if (first) sql << "1";
}

// Each mapping pair holds a column of t, then one of target, and both must exist. The mapping must
// not be empty, because callers append further AND terms after it. A null on either side matches
// no row.
void Run::joinCondition(Sql& sql, const Table& t, const std::string& alias, const Relationship& r, const Table& target,
                   const std::string& targetAlias) {
    for (size_t i = 0; i < r.mapping.size(); ++i) {
        if (i) sql << " AND ";
        sql << col(targetAlias, *target.column(r.mapping[i].second)) << " = " << col(alias, *t.column(r.mapping[i].first));
    }
}

void Run::comparison(Sql& sql, const Column& c, const std::string& alias, const Json& cmp, bool inRule,
                     const InputPath& path) {
    std::string type = std::string(scalarName(c.type)) + "_comparison_exp";
    if (!cmp.is_object())
        fail("expected an object for type '" + type + "', but found " + jsonKind(cmp), "validation-failed", path.text());
    if (cmp.empty()) {
        sql << "1";
        return;
    }
    std::string lhs = col(alias, c);
    bool first = true;
    for (auto it = cmp.begin(); it != cmp.end(); ++it) {
        const std::string& op = it.key();
        const Json& v = it.value();
        const std::string p = path.text() + "." + op;
        static const std::map<std::string, const char*> binary = {
            {"_eq", " = "}, {"_neq", " <> "}, {"_gt", " > "}, {"_gte", " >= "}, {"_lt", " < "}, {"_lte", " <= "}};
        auto b = binary.find(op);
        bool isIn = op == "_in" || op == "_nin";
        bool isLike = op == "_like" || op == "_ilike" || op == "_nlike" || op == "_nilike";
        // Operator names are checked before the null test, so a misspelt operator fails even with
        // a null operand.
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
            // Only a rule's variable name expands to the caller's accounts: two accounts give IN
            // (?, ?), and none gives an empty list. The same string in a caller's filter stays an
            // ordinary value.
            if (inRule && v.is_string() && v.get<std::string>() == kAccountIdsVar) {
                list = Json::array();
                for (const auto& id : access_.accountIds) list.push_back(id);
            }
            if (!list.is_array()) list = Json::array({list});
            // With an empty list _nin also keeps rows whose column is null; a filled NOT IN yields
            // null for them and drops them.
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
            if (sqlPatternLength(v.get_ref<const std::string&>()) > kMaxPatternLength)
                fail("the pattern of '" + op + "' is longer than " + std::to_string(kMaxPatternLength) + " characters",
                     "validation-failed", p);
            bool negate = op == "_nlike" || op == "_nilike";
            bool ci = op == "_ilike" || op == "_nilike";
            // For example, _nilike on a column name becomes (NOT kv_ilike(t0.name, ?)), with the
            // pattern bound as text.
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

// The caller's word only selects a fixed SQL phrase and never enters the text itself. Null
// placement is spelled out because SQLite by default sorts nulls as the smallest values, first in
// ascending order.
std::string Run::directionSql(const std::string& d, const std::string& path) {
    static const std::map<std::string, const char*> dirs = {
        {"asc", "ASC NULLS LAST"},           {"desc", "DESC NULLS FIRST"},
        {"asc_nulls_first", "ASC NULLS FIRST"}, {"asc_nulls_last", "ASC NULLS LAST"},
        {"desc_nulls_first", "DESC NULLS FIRST"}, {"desc_nulls_last", "DESC NULLS LAST"}};
    auto it = dirs.find(d);
    if (it == dirs.end()) fail("unexpected value \"" + d + "\" for enum: 'order_by'", "validation-failed", path);
    return it->second;
}

// Appends keys in order of priority: list items in turn, then the keys of each object as written.
// Null entries add nothing.
void Run::orderKeys(const Table& t, const std::string& alias, const Json& order, std::vector<OrderKey>& out,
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
            if (!visibleColumn(t, it.key())) notFound(it.key(), t.name + "_order_by", p);
            // Only a relationship to a single object can order rows, as an array has no one value
            // per row. Array relationships, and any relationship for an anonymous caller, are
            // reported as not found.
            out.push_back({col(alias, *c), {}, directionSql(it.value().get<std::string>(), p)});
        } else if (const Relationship* r = t.relationship(it.key()); r && !r->isArray && !isAnonymous()) {
            const Table& target = *schema_.table(r->target);
            std::string a = newAlias();
            std::vector<OrderKey> inner;
            orderKeys(target, a, it.value(), inner, p);
            // Each inner key becomes its own scalar subquery: ordering by owner's name gives
            // (SELECT t1.name ... LIMIT 1). If no related row exists or may be read, the value is
            // null and sorts by the direction's null placement. Deeper relationships nest the same
            // way.
            for (auto& k : inner) {
                Sql s;
                s << "(SELECT " << k.expr << " FROM " << quoteIdent(target.name) << " AS " << a << " WHERE ";
                joinCondition(s, t, alias, *r, target, a);
                andRule(s, target, a, readRule(target, peerOrder(target, it.value())));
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

// The rows of q numbered offset + 1 to offset + limit within each partition (within all rows
// when no partition is given).
Sql Run::pageRows(const Sql& q, const std::string& partitionBy, const std::string& orderBy,
                    std::optional<int64_t> offset, std::optional<int64_t> limit) {
    // Offset 20 with limit 10 keeps __rn 21 to 30. orderBy must not be empty and, like
    // partitionBy, names output columns of q and carries no parameters. The result has __rn as an
    // extra last column, and its row order is not fixed by an outer ORDER BY.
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
void Run::parentKeyFilter(Sql& sql, const ReadSpec& spec, const std::string& a, const std::vector<const Column*>& keyCols) {
    // Needs a condition before it in the WHERE. The values of each parent key must be in the order
    // of keyCols.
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
    // SQLite accepts several columns left of IN only with a subquery on the right, which VALUES
    // supplies. Keys (1, 2) and (3, 4) give (VALUES (?, ?), (?, ?)) bound as 1, 2, 3, 4. At least
    // one parent key is required here, since an empty VALUES is not valid SQL.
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

} // namespace kv::devserver::execution
