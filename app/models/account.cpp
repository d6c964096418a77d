/*
 * Builds an account from its backend row and splits its members into joined and waiting ones. A
 * member with a decline time belongs to neither group, even when a user id is present.
 */
#include "app/models/account.h"

#include "app/models/record_support.h"

#include <algorithm>

namespace kv {

bool isPendingMember(const AccountMember& m) { return !m.userId && !m.declinedAt; }
bool isActiveMember(const AccountMember& m) { return m.userId && !m.declinedAt; }

Account Account::fromMap(const Json& row) {
    Account a;
    a.id = row::reqString(row, "id");
    a.owner_user_id = row::reqString(row, "owner_user_id");
    a.name = row::optString(row, "name");
    a.members = rec::optList<AccountMember>(row, "members", AccountMember::fromMap).value_or(std::vector<AccountMember>{});
    return a;
}

bool Account::canAdminister(const std::optional<QString>& userId) const {
    if (!userId) return false;
    // The account's own owner id settles this first, so the owner passes even when the member list
    // is empty.
    if (*userId == owner_user_id) return true;
    for (const auto& m : members)
        if (m.userId == userId) return m.canManagePeople();
    return false;
}

std::vector<AccountMember> Account::active() const {
    std::vector<AccountMember> out;
    std::copy_if(members.begin(), members.end(), std::back_inserter(out), isActiveMember);
    // The sort must be stable: the comparison only ranks owners before others, so equal members
    // keep their list order, as in m1, m3 (owner), m5 becoming m3, m1, m5.
    std::stable_sort(out.begin(), out.end(),
                     [](const AccountMember& a, const AccountMember& b) { return a.isOwner() && !b.isOwner(); });
    return out;
}

std::vector<AccountMember> Account::pending() const {
    std::vector<AccountMember> out;
    std::copy_if(members.begin(), members.end(), std::back_inserter(out), isPendingMember);
    return out;
}

} // namespace kv
