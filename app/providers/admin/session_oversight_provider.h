#pragma once

#include "app/models/session_model.h"
#include "app/services/session_oversight_service.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// One page of the oversight's sessions tab.
struct SessionOversightState {
    static constexpr int pageSize = SessionOversightService::kPageSize;

    std::vector<SessionModel> sessions;
    int64_t totalCount = 0;
    int currentPage = 0;
    QString searchQuery; // as typed
    bool isLoading = false;
    std::optional<QString> error;
    // The creation window, fixed when the holder is built: the last 30 days.
    DateTime startDate;
    DateTime endDate;

    struct Patch {
        std::optional<std::vector<SessionModel>> sessions = std::nullopt;
        std::optional<int64_t> totalCount = std::nullopt;
        std::optional<int> currentPage = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    SessionOversightState copyWith(Patch p) const;
    // ceil(totalCount / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
};

// The sessions tab's holder: lives while its tab is shown; its window never moves. Only the newest load's reply applies;
// searches run at once.
class SessionOversight : public Notifier<SessionOversightState> {
public:
    SessionOversightState build() override;
    // Never throw.
    QCoro::Task<void> loadSessions();
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> nextPage();
    QCoro::Task<void> previousPage();

private:
    uint64_t generation_ = 0;
};

extern const Provider<std::shared_ptr<SessionOversightService>> sessionOversightServiceProvider;
extern const NotifierProvider<SessionOversight> sessionOversightProvider;

} // namespace kv
