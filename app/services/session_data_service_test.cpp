/*
 * Checks the session row store, and the segment pipelines that write through it, against a
 * development GraphQL server that the fixture starts afresh for each test. Steady synthetic GPS
 * points are turned into a row by the same calculator the pipelines use, the row is sent through
 * the store with a coach's token, and the outcome is read back through the store or directly from
 * the server. The server holds the state the steps of a test share, so later expectations build on
 * earlier writes and the steps cannot be reordered freely. Failures of the backend are produced by
 * pointing a second store at a closed port.
 */
#include "app/services/session_data_service.h"

#include "app/graphql/http/graph_http_client.h"
#include "app/services/backend_rows_test_support.h"
#include "app/services/gps_cache_service.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_test_support.h"
#include "devserver/devserver.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <QSet>
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <map>

namespace kv {
namespace {

using SPS = SegmentProcessingService;

using test::sessionBackendClient;

// A row of the calculator as the pipelines store it: toMap without id and nulls.
Json sessionDataRowMap(const SessionDataModel& m) {
    Json map = m.toMap();
    map.erase("id");
    // erase returns the iterator after the removed entry, so the loop advances by itself only when
    // the entry stays. Dropping the nulls means that columns the calculator left unset are not
    // sent as explicit nulls.
    for (auto it = map.begin(); it != map.end();) it = it->is_null() ? map.erase(it) : std::next(it);
    return map;
}

std::vector<GPSDataPoint> sessionDataPoints(size_t n, double speed) { return test::steadyPoints(n, speed, DateTime::utc(2024, 6, 1, 10), true); }

// googletest builds a new fixture object for each test, so the server, the ids and the log
// directory are not carried over. Tests may therefore expect exact row counts over a whole table.
class SessionDataServiceTest : public ::testing::Test {
protected:
    // The log path is set before a store is used, so the lines written during a test go to its own
    // temporary directory. The server must be running before the token is minted and before the
    // first insert.
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        qputenv("KV_SYNC_LOG", logDir.filePath("sync.log").toLocal8Bit());
        server = std::make_unique<devserver::DevServer>();
        server->start();
        // The token is for the same user id that owns the sessions and players inserted below, so
        // the client reads and writes as their coach while the seed rows go in through the server
        // itself.
        devserver::TokenSpec spec;
        spec.userId = coach;
        spec.allowedRoles = {"coach"};
        client = sessionBackendClient(server->graphqlUrl(), server->mintToken(spec));
        // The dates fix the order that the reads and the rebuild of the best depend on: older is
        // 20 May, gone 25 May, session 1 June. The middle one carries a deleted_at, so a read that
        // forgets that filter returns a row too many.
        session = insert("sessions", {{"name", "Match"}, {"user_id", coach}, {"date", "2024-06-01T10:00:00Z"}});
        older = insert("sessions", {{"name", "Training"}, {"user_id", coach}, {"date", "2024-05-20T10:00:00Z"}});
        gone = insert("sessions", {{"name", "Deleted"}, {"user_id", coach}, {"date", "2024-05-25T10:00:00Z"},
                                   {"deleted_at", "2024-05-26T10:00:00Z"}});
        playerA = insert("players", {{"first_name", "Ann"}, {"coach_id", coach}});
        playerB = insert("players", {{"first_name", "Ben"}, {"coach_id", coach}});
        // The two players cover both sides of the position override: "CB" replaces what a row
        // brings, while the empty string must leave the row's own position alone.
        insert("session_players", {{"session_id", session}, {"player_id", playerA}, {"position", "CB"}});
        insert("session_players", {{"session_id", session}, {"player_id", playerB}, {"position", ""}});
        pod = insert("pod", {{"name", "Pod 7"}});
    }
    // The variable belongs to the process and outlives the fixture, so it is removed here;
    // otherwise it would keep naming a directory that is deleted with logDir.
    void TearDown() override {
        server->stop();
        qunsetenv("KV_SYNC_LOG");
    }

