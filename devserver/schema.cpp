/*
 * Reads a line-based schema definition into tables, keys, relationships and access rules, and
 * turns the result into the SQLite statements that create the store. Schema::parse fills one table
 * at a time, then derives the rules left out, builds the name index and checks that references
 * between tables resolve. createStatements relies on those checks, since it follows foreign keys
 * without testing for a missing table. Errors in the definition surface as exceptions while
 * parsing, before any SQL is built.
 */
#include "devserver/schema.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kv::devserver {

namespace {

// Runs of spaces and tabs count as one separator, so no word is empty; callers may read w[i][0]
// without a check. The clear() after the move gives cur a known state again.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// The text after the first n words of a line.
std::string restAfter(std::string_view line, int n) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    // Each round drops one word and the spaces after it, so the spacing inside the rest is kept. A
    // line with no more than n words gives an empty string.
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && line[i] != ' ') ++i;
        while (i < line.size() && line[i] == ' ') ++i;
    }
    return std::string(line.substr(i));
}

// parse() takes an unknown first word for a column name, so a misspelled keyword usually ends up
// here and is reported as an unknown type.
ColumnType parseType(const std::string& t) {
    static const std::map<std::string, ColumnType> types = {
        {"uuid", ColumnType::uuid},       {"text", ColumnType::text},     {"int", ColumnType::integer},
        {"numeric", ColumnType::numeric}, {"bool", ColumnType::boolean},  {"timestamptz", ColumnType::timestamptz},
        {"date", ColumnType::date},       {"jsonb", ColumnType::jsonb}};
    auto it = types.find(t);
    if (it == types.end()) throw std::runtime_error("schema: unknown type " + t);
    return it->second;
}

// Booleans are stored as integers; uuids, timestamps, dates and JSON all become text.
const char* sqlType(ColumnType t) {
    switch (t) {
    case ColumnType::integer:
    case ColumnType::boolean: return "INTEGER";
    case ColumnType::numeric: return "NUMERIC";
    default: return "TEXT";
    }
}

// Replaces each @name by its macro, in repeated passes because a macro's text may name others:
// with a = "@b" and b = "x", "@a" becomes "@b" and then "x". The limit of 16 passes ends the work
// for a macro that refers to itself. An unknown name throws.
std::string expandMacros(std::string text, const std::map<std::string, std::string>& macros) {
    for (int pass = 0; pass < 16 && text.find('@') != std::string::npos; ++pass) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '@') {
                out += text[i];
                continue;
            }
            size_t j = i + 1;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            auto it = macros.find(text.substr(i + 1, j - i - 1));
            if (it == macros.end()) throw std::runtime_error("schema: unknown macro in " + text);
            out += it->second;
            // j stands on the first character after the name and the loop adds one, so stepping
            // back by one keeps that character.
            i = j - 1;
        }
        text = std::move(out);
    }
    return text;
}

// "all" becomes an empty object, a filter without conditions, and "none" becomes null. Other text
// must be JSON once its macros are expanded; malformed text throws.
Json parseRule(const std::string& text, const std::map<std::string, std::string>& macros) {
    if (text == "all") return Json::object();
    if (text == "none") return nullptr;
    return Json::parse(expandMacros(text, macros));
}

} // namespace

// The type names used in the GraphQL schema. The return after the switch is reached only by a
// value outside the enumerators.
const char* scalarName(ColumnType type) {
    switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "String";
    case ColumnType::integer: return "Int";
    case ColumnType::numeric: return "numeric";
    case ColumnType::boolean: return "Boolean";
    case ColumnType::timestamptz: return "timestamptz";
    case ColumnType::date: return "date";
    case ColumnType::jsonb: return "jsonb";
    }
    return "String";
}

