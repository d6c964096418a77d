// A store written before the current keys opens, keeps one row per key and takes the new keys.
#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/test_support.h"

#include <QDir>
#include <QTemporaryDir>

namespace kv::devserver::test {
namespace {

// Both pods are stored without a coach_user_id. The first has a user_id, which the upgrade copies
// over as the owner; the second has neither and must stay without one.
const std::string kLegacyPod = "4c000000-0000-4000-8000-00000000000c";
const std::string kStockPod = "4d000000-0000-4000-8000-00000000000d";

// Servers and direct Store connections take turns on one database file in a temporary directory.
// Whatever one leaves in the file is what the next one starts from, so the order of the steps in a
// test matters.
class StoreUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Starts a new server on the same directory each time, so a call after stop() acts as a
    // restart on the stored data.
    std::unique_ptr<DevServer> open() {
        DevServerOptions o;
        o.dataDir = dir.path();
        o.signingKey = sharedKey();
        auto s = std::make_unique<DevServer>(o);
        s->start();
        return s;
    }
    // Must name the file the server itself uses: a Store creates a missing file, so with another
    // name the tests would look at an empty database.
    std::string storePath() const { return QDir(dir.path()).filePath(QStringLiteral("devserver.sqlite")).toStdString(); }
    // EXPECT is used because ASSERT needs a function that returns void. A failed query is
    // therefore reported, but the test goes on with whatever data came back.
    static Json rows(DevServer& s, const std::string& query) {
        const Json r = s.execute(query);
        EXPECT_FALSE(r.contains("errors")) << r.dump();
        return r["data"];
    }

