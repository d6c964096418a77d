#pragma once

#include "app/models/account_access.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The signed-in user's account, with its members in the order the backend gives them.
class Account {
public:
    QString id;
    QString owner_user_id;
    std::optional<QString> name;
    std::vector<AccountMember> members;

    // "id" and "owner_user_id" must be text; a missing member list is empty.
    static Account fromMap(const Json& row);

    // The owner, or a member with that user id who may manage people.
    bool canAdminister(const std::optional<QString>& userId) const;
    // Joined members, the owner first, the others in list order.
    std::vector<AccountMember> active() const;
    // Invitations waiting (expired ones too), in list order.
    std::vector<AccountMember> pending() const;
};

bool isPendingMember(const AccountMember& m);
bool isActiveMember(const AccountMember& m);

} // namespace kv