// An embedded quote is doubled, as SQL requires: a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// The pointer leads into the vector and holds until columns changes. An unknown name gives
// nullptr, which parse() uses to reject bad references.
const Column* Table::column(std::string_view n) const {
    for (const auto& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

const Relationship* Table::relationship(std::string_view n) const {
    for (const auto& r : relationships)
        if (r.name == n) return &r;
    return nullptr;
}

// A unique index treats NULLs as different from each other, so two rows with NULL in a key column
// would both be accepted. Columns listed in nullEqualColumns are wrapped in ifnull, which makes
// their NULLs equal. For columns a and b with b listed, the key is "a" as it stands, then b inside
// ifnull.
std::string Constraint::keySql() const {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ", ";
        const bool nullEqual = std::find(nullEqualColumns.begin(), nullEqualColumns.end(), columns[i]) != nullEqualColumns.end();
        out += nullEqual ? "ifnull(" + quoteIdent(columns[i]) + ", '')" : quoteIdent(columns[i]);
    }
    return out;
}

const Constraint* Table::constraint(std::string_view n) const {
    for (const auto& c : constraints)
        if (c.name == n) return &c;
    return nullptr;
}

// The index holds positions rather than pointers, so it stays right when the Schema is copied or
// moved. parse() fills it after reading the last line; until then no table is found.
const Table* Schema::table(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &tables_[it->second];
}

// Lines belong to the latest "table" line above them; only macros may come before the first table.
// Blank lines are skipped. A missing word throws std::out_of_range through at(), other mistakes
// std::runtime_error.
Schema Schema::parse(std::string_view text) {
    Schema s;
    std::map<std::string, std::string> macros;
    std::istringstream in{std::string(text)};
    std::string line;
    Table* t = nullptr;
    // Notes whether a table has its own write and check lines. The rule's value cannot tell,
    // because "none" is stored as null. The entries run parallel to tables_.
    struct Pending { bool write = false, check = false; };
    std::vector<Pending> pending;
    while (std::getline(in, line)) {
        auto w = splitWords(line);
        if (w.empty()) continue;
        const std::string& k = w[0];
        if (k == "macro") {
            // Rules are expanded as soon as their line is read, so a macro must stand above the
            // first rule that uses it.
            macros[w.at(1)] = restAfter(line, 2);
        } else if (k == "table") {
            s.tables_.push_back(Table{});
            pending.push_back({});
            // Taken anew for each table, since push_back may move the earlier ones and leave the
            // old pointer dangling.
            t = &s.tables_.back();
            t->name = w.at(1);
        } else if (!t) {
            throw std::runtime_error("schema: line outside a table: " + line);
        } else if (k == "pk") {
            t->primaryKey.assign(w.begin() + 1, w.end());
            // The primary key is also kept as a constraint, first in the list and named like
            // faq_pkey. Its primary flag keeps createStatements from building a second index for
            // it.
            Constraint c{t->name + "_pkey", t->primaryKey, true, {}, {}};
            t->constraints.insert(t->constraints.begin(), c);
        } else if (k == "unique") {
            Constraint c{w.at(1), {}, false, {}, {}};
            size_t i = 2;
            // In "unique u a b? where c = 1" the columns are a and b, and the question mark makes
            // NULLs in b equal. The loop stops at word 4, "where", and the text after five words,
            // "c = 1", becomes the predicate.
            for (; i < w.size() && w[i] != "where"; ++i) {
                std::string col = w[i];
                if (col.size() > 1 && col.back() == '?') {
                    col.pop_back();
                    c.nullEqualColumns.push_back(col);
                }
                c.columns.push_back(col);
            }
            if (i < w.size()) c.predicate = restAfter(line, int(i) + 1);
            t->constraints.push_back(c);
        } else if (k == "index") {
            t->indexes.emplace_back(w.begin() + 1, w.end());
        } else if (k == "fk") {
            auto dot = w.at(2).find('.');
            ForeignKey f{w[1], w[2].substr(0, dot), w[2].substr(dot + 1), {}};
            // Without a fourth word the foreign key gets no ON DELETE clause; "cascade" is
            // recognised, and any other word means SET NULL.
            if (w.size() > 3) f.onDelete = w[3] == "cascade" ? "CASCADE" : "SET NULL";
            t->foreignKeys.push_back(f);
        } else if (k == "obj" || k == "arr") {
            Relationship r{w.at(1), k == "arr", w.at(2), {}};
            for (size_t i = 3; i < w.size(); ++i) {
                // Each pair reads own=other: the left column belongs to this table, the right one
                // to the target. The checks at the end of parse() test them that way round.
                auto eq = w[i].find('=');
                r.mapping.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
            }
            t->relationships.push_back(r);
        } else if (k == "select") {
            t->rules.select = parseRule(restAfter(line, 1), macros);
        } else if (k == "write") {
            t->rules.write = parseRule(restAfter(line, 1), macros);
            pending.back().write = true;
        } else if (k == "check") {
            t->rules.check = parseRule(restAfter(line, 1), macros);
            pending.back().check = true;
        } else if (k == "cols") {
            // The list is a single word, so it must have commas and no spaces.
            std::stringstream cs(w.at(1));
            std::string c;
            while (std::getline(cs, c, ',')) t->rules.userColumns.push_back(c);
        } else if (k == "guard") {
            std::stringstream cs(w.at(1));
            std::string c;
            while (std::getline(cs, c, ',')) t->rules.guardedColumns.push_back(c);
            t->rules.guard = parseRule(restAfter(line, 2), macros);
        } else if (k == "authored") {
            t->rules.authoredColumns.emplace_back(w.at(1), w.at(2));
        } else if (k == "wcols") {
            std::stringstream cs(w.at(1));
            std::string c;
            while (std::getline(cs, c, ',')) t->rules.userWritableColumns.push_back(c);
        } else if (k == "peer") {
            std::stringstream cs(w.at(1));
            std::string c;
            while (std::getline(cs, c, ',')) t->rules.peerColumns.push_back(c);
            // A dash stands for no relationships and keeps the rule as the part after the third
            // word.
            if (w.at(2) != "-") {
                std::stringstream rs(w.at(2));
                while (std::getline(rs, c, ',')) t->rules.peerRelationships.push_back(c);
            }
            t->rules.peerSelect = parseRule(restAfter(line, 3), macros);
        } else if (k == "anon") {
            std::string cols = w.at(1);
            std::stringstream cs(cols);
            std::string c;
            while (std::getline(cs, c, ',')) t->rules.anonymousColumns.push_back(c);
            t->rules.anonymousSelect = parseRule(restAfter(line, 2), macros);
        } else {
            // Any first word that is not a keyword names a column, so a column cannot be called
            // index or check, for example.
            Column c;
            c.name = k;
            c.type = parseType(w.at(1));
            // Options follow the type: "n int ! =0" is a NOT NULL integer with the default "0". A
            // default is one word and cannot contain spaces.
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "!") c.notNull = true;
                else if (w[i][0] == '=') c.defaultValue = w[i].substr(1);
                else if (w[i] == "gen") {
                    // The expression runs to the end of the line, so gen has to be the last
                    // option.
                    c.generatedSql = restAfter(line, int(i) + 1);
                    break;
                } else throw std::runtime_error("schema: bad column line: " + line);
            }
            t->columns.push_back(c);
        }
    }
    for (size_t i = 0; i < s.tables_.size(); ++i) {
        Table& tb = s.tables_[i];
        // The order matters: write falls back to select first, then check falls back to the write
        // rule just settled. A table with only a select line thus uses that rule for all three.
        if (!pending[i].write) tb.rules.write = tb.rules.select;
        if (!pending[i].check) tb.rules.check = tb.rules.write;
        // Built only where a peer rule exists; a row passes it by matching either the normal rule
        // or the peer one.
        if (!tb.rules.peerSelect.is_null()) tb.rules.selectOrPeer = Json{{"_or", Json::array({tb.rules.select, tb.rules.peerSelect})}};
        s.byName_[tb.name] = i;
    }
    // Every name the definition uses must resolve.
    for (const Table& tb : s.tables_) {
        if (tb.primaryKey.empty()) throw std::runtime_error("schema: no primary key on " + tb.name);
        for (const auto& c : tb.constraints)
            for (const auto& col : c.columns)
                if (!tb.column(col)) throw std::runtime_error("schema: " + tb.name + "." + col + " unknown");
        for (const auto& col : tb.rules.guardedColumns)
            if (!tb.column(col)) throw std::runtime_error("schema: " + tb.name + "." + col + " unknown");
        for (const auto& col : tb.rules.peerColumns)
            if (!tb.column(col)) throw std::runtime_error("schema: " + tb.name + "." + col + " unknown");
        for (const auto& rel : tb.rules.peerRelationships)
            if (!tb.relationship(rel)) throw std::runtime_error("schema: " + tb.name + "." + rel + " unknown");
        // Checked after all lines are read, so a table may refer to one defined further down.
        for (const auto& f : tb.foreignKeys) {
            const Table* ref = s.table(f.table);
            if (!tb.column(f.column) || !ref || !ref->column(f.refColumn))
                throw std::runtime_error("schema: bad foreign key on " + tb.name + "." + f.column);
        }
        for (const auto& r : tb.relationships) {
            const Table* target = s.table(r.target);
            // A relationship may not share its name with a column of the same table, since a field
            // name could then mean either.
            if (!target || tb.column(r.name)) throw std::runtime_error("schema: bad relationship " + tb.name + "." + r.name);
            for (const auto& [l, rc] : r.mapping)
                if (!tb.column(l) || !target->column(rc))
                    throw std::runtime_error("schema: bad mapping " + tb.name + "." + r.name);
        }
    }
    return s;
}

