#pragma once

#include "app/models/team_model.h"
#include "app/providers/admin/console_paged_holder.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class TeamOversightService;

// One page of the oversight's teams tab.
struct TeamOversightState : ConsolePageFields {
    static constexpr int pageSize = 20; // the service's page

    std::vector<TeamModel> teams;
    using Patch = ConsolePagePatch<TeamModel>;
    TeamOversightState copyWith(Patch p) const;
    // ceil(totalCount / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
};

// The teams tab's holder: lives while its tab is shown. Only the newest load's reply applies;
// searches run at once.
class TeamOversight : public ConsolePagedHolder<TeamOversightState> {
public:
    TeamOversightState build() override;
    // Never throw.
    QCoro::Task<void> loadTeams() { return loadPage(); }
    QCoro::Task<void> search(QString text) { return searchNow(std::move(text)); }

protected:
    QCoro::Task<Patch> fetchPage(TeamOversightState asked) override;
};

extern const Provider<std::shared_ptr<TeamOversightService>> teamOversightServiceProvider;
extern const NotifierProvider<TeamOversight> teamOversightProvider;

} // namespace kv