    // A store as the server left it before these keys: the old definitions, no pod owner
    // default, and the repeated rows the old keys let in.
    void writeOldStore() {
        {
            // A running server first builds the current tables and the parent rows (user, team,
            // session, players, pod) that the SQL below refers to; the store is aged only
            // afterwards.
            auto s = open();
            for (const char* q :
                 {"mutation { insert_user_one(object: {id: \"0a000000-0000-4000-8000-00000000000a\", name: \"Al\"}) { id } }",
                  "mutation { insert_teams_one(object: {id: \"1a000000-0000-4000-8000-00000000000a\", name: \"T\", "
                  "coach_user_id: \"0a000000-0000-4000-8000-00000000000a\"}) { id } }",
                  "mutation { insert_sessions_one(object: {id: \"3a000000-0000-4000-8000-00000000000a\", "
                  "user_id: \"0a000000-0000-4000-8000-00000000000a\"}) { id } }",
                  "mutation { insert_players(objects: [{id: \"2a000000-0000-4000-8000-0000000000a1\"}, "
                  "{id: \"2a000000-0000-4000-8000-0000000000a2\"}]) { affected_rows } }",
                  "mutation { insert_pod_one(object: {id: \"4a000000-0000-4000-8000-00000000000a\", name: \"P\", "
                  "coach_user_id: \"0a000000-0000-4000-8000-00000000000a\"}) { id } }"})
                rows(*s, q);
            // The server is stopped and destroyed at the end of this block, before the file is
            // opened directly.
            s->stop();
        }
        Store st(storePath());
        // Three keys are only dropped and two are built again with other columns, so the upgrade
        // meets both a missing key and one whose text differs. The trigger goes too, because the
        // upgrade fills in pod owners only when it is absent.
        for (const char* sql : {
                 "DROP INDEX session_teams_session_id_team_id_key",
                 "DROP INDEX metric_thresholds_team_id_key",
                 "DROP INDEX metric_profile_overrides_team_id_key",
                 "DROP INDEX unique_session_player",
                 "CREATE UNIQUE INDEX \"unique_session_player\" ON \"session_data\" (\"session_id\", \"player_id\")",
                 "DROP INDEX player_pod_assignments_session_id_pod_id_filename_key",
                 "CREATE UNIQUE INDEX \"player_pod_assignments_session_id_pod_id_filename_key\" ON "
                 "\"player_pod_assignments\" (\"session_id\", \"pod_id\", \"source_filename\")",
                 "DROP TRIGGER pod_owner_from_link",
             })
            st.exec(sql);
        // The assignment updated last was stored first: the update time decides, not the order.
        st.exec("INSERT INTO player_pod_assignments (id, session_id, pod_id, player_id, updated_at) VALUES "
                "('a1000000-0000-4000-8000-000000000001', '" + sessionA + "', '" + podA + "', '" + playerA2 +
                "', '2026-01-05T10:00:00.000Z'), "
                "('a1000000-0000-4000-8000-000000000002', '" + sessionA + "', '" + podA + "', '" + playerA1 +
                "', '2026-01-02T10:00:00.000Z'), "
                "('a1000000-0000-4000-8000-000000000003', '" + sessionA + "', '" + podA + "', '" + playerA1 +
                "', '2026-01-01T10:00:00.000Z')");
        // An ended assignment is history, outside the key.
        st.exec("INSERT INTO player_pod_assignments (id, session_id, pod_id, player_id, unassigned_at, updated_at) VALUES "
                "('a1000000-0000-4000-8000-000000000005', '" + sessionA + "', '" + podA + "', '" + playerA1 +
                "', '2026-01-06T10:00:00.000Z', '2026-01-06T10:00:00.000Z')");
        // The same session and pod as above but with a file name, which makes it a different key.
        // It must survive although its date is among the oldest.
        st.exec("INSERT INTO player_pod_assignments (id, session_id, pod_id, player_id, source_filename, updated_at) "
                "VALUES ('a1000000-0000-4000-8000-000000000004', '" + sessionA + "', '" + podA + "', '" + playerA1 +
                "', 'a.bin', '2026-01-01T10:00:00.000Z')");
        // No update time is given here, so the higher rowid decides and the second row is the one
        // to stay.
        st.exec("INSERT INTO session_teams (id, session_id, team_id) VALUES ('b1000000-0000-4000-8000-000000000001', '" +
                sessionA + "', '" + teamA + "'), ('b1000000-0000-4000-8000-000000000002', '" + sessionA + "', '" + teamA + "')");
        // The first two rows share the team key, and the February one wins although it was
        // inserted first. The third names a session, so it does not compete with them.
        st.exec("INSERT INTO metric_thresholds (id, team_id, session_id, sprint_threshold_ms, updated_at) VALUES "
                "('c1000000-0000-4000-8000-000000000001', '" + teamA + "', NULL, 6.0, '2026-02-01T10:00:00.000Z'), "
                "('c1000000-0000-4000-8000-000000000002', '" + teamA + "', NULL, 5.0, '2026-01-01T10:00:00.000Z'), "
                "('c1000000-0000-4000-8000-000000000003', '" + teamA + "', '" + sessionA + "', 7.0, NULL)");
        // Here the later date is on the row inserted second, the reverse of the thresholds above.
        st.exec("INSERT INTO metric_profile_overrides (id, team_id, label, updated_at) VALUES "
                "('d1000000-0000-4000-8000-000000000001', '" + teamA + "', 'old', '2026-01-01T10:00:00.000Z'), "
                "('d1000000-0000-4000-8000-000000000002', '" + teamA + "', 'new', '2026-03-01T10:00:00.000Z')");
        st.exec("INSERT INTO pod (id, name, user_id) VALUES ('" + kLegacyPod + "', 'Linked', '" + coachA + "')");
        st.exec("INSERT INTO pod (id, name) VALUES ('" + kStockPod + "', 'Stock')");
        // A user confirmed before the row took the column defaults.
        st.exec("INSERT INTO \"user\" (id, name, email) VALUES ('0b000000-0000-4000-8000-00000000000b', 'Nora', 'nora@example.com')");
        // A row without a drill. The old key on session and player would refuse any second row for
        // this player; the test later adds one with a drill.
        st.exec("INSERT INTO session_data (id, session_id, player_id, total_distance_m) VALUES "
                "('e1000000-0000-4000-8000-000000000001', '" + sessionA + "', '" + playerA1 + "', 100)");
    }

