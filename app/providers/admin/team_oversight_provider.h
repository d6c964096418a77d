#pragma once

#include "app/models/team_model.h"
#include "app/services/team_oversight_service.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// One page of the oversight's teams tab.
struct TeamOversightState {
    static constexpr int pageSize = TeamOversightService::kPageSize;

    std::vector<TeamModel> teams;
    int64_t totalCount = 0;
    int currentPage = 0;
    QString searchQuery; // as typed
    bool isLoading = false;
    std::optional<QString> error;

    struct Patch {
        std::optional<std::vector<TeamModel>> teams = std::nullopt;
        std::optional<int64_t> totalCount = std::nullopt;
        std::optional<int> currentPage = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    TeamOversightState copyWith(Patch p) const;
    // ceil(totalCount / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
};

// The teams tab's holder: lives while its tab is shown. Only the newest load's reply applies;
// searches run at once.
class TeamOversight : public Notifier<TeamOversightState> {
public:
    TeamOversightState build() override;
    // Never throw.
    QCoro::Task<void> loadTeams();
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> nextPage();
    QCoro::Task<void> previousPage();

private:
    uint64_t generation_ = 0;
};

extern const Provider<std::shared_ptr<TeamOversightService>> teamOversightServiceProvider;
extern const NotifierProvider<TeamOversight> teamOversightProvider;

} // namespace kv
