/*
 * Loads the sessions tab page by page over a 30-day creation window. Building the holder sets the
 * window and requests the first load, and a refresh moves the window up to now. Each load passes
 * through fetchPage, which turns the asked state into an offset, a search text and the window.
 */
#include "app/providers/admin/session_oversight_provider.h"
#include "app/services/session_oversight_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

// Offsets are computed with the state's page size; a different size in the service would make
// pages overlap or leave gaps.
static_assert(SessionOversightState::pageSize == SessionOversightService::kPageSize);

SessionOversightState SessionOversightState::copyWith(Patch p) const { return consolePageCopy(*this, std::move(p), &SessionOversightState::sessions); }

int SessionOversightState::pageCount() const { return consolePageCount(totalCount, pageSize); }

namespace {

SessionOversightState endingNow(SessionOversightState s) {
    s.endDate = Clock::instance().now().toLocal();
    // 30 days of 86400 seconds, counted back from the end just set.
    s.startDate = s.endDate.subtract(Duration::fromSeconds(2592000));
    return s;
}

} // namespace

SessionOversightState SessionOversight::build() {
    loadWhenBuilt("SessionOversight.loadSessions");
    return endingNow(SessionOversightState{});
}

QCoro::Task<void> SessionOversight::refresh() {
    // Must come before the load, which takes its dates from the state.
    setState(endingNow(state()));
    return loadPage();
}

QCoro::Task<SessionOversight::Patch> SessionOversight::fetchPage(SessionOversightState asked) {
    std::shared_ptr<SessionOversightService> service = ref().read(sessionOversightServiceProvider);
    // Pages count from 0, so page 2 starts at offset 40.
    SessionOversightPage reply = co_await service->getAllSessions(asked.currentPage * SessionOversightState::pageSize,
                                                                  consoleSearchText(asked.searchQuery), asked.startDate, asked.endDate);
    co_return Patch{.rows = std::move(reply.sessions), .totalCount = reply.totalCount};
}

const Provider<std::shared_ptr<SessionOversightService>> sessionOversightServiceProvider(
    [](Ref& ref) { return std::make_shared<SessionOversightService>(ref.read(graphQLClientProvider)); });

const NotifierProvider<SessionOversight> sessionOversightProvider(Lifetime::autoDispose);

} // namespace kv
