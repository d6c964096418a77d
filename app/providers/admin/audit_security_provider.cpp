/*
 * Loads the audit page and keeps its state: one page of the trail, the security events and the
 * counts over a fixed window. Building returns an empty state and queues the first load. Paging,
 * filtering and the resolved toggle first write the new request into the state and then run
 * loadAll, which works from a snapshot of it. Loads may overlap, and a shared generation number
 * decides which one may still write its result. Resolving an event goes to the service first and
 * reloads once that has succeeded.
 */
#include "app/providers/admin/audit_security_provider.h"
#include "app/services/audit_security_service.h"

#include "app/providers/admin/audit_recorder.h"
#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

// loadAll computes its offset from the state's page size while the service cuts pages by its own.
// If they differed, paging would skip or repeat rows.
static_assert(AuditSecurityState::kPageSize == AuditSecurityService::kLogPageSize);

namespace {

constexpr int64_t kAuditWindowSeconds = 2592000; // 30 days

} // namespace

AuditSecurityState AuditSecurityState::initial() {
    AuditSecurityState s;
    // The clock is read once and the start is derived from the end, so the two are exactly one
    // window apart.
    s.endDate = Clock::instance().now();
    s.startDate = s.endDate.subtract(Duration::fromSeconds(kAuditWindowSeconds));
    return s;
}

// A field left out of the patch keeps its value. The filter is an optional inside an optional: the
// outer one says whether to change it, the inner one may be empty to remove it.
AuditSecurityState AuditSecurityState::copyWith(Patch p) const {
    AuditSecurityState s = *this;
    if (p.auditLogs) s.auditLogs = std::move(*p.auditLogs);
    if (p.securityEvents) s.securityEvents = std::move(*p.securityEvents);
    if (p.totalLogs) s.totalLogs = *p.totalLogs;
    if (p.totalEvents) s.totalEvents = *p.totalEvents;
    if (p.currentPage) s.currentPage = *p.currentPage;
    if (p.actionFilter) s.actionFilter = *p.actionFilter;
    if (p.showResolvedEvents) s.showResolvedEvents = *p.showResolvedEvents;
    if (p.statistics) s.statistics = std::move(*p.statistics);
    if (p.isLoading) s.isLoading = *p.isLoading;
    // Assigned without a test, unlike the fields above, so a copy that gives no error clears the
    // old one. Starting a load clears it this way.
    s.error = std::move(p.error);
    return s;
}

// Rounds up: 0 rows give 0 pages, 20 give 1, and 41 give (41 + 19) / 20 = 3. With 0 pages
// hasNextPage compares against -1 and is false.
int AuditSecurityState::pageCount() const { return int((totalLogs + kPageSize - 1) / kPageSize); }

int64_t AuditSecurityState::stat(const char* key) const {
    if (!statistics) return 0;
    auto it = statistics->find(QString::fromLatin1(key));
    return it == statistics->end() ? 0 : it->second;
}

AuditSecurityState AuditSecurity::build() {
    const Ref r = ref();
    AuditSecurity* self = this;
    // loadAll reads and sets the state, which does not exist until build has returned, so the load
    // is posted. The holder may be gone when the post runs, so mounted() is asked before `self` is
    // used.
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->loadAll(), "AuditSecurity.loadAll");
    });
    return AuditSecurityState::initial();
}

QCoro::Task<void> AuditSecurity::loadAll() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++generation_;
    setState(state().copyWith({.isLoading = true}));
    // The state can change during the three awaits below. The snapshot makes all three requests
    // use the same filter, page and window.
    const AuditSecurityState asked = state();
    std::shared_ptr<AuditSecurityService> service = ref().read(auditSecurityServiceProvider);
    // Replies are collected locally and applied together, so a failure in the last request leaves
    // the lists on screen as they were.
    AuditLogPage logs;
    SecurityEventPage events;
    AuditStatistics stats;
    std::exception_ptr failure;
    try {
        logs = co_await service->getAuditLogs(asked.actionFilter, asked.endDate, asked.currentPage * AuditSecurityState::kPageSize,
                                              asked.startDate);
        // No value asks for resolved and unresolved events alike, false for the unresolved ones.
        std::optional<bool> resolved = asked.showResolvedEvents ? std::nullopt : std::optional<bool>(false);
        events = co_await service->getSecurityEvents(resolved);
        stats = co_await service->getAuditStatistics(asked.endDate, asked.startDate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) svc::log(QStringLiteral("[AuditSecurity] Error loading the audit page: ") + exceptionText(failure));
    // Liveness comes first because generation_ belongs to the holder and must not be read once it
    // is gone. If load 2 starts while load 1 waits, load 1 finds 2 instead of its own 1 and leaves
    // the state, including the loading flag, to load 2.
    if (!alive.alive() || mine != generation_) co_return;
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    setState(state().copyWith({.auditLogs = std::move(logs.logs),
                               .securityEvents = std::move(events.events),
                               .totalLogs = logs.totalCount,
                               .totalEvents = events.totalCount,
                               .statistics = std::move(stats),
                               .isLoading = false}));
}

QCoro::Task<void> AuditSecurity::nextPage() {
    if (!state().hasNextPage()) co_return;
    setState(state().copyWith({.currentPage = state().currentPage + 1}));
    co_await loadAll();
}

QCoro::Task<void> AuditSecurity::previousPage() {
    if (state().currentPage <= 0) co_return;
    setState(state().copyWith({.currentPage = state().currentPage - 1}));
    co_await loadAll();
}

QCoro::Task<void> AuditSecurity::filterByAction(std::optional<AuditAction> action) {
    // Back to the first page, since the filtered trail may be shorter than the current offset. An
    // `action` of none still fills the outer optional, so copyWith removes the filter.
    setState(state().copyWith({.currentPage = 0, .actionFilter = action}));
    co_await loadAll();
}

QCoro::Task<void> AuditSecurity::toggleShowResolvedEvents() {
    setState(state().copyWith({.showResolvedEvents = !state().showResolvedEvents}));
    co_await loadAll();
}

QCoro::Task<void> AuditSecurity::resolveSecurityEvent(QString eventId, QString resolvedBy) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AuditSecurityService> service = ref().read(auditSecurityServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->resolveSecurityEvent(eventId, resolvedBy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No reload follows a failure, because loadAll would clear this error as it starts.
        if (alive.alive()) setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
        std::rethrow_exception(failure);
    }
    if (alive.alive()) co_await loadAll();
}

const NotifierProvider<AuditSecurity> auditSecurityProvider;

} // namespace kv
