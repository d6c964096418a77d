/*
 * Checks how access rows are read and which roles, states and texts follow from them. Most tests
 * walk a table of small JSON rows and print the row when an expectation fails. Expiry is tested
 * against a fixed clock passed in, so results do not depend on the day the tests run.
 */
#include "app/models/account_access.h"
#include "app/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// The clock's start: noon UTC on 1 June 2024. The expiry times in the rows below are chosen to
// fall before or after it.
const DateTime kNow = DateTime::utc(2024, 6, 1, 12);
} // namespace

TEST(AccountMemberTest, RolesAndReach) {
    // A row with nothing but an id shows the defaults: plain member, no wider reach, no scopes.
    const auto m = AccountMember::fromMap(fixture(R"({"id": "m1"})"));
    EXPECT_EQ(m.role, QStringLiteral("member"));
    EXPECT_FALSE(m.canManagePeople());
    EXPECT_FALSE(m.reachesWholeAccount());
    EXPECT_TRUE(m.scopes.empty());

    // An owner reaches the whole account by role alone, without an all-teams level.
    EXPECT_TRUE(AccountMember::fromMap(fixture(R"({"id": "m", "role": "owner"})")).reachesWholeAccount());
    EXPECT_TRUE(AccountMember::fromMap(fixture(R"({"id": "m", "role": "owner"})")).canManagePeople());
    EXPECT_TRUE(AccountMember::fromMap(fixture(R"({"id": "m", "role": "admin"})")).canManagePeople());
    // Here the role is the default member, so the reach comes from the all-teams level alone.
    EXPECT_TRUE(AccountMember::fromMap(fixture(R"({"id": "m", "all_teams_level": "read"})")).reachesWholeAccount());

    // The first scope has no level and must read as "read". The second carries a player id, which
    // is accepted but must not affect the comparison with a scope built by hand.
    const auto scoped = AccountMember::fromMap(fixture(R"({"id": "m", "scopes": [
        {"id": "s1", "team_id": "t1"}, {"id": "s2", "level": "write", "team_id": "t2", "player_id": "p"}]})"));
    ASSERT_EQ(scoped.scopes.size(), 2u);
    EXPECT_EQ(scoped.scopes[0].level, QStringLiteral("read"));
    EXPECT_EQ(scoped.scopes[1], MemberScope(QStringLiteral("s2"), QStringLiteral("write"), QStringLiteral("t2")));
}

TEST(AccountMemberTest, SubtitleAndExpiryAgainstTheClock) {
    FixedClock clock(kNow);
    struct Case {
        const char* row;
        bool expired;
        const char* subtitle;
    };
    // Rows in order: expired a day ago, a day left, an unreadable expiry, a decline that outranks
    // both user id and expiry, then three joined members falling from their own e-mail to the
    // invited one to empty text. The declined row still reports itself expired, as hasExpired
    // looks at the expiry time alone.
    const Case cases[] = {
        {R"({"id": "m", "expires_at": "2024-05-31T12:00:00Z"})", true, "Invitation expired"},
        {R"({"id": "m", "expires_at": "2024-06-02T12:00:00Z"})", false, "Invitation sent, not yet accepted"},
        {R"({"id": "m", "expires_at": "whenever"})", false, "Invitation sent, not yet accepted"},
        {R"({"id": "m", "declined_at": "2024-05-01T00:00:00Z", "user_id": "u", "expires_at": "2024-05-31T12:00:00Z"})",
         true, "Declined the invitation"},
        {R"({"id": "m", "user_id": "u", "invited_email": "i@x.org", "user": {"email": "u@x.org"}})", false, "u@x.org"},
        {R"({"id": "m", "user_id": "u", "invited_email": "i@x.org"})", false, "i@x.org"},
        {R"({"id": "m", "user_id": "u"})", false, ""},
    };
    for (const auto& c : cases) {
        const auto m = AccountMember::fromMap(fixture(c.row));
        EXPECT_EQ(m.hasExpired(clock), c.expired) << c.row;
        EXPECT_EQ(m.subtitle(clock), QLatin1String(c.subtitle)) << c.row;
    }
    // The same member turns expired as the clock moves on.
    const auto m = AccountMember::fromMap(fixture(R"({"id": "m", "expires_at": "2024-06-01T13:00:00Z"})"));
    // The invitation runs until 13:00 and the clock stands at 12:00; two hours later it is 14:00
    // and the same object answers differently, which shows that the member stores no expiry state.
    EXPECT_FALSE(m.hasExpired(clock));
    clock.advance(Duration::fromHours(2));
    EXPECT_EQ(m.subtitle(clock), QStringLiteral("Invitation expired"));
}

