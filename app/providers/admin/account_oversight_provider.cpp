/*
 * Keeps the administrator's paged list of accounts and carries out the changes made from it.
 * Building the holder starts a load, and fetchPage supplies the rows and total as a patch for the
 * state. Changes to members, and to the organisation an account belongs to, go to a service first
 * and then reload the list if the holder is still alive. Searches are delayed, and a shared ticket
 * lets only the latest one through.
 */
#include "app/providers/admin/account_oversight_provider.h"
#include "app/services/admin_service.h"
#include "app/services/account_oversight_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/admin/audit_recorder.h"
#include "app/providers/admin/user_management_provider.h"
#include "app/providers/sign_out.h"
#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

namespace kv {

// fetchPage computes its offset from the state's page size. If the service used another size,
// pages would overlap or leave gaps.
static_assert(AccountOversightState::pageSize == AccountOversightService::kPageSize);

namespace {

constexpr int64_t kAccountSearchDebounceMs = 300;

} // namespace

QString adminAccountLabel(const AdminAccount& account) {
    // Takes the first text that is present and not empty: with no name, an empty organisation name
    // and the owner name "Ann", the label is "Ann". Pointers avoid copying the four optionals into
    // the list.
    for (const std::optional<QString>* text : {&account.name, &account.organisationName, &account.ownerName, &account.ownerEmail})
        if (*text && !(*text)->isEmpty()) return **text;
    return account.id;
}

AccountOversightState AccountOversightState::copyWith(Patch p) const { return consolePageCopy(*this, std::move(p), &AccountOversightState::accounts); }

int AccountOversightState::pageCount() const {
    // An empty list still counts as one page.
    if (totalCount == 0) return 1;
    return consolePageCount(totalCount, pageSize);
}

// Sums the loaded rows only, so the number covers the current page and not all totalCount
// accounts.
int64_t AccountOversightState::pendingInvites() const {
    int64_t n = 0;
    for (const AdminAccount& a : accounts) n += a.pendingInvites();
    return n;
}

int64_t AccountOversightState::expiredInvites() const {
    int64_t n = 0;
    for (const AdminAccount& a : accounts) n += a.expiredInvites();
    return n;
}

AccountOversightState AccountOversightNotifier::build() {
    const Ref r = ref();
    // Raising the ticket on disposal makes a search that is still waiting out of date.
    r.onDispose([this] { ++searchTicket_; });
    loadWhenBuilt("AccountOversightNotifier.load");
    return AccountOversightState{};
}

// Works on its own copy of the state, so the query and page stay fixed while the request runs.
// Pages count from zero: page 2 starts at twice pageSize.
QCoro::Task<AccountOversightNotifier::Patch> AccountOversightNotifier::fetchPage(AccountOversightState asked) {
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    std::optional<AccountPage> reply;
    std::exception_ptr failure;
    try {
        reply = co_await service->getAllAccounts(consoleSearchText(asked.searchQuery), asked.currentPage * AccountOversightState::pageSize);
    } catch (...) {
        // Kept so that the failure can be logged and then rethrown; past that point the reply is
        // set.
        failure = std::current_exception();
    }
    if (failure) {
        svc::log(QStringLiteral("[AccountOversightNotifier] Error loading accounts: ") + exceptionText(failure));
        std::rethrow_exception(failure);
    }
    co_return Patch{.rows = std::move(reply->accounts), .totalCount = reply->totalCount};
}

// Each call takes a new ticket and waits 300 ms. If "a" takes ticket 1 and "ab" takes ticket 2
// after 100 ms, the first wakes, sees 2 and stops, and only "ab" is applied.
void AccountOversightNotifier::search(QString text) {
    const uint64_t ticket = ++searchTicket_;
    const LivenessGuard alive = guard();
    // Captures nothing: parameters are copied into the coroutine's frame, while captures would
    // vanish with the lambda when search returns.
    auto wait = [](AccountOversightNotifier* self, LivenessGuard alive, uint64_t ticket, QString text) -> QCoro::Task<void> {
        co_await TimerSource::instance().sleep(Duration::fromMilliseconds(kAccountSearchDebounceMs));
        // The guard is tested first, since self may no longer exist and its ticket must not be
        // read then.
        if (!alive.alive() || ticket != self->searchTicket_) co_return;
        co_await self->applySearch(std::move(text));
    };
    spawn(wait(this, alive, ticket, std::move(text)), "AccountOversightNotifier.search");
}

QCoro::Task<std::vector<AdminOrganisation>> AccountOversightNotifier::loadOrganisations() {
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_return co_await service->getAllOrganisations();
}

QCoro::Task<AdminOrganisation> AccountOversightNotifier::createOrganisation(QString name) {
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_return co_await service->createOrganisation(std::move(name));
}

QCoro::Task<void> AccountOversightNotifier::assignOrganisation(QString accountId, std::optional<QString> organisationId) {
    // The guard is taken before the wait and tested after it. A failing service call throws past
    // the reload, so the list stays as it was.
    const LivenessGuard alive = guard();
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_await service->setAccountOrganisation(std::move(accountId), std::move(organisationId));
    if (alive.alive()) co_await load();
}

QCoro::Task<void> AccountOversightNotifier::removeMember(QString memberId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_await service->removeMember(std::move(memberId));
    if (alive.alive()) co_await load();
}

QCoro::Task<void> AccountOversightNotifier::updateMemberRole(QString memberId, QString role) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_await service->updateMemberRole(std::move(memberId), std::move(role));
    if (alive.alive()) co_await load();
}

QCoro::Task<QString> AccountOversightNotifier::resendInvitation(QString memberId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    const QString sentTo = co_await service->resendInvitation(memberId);
    // Reached only when the resend succeeded. The recorder was fetched before the wait, so the
    // entry is made even if the holder has gone by then.
    recorder->record(AuditAction::update, QStringLiteral("Re-sent an account invitation"), AuditEntityType::user,
                     {.entityId = memberId, .entityName = std::nullopt, .metadata = Json{{"sent_to", sentTo.toStdString()}}});
    if (alive.alive()) co_await load();
    co_return sentTo;
}

const Provider<std::shared_ptr<AccountOversightService>> accountOversightServiceProvider(
    [](Ref& ref) { return std::make_shared<AccountOversightService>(ref.read(graphQLClientProvider)); }, Lifetime::keepAlive);

const NotifierProvider<AccountOversightNotifier> accountOversightProvider(Lifetime::keepAlive, [] {
    // The next administrator starts with a list of their own.
    static const bool registered = (addSignOutReset([](ProviderContainer& c) { c.invalidate(accountOversightProvider); }), true);
    (void)registered;
    return std::make_unique<AccountOversightNotifier>();
});

} // namespace kv
