#pragma once
// The signed-in user's record as an asynchronous value, its role tag and the busy flag of the
// profile forms. userStateProvider (auth_providers.h) stays the record everyone watches; these
// holders load, reload and update it.

#include "app/models/user_model.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace kv {

// Every load of the user record takes a ticket. Its result may be published unless a sign-out
// came since it started (the user may be someone else now) or a newer load already published.
struct UserLoadTicket {
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
};
UserLoadTicket beginUserLoad();
// True (and the ticket counts as published) when the result may be published.
bool claimUserLoad(const UserLoadTicket& ticket);
// Whether the result could still be published, without claiming.
bool isCurrentUserLoad(const UserLoadTicket& ticket);
// At sign-out: no load started before may publish.
void dropUserLoads();

// The role tag of the user's record ("app" when it has none).
class UserRoleNotifier : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return QStringLiteral("app"); }
    void set(std::optional<QString> tag) { setState(std::move(tag)); }
};
extern const NotifierProvider<UserRoleNotifier> userRoleProvider;

class IsUpdatingNotifier : public Notifier<bool> {
public:
    bool build() override { return false; }
    bool startUpdating() {
        setState(true);
        return true;
    }
    bool stopUpdating() {
        setState(false);
        return false;
    }
};
extern const NotifierProvider<IsUpdatingNotifier> isUpdatingProvider;

// Follows the sign-in state: loads the record while signed in, clears it otherwise.
class UserNotifier : public Notifier<AsyncValue<UserModel>> {
public:
    AsyncValue<UserModel> build() override;

    QCoro::Task<void> refresh();
    QCoro::Task<void> updateUnsub(bool unsub);
    // Never fails: callers read userStateProvider afterwards for the outcome.
    QCoro::Task<void> updateUserRole(int roleId);

private:
    QCoro::Task<void> getUser(UserLoadTicket ticket);
    void clearUserState();
    // Steps shared by the load and the reload: the record of the signed-in user, published
    // unless the ticket went stale meanwhile (then none).
    QCoro::Task<std::optional<UserModel>> loadRecord(UserLoadTicket ticket);
    void publish(const UserModel& user);
    void clearRecord();
};
extern const NotifierProvider<UserNotifier> userProvider;

} // namespace kv