    // Deletes the directory when the fixture is destroyed, after the test body's own servers and
    // stores are gone.
    QTemporaryDir dir;
};

TEST_F(StoreUpgradeTest, AnOldStoreOpensWithOneRowPerKeyAndTheNewKeys) {
    writeOldStore();
    // The first pass upgrades the old store and the second starts on the result; both must meet
    // the same expectations.
    for (int start = 0; start < 2; ++start) { // a second start finds nothing left to do
        auto s = open();
        const Json pods = rows(*s, "query { player_pod_assignments(order_by: {id: asc}) { id player_id } }")["player_pod_assignments"];
        // Five assignments went in. Of the three open ones without a file only the one updated
        // last stays, which leaves 3 with the file's row and the ended one. ASSERT stops the test
        // before the indexing below could run past the end.
        ASSERT_EQ(pods.size(), 3u) << pods.dump();
        EXPECT_EQ(pods[0]["id"], "a1000000-0000-4000-8000-000000000001"); // the current one updated last
        EXPECT_EQ(pods[0]["player_id"], playerA2);
        EXPECT_EQ(pods[1]["id"], "a1000000-0000-4000-8000-000000000004"); // the file's own key
        EXPECT_EQ(pods[2]["id"], "a1000000-0000-4000-8000-000000000005"); // the ended one
        const Json teams = rows(*s, "query { session_teams { id } }")["session_teams"];
        ASSERT_EQ(teams.size(), 1u);
        EXPECT_EQ(teams[0]["id"], "b1000000-0000-4000-8000-000000000002"); // no update time: the newest
        const Json thresholds =
            rows(*s, "query { metric_thresholds(order_by: {id: asc}) { id } }")["metric_thresholds"];
        ASSERT_EQ(thresholds.size(), 2u);
        EXPECT_EQ(thresholds[0]["id"], "c1000000-0000-4000-8000-000000000001");
        EXPECT_EQ(thresholds[1]["id"], "c1000000-0000-4000-8000-000000000003"); // a session's row is no team row
        const Json overrides = rows(*s, "query { metric_profile_overrides { label } }")["metric_profile_overrides"];
        ASSERT_EQ(overrides.size(), 1u);
        EXPECT_EQ(overrides[0]["label"], "new");
        // A NULL does not satisfy _eq, so the user is found only if the upgrade has set both flags
        // to 0.
        const Json listed = rows(*s, "query { user(where: {name: {_eq: \"Nora\"}, disabled: {_eq: false}, is_demo: {_eq: false}}) "
                                     "{ created_at unsub_notifications } }")["user"];
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_TRUE(listed[0]["created_at"].is_string());
        const Json legacy = rows(*s, "query { pod(order_by: {name: asc}) { name coach_user_id } }")["pod"];
        // Sorted by name these are Linked, P and Stock; P had its owner from the start, so only
        // the outer two are checked.
        ASSERT_EQ(legacy.size(), 3u);
        EXPECT_EQ(legacy[0]["name"], "Linked");
        EXPECT_EQ(legacy[0]["coach_user_id"], coachA);
        EXPECT_EQ(legacy[2]["name"], "Stock");
        EXPECT_TRUE(legacy[2]["coach_user_id"].is_null());

        // The new keys hold: the same pod without a file again is refused, a split row of the
        // player who has a full-session row is not.
        const Json again = s->execute("mutation { insert_player_pod_assignments_one(object: {session_id: \"" + sessionA +
                                      "\", pod_id: \"" + podA + "\"}) { id } }");
        // Run through execute and not rows(), which would count the expected error as a failure.
        // As the insert is refused, the next pass still finds 3 assignments.
        EXPECT_NE(again.dump().find("Uniqueness violation"), std::string::npos) << again.dump();
        // Only in the first pass: the drill has a fixed id, and both rows are still stored when
        // the second pass starts.
        if (start == 0) {
            rows(*s, "mutation { insert_session_drills_one(object: {id: \"7a000000-0000-4000-8000-0000000000d1\", "
                     "session_id: \"" + sessionA + "\", name: \"Rondo\"}) { id } }");
            rows(*s, "mutation { insert_session_data_one(object: {session_id: \"" + sessionA + "\", player_id: \"" +
                         playerA1 + "\", drill_id: \"7a000000-0000-4000-8000-0000000000d1\"}) { id } }");
        }
        // The full-session row and the drill row make 2. In the second pass this also shows that a
        // restart does not take them for duplicates.
        EXPECT_EQ(rows(*s, "query { session_data { id } }")["session_data"].size(), 2u);
        s->stop();
    }
    // Each key is stored as the schema writes it, so the next start leaves it alone.
    Store st(storePath());
    for (const Table& t : Schema::instance().tables())
        for (const Constraint& c : t.constraints) {
            // Primary keys are skipped here as they are in upgradeStore, which handles the other
            // constraints through named indexes.
            if (c.primary) continue;
            const auto sql = st.query("SELECT sql FROM sqlite_master WHERE name = ?", {SqlValue::text(c.name)}).rows;
            ASSERT_EQ(sql.size(), 1u) << c.name;
            // The same text comparison decides in upgradeStore whether a key is left alone; any
            // difference would have it dropped and built again at the next start.
            EXPECT_EQ(sql[0][0].s, Schema::uniqueIndexStatement(t, c, false));
        }
}

// The indexes of the reads that the row rules and the app's lists filter and order by, each with
// a read that must go through it (not through a one-column index of a mostly empty column).
struct ReadIndex {
    const char* name;
    const char* table;
    // In index order from the left, since the comparison below is by position.
    std::vector<std::string> columns;
    const char* read;
};
// Built at the first call and kept, so the reference stays valid. The values 'u', 'a' and 'p' need
// no matching rows, because the reads are only planned and not run.
const std::vector<ReadIndex>& readIndexes() {
    static const std::vector<ReadIndex> list = {
        {"idx_sessions_user_id_deleted_at_start_time_created_at", "sessions", {"user_id", "deleted_at", "start_time", "created_at"},
         "SELECT id FROM sessions WHERE user_id = 'u' AND deleted_at IS NULL ORDER BY start_time DESC, created_at DESC"},
        {"idx_session_data_session_id_drill_id", "session_data", {"session_id", "drill_id"},
         "SELECT session_id, COUNT(*) FROM session_data WHERE session_id IN ('a', 'b') AND drill_id IS NULL GROUP BY session_id"},
        {"idx_session_data_session_id_pod_id", "session_data", {"session_id", "pod_id"},
         "SELECT id FROM session_data WHERE session_id = 'a' AND pod_id IS NULL"},
        {"idx_session_data_player_id_drill_id", "session_data", {"player_id", "drill_id"},
         "SELECT id FROM session_data WHERE player_id = 'p' AND drill_id IS NULL"},
    };
    return list;
}

void expectReadIndexes(Store& st) {
    for (const ReadIndex& ix : readIndexes()) {
        const auto owner = st.query("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?", {SqlValue::text(ix.name)}).rows;
        // A failed ASSERT leaves only this function: the remaining indexes go unchecked, but the
        // calling test continues.
        ASSERT_EQ(owner.size(), 1u) << ix.name << " is missing";
        EXPECT_EQ(owner[0][0].s, ix.table);
        std::vector<std::string> columns;
        for (const auto& r : st.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {SqlValue::text(ix.name)}).rows)
            columns.push_back(r[0].s);
        EXPECT_EQ(columns, ix.columns) << ix.name;
        std::string plan;
        // The last column of a plan row is its readable text, which names the index in use; the
        // rows are joined because a plan can have several.
        for (const auto& r : st.query(std::string("EXPLAIN QUERY PLAN ") + ix.read, {}).rows) plan += r.back().s + "\n";
        EXPECT_NE(plan.find(ix.name), std::string::npos) << ix.read << "\n" << plan;
    }
}

// Checks the indexes on a fresh store, drops them, and checks again after another start, which has
// to build the missing ones.
TEST_F(StoreUpgradeTest, TheReadIndexesAreThereAfterOpenAndAfterAnUpgrade) {
    open()->stop();
    {
        Store st(storePath());
        expectReadIndexes(st);
        // A store of a version without them.
        for (const ReadIndex& ix : readIndexes()) st.exec("DROP INDEX " + quoteIdent(ix.name));
        // Gives the next start a table that is not empty, so the index is built over existing data
        // and the final count can show that the row was kept.
        st.exec("INSERT INTO sessions (id, user_id) VALUES ('" + sessionA + "', '" + coachA + "')");
    }
    open()->stop();
    // Opened only after the second server has stopped, so it reads what that start left in the
    // file.
    Store st(storePath());
    expectReadIndexes(st);
    EXPECT_EQ(st.query("SELECT COUNT(*) FROM sessions", {}).rows[0][0].i, 1);
}

} // namespace
} // namespace kv::devserver::test
