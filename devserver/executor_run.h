#pragma once
// The run of one request by the executor, shared by its source files:
//   executor_variables.cpp  values, variables, arguments, fragments, column values
//   executor_sql.cpp        filters, comparisons and ordering as SQL
//   executor_rules.cpp      row rules, sign-in and write checks
//   executor_reads.cpp      query fields, selections, aggregates
//   executor_writes.cpp     inserts, updates, deletes
//   executor_actions.cpp    the actions (invitation preview, account removal, password reset)
//   executor_invitations.cpp the invitation actions (send, accept)
//   executor_console.cpp    the administration console's write rules and portal users
// Included by the executor's own sources only.

#include "devserver/executor.h"
#include "devserver/graphql_document.h"
#include "devserver/request_guard.h"
#include "devserver/store.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv::devserver::execution {

using Key = std::vector<SqlValue>;

inline constexpr const char* kUserIdVar = "X-Hasura-User-Id";
inline constexpr const char* kAccountIdsVar = "X-Hasura-Account-Ids";

[[noreturn]] inline void fail(const std::string& message, const std::string& code = "validation-failed",
                              const std::string& path = "$") {
    throw RequestError(message, code, path);
}

[[noreturn]] inline void notFound(const std::string& field, const std::string& type, const std::string& path) {
    fail("field '" + field + "' not found in type: '" + type + "'", "validation-failed", path);
}

// How a failure of the store reaches the client.
inline RequestError storeFailure(const SqlError& e) {
    if ((e.code() & 0xFF) == 9) // SQLITE_INTERRUPT: the request ran past its time limit
        return RequestError("the request ran past its time limit and was stopped", "timeout");
    if (std::string_view(e.what()) == kLikeTooMuchWork) return RequestError(e.what(), "validation-failed");
    const std::string_view what = e.what();
    if (what.find("parser stack overflow") != std::string_view::npos || what.find("too large (maximum depth") != std::string_view::npos)
        return RequestError("the filter nests too deeply for the store", "validation-failed");
    return RequestError(std::string("database query error: ") + e.what(), "unexpected");
}

// The most fields (with fragment spreads) a document may expand to, over the whole request.
inline constexpr int64_t kMaxExpandedFields = 100000;
// The most rows one request's answer may hold, over all its lists and objects (nested ones
// too): a read past it is refused as a whole, so that one answer cannot fill the server's memory.
inline constexpr int64_t kMaxAnswerRows = 100000;
// The deepest nesting of a filter (where, _not, _and, _or, relationships).
inline constexpr int kMaxFilterDepth = 32;
// The longest pattern of _like, _ilike, _nlike and _nilike, in characters.
inline constexpr size_t kMaxPatternLength = 1000;

