#pragma once

#include "app/models/account_access.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// One page of the console's account list and the count of every match.
struct AccountPage {
    std::vector<AdminAccount> accounts;
    int64_t totalCount = 0;
};

// The console's view of every customer account, in the platform-administrator role. Holds no
// state. The changes throw a MutationFailure carrying the backend's message.
class AccountOversightService {
public:
    explicit AccountOversightService(ClientSource client) : client_(std::move(client)) {}
    static constexpr int kPageSize = 50;

    // 50 accounts (newest first) from `offset`, with owner, organisation and members. Without a
    // search text no text condition is sent, so accounts without a name, owner or organisation
    // are listed too.
    QCoro::Task<AccountPage> getAllAccounts(std::optional<QString> search, int offset = 0);
    // Every organisation by name.
    QCoro::Task<std::vector<AdminOrganisation>> getAllOrganisations();
    QCoro::Task<AdminOrganisation> createOrganisation(QString name);
    // None detaches the account.
    QCoro::Task<void> setAccountOrganisation(QString accountId, std::optional<QString> organisationId);
    QCoro::Task<void> removeMember(QString memberId);
    QCoro::Task<void> updateMemberRole(QString memberId, QString role);
    // Every account (newest first) with its owner and organisation, without members: the targets
    // a pod can be distributed to.
    QCoro::Task<std::vector<AdminAccount>> getAccountChoices();

private:
    ClientSource client_;
};

} // namespace kv
