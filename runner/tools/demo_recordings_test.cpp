// The demo recordings against the local backend: rows through the pipeline, the recordings read
// back through the services, and the players' load figures the backend computed from them.
#include "runner/tools/demo_recordings.h"

#include "app/config/metrics_glossary_service.h"
#include "app/services/gps_cache_service.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "devserver/demo_data.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>

namespace kv::test {
namespace {

const std::string kJayden = "de040000-0000-4000-8000-000000000007";
const std::string kMason = "de040000-0000-4000-8000-000000000005";

class DemoRecordingsTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_TRUE(devserver::seedDemoData(*server));
        signInAs(devserver::demoCoachId);
        storage = std::make_unique<RawStoreSession>(*server);
    }
    DemoRecordingsResult sync() { return runTask(syncDemoRecordings(storage->store), 180000); }
    std::unique_ptr<RawStoreSession> storage;
};

TEST_F(DemoRecordingsTest, EveryAttendingPlayerGetsARowOnceAndTheNewestSessionsRecordings) {
    const DemoRecordingsResult first = sync();
    // 303 attendances; the newest two sessions (academy match, seniors' run) have 7 + 8
    // recordings; the academy's drilled training splits 8 players into 3 drills.
    EXPECT_EQ(first, (DemoRecordingsResult{303, 15, 24}));
    EXPECT_EQ(sync(), DemoRecordingsResult{});

    const Json rows = adminRows("session_data", "id raw_data_url full_or_drill drill_id total_distance_m max_speed_ms");
    int withRaw = 0, drills = 0;
    for (const Json& r : rows) {
        withRaw += r["raw_data_url"].is_string();
        drills += r["drill_id"].is_string();
        EXPECT_GT(r["total_distance_m"].get<double>(), 0) << r.dump();
        EXPECT_LT(r["max_speed_ms"].get<double>(), 10.0) << r.dump();
    }
    EXPECT_EQ(withRaw, 15);
    EXPECT_EQ(drills, 24);
}

// The typical sprint efforts the glossary states: {training low, high, match low, high}.
std::array<int, 4> typicalSprintEfforts() {
    for (const MetricDefinition& m : buildMetricsGlossary())
        if (m.key == QLatin1String("sprint_efforts")) {
            const auto found = QRegularExpression(QStringLiteral("Training: (\\d+)-(\\d+), Match: (\\d+)-(\\d+)")).match(m.typicalRange ? m.typicalRange->typical : QString());
            if (found.hasMatch()) return {found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(), found.captured(4).toInt()};
        }
    ADD_FAILURE() << "no typical range of sprint efforts in the glossary";
    return {};
}

// The typical direction changes the glossary states: {low, high}.
std::array<double, 2> typicalDirectionChanges() {
    for (const MetricDefinition& m : buildMetricsGlossary())
        if (m.key == QLatin1String("cod_count") && m.typicalRange && m.typicalRange->low && m.typicalRange->high)
            return {*m.typicalRange->low, *m.typicalRange->high};
    ADD_FAILURE() << "no typical range of direction changes in the glossary";
    return {};
}

