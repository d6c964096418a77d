// The two heavy requests of the local backend, straight into the executor (no HTTP):
// a 20-session page of the session list with its nested lists, and 500 chart-cache rows; and a
// refused password sign-in of an account beside one of an unknown address, which should cost
// the same. The console's large reads: a users page among 50,000 users, the pod fleet of
// 10,000 pods and the delivery figures over 1,000,000 mail events.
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

// The one coach of the seeded world: owner of its sessions, the user behind coach(), and the
// account used for the password sign-in.
const char* kCoach = "0a000000-0000-4000-8000-00000000000a";

// Called without a limit, so the default of 20 applies and the page takes 20 of the 30 seeded
// sessions.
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

// A store with its schema and an executor over it, made anew for each benchmark function call.
// Members are destroyed in reverse order: the executor, which works on the store, goes first, then
// the store, then the folder with its file.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<Executor> executor;
    // Set by seed() to a row of the last session written; InsertCacheChunk hangs its points on it.
    // Empty until then.
    std::string sessionDataId;

    explicit World(bool onDisk) {
        store = std::make_unique<Store>(onDisk ? dir.filePath("bench.sqlite").toStdString() : std::string());
        for (const auto& sql : Schema::instance().createStatements()) store->exec(sql);
        executor = std::make_unique<Executor>(*store);
    }
    // Throws on an answer with errors, so neither the seeding nor a timed loop can go on with a
    // refused request. Without an access argument it runs as admin.
    Json run(const std::string& q, const Json& vars, const Access& a = Access::admin()) {
        Json r = executor->execute(Json{{"query", q}, {"variables", vars}}, a);
        if (r.contains("errors")) throw std::runtime_error(r.dump());
        return r;
    }
    // Writes through GraphQL mutations rather than SQL. Ids for the team, players and pods are
    // made here, so that the sessions can name them without reading them back.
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
            // The nested "data" makes a user together with each player, which gives the page's
            // player { user } fields a row to find.
            players.push_back({{"id", playerIds.back()}, {"first_name", "P" + std::to_string(i)}, {"coach_id", kCoach},
                               {"user", {{"data", {{"name", "U" + std::to_string(i)}}}}}});
            pods.push_back({{"id", podIds.back()}, {"name", "Pod " + std::to_string(i)}, {"coach_user_id", kCoach}});
        }
        // Both inserts go in one request, and must come before the sessions, whose squad and pod
        // rows refer to them.
        run("mutation($p: [players_insert_input!]!, $d: [pod_insert_input!]!) { insert_players(objects: $p) { affected_rows } insert_pod(objects: $d) { affected_rows } }",
            {{"p", players}, {"d", pods}});
        // Each session gets 4 segments, 25 squad rows, 25 pod assignments, 25 data rows, 5 events
        // and 1 team. Thirty sessions are more than a page holds, so the limit has an effect.
        for (int s = 0; s < 30; ++s) {
            Json segs = Json::array(), sp = Json::array(), ppa = Json::array(), ev = Json::array(), sd = Json::array();
            // Segments last 20 with gaps of 5: 0 to 20, 25 to 45, 50 to 70 and 75 to 95.
            for (int k = 0; k < 4; ++k) segs.push_back({{"title", "S" + std::to_string(k)}, {"start", k * 25}, {"end", k * 25 + 20}});
            for (size_t p = 0; p < playerIds.size(); ++p) {
                sp.push_back({{"player_id", playerIds[p]}, {"status", "confirmed"}});
                ppa.push_back({{"player_id", playerIds[p]}, {"pod_id", podIds[p]}});
                // No drill_id is given, so the page's aggregate, which asks for null, takes in all
                // 25 rows: their distances add up to 25 * 4000 + 300 = 100300.
                sd.push_back({{"player_id", playerIds[p]}, {"total_distance_m", 4000 + int(p)}, {"player_load", 250.5}, {"max_speed_ms", 8.1}});
            }
            for (int e = 0; e < 5; ++e) ev.push_back({{"event_type", "goal"}, {"event_time_seconds", e * 60}, {"player_id", playerIds[size_t(e)]}});
            // All sessions have the same start_time, so the page's first sort key ties and
            // created_at decides the order.
            Json session = {{"name", "Session " + std::to_string(s)}, {"user_id", kCoach}, {"date", "2024-03-01T09:00:00Z"},
                            {"start_time", "2024-03-01T09:00:00Z"},
                            {"session_segments", {{"data", segs}}}, {"session_players", {{"data", sp}}},
                            {"player_pod_assignments", {{"data", ppa}}}, {"session_events", {{"data", ev}}},
                            {"session_teams", {{"data", {{{"team_id", team}}}}}}, {"session_data", {{"data", sd}}}};
            // The session and all its nested lists are written by one mutation, which also returns
            // one session_data id to spare a separate read.
            Json r = run("mutation($o: sessions_insert_input!) { insert_sessions_one(object: $o) { session_data(limit: 1) { id } } }",
                         {{"o", session}});
            sessionDataId = r["data"]["insert_sessions_one"]["session_data"][0]["id"];
        }
    }
};

