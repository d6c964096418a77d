/*
 * Carries out the mutation fields: inserts with nested rows, updates, deletes, and the dispatch to
 * the account operations. mutationField resolves the arguments and picks the handler by the
 * field's name. Inserts go through insertObject, which calls itself for related rows and collects
 * what it wrote in a pending list that is checked once all rows are in place. Updates and deletes
 * first gather the rowids that the caller's condition and the table's write rule both allow, then
 * work on those ids in batches. Responses are read back from the store by rowid, so a delete has
 * to build its response before it removes the rows.
 */
#include "devserver/executor_run.h"

#include "platform/base/uuid.h"

#include <algorithm>
#include <set>

namespace kv::devserver::execution {

Json Run::mutationField(const Field& f, const std::string& path) {
    const std::string& n = f.name();
    Json args = arguments(*f.sel);
    // Dispatched before requireSignedIn, unlike the fields below it, so this one operation doesn't
    // depend on that check.
    if (n == "accept_account_invitation") return acceptAccountInvitation(f, args, path);
    requireSignedIn(n, path);
    if (n == "remove_user_account") return removeUserAccount(f, args, path);
    if (n == "send_account_invitation") return sendAccountInvitation(f, args, path);
    if (n == "admin_reset_user_password") return adminResetUserPassword(f, args, path);
    if (n == "create_portal_user") return createPortalUser(f, args, path);
    auto tableOf = [&](const std::string& prefix, const std::string& suffix) -> const Table* {
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        if (n.rfind(prefix, 0) != 0) return nullptr;
        std::string rest = n.substr(prefix.size());
        if (!suffix.empty()) {
            if (!endsWith(rest, suffix)) return nullptr;
            rest = rest.substr(0, rest.size() - suffix.size());
        }
        return schema_.table(rest);
    };
    struct Kind {
        const char* prefix;
        const char* suffix;
        WriteKind kind;
        bool byPk;
    };
    // The plain form is tried before the suffixed one, and the schema decides between them. For
    // insert_user_one the first entry looks for a table "user_one"; only if there is none does the
    // second strip "_one" and find "user". A table whose own name ends in a suffix therefore wins.
    static const Kind kinds[] = {{"insert_", "", WriteKind::insert, false},  {"insert_", "_one", WriteKind::insert, false},
                                 {"update_", "", WriteKind::update, false},  {"update_", "_by_pk", WriteKind::update, true},
                                 {"delete_", "", WriteKind::remove, false},  {"delete_", "_by_pk", WriteKind::remove, true}};
    for (const Kind& k : kinds) {
        const Table* t = tableOf(k.prefix, k.suffix);
        if (!t) continue;
        // Runs before the handler touches any rows. Its counterpart below runs only if the handler
        // returned, because an exception from the write skips it.
        consoleBeforeWrite(*t, k.kind, k.byPk, args, path);
        const bool one = std::string_view(k.suffix) == "_one";
        Json out = k.kind == WriteKind::insert   ? (one ? insertOneField(*t, f, args, path) : insertMany(*t, f, args, path))
                   : k.kind == WriteKind::update ? (k.byPk ? updateByPk(*t, f, args, path) : updateMany(*t, f, args, path))
                                                 : (k.byPk ? deleteByPk(*t, f, args, path) : deleteMany(*t, f, args, path));
        consoleAfterWrite(*t, k.kind, k.byPk, n, args, path);
        return out;
    }
    notFound(n, "mutation_root", path);
}

// Turns a store error into the error the client sees, and throws on each path. The table and
// column names are taken from the message text, so this code depends on how the store words its
// messages.
void Run::sqlFailure(const SqlError& e, const Table& t, const std::string& path) {
    std::string msg = e.what();
    int code = e.code();
    // Masking to the low byte also catches extended codes built on the same base code. These
    // errors leave through storeFailure, apart from the constraint violations below.
    if ((code & 0xFF) == 9 || msg == kLikeTooMuchWork) throw storeFailure(e);
    if (code == 2067 || code == 1555) { // unique or primary key
        // Takes the part after the colon apart into column names. "UNIQUE constraint failed:
        // users.tenant, users.email" gives the names tenant and email, and further down the table
        // users.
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
        // A key over expressions is reported by its index name: "index 'name'".
        const size_t quote = cols.find("index '");
        if (quote != std::string::npos) {
            // The offset 7 is the length of "index '", so this reads the name up to the closing
            // quote. Such a message lists no columns, which is why cols and names are emptied and
            // the table stays t.
            const std::string name = cols.substr(quote + 7, cols.find('\'', quote + 7) - quote - 7);
            for (const Table& other : schema_.tables())
                if (other.constraint(name)) constraint = name;
            cols.clear();
            names.clear();
        }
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
        // Skips the colon and the space after it: "NOT NULL constraint failed: users.email"
        // becomes "users.email", which splits at the dot into table and column. The table comes
        // from the message because a nested insert may have failed on another table.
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

// For statements whose constraint errors should reach the client in readable form. There is no
// return after the catch, which relies on sqlFailure always throwing.
Store::Result Run::query(const Sql& sql, const Table& t, const std::string& path) {
    try {
        return store_.query(sql.text, sql.params);
    } catch (const SqlError& e) {
        sqlFailure(e, t, path);
    }
}

// Checks the clause and resolves its names to the schema's own constraint and column entries, so
// that insertObject can put them into SQL without checking again. If update_columns is missing or
// empty, a conflict leaves the stored row alone.
Run::OnConflict Run::onConflictOf(const Table& t, const Json& v, const std::string& path) {
    OnConflict oc;
    if (!v.is_object()) fail("expected an object for type '" + t.name + "_on_conflict'", "validation-failed", path);
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key() != "constraint" && it.key() != "update_columns" && it.key() != "where")
            notFound(it.key(), t.name + "_on_conflict", path);
    if (!v.contains("constraint") || !v["constraint"].is_string())
        fail("missing required field 'constraint' in type '" + t.name + "_on_conflict'", "validation-failed", path);
    oc.constraint = t.constraint(v["constraint"].get<std::string>());
    if (!oc.constraint)
        fail("unexpected value " + responseText(v["constraint"]) + " for enum: '" + t.name + "_constraint'", "validation-failed",
             path + ".constraint");
    Json cols = v.contains("update_columns") ? v["update_columns"] : Json::array();
    // One column may be written without a list: "name" is read as ["name"].
    if (cols.is_string()) cols = Json::array({cols});
    if (!cols.is_array()) fail("expected a list for 'update_columns'", "validation-failed", path);
    for (const auto& c : cols) {
        const Column* column = c.is_string() ? t.column(c.get<std::string>()) : nullptr;
        if (!column || column->generated())
            fail("unexpected value " + responseText(c) + " for enum: '" + t.name + "_update_column'", "validation-failed",
                 path + ".update_columns");
        oc.updateColumns.push_back(column);
    }
    if (v.contains("where")) oc.where = v["where"];
    return oc;
}

// Inserts one object with its nested rows; the rowid of the stored row, or nullopt when a
// conflict left it out.
std::optional<int64_t> Run::insertObject(const Table& t, const Json& obj, const OnConflict* oc,
                                    const std::vector<std::pair<const Column*, SqlValue>>& fill,
                                    std::vector<Pending>& pending, int64_t& affected, const std::string& path) {
    std::string type = t.name + "_insert_input";
    if (!obj.is_object()) fail("expected an object for type '" + type + "', but found " + jsonKind(obj), "validation-failed", path);
    // Starts with the columns set by the enclosing insert, such as the key that ties a child to
    // its parent. As they are already present, the same column in the object is skipped further
    // down.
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
            // No rowids are passed, since there is no earlier row to compare with: each entry of
            // an authored column counts as new.
            requireAuthor(t, *c, it.value(), {}, p);
        } else if (const Relationship* r = t.relationship(it.key())) {
            const Json& nested = it.value();
            if (nested.is_null()) continue;
            if (!nested.is_object() || !nested.contains("data"))
                fail("expected an object with 'data' for relationship '" + r->name + "'", "validation-failed", p);
            if (r->isArray) {
                // Set aside until this row exists, because the children need its key values.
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
            // A conflict can leave the target row out, and then there is no rowid to read the key
            // from. Here that is an error, while a child in an array relationship may be left out
            // without one.
            if (!rid) fail("the nested row of '" + r->name + "' was not inserted", "constraint-violation", p);
            std::vector<const Column*> remote;
            for (const auto& m : r->mapping) remote.push_back(target.column(m.second));
            auto keyVals = rowValues(target, *rid, remote);
            for (size_t i = 0; i < r->mapping.size(); ++i) {
                const Column* local = t.column(r->mapping[i].first);
                // The key of the nested row replaces a value given for the same column. If the
                // column comes later in the object instead, has() skips it, so the result doesn't
                // depend on the order of the keys.
                values.erase(std::remove_if(values.begin(), values.end(), [&](auto& v) { return v.first == local; }), values.end());
                values.emplace_back(local, keyVals[i]);
            }
        } else {
            notFound(it.key(), type, p);
        }
    }
    for (const auto& c : t.columns) {
        // A column given as null is already in values, so its default isn't used; defaults fill
        // only the columns that were not mentioned.
        if (c.generated() || c.defaultValue.empty() || has(&c)) continue;
        // The words caller, uuid and now are worked out here, and other defaults are parsed as
        // JSON and converted like client input. Without a user id the caller default adds nothing,
        // and the column stays out of the statement.
        if (c.defaultValue == "caller") {
            if (!access_.userId.empty()) values.emplace_back(&c, SqlValue::text(access_.userId));
        } else if (c.defaultValue == "uuid") values.emplace_back(&c, SqlValue::text(uuidV4().toStdString()));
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
        // The conflict target must describe the unique index exactly, so for a partial index its
        // predicate is repeated. Both parts come from the schema and go into the text as they are,
        // while row values are bound.
        sql << " ON CONFLICT (" << oc->constraint->keySql() << ")";
        if (!oc->constraint->predicate.empty()) sql << " WHERE " << oc->constraint->predicate;
        if (oc->updateColumns.empty()) {
            sql << " DO NOTHING";
        } else {
            sql << " DO UPDATE SET ";
            for (size_t i = 0; i < oc->updateColumns.size(); ++i)
                sql << (i ? ", " : "") << quoteIdent(oc->updateColumns[i]->name) << " = excluded." << quoteIdent(oc->updateColumns[i]->name);
            // The constant condition gives the parts that follow something to join with AND. If
            // the combined condition is false, the stored row stays unchanged and RETURNING yields
            // nothing, just as with DO NOTHING.
            sql << " WHERE 1";
            if (!oc->where.is_null()) {
                sql << " AND (";
                boolExp(sql, t, a, oc->where, false, path + ".on_conflict.where");
                sql << ")";
            }
            andRule(sql, t, a, writeRule(t));
            if (!isAdmin())
                for (const Column* c : oc->updateColumns)
                    if (std::find(t.rules.guardedColumns.begin(), t.rules.guardedColumns.end(), c->name) != t.rules.guardedColumns.end()) {
                        // The guard applies to the whole row, so adding it once is enough however
                        // many guarded columns are updated. It must be part of the statement,
                        // because which row conflicts is known only while it runs.
                        andRule(sql, t, a, &t.rules.guard);
                        break;
                    }
        }
    }
    sql << " RETURNING rowid";
    auto r = query(sql, t, path);
    // No row returned means that the conflict clause left the object out. Its array children are
    // then not inserted either.
    if (r.rows.empty()) return std::nullopt;
    int64_t rowid = r.rows[0][0].i;
    // Counts this row whether it was inserted or updated through a conflict. The counter is shared
    // with the nested calls, so related rows add to the same total.
    ++affected;
    std::vector<const Column*> written;
    written.reserve(values.size());
    for (const auto& v : values) written.push_back(v.first);
    pending.push_back({&t, rowid, std::move(written)});
    for (const auto& [rel, nested] : arrays) {
        const Table& target = *schema_.table(rel->target);
        std::string p = path + "." + rel->name;
        requireWrite(target, "insert_" + target.name, p);
        std::vector<const Column*> local;
        for (const auto& m : rel->mapping) local.push_back(t.column(m.first));
        // The keys are read from the stored row, not from values: after a conflict update the row
        // keeps its old values in columns that weren't updated, and defaults are covered too.
        auto keyVals = rowValues(t, rowid, local);
        std::vector<std::pair<const Column*, SqlValue>> childFill;
        for (size_t i = 0; i < rel->mapping.size(); ++i) childFill.emplace_back(target.column(rel->mapping[i].second), keyVals[i]);
        OnConflict nestedOc;
        bool hasOc = nested->contains("on_conflict") && !(*nested)["on_conflict"].is_null();
        if (hasOc) nestedOc = onConflictOf(target, (*nested)["on_conflict"], p + ".on_conflict");
        const Json& data = (*nested)["data"];
        if (!data.is_array()) fail("expected a list for '" + rel->name + ".data'", "validation-failed", p);
        // The result is ignored, so a child left out by its conflict clause doesn't stop the
        // others. The index in the path tells the client which element failed.
        for (size_t i = 0; i < data.size(); ++i)
            insertObject(target, data[i], hasOc ? &nestedOc : nullptr, childFill, pending, affected,
                         p + ".data[" + std::to_string(i) + "]");
    }
    return rowid;
}

// Values come back in the order of cols, which must not be empty. For a missing row the result
// still has one default value per column, so callers can index it without a size check.
std::vector<SqlValue> Run::rowValues(const Table& t, int64_t rowid, const std::vector<const Column*>& cols) {
    Sql sql;
    sql << "SELECT ";
    for (size_t i = 0; i < cols.size(); ++i) sql << (i ? ", " : "") << quoteIdent(cols[i]->name);
    sql << " FROM " << quoteIdent(t.name) << " WHERE rowid = ";
    sql.bind(SqlValue::integer(rowid));
    auto r = store_.query(sql.text, sql.params);
    return r.rows.empty() ? std::vector<SqlValue>(cols.size()) : r.rows[0];
}

Json Run::returningRows(const Table& t, const std::vector<int64_t>& rowids, const GSelection& sel, const std::string& path) {
    Json list = Json::array();
    // Returns before the permission check, so a write that touched no rows gives an empty list
    // even to a caller who may not read the table.
    if (rowids.empty()) return list;
    if (!canSelect(t)) notFound("returning", t.name + "_mutation_response", path);
    std::map<int64_t, Json> byId;
    // Reads in batches of 400 to keep the number of ids in one statement bounded. A list of 1000
    // takes three reads, of 400, 400 and 200 ids.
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
    // Restores the order of rowids, which the reads needn't follow, and lists a row once even if
    // several objects hit it: 7, 3, 7 gives 7, 3. Ids that the read didn't return are dropped, so
    // the list can be shorter than affected_rows.
    for (int64_t id : rowids)
        if (byId.count(id) && seen.insert(id).second) list.push_back(byId[id]);
    return list;
}

// Reads the returned rows at the moment it is called. It must therefore run after the changes of
// an insert or update, but before the rows of a delete are gone.
Json Run::mutationResponse(const Table& t, const Field& f, int64_t affected, const std::vector<int64_t>& rowids,
                      const std::string& path) {
    std::string type = t.name + "_mutation_response";
    auto fields = flatten(f.sel->selections, type, 0);
    if (fields.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
    const ResponseShape shape = shapeOf(fields);
    Json o = shape.make();
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& x = fields[i];
        Json& value = ResponseShape::at(o, shape.slot(i));
        if (x.name() == "affected_rows") value = affected;
        else if (x.name() == "__typename") value = type;
        else if (x.name() == "returning") value = returningRows(t, rowids, *x.sel, path + ".returning");
        else notFound(x.name(), type, path + "." + x.alias());
    }
    return o;
}

// affected_rows and returning can differ: one object with two nested children counts as three
// affected rows, but only the outer row is in rowids.
Json Run::insertMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
    requireWrite(t, f.name(), path);
    checkArgs(args, {"objects", "on_conflict"}, f.name(), path);
    if (!args.contains("objects")) fail("missing required field 'objects'", "validation-failed", path);
    // A single object is accepted in place of a list and treated as a list of one.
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
    // Waits until all objects and their nested rows are stored, so the check sees the final state
    // of the data and not a half-built one.
    checkPending(pending, "insert", path);
    return mutationResponse(t, f, affected, rowids, path);
}