// The figures the metric code computes from the recordings: a sports scientist's ranges, each
// row and each player, sessions of the same length that differ, and the drill rows adding up
// to their session's row.
TEST_F(DemoRecordingsTest, TheComputedFiguresAreThoseOfPlausibleMovement) {
    sync();
    const Json rows = adminRows("session_data", "session_id player_id drill_id max_speed_ms sprint_efforts total_distance_m hsr_distance_m "
                                                "sprint_distance_m hmld_distance_m cod_count session { activity start_time end_time } "
                                                "player { first_name last_name }");
    ASSERT_EQ(rows.size(), 303u + 24u);
    const std::array<int, 4> typical = typicalSprintEfforts();
    ASSERT_EQ(typical, (std::array<int, 4>{5, 15, 15, 35}));
    const std::array<double, 2> turns = typicalDirectionChanges();
    // Per player, the sprint efforts of each session length and activity; per session, the team's.
    std::map<std::string, std::vector<int>> effortsAlike;
    std::map<std::string, std::map<std::string, std::map<std::string, int>>> sessionsAlike; // kind: session: player: efforts
    std::map<std::string, int> teamEfforts; // matches
    std::map<std::string, double> topOf;                 // player: the best of their rows, km/h
    std::map<std::string, const Json*> full;             // session + player: the full row
    std::map<std::string, std::vector<const Json*>> drills;
    for (const Json& r : rows) {
        const std::string who = r["player"]["first_name"].get<std::string>() + " " + r["player"]["last_name"].get<std::string>();
        const std::string key = r["session_id"].get<std::string>() + who;
        SCOPED_TRACE(who + " " + r.dump());
        EXPECT_GE(r["hmld_distance_m"].get<double>(), r["hsr_distance_m"].get<double>());
        if (r["drill_id"].is_string()) {
            drills[key].push_back(&r);
            continue;
        }
        full[key] = &r;
        const double kmh = r["max_speed_ms"].get<double>() * 3.6;
        EXPECT_GE(kmh, 25.0);
        EXPECT_LE(kmh, 33.0);
        topOf[who] = std::max(topOf[who], kmh);
        const bool match = r["session"]["activity"] == "match";
        const int efforts = r["sprint_efforts"].get<int>();
        EXPECT_GE(efforts, typical[match ? 2 : 0]);
        EXPECT_LE(efforts, typical[match ? 3 : 1]);
        // Turns from the gyro, as many as players make.
        const double directionChanges = r["cod_count"].is_number() ? r["cod_count"].get<double>() : 0.0;
        EXPECT_GE(directionChanges, turns[0]);
        EXPECT_LE(directionChanges, turns[1]);
        const auto start = DateTime::tryParse(r["session"]["start_time"].get<std::string>());
        const auto end = DateTime::tryParse(r["session"]["end_time"].get<std::string>());
        ASSERT_TRUE(start && end);
        const std::string kind = r["session"]["activity"].get<std::string>() + std::to_string(end->difference(*start).inMinutes());
        effortsAlike[who + kind].push_back(efforts);
        sessionsAlike[kind][r["session_id"].get<std::string>()][who] = efforts;
        if (match) teamEfforts[r["session_id"].get<std::string>()] += efforts;
    }
    // No player has the same sprint count in every session alike, no two sessions alike the same
    // counts player by player, nor three matches the team's.
    for (const auto& [key, counts] : effortsAlike) {
        if (counts.size() < 3) continue;
        EXPECT_NE(*std::min_element(counts.begin(), counts.end()), *std::max_element(counts.begin(), counts.end())) << key;
    }
    for (const auto& [kind, sessions] : sessionsAlike) {
        for (auto a = sessions.begin(); a != sessions.end(); ++a) {
            for (auto b = std::next(a); b != sessions.end(); ++b) EXPECT_NE(a->second, b->second) << kind << ": " << a->first << " and " << b->first;
        }
    }
    std::map<int, int> sessionsWithTotal;
    for (const auto& [session, total] : teamEfforts) ++sessionsWithTotal[total];
    for (const auto& [total, n] : sessionsWithTotal) EXPECT_LE(n, 2) << total << " sprints in " << n << " sessions";
    ASSERT_EQ(topOf.size(), 16u);
    const auto [slowest, fastest] = std::minmax_element(topOf.begin(), topOf.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GE(fastest->second - slowest->second, 3.0) << slowest->first << " " << fastest->first;

    ASSERT_EQ(drills.size(), 8u);
    for (const auto& [key, parts] : drills) {
        SCOPED_TRACE(key);
        ASSERT_EQ(parts.size(), 3u);
        ASSERT_TRUE(full.count(key));
        const Json& whole = *full[key];
        for (const char* metric : {"total_distance_m", "hsr_distance_m", "sprint_distance_m", "hmld_distance_m"}) {
            double sum = 0;
            for (const Json* d : parts) sum += (*d)[metric].get<double>();
            EXPECT_NEAR(sum, whole[metric].get<double>(), 2.0 + 0.002 * whole[metric].get<double>()) << metric;
        }
        int efforts = 0;
        for (const Json* d : parts) efforts += (*d)["sprint_efforts"].get<int>();
        EXPECT_EQ(efforts, whole["sprint_efforts"].get<int>());
    }
}

TEST_F(DemoRecordingsTest, TheRecordingReadsBackAndItsCacheHoldsEveryTenthPoint) {
    sync();
    const Json recorded = adminRows("session_data", "id raw_data_url", {{"raw_data_url", {{"_is_null", false}}}});
    ASSERT_GE(recorded.size(), 2u);
    GpsCacheService cache(ClientSource(&svc::signedInClient), storage->store);
    for (size_t i = 0; i < 2; ++i) {
        const QString id = QString::fromStdString(recorded[i]["id"].get<std::string>());
        const auto raw = runTask(cache.downloadAndParseGpsData(QString::fromStdString(recorded[i]["raw_data_url"].get<std::string>())));
        const auto cached = runTask(cache.loadGpsPointsFromCache(id));
        ASSERT_TRUE(raw && cached);
        ASSERT_GT(raw->size(), 10000u);
        ASSERT_EQ(cached->size(), (raw->size() + 9) / 10);
        for (size_t k = 0; k < cached->size(); ++k) {
            const GPSDataPoint& a = (*raw)[k * 10];
            const GPSDataPoint& b = (*cached)[k];
            ASSERT_EQ(a.timestampUs() / 1000, b.timestampUs() / 1000) << k;
            ASSERT_NEAR(a.latitudeOr0(), b.latitudeOr0(), 1e-6) << k;
            ASSERT_NEAR(a.longitudeOr0(), b.longitudeOr0(), 1e-6) << k;
            ASSERT_NEAR(a.velocity(), b.velocity(), 0.01) << k;
        }
    }
}

// The figures on the player rows are those the load computations give for the player's rows,
// as of the time the backend computed them.
TEST_F(DemoRecordingsTest, PlayerRowsCarryTheLoadComputationsFigures) {
    sync();
    for (const std::string& player : {kJayden, kMason}) {
        SCOPED_TRACE(player);
        const Json p = adminRow("players", player,
                                "acwr_current load_risk_level hmld_7d_avg hmld_28d_avg explosive_7d_avg explosive_28d_avg "
                                "acwr_updated_at last_session_date");
        ASSERT_TRUE(p["acwr_updated_at"].is_string()) << p.dump();
        const auto asOf = DateTime::tryParse(p["acwr_updated_at"].get<std::string>());
        SessionDataService data{ClientSource(&svc::signedInClient)};
        const auto rows = runTask(data.getPlayerLoadWindow(QString::fromStdString(player)));
        ASSERT_FALSE(rows.empty());
        const EnhancedAcwr expected = CoreLoadMetrics::enhancedACWR(LoadRowRefs(loadRowRefs(rows)), asOf);
        EXPECT_NEAR(p["acwr_current"].get<double>(), expected.combinedAcwr, 1e-9);
        EXPECT_EQ(p["load_risk_level"], expected.riskLevel.toStdString());
        EXPECT_NEAR(p["hmld_7d_avg"].get<double>(), expected.acuteHmld, 1e-6);
        EXPECT_NEAR(p["hmld_28d_avg"].get<double>(), expected.chronicHmld, 1e-6);
        EXPECT_NEAR(p["explosive_7d_avg"].get<double>(), expected.acuteExplosive, 1e-6);
        EXPECT_NEAR(p["explosive_28d_avg"].get<double>(), expected.chronicExplosive, 1e-6);
        EXPECT_TRUE(p["last_session_date"].is_string());
    }
    // Jayden Foster missed the weeks before the last: the demo's player at high load.
    EXPECT_EQ(adminRow("players", kJayden, "load_risk_level")["load_risk_level"], "HIGH_RISK");

    // A session-data write moves the figures at once; deleting the player's rows clears them.
    const double before = adminRow("players", kMason, "hmld_7d_avg")["hmld_7d_avg"].get<double>();
    seed("mutation($p: uuid!) { update_session_data(where: {player_id: {_eq: $p}, drill_id: {_is_null: true}}, "
         "_set: {hmld_distance_m: 0}) { affected_rows } }",
         {{"p", kMason}});
    EXPECT_LT(adminRow("players", kMason, "hmld_7d_avg")["hmld_7d_avg"].get<double>(), before);
    seed("mutation($p: uuid!) { delete_session_data(where: {player_id: {_eq: $p}}) { affected_rows } }", {{"p", kMason}});
    EXPECT_TRUE(adminRow("players", kMason, "acwr_current")["acwr_current"].is_null());
}

} // namespace
} // namespace kv::test
