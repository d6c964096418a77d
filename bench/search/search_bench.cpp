// The global search over a large coach's loaded lists: 2,000 sessions, 500 players, 50 teams.
#include "app/models/user_model.h"
#include "app/services/search_service.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// Times the search service on three queries over lists held in memory. loaded() fills one Loaded
// on first use and hands out the same const object afterwards, so the queries run against
// identical data. Names and positions are cycled by index, which fixes how many entries contain
// each query's text.
struct Loaded {
    std::vector<PlayerModel> players;
    std::vector<SessionModel> sessions;
    std::vector<TeamModel> teams;
};

const Loaded& loaded() {
    static const Loaded data = [] {
        Loaded d;
        // Each kind names 400 of the 2,000 sessions. The activity below follows its own cycle of
        // seven, so it need not agree with the name: session 0 is "Training 0" with activity
        // "match".
        const char* kinds[] = {"Training", "Recovery", "Match vs Eastgate", "Sprint drills", "Tactical"};
        for (int i = 0; i < 2000; ++i) {
            SessionModel s;
            s.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(kinds[i % 5])).arg(i);
            s.sport = QStringLiteral("rugby");
            s.activity = i % 7 == 0 ? QStringLiteral("match") : QStringLiteral("training");
            // Five-hour steps spread the sessions over 9,995 hours, about 416 days.
            s.date = DateTime::utc(2026, 1, 1).add(Duration::fromHours(i * 5));
            d.sessions.push_back(std::move(s));
        }
        for (int i = 0; i < 500; ++i) {
            PlayerModel p;
            p.id = QStringLiteral("p%1").arg(i);
            auto user = std::make_shared<UserModel>();
            user->name = QStringLiteral("Player%1").arg(i);
            user->surname = QStringLiteral("Surname%1").arg(i % 37);
            p.user = user;
            p.position = i % 2 ? QStringLiteral("Winger") : QStringLiteral("Prop");
            d.players.push_back(std::move(p));
        }
        for (int i = 0; i < 50; ++i) {
            TeamModel t;
            t.name = QStringLiteral("U%1 Squad %2").arg(12 + i % 7).arg(i);
            t.sport = QStringLiteral("rugby");
            d.teams.push_back(std::move(t));
        }
        return d;
    }();
    return data;
}

void BM_GlobalSearch(benchmark::State& state) {
    const Loaded& d = loaded();
    // "eastgate" occurs in 400 session names and "wi" begins the position of 250 players. "sprnt
    // drils" is a misspelling that no name contains literally, so it exercises inexact matching.
    // The benchmark's argument is the index here, so DenseRange must cover exactly this array.
    const QString queries[] = {QStringLiteral("eastgate"), QStringLiteral("wi"), QStringLiteral("sprnt drils")};
    const QString& q = queries[state.range(0)];
    for (auto _ : state) {
        // A new service per iteration, so its construction is timed too.
        SearchResults r = SearchService().search(q, d.players, d.sessions, d.teams).topResults();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GlobalSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