Json Run::insertOneField(const Table& t, const Field& f, const Json& args, const std::string& path) {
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
    // Cleared before the early return, so an insert left out by a conflict doesn't leave the id of
    // an earlier one behind. It is set again only if the table has an id column that holds text.
    lastInsertedId_.clear();
    if (!rid) return nullptr;
    if (const Column* id = t.column("id")) {
        const SqlValue v = rowValues(t, *rid, {id})[0];
        if (v.kind == SqlValue::Kind::text) lastInsertedId_ = v.s;
    }
    if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
    Json rows = returningRows(t, {*rid}, *f.sel, path);
    return rows.empty() ? Json(nullptr) : rows[0];
}

std::vector<int64_t> Run::matchingRowids(const Table& t, const Json& where, const std::string& path) {
    std::string a = newAlias();
    Sql sql;
    // The parentheses keep the caller's condition together. Without them, an OR inside it would
    // bind more loosely than the AND of the write rule and let rows past the rule.
    sql << "SELECT " << a << ".rowid FROM " << quoteIdent(t.name) << " AS " << a << " WHERE (";
    boolExp(sql, t, a, where, false, path);
    sql << ")";
    // Rows outside the write rule are simply not found. An update or delete by key then returns
    // null instead of a permission error.
    andRule(sql, t, a, writeRule(t));
    sql << " ORDER BY " << a << ".rowid";
    auto r = store_.query(sql.text, sql.params);
    std::vector<int64_t> ids;
    ids.reserve(r.rows.size());
    for (auto& row : r.rows) ids.push_back(row[0].i);
    return ids;
}

