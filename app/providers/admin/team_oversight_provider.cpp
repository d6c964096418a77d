#include "app/providers/admin/team_oversight_provider.h"

#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

TeamOversightState TeamOversightState::copyWith(Patch p) const {
    TeamOversightState s = *this;
    if (p.teams) s.teams = std::move(*p.teams);
    if (p.totalCount) s.totalCount = *p.totalCount;
    if (p.currentPage) s.currentPage = *p.currentPage;
    if (p.searchQuery) s.searchQuery = *p.searchQuery;
    if (p.isLoading) s.isLoading = *p.isLoading;
    s.error = p.error;
    return s;
}

int TeamOversightState::pageCount() const { return int((totalCount + pageSize - 1) / pageSize); }

TeamOversightState TeamOversight::build() {
    const Ref r = ref();
    TeamOversight* self = this;
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->loadTeams(), "TeamOversight.loadTeams");
    });
    return TeamOversightState{};
}

QCoro::Task<void> TeamOversight::loadTeams() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++generation_;
    setState(state().copyWith({.isLoading = true}));
    const TeamOversightState asked = state();
    std::shared_ptr<TeamOversightService> service = ref().read(teamOversightServiceProvider);
    std::optional<TeamOversightPage> reply;
    std::exception_ptr failure;
    try {
        std::optional<QString> search;
        if (!asked.searchQuery.isEmpty()) search = asked.searchQuery;
        reply = co_await service->getAllTeams(asked.currentPage * TeamOversightState::pageSize, std::move(search));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive() || mine != generation_) co_return;
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    setState(state().copyWith({.teams = std::move(reply->teams), .totalCount = reply->totalCount, .isLoading = false}));
}

QCoro::Task<void> TeamOversight::search(QString text) {
    setState(state().copyWith({.currentPage = 0, .searchQuery = text}));
    co_await loadTeams();
}

QCoro::Task<void> TeamOversight::nextPage() {
    if (!state().hasNextPage()) co_return;
    setState(state().copyWith({.currentPage = state().currentPage + 1}));
    co_await loadTeams();
}

QCoro::Task<void> TeamOversight::previousPage() {
    if (state().currentPage <= 0) co_return;
    setState(state().copyWith({.currentPage = state().currentPage - 1}));
    co_await loadTeams();
}

const Provider<std::shared_ptr<TeamOversightService>> teamOversightServiceProvider(
    [](Ref&) { return std::make_shared<TeamOversightService>(); });

const NotifierProvider<TeamOversight> teamOversightProvider(Lifetime::autoDispose);

} // namespace kv
