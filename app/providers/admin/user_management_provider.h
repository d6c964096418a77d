#pragma once

#include "app/models/admin_users.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class AdminService;

// One page of the console's user list with its filters and the selection.
struct UserManagementState {
    static constexpr int pageSize = 20; // the service's page

    std::vector<AdminUserRow> users;
    int64_t totalCount = 0;
    int currentPage = 0;
    QString searchQuery;            // as typed
    std::optional<int> roleFilter;  // none: every role
    bool showDisabled = false;
    bool isLoading = false;
    std::optional<QString> error;
    QStringList selectedUserIds;    // in the order they were picked

    struct Patch {
        std::optional<std::vector<AdminUserRow>> users = std::nullopt;
        std::optional<int64_t> totalCount = std::nullopt;
        std::optional<int> currentPage = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
        std::optional<std::optional<int>> roleFilter = std::nullopt; // set to none with std::optional<int>{}
        std::optional<bool> showDisabled = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
        std::optional<QStringList> selectedUserIds = std::nullopt;
    };
    UserManagementState copyWith(Patch p) const;

    bool hasSelection() const { return !selectedUserIds.isEmpty(); }
    int selectedCount() const { return int(selectedUserIds.size()); }
    // ceil(totalCount / 20).
    int pageCount() const;
    bool hasNextPage() const { return currentPage < pageCount() - 1; }
};

// The users page's state: lives for the run (until sign-out resets it). Every load takes a new
// number, and only the newest load's reply or failure is applied; a search waits 300 ms.
class UserManagementNotifier : public Notifier<UserManagementState> {
public:
    UserManagementState build() override;

    // Never throws.
    QCoro::Task<void> loadUsers();
    QCoro::Task<void> refresh() { return loadUsers(); }
    QCoro::Task<void> nextPage();
    QCoro::Task<void> previousPage();
    // Applies the text 300 ms after the last call; returns at once.
    void search(QString text);
    QCoro::Task<void> applySearch(QString text);
    QCoro::Task<void> setRoleFilter(std::optional<int> roleId);
    QCoro::Task<void> setShowDisabled(bool disabled);
    void toggleUserSelection(const QString& id);
    void clearSelection();

    // These throw on failure, leaving `error` set and the selection as it was.
    QCoro::Task<void> bulkDisableSelected();
    QCoro::Task<void> bulkEnableSelected();
    QCoro::Task<void> bulkUpdateRolesForSelected(int roleId);
    QCoro::Task<void> disableUser(QString id);
    QCoro::Task<void> enableUser(QString id);
    QCoro::Task<void> setRole(QString id, int roleId);
    // The address the reset went to.
    QCoro::Task<QString> resetPassword(QString id);
    // Recorded in the trail once the removal has succeeded.
    QCoro::Task<void> removeUser(AdminUserRow row);

private:
    enum class BulkKind { disable, enable, role };
    QCoro::Task<void> runBulk(BulkKind kind, int roleId);
    void fail(const std::exception_ptr& failure);
    uint64_t generation_ = 0;
    uint64_t searchTicket_ = 0;
};

// "Changed a user to Coach", or "role 7" for an id outside the role table.
QString roleLabel(int roleId);

extern const Provider<std::shared_ptr<AdminService>> adminServiceProvider;
extern const NotifierProvider<UserManagementNotifier> userManagementProvider;

} // namespace kv