// Shared by both update forms. It converts all values first, then finds the rows, checks authors
// and guards against the stored data, and only then writes. The two checks must come before the
// UPDATE because they look at what the rows hold now.
std::vector<int64_t> Run::applySet(const Table& t, const Json& where, const Json& args, const std::string& path) {
    bool hasSet = args.contains("_set") && !args["_set"].is_null();
    bool hasInc = args.contains("_inc") && !args["_inc"].is_null();
    if (!hasSet && !hasInc) fail("at least any one of _set, _inc is expected", "validation-failed", path);
    std::vector<std::pair<const Column*, SqlValue>> sets, incs;
    std::vector<std::pair<const Column*, const Json*>> authored;
    auto collect = [&](const char* key, std::vector<std::pair<const Column*, SqlValue>>& out, const std::string& type) {
        if (!args.contains(key) || args[key].is_null()) return;
        const Json& s = args[key];
        if (!s.is_object()) fail("expected an object for type '" + type + "'", "validation-failed", path + ".args." + key);
        for (auto it = s.begin(); it != s.end(); ++it) {
            const Column* c = t.column(it.key());
            if (!c) notFound(it.key(), type, path + ".args." + key);
            if (c->generated()) fail("cannot update column \"" + c->name + "\": it is computed", "validation-failed", path);
            const auto& writable = t.rules.userWritableColumns;
            // An empty list of writable columns means no limit by column, and admins aren't bound
            // by the list at all.
            if (!isAdmin() && !writable.empty() && std::find(writable.begin(), writable.end(), c->name) == writable.end())
                fail("permission denied: column '" + c->name + "' of '" + t.name + "' cannot be set", "permission-error", path);
            // Compares as std::string because key is a char pointer, and comparing it with the
            // literal directly would compare addresses.
            if (key == std::string("_inc") && !isNumericType(c->type)) notFound(it.key(), type, path + ".args._inc");
            out.emplace_back(c, toSql(*c, it.value(), path + ".args." + key + "." + it.key()));
            // Keeps a pointer into args, which has to stay unchanged until the author check below
            // has run.
            if (key == std::string("_set")) authored.emplace_back(c, &it.value());
        }
    };
    collect("_set", sets, t.name + "_set_input");
    collect("_inc", incs, t.name + "_inc_input");
    std::vector<int64_t> ids = matchingRowids(t, where, path + ".args.where");
    // An empty _set or _inc object writes nothing, yet the matching ids are still returned, so
    // they count as affected rows.
    if (sets.empty() && incs.empty()) return ids;
    for (const auto& [c, v] : authored) requireAuthor(t, *c, *v, ids, path + ".args._set." + c->name);
    requireGuard(t, ids, sets, incs, path);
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
            // A null column counts as 0. Adding 5 then gives 5, where plain SQL addition would
            // leave it null.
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
    std::vector<const Column*> written;
    for (const auto& [c, v] : sets) written.push_back(c);
    for (const auto& [c, v] : incs) written.push_back(c);
    std::vector<Pending> pending;
    // Each row is recorded with the same list of columns, since the statement sets them alike for
    // all ids.
    for (int64_t id : ids) pending.push_back({&t, id, written});
    checkPending(pending, "update", path);
    return ids;
}

