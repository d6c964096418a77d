#pragma once

#include "app/models/email_stats.h"
#include "platform/state/provider.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class EmailStatsService;

// The window of the e-mail page in days (7, 30 or 90); 30 each time the page's holders start.
class EmailStatsWindow : public Notifier<int> {
public:
    int build() override { return 30; }
    void set(int days) { setState(days); }
};

extern const Provider<std::shared_ptr<EmailStatsService>> emailStatsServiceProvider;
extern const NotifierProvider<EmailStatsWindow> emailStatsWindowProvider;
// The figures and the breakdown of the current window (they load again when it changes).
extern const FutureProvider<EmailStats> emailStatsProvider;
extern const FutureProvider<std::vector<TemplateBreakdown>> emailStatsByTemplateProvider;
// The newest messages, whatever the window.
extern const FutureProvider<std::vector<EmailMessageSummary>> recentEmailsProvider;
// Loads the three again (not the window).
extern const Provider<std::function<void()>> emailStatsRefreshProvider;

} // namespace kv
