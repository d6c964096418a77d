#pragma once
// Test fixture of the session-data services: the local backend in-process, the application's
// GraphQL client signed in as a coach who owns one session with two players, object storage
// signed in as a registered user.

#include "app/graphql/client.h"
#include "app/graphql/http/graph_http_client.h"
#include "app/models/gps_data_point.h"
#include "app/services/backend_rows_test_support.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/service_test_support.h"
#include "devserver/devserver.h"
#include "platform/base/timer_source.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kv::test {

inline QCoro::Task<QString> sessionBackendBearer(QString token) { co_return QStringLiteral("Bearer ") + token; }

inline std::shared_ptr<GraphQLClient> sessionBackendClient(const QString& url, const std::string& token) {
    const QString t = QString::fromStdString(token);
    return std::make_shared<GraphQLClient>(QUrl(url), createGraphHttpClient(), [t] { return sessionBackendBearer(t); });
}

// Retry waits recorded, not waited.
class RecordedWaits final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration d) override {
        waits.push_back(d.inMilliseconds());
        co_return;
    }
    std::vector<int64_t> waits;
};

// A 10 Hz recording at a steady speed from t0, with a heart rate of 150 and a GPS quality of 90
// unless bare.
inline std::vector<GPSDataPoint> steadyPoints(size_t n, double speed, DateTime t0 = DateTime::utc(2024, 6, 1, 10), bool bare = false) {
    std::vector<GPSDataPoint> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(GPSDataPoint::Fields{.timestamp = t0.add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                              .latitude = 51.5 + 1e-6 * double(i),
                                              .longitude = -0.1,
                                              .velocity = speed,
                                              .distance = speed * 0.1,
                                              .heartRate = bare ? std::nullopt : std::optional<int>(150),
                                              .metabolicPower = 12.0,
                                              .gpsQuality = bare ? std::nullopt : std::optional<double>(90.0)});
    return out;
}

// Signed in through Graph as coach A, who owns the session.
class SessionBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_TRUE(logDir.isValid());
        qputenv("KV_SYNC_LOG", logDir.filePath("sync.log").toLocal8Bit());
        timers = std::make_shared<RecordedWaits>();
        TimerSource::setInstance(timers);
        client = Graph::api().client();
        session = insert("sessions", {{"name", "Match"}, {"user_id", coach}, {"date", "2024-06-01T10:00:00Z"}});
        playerA = insert("players", {{"first_name", "Ann"}, {"coach_id", coach}});
        playerB = insert("players", {{"first_name", "Ben"}, {"coach_id", coach}});
        insert("session_players", {{"session_id", session}, {"player_id", playerA}, {"position", "CB"}});
        insert("session_players", {{"session_id", session}, {"player_id", playerB}, {"position", "ST"}});
        cloud = std::make_unique<RawStoreSession>(*server);
    }
    void TearDown() override {
        cloud.reset();
        TimerSource::setInstance(nullptr);
        qunsetenv("KV_SYNC_LOG");
        ServiceBackendTest::TearDown();
    }

    std::string insert(const std::string& table, const Json& object) { return insertedId(*server, table, object); }
    Json adminQuery(const std::string& q, const Json& variables = Json::object()) {
        return server->execute(q, variables)["data"];
    }
    int64_t count(const std::string& table, const Json& where = Json::object()) {
        return adminQuery("query($w: " + table + "_bool_exp!) { " + table +
                              "_aggregate(where: $w) { aggregate { count } } }",
                          {{"w", where}})[table + "_aggregate"]["aggregate"]["count"]
            .get<int64_t>();
    }
    // A bare session-data row of the player in the session.
    std::string sessionDataRow(const std::string& player, const Json& extra = Json::object()) {
        Json o = {{"session_id", session}, {"player_id", player}, {"full_or_drill", "FULL"}};
        o.update(extra);
        return insert("session_data", o);
    }
    // Stores bytes in object storage; gives the key.
    QString putObject(const QString& key, const QByteArray& bytes) { return runTask(cloud->store->uploadData(key, bytes)); }

    const std::string coach = devserver::test::coachA;
    QTemporaryDir logDir;
    std::shared_ptr<RecordedWaits> timers;
    std::shared_ptr<GraphQLClient> client;
    std::unique_ptr<RawStoreSession> cloud;
    std::string session, playerA, playerB;
};

} // namespace kv::test