// Parsed on the first call and kept for the life of the process; C++ makes this initialisation
// safe across threads. If parsing throws, the next call tries again.
const Schema& Schema::instance() {
    static const Schema schema = parse(schemaDefinition());
    return schema;
}

// A predicate makes the index partial: uniqueness then holds only among the rows that match it.
std::string Schema::uniqueIndexStatement(const Table& tb, const Constraint& c, bool ifNotExists) {
    std::string sql = std::string("CREATE UNIQUE INDEX ") + (ifNotExists ? "IF NOT EXISTS " : "") + quoteIdent(c.name) +
                      " ON " + quoteIdent(tb.name) + " (" + c.keySql() + ")";
    if (!c.predicate.empty()) sql += " WHERE " + c.predicate;
    return sql;
}

// With added set, NOT NULL is left out, because SQLite refuses to add such a column to an existing
// table without a non-null default, and this text carries no default. Generated columns are
// VIRTUAL, computed when read; SQLite cannot add a STORED one later.
std::string Schema::columnDefinition(const Column& c, bool added) {
    std::string sql = quoteIdent(c.name) + " " + sqlType(c.type);
    if (c.generated()) return sql + " GENERATED ALWAYS AS (" + c.generatedSql + ") VIRTUAL";
    if (c.notNull && !added) sql += " NOT NULL";
    return sql;
}