namespace {
// The entries of a JSON array value (given as an array or as its text); none for anything else.
Json entriesOf(const Json& value) {
    if (value.is_array()) return value;
    if (value.is_string()) {
        Json parsed = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (parsed.is_array()) return parsed;
    }
    return Json::array();
}
} // namespace

// Stops a signed-in user from adding entries under another user's name to a column that holds a
// JSON list. Columns without an author key in the table's rules pass at once, as do admins. On an
// update, ids names the rows whose stored entries are compared.
void Run::requireAuthor(const Table& t, const Column& c, const Json& value, const std::vector<int64_t>& ids, const std::string& path) {
    if (isAdmin()) return;
    const std::string* key = nullptr;
    for (const auto& [column, authorKey] : t.rules.authoredColumns)
        if (column == c.name) key = &authorKey;
    if (!key) return;
    // What the rows held before: an entry kept (by its id, else as it was) is not new.
    std::vector<Json> before;
    for (int64_t id : ids) {
        const SqlValue old = rowValues(t, id, {&c})[0];
        if (old.kind != SqlValue::Kind::text) continue;
        for (const Json& e : entriesOf(Json(old.s))) before.push_back(e);
    }
    auto kept = [&](const Json& e) {
        for (const Json& b : before) {
            // With an id on both sides, the id alone decides. Otherwise the entries must be equal
            // in full.
            if (e.is_object() && b.is_object() && e.contains("id") && b.contains("id")) {
                if (e["id"] == b["id"]) return true;
            } else if (e == b) {
                return true;
            }
        }
        return false;
    };
    for (const Json& e : entriesOf(value)) {
        if (!e.is_object() || !e.contains(*key) || kept(e)) continue;
        const Json& author = e[*key];
        // An author that is null or an empty string is accepted. Anything else must be a string
        // equal to the caller's user id, so a number is refused. Entries without the author key
        // were already skipped above.
        const bool nobody = author.is_null() || (author.is_string() && author.get_ref<const std::string&>().empty());
        if (!nobody && !(author.is_string() && author.get_ref<const std::string&>() == access_.userId))
            fail("permission denied: an entry of '" + c.name + "' of '" + t.name + "' names another author", "permission-error", path);
    }
}

