/*
 * Feeds the teams tab one page at a time. Building gives an empty state and requests the first
 * load; fetchPage then asks the service for the wanted page and hands back rows and total as a
 * patch for the shared paged holder.
 */
#include "app/providers/admin/team_oversight_provider.h"
#include "app/services/team_oversight_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

// The offset below relies on both sizes being equal; otherwise teams would be repeated or skipped
// between pages.
static_assert(TeamOversightState::pageSize == TeamOversightService::kPageSize);

TeamOversightState TeamOversightState::copyWith(Patch p) const { return consolePageCopy(*this, std::move(p), &TeamOversightState::teams); }

// Rounds up, so 41 teams make 3 pages.
int TeamOversightState::pageCount() const { return consolePageCount(totalCount, pageSize); }

TeamOversightState TeamOversight::build() {
    loadWhenBuilt("TeamOversight.loadTeams");
    return TeamOversightState{};
}

QCoro::Task<TeamOversight::Patch> TeamOversight::fetchPage(TeamOversightState asked) {
    std::shared_ptr<TeamOversightService> service = ref().read(teamOversightServiceProvider);
    // The first page is 0, so page 1 starts at offset 20.
    TeamOversightPage reply = co_await service->getAllTeams(asked.currentPage * TeamOversightState::pageSize, consoleSearchText(asked.searchQuery));
    co_return Patch{.rows = std::move(reply.teams), .totalCount = reply.totalCount};
}

const Provider<std::shared_ptr<TeamOversightService>> teamOversightServiceProvider(
    [](Ref& ref) { return std::make_shared<TeamOversightService>(ref.read(graphQLClientProvider)); });

const NotifierProvider<TeamOversight> teamOversightProvider(Lifetime::autoDispose);

} // namespace kv
