#pragma once

#include "app/models/session_model.h"
#include "platform/base/date_time.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// One page of the sessions of every account created in a window, with the count of every match.
struct SessionOversightPage {
    std::vector<SessionModel> sessions;
    int64_t totalCount = 0;
};

// The recent sessions of the platform, in the platform-administrator role. Holds only its client source.
class SessionOversightService {
public:
    static constexpr int kPageSize = 20;
    explicit SessionOversightService(ClientSource client) : client_(std::move(client)) {}
    virtual ~SessionOversightService() = default;

    // 20 sessions from `offset` created between the two moments (both included), newest first.
    // The window goes out as UTC instants ("Z"). A search text matches name, sport or activity
    // (_ilike "%text%", as typed); without one no text condition is sent. Throws on failure.
    virtual QCoro::Task<SessionOversightPage> getAllSessions(int offset, std::optional<QString> search, DateTime startDate,
                                                             DateTime endDate);

private:
    ClientSource client_;
};

} // namespace kv