// A key appended to an object known not to hold it yet, in constant time.
inline void appendKey(Json& object, std::string key, Json value) {
    object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

// The keys of response objects in first-appearance order, known before any object is built: a
// repeated response key keeps its first place. Objects are built in time linear in their keys.
class ResponseShape {
public:
    explicit ResponseShape(const std::vector<std::string>& keys);
    size_t slot(size_t keyIndex) const { return slots_[keyIndex]; }
    // An object with every key, each null.
    Json make() const;
    // The value at a slot of an object made by make().
    static Json& at(Json& object, size_t slot) { return (object.get_ref<Json::object_t&>().begin() + long(slot))->second; }

private:
    std::vector<std::string> keys_;
    std::vector<size_t> slots_;
};

// The path of an input value, made into text only when an error needs it.
struct InputPath {
    const InputPath* parent = nullptr;
    std::string_view key;  // ".key" below the parent; the whole root path at the root
    std::string text() const;
};

inline bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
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

inline std::string col(const std::string& alias, const Column& c) { return alias + "." + quoteIdent(c.name); }

inline bool isNumericType(ColumnType t) { return t == ColumnType::integer || t == ColumnType::numeric; }

// "null", "a boolean", "a number", "a string", "a list" or "an object".
std::string jsonKind(const Json& v);

// A flattened field of a selection set.
struct Field {
    const GSelection* sel;
    const std::string& alias() const { return sel->alias; }
    const std::string& name() const { return sel->name; }
};

// The shape of the objects of a list of fields.
ResponseShape shapeOf(const std::vector<Field>& fields);

struct Rows {
    std::vector<int64_t> rowids;
    std::vector<Key> keys;                      // parent key tuple of each row (nested reads)
    std::vector<std::vector<SqlValue>> values;  // the fetched columns
};

class Run {
public:
    enum class WriteKind { insert, update, remove };

    Run(Store& store, const Schema& schema, const Access& access, const GDocument& doc, const GOperation& op,
        Json variables, std::string now, int64_t nowMicros, std::vector<OutboxMessage>& mails)
        : store_(store), schema_(schema), access_(access), doc_(doc), op_(op), vars_(std::move(variables)),
          now_(std::move(now)), nowMicros_(nowMicros), mails_(mails) {
        for (const auto& v : op_.variables) declared_[v.name] = &v;
    }

    Json run();

private:
    // ---------- values and variables (executor_variables.cpp) ----------

    std::optional<Json> resolve(const GValue& v);
    Json arguments(const GSelection& s);
    bool included(const std::vector<GDirective>& dirs);
    std::vector<Field> flatten(const std::vector<GSelection>& sels, const std::string& typeName, int depth);
    void flattenInto(const std::vector<GSelection>& sels, const std::string& typeName, int depth, std::vector<Field>& out);
    // Fails once the request has run past its time limit.
    void checkTime() const;
    static std::string argInt(const Json& args, const char* name, std::optional<int64_t>* out, const std::string& path);
    void checkArgs(const Json& args, std::initializer_list<const char*> allowed, const std::string& type, const std::string& path);
    SqlValue toSql(const Column& c, const Json& v, const std::string& path);
    static Json fromSql(const Column& c, const SqlValue& v);

    // ---------- SQL building (executor_sql.cpp) ----------

    struct OrderKey {
        std::string expr; // SQL over the row alias
        std::vector<SqlValue> params;
        std::string direction;
    };

    struct ReadSpec {
        const Table* table = nullptr;
        Json args = Json::object();
        std::vector<const Column*> columns;
        const Relationship* via = nullptr; // nested read: rows matched to parent keys through this
        const Table* parent = nullptr;
        std::vector<Key> parentKeys;        // tuples of the via mapping's target columns
        const std::vector<int64_t>* rowids = nullptr;
        std::string path;
        std::vector<const Relationship*> relationships; // the relationships the selection reads
        bool peerAllowed = true;                        // false: only the select rule (aggregate nodes)
    };

    std::string newAlias() { return "t" + std::to_string(aliasCounter_++); }
    // The entries of an authored column's new value that were not there before name no other author.
    void requireAuthor(const Table& t, const Column& c, const Json& value, const std::vector<int64_t>& ids, const std::string& path);
    void requireGuard(const Table& t, const std::vector<int64_t>& ids, const std::vector<std::pair<const Column*, SqlValue>>& sets,
                      const std::vector<std::pair<const Column*, SqlValue>>& incs, const std::string& path);
    void boolExp(Sql& sql, const Table& t, const std::string& alias, const Json& exp, bool inRule, const std::string& path);
    void boolExpAt(Sql& sql, const Table& t, const std::string& alias, const Json& exp, bool inRule, const InputPath& path,
                   int depth);
    void joinCondition(Sql& sql, const Table& t, const std::string& alias, const Relationship& r, const Table& target,
                       const std::string& targetAlias);
    void comparison(Sql& sql, const Column& c, const std::string& alias, const Json& cmp, bool inRule, const InputPath& path);
    static std::string directionSql(const std::string& d, const std::string& path);
    void orderKeys(const Table& t, const std::string& alias, const Json& order, std::vector<OrderKey>& out,
                   const std::string& path);
    // The rows of q numbered offset + 1 to offset + limit within each partition (within all rows
    // when no partition is given).
    static Sql pageRows(const Sql& q, const std::string& partitionBy, const std::string& orderBy,
                        std::optional<int64_t> offset, std::optional<int64_t> limit);
    // " AND <key columns> IN (<the parents' keys>)" for a nested read.
    void parentKeyFilter(Sql& sql, const ReadSpec& spec, const std::string& a, const std::vector<const Column*>& keyCols);

    // ---------- row rules (executor_rules.cpp) ----------

    struct Pending {
        const Table* table;
        int64_t rowid;
        std::vector<const Column*> written; // the columns the request gave values
    };

    bool isAdmin() const { return access_.kind == Access::Kind::admin; }
    bool isAnonymous() const { return access_.kind == Access::Kind::anonymous; }
    // The rule of a table for reading (or writing); nullptr when there is none to apply.
    const Json* selectRule(const Table& t) const;
    bool canSelect(const Table& t) const;
    // The read rule of t: with `peer` (the read names only peer columns and relationships) the
    // select rule widened by the table's peer rule, else selectRule.
    const Json* readRule(const Table& t, bool peer) const;
    // Whether a filter, an ordering or a column list of t names only its peer columns and
    // relationships.
    bool peerExpression(const Table& t, const Json& exp) const;
    bool peerOrder(const Table& t, const Json& order) const;
    bool peerColumn(const Table& t, const std::string& name) const;
    const Json* writeRule(const Table& t) const { return isAdmin() ? nullptr : &t.rules.write; }
    const Json* checkRule(const Table& t) const { return isAdmin() ? nullptr : &t.rules.check; }
    // Appends " AND (rule)" for table t under alias when a rule applies.
    void andRule(Sql& sql, const Table& t, const std::string& alias, const Json* rule);
    SqlValue ruleValue(const Column& c, const Json& v, const std::string& path);
    // Whether the caller may read (filter, order by) a column: anonymous and signed-in users may be
    // limited to some columns.
    bool visibleColumn(const Table& t, const std::string& name) const;
    void requireSignedIn(const std::string& field, const std::string& path);
    void requireWrite(const Table& t, const std::string& field, const std::string& path);
    // Every row written by a field must satisfy its table's check rule.
    void checkPending(const std::vector<Pending>& pending, const char* kind, const std::string& path);
    void checkOwners(const std::vector<Pending>& pending, const char* kind, const std::string& path);

    // ---------- reads (executor_reads.cpp) ----------

    struct ObjectRows {
        std::vector<int64_t> rowids;
        std::vector<Key> keys;
        std::vector<Json> objects;
    };

    struct AggExpr {
        std::string sql;       // over the read columns c<i>
        const Column* column;  // for typing the result (nullptr: count)
        bool isAvg = false;
    };

    Json queryField(const Field& f, const std::string& path);
    // The where of a by-primary-key field from its key arguments.
    Json pkWhere(const Table& t, const Json& args, const std::string& path);
    // Reads rows: root reads by where/order/limit/offset/distinct_on; nested reads per parent key,
    // with limit and offset per parent, in one statement for every parent.
    Rows read(const ReadSpec& spec);
    // Reads rows of t with the fields of a selection and builds their objects; relationships
    // are read in one statement per field for all rows together.
    ObjectRows selectObjects(ReadSpec spec, const std::vector<GSelection>& selections);
    // A relationship field, or "<array relationship>_aggregate".
    const Relationship* relationshipField(const Table& t, const std::string& n) const;
    // Aggregates of t per parent key (root reads: under the empty key). Groups without rows
    // get the aggregate of no rows; the empty key always holds that.
    std::map<Key, Json> aggregateGroups(ReadSpec spec, const std::vector<GSelection>& selections);
    Sql aggregateSql(const ReadSpec& spec, const std::vector<AggExpr>& exprs);

    // ---------- writes (executor_writes.cpp) ----------

    struct OnConflict {
        const Constraint* constraint = nullptr;
        std::vector<const Column*> updateColumns;
        Json where;
    };

    Json mutationField(const Field& f, const std::string& path);
    [[noreturn]] void sqlFailure(const SqlError& e, const Table& t, const std::string& path);
    Store::Result query(const Sql& sql, const Table& t, const std::string& path);
    OnConflict onConflictOf(const Table& t, const Json& v, const std::string& path);
    // Inserts one object with its nested rows; the rowid of the stored row, or nullopt when a
    // conflict left it out.
    std::optional<int64_t> insertObject(const Table& t, const Json& obj, const OnConflict* oc,
                                        const std::vector<std::pair<const Column*, SqlValue>>& fill,
                                        std::vector<Pending>& pending, int64_t& affected, const std::string& path);
    std::vector<SqlValue> rowValues(const Table& t, int64_t rowid, const std::vector<const Column*>& cols);
    Json returningRows(const Table& t, const std::vector<int64_t>& rowids, const GSelection& sel, const std::string& path);
    Json mutationResponse(const Table& t, const Field& f, int64_t affected, const std::vector<int64_t>& rowids,
                          const std::string& path);
    Json insertMany(const Table& t, const Field& f, const Json& args, const std::string& path);
    Json insertOneField(const Table& t, const Field& f, const Json& args, const std::string& path);
    std::vector<int64_t> matchingRowids(const Table& t, const Json& where, const std::string& path);
    std::vector<int64_t> applySet(const Table& t, const Json& where, const Json& args, const std::string& path);
    Json updateMany(const Table& t, const Field& f, const Json& args, const std::string& path);
    Json updateByPk(const Table& t, const Field& f, const Json& args, const std::string& path);
    std::vector<int64_t> deleteRows(const Table& t, const std::vector<int64_t>& ids, const std::string& path);
    Json deleteMany(const Table& t, const Field& f, const Json& args, const std::string& path);
    Json deleteByPk(const Table& t, const Field& f, const Json& args, const std::string& path);

    // ---------- actions (executor_actions.cpp) ----------

    Json objectOf(const Field& f, const std::string& type, const Json& values, const std::string& path);
    // The invitation behind a token, readable before sign-in.
    Json invitationPreview(const Field& f, const Json& args, const std::string& path);
    // Whether a pod serial is registered and whether that pod is the caller's; of someone
    // else's pod nothing more.
    Json deviceSerialStatus(const Field& f, const Json& args, const std::string& path);
    // Removes a person's own account (or any account, for an administrator): the user row and
    // the rows that are the person's alone; coaching data (teams, sessions, players) stays.
    Json removeUserAccount(const Field& f, const Json& args, const std::string& path);
    // An administrator makes a user choose a new password; a reset code goes to the user.
    Json adminResetUserPassword(const Field& f, const Json& args, const std::string& path);
    // The uuid argument `name` of a function field's "args" object, required and the only one.
    SqlValue functionUuidArgument(const Field& f, const Json& args, const char* name, const std::string& path);
    // A uuid argument of an action, required.
    SqlValue uuidArgument(const Json& args, const char* name, const std::string& path);

    // ---------- invitations (executor_invitations.cpp) ----------

    // Whether the signed-in user may manage the people of an account: its owner, an active
    // member with role "owner" or "admin", or an administrator.
    bool managesPeople(const std::string& accountId);
    // Mails an open invitation again (an expired one gets a new expiry and token first).
    Json sendAccountInvitation(const Field& f, const Json& args, const std::string& path);
    // Joins the signed-in user to the account of an open invitation sent to their e-mail.
    Json acceptAccountInvitation(const Field& f, const Json& args, const std::string& path);

    // ---------- the console (executor_console.cpp) ----------

    // An administrator's request on behalf of a user (the server's own seeds have none).
    bool consoleCaller() const;
    // While the platform is in maintenance, only administrators change anything.
    void refuseDuringMaintenance(const std::string& path);
    // At least one enabled administrator stays.
    void requireEnabledAdministrator(const std::string& path);
    // The rows a by-pk field or a where names.
    std::vector<int64_t> consoleTargets(const Table& t, bool byPk, const Json& args, const std::string& path);
    void consoleNameTarget(Json& auditRow, const Json& metadata);
    std::vector<std::string> consoleUsersLosingAccess(const Table& t, WriteKind kind, bool byPk, const Json& args,
                                                      const std::string& path);
    // Refuses what a console table does not take and fills in what the server decides.
    void consoleBeforeWrite(const Table& t, WriteKind kind, bool byPk, Json& args, const std::string& path);
    // Checks after the write and the server's own audit entries.
    void consoleAfterWrite(const Table& t, WriteKind kind, bool byPk, const std::string& field, const Json& args,
                           const std::string& path);
    // A user made by an administrator, with a temporary password mailed to them.
    Json createPortalUser(const Field& f, const Json& args, const std::string& path);

    Store& store_;
    const Schema& schema_;
    const Access& access_;
    const GDocument& doc_;
    const GOperation& op_;
    Json vars_;
    std::string now_;
    int64_t nowMicros_ = 0;
    // The id column of the row the last insert_<table>_one wrote ("" when it has none).
    std::string lastInsertedId_;
    // Users a console write disables, re-roles or removes: their sessions end with it.
    std::vector<std::string> consoleUsersSignedOut_;
    // Security events a console write resolves or reopens, each audited.
    struct ConsoleEvent {
        std::string id, eventType, userId;
    };
    std::vector<ConsoleEvent> consoleEventsResolved_;
    std::string consoleRemovedName_; // the name of the row a console delete removes
    std::vector<OutboxMessage>& mails_; // announced once the request's transaction is committed
    std::map<std::string, const GVariable*> declared_;
    int aliasCounter_ = 0;
    int64_t expandedFields_ = 0;
    int64_t answerRows_ = 0; // rows read for the answer so far, against kMaxAnswerRows
};

// The owner columns of a table, derived from the row rules: every one a non-administrator
// writes must hold null or name the writer (or an account or row the writer may write to).
std::vector<std::string> ownerColumnNames(const Schema& schema, const Table& t);

// Checks the request's variables against the operation's declarations and applies defaults.
Json coerceVariables(const GOperation& op, const Json& given, const Schema& schema);

} // namespace kv::devserver::execution
