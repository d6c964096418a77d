/*
 * Tests the life of an account invitation through the dev server's GraphQL API: who may create or
 * change one, how it is mailed, previewed, accepted, expired and renewed, and also how a platform
 * admin resets a user's password. The fixture builds one account with an owner and two members,
 * and a test that needs a pending invitation calls resetPending to put one there under a fixed id.
 * Requests carry the acting person's token or none, while seed prepares rows and reads them back.
 * The invite token links the steps: it is read from the row, compared with the link in the outbox,
 * then passed to preview and accept.
 */
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

const std::string invAccount = "7a000000-0000-4000-8000-00000000000a";
const std::string invCarl = "0c000000-0000-4000-8000-00000000000c";
const std::string invDora = "0d000000-0000-4000-8000-00000000000d";
const std::string invEve = "0e000000-0000-4000-8000-00000000000e";
const std::string invBobMember = "8b000000-0000-4000-8000-00000000000b";
const std::string invCarlMember = "8c000000-0000-4000-8000-00000000000c";
// Names the one row that resetPending deletes and inserts again, so request texts can be built
// from this id before the row exists.
const std::string invPending = "8e000000-0000-4000-8000-00000000000e";

const char* kInvPreviewDoc = "query($token: uuid!) { get_invitation_preview(args: {p_token: $token}) { status invited_email } }";
const char* kInvSendDoc = "mutation($id: uuid!) { send_account_invitation(memberId: $id) { success sent_to } }";
const char* kInvAcceptDoc =
    "mutation AcceptInvitation($token: uuid!) { accept_account_invitation(args: {token: $token}) { id account_id role accepted_at } }";

