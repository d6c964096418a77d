/*
 * Checks the account's member lists, the right to administer and the required keys against one
 * sample row whose members cover the joined, waiting and declined cases.
 */
#include "app/models/account.h"

#include "platform/base/json.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// m3, the owner, stands in the middle so that sorting is visible. m4 has no user id but a decline
// time, and m5 has no role, so it takes the default "member".
Json accountRow() {
    return Json::parse(R"({"id": "a1", "owner_user_id": "u1", "name": "Lions", "type": "coach", "organisation_id": null,
      "organisation": null, "members": [
        {"id": "m1", "user_id": "u2", "role": "admin", "invited_email": "b@x.com"},
        {"id": "m2", "user_id": null, "role": "member", "invited_email": "c@x.com"},
        {"id": "m3", "user_id": "u1", "role": "owner"},
        {"id": "m4", "user_id": null, "declined_at": "2026-01-01T00:00:00Z", "invited_email": "d@x.com"},
        {"id": "m5", "user_id": "u3", "invited_email": "e@x.com"}]})");
}

TEST(AccountTest, ActiveOwnerFirstPendingWithoutDeclined) {
    const Account a = Account::fromMap(accountRow());
    EXPECT_EQ(a.name, QStringLiteral("Lions"));
    ASSERT_EQ(a.members.size(), 5u);
    std::vector<QString> active, pending;
    for (const auto& m : a.active()) active.push_back(m.id);
    for (const auto& m : a.pending()) pending.push_back(m.id);
    // The owner m3 moves to the front while m1 and m5 keep their order.
    EXPECT_EQ(active, (std::vector<QString>{"m3", "m1", "m5"}));
    // m4 is missing from both lists because it was declined.
    EXPECT_EQ(pending, (std::vector<QString>{"m2"}));
}

TEST(AccountTest, WhoMayAdminister) {
    const Account a = Account::fromMap(accountRow());
    // u1 passes as the account's owner and u2 through the admin role of m1; u3 is a plain member
    // and "nobody" matches no one.
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {std::nullopt, false}, {QStringLiteral("u1"), true}, {QStringLiteral("u2"), true},
        {QStringLiteral("u3"), false}, {QStringLiteral("nobody"), false}};
    for (const auto& [user, expected] : cases) EXPECT_EQ(a.canAdminister(user), expected) << user.value_or("none").toStdString();
}

TEST(AccountTest, IdAndOwnerAreRequiredMembersAreNot) {
    EXPECT_TRUE(Account::fromMap(Json::parse(R"({"id": "a", "owner_user_id": "u"})")).members.empty());
    // First a missing id, then an owner id that is a number: both must fail the read.
    EXPECT_THROW(Account::fromMap(Json::parse(R"({"owner_user_id": "u"})")), RowFormatException);
    EXPECT_THROW(Account::fromMap(Json::parse(R"({"id": "a", "owner_user_id": 3})")), RowFormatException);
}

} // namespace
} // namespace kv