// A signed-in user's update of a guarded column touches only rows inside the table's guard.
void Run::requireGuard(const Table& t, const std::vector<int64_t>& ids, const std::vector<std::pair<const Column*, SqlValue>>& sets,
                       const std::vector<std::pair<const Column*, SqlValue>>& incs, const std::string& path) {
    if (isAdmin() || t.rules.guardedColumns.empty() || ids.empty()) return;
    const auto& guarded = t.rules.guardedColumns;
    std::string column;
    // Finds the first guarded column among those set or incremented. Its name is used in the error
    // message, and if there is none the guard doesn't matter for this update.
    for (const auto* list : {&sets, &incs})
        for (const auto& [c, v] : *list)
            if (column.empty() && std::find(guarded.begin(), guarded.end(), c->name) != guarded.end()) column = c->name;
    if (column.empty()) return;
    for (size_t start = 0; start < ids.size(); start += 400) {
        std::string a = newAlias();
        Sql sql;
        sql << "SELECT COUNT(*) FROM " << quoteIdent(t.name) << " AS " << a << " WHERE " << a << ".rowid IN (";
        for (size_t i = start; i < std::min(ids.size(), start + 400); ++i) {
            if (i > start) sql << ", ";
            sql.bind(SqlValue::integer(ids[i]));
        }
        // Counts the rows outside the guard. COALESCE turns a null result into 0, so a row for
        // which the guard can't be decided counts as outside. A table with guarded columns but no
        // guard gets the constant 0, which refuses every row.
        sql << ") AND NOT COALESCE((";
        if (t.rules.guard.is_null()) sql << "0";
        else boolExp(sql, t, a, t.rules.guard, true, "$");
        sql << "), 0)";
        auto r = store_.query(sql.text, sql.params);
        // One row outside the guard refuses the whole update. This runs before the first UPDATE
        // statement, so none of the rows has been changed by then.
        if (!r.rows.empty() && r.rows[0][0].i > 0)
            fail("permission denied: column '" + column + "' of '" + t.name + "' cannot be set on this row", "permission-error", path);
    }
}

