#pragma once

#include "app/models/session_model.h"
#include "app/providers/admin/console_paged_holder.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class SessionOversightService;

// One page of the oversight's sessions tab.
struct SessionOversightState : ConsolePageFields {
    static constexpr int pageSize = 20; // the service's page

    std::vector<SessionModel> sessions;
    // The creation window, the last 30 days: fixed when the holder is built and moved on by a refresh.
    DateTime startDate;
    DateTime endDate;
    using Patch = ConsolePagePatch<SessionModel>;
    SessionOversightState copyWith(Patch p) const;
    // ceil(totalCount / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
};

// The sessions tab's holder: lives while its tab is shown; paging and searching keep its window.
// Only the newest load's reply applies; searches run at once.
class SessionOversight : public ConsolePagedHolder<SessionOversightState> {
public:
    SessionOversightState build() override;
    // Never throw.
    QCoro::Task<void> loadSessions() { return loadPage(); }
    // The same page and search over the 30 days up to now.
    QCoro::Task<void> refresh();
    QCoro::Task<void> search(QString text) { return searchNow(std::move(text)); }

protected:
    QCoro::Task<Patch> fetchPage(SessionOversightState asked) override;
};

extern const Provider<std::shared_ptr<SessionOversightService>> sessionOversightServiceProvider;
extern const NotifierProvider<SessionOversight> sessionOversightProvider;

} // namespace kv