// Coach A owns the account; Bob is a member who may manage people, Carl a plain member, Dora
// an outsider.
class InvitationTest : public DevServerTest {
protected:
    // Users come first, then the account, then the memberships that refer to both. No
    // account_member row is inserted for Alice; her ownership is given by owner_user_id. Bob and
    // Carl get an accepted_at, which sets them apart from the pending row.
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertUser(invCarl, "Carl");
        insertUser(invDora, "Dora");
        insertUser(invEve, "Eve");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("account", {{"id", invAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
        insertRow("account_member", {{"id", invBobMember}, {"account_id", invAccount}, {"user_id", coachB}, {"role", "admin"},
                                     {"invited_email", "Bob@example.com"}, {"accepted_at", "2026-01-01T00:00:00Z"}});
        insertRow("account_member", {{"id", invCarlMember}, {"account_id", invAccount}, {"user_id", invCarl}, {"role", "member"},
                                     {"invited_email", "Carl@example.com"}, {"accepted_at", "2026-01-01T00:00:00Z"}});
    }
    // Dora's token names no account, which makes her the outsider; the others get the coach role
    // with invAccount listed. Eve has no membership row, so the tests call tokenFor directly for
    // her instead of coming through here.
    std::string tokenOf(const std::string& who) {
        return who == invDora ? tokenFor(who) : tokenFor(who, {"coach"}, {invAccount});
    }
    Json as(const std::string& who, const std::string& doc, const Json& vars = Json::object()) {
        return gql(doc, vars, tokenOf(who));
    }
    // resetPending supplies no invite_token, so the value read here was made by the server. A test
    // that resets the row must read it again.
    std::string inviteToken(const std::string& memberId) {
        return seed("query($id: uuid!) { account_member_by_pk(id: $id) { invite_token } }", {{"id", memberId}})
            ["account_member_by_pk"]["invite_token"];
    }
    // Deleting first lets the fixed id be inserted again and drops whatever an earlier step did to
    // the row, such as a changed role or an acceptance. On the first call there is nothing to
    // delete. The default expiry lies far ahead so the invitation counts as open; pass a past date
    // to get an expired one.
    void resetPending(const std::string& expiresAt = "2099-01-01T00:00:00Z") {
        seed("mutation($id: uuid!) { delete_account_member_by_pk(id: $id) { id } }", {{"id", invPending}});
        insertRow("account_member", {{"id", invPending}, {"account_id", invAccount}, {"invited_email", "Dora@Example.com"},
                                     {"role", "member"}, {"invited_by_user_id", coachA}, {"expires_at", expiresAt}});
    }
    // Keeps the outbox order, so back() is the newest invitation. Mails with another purpose are
    // left out and do not disturb the counts.
    std::vector<OutboxMessage> invitationMails() {
        std::vector<OutboxMessage> out;
        for (auto& m : server->outbox())
            if (m.purpose == "account_invitation") out.push_back(m);
        return out;
    }
};

TEST_F(InvitationTest, OnlyTheOwnerAndMembersWhoManagePeopleChangeTheAccount) {
    struct Op {
        const char* name;
        std::string doc;
        // Key under "data" that must hold a non-null result for the operation to count as done.
        const char* field;
    };
    const std::vector<Op> ops = {
        {"invite", "mutation { insert_account_member_one(object: {account_id: \"" + invAccount +
                       "\", invited_email: \"new@example.com\", role: \"member\"}) { id } }",
         "insert_account_member_one"},
        {"send", "mutation { send_account_invitation(memberId: \"" + invPending + "\") { sent_to } }", "send_account_invitation"},
        {"setRole", "mutation { update_account_member_by_pk(pk_columns: {id: \"" + invPending + "\"}, _set: {role: \"admin\"}) { id } }",
         "update_account_member_by_pk"},
        {"grant", "mutation { insert_member_scope_one(object: {account_member_id: \"" + invPending + "\", team_id: \"" + teamA +
                      "\", level: \"read\"}) { id } }",
         "insert_member_scope_one"},
        {"remove", "mutation { delete_account_member_by_pk(id: \"" + invPending + "\") { id } }", "delete_account_member_by_pk"},
    };
    const std::vector<std::pair<std::string, bool>> people = {{coachA, true}, {coachB, true}, {invCarl, false}, {invDora, false}};
    for (const auto& [who, allowed] : people) {
        for (const auto& op : ops) {
            // Needed before each operation, not just each person: "remove" deletes the row and
            // "setRole" changes it. It also clears the way for the next "grant", because a second
            // scope for the same member and team is refused.
            resetPending();
            // Alice's successful invite would otherwise still be pending when Bob sends the same
            // address, and his insert would fail as a duplicate rather than show his permission.
            seed("mutation { delete_account_member(where: {invited_email: {_eq: \"new@example.com\"}}) { affected_rows } }");
            Json r = as(who, op.doc);
            // A refusal can arrive as an error or as a null result, for instance when a by-pk
            // change finds no row the caller may touch. Both must count as not done.
            const bool done = !r.contains("errors") && !r["data"][op.field].is_null();
            EXPECT_EQ(done, allowed) << who << " " << op.name << " " << r.dump();
            // Only a refusal that came as an error has a message to check; a null result is enough
            // by itself.
            if (!allowed && r.contains("errors")) {
                EXPECT_NE(firstError(r).find("permission"), std::string::npos) << r.dump();
            }
        }
    }
    // Nobody but the owner makes an owner.
    resetPending();
    // Bob was just allowed to set the role "admin", so this shows that the limit lies in the value
    // "owner" and not in the update itself.
    Json owner = as(coachB, "mutation { update_account_member_by_pk(pk_columns: {id: \"" + invCarlMember +
                                "\"}, _set: {role: \"owner\"}) { id } }");
    EXPECT_EQ(firstCode(owner), "permission-error") << owner.dump();
}

TEST_F(InvitationTest, TheBackendsConstraintNamesReachTheClient) {
    resetPending();
    // Same account and same address as the row from resetPending, which is still open, so the
    // index on pending invitations refuses it.
    Json twice = as(coachA, "mutation { insert_account_member_one(object: {account_id: \"" + invAccount +
                                "\", invited_email: \"Dora@Example.com\", role: \"member\"}) { id } }");
    EXPECT_NE(firstError(twice).find("idx_account_member_pending_invite"), std::string::npos) << twice.dump();
    const std::string grant = "mutation { insert_member_scope_one(object: {account_member_id: \"" + invPending +
                              "\", team_id: \"" + teamA + "\", level: \"read\"}) { id } }";
    // The first grant must succeed, or the refusal of the second would prove nothing about the
    // unique key.
    ASSERT_FALSE(as(coachA, grant).contains("errors"));
    EXPECT_NE(firstError(as(coachA, grant)).find("member_scope_unique_team"), std::string::npos);
}

TEST_F(InvitationTest, AnInvitationIsMailedPreviewedAndAcceptedOnlyByItsAddress) {
    resetPending();
    // Read before anything is mailed, so the comparison below shows that sending an open
    // invitation leaves its token alone.
    const std::string token = inviteToken(invPending);
    Json sent = as(coachA, kInvSendDoc, {{"id", invPending}});
    ASSERT_FALSE(sent.contains("errors")) << sent.dump();
    EXPECT_EQ(sent["data"]["send_account_invitation"]["sent_to"], "Dora@Example.com");
    EXPECT_EQ(sent["data"]["send_account_invitation"]["success"], true);
    ASSERT_FALSE(as(coachA, kInvSendDoc, {{"id", invPending}}).contains("errors"));
    auto mails = invitationMails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].email, "Dora@Example.com");
    EXPECT_EQ(mails[0].code, "/invite/" + token);
    EXPECT_EQ(mails[1].code, mails[0].code); // an open invitation keeps its link