Json Run::updateMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
    requireWrite(t, f.name(), path);
    checkArgs(args, {"where", "_set", "_inc"}, f.name(), path);
    if (!args.contains("where")) fail("missing required field 'where'", "validation-failed", path);
    auto ids = applySet(t, args["where"], args, path);
    return mutationResponse(t, f, int64_t(ids.size()), ids, path);
}

Json Run::updateByPk(const Table& t, const Field& f, const Json& args, const std::string& path) {
    requireWrite(t, f.name(), path);
    checkArgs(args, {"pk_columns", "_set", "_inc"}, f.name(), path);
    if (!args.contains("pk_columns") || !args["pk_columns"].is_object())
        fail("missing required field 'pk_columns'", "validation-failed", path);
    Json where = pkWhere(t, args["pk_columns"], path + ".args.pk_columns");
    auto ids = applySet(t, where, args, path);
    // No matching row is an ordinary outcome and gives null.
    if (ids.empty()) return nullptr;
    if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
    Json rows = returningRows(t, ids, *f.sel, path);
    return rows.empty() ? Json(nullptr) : rows[0];
}

// Deletes by rowid alone and doesn't apply the write rule again, so the ids must come from
// matchingRowids.
std::vector<int64_t> Run::deleteRows(const Table& t, const std::vector<int64_t>& ids, const std::string& path) {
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

Json Run::deleteMany(const Table& t, const Field& f, const Json& args, const std::string& path) {
    requireWrite(t, f.name(), path);
    checkArgs(args, {"where"}, f.name(), path);
    if (!args.contains("where")) fail("missing required field 'where'", "validation-failed", path);
    auto ids = matchingRowids(t, args["where"], path + ".args.where");
    // What is returned is read before the rows go.
    Json response = mutationResponse(t, f, int64_t(ids.size()), ids, path);
    deleteRows(t, ids, path);
    return response;
}

Json Run::deleteByPk(const Table& t, const Field& f, const Json& args, const std::string& path) {
    requireWrite(t, f.name(), path);
    // The arguments are the key columns themselves, so they go to pkWhere as a whole; updateByPk
    // takes them from pk_columns instead.
    Json where = pkWhere(t, args, path);
    auto ids = matchingRowids(t, where, path + ".args");
    if (ids.empty()) return nullptr;
    if (f.sel->selections.empty()) fail("field '" + f.name() + "' must have a selection", "validation-failed", path);
    // Read before the delete, since the row can't be selected afterwards.
    Json rows = returningRows(t, ids, *f.sel, path);
    deleteRows(t, ids, path);
    return rows.empty() ? Json(nullptr) : rows[0];
}

} // namespace kv::devserver::execution
