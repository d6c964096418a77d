#pragma once

#include "platform/base/json.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::devserver {

enum class ColumnType { uuid, text, integer, numeric, boolean, timestamptz, date, jsonb };

// Name of the GraphQL scalar of a column type ("uuid", "String", "Int", ...).
const char* scalarName(ColumnType type);

struct Column {
    std::string name;
    ColumnType type = ColumnType::text;
    bool notNull = false;
    // Server default on insert: "uuid", "now" or a literal (JSON text); empty for none.
    std::string defaultValue;
    // Computed from the row by the store (SQL expression of the schema, never of a request).
    std::string generatedSql;
    bool generated() const { return !generatedSql.empty(); }
};

// A primary key or unique constraint that on_conflict can name.
struct Constraint {
    std::string name;
    std::vector<std::string> columns;
    bool primary = false;
    std::string predicate; // partial unique index condition (schema SQL), empty for none
    // Key columns whose null is one value of the key: rows that lack them collide, as under
    // NULLS NOT DISTINCT. Other columns keep SQL's rule (a null never collides).
    std::vector<std::string> nullEqualColumns;

    // The key as the index and ON CONFLICT name it: quoted columns, a null-equal one as
    // ifnull(column, '') (no uuid, number or used file name is the empty text).
    std::string keySql() const;
};

struct ForeignKey {
    std::string column;
    std::string table;
    std::string refColumn;
    std::string onDelete; // "CASCADE", "SET NULL" or empty
};

struct Relationship {
    std::string name;
    bool isArray = false;
    std::string target;
    std::vector<std::pair<std::string, std::string>> mapping; // local column -> target column
};

// Row rules of the non-administrator roles: a bool_exp over the table with the session
// placeholders "X-Hasura-User-Id" and "X-Hasura-Account-Ids". Null means no access.
struct RowRules {
    Json select;                       // rows a signed-in user sees
    Json write;                        // rows a signed-in user may update or delete
    Json check;                        // what an inserted or updated row must satisfy
    Json anonymousSelect;              // rows readable without a token (null: none)
    std::vector<std::string> anonymousColumns;
    std::vector<std::string> userColumns; // columns a signed-in user may read; empty: all
    std::vector<std::string> guardedColumns; // an update setting one of them must match guard
    Json guard;                              // null: no guarded columns
    std::vector<std::string> userWritableColumns; // columns a signed-in user may update; empty: all
    // Rows beyond select that a signed-in user reads through a read (selection, filter, order)
    // of this table that names only peerColumns and peerRelationships (null: none).
    Json peerSelect;
    std::vector<std::string> peerColumns;
    std::vector<std::string> peerRelationships;
    Json selectOrPeer; // {"_or": [select, peerSelect]}, set when peerSelect is
    // Array columns whose entries name their author under a key: an entry a signed-in user adds
    // may name no author but that user (an empty author names nobody).
    std::vector<std::pair<std::string, std::string>> authoredColumns;
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;
    std::vector<Constraint> constraints; // the primary key first, as "<table>_pkey"
    std::vector<ForeignKey> foreignKeys;
    std::vector<Relationship> relationships;
    std::vector<std::vector<std::string>> indexes; // plain indexes for the reads that need them
    RowRules rules;

    const Column* column(std::string_view name) const;
    const Relationship* relationship(std::string_view name) const;
    const Constraint* constraint(std::string_view name) const;
};

class Schema {
public:
    // The schema of the store, parsed once from its definition.
    static const Schema& instance();
    // Parses a definition text (see schema_tables.cpp); throws std::runtime_error on a fault.
    static Schema parse(std::string_view text);

    const Table* table(std::string_view name) const;
    const std::vector<Table>& tables() const { return tables_; }
    // CREATE TABLE / CREATE UNIQUE INDEX statements, in dependency order.
    std::vector<std::string> createStatements() const;
    // The CREATE UNIQUE INDEX statement of a constraint, as SQLite keeps it in its schema
    // table when ifNotExists is false.
    static std::string uniqueIndexStatement(const Table& table, const Constraint& c, bool ifNotExists);
    // A column's definition in CREATE TABLE; `added` leaves out NOT NULL, for ALTER TABLE ADD
    // COLUMN on a table that holds rows already.
    static std::string columnDefinition(const Column& c, bool added = false);

private:
    std::vector<Table> tables_;
    std::unordered_map<std::string, size_t> byName_;
};

// The definition text of the store's schema.
std::string_view schemaDefinition();

// Double-quoted SQL identifier of a schema name.
std::string quoteIdent(std::string_view name);

} // namespace kv::devserver
