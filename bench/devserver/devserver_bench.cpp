// The two heavy requests of the local backend, straight into the executor (no HTTP):
// a 20-session page of the session list with its nested lists, and 500 chart-cache rows; and a
// refused password sign-in of an account beside one of an unknown address, which should cost
// the same.
#include "devserver/executor.h"
#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/user_pool.h"
#include "platform/base/uuid.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace kv;
using namespace kv::devserver;

namespace {

const char* kCoach = "0a000000-0000-4000-8000-00000000000a";

const char* kGetSession = R"G(
query GET_SESSION($userId: uuid!, $limit: Int = 20, $offset: Int = 0) {
  sessions(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}},
           order_by: [{start_time: desc_nulls_first}, {created_at: desc}], limit: $limit, offset: $offset) {
    id name date activity pod_id sport user_id start_time end_time session_classification session_intensity
    expected_duration_minutes ball_in_play template_id session_status
    session_data_aggregate(where: {drill_id: {_is_null: true}}) {
      aggregate { count sum { player_load total_distance_m } max { max_speed_ms } }
    }
    session_segments(where: {deleted_at: {_is_null: true}}, order_by: {start: asc}) { id title start session_id end player_id }
    session_teams(order_by: {added_at: asc}) { id session_id team_id added_at team { id name sport age_group } }
    session_players(order_by: {invited_at: asc}) {
      id player_id status invited_at responded_at attended_at notes session_id position is_starter category_at_session age_at_session
      player { id is_managed is_generic first_name last_name position user { id name surname } }
    }
    player_pod_assignments(where: {unassigned_at: {_is_null: true}}, order_by: {assigned_at: asc}) {
      id player_id pod_id assigned_at notes session_id
      player { id is_managed is_generic first_name last_name position user { id name surname } }
      pod { id name device_serial firmware_version battery_percentage last_synced }
    }
    session_events(order_by: {event_time_seconds: asc}) {
      id event_type event_time_seconds player_id description severity created_at player { id user { id name surname } }
    }
  }
  sessions_aggregate(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}}) { aggregate { count } }
})G";

struct World {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<Executor> executor;
    std::string sessionDataId;

    explicit World(bool onDisk) {
        store = std::make_unique<Store>(onDisk ? dir.filePath("bench.sqlite").toStdString() : std::string());
        for (const auto& sql : Schema::instance().createStatements()) store->exec(sql);
        executor = std::make_unique<Executor>(*store);
    }
    Json run(const std::string& q, const Json& vars, const Access& a = Access::admin()) {
        Json r = executor->execute(Json{{"query", q}, {"variables", vars}}, a);
        if (r.contains("errors")) throw std::runtime_error(r.dump());
        return r;
    }
    void seed() {
        run("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
            {{"o", {{"id", kCoach}, {"name", "Coach"}}}});
        std::string team = uuidV4().toStdString();
        run("mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }",
            {{"o", {{"id", team}, {"name", "Lions"}, {"coach_user_id", kCoach}}}});
        Json players = Json::array(), pods = Json::array();
        std::vector<std::string> playerIds, podIds;
        for (int i = 0; i < 25; ++i) {
            playerIds.push_back(uuidV4().toStdString());
            podIds.push_back(uuidV4().toStdString());
            players.push_back({{"id", playerIds.back()}, {"first_name", "P" + std::to_string(i)}, {"coach_id", kCoach},
                               {"user", {{"data", {{"name", "U" + std::to_string(i)}}}}}});
            pods.push_back({{"id", podIds.back()}, {"name", "Pod " + std::to_string(i)}, {"coach_user_id", kCoach}});
        }
        run("mutation($p: [players_insert_input!]!, $d: [pod_insert_input!]!) { insert_players(objects: $p) { affected_rows } insert_pod(objects: $d) { affected_rows } }",
            {{"p", players}, {"d", pods}});
        for (int s = 0; s < 30; ++s) {
            Json segs = Json::array(), sp = Json::array(), ppa = Json::array(), ev = Json::array(), sd = Json::array();
            for (int k = 0; k < 4; ++k) segs.push_back({{"title", "S" + std::to_string(k)}, {"start", k * 25}, {"end", k * 25 + 20}});
            for (size_t p = 0; p < playerIds.size(); ++p) {
                sp.push_back({{"player_id", playerIds[p]}, {"status", "confirmed"}});
                ppa.push_back({{"player_id", playerIds[p]}, {"pod_id", podIds[p]}});
                sd.push_back({{"player_id", playerIds[p]}, {"total_distance_m", 4000 + int(p)}, {"player_load", 250.5}, {"max_speed_ms", 8.1}});
            }
            for (int e = 0; e < 5; ++e) ev.push_back({{"event_type", "goal"}, {"event_time_seconds", e * 60}, {"player_id", playerIds[size_t(e)]}});
            Json session = {{"name", "Session " + std::to_string(s)}, {"user_id", kCoach}, {"date", "2024-03-01T09:00:00Z"},
                            {"start_time", "2024-03-01T09:00:00Z"},
                            {"session_segments", {{"data", segs}}}, {"session_players", {{"data", sp}}},
                            {"player_pod_assignments", {{"data", ppa}}}, {"session_events", {{"data", ev}}},
                            {"session_teams", {{"data", {{{"team_id", team}}}}}}, {"session_data", {{"data", sd}}}};
            Json r = run("mutation($o: sessions_insert_input!) { insert_sessions_one(object: $o) { session_data(limit: 1) { id } } }",
                         {{"o", session}});
            sessionDataId = r["data"]["insert_sessions_one"]["session_data"][0]["id"];
        }
    }
};