    // Sent without a sign-in: the link's holder can look at the invitation before having an
    // account.
    EXPECT_EQ(gql(kInvPreviewDoc, {{"token", token}})["data"]["get_invitation_preview"][0]["status"], "open");
    Json anonymous = gql(kInvAcceptDoc, {{"token", token}});
    EXPECT_NE(firstError(anonymous).find("not signed in"), std::string::npos) << anonymous.dump();
    // Eve is signed in with another address.
    Json other = gql(kInvAcceptDoc, {{"token", token}}, tokenFor(invEve));
    EXPECT_EQ(firstCode(other), "permission-error") << other.dump();
    EXPECT_NE(firstError(other).find("another e-mail address"), std::string::npos);
    // Dora's token lists no account, so accepting has to work for a person who is not yet a
    // member.
    Json accepted = gql(kInvAcceptDoc, {{"token", token}}, tokenFor(invDora)); // "Dora@example.com": case differs
    ASSERT_FALSE(accepted.contains("errors")) << accepted.dump();
    EXPECT_EQ(accepted["data"]["accept_account_invitation"][0]["account_id"], invAccount);
    // resetPending leaves user_id out; acceptance is what binds the row to the user.
    EXPECT_EQ(seed("query($id: uuid!) { account_member_by_pk(id: $id) { user_id } }", {{"id", invPending}})["account_member_by_pk"]["user_id"],
              invDora);

    // Once accepted, the same token gives a different answer on each path: preview says "used", a
    // second accept says "already a member" and sending says "not open".
    EXPECT_EQ(gql(kInvPreviewDoc, {{"token", token}})["data"]["get_invitation_preview"][0]["status"], "used");
    EXPECT_NE(firstError(gql(kInvAcceptDoc, {{"token", token}}, tokenFor(invDora))).find("already a member"), std::string::npos);
    EXPECT_NE(firstError(as(coachA, kInvSendDoc, {{"id", invPending}})).find("not open"), std::string::npos);
    Json unknown = gql(kInvAcceptDoc, {{"token", "9f000000-0000-4000-8000-00000000009f"}}, tokenFor(invDora));
    EXPECT_NE(firstError(unknown).find("not open"), std::string::npos) << unknown.dump();
}

