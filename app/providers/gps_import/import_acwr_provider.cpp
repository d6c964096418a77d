#include "app/providers/gps_import/import_acwr_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/service_providers.h"
#include "app/services/load_management/load_management_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/exception_text.h"

#include <QDebug>
#include <exception>

namespace kv {

namespace {

Json importAcwrNoData() {
    return Json{{"hmld_acwr", 0.0},     {"explosive_acwr", 0.0}, {"combined_acwr", 0.0}, {"risk_level", "INSUFFICIENT_DATA"},
                {"acute_hmld", 0.0},    {"chronic_hmld", 0.0},   {"sessions_7d", 0},      {"sessions_28d", 0}};
}

QCoro::Task<Json> importAcwrBuild(Ref ref, QString playerId) {
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    std::exception_ptr failure;
    std::vector<SessionDataModel> rows;
    try {
        rows = co_await service->getPlayerLoadWindow(playerId);
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error calculating ACWR: ") + exceptionText(e);
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    if (rows.empty()) co_return importAcwrNoData();
    co_return LoadManagementService::calculateEnhancedACWR(rows);
}

// One player's check: adds the id when the player is at high risk; a failed read counts as not.
QCoro::Task<void> importAtRiskCheck(Ref ref, QString playerId, std::shared_ptr<std::vector<QString>> atRisk) {
    try {
        const Json acwr = co_await ref.container().future(importPlayerAcwrProvider(playerId));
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

const FutureProviderFamily<Json, QString> importPlayerAcwrProvider(&importAcwrBuild);

const FutureProviderFamily<std::vector<QString>, ImportedPlayerIds> importedPlayersAtRiskProvider(&importAtRiskBuild);

} // namespace kv