Access coach() { return Access::user(kCoach); }

void GetSessionPage(benchmark::State& state) {
    World w(true);
    w.seed();
    const Access access = state.range(0) ? coach() : Access::admin();
    int64_t before = w.store->statementsRun();
    size_t sessions = 0;
    for (auto _ : state) {
        Json r = w.run(kGetSession, {{"userId", kCoach}, {"offset", 0}}, access);
        sessions = r["data"]["sessions"].size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["sessions"] = double(sessions);
    state.counters["sql_per_request"] = double(w.store->statementsRun() - before) / double(state.iterations());
    state.SetLabel(state.range(0) ? "as coach (row rules)" : "as admin");
}
BENCHMARK(GetSessionPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void InsertCacheChunk(benchmark::State& state) {
    World w(true);
    w.seed();
    Json points = Json::array();
    for (int i = 0; i < 500; ++i)
        points.push_back({{"session_data_id", w.sessionDataId}, {"timestamp", "2024-03-01T09:00:00.000Z"}, {"elapsed_seconds", i * 0.1},
                          {"sequence_index", i * 10}, {"latitude", -33.9}, {"longitude", 18.4}, {"velocity", 3.2},
                          {"acceleration", 0.4}, {"deceleration", 0.0}, {"distance_cumulative", i * 0.3}, {"distance_delta", 0.3},
                          {"speed_zone", 2}, {"is_high_acceleration", false}, {"is_high_deceleration", false}, {"is_hie", false},
                          {"gps_quality", 95}, {"sample_rate", 10}});
    const char* doc = "mutation InsertGpsCachePoints($points: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $points) { affected_rows } }";
    const char* del = "mutation($id: uuid!) { delete_gps_data_points_cache(where: {session_data_id: {_eq: $id}}) { affected_rows } }";
    const Access access = state.range(0) ? coach() : Access::admin();
    for (auto _ : state) {
        Json r = w.run(doc, {{"points", points}}, access);
        if (r["data"]["insert_gps_data_points_cache"]["affected_rows"] != 500) state.SkipWithError("not 500 rows");
        state.PauseTiming();
        w.run(del, {{"id", w.sessionDataId}});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.SetLabel(state.range(0) ? "as coach (row rules)" : "as admin");
}
BENCHMARK(InsertCacheChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// USER_PASSWORD_AUTH with a wrong password, for an account (1) and an unknown address (0). The
// clock moves on by more than the failure window at each read, so no lock-out cuts the work short.
void RefusedPasswordSignIn(benchmark::State& state) {
    static const std::shared_ptr<SigningKey> key = SigningKey::generate();
    World w(false);
    w.seed();
    int64_t now = 1700000000;
    UserPoolOptions o;
    o.issuer = "bench";
    o.clientId = "bench-app";
    o.clock = [&now] { return now += 1000; };
    UserPool pool(*w.store, *key, o);
    pool.createTables();
    pool.putConfirmedUser(kCoach, "coach@bench.test", "Bench-pass1");
    const Json body = {{"ClientId", "bench-app"},
                       {"AuthFlow", "USER_PASSWORD_AUTH"},
                       {"AuthParameters", {{"USERNAME", state.range(0) ? "coach@bench.test" : "nobody@bench.test"}, {"PASSWORD", "Wrong-pass1"}}}};
    for (auto _ : state) {
        const PoolReply r = pool.handle("AWSCognitoIdentityProviderService.InitiateAuth", body);
        if (r.body.value("message", std::string()) != "Incorrect username or password.") state.SkipWithError("not refused as a wrong password");
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(state.range(0) ? "an account" : "an unknown address");
}
BENCHMARK(RefusedPasswordSignIn)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