TEST(AccountMemberTest, DisplayName) {
    struct Case {
        const char* row;
        const char* name;
    };
    // The third row has both addresses and no usable name, so it pins that the invited e-mail
    // comes before the user's own.
    const Case cases[] = {
        {R"({"id": "m", "user": {"name": "Ann", "surname": "Dube"}})", "Ann Dube"},
        {R"({"id": "m", "user": {"name": "", "surname": "Dube"}})", "Dube"},
        {R"({"id": "m", "invited_email": "i@x.org", "user": {"name": "", "email": "u@x.org"}})", "i@x.org"},
        {R"({"id": "m", "user": {"name": "", "email": "u@x.org"}})", "u@x.org"},
        {R"({"id": "m", "user": {"name": ""}})", "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountMember::fromMap(fixture(c.row)).displayName(), QLatin1String(c.name));
}

TEST(AccountMemberTest, WrongKindsFailButBadTimesDoNot) {
    // Each row breaks one rule: a missing id, in the member or in a scope, or a value of the wrong
    // kind. Several hit keys whose values are read only for this check, such as invited_at,
    // accepted_at and a scope's player_id, so dropping those reads would fail here.
    const char* rows[] = {R"({})", R"({"id": "m", "role": 3})", R"({"id": "m", "invited_at": 5})",
                          R"({"id": "m", "accepted_at": true})", R"({"id": "m", "expires_at": 5})",
                          R"({"id": "m", "scopes": [{"level": "read"}]})", R"({"id": "m", "scopes": {}})",
                          R"({"id": "m", "user": {"email": 1}})", R"({"id": "m", "scopes": [{"id": "s", "player_id": 1}]})"};
    for (const char* r : rows) EXPECT_THROW(AccountMember::fromMap(fixture(r)), RowFormatException) << r;
    // Text that is no time is tolerated, unlike the number in the rows above.
    EXPECT_NO_THROW(AccountMember::fromMap(fixture(R"({"id": "m", "declined_at": "nope", "invited_at": "nope"})")));
}

TEST(AccountMemberSummaryTest, StatusRules) {
    FixedClock clock(kNow);
    struct Case {
        const char* row;
        MemberStatus status;
    };
    // The first two rows differ in the acceptance time only: a valid one outranks the decline,
    // while "bad" counts as absent and lets the decline through. The rest cover expiry:
    // unreadable, missing, past and still ahead.
    const Case cases[] = {
        {R"({"id": "m", "accepted_at": "2024-01-01T00:00:00Z", "declined_at": "2024-01-02T00:00:00Z"})", MemberStatus::active},
        {R"({"id": "m", "accepted_at": "bad", "declined_at": "2024-01-02T00:00:00Z"})", MemberStatus::declined},
        {R"({"id": "m", "expires_at": "not a time"})", MemberStatus::invited},
        {R"({"id": "m"})", MemberStatus::invited},
        {R"({"id": "m", "expires_at": "2024-05-01T00:00:00Z"})", MemberStatus::expired},
        {R"({"id": "m", "expires_at": "2024-07-01T00:00:00Z"})", MemberStatus::invited},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountMemberSummary::fromMap(fixture(c.row), clock).status, c.status) << c.row;
    // A number in a time key must fail, even in invited_at, which has no part in the status.
    for (const char* key : {"accepted_at", "declined_at", "expires_at", "invited_at"}) {
        Json row = fixture(R"({"id": "m"})");
        row[key] = 1;
        EXPECT_THROW(AccountMemberSummary::fromMap(row, clock), RowFormatException) << key;
    }
}

TEST(AdminAccountTest, OwnerOrganisationAndInviteCounts) {
    FixedClock clock(kNow);
    // Five members, one per case: accepted, no dates at all, expired, expiring later and declined.
    // The empty surname and the garbage creation time must both drop out without failing the read.
    const auto a = AdminAccount::fromMap(fixture(R"({"id": "a1", "name": "North", "type": "club",
        "owner": {"name": "Ann", "surname": "", "email": "a@x.org"}, "organisation": {"id": "o1", "name": "Org"},
        "created_at": "garbage",
        "members": [{"id": "m1", "accepted_at": "2024-01-01T00:00:00Z"}, {"id": "m2"},
                    {"id": "m3", "expires_at": "2024-05-01T00:00:00Z"}, {"id": "m4", "expires_at": "2024-08-01T00:00:00Z"},
                    {"id": "m5", "declined_at": "2024-05-01T00:00:00Z"}]})"),
                                         clock);
    EXPECT_EQ(a.ownerName, QStringLiteral("Ann"));
    EXPECT_EQ(a.organisationName, QStringLiteral("Org"));
    EXPECT_FALSE(a.createdAt);
    // m2 and m4 are the two pending ones; m3 alone has expired. The accepted m1 and the declined
    // m5 count in neither figure.
    EXPECT_EQ(a.pendingInvites(), 2);
    EXPECT_EQ(a.expiredInvites(), 1);
    EXPECT_TRUE(AdminAccount::fromMap(fixture(R"({"id": "a"})")).members.empty());
    // An owner object without names gives no owner name, not an empty one.
    EXPECT_FALSE(AdminAccount::fromMap(fixture(R"({"id": "a", "owner": {}})")).ownerName);
    EXPECT_THROW(AdminAccount::fromMap(fixture(R"({"id": "a", "type": 1})")), RowFormatException);
    EXPECT_EQ(AdminOrganisation::fromMap(fixture(R"({"id": "o", "name": "N"})")),
              (AdminOrganisation{QStringLiteral("o"), QStringLiteral("N")}));
    EXPECT_THROW(AdminOrganisation::fromMap(fixture(R"({"id": "o"})")), RowFormatException);
}

TEST(InvitationPreviewTest, StatusAndTexts) {
    struct StatusCase {
        const char* row;
        InvitationStatus status;
    };
    // The last two rows pin the fallback: a status in capitals and a missing one both read as
    // open.
    const StatusCase statuses[] = {{R"({"status": "used"})", InvitationStatus::used},
                                   {R"({"status": "declined"})", InvitationStatus::declined},
                                   {R"({"status": "expired"})", InvitationStatus::expired},
                                   {R"({"status": "USED"})", InvitationStatus::open},
                                   {R"({})", InvitationStatus::open}};
    for (const auto& c : statuses) EXPECT_EQ(InvitationPreview::fromMap(fixture(c.row)).status, c.status) << c.row;

    struct TextCase {
        const char* row;
        const char* headline;
    };
    // One row per wording: a trimmed account name with an inviter, an account named after its
    // inviter in other letter case, a blank inviter that counts as absent, and neither name.
    const TextCase texts[] = {
        {R"({"account_name": " North ", "inviter_name": "Ann"})", "Ann has invited you to join North"},
        {R"({"account_name": "ANN DUBE", "inviter_name": "Ann Dube"})", "Ann Dube has invited you to join their coaching team"},
        {R"({"account_name": "North", "inviter_name": "  "})", "You've been invited to join North"},
        {R"({"account_name": ""})", "You've been invited to join a coaching team"},
    };
    for (const auto& c : texts) EXPECT_EQ(InvitationPreview::fromMap(fixture(c.row)).headline(), QLatin1String(c.headline));

    // The padded role must still be recognised as admin, and the empty e-mail must read as absent.
    const auto admin = InvitationPreview::fromMap(fixture(R"({"role": " admin ", "invited_email": ""})"));
    EXPECT_FALSE(admin.invitedEmail);
    EXPECT_EQ(admin.accessLine(), QStringLiteral("You will be able to see the teams you are given and invite and manage "
                                                 "people on the account."));
    EXPECT_EQ(InvitationPreview::fromMap(fixture("{}")).accessLine(),
              QStringLiteral("You will be able to see the teams you are given. The coach decides which ones, and whether "
                             "you can edit them."));
    // The expiry is not kept in the preview, yet a value of the wrong kind there still fails the
    // read.
    EXPECT_THROW(InvitationPreview::fromMap(fixture(R"({"expires_at": 1})")), RowFormatException);
    EXPECT_THROW(InvitationPreview::fromMap(fixture(R"({"role": 1})")), RowFormatException);
}