Access coach() { return Access::user(kCoach); }

// Argument 0 runs as admin, 1 as the coach. Both ask for the same coach's sessions over the same
// kind of seeded data, so the difference in time is that of the access.
void GetSessionPage(benchmark::State& state) {
    World w(true);
    w.seed();
    const Access access = state.range(0) ? coach() : Access::admin();
    // Read after seeding, so the statements that filled the store stay out of the count per
    // request.
    int64_t before = w.store->statementsRun();
    size_t sessions = 0;
    for (auto _ : state) {
        Json r = w.run(kGetSession, {{"userId", kCoach}, {"offset", 0}}, access);
        sessions = r["data"]["sessions"].size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["sessions"] = double(sessions);
    // Total statements over the loop divided by its iterations. A figure that grows with the
    // number of sessions on the page would mean that nested lists are read one parent at a time.
    state.counters["sql_per_request"] = double(w.store->statementsRun() - before) / double(state.iterations());
    state.SetLabel(state.range(0) ? "as coach (row rules)" : "as admin");
}
BENCHMARK(GetSessionPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void InsertCacheChunk(benchmark::State& state) {
    World w(true);
    w.seed();
    // Built once before the loop, so making the rows is not timed. Point i stands at i * 0.1
    // seconds with sequence_index i * 10, so the last one is at 49.9 with 4990.
    Json points = Json::array();
    for (int i = 0; i < 500; ++i)
        points.push_back({{"session_data_id", w.sessionDataId}, {"timestamp", "2024-03-01T09:00:00.000Z"}, {"elapsed_seconds", i * 0.1},
                          {"sequence_index", i * 10}, {"latitude", -33.9}, {"longitude", 18.4}, {"velocity", 3.2},
                          {"acceleration", 0.4}, {"deceleration", 0.0}, {"distance_cumulative", i * 0.3}, {"distance_delta", 0.3},
                          {"speed_zone", 2}, {"is_high_acceleration", false}, {"is_high_deceleration", false}, {"is_hie", false},
                          {"gps_quality", 95}, {"sample_rate", 10}});
    const char* doc = "mutation InsertGpsCachePoints($points: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $points) { affected_rows } }";
    // Clears exactly what an iteration has inserted, as all 500 points share one session_data_id.
    const char* del = "mutation($id: uuid!) { delete_gps_data_points_cache(where: {session_data_id: {_eq: $id}}) { affected_rows } }";
    const Access access = state.range(0) ? coach() : Access::admin();
    for (auto _ : state) {
        Json r = w.run(doc, {{"points", points}}, access);
        // An insert can succeed with fewer rows than were sent; then the time would not be that of
        // 500 rows.
        if (r["data"]["insert_gps_data_points_cache"]["affected_rows"] != 500) state.SkipWithError("not 500 rows");
        // The delete is needed so that each iteration inserts into the same state instead of a
        // growing table, but it is not part of the measured work. It runs as admin in both
        // variants.
        state.PauseTiming();
        w.run(del, {{"id", w.sessionDataId}});
        state.ResumeTiming();
    }
    // Makes the library report rows per second beside the time per chunk.
    state.SetItemsProcessed(state.iterations() * 500);
    state.SetLabel(state.range(0) ? "as coach (row rules)" : "as admin");
}
BENCHMARK(InsertCacheChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// USER_PASSWORD_AUTH with a wrong password, for an account (1) and an unknown address (0). The
// clock moves on by more than the failure window at each read, so no lock-out cuts the work short.
void RefusedPasswordSignIn(benchmark::State& state) {
    // Static, so the key is generated once and shared by both variants and by repeated calls of
    // this function.
    static const std::shared_ptr<SigningKey> key = SigningKey::generate();
    World w(false);
    w.seed();
    // The clock below changes this variable by reference, so it is declared before the pool that
    // uses the clock.
    int64_t now = 1700000000;
    UserPoolOptions o;
    o.issuer = "bench";
    o.clientId = "bench-app";
    o.clock = [&now] { return now += 1000; };
    UserPool pool(*w.store, *key, o);
    pool.createTables();
    // The account exists in both variants; the argument changes just the address that signs in, so
    // the pool's contents are the same for the two times compared.
    pool.putConfirmedUser(kCoach, "coach@bench.test", "Bench-pass1");
    // ClientId must be the one given in the options, so that the request gets as far as the
    // password.
    const Json body = {{"ClientId", "bench-app"},
                       {"AuthFlow", "USER_PASSWORD_AUTH"},
                       {"AuthParameters", {{"USERNAME", state.range(0) ? "coach@bench.test" : "nobody@bench.test"}, {"PASSWORD", "Wrong-pass1"}}}};
    for (auto _ : state) {
        const PoolReply r = pool.handle("AWSCognitoIdentityProviderService.InitiateAuth", body);
        // Both variants must give this same message. Any other one, such as a lock-out, would mean
        // that a different path was being timed.
        if (r.body.value("message", std::string()) != "Incorrect username or password.") state.SkipWithError("not refused as a wrong password");
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(state.range(0) ? "an account" : "an unknown address");
}
BENCHMARK(RefusedPasswordSignIn)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Rows made by the store itself: n numbered rows through one recursive statement.
void fillRows(Store& store, const std::string& insertHead, const std::string& select, int n) {
    // One transaction around the single statement, so the rows appear together at the commit.
    store.begin(true);
    store.exec(insertHead + " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
               ") " + select + " FROM n");
    store.commit();
}

// The count repeats the page's condition word for word, so the total is that of the list being
// paged. The two must change together.
const char* kAdminUsers = R"G(
query AdminUsers($limit: Int!, $offset: Int!, $search: String!, $roleIds: [Int!]!, $disabled: Boolean!) {
  user(where: {role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true},
               _or: [{name: {_ilike: $search}}, {surname: {_ilike: $search}}, {email: {_ilike: $search}}]},
       order_by: {created_at: desc}, limit: $limit, offset: $offset) {
    id name surname email role_id disabled is_demo created_at last_sign_in_at role { id name tag }
    teams_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
    sessions_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
  }
  user_aggregate(where: {role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true},
                         _or: [{name: {_ilike: $search}}, {surname: {_ilike: $search}}, {email: {_ilike: $search}}]}) {
    aggregate { count }
  }
})G";

// A page of users among 50,000, with no search (0) and with a search text (1).
void AdminUsers(benchmark::State& state) {
    // Not seeded: the rows below are the ones the benchmark adds to the user table, so the
    // expected totals follow from them.
    World w(true);
    // Every tenth user is disabled, which leaves 45,000 for the search-free variant. The
    // microseconds carry i, so no two created_at values are equal and the page has one definite
    // order.
    fillRows(*w.store, "INSERT INTO \"user\" (id, name, surname, email, role_id, disabled, is_demo, created_at, updated_at)",
             "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'Name' || i, 'Surname' || (i % 977), 'user' || i || '@example.com', "
             "1 + i % 4, i % 10 = 0, 0, printf('2024-01-01T00:00:%02d.%06d+00:00', i % 60, i), '2024-01-01T00:00:00+00:00'",
             50000);
    // "%%" matches any text. "%surname97%" finds the surnames numbered 97 and 970 to 976, in spite
    // of the capital S, since _ilike ignores case.
    const Json vars = {{"limit", 20}, {"offset", 0}, {"search", state.range(0) ? "%surname97%" : "%%"},
                       {"roleIds", {1, 2, 3, 4}}, {"disabled", false}};
    int64_t total = 0;
    for (auto _ : state) {
        Json r = w.run(kAdminUsers, vars);
        total = r["data"]["user_aggregate"]["aggregate"]["count"];
        benchmark::DoNotOptimize(r);
    }
    state.counters["total"] = double(total);
    state.SetLabel(state.range(0) ? "50,000 users, a search" : "50,000 users");
}
BENCHMARK(AdminUsers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The text condition stands in both the list and the count, so a search is carried out for each of
// them. The coach is an alias of the coach_user relation.
const char* kGetAllPods = R"G(
query GetAllPods($limit: Int, $offset: Int, $search: String) {
  pod(where: {_or: [{name: {_ilike: $search}}, {device_serial: {_ilike: $search}}]}, order_by: {created_at: desc},
      limit: $limit, offset: $offset) {
    id name device_serial linked status battery_percentage firmware_version last_synced account_id user_id coach_user_id
    created_at account { id name } coach: coach_user { id name surname email }
  }
  pod_aggregate(where: {_or: [{name: {_ilike: $search}}, {device_serial: {_ilike: $search}}]}) { aggregate { count } }
})G";

// The fleet without a search text: no text condition at all.
const char* kGetAllPodsUnfiltered = R"G(
query GetAllPods($limit: Int, $offset: Int) {
  pod(order_by: {created_at: desc}, limit: $limit, offset: $offset) {
    id name device_serial linked status battery_percentage firmware_version last_synced account_id user_id coach_user_id
    created_at account { id name } coach: coach_user { id name surname email }
  }
  pod_aggregate { aggregate { count } }
})G";

