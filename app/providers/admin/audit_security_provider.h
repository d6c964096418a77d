#pragma once

#include "app/models/admin_audit.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

class AuditSecurityService;

// The audit page's state: a page of the trail over a fixed 30-day window, the security events
// and the window's counts. Replaced whole on every change.
struct AuditSecurityState {
    static constexpr int kPageSize = 20; // the service's page

    std::vector<AuditLog> auditLogs;
    std::vector<SecurityEvent> securityEvents;
    int64_t totalLogs = 0;
    int64_t totalEvents = 0;
    int currentPage = 0;
    int pageSize = kPageSize; // always 20
    DateTime startDate;       // the window, fixed when the state is made
    DateTime endDate;
    std::optional<AuditAction> actionFilter;
    bool showResolvedEvents = false;
    std::optional<AuditStatistics> statistics;
    bool isLoading = false;
    std::optional<QString> error;

    // The window of the last 30 days up to the clock's now.
    static AuditSecurityState initial();

    struct Patch {
        std::optional<std::vector<AuditLog>> auditLogs = std::nullopt;
        std::optional<std::vector<SecurityEvent>> securityEvents = std::nullopt;
        std::optional<int64_t> totalLogs = std::nullopt;
        std::optional<int64_t> totalEvents = std::nullopt;
        std::optional<int> currentPage = std::nullopt;
        std::optional<std::optional<AuditAction>> actionFilter = std::nullopt; // set to none with std::optional<AuditAction>{}
        std::optional<bool> showResolvedEvents = std::nullopt;
        std::optional<AuditStatistics> statistics = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    // The page size and the window never change.
    AuditSecurityState copyWith(Patch p) const;

    // ceil(totalLogs / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
    // The statistics' count of that key; 0 without statistics or without the key.
    int64_t stat(const char* key) const;
};

// The audit and security page's holder: dropped when the page goes. Only the newest loadAll's
// reply or failure is applied.
class AuditSecurity : public Notifier<AuditSecurityState> {
public:
    AuditSecurityState build() override;

    // These never throw; each returns when its reload has finished.
    QCoro::Task<void> loadAll();
    QCoro::Task<void> nextPage();
    QCoro::Task<void> previousPage();
    QCoro::Task<void> filterByAction(std::optional<AuditAction> action);
    QCoro::Task<void> toggleShowResolvedEvents();
    // Resolves the event, then reloads; throws on failure (with `error` set).
    QCoro::Task<void> resolveSecurityEvent(QString eventId, QString resolvedBy);

private:
    uint64_t generation_ = 0;
};

extern const NotifierProvider<AuditSecurity> auditSecurityProvider;

} // namespace kv