    std::string insert(const std::string& table, const Json& object) { return test::insertedId(*server, table, object); }
    // Asks the server directly instead of going through the store under test, so a mistake in the
    // store's reads cannot hide a mistake in its writes.
    Json adminQuery(const std::string& q) { return server->execute(q)["data"]; }

    // Yields a full-session row, as no drill is given; tests that need a split row set drill_id
    // and full_or_drill on the result. The default 600 points are one minute of running, so two
    // rows for the same player differ through the speed alone.
    Json computedRow(const std::string& player, const std::string& inSession, double speed, size_t n = 600) {
        const auto pts = sessionDataPoints(n, speed);
        return sessionDataRowMap(SPS::calculateSegmentMetrics(pts, QString::fromStdString(player), std::nullopt, 75.0,
                                                              "Full", QString::fromStdString(inSession), std::nullopt));
    }

    const std::string coach = "0b6b7a76-8c4e-4e0e-9a51-9a7f2f7f0c01";
    QTemporaryDir logDir;
    std::unique_ptr<devserver::DevServer> server;
    std::shared_ptr<GraphQLClient> client;
    std::string session, older, gone, playerA, playerB, pod;
};

TEST_F(SessionDataServiceTest, UpsertStoresTheComputedRowAndKeepsWhatAConflictMustNotReplace) {
    SessionDataService store(fixedClient(client));
    Json row = computedRow(playerA, session, 3.0);
    row["position"] = "GK"; // the session player's position wins
    // This write goes through saveSessionData because the log is checked at the end of the test;
    // the later ones use upsertSessionData.
    const auto id = test::runTask(store.saveSessionData(row));
    ASSERT_TRUE(id);
    auto rows = test::runTask(store.getSessionDataBySession(QString::fromStdString(session)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, *id);
    EXPECT_EQ(rows[0].position, "CB");
    EXPECT_NEAR(*rows[0].total_distance_m, row["total_distance_m"].get<double>(), 1e-9);
    EXPECT_EQ(rows[0].full_or_drill, "FULL");
    EXPECT_EQ((*rows[0].detailed_metrics)["provider"], "korvane");
    const auto created = rows[0].created_at;

    // The same player again: one row, new figures, stored position and creation time kept.
    Json again = computedRow(playerA, session, 5.0);
    // The positions are cached per session, so those read for the first save are dropped here. The
    // position is then changed between the two upserts: finding "ST" afterwards shows that the
    // second upsert did not put "CB" back.
    store.invalidateSessionPlayerPositionCache(QString::fromStdString(session));
    test::runTask(store.updatePositionForPlayer(QString::fromStdString(playerA), QStringLiteral("ST"),
                                                QString::fromStdString(session)));
    // Getting the first id back shows that the write met the existing key and updated that row.
    // The speed went from 3 to 5 m/s, so the distance checked below can only match if the figures
    // were replaced.
    EXPECT_EQ(test::runTask(store.upsertSessionData(again)), *id);
    rows = test::runTask(store.getSessionDataBySession(QString::fromStdString(session)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(*rows[0].total_distance_m, again["total_distance_m"].get<double>(), 1e-9);
    EXPECT_EQ(rows[0].position, "ST");
    EXPECT_EQ(rows[0].created_at, created);

    // An empty session-player position does not override; a null id is not sent.
    Json b = computedRow(playerB, session, 2.0);
    b["position"] = "LW";
    b["id"] = nullptr;
    ASSERT_TRUE(test::runTask(store.upsertSessionData(b)));
    rows = test::runTask(store.getSessionDataBySession(QString::fromStdString(session)));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].player_id, QString::fromStdString(playerB)); // newest first
    EXPECT_EQ(rows[0].position, "LW");

    QFile log(SessionDataService::syncLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("[SessionDataSvc] upsert succeeded with id=" + id->toStdString()).c_str()));
}

TEST_F(SessionDataServiceTest, ReadsByPlayerAndForComparison) {
    SessionDataService store(fixedClient(client));
    // The session is part of the row's key, so the same player gets three separate rows here, one
    // of them in the deleted session.
    for (const auto& s : {session, older, gone}) test::runTask(store.upsertSessionData(computedRow(playerA, s, 3.0)));
    const std::string drill = insert("session_drills", {{"session_id", older}, {"name", "Rondo"}});
    // Player B has nothing but this split row, which lets the by-player read below show that split
    // rows are left out: a full row of his would hide the difference.
    Json drillRow = computedRow(playerB, older, 4.0);
    drillRow["drill_id"] = drill;
    drillRow["full_or_drill"] = "DRILL";
    test::runTask(store.upsertSessionData(drillRow));

    const auto rows = test::runTask(store.getSessionDataByPlayer(QString::fromStdString(playerA), 10));
    ASSERT_EQ(rows.size(), 2u); // the deleted session's row is left out
    EXPECT_EQ(rows[0].session_id, QString::fromStdString(session)); // newest session first
    EXPECT_EQ(rows[1].session_name, "Training");
    EXPECT_EQ(test::runTask(store.getSessionDataByPlayer(QString::fromStdString(playerA), 1)).size(), 1u);
    // The bound falls between the two remaining sessions, 20 May and 1 June, so one row is left
    // although the limit of 10 would admit both.
    EXPECT_EQ(test::runTask(store.getSessionDataByPlayer(QString::fromStdString(playerA), 10,
                                                         DateTime::utc(2024, 5, 30)))
                  .size(),
              1u);
    EXPECT_TRUE(test::runTask(store.getSessionDataByPlayer(QString::fromStdString(playerB), 10)).empty()); // drill only

    // An empty list of sessions has to give an empty result, not the rows of every session.
    EXPECT_TRUE(test::runTask(store.getCompareSessionData({})).empty());
    const auto compared = test::runTask(
        store.getCompareSessionData({QString::fromStdString(session), QString::fromStdString(older)}));
    EXPECT_EQ(compared.size(), 2u); // the drill row is left out
    for (const auto& row : compared) EXPECT_NE(row.full_or_drill, "DRILL");
}

TEST_F(SessionDataServiceTest, ComparisonReadsEveryFullRowPastOnePage) {
    // 810 players with a full row and two split rows each in the newer session: the older
    // session's row still arrives.
    Json players = Json::array();
    // The numbers are chosen to outgrow one reply: 810 players with three rows each make 2430 rows
    // in the newer session, of which 810 are full ones. The older session adds one more, hence the
    // 811 expected below.
    for (int i = 0; i < 810; ++i) players.push_back({{"first_name", "P" + std::to_string(i)}, {"coach_id", coach}});
    const Json made = server->execute("mutation($o: [players_insert_input!]!) { insert_players(objects: $o) { returning { id } } }",
                                      Json{{"o", players}});
    ASSERT_FALSE(made.contains("errors")) << made.dump();
    const std::string d1 = insert("session_drills", {{"session_id", session}, {"name", "One"}});
    const std::string d2 = insert("session_drills", {{"session_id", session}, {"name", "Two"}});
    // All rows go in with one request and may share a creation time. Paging by that time alone
    // could then repeat or skip rows at a page border, which is why the count and the distinct ids
    // are both checked.
    Json rows = Json::array();
    for (const Json& p : made["data"]["insert_players"]["returning"]) {
        rows.push_back({{"session_id", session}, {"player_id", p["id"]}, {"full_or_drill", "FULL"}});
        for (const auto& d : {d1, d2})
            rows.push_back({{"session_id", session}, {"player_id", p["id"]}, {"full_or_drill", "DRILL"}, {"drill_id", d}});
    }
    const Json r = server->execute("mutation($o: [session_data_insert_input!]!) { insert_session_data(objects: $o) { affected_rows } }",
                                   Json{{"o", rows}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    // A null full_or_drill counts as a full-session row, so a filter that asks for "FULL" alone
    // would lose it. The creation time in 2020 puts it last in newest-first order, on the page
    // that is lost if reading stops early.
    Json oldRow = {{"session_id", older}, {"player_id", playerB}, {"full_or_drill", nullptr}, {"created_at", "2020-01-01T00:00:00Z"}};
    insert("session_data", oldRow);

    SessionDataService store(fixedClient(client));
    const auto compared = test::runTask(
        store.getCompareSessionData({QString::fromStdString(session), QString::fromStdString(older)}));
    ASSERT_EQ(compared.size(), 811u);
    EXPECT_EQ(compared.back().session_id, QString::fromStdString(older));
    QSet<QString> ids;
    for (const auto& row : compared) ids.insert(*row.id);
    EXPECT_EQ(ids.size(), 811); // no row twice across the pages
}

TEST_F(SessionDataServiceTest, UpdatesAndDeletions) {
    SessionDataService store(fixedClient(client));
    const auto id = *test::runTask(store.upsertSessionData(computedRow(playerA, session, 3.0)));
    // A single field is sent, and the value is then read from the server because the reply carries
    // the row's identifying fields and not the changed one.
    const Json updated = test::runTask(store.updateSessionData(id, Json{{"momentum_peak", 612.5}}));
    EXPECT_EQ(updated["id"], id.toStdString());
    const Json stored = adminQuery("query { session_data { momentum_peak } }");
    EXPECT_DOUBLE_EQ(stored["session_data"][0]["momentum_peak"].get<double>(), 612.5);
    try {
        // No row has this id. The backend answers such an update with null instead of an error, so
        // the store has to turn that into an exception or the caller would take it for a success.
        test::runTask(store.updateSessionData(QStringLiteral("5d1b0d3c-0000-4000-8000-000000000000"), Json::object()));
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("update_session_data_by_pk returned null — row "));
    }
    EXPECT_EQ(test::runTask(store.reassignPodForPlayer(QString::fromStdString(pod), QString::fromStdString(playerA),
                                                       QString::fromStdString(session))),
              1);
    EXPECT_EQ(adminQuery("query { session_data { pod_id } }")["session_data"][0]["pod_id"], pod);
    // The player has just a full-session row, so no drill row is removed. The next deletion still
    // finding one row shows that this call left the full row alone.
    EXPECT_EQ(test::runTask(store.deleteDrillSessionData(QString::fromStdString(session), QString::fromStdString(playerA))),
              0);
    EXPECT_EQ(test::runTask(store.deleteSessionDataBySessionAndPlayer(QString::fromStdString(session),
                                                                      QString::fromStdString(playerA))),
              1);
    EXPECT_TRUE(test::runTask(store.getSessionDataBySession(QString::fromStdString(session))).empty());
}

TEST_F(SessionDataServiceTest, APlayersFullSessionRowAndSplitRowsAreKeptApart) {
    SessionDataService store(fixedClient(client));
    const QString s = QString::fromStdString(session), a = QString::fromStdString(playerA);
    const std::string rondo = insert("session_drills", {{"session_id", session}, {"name", "Rondo"}});
    const std::string sprints = insert("session_drills", {{"session_id", session}, {"name", "Sprints"}});
    // Uses 300 points, half of a full row's. The drill id is what gives the row its own key;
    // without it the upsert would land on the player's full-session row and overwrite it.
    const auto split = [&](const std::string& drill, double speed) {
        Json row = computedRow(playerA, session, speed, 300);
        row["drill_id"] = drill;
        row["full_or_drill"] = "DRILL";
        return row;
    };
    // Keyed by drill, which is enough as this test stores rows for one player. A row without a
    // distance shows up as -1, which no computed distance can equal.
    const auto distances = [&] {
        std::map<std::string, double> out; // drill ("" for the full-session row) -> distance
        for (const auto& r : test::runTask(store.getSessionDataBySession(s)))
            out[r.drill_id.value_or(QString()).toStdString()] = r.total_distance_m.value_or(-1);
        return out;
    };
    const Json full = computedRow(playerA, session, 3.0);
    const auto fullId = test::runTask(store.upsertSessionData(full));
    const auto splitId = test::runTask(store.upsertSessionData(split(rondo, 4.0)));
    ASSERT_TRUE(fullId && splitId);
    EXPECT_NE(*fullId, *splitId);
    // Each row is upserted on its own key: the split again, then the full-session row again.
    EXPECT_EQ(test::runTask(store.upsertSessionData(split(rondo, 5.0))), splitId);
    EXPECT_EQ(test::runTask(store.upsertSessionData(full)), fullId);
    auto stored = distances();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(stored[""], full["total_distance_m"].get<double>(), 1e-9);
    EXPECT_NEAR(stored[rondo], split(rondo, 5.0)["total_distance_m"].get<double>(), 1e-9);

    // One request with both kinds of row: each lands on its own key.
    const auto ids = test::runTask(store.replaceSessionData(std::nullopt, {full, split(rondo, 6.0), split(sprints, 2.0)}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], *fullId);
    EXPECT_EQ(ids[1], *splitId);
    EXPECT_EQ(distances().size(), 3u);

    // Saving the full-session row from the splits' points replaces them.
    int drillsDeleted = 0;
    // No existing id is passed, so the full row is found through its key and keeps its id. The two
    // rows counted as deleted are the rondo and the sprints split.
    EXPECT_EQ(test::runTask(store.saveFullRowReplacingDrills(s, a, full, std::nullopt, &drillsDeleted)), fullId);
    EXPECT_EQ(drillsDeleted, 2);
    EXPECT_EQ(distances().size(), 1u);
}

TEST_F(SessionDataServiceTest, FailedReadsThrowAndAFailedPositionLookupIsCachedEmpty) {
    // Listening on port 0 lets the system choose a free port; closing the socket again leaves a
    // port where nothing answers, so the request fails at once and does not wait for a timeout.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    SessionDataService down(fixedClient(sessionBackendClient(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(closed), "x")));
    // A failed read is an error, never an empty list (a player with no data is not one who ran 0 m).
    EXPECT_THROW(test::runTask(down.getSessionDataBySession(QString::fromStdString(session))), OperationException);
    EXPECT_THROW(test::runTask(down.getSessionDataByPlayer(QString::fromStdString(playerA), 5)), OperationException);
    // The position lookup is the exception to the rule above: a failure gives an empty map, so a
    // row can still be saved with the position it brings.
    EXPECT_TRUE(test::runTask(down.getSessionPlayerPositions(QString::fromStdString(session))).empty());

    // The cache belongs to each store object, so the empty result kept by the failed one does not
    // reach this one. Both players are listed, including the one whose position is empty.
    SessionDataService store(fixedClient(client));
    EXPECT_EQ(test::runTask(store.getSessionPlayerPositions(QString::fromStdString(session))).size(), 2u);
}

// ---- Personal bests -----------------------------------------------------------------------------

TEST_F(SessionDataServiceTest, OfferedTopSpeedsAreJudgedBeforeTheyBecomeABest) {
    SessionDataService store(fixedClient(client));
    const QString a = QString::fromStdString(playerA);
    const DateTime when = DateTime::utc(2024, 6, 1, 12);
    EXPECT_TRUE(test::runTask(store.getPlayerPersonalBests({})).empty());
    EXPECT_TRUE(test::runTask(store.getPlayerPersonalBests({a})).empty()); // no best yet
    // The cases run in order against the same player, each judged against the best the previous
    // ones left. With 9.0 stored the limit is 1.25 × 9 = 11.25, so 11.3 is refused and 11.2
    // accepted. The step from 4.0 to 9.0 more than doubles the best but passes, because the stored
    // value is below 5.
    struct Case {
        double offered;
        PersonalBestVerdict verdict;
        double bestAfter;
    } cases[] = {
        {13.0, PersonalBestVerdict::kImplausibleSpeed, 0}, // none stored: only the ceiling applies
        {4.0, PersonalBestVerdict::kAccepted, 4.0},
        {9.0, PersonalBestVerdict::kAccepted, 9.0},        // below 5 m/s there is no jump limit
        {9.0, PersonalBestVerdict::kAccepted, 9.0},        // not above: nothing written
        {11.3, PersonalBestVerdict::kImplausibleJump, 9.0}, // above 1.25 × 9
        {11.2, PersonalBestVerdict::kAccepted, 11.2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::runTask(store.assessAndUpdatePlayerPB(a, c.offered, when)), c.verdict) << c.offered;
        const auto bests = test::runTask(store.getPlayerPersonalBests({a}));
        // A bestAfter of 0 stands for no best at all: such a player is missing from the returned
        // map instead of appearing with a zero.
        if (c.bestAfter > 0) {
            ASSERT_EQ(bests.size(), 1u);
            EXPECT_DOUBLE_EQ(bests.at(a), c.bestAfter);
        } else {
            EXPECT_TRUE(bests.empty());
        }
    }
    const Json p = adminQuery("query { players(where: {first_name: {_eq: \"Ann\"}}) { last_max_speed_date } }");
    EXPECT_TRUE(QString::fromStdString(p["players"][0]["last_max_speed_date"].get<std::string>()).startsWith("2024-06-01T12:00:00"));
}

TEST_F(SessionDataServiceTest, RebuildingTheBestPassesOverImplausibleSpikes) {
    SessionDataService store(fixedClient(client));
    const QString a = QString::fromStdString(playerA);
    EXPECT_EQ(test::runTask(store.recalculatePlayerPB(a)).message, "No session data found for player");
    // Three rows, oldest first: 7.5 m/s, a 40 m/s spike, 8.1 m/s.
    std::vector<QString> ids;
    // The spike sits between two plausible speeds, so the rebuild has to pass over it and still go
    // on to the later 8.1. Were the 40 taken as the best, 8.1 could no longer replace it.
    for (const auto& [s, top] : {std::pair{older, 7.5}, std::pair{gone, 40.0}, std::pair{session, 8.1}}) {
        // The row is computed at 3 m/s and its top speed then overwritten, so the rebuild is
        // judged on the stored max_speed_ms alone.
        Json row = computedRow(playerA, s, 3.0);
        row["max_speed_ms"] = top;
        ids.push_back(*test::runTask(store.upsertSessionData(row)));
    }
    const auto r = test::runTask(store.recalculatePlayerPB(a));
    // All three rows are counted as updated, including the one in the deleted session, which the
    // by-player read would leave out.
    EXPECT_EQ(r, (PBRecalculationResult{3, 1, "Recalculated PB to 8.10 m/s, updated 3 sessions", 8.1}));
    EXPECT_DOUBLE_EQ(test::runTask(store.getPlayerPersonalBests({a})).at(a), 8.1);
    const Json rows = adminQuery("query { session_data(order_by: {max_speed_ms: asc}) { personal_max_percentage } }");
    // Sorted by top speed, index 0 is the 7.5 row at about 92.6 % and index 2 the spike at about
    // 493.8 %. A speed refused as the best still gets its percentage, so values above 100 can
    // occur.
    EXPECT_NEAR(rows["session_data"][0]["personal_max_percentage"].get<double>(), 7.5 / 8.1 * 100, 1e-9);
    EXPECT_NEAR(rows["session_data"][2]["personal_max_percentage"].get<double>(), 40 / 8.1 * 100, 1e-9);

    // No positive top speed: nothing written.
    const QString b = QString::fromStdString(playerB);
    // Standing still gives a top speed of 0, which cannot serve as a best: dividing by it would
    // leave the percentages undefined.
    Json zero = computedRow(playerB, session, 0.0);
    test::runTask(store.upsertSessionData(zero));
    EXPECT_EQ(test::runTask(store.recalculatePlayerPB(b)), (PBRecalculationResult{0, 0, "No valid max speed data found"}));

    // Unreachable backend: a result with a message, no throw.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    SessionDataService down(fixedClient(sessionBackendClient(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(closed), "x")));
    const auto failed = test::runTask(down.recalculatePlayerPB(a));
    EXPECT_EQ(failed.playersUpdated + failed.sessionsUpdated, 0);
    EXPECT_FALSE(failed.message.isEmpty());
}

TEST_F(SessionDataServiceTest, ChartCacheRowsAreStoredThroughTheBackend) {
    SessionDataService store(fixedClient(client));
    // Every tenth point is kept for the chart. Indexes 0, 10, ... 6000 make 601 rows; the one
    // point beyond 6000 is there so that the last point falls on a kept index.
    const auto pts = sessionDataPoints(6001, 4.2);
    // The session row is stored first because the chart rows are attached to its id.
    const auto id = *test::runTask(store.upsertSessionData(computedRow(playerA, session, 4.2)));
    test::RawStoreSession cloud(*server);
    SPS service(cloud.store, std::make_shared<SessionDataService>(fixedClient(client)));
    int last = 0;
    const int n = test::runTask(service.cacheGpsPoints(pts, [&](int built, int) { last = built; },
                                                       QString::fromStdString(playerA), QString::fromStdString(pod), id,
                                                       SpeedBandScheme{}, MetricThresholds::defaults()));
    EXPECT_EQ(n, 601);
    EXPECT_EQ(last, 601);
    const Json stored = adminQuery(
        "query { gps_data_points_cache(order_by: {sequence_index: desc}, limit: 1) { sequence_index elapsed_seconds "
        "distance_cumulative pod_id is_hie } gps_data_points_cache_aggregate { aggregate { count } } }");
    EXPECT_EQ(stored["gps_data_points_cache_aggregate"]["aggregate"]["count"], 601);
    const Json& lastRow = stored["gps_data_points_cache"][0];
    // A kept point retains its index in the full recording, so the last row carries 6000 and not
    // 600.
    EXPECT_EQ(lastRow["sequence_index"], 6000);
    EXPECT_DOUBLE_EQ(lastRow["elapsed_seconds"].get<double>(), 600.0);
    // The distance runs over all 6001 points, giving 2520.42 m. Summing just the 601 kept ones
    // would give about 252 m, so it must be accumulated before the thinning.
    EXPECT_NEAR(lastRow["distance_cumulative"].get<double>(), 6001 * 0.42, 1e-6);
    EXPECT_EQ(lastRow["pod_id"], pod);
    EXPECT_EQ(lastRow["is_hie"], false);
}

TEST_F(SessionDataServiceTest, FullSessionPipelineSavesTheRowTheRawKeyAndTheCache) {
    auto data = std::make_shared<SessionDataService>(fixedClient(client));
    test::RawStoreSession cloud(*server);
    SPS service(cloud.store, data);
    std::vector<SyncStage> stages;
    std::optional<QString> lastError, lastWarning;
    // Repeated reports of a stage are collapsed, so the list shows the order of stages however
    // often each one reports. An error is kept once seen, while the warning is overwritten by each
    // report and ends as that of the last one.
    auto progress = [&](const SyncProgress& p) {
        if (stages.empty() || stages.back() != p.stage) stages.push_back(p.stage);
        if (p.error) lastError = p.error;
        lastWarning = p.warning;
    };
    // Too few points: an error progress, nothing saved.
    for (size_t n : {size_t(0), size_t(1)}) {
        stages.clear();
        EXPECT_FALSE(test::runTask(service.processFullSessionWithProgress(
            sessionDataPoints(n, 3.0), progress, QString::fromStdString(playerA), 75.0, std::nullopt, std::nullopt,
            QString::fromStdString(session), std::nullopt, std::nullopt, std::nullopt)));
        EXPECT_EQ(stages, std::vector<SyncStage>{SyncStage::error});
    }
    // This is the error of the second pass, with one point; the run with no points came before it
    // and its message has been replaced.
    EXPECT_TRUE(lastError->contains("1 GPS point"));
    EXPECT_TRUE(adminQuery("query { session_data { id } }")["session_data"].empty());

    stages.clear();
    const auto id = test::runTask(service.processFullSessionWithProgress(
        sessionDataPoints(2500, 4.0), progress, QString::fromStdString(playerA), 75.0, std::nullopt,
        QStringLiteral("Pod 9"), QString::fromStdString(session), QStringLiteral("MATCH"), QStringLiteral("log.bin"),
        std::nullopt));
    ASSERT_TRUE(id);
    EXPECT_EQ(stages, (std::vector<SyncStage>{SyncStage::loading, SyncStage::processing, SyncStage::uploading,
                                              SyncStage::caching, SyncStage::complete}));
    EXPECT_FALSE(lastWarning);
    const Json row = adminQuery("query { session_data { raw_data_url data_source source_filename pod_label "
                                "full_or_drill } gps_data_points_cache_aggregate { aggregate { count } } }");
    const QString rawKey = QString::fromStdString(row["session_data"][0]["raw_data_url"].get<std::string>());
    EXPECT_TRUE(rawKey.startsWith("gps_data/"));
    // The stored key is followed back to the recording to show that it can be used. The raw object
    // holds all 2500 points, while the chart cache keeps 250 of them, indexes 0 to 2490.
    const auto raw = test::runTask(GpsCacheService(fixedClient(client), cloud.store).downloadAndParseGpsData(rawKey));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 2500u);
    EXPECT_EQ(row["session_data"][0]["data_source"], "pod");
    EXPECT_EQ(row["session_data"][0]["source_filename"], "log.bin");
    EXPECT_EQ(row["session_data"][0]["pod_label"], "Pod 9");
    EXPECT_EQ(row["gps_data_points_cache_aggregate"]["aggregate"]["count"], 250);

    // A failed upload: the row is saved without a raw key, the cache rebuilt (not doubled).
    test::runTask(cloud.auth->signOut());
    // Signing out makes the upload fail, while the row still goes through the coach's client. It
    // is the same player and session, so the id stays the same, and 250 chart rows instead of 500
    // show that the old ones were replaced.
    const auto again = test::runTask(service.processFullSessionWithProgress(
        sessionDataPoints(2500, 4.0), progress, QString::fromStdString(playerA), 75.0, std::nullopt, std::nullopt,
        QString::fromStdString(session), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(again, id);
    EXPECT_EQ(adminQuery("query { gps_data_points_cache_aggregate { aggregate { count } } }")
                  ["gps_data_points_cache_aggregate"]["aggregate"]["count"],
              250);
}

TEST_F(SessionDataServiceTest, ProcessFullSessionUpdatesInPlaceAndOffersTheBest) {
    auto data = std::make_shared<SessionDataService>(fixedClient(client));
    test::RawStoreSession cloud(*server);
    SPS service(cloud.store, data);
    const QString a = QString::fromStdString(playerA), s = QString::fromStdString(session);
    // No row id is passed, so this run goes through the upsert and offers the top speed of 6.0 as
    // the player's best.
    const auto id = test::runTask(service.processFullSession(sessionDataPoints(600, 6.0), a, std::nullopt, s,
                                                             std::nullopt));
    ASSERT_TRUE(id);
    EXPECT_DOUBLE_EQ(test::runTask(data->getPlayerPersonalBests({a})).at(a), 6.0);
    // Passing the row's id updates that row in place. The row's top speed becomes 7.0 but the best
    // stays at 6.0, although 7.0 is within the 1.25 × 6 = 7.5 jump limit and would have been
    // accepted if offered.
    EXPECT_EQ(test::runTask(service.processFullSession(sessionDataPoints(600, 7.0), a, std::nullopt, s, std::nullopt,
                                                       *id, 80.0)),
              *id);
    const Json row = adminQuery("query { session_data { max_speed_ms session_id } }")["session_data"];
    ASSERT_EQ(row.size(), 1u);
    EXPECT_DOUBLE_EQ(row[0]["max_speed_ms"].get<double>(), 7.0);
    EXPECT_DOUBLE_EQ(test::runTask(data->getPlayerPersonalBests({a})).at(a), 6.0); // not touched in place
    // With no points there is nothing to compute, so the result is empty and not a row of zeros.
    EXPECT_FALSE(test::runTask(service.processFullSession({}, a, std::nullopt, s, std::nullopt)));
}

} // namespace
} // namespace kv
