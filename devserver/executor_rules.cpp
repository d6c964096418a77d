#include "devserver/executor_run.h"

#include <algorithm>
#include <map>

namespace kv::devserver::execution {

// The rule of a table for reading (or writing); nullptr when there is none to apply.
const Json* Run::selectRule(const Table& t) const {
    if (isAdmin()) return nullptr;
    return isAnonymous() ? &t.rules.anonymousSelect : &t.rules.select;
}

bool Run::canSelect(const Table& t) const {
    const Json* r = selectRule(t);
    return !r || !r->is_null();
}

// Appends " AND (rule)" for table t under alias when a rule applies.
void Run::andRule(Sql& sql, const Table& t, const std::string& alias, const Json* rule) {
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

SqlValue Run::ruleValue(const Column& c, const Json& v, const std::string& path) {
    if (v.is_string() && v.get<std::string>() == kUserIdVar) return toSql(c, Json(access_.userId), path);
    return toSql(c, v, path);
}

bool Run::anonymousColumn(const Table& t, const std::string& name) const {
    const auto& cols = t.rules.anonymousColumns;
    return std::find(cols.begin(), cols.end(), name) != cols.end();
}

void Run::requireSignedIn(const std::string& field, const std::string& path) {
    if (isAnonymous())
        fail("Missing 'Authorization' header: '" + field + "' needs a signed-in user", "access-denied", path);
}

void Run::requireWrite(const Table& t, const std::string& field, const std::string& path) {
    const Json* w = writeRule(t);
    const Json* c = checkRule(t);
    if ((w && w->is_null()) || (c && c->is_null())) notFound(field, "mutation_root", path);
}

// Every row written by a field must satisfy its table's check rule.
void Run::checkPending(const std::vector<Pending>& pending, const char* kind, const std::string& path) {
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

} // namespace kv::devserver::execution
