/*
 * Supplies the e-mail page with its figures, its breakdown by template and its recent messages,
 * all read through one shared service. The first two reads watch the window as well, so choosing
 * another number of days runs them again. A refresh drops all three results and leaves the window
 * alone.
 */
#include "app/providers/admin/email_stats_provider.h"
#include "app/services/email_stats_service.h"
#include "app/providers/graphql_client_provider.h"

namespace kv {

const Provider<std::shared_ptr<EmailStatsService>> emailStatsServiceProvider([](Ref& ref) { return std::make_shared<EmailStatsService>(ref.read(graphQLClientProvider)); });

// Dropped when nothing uses it any more, which is what brings the window back to its starting
// value on the next visit.
const NotifierProvider<EmailStatsWindow> emailStatsWindowProvider(Lifetime::autoDispose);

namespace {

QCoro::Task<EmailStats> emailReadStats(Ref ref) {
    // Watched, not just read: the watch is what ties this load to the window.
    const int days = ref.watch(emailStatsWindowProvider);
    std::shared_ptr<EmailStatsService> service = ref.watch(emailStatsServiceProvider);
    co_return co_await service->getStats(days);
}

QCoro::Task<std::vector<TemplateBreakdown>> emailReadByTemplate(Ref ref) {
    const int days = ref.watch(emailStatsWindowProvider);
    std::shared_ptr<EmailStatsService> service = ref.watch(emailStatsServiceProvider);
    co_return co_await service->getByTemplate(days);
}

// Does not watch the window, so a change of days leaves this list as it is.
QCoro::Task<std::vector<EmailMessageSummary>> emailReadRecent(Ref ref) {
    std::shared_ptr<EmailStatsService> service = ref.watch(emailStatsServiceProvider);
    co_return co_await service->getRecent();
}

} // namespace

const FutureProvider<EmailStats> emailStatsProvider(QStringLiteral("emailStatsProvider"), &emailReadStats);
const FutureProvider<std::vector<TemplateBreakdown>> emailStatsByTemplateProvider(QStringLiteral("emailStatsByTemplateProvider"),
                                                                                   &emailReadByTemplate);
const FutureProvider<std::vector<EmailMessageSummary>> recentEmailsProvider(QStringLiteral("recentEmailsProvider"), &emailReadRecent);

const Provider<std::function<void()>> emailStatsRefreshProvider([](Ref& ref) -> std::function<void()> {
    // The returned function keeps a pointer to the container, not the Ref it was built with, so it
    // must not be called after the container is gone.
    ProviderContainer* c = &ref.container();
    return [c] {
        c->invalidate(emailStatsProvider);
        c->invalidate(emailStatsByTemplateProvider);
        c->invalidate(recentEmailsProvider);
    };
});

} // namespace kv