// 10,000 pods: with the "%%" pattern (0), without a text condition (1), with a serial search (2).
void GetAllPods(benchmark::State& state) {
    World w(true);
    // The pods below refer to these 500 users, so they are made first.
    fillRows(*w.store, "INSERT INTO \"user\" (id, name, surname, email, role_id, created_at, updated_at)",
             "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'Coach' || i, 'S', 'c' || i || '@example.com', 2, "
             "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'",
             500);
    // Pod i goes to user 1 + i % 500, so each user has 20 pods. created_at grows with i: pod 3725
    // gets 00:01:02.003725. The newest page is therefore the pods with the highest numbers.
    fillRows(*w.store, "INSERT INTO pod (id, name, device_serial, linked, status, battery_percentage, user_id, coach_user_id, created_at, updated_at)",
             "SELECT printf('%08x-1111-4000-8000-%012x', i, i), 'KV-POD-' || i, 'KVP-' || i, 1, 'active', i % 100, "
             "printf('%08x-0000-4000-8000-%012x', 1 + i % 500, 1 + i % 500), printf('%08x-0000-4000-8000-%012x', 1 + i % 500, 1 + i % 500), "
             "printf('2024-01-01T00:%02d:%02d.%06d+00:00', i / 3600 % 60, i / 60 % 60, i), '2024-01-01T00:00:00+00:00'",
             10000);
    const int variant = int(state.range(0));
    Json vars = {{"limit", 200}, {"offset", 0}};
    // The unfiltered document declares no $search, so the variable is left out there. "%kvp-99%"
    // matches serials 99, 990 to 999 and 9900 to 9999, 111 pods in all, fewer than the limit of
    // 200.
    if (variant != 1) vars["search"] = variant == 0 ? "%%" : "%kvp-99%";
    const char* doc = variant == 1 ? kGetAllPodsUnfiltered : kGetAllPods;
    size_t pods = 0;
    for (auto _ : state) {
        // The filtered and unfiltered documents return the same fields, so variants 0 and 1 differ
        // just in the text condition.
        Json r = w.run(doc, vars);
        pods = r["data"]["pod"].size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["pods_read"] = double(pods);
    state.SetLabel(variant == 0 ? "10,000 pods, \"%%\"" : variant == 1 ? "10,000 pods, no text condition" : "10,000 pods, a serial search");
}
BENCHMARK(GetAllPods)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Opens and clicks count distinct messages rather than events, because one message can be opened
// several times. The aliases let one request hold six aggregates over two tables.
const char* kGetEmailStats = R"G(
query GetEmailStats($since: timestamptz!) {
  sent: email_message_aggregate(where: {created_at: {_gte: $since}}) { aggregate { count } }
  delivered: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "delivered"}}) { aggregate { count } }
  bounced: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "bounced"}}) { aggregate { count } }
  complained: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "complained"}}) { aggregate { count } }
  opened: email_event_aggregate(where: {event_type: {_eq: "open"}, occurred_at: {_gte: $since}}) {
    aggregate { count(columns: ses_message_id, distinct: true) }
  }
  clicked: email_event_aggregate(where: {event_type: {_eq: "click"}, occurred_at: {_gte: $since}}) {
    aggregate { count(columns: ses_message_id, distinct: true) }
  }
})G";

