#include "fuzz/fuzz_targets.h"

#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/store_upgrade.h"
#include "devserver/user_pool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kv::fuzz {

namespace {

using devserver::Column;
using devserver::Constraint;
using devserver::Schema;
using devserver::SqlValue;
using devserver::Store;
using devserver::Table;

// The bytes of the input one at a time; zeros once they are used up.
struct UpgradeBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// The server's start on the store: the upgrade, the create statements and the pool's tables in one
// transaction, as the GraphQL endpoint opens it.
void upgradeOpen(Store& store) {
    store.begin(true);
    try {
        (void)devserver::upgradeStore(store, Schema::instance());
        for (const std::string& sql : Schema::instance().createStatements()) store.exec(sql);
        devserver::UserPool::createTables(store);
        store.commit();
    } catch (...) {
        store.rollback();
        throw;
    }
}

// A table as an earlier version made it: the primary key and some of the columns, no other key.
struct UpgradeOldTable {
    const Table* table;
    std::vector<const Column*> columns;
};

SqlValue upgradeValue(UpgradeBytes& in) {
    static const char* const kTexts[] = {"", "a", "0a000000-0000-4000-8000-00000000000a", "0b000000-0000-4000-8000-00000000000b",
                                         "2024-06-01T10:00:00.000000+00:00", "{}", "[1]", "admin"};
    const uint8_t pick = in.next();
    switch (pick % 6) {
    case 0: return SqlValue::null();
    case 1: return SqlValue::integer(int64_t(pick / 6) - 4);
    case 2: return SqlValue::real(double(pick) / 8);
    case 3: {
        // A few bytes of the input as they are, UTF-8 or not.
        const size_t n = std::min<size_t>(in.next() % 12, in.size - std::min(in.at, in.size));
        std::string s(reinterpret_cast<const char*>(in.data + in.at), n);
        in.at += n;
        return SqlValue::text(std::move(s));
    }
    default: return SqlValue::text(kTexts[pick / 6 % std::size(kTexts)]);
    }
}

// Builds an old store from the input: tables of fewer columns, keys of other definitions (or the
// current ones), repeated rows, the pod trigger or not. What SQLite refuses of it is left out.
void upgradeBuildOld(Store& store, UpgradeBytes& in) {
    const std::vector<Table>& tables = Schema::instance().tables();
    std::vector<UpgradeOldTable> made;
    const auto ignoreRefusal = [&](const auto& run) {
        try {
            run();
        } catch (const devserver::SqlError&) {
        }
    };
    for (int ops = 0; ops < 200 && !in.done(); ++ops) {
        const uint8_t op = in.next();
        if (op % 4 == 0 || made.empty()) {
            const Table& t = tables[in.next() % tables.size()];
            UpgradeOldTable old{&t, {}};
            std::string sql = "CREATE TABLE IF NOT EXISTS " + devserver::quoteIdent(t.name) + " (";
            uint8_t bits = in.next();
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (i % 8 == 7) bits = in.next();
                const Column& c = t.columns[i];
                const bool key = std::find(t.primaryKey.begin(), t.primaryKey.end(), c.name) != t.primaryKey.end();
                if (!key && !(bits >> (i % 8) & 1)) continue;
                sql += (old.columns.empty() ? "" : ", ") + Schema::columnDefinition(c);
                old.columns.push_back(&c);
            }
            if (!t.primaryKey.empty()) {
                sql += ", PRIMARY KEY (";
                for (size_t i = 0; i < t.primaryKey.size(); ++i)
                    sql += (i ? ", " : "") + devserver::quoteIdent(t.primaryKey[i]);
                sql += ")";
            }
            sql += ")";
            bool created = false;
            ignoreRefusal([&] {
                store.exec(sql);
                created = true;
            });
            if (created) made.push_back(std::move(old));
        } else if (op % 4 == 1) {
            // A key of the table: its current definition, or another over some of its columns.
            const UpgradeOldTable& old = made[in.next() % made.size()];
            std::vector<const Constraint*> keys;
            for (const Constraint& c : old.table->constraints)
                if (!c.primary) keys.push_back(&c);
            if (keys.empty()) continue;
            const Constraint& c = *keys[in.next() % keys.size()];
            std::string sql;
            if (op & 4) {
                sql = Schema::uniqueIndexStatement(*old.table, c, false);
            } else {
                sql = "CREATE UNIQUE INDEX " + devserver::quoteIdent(c.name) + " ON " + devserver::quoteIdent(old.table->name) + " (";
                const uint8_t bits = in.next();
                bool any = false;
                for (size_t i = 0; i < old.columns.size(); ++i) {
                    if (!(bits >> (i % 8) & 1)) continue;
                    sql += (any ? ", " : "") + devserver::quoteIdent(old.columns[i]->name);
                    any = true;
                }
                if (!any) continue;
                sql += ")";
            }
            ignoreRefusal([&] { store.exec(sql); });
        } else if (op % 4 == 2) {
            const UpgradeOldTable& old = made[in.next() % made.size()];
            std::string names, marks;
            std::vector<SqlValue> values;
            for (const Column* c : old.columns) {
                if (c->generated()) continue;
                names += (values.empty() ? "" : ", ") + devserver::quoteIdent(c->name);
                marks += values.empty() ? "?" : ", ?";
                values.push_back(upgradeValue(in));
            }
            if (values.empty()) continue;
            const int copies = 1 + (op >> 2) % 3; // the same row again, as the old keys let in
            for (int k = 0; k < copies; ++k)
                ignoreRefusal([&] {
                    (void)store.query("INSERT INTO " + devserver::quoteIdent(old.table->name) + " (" + names + ") VALUES (" + marks + ")",
                                      values);
                });
        } else {
            ignoreRefusal([&] {
                store.exec("CREATE TRIGGER IF NOT EXISTS \"pod_owner_from_link\" AFTER INSERT ON \"pod\" BEGIN SELECT 1; END");
            });
        }
    }
}

} // namespace

// An odd first byte: the rest is the store file itself, which is opened and upgraded or refused
// with an error, never more. An even one: the rest builds a store as an earlier version wrote it
// (see upgradeBuildOld), which always upgrades.
int fuzzStoreUpgrade(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        static QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("devserver.sqlite"));
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) std::abort();
            file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
        }
        try {
            Store store(path.toStdString());
            // A damaged file may hold statements that never end.
            store.setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(2));
            upgradeOpen(store);
        } catch (const std::exception&) {
        }
        return 0;
    }
    Store store("");
    UpgradeBytes in{data + 1, size - 1};
    upgradeBuildOld(store, in);
    upgradeOpen(store);
    return 0;
}

} // namespace kv::fuzz