std::vector<std::string> Schema::createStatements() const {
    // Tables referenced by foreign keys come first.
    std::vector<const Table*> order;
    std::set<std::string> done;
    // Depth first: a table is appended after the tables it refers to. It is marked done on entry
    // rather than at the end, so a cycle of references stops instead of recursing forever.
    std::function<void(const Table&)> visit = [&](const Table& tb) {
        if (done.count(tb.name)) return;
        done.insert(tb.name);
        for (const auto& f : tb.foreignKeys)
            if (f.table != tb.name) visit(*table(f.table));
        order.push_back(&tb);
    };
    for (const auto& tb : tables_) visit(tb);

    // The CREATE statements all carry IF NOT EXISTS, so running the list on an existing store
    // leaves present objects untouched. A changed column or trigger text does not reach such a
    // store through this list.
    std::vector<std::string> out;
    for (const Table* tb : order) {
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdent(tb->name) + " (";
        bool first = true;
        for (const auto& c : tb->columns) {
            if (!first) sql += ", ";
            first = false;
            sql += columnDefinition(c);
        }
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < tb->primaryKey.size(); ++i) sql += (i ? ", " : "") + quoteIdent(tb->primaryKey[i]);
        sql += ")";
        for (const auto& f : tb->foreignKeys) {
            sql += ", FOREIGN KEY (" + quoteIdent(f.column) + ") REFERENCES " + quoteIdent(f.table) + " (" +
                   quoteIdent(f.refColumn) + ")";
            if (!f.onDelete.empty()) sql += " ON DELETE " + f.onDelete;
        }
        sql += ")";
        out.push_back(sql);
        // Unique keys become separate indexes because a UNIQUE clause inside CREATE TABLE allows
        // neither a WHERE predicate nor an expression such as ifnull.
        for (const auto& c : tb->constraints)
            if (!c.primary) out.push_back(uniqueIndexStatement(*tb, c, true));
        // Columns a and b of table t give the name idx_t_a_b. An index on one foreign-key column
        // gets the same name as the automatic one below, and IF NOT EXISTS then drops the repeat.
        for (const auto& cols : tb->indexes) {
            std::string name = "idx_" + tb->name, list;
            for (const auto& c : cols) {
                name += "_" + c;
                list += (list.empty() ? "" : ", ") + quoteIdent(c);
            }
            out.push_back("CREATE INDEX IF NOT EXISTS " + quoteIdent(name) + " ON " + quoteIdent(tb->name) + " (" + list + ")");
        }
        // Foreign-key columns are indexed so that nested reads and cascades stay cheap.
        for (const auto& f : tb->foreignKeys)
            out.push_back("CREATE INDEX IF NOT EXISTS " + quoteIdent("idx_" + tb->name + "_" + f.column) + " ON " +
                          quoteIdent(tb->name) + " (" + quoteIdent(f.column) + ")");
    }
    // So are the columns that array relationships look rows up by.
    for (const auto& tb : tables_)
        for (const auto& r : tb.relationships)
            if (r.isArray && r.mapping.size() == 1)
                out.push_back("CREATE INDEX IF NOT EXISTS " + quoteIdent("idx_" + r.target + "_" + r.mapping[0].second) +
                              " ON " + quoteIdent(r.target) + " (" + quoteIdent(r.mapping[0].second) + ")");
    // A user's own role profile is linked from the user row when it is created, as the hosted
    // backend does (an existing link is kept).
    for (const auto& [profile, link] : {std::pair{"coaches", "coach_id"}, std::pair{"players", "player_id"}})
        out.push_back(std::string("CREATE TRIGGER IF NOT EXISTS ") + quoteIdent(std::string(profile) + "_link_user") +
                      " AFTER INSERT ON " + quoteIdent(profile) + " WHEN NEW.user_id IS NOT NULL BEGIN UPDATE \"user\" SET " +
                      quoteIdent(link) + " = NEW.id WHERE id = NEW.user_id AND " + quoteIdent(link) + " IS NULL; END");
    // A pod's owner is its coach_user_id; a pod stored without one belongs to the user it is
    // linked to, so that the owner's pod list finds it.
    out.push_back("CREATE TRIGGER IF NOT EXISTS \"pod_owner_from_link\" AFTER INSERT ON \"pod\" WHEN "
                  "NEW.coach_user_id IS NULL AND NEW.user_id IS NOT NULL BEGIN UPDATE \"pod\" SET coach_user_id = "
                  "NEW.user_id WHERE rowid = NEW.rowid; END");
    // Every notification has a date: the inbox cannot list a row without one.
    const char* dated = " BEGIN UPDATE \"notification\" SET created_at = strftime('%Y-%m-%dT%H:%M:%S.000000+00:00', 'now') "
                        "WHERE rowid = NEW.rowid; END";
    // The trigger's own UPDATE writes a date that is not null, so the WHEN condition of the second
    // trigger is false and it does not fire in turn.
    out.push_back(std::string("CREATE TRIGGER IF NOT EXISTS \"notification_dated\" AFTER INSERT ON \"notification\" "
                              "WHEN NEW.created_at IS NULL") + dated);
    // Covers an update that sets created_at to null; the row then gets the current time, not its
    // earlier date.
    out.push_back(std::string("CREATE TRIGGER IF NOT EXISTS \"notification_stays_dated\" AFTER UPDATE OF created_at ON "
                              "\"notification\" WHEN NEW.created_at IS NULL") + dated);
    return out;
}

} // namespace kv::devserver
