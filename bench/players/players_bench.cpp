// The roster page over 2,000 players in 20 teams: one keystroke's filter and sort, and the
// table model's reset that follows.
#include "app/pages/players/roster/macos_players_page.h"
#include "app/pages/players/roster/macos_players_table.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// Times the page's static filter and sort functions and the table model on a synthetic roster,
// without creating the page itself. Each field is derived from the row index, so every run sees
// the same players. Both benchmarks make their rows before the timed loop and only read them
// inside it, so the input is the same for each iteration.
std::vector<CoachPlayerListItem> benchRoster() {
    std::vector<CoachPlayerListItem> rows;
    rows.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        CoachPlayerListItem item;
        item.player.id = QStringLiteral("p%1").arg(i);
        item.player.first_name = QStringLiteral("Player%1").arg(i);
        item.player.last_name = QStringLiteral("Surname%1").arg(i % 97);
        item.player.is_managed = true;
        item.player.position = i % 3 ? QStringLiteral("Wing") : QStringLiteral("Prop");
        item.player.age_group = QStringLiteral("U%1").arg(12 + i % 8);
        // Every fourth player has no last session, so the last_session sort also meets empty
        // dates. The moduli keep the dates valid: months 1 to 12, days 1 to 28.
        if (i % 4) item.lastSessionDate = DateTime::utc(2026, 1 + i % 12, 1 + i % 28);
        for (int m = 0; m < 1 + i % 2; ++m) {
            PlayerTeamMembershipSummary s;
            s.teamId = QStringLiteral("t%1").arg((i + m) % 20);
            s.teamName = QStringLiteral("Team %1 Seniors").arg((i + m) % 20);
            s.id = QStringLiteral("m%1-%2").arg(i).arg(m);
            item.memberships.push_back(s);
        }
        rows.push_back(std::move(item));
    }
    return rows;
}

void BM_RosterKeystroke(benchmark::State& state) {
    const std::vector<CoachPlayerListItem> rows = benchRoster();
    const QString keys[] = {QStringLiteral("sen"), QStringLiteral("seniors"), QStringLiteral("wing")};
    const QString sort = state.range(0) ? QStringLiteral("last_session") : QStringLiteral("name");
    // The index runs on across iterations, so the reported time is an average over the three keys,
    // not the cost of one of them.
    size_t i = 0;
    for (auto _ : state) {
        auto shown = MacOSPlayersPage::_applySorting(MacOSPlayersPage::_applyFilters(rows, keys[i++ % 3], QStringLiteral("all")), sort);
        benchmark::DoNotOptimize(shown.data());
    }
}
BENCHMARK(BM_RosterKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RosterModelReset(benchmark::State& state) {
    const std::vector<CoachPlayerListItem> rows = benchRoster();
    const std::vector<CoachPlayerListItem> half = MacOSPlayersPage::_applyFilters(rows, QStringLiteral("wing"), QStringLiteral("all"));
    PlayersTableModel model;
    // The first pass loads rows, the second the filtered list, and so on in turn, so no two
    // successive calls get the same list.
    bool flip = false;
    for (auto _ : state) {
        model.setPlayers((flip = !flip) ? rows : half);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RosterModelReset)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // This has to come before QApplication, which picks its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
