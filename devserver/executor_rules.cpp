#include "devserver/executor_run.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace kv::devserver::execution {

namespace {

// A column of a table through which a row belongs to someone: a written row may hold only
// null or a value the writer may own there.
struct OwnerColumn {
    const Column* column = nullptr;
    // The row's own rule for the column: the disjuncts of its write rule that concern only it.
    Json condition;
    // Tables whose rules reach their rows through this column (array relationships pointing
    // here): the row named must be one the writer may write, by the table's write rule
    // without the parts that go through rows like this one (a row cannot vouch for itself).
    struct Grant {
        const Table* table;
        const Column* key;
        Json rule; // null: no write access at all
    };
    std::vector<Grant> grants;
};

bool ownerMentionsSession(const Json& rule) {
    if (rule.is_string()) return rule.get_ref<const std::string&>() == kUserIdVar || rule.get_ref<const std::string&>() == kAccountIdsVar;
    if (rule.is_structured())
        for (const auto& v : rule)
            if (ownerMentionsSession(v)) return true;
    return false;
}

// The columns of t an expression looks at directly (object relationships by their local key
// columns); *viaArray is set when it looks through an array relationship.
void ownerLocalColumns(const Table& t, const Json& exp, std::set<const Column*>& cols, bool* viaArray) {
    if (!exp.is_object()) return;
    for (auto it = exp.begin(); it != exp.end(); ++it) {
        const std::string& k = it.key();
        if (k == "_and" || k == "_or") {
            if (it.value().is_array())
                for (const auto& x : it.value()) ownerLocalColumns(t, x, cols, viaArray);
            else
                ownerLocalColumns(t, it.value(), cols, viaArray);
        } else if (k == "_not") {
            ownerLocalColumns(t, it.value(), cols, viaArray);
        } else if (const Column* c = t.column(k)) {
            cols.insert(c);
        } else if (const Relationship* r = t.relationship(k)) {
            if (r->isArray) *viaArray = true;
            else
                for (const auto& m : r->mapping) cols.insert(t.column(m.first));
        }
    }
}

// The parts of a rule joined by op ("_or" or "_and"), flattened; a multi-key object is an "_and".
void ownerSplit(const Json& rule, const char* op, std::vector<Json>& out) {
    if (!rule.is_object() || rule.empty()) return;
    const bool isAnd = std::string_view(op) == "_and";
    if (rule.size() == 1 && rule.begin().key() == op) {
        const Json& v = rule.begin().value();
        if (v.is_array())
            for (const auto& x : v) ownerSplit(x, op, out);
        else
            ownerSplit(v, op, out);
        return;
    }
    if (isAnd && rule.size() > 1) {
        for (auto it = rule.begin(); it != rule.end(); ++it) ownerSplit(Json{{it.key(), it.value()}}, op, out);
        return;
    }
    out.push_back(rule);
}

// The one local column a rule part concerns, or nullptr.
const Column* ownerColumnOf(const Table& t, const Json& part) {
    std::set<const Column*> cols;
    bool viaArray = false;
    ownerLocalColumns(t, part, cols, &viaArray);
    return cols.size() == 1 && !viaArray ? *cols.begin() : nullptr;
}

// The write rule of t without its parts that look through an array relationship into avoid.
Json ownerRuleAvoiding(const Table& t, const Table& avoid) {
    if (!t.rules.write.is_object()) return nullptr;
    std::vector<Json> parts;
    ownerSplit(t.rules.write, "_or", parts);
    if (parts.empty()) return Json::object();
    Json kept = Json::array();
    for (const auto& part : parts) {
        bool throughAvoid = false;
        for (auto it = part.begin(); it != part.end(); ++it)
            if (const Relationship* r = t.relationship(it.key()); r && r->isArray && r->target == avoid.name) throughAvoid = true;
        if (!throughAvoid) kept.push_back(part);
    }
    if (kept.empty()) return nullptr;
    return Json{{"_or", std::move(kept)}};
}

std::vector<OwnerColumn> ownerColumnsOf(const Schema& schema, const Table& t) {
    // A table a signed-in user does not write has no rows to vet.
    if (t.rules.write.is_null() || t.rules.check.is_null()) return {};
    std::map<const Column*, OwnerColumn> byColumn;
    if (t.rules.write.is_object()) {
        std::vector<Json> parts;
        ownerSplit(t.rules.write, "_or", parts);
        for (const auto& part : parts) {
            const Column* c = ownerMentionsSession(part) ? ownerColumnOf(t, part) : nullptr;
            if (!c) continue;
            OwnerColumn& o = byColumn[c];
            o.column = c;
            if (o.condition.is_null()) o.condition = Json{{"_or", Json::array()}};
            o.condition["_or"].push_back(part);
        }
    }
    for (const auto& other : schema.tables()) {
        for (const Json* rule : {&other.rules.select, &other.rules.write}) {
            std::vector<Json> parts;
            ownerSplit(*rule, "_or", parts);
            for (const auto& part : parts) {
                if (!part.is_object()) continue;
                for (auto it = part.begin(); it != part.end(); ++it) {
                    const Relationship* r = other.relationship(it.key());
                    if (!r || !r->isArray || r->target != t.name || r->mapping.size() != 1) continue;
                    const Column* here = t.column(r->mapping[0].second);
                    const Column* there = other.column(r->mapping[0].first);
                    OwnerColumn& o = byColumn[here];
                    o.column = here;
                    bool known = false;
                    for (const auto& g : o.grants) known = known || (g.table == &other && g.key == there);
                    if (!known) o.grants.push_back({&other, there, ownerRuleAvoiding(other, t)});
                }
            }
        }
    }
    // A column the check rule itself vets, as one of its conjuncts, is left to the check.
    std::vector<Json> conjuncts;
    ownerSplit(t.rules.check, "_and", conjuncts);
    for (const auto& part : conjuncts)
        if (const Column* c = ownerColumnOf(t, part)) byColumn.erase(c);
    std::vector<OwnerColumn> out;
    for (auto& [c, o] : byColumn) out.push_back(std::move(o));
    std::sort(out.begin(), out.end(), [](const OwnerColumn& a, const OwnerColumn& b) { return a.column->name < b.column->name; });
    return out;
}

const std::vector<OwnerColumn>& ownerColumns(const Schema& schema, const Table& t) {
    static std::mutex mutex;
    static std::map<const Table*, std::vector<OwnerColumn>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(&t);
    if (it == cache.end()) it = cache.emplace(&t, ownerColumnsOf(schema, t)).first;
    return it->second;
}

} // namespace

