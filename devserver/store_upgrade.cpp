#include "devserver/store_upgrade.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace kv::devserver {

namespace {

bool upgradeHasObject(Store& store, const char* type, const std::string& name) {
    return !store
                .query("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?",
                       {SqlValue::text(type), SqlValue::text(name)})
                .rows.empty();
}

// Deletes the rows that share a key with a more recently updated row (the newest insert
// when the table keeps no update time).
int64_t upgradeRemoveDuplicates(Store& store, const Table& t, const Constraint& c) {
    std::string where = "1";
    for (const auto& col : c.columns)
        if (std::find(c.nullEqualColumns.begin(), c.nullEqualColumns.end(), col) == c.nullEqualColumns.end())
            where += " AND " + quoteIdent(col) + " IS NOT NULL";
    if (!c.predicate.empty()) where += " AND (" + c.predicate + ")";
    const std::string order = t.column("updated_at") ? "\"updated_at\" DESC, rowid DESC" : "rowid DESC";
    store.exec("DELETE FROM " + quoteIdent(t.name) + " WHERE rowid IN (SELECT rid FROM (SELECT rowid AS rid, " +
               "row_number() OVER (PARTITION BY " + c.keySql() + " ORDER BY " + order + ") AS n FROM " +
               quoteIdent(t.name) + " WHERE " + where + ") WHERE n > 1)");
    return store.changes();
}

// Columns the schema has gained since the table was made are added (empty in the old rows).
void upgradeAddColumns(Store& store, const Table& t) {
    std::set<std::string> stored;
    for (const auto& r : store.query("SELECT name FROM pragma_table_xinfo(?)", {SqlValue::text(t.name)}).rows)
        stored.insert(r[0].s);
    for (const Column& c : t.columns)
        if (!stored.count(c.name))
            store.exec("ALTER TABLE " + quoteIdent(t.name) + " ADD COLUMN " + Schema::columnDefinition(c, true));
}

} // namespace

int64_t upgradeStore(Store& store, const Schema& schema) {
    int64_t removed = 0;
    for (const Table& t : schema.tables()) {
        if (!upgradeHasObject(store, "table", t.name)) continue;
        upgradeAddColumns(store, t);
        for (const Constraint& c : t.constraints) {
            if (c.primary) continue;
            const auto stored = store.query("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?",
                                            {SqlValue::text(c.name)});
            if (!stored.rows.empty() && stored.rows[0][0].s == Schema::uniqueIndexStatement(t, c, false)) continue;
            if (!stored.rows.empty()) store.exec("DROP INDEX " + quoteIdent(c.name));
            const int64_t n = upgradeRemoveDuplicates(store, t, c);
            if (n > 0)
                qInfo().noquote() << QStringLiteral("store upgrade: removed %1 row(s) of %2 that repeated the key %3")
                                         .arg(n)
                                         .arg(QString::fromStdString(t.name), QString::fromStdString(c.name));
            removed += n;
        }
    }
    // Pods stored before the owner default: the linked user owns a pod that names no owner.
    if (upgradeHasObject(store, "table", "pod") && !upgradeHasObject(store, "trigger", "pod_owner_from_link"))
        store.exec("UPDATE \"pod\" SET \"coach_user_id\" = \"user_id\" WHERE \"coach_user_id\" IS NULL AND "
                   "\"user_id\" IS NOT NULL");
    // A notification the list could not read: one without a date takes the time of the upgrade.
    if (upgradeHasObject(store, "table", "notification"))
        store.exec("UPDATE \"notification\" SET \"created_at\" = strftime('%Y-%m-%dT%H:%M:%S.000000+00:00', 'now') "
                   "WHERE \"created_at\" IS NULL");
    // Users confirmed before their row took the column defaults.
    if (upgradeHasObject(store, "table", "user"))
        store.exec("UPDATE \"user\" SET \"disabled\" = coalesce(\"disabled\", 0), \"is_demo\" = coalesce(\"is_demo\", 0), "
                   "\"unsub_notifications\" = coalesce(\"unsub_notifications\", 0), \"created_at\" = coalesce(\"created_at\", "
                   "strftime('%Y-%m-%dT%H:%M:%S.000000+00:00', 'now')) WHERE \"disabled\" IS NULL OR \"is_demo\" IS NULL OR "
                   "\"unsub_notifications\" IS NULL OR \"created_at\" IS NULL");
    return removed;
}

} // namespace kv::devserver