// The delivery figures of the last 30 days over 200,000 messages and 1,000,000 events spread
// over a year.
void GetEmailStats(benchmark::State& state) {
    World w(true);
    // One message each 157 seconds, so 200,000 of them span about 363 days. Each fiftieth has
    // bounced, 4,000 in all; none is a complaint, so that aggregate answers 0.
    fillRows(*w.store, "INSERT INTO email_message (id, ses_message_id, template, recipient, status, created_at, updated_at)",
             "SELECT printf('%08x-2222-4000-8000-%012x', i, i), 'm' || i, 'sign_up', 'r' || i || '@example.com', "
             "CASE WHEN i % 50 = 0 THEN 'bounced' ELSE 'delivered' END, "
             "strftime('%Y-%m-%dT%H:%M:%S+00:00', 1700000000 + i * 157, 'unixepoch'), '2024-01-01T00:00:00+00:00'",
             200000);
    // Event i belongs to message 1 + i % 200000, so each message has five events within 7 seconds
    // of each other. As 200000 is not a multiple of 3, those five include both clicks and opens,
    // and the distinct counts have duplicates to remove.
    fillRows(*w.store, "INSERT INTO email_event (id, ses_message_id, event_type, occurred_at)",
             "SELECT printf('%08x-3333-4000-8000-%012x', i, i), 'm' || (1 + i % 200000), CASE WHEN i % 3 = 0 THEN 'click' ELSE 'open' END, "
             "strftime('%Y-%m-%dT%H:%M:%S+00:00', 1700000000 + (i % 200000) * 157 + i % 7, 'unixepoch')",
             1000000);
    // A fixed moment within the seeded range, so each run counts the same rows whatever the day it
    // is run on.
    const Json vars = {{"since", "2024-10-01T00:00:00"}};
    int64_t opened = 0;
    for (auto _ : state) {
        Json r = w.run(kGetEmailStats, vars);
        // Distinct opened messages, not open events; kept to show that the filter found rows.
        opened = r["data"]["opened"]["aggregate"]["count"];
        benchmark::DoNotOptimize(r);
    }
    state.counters["distinct_opened"] = double(opened);
}
BENCHMARK(GetEmailStats)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Created before the benchmarks, which use Qt's temporary folders, and alive until they have
    // finished.
    QCoreApplication app(argc, argv);
    // Must come before the run: it reads the library's flags, such as the filter that picks
    // benchmarks, and removes them from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
