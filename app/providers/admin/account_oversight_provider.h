#pragma once

#include "app/models/account_access.h"
#include "app/providers/admin/console_paged_holder.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class AccountOversightService;

// One page of the console's accounts with the search in force.
struct AccountOversightState : ConsolePageFields {
    static constexpr int pageSize = 50; // the service's page

    std::vector<AdminAccount> accounts;
    using Patch = ConsolePagePatch<AdminAccount>;
    AccountOversightState copyWith(Patch p) const;

    // ceil(totalCount / 50), and 1 without any account.
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
    // Over the accounts of the loaded page only.
    int64_t pendingInvites() const;
    int64_t expiredInvites() const;
};

// The accounts page's state: lives for the run (until sign-out resets it). Only the newest
// load's reply or failure is applied; a search waits 300 ms after the last call. Every change
// reloads the page once the backend has taken it; the backend writes the audit rows of
// organisation, role and member changes itself.
class AccountOversightNotifier : public ConsolePagedHolder<AccountOversightState> {
public:
    AccountOversightState build() override;

    // Never throws.
    QCoro::Task<void> load() { return loadPage(); }
    QCoro::Task<void> refresh() { return loadPage(); }
    // Applies the text 300 ms after the last call; returns at once.
    void search(QString text);
    QCoro::Task<void> applySearch(QString text) { return searchNow(std::move(text)); }

    // These pass the service's failure on (a MutationFailure for the changes).
    QCoro::Task<std::vector<AdminOrganisation>> loadOrganisations();
    // No reload.
    QCoro::Task<AdminOrganisation> createOrganisation(QString name);
    QCoro::Task<void> assignOrganisation(QString accountId, std::optional<QString> organisationId);
    QCoro::Task<void> removeMember(QString memberId);
    QCoro::Task<void> updateMemberRole(QString memberId, QString role);
    // The address the invitation went to ("" when the reply names none); recorded in the trail.
    QCoro::Task<QString> resendInvitation(QString memberId);

protected:
    QCoro::Task<Patch> fetchPage(AccountOversightState asked) override;

private:
    uint64_t searchTicket_ = 0;
};

// The first present of the account's name, its organisation's name, the owner's name, the owner's
// e-mail address and the account id.
QString adminAccountLabel(const AdminAccount& account);

extern const Provider<std::shared_ptr<AccountOversightService>> accountOversightServiceProvider;
extern const NotifierProvider<AccountOversightNotifier> accountOversightProvider;

} // namespace kv
