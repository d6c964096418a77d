// An answer holds at most 100,000 rows over all its lists: a read past that is refused with a
// clear error instead of being built in memory; pages of it and aggregates over it are answered.
#include "devserver/store.h"
#include "devserver/test_support.h"

#include <QDir>
#include <QTemporaryDir>

namespace kv::devserver::test {
namespace {

// The second session; the first uses the shared id sessionA.
const std::string kBoundSessionB = "3b000000-0000-4000-8000-00000000000b";

// Runs a server on a folder of its own, because the rows are written straight into the store file:
// far too many to insert through requests one at a time.
class AnswerBoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The server is stopped before the store file is opened directly and started again only
        // after the block below has closed it, so the two do not hold the file together.
        server = start();
        server->stop();
        {
            // Two sessions of 50,001 segments each: either's list is within the bound, both are past it.
            Store st(QDir(dir.path()).filePath(QStringLiteral("devserver.sqlite")).toStdString());
            st.begin(true);
            st.exec("INSERT INTO \"user\" (id, name) VALUES ('" + coachA + "', 'Al')");
            st.exec("INSERT INTO sessions (id, user_id, name) VALUES ('" + sessionA + "', '" + coachA + "', 'A'), ('" +
                    kBoundSessionB + "', '" + coachA + "', 'B')");
            // Counts i from 1 to 100002 and gives odd numbers to the first session and even ones
            // to the second. The id ends in i as twelve hex digits, so 100002 becomes 0000000186a2
            // and no two ids are equal.
            st.exec("INSERT INTO session_segments (id, session_id, title, start) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                    "SELECT i + 1 FROM n WHERE i < 100002) SELECT printf('5e000000-0000-4000-8000-%012x', i), CASE WHEN i % 2 "
                    "THEN '" + sessionA + "' ELSE '" + kBoundSessionB + "' END, 'S', i FROM n");
            st.commit();
        }
        server = start();
    }

    std::unique_ptr<DevServer> start() {
        DevServerOptions o;
        o.dataDir = dir.path();
        o.signingKey = sharedKey();
        auto s = std::make_unique<DevServer>(o);
        s->start();
        return s;
    }

    // Declared before the server and therefore destroyed after it, so the folder is removed only
    // once the server is gone.
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
};

TEST_F(AnswerBoundTest, AReadPastTheBoundIsRefusedAndItsPagesAreAnswered) {
    struct Case {
        const char* what;
        std::string query;
        int64_t rows; // -1: refused
    };
    const std::string one = "session_segments(where: {session_id: {_eq: \"" + sessionA + "\"}}) { id }";
    // The refused reads come to 100002 rows, 2 + 100002, and 50001 + 1 + 50001 = 100003. Skipping
    // 2 of the 100002 leaves exactly 100000, which is still answered.
    const std::vector<Case> cases = {
        {"a whole root list", "query { session_segments { id } }", -1},
        {"nested lists that are past it together", "query { sessions { id session_segments { id } } }", -1},
        {"a root list and a nested one together", "query { " + one + " sessions(where: {id: {_eq: \"" + kBoundSessionB +
                                                       "\"}}) { id session_segments { id } } }", -1},
        {"one session's list", "query { " + one + " }", 50001},
        {"a page at the bound", "query { session_segments(limit: 100000, offset: 2) { id } }", 100000},
        {"nested pages", "query { sessions { id session_segments(limit: 10, order_by: {start: desc}) { id } } }", 2 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json r = server->execute(c.query);
        if (c.rows < 0) {
            ASSERT_TRUE(r.contains("errors")) << r.dump().substr(0, 300);
            EXPECT_EQ(r["errors"][0]["message"], "the answer would hold more than 100000 rows; read fewer at a time (limit and offset)");
            EXPECT_EQ(r["errors"][0]["extensions"]["code"], "validation-failed");
            EXPECT_FALSE(r.contains("data"));
            continue;
        }
        ASSERT_FALSE(r.contains("errors")) << r.dump().substr(0, 300);
        // Counts as the bound does, root rows plus the rows of nested lists: the nested pages give
        // 2 sessions and 10 segments under each, 22 in all.
        int64_t rows = 0;
        for (const auto& [name, list] : r["data"].items()) {
            rows += int64_t(list.size());
            for (const auto& row : list)
                if (row.contains("session_segments")) rows += int64_t(row["session_segments"].size());
        }
        EXPECT_EQ(rows, c.rows);
    }
    // Counting the rows is no list of them.
    const Json count = server->execute("query { session_segments_aggregate { aggregate { count } } }");
    EXPECT_EQ(count["data"]["session_segments_aggregate"]["aggregate"]["count"], 100002) << count.dump();
}

} // namespace
} // namespace kv::devserver::test
