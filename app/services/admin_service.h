#pragma once

#include "app/models/admin_users.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The console's user administration, in the platform-administrator role. Holds no state.
class AdminService {
public:
    explicit AdminService(ClientSource client) : client_(std::move(client)) {}
    static constexpr int kPageSize = 20;

    // One page of 20 users (newest first) and the count of every match. Without a search text
    // no name condition is sent, so users without name fields are listed too. Throws on failure.
    QCoro::Task<std::pair<int64_t, std::vector<AdminUserRow>>> getUsers(bool disabled, int offset, std::vector<int> roleIds,
                                                                         std::optional<QString> search);
    QCoro::Task<void> disableUser(QString id);
    QCoro::Task<void> enableUser(QString id);
    // The number of users changed.
    QCoro::Task<int64_t> bulkDisableUsers(QStringList ids);
    QCoro::Task<int64_t> bulkEnableUsers(QStringList ids);
    QCoro::Task<int64_t> bulkUpdateUserRoles(QStringList ids, int roleId);
    // The address the reset went to ("" when the reply names none).
    QCoro::Task<QString> resetUserPassword(QString userId);
    QCoro::Task<void> removeUser(QString userId);
    // The address the invitation went to ("" when the reply names none).
    QCoro::Task<QString> resendInvitation(QString memberId);
    QCoro::Task<void> registerPortalUser(RegisterPortalUser user);

private:
    ClientSource client_;
};

// The "%text%" pattern of a console search; none for an empty text (no name condition).
std::optional<std::string> consoleSearchPattern(const std::optional<QString>& search);

} // namespace kv
