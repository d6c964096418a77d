#include "app/providers/admin/session_oversight_provider.h"

#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

SessionOversightState SessionOversightState::copyWith(Patch p) const {
    SessionOversightState s = *this;
    if (p.sessions) s.sessions = std::move(*p.sessions);
    if (p.totalCount) s.totalCount = *p.totalCount;
    if (p.currentPage) s.currentPage = *p.currentPage;
    if (p.searchQuery) s.searchQuery = *p.searchQuery;
    if (p.isLoading) s.isLoading = *p.isLoading;
    s.error = p.error;
    return s;
}

int SessionOversightState::pageCount() const { return int((totalCount + pageSize - 1) / pageSize); }

SessionOversightState SessionOversight::build() {
    const Ref r = ref();
    SessionOversight* self = this;
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->loadSessions(), "SessionOversight.loadSessions");
    });
    SessionOversightState s;
    s.endDate = Clock::instance().now().toLocal();
    s.startDate = s.endDate.subtract(Duration::fromSeconds(2592000));
    return s;
}

QCoro::Task<void> SessionOversight::loadSessions() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++generation_;
    setState(state().copyWith({.isLoading = true}));
    const SessionOversightState asked = state();
    std::shared_ptr<SessionOversightService> service = ref().read(sessionOversightServiceProvider);
    std::optional<SessionOversightPage> reply;
    std::exception_ptr failure;
    try {
        std::optional<QString> search;
        if (!asked.searchQuery.isEmpty()) search = asked.searchQuery;
        reply = co_await service->getAllSessions(asked.currentPage * SessionOversightState::pageSize, std::move(search), asked.startDate, asked.endDate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive() || mine != generation_) co_return;
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    setState(state().copyWith({.sessions = std::move(reply->sessions), .totalCount = reply->totalCount, .isLoading = false}));
}

QCoro::Task<void> SessionOversight::search(QString text) {
    setState(state().copyWith({.currentPage = 0, .searchQuery = text}));
    co_await loadSessions();
}

QCoro::Task<void> SessionOversight::nextPage() {
    if (!state().hasNextPage()) co_return;
    setState(state().copyWith({.currentPage = state().currentPage + 1}));
    co_await loadSessions();
}

QCoro::Task<void> SessionOversight::previousPage() {
    if (state().currentPage <= 0) co_return;
    setState(state().copyWith({.currentPage = state().currentPage - 1}));
    co_await loadSessions();
}

const Provider<std::shared_ptr<SessionOversightService>> sessionOversightServiceProvider(
    [](Ref&) { return std::make_shared<SessionOversightService>(); });

const NotifierProvider<SessionOversight> sessionOversightProvider(Lifetime::autoDispose);

} // namespace kv
