#include "app/providers/gps_import/import_acwr_provider.h"

#include "app/providers/load_management/load_management_provider.h"

#include <exception>

namespace kv {

namespace {

// One player's check: adds the id when the player is at high risk; a failed read counts as not.
QCoro::Task<void> importAtRiskCheck(Ref ref, QString playerId, std::shared_ptr<std::vector<QString>> atRisk) {
    try {
        const Json acwr = co_await ref.container().future(playerACWRProvider(playerId));
        const auto level = acwr.find("risk_level");
        if (level != acwr.end() && level->is_string() && level->get<std::string>() == "HIGH_RISK")
            atRisk->push_back(playerId);
    } catch (const std::exception&) {
        // Not at risk as far as this check can tell.
    }
}

QCoro::Task<std::vector<QString>> importAtRiskBuild(Ref ref, ImportedPlayerIds ids) {
    if (!ids || ids->empty()) co_return std::vector<QString>{};
    auto atRisk = std::make_shared<std::vector<QString>>();
    // Tasks start at once: every check runs while the others wait for the backend.
    std::vector<QCoro::Task<void>> checks;
    checks.reserve(ids->size());
    for (const QString& id : *ids) checks.push_back(importAtRiskCheck(ref, id, atRisk));
    for (auto& check : checks) co_await std::move(check);
    co_return *atRisk;
}

} // namespace

const FutureProviderFamily<std::vector<QString>, ImportedPlayerIds> importedPlayersAtRiskProvider(&importAtRiskBuild);

} // namespace kv
