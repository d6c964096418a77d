// The roster holders over a large roster: one player by id, and the mapping of the roster rows;
// the team analytics figures of a long history.
#include "app/models/coach_player_list_item.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/services/team_service.h"
#include "platform/base/json.h"
#include "platform/testing/run_task.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

QString rosterId(int i) { return QStringLiteral("2a000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// One row as GetCoachPlayers gives it: profile, load figures and one or two memberships.
Json rosterRow(int i) {
    Json memberships = Json::array();
    for (int m = 0; m < 1 + i % 2; ++m)
        memberships.push_back({{"id", rosterId(100000 + i * 2 + m).toStdString()},
                               {"team_id", rosterId(900000 + m).toStdString()},
                               {"jersey_number", std::to_string(1 + i % 30)},
                               {"role", "player"},
                               {"default_pod_id", nullptr},
                               {"team", {{"id", rosterId(900000 + m).toStdString()}, {"name", m ? "Seniors" : "Academy U16"}, {"sport", "rugby"}}},
                               {"pod", nullptr}});
    return {{"id", rosterId(i).toStdString()},
            {"first_name", "Player" + std::to_string(i)},
            {"last_name", "Surname" + std::to_string(i % 97)},
            {"position", i % 3 ? "Wing" : "Prop"},
            {"age_group", "U16"},
            {"preferred_sport", "rugby"},
            {"is_managed", true},
            {"is_generic", false},
            {"acwr_current", i % 4 ? 1.1 + (i % 7) * 0.05 : 0.0},
            {"hmld_7d_avg", 300.0 + i % 50},
            {"hmld_28d_avg", 280.0 + i % 40},
            {"load_risk_level", i % 5 ? "moderate" : ""},
            {"last_session_date", "2026-03-01T10:00:00Z"},
            {"created_at", "2025-09-01T08:00:00Z"},
            {"team_players", memberships}};
}

std::vector<Json> rosterRows(int n) {
    std::vector<Json> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) rows.push_back(rosterRow(i));
    return rows;
}

// The service's rows decoded as TeamService.getCoachPlayers decodes them.
std::vector<CoachPlayerWithTeams> decodeRows(std::vector<Json> rows) {
    std::vector<CoachPlayerWithTeams> out;
    out.reserve(rows.size());
    for (Json& row : rows) {
        CoachPlayerWithTeams entry;
        Json memberships = std::move(row["team_players"]);
        row.erase("team_players");
        entry.player = PlayerModel::fromMap(row);
        for (const Json& m : memberships) entry.teams.push_back(PlayerTeamMembershipSummary::fromMap(m));
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<CoachPlayerListItem>& benchRoster() {
    static std::vector<CoachPlayerListItem> roster = coachPlayerListItems(decodeRows(rosterRows(2000)));
    return roster;
}

QCoro::Task<std::vector<CoachPlayerListItem>> benchRosterLoad(Ref) {
    std::vector<CoachPlayerListItem> copy = benchRoster(); // co_return moves from what it is given
    co_return copy;
}

// The holder's step: the decoded rows to roster entries with their load snapshots.
void BM_RosterMapping(benchmark::State& state) {
    const std::vector<CoachPlayerWithTeams> decoded = decodeRows(rosterRows(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CoachPlayerWithTeams> copy = decoded;
        state.ResumeTiming();
        benchmark::DoNotOptimize(coachPlayerListItems(std::move(copy)));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RosterMapping)->Arg(2000)->Unit(benchmark::kMicrosecond);

// From the rows of the answer to roster entries: decoding the rows and the mapping.
void BM_RosterRowsToItems(benchmark::State& state) {
    const std::vector<Json> rows = rosterRows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Json> copy = rows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(coachPlayerListItems(decodeRows(std::move(copy))));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RosterRowsToItems)->Arg(2000)->Unit(benchmark::kMicrosecond);

// playerByIdProvider over a loaded roster of 2,000: a new holder per lookup (as a screen
// opening a player's record), waiting for its value; ids at the start, the end and missing.
void BM_PlayerById(benchmark::State& state) {
    ProviderContainer container;
    container.overrideWith(coachPlayersProvider,
                           FutureProvider<std::vector<CoachPlayerListItem>>(&benchRosterLoad, Lifetime::keepAlive));
    test::runTask(container.future(coachPlayersProvider));
    const QString ids[] = {rosterId(0), rosterId(1999), QStringLiteral("missing")};
    const QString id = ids[state.range(0)];
    const bool found = test::runTask(container.future(playerByIdProvider(id))).has_value();
    if (found != (state.range(0) < 2)) state.SkipWithError("wrong roster answer");
    for (auto _ : state) {
        // Spins the event loop without sleeping: runTask's idle waits would be timed otherwise.
        bool done = false;
        auto lookup = [](QCoro::Task<std::optional<PlayerModel>> t, bool* finished) -> QCoro::Task<void> {
            benchmark::DoNotOptimize(co_await std::move(t));
            *finished = true;
        }(container.future(playerByIdProvider(id)), &done);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
        container.flushDisposals();
    }
}
BENCHMARK(BM_PlayerById)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// One session-data row of the team analytics query: 20 fields, 30 players, about 150 sessions
// a season.
Json analyticsRow(int i) {
    const int player = i % 30, session = i / 30;
    return {{"player_id", rosterId(player).toStdString()},
            {"total_distance_m", 4000.0 + (i * 37) % 3000},
            {"hmld_distance_m", 400.0 + i % 200},
            {"hsr_distance_m", 300.0 + i % 150},
            {"sprint_distance_m", 90.0 + i % 60},
            {"sprint_efforts", i % 12},
            {"max_speed_ms", 6.5 + (i % 25) / 10.0},
            {"accelerations_3ms", i % 20},
            {"decelerations_3ms", i % 18},
            {"hie_count", i % 40},
            {"load_score", 20.0 + i % 60},
            {"fatigue_index", nullptr},
            {"recovery_score", nullptr},
            {"gps_quality_percentage", 97.5},
            {"session_intensity", session % 3 ? "AMBER" : "RED"},
            {"data_source", "pod"},
            {"position", player % 2 ? "Forward" : "Back"},
            {"session_type", session % 5 ? "training" : "match"},
            {"session", {{"id", rosterId(500000 + session).toStdString()},
                         {"date", DateTime::utc(2022, 1, 1).add(Duration::fromDays(session * 2)).toIso8601String().toStdString()},
                         {"start_time", nullptr}}},
            {"player", {{"first_name", "Player" + std::to_string(player)}, {"last_name", "Surname"}}}};
}

// The response text of n rows, parsed as the client parses it.
void BM_TeamAnalyticsParse(benchmark::State& state) {
    Json rows = Json::array();
    for (int i = 0; i < state.range(0); ++i) rows.push_back(analyticsRow(i));
    const std::string text = Json{{"data", {{"session_data", rows}}}}.dump();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TeamAnalyticsParse)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TeamAnalyticsFromRawRows(benchmark::State& state) {
    std::vector<Json> rows;
    for (int i = 0; i < state.range(0); ++i) rows.push_back(analyticsRow(i));
    for (auto _ : state) benchmark::DoNotOptimize(TeamAnalyticsComplete::fromRawRows(rows));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TeamAnalyticsFromRawRows)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