std::vector<std::string> ownerColumnNames(const Schema& schema, const Table& t) {
    std::vector<std::string> out;
    for (const auto& o : ownerColumns(schema, t)) out.push_back(o.column->name);
    return out;
}

// The rule of a table for reading (or writing); nullptr when there is none to apply.
const Json* Run::selectRule(const Table& t) const {
    if (isAdmin()) return nullptr;
    return isAnonymous() ? &t.rules.anonymousSelect : &t.rules.select;
}

const Json* Run::readRule(const Table& t, bool peer) const {
    if (peer && access_.kind == Access::Kind::user && !t.rules.peerSelect.is_null()) return &t.rules.selectOrPeer;
    return selectRule(t);
}

bool Run::peerColumn(const Table& t, const std::string& name) const {
    const auto& cols = t.rules.peerColumns;
    return std::find(cols.begin(), cols.end(), name) != cols.end();
}

bool Run::peerExpression(const Table& t, const Json& exp) const {
    if (t.rules.peerSelect.is_null()) return false;
    if (exp.is_array()) {
        for (const auto& x : exp)
            if (!peerExpression(t, x)) return false;
        return true;
    }
    if (!exp.is_object()) return true; // malformed: refused by the filter itself
    for (auto it = exp.begin(); it != exp.end(); ++it) {
        const std::string& k = it.key();
        if (k == "_and" || k == "_or" || k == "_not") {
            if (!peerExpression(t, it.value())) return false;
        } else if (t.column(k)) {
            if (!peerColumn(t, k)) return false;
        } else {
            const auto& rels = t.rules.peerRelationships;
            if (std::find(rels.begin(), rels.end(), k) == rels.end()) return false;
        }
    }
    return true;
}

bool Run::peerOrder(const Table& t, const Json& order) const {
    if (t.rules.peerSelect.is_null()) return false;
    if (order.is_array()) {
        for (const auto& o : order)
            if (!peerOrder(t, o)) return false;
        return true;
    }
    if (!order.is_object()) return true;
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (t.column(it.key())) {
            if (!peerColumn(t, it.key())) return false;
            continue;
        }
        const auto& rels = t.rules.peerRelationships;
        if (std::find(rels.begin(), rels.end(), it.key()) == rels.end()) return false;
    }
    return true;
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

bool Run::visibleColumn(const Table& t, const std::string& name) const {
    if (isAdmin()) return true;
    const auto& cols = isAnonymous() ? t.rules.anonymousColumns : t.rules.userColumns;
    if (!isAnonymous() && cols.empty()) return true;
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
    checkOwners(pending, kind, path);
}

// Every owner column a field wrote must name the writer (or what the writer may write to), or
// be null: a row cannot be planted in another coach's data.
void Run::checkOwners(const std::vector<Pending>& pending, const char* kind, const std::string& path) {
    std::map<std::pair<const Table*, const OwnerColumn*>, std::vector<int64_t>> groups;
    for (const auto& p : pending)
        for (const auto& o : ownerColumns(schema_, *p.table))
            if (std::find(p.written.begin(), p.written.end(), o.column) != p.written.end())
                groups[{p.table, &o}].push_back(p.rowid);
    for (auto& [key, ids] : groups) {
        const Table& t = *key.first;
        const OwnerColumn& o = *key.second;
        for (size_t start = 0; start < ids.size(); start += 400) {
            std::string a = newAlias();
            Sql sql;
            sql << "SELECT COUNT(*) FROM " << quoteIdent(t.name) << " AS " << a << " WHERE " << a << ".rowid IN (";
            for (size_t i = start; i < std::min(ids.size(), start + 400); ++i) {
                if (i > start) sql << ", ";
                sql.bind(SqlValue::integer(ids[i]));
            }
            sql << ") AND " << col(a, *o.column) << " IS NOT NULL AND NOT COALESCE((1";
            if (!o.condition.is_null()) {
                sql << " AND (";
                boolExp(sql, t, a, o.condition, true, path);
                sql << ")";
            }
            for (const auto& g : o.grants) {
                std::string b = newAlias();
                sql << " AND EXISTS (SELECT 1 FROM " << quoteIdent(g.table->name) << " AS " << b << " WHERE "
                    << col(b, *g.key) << " = " << col(a, *o.column);
                andRule(sql, *g.table, b, &g.rule);
                sql << ")";
            }
            sql << "), 0)";
            auto r = store_.query(sql.text, sql.params);
            if (r.rows[0][0].i > 0)
                fail(std::string("check constraint of an ") + kind + " permission has failed: '" + o.column->name +
                         "' of '" + t.name + "' must name you or what you may write to",
                     "permission-error", path);
        }
    }
}

} // namespace kv::devserver::execution