TEST_F(InvitationTest, ResendingAnExpiredInvitationGivesANewLinkAndExpiry) {
    // An expiry in the past makes the invitation expired from the start, without waiting or moving
    // a clock.
    resetPending("2020-01-01T00:00:00Z");
    const std::string old = inviteToken(invPending);
    EXPECT_EQ(gql(kInvPreviewDoc, {{"token", old}})["data"]["get_invitation_preview"][0]["status"], "expired");
    EXPECT_NE(firstError(gql(kInvAcceptDoc, {{"token", old}}, tokenFor(invDora))).find("not open"), std::string::npos);

    // Bob sends this time, so renewal is shown to work for a managing member as well as the owner.
    ASSERT_FALSE(as(coachB, kInvSendDoc, {{"id", invPending}}).contains("errors"));
    const std::string fresh = inviteToken(invPending);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(invitationMails().back().code, "/invite/" + fresh);
    // The replaced token no longer finds a row, so the list is empty. Before the renewal the same
    // token still gave a row with status "expired".
    EXPECT_TRUE(gql(kInvPreviewDoc, {{"token", old}})["data"]["get_invitation_preview"].empty());
    EXPECT_EQ(gql(kInvPreviewDoc, {{"token", fresh}})["data"]["get_invitation_preview"][0]["status"], "open");
    const std::string expires =
        seed("query($id: uuid!) { account_member_by_pk(id: $id) { expires_at } }", {{"id", invPending}})["account_member_by_pk"]["expires_at"];
    // The two timestamps are compared as text, which follows time only while both have the same
    // format. The bound is now plus 13 * 86400 = 1123200 seconds, turned into microseconds; the
    // new expiry must be later than that.
    EXPECT_GT(expires, timestampFromMicros((QDateTime::currentSecsSinceEpoch() + 13 * 86400) * 1000000));
    EXPECT_FALSE(gql(kInvAcceptDoc, {{"token", fresh}}, tokenFor(invDora)).contains("errors"));
}

TEST_F(InvitationTest, AnAdministratorResetsAPasswordWithACodeToTheUser) {
    const std::string doc = "mutation AdminResetUserPassword($userId: uuid!) { admin_reset_user_password(userId: $userId) { success email } }";
    // Gives Carl a sign-in with a known password. Dora gets none, which is why the reset for her
    // fails with validation-failed.
    server->putConfirmedUser(invCarl, "Carl@example.com", "Old-password-1");
    // For a coach the field is absent from the schema, so the error is an unknown field and not a
    // permission error.
    Json coach = as(coachA, doc, {{"userId", invCarl}});
    EXPECT_NE(firstError(coach).find("not found in type: 'mutation_root'"), std::string::npos) << coach.dump();
    insertUser(adminAda, "Ada", 4);
    // The token lists two roles; the requests below also name platform_admin, the one they act
    // under.
    const std::string admin = tokenFor(adminAda, {"user", "platform_admin"});
    EXPECT_EQ(firstCode(gql(doc, {{"userId", invDora}}, admin, "platform_admin")), "validation-failed"); // no sign-in

    Json reset = gql(doc, {{"userId", invCarl}}, admin, "platform_admin");
    ASSERT_FALSE(reset.contains("errors")) << reset.dump();
    EXPECT_EQ(reset["data"]["admin_reset_user_password"]["email"], "Carl@example.com");
    EXPECT_EQ(signIn("carl@example.com", "Old-password-1").body["__type"], "PasswordResetRequiredException");
    // Taken as a copy after the failed sign-in, so it also shows that the attempt put no newer
    // mail behind the reset mail. The mutation's reply holds only success and email, so the code
    // has to come from here.
    const OutboxMessage mail = server->outbox().back();
    EXPECT_EQ(mail.purpose, "forgot_password");
    EXPECT_EQ(mail.email, "carl@example.com");
    HttpReply confirm = poolCall("ConfirmForgotPassword", {{"ClientId", server->options().audience}, {"Username", "carl@example.com"},
                                                           {"ConfirmationCode", mail.code}, {"Password", "New-password-2"}});
    ASSERT_EQ(confirm.status, 200) << confirm.body.dump();
    EXPECT_EQ(signIn("carl@example.com", "New-password-2").status, 200);
}

} // namespace
} // namespace kv::devserver::test
