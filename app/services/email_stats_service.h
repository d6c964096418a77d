#pragma once

#include "app/models/email_stats.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The platform's outgoing mail as the delivery rows record it, in the platform-administrator
// role. Holds no state. The window of the last `days` days goes out as a UTC instant ("Z").
class EmailStatsService {
public:
    explicit EmailStatsService(ClientSource client) : client_(std::move(client)) {}
    static constexpr int kRecentLimit = 25;

    // The six counts of the window in one request; zeros for a reply without data. Throws.
    QCoro::Task<EmailStats> getStats(int days);
    // Every message of the window (template and status only), counted here. Throws.
    QCoro::Task<std::vector<TemplateBreakdown>> getByTemplate(int days);
    // The 25 newest messages with their events. Throws.
    QCoro::Task<std::vector<EmailMessageSummary>> getRecent();

private:
    ClientSource client_;
};

} // namespace kv
